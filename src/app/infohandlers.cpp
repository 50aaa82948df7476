// TForm1's handlers of the archive information dialog, forwarding to its command
// (zip/ops/archiveinfo.h).

#include "app/mainwindow.h"
#include "zip/ops/archiveinfo.h"

void TForm1::Infoaboutarchive1Click(QObject*) {
    tarnwick::showArchiveInformation(*this, *Form12);
}
void TForm1::ArchiveInfo1Click(QObject* Sender) {
    Infoaboutarchive1Click(Sender);
}
