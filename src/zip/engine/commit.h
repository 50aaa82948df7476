#pragma once

// Writing a changed archive. libzip builds the new archive in a temporary file beside the old one
// and renames it into place only when complete; a failure, an abort (its cancel callback polls
// Abort while copying) or a crash leaves the old archive as it was.

#include "zip/engine/archive.h"
#include "zip/engine/eventsink.h"

namespace tarnwick::engine {

// Closes (writes) `za`; 0, 400 when aborted, 603 disk full, 604 otherwise. `za` is released either
// way (discarded on failure). An archive left without entries is written as an empty archive rather
// than removed.
int16_t commitArchive(ZipHandle& za, const QString& path, EventSink& sink);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace tarnwick::engine
