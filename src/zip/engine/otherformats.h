#pragma once

// Archives in formats the engine does not read itself (tar, 7z, ISO images and the like), read for
// ListArchive, Extract and TestArchive by a reader that another library installs. The engine hands
// it every archive it takes, on the engine's worker, with the same snapshot of the properties and
// the same events as its own operations: busy state, Abort, the foreground and background modes and
// the one completion event stay the engine's. What a reader needs to keep the engine's rules (the
// queued names, writing below the target only) is named here for it.

#include "zip/engine/archivematch.h"
#include "zip/engine/confine.h"
#include "zip/engine/entryrules.h"
#include "zip/engine/operations.h"

#include <memory>

namespace tarnwick::engine {

class OtherFormatReader {
public:
    virtual ~OtherFormatReader() = default;
    // True when the file at `path` is an archive this reader takes, told by its content. Asked on
    // the worker at the start of each operation; the engine's own formats come first.
    virtual bool takes(const QString& path) const = 0;
    virtual Outcome list(const Settings& settings, EventSink& sink) const = 0;
    virtual Outcome extract(const Settings& settings, EventSink& sink) const = 0;
    virtual Outcome test(const Settings& settings, EventSink& sink) const = 0;
};

// The reader every instance uses from its next operation on (null: none). Installed once at start-up.
void setOtherFormatReader(std::shared_ptr<const OtherFormatReader> reader);

} // namespace tarnwick::engine
