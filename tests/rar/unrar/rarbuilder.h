#pragma once

// Writes small RAR 4 and RAR 5 archives with stored (unpacked) entries, block by block, so tests can
// make exactly the archive a case needs: damaged data, a cut-off end, volumes, hostile names, links,
// encryption flags, comments. Nothing here compresses or encrypts; the block headers and their CRCs
// are composed as the two formats lay them out:
//
// RAR 4: signature 52 61 72 21 1A 07 00, then blocks of
//   CRC16 (low half of the CRC32 of the rest of the header), type (1), flags (2), header size (2),
//   type fields, and the data after the header. Main header 0x73, file 0x74, end 0x7B.
// RAR 5: signature 52 61 72 21 1A 07 01 00, then blocks of
//   CRC32 of what follows in the header, header size (vint), type (vint), flags (vint),
//   [extra area size], [data size], type fields, extra area; the data after the header.
//   Main header 1, file 2, service 3 (the comment "CMT"), end 5.

#include <cstdint>
#include <QByteArray>
#include <QString>

namespace tarnwick::test {

struct RarItem {
    QByteArray name; // as stored (UTF-8 bytes; "\" stays "\")
    QByteArray data; // the bytes stored for this part
    bool directory = false;
    bool symlink = false;  // a Unix symbolic link; `data` (RAR 4) or `linkTarget` (RAR 5) is its target
    bool hardLink = false; // RAR 5 only: a hard link to the entry named by `linkTarget`
    QByteArray linkTarget;
    bool encrypted = false; // only the flag: the data is not encrypted
    bool splitBefore = false;
    bool splitAfter = false;
    uint64_t unpackedSize = UINT64_MAX; // default: data.size()
    bool crcOverride = false;
    uint32_t crc = 0;        // with crcOverride: the CRC written in the header
    uint32_t hostOS = 3;     // RAR 4 numbering: 2 Windows, 3 Unix
    uint32_t attributes = 0; // default: 0644 regular file, 0755 folder (Unix) / 0x20, 0x10 (Windows)
    uint32_t mtime = 1600000000;
};

struct RarVolume {
    bool inSet = false; // part of a multi-volume set
    bool first = true;
    bool newNumbering = true; // RAR 4 only: name.partN.rar rather than name.rNN
    unsigned number = 0;
};

class RarBuilder {
public:
    enum class Format { Rar4, Rar5 };

    explicit RarBuilder(Format format) : RarBuilder(format, RarVolume{}) {}
    RarBuilder(Format format, RarVolume volume);

    void add(const RarItem& item);
    // The archive comment, stored (RAR 5: service header; RAR 4: NEWSUB "CMT").
    void comment(const QByteArray& text);
    // Ends the volume; `more` announces another volume.
    QByteArray finish(bool more = false);

    static uint32_t crc32(const QByteArray& data);
    // A RAR 5 archive whose headers are encrypted: the archive encryption block comes first and
    // everything after it (here random bytes) can be read only with the password.
    static QByteArray headerEncryptedRar5();

private:
    void add4(const RarItem& item, uint8_t type);
    void add5(const RarItem& item, unsigned type);

    Format m_format;
    RarVolume m_volume;
    QByteArray m_out;
};

// Writes `data` to `path`; false when it could not.
bool writeBytes(const QString& path, const QByteArray& data);

} // namespace tarnwick::test
