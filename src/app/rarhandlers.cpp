// TForm1's RAR handlers: each forwards to the RAR workflow (rar/rarworkflow.h).

#include "app/mainwindow.h"

// Commands enter the RAR workflow through the first four methods, and the events of a
// tarnwick::TRAR reach it through the RAR1 handlers, so this code holds no extraction state.
void TForm1::ExtractRARArchive1Click(QObject*) {
    rarWorkflow().extractArchive();
}

void TForm1::startRarFromBrowser(const QString& path) {
    rarWorkflow().startFromBrowser(path);
}

// obeyCommandLine comes here only once it has found libunrar.so; without it, it shows a message
// and requests exit status 1.
void TForm1::startRarFromCommandLine(const QString& path) {
    rarWorkflow().startFromCommandLine(path);
}

void TForm1::startRarFromDrop(const QString& path) {
    rarWorkflow().startFromDrop(path);
}

void TForm1::RAR1Extracting(tarnwick::TRAR* Sender, const RARHeaderData& eFile) {
    rarWorkflow().extracting(Sender, eFile);
}

int TForm1::RAR1ProcessData(tarnwick::TRAR* Sender, const unsigned char* Addr, int BlockSize,
                            qint64 Position) {
    return rarWorkflow().processData(Sender, Addr, BlockSize, Position);
}

void TForm1::RAR1Extract(tarnwick::TRAR* Sender, const RARHeaderData& eFile, bool Result) {
    rarWorkflow().extracted(Sender, eFile, Result);
}

void TForm1::RAR1Error(tarnwick::TRAR* Sender, int Error) {
    rarWorkflow().error(Sender, Error);
}

// As in RAR1ProcessData, the workflow's int goes back unchanged, so the decision stays there.
int TForm1::RAR1VolumeChange(tarnwick::TRAR* Sender, const QString& ArcName, int Mode) {
    return rarWorkflow().volumeChange(Sender, ArcName, Mode);
}
