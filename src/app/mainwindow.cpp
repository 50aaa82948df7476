/*
 * Builds the main window and connects its parts to TForm1's handlers. The constructor creates the
 * widgets, then the menus, and only then binds the engine events, because the handlers write into
 * the views and the status panels. User actions are run through runGuarded, and engine callbacks
 * through runEngineHandler, which also counts how deeply they are nested. The window's place is
 * read from the registry hive at start, fitted to a screen, corrected once when the frame is
 * known, and written back on close.
 */
#include "app/mainwindow.h"

#include "app/application.h"
#include "browser/browsercommands.h"
#include "browser/browserview.h"
#include "browser/historylist.h"
#include "platform/guarded.h"
#include "platform/registry.h"
#include "settings/readsettings.h"
#include "widgets/icons.h"
#include "widgets/outheader.h"
#include "widgets/outlookbar.h"
#include "zip/archivelisting.h"
#include "zip/archivemodel.h"
#include "zip/listformats.h"
#include "zip/ops/entryviewer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using tarnwick::guarded;

// Status-bar panels: width, alignment and hint.
struct PanelLook {
    // In pixels: the panel's preferred width and, except for the last panel, its largest.
    int width;
    Qt::Alignment alignment;
    // Kept untranslated and passed to tr() when the panel is built. Null means the panel gets no
    // tool tip.
    const char* hint;
};
// The index here is the panel number used for m_panels and by the panel functions below. Entry 2
// describes the progress gauge, the others text labels.
const PanelLook kPanels[9] = {
    {20, Qt::AlignCenter, QT_TRANSLATE_NOOP("TForm1", "Change drive in Browser mode.")},
    {4, Qt::AlignLeft, nullptr},
    {100, Qt::AlignCenter, QT_TRANSLATE_NOOP("TForm1", "Progress meter")},
    {40, Qt::AlignCenter, QT_TRANSLATE_NOOP("TForm1", "Current compression ratio of archive")},
    {70, Qt::AlignRight, QT_TRANSLATE_NOOP("TForm1", "Total/Done")},
    {90, Qt::AlignRight, QT_TRANSLATE_NOOP("TForm1", "Size of archive")},
    {180, Qt::AlignLeft, nullptr},
    {48, Qt::AlignLeft, QT_TRANSLATE_NOOP("TForm1", "Progress time")},
    {50, Qt::AlignLeft, QT_TRANSLATE_NOOP("TForm1", "Number of skipped files during operation")},
};

// A status panel: as wide as its table says while the window has room, narrower when the window is
// made smaller than the panels (on a small screen, or at a large scale), so that the window can
// always fit its screen.
template <typename Base> class StatusPanelWidget : public Base {
public:
    StatusPanelWidget(int width, QWidget* parent) : Base(parent), m_width(width) {}
    // The width is fixed by the table, so a changing text does not shift the neighbouring panels.
    // Only the height follows the font and style.
    QSize sizeHint() const override { return {m_width, Base::sizeHint().height()}; }
    // A panel 100 pixels wide may shrink to 8, while the 4 pixel one stays at 4, so the minimum is
    // never above the preferred width.
    QSize minimumSizeHint() const override {
        return {std::min(m_width, 8), Base::minimumSizeHint().height()};
    }

private:
    int m_width;
};

// The window's place on screen, kept between runs in the program's registry hive.
const QSize kFirstWindowSize(763, 479);
const char* const kWindowKey = "Software\\Tarnwick\\Window";
const char* const kPlacementValue = "Placement"; // "x y width height": the frame's corner, the size

// Reads back what savePlacement wrote. A missing value, a wrong number of parts, a part that is no
// integer or an empty size all give nullopt, which the caller treats as a first start. The text
// "10 20 763 479" gives a rectangle at (10, 20), 763 wide and 479 high.
std::optional<QRect> savedPlacement() {
    const tarnwick::RegistryHive hive;
    const std::optional<QString> text =
        hive.value(tarnwick::RootKey::CurrentUser, QString::fromLatin1(kWindowKey),
                   QString::fromLatin1(kPlacementValue));
    if (!text)
        return std::nullopt;
    // Skipping empty parts lets repeated spaces between the numbers pass.
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Only the size has to be positive. A negative corner is accepted, since a screen may lie left
    // of or above the primary one.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// The screen a window placed at `frame` lands on: the one holding most of it; the primary screen
// when none holds any of it (the screen it was on has gone).
QScreen* screenFor(const QRect& frame) {
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Rectangles that do not meet give an empty intersection, with an area of 0.
        const QRect common = screen->availableGeometry().intersected(frame);
        // The width is made 64 bits wide before the multiplication, so the product cannot overflow
        // an int.
        const qint64 area = qint64(common.width()) * common.height();
        // Strictly greater: a screen without overlap is not chosen, and of two equal overlaps the
        // first in the list stays.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    // The primary screen can be null too, when there is no screen at all; placeOnScreen checks for
    // that.
    return best ? best : QGuiApplication::primaryScreen();
}

} // namespace

namespace tarnwick {

// Shrinks the frame to the available area first, then moves it inside. The order matters:
// std::clamp needs its upper limit not to be below its lower one, which holds only once the frame
// is no larger than the area. With an area 1920 wide from 0, a frame 763 wide at left 1800 is
// moved to 1920 - 763 = 1157.
QRect fitIntoAvailable(QRect frame, const QRect& available) {
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

} // namespace tarnwick

namespace {

// A list view whose own key handling never takes the window's shortcuts.
class ListView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // Qt sends ShortcutOverride before it tries the shortcuts, and a widget that accepts it gets
    // the key as an ordinary key press instead. Calling the scroll area's handler directly passes
    // over whatever the tree view and item view would do with it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride)
            return QAbstractScrollArea::event(e); // leave every key combination to the menu shortcuts
        return QTreeView::event(e);
    }
};

// Sets up a tree view as a flat table with whole-row selection and no editing in place. The view
// belongs to its Qt parent.
QTreeView* makeListView(QWidget* parent) {
    auto* view = new ListView(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // The view then measures one row and takes the others to be as high, which keeps long listings
    // quick. It holds only while the rows really share one height.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view then shows no menu of its own but emits customContextMenuRequested, which
    // buildPopupMenus connects to PopupMenu2.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setIconSize(QSize(16, 16));
    // palette() gives a reference to the view's palette, so the changes are made on a copy and
    // take effect with setPalette.
    QPalette p = view->palette();
    p.setColor(QPalette::Base, QColor(230, 230, 230));
    // The selection stays visible when the view loses the focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    // Inactive text takes the active colour along with its background; changing only one of the
    // two could make the selected rows hard to read.
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(p);
    view->header()->setSectionsMovable(false);
    // The last column takes what the window gives beyond the columns' widths.
    view->header()->setStretchLastSection(true);
    // A text too long for its column ends in "..."; its tool tip gives it whole.
    view->setTextElideMode(Qt::ElideRight);
    return view;
}

} // namespace

// Two engines are made: XceedZip1 reports the operations on archives, XceedZip3 the listing of
// one. Both exist before the body runs, since bindEngineEvents sets their callbacks.
TForm1::TForm1(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), XceedZip1(tarnwick::ZipEngine::createXceedZip1()),
      XceedZip3(tarnwick::ZipEngine::createXceedZip3()), m_arguments(arguments),
      m_programFolder(QCoreApplication::applicationDirPath()),
      m_programPath(QCoreApplication::applicationFilePath()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(tarnwick::kApplicationTitle));
    setWindowIcon(tarnwick::picture(tarnwick::Picture::Application));
    // Ticks once a second, but is not started here: startOperationClock does that.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { tarnwick::runGuarded([this] { Timer1Timer(Timer1); }); });

    // The order counts. buildLayout makes the views and the outlook bar, which buildPopupMenus and
    // buildOutlookBar then fill or connect.
    buildLayout();
    buildMenus();
    buildPopupMenus();
    buildOutlookBar();
    bindEngineEvents();
    // The frame's size is not known before the window is shown, so this is a first placing;
    // eventFilter repeats it with the real frame.
    placeOnScreen();
    // The place on screen is kept when the window closes.
    installEventFilter(this);
    // Runs last, when the widgets, the menus and the engine callbacks it may use are in place.
    tarnwick::runGuarded([this] { FormCreate(this); });
}

// Works with the size of the whole frame and turns it back into the window's size at the end. If
// the frame adds 16 by 39 pixels, a window of 763 by 479 is placed as 779 by 518 and resized to
// 763 by 479 again. The saved place is read anew on each call, so the second placing starts from
// the stored numbers and not from the result of the first.
void TForm1::placeOnScreen(const QSize& frameExtra) {
    const std::optional<QRect> saved = savedPlacement();
    QScreen* screen = saved ? screenFor(*saved) : QGuiApplication::primaryScreen();
    if (!screen) {
        // Without a screen there is no area to fit into, so only the size is set and the position
        // is left to the platform.
        resize(kFirstWindowSize);
        return;
    }
    const QRect available = screen->availableGeometry();
    // Placed as the frame: the window's size with what the frame adds around it.
    QRect frame;
    if (saved) {
        // The stored corner is the frame's but the stored size is the window's without it, so only
        // the size is extended.
        frame = QRect(saved->topLeft(), saved->size() + frameExtra);
    } else {
        // The first start: the window's own size where the screen has room for it, centred.
        frame = QRect(QPoint(0, 0), (kFirstWindowSize + frameExtra).boundedTo(available.size()));
        // Centred in the available area, which leaves out task bars and the like, rather than on
        // the whole screen.
        frame.moveCenter(available.center());
    }
    // A saved place may come from a larger screen or from one that is gone, so it is fitted again
    // at each start.
    frame = tarnwick::fitIntoAvailable(frame, available);
    // resize takes the size without the frame, move the corner of the frame; hence the subtraction
    // here and none below.
    resize(frame.size() - frameExtra);
    move(frame.topLeft());
}

void TForm1::savePlacement() const {
    // pos() is the frame's corner and size() leaves the frame out. placeOnScreen relies on this
    // mixture when it adds the frame to the size.
    const QRect placement(pos(), size());
    tarnwick::RegistryHive hive;
    const QString key = QString::fromLatin1(kWindowKey);
    // A place that cannot be kept is no reason to keep the program from ending.
    if (hive.createKey(tarnwick::RootKey::CurrentUser, key))
        hive.setValue(tarnwick::RootKey::CurrentUser, key, QString::fromLatin1(kPlacementValue),
                      QStringLiteral("%1 %2 %3 %4")
                          .arg(placement.x())
                          .arg(placement.y())
                          .arg(placement.width())
                          .arg(placement.height()));
}

// The engines' callbacks capture this window and reach members such as m_archiveListing. Releasing
// the engines in the body makes this independent of the order in which the members are declared.
TForm1::~TForm1() {
    // The engines finish before the views they report into go away.
    XceedZip1.reset();
    XceedZip3.reset();
}

// Puts a splitter in the window, with the outlook bar on its left and a column of header, stacked
// views and status bar on its right. The widgets belong to their Qt parents. The archive listing,
// entry viewer and browser commands are held by unique_ptr and are given references to this window
// and to the views, so they are made after the views.
void TForm1::buildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setHandleWidth(3);
    // Neither side can be dragged shut; each stops at its minimum width of 30 pixels.
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    DCOutBar = new tarnwick::OutlookBar(splitter);
    DCOutBar->setMinimumWidth(30);
    splitter->addWidget(DCOutBar);

    auto* work = new QWidget(splitter);
    work->setMinimumWidth(30);
    auto* column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    DCOutHeader = new tarnwick::OutHeader(work);
    DCOutHeader->setRightCaption(tr("Browser"));
    column->addWidget(DCOutHeader);

    views = new QStackedWidget(work);
    listview1 = makeListView(views);
    listview1->setObjectName(QStringLiteral("listview1"));
    archiveModel = new tarnwick::ArchiveModel(this);
    archiveModel->setIcons(tarnwick::rowPicture(0), tarnwick::rowPicture(7), tarnwick::rowPicture(2));
    // The model is set before the widths, because the header has no columns to size until it knows
    // the model.
    listview1->setModel(archiveModel);
    for (int c = 0; c < tarnwick::ArchiveModel::ColumnCount; ++c)
        listview1->setColumnWidth(c, tarnwick::archiveColumnWidth(c));
    // The time and the date are read whole: their columns widen when the font needs it.
    const QFontMetrics metrics(listview1->font());
    const QLocale locale;
    // The table's width is the least a column gets. If it says 60 and the sample time measures 70
    // pixels, the column becomes 70 + 14 = 84 wide. The sample has two digits in each part, so
    // that it is among the longest times.
    listview1->setColumnWidth(
        tarnwick::ArchiveModel::Time,
        std::max(tarnwick::archiveColumnWidth(tarnwick::ArchiveModel::Time),
                 metrics.horizontalAdvance(locale.toString(QTime(23, 59, 59), tarnwick::listTimeFormat())) +
                     14));
    // The same for the date, with a sample that has two digits for both month and day.
    listview1->setColumnWidth(
        tarnwick::ArchiveModel::Date,
        std::max(tarnwick::archiveColumnWidth(tarnwick::ArchiveModel::Date),
                 metrics.horizontalAdvance(locale.toString(QDate(2000, 12, 28), tarnwick::listDateFormat())) +
                     14));
    // The number columns widen to their largest value as rows arrive; each listing starts afresh.
    connect(archiveModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { fitArchiveColumns(first, last); });
    // fitArchiveColumns only widens, so without this the widths needed by one archive would stay
    // for the next. The time and date columns do not depend on the rows and keep theirs.
    connect(archiveModel, &QAbstractItemModel::modelReset, this, [this] {
        for (int c :
             {tarnwick::ArchiveModel::Size, tarnwick::ArchiveModel::Packed, tarnwick::ArchiveModel::Disk})
            listview1->setColumnWidth(c, tarnwick::archiveColumnWidth(c));
    });
    // The header emits sectionClicked only when its sections are clickable.
    listview1->header()->setSectionsClickable(true);
    listview1->header()->setSortIndicatorShown(false);
    connect(listview1->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { tarnwick::runGuarded([&] { listview1ColumnClick(section); }); });
    // The handlers named after listview4 serve listview1, the archive view.
    connect(listview1, &QTreeView::doubleClicked, this,
            [this] { tarnwick::runGuarded([this] { listview4DblClick(listview1); }); });
    // Keys reach the view itself, while mouse events reach its viewport, so both need the filter.
    listview1->installEventFilter(this);
    listview1->viewport()->installEventFilter(this);
    // The filters above are already installed while m_entryViewer is still null, which is why
    // eventFilter tests it before use.
    m_archiveListing = std::make_unique<tarnwick::ArchiveListing>(*this, *listview1, *archiveModel);
    m_entryViewer = std::make_unique<tarnwick::EntryViewer>(*this, *listview1, *archiveModel);

    listview2 = new tarnwick::BrowserView(views);
    listview2->setObjectName(QStringLiteral("listview2"));
    // The "UnZip" dialog the browser extracts through is given by createDialogs.
    m_browserCommands = std::make_unique<tarnwick::BrowserCommands>(*this, *listview2, nullptr);
    // BrowserListKind follows what the browser view lists.
    connect(listview2, &tarnwick::BrowserView::listKindChanged, this,
            [this](tarnwick::BrowserView::ListKind kind) {
                // Translates the view's own kind into the window's. Any kind other than DriveList
                // counts as a folder list.
                BrowserListKind = kind == tarnwick::BrowserView::ListKind::DriveList ? ListKind::DriveList
                                                                                     : ListKind::FolderList;
            });

    // A stack shows the page added first, so the browser view has to be chosen explicitly below.
    views->addWidget(listview1);
    views->addWidget(listview2);
    // The archive view is hidden at start; the browser face is shown.
    views->setCurrentWidget(listview2);
    // Only the views have a stretch factor, so they take the height that the header and status bar
    // leave.
    column->addWidget(views, 1);
    buildStatusBar();
    column->addWidget(dfsStatusBar1);

    splitter->addWidget(work);
    // When the window is resized the outlook bar keeps its width and the work area takes the
    // difference.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 763 pixels of the first window: 106 for the bar and 657 for the
    // work area.
    splitter->setSizes({106, 763 - 106});
    setCentralWidget(central);
}

// Called for each batch of inserted rows, with both ends included. Looking only at the new rows is
// enough, because earlier ones have already widened the columns as far as they needed. Each column
// is measured by its largest number, as the one with the most digits.
void TForm1::fitArchiveColumns(int first, int last) {
    // Indexed by column, with only the three number columns used. Starting from 0 means that at
    // least the width of one digit is measured.
    int64_t largest[tarnwick::ArchiveModel::ColumnCount] = {};
    for (int row = first; row <= last; ++row) {
        const tarnwick::ArchiveModel::Row& r = archiveModel->row(row);
        largest[tarnwick::ArchiveModel::Size] = std::max(largest[tarnwick::ArchiveModel::Size], r.size);
        largest[tarnwick::ArchiveModel::Packed] = std::max(largest[tarnwick::ArchiveModel::Packed], r.packed);
        largest[tarnwick::ArchiveModel::Disk] =
            std::max<int64_t>(largest[tarnwick::ArchiveModel::Disk], r.disk);
    }
    const QFontMetrics metrics(listview1->font());
    // The cell's text margins, as the view's style draws them, and a little air.
    const int margins =
        2 * (listview1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, listview1) + 1) + 6;
    for (int c :
         {tarnwick::ArchiveModel::Size, tarnwick::ArchiveModel::Packed, tarnwick::ArchiveModel::Disk}) {
        const int needed = metrics.horizontalAdvance(QString::number(largest[c])) + margins;
        // Never narrows, so a width reached by an earlier batch or set by the user stays until the
        // model is reset.
        if (needed > listview1->columnWidth(c))
            listview1->setColumnWidth(c, needed);
    }
}

// Makes one widget per entry of kPanels, in table order. Entry 2 becomes the gauge; the others are
// labels in m_panels.
void TForm1::buildStatusBar() {
    dfsStatusBar1 = new QWidget(this);
    dfsStatusBar1->setObjectName(QStringLiteral("dfsStatusBar1"));
    dfsStatusBar1->setFixedHeight(21);
    auto* row = new QHBoxLayout(dfsStatusBar1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The 9 has to match kPanels and the range checks in panelText, statusPanel and setPanelText.
    for (int i = 0; i < 9; ++i) {
        const PanelLook& look = kPanels[i];
        QWidget* panel = nullptr;
        // This index has to agree with StatusPanel::Gauge, by which the panel functions send a
        // request to m_gauge instead of a label.
        if (i == 2) {
            m_gauge = new StatusPanelWidget<QProgressBar>(look.width, dfsStatusBar1);
            m_gauge->setRange(0, 100);
            m_gauge->setValue(0);
            m_gauge->setAlignment(Qt::AlignCenter);
            m_gauge->setFormat(QStringLiteral("%p%"));
            m_gauge->setStyleSheet(QStringLiteral("QProgressBar { color: white; background: #6e6e6e; border: "
                                                  "1px solid #505050; text-align: center; }"
                                                  "QProgressBar::chunk { background: #a0a0a0; }"));
            panel = m_gauge;
        }
        // A label is made for the gauge's place as well and then hidden, so that m_panels holds no
        // null entry.
        auto* label = new StatusPanelWidget<QLabel>(look.width, dfsStatusBar1);
        label->setAlignment(look.alignment | Qt::AlignVCenter);
        // A plain label has no click signal. The event filter catches the mouse release on this
        // one and calls the handler that changes the drive.
        if (i == 0) {
            label->setPixmap(tarnwick::rowPicture(4).pixmap(16, 16));
            label->setCursor(Qt::PointingHandCursor);
            label->installEventFilter(this);
        }
        // The drive picture, the narrow gap and the gauge are left without a sunken border.
        if (i >= 3)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i] = label;
        if (!panel)
            panel = label;
        else
            label->hide();
        // The last panel reaches to the right edge of the bar, as status bars do; the others keep
        // their width and give way only when the window is narrower than the bar.
        if (i == 8)
            // Its count stays readable however narrow the window gets.
            panel->setMinimumWidth(std::max(
                look.width,
                label->fontMetrics().horizontalAdvance(tr("Skipped: %1").arg(QStringLiteral("000"))) + 6));
        else
            panel->setMaximumWidth(look.width);
        // Two entries have no hint and get no tool tip. The others keep theirs on screen for 20
        // seconds.
        if (look.hint) {
            panel->setToolTip(tr(look.hint));
            panel->setToolTipDuration(20000);
        }
        // Only the last panel stretches; it is also the one left without a maximum width above.
        row->addWidget(panel, i == 8 ? 1 : 0);
    }
    // Has to follow the loop, since setPanelText writes into the labels made there.
    setPanelText(StatusPanel::Skipped, tr("Skipped: 0"));
}

// Makes an action, connects it and puts it in the menu. The handler receives the action as its
// sender and runs inside runGuarded. A null handler leaves the action unconnected, and an empty
// key sequence leaves it without a shortcut. The action is returned so that the caller can hide it
// or add tips.
QAction* TForm1::addItem(QMenu* menu, const QString& caption, const QString& name,
                         void (TForm1::*handler)(QObject*), const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    // menuItem looks actions up by this name, which stays the same in every language, unlike the
    // caption.
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // Matched before the focused view sees the key, whichever view has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (handler)
        connect(action, &QAction::triggered, this,
                [this, action, handler] { tarnwick::runGuarded([&] { (this->*handler)(action); }); });
    menu->addAction(action);
    // Belonging to the window as well as the menu keeps the shortcut active while the menu is
    // closed.
    addAction(action);
    return action;
}

// Fills the menu bar. Items that are made invisible still exist under their object names, so
// menuItem finds them and they can be shown later.
void TForm1::buildMenus() {
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = MainMenu1->addMenu(tr("&File"));
    addItem(file, tr("&New Archive"), QStringLiteral("NewArchive1"), &TForm1::NewArchive1Click,
            QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(file, tr("&Open archive"), QStringLiteral("Opennewarchive1"), &TForm1::Opennewarchive1Click);
    file->addSeparator();
    addItem(file, tr("&UnRar Archive"), QStringLiteral("ExtractRARArchive1"),
            &TForm1::ExtractRARArchive1Click);
    file->addSeparator();
    addItem(file, tr("Select All"), QStringLiteral("SelectAll1"), &TForm1::SelectAll1Click,
            QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(file, tr("Invert Selection"), QStringLiteral("InvertSelection1"), &TForm1::InvertSelection1Click);
    file->addSeparator();
    addItem(file, tr("&Exit"), QStringLiteral("Exit1"), &TForm1::Exit1Click);

    QMenu* action = MainMenu1->addMenu(tr("&Action"));
    QAction* add = addItem(action, tr("Add..."), QStringLiteral("AddandUpdateallfiles1"),
                           &TForm1::AddandUpdateallfiles1Click);
    add->setStatusTip(tr("Add all files to archive [update+upgrade]"));
    add->setToolTip(add->statusTip());
    addItem(action, tr("&Extract.."), QStringLiteral("UnZipSelected1"), &TForm1::UnZipSelected1Click);
    addItem(action, tr("E&xtract All..."), QStringLiteral("UnZipAllfiles1"), &TForm1::UnZipAllfiles1Click,
            QKeySequence(Qt::CTRL | Qt::Key_U));
    addItem(action, tr("&Rename file"), QStringLiteral("Renamefile1"), &TForm1::Renamefile1Click);
    // Delete has no modifier, so it works from the archive list only because ListView leaves the
    // key to the shortcuts.
    addItem(action, tr("&Delete..."), QStringLiteral("RemovefilesDEL1"), &TForm1::RemovefilesDEL1Click,
            QKeySequence(Qt::Key_Delete));
    addItem(action, tr("&Test"), QStringLiteral("Testfiles1"), &TForm1::Testfiles1Click,
            QKeySequence(Qt::CTRL | Qt::Key_T));
    addItem(action, tr("Repa&ir"), QStringLiteral("Repair1"), &TForm1::Repair1Click);
    action->addSeparator();
    addItem(action, tr("&Execute"), QStringLiteral("View2"), &TForm1::View2Click)->setVisible(false);
    addItem(action, tr("&Calculate"), QStringLiteral("Calculate2"), &TForm1::Calculate2Click);
    addItem(action, tr("&Make SFX File"), QStringLiteral("EXEFile1"), &TForm1::EXEFile1Click);
    action->addSeparator();
    addItem(action, tr("&Refresh"), QStringLiteral("Refresh1"), nullptr)->setVisible(false);
    addItem(action, tr("&Abort operation"), QStringLiteral("Abortoperation1"), &TForm1::Abortoperation1Click)
        ->setVisible(false);
    addItem(action, tr("&Properties"), QStringLiteral("Infoaboutarchive1"), &TForm1::Infoaboutarchive1Click);

    QMenu* option = MainMenu1->addMenu(tr("&Option"));
    addItem(option, tr("&Enviroment..."), QStringLiteral("Enviroment1"), &TForm1::Enviroment1Click);
    option->addSeparator();
    addItem(option, tr("&Browser Mode"), QStringLiteral("Browser1"), &TForm1::Browser1Click);

    // Filled at run time by the favourites component.
    QMenu* BookMark1 = MainMenu1->addMenu(tr("Fav&orites"));
    BookMark1->setObjectName(QStringLiteral("BookMark1"));
    Bookmarks1 = new tarnwick::TBookmarks(this);
    Bookmarks1->setObjectName(QStringLiteral("Bookmarks1"));
    // With the placeholder path nothing is read at start or written at close.
    Bookmarks1->setRegPath(tarnwick::TDynamicMenuBase::PlaceholderRegPath);
    Bookmarks1->setFileBookmarks(false);
    // The favourites component calls back through plain functions instead of signals, so each is
    // wrapped in runGuarded here, as addItem does for the menu items.
    Bookmarks1->OnClick = [this](QObject* sender, const QString& filename) {
        tarnwick::runGuarded([&] { Bookmarks1Click(sender, filename); });
    };
    // Both strings are references that the handler fills from the current folder; the component
    // reads its new favourite from them when the call returns.
    Bookmarks1->setOnGetBookmark([this](QObject* sender, QString& bookmark, QString& name) {
        tarnwick::runGuarded([&] { Bookmarks1GetBookmark(sender, bookmark, name); });
    });
    // The menu is handed over last, when the path and both callbacks are set.
    Bookmarks1->setBaseMenu(BookMark1);

    QMenu* about = MainMenu1->addMenu(tr("&About"));
    addItem(about, tr("WWW HomePage..."), QStringLiteral("homepa"), &TForm1::homepaClick);
    about->addSeparator();
    addItem(about, tr("&About %1").arg(QString::fromLatin1(tarnwick::kApplicationTitle)),
            QStringLiteral("About2"), &TForm1::About2Click);
    addItem(about, QStringLiteral("zipstat"), QStringLiteral("Getstat"), &TForm1::GetstatClick)
        ->setVisible(false);
    addItem(about, QStringLiteral("unzipstat"), QStringLiteral("unzipstat1"), &TForm1::unzipstat1Click)
        ->setVisible(false);
}

// PopupMenu2 serves the archive view and PopupMenu1 the browser view. Several items, such as the
// ones for selecting all, estimating and archive information, have handlers that just call those
// of the menu bar.
void TForm1::buildPopupMenus() {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    addItem(PopupMenu2, tr("&Select All"), QStringLiteral("SelectAll3"), &TForm1::SelectAll3Click);
    PopupMenu2->addSeparator();
    addItem(PopupMenu2, tr("Extract to FloppyDrive"), QStringLiteral("ToFloppyDriveA1"),
            &TForm1::ToFloppyDriveA1Click);
    addItem(PopupMenu2, tr("&Extract to a specified folder"), QStringLiteral("Custom1"),
            &TForm1::Custom1Click);
    addItem(PopupMenu2, tr("&Test file"), QStringLiteral("Testarchive1"), &TForm1::Testarchive1Click);
    addItem(PopupMenu2, tr("&View file"), QStringLiteral("Viewselectedfile1"),
            &TForm1::Viewselectedfile1Click);
    addItem(PopupMenu2, tr("&Delete files"), QStringLiteral("Removefiles2"), &TForm1::Removefiles2Click);
    addItem(PopupMenu2, tr("&Convert archive to SFX"), QStringLiteral("N7ConvertarchivetoSFX1"),
            &TForm1::N7ConvertarchivetoSFX1Click);
    addItem(PopupMenu2, tr("&Show archive information"), QStringLiteral("ArchiveInfo1"),
            &TForm1::ArchiveInfo1Click);
    PopupMenu2->addSeparator();
    // The object name Removefiles1 belongs to the browser mode item; the one that deletes files is
    // Removefiles2 above. Code that looks items up by name depends on this.
    addItem(PopupMenu2, tr("&Browser Mode"), QStringLiteral("Removefiles1"), &TForm1::Removefiles1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    addItem(PopupMenu1, tr("Select &All"), QStringLiteral("SelectAll2"), &TForm1::SelectAll2Click);
    PopupMenu1->addSeparator();
    addItem(PopupMenu1, tr("&Add files to archive"), QStringLiteral("NewArchive2"),
            &TForm1::NewArchive2Click);
    addItem(PopupMenu1, tr("&View file"), QStringLiteral("Viewfile1"), &TForm1::Viewfile1Click);
    addItem(PopupMenu1, tr("&Repair damaged archive"), QStringLiteral("RepairbrokenArchive1"),
            &TForm1::RepairbrokenArchive1Click);
    addItem(PopupMenu1, tr("&Estimate compression"), QStringLiteral("Calculate1"), &TForm1::Calculate1Click);
    addItem(PopupMenu1, tr("&Create new folder"), QStringLiteral("CreateNewdirectory1"),
            &TForm1::CreateNewdirectory1Click);
    PopupMenu1->addSeparator();
    addItem(PopupMenu1, tr("&Extract from selected archive"), QStringLiteral("Extractfromselectedarchives1"),
            &TForm1::Extractfromselectedarchives1Click);
    addItem(PopupMenu1, tr("&Test selected archive"), QStringLiteral("Testselectedarchives1"),
            &TForm1::Testselectedarchives1Click);
    PopupMenu1->addSeparator();
    QMenu* viewAs = PopupMenu1->addMenu(tr("&View as"));
    addItem(viewAs, tr("&List view"), QStringLiteral("Listview3"), &TForm1::Listview3Click);
    addItem(viewAs, tr("&Details"), QStringLiteral("Details1"), &TForm1::Details1Click);
    addItem(PopupMenu1, tr("&Drive..."), QStringLiteral("Changedirev1"), &TForm1::Changedirev1Click);

    // For a scrolling view the position in this signal is relative to the viewport. Mapping it
    // through the view itself would put the menu too high by the height of the header.
    connect(listview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(listview1->viewport()->mapToGlobal(at)); });
    // The browser view opens its menu itself, so it only needs to be told which one.
    listview2->setPopupMenu(PopupMenu1);
}

void TForm1::buildOutlookBar() {
    const int tools = DCOutBar->addGroup(tr("Tools"));
    const int advanced = DCOutBar->addGroup(tr("Advanced"));
    // The captions are only marked for translation here and go through tr() when the button is
    // added. The order of the table is the order of the buttons within each group.
    const struct {
        int group;
        const char* caption;
        int picture;
    } buttons[] = {
        {tools, QT_TR_NOOP("New file"), 5},         {tools, QT_TR_NOOP("Add"), 1},
        {tools, QT_TR_NOOP("Extract"), 0},          {tools, QT_TR_NOOP("Calculate"), 2},
        {tools, QT_TR_NOOP("View file"), 7},        {tools, QT_TR_NOOP("Abort"), 8},
        {tools, QT_TR_NOOP("Delete"), 3},           {tools, QT_TR_NOOP("Repair"), 4},
        {advanced, QT_TR_NOOP("SFX Extractor"), 6},
    };
    for (const auto& b : buttons)
        DCOutBar->addButton(b.group, tarnwick::barPicture(b.picture), tr(b.caption));
    DCOutBar->openGroup(tools);
    // The group tells which handler gets the button. Its number is captured by value, because the
    // local variable is gone by the time a button is clicked.
    connect(DCOutBar, &tarnwick::OutlookBar::buttonClicked, this,
            [this, tools](int group, QToolButton* button) {
                tarnwick::runGuarded([&] {
                    if (group == tools)
                        DCOutBarVertListView2ButtonClick(button);
                    else
                        DCOutBarVertListView4ButtonClick(button);
                });
            });
}

// Engine handlers can nest when one of them lets further events run. The depth then goes from 1 to
// 2 and back, and closeWhenUnwound is called after each level with the count already lowered. The
// count comes back right only if runGuarded returns normally, so a handler's exception must not
// pass through it.
void TForm1::runEngineHandler(const std::function<void()>& handler) {
    ++m_handlerDepth;
    tarnwick::runGuarded(handler);
    --m_handlerDepth;
    closeWhenUnwound();
}

// Each callback drops the values its handler has no use for and passes the rest on through
// runEngineHandler. The inner lambdas may capture by reference, because the handler is run before
// the callback returns.
void TForm1::bindEngineEvents() {
    XceedZip1->OnGlobalStatus = [this](int64_t lFilesTotal, int64_t lFilesProcessed, int64_t, int64_t,
                                       int64_t, int64_t, int16_t nBytesPercent, int64_t lBytesOutput,
                                       int16_t nCompressionRatio) {
        runEngineHandler([&] {
            throttledGlobalStatus(lFilesTotal, lFilesProcessed, nBytesPercent, lBytesOutput,
                                  nCompressionRatio);
        });
    };
    XceedZip1->OnFileStatus = [this](const QString& sFilename, int64_t, int64_t, int64_t, int16_t, int16_t,
                                     bool) {
        // Without a window the status bar is not seen: a run that waits for another writer says so.
        if (tarnwick::hasNoDisplay() && tarnwick::ZipEngine::isWaitingNotice(sFilename))
            std::fprintf(stderr, "%s\n", sFilename.toLocal8Bit().constData());
        runEngineHandler([&] { throttledFileStatus(sFilename); });
    };
    // Neither the file name nor the reason is passed on; the handler only learns that one more
    // file was skipped.
    XceedZip1->OnSkippingFile = [this](const QString&, int32_t) {
        runEngineHandler([&] { XceedZip1SkippingFile(); });
    };
    XceedZip1->OnProcessCompleted = [this](int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                                           int16_t, int16_t xResult) {
        runEngineHandler([&] { XceedZip1ProcessCompleted(XceedZip1.get(), xResult); });
    };
    // The answer travels back to the engine through the reference: the handler sets bDiskInserted,
    // and the engine reads it after the callback.
    XceedZip1->OnInsertDisk = [this](int32_t lDiskNumber, bool& bDiskInserted) {
        runEngineHandler([&] { XceedZip1InsertDisk(lDiskNumber, bDiskInserted); });
    };
    // xAction is likewise the answer to the engine, and the disk number is not used.
    XceedZip1->OnDiskNotEmpty = [this](int32_t, int32_t& xAction) {
        runEngineHandler([&] { XceedZip1DiskNotEmpty(xAction); });
    };
    // Both the new password and the wish to try again are returned through the references.
    XceedZip1->OnInvalidPassword = [this](const QString& sFilename, QString& sNewPassword, bool& bRetry) {
        runEngineHandler([&] { XceedZip1InvalidPassword(sFilename, sNewPassword, bRetry); });
    };

    // Of the three dates only the last, dtCreated, is used for the listing.
    XceedZip3->OnListingFile = [this](const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                                      int16_t nCompressionRatio, int32_t, uint32_t, int32_t, bool,
                                      const QDateTime&, const QDateTime&, const QDateTime& dtCreated,
                                      int32_t lDiskNumber, const QString&) {
        runEngineHandler([&] {
            XceedZip3ListingFile(sFilename, lSize, lCompressedSize, nCompressionRatio, dtCreated,
                                 lDiskNumber);
        });
    };
    // Of the seven totals only the first and the fourth are passed on, as the number of files and
    // of bytes.
    XceedZip3->OnProcessCompleted = [this](int64_t lFilesTotal, int64_t, int64_t, int64_t lBytesTotal,
                                           int64_t, int64_t, int64_t, int16_t, int16_t xResult) {
        runEngineHandler([&] { XceedZip3ProcessCompleted(lFilesTotal, lBytesTotal, xResult); });
    };
}

// ---- Views ------------------------------------------------------------------------------------

bool TForm1::archiveViewShown() const {
    // buildLayout puts just two pages in the stack, so this and browserViewShown are opposites
    // once the layout is built.
    return views->currentWidget() == listview1;
}
bool TForm1::browserViewShown() const {
    return views->currentWidget() == listview2;
}
void TForm1::showArchiveView() {
    views->setCurrentWidget(listview1);
}
void TForm1::showBrowserView() {
    views->setCurrentWidget(listview2);
}

// Searches all children of the window, where addItem puts its actions. Returns null for an unknown
// name.
QAction* TForm1::menuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

QToolButton* TForm1::outlookButton(const QString& caption) const {
    // The buttons are labelled in the user's language: a caption is found as given or as translated.
    const QString translated = tr(caption.toUtf8().constData());
    // Goes through the groups in order and returns the first match, so of two buttons with the
    // same caption the later one is not found.
    for (int g = 0; g < DCOutBar->groupCount(); ++g)
        for (QToolButton* b : DCOutBar->buttons(g))
            if (b->text() == caption || b->text() == translated)
                return b;
    return nullptr;
}

// ---- Status bar -------------------------------------------------------------------------------

QString TForm1::panelText(int panel) const {
    // The gauge gives its formatted text, such as "40%" for a value of 40 in the usual format. A
    // number outside 0 to 8 gives an empty string.
    if (panel == static_cast<int>(StatusPanel::Gauge))
        return m_gauge->text();
    return panel >= 0 && panel < 9 ? m_panels[panel]->text() : QString();
}

QWidget* TForm1::statusPanel(int panel) const {
    if (panel == static_cast<int>(StatusPanel::Gauge))
        return m_gauge;
    // An unknown panel number gives null, so the caller has to check.
    return panel >= 0 && panel < 9 ? m_panels[panel] : nullptr;
}

void TForm1::setPanelText(int panel, const QString& text) {
    // Text for the gauge or for an unknown panel is dropped without notice; the gauge is changed
    // through setGauge.
    if (panel >= 0 && panel < 9 && panel != static_cast<int>(StatusPanel::Gauge))
        m_panels[panel]->setText(text);
}

int TForm1::gaugeValue() const {
    return m_gauge->value();
}
void TForm1::setGauge(int percent) {
    // Values outside the range are pulled to its ends: 130 shows as 100 and -5 as 0. QProgressBar
    // itself would ignore them and keep the old value.
    m_gauge->setValue(qBound(0, percent, 100));
}
QString TForm1::headerCaption() const {
    return DCOutHeader->caption();
}
QString TForm1::headerRightCaption() const {
    return DCOutHeader->rightCaption();
}
void TForm1::resetGaugeFormat() {
    // The percentage followed by a percent sign, as buildStatusBar sets it; this undoes any other
    // text put in the gauge.
    m_gauge->setFormat(QStringLiteral("%p%"));
}
void TForm1::startOperationClock() {
    // Starting a timer that already runs begins its interval again, so the first tick comes a full
    // second after this call.
    Timer1->start();
}
void TForm1::setHeader(const QString& caption, const QString& rightCaption) {
    DCOutHeader->setCaption(caption);
    DCOutHeader->setRightCaption(rightCaption);
}

// ---- The browser's rows and the settings, for the commands ------------------------------------

QList<tarnwick::BrowserRowInfo> TForm1::browserRows() const {
    // A snapshot in view order: entry i describes row i, including the way up at the top of a
    // folder listing. It does not follow later changes of the view or its selection.
    QList<tarnwick::BrowserRowInfo> rows;
    for (int row = 0; row < browserRowCount(); ++row)
        rows.append(
            {browserRowCaption(row), browserRowPath(row), browserRowIsFolder(row), browserRowSelected(row)});
    return rows;
}

tarnwick::ConfiguredSettings TForm1::settings() const {
    // Taken from the settings dialog at each call and not kept here, so callers should ask again
    // after the dialog was used.
    return tarnwick::configuredSettings(Form10);
}

// ---- Events routed to the handlers --------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The window watches its own events only to look at them and then passes them on. The filter
    // runs before the close is handled, so the place is stored even if the close is then refused.
    // A close that arrives while the window is hidden stores nothing.
    if (watched == this) {
        if (event->type() == QEvent::Close && isVisible())
            savePlacement();
        // Once shown the frame is known: the window is placed again with it, so that its frame
        // too stays inside the screen.
        if (event->type() == QEvent::Show && !m_placedWithFrame) {
            // Set before placing, so that this happens once. Later showings leave the window where
            // the user put it.
            m_placedWithFrame = true;
            // What the frame adds around the window, for example 779 by 518 less 763 by 479, which
            // is 16 by 39. With no frame in either direction the first placing already fits.
            const QSize extra = frameGeometry().size() - size();
            if (extra.width() > 0 || extra.height() > 0)
                placeOnScreen(extra.expandedTo(QSize(0, 0)));
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == listview1 && event->type() == QEvent::KeyPress) {
        // Stays false if the handler fails, and the list then treats the key in its own way. True
        // keeps the key from the list.
        bool used = false;
        tarnwick::runGuarded([&] { used = listview4KeyDown(static_cast<QKeyEvent*>(event)); });
        return used;
    }
    // A press is only observed and still reaches the view, so clicking selects rows as usual. A
    // move can be held back.
    if (watched == listview1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            tarnwick::runGuarded([&] { listview4MouseDown(static_cast<QMouseEvent*>(event)); });
        else if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            // The handler comes first, so that holdsMove answers for the state after this move.
            tarnwick::runGuarded([&] { listview4MouseMove(move); });
            // A held press on an entry: the move belongs to the drag, not to the view's drag-selection.
            return m_entryViewer && m_entryViewer->holdsMove(move->buttons());
        }
        return false;
    }
    if (watched == m_panels[0] && event->type() == QEvent::MouseButtonRelease) {
        // Acts on the release, as a button does, and ends the event there because the label has no
        // further use for it.
        tarnwick::runGuarded([&] { dfsStatusBar1Panels0Click(m_panels[0]); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
