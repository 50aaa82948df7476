#pragma once

// Finding the entries of a damaged archive: through its central directory when that is usable,
// otherwise by scanning the whole file for local headers.

#include "zip/engine/repair.h"
#include "zip/engine/repair_format.h"
#include "zip/engine/repair_source.h"

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::repair {

struct Candidate {
    EntryRecord record;
    // Set when the entry is already known to be lost (cut short, header unusable, ...).
    std::optional<RepairDropReason> dropped;
};

struct Located {
    // Success, NotAZip (no local header and no end record anywhere), ArchiveDamaged (nothing found),
    // Aborted, CannotReadFile.
    int16_t code = ZipResult::Success;
    bool usedCentralDirectory = false;
    uint64_t prefixBytes = 0;
    QByteArray archiveComment;
    std::vector<Candidate> entries; // in the order they are to be written
};

Located locateEntries(SourceFile& source, const std::function<bool()>& shouldAbort);

} // namespace tarnwick::repair
