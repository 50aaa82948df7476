#pragma once

// The central directory read straight from the file, for what libzip keeps to itself: the general
// purpose flags and where each entry's local header is. Used for three things libzip does not do:
// - refusing archives whose entries overlap (many directory records pointing at one entry's data, a
//   zip bomb) before anything is extracted or tested;
// - reading archives that libzip would refuse whole for one entry whose name or comment is flagged
//   UTF-8 but is not what libzip accepts as UTF-8 (a control byte in it, or legacy bytes);
// - listing a large archive quickly: libzip's open converts every entry's DOS time through the C
//   library (which looks at the system's zone file each time), and reading the entries back costs
//   several calls each.
// The end records and central records are parsed here once for all of these and for the entry
// locations of the parallel readers (entrylocations.h); each caller keeps its own checks.

#include "zip/engine/archive.h"
#include "zip/engine/repair_source.h"
#include "zip/engine/splitreader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick::engine {

// A file read at offsets, read only; or the joined view of a split set (splitreader.h).
class RawFile {
public:
    explicit RawFile(const QString& path) { m_open = m_file.open(path) == 0; }
    explicit RawFile(std::shared_ptr<const SplitView> view) : m_view(std::move(view)) {
        m_open = m_view != nullptr;
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool isOpen() const { return m_open; }
    quint64 size() const { return m_view ? m_view->size() : m_file.size(); }
    qint64 modified() const { return m_view ? m_view->modified() : m_file.modified(); }
    // Reads up to `length` bytes at `offset`: the count read (less only at the end), -1 on error.
    qint64 readAt(quint64 offset, void* data, size_t length) const {
        if (m_view)
            return m_view->readAt(offset, data, length);
        return m_open ? m_file.readSome(offset, data, length) : -1;
    }
    // Exactly `length` bytes at `offset`, or false.
    bool readExactly(quint64 offset, void* data, size_t length) const {
        if (m_view)
            return m_view->readAt(offset, data, length) == qint64(length);
        return m_open && m_file.readExact(offset, data, length);
    }

private:
    // Reading never changes what the file holds; the source only keeps its error state.
    mutable repair::SourceFile m_file;
    std::shared_ptr<const SplitView> m_view;
    bool m_open = false;
};

// ---- The records of the directory, as every reader of it here reads them ----------------------

inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kZip64EndSize = 56;
inline constexpr size_t kCentralRecordSize = 46;

// Reads exactly `length` bytes at `offset`, or false.
using ReadExactly = std::function<bool(quint64 offset, void* data, size_t length)>;

// Where the directory is, as the end record (and the ZIP64 end record its locator names) say.
struct DirectoryExtent {
    quint64 entries = 0; // the total count
    quint64 size = 0;
    quint64 offset = 0;
    quint16 commentLength = 0;
    bool zip64 = false;
    quint64 zip64EndOffset = 0; // with zip64
};

// The end record `end` (kEndRecordSize bytes, its signature checked by the caller).
DirectoryExtent parseEndRecord(const char* end);
// True when `locator` (kZip64LocatorSize bytes) is a ZIP64 end locator; `endOffset` then says where
// the ZIP64 end record is.
bool parseZip64Locator(const char* locator, quint64& endOffset);
// The values of the ZIP64 end record `end64` (kZip64EndSize bytes) over those of `extent`; false when
// it has no ZIP64 end signature.
bool parseZip64End(const char* end64, DirectoryExtent& extent);
// The end record at `endOffset`, and when a ZIP64 locator stands right before it, the ZIP64 end
// record it names (which must then be there).
bool readDirectoryExtent(const ReadExactly& read, quint64 endOffset, DirectoryExtent& extent);

// Offsets in `data` of the end record signatures at `from` or later, the last first.
std::vector<qsizetype> endRecordSignatures(const QByteArray& data, qsizetype from = 0);

// A central record read in place: the variable parts point into the directory's bytes.
struct CentralRecord {
    quint16 madeBy = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint32 externalAttributes = 0;
    quint64 localOffset = 0;
    const char* name = nullptr;
    size_t nameLength = 0;
    const char* extra = nullptr;
    size_t extraLength = 0;
    const char* comment = nullptr;
    size_t commentLength = 0;
    size_t length = 0; // of the whole record

    // A size or offset stored as all ones, to be read from the ZIP64 extra field.
    bool wantsZip64() const {
        return size == 0xffffffffu || compressedSize == 0xffffffffu || localOffset == 0xffffffffu;
    }
};

// The central record at `data` (`available` bytes from there): false when it has no central
// signature or does not fit.
bool parseCentralRecord(const char* data, size_t available, CentralRecord& r);
// Fills in the sizes and offset stored as all ones from the record's ZIP64 extra field (id 1), in
// the order the format gives them; false when the field, or one of the values, is missing or runs
// past the fields.
bool applyZip64Extra(CentralRecord& r);

// Calls `visit(record, at)` for each whole central record of `data` from its start, `at` its offset
// in `data`, until one is not whole or `visit` returns false: the bytes walked.
template <typename Visit> size_t walkCentralRecords(const char* data, size_t size, Visit&& visit) {
    size_t at = 0;
    CentralRecord r;
    while (at < size && parseCentralRecord(data + at, size - at, r) && visit(r, at))
        at += r.length;
    return at;
}

// The records of the directory at `extent`, read whole and walked, their ZIP64 values filled in;
// false when a record is not whole or lacks a ZIP64 value it needs, when the bytes cannot be read,
// or when `visit` returns false.
template <typename Visit>
bool readCentralRecords(const ReadExactly& read, const DirectoryExtent& extent, Visit&& visit) {
    QByteArray cd(qsizetype(extent.size), Qt::Uninitialized);
    if (!read(extent.offset, cd.data(), size_t(extent.size)))
        return false;
    const size_t walked =
        walkCentralRecords(cd.constData(), size_t(extent.size), [&](CentralRecord& r, size_t at) {
            return (!r.wantsZip64() || applyZip64Extra(r)) && visit(r, at);
        });
    return walked == size_t(extent.size);
}

struct DirectoryRecord {
    quint64 recordOffset = 0; // of the central record
    quint16 flags = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint64 localOffset = 0;
    quint16 extraLength = 0;
    QByteArray name;
    QByteArray comment;
};

struct CentralDirectory {
    quint64 offset = 0;
    quint64 size = 0;
    std::vector<DirectoryRecord> records;
};

// A change to the bytes the archive is read through.
struct BytePatch {
    quint64 offset = 0;
    QByteArray bytes;
};

// The changes that make libzip read the entries whose UTF-8-flagged name or comment it would refuse,
// in the central record and in the local header alike: each control byte (below 32, and 127) of such
// a text becomes "_", and when the text is still not UTF-8 the flag is cleared, so that the name is
// read as an unflagged one (its bytes when made on Unix, code page 437 when made on DOS). Sorted by offset;
// empty when no entry needs one or the directory cannot be read.
std::vector<BytePatch> utf8FlagRepairs(const RawFile& file);

// Converts the DOS date and time of entries to seconds since the epoch exactly as the C library's
// mktime does with the zone left to it (as libzip does), but asks the C library only about twice for
// each day met: within a day whose offset from UTC does not change, the time of day is added to its
// midnight. Days with a change, and fields out of range (hour 24, day 31 in April), go to mktime.
class DosTimeConverter {
public:
    qint64 toSecs(quint16 dosTime, quint16 dosDate);

private:
    struct Day {
        quint16 date = 0;
        bool known = false;
        bool regular = false; // no change of offset within the day
        qint64 midnight = 0;
    };
    // Indexed by the low 12 bits of the date: the days of eight years never share a slot.
    std::vector<Day> m_days = std::vector<Day>(4096);
};

// Local date-times of seconds since the epoch: the same instant, date, time of day and offset from
// UTC as QDateTime::fromSecsSinceEpoch(secs) in local time, but made with their offset
// (Qt::OffsetFromUTC), so that neither making them nor reading their date and time asks the C
// library, which looks at the system's zone file each time when TZ is not set. The C library is
// asked about twice for each UTC day met: within a day whose offset does not change, every second
// has the offset of its start. Made anew for each listing (the zone is read when it is made).
class LocalTimes {
public:
    LocalTimes();
    // A null QDateTime for kNoTime.
    QDateTime at(qint64 secs);

private:
    struct Day {
        qint64 day = 0;
        bool known = false;
        bool regular = false;
        int offset = 0;
    };
    // Indexed by the low 12 bits of the day number: eleven years of days never share a slot.
    std::vector<Day> m_days = std::vector<Day>(4096);
};

// The seconds mktime gives for a DOS date and time (fields normalised as mktime normalises them).
qint64 dosTimeByMktime(quint16 dosTime, quint16 dosDate);

// Every entry of `file` as readAllEntries reads it through libzip, with the same values (names,
// sizes, times, attributes, encryption, comments), read from the central directory in one pass.
// False, with `entries` empty, for an archive this reader leaves to libzip: more than one end
// record in reach, a ZIP64 end record or entry, a record libzip would refuse or repair, a WinZip AES
// entry, Unicode name or comment fields, or a name that libzip would convert from code page 437;
// also for anything damaged, so that libzip gives its own verdict.
bool readEntriesDirectly(const RawFile& file, std::vector<EntryInfo>& entries);

// 0, or ArchiveDamaged when the local headers and data of two entries overlap (sizes from the
// central directory, ZIP64 included; name and extra lengths from the local header), or when the
// central directory cannot be read as `za` (opened on the same file, or on `view` when given) read it.
int16_t checkEntryExtents(const QString& path, zip_t* za, std::shared_ptr<const SplitView> view = nullptr);

} // namespace tarnwick::engine
