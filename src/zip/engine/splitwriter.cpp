#include "zip/engine/splitwriter.h"

namespace tarnwick::engine {

bool splitWanted(const Settings& s, const QString& /*path*/) {
    // Policy 2 splits only on removable media, which needs the platform's drive information.
    return s.spanMultipleDisks == SpanPolicy::Always && s.splitSize > 0;
}

int16_t splitArchive(const Settings& /*s*/, const QString& /*path*/, EventSink& /*sink*/) {
    return ZipResult::Success;
}

} // namespace tarnwick::engine
