#pragma once

// The refusal of the commands that change an archive (Add, Delete, Rename, Make SFX, Repair) when
// the archive is of a format the program reads but does not change (tar, 7z, ISO, ...).

#include <QString>

namespace tarnwick {

// True, after a plain message box saying that the format can be read but not changed, when the file
// at `archive` is such an archive; false (and nothing shown) for a ZIP archive, a file not yet made,
// an empty name or any other file.
bool refusedAsReadOnly(const QString& archive);

} // namespace tarnwick
