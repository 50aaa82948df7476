// Files and folders dropped on the main window from a file manager: a single ZIP archive is opened,
// a single RAR archive is extracted (each told by its content, the name being the hint), anything
// else is compressed into the open archive or into a new one whose name the user gives.

#include "app/mainwindow.h"
#include "archive/archiveformat.h"
#include "platform/guarded.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "settings/readsettings.h"
#include "zip/ops/readonlyformat.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// The path of a local file's address, byte for byte: QUrl::toLocalFile reads the escaped bytes as
// UTF-8 and loses those of a name that is not.
QString localPathOf(const QUrl& url) {
    if (!url.host().isEmpty())
        return url.toLocalFile();
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return tarnwick::decodeNativeName(bytes);
}

// The local files and folders a drag carries (text/uri-list); remote addresses are left out.
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = localPathOf(url);
        if (!path.isEmpty())
            paths.append(QDir::cleanPath(path));
    }
    return paths;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // The files are only read: the drop is always a copy, so the dragging program never takes it
    // for a move and removes its originals.
    if (localPaths(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = localPaths(event->mimeData());
    if (files.isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop is finished first and the files are handled from the message loop, so the dragging
    // program is not kept waiting while this window asks its questions.
    QMetaObject::invokeMethod(
        this, [this, files] { tarnwick::runGuarded([&] { HandleDroppedFiles(files); }); },
        Qt::QueuedConnection);
}

void TForm1::HandleDroppedFiles(const QStringList& files) {
    if (refusedWhileBusy(BusyGuard::Drop))
        return;
    if (files.isEmpty())
        return;

    const tarnwick::ConfiguredSettings settings = tarnwick::configuredSettings(Form10);
    tarnwick::ZipEngine& zip = *XceedZip1;
    zip.BasePath.clear();
    zip.CompressionLevel = settings.compressionLevel;
    zip.EncryptionPassword.clear();
    zip.FilesToProcess.clear();
    zip.SkipIfExisting = false;
    zip.SkipIfNotExisting = false;
    zip.SkipIfOlderDate = false;
    zip.SkipIfOlderVersion = false;
    zip.SplitSize = 0;
    zip.SpanMultipleDisks = 2;
    zip.PreservePaths = settings.storePath;
    zip.UseTempFile = true;
    zip.ExtraHeaders = tarnwick::ExtraHeader::FileTimes | tarnwick::ExtraHeader::Security;
    zip.TempFolder.clear();
    zip.FilesToExclude.clear();
    zip.RequiredFileAttributes = 0;
    zip.ExcludedFileAttributes = tarnwick::AttrVolume;
    zip.MinSizeToProcess = 0;
    zip.MaxSizeToProcess = 0;
    zip.MinDateToProcess = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    zip.MaxDateToProcess = QDateTime(QDate(9999, 1, 1), QTime(0, 0));

    tarnwick::FileDialogRequest saveDialog;
    saveDialog.mode = tarnwick::FileDialogRequest::Mode::Save;
    saveDialog.title = tr("Create archive");
    saveDialog.filter = tr("Standard ZIP Archive") + QStringLiteral("|*.ZIP");
    saveDialog.defaultExtension = QStringLiteral("ZIP");
    saveDialog.fileName = QStringLiteral("NewArchive.ZIP");
    saveDialog.confirmOverwrite = false;

    // A dropped file or folder is named exactly (a folder with everything below it), whatever
    // characters its name holds: "*", "?" and "\" in a name are no masks or separators.
    bool folderSeen = false;
    for (const QString& path : files) {
        folderSeen = folderSeen || tarnwick::IsDirectoryPath(path);
        zip.QueueFileExact(path);
    }

    if (files.size() == 1) {
        const QString& path = files.first();
        // A file named like an archive goes the way of the archive its content is; a folder named
        // like one goes the way its name says.
        const tarnwick::ArchiveFormat format = tarnwick::chooseFormat(path, tarnwick::formatOfName(path));
        if (tarnwick::formatInfo(format).opensInArchiveView) {
            zip.ZipFilename = path;
            CurrentArchive = path;
            openCurrentArchive();
            return;
        }
        if (format != tarnwick::ArchiveFormat::None) {
            startRarFromDrop(path);
            return;
        }
    }

    // Files dropped onto an open archive of a read-only format are not added to it.
    if (tarnwick::refusedAsReadOnly(CurrentArchive))
        return;
    zip.ProcessSubfolders = folderSeen;
    if (!CurrentArchive.isEmpty()) {
        zip.ZipFilename = CurrentArchive;
        Timer1->start();
        startWithCompletion([&zip] { return zip.Compress(); },
                            [this](int16_t xResult) { compressCompleted(xResult); });
        return;
    }
    const std::optional<QString> chosen = tarnwick::prompts().saveFile(saveDialog);
    if (!chosen)
        return;
    zip.ZipFilename = *chosen;
    CurrentArchive = *chosen;
    Timer1->start();
    setPanelText(StatusPanel::CurrentFile, tr("Searching..."));
    // Progress, skipped files and the outcome arrive through the completion handling.
    startWithCompletion([&zip] { return zip.Compress(); },
                        [this](int16_t xResult) { compressCompleted(xResult); });
}
