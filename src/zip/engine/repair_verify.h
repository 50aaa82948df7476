#pragma once

// The last step of a repair: the copy written must open in the engine's own reader, or it is not
// reported as repaired.

#include <cstdint>

namespace tarnwick::repair {

// Opens the archive in `fd` (read through a descriptor of its own; `fd` stays open, its position
// may move) with libzip as the engine's reader does, and with libzip's consistency checks on top:
// every local header read and compared with its central record. Then reads of each entry what the
// reader reads (its status, name and local extra fields). Returns 0 when all of it passes and the
// archive holds `entries` entries, else libzip's error code (ZIP_ER_INCONS for another count).
int checkCopyOpens(int fd, uint64_t entries);

} // namespace tarnwick::repair
