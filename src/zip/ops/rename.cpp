// Renaming an entry of the open archive: it gets a new file name in its folder.
//
// The entry is renamed in place: only its name changes and its stored data is copied as it is, so
// nothing goes through a temporary copy on disk, nothing is compressed again, and an encrypted entry
// stays encrypted exactly as it was, without asking for its password. A name that would lose or hide
// an entry is refused before anything is written, and a failure leaves the archive as it was.

#include "app/mainwindow.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "settings/configuredialog.h"
#include "settings/readsettings.h"
#include "zip/archivemodel.h"
#include "zip/ops/entryrename.h"
#include "zip/ops/renamedialog.h"
#include "zip/ops/renamerules.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>

using tarnwick::prompts;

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

void TForm1::Renamefile1Click(QObject*) {
    XceedZip1->SpanMultipleDisks = tarnwick::SpanPolicy::WhenRemovable;
    if (browserViewShown()) {
        prompts().plain(QStringLiteral("Sorry, this function is aviable only in archive mode!"));
        return;
    }
    if (refusedWhileBusy(BusyGuard::Silent))
        return;
    if (!archiveViewShown())
        return;

    // The first selected entry in list order.
    int first = -1;
    for (const QModelIndex& index : listview1->selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    if (first < 0)
        return;
    const QString oldEntry = archiveModel->row(first).path;
    if (oldEntry.endsWith(QLatin1Char('/'))) {
        prompts().plain(QLatin1Char('"') + oldEntry +
                        QStringLiteral("\" is a folder; only files can be renamed."));
        return;
    }

    tarnwick::InputRequest request;
    request.caption = QStringLiteral("Rename file in archive");
    request.prompt = QStringLiteral("Type new name here");
    request.text = tarnwick::entryNamePart(oldEntry);
    const std::optional<QString> typed = prompts().input(request);
    if (!typed)
        return;

    // Names that would lose or hide an entry are refused before anything is written.
    const tarnwick::NewNameProblem problem = tarnwick::checkNewFileName(oldEntry, *typed);
    if (problem != tarnwick::NewNameProblem::None) {
        prompts().plain(tarnwick::newNameRefusal(problem));
        return;
    }
    const QString newEntry = tarnwick::entryFolderPart(oldEntry) + *typed;
    QStringList listed;
    listed.reserve(archiveModel->rowCount());
    for (int row = 0; row < archiveModel->rowCount(); ++row)
        listed.append(archiveModel->row(row).path);
    if (tarnwick::entryNameTaken(listed, newEntry)) {
        prompts().plain(tarnwick::nameTakenRefusal(newEntry));
        return;
    }

    tarnwick::EntryRenameOutcome outcome;
    {
        const ShownWhileRenaming notice(Form8);
        // Later commands inherit the main engine's properties: leave them as a rename through
        // extract, add and remove would have left them.
        unzipstat1Click(this);
        XceedZip1->UnzipToFolder =
            Form10 ? tarnwick::configuredSettings(Form10).temporaryFolder : temporaryFolder();
        XceedZip1->ZipFilename = CurrentArchive;
        XceedZip1->FilesToProcess.clear();
        XceedZip1->QueueFileExact(oldEntry);
        XceedZip1->BasePath.clear();
        if (Form10)
            XceedZip1->CompressionLevel = tarnwick::configuredSettings(Form10).compressionLevel;
        XceedZip1->EncryptionPassword.clear();
        XceedZip1->SplitSize = 0;
        XceedZip1->SpanMultipleDisks = tarnwick::SpanPolicy::WhenRemovable;

        // The engine copies the whole archive: in the foreground, so the window stays painted while
        // user input waits, and the engine is busy (as every command sees) until it is done.
        XceedZip1->BackgroundProcessing = false;
        // The outcome is told below, once the call has returned: its message names the entry.
        const int16_t result = runInForeground([&] {
            return startWithCompletion([&] { return XceedZip1->RenameEntry(oldEntry, newEntry); },
                                       [](int16_t) {});
        });
        XceedZip1->BackgroundProcessing = true; // as the last step of such a rename left it
        outcome = tarnwick::entryRenameOutcome(result);
    }
    if (outcome.status == tarnwick::EntryRenameOutcome::Status::SplitArchive)
        prompts().notAllowed(tarnwick::entryRenameFailure(outcome, oldEntry, newEntry));
    else if (outcome.status != tarnwick::EntryRenameOutcome::Status::Renamed)
        prompts().plain(tarnwick::entryRenameFailure(outcome, oldEntry, newEntry));
    ListCurrentArchive();
}
