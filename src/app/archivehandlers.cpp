// TForm1's handlers of the archive commands, each forwarding to its command (zip/ops/archivecommands.h;
// the commands themselves in zip/ops/create.cpp, extract.cpp, delete.cpp, testrepair.cpp and
// rename.cpp).

#include "app/mainwindow.h"
#include "zip/ops/archivecommands.h"

// Creating and adding
void TForm1::NewArchive1Click(QObject*) {
    m_archiveCommands->newArchive();
}
void TForm1::AddandUpdateallfiles1Click(QObject*) {
    m_archiveCommands->addFiles();
}
void TForm1::NewArchive2Click(QObject*) {
    m_archiveCommands->addBrowserSelection();
}

// Extracting
void TForm1::UnZipSelected1Click(QObject*) {
    m_archiveCommands->unzipSelected();
}
void TForm1::UnZipAllfiles1Click(QObject*) {
    m_archiveCommands->unzipAll();
}
void TForm1::ToFloppyDriveA1Click(QObject*) {
    m_archiveCommands->extractToRemovableDrive();
}
void TForm1::Custom1Click(QObject*) {
    m_archiveCommands->unzipSelected();
}

// Deleting
void TForm1::RemovefilesDEL1Click(QObject*) {
    m_archiveCommands->removeSelected();
}
void TForm1::Removefiles2Click(QObject*) {
    m_archiveCommands->removeSelected();
}

// Testing and repairing
void TForm1::Testfiles1Click(QObject*) {
    m_archiveCommands->testArchive();
}
void TForm1::Testarchive1Click(QObject*) {
    m_archiveCommands->testArchive();
}
void TForm1::Repair1Click(QObject*) {
    m_archiveCommands->repair();
}
void TForm1::RepairbrokenArchive1Click(QObject*) {
    m_archiveCommands->repairFromCurrentFolder();
}

// Renaming
void TForm1::Renamefile1Click(QObject*) {
    m_archiveCommands->renameEntry();
}
