#include "zip/entrynames.h"

#include "platform/paths.h"

#include <QLocale>

namespace tarnwick {

QString localeUpperExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : QLocale().toUpper(fileName.mid(dot));
}

bool isArchiveCaption(const QString& caption) {
    const QString ext = upperAscii(extensionOf(caption));
    return ext == QLatin1String(".ZIP") || ext == QLatin1String(".RAR");
}

} // namespace tarnwick
