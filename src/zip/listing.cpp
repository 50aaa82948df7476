// The archive view: listing the open archive into it, its header summary, sorting, keys and the
// selection commands.

#include "app/mainwindow.h"
#include "archive/archivebackend.h"
#include "browser/browserview.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "widgets/outheader.h"
#include "zip/archivemodel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>

namespace {

// Rows are handed to the view in batches: often enough that a long listing shows its progress,
// seldom enough that inserting does not dominate.
constexpr int kBatchRows = 4096;
constexpr qint64 kBatchMilliseconds = 100;

// Both ends are inclusive. An empty list passes last = -1, so the guard returns before an index is
// built. The range spans all columns because the model may be asked for whole rows, and `how`
// decides whether they are added or toggled.
void selectRange(QAbstractItemView* view, int first, int last, QItemSelectionModel::SelectionFlags how) {
    QAbstractItemModel* model = view->model();
    if (!model || first > last || first < 0)
        return;
    const QItemSelection range(model->index(first, 0), model->index(last, model->columnCount() - 1));
    view->selectionModel()->select(range, how | QItemSelectionModel::Rows);
}

} // namespace

void TForm1::ListCurrentArchive() {
    // The old rows go first, because the listing adds its rows one at a time through
    // XceedZip3ListingFile.
    archiveModel->clear();
    showArchiveView();
    XceedZip3->ProcessSubfolders = true;
    XceedZip3->PreservePaths = true;
    // Started before the listing, so the first 100 ms count from here and not from the first row
    // that arrives.
    m_listingClock.start();
    tarnwick::ZipBackEnd zip(*XceedZip3);
    runInForeground([&] { return zip.list(CurrentArchive); });
    // Hands over the last rows, which reached neither batch limit and are still pending.
    flushListing();
}

void TForm1::flushListing() {
    archiveModel->flush();
    // Restarted after the flush, so the time spent inserting rows does not count towards the next
    // batch.
    m_listingClock.restart();
}

void TForm1::XceedZip3ListingFile(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                                  int16_t nCompressionRatio, const QDateTime& dtCreated,
                                  int32_t lDiskNumber) {
    archiveModel->append(tarnwick::ArchiveModel::makeRow(sFilename, lSize, lCompressedSize, nCompressionRatio,
                                                         dtCreated, lDiskNumber));
    // A listing started elsewhere than ListCurrentArchive starts its batch clock here.
    if (!m_listingClock.isValid())
        m_listingClock.start();
    // Whichever limit comes first triggers the hand-over: 5000 rows arriving within 100 ms give
    // one flush at 4096 and leave 904 pending. The clock is looked at only when a row arrives.
    if (archiveModel->pendingCount() >= kBatchRows || m_listingClock.elapsed() >= kBatchMilliseconds)
        flushListing();
}

void TForm1::XceedZip3ProcessCompleted(int64_t lFilesTotal, int64_t lBytesTotal) {
    // The pending rows must be in the model before its row count and first index are read below.
    flushListing();
    if (archiveViewShown()) {
        DCOutHeader->setCaption(tarnwick::fileNamePart(CurrentArchive));
        // The division drops the remainder: 1535 bytes show as 1kB, and less than 1024 as 0kB.
        DCOutHeader->setRightCaption(QString::number(lFilesTotal) + QStringLiteral(" files, ") +
                                     QString::number(lBytesTotal / 1024) + QStringLiteral("kB"));
    }
    if (!listview1->isVisible() || !listview1->isEnabled())
        return;
    listview1->setFocus(Qt::OtherFocusReason);
    if (archiveModel->rowCount() == 0)
        return;
    const QModelIndex first = archiveModel->index(0, 0);
    // Makes the first row both the current one, where keyboard movement starts, and the whole
    // selection.
    listview1->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
}

QColor TForm1::listview4DrawItem(int row) const {
    // Gives an invalid QColor when the model holds no foreground colour for the row.
    return archiveModel->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
}

void TForm1::Opennewarchive1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::OpenArchive))
        return;
    tarnwick::FileDialogRequest request;
    request.mode = tarnwick::FileDialogRequest::Mode::Open;
    request.title = QStringLiteral("Open New Archive");
    request.filter = QStringLiteral("Archive|*.ZIP");
    const std::optional<QString> chosen = tarnwick::prompts().openFile(request);
    // A cancelled dialog leaves CurrentArchive and the rows on show untouched.
    if (!chosen)
        return;
    CurrentArchive = *chosen;
    ListCurrentArchive();
}

void TForm1::listview1ColumnClick(int column) {
    // One direction for every column: each click flips it, then the rows are sorted by that column.
    m_sortDescending = !m_sortDescending;
    // The direction carries over between columns: if one column was just sorted descending, a
    // click on a different one sorts that ascending.
    const Qt::SortOrder order = m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    archiveModel->sortRows(column, order);
    listview1->header()->setSortIndicatorShown(true);
    listview1->header()->setSortIndicator(column, order);
}

// True means the key was used up here; keys other than Escape are left to the caller.
bool TForm1::listview4KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    showBrowserView();
    CurrentArchive.clear();
    Browser1Click(listview1);
    return true;
}

void TForm1::SelectAll1Click(QObject*) {
    if (browserViewShown())
        listview2->selectAll();
    else if (archiveViewShown())
        selectRange(listview1, 0, archiveModel->rowCount() - 1, QItemSelectionModel::Select);
}

void TForm1::SelectAll2Click(QObject* Sender) {
    SelectAll1Click(Sender);
}

void TForm1::SelectAll3Click(QObject* Sender) {
    SelectAll1Click(Sender);
}

void TForm1::InvertSelection1Click(QObject*) {
    if (browserViewShown()) {
        // The first row of a folder listing is the way up; it keeps its state.
        const int rows = listview2->rowCount();
        // With five rows, rows 1 to 4 are flipped: a selection of 2 and 3 becomes 1 and 4. A lone
        // first row leaves nothing to flip.
        if (rows >= 2)
            selectRange(listview2->detailsView(), 1, rows - 1, QItemSelectionModel::Toggle);
    } else {
        selectRange(listview1, 0, archiveModel->rowCount() - 1, QItemSelectionModel::Toggle);
    }
}
