#pragma once

// The main window's side of its favourites (browser/historylist.h): the folder "&Add" adds, and the
// move to a chosen favourite.

#include <QString>

namespace tarnwick {

class CommandHost;

// "&Add": the favourite is the current folder, named by its own path.
void offerCurrentFolder(QString& bookmark, QString& name);

// A favourite chosen: `folder` becomes the current folder and the browser view lists it, in place of
// the drive list or the archive view. A folder that cannot be entered leaves the current folder as it
// was, and that is listed.
void goToFavourite(CommandHost& host, const QString& folder);

} // namespace tarnwick
