#pragma once

// Where a written archive is cut into segments (name.z01, name.z02, ..., name.zip) when the span
// policy asks for it. libzip writes no split archives; the engine writes one archive and this step
// cuts it, rewriting disk numbers and per-disk offsets.
//
// Not cut yet: every archive is written whole, which loses nothing and is read by every tool. The
// settings are already validated by Compress (SplitSize below 65,536 other than 0 gives 101).

#include "zip/engine/eventsink.h"
#include "zip/engine/settings.h"

namespace tarnwick::engine {

// True when the settings ask for segments for the archive at `path`.
bool splitWanted(const Settings& s, const QString& path);

// Cuts the complete archive at `path` into segments; 0, or the failure code (the whole archive is
// then left in place). For now the archive stays whole.
int16_t splitArchive(const Settings& s, const QString& path, EventSink& sink);

} // namespace tarnwick::engine
