#pragma once

// A small reader of RAR 4 and RAR 5 block headers. libarchive unpacks the data; this reader supplies
// what libarchive leaves out: the CRC to check the output against, sizes, the encryption flag, the
// volume structure and the entry names before any data is touched.

#include <cstdint>
#include <string>

namespace tarnwick::unrar {

class VolumeSet;

enum class LinkKind { None, Symlink, WindowsSymlink, Junction, HardLink, FileCopy };

struct Entry {
    std::string name; // UTF-8, "/" as separator, no trailing "/"
    bool nameFromUnicode = false;
    bool directory = false;
    bool encrypted = false;
    bool splitBefore = false;
    bool splitAfter = false;
    bool solid = false;
    bool hasCrc = false;
    bool unpSizeKnown = true;
    bool hasMtime = false;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint32_t crc = 0;      // of the whole file once the last part has been read
    uint32_t firstCrc = 0; // as the first part's header gives it
    uint32_t hostOS = 0;   // in the RAR 4 numbering
    uint32_t dosTime = 0;
    int64_t mtime = 0; // seconds since 1970
    uint32_t unpVer = 0;
    uint32_t method = 0x30;
    uint32_t attr = 0;
    bool unixMode = false; // attr holds a Unix mode
    LinkKind link = LinkKind::None;
    std::string linkTarget; // every byte stored (RAR 4: the data of a symbolic link)
    size_t volume = 0;      // index of the volume holding its first part
};

// What a scan of one whole volume found about the set.
struct VolumeEnd {
    bool ok = false;        // a RAR volume at all
    bool continues = false; // another volume follows
};

// The archive comment, when the archive has one.
struct Comment {
    bool present = false;
    bool readable = false; // stored, so the text is here
    std::string text;
};

class Reader {
public:
    explicit Reader(VolumeSet& volumes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the first volume and reads its main header. 0 or a result code.
    int open(Comment* comment);
    bool rar5() const { return m_rar5; }
    bool isVolume() const { return m_isVolume; }
    bool newNumbering() const { return m_newNumbering; }
    bool headersEncrypted() const { return m_headersEncrypted; }

    // The next entry that starts here (continuation parts of earlier entries are passed over).
    // 0, ERAR_END_ARCHIVE, or a result code.
    int next(Entry& entry);
    // Walks the remaining parts of a split entry, completing its CRC and packed size. 0 or a code.
    int finish(Entry& entry);
    // Walks the rest of this volume alone, to learn whether another volume follows.
    VolumeEnd scanRest();

private:
    struct Block;
    int openVolume(size_t index, bool first, Comment* comment);
    int readBlock(Block& block);
    int nextBlock(Block& block, bool crossVolumes);
    bool parseEntry(const Block& block, Entry& entry) const;
    int advanceVolume();
    void closeFd();

    VolumeSet& m_volumes;
    size_t m_index = 0;
    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    bool m_rar5 = false;
    bool m_isVolume = false;
    bool m_newNumbering = false;
    bool m_headersEncrypted = false;
    bool m_volumeEnded = false;   // end block seen in this volume
    bool m_nextVolume = false;    // ...and it announces another volume
    bool m_sawSplitAfter = false; // the last file block of this volume continues in the next
};

// Scans one volume's block headers up to its end block.
VolumeEnd scanVolume(const std::string& path);

// MS-DOS date and time (local) from and to seconds since 1970.
uint32_t dosTimeFromUnix(int64_t t);
int64_t unixTimeFromDos(uint32_t dos);

} // namespace tarnwick::unrar
