/*
 * Turns a folder's entries or a list of drives into finished display rows and serves them to Qt
 * views as a flat table. fillFolder and fillDrives build the rows with the static row builders and
 * pass the whole list to setRows, which swaps it in under a model reset. data then answers from
 * those stored rows, so what is shown is a snapshot that lasts until the next fill. The icons and
 * the archive colour switch are kept apart from the rows, so either can change without a refill
 * and is announced with dataChanged instead.
 */
#include "browser/folderlistmodel.h"

#include "browser/browserformats.h"
#include "browser/browsericons.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tarnwick {
namespace {

const QString kDotDot = QStringLiteral("..");

// Holds the name beside its QFileInfo so that the sort does not extract it again at every
// comparison.
struct Entry {
    QString name;
    QFileInfo info;
};

// Linux hands out directory entries in no useful order; list them as a Windows file system
// enumerates, by name without regard to case, ".." first.
bool enumerationOrder(const Entry& a, const Entry& b) {
    // True only when exactly one side is "..", which then wins; two equal names fall through and
    // compare as not less, as std::sort requires.
    if ((a.name == kDotDot) != (b.name == kDotDot))
        return a.name == kDotDot;
    const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    // Linux allows names that differ only in case in one folder. "Readme" and "README" fold to the
    // same text, so the exact comparison decides and puts "README" first, 'E' being below 'e'.
    return folded != 0 ? folded < 0 : QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

} // namespace

FolderListModel::FolderListModel(QObject* parent) : QAbstractTableModel(parent) {
    refreshIcons();
}

void FolderListModel::refreshIcons() {
    // The 8 is the size of m_icons and also the bound that data() checks; the three must change
    // together.
    for (int i = 0; i < 8; ++i)
        m_icons[i] = browserIcon(i);
    // Without rows, as during construction, there is no last index to name. Pictures stand in the
    // name column only, so only that column is announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, NameColumn), index(rowCount() - 1, NameColumn), {Qt::DecorationRole});
}

BrowserRow FolderListModel::folderRow(const QFileInfo& info) {
    BrowserRow row;
    const unsigned attributes = fileAttributes(info);
    row.caption = info.fileName();
    row.icon = (attributes & AttrHidden) ? IconHiddenFolder : IconFolder;
    row.size = tr("Folder");
    row.folder = true;
    row.time = browserTimeText(info.lastModified());
    row.attributes = AttributeLetters(attributes);
    return row;
}

BrowserRow FolderListModel::fileRow(const QFileInfo& info) {
    BrowserRow row;
    row.caption = info.fileName();
    row.kilobytes = roundedKilobytes(info.size());
    // The text is made from the same rounded number that fillFolder adds up, so the total agrees
    // with the sizes on display.
    row.size = QString::number(row.kilobytes) + tr(" Kb");
    row.time = browserTimeText(info.lastModified());
    row.attributes = AttributeLetters(fileAttributes(info));
    row.extension = upperAscii(extensionOf(row.caption));
    // This comparison minds case, so it uses the converted extension and not the one in the
    // caption.
    row.icon = row.extension == QLatin1String(".EXE") ? IconProgram : IconFile;
    return row;
}

QString FolderListModel::driveTypeText(DriveType type) {
    switch (type) {
    case DriveType::Removable:
        return tr("Floppy drive");
    case DriveType::Fixed:
        return tr("Hard drive");
    case DriveType::Network:
        return tr("Network");
    case DriveType::CdRom:
        return tr("CDROM");
    }
    return QString();
}

// Time, attributes and extension stay empty, and the size column carries the type text instead.
BrowserRow FolderListModel::driveRow(const Drive& drive) {
    BrowserRow row;
    row.caption = drive.caption;
    row.size = driveTypeText(drive.type);
    switch (drive.type) {
    case DriveType::Removable:
        row.icon = IconRemovableDrive;
        break;
    case DriveType::Network:
        row.icon = IconNetworkDrive;
        break;
    case DriveType::CdRom:
        row.icon = IconCdRomDrive;
        break;
    case DriveType::Fixed:
        row.icon = IconFixedDrive;
        break;
    }
    return row;
}

FolderListModel::Summary FolderListModel::fillFolder(const QString& folder) {
    // Sorting is left to enumerationOrder. System brings in what Linux counts as special: sockets,
    // FIFOs, devices and broken links. A folder that cannot be read gives an empty list, which
    // clears the rows and returns a zero summary.
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDot, QDir::NoSort);
    QList<Entry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos)
        entries.append({info.fileName(), info});
    std::sort(entries.begin(), entries.end(), enumerationOrder);

    // The root has no parent to go to; Linux still reports ".." there.
    const bool atRoot = isRootFolder(folder);
    Summary summary;
    QList<BrowserRow> rows;
    rows.reserve(entries.size());
    // Two passes over one sorted list put folders before files and keep each group in order: "..",
    // "a.txt", "Beta" becomes "..", "Beta", "a.txt". isDir() follows links, so a link to a folder
    // is listed as a folder and a broken link as a file.
    for (const Entry& entry : entries) {
        if (!entry.info.isDir() || (atRoot && entry.name == kDotDot))
            continue;
        rows.append(folderRow(entry.info));
        if (entry.name != kDotDot)
            ++summary.folders;
    }
    for (const Entry& entry : entries) {
        if (entry.info.isDir())
            continue;
        rows.append(fileRow(entry.info));
        summary.kilobytes += rows.last().kilobytes;
    }
    setRows(std::move(rows));
    return summary;
}

void FolderListModel::fillDrives(const QList<Drive>& drives) {
    QList<BrowserRow> rows;
    rows.reserve(drives.size());
    for (const Drive& drive : drives)
        rows.append(driveRow(drive));
    setRows(std::move(rows));
}

void FolderListModel::setRows(QList<BrowserRow> rows) {
    // The old rows must stay in place until the reset has begun, because views may still read them
    // then; afterwards their old indexes are invalid.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void FolderListModel::setArchiveColours(bool on) {
    if (m_archiveColours == on)
        return;
    m_archiveColours = on;
    // The colour applies to the whole row, so the range covers all columns.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

int FolderListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has rows; a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FolderListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BrowserRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return row.caption;
        case SizeColumn:
            return row.size;
        case TimeColumn:
            return row.time;
        case AttrColumn:
            return row.attributes;
        case ExtensColumn:
            return row.extension;
        }
        return {};
    case Qt::DecorationRole:
        // An icon number outside the array gives a cell without a picture instead of a read past
        // its end.
        if (index.column() == NameColumn && row.icon >= 0 && row.icon < 8)
            return m_icons[row.icon];
        return {};
    case Qt::ForegroundRole:
        if (m_archiveColours && hasArchiveColour(row.caption))
            return archiveRowColour();
        return {};
    case Qt::TextAlignmentRole:
        // Cells take the alignment of their column's header, so the two cannot drift apart.
        return headerData(index.column(), Qt::Horizontal, role);
    case Qt::ToolTipRole: {
        // The whole text of a cell that may be cut short ("...").
        const QVariant shown = data(index, Qt::DisplayRole);
        return shown.toString().isEmpty() ? QVariant() : shown;
    }
    case IconIndexRole:
        return row.icon;
    }
    return {};
}

QVariant FolderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case SizeColumn:
            return tr("Size");
        case TimeColumn:
            return tr("Time");
        case AttrColumn:
            return tr("Attr");
        case ExtensColumn:
            return tr("Extens");
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const bool right = section == SizeColumn || section == TimeColumn;
        // Passed as a plain int, the form in which Qt's delegates and headers can read this role.
        return static_cast<int>((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags FolderListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tarnwick
