#include "app/startup.h"

#include "app/application.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "archive/libarchivebackend.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>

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

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// "-ADD" and "-EXT" are the modes that need no window.
bool runsWithoutWindow(const QString& first) {
    const QString word = upperAscii(first);
    return word == QLatin1String("-ADD") || word == QLatin1String("-EXT");
}
} // namespace

int runApplication(int argc, char** argv) {
    // 0. The options that only print are answered before anything else starts (Qt's own options
    //    begin with a single "-", so a first argument with "--" is ours or no option at all).
    const QString first = argc > 1 ? decodeNativeName(QByteArray(argv[1])) : QString();
    if (first == QLatin1String("--version")) {
        print(stdout, QString::fromLatin1(kApplicationTitle) + QLatin1Char('\n'));
        return 0;
    }
    if (isInformationOption(first)) {
        print(stdout, usageText());
        return 0;
    }
    if (isUnknownLongOption(first)) {
        print(stderr, QStringLiteral("tarnwick: unknown option %1\n").arg(first) + usageText());
        return 2;
    }
    // Without a display the window cannot be seen: only the modes that need none may run then (the
    // offscreen and minimal platforms draw without one, and are taken at their word).
    if (hasNoDisplay() && !platformNeedsNoDisplay() && !runsWithoutWindow(first)) {
        print(stderr, QStringLiteral("tarnwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                     "only -ADD and -EXT run without one\n"));
        return 1;
    }

    // The engine reads the read-only formats (tar, 7z, ISO, ...) from here on.
    installReadOnlyFormats();

    // 1. The application object and its title, the caption of every plain message box.
    if (hasNoDisplay())
        qInstallMessageHandler(headlessMessages);
    selectPlatformForEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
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

} // namespace tarnwick
