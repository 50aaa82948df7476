/*
 * Builds archives in memory from a list of files and returns them as byte arrays. LHA and cabinet
 * archives are put together field by field with the little-endian helpers; sizes and checksums
 * known only later are first written as zeros and then patched in. The ar and tar archives go
 * through libarchive, whose output callback collects the bytes. The Debian package chains both
 * steps: two compressed tars become members of an ar archive. Nothing is kept between calls, but
 * the MS-DOS times depend on the local time zone.
 */
#include "handmadearchives.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>

namespace tarnwick::test {

namespace {

// Low byte first: 0x1234 becomes 34 12. Anything above 16 bits is dropped silently.
void le16(QByteArray& out, unsigned v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void le32(QByteArray& out, quint32 v) {
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// Overwrites bytes that are already there and never grows the array, so the place must have been
// reserved before.
void put16(QByteArray& out, qsizetype at, unsigned v) {
    out[at] = char(v & 0xff);
    out[at + 1] = char((v >> 8) & 0xff);
}

void put32(QByteArray& out, qsizetype at, quint32 v) {
    put16(out, at, v & 0xffff);
    put16(out, at + 2, v >> 16);
}

// CRC-16 as LHA takes it: polynomial 0xA001 (0x8005 reflected), starting from 0.
quint16 crc16(const QByteArray& data) {
    quint16 crc = 0;
    for (const char c : data) {
        // The cast matters: a plain char of 0x80 or more may be negative and would also flip the
        // high byte. The single byte 0x01 gives 0xC0C1, no data gives 0.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

struct DosTime {
    quint16 date = 0;
    quint16 time = 0;
};

DosTime dosTime(qint64 secs) {
    const time_t t = time_t(secs);
    struct tm local {};
    localtime_r(&t, &local);
    DosTime d;
    // Years count from 1980, while tm_year counts from 1900 and tm_mon from 0. 2021-03-04 05:06:07
    // gives date 41, 3, 4 = 0x5264 and time 5, 6, 3 = 0x28C3. Seven bits hold the year, so the
    // time must lie between 1980 and 2107.
    d.date = quint16(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    d.time = quint16((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return d;
}

QByteArray lhaLevel0(const HandmadeFile& f) {
    QByteArray name = f.name;
    name.replace('/', '\\');
    const DosTime when = dosTime(f.modified);
    QByteArray h;
    h.append(2, '\0'); // header size and checksum, below
    h.append("-lh0-");
    le32(h, quint32(f.data.size()));
    le32(h, quint32(f.data.size()));
    le16(h, when.time);
    le16(h, when.date);
    h.append(char(0x20)); // archive attribute
    h.append(char(0));    // level
    h.append(char(name.size()));
    h.append(name);
    le16(h, crc16(f.data));
    // One byte for the size without the first two bytes: 22 plus the name, so "a.txt" gives 27 and
    // a name may have at most 233 bytes.
    h[0] = char(h.size() - 2);
    // Summed modulo 256 over all that follows the first two bytes, so it has to come after the
    // last field.
    quint8 sum = 0;
    for (qsizetype i = 2; i < h.size(); ++i)
        sum = quint8(sum + quint8(h[i]));
    h[1] = char(sum);
    return h + f.data;
}

QByteArray lhaLevel2(const HandmadeFile& f) {
    const qsizetype slash = f.name.lastIndexOf('/');
    // Without a slash the index is -1 and the whole name is taken. "a/b/c.txt" splits into "c.txt"
    // and "a/b/", which is stored with 0xFF after each folder.
    const QByteArray fileName = f.name.mid(slash + 1);
    QByteArray folder = slash < 0 ? QByteArray() : f.name.left(slash + 1);
    folder.replace('/', '\xff');

    QByteArray h;
    le16(h, 0); // whole header size, below
    h.append("-lh0-");
    le32(h, quint32(f.data.size()));
    le32(h, quint32(f.data.size()));
    // Unix time, so level 2 keeps odd seconds and does not depend on the time zone, unlike level
    // 0.
    le32(h, quint32(f.modified));
    h.append(char(0x20));
    h.append(char(2));
    le16(h, crc16(f.data));
    h.append('U');
    // Each extended header: its type, its data, and the size of the one after it.
    struct Extended {
        char type;
        QByteArray data;
    };
    std::vector<Extended> extended{{char(0x00), QByteArray(2, '\0')}, {char(0x01), fileName}};
    if (!folder.isEmpty())
        extended.push_back({char(0x02), folder});
    // The size counts the type (1), the data and the size field that follows (2): 5 for the CRC
    // header, 8 for the name "c.txt".
    le16(h, unsigned(1 + extended[0].data.size() + 2));
    qsizetype crcAt = -1;
    for (size_t i = 0; i < extended.size(); ++i) {
        h.append(extended[i].type);
        if (extended[i].type == 0x00)
            crcAt = h.size();
        h.append(extended[i].data);
        le16(h, i + 1 < extended.size() ? unsigned(1 + extended[i + 1].data.size() + 2) : 0u);
    }
    // A header size whose low byte is zero would read as the archive's end: one byte of padding.
    if ((h.size() & 0xff) == 0)
        h.append(char(0));
    // The size goes in first because the CRC covers it. The CRC is computed over the whole header
    // while its own field is still zero.
    put16(h, 0, unsigned(h.size()));
    put16(h, crcAt, crc16(h));
    return h + f.data;
}

// libarchive writing into a byte array.
struct Written {
    QByteArray bytes;
};

// `client` is the Written given to archive_write_open. Returning the full length tells libarchive
// that everything was taken.
la_ssize_t appendBytes(archive*, void* client, const void* buffer, size_t length) {
    static_cast<Written*>(client)->bytes.append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// Writes `files` with a new writer that `setUp` has given its format and filter; empty on failure.
template <typename SetUp>
QByteArray writeWithLibarchive(const std::vector<HandmadeFile>& files, SetUp setUp) {
    archive* a = archive_write_new();
    Written out;
    // One byte in the last block means no padding, so the result ends where the format ends.
    bool ok = setUp(a) && archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
              archive_write_open(a, &out, nullptr, appendBytes, nullptr) == ARCHIVE_OK;
    for (const HandmadeFile& f : files) {
        // Leaves the loop instead of returning, so that the writer is still closed and freed
        // below.
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, f.name.constData());
        archive_entry_set_size(e, f.data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, time_t(f.modified), 0);
        ok = archive_write_header(a, e) == ARCHIVE_OK &&
             (f.data.isEmpty() ||
              archive_write_data(a, f.data.constData(), size_t(f.data.size())) == la_ssize_t(f.data.size()));
        archive_entry_free(e);
    }
    // Closing writes what is still buffered and the end of the archive, so the bytes are complete
    // only after it. It stands before `ok` so that it runs after a failure too.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok ? out.bytes : QByteArray();
}

} // namespace

// Any level other than 0 gives level 2 headers. Without files the archive is just the closing zero
// byte.
QByteArray lhaArchive(int level, const std::vector<HandmadeFile>& files) {
    QByteArray out;
    for (const HandmadeFile& f : files)
        out += level == 0 ? lhaLevel0(f) : lhaLevel2(f);
    out.append(char(0));
    return out;
}

QByteArray cabinetArchive(const std::vector<HandmadeFile>& files) {
    constexpr qsizetype kHeader = 36;
    constexpr qsizetype kFolder = 8;
    constexpr qsizetype kBlock = 32768;
    QByteArray entries;
    QByteArray folderData;
    for (const HandmadeFile& f : files) {
        QByteArray name = f.name;
        name.replace('/', '\\');
        const DosTime when = dosTime(f.modified);
        le32(entries, quint32(f.data.size()));
        // Taken before this file's data is added: files of 10 and 20 bytes start at 0 and 10.
        le32(entries, quint32(folderData.size())); // where it starts in the folder's data
        le16(entries, 0);                          // folder 0
        le16(entries, when.date);
        le16(entries, when.time);
        le16(entries, 0x20); // archive attribute
        entries.append(name);
        entries.append(char(0));
        folderData += f.data;
    }
    QByteArray blocks;
    int blockCount = 0;
    // 40000 bytes make blocks of 32768 and 7232. The second condition writes one empty block when
    // there is no data at all.
    for (qsizetype at = 0; at < folderData.size() || blockCount == 0; at += kBlock) {
        const QByteArray part = folderData.mid(at, kBlock);
        le32(blocks, 0); // no checksum
        le16(blocks, unsigned(part.size()));
        le16(blocks, unsigned(part.size()));
        blocks += part;
        ++blockCount;
    }
    // Offsets count from the start of the cabinet. With one file "a.txt" the entry takes 16 + 6
    // bytes, so files start at 44 and data at 66.
    const qsizetype filesAt = kHeader + kFolder;
    const qsizetype dataAt = filesAt + entries.size();
    QByteArray out;
    out.append("MSCF");
    le32(out, 0);
    le32(out, quint32(dataAt + blocks.size())); // the cabinet's size
    le32(out, 0);
    le32(out, quint32(filesAt));
    le32(out, 0);
    out.append(char(3)); // version 1.3
    out.append(char(1));
    le16(out, 1); // folders
    le16(out, unsigned(files.size()));
    le16(out, 0);      // flags: no reserve, no previous or next cabinet
    le16(out, 0x1234); // set id
    le16(out, 0);      // number in the set
    le32(out, quint32(dataAt));
    le16(out, unsigned(blockCount));
    le16(out, 0); // typeCompress: none
    out += entries;
    out += blocks;
    put32(out, 8, quint32(out.size()));
    return out;
}

QByteArray arArchive(bool bsd, const std::vector<HandmadeFile>& files) {
    return writeWithLibarchive(files, [bsd](archive* a) {
        return (bsd ? archive_write_set_format_ar_bsd(a) : archive_write_set_format_ar_svr4(a)) ==
                   ARCHIVE_OK &&
               archive_write_add_filter_none(a) == ARCHIVE_OK;
    });
}

QByteArray debianPackage(const std::vector<HandmadeFile>& files, std::vector<HandmadeFile>& members) {
    const qint64 when = files.empty() ? 0 : files.front().modified;
    const QByteArray control("Package: handmade\nVersion: 1.0\nArchitecture: all\n"
                             "Maintainer: Nobody <nobody@example.invalid>\nDescription: made by a test\n");
    const QByteArray controlTar = writeWithLibarchive({{"./control", control, when}}, [](archive* a) {
        return archive_write_set_format_ustar(a) == ARCHIVE_OK &&
               archive_write_add_filter_gzip(a) == ARCHIVE_OK;
    });
    std::vector<HandmadeFile> data;
    for (const HandmadeFile& f : files)
        data.push_back({"./" + f.name, f.data, f.modified});
    const QByteArray dataTar = writeWithLibarchive(data, [](archive* a) {
        return archive_write_set_format_ustar(a) == ARCHIVE_OK &&
               archive_write_add_filter_xz(a) == ARCHIVE_OK;
    });
    // On failure `members` is left as it was.
    if (controlTar.isEmpty() || dataTar.isEmpty())
        return QByteArray();
    // The order is part of the package format: debian-binary comes first, then control, then data.
    members = {{"debian-binary", "2.0\n", when},
               {"control.tar.gz", controlTar, when},
               {"data.tar.xz", dataTar, when}};
    return arArchive(false, members);
}

qint64 dosTimeRoundTrip(qint64 secs) {
    // The remainder of a negative number can be -1, so it is brought to 0 or 1 first: 7 gives 6,
    // and -3 gives -4.
    return secs - (secs % 2 + 2) % 2;
}

} // namespace tarnwick::test
