// Testing the open archive, and writing a repaired copy of any ZIP archive.

#include "zip/ops/testrepair.h"

#include "app/mainwindow.h"
#include "platform/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarnwick {

QString repairOutcomeText(int16_t code, const ZipEngine& engine) {
    if (code == ZipResult::Success)
        return QStringLiteral("Archive repaired...");
    if (code == ZipResult::RepairedWithLosses)
        return QStringLiteral("Archive partly repaired. ") + engine.DescribeError(0, code);
    return QStringLiteral("Unsuccessful. Error # ") + QString::number(code);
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

} // namespace tarnwick

using tarnwick::prompts;

namespace {

// Puts the engine back into background processing however the foreground call ends.
class BackgroundAgain {
public:
    explicit BackgroundAgain(tarnwick::ZipEngine& engine) : m_engine(engine) {}
    ~BackgroundAgain() { m_engine.BackgroundProcessing = true; }
    BackgroundAgain(const BackgroundAgain&) = delete;
    BackgroundAgain& operator=(const BackgroundAgain&) = delete;

private:
    tarnwick::ZipEngine& m_engine;
};

} // namespace

void TForm1::Testfiles1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::Test))
        return;
    if (CurrentArchive.isEmpty()) {
        prompts().notAllowed(QStringLiteral("Please, open archive first."));
        return;
    }
    // No settings are applied: the test inherits what the previous operation left in the engine.
    XceedZip1->FilesToProcess = QStringLiteral("*");
    XceedZip1->ZipFilename = CurrentArchive;
    // Runs in the background; its outcome is reported by the completion handling.
    XceedZip1->TestArchive(true);
}

void TForm1::Testarchive1Click(QObject* Sender) {
    Testfiles1Click(Sender);
}

void TForm1::Repair1Click(QObject*) {
    tarnwick::FileDialogRequest open;
    open.mode = tarnwick::FileDialogRequest::Mode::Open;
    open.title = QStringLiteral("Select Archive to Repair");
    open.filter = QStringLiteral("Archive|*.ZIP");
    open.folder = OpenDialog1Folder;
    const std::optional<QString> damaged = prompts().openFile(open);
    if (!damaged)
        return;
    XceedZip1->ZipFilename = *damaged;

    tarnwick::FileDialogRequest save;
    save.mode = tarnwick::FileDialogRequest::Mode::Save;
    save.title = QStringLiteral("Repaired file Saved As");
    save.filter = QStringLiteral("Standard ZIP Archive|*.ZIP");
    save.defaultExtension = QStringLiteral("ZIP");
    save.fileName = QStringLiteral("REPAIR.ZIP");
    const std::optional<QString> destination = prompts().saveFile(save);
    if (!destination)
        return;
    // The copy is read from the damaged archive while it is written: it can never replace it.
    if (tarnwick::isSameFile(*damaged, *destination)) {
        prompts().plain(QStringLiteral("The repaired copy cannot be saved over the damaged archive "
                                       "itself. Please choose another file name."));
        return;
    }

    // A self-extractor made earlier leaves its module set; a repair always writes a plain ZIP.
    XceedZip1->SfxBinaryModule.clear();
    int16_t code = 0;
    {
        XceedZip1->BackgroundProcessing = false;
        BackgroundAgain again(*XceedZip1);
        code = runInForeground([this, &destination] { return XceedZip1->ConvertArchive(*destination); });
    }
    prompts().plain(tarnwick::repairOutcomeText(code, *XceedZip1));
}

void TForm1::RepairbrokenArchive1Click(QObject* Sender) {
    OpenDialog1Folder = QDir::currentPath();
    Repair1Click(Sender);
}
