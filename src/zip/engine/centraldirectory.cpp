#include "zip/engine/centraldirectory.h"

#include "platform/paths.h"
#include "zip/engine/lebytes.h"
#include "zip/engine/repair_format.h"
#include "zip/engine/zipengine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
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

// ---- Listing straight from the central directory -------------------------------------------------

qint64 dosTimeByMktime(quint16 dosTime, quint16 dosDate) {
    // As libzip converts them: the fields as they stand, daylight saving time left to mktime.
    struct tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = ((dosDate >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((dosDate >> 5) & 15) - 1;
    tm.tm_mday = dosDate & 31;
    tm.tm_hour = (dosTime >> 11) & 31;
    tm.tm_min = (dosTime >> 5) & 63;
    tm.tm_sec = (dosTime << 1) & 62;
    return qint64(mktime(&tm));
}

namespace {
int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The local time of `t` is `hour`:00:00 or 23:59:59 of the day asked for, at `offset` from UTC.
bool localTimeIs(time_t t, int year, int month, int day, int hour, int minute, int second, long offset) {
    struct tm tm {};
    if (!localtime_r(&t, &tm))
        return false;
    return tm.tm_year + 1900 == year && tm.tm_mon + 1 == month && tm.tm_mday == day && tm.tm_hour == hour &&
           tm.tm_min == minute && tm.tm_sec == second && tm.tm_gmtoff == offset;
}
} // namespace

qint64 DosTimeConverter::toSecs(quint16 dosTime, quint16 dosDate) {
    const int year = ((dosDate >> 9) & 127) + 1980;
    const int month = (dosDate >> 5) & 15;
    const int day = dosDate & 31;
    const int hour = (dosTime >> 11) & 31;
    const int minute = (dosTime >> 5) & 63;
    const int second = (dosTime << 1) & 62;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return dosTimeByMktime(dosTime, dosDate);
    Day& slot = m_days[dosDate & 0xfff];
    if (!slot.known || slot.date != dosDate) {
        slot = Day{};
        slot.date = dosDate;
        slot.known = true;
        slot.midnight = dosTimeByMktime(0, dosDate);
        struct tm start {};
        const time_t midnight = time_t(slot.midnight);
        // Regular: midnight exists, the next one is a day later, and the offset is the same at both
        // ends (zones change it at most once a day).
        slot.regular = localtime_r(&midnight, &start) &&
                       localTimeIs(midnight, year, month, day, 0, 0, 0, start.tm_gmtoff) &&
                       localTimeIs(midnight + 86399, year, month, day, 23, 59, 59, start.tm_gmtoff);
    }
    if (!slot.regular)
        return dosTimeByMktime(dosTime, dosDate);
    return slot.midnight + hour * 3600 + minute * 60 + second;
}

namespace {
// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, int month, int day) {
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The local time of `secs` less `secs`, from the fields the C library gives (as Qt reads them, so
// that a zone with leap seconds gives what Qt gives); false when it gives none.
bool offsetAt(qint64 secs, int& offset) {
    const time_t t = time_t(secs);
    struct tm tm {};
    if (qint64(t) != secs || !localtime_r(&t, &tm))
        return false;
    const qint64 local = daysFromCivil(qint64(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday) * 86400 +
                         tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    const qint64 difference = local - secs;
    if (difference < -86400 || difference > 86400)
        return false;
    offset = int(difference);
    return true;
}
} // namespace

LocalTimes::LocalTimes() {
    tzset(); // as Qt reads the zone again for each local time
}

QDateTime LocalTimes::at(qint64 secs) {
    if (secs == kNoTime)
        return QDateTime();
    // Far beyond what any archive's times reach (and where a day's seconds would not fit): Qt's.
    constexpr qint64 kFar = qint64(1) << 45;
    if (secs < -kFar || secs > kFar)
        return QDateTime::fromSecsSinceEpoch(secs);
    const qint64 day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    Day& slot = m_days[size_t(quint64(day) & 0xfff)];
    if (!slot.known || slot.day != day) {
        slot = Day{};
        slot.day = day;
        slot.known = true;
        // Zones change their offset at most once a day: the same offset at both ends of a UTC day
        // holds for all of it.
        int last = 0;
        slot.regular =
            offsetAt(day * 86400, slot.offset) && offsetAt(day * 86400 + 86399, last) && last == slot.offset;
    }
    int offset = slot.offset;
    if (!slot.regular && !offsetAt(secs, offset))
        return QDateTime::fromSecsSinceEpoch(secs); // left to Qt's own reading of the zone
    return QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, offset);
}

namespace {

constexpr size_t kDirectoryTail = 65535 + kEndSize + kLocatorSize; // libzip's search for the end record
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kNtfsTimes = 0x000a;
constexpr quint16 kExtendedTimes = 0x5455;
constexpr quint16 kUnicodeName = 0x7075;
constexpr quint16 kUnicodeComment = 0x6375;
constexpr quint16 kZip64Field = 0x0001;
constexpr quint16 kWinZipAes = 0x9901;
constexpr int kMethodAes = 99;

// The one end record libzip can find (it searches the same bytes): its offset, or false when there
// is none or more than one (libzip then weighs them by rules of its own).
bool singleEndRecord(const RawFile& file, QByteArray& tail, quint64& tailStart, quint64& endOffset) {
    const quint64 length = file.size();
    if (length < kEndSize)
        return false;
    const quint64 tailLength = std::min<quint64>(length, kDirectoryTail);
    tailStart = length - tailLength;
    tail = QByteArray(qsizetype(tailLength), Qt::Uninitialized);
    if (!file.readExactly(tailStart, tail.data(), size_t(tailLength)))
        return false;
    const qsizetype from = tailLength >= kDirectoryTail ? qsizetype(kLocatorSize) : 0;
    int found = 0;
    for (qsizetype at = tail.size() - qsizetype(kEndSize); at >= from; --at) {
        if (get32(tail.constData() + at) == kEndMagic) {
            if (++found > 1)
                return false;
            endOffset = tailStart + quint64(at);
        }
    }
    return found == 1;
}

// The ZIP64 end record named by the locator at `locatorOffset` (`locator`: its bytes), checked as
// libzip checks it: one disk, the directory before the record.
bool readZip64End(const RawFile& file, quint64 locatorOffset, const char* locator, quint64& count,
                  quint64& size, quint64& offset) {
    quint32 disks = get16(locator + 4);
    quint32 endDisk = get16(locator + 6);
    const quint64 endOffset = get64(locator + 8);
    if (endOffset > quint64(std::numeric_limits<qint64>::max()) || endOffset + kZip64EndSize > locatorOffset)
        return false;
    char end64[kZip64EndSize];
    if (!file.readExactly(endOffset, end64, sizeof end64) || get32(end64) != kZip64EndMagic)
        return false;
    if (disks == 0xffff)
        disks = get32(end64 + 16);
    if (endDisk == 0xffff)
        endDisk = get32(end64 + 20);
    count = get64(end64 + 32);
    size = get64(end64 + 40);
    offset = get64(end64 + 48);
    return disks == 0 && endDisk == 0 && get64(end64 + 24) == count &&
           offset <= quint64(std::numeric_limits<qint64>::max()) && offset + size >= offset &&
           offset + size <= endOffset && count <= size / kCentralSize;
}

// The first extra field `id` of a record's fields, as libzip parses them: null when absent.
struct ExtraFields {
    const char* data = nullptr;
    size_t length = 0;

    // False where libzip refuses the fields: one that runs past the end, or trailing bytes that are
    // not the zero padding some aligners leave.
    bool wellFormed() const {
        size_t at = 0;
        while (length - at >= 4) {
            const size_t fieldLength = get16(data + at + 2);
            if (length - at - 4 < fieldLength)
                return false;
            at += 4 + fieldLength;
        }
        for (; at < length; ++at)
            if (data[at] != 0)
                return false;
        return true;
    }
    const zip_uint8_t* find(quint16 id, zip_uint16_t& fieldLength) const {
        size_t at = 0;
        while (length - at >= 4) {
            const quint16 fieldId = get16(data + at);
            const size_t n = get16(data + at + 2);
            if (fieldId == id) {
                fieldLength = zip_uint16_t(n);
                return reinterpret_cast<const zip_uint8_t*>(data + at + 4);
            }
            at += 4 + n;
        }
        return nullptr;
    }
    bool has(quint16 id) const {
        zip_uint16_t n = 0;
        return find(id, n) != nullptr;
    }
};

// One central record read into `e`; false when it is one to leave to libzip.
bool readRecord(const char* r, const ExtraFields& extra, const QByteArray& name, const QByteArray& comment,
                DosTimeConverter& times, EntryInfo& e) {
    const quint16 madeBy = get16(r + 4);
    const quint16 flags = get16(r + 8);
    const int method = get16(r + 10);
    const quint32 compressedSize = get32(r + 20);
    const quint32 size = get32(r + 24);
    const quint32 localOffset = get32(r + 42);
    if (size == 0xffffffffu || compressedSize == 0xffffffffu || localOffset == 0xffffffffu ||
        method == kMethodAes || !extra.wellFormed() || extra.has(kUnicodeName) ||
        extra.has(kUnicodeComment) || extra.has(kZip64Field) || extra.has(kWinZipAes) || name.contains('\0'))
        return false;
    const zip_uint8_t opsys = zip_uint8_t(madeBy >> 8);
    // libzip refuses a flagged text it does not take for UTF-8, and reads an unflagged one that is
    // not UTF-8 as code page 437: both left to it (its own names are then read as bytes on Unix).
    const bool nameUtf8 = repair::libzipAcceptsUtf8(name, true);
    if ((flags & kUtf8Flag) ? !nameUtf8 : (!nameUtf8 && !namesAreBytes(opsys)))
        return false;
    if (!comment.isEmpty() && !repair::libzipAcceptsUtf8(comment, false))
        return false;
    describeEntry(e, decodeNativeName(name), opsys, get32(r + 38));
    e.size = qint64(size);
    e.compressedSize = qint64(compressedSize);
    e.crc = get32(r + 16);
    e.method = method;
    e.encryption = !(flags & kEncryptedFlag) ? ZIP_EM_NONE
                   : (flags & 0x0040)        ? ZIP_EM_UNKNOWN
                                             : ZIP_EM_TRAD_PKWARE;
    e.modified = times.toSecs(get16(r + 12), get16(r + 14));
    zip_uint16_t ntfsLength = 0;
    zip_uint16_t extendedLength = 0;
    const zip_uint8_t* ntfs = extra.find(kNtfsTimes, ntfsLength);
    const zip_uint8_t* extended = extra.find(kExtendedTimes, extendedLength);
    EntryTimes found;
    if (readCentralTimes(ntfs, ntfsLength, extended, extendedLength, found)) {
        if (found.modified != kNoTime)
            e.modified = found.modified;
        e.accessed = found.accessed;
        e.created = found.created;
    }
    if (!comment.isEmpty())
        e.comment = QString::fromUtf8(comment);
    return true;
}

} // namespace

bool readEntriesDirectly(const RawFile& file, std::vector<EntryInfo>& entries) {
    entries.clear();
    QByteArray tail;
    quint64 tailStart = 0;
    quint64 endOffset = 0;
    if (!file.isOpen() || !singleEndRecord(file, tail, tailStart, endOffset))
        return false;
    const char* end = tail.constData() + (endOffset - tailStart);
    quint64 count = 0;
    quint64 size = 0;
    quint64 offset = 0;
    bool zip64 = false;
    if (endOffset - tailStart >= kLocatorSize && get32(end - kLocatorSize) == kZip64LocatorMagic) {
        if (!readZip64End(file, endOffset - kLocatorSize, end - kLocatorSize, count, size, offset))
            return false;
        zip64 = true;
    } else {
        count = get16(end + 10);
        size = get32(end + 12);
        offset = get32(end + 16);
        if (get32(end + 4) != 0 || get16(end + 8) != count || offset + size > endOffset)
            return false;
    }
    if (quint64(get16(end + 20)) > file.size() - endOffset - kEndSize)
        return false;
    QByteArray cd(qsizetype(size), Qt::Uninitialized);
    if (!file.readExactly(offset, cd.data(), size_t(size)))
        return false;
    // Info-ZIP keeps only the low 16 bits of a larger count: a whole number of 65536 more.
    entries.reserve(size_t(std::min<quint64>(size / kCentralSize, std::max<quint64>(count, 1) + 0xffff)));
    DosTimeConverter times;
    size_t at = 0;
    const size_t total = size_t(size);
    while (at < total) {
        const char* r = cd.constData() + at;
        if (total - at < kCentralSize || get32(r) != kCentralMagic)
            break;
        const size_t nameLength = get16(r + 28);
        const size_t extraLength = get16(r + 30);
        const size_t recordCommentLength = get16(r + 32);
        if (total - at - kCentralSize < nameLength + extraLength + recordCommentLength)
            break;
        const char* variable = r + kCentralSize;
        const QByteArray name = QByteArray::fromRawData(variable, qsizetype(nameLength));
        const QByteArray comment =
            QByteArray::fromRawData(variable + nameLength + extraLength, qsizetype(recordCommentLength));
        EntryInfo& e = entries.emplace_back();
        if (!readRecord(r, ExtraFields{variable + nameLength, extraLength}, name, comment, times, e))
            break;
        e.index = zip_uint64_t(entries.size() - 1);
        at += kCentralSize + nameLength + extraLength + recordCommentLength;
    }
    const quint64 read = entries.size();
    if (at != total || read < count || (read - count) % 0x10000 != 0 || (zip64 && read != count)) {
        entries.clear();
        return false;
    }
    return true;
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
