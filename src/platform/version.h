#pragma once

// The program's version: the one place it is written. The application title, the About box and the
// menu item that opens it, and "tarnwick --version" all take it from here.
#define TARNWICK_VERSION "1.5"

namespace tarnwick {

inline constexpr const char* kVersion = TARNWICK_VERSION;

// The application title: caption of the main window and of every plain message box.
inline constexpr const char* kApplicationTitle = "Tarnwick " TARNWICK_VERSION;

} // namespace tarnwick
