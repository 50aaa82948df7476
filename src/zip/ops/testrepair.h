#pragma once

// What the repair command tells the user about a finished ConvertArchive, and how it recognises a
// destination that is the damaged archive itself.

#include <QString>

#include <cstdint>

namespace tarnwick {

class ZipEngine;

// The text of the plain box shown after the repair's ConvertArchive returned `code`: "Archive
// repaired..." only when the copy holds everything that was found (0); a copy written without its
// damaged entries (700) says so in the engine's words; every other code is a failure with its number.
QString repairOutcomeText(int16_t code, const ZipEngine& engine);

// True when `destination` names the same file as `source` (the same file reached through another
// spelling, a link or a hard link included).
bool isSameFile(const QString& source, const QString& destination);

} // namespace tarnwick
