#pragma once

namespace tarnwick {

// The whole run of the program: the options that only print, the display test, then either a run
// of "-ADD" or "-EXT" without a window (app/headlessrun.h) or the window, whose code is loaded from
// the window module beside the program (kWindowModule). Returns the program's exit status.
int runApplication(int argc, char** argv);

// The file name of the window module, in the program's folder, and the function it exports:
// int tarnwick_window_main(int argc, char** argv), the window's whole run (app/windowmain.cpp).
inline constexpr const char* kWindowModule = "tarnwick-window.so";
inline constexpr const char* kWindowEntry = "tarnwick_window_main";

} // namespace tarnwick
