// Deleting the entries selected in the archive view from the open archive.

#include "host/commandhost.h"
#include "platform/prompts.h"
#include "zip/archivemodel.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/deletedialog.h"
#include "zip/ops/readonlyformat.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace tarnwick {

namespace {

// True when the end record of the engine's ZipFilename names a disk of a split set. A split archive
// cannot be rewritten, so the question is not even asked.
bool isSplitOverDisks(ZipEngine& engine) {
    int64_t files = 0, compressed = 0, uncompressed = 0;
    int16_t ratio = 0;
    bool spanned = false;
    engine.QueryArchiveInfo(files, compressed, uncompressed, ratio, spanned);
    return spanned;
}

} // namespace

void ArchiveCommands::removeSelected() {
    // In the browser view the command does nothing at all, busy or not.
    if (m_host.browserViewShown())
        return;
    if (m_host.refusedWhileBusy(BusyGuard::Delete))
        return;
    if (refusedAsReadOnly(m_host.currentArchive()))
        return;
    m_host.applyUnzipSettings();
    ZipEngine& engine = m_host.changer();
    engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;
    engine.SplitSize = 0;
    // The split test reads the archive named by ZipFilename (set again below, to the same name).
    engine.ZipFilename = m_host.currentArchive();
    if (!m_host.currentArchive().isEmpty() && isSplitOverDisks(engine)) {
        prompts().notAllowed(
            QCoreApplication::translate("Delete", "Sorry, cannot delete file(s) from splitted archive"));
        return;
    }
    engine.FilesToProcess.clear();
    QModelIndexList rows = m_parts.archiveView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Each row names exactly its entry, whatever characters the name holds ("a*.txt" is no mask).
    for (const QModelIndex& index : rows)
        engine.QueueFileExact(m_parts.archiveModel->row(index.row()).path);
    engine.ZipFilename = m_host.currentArchive();
    engine.UseTempFile = true;
    if (m_parts.deleteFiles)
        prompts().showModal(*m_parts.deleteFiles);
}

} // namespace tarnwick
