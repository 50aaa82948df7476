// TForm1's handlers of the self-extractor, forwarding to its command (zip/ops/sfxcommand.h; the
// dialog in zip/ops/sfxdialog.cpp).

#include "app/mainwindow.h"
#include "zip/ops/sfxcommand.h"

void TForm1::EXEFile1Click(QObject*) {
    tarnwick::makeSelfExtractor(*this, Form7);
}
void TForm1::N7ConvertarchivetoSFX1Click(QObject* Sender) {
    EXEFile1Click(Sender);
}
