#pragma once

// The commands of the browser face: listing the current folder or the drives, Enter and the keys of
// the browser's lists, the two view styles, and the pop-up menu's commands on what the folder list
// shows (a new folder, extracting or testing the ZIP archive selected there). The window forwards
// its handlers here; what belongs to the window (the header, the status bar, the archive view, the
// engines) is reached through the commands' host.

#include <QColor>
#include <QObject>
#include <QString>

class QKeyEvent;
class TForm6;

namespace tarnwick {

class BrowserView;
class CommandHost;

class BrowserCommands : public QObject {
    Q_OBJECT
public:
    // Binds the view's signals to `host` and takes the keys of both list styles before the view
    // does. `unzip` is the "UnZip" dialog the selected archive is extracted through; it may be null
    // (then extracting shows nothing) and be given later with setUnzipDialog. `host` and `view` must
    // outlive the commands.
    BrowserCommands(CommandHost& host, BrowserView& view, TForm6* unzip);
    ~BrowserCommands() override;

    void setUnzipDialog(TForm6* unzip) { m_unzip = unzip; }

    // ---- Lists and keys -----------------------------------------------------------------------
    // "&Browser" and F5: the current folder, in the browser view (a running listing into the
    // archive view stops).
    void browse();
    // The open archive is closed and the current folder listed.
    void closeArchiveAndBrowse();
    // "&Drive...", F2 and a click on the status bar's first panel: the drives; the visible face,
    // the header and the summary stay as they were.
    void listDrives();
    // A character typed in the lists: Enter enters the selection.
    void keyPress(QChar key);
    // Enter and a double-click: enters the selected drives in the drive list, else opens the first
    // selected row.
    void enterSelection();
    // A key going down in the lists: F2, F3 (the first selected row in the text editor) and F5.
    void keyDown(int key);
    // The font colour of a row: the archive colour for an archive while the detailed style is on,
    // else none (the view's own).
    QColor rowColour(int row) const;
    // "&List view" and "&Details".
    void showListStyle();
    void showDetailsStyle();

    // ---- The pop-up menu's commands on the folder list ----------------------------------------
    // "&Create new folder": asks for a name, makes it, and lists the folder again.
    void createFolder();
    // "&Extract from selected archive" and "&Test selected archive": the first selected row, when
    // it is a ZIP archive, is the current archive for as long as the command runs.
    void extractSelectedArchive();
    void testSelectedArchive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindView();
    bool keyPressed(QKeyEvent* event); // true when the key was used up
    QString selectedZipArchive() const;

    CommandHost& m_host;
    BrowserView& m_view;
    TForm6* m_unzip = nullptr;
};

} // namespace tarnwick
