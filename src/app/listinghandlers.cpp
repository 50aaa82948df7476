// TForm1's handlers of the archive view (zip/archivelisting.h), and the selection commands, which act
// on whichever of the window's two views is shown.

#include "app/mainwindow.h"
#include "browser/browserview.h"
#include "zip/archivelisting.h"

#include <QTreeView>

void TForm1::ListCurrentArchive() {
    m_archiveListing->listCurrentArchive();
}

void TForm1::openCurrentArchive() {
    m_archiveListing->openCurrentArchive();
}

void TForm1::Opennewarchive1Click(QObject*) {
    m_archiveListing->openArchive();
}

// The engine's listing event brings one entry per call, and the listing takes each as a row. Of
// the three dates the engine passes, only the creation date arrives here.
void TForm1::XceedZip3ListingFile(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                                  int16_t nCompressionRatio, const QDateTime& dtCreated,
                                  int32_t lDiskNumber) {
    m_archiveListing->listingFile(sFilename, lSize, lCompressedSize, nCompressionRatio, dtCreated,
                                  lDiskNumber);
}

void TForm1::XceedZip3ProcessCompleted(int64_t lFilesTotal, int64_t lBytesTotal, int16_t xResult) {
    m_archiveListing->listingCompleted(lFilesTotal, lBytesTotal, xResult);
}

QColor TForm1::listview4DrawItem(int row) const {
    return m_archiveListing->rowColour(row);
}

void TForm1::listview1ColumnClick(int column) {
    m_archiveListing->columnClicked(column);
}

// The result goes back to the event filter: true means the key was used, and the list view does
// not see it.
bool TForm1::listview4KeyDown(QKeyEvent* event) {
    return m_archiveListing->keyPressed(event);
}

void TForm1::SelectAll1Click(QObject*) {
    if (browserViewShown())
        listview2->selectAll();
    else if (archiveViewShown())
        m_archiveListing->selectAll();
}

// Item of the browser view's popup menu. It shares the File menu's handler, which picks the view
// by itself.
void TForm1::SelectAll2Click(QObject* Sender) {
    SelectAll1Click(Sender);
}

// Item of the archive view's popup menu, sharing the same handler.
void TForm1::SelectAll3Click(QObject* Sender) {
    SelectAll1Click(Sender);
}

void TForm1::InvertSelection1Click(QObject*) {
    if (browserViewShown()) {
        // The first row of a folder listing is the way up; it keeps its state.
        const int rows = listview2->rowCount();
        // With 10 rows the range is 1 to 9. With one row or none it would run backwards, so
        // nothing is toggled.
        if (rows >= 2)
            tarnwick::selectRowRange(*listview2->detailsView(), 1, rows - 1, QItemSelectionModel::Toggle);
    } else {
        m_archiveListing->invertSelection();
    }
}
