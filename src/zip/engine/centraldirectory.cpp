#include "zip/engine/centraldirectory.h"

#include "zip/engine/lebytes.h"
#include "zip/engine/repair_format.h"
#include "zip/engine/zipengine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

using repair::libzipAcceptsUtf8;

namespace {

constexpr quint32 kEndMagic = 0x06054b50;
constexpr quint32 kZip64LocatorMagic = 0x07064b50;
constexpr quint32 kZip64EndMagic = 0x06064b50;
constexpr quint32 kCentralMagic = 0x02014b50;
constexpr quint32 kLocalMagic = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr quint16 kUtf8Flag = 0x0800;

using zipbytes::get16;
using zipbytes::get32;
using zipbytes::get64;

QByteArray le16Bytes(quint16 v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xff);
    b[1] = char(v >> 8);
    return b;
}

// a + b, or the largest value when that does not fit.
quint64 addSaturated(quint64 a, quint64 b) {
    return a > ~quint64(0) - b ? ~quint64(0) : a + b;
}

// Offsets of the end records near the end of the file (where a comment of any length leaves one),
// the last first.
std::vector<quint64> endRecordCandidates(const RawFile& file) {
    std::vector<quint64> out;
    const quint64 tail = std::min<quint64>(file.size(), 65535 + kEndSize + kLocatorSize);
    if (tail < kEndSize)
        return out;
    QByteArray data(qsizetype(tail), '\0');
    const quint64 start = file.size() - tail;
    if (!file.readExactly(start, data.data(), size_t(tail)))
        return out;
    for (qsizetype at = data.size() - qsizetype(kEndSize); at >= 0; --at)
        if (get32(data.constData() + at) == kEndMagic)
            out.push_back(start + quint64(at));
    return out;
}

// The ZIP64 field (id 1) of a central record's extra fields fills in the values stored as all ones.
bool applyZip64Field(const char* extra, size_t length, bool wantSize, bool wantCompressed, bool wantOffset,
                     DirectoryRecord& r) {
    size_t at = 0;
    while (at + 4 <= length) {
        const quint16 id = get16(extra + at);
        const size_t fieldLength = get16(extra + at + 2);
        if (at + 4 + fieldLength > length)
            break;
        if (id == 1) {
            const char* p = extra + at + 4;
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

// The directory described by the end record at `endOffset` (and the ZIP64 end record before it).
bool readDirectoryAt(const RawFile& file, quint64 endOffset, CentralDirectory& out) {
    char end[kEndSize];
    if (!file.readExactly(endOffset, end, sizeof end))
        return false;
    quint64 entries = get16(end + 10);
    quint64 size = get32(end + 12);
    quint64 offset = get32(end + 16);
    bool zip64 = false;
    char locator[kLocatorSize];
    if (endOffset >= kLocatorSize && file.readExactly(endOffset - kLocatorSize, locator, sizeof locator) &&
        get32(locator) == kZip64LocatorMagic) {
        char end64[kZip64EndSize];
        if (!file.readExactly(get64(locator + 8), end64, sizeof end64) || get32(end64) != kZip64EndMagic)
            return false;
        entries = get64(end64 + 32);
        size = get64(end64 + 40);
        offset = get64(end64 + 48);
        zip64 = true;
    }
    if (offset > endOffset || size > endOffset - offset)
        return false;
    QByteArray cd(qsizetype(size), '\0');
    if (!file.readExactly(offset, cd.data(), size_t(size)))
        return false;
    out = CentralDirectory{};
    out.offset = offset;
    out.size = size;
    size_t at = 0;
    const size_t total = size_t(size);
    while (at < total) {
        if (total - at < kCentralSize)
            return false;
        const char* r = cd.constData() + at;
        if (get32(r) != kCentralMagic)
            return false;
        const size_t nameLength = get16(r + 28);
        const size_t extraLength = get16(r + 30);
        const size_t commentLength = get16(r + 32);
        if (total - at - kCentralSize < nameLength + extraLength + commentLength)
            return false;
        DirectoryRecord rec;
        rec.recordOffset = offset + at;
        rec.flags = get16(r + 8);
        rec.crc = get32(r + 16);
        rec.compressedSize = get32(r + 20);
        rec.size = get32(r + 24);
        rec.localOffset = get32(r + 42);
        rec.extraLength = quint16(extraLength);
        const bool wantSize = rec.size == 0xffffffffu;
        const bool wantCompressed = rec.compressedSize == 0xffffffffu;
        const bool wantOffset = rec.localOffset == 0xffffffffu;
        if ((wantSize || wantCompressed || wantOffset) &&
            !applyZip64Field(r + kCentralSize + nameLength, extraLength, wantSize, wantCompressed, wantOffset,
                             rec))
            return false;
        rec.name = QByteArray(r + kCentralSize, qsizetype(nameLength));
        rec.comment = QByteArray(r + kCentralSize + nameLength + extraLength, qsizetype(commentLength));
        out.records.push_back(std::move(rec));
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    // Some writers keep only the low 16 bits of the count when they write no ZIP64 end record.
    const quint64 found = out.records.size();
    return found == entries || (!zip64 && found % 0x10000 == entries);
}

// The first directory (last end record first) that reads whole and that `accept` takes.
template <typename Accept> bool findDirectory(const RawFile& file, CentralDirectory& out, Accept accept) {
    for (quint64 end : endRecordCandidates(file))
        if (readDirectoryAt(file, end, out) && accept(out))
            return true;
    return false;
}

// `text` with its control bytes made "_"; `utf8` tells whether libzip takes the result as UTF-8.
QByteArray withoutControlBytes(QByteArray text, bool isName, bool& utf8) {
    for (char& c : text)
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '_';
    utf8 = libzipAcceptsUtf8(text, isName);
    return text;
}

// Local headers read in offset order through a small window: many small entries share one read,
// a large entry costs one page.
class HeaderReader {
public:
    explicit HeaderReader(const RawFile& file) : m_file(file), m_window(4096, '\0') {}

    // The local header's name and extra lengths, or false when there is none at `offset`.
    bool lengths(quint64 offset, quint64& variable) {
        if (offset < m_start || offset - m_start + kLocalSize > m_filled) {
            const qint64 n = m_file.readAt(offset, m_window.data(), size_t(m_window.size()));
            m_start = offset;
            m_filled = n > 0 ? quint64(n) : 0;
            if (m_filled < kLocalSize)
                return false;
        }
        const char* h = m_window.constData() + (offset - m_start);
        if (get32(h) != kLocalMagic)
            return false;
        variable = quint64(get16(h + 26)) + get16(h + 28);
        return true;
    }

private:
    const RawFile& m_file;
    QByteArray m_window;
    quint64 m_start = 0;
    quint64 m_filled = 0;
};

// True when the local header and data of one entry reach into another's.
bool entriesOverlap(const RawFile& file, const CentralDirectory& cd) {
    std::vector<const DirectoryRecord*> byOffset;
    byOffset.reserve(cd.records.size());
    for (const DirectoryRecord& r : cd.records)
        byOffset.push_back(&r);
    std::sort(byOffset.begin(), byOffset.end(), [](const DirectoryRecord* a, const DirectoryRecord* b) {
        return a->localOffset < b->localOffset;
    });
    HeaderReader headers(file);
    quint64 reached = 0;
    for (const DirectoryRecord* r : byOffset) {
        if (r != byOffset.front() && r->localOffset < reached)
            return true;
        quint64 variable = 0;
        // Without a local header the entry fails when it is read; its fixed part still counts.
        headers.lengths(r->localOffset, variable);
        reached = std::max(
            reached, addSaturated(r->localOffset, addSaturated(kLocalSize + variable, r->compressedSize)));
    }
    return false;
}

} // namespace

std::vector<BytePatch> utf8FlagRepairs(const RawFile& file) {
    std::vector<BytePatch> patches;
    CentralDirectory cd;
    if (!file.isOpen() || !findDirectory(file, cd, [](const CentralDirectory&) { return true; }))
        return patches;
    for (const DirectoryRecord& r : cd.records) {
        if (r.flags & kUtf8Flag) {
            const bool nameOk = libzipAcceptsUtf8(r.name, true);
            const bool commentOk = libzipAcceptsUtf8(r.comment, false);
            bool nameUtf8 = true;
            bool commentUtf8 = true;
            if (!nameOk)
                patches.push_back(
                    {r.recordOffset + kCentralSize, withoutControlBytes(r.name, true, nameUtf8)});
            if (!commentOk)
                patches.push_back({r.recordOffset + kCentralSize + quint64(r.name.size()) + r.extraLength,
                                   withoutControlBytes(r.comment, false, commentUtf8)});
            if (!nameUtf8 || !commentUtf8)
                patches.push_back({r.recordOffset + 8, le16Bytes(quint16(r.flags & ~kUtf8Flag))});
        }
        // The local header is read again when its consistency with the directory is checked.
        char local[kLocalSize];
        if (!file.readExactly(r.localOffset, local, sizeof local) || get32(local) != kLocalMagic)
            continue;
        const quint16 flags = get16(local + 6);
        if (!(flags & kUtf8Flag))
            continue;
        QByteArray name(get16(local + 26), '\0');
        if (!file.readExactly(r.localOffset + kLocalSize, name.data(), size_t(name.size())) ||
            libzipAcceptsUtf8(name, true))
            continue;
        bool utf8 = true;
        patches.push_back({r.localOffset + kLocalSize, withoutControlBytes(name, true, utf8)});
        if (!utf8)
            patches.push_back({r.localOffset + 6, le16Bytes(quint16(flags & ~kUtf8Flag))});
    }
    std::sort(patches.begin(), patches.end(),
              [](const BytePatch& a, const BytePatch& b) { return a.offset < b.offset; });
    return patches;
}

int16_t checkEntryExtents(const QString& path, zip_t* za, std::shared_ptr<const SplitView> view) {
    const zip_int64_t count = zip_get_num_entries(za, ZIP_FL_UNCHANGED);
    if (count <= 1)
        return ZipResult::Success;
    const RawFile file = view ? RawFile(std::move(view)) : RawFile(path);
    if (!file.isOpen())
        return ZipResult::ArchiveDamaged;
    // A directory libzip may have read: the same entries with the same sizes.
    auto sameAsLibzip = [&](const CentralDirectory& cd) {
        if (cd.records.size() != quint64(count))
            return false;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_UNCHANGED | ZIP_FL_ENC_RAW, &st) != 0)
                return false;
            const DirectoryRecord& r = cd.records[size_t(i)];
            if (((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size != r.compressedSize) ||
                ((st.valid & ZIP_STAT_SIZE) && st.size != r.size) ||
                ((st.valid & ZIP_STAT_CRC) && st.crc != r.crc))
                return false;
        }
        return true;
    };
    // libzip picks one of several end records by criteria of its own and does not tell which: every
    // directory it may have read must be free of overlaps.
    bool found = false;
    CentralDirectory cd;
    for (quint64 end : endRecordCandidates(file)) {
        if (!readDirectoryAt(file, end, cd) || !sameAsLibzip(cd))
            continue;
        found = true;
        if (entriesOverlap(file, cd))
            return ZipResult::ArchiveDamaged;
    }
    return found ? ZipResult::Success : ZipResult::ArchiveDamaged;
}

} // namespace tarnwick::engine
