#pragma once

#include <QString>

namespace tarnwick {

// The extension of a file name from its last "." on, upper-cased by the locale; "" without a dot.
QString localeUpperExtension(const QString& fileName);

// True when the row caption names a ZIP or RAR archive (extension compared in ASCII upper case);
// such rows are drawn in the archive colour.
bool isArchiveCaption(const QString& caption);

} // namespace tarnwick
