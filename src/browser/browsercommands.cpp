// The browser face's commands on its lists, and the signals of the browser view bound to the
// window around it.

#include "browser/browsercommands.h"
#include "browser/browserformats.h"
#include "browser/browserview.h"
#include "browser/folderlistmodel.h"
#include "host/commandhost.h"
#include "platform/guarded.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QTreeView>

namespace tarnwick {

BrowserCommands::BrowserCommands(CommandHost& host, BrowserView& view, TForm6* unzip)
    : m_host(host), m_view(view), m_unzip(unzip) {
    bindView();
}

BrowserCommands::~BrowserCommands() = default;

void BrowserCommands::bindView() {
    // Opening or extracting an archive from the browser waits while the changing engine works.
    m_view.setBusyRefusal([this] { return m_host.refusedWhileBusy(BusyGuard::BrowserOpen); });
    // These key handlers come before the view's own (the filter installed last runs first).
    m_view.detailsView()->installEventFilter(this);
    m_view.listView()->installEventFilter(this);
    // The time is read whole: its column widens when the font needs it.
    QHeaderView* header = m_view.detailsView()->header();
    const QString widest = browserTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)));
    const int needed = QFontMetrics(m_view.detailsView()->font()).horizontalAdvance(widest) + 14;
    if (header->sectionSize(FolderListModel::TimeColumn) < needed)
        header->resizeSection(FolderListModel::TimeColumn, needed);

    connect(&m_view, &BrowserView::folderListFilling, this, [this] {
        // A listing into the archive view stops when the browser takes over.
        ZipEngine& lister = m_host.lister();
        if (lister.BusyIndicator() != 0)
            lister.Abort = true;
        m_host.resetGaugeFormat();
        m_host.showBrowserView();
    });
    connect(&m_view, &BrowserView::headerCaptionsChanged, this,
            [this](const QString& caption, const QString& rightCaption) {
                m_host.setHeader(caption, rightCaption);
            });
    connect(&m_view, &BrowserView::summaryChanged, this,
            [this](const QString& text) { m_host.setPanelText(StatusPanel::CurrentFile, text); });
    connect(&m_view, &BrowserView::currentArchiveChosen, this,
            [this](const QString& path) { m_host.setCurrentArchive(path); });
    connect(&m_view, &BrowserView::openArchiveRequested, this,
            [this](const QString&) { runGuarded([this] { m_host.openCurrentArchive(); }); });
    connect(&m_view, &BrowserView::extractRarRequested, this,
            [this](const QString& path) { runGuarded([&] { m_host.extractRarFromBrowser(path); }); });
}

bool BrowserCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == m_view.detailsView() || watched == static_cast<QObject*>(m_view.listView()))) {
        bool used = false;
        runGuarded([&] { used = keyPressed(static_cast<QKeyEvent*>(event)); });
        return used;
    }
    return QObject::eventFilter(watched, event);
}

bool BrowserCommands::keyPressed(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        keyPress(QChar(13));
        return true;
    }
    // Beside ".." and Enter, the keys file managers use for the parent folder.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Backspace && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_Up && modifiers == Qt::AltModifier)) {
        m_view.enterParentFolder();
        return true;
    }
    if (key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_F5) {
        keyDown(key);
        return true;
    }
    return false;
}

// ---- Lists and keys -----------------------------------------------------------------------------

void BrowserCommands::browse() {
    // The view's folderListFilling stops a running listing and shows this face first.
    m_view.fillFolderList();
}

void BrowserCommands::closeArchiveAndBrowse() {
    m_host.setCurrentArchive(QString());
    browse();
}

void BrowserCommands::listDrives() {
    // Only the rows change: the visible face, the header and the summary stay as they were.
    m_view.fillDriveList();
}

void BrowserCommands::keyPress(QChar key) {
    if (key == QChar(13))
        m_view.enterSelection();
}

void BrowserCommands::enterSelection() {
    m_view.enterSelection();
}

void BrowserCommands::keyDown(int key) {
    switch (key) {
    case Qt::Key_F2:
        listDrives();
        break;
    case Qt::Key_F3:
        m_view.keyDown(Qt::Key_F3);
        break;
    case Qt::Key_F5:
        browse();
        break;
    default:
        break;
    }
}

QColor BrowserCommands::rowColour(int row) const {
    // The model gives every cell of an archive row the archive colour while the detailed style is on.
    const QVariant colour = m_view.model()->data(m_view.model()->index(row, 0), Qt::ForegroundRole);
    return colour.canConvert<QColor>() ? colour.value<QColor>() : QColor();
}

void BrowserCommands::showListStyle() {
    m_view.showListStyle();
}

void BrowserCommands::showDetailsStyle() {
    m_view.showDetailsStyle();
}

} // namespace tarnwick
