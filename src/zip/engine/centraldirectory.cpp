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
constexpr size_t kEndSize = kEndRecordSize;
constexpr size_t kLocatorSize = kZip64LocatorSize;
constexpr size_t kCentralSize = kCentralRecordSize;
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
    for (qsizetype at : endRecordSignatures(data))
        out.push_back(start + quint64(at));
    return out;
}

ReadExactly readerOf(const RawFile& file) {
    return
        [&file](quint64 offset, void* data, size_t length) { return file.readExactly(offset, data, length); };
}

// The directory described by the end record at `endOffset` (and the ZIP64 end record before it).
bool readDirectoryAt(const RawFile& file, quint64 endOffset, CentralDirectory& out) {
    const ReadExactly read = readerOf(file);
    DirectoryExtent extent;
    if (!readDirectoryExtent(read, endOffset, extent))
        return false;
    if (extent.offset > endOffset || extent.size > endOffset - extent.offset)
        return false;
    out = CentralDirectory{};
    out.offset = extent.offset;
    out.size = extent.size;
    if (!readCentralRecords(read, extent, [&](const CentralRecord& r, size_t at) {
            DirectoryRecord rec;
            rec.recordOffset = extent.offset + at;
            rec.flags = r.flags;
            rec.crc = r.crc;
            rec.compressedSize = r.compressedSize;
            rec.size = r.size;
            rec.localOffset = r.localOffset;
            rec.extraLength = quint16(r.extraLength);
            rec.name = QByteArray(r.name, qsizetype(r.nameLength));
            rec.comment = QByteArray(r.comment, qsizetype(r.commentLength));
            out.records.push_back(std::move(rec));
            return true;
        }))
        return false;
    // Some writers keep only the low 16 bits of the count when they write no ZIP64 end record.
    const quint64 found = out.records.size();
    return found == extent.entries || (!extent.zip64 && found % 0x10000 == extent.entries);
}

// The first directory (last end record first) that reads whole and that `accept` takes.
template <typename Accept> bool findDirectory(const RawFile& file, CentralDirectory& out, Accept accept) {
    for (quint64 end : endRecordCandidates(file))
        if (readDirectoryAt(file, end, out) && accept(out))
            return true;
    return false;
}

} // namespace

DirectoryExtent parseEndRecord(const char* end) {
    DirectoryExtent e;
    e.entries = get16(end + 10);
    e.size = get32(end + 12);
    e.offset = get32(end + 16);
    e.commentLength = get16(end + 20);
    return e;
}

bool parseZip64Locator(const char* locator, quint64& endOffset) {
    if (get32(locator) != kZip64LocatorMagic)
        return false;
    endOffset = get64(locator + 8);
    return true;
}

bool parseZip64End(const char* end64, DirectoryExtent& extent) {
    if (get32(end64) != kZip64EndMagic)
        return false;
    extent.entries = get64(end64 + 32);
    extent.size = get64(end64 + 40);
    extent.offset = get64(end64 + 48);
    extent.zip64 = true;
    return true;
}

bool readDirectoryExtent(const ReadExactly& read, quint64 endOffset, DirectoryExtent& extent) {
    char end[kEndSize];
    if (!read(endOffset, end, sizeof end))
        return false;
    extent = parseEndRecord(end);
    char locator[kLocatorSize];
    quint64 end64Offset = 0;
    if (endOffset >= kLocatorSize && read(endOffset - kLocatorSize, locator, sizeof locator) &&
        parseZip64Locator(locator, end64Offset)) {
        char end64[kZip64EndSize];
        if (!read(end64Offset, end64, sizeof end64) || !parseZip64End(end64, extent))
            return false;
        extent.zip64EndOffset = end64Offset;
    }
    return true;
}

std::vector<qsizetype> endRecordSignatures(const QByteArray& data, qsizetype from) {
    std::vector<qsizetype> out;
    for (qsizetype at = data.size() - qsizetype(kEndSize); at >= from; --at)
        if (get32(data.constData() + at) == kEndMagic)
            out.push_back(at);
    return out;
}

bool parseCentralRecord(const char* data, size_t available, CentralRecord& r) {
    if (available < kCentralSize || get32(data) != kCentralMagic)
        return false;
    r.nameLength = get16(data + 28);
    r.extraLength = get16(data + 30);
    r.commentLength = get16(data + 32);
    if (available - kCentralSize < r.nameLength + r.extraLength + r.commentLength)
        return false;
    r.madeBy = get16(data + 4);
    r.flags = get16(data + 8);
    r.method = get16(data + 10);
    r.dosTime = get16(data + 12);
    r.dosDate = get16(data + 14);
    r.crc = get32(data + 16);
    r.compressedSize = get32(data + 20);
    r.size = get32(data + 24);
    r.externalAttributes = get32(data + 38);
    r.localOffset = get32(data + 42);
    r.name = data + kCentralSize;
    r.extra = r.name + r.nameLength;
    r.comment = r.extra + r.extraLength;
    r.length = kCentralSize + r.nameLength + r.extraLength + r.commentLength;
    return true;
}

bool applyZip64Extra(CentralRecord& r) {
    const bool wantSize = r.size == 0xffffffffu;
    const bool wantCompressed = r.compressedSize == 0xffffffffu;
    const bool wantOffset = r.localOffset == 0xffffffffu;
    const char* extra = r.extra;
    const size_t length = r.extraLength;
    size_t at = 0;
    while (at + 4 <= length) {
        const quint16 id = get16(extra + at);
        const size_t fieldLength = get16(extra + at + 2);
        if (at + 4 + fieldLength > length)
            return false;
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

namespace {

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
    const std::vector<qsizetype> found = endRecordSignatures(tail, from);
    if (found.size() != 1)
        return false;
    endOffset = tailStart + quint64(found.front());
    return true;
}

// The ZIP64 end record named by the locator at `locatorOffset` (`locator`: its bytes), checked as
// libzip checks it: one disk, the directory before the record.
bool readZip64End(const RawFile& file, quint64 locatorOffset, const char* locator, quint64& count,
                  quint64& size, quint64& offset) {
    quint32 disks = get16(locator + 4);
    quint32 endDisk = get16(locator + 6);
    quint64 endOffset = 0;
    if (!parseZip64Locator(locator, endOffset) || endOffset > quint64(std::numeric_limits<qint64>::max()) ||
        endOffset + kZip64EndSize > locatorOffset)
        return false;
    char end64[kZip64EndSize];
    DirectoryExtent extent;
    if (!file.readExactly(endOffset, end64, sizeof end64) || !parseZip64End(end64, extent))
        return false;
    if (disks == 0xffff)
        disks = get32(end64 + 16);
    if (endDisk == 0xffff)
        endDisk = get32(end64 + 20);
    count = extent.entries;
    size = extent.size;
    offset = extent.offset;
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
bool readRecord(const CentralRecord& r, DosTimeConverter& times, EntryInfo& e) {
    const ExtraFields extra{r.extra, r.extraLength};
    const QByteArray name = QByteArray::fromRawData(r.name, qsizetype(r.nameLength));
    const QByteArray comment = QByteArray::fromRawData(r.comment, qsizetype(r.commentLength));
    if (r.wantsZip64() || r.method == kMethodAes || !extra.wellFormed() || extra.has(kUnicodeName) ||
        extra.has(kUnicodeComment) || extra.has(kZip64Field) || extra.has(kWinZipAes) || name.contains('\0'))
        return false;
    const zip_uint8_t opsys = zip_uint8_t(r.madeBy >> 8);
    // libzip refuses a flagged text it does not take for UTF-8, and reads an unflagged one that is
    // not UTF-8 as code page 437: both left to it (its own names are then read as bytes on Unix).
    const bool nameUtf8 = repair::libzipAcceptsUtf8(name, true);
    if ((r.flags & kUtf8Flag) ? !nameUtf8 : (!nameUtf8 && !namesAreBytes(opsys)))
        return false;
    if (!comment.isEmpty() && !repair::libzipAcceptsUtf8(comment, false))
        return false;
    describeEntry(e, decodeNativeName(name), opsys, r.externalAttributes);
    e.size = qint64(r.size);
    e.compressedSize = qint64(r.compressedSize);
    e.crc = r.crc;
    e.method = r.method;
    e.encryption = !(r.flags & kEncryptedFlag) ? ZIP_EM_NONE
                   : (r.flags & 0x0040)        ? ZIP_EM_UNKNOWN
                                               : ZIP_EM_TRAD_PKWARE;
    e.modified = times.toSecs(r.dosTime, r.dosDate);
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
    DirectoryExtent extent = parseEndRecord(end);
    if (endOffset - tailStart >= kLocatorSize && get32(end - kLocatorSize) == kZip64LocatorMagic) {
        if (!readZip64End(file, endOffset - kLocatorSize, end - kLocatorSize, extent.entries, extent.size,
                          extent.offset))
            return false;
        extent.zip64 = true;
    } else if (get32(end + 4) != 0 || get16(end + 8) != extent.entries ||
               extent.offset + extent.size > endOffset) {
        return false;
    }
    if (quint64(extent.commentLength) > file.size() - endOffset - kEndSize)
        return false;
    const quint64 count = extent.entries;
    QByteArray cd(qsizetype(extent.size), Qt::Uninitialized);
    if (!file.readExactly(extent.offset, cd.data(), size_t(extent.size)))
        return false;
    // Info-ZIP keeps only the low 16 bits of a larger count: a whole number of 65536 more.
    entries.reserve(
        size_t(std::min<quint64>(extent.size / kCentralSize, std::max<quint64>(count, 1) + 0xffff)));
    DosTimeConverter times;
    const size_t total = size_t(extent.size);
    const size_t at = walkCentralRecords(cd.constData(), total, [&](const CentralRecord& r, size_t) {
        EntryInfo& e = entries.emplace_back();
        if (!readRecord(r, times, e))
            return false;
        e.index = zip_uint64_t(entries.size() - 1);
        return true;
    });
    const quint64 read = entries.size();
    if (at != total || read < count || (read - count) % 0x10000 != 0 || (extent.zip64 && read != count)) {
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
