#pragma once

// The eight row pictures of the browser (and the archive view), by index:
// 0 file, 1 hidden folder, 2 folder (".." included), 3 network drive, 4 fixed drive,
// 5 CD-ROM drive, 6 removable drive, 7 program (".EXE").

#include <QIcon>

#include <functional>

namespace tarnwick {

enum BrowserIcon : int {
    IconFile = 0,
    IconHiddenFolder = 1,
    IconFolder = 2,
    IconNetworkDrive = 3,
    IconFixedDrive = 4,
    IconCdRomDrive = 5,
    IconRemovableDrive = 6,
    IconProgram = 7,
};

// The picture for an index; an empty icon for an index out of range.
QIcon browserIcon(int index);

// Replaces where the pictures come from (the main window's own icon set); an empty function goes
// back to the desktop theme with the style's standard pictures as fallback.
void setBrowserIconSource(std::function<QIcon(int index)> source);

} // namespace tarnwick
