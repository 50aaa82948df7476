#pragma once

// The first steps the operations share: the checks on the properties, reading the archive's
// entries, gathering the files to add and announcing the totals. Each returns 0 or the result code
// the operation ends with, so the codes and their order stay the same for every operation.

#include "zip/engine/archive.h"
#include "zip/engine/diskscan.h"
#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

#include <vector>

namespace tarnwick::engine {

// No ZipFilename: NoArchiveName; otherwise no FilesToProcess: NothingQueued.
int16_t checkArchiveAndQueue(const Settings& s);

// Opens `path` (openArchive's flags) and reads every entry: the opening's code, or ArchiveDamaged.
int16_t openAndReadEntries(const QString& path, int flags, ZipHandle& za, std::vector<EntryInfo>& entries);

// Sets the totals to the chosen entries and reports them.
void announceEntries(const std::vector<EntryInfo>& entries, const std::vector<size_t>& chosen, Totals& totals,
                     EventSink& sink);

// Reports the start, gathers the files to add (Compress, EstimateFiles), reports each one found but
// left out (OnFileStatus, OnSkippingFile) and sets the totals to them all, the left-out ones counted
// as skipped. `leftOutResult` gets the code of the first one left out (0: none). Returns Aborted;
// that code when nothing can be added but something was left out; NoMatch when nothing is found.
int16_t scanSources(const Settings& s, const struct stat& archiveStat, EventSink& sink,
                    std::vector<SourceFile>& files, Totals& totals, int16_t& leftOutResult);

} // namespace tarnwick::engine
