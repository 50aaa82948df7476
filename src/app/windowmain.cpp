// The window module's one export: the run of the program with its window, from the application
// object to the end of the message loop. The program (app/startup.cpp) loads this module only when
// it shows the window, so that its runs without a window load no GUI library.

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/translations.h"
#include "archive/libarchivebackend.h"
#include "platform/prompts.h"
#include "platform/version.h"

#include <QApplication>
#include <QStringList>

#include <memory>
#include <string_view>

static_assert(std::string_view(tarnwick::kWindowEntry) == "tarnwick_window_main",
              "the program looks the window's run up by this name");

extern "C" __attribute__((visibility("default"))) int tarnwick_window_main(int argc, char** argv) {
    using namespace tarnwick;
    // The module holds its own copy of the engine: the read-only formats are installed into it too.
    installReadOnlyFormats();
    // 1. The application object and its title, the caption of every plain message box.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
    // The installed desktop file's name (data/): on Wayland it tells the desktop which application the
    // windows belong to, and so which name and icon the task bar shows for them.
    QApplication::setDesktopFileName(QStringLiteral("org.tarnwick.tarnwick"));
    // The program's texts and Qt's own in the user's language, before any of them is made.
    installTranslations();
    installPromptsForEnvironment();
    // The arguments are read from argv, from which QApplication has taken the options it handles
    // (such as "-platform"), byte for byte.
    const QStringList arguments = decodedArguments(argc, argv);

    // 2. Registering the engine: Tarnwick's engine is linked into the program, so there is no
    //    library to register (registerEngineLibrary is the path a loadable engine would take).

    // 3. The windows, each created once and kept until the program ends. FormCreate runs while the
    //    main window is made; the dialogs follow in their order.
    auto Form1 = std::make_unique<TForm1>(arguments);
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
