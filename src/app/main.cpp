#include "app/application.h"
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    tarnwick::selectPlatformForEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(tarnwick::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(tarnwick::kApplicationTitle));

    TForm1 form;
    form.show();
    return QApplication::exec();
}
