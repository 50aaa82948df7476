#include "app/startup.h"

#include "app/application.h"
#include "app/commandline.h"
#include "app/headlessrun.h"
#include "archive/libarchivebackend.h"
#include "platform/paths.h"

#include <QByteArray>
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
        const char* why = ::dlerror();
        print(stderr, QStringLiteral("tarnwick: cannot load the window from %1: %2\n")
                          .arg(path, why ? QString::fromLocal8Bit(why) : QStringLiteral("not found")));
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
