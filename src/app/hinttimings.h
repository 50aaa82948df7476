#pragma once

namespace tarnwick {

// Hints for the whole application: shown `showDelayMs` after the mouse comes to rest on a control,
// and kept visible for `visibleMs`.
void applyHintTimings(int showDelayMs, int visibleMs);

} // namespace tarnwick
