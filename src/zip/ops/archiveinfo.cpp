#include "zip/ops/archiveinfo.h"

#include "host/commandhost.h"
#include "platform/prompts.h"
#include "zip/engine/zipengine.h"
#include "zip/ops/archiveinfodialog.h"

#include <QFileInfo>

namespace tarnwick {

void showArchiveInformation(CommandHost& host, TForm12& dialog) {
    if (host.browserViewShown())
        return;
    if (host.refusedWhileBusy(BusyGuard::Silent))
        return;
    const QString archive = host.currentArchive();
    if (archive.isEmpty())
        return;
    ZipEngine& engine = host.changer();
    engine.ZipFilename = archive;
    ArchiveFigures figures;
    engine.QueryArchiveInfo(figures.files, figures.compressedSize, figures.uncompressedSize, figures.ratio,
                            figures.spanned);
    dialog.showFigures(QFileInfo(archive).fileName(), figures);
    prompts().showModal(dialog);
}

} // namespace tarnwick
