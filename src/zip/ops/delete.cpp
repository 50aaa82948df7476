// Deleting the entries selected in the archive view from the open archive.

#include "app/mainwindow.h"
#include "platform/prompts.h"
#include "zip/archivemodel.h"
#include "zip/ops/deletedialog.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace {

// True when the end record of the engine's ZipFilename names a disk of a split set. A split archive
// cannot be rewritten, so the question is not even asked.
bool isSplitOverDisks(tarnwick::ZipEngine& engine) {
    int64_t files = 0, compressed = 0, uncompressed = 0;
    int16_t ratio = 0;
    bool spanned = false;
    engine.QueryArchiveInfo(files, compressed, uncompressed, ratio, spanned);
    return spanned;
}

} // namespace

void TForm1::RemovefilesDEL1Click(QObject* Sender) {
    // In the browser view the command does nothing at all, busy or not.
    if (browserViewShown())
        return;
    if (refusedWhileBusy(BusyGuard::Delete))
        return;
    unzipstat1Click(Sender);
    XceedZip1->SpanMultipleDisks = tarnwick::SpanPolicy::WhenRemovable;
    XceedZip1->SplitSize = 0;
    // The split test reads the archive named by ZipFilename (set again below, to the same name).
    XceedZip1->ZipFilename = CurrentArchive;
    if (!CurrentArchive.isEmpty() && isSplitOverDisks(*XceedZip1)) {
        tarnwick::prompts().notAllowed(QStringLiteral("Sorry, cannot delete file(s) from splitted archive"));
        return;
    }
    XceedZip1->FilesToProcess.clear();
    QModelIndexList rows = listview1->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Each row names exactly its entry, whatever characters the name holds ("a*.txt" is no mask).
    for (const QModelIndex& index : rows)
        XceedZip1->QueueFileExact(archiveModel->row(index.row()).path);
    XceedZip1->ZipFilename = CurrentArchive;
    XceedZip1->UseTempFile = true;
    if (Form3)
        tarnwick::prompts().showModal(*Form3);
}

void TForm1::Removefiles2Click(QObject* Sender) {
    RemovefilesDEL1Click(Sender);
}
