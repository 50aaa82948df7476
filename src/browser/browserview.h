#pragma once

// The browser face of the main window: the entries of the current folder, or the drives, in a
// detailed list (the start-up style) or a plain list of names. The current folder is the process's
// working directory; the browser keeps none of its own. What belongs to the window around it
// (opening an archive, the busy test, the header and the status bar) is reached through signals and
// the hooks below.

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace tarnwick {

class FolderListModel;

class BrowserView : public QWidget {
    Q_OBJECT
public:
    enum class ListKind { FolderList, DriveList };
    enum class ViewStyle { Details, List };
    Q_ENUM(ListKind)
    Q_ENUM(ViewStyle)

    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // ---- What the commands do -----------------------------------------------------------------
    // Lists the current folder (emits folderListFilling first, then summaryChanged and
    // headerCaptionsChanged) and takes the keyboard focus.
    void fillFolderList();
    // Lists the drives; the header and the summary stay as they were.
    void fillDriveList();
    // Enter, and a double-click: enters the selected drives, or opens the first selected row.
    void enterSelection();
    // Backspace and Alt+Up: the folder list of the current folder's parent (the root lists itself
    // again); nothing while the drives are listed.
    void enterParentFolder();
    // A key going down: F2 drive list, F3 the first selected row in the text editor, F5 the folder
    // list. True when the key was one of these.
    bool keyDown(int key);
    // "&List view" and "&Details".
    void showListStyle();
    void showDetailsStyle();

    // ---- State --------------------------------------------------------------------------------
    ListKind listKind() const { return m_listKind; }
    ViewStyle viewStyle() const { return m_viewStyle; }
    // The process's working directory, without a trailing "/" except at the root.
    static QString currentFolder();
    // The last texts given to the header and to status-bar panel 6.
    QString headerCaption() const { return m_headerCaption; }
    QString rightCaption() const { return m_rightCaption; }
    QString summaryText() const { return m_summaryText; }

    // ---- Rows and selection -------------------------------------------------------------------
    int rowCount() const;
    QString rowCaption(int row) const;
    bool isFolderRow(int row) const; // the row lists a folder (its "Size" text is "Folder")
    // The full path of a row: the current folder joined with the caption (no doubled "/" at the
    // root); a drive row's caption is already a full path.
    QString rowPath(int row) const;
    QList<int> selectedRows() const; // in list order
    int firstSelectedRow() const;    // -1 when none is selected
    QStringList selectedCaptions() const;
    QStringList selectedPaths() const;
    void selectRows(const QList<int>& rows); // replaces the selection
    void selectAll();
    void invertSelection();

    FolderListModel* model() const { return m_model; }
    QTreeView* detailsView() const { return m_details; }
    QListView* listView() const { return m_list; }
    QAbstractItemView* currentView() const;

    // ---- Hooks for the window around it -------------------------------------------------------
    // The pop-up menu shown on a right click in either style (not owned).
    void setPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    // Asked before an archive is opened or extracted: true when the engine is busy and the command
    // must stop (the window shows its "Not Allowed" box). Unset: never busy.
    void setBusyRefusal(std::function<bool()> refused) { m_busyRefused = std::move(refused); }
    // How a file that is no archive is opened, and how F3 starts the text editor; by default the
    // desktop's default application and text editor, through the shell actions in force.
    void setShellOpener(std::function<void(const QString& path)> open) { m_shellOpen = std::move(open); }
    void setTextEditorStarter(std::function<void(const QString& path)> start) { m_editor = std::move(start); }

signals:
    // At the start of every folder fill: the window stops a running listing into the archive view,
    // sets the gauge to its percent style and shows this view in place of the archive view.
    void folderListFilling();
    // The header's left caption (the current folder and one blank) and its right caption.
    void headerCaptionsChanged(const QString& caption, const QString& rightCaption);
    // Status-bar panel 6: " 3 Folders and 12 kB in files ".
    void summaryChanged(const QString& text);
    void listKindChanged(tarnwick::BrowserView::ListKind kind);
    // Enter on any file: it becomes the current archive, whatever its type.
    void currentArchiveChosen(const QString& path);
    // Enter on a ZIP archive (engine not busy): list it into the archive view. The name behind the
    // first point says whether a file is an archive ("ZIP" or "RAR"), its content which kind.
    void openArchiveRequested(const QString& path);
    // Enter on a RAR archive (engine not busy): extract it.
    void extractRarRequested(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupDetails();
    // Widens the columns but "Name" to their widest text (a name too long ends in "...", with the
    // whole name as its tool tip); never narrower than their own widths.
    void fitColumns();
    void setupList();
    void setupView(QAbstractItemView* view);
    void setListKind(ListKind kind);
    void enterDrives();
    void enterFolder(const QString& name);
    void openFile(int row);
    void startEditor();
    bool busy() const;

    FolderListModel* m_model = nullptr;
    QStackedWidget* m_stack = nullptr;
    QTreeView* m_details = nullptr;
    QListView* m_list = nullptr;
    QMenu* m_popupMenu = nullptr;
    ListKind m_listKind = ListKind::FolderList;
    ViewStyle m_viewStyle = ViewStyle::Details;
    QString m_headerCaption;
    QString m_rightCaption;
    QString m_summaryText;
    QString m_lastFolder; // only to find a way back when the working directory was removed
    std::function<bool()> m_busyRefused;
    std::function<void(const QString&)> m_shellOpen;
    std::function<void(const QString&)> m_editor;
};

} // namespace tarnwick
