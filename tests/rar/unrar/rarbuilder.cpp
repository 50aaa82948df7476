/*
 * Composes RAR 4 or RAR 5 archives in memory by appending finished blocks to one growing buffer.
 * The constructor writes the signature and the main header, add and comment append entries with
 * their stored bytes, and finish appends the end block and returns the buffer, so the calls have
 * to come in that order. The format given at construction selects the writer at each step. Each
 * header is built first without its checksum, because the checksum covers the bytes after it; a
 * RAR 5 header also gets its length in front before it is summed.
 */
#include "rarbuilder.h"

#include <QFile>
#include <zlib.h>

namespace tarnwick::test {

namespace {

// Writes the low byte first and ignores bits above 16, so 0x1234 becomes 34 12.
void put16(QByteArray& b, uint32_t v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}
void put32(QByteArray& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// Writes 7 bits per byte, lowest group first, with the high bit set while more follow: 300 becomes
// AC 02. The loop tests at its end, so 0 still gives one byte.
void putVint(QByteArray& b, uint64_t v) {
    do {
        uint8_t byte = v & 0x7f;
        v >>= 7;
        if (v != 0)
            byte |= 0x80;
        b.append(static_cast<char>(byte));
    } while (v != 0);
}

// MS-DOS date and time of a Unix time, in UTC (the tests compare only what they wrote).
uint32_t dosTime(uint32_t t) {
    const time_t tt = t;
    struct tm tm;
    localtime_r(&tt, &tm);
    // tm_year counts from 1900 and the DOS date from 1980, so 2020 is stored as 40. Seconds are
    // kept in steps of two: 41 becomes 20, and the odd second is lost.
    return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
           (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
           (static_cast<uint32_t>(tm.tm_min) << 5) | (static_cast<uint32_t>(tm.tm_sec / 2));
}

// An attribute value of 0 means not set and selects a default by host: Unix modes with their file
// type bits, or DOS attributes otherwise. A link wins over a folder on Unix.
uint32_t defaultAttributes(const RarItem& item) {
    if (item.attributes != 0)
        return item.attributes;
    if (item.hostOS == 3)
        return item.symlink ? 0120777 : item.directory ? 040755 : 0100644;
    return item.directory ? 0x10 : 0x20;
}

} // namespace

uint32_t RarBuilder::crc32(const QByteArray& data) {
    // The leading :: selects zlib's function, since the member has the same name. Empty data gives
    // 0.
    return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0),
                                         reinterpret_cast<const Bytef*>(data.constData()),
                                         static_cast<uInt>(data.size())));
}

RarBuilder::RarBuilder(Format format, RarVolume volume) : m_format(format), m_volume(volume) {
    if (m_format == Format::Rar4) {
        // The length is passed because the signature ends in a zero byte, which an append of a
        // plain C string would drop.
        m_out.append("Rar!\x1a\x07\x00", 7);
        uint32_t flags = 0;
        if (m_volume.inSet) {
            flags |= 0x0001;
            if (m_volume.newNumbering)
                flags |= 0x0010;
            if (m_volume.first)
                flags |= 0x0100;
        }
        QByteArray h;
        h.append(static_cast<char>(0x73));
        put16(h, flags);
        // The size counts the two CRC bytes put in front later: 2 + 1 + 2 + 2 and 6 reserved bytes
        // make 13.
        put16(h, 13);
        put16(h, 0);
        put32(h, 0);
        QByteArray block;
        put16(block, crc32(h) & 0xffff);
        block.append(h);
        m_out.append(block);
    } else {
        m_out.append("Rar!\x1a\x07\x01\x00", 8);
        QByteArray body;
        putVint(body, 1); // main
        putVint(body, 0); // no extra, no data
        uint64_t archiveFlags = 0;
        if (m_volume.inSet) {
            archiveFlags |= 0x1;
            if (!m_volume.first)
                archiveFlags |= 0x2;
        }
        putVint(body, archiveFlags);
        // The number field is present only when flag 0x2 announces it, so the first volume carries
        // none and the second writes 1.
        if (archiveFlags & 0x2)
            putVint(body, m_volume.number);
        QByteArray sized;
        putVint(sized, static_cast<uint64_t>(body.size()));
        sized.append(body);
        QByteArray block;
        // The CRC covers the length field as well as the body, so it is taken after the two are
        // joined.
        put32(block, crc32(sized));
        block.append(sized);
        m_out.append(block);
    }
}

void RarBuilder::add(const RarItem& item) {
    if (m_format == Format::Rar4)
        add4(item, 0x74);
    else
        add5(item, 2);
}

void RarBuilder::comment(const QByteArray& text) {
    RarItem item;
    item.name = "CMT";
    item.data = text;
    if (m_format == Format::Rar4)
        add4(item, 0x7a);
    else
        add5(item, 3);
}

void RarBuilder::add4(const RarItem& item, uint8_t type) {
    // RAR 4 keeps a link's target as the entry's data. Data set explicitly takes precedence over
    // linkTarget.
    const QByteArray data = item.symlink && item.data.isEmpty() ? item.linkTarget : item.data;
    uint32_t flags = 0x8000;
    if (item.splitBefore)
        flags |= 0x01;
    if (item.splitAfter)
        flags |= 0x02;
    if (item.encrypted)
        flags |= 0x04;
    if (item.directory)
        flags |= 0xe0;
    bool ascii = true;
    for (char c : item.name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        flags |= 0x200; // UTF-8 name (no 8-bit copy before it)
    // UINT64_MAX marks an unset size. A split entry sets the size of the whole file here, while
    // the packed size stays that of this part.
    const uint64_t unpacked =
        item.unpackedSize == UINT64_MAX ? static_cast<uint64_t>(data.size()) : item.unpackedSize;
    QByteArray h;
    h.append(static_cast<char>(type));
    put16(h, flags);
    // The fixed fields take 32 bytes, CRC included, so the name lnk gives a header of 35.
    put16(h, static_cast<uint32_t>(32 + item.name.size()));
    put32(h, static_cast<uint32_t>(data.size()));
    put32(h, static_cast<uint32_t>(unpacked));
    h.append(static_cast<char>(item.hostOS));
    put32(h, item.crcOverride ? item.crc : crc32(data));
    put32(h, dosTime(item.mtime));
    h.append(static_cast<char>(29));   // version needed to unpack
    h.append(static_cast<char>(0x30)); // stored
    put16(h, static_cast<uint32_t>(item.name.size()));
    put32(h, defaultAttributes(item));
    h.append(item.name);
    QByteArray block;
    put16(block, crc32(h) & 0xffff);
    block.append(h);
    m_out.append(block);
    m_out.append(data);
}

void RarBuilder::add5(const RarItem& item, unsigned type) {
    QByteArray extra;
    if (item.encrypted) {
        QByteArray rec;
        putVint(rec, 1); // file encryption
        putVint(rec, 0); // AES-256
        putVint(rec, 0); // flags
        rec.append(static_cast<char>(15));
        rec.append(QByteArray(32, '\x5a')); // salt and IV
        QByteArray sized;
        putVint(sized, static_cast<uint64_t>(rec.size()));
        extra.append(sized).append(rec);
    }
    // Each record is preceded by its own length, which does not count itself. A link to "target"
    // has 4 bytes of fields and 6 of name, so its length is 10. A hard link wins when both flags
    // are set.
    if (item.symlink || item.hardLink) {
        QByteArray rec;
        putVint(rec, 5);                     // redirection
        putVint(rec, item.hardLink ? 4 : 1); // hard link, Unix symbolic link
        putVint(rec, 0);
        putVint(rec, static_cast<uint64_t>(item.linkTarget.size()));
        rec.append(item.linkTarget);
        QByteArray sized;
        putVint(sized, static_cast<uint64_t>(rec.size()));
        extra.append(sized).append(rec);
    }
    const QByteArray& data = item.data;
    const uint64_t unpacked =
        item.unpackedSize == UINT64_MAX ? static_cast<uint64_t>(data.size()) : item.unpackedSize;
    // The flag is set even for empty data, so the data size field below is written for folders and
    // links too, as 0.
    uint64_t headerFlags = 0x2; // data area
    if (!extra.isEmpty())
        headerFlags |= 0x1;
    if (item.splitBefore)
        headerFlags |= 0x08;
    if (item.splitAfter)
        headerFlags |= 0x10;
    QByteArray body;
    putVint(body, type);
    putVint(body, headerFlags);
    if (!extra.isEmpty())
        putVint(body, static_cast<uint64_t>(extra.size()));
    putVint(body, static_cast<uint64_t>(data.size()));
    uint64_t fileFlags = 0x2 | 0x4; // mtime, CRC32
    if (item.directory)
        fileFlags |= 0x1;
    putVint(body, fileFlags);
    putVint(body, unpacked);
    const uint32_t unixHost = item.hostOS == 3;
    putVint(body, defaultAttributes(item));
    put32(body, item.mtime);
    put32(body, item.crcOverride ? item.crc : crc32(data));
    putVint(body, 0);                // stored, version 0
    // RAR 5 numbers hosts differently: 3 becomes 1, and other values become 0.
    putVint(body, unixHost ? 1 : 0); // host: 0 Windows, 1 Unix
    putVint(body, static_cast<uint64_t>(item.name.size()));
    body.append(item.name);
    body.append(extra);
    QByteArray sized;
    putVint(sized, static_cast<uint64_t>(body.size()));
    sized.append(body);
    QByteArray block;
    put32(block, crc32(sized));
    block.append(sized);
    m_out.append(block);
    m_out.append(data);
}

// Appends the end block to the same buffer, so a second call would add a second one.
QByteArray RarBuilder::finish(bool more) {
    if (m_format == Format::Rar4) {
        QByteArray h;
        h.append(static_cast<char>(0x7b));
        put16(h, more ? 0x0001 : 0);
        put16(h, 7);
        QByteArray block;
        put16(block, crc32(h) & 0xffff);
        block.append(h);
        m_out.append(block);
    } else {
        QByteArray body;
        putVint(body, 5);
        putVint(body, 0);
        putVint(body, more ? 1 : 0);
        QByteArray sized;
        putVint(sized, static_cast<uint64_t>(body.size()));
        sized.append(body);
        QByteArray block;
        put32(block, crc32(sized));
        block.append(sized);
        m_out.append(block);
    }
    return m_out;
}

QByteArray RarBuilder::headerEncryptedRar5() {
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    QByteArray body;
    putVint(body, 4); // archive encryption
    putVint(body, 0); // flags
    putVint(body, 0); // AES-256
    putVint(body, 0); // no password check value
    body.append(static_cast<char>(15));
    body.append(QByteArray(16, '\x33')); // salt
    QByteArray sized;
    putVint(sized, static_cast<uint64_t>(body.size()));
    sized.append(body);
    put32(out, crc32(sized));
    out.append(sized);
    // The bytes come from a fixed formula, so each run gives the same archive. They start with 11
    // and 84.
    for (int i = 0; i < 256; ++i)
        out.append(static_cast<char>((i * 73 + 11) & 0xff));
    return out;
}

bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    // A write that stores fewer bytes than given counts as a failure too. The file is closed on
    // return.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace tarnwick::test
