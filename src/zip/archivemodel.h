#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QVector>

#include <cstdint>
#include <optional>

namespace tarnwick {

// The rows of the archive view: one per listed entry, nine columns. Rows arrive from the listing
// events and are inserted in batches, so that a large archive lists quickly; the rows shown and
// their order are exactly those of the listing. A row keeps the listing's values; its texts and
// pictures are made when shown.
class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Size, Packed, Ratio, Time, Date, Path, Disk, Type, ColumnCount };

    // A row as the listing reports it.
    struct Row {
        QString path; // the entry's full name inside the archive, unchanged
        int64_t size = 0;
        int64_t packed = 0;
        int16_t ratio = 0;
        QDateTime created;
        int32_t disk = 0;
    };
    // What a row shows beyond its values, worked out from its path when first asked for (a cell
    // drawn, a sort by the column), since most rows of a large archive are never shown; then kept.
    struct Looks {
        QString caption; // the entry's file name
        QString type;    // extension, upper-cased by the locale; "" without a dot
        bool program = false;
        bool folder = false; // a folder entry: its own name, the folder picture, no type
        bool archiveColour = false;
    };

    explicit ArchiveModel(QObject* parent = nullptr);

    // Pictures of the rows: the file icon, the program icon and the folder icon.
    void setIcons(const QIcon& file, const QIcon& program, const QIcon& folder);

    // Removes every row at once.
    void clear();
    // Appends a row to the pending batch; flush() inserts the batch into the model.
    void append(Row row);
    void flush();
    int pendingCount() const { return int(m_pending.size()); }

    const Row& row(int index) const { return m_rows.at(index).row; }
    const Looks& looks(int index) const;
    // The text a column shows for a row (the caption for "Name").
    QString text(int row, int column) const;

    // Sorts every row by the texts of `column` (see SortKey), stable.
    void sortRows(int column, Qt::SortOrder order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static Row makeRow(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                       int16_t nCompressionRatio, const QDateTime& dtCreated, int32_t lDiskNumber);
    static Looks looksOf(const Row& row);

private:
    struct Stored {
        Row row;
        mutable std::optional<Looks> looks;
    };
    QVector<Stored> m_rows;
    QVector<Stored> m_pending;
    QIcon m_fileIcon;
    QIcon m_programIcon;
    QIcon m_folderIcon;
};

// Column widths of the archive view, in pixels.
int archiveColumnWidth(int column);

} // namespace tarnwick
