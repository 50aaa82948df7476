// Extracting RAR archives: the main window's four ways in ("&UnRar Archive", the browser's Enter, the
// command line and a dropped file), the one sequence they share from the folder question on, and the
// handlers of the adapter's events that show the progress and report errors and missing volumes.
//
// The extraction runs on the adapter's worker while the window waits for it: the window takes no user
// input meanwhile but keeps painting, and the handlers below run on its thread from the adapter's
// events, never from inside the library.

#include "app/mainwindow.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "rar/rararc.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using tarnwick::prompts;
using tarnwick::TRAR;

namespace {

const QString kLibraryFile = QStringLiteral("libunrar.so");

// Where the folder picker starts: the desktop folder, or the home folder where there is none.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QString();
}

} // namespace

// ---- The adapter ----------------------------------------------------------------------------------

void TForm1::createRarAdapter() {
    if (RAR1)
        return;
    // The library beside the program first, by its full path; else whatever the system's library
    // search finds under its name.
    RAR1 = new TRAR(tarnwick::joinPath(m_programFolder, kLibraryFile), this);
    if (!RAR1->LoadedDLL()) {
        delete RAR1;
        RAR1 = new TRAR(kLibraryFile, this);
    }
    RAR1->setObjectName(QStringLiteral("RAR1"));

    // The two handlers with answers run from the adapter's queued events: nothing may be thrown into
    // the event loop; a failure stops the run instead.
    RAR1->OnExtracting = [this](TRAR* sender, const RARHeaderData& eFile) { RAR1Extracting(sender, eFile); };
    RAR1->OnProcessData = [this](TRAR* sender, const unsigned char* addr, int size, qint64 position) {
        try {
            return RAR1ProcessData(sender, addr, size, position);
        } catch (...) {
            return TRAR::StopAnswer;
        }
    };
    RAR1->OnExtract = [this](TRAR* sender, const RARHeaderData& eFile, bool result) {
        RAR1Extract(sender, eFile, result);
    };
    RAR1->OnError = [this](TRAR* sender, int error) { RAR1Error(sender, error); };
    RAR1->OnVolumeChange = [this](TRAR* sender, const QString& arcName, int mode) {
        try {
            return RAR1VolumeChange(sender, arcName, mode);
        } catch (...) {
            return TRAR::StopAnswer;
        }
    };
}

bool TForm1::rarLibraryBesideProgram() const {
    return QFileInfo(tarnwick::joinPath(m_programFolder, kLibraryFile)).isFile();
}

void TForm1::runRarOperation(const std::function<void()>& operation) {
    m_rarRunning = true;
    try {
        // As a foreground engine call: a close of the window asked for from one of the handlers'
        // boxes waits until the adapter has returned.
        runInForeground([&] {
            operation();
            return int16_t(0);
        });
    } catch (...) {
        m_rarRunning = false;
        throw;
    }
    m_rarRunning = false;
}

// ---- Entry points ---------------------------------------------------------------------------------

void TForm1::ExtractRARArchive1Click(QObject*) {
    if (refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (!rarLibraryBesideProgram()) {
        prompts().captioned(QStringLiteral("Not found"), QStringLiteral("Sorry, UnRar DLL not found..."));
        return;
    }
    tarnwick::FileDialogRequest request;
    request.mode = tarnwick::FileDialogRequest::Mode::Open;
    request.title = QStringLiteral("Extract RAR Archive");
    request.filter = QStringLiteral("RAR Archives|*.RAR");
    const std::optional<QString> chosen = prompts().openFile(request);
    if (!chosen)
        return;
    createRarAdapter();
    RAR1->ArchiveName = *chosen;
    extractRarToChosenFolder();
}

void TForm1::startRarFromBrowser(const QString& path) {
    createRarAdapter();
    RAR1->ArchiveName = path;
    extractRarToChosenFolder();
}

void TForm1::startRarFromCommandLine(const QString& path) {
    createRarAdapter();
    RAR1->ArchiveName = path;
    extractRarToChosenFolder();
}

void TForm1::startRarFromDrop(const QString& path) {
    createRarAdapter();
    // The adapter runs one operation at a time; a hand-over arriving from one of its own boxes waits
    // for no second run.
    if (m_rarRunning) {
        prompts().notAllowed(QStringLiteral("Some operation running..."));
        return;
    }
    RAR1->ArchiveName = path;
    // The list pass shows nothing: it lets the adapter report an archive it cannot read, a missing
    // library or a missing volume before the folder question. The extraction is offered in any case.
    runRarOperation([this] { RAR1->ListFiles(); });
    extractRarToChosenFolder();
}

void TForm1::extractRarToChosenFolder() {
    if (m_rarRunning) {
        prompts().notAllowed(QStringLiteral("Some operation running..."));
        return;
    }
    const std::optional<QString> folder =
        prompts().pickFolder({QStringLiteral("Please specify directory to UnRar"), desktopFolder()});
    if (!folder)
        return;
    RAR1->TargetDir = *folder;
    // Every entry, and nothing stops it: what went wrong has been shown by the handlers.
    runRarOperation([this] { RAR1->ExtractFiles(); });
}

// ---- Events of the adapter ------------------------------------------------------------------------

void TForm1::RAR1Extracting(TRAR*, const RARHeaderData& eFile) {
    m_rarEntrySize = eFile.UnpSize;
    setPanelText(StatusPanel::CurrentFile, TRAR::EntryName(eFile));
}

int TForm1::RAR1ProcessData(TRAR*, const unsigned char*, int, qint64 Position) {
    RARHeaderData entry{};
    entry.UnpSize = static_cast<unsigned int>(m_rarEntrySize);
    const int percent = TRAR::ProgressPercent(Position, entry);
    if (percent != gaugeValue())
        setGauge(percent);
    return TRAR::GoOn;
}

void TForm1::RAR1Extract(TRAR*, const RARHeaderData&, bool) {
    setGauge(0);
    setPanelText(StatusPanel::CurrentFile, QStringLiteral(" "));
    m_rarEntrySize = 0;
}

void TForm1::RAR1Error(TRAR*, int Error) {
    prompts().error(TRAR::ErrorText(Error));
}

int TForm1::RAR1VolumeChange(TRAR*, const QString& ArcName, int Mode) {
    if (Mode != RAR_VOL_ASK)
        return TRAR::GoOn;
    // The library asks again for as long as the volume is missing, so the box offers a way out:
    // Cancel tells the library to stop, and the extraction ends with the volume's open error.
    const tarnwick::Button answer = prompts().information(QStringLiteral("Insert disk with ") + ArcName,
                                                          tarnwick::Button::Ok | tarnwick::Button::Cancel);
    return answer == tarnwick::Button::Ok ? TRAR::GoOn : TRAR::StopAnswer;
}
