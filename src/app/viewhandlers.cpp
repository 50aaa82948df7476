// TForm1's handlers of viewing, running and dragging out archived files, each forwarding to its
// command (zip/ops/entryviewer.h).

#include "app/mainwindow.h"
#include "zip/ops/entryviewer.h"

#include <QMouseEvent>

void TForm1::View2Click(QObject*) {
    m_entryViewer->runSelected();
}
void TForm1::Viewselectedfile1Click(QObject*) {
    m_entryViewer->viewSelected();
}
void TForm1::Viewfile1Click(QObject*) {
    m_entryViewer->viewBrowserFile();
}
void TForm1::listview4DblClick(QObject* Sender) {
    // Running an entry swallows whatever it raises.
    try {
        View2Click(Sender);
    } catch (...) {
    }
}
void TForm1::listview4MouseDown(QMouseEvent* event) {
    m_entryViewer->mousePressed(event->position().toPoint());
}
void TForm1::listview4MouseMove(QMouseEvent* event) {
    m_entryViewer->mouseMoved(event->position().toPoint(), event->buttons());
}
void TForm1::DropFileSource1Drop(QObject*, bool& Continue) {
    Continue = m_entryViewer->extractForDrop();
}
