#include "app/startup.h"

#include "app/application.h"
#include "app/commandline.h"
#include "app/headlessrun.h"
#include "app/translations.h"
#include "archive/libarchivebackend.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>

#include <dlfcn.h>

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

// The messages printed before the program has started in earnest speak the user's language: a
// short-lived application object carries the translation while they are made and printed. The
// runs that go on (the window, -ADD and -EXT) never make it, so their start costs nothing more.
class Speaker {
public:
    Speaker(int& argc, char** argv) : m_app(argc, argv) { installTranslations(); }

private:
    QCoreApplication m_app;
};

QString text(const char* source) {
    return QCoreApplication::translate("CommandLine", source);
}

// "-ADD" and "-EXT" are the modes that need no window.
bool runsWithoutWindow(const QString& first) {
    const QString word = upperAscii(first);
    return word == QLatin1String("-ADD") || word == QLatin1String("-EXT");
}

// The window's code and the GUI libraries it needs are loaded only now, so that a run without a
// window never pays for them. The module stays loaded until the process ends.
int runWindow(int argc, char** argv) {
    const QString path = companionFile(QString::fromLatin1(kWindowModule));
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char**);
    Entry entry = module ? reinterpret_cast<Entry>(::dlsym(module, kWindowEntry)) : nullptr;
    if (!entry) {
        const QString why = [] {
            const char* reason = ::dlerror();
            return reason ? QString::fromLocal8Bit(reason) : QString();
        }();
        const Speaker speaker(argc, argv);
        print(stderr,
              text(QT_TRANSLATE_NOOP("CommandLine", "tarnwick: cannot load the window from %1: %2\n"))
                  .arg(path, why.isEmpty() ? text(QT_TRANSLATE_NOOP("CommandLine", "not found")) : why));
        return 1;
    }
    return entry(argc, argv);
}
} // namespace

int runApplication(int argc, char** argv) {
    // 0. The options that only print are answered before anything else starts (Qt's own options
    //    begin with a single "-", so a first argument with "--" is ours or no option at all).
    const QString first = argc > 1 ? decodeNativeName(QByteArray(argv[1])) : QString();
    if (first == QLatin1String("--version")) {
        const Speaker speaker(argc, argv);
        print(stdout, QString::fromLatin1(kApplicationTitle) + QLatin1Char('\n'));
        return 0;
    }
    if (isInformationOption(first)) {
        const Speaker speaker(argc, argv);
        print(stdout, usageText());
        return 0;
    }
    if (isUnknownLongOption(first)) {
        const Speaker speaker(argc, argv);
        print(stderr, text(QT_TRANSLATE_NOOP("CommandLine", "tarnwick: unknown option %1\n")).arg(first) +
                          usageText());
        return 2;
    }
    // Without a display the window cannot be seen: only the modes that need none may run then (the
    // offscreen and minimal platforms draw without one, and are taken at their word).
    if (hasNoDisplay() && !platformNeedsNoDisplay() && !runsWithoutWindow(first)) {
        const Speaker speaker(argc, argv);
        print(stderr, text(QT_TRANSLATE_NOOP(
                          "CommandLine", "tarnwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                         "only -ADD and -EXT run without one\n")));
        return 1;
    }

    // The engine reads the read-only formats (tar, 7z, ISO, ...) from here on (the window module,
    // with its own copy of the engine, does the same for itself).
    installReadOnlyFormats();

    if (hasNoDisplay())
        qInstallMessageHandler(headlessMessages);

    // "-ADD" and "-EXT" end the program after their one operation; with no display to show the
    // window on, they run without it. With a display the window shows them at work.
    if (hasNoDisplay() && runsWithoutWindow(first))
        return runHeadless(argc, argv);

    selectPlatformForEnvironment();
    return runWindow(argc, argv);
}

} // namespace tarnwick
