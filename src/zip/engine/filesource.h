#pragma once

// The data of one file on its way into the archive, as a libzip source. libzip pulls it while it
// writes the archive at zip_close; the source raises the item's events then, honours Abort inside
// the file, and decides between deflate and store:
// - files up to kWholeFileLimit are read whole and deflated with libdeflate here; libzip takes the
//   result raw (method, sizes and CRC stated by the source), or the plain bytes when deflating did
//   not make them smaller. This is the seam where entries can be compressed on all cores ahead of
//   the writer;
// - larger files are deflated in chunks on all cores (chunkdeflate.h) and libzip takes that stream
//   raw; a sample of their start decides whether they are stored instead.

#include "zip/engine/diskscan.h"
#include "zip/engine/eventsink.h"

#include <zip.h>

#include <functional>
#include <vector>

namespace tarnwick::engine {

class DeflatePool;

inline constexpr qint64 kWholeFileLimit = 8 * 1024 * 1024;

// What the sources of one Compress share. Only the thread running zip_close touches it.
struct CompressRun {
    zip_t* za = nullptr;
    EventSink* sink = nullptr;
    Totals* totals = nullptr;
    int deflateLevel = 6; // 0 = store
    bool zipOpenedFiles = true;
    bool writing = false;                  // set just before zip_close: events start then
    std::vector<zip_uint64_t> entryOfItem; // entry index of each item, filled as they are added
    // Small files deflated ahead on all cores: the pool, and each item's job in it (-1: none).
    DeflatePool* pool = nullptr;
    std::vector<int> poolJobOfItem;
    // The first item that failed while libzip read it, so the run can be repeated without it.
    int failedItem = -1;
    int16_t failedResult = 0;
    int failedReason = 0;
};

// Creates the source for `file` (item number `item`); null on allocation failure.
zip_source_t* createFileSource(CompressRun& run, const SourceFile& file, int item);

// Deflate level for CompressionLevel 0..8 (0 = store), as libzip records it in the entry.
int deflateLevelFor(int compressionLevel);
// The libdeflate level that compresses the data for a deflate level (1..9).
int deflaterLevelFor(int deflateLevel);

// Whether a file larger than kWholeFileLimit is deflated (else stored), judged by its first bytes
// `sample` (up to kSampleSize); `ratio` gets the sample's deflated share.
inline constexpr qint64 kSampleSize = 1024 * 1024;
bool worthDeflating(const QByteArray& sample, int deflateLevel, double* ratio = nullptr);

// The bytes Compress stores for the file at `path` (`size` as listed) at `deflateLevel` (> 0), by
// compressing it exactly as Compress does; -1 when it cannot be read or `aborted` says so.
qint64 compressedSizeOf(const QByteArray& path, qint64 size, int deflateLevel,
                        const std::function<bool()>& aborted);

} // namespace tarnwick::engine
