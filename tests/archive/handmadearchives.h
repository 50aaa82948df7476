#pragma once

// Archives of formats that no tool here writes, made byte by byte from the formats' public
// descriptions (LHA and Microsoft cabinet, entries stored without compression), and ar archives and
// a Debian package made with libarchive's own ar writer.
//
// LHA: a sequence of headers, each followed by the entry's data, ended by one zero byte. Method
//   "-lh0-" stores the data; the header carries the CRC-16 (polynomial 0xA001, reflected) of the data.
//   Level 0: size (1) and checksum (1) of the rest of the header, method (5), packed and original
//   size (4 + 4), MS-DOS time and date (4), attribute (1), level 0 (1), name length and name ("\"
//   separates folders), data CRC (2).
//   Level 2: whole header size (2), method, packed and original size, Unix time (4), reserved (1),
//   level 2 (1), data CRC (2), OS id (1), then extended headers, each announced by the size (2) of
//   the next one: 0x00 the header's own CRC-16 (taken with this field zero), 0x01 the file name,
//   0x02 the folder (0xFF separates folders); a size of 0 ends them.
// Cabinet: CFHEADER ("MSCF", sizes and offsets, version 1.3, one folder), one CFFOLDER
//   (typeCompress 0), a CFFILE per file (size, offset in the folder's uncompressed data, MS-DOS
//   date and time, attributes, zero-ended name with "\" separators), then the folder's CFDATA blocks
//   of at most 32768 bytes (checksum 0: none), each holding its bytes as they are.

#include <QByteArray>
#include <QString>

#include <vector>

namespace tarnwick::test {

struct HandmadeFile {
    QByteArray name; // "/" separates folders
    QByteArray data;
    qint64 modified = 0; // seconds since 1970 (UTC)
};

// An LHA archive of `files`, stored ("-lh0-"), with headers of level 0 or 2.
QByteArray lhaArchive(int level, const std::vector<HandmadeFile>& files);

// A cabinet of `files` in one uncompressed folder.
QByteArray cabinetArchive(const std::vector<HandmadeFile>& files);

// An ar archive of `files` (names without folders) written by libarchive, in the BSD or the SVR4
// (GNU) variant. Empty when libarchive refused.
QByteArray arArchive(bool bsd, const std::vector<HandmadeFile>& files);

// A Debian package as dpkg-deb lays it out: an ar archive of "debian-binary" ("2.0\n"),
// "control.tar.gz" (./control) and "data.tar.xz" (the `files`), the two tars written by libarchive.
// The members as they are stored come back in `members`.
QByteArray debianPackage(const std::vector<HandmadeFile>& files, std::vector<HandmadeFile>& members);

// The MS-DOS time of `secs` in local time (as the formats store it), read back: `secs` rounded down
// to an even second.
qint64 dosTimeRoundTrip(qint64 secs);

} // namespace tarnwick::test
