#pragma once

// What a command may ask of the main window. The commands of each subsystem (archive commands, the
// browser's actions, the archive view's listing, the RAR workflow) live in their subsystem's folder
// and reach the window only through this interface; the window implements it and owns layout, menus
// and wiring.

#include "settings/configuredsettings.h"
#include "zip/engine/zipengine.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace tarnwick {

// The panels of the status bar, left to right, by their place in it.
enum class StatusPanel : int {
    Drive = 0,       // "Change drive in Browser mode."
    Spacer = 1,      // a narrow gap
    Gauge = 2,       // the progress meter, which holds no text
    Ratio = 3,       // compression ratio of the running operation
    Files = 4,       // files total/done
    Bytes = 5,       // size written, in Kb
    CurrentFile = 6, // the file being worked on, or what the operation is doing
    Time = 7,        // time the operation has run
    Skipped = 8,     // files skipped during the operation
};

// The guards a command passes before it starts: each refuses while the changing engine works, with
// its own message.
enum class BusyGuard {
    Drop,            // "Not Allowed": "Some operation running..."
    OpenArchive,     // "Not Allowed": "Some operation Running..."
    Delete,          // "Not Allowed": "Some operation running..."
    Test,            // "Not Allowed": "Some operations running..."
    BrowserOpen,     // "Not Allowed": "Some operations running..."
    AddOrRun,        // "Not Allowed": "Some operation of Tarnwick Running..."
    Sfx,             // plain box: "Some operation working..."
    SelectedArchive, // plain box: "Tarnwick working at this time"
    Silent,          // nothing happens, without a message
};

// What the browser view lists: a folder, or the machine's drives.
enum class ListKind { FolderList, DriveList };

// One row of the browser view, as the commands that add or extract the browser's selection see it.
struct BrowserRowInfo {
    QString caption; // the name shown; a drive row's caption is a full path
    QString path;    // the current folder joined with the caption (a drive row: the caption)
    bool folder = false;
    bool selected = false;
};

class CommandHost {
public:
    virtual ~CommandHost() = default;

    // The window, as the parent of the commands' dialogs.
    virtual QWidget* hostWindow() = 0;

    // The archive the archive view shows (full path; empty: none open).
    virtual QString currentArchive() const = 0;
    virtual void setCurrentArchive(const QString& path) = 0;

    // The engine that changes and extracts archives, and the one that lists into the archive view.
    virtual ZipEngine& changer() = 0;
    virtual ZipEngine& lister() = 0;

    // The status bar, the progress meter and the clock of the running operation.
    virtual QString panelText(StatusPanel panel) const = 0;
    virtual void setPanelText(StatusPanel panel, const QString& text) = 0;
    virtual int gaugeValue() const = 0;
    virtual void setGauge(int percent) = 0;
    // The meter shows its percentage again (a cancelled start may leave another text in it).
    virtual void resetGaugeFormat() = 0;
    virtual void startOperationClock() = 0;
    // The caption over the views, left and right.
    virtual void setHeader(const QString& caption, const QString& rightCaption) = 0;

    // True (after the guard's message) when the changing engine is busy and the command must do
    // nothing else.
    virtual bool refusedWhileBusy(BusyGuard guard) = 0;
    // Runs an engine call in the foreground; a close of the window requested meanwhile aborts the
    // engines and closes the window once the call returned.
    virtual int16_t runInForeground(const std::function<int16_t()>& operation) = 0;

    // Starts an operation of the changing engine with `start` and hands its completion to `then`
    // (see the window's startWithCompletion).
    virtual int16_t startWithCompletion(const std::function<int16_t()>& start,
                                        std::function<void(int16_t xResult)> then) = 0;
    // The default end of an operation: nothing on success, else its failure.
    virtual void reportCompletion(int16_t xResult) = 0;
    // The end of a Compress: the open archive is listed again on success.
    virtual void compressCompleted(int16_t xResult) = 0;

    // The two views, and the hand-overs between the commands of different subsystems.
    virtual bool archiveViewShown() const = 0;
    virtual bool browserViewShown() const = 0;
    virtual void showArchiveView() = 0;
    virtual void showBrowserView() = 0;
    virtual void listCurrentArchive() = 0; // the archive view lists the open archive
    // The same, for an archive being opened (Enter in the browser): a failure to read it is shown.
    virtual void openCurrentArchive() = 0;
    virtual void showBrowser() = 0;                              // "&Browser": the browser view, listed again
    virtual void extractRarFromBrowser(const QString& path) = 0; // the browser's Enter on a RAR file
    virtual void testCurrentArchive() = 0;                       // "&Test" on the current archive

    // The browser view's rows in list order, and what it lists.
    virtual QList<BrowserRowInfo> browserRows() const = 0;
    virtual ListKind browserListKind() const = 0;

    // The settings: a snapshot of the Configure dialog, and its copying into the changing engine.
    virtual ConfiguredSettings settings() const = 0;
    virtual void applyZipSettings() = 0;   // before compressing
    virtual void applyUnzipSettings() = 0; // before extracting, testing or deleting

    // The program's scratch folder (ends with "/"; empty when none could be made).
    virtual QString temporaryFolder() const = 0;
    // The folder of the program's own file, where its companion files lie (no trailing "/").
    virtual QString programFolder() const = 0;
};

} // namespace tarnwick
