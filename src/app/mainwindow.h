#pragma once

#include "app/statusthrottle.h"
#include "host/commandhost.h"
#include "rar/rarworkflow.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/archivecommands.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QProgressBar;
class QShowEvent;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeView;

struct RARHeaderData;

namespace tarnwick {
class ArchiveListing;
class ArchiveModel;
class BrowserCommands;
class BrowserView;
class EntryViewer;
class TRAR;
class OutHeader;
class OutlookBar;
class TBookmarks;
} // namespace tarnwick

class TForm2;
class TForm3;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm12;

using tarnwick::StatusPanel;

namespace tarnwick {
// `frame` shrunk to fit `available` where it is larger, then moved the least that puts it inside.
QRect fitIntoAvailable(QRect frame, const QRect& available);
} // namespace tarnwick

// The main window: the one window through which the user reaches every command. It implements the
// commands' host (host/commandhost.h); the commands themselves live in their subsystem's folder, and
// each handler here forwards to its command.
class TForm1 : public QMainWindow, public tarnwick::CommandHost {
    Q_OBJECT
public:
    using ListKind = tarnwick::ListKind;
    using BusyGuard = tarnwick::BusyGuard;

    // `arguments`: the program's arguments without the program name.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Shared state -------------------------------------------------------------------------
    QString CurrentArchive; // full path of the archive the archive view shows; empty: none open
    ListKind BrowserListKind = ListKind::FolderList;
    qint8 ElapsedSeconds = 0;
    qint8 ElapsedMinutes = 0;
    qint32 SkippedCount = 0;

    // ---- Components ---------------------------------------------------------------------------
    std::unique_ptr<tarnwick::ZipEngine> XceedZip1; // changing and extracting
    std::unique_ptr<tarnwick::ZipEngine> XceedZip3; // listing into the archive view
    QTreeView* listview1 = nullptr;                 // the archive view
    tarnwick::BrowserView* listview2 = nullptr;     // the browser view
    QStackedWidget* views = nullptr;                // holds both views; exactly one is visible
    tarnwick::ArchiveModel* archiveModel = nullptr;
    tarnwick::OutHeader* DCOutHeader = nullptr;
    tarnwick::OutlookBar* DCOutBar = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* dfsStatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // the browser view's pop-up menu
    QMenu* PopupMenu2 = nullptr; // the archive view's pop-up menu
    // The favourites of the "Fav&orites" menu (browser/historylist.h), made with the menus. Its
    // registry path is the placeholder: the favourites last until the program ends.
    tarnwick::TBookmarks* Bookmarks1 = nullptr;
    // The dialogs, each created once by createDialogs() and kept until the window goes.
    TForm2* Form2 = nullptr;        // "Add files"
    TForm3* Form3 = nullptr;        // "Delete files"
    TForm7* Form7 = nullptr;        // "SFX Extractor "
    TForm10* Form10 = nullptr;      // "Configure"
    TForm9* Form9 = nullptr;        // "Calculate size of archive"
    TForm12* Form12 = nullptr;      // "Archive information"
    TForm8* Form8 = nullptr;        // "Renaming..."
    TForm5* Form5 = nullptr;        // "About"
    TForm6* Form6 = nullptr;        // "UnZip"
    tarnwick::TRAR* RAR1 = nullptr; // the RAR adapter, owned by the RAR workflow

    // Creates the dialogs in the program's start-up order, owned by this window. The program calls
    // it right after constructing the window; tests that need the dialogs call it too.
    void createDialogs();

    // ---- Views --------------------------------------------------------------------------------
    bool archiveViewShown() const override;
    bool browserViewShown() const override;
    void showArchiveView() override;
    void showBrowserView() override;
    // The menu or pop-up item of a handler, by the handler's name without "Click" ("NewArchive1").
    QAction* menuItem(const QString& name) const;
    // The outlook-bar button with this caption, given in English or in the user's language.
    QToolButton* outlookButton(const QString& caption) const;
    // The commands that view, run and drag out entries (tests replace how a drag is carried out).
    tarnwick::EntryViewer& entryViewer() { return *m_entryViewer; }

    // ---- The browser's rows and selection (app/browserhandlers.cpp) ---------------------------
    // Rows in list order. A row's path is the current folder joined with its caption (no doubled
    // "/" at the root); a drive row's caption is already a full path.
    int browserRowCount() const;
    QString browserRowCaption(int row) const;
    QString browserRowPath(int row) const;
    bool browserRowIsFolder(int row) const; // the row's "Size" text is "Folder"
    bool browserRowSelected(int row) const;
    QList<int> browserSelectedRows() const; // in list order
    int browserFirstSelectedRow() const;    // -1 when none is selected
    QStringList browserSelectedCaptions() const;
    QStringList browserSelectedPaths() const;

    // ---- Status bar ---------------------------------------------------------------------------
    QString panelText(int panel) const;
    QWidget* statusPanel(int panel) const;
    void setPanelText(int panel, const QString& text);
    QString panelText(StatusPanel panel) const override { return panelText(static_cast<int>(panel)); }
    QWidget* statusPanel(StatusPanel panel) const { return statusPanel(static_cast<int>(panel)); }
    void setPanelText(StatusPanel panel, const QString& text) override {
        setPanelText(static_cast<int>(panel), text);
    }
    int gaugeValue() const override;
    void setGauge(int percent) override;
    QString headerCaption() const;
    QString headerRightCaption() const;

    // ---- Start-up and ending ------------------------------------------------------------------
    // The folder of the program's own file, where libunrar.so and the self-extractor modules are
    // looked for.
    QString programFolder() const override { return m_programFolder; }
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    // The full path of the program's own file, written into the file-type associations.
    QString programPath() const { return m_programPath; }
    // The scratch folder found at start-up (ends with "/"; empty when none could be made).
    QString temporaryFolder() const override { return m_temporaryFolder; }
    void setProgramPath(const QString& path) { m_programPath = path; }
    // The exit status the program ends with after a "-ADD" or "-EXT" run: 0 on success, else 1.
    int exitStatus() const { return m_exitStatus; }
    // True once the show handler has run (the command line has been obeyed).
    bool startupDone() const { return m_startupDone; }
    // True once the program has been told to end (the message loop stops after the handler).
    bool terminateRequested() const { return m_terminateRequested; }

    // Runs `operation`, an engine call in the foreground (BackgroundProcessing False). A close of the
    // window requested meanwhile aborts the engines and closes the window once the call returned.
    int16_t runInForeground(const std::function<int16_t()>& operation) override;

    // ---- Busy guards --------------------------------------------------------------------------
    // True (after the guard's message) when XceedZip1 is busy and the command must do nothing else.
    bool refusedWhileBusy(BusyGuard guard) override;

    // ---- The rest of the commands' host ---------------------------------------------------------
    QWidget* hostWindow() override { return this; }
    QString currentArchive() const override { return CurrentArchive; }
    void setCurrentArchive(const QString& path) override { CurrentArchive = path; }
    tarnwick::ZipEngine& changer() override { return *XceedZip1; }
    tarnwick::ZipEngine& lister() override { return *XceedZip3; }
    void resetGaugeFormat() override;
    void startOperationClock() override;
    void setHeader(const QString& caption, const QString& rightCaption) override;
    void listCurrentArchive() override { ListCurrentArchive(); }
    void openCurrentArchive() override;
    void showBrowser() override { Browser1Click(nullptr); }
    void extractRarFromBrowser(const QString& path) override { startRarFromBrowser(path); }
    void testCurrentArchive() override { Testfiles1Click(nullptr); }
    QList<tarnwick::BrowserRowInfo> browserRows() const override;
    ListKind browserListKind() const override { return BrowserListKind; }
    tarnwick::ConfiguredSettings settings() const override;
    void applyZipSettings() override { GetstatClick(nullptr); }
    void applyUnzipSettings() override { unzipstat1Click(nullptr); }

signals:
    // The program is told to end with this exit status; the message loop stops after the handler.
    void terminate(int exitStatus);

public:
    // ---- Start-up and shell (app/) ------------------------------------------------------------
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Abortoperation1Click(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void About2Click(QObject* Sender);
    void homepaClick(QObject* Sender);
    void DCOutBarVertListView2ButtonClick(QObject* Sender);
    void DCOutBarVertListView4ButtonClick(QObject* Sender);
    void HandleDroppedFiles(const QStringList& files);

    // ---- Archive view (zip/archivelisting.cpp; forwarders in app/listinghandlers.cpp) ---------
    void ListCurrentArchive();
    void Opennewarchive1Click(QObject* Sender);
    void XceedZip3ListingFile(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                              int16_t nCompressionRatio, const QDateTime& dtCreated, int32_t lDiskNumber);
    // xResult is the listing's result code (a failure is shown in a message box).
    void XceedZip3ProcessCompleted(int64_t lFilesTotal, int64_t lBytesTotal, int16_t xResult = 0);
    void listview1ColumnClick(int column);
    bool listview4KeyDown(QKeyEvent* event); // true when the key was used up
    // The font colour of an archive-view row: dark blue for a ZIP or RAR entry, else none (the
    // view's own). The model answers the same for every cell of the row.
    QColor listview4DrawItem(int row) const;
    // On whichever view is shown (app/listinghandlers.cpp).
    void SelectAll1Click(QObject* Sender);
    void SelectAll2Click(QObject* Sender);
    void SelectAll3Click(QObject* Sender);
    void InvertSelection1Click(QObject* Sender);

    // ---- Progress and completion (app/progress.cpp) -------------------------------------------
    // Starts an operation of XceedZip1 with `start` (the engine call, returning its code) and hands
    // the operation's completion to `then`, which runs with the result once the status bar is back
    // at rest. A call refused at once (busy) has no completion: `then` is dropped, and the operation
    // already running keeps its own. An operation started without a continuation, or with an empty
    // one, ends with reportCompletion.
    int16_t startWithCompletion(const std::function<int16_t()>& start,
                                std::function<void(int16_t xResult)> then) override;
    // What the end of an operation tells by default: nothing on success, else its failure; a failure
    // with the browser view shown closes the open archive.
    void reportCompletion(int16_t xResult) override;
    // The end of a Compress of the window's commands: the open archive is listed again on success.
    void compressCompleted(int16_t xResult) override;
    void XceedZip1GlobalStatus(int64_t lFilesTotal, int64_t lFilesProcessed, int16_t nBytesPercent,
                               int64_t lBytesOutput, int16_t nCompressionRatio);
    void XceedZip1FileStatus(const QString& sFilename);
    // The engine's status events reach the two handlers above through these, at most ten times a
    // second each (the last one always).
    void throttledGlobalStatus(int64_t lFilesTotal, int64_t lFilesProcessed, int16_t nBytesPercent,
                               int64_t lBytesOutput, int16_t nCompressionRatio);
    void throttledFileStatus(const QString& sFilename);
    void XceedZip1SkippingFile();
    void XceedZip1ProcessCompleted(tarnwick::ZipEngine* Sender, int16_t xResult);
    void XceedZip1InsertDisk(int32_t lDiskNumber, bool& bDiskInserted);
    void XceedZip1DiskNotEmpty(int32_t& xAction);
    void XceedZip1InvalidPassword(const QString& sFilename, QString& sNewPassword, bool& bRetry);

    // ---- Archive commands (forwarders in app/archivehandlers.cpp) ------------------------------
    // Each forwards to tarnwick::ArchiveCommands (zip/ops/archivecommands.h), defined in the file named.
    // Creating and adding (zip/ops/create.cpp)
    void NewArchive1Click(QObject* Sender);
    void AddandUpdateallfiles1Click(QObject* Sender);
    void NewArchive2Click(QObject* Sender);
    // Extracting (zip/ops/extract.cpp)
    void UnZipSelected1Click(QObject* Sender);
    void UnZipAllfiles1Click(QObject* Sender);
    void ToFloppyDriveA1Click(QObject* Sender);
    void Custom1Click(QObject* Sender);
    // Deleting (zip/ops/delete.cpp)
    void RemovefilesDEL1Click(QObject* Sender);
    void Removefiles2Click(QObject* Sender);
    // Testing and repairing (zip/ops/testrepair.cpp)
    void Testfiles1Click(QObject* Sender);
    void Testarchive1Click(QObject* Sender);
    void Repair1Click(QObject* Sender);
    void RepairbrokenArchive1Click(QObject* Sender);
    // Renaming (zip/ops/rename.cpp)
    void Renamefile1Click(QObject* Sender);

    // ---- Archive information (forwarders in app/infohandlers.cpp; zip/ops/archiveinfo.cpp) -----
    void Infoaboutarchive1Click(QObject* Sender);
    void ArchiveInfo1Click(QObject* Sender);

    // ---- Self-extractor (forwarders in app/sfxhandlers.cpp, to zip/ops/sfxcommand.h) ----------
    void EXEFile1Click(QObject* Sender);
    void N7ConvertarchivetoSFX1Click(QObject* Sender);

    // ---- Compression estimate (forwarders in app/estimatehandlers.cpp) ------------------------
    // Calculate2Click forwards to tarnwick::estimateSelection (zip/ops/estimate.h) with Form9;
    // Calculate1Click only calls it.
    void Calculate2Click(QObject* Sender);
    void Calculate1Click(QObject* Sender);

    // ---- Viewing, running and dragging out (forwarders in app/viewhandlers.cpp) --------------
    // Each forwards to tarnwick::EntryViewer (zip/ops/entryviewer.h).
    void View2Click(QObject* Sender);             // run or open the selected entry
    void Viewselectedfile1Click(QObject* Sender); // the selected entry in the text editor
    void Viewfile1Click(QObject* Sender);         // the browser's selected file in the text editor
    void listview4DblClick(QObject* Sender);
    void listview4MouseDown(QMouseEvent* event);
    void listview4MouseMove(QMouseEvent* event);
    // Extracts the dragged entries; Continue False when the drag must not go on.
    void DropFileSource1Drop(QObject* Sender, bool& Continue);

    // ---- Browser (app/browserhandlers.cpp, forwarding to browser/browsercommands.h) -----------
    void Browser1Click(QObject* Sender);
    void Removefiles1Click(QObject* Sender);
    void dfsStatusBar1Panels0Click(QObject* Sender);
    void Changedirev1Click(QObject* Sender);
    void listview3KeyPress(QChar Key);
    void listview3DblClick(QObject* Sender);
    void listview3KeyDown(int Key);
    QColor listview3DrawItem(int row) const;
    void Listview3Click(QObject* Sender);
    void Details1Click(QObject* Sender);
    // Creating a folder, extracting and testing the selected archives
    void CreateNewdirectory1Click(QObject* Sender);
    void Extractfromselectedarchives1Click(QObject* Sender);
    void Testselectedarchives1Click(QObject* Sender);

    // ---- RAR (app/rarhandlers.cpp; the workflow in rar/rarworkflow.cpp) ----------------------
    void ExtractRARArchive1Click(QObject* Sender);
    // The events of the RAR adapter (tarnwick::TRAR), with its parameters.
    void RAR1Extracting(tarnwick::TRAR* Sender, const RARHeaderData& eFile);
    int RAR1ProcessData(tarnwick::TRAR* Sender, const unsigned char* Addr, int BlockSize, qint64 Position);
    void RAR1Extract(tarnwick::TRAR* Sender, const RARHeaderData& eFile, bool Result);
    void RAR1Error(tarnwick::TRAR* Sender, int Error);
    int RAR1VolumeChange(tarnwick::TRAR* Sender, const QString& ArcName, int Mode);
    // The hand-overs of the other RAR entry points. Each sets the adapter's archive, then asks for
    // the target folder and extracts the whole archive into it.
    // The browser's Enter on a RAR file: the browser has made its busy test; no library check.
    void startRarFromBrowser(const QString& path);
    // A ".RAR" path on the command line, after the start-up's library check.
    void startRarFromCommandLine(const QString& path);
    // A single dropped ".RAR" file: a list pass first, then the extraction; no library check.
    void startRarFromDrop(const QString& path);

    // ---- Settings (app/settingshandlers.cpp) --------------------------------------------------
    void Enviroment1Click(QObject* Sender);
    void GetstatClick(QObject* Sender);
    void unzipstat1Click(QObject* Sender);

    // ---- Favourites (app/favouritehandlers.cpp, forwarding to browser/favouritecommands.h) -----
    void Bookmarks1GetBookmark(QObject* Sender, QString& Bookmark, QString& Name);
    void Bookmarks1Click(QObject* Sender, const QString& Filename);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first start: 763 by 479 where the screen has room, else as large as it has, centred; later
    // starts: the size and place of the last close, moved and shrunk into the screen it lands on
    // (the primary one when that screen has gone). Always inside the screen's available geometry.
    // `frameExtra`: what the window's frame adds to its size, once known.
    void placeOnScreen(const QSize& frameExtra = QSize(0, 0));
    void savePlacement() const;
    void buildLayout();
    void buildStatusBar();
    // Widens the archive view's number columns to the largest value of the rows `first` to `last`.
    void fitArchiveColumns(int first, int last);
    void buildMenus();
    void buildPopupMenus();
    void buildOutlookBar();
    void bindEngineEvents();
    QAction* addItem(QMenu* menu, const QString& caption, const QString& name,
                     void (TForm1::*handler)(QObject*), const QKeySequence& shortcut = {});
    void obeyCommandLine();
    void runCommandLineOperation(bool compress);
    void requestTerminate(int exitStatus);
    void runEngineHandler(const std::function<void()>& handler);
    void closeWhenUnwound();
    bool waitForRunningOperation();

    QStringList m_arguments;
    QString m_programFolder;
    QString m_programPath;
    bool m_shown = false;
    bool m_placedWithFrame = false;
    bool m_startupDone = false;
    bool m_terminateRequested = false;
    bool m_closeRequested = false;
    bool m_closing = false;
    int m_foregroundDepth = 0;
    int m_handlerDepth = 0; // engine event handlers running below the current code
    int m_exitStatus = 0;
    QString m_temporaryFolder;
    QLabel* m_panels[9] = {};
    // The continuation of the operation of XceedZip1 now running (startWithCompletion).
    std::function<void(int16_t xResult)> m_pendingCompletion;
    QProgressBar* m_gauge = nullptr;
    tarnwick::StatusThrottle m_globalStatusShown;
    tarnwick::StatusThrottle m_fileStatusShown;
    // The archive view's commands, on listview1 and archiveModel.
    std::unique_ptr<tarnwick::ArchiveListing> m_archiveListing;
    // The RAR workflow, made by createDialogs or the first RAR handler (app/dialogs.cpp); making it
    // sets RAR1 to its adapter.
    tarnwick::RarWorkflow& rarWorkflow();
    std::unique_ptr<tarnwick::RarWorkflow> m_rarWorkflow;
    // The archive commands, created by createDialogs() with the archive view and the dialogs.
    std::unique_ptr<tarnwick::ArchiveCommands> m_archiveCommands;
    // The browser face's commands, bound to listview2 where it is made.
    std::unique_ptr<tarnwick::BrowserCommands> m_browserCommands;
    // Viewing, running and dragging out entries, on listview1 and archiveModel.
    std::unique_ptr<tarnwick::EntryViewer> m_entryViewer;
};
