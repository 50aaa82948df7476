#pragma once

#include "platform/version.h"

#include <QString>

namespace tarnwick {

// True when neither an X11 nor a Wayland display is available to this process.
bool hasNoDisplay();

// True when QT_QPA_PLATFORM asks for a platform that draws without any display (offscreen, minimal).
bool platformNeedsNoDisplay();

// Chooses Qt's offscreen platform when there is no display, so the program never
// fails to start on a headless machine. Must run before the QApplication exists.
void selectPlatformForEnvironment();

} // namespace tarnwick
