#pragma once

// Which new names an entry may be given. A rename keeps the entry in its folder, so the new name is
// a single file name; it must differ from the old one and from every other name of that folder.
// Names are compared exactly: on Linux "Readme.txt" and "readme.txt" are two names, so a change of
// letter case alone is a real rename.

#include <QString>
#include <QStringList>

namespace tarnwick {

enum class NewNameProblem {
    None,
    Empty,        // nothing but blanks
    Unchanged,    // exactly the old file name
    NotAFileName, // holds "/" or "\", is "." or "..", or holds control characters
    TooLong,      // longer than a file name may be on disk (255 bytes), or than a ZIP entry name
};

// The folder part of an entry name: everything up to and including its last "/" ("" at the top).
QString entryFolderPart(const QString& entryName);

// What is wrong with giving the entry `oldEntryName` the file name `newFileName`.
NewNameProblem checkNewFileName(const QString& oldEntryName, const QString& newFileName);

// True when `newEntryName` is already used in the archive whose entry names are `names`: by an
// entry of exactly that name, or by a folder of that name (its folder entry or entries below it).
bool entryNameTaken(const QStringList& names, const QString& newEntryName);

// The text of the message box that refuses a new name, for a problem other than None.
QString newNameRefusal(NewNameProblem problem);
// The text of the message box that refuses a name already used in the folder.
QString nameTakenRefusal(const QString& newEntryName);

} // namespace tarnwick
