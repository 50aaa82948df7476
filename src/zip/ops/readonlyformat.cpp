/*
 * Decides whether a changing command must stop and, in the same call, tells the user which format
 * prevents it.
 */
#include "zip/ops/readonlyformat.h"

#include "archive/archiveformat.h"
#include "platform/prompts.h"

namespace tarnwick {

bool refusedAsReadOnly(const QString& archive) {
    if (archive.isEmpty() || !isReadOnlyArchive(archive))
        return false;
    prompts().plain(readOnlyFormatMessage(formatNameOfFile(archive)));
    return true;
}

} // namespace tarnwick
