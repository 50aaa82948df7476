#pragma once

#include <QIcon>

namespace tarnwick {

// The pictures of the window: the desktop's icon theme where it has a fitting icon, else our own.
enum class Picture {
    // The small row pictures, in the order the list views number them.
    File,
    HiddenFolder,
    Folder,
    NetworkDrive,
    FixedDrive,
    CdromDrive,
    RemovableDrive,
    Program,
    // The outlook bar's large buttons, in their picture order.
    Extract,
    Add,
    Calculate,
    Delete,
    Repair,
    NewArchive,
    SfxExtractor,
    ViewFile,
    Abort,
    // The window icon: the program's own icon at each size of the desktop's icon theme.
    Application,
};

QIcon picture(Picture which);
// A row picture by its number 0..7.
QIcon rowPicture(int index);
// An outlook-bar picture by its number 0..8.
QIcon barPicture(int index);

} // namespace tarnwick
