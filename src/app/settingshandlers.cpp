// The settings commands: the Configure dialog, and its copying into XceedZip1 before compressing
// and before extracting.

#include "app/mainwindow.h"
#include "platform/prompts.h"
#include "settings/applysettings.h"
#include "settings/configuredialog.h"

void TForm1::Enviroment1Click(QObject*) {
    if (Form10)
        tarnwick::prompts().showModal(*Form10);
}

void TForm1::GetstatClick(QObject*) {
    if (Form10)
        tarnwick::applyZipSettings(*Form10, *XceedZip1);
}

void TForm1::unzipstat1Click(QObject*) {
    if (Form10)
        tarnwick::applyUnzipSettings(*Form10, *XceedZip1);
}
