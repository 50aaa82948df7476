// The main window's handlers of the commands that are not built yet: self-extractors, archive
// information, viewing, running and dragging out entries, and favourites. Each makes
// the busy test its command makes, where it has one (the shell's busy guards), and otherwise does
// nothing; the comment in it says what the command is to do. Only listview4MouseDown does its whole
// part: it remembers where a drag would start.

#include "app/mainwindow.h"
#include "platform/paths.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

// ---- Self-extractors (zip/ops) -------------------------------------------------------------------

void TForm1::EXEFile1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Sfx))
        return;
    // Will show the self-extractor dialog for the open archive.
}

void TForm1::N7ConvertarchivetoSFX1Click(QObject* Sender) {
    EXEFile1Click(Sender);
}

// ---- Archive information (zip) -------------------------------------------------------------------

void TForm1::Infoaboutarchive1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Silent))
        return;
    // Will show the archive information dialog of the open archive.
}

void TForm1::ArchiveInfo1Click(QObject* Sender) {
    Infoaboutarchive1Click(Sender);
}

// ---- Viewing, running and dragging out (zip/ops) -------------------------------------------------

void TForm1::View2Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will extract the selected entry to the temporary folder and open it with its default program.
}

void TForm1::Viewselectedfile1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will extract the selected entry to the temporary folder and show it in the text editor.
}

void TForm1::Viewfile1Click(QObject*) {
    // Will show the file selected in the browser view in the text editor (no busy test).
}

void TForm1::listview4DblClick(QObject* Sender) {
    // Running an entry swallows whatever it raises.
    try {
        View2Click(Sender);
    } catch (...) {
    }
}

void TForm1::listview4MouseDown(QMouseEvent* event) {
    // Remembered for the drag test of the mouse moves.
    m_dragStart = event->position().toPoint();
}

void TForm1::listview4MouseMove(QMouseEvent*) {
    // Will start a drag of the selected entries to the desktop once the pointer moved 10 pixels.
}

void TForm1::DropFileSource1Drop(QObject*, bool& Continue) {
    if (!refusedWhileBusy(BusyGuard::Sfx)) {
        // Will extract the dragged entries into the temporary folder just before the target takes them.
    }
    Continue = true;
}

// ---- Favourites (settings/) ----------------------------------------------------------------------

void TForm1::Bookmarks1GetBookmark(QObject*, QString&, QString&) {
    // Will offer the current folder as the favourite to add.
}

void TForm1::Bookmarks1Click(QObject*, const QString&) {
    // Will make the chosen favourite the current folder and fill the browser view.
}
