// The main window's browser face: the handlers of the folder and drive lists, the signals of the
// browser view bound to the window around it, and the browser's rows as the other commands see them.

#include "platform/guarded.h"
#include "app/mainwindow.h"
#include "browser/browserformats.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "widgets/outheader.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QProgressBar>
#include <QTreeView>

void TForm1::bindBrowserView() {
    // Opening or extracting an archive from the browser waits while XceedZip1 works.
    listview2->setBusyRefusal([this] { return refusedWhileBusy(BusyGuard::BrowserOpen); });
    // The window's key handlers come before the view's own (the filter installed last runs first).
    listview2->detailsView()->installEventFilter(this);
    listview2->listView()->installEventFilter(this);
    // The time is read whole: its column widens when the font needs it.
    QHeaderView* header = listview2->detailsView()->header();
    const QString widest = tarnwick::browserTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)));
    const int needed = QFontMetrics(listview2->detailsView()->font()).horizontalAdvance(widest) + 14;
    if (header->sectionSize(tarnwick::FolderListModel::TimeColumn) < needed)
        header->resizeSection(tarnwick::FolderListModel::TimeColumn, needed);

    using tarnwick::BrowserView;
    connect(listview2, &BrowserView::folderListFilling, this, [this] {
        // A listing into the archive view stops when the browser takes over.
        if (XceedZip3->BusyIndicator() != 0)
            XceedZip3->Abort = true;
        m_gauge->setFormat(QStringLiteral("%p%"));
        showBrowserView();
    });
    connect(listview2, &BrowserView::headerCaptionsChanged, this,
            [this](const QString& caption, const QString& rightCaption) {
                DCOutHeader->setCaption(caption);
                DCOutHeader->setRightCaption(rightCaption);
            });
    connect(listview2, &BrowserView::summaryChanged, this,
            [this](const QString& text) { setPanelText(StatusPanel::CurrentFile, text); });
    connect(listview2, &BrowserView::listKindChanged, this, [this](BrowserView::ListKind kind) {
        BrowserListKind =
            kind == BrowserView::ListKind::DriveList ? ListKind::DriveList : ListKind::FolderList;
    });
    connect(listview2, &BrowserView::currentArchiveChosen, this,
            [this](const QString& path) { CurrentArchive = path; });
    connect(listview2, &BrowserView::openArchiveRequested, this,
            [this](const QString&) { tarnwick::runGuarded([this] { ListCurrentArchive(); }); });
    connect(listview2, &BrowserView::extractRarRequested, this,
            [this](const QString& path) { tarnwick::runGuarded([&] { startRarFromBrowser(path); }); });
}

bool TForm1::browserKeyPressed(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        listview3KeyPress(QChar(13));
        return true;
    }
    if (key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_F5) {
        listview3KeyDown(key);
        return true;
    }
    return false;
}

// ---- Handlers -----------------------------------------------------------------------------------

void TForm1::Browser1Click(QObject*) {
    // The view's folderListFilling stops a running listing and shows this face first.
    listview2->fillFolderList();
}

void TForm1::Removefiles1Click(QObject* Sender) {
    CurrentArchive.clear();
    Browser1Click(Sender);
}

void TForm1::dfsStatusBar1Panels0Click(QObject*) {
    // Only the rows change: the visible face, the header and the summary stay as they were.
    listview2->fillDriveList();
}

void TForm1::Changedirev1Click(QObject* Sender) {
    dfsStatusBar1Panels0Click(Sender);
}

void TForm1::listview3KeyPress(QChar Key) {
    if (Key == QChar(13))
        listview2->enterSelection();
}

void TForm1::listview3DblClick(QObject*) {
    // Enters the selected drives in the drive list, and otherwise does what Enter does.
    listview2->enterSelection();
}

void TForm1::listview3KeyDown(int Key) {
    switch (Key) {
    case Qt::Key_F2:
        dfsStatusBar1Panels0Click(listview2);
        break;
    case Qt::Key_F3:
        listview2->keyDown(Qt::Key_F3);
        break;
    case Qt::Key_F5:
        Browser1Click(listview2);
        break;
    default:
        break;
    }
}

QColor TForm1::listview3DrawItem(int row) const {
    // The model gives every cell of an archive row the archive colour while the detailed style is on.
    const QVariant colour = listview2->model()->data(listview2->model()->index(row, 0), Qt::ForegroundRole);
    return colour.canConvert<QColor>() ? colour.value<QColor>() : QColor();
}

void TForm1::Listview3Click(QObject*) {
    listview2->showListStyle();
}

void TForm1::Details1Click(QObject*) {
    listview2->showDetailsStyle();
}

// ---- Rows and selection -------------------------------------------------------------------------

int TForm1::browserRowCount() const {
    return listview2->rowCount();
}

QString TForm1::browserRowCaption(int row) const {
    return listview2->rowCaption(row);
}

QString TForm1::browserRowPath(int row) const {
    return listview2->rowPath(row);
}

bool TForm1::browserRowIsFolder(int row) const {
    return listview2->isFolderRow(row);
}

bool TForm1::browserRowSelected(int row) const {
    return listview2->selectedRows().contains(row);
}

QList<int> TForm1::browserSelectedRows() const {
    return listview2->selectedRows();
}

int TForm1::browserFirstSelectedRow() const {
    return listview2->firstSelectedRow();
}

QStringList TForm1::browserSelectedCaptions() const {
    return listview2->selectedCaptions();
}

QStringList TForm1::browserSelectedPaths() const {
    return listview2->selectedPaths();
}
