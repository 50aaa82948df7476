// Creating archives and adding files: "&New Archive", "Add..." and the browser's "&Add files to
// archive". Each prepares the changing engine, queues what the user chose and starts one Compress
// whose completion lists the archive again (or reports the failure).

#include "archive/archiveformat.h"
#include "archive/archivewriter.h"
#include "host/commandhost.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/ops/addfilesdialog.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/archivereplacement.h"
#include "zip/ops/readonlyformat.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <memory>

namespace tarnwick {

namespace {

const char* const kSearching = QT_TRANSLATE_NOOP("Create", "Searching...");
// Tar and 7z archives are written whole, in one go: there is no adding to one afterwards.
const char* const kCannotChange =
    "This archive cannot be changed: files can be added only to ZIP archives. Create a new archive to "
    "hold these files.";
// Neither tar nor 7z as written here encrypts or splits: the archive would silently lack either.
const char* const kZipOnlyOptions =
    "A password and a custom split can be used only for ZIP archives. No archive was created.";

// The archive at `path` is of a format that is written whole (a ZIP merely named so is not).
bool writtenWhole(const QString& path) {
    return writeFormatOfName(path) && formatOfFile(path) != ArchiveFormat::Zip;
}

std::optional<QString> askNewArchivePath() {
    FileDialogRequest request;
    request.title = QCoreApplication::translate("Create", "Create archive");
    request.filter = QCoreApplication::translate("Create", "Standard ZIP Archive") + QStringLiteral("|*.ZIP");
    request.defaultExtension = QStringLiteral("ZIP");
    request.fileName = QStringLiteral("NewArchive.ZIP");
    // Choosing an existing file asks nothing: it is replaced once the new archive is complete.
    request.confirmOverwrite = false;
    return prompts().saveFile(request);
}

void startNewArchive(CommandHost& host, const QString& path);
void startWholeArchive(CommandHost& host, const QString& path, WriteFormat format);

} // namespace

void ArchiveCommands::newArchive() {
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (!m_host.browserViewShown())
        m_host.showBrowser();
    m_host.setCurrentArchive(QString());
    addFiles();
}

void ArchiveCommands::addFiles() {
    const QString startFolder = QDir::currentPath();
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (refusedAsReadOnly(m_host.currentArchive()))
        return;
    m_host.applyZipSettings();
    ZipEngine& engine = m_host.changer();
    TForm2& dialog = *m_parts.addFiles;

    if (!m_host.currentArchive().isEmpty()) {
        if (writtenWhole(m_host.currentArchive())) {
            prompts().notAllowed(QString::fromLatin1(kCannotChange));
            return;
        }
        dialog.setWindowTitle(QCoreApplication::translate("Create", "Add files to Archive"));
        dialog.Button3->setText(QCoreApplication::translate("Create", "Add"));
        prompts().showModal(dialog);
        if (dialog.AddFilesResult != TForm2::Confirmed)
            return;
        engine.CompressionLevel = dialog.chosenCompressionLevel();
        engine.UseTempFile = true;
        m_host.startOperationClock();
        m_host.setPanelText(StatusPanel::CurrentFile, QCoreApplication::translate("Create", kSearching));
        CommandHost& host = m_host;
        host.startWithCompletion([&engine] { return engine.Compress(); },
                                 [&host](int16_t xResult) { host.compressCompleted(xResult); });
        return;
    }

    const std::optional<QString> chosen = askNewArchivePath();
    if (!chosen)
        return;
    m_host.setCurrentArchive(*chosen);
    engine.ZipFilename = m_host.currentArchive();
    // An old file of that name stays until the new archive is complete (see startNewArchive), so that
    // cancelling the dialog below, or a failed compression, loses nothing.
    dialog.setWindowTitle(QCoreApplication::translate("Create", "Create new Archive - add files"));
    dialog.Button3->setText(QCoreApplication::translate("Create", "Create"));
    // The save dialog may have moved the current folder; the dialog lists the one the user was in.
    QDir::setCurrent(startFolder);
    prompts().showModal(dialog);
    engine.CompressionLevel = dialog.chosenCompressionLevel();
    if (dialog.AddFilesResult != TForm2::Confirmed) {
        // No archive was made, so none is open (the dialog's "Cancel" does this only when the
        // browser view is shown).
        m_host.setCurrentArchive(QString());
        return;
    }
    if (writeFormatOfName(m_host.currentArchive()) &&
        (!engine.EncryptionPassword.isEmpty() || engine.SpanMultipleDisks == SpanPolicy::Always)) {
        prompts().error(QString::fromLatin1(kZipOnlyOptions));
        m_host.setCurrentArchive(QString());
        return;
    }
    m_host.startOperationClock();
    m_host.setPanelText(StatusPanel::CurrentFile, QCoreApplication::translate("Create", kSearching));
    startNewArchive(m_host, m_host.currentArchive());
}

void ArchiveCommands::addBrowserSelection() {
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    // The browser's rows in list order, with their selection.
    const QList<BrowserRowInfo> rows = m_host.browserRows();
    ZipEngine& engine = m_host.changer();

    if (m_host.browserListKind() == ListKind::DriveList) {
        engine.SplitSize = 0;
        engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;
        m_host.applyZipSettings();
        const QString remembered = QDir::currentPath();
        engine.FilesToProcess.clear();
        for (const BrowserRowInfo& row : rows)
            if (row.selected)
                engine.QueueFiles(row.caption + QStringLiteral("*"));
        // A whole drive is wanted, with every folder on it, whatever the last command left here.
        engine.ProcessSubfolders = true;
        m_host.setPanelText(StatusPanel::CurrentFile, QCoreApplication::translate("Create", kSearching));
        const std::optional<QString> chosen = askNewArchivePath();
        if (!chosen)
            return;
        const std::optional<WriteFormat> whole = writeFormatOfName(*chosen);
        if (whole && QFileInfo::exists(*chosen)) {
            prompts().notAllowed(QString::fromLatin1(kCannotChange));
            return;
        }
        // A file of that name is added to, not replaced. The archive written becomes the open one,
        // since the completion lists the open archive: otherwise it would show another one.
        engine.ZipFilename = *chosen;
        m_host.setCurrentArchive(*chosen);
        engine.MinSizeToProcess = 0;
        engine.MaxSizeToProcess = 0;
        CommandHost& host = m_host;
        if (whole)
            startWholeArchive(host, *chosen, *whole);
        else
            host.startWithCompletion([&engine] { return engine.Compress(); },
                                     [&host](int16_t xResult) { host.compressCompleted(xResult); });
        QDir::setCurrent(remembered);
        return;
    }

    const QString remembered = QDir::currentPath();
    engine.SplitSize = 0;
    engine.SpanMultipleDisks = SpanPolicy::WhenRemovable;
    m_host.applyZipSettings();
    const QString folder = QDir::currentPath();
    const std::optional<QString> chosen = askNewArchivePath();
    if (!chosen) {
        m_host.resetGaugeFormat();
        return;
    }
    engine.ZipFilename = *chosen;
    m_host.setCurrentArchive(*chosen);
    bool folderQueued = false;
    for (const BrowserRowInfo& row : rows) {
        if (row.caption == QLatin1String(".."))
            continue;
        // Each row names exactly its file or folder (a folder with everything below it), so a row
        // named like a mask ("*", "a?.txt") or holding a "\" stands for itself alone.
        const QString path = joinPath(folder, row.caption);
        if (row.selected) {
            engine.QueueFileExact(path);
            folderQueued = folderQueued || IsDirectoryPath(path);
        } else {
            engine.QueueExclusionExact(path);
        }
    }
    engine.ProcessSubfolders = folderQueued;
    m_host.startOperationClock();
    m_host.setPanelText(StatusPanel::CurrentFile, QCoreApplication::translate("Create", kSearching));
    engine.MinSizeToProcess = 0;
    engine.MaxSizeToProcess = 0;
    startNewArchive(m_host, *chosen);
    QDir::setCurrent(remembered);
}

namespace {

void startNewArchive(CommandHost& host, const QString& path) {
    if (const std::optional<WriteFormat> whole = writeFormatOfName(path)) {
        startWholeArchive(host, path, *whole);
        return;
    }
    ZipEngine& engine = host.changer();
    auto replacement = std::make_shared<ArchiveReplacement>(ArchiveReplacement::prepare(path, drives()));
    std::function<void(int16_t)> then = [&host](int16_t xResult) { host.compressCompleted(xResult); };
    if (replacement->staged()) {
        engine.ZipFilename = replacement->writePath();
        // The private folder may lie inside a queued folder; it is never part of the archive.
        engine.QueueExclusionExact(replacement->stagingFolder());
        // The new archive is put in place of the old file before it is listed.
        then = [&host, replacement](int16_t xResult) {
            const bool success = xResult == ZipResult::Success || xResult == ZipResult::SomeSkipped ||
                                 xResult == ZipResult::NothingNeeded;
            QString error;
            if (!success) {
                replacement->discard();
            } else if (!replacement->commit(&error)) {
                // The new archive is kept where it was written, and that is what is shown.
                host.setCurrentArchive(replacement->writePath());
                prompts().error(QCoreApplication::translate(
                                    "Create", "The new archive could not replace %1 (%2). It was kept as %3.")
                                    .arg(replacement->finalPath(), error, replacement->writePath()));
            }
            host.compressCompleted(xResult);
        };
    }
    const int16_t result = host.startWithCompletion([&engine] { return engine.Compress(); }, then);
    if (result == ZipResult::Busy && replacement->staged())
        replacement->discard(); // refused: no completion will come for this archive
}

WriteItem::Kind writeKindOf(ZipEngine::WholeArchiveFile::Kind kind) {
    switch (kind) {
    case ZipEngine::WholeArchiveFile::Kind::Folder:
        return WriteItem::Kind::Folder;
    case ZipEngine::WholeArchiveFile::Kind::Symlink:
        return WriteItem::Kind::Symlink;
    case ZipEngine::WholeArchiveFile::Kind::File:
        break;
    }
    return WriteItem::Kind::File;
}

// A new tar or 7z archive: the engine gathers the files as for a ZIP and reports as for a ZIP, and
// the archive writer makes the archive, replacing an old file of that name only once it is complete.
void startWholeArchive(CommandHost& host, const QString& path, WriteFormat format) {
    ZipEngine& engine = host.changer();
    engine.ZipFilename = path;
    ZipEngine::WholeArchiveWrite write = [format](const QString& archive, int16_t level,
                                                  const std::vector<ZipEngine::WholeArchiveFile>& files,
                                                  const ZipEngine::WholeArchiveReport& report) {
        std::vector<WriteItem> items;
        items.reserve(files.size());
        for (const ZipEngine::WholeArchiveFile& f : files)
            items.push_back({writeKindOf(f.kind), f.path, f.name});
        WriteCallbacks callbacks;
        callbacks.aborted = report.aborted;
        callbacks.started = report.started;
        callbacks.progress = report.progress;
        callbacks.finished = report.finished;
        callbacks.leftOut = report.leftOut;
        return ArchiveWriter(format, level).write(archive, items, callbacks);
    };
    host.startWithCompletion(
        [&engine, write] { return engine.CompressWhole(write); },
        [&host, path](int16_t xResult) {
            const bool success = xResult == ZipResult::Success || xResult == ZipResult::SomeSkipped ||
                                 xResult == ZipResult::NothingNeeded;
            // Shown in the archive view when the program can list the new
            // archive there; otherwise none is open and the folder shows it.
            if (!success || formatInfo(chooseFormat(path, formatOfName(path))).opensInArchiveView) {
                host.compressCompleted(xResult);
                return;
            }
            host.setCurrentArchive(QString());
            if (host.browserViewShown())
                host.showBrowser();
        });
}

} // namespace

} // namespace tarnwick
