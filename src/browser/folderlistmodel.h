#pragma once

// The rows of the browser: the entries of one folder (folders first, then files) or the drives.
// Rows stay in the order they were filled in; the list is never re-sorted by a column.

#include "platform/drives.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>

class QFileInfo;

namespace tarnwick {

struct BrowserRow {
    QString caption;      // the entry's name, or the drive's caption ("/", "/media/usb/")
    QString size;         // "Folder", "12 Kb", or the drive's type text
    QString time;         // last-write time; empty for drives
    QString attributes;   // attribute letters; empty for drives
    QString extension;    // files only: ".TXT"; empty without a point
    int icon = 0;         // index of browsericons.h
    qint64 kilobytes = 0; // files only: the rounded size that the summary adds up
    bool folder = false;  // a folder's row (its size text is translated, so it is not compared)
};

class FolderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, TimeColumn, AttrColumn, ExtensColumn, ColumnCount };
    enum Role { IconIndexRole = Qt::UserRole + 1 };

    struct Summary {
        qint64 folders = 0;   // folder rows other than ".."
        qint64 kilobytes = 0; // sum of the file rows' rounded kilobytes
    };

    explicit FolderListModel(QObject* parent = nullptr);

    // Replaces the rows with the entries of `folder`: its folders (".." among them except at the
    // root, "." never), then its files, hidden and special entries included.
    Summary fillFolder(const QString& folder);
    // Replaces the rows with one row per drive, in the given order.
    void fillDrives(const QList<Drive>& drives);

    static BrowserRow folderRow(const QFileInfo& info);
    static BrowserRow fileRow(const QFileInfo& info);
    static BrowserRow driveRow(const Drive& drive);
    // "Floppy drive", "Hard drive", "Network", "CDROM".
    static QString driveTypeText(DriveType type);

    const BrowserRow& row(int index) const { return m_rows.at(index); }
    const QList<BrowserRow>& rows() const { return m_rows; }

    // Takes the row pictures again from browsericons.h, after their source was changed.
    void refreshIcons();

    // Archive rows are drawn in the archive colour only while this is on (the detailed style).
    void setArchiveColours(bool on);
    bool archiveColours() const { return m_archiveColours; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void setRows(QList<BrowserRow> rows);

    QList<BrowserRow> m_rows;
    QIcon m_icons[8];
    bool m_archiveColours = true;
};

} // namespace tarnwick
