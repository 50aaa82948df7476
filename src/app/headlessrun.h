#pragma once

// "-ADD" and "-EXT" when there is no display: the one operation on an engine instance of its own,
// with no GUI platform, font, widget or dialog. What the run reports, writes and ends with is what
// the window's start-up gives on its headless prompts: each message the window would show goes to
// standard error as "caption: text", every question is answered as cancelled, and the exit status
// is commandLineExitStatus of the operation's result.

namespace tarnwick {

// Runs the "-ADD" or "-EXT" of the program's arguments, creating the application object (Qt Core
// only). Returns the program's exit status.
int runHeadless(int argc, char** argv);

} // namespace tarnwick
