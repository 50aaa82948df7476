#include "app/startup.h"

#include "app/application.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "platform/prompts.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace tarnwick {

namespace {
// Without a display the program's standard error carries its own messages only: the toolkit's
// notes about the missing display and desktop are left out.
void headlessMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
} // namespace

int runApplication(int argc, char** argv) {
    // 1. The application object and its title, the caption of every plain message box.
    if (hasNoDisplay())
        qInstallMessageHandler(headlessMessages);
    selectPlatformForEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
    installPromptsForEnvironment();

    // 2. Registering the engine: Tarnwick's engine is linked into the program, so there is no
    //    library to register (registerEngineLibrary is the path a loadable engine would take).

    // 3. The windows, each created once and kept until the program ends. FormCreate runs while the
    //    main window is made; the dialogs follow in their order.
    //    The arguments are read from argv, from which QApplication has taken the options it
    //    handles, byte for byte.
    auto Form1 = std::make_unique<TForm1>(decodedArguments(argc, argv));
    Form1->createDialogs();

    // Telling the program to end stops the message loop once the running handler has returned.
    QObject::connect(Form1.get(), &TForm1::terminate, &app,
                     [](int status) { QCoreApplication::exit(status); });

    // 4. The message loop shows the main window, which runs FormShow.
    Form1->show();
    const int status = QApplication::exec();
    // 5. The program ends: a close request has already waited for a running operation.
    return status;
}

} // namespace tarnwick
