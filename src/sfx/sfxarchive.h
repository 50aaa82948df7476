#pragma once

// The archive at the end of the self-extractor's own file, and the configuration block in front of
// it:
//
//   [module] [configuration block] [ZIP archive]
//
// The archive is found from its end (the end of central directory record, or its Zip64 form); its
// first local header is the lowest local header offset of the directory. The 16 bytes before that
// header are the block's trailer: u64 module length (the block's offset) and "TWSFXEND". The block:
// "TWSFXCFG", u32 record count, records of u8 kind, u8 index, u32 length and UTF-8 text. All numbers
// little-endian. A file without the trailer is still extracted, with no texts.
//
// Plain C and the C library: the module runs on machines that have nothing else.

#include <stddef.h>
#include <stdint.h>

struct sfx_entry {
    char* name; /* NUL-terminated; the stored bytes, or the UTF-8 name of a matching Unicode field */
    size_t name_len;
    int name_has_nul; /* a NUL inside the stored name: never a safe name */
    uint16_t made_by; /* the host system in the high byte (3: Unix) */
    uint16_t flags;
    uint16_t method;
    uint16_t dos_time, dos_date;
    uint32_t crc;
    uint32_t external;
    uint64_t csize, usize;
    uint64_t local; /* position of the local header in the file */
    int has_unix_time;
    int64_t unix_time; /* modification time of the extended timestamp field */
};

/* Texts of the configuration block; NULL when the block does not hold them. */
struct sfx_texts {
    char* title;   /* string 1 */
    char* intro;   /* message 3 */
    char* success; /* message 0 */
    char* folder;  /* the default folder */
};

struct sfx_archive {
    int fd;
    uint64_t file_size;
    uint64_t start;    /* the first local header */
    uint64_t cd_start; /* the central directory */
    struct sfx_entry* entries;
    size_t count;
    int has_block;
    struct sfx_texts texts;
};

enum sfx_status {
    SFX_OK = 0,
    SFX_DAMAGED,  /* the entry's data or headers do not hold together */
    SFX_CRC,      /* the data does not match its CRC */
    SFX_WRITE,    /* the consumer failed; errno says why */
    SFX_NOMEMORY, /* out of memory */
};

/* Reads the archive at the end of the open file `fd`. 0, or -1 with a message in `error`. */
int sfx_open_archive(int fd, struct sfx_archive* archive, char* error, size_t error_size);
void sfx_close_archive(struct sfx_archive* archive);

/* Receives the bytes of an entry as they are unpacked; nonzero stops with SFX_WRITE. */
typedef int (*sfx_consumer)(void* context, const unsigned char* data, size_t size);

/* Unpacks a stored or deflated entry into `consume` (NULL: only checked) and checks its CRC. */
enum sfx_status sfx_unpack(const struct sfx_archive* archive, const struct sfx_entry* entry,
                           sfx_consumer consume, void* context);

/* True for the methods sfx_unpack unpacks (stored, deflated). */
int sfx_method_supported(uint16_t method);
/* True when the entry is encrypted (traditional or strong encryption, AES). */
int sfx_encrypted(const struct sfx_entry* entry);
