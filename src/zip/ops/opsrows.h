#pragma once

// The rows of the Add-files dialog's own small browser: the entries of a folder and the drives.

#include <QList>
#include <QString>

#include <cstdint>

namespace tarnwick {

struct ListRow {
    QString name;       // caption: the entry's name, or the drive's mount point ending in "/"
    QString size;       // "Folder", "12 Kb", or the drive's type text
    QString time;       // last-write time, "d.m.yyyy h:mm"; empty for drives
    QString attributes; // attribute letters; empty for drives
    int icon = 0;       // index into the main window's image list
    bool isFolder = false;
};

// The entries of `folder` in the order the file system gives them, "." left out and ".." kept except
// in the root folder, which has no parent. Hidden entries are included.
QList<ListRow> folderRows(const QString& folder);

// One row per drive of the machine, in the drive list's order.
QList<ListRow> driveRows();

// The full path of a row: the folder, "/" unless the folder is a root, and the caption.
QString rowPath(const QString& folder, const QString& caption);

// True when the path names a folder.
bool isFolderPath(const QString& path);

// The folder picker's choice as the target path field shows it: a root as it is, any other folder
// with one trailing "/".
QString targetFolderText(const QString& picked);

// The size text of a folder's row: "Folder" (in the user's language).
QString folderSizeText();

// A size in bytes as whole kilobytes, a half going to the even neighbour, followed by " Kb".
QString kilobytesText(int64_t bytes);

// "R" read-only, "H" hidden, "S" system, "V" volume label, "D" folder, "A" archive, in this order.
QString attributeLetters(unsigned attributes);

} // namespace tarnwick
