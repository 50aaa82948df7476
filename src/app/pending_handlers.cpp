// The main window's handlers of the commands that are not built yet: self-extractors, the compression
// estimate, archive information and favourites. Each makes the busy test its command makes, where it
// has one (the shell's busy guards), and otherwise does nothing; the comment in it says what the
// command is to do.

#include "app/mainwindow.h"
#include "platform/paths.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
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

// ---- Compression estimate (zip/ops) --------------------------------------------------------------

void TForm1::Calculate2Click(QObject*) {
    // Will test the estimate dialog's own engine (not XceedZip1) and estimate the selected files.
}

void TForm1::Calculate1Click(QObject* Sender) {
    Calculate2Click(Sender);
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

// ---- Favourites (settings/) ----------------------------------------------------------------------

void TForm1::Bookmarks1GetBookmark(QObject*, QString&, QString&) {
    // Will offer the current folder as the favourite to add.
}

void TForm1::Bookmarks1Click(QObject*, const QString&) {
    // Will make the chosen favourite the current folder and fill the browser view.
}
