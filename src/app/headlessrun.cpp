#include "app/headlessrun.h"

#include "app/associations.h"
#include "app/commandline.h"
#include "app/translations.h"
#include "archive/archivebackend.h"
#include "archive/archiveformat.h"
#include "platform/paths.h"
#include "platform/tempfolder.h"
#include "platform/version.h"
#include "rar/rararc.h"
#include "zip/engine/zipengine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tarnwick {

namespace {

// A message box nobody could see: its caption and text on standard error, the way the window's
// prompts write it without a display.
void say(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// XceedZip1 with the window's event handling, less what only a window shows (the status panels,
// the elapsed time, the skipped-files counter).
class HeadlessRun {
public:
    HeadlessRun() : XceedZip1(ZipEngine::createXceedZip1()) { bindEvents(); }

    int run(const CommandLine& line) {
        int16_t result = 0;
        if (line.kind == CommandLine::Kind::Add) {
            prepareCommandLineAdd(*XceedZip1, line);
            result = XceedZip1->Compress();
        } else if (formatOfFile(line.second) == ArchiveFormat::Rar) {
            result = extractRar(line.second, line.third);
        } else {
            prepareCommandLineExtract(*XceedZip1, line);
            result = XceedZip1->Extract();
        }
        return commandLineExitStatus(result);
    }

    // A RAR archive goes to the RAR adapter, with the program's own library first (as the window's
    // RAR commands load it). Each error the adapter reports is said as the window's error box shows
    // it; a missing volume is said too, and its question answered as cancelled.
    int16_t extractRar(const QString& archive, const QString& folder) {
        static const QString library = QStringLiteral("libunrar.so");
        auto rar = std::make_unique<TRAR>(companionFile(library), nullptr);
        if (!rar->LoadedDLL())
            rar = std::make_unique<TRAR>(library, nullptr);
        rar->OnError = [](TRAR*, int code) {
            say(QCoreApplication::translate("Prompts", "Error"), TRAR::ErrorText(code));
        };
        rar->OnVolumeChange = [](TRAR*, const QString& arcName, int mode) {
            if (mode != RAR_VOL_ASK)
                return TRAR::GoOn;
            say(QCoreApplication::translate("Prompts", "Information"),
                QCoreApplication::translate("RarWorkflow", "Insert disk with %1").arg(arcName));
            return TRAR::StopAnswer;
        };
        RarBackEnd back(*rar);
        const int16_t result = back.extract(archive, folder);
        // A failure the adapter had no event for (the target folder) is said the engine's way.
        if (result == ZipResult::BadTargetFolder)
            say(QString::fromLatin1(kApplicationTitle), ZipEngine::describeFailure(result, {}));
        return result;
    }

private:
    void bindEvents() {
        XceedZip1->OnFileStatus = [](const QString& sFilename, int64_t, int64_t, int64_t, int16_t, int16_t,
                                     bool) {
            // The window shows this where it shows the current file; here it is the only sign of the wait.
            if (ZipEngine::isWaitingNotice(sFilename))
                std::fprintf(stderr, "%s\n", sFilename.toLocal8Bit().constData());
        };
        XceedZip1->OnInsertDisk = [](int32_t lDiskNumber, bool&) {
            // The question is answered as cancelled: the disk stays missing.
            say(QCoreApplication::translate("Prompts", "Information"),
                lDiskNumber == 0
                    ? QCoreApplication::translate("TForm1", "This file is part of a multidisk zip "
                                                            "file. Please insert the last disk of "
                                                            "the set.")
                    : QCoreApplication::translate("TForm1", "Please insert disk #%1.").arg(lDiskNumber));
        };
        XceedZip1->OnDiskNotEmpty = [](int32_t, int32_t& xAction) { xAction = 1; };
        // Nobody to type a password: the entry is skipped.
        XceedZip1->OnInvalidPassword = [](const QString&, QString&, bool& bRetry) { bRetry = false; };
        XceedZip1->OnProcessCompleted = [this](int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                                               int16_t, int16_t xResult) { reportCompletion(xResult); };
    }

    // What the window's completion shows for a failure. After a compression that succeeded, the
    // window lists the open archive again: with none open, that shows nothing.
    void reportCompletion(int16_t xResult) const {
        switch (xResult) {
        case ZipResult::Success:
        case ZipResult::SomeSkipped:
        case ZipResult::NothingNeeded:
            return;
        case ZipResult::SplitArchive:
            say(QCoreApplication::translate("Prompts", "Not Allowed"),
                QCoreApplication::translate(
                    "TForm1", "You cannot try delete / add / rename / sfx operation with splitted archive!"));
            return;
        default:
            say(QString::fromLatin1(kApplicationTitle), XceedZip1->DescribeFailure(xResult));
            return;
        }
    }

    std::unique_ptr<ZipEngine> XceedZip1;
};

} // namespace

int runHeadless(int argc, char** argv) {
#if defined(__GLIBC__)
    // The same zone as no TZ at all, named: the C library then checks /etc/localtime once instead of
    // on every time it converts (libzip converts each entry's time when it opens an archive).
    ::setenv("TZ", ":/etc/localtime", 0);
#endif
    // The application object gives the engine its event loop and the program's path; it loads no
    // platform plugin.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    installTranslations();
    const CommandLine line = CommandLine::parse(decodedArguments(argc, argv));

    // What the window's start-up leaves behind happens here too: the file types are associated at
    // every start, and the program's private scratch folder is made.
    associateArchiveTypes(QCoreApplication::applicationFilePath());
    privateTempFolder();

    HeadlessRun run;
    return run.run(line);
}

} // namespace tarnwick
