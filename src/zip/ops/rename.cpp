// Renaming an entry of the open archive: it gets a new file name in its folder.
//
// The entry is renamed in place: only its name changes and its stored data is copied as it is, so
// nothing goes through a temporary copy on disk, nothing is compressed again, and an encrypted entry
// stays encrypted exactly as it was, without asking for its password. A name that would lose or hide
// an entry is refused before anything is written, and a failure leaves the archive as it was.

#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "settings/configuredialog.h"
#include "settings/readsettings.h"
#include "zip/archivemodel.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/entryrename.h"
#include "zip/ops/readonlyformat.h"
#include "zip/ops/renamedialog.h"
#include "zip/ops/renamerules.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>

namespace tarnwick {

namespace {

// Hides the Renaming window however the command ends.
class ShownWhileRenaming {
public:
    explicit ShownWhileRenaming(QWidget* window) : m_window(window) {
        if (!m_window)
            return;
        m_window->show();
        // Let it paint before the work holds the user-interface thread.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~ShownWhileRenaming() {
        if (m_window)
            m_window->hide();
    }
    ShownWhileRenaming(const ShownWhileRenaming&) = delete;
    ShownWhileRenaming& operator=(const ShownWhileRenaming&) = delete;

private:
    QWidget* m_window;
};

} // namespace

void ArchiveCommands::renameEntry() {
    ZipEngine& engine = m_host.changer();
    engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;
    if (m_host.browserViewShown()) {
        prompts().plain(
            QCoreApplication::translate("Rename", "Sorry, this function is aviable only in archive mode!"));
        return;
    }
    if (m_host.refusedWhileBusy(BusyGuard::Silent))
        return;
    if (!m_host.archiveViewShown())
        return;
    if (refusedAsReadOnly(m_host.currentArchive()))
        return;

    // The first selected entry in list order.
    const ArchiveModel& model = *m_parts.archiveModel;
    int first = -1;
    for (const QModelIndex& index : m_parts.archiveView->selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    if (first < 0)
        return;
    const QString oldEntry = model.row(first).path;
    if (oldEntry.endsWith(QLatin1Char('/'))) {
        prompts().plain(
            QCoreApplication::translate("Rename", "\"%1\" is a folder; only files can be renamed.")
                .arg(oldEntry));
        return;
    }

    InputRequest request;
    request.caption = QCoreApplication::translate("Rename", "Rename file in archive");
    request.prompt = QCoreApplication::translate("Rename", "Type new name here");
    request.text = entryNamePart(oldEntry);
    const std::optional<QString> typed = prompts().input(request);
    if (!typed)
        return;

    // Names that would lose or hide an entry are refused before anything is written.
    const NewNameProblem problem = checkNewFileName(oldEntry, *typed);
    if (problem != NewNameProblem::None) {
        prompts().plain(newNameRefusal(problem));
        return;
    }
    const QString newEntry = entryFolderPart(oldEntry) + *typed;
    QStringList listed;
    listed.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        listed.append(model.row(row).path);
    if (entryNameTaken(listed, newEntry)) {
        prompts().plain(nameTakenRefusal(newEntry));
        return;
    }

    EntryRenameOutcome outcome;
    {
        const ShownWhileRenaming notice(m_parts.renaming);
        // Later commands inherit the main engine's properties: leave them as a rename through
        // extract, add and remove would have left them.
        m_host.applyUnzipSettings();
        engine.UnzipToFolder = m_parts.configure ? configuredSettings(m_parts.configure).temporaryFolder
                                                 : m_host.temporaryFolder();
        engine.ZipFilename = m_host.currentArchive();
        engine.FilesToProcess.clear();
        engine.QueueFileExact(oldEntry);
        engine.BasePath.clear();
        if (m_parts.configure)
            engine.CompressionLevel = configuredSettings(m_parts.configure).compressionLevel;
        engine.EncryptionPassword.clear();
        engine.SplitSize = 0;
        engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;

        // The engine copies the whole archive: in the foreground, so the window stays painted while
        // user input waits, and the engine is busy (as every command sees) until it is done.
        engine.BackgroundProcessing = false;
        // The outcome is told below, once the call has returned: its message names the entry.
        CommandHost& host = m_host;
        const int16_t result = host.runInForeground([&] {
            return host.startWithCompletion([&] { return engine.RenameEntry(oldEntry, newEntry); },
                                            [](int16_t) {});
        });
        engine.BackgroundProcessing = true; // as the last step of such a rename left it
        outcome = entryRenameOutcome(result);
    }
    if (outcome.status == EntryRenameOutcome::Status::SplitArchive)
        prompts().notAllowed(entryRenameFailure(outcome, oldEntry, newEntry));
    else if (outcome.status != EntryRenameOutcome::Status::Renamed)
        prompts().plain(entryRenameFailure(outcome, oldEntry, newEntry));
    m_host.listCurrentArchive();
}

} // namespace tarnwick
