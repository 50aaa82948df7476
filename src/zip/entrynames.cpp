/*
 * Works from an entry's name alone, treating both "/" and "\" as folder separators.
 */
#include "zip/entrynames.h"

#include "archive/archiveformat.h"

#include "platform/paths.h"

#include <QLocale>

namespace tarnwick {

QString localeUpperExtension(const QString& fileName) {
    // Cuts at the last dot and keeps it: "a.tar.gz" gives ".GZ"; no dot gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : QLocale().toUpper(fileName.mid(dot));
}

bool isFolderEntryName(const QString& entryName) {
    return entryName.endsWith(QLatin1Char('/')) || entryName.endsWith(QLatin1Char('\\'));
}

QString entryCaption(const QString& entryName) {
    // Trailing separators go first, so "docs/sub/" reaches entryNamePart as "docs/sub"; separators
    // alone leave an empty text.
    qsizetype end = entryName.size();
    while (end > 0 &&
           (entryName.at(end - 1) == QLatin1Char('/') || entryName.at(end - 1) == QLatin1Char('\\')))
        --end;
    return entryNamePart(entryName.left(end));
}

bool isArchiveCaption(const QString& caption) {
    // An entry is not read to be coloured: its name alone says it.
    return formatOfExtension(extensionOf(caption)) != ArchiveFormat::None;
}

} // namespace tarnwick
