#include "app/mainwindow.h"

#include "app/application.h"

#include <QGuiApplication>
#include <QScreen>

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(QString::fromLatin1(tarnwick::kApplicationTitle));
    resize(763, 479);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TForm1::~TForm1() = default;
