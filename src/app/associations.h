#pragma once

#include <QString>

namespace tarnwick {

// Writes one file-type association into the registry hive's classes root: the extension's key names
// the type, the type's key holds the description, its "DefaultIcon" the icon source and its
// "shell\open\command" the program path followed by "%1" in double quotes. An empty extension or
// program path writes nothing. A failing write raises tarnwick::Exception.
void AssociateFileType(const QString& extension, const QString& typeName, const QString& description,
                       const QString& iconSource, const QString& programPath);

// The associations every start writes: ".zip" as "ZIP Archive", then ".rar" as "RAR Archive", both
// opened by `programPath`. A failing write skips the rest without a word (so a failure on ".zip"
// leaves ".rar" as it was), and start-up goes on.
void associateArchiveTypes(const QString& programPath);

} // namespace tarnwick
