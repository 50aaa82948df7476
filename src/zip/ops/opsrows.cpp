/*
 * Builds the display rows for a small file browser: folderRows turns directory entries into
 * ListRow values and driveRows does the same for drives, with the texts already formatted for
 * showing. The size and attribute texts come from the small helpers above them, and nothing is
 * kept between calls. The remaining functions work on the paths that go with such rows.
 */
#include "zip/ops/opsrows.h"

#include "platform/drives.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace tarnwick {

QString kilobytesText(int64_t bytes) {
    int64_t kb = bytes / 1024;
    const int64_t rest = bytes % 1024;
    // A remainder above half rounds up, and an exact half does so only when kb is odd: 1536 bytes
    // give 2, 2560 bytes also give 2, and 512 bytes give 0.
    if (rest > 512 || (rest == 512 && kb % 2 == 1))
        ++kb;
    return QString::number(kb) + QCoreApplication::translate("OpsRows", " Kb");
}

QString folderSizeText() {
    return QCoreApplication::translate("OpsRows", "Folder");
}

QString attributeLetters(unsigned attributes) {
    QString letters;
    const std::pair<unsigned, char> order[] = {{AttrReadOnly, 'R'}, {AttrHidden, 'H'},    {AttrSystem, 'S'},
                                               {AttrVolume, 'V'},   {AttrDirectory, 'D'}, {AttrArchive, 'A'}};
    // Letters follow the table's order, so read-only plus archive gives "RA"; bits outside the
    // table add nothing.
    for (const auto& [bit, letter] : order)
        if (attributes & bit)
            letters += QLatin1Char(letter);
    return letters;
}

QString rowPath(const QString& folder, const QString& caption) {
    return joinPath(folder, caption);
}

QString targetFolderText(const QString& picked) {
    if (picked.isEmpty() || isRootFolder(picked))
        return picked.isEmpty() ? picked : QStringLiteral("/");
    QString folder = picked;
    // Strips every trailing slash before one is added, so "/tmp//" and "/tmp" both become "/tmp/".
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/');
}

bool isFolderPath(const QString& path) {
    return IsDirectoryPath(path);
}

QList<ListRow> folderRows(const QString& folder) {
    QList<ListRow> rows;
    const QDir dir(folder);
    const bool root = isRootFolder(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDot, QDir::Unsorted);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (root && name == QLatin1String(".."))
            continue;
        ListRow row;
        row.name = name;
        row.isFolder = info.isDir();
        row.size = row.isFolder ? folderSizeText() : kilobytesText(info.size());
        row.time = info.lastModified().toLocalTime().toString(QStringLiteral("d.M.yyyy h:mm"));
        row.attributes = attributeLetters(fileAttributes(info));
        row.icon = row.isFolder ? 2 : 0;
        rows.append(row);
    }
    return rows;
}

QList<ListRow> driveRows() {
    QList<ListRow> rows;
    for (const Drive& drive : drives()) {
        ListRow row;
        row.name = drive.caption;
        // Drives of a type not listed below keep this icon and an empty size text.
        row.icon = 4;
        switch (drive.type) {
        case DriveType::Removable:
            row.icon = 6;
            row.size = QCoreApplication::translate("OpsRows", "Floppy drive");
            break;
        case DriveType::Fixed:
            row.icon = 4;
            row.size = QCoreApplication::translate("OpsRows", "Hard drive");
            break;
        case DriveType::Network:
            row.icon = 3;
            row.size = QCoreApplication::translate("OpsRows", "Network");
            break;
        case DriveType::CdRom:
            row.icon = 5;
            row.size = QCoreApplication::translate("OpsRows", "CDROM");
            break;
        default:
            break;
        }
        rows.append(row);
    }
    return rows;
}

} // namespace tarnwick
