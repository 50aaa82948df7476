#pragma once

// Where a written archive is cut into segments (name.z01, name.z02, ..., name.zip) when the span
// policy asks for it. libzip writes no split archives; the engine writes one archive and this step
// cuts it, rewriting disk numbers and per-disk offsets.
//
// The segments are the split format of the PKWARE APPNOTE, as Info-ZIP's zip -s writes it and
// 7-Zip reads it: the first segment starts with the split signature 0x08074b50 (counted in the
// offsets of disk 0); every central header holds its entry's disk and the offset of its local header
// on that disk; the end records (the ZIP64 ones too, when the archive has them) give the last disk's
// number, the disk and offset where the central directory starts, the entries on the last disk and
// the number of disks. File data is cut anywhere, but no record is (a local header with its name and
// extra fields, a data descriptor, a central header, and the end records, which together stay on
// the last segment), since Info-ZIP reads a header from one disk. Segments other than the last are
// named like the archive with its extension (if any) replaced by .z01, .z02, ... (.z100 on after 99).
//
// An archive of at most the segment size stays one file (a plain archive). The segments are written
// as temporary files beside the archive and renamed into place when all are complete, the last one
// over the whole archive; a failure or an abort before that leaves the whole archive and no segment
// (older files of the segments' names stay as they were).
//
// Policy Always (1) cuts at SplitSize. Policy WhenRemovable (2), and Always with SplitSize 0, cut
// only when the archive's folder lies on a removable drive, and then at the free space of each
// medium (SplitSize, when not 0, caps every part too); an archive that fits the first medium stays
// one file. The archive is then built whole in the temporary folder (TempFolder, else the system's)
// and cut from there onto the media, one part per medium, each written and synced before the next
// is asked for: the first part goes into the archive's folder on the medium in place; for each further
// part OnInsertDisk(n) asks for disk n (1-based; the last part is name.zip on the last disk).
// When the folder on the medium then found holds files (lost+found aside), OnDiskNotEmpty(n)
// decides (see ZipEngine::OnDiskNotEmpty). The files on a medium are never removed: a file of
// the part's own name is replaced, as Compress replaces the archive it writes. A missing folder
// is created on the new medium. A medium with too little room for the next header is asked for
// again. A cancelled disk (or the answer 0) ends the Compress with 205, an abort with 400, a full
// medium with 603; the parts written so far are then removed where they can still be reached (a
// file at a part's path that is still the very file written; parts on media taken out stay), and
// an archive that was there before on the first medium stays as it was.
// The settings are validated by Compress (SplitSize below 65,536 other than 0 gives 101).

#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

#include <functional>

namespace tarnwick::engine {

// What the split step asks of the medium a folder lies on. The engine uses one probe for the whole
// process: the mount table's drive type and the file system's free space (less a little room for
// the file system's own records) unless a test replaced it to pretend that a folder is a removable
// medium of a given size.
struct MediaProbe {
    std::function<bool(const QString& folder)> removable;
    std::function<qint64(const QString& folder)> freeBytes; // -1 when it cannot be told
};
MediaProbe systemMediaProbe();
// Replaces the probe; a probe with an empty member puts the system's back.
void setMediaProbe(MediaProbe probe);
MediaProbe mediaProbe();

// True when the settings ask for segments of SplitSize for the archive at `path`.
bool splitWanted(const Settings& s, const QString& path);

// True when the archive at `path` is to be spread over removable media at their free space.
bool spanOntoMediaWanted(const Settings& s, const QString& path);

// Cuts the complete archive `built` (in the temporary folder) onto the media, the last part
// becoming `target`, asking for the disks through `sink`. 0, or the failure code (see above).
// `bytesOutput` gets the size of all parts together.
int16_t spanOntoMedia(const Settings& s, const QString& built, const QString& target, EventSink& sink,
                      qint64& bytesOutput);

// Cuts the complete archive at `path` into segments; 0, or the failure code (the whole archive is
// then left in place). `bytesOutput` gets the size of all segments together (of the archive when it
// stays whole).
int16_t splitArchive(const Settings& s, const QString& path, EventSink& sink, qint64& bytesOutput);

// The work of splitArchive for a segment size `partSize` (65,536 or more). `aborted` is polled while
// copying. `failPart`, for tests, makes writing of the segment with that 0-based disk number fail
// when it returns true. Results: 0; 400 aborted; 603 disk full; 202 the archive cannot be read as a
// whole archive (or is split already); 604 any other failure, also a set that would need more than
// 65,535 segments or a record longer than the segment size.
int16_t cutArchive(const QString& path, qint64 partSize, const std::function<bool()>& aborted,
                   qint64& bytesOutput, const std::function<bool(int disk)>& failPart = {});

// The file name of the segment `disk` (0-based) of a set of `disks` segments whose last one is
// `archive`: the archive itself for the last, else its name with .zNN for extension.
QString segmentPath(const QString& archive, int disk, int disks);

} // namespace tarnwick::engine
