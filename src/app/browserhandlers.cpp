// The main window's handlers of the browser face, each forwarding to the browser's commands
// (browser/browsercommands.h), and the browser's rows as the window's callers see them.

#include "app/mainwindow.h"
#include "browser/browsercommands.h"
#include "browser/browserview.h"

// ---- Handlers -----------------------------------------------------------------------------------

void TForm1::Browser1Click(QObject*) {
    m_browserCommands->browse();
}

void TForm1::Removefiles1Click(QObject*) {
    m_browserCommands->closeArchiveAndBrowse();
}

void TForm1::dfsStatusBar1Panels0Click(QObject*) {
    m_browserCommands->listDrives();
}

void TForm1::Changedirev1Click(QObject*) {
    m_browserCommands->listDrives();
}

void TForm1::listview3KeyPress(QChar Key) {
    m_browserCommands->keyPress(Key);
}

void TForm1::listview3DblClick(QObject*) {
    m_browserCommands->enterSelection();
}

void TForm1::listview3KeyDown(int Key) {
    m_browserCommands->keyDown(Key);
}

QColor TForm1::listview3DrawItem(int row) const {
    return m_browserCommands->rowColour(row);
}

void TForm1::Listview3Click(QObject*) {
    m_browserCommands->showListStyle();
}

void TForm1::Details1Click(QObject*) {
    m_browserCommands->showDetailsStyle();
}

void TForm1::CreateNewdirectory1Click(QObject*) {
    m_browserCommands->createFolder();
}

void TForm1::Extractfromselectedarchives1Click(QObject*) {
    m_browserCommands->extractSelectedArchive();
}

void TForm1::Testselectedarchives1Click(QObject*) {
    m_browserCommands->testSelectedArchive();
}

// ---- Rows and selection -------------------------------------------------------------------------

int TForm1::browserRowCount() const {
    return listview2->rowCount();
}

QString TForm1::browserRowCaption(int row) const {
    return listview2->rowCaption(row);
}

QString TForm1::browserRowPath(int row) const {
    return listview2->rowPath(row);
}

bool TForm1::browserRowIsFolder(int row) const {
    return listview2->isFolderRow(row);
}

bool TForm1::browserRowSelected(int row) const {
    return listview2->selectedRows().contains(row);
}

QList<int> TForm1::browserSelectedRows() const {
    return listview2->selectedRows();
}

int TForm1::browserFirstSelectedRow() const {
    return listview2->firstSelectedRow();
}

QStringList TForm1::browserSelectedCaptions() const {
    return listview2->selectedCaptions();
}

QStringList TForm1::browserSelectedPaths() const {
    return listview2->selectedPaths();
}
