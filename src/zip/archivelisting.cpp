#include "zip/archivelisting.h"

#include "archive/archivebackend.h"
#include "archive/archiveformat.h"
#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/archivemodel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>

#include <optional>

namespace tarnwick {

namespace {

// Rows are handed to the view in batches: often enough that a long listing shows its progress,
// seldom enough that inserting does not dominate. Each batch makes the view lay out all its rows
// again and repaint, so a batch is at least as large as the rows already shown: a listing of n rows
// costs the view about 2n rows' layout, whatever n.
constexpr int kBatchRows = 4096;
constexpr qint64 kBatchMilliseconds = 100;

} // namespace

void selectRowRange(QAbstractItemView& view, int first, int last, QItemSelectionModel::SelectionFlags how) {
    QAbstractItemModel* model = view.model();
    if (!model || first > last || first < 0)
        return;
    const QItemSelection range(model->index(first, 0), model->index(last, model->columnCount() - 1));
    view.selectionModel()->select(range, how | QItemSelectionModel::Rows);
}

ArchiveListing::ArchiveListing(CommandHost& host, QTreeView& view, ArchiveModel& model)
    : m_host(host), m_view(view), m_model(model) {}

void ArchiveListing::listCurrentArchive() {
    m_model.clear();
    m_host.showArchiveView();
    ZipEngine& lister = m_host.lister();
    lister.ProcessSubfolders = true;
    lister.PreservePaths = true;
    m_listingClock.start();
    ZipBackEnd zip(lister);
    const QString archive = m_host.currentArchive();
    // A ZIP archive's header shows its name alone; another format's says which it is.
    m_formatName = isReadOnlyArchive(archive) ? formatNameOfFile(archive) : QString();
    m_host.runInForeground([&] { return zip.list(archive); });
    flush();
}

void ArchiveListing::openCurrentArchive() {
    // The listing runs in the foreground: its completion comes before this returns.
    m_opening = true;
    listCurrentArchive();
    m_opening = false;
}

void ArchiveListing::flush() {
    m_model.flush();
    m_listingClock.restart();
}

void ArchiveListing::listingFile(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                                 int16_t nCompressionRatio, const QDateTime& dtCreated, int32_t lDiskNumber) {
    m_model.append(
        ArchiveModel::makeRow(sFilename, lSize, lCompressedSize, nCompressionRatio, dtCreated, lDiskNumber));
    // A listing started elsewhere than listCurrentArchive starts its batch clock here.
    if (!m_listingClock.isValid())
        m_listingClock.start();
    const int pending = m_model.pendingCount();
    if ((pending >= kBatchRows && pending >= m_model.rowCount()) ||
        m_listingClock.elapsed() >= kBatchMilliseconds)
        flush();
}

void ArchiveListing::listingCompleted(int64_t lFilesTotal, int64_t lBytesTotal, int16_t xResult) {
    flush();
    QString caption = fileNamePart(m_host.currentArchive());
    if (!m_formatName.isEmpty())
        caption += QStringLiteral(" (") + m_formatName + QLatin1Char(')');
    if (m_host.archiveViewShown())
        m_host.setHeader(caption, QCoreApplication::translate("ArchiveListing", "%1 files, %2kB")
                                      .arg(lFilesTotal)
                                      .arg(lBytesTotal / 1024));
    // Without the message an archive that could not be read looks like an empty one.
    if (m_opening && xResult != ZipResult::Success && xResult != ZipResult::Aborted) {
        m_opening = false; // once per opening
        prompts().plain(m_host.lister().DescribeError(0, xResult));
    }
    if (!m_view.isVisible() || !m_view.isEnabled())
        return;
    m_view.setFocus(Qt::OtherFocusReason);
    if (m_model.rowCount() == 0)
        return;
    const QModelIndex first = m_model.index(0, 0);
    m_view.selectionModel()->setCurrentIndex(first,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QColor ArchiveListing::rowColour(int row) const {
    return m_model.index(row, 0).data(Qt::ForegroundRole).value<QColor>();
}

void ArchiveListing::openArchive() {
    if (m_host.refusedWhileBusy(BusyGuard::OpenArchive))
        return;
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Open;
    request.title = QCoreApplication::translate("ArchiveListing", "Open New Archive");
    request.filter = QCoreApplication::translate("ArchiveListing", "Archive") + QStringLiteral("|") +
                     archiveViewPatterns();
    const std::optional<QString> chosen = prompts().openFile(request);
    if (!chosen)
        return;
    m_host.setCurrentArchive(*chosen);
    openCurrentArchive();
}

void ArchiveListing::columnClicked(int column) {
    // One direction for every column: each click flips it, then the rows are sorted by that column.
    m_sortDescending = !m_sortDescending;
    const Qt::SortOrder order = m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_model.sortRows(column, order);
    m_view.header()->setSortIndicatorShown(true);
    m_view.header()->setSortIndicator(column, order);
}

bool ArchiveListing::keyPressed(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    m_host.showBrowserView();
    m_host.setCurrentArchive(QString());
    m_host.showBrowser();
    return true;
}

void ArchiveListing::selectAll() {
    selectRowRange(m_view, 0, m_model.rowCount() - 1, QItemSelectionModel::Select);
}

void ArchiveListing::invertSelection() {
    selectRowRange(m_view, 0, m_model.rowCount() - 1, QItemSelectionModel::Toggle);
}

} // namespace tarnwick
