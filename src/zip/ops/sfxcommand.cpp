/*
 * Runs the checks that come before the self-extractor dialog; the first one that fails ends the
 * command.
 */
#include "zip/ops/sfxcommand.h"

#include "host/commandhost.h"
#include "platform/prompts.h"
#include "zip/ops/readonlyformat.h"
#include "zip/ops/sfxdialog.h"

#include <QCoreApplication>

namespace tarnwick {

void makeSelfExtractor(CommandHost& host, TForm7* dialog) {
    if (host.refusedWhileBusy(BusyGuard::Sfx))
        return;
    // Must be tested here, since refusedAsReadOnly returns false for an empty name and would let
    // it through.
    if (host.currentArchive().isEmpty()) {
        prompts().plain(QCoreApplication::translate("SfxCommand", "Please open some ZIP archive first..."));
        return;
    }
    if (refusedAsReadOnly(host.currentArchive()))
        return;
    if (dialog)
        prompts().showModal(*dialog);
}

} // namespace tarnwick
