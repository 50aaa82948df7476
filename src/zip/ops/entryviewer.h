#pragma once

// Getting at single archived files without a full extraction: a double-click runs or opens an entry
// with the desktop's default action, "&View file" shows an entry (or, in the browser view, a file of
// the folder shown) in the text editor, and entries dragged out of the archive view land as files
// wherever they are dropped. Each extracts what it needs into the program's scratch folder on the
// changing engine, in the foreground and each entry named exactly, then hands the extracted file on
// through the shell actions (platform/shell.h). Extracted files stay in the scratch folder.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;
class QTreeView;

namespace tarnwick {

class ArchiveModel;
class CommandHost;

// Where an extraction into `folder` (ending with "/") writes the entry `entryName`: below the entry's
// folders when `preservePaths`, else directly in `folder`. Empty for a folder entry and for a name the
// engine refuses to write ("..").
QString extractedEntryPath(const QString& folder, const QString& entryName, bool preservePaths);

// True when the pointer, down at `start` and now at `now`, has moved far enough to start a drag:
// 10 pixels or more along either axis.
bool dragDistanceReached(const QPoint& start, const QPoint& now);

// What a drag of these local files carries: their addresses as text/uri-list, each name byte for byte
// as it is on disk.
std::unique_ptr<QMimeData> fileDragData(const QStringList& files);

class EntryViewer {
public:
    // Carries a drag out: offers the data to the desktop and returns once it is dropped or cancelled.
    using DragRunner = std::function<void(std::unique_ptr<QMimeData> data)>;

    // `host`, the archive view and its model must outlive the viewer. The view keeps a selection of
    // several entries when one of them is pressed, so that they can be dragged together.
    EntryViewer(CommandHost& host, QTreeView& archiveView, ArchiveModel& model);

    // A double-click in the archive view: the first selected entry, run or opened.
    void runSelected();
    // The archive view's "&View file": the first selected entry in the text editor.
    void viewSelected();
    // The browser view's "&View file": its first selected row, when it is no folder, in the text editor.
    void viewBrowserFile();

    // The mouse in the archive view, in its viewport's coordinates. A move with a button held after a
    // press on an entry starts a drag of the selected entries once it reaches the drag distance.
    void mousePressed(const QPoint& at);
    void mouseMoved(const QPoint& at, Qt::MouseButtons buttons);
    // True when the view must leave this move alone: a press on an entry is held, so the move belongs
    // to a drag that may start, not to the view's drag-selection.
    bool holdsMove(Qt::MouseButtons buttons) const;
    // Extracts the selected entries for a drag, each directly into the scratch folder. False when the
    // drag must not go on: the engine is busy (after its message), the scratch folder is missing
    // (after its message), or no file entry is selected.
    bool extractForDrop();

    bool dragInProgress() const { return m_dragging; }
    // Replaces how a drag is carried out; by default a drag from the archive view that offers a move.
    void setDragRunner(DragRunner runner) { m_runDrag = std::move(runner); }

private:
    QStringList selectedEntries() const; // "Path" of the selected rows, in list order
    QString usableScratchFolder() const; // empty when it does not exist as a folder
    void extractInForeground();
    void startDrag();

    CommandHost& m_host;
    QTreeView& m_view;
    ArchiveModel& m_model;
    DragRunner m_runDrag;
    QPoint m_dragStart;          // where the last press in the archive view went down
    bool m_pressOnEntry = false; // that press hit an entry, and no drag has come of it yet
    bool m_dragging = false;     // a drag from the archive view is being carried out
};

} // namespace tarnwick
