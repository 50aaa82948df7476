#pragma once

// The rules an extracted entry is held to, whatever its archive's format: which entries the size,
// date and attribute filters let through, and the mode a file written for an entry gets.

#include "zip/engine/settings.h"

#include <QtGlobal>

#include <sys/types.h>

namespace tarnwick::engine {

// `attributes` are FileAttribute bits; `hasTime` is false for an entry its archive gives no time,
// which the date filters then let through. A folder is held to the excluded attributes only.
bool passesEntryFilters(const Settings& s, int attributes, bool folder, qint64 size, qint64 modified,
                        bool hasTime = true);

// With "Store NT Attributes" the stored Unix permissions, else the user's umask applied to an
// executable's or a plain file's mode (the executable bit of the stored mode decides); read-only in
// the attributes takes the write bits away. Never setuid, setgid or sticky.
mode_t extractedFileMode(const Settings& s, bool hasUnixMode, quint32 unixMode, int attributes);

} // namespace tarnwick::engine
