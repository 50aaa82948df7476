// Testing the open archive, and writing a repaired copy of any ZIP archive.

#include "zip/ops/testrepair.h"

#include "host/commandhost.h"
#include "platform/prompts.h"
#include "zip/ops/archivecommands.h"
#include "zip/ops/readonlyformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarnwick {

QString repairOutcomeText(int16_t code, const ZipEngine& engine) {
    if (code == ZipResult::Success)
        return QCoreApplication::translate("TestRepair", "Archive repaired...");
    if (code == ZipResult::RepairedWithLosses)
        return QCoreApplication::translate("TestRepair", "Archive partly repaired. %1")
            .arg(engine.DescribeError(0, code));
    return QCoreApplication::translate("TestRepair", "Unsuccessful. Error # %1").arg(code);
}

bool isSameFile(const QString& source, const QString& destination) {
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(source).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(destination).constData(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return QDir::cleanPath(QFileInfo(source).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
}

namespace {

// Puts the engine back into background processing however the foreground call ends.
class BackgroundAgain {
public:
    explicit BackgroundAgain(ZipEngine& engine) : m_engine(engine) {}
    ~BackgroundAgain() { m_engine.BackgroundProcessing = true; }
    BackgroundAgain(const BackgroundAgain&) = delete;
    BackgroundAgain& operator=(const BackgroundAgain&) = delete;

private:
    ZipEngine& m_engine;
};

} // namespace

void ArchiveCommands::testArchive() {
    if (m_host.refusedWhileBusy(BusyGuard::Test))
        return;
    if (m_host.currentArchive().isEmpty()) {
        prompts().notAllowed(QCoreApplication::translate("TestRepair", "Please, open archive first."));
        return;
    }
    ZipEngine& engine = m_host.changer();
    // No settings are applied: the test inherits what the previous operation left in the engine.
    engine.FilesToProcess = QStringLiteral("*");
    engine.ZipFilename = m_host.currentArchive();
    // Runs in the background; its outcome is reported by the completion handling.
    engine.TestArchive(true);
}

void ArchiveCommands::repair() {
    FileDialogRequest open;
    open.mode = FileDialogRequest::Mode::Open;
    open.title = QCoreApplication::translate("TestRepair", "Select Archive to Repair");
    open.filter = QCoreApplication::translate("TestRepair", "Archive") + QStringLiteral("|*.ZIP");
    open.folder = m_repairFolder;
    const std::optional<QString> damaged = prompts().openFile(open);
    if (!damaged)
        return;
    // A repair writes a ZIP archive from a damaged ZIP archive; other formats are only read.
    if (refusedAsReadOnly(*damaged))
        return;
    ZipEngine& engine = m_host.changer();
    engine.ZipFilename = *damaged;

    FileDialogRequest save;
    save.mode = FileDialogRequest::Mode::Save;
    save.title = QCoreApplication::translate("TestRepair", "Repaired file Saved As");
    save.filter =
        QCoreApplication::translate("TestRepair", "Standard ZIP Archive") + QStringLiteral("|*.ZIP");
    save.defaultExtension = QStringLiteral("ZIP");
    save.fileName = QStringLiteral("REPAIR.ZIP");
    const std::optional<QString> destination = prompts().saveFile(save);
    if (!destination)
        return;
    // The copy is read from the damaged archive while it is written: it can never replace it.
    if (isSameFile(*damaged, *destination)) {
        prompts().plain(QCoreApplication::translate(
            "TestRepair", "The repaired copy cannot be saved over the damaged archive "
                          "itself. Please choose another file name."));
        return;
    }

    // A self-extractor made earlier leaves its module set; a repair always writes a plain ZIP.
    engine.SfxBinaryModule.clear();
    int16_t code = 0;
    {
        engine.BackgroundProcessing = false;
        BackgroundAgain again(engine);
        code =
            m_host.runInForeground([&engine, &destination] { return engine.ConvertArchive(*destination); });
    }
    prompts().plain(repairOutcomeText(code, engine));
}

void ArchiveCommands::repairFromCurrentFolder() {
    m_repairFolder = QDir::currentPath();
    repair();
}

} // namespace tarnwick
