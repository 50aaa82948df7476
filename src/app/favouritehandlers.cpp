// The main window's handlers of its favourites component Bookmarks1 (browser/historylist.h), each
// forwarding to browser/favouritecommands.h.

#include "app/mainwindow.h"
#include "browser/favouritecommands.h"

void TForm1::Bookmarks1GetBookmark(QObject*, QString& Bookmark, QString& Name) {
    tarnwick::offerCurrentFolder(Bookmark, Name);
}

void TForm1::Bookmarks1Click(QObject*, const QString& Filename) {
    tarnwick::goToFavourite(*this, Filename);
}
