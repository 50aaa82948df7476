/*
 * Shows one model of folder entries or drives through two stacked views that share a selection,
 * and acts on Enter, double-click and function keys. Entering a folder or drive changes the
 * process's working directory and then refills the list from it, so the directory itself carries
 * the state between steps. A file is classified by name and content and handed on, as an archive
 * through signals or otherwise to the opener hook. Row paths are built from the live working
 * directory, so a change of directory must be followed by a refill.
 */
#include "browser/browserview.h"

#include "archive/archiveformat.h"
#include "browser/browserformats.h"
#include "browser/folderlistmodel.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/shell.h"

#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnwick {
namespace {

const QColor kBackground(0xE6, 0xE6, 0xE6);
// The starting widths in column order, and for the columns after the name also the floor that
// fitColumns keeps to.
const int kColumnWidths[FolderListModel::ColumnCount] = {200, 70, 98, 40, 50};

// The nearest folder at or above `folder` that still exists; "/" at the latest.
QString nearestExistingFolder(QString folder) {
    // Each pass cuts the last part off, so the loop ends at the root: with only "/a" left,
    // "/a/b/c" becomes "/a/b", then "/a". An empty path, as before the first listing, ends as "/".
    while (!folder.isEmpty() && !isRootFolder(folder) && !IsDirectoryPath(folder)) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

} // namespace

BrowserView::BrowserView(QWidget* parent) : QWidget(parent), m_model(new FolderListModel(this)) {
    // shellActions() is asked at each call rather than kept here, so the actions in force at that
    // moment are used.
    m_shellOpen = [](const QString& path) { shellActions().openWithDefaultApplication(path); };
    m_editor = [](const QString& path) { shellActions().openInTextEditor(path); };

    m_stack = new QStackedWidget(this);
    m_details = new QTreeView(m_stack);
    m_list = new QListView(m_stack);
    // setupDetails must run before setupList, which takes over the selection model that the
    // detailed view gets with its model.
    setupDetails();
    setupList();
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_list);
    m_stack->setCurrentWidget(m_details);
    setFocusProxy(m_details);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

BrowserView::~BrowserView() = default;

void BrowserView::setupView(QAbstractItemView* view) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::AlternateBase, kBackground);
    view->setPalette(palette);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Scroll areas report this position in viewport coordinates, so it is mapped from the viewport
    // and not from the view, which would be off by the header's height.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        if (m_popupMenu)
            m_popupMenu->popup(view->viewport()->mapToGlobal(pos));
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { enterSelection(); });
    // The filter sees Enter and the function keys before the view's own key handling does.
    view->installEventFilter(this);
}

void BrowserView::setupDetails() {
    m_details->setModel(m_model);
    setupView(m_details);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSortingEnabled(false);
    QHeaderView* header = m_details->header();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    // The last column takes what the window gives beyond the columns' widths.
    header->setStretchLastSection(true);
    m_details->setTextElideMode(Qt::ElideRight);
    for (int column = 0; column < FolderListModel::ColumnCount; ++column)
        header->resizeSection(column, kColumnWidths[column]);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitColumns(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { fitColumns(); });
}

void BrowserView::fitColumns() {
    const QFontMetrics metrics(m_details->font());
    // The cell's text margins, as the view's style draws them, and a little air.
    const int margins =
        2 * (m_details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_details) + 1) + 6;
    const int rows = m_model->rowCount();
    // "Name" is left out: a long name is elided instead of pushing the other columns out of sight.
    for (int column = FolderListModel::NameColumn + 1; column < FolderListModel::ColumnCount; ++column) {
        // Only the longest texts are measured: in a large folder, measuring every one would cost
        // more than the listing.
        QStringList texts;
        texts.reserve(rows);
        qsizetype longest = 0;
        for (int row = 0; row < rows; ++row) {
            texts.append(m_model->data(m_model->index(row, column), Qt::DisplayRole).toString());
            longest = std::max(longest, texts.last().size());
        }
        int widest = 0;
        // Texts up to three characters shorter than the longest are measured too, since fewer but
        // wider letters can take more room. With a longest of 10, those of 7 and more count.
        for (const QString& text : texts)
            if (text.size() + 3 >= longest)
                widest = std::max(widest, metrics.horizontalAdvance(text));
        // With margins of 14, a widest text of 90 makes a 70 wide column 104, while one of 40
        // leaves it at 70.
        m_details->header()->resizeSection(column, std::max(kColumnWidths[column], widest + margins));
    }
}

void BrowserView::setupList() {
    m_list->setModel(m_model);
    // One selection serves both styles, so it survives a switch, and the selection methods can go
    // through m_details whichever view is shown. This must follow setModel, which installs a fresh
    // selection model of its own.
    m_list->setSelectionModel(m_details->selectionModel());
    setupView(m_list);
    m_list->setModelColumn(FolderListModel::NameColumn);
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
}

QAbstractItemView* BrowserView::currentView() const {
    return m_viewStyle == ViewStyle::List ? static_cast<QAbstractItemView*>(m_list) : m_details;
}

QString BrowserView::currentFolder() {
    return QDir::currentPath();
}

void BrowserView::setListKind(ListKind kind) {
    m_listKind = kind;
    emit listKindChanged(kind);
}

// ---- Filling ------------------------------------------------------------------------------------

void BrowserView::fillFolderList() {
    // Sent before anything is read, so that the window has stopped its own listing and shown this
    // view by the time the focus is set below.
    emit folderListFilling();
    QString folder = currentFolder();
    if (folder.isEmpty() || !IsDirectoryPath(folder)) {
        // The working directory was removed under us (Linux allows that): go up to what is left of it
        // rather than show a list of nothing with no way out.
        QDir::setCurrent(nearestExistingFolder(m_lastFolder));
        folder = currentFolder();
    }
    const FolderListModel::Summary summary = m_model->fillFolder(folder);
    // Stored only after the fallback above, so it names the folder really listed and gives the
    // next fallback its starting point.
    m_lastFolder = folder;
    m_summaryText = folderSummaryText(summary.folders, summary.kilobytes);
    emit summaryChanged(m_summaryText);
    currentView()->setFocus();
    m_headerCaption = folder + QLatin1Char(' ');
    m_rightCaption = tr("Browser mode");
    emit headerCaptionsChanged(m_headerCaption, m_rightCaption);
    // The kind changes last: a slot on the summary or header signal still finds the previous kind.
    setListKind(ListKind::FolderList);
}

void BrowserView::fillDriveList() {
    // Set before the rows arrive, so whatever reacts to the new rows already has rowPath treating
    // their captions as full paths.
    setListKind(ListKind::DriveList);
    m_model->fillDrives(drives());
}

// ---- Enter --------------------------------------------------------------------------------------

void BrowserView::enterSelection() {
    if (m_listKind == ListKind::DriveList) {
        enterDrives();
        return;
    }
    // Only the topmost selected row counts here, unlike in the drive list, where the whole
    // selection is tried.
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    if (isFolderRow(row))
        enterFolder(rowCaption(row));
    else
        openFile(row);
}

void BrowserView::enterParentFolder() {
    if (m_listKind == ListKind::FolderList)
        enterFolder(QStringLiteral(".."));
}

void BrowserView::enterDrives() {
    // Every selected drive is tried in turn; the last one that could be entered wins.
    for (const QString& caption : selectedCaptions())
        QDir::setCurrent(caption);
    // Runs even when no drive was selected or none could be entered; the list then returns to the
    // unchanged current folder.
    fillFolderList();
}

void BrowserView::enterFolder(const QString& name) {
    // Relative to the current folder, so ".." goes up; a folder that cannot be entered leaves the
    // current folder as it was and is listed again.
    QDir::setCurrent(name);
    fillFolderList();
}

bool BrowserView::busy() const {
    // Without a hook the engine counts as idle. The hook may show a message to the user, so
    // openFile asks it only once an archive is really about to be opened.
    return m_busyRefused && m_busyRefused();
}

void BrowserView::openFile(int row) {
    const QString path = rowPath(row);
    // The name says whether the file is an archive; its content says which kind.
    ArchiveFormat hint = formatOfExtension(QLatin1Char('.') + archiveTypeForEnter(rowCaption(row)));
    // The read-only formats are named by their endings (".tar.gz", ".7z", ".iso", ...).
    if (hint == ArchiveFormat::None)
        hint = readOnlyFormatOfName(path);
    const ArchiveFormat format = chooseFormat(path, hint);
    // Must come before the requests below: the window stores this path and lists the stored one,
    // ignoring the path sent with openArchiveRequested. It is sent for plain files and on a busy
    // refusal as well.
    emit currentArchiveChosen(path);
    // Formats the archive view can show are listed there, other archives go straight to
    // extraction, and a file of no archive format goes to the opener without the busy test.
    if (formatInfo(format).opensInArchiveView) {
        if (!busy())
            emit openArchiveRequested(path);
    } else if (format != ArchiveFormat::None) {
        if (!busy())
            emit extractRarRequested(path);
    } else if (m_shellOpen) {
        m_shellOpen(path);
    }
}

// ---- Keys ---------------------------------------------------------------------------------------

bool BrowserView::keyDown(int key) {
    switch (key) {
    case Qt::Key_F2:
        fillDriveList();
        return true;
    case Qt::Key_F3:
        startEditor();
        return true;
    case Qt::Key_F5:
        fillFolderList();
        return true;
    default:
        return false;
    }
}

void BrowserView::startEditor() {
    const int row = firstSelectedRow();
    if (row < 0 || !m_editor)
        return;
    // The full path rather than the bare name: a name starting with "-" must not read as an option.
    m_editor(rowPath(row));
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event) {
    // Both views are watched, but only key presses are taken; everything else goes on to the view
    // untouched.
    if ((watched == m_details || watched == m_list) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterSelection();
            // Enter is used up even when nothing is selected, so the view does not act on it a
            // second time.
            return true;
        }
        if (keyDown(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- View style ---------------------------------------------------------------------------------

void BrowserView::showListStyle() {
    // Read before the style changes, because currentView() follows m_viewStyle and would then name
    // the view about to be shown.
    const bool focused = currentView()->hasFocus();
    m_viewStyle = ViewStyle::List;
    m_model->setArchiveColours(false);
    m_stack->setCurrentWidget(m_list);
    // Focus given to the browser as a whole must land on the visible view, so the proxy moves with
    // the style.
    setFocusProxy(m_list);
    if (focused)
        m_list->setFocus();
}

void BrowserView::showDetailsStyle() {
    const bool focused = currentView()->hasFocus();
    m_viewStyle = ViewStyle::Details;
    m_model->setArchiveColours(true);
    m_stack->setCurrentWidget(m_details);
    setFocusProxy(m_details);
    if (focused)
        m_details->setFocus();
}

// ---- Rows and selection -------------------------------------------------------------------------

int BrowserView::rowCount() const {
    return m_model->rowCount();
}

QString BrowserView::rowCaption(int row) const {
    // A row out of range, such as the -1 of firstSelectedRow, gives an empty caption, and through
    // it an empty path in rowPath.
    return row >= 0 && row < rowCount() ? m_model->row(row).caption : QString();
}

bool BrowserView::isFolderRow(int row) const {
    return row >= 0 && row < rowCount() && m_model->row(row).folder;
}

QString BrowserView::rowPath(int row) const {
    const QString caption = rowCaption(row);
    if (caption.isEmpty())
        return QString();
    if (m_listKind == ListKind::DriveList || caption.startsWith(QLatin1Char('/')))
        return caption;
    // Joined with the working directory of this moment, not with the folder last listed.
    return joinPath(currentFolder(), caption);
}

QList<int> BrowserView::selectedRows() const {
    QList<int> rows;
    // The selection model reports one index per selected cell, so a row turns up once per column
    // and in no promised order. Rows 4, 4, 2, 2 are sorted and thinned to 2, 4.
    for (const QModelIndex& index : m_details->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int BrowserView::firstSelectedRow() const {
    const QList<int> rows = selectedRows();
    // The topmost row in list order, not the one selected first.
    return rows.isEmpty() ? -1 : rows.first();
}

QStringList BrowserView::selectedCaptions() const {
    QStringList captions;
    for (int row : selectedRows())
        captions.append(rowCaption(row));
    return captions;
}

QStringList BrowserView::selectedPaths() const {
    QStringList paths;
    for (int row : selectedRows())
        paths.append(rowPath(row));
    return paths;
}

void BrowserView::selectRows(const QList<int>& rows) {
    QItemSelection selection;
    // Rows out of range are skipped. If none remain, the empty selection still clears the old one.
    for (int row : rows)
        if (row >= 0 && row < rowCount())
            selection.select(m_model->index(row, 0), m_model->index(row, FolderListModel::ColumnCount - 1));
    m_details->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void BrowserView::selectAll() {
    currentView()->selectAll();
}

void BrowserView::invertSelection() {
    // An empty list has no last row to span to: rowCount() - 1 would be -1.
    if (rowCount() == 0)
        return;
    // The range spans all columns, so that Toggle flips whole rows and not single cells.
    const QItemSelection all(m_model->index(0, 0),
                             m_model->index(rowCount() - 1, FolderListModel::ColumnCount - 1));
    m_details->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

} // namespace tarnwick
