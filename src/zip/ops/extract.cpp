// Extracting entries of the open archive: through the UnZip dialog, or straight onto the first
// removable drive.

#include "host/commandhost.h"
#include "platform/drives.h"
#include "platform/prompts.h"
#include "zip/archivemodel.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/unzipdialog.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

namespace tarnwick {

namespace {

// The "Path" texts of the archive view's selected rows, top to bottom as the view shows them.
QStringList selectedEntryNames(const QTreeView& view, const ArchiveModel& model) {
    QModelIndexList rows = view.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex& index : rows)
        names.append(model.row(index.row()).path);
    return names;
}

} // namespace

void ArchiveCommands::unzipSelected() {
    if (m_host.browserViewShown() || m_host.refusedWhileBusy(BusyGuard::Silent))
        return;
    m_host.applyUnzipSettings();
    // Each row names exactly its entry, whatever characters the name holds ("a*.txt" is no mask).
    for (const QString& name : selectedEntryNames(*m_parts.archiveView, *m_parts.archiveModel))
        m_host.changer().QueueFileExact(name);
    if (m_parts.unzip)
        prompts().showModal(*m_parts.unzip);
}

void ArchiveCommands::unzipAll() {
    // No busy test: the dialog's "&UnZip" refuses to start while the engine works.
    if (m_host.browserViewShown())
        return;
    m_host.applyUnzipSettings();
    m_host.changer().FilesToProcess = QStringLiteral("*");
    if (m_parts.unzip)
        prompts().showModal(*m_parts.unzip);
}

void ArchiveCommands::extractToRemovableDrive() {
    // The skip options in force are the settings dialog's; the outcome comes with the completion.
    m_host.applyUnzipSettings();
    ZipEngine& engine = m_host.changer();
    for (const QString& name : selectedEntryNames(*m_parts.archiveView, *m_parts.archiveModel))
        engine.QueueFileExact(name);
    engine.UnzipToFolder = firstRemovableDrive();
    engine.ZipFilename = m_host.currentArchive();
    engine.Extract();
}

} // namespace tarnwick
