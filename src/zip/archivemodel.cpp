/*
 * Keeps the rows of an archive listing as a Qt table model and turns them into texts, icons and
 * colours on demand. Rows enter through append into a pending batch the view knows nothing of;
 * flush moves that batch into the model under one insert notification, and sortRows flushes first
 * so that it orders the pending rows too. What is derived from a row's path is cached beside the
 * row and moves with it in a sort. The same text() feeds the display and the sort keys, so rows
 * are ordered by what their cells show.
 */
#include "zip/archivemodel.h"

#include "platform/paths.h"
#include "zip/entrynames.h"
#include "zip/listformats.h"
#include "zip/sortrule.h"

#include <QColor>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace tarnwick {

namespace {

// This table and kWidths are indexed by the Column value, so their order must follow the enum. The
// macro only marks the texts for translation; headerData looks them up with tr, where a trailing
// space is part of the lookup key.
const char* const kCaptions[ArchiveModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Name"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Size "),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Packed "),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Ratio"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Time"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Last Accessed"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Path"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Disk"),
    QT_TRANSLATE_NOOP("tarnwick::ArchiveModel", "Type")};
const int kWidths[ArchiveModel::ColumnCount] = {160, 65, 58, 39, 55, 70, 85, 30, 40};

bool rightAligned(int column) {
    return column == ArchiveModel::Size || column == ArchiveModel::Packed || column == ArchiveModel::Ratio;
}

// A stable merge sort that stays well-behaved whatever the comparison answers: the text rule is not
// a strict order for columns that mix dates, numbers and words.
template <class Less> void mergeSort(std::vector<int>& items, Less less) {
    std::vector<int> buffer(items.size());
    // Bottom-up merging: runs of 1, 2, 4, ... items are merged in pairs until one run covers
    // everything. With 5 items the passes use widths 1, 2 and 4, and the last merges items 0-3
    // with item 4. The clamps to items.size() leave a lone last run without a partner, and it is
    // just copied.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            // The right item goes first only when it is strictly less, so equal items keep their
            // order. The indexes move forward whatever `less` answers, so an inconsistent
            // comparison can give an odd order but cannot run past a run's end.
            while (i < mid && j < hi)
                buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

} // namespace

int archiveColumnWidth(int column) {
    return column >= 0 && column < ArchiveModel::ColumnCount ? kWidths[column] : 0;
}

ArchiveModel::ArchiveModel(QObject* parent) : QAbstractTableModel(parent) {}

void ArchiveModel::setIcons(const QIcon& file, const QIcon& program, const QIcon& folder) {
    m_fileIcon = file;
    m_programIcon = program;
    m_folderIcon = folder;
}

ArchiveModel::Row ArchiveModel::makeRow(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                                        int16_t nCompressionRatio, const QDateTime& dtCreated,
                                        int32_t lDiskNumber) {
    Row r;
    r.path = sFilename;
    r.size = lSize;
    r.packed = lCompressedSize;
    r.ratio = nCompressionRatio;
    r.created = dtCreated;
    r.disk = lDiskNumber;
    return r;
}

ArchiveModel::Looks ArchiveModel::looksOf(const Row& row) {
    Looks l;
    l.caption = entryCaption(row.path);
    l.folder = isFolderEntryName(row.path);
    // A folder has no type: "x.zip/" is neither drawn as an archive nor shown with a type.
    if (l.folder)
        return l;
    l.type = localeUpperExtension(l.caption);
    l.program =
        l.type == QLatin1String(".EXE") || l.type == QLatin1String(".BAT") || l.type == QLatin1String(".COM");
    l.archiveColour = isArchiveCaption(l.caption);
    return l;
}

// Fills the cache from a const method, which is why Stored::looks is mutable. The reference points
// into m_rows and is good only until the rows are next changed.
const ArchiveModel::Looks& ArchiveModel::looks(int index) const {
    const Stored& s = m_rows.at(index);
    if (!s.looks)
        s.looks = looksOf(s.row);
    return *s.looks;
}

void ArchiveModel::clear() {
    beginResetModel();
    // The pending batch goes too; otherwise rows of an earlier listing would turn up at the next
    // flush.
    m_rows.clear();
    m_pending.clear();
    endResetModel();
}

void ArchiveModel::append(Row row) {
    m_pending.append(Stored{std::move(row), std::nullopt});
}

void ArchiveModel::flush() {
    if (m_pending.isEmpty())
        return;
    const int first = int(m_rows.size());
    // Qt takes an inclusive last row: with 4096 rows present and 4096 pending, this announces 4096
    // to 8191. An empty batch would give a last row below the first, hence the early return.
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    if (m_rows.isEmpty())
        m_rows.swap(m_pending);
    else
        m_rows.append(std::move(m_pending));
    m_pending.clear();
    endInsertRows();
}

QString ArchiveModel::text(int row, int column) const {
    const Row& r = m_rows.at(row).row;
    switch (column) {
    case Name:
        return looks(row).caption;
    case Size:
        return QString::number(r.size);
    // A packed size the format does not record (-1) is no size of 0: the cells stay empty.
    case Packed:
        return r.packed < 0 ? QString() : QString::number(r.packed);
    case Ratio:
        return r.packed < 0 ? QString() : QString::number(r.ratio);
    case Time:
        return QLocale().toString(r.created.time(), listTimeFormat());
    case Date:
        return QLocale().toString(r.created.date(), listDateFormat());
    case Path:
        return r.path;
    case Disk:
        return QString::number(r.disk);
    case Type:
        return looks(row).type;
    default:
        return {};
    }
}

void ArchiveModel::sortRows(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Pending rows are inserted before the layout change is announced, since the insertion sends
    // notifications of its own and the sort must cover those rows as well.
    flush();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each distinct text is read once: times, dates and sizes repeat a lot in real archives.
    std::vector<SortKey> distinct;
    // Maps each row to the index of its key in `distinct`: the texts "10", "20", "10" give two
    // keys and keyOf {0, 1, 0}.
    std::vector<int> keyOf(size_t(m_rows.size()));
    QHash<QString, int> known;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString t = text(i, column);
        auto it = known.constFind(t);
        if (it == known.constEnd()) {
            it = known.insert(t, int(distinct.size()));
            distinct.emplace_back(t);
        }
        keyOf[size_t(i)] = *it;
    }
    std::vector<int> orderOf(m_rows.size());
    std::iota(orderOf.begin(), orderOf.end(), 0);
    const bool descending = order == Qt::DescendingOrder;
    mergeSort(orderOf, [&](int a, int b) {
        const int c =
            SortKey::compare(distinct[size_t(keyOf[size_t(a)])], distinct[size_t(keyOf[size_t(b)])]);
        // Descending order turns the test round instead of reversing the result, so rows with
        // equal texts keep their relative order in both directions.
        return descending ? c > 0 : c < 0;
    });
    QVector<Stored> sorted;
    sorted.reserve(m_rows.size());
    // The inverse of orderOf, which gives the old row for each new place. An orderOf of {2, 0, 1}
    // makes newPosition {1, 2, 0}: old row 0 is now row 1.
    std::vector<int> newPosition(m_rows.size());
    for (size_t i = 0; i < orderOf.size(); ++i) {
        sorted.append(std::move(m_rows[orderOf[i]]));
        newPosition[size_t(orderOf[i])] = int(i);
    }
    m_rows.swap(sorted);
    // Read only after layoutAboutToBeChanged, because views and selection models may create
    // persistent indexes in answer to that signal. These still carry the old row numbers;
    // remapping them keeps the selection and the current row on the same entries.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newPosition[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ArchiveModel::rowCount(const QModelIndex& parent) const {
    // A table has no children, so a valid parent must answer 0; a tree view would otherwise look
    // for rows below each row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() == Name) {
            const Looks& l = looks(index.row());
            return l.folder ? m_folderIcon : l.program ? m_programIcon : m_fileIcon;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (rightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        // Archives inside the archive are drawn dark blue, across the whole row.
        if (looks(index.row()).archiveColour)
            return QColor(0, 64, 128);
        return {};
    case Qt::ToolTipRole: {
        // The whole text of a cell that may be cut short ("..."); the full name for the names.
        if (index.column() == Name || index.column() == Path)
            return m_rows.at(index.row()).row.path;
        const QString shown = text(index.row(), index.column());
        // An invalid value means no tooltip, so a blank cell does not pop up an empty one.
        return shown.isEmpty() ? QVariant() : QVariant(shown);
    }
    default:
        return {};
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return tr(kCaptions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((rightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

} // namespace tarnwick
