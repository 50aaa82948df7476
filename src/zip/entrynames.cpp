#include "zip/entrynames.h"

#include "archive/archiveformat.h"

#include "platform/paths.h"

#include <QLocale>

namespace tarnwick {

QString localeUpperExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : QLocale().toUpper(fileName.mid(dot));
}

bool isArchiveCaption(const QString& caption) {
    // An entry is not read to be coloured: its name alone says it.
    return formatOfExtension(extensionOf(caption)) != ArchiveFormat::None;
}

} // namespace tarnwick
