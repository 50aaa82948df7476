// Handlers of the main window whose subsystems are still to come. Each makes the busy test its
// command makes (the shell's busy guards) and otherwise does nothing yet; the comment says what it
// will do. When a subsystem arrives it moves its handlers into its own folder and deletes them here.

#include "app/mainwindow.h"
#include "platform/paths.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

// ---- Dropped files --------------------------------------------------------------------------------

void TForm1::HandleDroppedFiles(const QStringList&) {
    if (refusedWhileBusy(BusyGuard::Drop))
        return;
    // Will add the dropped files to the open archive, open a dropped ZIP or extract a dropped RAR.
}

// ---- Creating archives and adding files (zip/ops) ------------------------------------------------

void TForm1::NewArchive1Click(QObject* Sender) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will forget the open archive, ask for the new archive's name and go on as "Add...".
    Q_UNUSED(Sender);
}

void TForm1::AddandUpdateallfiles1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will apply the zip settings, show the add-files dialog and start the Compress.
}

void TForm1::NewArchive2Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will add the files selected in the browser view to an archive.
}

// ---- Extracting (zip/ops) ------------------------------------------------------------------------

void TForm1::UnZipSelected1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Silent))
        return;
    // Will apply the unzip settings, queue the selected entries and show the UnZip dialog.
}

void TForm1::UnZipAllfiles1Click(QObject*) {
    // Will apply the unzip settings, queue every entry and show the UnZip dialog (no busy test).
}

void TForm1::ToFloppyDriveA1Click(QObject*) {
    // Will extract the selected entries to the first removable drive (no busy test).
}

void TForm1::Custom1Click(QObject* Sender) {
    UnZipSelected1Click(Sender);
}

// ---- Deleting (zip/ops) --------------------------------------------------------------------------

void TForm1::RemovefilesDEL1Click(QObject*) {
    // In the browser view the command does nothing at all, busy or not.
    if (browserViewShown())
        return;
    if (refusedWhileBusy(BusyGuard::Delete))
        return;
    // Will confirm and remove the selected entries, then list the archive again.
}

void TForm1::Removefiles2Click(QObject* Sender) {
    RemovefilesDEL1Click(Sender);
}

// ---- Testing and repairing (zip/ops) -------------------------------------------------------------

void TForm1::Testfiles1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Test))
        return;
    // Will test every entry of the open archive in the background.
}

void TForm1::Testarchive1Click(QObject* Sender) {
    Testfiles1Click(Sender);
}

void TForm1::Repair1Click(QObject*) {
    // Will write a repaired copy of the open archive (no busy test).
}

void TForm1::RepairbrokenArchive1Click(QObject*) {
    // Will write a repaired copy of the archive selected in the browser view (no busy test).
}

// ---- Renaming (zip/ops) --------------------------------------------------------------------------

void TForm1::Renamefile1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Silent))
        return;
    // Will ask for a new name and store the selected entry under it.
}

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

// ---- Browser (browser/) --------------------------------------------------------------------------

void TForm1::Browser1Click(QObject*) {
    // A listing into the archive view stops when the browser takes over.
    if (XceedZip3->BusyIndicator() != 0)
        XceedZip3->Abort = true;
    showBrowserView();
    // Will fill the browser view with the current folder and its summary.
}

void TForm1::Removefiles1Click(QObject* Sender) {
    CurrentArchive.clear();
    Browser1Click(Sender);
}

void TForm1::dfsStatusBar1Panels0Click(QObject*) {
    // Will fill the browser view with the drives of the machine.
}

void TForm1::Changedirev1Click(QObject* Sender) {
    dfsStatusBar1Panels0Click(Sender);
}

void TForm1::listview3KeyPress(QChar Key) {
    if (Key != QChar(13) || BrowserListKind != ListKind::FolderList)
        return;
    // Enter on a ZIP or RAR file opens it, which waits while the engine works. The archive type is
    // what follows the first "." of the name (among all characters but the last).
    const QModelIndexList rows = listview2->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    QModelIndex first = rows.first();
    for (const QModelIndex& r : rows)
        if (r.row() < first.row())
            first = r;
    const QString caption = first.data().toString();
    const qsizetype dot = caption.left(caption.size() - 1).indexOf(QLatin1Char('.'));
    const QString type = dot < 0 ? QString() : tarnwick::upperAscii(caption.mid(dot + 1));
    if ((type == QLatin1String("ZIP") || type == QLatin1String("RAR")) &&
        refusedWhileBusy(BusyGuard::BrowserOpen))
        return;
    // Will enter a folder, open a ZIP archive, extract a RAR archive or open any other file.
}

void TForm1::listview3DblClick(QObject*) {
    // Will enter the selected drives, or act as Enter.
    listview3KeyPress(QChar(13));
}

void TForm1::listview3KeyDown(int) {
    // Will list the drives on F2, show the selected file in the text editor on F3 and refill on F5.
}

QColor TForm1::listview3DrawItem(int) const {
    // Will draw ZIP and RAR files of the browser view in the archive colour.
    return {};
}

void TForm1::Listview3Click(QObject*) {
    // Will show the browser's rows as a list of names.
}

void TForm1::Details1Click(QObject*) {
    // Will show the browser's rows with their columns.
}

void TForm1::CreateNewdirectory1Click(QObject*) {
    // Will ask for a name and create that folder in the current folder (no busy test).
}

void TForm1::Extractfromselectedarchives1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    // Will extract the ZIP archive selected in the browser view through the UnZip dialog.
}

void TForm1::Testselectedarchives1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::SelectedArchive))
        return;
    // Will test the ZIP archive selected in the browser view.
}

// ---- RAR (rar/) ----------------------------------------------------------------------------------

void TForm1::ExtractRARArchive1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // Will ask for a RAR archive and a folder and extract the archive into it.
}

void TForm1::RAR1Extracting(tarnwick::TRAR*, const RARHeaderData&) {
    // Will write the entry being extracted into the activity panel.
}

int TForm1::RAR1ProcessData(tarnwick::TRAR*, const unsigned char*, int, qint64) {
    // Will move the progress gauge; the extraction goes on.
    return 1;
}

void TForm1::RAR1Extract(tarnwick::TRAR*, const RARHeaderData&, bool) {
    // Will reset the gauge and the activity panel.
}

void TForm1::RAR1Error(tarnwick::TRAR*, int) {
    // Will show the text of the RAR library's error code.
}

int TForm1::RAR1VolumeChange(tarnwick::TRAR*, const QString&, int) {
    // Will ask for the disk of a missing volume; the extraction goes on.
    return 1;
}

// ---- Settings and favourites (settings/) ---------------------------------------------------------

void TForm1::Bookmarks1GetBookmark(QObject*, QString&, QString&) {
    // Will offer the current folder as the favourite to add.
}

void TForm1::Bookmarks1Click(QObject*, const QString&) {
    // Will make the chosen favourite the current folder and fill the browser view.
}
