// Creating archives and adding files: "&New Archive", "Add..." and the browser's "&Add files to
// archive". Each prepares XceedZip1, queues what the user chose and starts one Compress whose
// completion lists the archive again (or reports the failure).

#include "app/mainwindow.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/ops/addfilesdialog.h"
#include "zip/ops/archivereplacement.h"

#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <memory>

using tarnwick::prompts;

namespace {

const char* const kSearching = "Searching...";

std::optional<QString> askNewArchivePath() {
    tarnwick::FileDialogRequest request;
    request.title = QStringLiteral("Create archive");
    request.filter = QStringLiteral("Standard ZIP Archive|*.ZIP");
    request.defaultExtension = QStringLiteral("ZIP");
    request.fileName = QStringLiteral("NewArchive.ZIP");
    // Choosing an existing file asks nothing: it is replaced once the new archive is complete.
    request.confirmOverwrite = false;
    return prompts().saveFile(request);
}

struct RowForAdding {
    QString caption;
    bool selected = false;
};

// The browser's rows in list order, with their selection.
QList<RowForAdding> rowsForAdding(const TForm1& form) {
    QList<RowForAdding> rows;
    for (int row = 0; row < form.browserRowCount(); ++row)
        rows.append({form.browserRowCaption(row), form.browserRowSelected(row)});
    return rows;
}

void startNewArchive(TForm1& form, const QString& path);

} // namespace

void TForm1::NewArchive1Click(QObject* Sender) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (!browserViewShown())
        Browser1Click(Sender);
    CurrentArchive.clear();
    AddandUpdateallfiles1Click(Sender);
}

void TForm1::AddandUpdateallfiles1Click(QObject* Sender) {
    const QString startFolder = QDir::currentPath();
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    GetstatClick(Sender);

    if (!CurrentArchive.isEmpty()) {
        Form2->setWindowTitle(QStringLiteral("Add files to Archive"));
        Form2->Button3->setText(QStringLiteral("Add"));
        prompts().showModal(*Form2);
        if (Form2->AddFilesResult != TForm2::Confirmed)
            return;
        XceedZip1->CompressionLevel = int16_t(8 - Form2->ComboBox1->currentIndex());
        XceedZip1->UseTempFile = true;
        Timer1->start();
        setPanelText(StatusPanel::CurrentFile, QString::fromLatin1(kSearching));
        startWithCompletion([this] { return XceedZip1->Compress(); },
                            [this](int16_t xResult) { compressCompleted(xResult); });
        return;
    }

    const std::optional<QString> chosen = askNewArchivePath();
    if (!chosen)
        return;
    CurrentArchive = *chosen;
    XceedZip1->ZipFilename = CurrentArchive;
    // An old file of that name stays until the new archive is complete (see startNewArchive), so that
    // cancelling the dialog below, or a failed compression, loses nothing.
    Form2->setWindowTitle(QStringLiteral("Create new Archive - add files"));
    Form2->Button3->setText(QStringLiteral("Create"));
    // The save dialog may have moved the current folder; the dialog lists the one the user was in.
    QDir::setCurrent(startFolder);
    prompts().showModal(*Form2);
    XceedZip1->CompressionLevel = int16_t(8 - Form2->ComboBox1->currentIndex());
    if (Form2->AddFilesResult != TForm2::Confirmed) {
        // No archive was made, so none is open (the dialog's "Cancel" does this only when the
        // browser view is shown).
        CurrentArchive.clear();
        return;
    }
    Timer1->start();
    setPanelText(StatusPanel::CurrentFile, QString::fromLatin1(kSearching));
    startNewArchive(*this, CurrentArchive);
}

void TForm1::NewArchive2Click(QObject* Sender) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    const QList<RowForAdding> rows = rowsForAdding(*this);

    if (BrowserListKind == ListKind::DriveList) {
        XceedZip1->SplitSize = 0;
        XceedZip1->SpanMultipleDisks = tarnwick::SpanPolicy::WhenRemovable;
        GetstatClick(Sender);
        const QString remembered = QDir::currentPath();
        XceedZip1->FilesToProcess.clear();
        for (const RowForAdding& row : rows)
            if (row.selected)
                XceedZip1->QueueFiles(row.caption + QStringLiteral("*"));
        // A whole drive is wanted, with every folder on it, whatever the last command left here.
        XceedZip1->ProcessSubfolders = true;
        setPanelText(StatusPanel::CurrentFile, QString::fromLatin1(kSearching));
        const std::optional<QString> chosen = askNewArchivePath();
        if (!chosen)
            return;
        // A file of that name is added to, not replaced. The archive written becomes the open one,
        // since the completion lists the open archive: otherwise it would show another one.
        XceedZip1->ZipFilename = *chosen;
        CurrentArchive = *chosen;
        XceedZip1->MinSizeToProcess = 0;
        XceedZip1->MaxSizeToProcess = 0;
        startWithCompletion([this] { return XceedZip1->Compress(); },
                            [this](int16_t xResult) { compressCompleted(xResult); });
        QDir::setCurrent(remembered);
        return;
    }

    const QString remembered = QDir::currentPath();
    XceedZip1->SplitSize = 0;
    XceedZip1->SpanMultipleDisks = tarnwick::SpanPolicy::WhenRemovable;
    GetstatClick(Sender);
    const QString folder = QDir::currentPath();
    const std::optional<QString> chosen = askNewArchivePath();
    if (!chosen) {
        m_gauge->setFormat(QStringLiteral("%p%"));
        return;
    }
    XceedZip1->ZipFilename = *chosen;
    CurrentArchive = *chosen;
    bool folderQueued = false;
    for (const RowForAdding& row : rows) {
        if (row.caption == QLatin1String(".."))
            continue;
        // Each row names exactly its file or folder (a folder with everything below it), so a row
        // named like a mask ("*", "a?.txt") or holding a "\" stands for itself alone.
        const QString path = tarnwick::joinPath(folder, row.caption);
        if (row.selected) {
            XceedZip1->QueueFileExact(path);
            folderQueued = folderQueued || tarnwick::IsDirectoryPath(path);
        } else {
            XceedZip1->QueueExclusionExact(path);
        }
    }
    XceedZip1->ProcessSubfolders = folderQueued;
    Timer1->start();
    setPanelText(StatusPanel::CurrentFile, QString::fromLatin1(kSearching));
    XceedZip1->MinSizeToProcess = 0;
    XceedZip1->MaxSizeToProcess = 0;
    startNewArchive(*this, *chosen);
    QDir::setCurrent(remembered);
}

namespace {

void startNewArchive(TForm1& form, const QString& path) {
    auto replacement = std::make_shared<tarnwick::ArchiveReplacement>(
        tarnwick::ArchiveReplacement::prepare(path, tarnwick::drives()));
    std::function<void(int16_t)> then = [&form](int16_t xResult) { form.compressCompleted(xResult); };
    if (replacement->staged()) {
        form.XceedZip1->ZipFilename = replacement->writePath();
        // The private folder may lie inside a queued folder; it is never part of the archive.
        form.XceedZip1->QueueExclusionExact(replacement->stagingFolder());
        // The new archive is put in place of the old file before it is listed.
        then = [&form, replacement](int16_t xResult) {
            const bool success = xResult == tarnwick::ZipResult::Success ||
                                 xResult == tarnwick::ZipResult::SomeSkipped ||
                                 xResult == tarnwick::ZipResult::NothingNeeded;
            QString error;
            if (!success) {
                replacement->discard();
            } else if (!replacement->commit(&error)) {
                // The new archive is kept where it was written, and that is what is shown.
                form.CurrentArchive = replacement->writePath();
                prompts().error(QStringLiteral("The new archive could not replace ") +
                                replacement->finalPath() + QStringLiteral(" (") + error +
                                QStringLiteral("). It was kept as ") + replacement->writePath() +
                                QStringLiteral("."));
            }
            form.compressCompleted(xResult);
        };
    }
    const int16_t result = form.startWithCompletion([&form] { return form.XceedZip1->Compress(); }, then);
    if (result == tarnwick::ZipResult::Busy && replacement->staged())
        replacement->discard(); // refused: no completion will come for this archive
}

} // namespace
