// Extracting entries of the open archive: through the UnZip dialog, or straight onto the first
// removable drive.

#include "app/mainwindow.h"
#include "platform/drives.h"
#include "platform/prompts.h"
#include "zip/archivemodel.h"
#include "zip/ops/unzipdialog.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace {

// The "Path" texts of the archive view's selected rows, top to bottom as the view shows them.
QStringList selectedEntryNames(const QTreeView& view, const tarnwick::ArchiveModel& model) {
    QModelIndexList rows = view.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex& index : rows)
        names.append(model.row(index.row()).path);
    return names;
}

} // namespace

void TForm1::UnZipSelected1Click(QObject* Sender) {
    if (browserViewShown() || refusedWhileBusy(BusyGuard::Silent))
        return;
    unzipstat1Click(Sender);
    // Each row names exactly its entry, whatever characters the name holds ("a*.txt" is no mask).
    for (const QString& name : selectedEntryNames(*listview1, *archiveModel))
        XceedZip1->QueueFileExact(name);
    if (Form6)
        tarnwick::prompts().showModal(*Form6);
}

void TForm1::UnZipAllfiles1Click(QObject* Sender) {
    // No busy test: the dialog's "&UnZip" refuses to start while the engine works.
    if (browserViewShown())
        return;
    unzipstat1Click(Sender);
    XceedZip1->FilesToProcess = QStringLiteral("*");
    if (Form6)
        tarnwick::prompts().showModal(*Form6);
}

void TForm1::ToFloppyDriveA1Click(QObject* Sender) {
    // The skip options in force are the settings dialog's; the outcome comes with the completion.
    unzipstat1Click(Sender);
    for (const QString& name : selectedEntryNames(*listview1, *archiveModel))
        XceedZip1->QueueFileExact(name);
    XceedZip1->UnzipToFolder = tarnwick::firstRemovableDrive();
    XceedZip1->ZipFilename = CurrentArchive;
    XceedZip1->Extract();
}

void TForm1::Custom1Click(QObject* Sender) {
    UnZipSelected1Click(Sender);
}
