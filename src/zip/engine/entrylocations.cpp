#include "zip/engine/entrylocations.h"

#include "zip/engine/lebytes.h"

#include <cerrno>
#include <unistd.h>

namespace tarnwick::engine {

using zipbytes::get16;
using zipbytes::get32;
using zipbytes::get64;

namespace {
constexpr quint32 kEndMagic = 0x06054b50;
constexpr quint32 kLocatorMagic = 0x07064b50;
constexpr quint32 kEnd64Magic = 0x06064b50;
constexpr quint32 kCentralMagic = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kCentralSize = 46;

bool zip64Values(const unsigned char* extra, size_t length, EntryLocation& r, bool wantSize,
                 bool wantCompressed, bool wantOffset) {
    size_t at = 0;
    while (at + 4 <= length) {
        const size_t id = get16(extra + at);
        const size_t fieldLength = get16(extra + at + 2);
        if (at + 4 + fieldLength > length)
            return false;
        if (id == 1) {
            const unsigned char* p = extra + at + 4;
            size_t left = fieldLength;
            auto take = [&](quint64& value) {
                if (left < 8)
                    return false;
                value = get64(p);
                p += 8;
                left -= 8;
                return true;
            };
            return (!wantSize || take(r.size)) && (!wantCompressed || take(r.compressedSize)) &&
                   (!wantOffset || take(r.localOffset));
        }
        at += 4 + fieldLength;
    }
    return false;
}

bool readAt(int fd, quint64 offset, void* data, size_t length) {
    return preadFully(fd, data, length, offset) == qint64(length);
}

bool readDirectory(int fd, quint64 endOffset, quint64 expected, std::vector<EntryLocation>& out) {
    unsigned char end[kEndSize];
    if (!readAt(fd, endOffset, end, sizeof end))
        return false;
    quint64 entries = get16(end + 10);
    quint64 size = get32(end + 12);
    quint64 offset = get32(end + 16);
    quint64 directoryEnd = endOffset;
    unsigned char locator[kLocatorSize];
    if (endOffset >= kLocatorSize && readAt(fd, endOffset - kLocatorSize, locator, sizeof locator) &&
        get32(locator) == kLocatorMagic) {
        unsigned char end64[kEnd64Size];
        const quint64 end64Offset = get64(locator + 8);
        if (!readAt(fd, end64Offset, end64, sizeof end64) || get32(end64) != kEnd64Magic)
            return false;
        entries = get64(end64 + 32);
        size = get64(end64 + 40);
        offset = get64(end64 + 48);
        directoryEnd = end64Offset;
    }
    // Offsets that do not meet the end record (a prefix before the archive) are left to libzip.
    if (entries != expected || offset > directoryEnd || directoryEnd - offset != size)
        return false;
    std::vector<unsigned char> cd(static_cast<size_t>(size));
    if (!readAt(fd, offset, cd.data(), cd.size()))
        return false;
    out.clear();
    out.reserve(size_t(entries));
    size_t at = 0;
    while (at < cd.size()) {
        if (cd.size() - at < kCentralSize)
            return false;
        const unsigned char* r = cd.data() + at;
        if (get32(r) != kCentralMagic)
            return false;
        const size_t nameLength = get16(r + 28);
        const size_t extraLength = get16(r + 30);
        const size_t commentLength = get16(r + 32);
        if (cd.size() - at - kCentralSize < nameLength + extraLength + commentLength)
            return false;
        EntryLocation rec;
        rec.crc = get32(r + 16);
        rec.compressedSize = get32(r + 20);
        rec.size = get32(r + 24);
        rec.localOffset = get32(r + 42);
        const unsigned char* extra = r + kCentralSize + nameLength;
        const bool wantSize = rec.size == 0xffffffffu;
        const bool wantCompressed = rec.compressedSize == 0xffffffffu;
        const bool wantOffset = rec.localOffset == 0xffffffffu;
        if ((wantSize || wantCompressed || wantOffset) &&
            !zip64Values(extra, extraLength, rec, wantSize, wantCompressed, wantOffset))
            return false;
        rec.centralExtra = QByteArray(reinterpret_cast<const char*>(extra), qsizetype(extraLength));
        out.push_back(std::move(rec));
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    return out.size() == expected;
}
} // namespace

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
    if (fileSize < kEndSize)
        return out;
    const quint64 tail = std::min<quint64>(fileSize, kEndSize + 65535);
    std::vector<unsigned char> data(static_cast<size_t>(tail));
    if (!readAt(fd, fileSize - tail, data.data(), data.size()))
        return out;
    for (qint64 at = qint64(tail) - qint64(kEndSize); at >= 0; --at) {
        if (get32(data.data() + at) != kEndMagic)
            continue;
        if (readDirectory(fd, fileSize - tail + quint64(at), expectedEntries, out))
            return out;
    }
    out.clear();
    return out;
}

} // namespace tarnwick::engine
