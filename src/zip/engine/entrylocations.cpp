/*
 * Finds the end record near the end of the archive, checks that the directory it names fits
 * exactly, and copies out each entry's location. Reads carry their own offset and leave the
 * descriptor's file position alone. A candidate end record that fails a check is passed over for
 * the next one.
 */
#include "zip/engine/entrylocations.h"

#include "zip/engine/centraldirectory.h"

#include <cerrno>
#include <unistd.h>

namespace tarnwick::engine {

namespace {

// The directory named by the end record at `endOffset`, when it holds `expected` records and ends
// right before the end record (or the ZIP64 end record).
bool readDirectory(const ReadExactly& read, quint64 endOffset, quint64 expected,
                   std::vector<EntryLocation>& out) {
    DirectoryExtent extent;
    if (!readDirectoryExtent(read, endOffset, extent))
        return false;
    // With an offset of 1000 and a size of 300 the directory must end at 1300; 50 bytes put before
    // the archive move that to 1350, and 350 does not match. Testing the count first also keeps a
    // false one from sizing the reserve below.
    const quint64 directoryEnd = extent.zip64 ? extent.zip64EndOffset : endOffset;
    // Offsets that do not meet the end record (a prefix before the archive) are left to libzip.
    if (extent.entries != expected || extent.offset > directoryEnd ||
        directoryEnd - extent.offset != extent.size)
        return false;
    out.clear();
    out.reserve(size_t(extent.entries));
    if (!readCentralRecords(read, extent, [&](const CentralRecord& r, size_t) {
            EntryLocation rec;
            rec.crc = r.crc;
            rec.compressedSize = r.compressedSize;
            rec.size = r.size;
            rec.localOffset = r.localOffset;
            rec.centralExtra = QByteArray(r.extra, qsizetype(r.extraLength));
            out.push_back(std::move(rec));
            return true;
        }))
        return false;
    return out.size() == expected;
}
} // namespace

// A count below `length` means the end of the file; an error gives -1 even after some bytes were
// read.
qint64 preadFully(int fd, void* data, size_t length, quint64 offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, static_cast<char*>(data) + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return qint64(done);
}

std::vector<EntryLocation> readEntryLocations(int fd, quint64 fileSize, quint64 expectedEntries) {
    std::vector<EntryLocation> out;
    if (fileSize < kEndRecordSize)
        return out;
    const ReadExactly read = [fd](quint64 offset, void* data, size_t length) {
        return preadFully(fd, data, length, offset) == qint64(length);
    };
    // An archive comment of up to 65535 bytes may follow the end record.
    const quint64 tail = std::min<quint64>(fileSize, kEndRecordSize + 65535);
    QByteArray data(qsizetype(tail), Qt::Uninitialized);
    if (!read(fileSize - tail, data.data(), size_t(tail)))
        return out;
    for (qsizetype at : endRecordSignatures(data))
        if (readDirectory(read, fileSize - tail + quint64(at), expectedEntries, out))
            return out;
    // A failed attempt may have left records behind.
    out.clear();
    return out;
}

} // namespace tarnwick::engine
