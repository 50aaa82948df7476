#pragma once

namespace tarnwick {

// The whole run of the program: the application object and its title, the windows created once,
// the message loop. Returns the program's exit status.
int runApplication(int argc, char** argv);

} // namespace tarnwick
