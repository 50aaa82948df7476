#pragma once

// One function per operation. Each runs with a snapshot of the properties, raises its events through
// the sink (all but the completion, which the caller raises from the outcome) and returns the outcome.

#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

namespace tarnwick::engine {

struct Outcome {
    Totals totals;
    int16_t result = 0;
};

Outcome listArchive(const Settings& settings, EventSink& sink);
Outcome compressFiles(const Settings& settings, EventSink& sink);
Outcome extractFiles(const Settings& settings, EventSink& sink);
Outcome removeQueued(const Settings& settings, EventSink& sink);
Outcome testArchive(const Settings& settings, EventSink& sink, bool readData);
Outcome estimateFiles(const Settings& settings, EventSink& sink, bool exact);
Outcome convertArchive(const Settings& settings, EventSink& sink, const QString& destination);
Outcome renameEntry(const Settings& settings, EventSink& sink, const QString& entryName,
                    const QString& newEntryName);

// Compress for a format written whole by another writer (ZipEngine::CompressWhole).
Outcome compressWhole(const Settings& settings, EventSink& sink, const ZipEngine::WholeArchiveWrite& write);

struct ArchiveInfo {
    qint64 files = 0;
    qint64 compressed = 0;
    qint64 uncompressed = 0;
    bool spanned = false;
};
int16_t queryArchiveInfo(const QString& zipFilename, ArchiveInfo& info);

} // namespace tarnwick::engine
