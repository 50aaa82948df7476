#include "rar/rarworkflow.h"

#include "host/commandhost.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "rar/rararc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

namespace tarnwick {

namespace {

const QString kLibraryFile = QStringLiteral("libunrar.so");

// Where the folder picker starts: the desktop folder, or the home folder where there is none.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QString();
}

} // namespace

// ---- The adapter ----------------------------------------------------------------------------------

RarWorkflow::RarWorkflow(CommandHost& host, QString programFolder)
    : m_host(host), m_programFolder(std::move(programFolder)) {
    // The program's own library first (beside it, else where the installed program keeps it), by its
    // full path; else whatever the system's library search finds under its name. The adapter is one of the
    // window's children, as its other components are, but this workflow deletes it: its events are bound to
    // the handlers here.
    m_rar = std::make_unique<TRAR>(companionFile(m_programFolder, kLibraryFile), m_host.hostWindow());
    if (!m_rar->LoadedDLL()) {
        m_rar.reset();
        m_rar = std::make_unique<TRAR>(kLibraryFile, m_host.hostWindow());
    }
    m_rar->setObjectName(QStringLiteral("RAR1"));
    bindEvents();
}

RarWorkflow::~RarWorkflow() = default;

void RarWorkflow::bindEvents() {
    // The two handlers with answers run from the adapter's queued events: nothing may be thrown into
    // the event loop; a failure stops the run instead.
    m_rar->OnExtracting = [this](TRAR* sender, const RARHeaderData& eFile) { extracting(sender, eFile); };
    m_rar->OnProcessData = [this](TRAR* sender, const unsigned char* addr, int size, qint64 position) {
        try {
            return processData(sender, addr, size, position);
        } catch (...) {
            return TRAR::StopAnswer;
        }
    };
    m_rar->OnExtract = [this](TRAR* sender, const RARHeaderData& eFile, bool result) {
        extracted(sender, eFile, result);
    };
    m_rar->OnError = [this](TRAR* sender, int code) { error(sender, code); };
    m_rar->OnVolumeChange = [this](TRAR* sender, const QString& arcName, int mode) {
        try {
            return volumeChange(sender, arcName, mode);
        } catch (...) {
            return TRAR::StopAnswer;
        }
    };
}

bool RarWorkflow::ownLibraryPresent() const {
    return QFileInfo(companionFile(m_programFolder, kLibraryFile)).isFile();
}

void RarWorkflow::run(const std::function<void()>& operation) {
    m_running = true;
    try {
        // As a foreground engine call: a close of the window asked for from one of the handlers'
        // boxes waits until the adapter has returned.
        m_host.runInForeground([&] {
            operation();
            return int16_t(0);
        });
    } catch (...) {
        m_running = false;
        throw;
    }
    m_running = false;
}

// ---- Entry points ---------------------------------------------------------------------------------

void RarWorkflow::extractArchive() {
    if (m_host.refusedWhileBusy(BusyGuard::AddOrRun))
        return;
    if (!ownLibraryPresent()) {
        prompts().captioned(QCoreApplication::translate("RarWorkflow", "Not found"),
                            QCoreApplication::translate("RarWorkflow", "Sorry, UnRar DLL not found..."));
        return;
    }
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Open;
    request.title = QCoreApplication::translate("RarWorkflow", "Extract RAR Archive");
    request.filter = QCoreApplication::translate("RarWorkflow", "RAR Archives") + QStringLiteral("|*.RAR");
    const std::optional<QString> chosen = prompts().openFile(request);
    if (!chosen)
        return;
    m_rar->ArchiveName = *chosen;
    extractToChosenFolder();
}

void RarWorkflow::startFromBrowser(const QString& path) {
    m_rar->ArchiveName = path;
    extractToChosenFolder();
}

void RarWorkflow::startFromCommandLine(const QString& path) {
    m_rar->ArchiveName = path;
    extractToChosenFolder();
}

void RarWorkflow::startFromDrop(const QString& path) {
    // The adapter runs one operation at a time; a hand-over arriving from one of its own boxes waits
    // for no second run.
    if (m_running) {
        prompts().notAllowed(QCoreApplication::translate("RarWorkflow", "Some operation running..."));
        return;
    }
    m_rar->ArchiveName = path;
    // The list pass shows nothing: it lets the adapter report an archive it cannot read, a missing
    // library or a missing volume before the folder question. The extraction is offered in any case.
    run([this] { m_rar->ListFiles(); });
    extractToChosenFolder();
}

void RarWorkflow::extractToChosenFolder() {
    if (m_running) {
        prompts().notAllowed(QCoreApplication::translate("RarWorkflow", "Some operation running..."));
        return;
    }
    const std::optional<QString> folder = prompts().pickFolder(
        {QCoreApplication::translate("RarWorkflow", "Please specify directory to UnRar"), desktopFolder()});
    if (!folder)
        return;
    m_rar->TargetDir = *folder;
    // Every entry, and nothing stops it: what went wrong has been shown by the handlers.
    run([this] { m_rar->ExtractFiles(); });
}

// ---- Events of the adapter ------------------------------------------------------------------------

void RarWorkflow::extracting(TRAR*, const RARHeaderData& eFile) {
    m_entrySize = eFile.UnpSize;
    m_host.setPanelText(StatusPanel::CurrentFile, TRAR::EntryName(eFile));
}

int RarWorkflow::processData(TRAR*, const unsigned char*, int, qint64 position) {
    RARHeaderData entry{};
    entry.UnpSize = static_cast<unsigned int>(m_entrySize);
    const int percent = TRAR::ProgressPercent(position, entry);
    if (percent != m_host.gaugeValue())
        m_host.setGauge(percent);
    return TRAR::GoOn;
}

void RarWorkflow::extracted(TRAR*, const RARHeaderData&, bool) {
    m_host.setGauge(0);
    m_host.setPanelText(StatusPanel::CurrentFile, QStringLiteral(" "));
    m_entrySize = 0;
}

void RarWorkflow::error(TRAR*, int code) {
    prompts().error(TRAR::ErrorText(code));
}

int RarWorkflow::volumeChange(TRAR*, const QString& arcName, int mode) {
    if (mode != RAR_VOL_ASK)
        return TRAR::GoOn;
    // The library asks again for as long as the volume is missing, so the box offers a way out:
    // Cancel tells the library to stop, and the extraction ends with the volume's open error.
    const Button answer =
        prompts().information(QCoreApplication::translate("RarWorkflow", "Insert disk with %1").arg(arcName),
                              Button::Ok | Button::Cancel);
    return answer == Button::Ok ? TRAR::GoOn : TRAR::StopAnswer;
}

} // namespace tarnwick
