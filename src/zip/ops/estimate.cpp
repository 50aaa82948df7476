#include "zip/ops/estimate.h"

#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/estimatedialog.h"

#include <QCoreApplication>
#include <QLabel>

namespace tarnwick {

namespace {

// Shows the dialog, or brings it forward when it is shown already (its show handler runs only in
// the first case).
void bringForward(TForm9& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void startCounting(TForm9& dialog) {
    dialog.RunningTotal = 0;
    dialog.OutSizeValue->setText(QCoreApplication::translate("Estimate", "calculation..."));
}

} // namespace

void estimateSelection(CommandHost& host, TForm9& dialog) {
    ZipEngine& engine = *dialog.XceedZip1;
    if (dialog.engineBusy()) {
        bringForward(dialog);
        return;
    }
    if (!host.browserViewShown()) {
        prompts().plain(QCoreApplication::translate("Estimate", "Some function working"));
        return;
    }
    const QList<BrowserRowInfo> rows = host.browserRows();
    engine.FilesToProcess.clear();
    engine.RequiredFileAttributes = 0;
    engine.ExcludedFileAttributes = FileAttribute::VolumeLabel;
    engine.CompressionLevel = host.settings().compressionLevel;

    if (host.browserListKind() == ListKind::DriveList) {
        // A drive row's caption is its mount point ending in "/": the mask takes the whole drive.
        engine.ProcessSubfolders = true;
        for (const BrowserRowInfo& row : rows)
            if (row.selected)
                engine.QueueFiles(row.caption + QStringLiteral("*"));
        bringForward(dialog);
        startCounting(dialog);
    } else {
        startCounting(dialog);
        const QString folder = currentFolder();
        bool folderQueued = false;
        for (const BrowserRowInfo& row : rows) {
            if (!row.selected || row.caption == QLatin1String(".."))
                continue;
            // Each row names exactly its file or folder (a folder with everything below it), as the
            // browser's "&Add files to archive" queues it, so a name holding "*", "?" or "\" stands
            // for itself alone.
            const QString path = joinPath(folder, row.caption);
            engine.QueueFileExact(path);
            folderQueued = folderQueued || IsDirectoryPath(path);
        }
        bringForward(dialog);
        engine.ProcessSubfolders = folderQueued;
    }
    // The dialog's engine works in the background: the reports and the end arrive through the
    // event loop while the dialog is shown.
    engine.EstimateFiles(true);
}

} // namespace tarnwick
