#pragma once

#include <QString>

namespace tarnwick {

// The application title: caption of the main window and of every plain message box.
inline constexpr const char* kApplicationTitle = "Tarnwick 1.5";

// True when neither an X11 nor a Wayland display is available to this process.
bool hasNoDisplay();

// Chooses Qt's offscreen platform when there is no display, so the program never
// fails to start on a headless machine. Must run before the QApplication exists.
void selectPlatformForEnvironment();

} // namespace tarnwick
