#pragma once

// The first steps the operations share: the checks on the properties, reading the archive's
// entries, gathering the files to add and announcing the totals. Each returns 0 or the result code
// the operation ends with, so the codes and their order stay the same for every operation.

#include "zip/engine/archive.h"
#include "zip/engine/diskscan.h"
#include "zip/engine/entryrules.h"
#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

#include <functional>
#include <vector>

namespace tarnwick::engine {

// Opens `path` (openArchive's flags; `sink` asks for the missing parts of a split set) and reads
// every entry: the opening's code, or ArchiveDamaged.
int16_t openAndReadEntries(const QString& path, int flags, ZipHandle& za, std::vector<EntryInfo>& entries,
                           EventSink* sink = nullptr);

// Sets the totals to the chosen entries and reports them.
void announceEntries(const std::vector<EntryInfo>& entries, const std::vector<size_t>& chosen, Totals& totals,
                     EventSink& sink);

// The archive an operation works in, every entry of it, and the indexes of those it works on.
struct ChosenEntries {
    ZipHandle za;
    std::vector<EntryInfo> entries;
    std::vector<size_t> chosen;
};

// The preamble of the operations on queued entries (Extract, TestArchive, RemoveQueued): opens
// `path` and reads every entry (openAndReadEntries), runs `check` on the opened archive when given,
// chooses the queued entries (selectEntries) that `keep` accepts when given, and announces their
// totals. Returns 0; the code of the opening or of `check`; NoMatch when none is chosen. Nothing is
// reported unless it returns 0.
int16_t openSelectAnnounce(const Settings& s, const QString& path, int flags, EventSink& sink, Totals& totals,
                           ChosenEntries& out, const std::function<int16_t(zip_t*)>& check = {},
                           const std::function<bool(const EntryInfo&)>& keep = {});

// Reports the start, gathers the files to add (Compress, EstimateFiles), reports each one found but
// left out (OnFileStatus, OnSkippingFile) and sets the totals to them all, the left-out ones counted
// as skipped. `leftOutResult` gets the code of the first one left out (0: none). Returns Aborted;
// that code when nothing can be added but something was left out; NoMatch when nothing is found.
int16_t scanSources(const Settings& s, const struct stat& archiveStat, EventSink& sink,
                    std::vector<SourceFile>& files, Totals& totals, int16_t& leftOutResult);

} // namespace tarnwick::engine
