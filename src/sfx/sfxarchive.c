/*
 * Finds a ZIP archive in the file behind an open descriptor, reads its central directory into an
 * array of entries, picks up an optional block of texts stored in front of it, and unpacks single
 * entries through a callback. Opening works backwards through the file: the end record gives the
 * directory, the directory gives the lowest local header, and that position is where the text
 * block's trailer is looked for. Unpacking relies on the descriptor and directory position kept in
 * the archive struct, so it belongs between a successful open and the close. Reads go through
 * pread with explicit offsets, so the descriptor's own file position is neither used nor moved.
 */
#include "sfxarchive.h"

#include <zlib.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Signatures as le() returns them: the bytes 50 4b 03 04 in the file read as 0x04034b50. */
#define SIG_LOCAL 0x04034b50u
#define SIG_CENTRAL 0x02014b50u
#define SIG_END 0x06054b50u
#define SIG_ZIP64_END 0x06064b50u
#define SIG_ZIP64_LOCATOR 0x07064b50u

/* Eight little-endian bytes with the block's position in the file, then an eight-byte mark. */
#define TRAILER_SIZE 16
/* A block larger than this is not one of ours: its texts are left out. */
#define MAX_BLOCK (16u << 20)
/* Size of both the input and the output buffer in sfx_unpack; it must fit zlib's uInt. */
#define CHUNK (64u << 10)

/* Little-endian value of up to 8 bytes, built from the last byte down, so host byte order and
   alignment don't matter. The caller must have checked that the bytes exist. */
static uint64_t le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

/* A message too long for the buffer is cut off but still terminated, as long as size is not 0. */
static void set_error(char* error, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, size, format, args);
    va_end(args);
}

/* Reads exactly `size` bytes at `offset`; 0, or -1 when the file is shorter or a read fails. */
static int read_at(int fd, void* buffer, size_t size, uint64_t offset) {
    unsigned char* p = buffer;
    while (size > 0) {
        /* pread may return fewer bytes than asked for, so the loop moves pointer, size and offset
           on together until nothing is left. */
        const ssize_t n = pread(fd, p, size, (off_t)offset);
        if (n < 0 && errno == EINTR)
            continue;
        /* Zero means end of file, which fails here although it sets no errno. */
        if (n <= 0)
            return -1;
        p += n;
        size -= (size_t)n;
        offset += (uint64_t)n;
    }
    return 0;
}

/* What find_end learned. cd_end - cd_size is where the directory really starts; comparing that
   with cd_offset shows whether bytes were put in front without adjusting offsets. */
struct directory_end {
    uint64_t count;
    uint64_t cd_size;
    uint64_t cd_offset; /* as stored */
    uint64_t cd_end;    /* where the directory ends in the file */
};

/* Whether an end record found before the file's end starts a directory (or a Zip64 locator). */
static int plausible_end(int fd, const unsigned char* e, uint64_t end_pos) {
    unsigned char sig[4];
    /* A Zip64 locator is 20 bytes long and sits directly before the end record. */
    if (end_pos >= 20 && read_at(fd, sig, 4, end_pos - 20) == 0 && le(sig, 4) == SIG_ZIP64_LOCATOR)
        return 1;
    /* Without a locator, the record must name disk 0 twice, give equal entry counts for this disk
       and in total, and have a directory that fits in front of it. */
    const uint64_t count = le(e + 10, 2), cd_size = le(e + 12, 4);
    if (le(e + 4, 2) != 0 || le(e + 6, 2) != 0 || le(e + 8, 2) != count || cd_size > end_pos)
        return 0;
    if (count == 0)
        return cd_size == 0;
    /* The directory must end exactly where the record begins, so its first entry's signature is
       expected cd_size bytes earlier. */
    return read_at(fd, sig, 4, end_pos - cd_size) == 0 && le(sig, 4) == SIG_CENTRAL;
}

/* Finds the end of central directory record (and the Zip64 one when there is one). */
static int find_end(int fd, uint64_t file_size, struct directory_end* end, char* error, size_t error_size) {
    /* The record is 22 bytes plus a comment of at most 65535, so it starts within the last 65557
       bytes. A smaller file is read whole. */
    const uint64_t window = file_size < 65535 + 22 ? file_size : 65535 + 22;
    if (window < 22) {
        set_error(error, error_size, "no archive is attached to this program");
        return -1;
    }
    unsigned char* tail = malloc(window);
    if (!tail) {
        set_error(error, error_size, "out of memory");
        return -1;
    }
    if (read_at(fd, tail, window, file_size - window) != 0) {
        free(tail);
        /* EIO fills in when errno is 0, as it can be after a read that merely hit the end of the
           file. */
        set_error(error, error_size, "cannot read this program's file: %s", strerror(errno ? errno : EIO));
        return -1;
    }
    /* The record whose comment ends the file; else (bytes after the archive) the last one that
       holds together. The module's own bytes may hold the signature too. */
    int64_t at = -1;
    /* Starts 22 bytes before the end so that the fixed part is always inside the buffer. With a
       65557-byte window and a 10-byte comment, the match is at 65525. The index is signed so that
       the loop can run below 0. */
    for (int64_t i = (int64_t)window - 22; i >= 0 && at < 0; --i)
        if (le(tail + i, 4) == SIG_END && (uint64_t)i + 22 + le(tail + i + 20, 2) == window)
            at = i;
    for (int64_t i = (int64_t)window - 22; i >= 0 && at < 0; --i)
        if (le(tail + i, 4) == SIG_END && (uint64_t)i + 22 + le(tail + i + 20, 2) <= window &&
            plausible_end(fd, tail + i, file_size - window + (uint64_t)i))
            at = i;
    if (at < 0) {
        free(tail);
        set_error(error, error_size, "no archive is attached to this program");
        return -1;
    }
    const unsigned char* e = tail + at;
    /* Turns the index in the tail buffer into a position in the file. */
    const uint64_t end_pos = file_size - window + (uint64_t)at;
    const unsigned disk = (unsigned)le(e + 4, 2), cd_disk = (unsigned)le(e + 6, 2);
    end->count = le(e + 10, 2);
    end->cd_size = le(e + 12, 4);
    end->cd_offset = le(e + 16, 4);
    end->cd_end = end_pos;
    /* A field with all bits set means the real value is in the Zip64 record. This matters only if
       no locator turns up below. */
    const int needs_zip64 =
        end->count == 0xffff || end->cd_size == 0xffffffffu || end->cd_offset == 0xffffffffu;
    /* e points into tail, so every field has to be copied out before this. */
    free(tail);

    unsigned char locator[20];
    if (end_pos >= 20 && read_at(fd, locator, 20, end_pos - 20) == 0 && le(locator, 4) == SIG_ZIP64_LOCATOR) {
        /* The Zip64 end record is where the locator says, or (when bytes were put in front of the
           archive without shifting its offsets) right before the locator. */
        unsigned char record[56];
        const uint64_t stored = le(locator + 8, 8);
        uint64_t pos = 0;
        int found = 0;
        /* The size test comes first because it keeps end_pos - 20 - 56 from wrapping below zero.
           The stored position must leave room for a whole 56-byte record before the locator. */
        if (end_pos >= 20 + 56 && stored <= end_pos - 20 - 56 && read_at(fd, record, 56, stored) == 0 &&
            le(record, 4) == SIG_ZIP64_END) {
            pos = stored;
            found = 1;
        } else if (end_pos >= 20 + 56 && read_at(fd, record, 56, end_pos - 20 - 56) == 0 &&
                   le(record, 4) == SIG_ZIP64_END) {
            pos = end_pos - 20 - 56;
            found = 1;
        }
        if (!found) {
            set_error(error, error_size, "the archive is damaged: its Zip64 end record is missing");
            return -1;
        }
        /* The locator's disk total may be 0 or 1; both disk numbers in the record must be 0. */
        if (le(locator + 16, 4) > 1 || le(record + 16, 4) != 0 || le(record + 20, 4) != 0) {
            set_error(error, error_size, "the archive is split over several files, which is not supported");
            return -1;
        }
        end->count = le(record + 32, 8);
        end->cd_size = le(record + 40, 8);
        end->cd_offset = le(record + 48, 8);
        /* In a Zip64 archive the directory ends at the Zip64 record, not at the classic one. */
        end->cd_end = pos;
        return 0;
    }
    if (needs_zip64) {
        set_error(error, error_size, "the archive is damaged: its Zip64 end record is missing");
        return -1;
    }
    if (disk != 0 || cd_disk != 0) {
        set_error(error, error_size, "the archive is split over several files, which is not supported");
        return -1;
    }
    return 0;
}

/* The fields of a Zip64 extended information field, in their order, for those the entry marks. */
static int read_zip64(const unsigned char* data, size_t size, struct sfx_entry* e, uint64_t* offset,
                      int has_offset, int* disk_marked) {
    /* Only the marked values are present, packed without gaps, so each position depends on the
       ones before. With usize and the offset marked but not csize, usize is at 0 and the offset at
       8. */
    size_t at = 0;
    if (e->usize == 0xffffffffu) {
        if (at + 8 > size)
            return -1;
        e->usize = le(data + at, 8);
        at += 8;
    }
    if (e->csize == 0xffffffffu) {
        if (at + 8 > size)
            return -1;
        e->csize = le(data + at, 8);
        at += 8;
    }
    if (has_offset) {
        if (at + 8 > size)
            return -1;
        *offset = le(data + at, 8);
        at += 8;
    }
    /* disk_marked changes meaning here: it comes in as "the disk number is in this field" and goes
       out as "that number is not 0". */
    if (*disk_marked) {
        if (at + 4 > size)
            return -1;
        *disk_marked = le(data + at, 4) != 0;
    }
    return 0;
}

/* The Unicode path field: version 1, the CRC of the stored name, the UTF-8 name. */
static void read_unicode_path(const unsigned char* data, size_t size, struct sfx_entry* e,
                              const unsigned char* stored, size_t stored_len) {
    if (size < 5 || data[0] != 1)
        return;
    /* The CRC ties this field to the stored name. If the name was changed without updating the
       field, they differ and the stored name stays. */
    if (le(data + 1, 4) != crc32(0L, stored, (uInt)stored_len))
        return;
    const size_t len = size - 5;
    /* A zero byte would cut the name short when it is used as a C string. */
    if (memchr(data + 5, 0, len))
        return;
    char* name = malloc(len + 1);
    if (!name)
        return;
    memcpy(name, data + 5, len);
    name[len] = 0;
    /* The old name is released only once its replacement exists, so each early return leaves the
       entry with a valid name. */
    free(e->name);
    e->name = name;
    e->name_len = len;
}

static int read_entries(struct sfx_archive* a, const unsigned char* cd, uint64_t cd_size, uint64_t count,
                        int64_t bias, char* error, size_t error_size) {
    /* An entry takes at least 46 bytes, so a 100-byte directory holds at most 2. This bounds the
       count before it sizes the allocation. */
    if (count > cd_size / 46) {
        set_error(error, error_size, "the archive is damaged: its directory is too short for %llu entries",
                  (unsigned long long)count);
        return -1;
    }
    /* Zeroed memory leaves unread names NULL, which free accepts. Asking for at least one element
       means NULL can only signal a failed allocation. */
    a->entries = calloc(count ? count : 1, sizeof *a->entries);
    if (!a->entries) {
        set_error(error, error_size, "out of memory");
        return -1;
    }
    uint64_t p = 0;
    /* With no entries, the archive starts at its directory. */
    uint64_t lowest = a->cd_start;
    for (uint64_t i = 0; i < count; ++i) {
        if (p + 46 > cd_size || le(cd + p, 4) != SIG_CENTRAL) {
            set_error(error, error_size,
                      "the archive is damaged: its directory ends after %llu of %llu entries",
                      (unsigned long long)i, (unsigned long long)count);
            return -1;
        }
        const unsigned char* h = cd + p;
        const size_t name_len = (size_t)le(h + 28, 2), extra_len = (size_t)le(h + 30, 2),
                     comment_len = (size_t)le(h + 32, 2);
        if (p + 46 + name_len + extra_len + comment_len > cd_size) {
            set_error(error, error_size, "the archive is damaged: an entry runs past its directory");
            return -1;
        }
        /* The count rises before the name is allocated, so after a failure sfx_close_archive still
           releases all that was read. */
        struct sfx_entry* e = &a->entries[a->count++];
        e->made_by = (uint16_t)le(h + 4, 2);
        e->flags = (uint16_t)le(h + 8, 2);
        e->method = (uint16_t)le(h + 10, 2);
        e->dos_time = (uint16_t)le(h + 12, 2);
        e->dos_date = (uint16_t)le(h + 14, 2);
        e->crc = (uint32_t)le(h + 16, 4);
        /* Both sizes may be the 0xffffffff marker at this point; read_zip64 then replaces them. */
        e->csize = le(h + 20, 4);
        e->usize = le(h + 24, 4);
        e->external = (uint32_t)le(h + 38, 4);
        uint64_t offset = le(h + 42, 4);
        /* 0xffff marks a disk number kept in the Zip64 field; any other nonzero number means a
           further volume. */
        int disk_marked = le(h + 34, 2) == 0xffff;
        int other_disk = le(h + 34, 2) != 0 && !disk_marked;
        const unsigned char* name = h + 46;
        e->name = malloc(name_len + 1);
        if (!e->name) {
            set_error(error, error_size, "out of memory");
            return -1;
        }
        memcpy(e->name, name, name_len);
        e->name[name_len] = 0;
        e->name_len = name_len;
        /* When set, the C string ends before name_len, and the Unicode path field is ignored. */
        e->name_has_nul = memchr(name, 0, name_len) != NULL;
        const unsigned char* x = name + name_len;
        const unsigned char* x_end = x + extra_len;
        /* Taken before the loop because read_zip64 overwrites offset. */
        const int offset_marked = offset == 0xffffffffu;
        /* Each extra field is a 2-byte id, a 2-byte length and the data. A field that overruns the
           area ends the walk without rejecting the entry. */
        while (x + 4 <= x_end) {
            const unsigned id = (unsigned)le(x, 2);
            const size_t len = (size_t)le(x + 2, 2);
            if (x + 4 + len > x_end)
                break;
            if (id == 0x0001) {
                if (read_zip64(x + 4, len, e, &offset, offset_marked, &disk_marked) != 0) {
                    set_error(error, error_size,
                              "the archive is damaged: the Zip64 field of an entry is short");
                    return -1;
                }
                other_disk = other_disk || disk_marked;
            } else if (id == 0x5455 && len >= 5 && (x[4] & 1)) {
                /* Bit 0 of the flags byte says that a modification time follows it. */
                e->has_unix_time = 1;
                /* The value is signed, so ff ff ff ff becomes -1, one second before 1970. */
                e->unix_time = (int32_t)(uint32_t)le(x + 5, 4);
            } else if (id == 0x7075 && !e->name_has_nul) {
                read_unicode_path(x + 4, len, e, name, name_len);
            }
            x += 4 + len;
        }
        if (other_disk) {
            set_error(error, error_size, "the archive is split over several files, which is not supported");
            return -1;
        }
        /* If 50000 bytes were put in front without shifting offsets, bias is 50000 and a stored
           offset of 0 gives 50000. The fixed 30-byte local header must still fit before the
           directory. */
        const int64_t actual = (int64_t)offset + bias;
        if ((int64_t)offset < 0 || actual < 0 || (uint64_t)actual + 30 > a->cd_start) {
            set_error(error, error_size, "the archive is damaged: an entry's data lies outside the archive");
            return -1;
        }
        e->local = (uint64_t)actual;
        if (e->local < lowest)
            lowest = e->local;
        p += 46 + name_len + extra_len + comment_len;
    }
    /* read_block looks for its trailer directly before this position. */
    a->start = lowest;
    return 0;
}

/* The length comes from the block, so the terminator is added here. NULL means out of memory, and
   the text then counts as absent. */
static char* copy_text(const unsigned char* text, size_t len) {
    char* s = malloc(len + 1);
    if (!s)
        return NULL;
    memcpy(s, text, len);
    s[len] = 0;
    return s;
}

/* Takes ownership of text and frees what the slot held, so the last of several records for the
   same slot wins. */
static void replace(char** slot, char* text) {
    free(*slot);
    *slot = text;
}

/* The configuration block before the archive, when its trailer is there and it holds together. */
static void read_block(struct sfx_archive* a) {
    /* Each failure in here returns silently with has_block still 0: the archive opens without its
       texts. */
    unsigned char trailer[TRAILER_SIZE];
    if (a->start < TRAILER_SIZE || read_at(a->fd, trailer, TRAILER_SIZE, a->start - TRAILER_SIZE) != 0 ||
        memcmp(trailer + 8, "TWSFXEND", 8) != 0)
        return;
    const uint64_t begin = le(trailer, 8);
    const uint64_t end = a->start - TRAILER_SIZE;
    /* begin > end is tested first so that the subtraction can't wrap. 12 bytes are the mark and
       the record count. With start at 1000 and begin at 900, end is 984 and the block has 84
       bytes. */
    if (begin > end || end - begin < 12 || end - begin > MAX_BLOCK)
        return;
    const size_t size = (size_t)(end - begin);
    unsigned char* block = malloc(size);
    if (!block)
        return;
    if (read_at(a->fd, block, size, begin) != 0 || memcmp(block, "TWSFXCFG", 8) != 0) {
        free(block);
        return;
    }
    const uint64_t count = le(block + 8, 4);
    /* Texts collect here and reach the archive only when every record fitted, so a broken block
       leaves no partial set. */
    struct sfx_texts texts = {0};
    size_t p = 12;
    int whole = 1;
    for (uint64_t i = 0; i < count && whole; ++i) {
        /* A record is a kind byte, an index byte, a 4-byte length and the text. Each pass uses at
           least 6 bytes, so a huge count still ends at the block's size. */
        if (p + 6 > size) {
            whole = 0;
            break;
        }
        const unsigned kind = block[p], index = block[p + 1];
        const uint64_t len = le(block + p + 2, 4);
        /* The check above guarantees p + 6 <= size, so this subtraction can't wrap. */
        if (len > size - p - 6) {
            whole = 0;
            break;
        }
        const unsigned char* text = block + p + 6;
        char** slot = NULL;
        if (kind == 1 && index == 0)
            slot = &texts.success;
        else if (kind == 1 && index == 3)
            slot = &texts.intro;
        else if (kind == 2 && index == 1)
            slot = &texts.title;
        else if (kind == 3)
            slot = &texts.folder;
        /* Records with an unknown kind or index have no slot and are stepped over. Kind 3 is
           accepted with any index. */
        if (slot)
            replace(slot, copy_text(text, (size_t)len));
        p += 6 + (size_t)len;
    }
    free(block);
    if (!whole) {
        free(texts.title);
        free(texts.intro);
        free(texts.success);
        free(texts.folder);
        return;
    }
    a->has_block = 1;
    a->texts = texts;
}

/* Returns 0, or -1 with a message in error. The descriptor stays the caller's and must remain open
   for sfx_unpack. A failure may leave entries allocated in a, which sfx_close_archive releases. */
int sfx_open_archive(int fd, struct sfx_archive* a, char* error, size_t error_size) {
    memset(a, 0, sizeof *a);
    a->fd = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        set_error(error, error_size, "cannot read this program's file: %s", strerror(errno));
        return -1;
    }
    a->file_size = (uint64_t)st.st_size;
    struct directory_end end;
    if (find_end(fd, a->file_size, &end, error, error_size) != 0)
        return -1;
    /* Keeps the subtraction below from wrapping. */
    if (end.cd_size > end.cd_end) {
        set_error(error, error_size, "the archive is damaged: its directory does not fit in the file");
        return -1;
    }
    a->cd_start = end.cd_end - end.cd_size;
    /* Actual position minus stored offset: 0 when the offsets were shifted for the bytes in front. */
    const int64_t bias = (int64_t)a->cd_start - (int64_t)end.cd_offset;
    unsigned char* cd = malloc(end.cd_size ? end.cd_size : 1);
    if (!cd) {
        set_error(error, error_size, "out of memory");
        return -1;
    }
    if (read_at(fd, cd, end.cd_size, a->cd_start) != 0) {
        free(cd);
        set_error(error, error_size, "cannot read the archive's directory");
        return -1;
    }
    const int result = read_entries(a, cd, end.cd_size, end.count, bias, error, error_size);
    free(cd);
    if (result != 0)
        return -1;
    /* Has to follow read_entries, which sets a->start. Its outcome doesn't affect the result. */
    read_block(a);
    return 0;
}

/* Leaves the descriptor open. Clearing the struct makes a second call harmless, since the count is
   0 and the pointers are NULL. */
void sfx_close_archive(struct sfx_archive* a) {
    for (size_t i = 0; i < a->count; ++i)
        free(a->entries[i].name);
    free(a->entries);
    free(a->texts.title);
    free(a->texts.intro);
    free(a->texts.success);
    free(a->texts.folder);
    memset(a, 0, sizeof *a);
    a->fd = -1;
}

/* Stored (0) and deflate (8). sfx_unpack doesn't ask this itself and inflates everything but
   method 0, so callers need to check first. */
int sfx_method_supported(uint16_t method) {
    return method == 0 || method == 8;
}

/* Bit 0 marks encryption, bit 6 strong encryption, and method 99 AES. sfx_unpack does no
   decryption. */
int sfx_encrypted(const struct sfx_entry* e) {
    return (e->flags & 0x41) != 0 || e->method == 99;
}

/* Data reaches the consumer piece by piece before the size and CRC are known, so output counts
   only once SFX_OK is returned. A null consumer just tests the entry; a nonzero return from it
   stops with SFX_WRITE. */
enum sfx_status sfx_unpack(const struct sfx_archive* a, const struct sfx_entry* e, sfx_consumer consume,
                           void* context) {
    unsigned char header[30];
    if (read_at(a->fd, header, 30, e->local) != 0 || le(header, 4) != SIG_LOCAL)
        return SFX_DAMAGED;
    /* Name and extra lengths come from the local header, as they may differ from the directory's.
       Sizes and CRC come from the directory entry. */
    const uint64_t data = e->local + 30 + le(header + 26, 2) + le(header + 28, 2);
    if (data > a->cd_start || e->csize > a->cd_start - data)
        return SFX_DAMAGED;
    unsigned char* in = malloc(CHUNK);
    unsigned char* out = malloc(CHUNK);
    if (!in || !out) {
        free(in);
        free(out);
        return SFX_NOMEMORY;
    }
    enum sfx_status status = SFX_OK;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t left = e->csize, produced = 0;
    if (e->method == 0) {
        /* Stored data is copied as it is, so both sizes must agree. */
        if (e->csize != e->usize)
            status = SFX_DAMAGED;
        uint64_t at = data;
        while (status == SFX_OK && left > 0) {
            const size_t n = left < CHUNK ? (size_t)left : CHUNK;
            if (read_at(a->fd, in, n, at) != 0) {
                status = SFX_DAMAGED;
                break;
            }
            crc = crc32(crc, in, (uInt)n);
            if (consume && consume(context, in, n) != 0)
                status = SFX_WRITE;
            at += n;
            left -= n;
            produced += n;
        }
    } else {
        z_stream z;
        memset(&z, 0, sizeof z);
        /* Negative window bits select raw deflate, as ZIP entries carry no zlib header. The zeroed
           struct selects zlib's default allocator. */
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            free(in);
            free(out);
            return SFX_NOMEMORY;
        }
        uint64_t at = data;
        int ended = 0;
        while (status == SFX_OK && !ended) {
            /* Refilled only when empty: a full output buffer can end a round with input still
               unread. */
            if (z.avail_in == 0) {
                if (left == 0) {
                    status = SFX_DAMAGED; /* the stream goes on past its compressed size */
                    break;
                }
                const size_t n = left < CHUNK ? (size_t)left : CHUNK;
                if (read_at(a->fd, in, n, at) != 0) {
                    status = SFX_DAMAGED;
                    break;
                }
                at += n;
                left -= n;
                z.next_in = in;
                z.avail_in = (uInt)n;
            }
            z.next_out = out;
            z.avail_out = CHUNK;
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_MEM_ERROR) {
                status = SFX_NOMEMORY;
                break;
            }
            /* Z_BUF_ERROR only means no progress was possible, for instance when the input ran out
               just as the last buffer filled. The next round then reads more. */
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                status = SFX_DAMAGED;
                break;
            }
            const size_t n = CHUNK - z.avail_out;
            /* produced never exceeds usize, so the subtraction can't wrap. With usize 100000 and
               65536 already produced, at most 34464 more are accepted, checked before the consumer
               sees them. */
            if (n > e->usize - produced) {
                status = SFX_DAMAGED; /* more data than the entry's size */
                break;
            }
            if (n > 0) {
                crc = crc32(crc, out, (uInt)n);
                if (consume && consume(context, out, n) != 0) {
                    status = SFX_WRITE;
                    break;
                }
                produced += n;
            }
            if (r == Z_STREAM_END)
                ended = 1;
            else if (r == Z_BUF_ERROR && n == 0 && z.avail_in > 0) {
                /* Input and a whole free output buffer were available and nothing moved, so
                   another round would loop forever. */
                status = SFX_DAMAGED;
                break;
            }
        }
        inflateEnd(&z);
    }
    free(in);
    free(out);
    if (status != SFX_OK)
        return status;
    /* Catches a stream that ended early; too much data was already refused in the loop. */
    if (produced != e->usize)
        return SFX_DAMAGED;
    return crc == e->crc ? SFX_OK : SFX_CRC;
}
