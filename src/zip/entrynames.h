#pragma once

#include <QString>

namespace tarnwick {

// The extension of a file name from its last "." on, upper-cased by the locale; "" without a dot.
QString localeUpperExtension(const QString& fileName);

// True when the row caption names a ZIP or RAR archive (extension compared in ASCII upper case);
// such rows are drawn in the archive colour.
bool isArchiveCaption(const QString& caption);

// True for a folder entry: its name ends with "/" (or "\\", as some archivers on Windows write it).
bool isFolderEntryName(const QString& entryName);

// The name shown for an entry: its last name; a folder entry shows its own last name ("a/b/" gives
// "b"), not the empty text after its final separator.
QString entryCaption(const QString& entryName);

} // namespace tarnwick
