#pragma once

// Extracting RAR archives: the four ways in ("&UnRar Archive", the browser's Enter, the command line
// and a dropped file), the one sequence they share from the folder question on, and the handlers of
// the adapter's events that show the progress and report errors and missing volumes.
//
// The extraction runs on the adapter's worker while the window waits for it: the window takes no user
// input meanwhile but keeps painting, and the handlers run on its thread from the adapter's events,
// never from inside the library.

#include <QString>

#include <QtGlobal>

#include <functional>
#include <memory>

struct RARHeaderData;

namespace tarnwick {

class CommandHost;
class TRAR;

class RarWorkflow {
public:
    // Makes the adapter at once, with its events bound to this workflow's handlers. `programFolder`
    // is the program's folder, below which libunrar.so is looked for first (companionFile).
    RarWorkflow(CommandHost& host, QString programFolder);
    ~RarWorkflow();
    RarWorkflow(const RarWorkflow&) = delete;
    RarWorkflow& operator=(const RarWorkflow&) = delete;

    // The adapter, owned by this workflow for as long as it lives.
    TRAR* adapter() const { return m_rar.get(); }

    // ---- Entry points ---------------------------------------------------------------------------
    // Each sets the adapter's archive, then asks for the target folder and extracts the whole
    // archive into it.
    // "&UnRar Archive": the busy test, the library beside the program, then the archive question.
    void extractArchive();
    // The browser's Enter on a RAR file: the browser has made its busy test; no library check.
    void startFromBrowser(const QString& path);
    // A ".RAR" path on the command line, after the start-up's library check.
    void startFromCommandLine(const QString& path);
    // A single dropped ".RAR" file: a list pass first, then the extraction; no library check.
    void startFromDrop(const QString& path);

    // ---- Events of the adapter, with its parameters ------------------------------------------------
    void extracting(TRAR* sender, const RARHeaderData& eFile);
    int processData(TRAR* sender, const unsigned char* addr, int blockSize, qint64 position);
    void extracted(TRAR* sender, const RARHeaderData& eFile, bool result);
    void error(TRAR* sender, int error);
    int volumeChange(TRAR* sender, const QString& arcName, int mode);

private:
    void bindEvents();
    bool ownLibraryPresent() const;
    void extractToChosenFolder();
    void run(const std::function<void()>& operation);

    CommandHost& m_host;
    QString m_programFolder;
    std::unique_ptr<TRAR> m_rar;
    qint64 m_entrySize = 0; // unpacked size of the entry being extracted, for the gauge
    bool m_running = false;
};

} // namespace tarnwick
