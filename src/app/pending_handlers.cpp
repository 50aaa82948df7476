// The main window's handlers of the commands that are not built yet: viewing, running and dragging
// out entries. Each makes the busy test its command makes, where it has one (the shell's busy guards),
// and otherwise does nothing; the comment in it says what the command is to do. Only listview4MouseDown does its whole
// part: it remembers where a drag would start.

#include "app/mainwindow.h"
#include "platform/paths.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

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
