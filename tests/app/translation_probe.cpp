// Started by the translations test with the user's language in its environment: installs the
// program's translations as start-up does and prints, one per line, the language installed and texts
// of real windows and classes, each shown the way the program shows it.

#include "app/mainwindow.h"
#include "app/translations.h"
#include "rar/rararc.h"
#include "settings/configuredialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>

namespace {
void print(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString language = tarnwick::installTranslations();
    print(QStringLiteral("language=") + language);

    TForm10 configure;
    print(QStringLiteral("configure.title=") + configure.windowTitle());
    if (auto* tabs = configure.findChild<QTabWidget*>(QStringLiteral("PageControl1")))
        print(QStringLiteral("configure.tab0=") + tabs->tabText(0));
    print(QStringLiteral("rar.error12=") + tarnwick::TRAR::ErrorText(12));

    // The main window: its first menu, its status bar, and an outlook-bar button found by the English
    // caption that the program's own code looks it up by.
    TForm1 window({});
    print(QStringLiteral("window.menu0=") + window.menuBar()->actions().value(0)->text());
    print(QStringLiteral("window.skipped=") + window.panelText(8));
    const QToolButton* add = window.outlookButton(QStringLiteral("Add"));
    print(QStringLiteral("window.add=") + (add ? add->text() : QStringLiteral("(not found)")));

    // Qt's own standard buttons, translated by Qt's translation when it is installed.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    print(QStringLiteral("qt.cancel=") + box.button(QDialogButtonBox::Cancel)->text());
    return 0;
}
