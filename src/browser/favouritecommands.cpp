#include "browser/favouritecommands.h"

#include "host/commandhost.h"
#include "platform/paths.h"

#include <unistd.h>

namespace tarnwick {
namespace {

// By its bytes, so a folder whose name is not UTF-8 is entered as it was added. False when it
// cannot be entered; the current folder is then unchanged.
bool enterFolder(const QString& folder) {
    return !folder.isEmpty() && ::chdir(encodeNativeName(folder).constData()) == 0;
}

} // namespace

void offerCurrentFolder(QString& bookmark, QString& name) {
    bookmark = currentFolder();
    name = bookmark;
}

void goToFavourite(CommandHost& host, const QString& folder) {
    // A favourite whose folder has gone stays in the menu; the browser lists the folder it was in.
    enterFolder(folder);
    host.showBrowser();
}

} // namespace tarnwick
