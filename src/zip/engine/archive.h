#pragma once

// Opening archives with libzip and reading what the operations need about an entry, with libzip's
// errors mapped onto the engine's result codes.

#include <QDateTime>
#include <QString>

#include "zip/engine/extrafields.h"
#include "zip/engine/splitreader.h"

#include <zip.h>

#include <limits>
#include <memory>

namespace tarnwick::engine {

class EventSink;

struct ZipCloser {
    // The parts of a split set the archive is read from (null for one file).
    std::shared_ptr<const SplitView> view;
    void operator()(zip_t* za) const {
        if (za)
            zip_discard(za);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Opens `path` for reading (ZIP_RDONLY) or changing (0 or ZIP_CREATE; written back by commitArchive
// through a temporary file of ours, symbolic links followed). Returns 0 or the code:
// 200 missing, 201 not a ZIP, 202 damaged, 205 split over disks (the caller turns this into 999
// where changing is refused).
// For reading, a split set named by its last part, or a volume set named by its first volume, is read
// through the joined view of its parts (splitreader.h); a missing part is asked for through `sink`'s
// OnInsertDisk (without a sink, or when the answer is no: 205).
int16_t openArchive(const QString& path, int flags, ZipHandle& out, EventSink* sink = nullptr);

// The split set `za` reads, or null.
inline const std::shared_ptr<const SplitView>& splitViewOf(const ZipHandle& za) {
    return za.get_deleter().view;
}

// True for a split set (its end record names a disk above 0) or a set of plain volumes.
bool isSplitArchive(const QString& path);

// Maps a libzip error of an entry operation onto a result code.
int16_t resultOfZipError(int zipError);

// Local date-time for the events (conversions are costly: done only where shown).
inline QDateTime localTime(qint64 secs) {
    return secs == kNoTime ? QDateTime() : QDateTime::fromSecsSinceEpoch(secs);
}

// The name of entry `index` as the engine reads it everywhere (listing, matching, extracting,
// replacing): as UTF-8 when it is flagged so or reads as UTF-8; otherwise, for a name made on a
// Unix system (where names are bytes), its raw bytes, kept as platform/paths.h's decodeNativeName
// keeps them, so it is written back under the same bytes, as Info-ZIP unzip does; for a name made
// elsewhere (MS-DOS, Windows), CP437, as libzip reads it. "\" is left as it is.
QString entryName(zip_t* za, zip_uint64_t index);

struct EntryInfo {
    zip_uint64_t index = 0;
    QString name; // "/" separators, folders end with "/"
    qint64 size = 0;
    qint64 compressedSize = 0;
    quint32 crc = 0;
    int method = 0;
    int encryption = ZIP_EM_NONE;
    bool isFolder = false;
    bool isSymlink = false;
    bool hasUnixMode = false;
    quint32 unixMode = 0;
    int attributes = 0; // FileAttribute bits
    // Seconds since the epoch; kNoTime when the archive has none.
    qint64 modified = 0;
    qint64 accessed = kNoTime;
    qint64 created = kNoTime;
    QString comment;
};

// `localFields`: also look at the local header's extra fields (access times), at the cost of a read.
bool readEntry(zip_t* za, zip_uint64_t index, EntryInfo& info, bool localFields = false);

// What readEntry derives from the name (as entryName reads it), the system that made the entry and
// its external attributes: the name with "/" separators, folder and symbolic link, Unix mode and the
// FileAttribute bits.
void describeEntry(EntryInfo& info, QString name, zip_uint8_t opsys, zip_uint32_t external);

// True for systems whose names are bytes in the user's locale rather than in a DOS code page.
inline bool namesAreBytes(zip_uint8_t opsys) {
    return opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X;
}

} // namespace tarnwick::engine
