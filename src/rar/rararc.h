#pragma once

// TRAR: the non-visual component over the RAR decompression library, libunrar.so, which is loaded at
// run time by its file name. It walks an archive's headers in list mode or extract mode and turns all
// that happens on the way into events. Only the seven published entry points are used, so the RAR
// maker's own build of the library may stand in for ours.
//
// Threads and events, as with the ZIP engine:
// - The owner thread is the thread that constructed the instance. Properties are set, operations
//   called and every handler runs on that thread, in the order the events happen.
// - The library runs on the instance's own worker thread; its callbacks never reach a handler
//   directly. Each event is handed to the owner thread in order. The per-entry events
//   (OnListFile, OnExtracting), the questions (OnVolumeChange, OnReqPassword) and OnError keep the
//   worker waiting until their handler has returned, so an answer, a Stop request or a message box
//   takes effect before the library goes on. The others (OnComment, OnProcessData, OnExtract,
//   OnCompleted) do not hold it up; the answer of OnProcessData stops the entry at a later block.
// - ListFiles and ExtractFiles return once the operation and all its events are done. Meanwhile
//   the calling thread runs a nested event loop that excludes user input, so windows stay painted.
//   Without a QCoreApplication the operation runs inline on the calling thread.
// - One operation at a time: a call while one runs (from a handler) is refused without an event.
// - Abort, which may be set from any thread, is checked between entries and in the data callback;
//   the run then ends with the outcome Aborted and the file of the entry it interrupted is removed
//   when that entry created it.
#include "rar/unrar/unrar.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace tarnwick {

class DispatchState;
class RarEntryPoints;
class Worker;

// An archive comment as the library delivered it.
struct TComment {
    unsigned int Length = 0; // as the library reported it (its ending zero included)
    QByteArray Text;         // the comment's bytes, up to its first zero and never past the buffer
};

class TRAR : public QObject {
    Q_OBJECT
public:
    // Result codes of the library, and the component's own code for a library that is not there.
    enum : int {
        Success = ERAR_SUCCESS,
        EndOfArchive = ERAR_END_ARCHIVE,
        BadData = ERAR_BAD_DATA,
        BadArchive = ERAR_BAD_ARCHIVE,
        CreateError = ERAR_ECREATE,
        DllNotFound = 50,
        // The outcome of a run that Abort ended; no OnError is raised for it.
        Aborted = 51,
    };
    // Answers of OnVolumeChange and OnProcessData: go on, or stop the running operation (the library
    // then ends it with its own code, File open error for a volume that was not supplied).
    static constexpr int GoOn = 1;
    static constexpr int StopAnswer = 0;

    using TProcessDataProcN =
        std::function<int(TRAR* Sender, const unsigned char* Addr, int BlockSize, qint64 Position)>;
    using TChangeVolProcN = std::function<int(TRAR* Sender, const QString& ArcName, int Mode)>;
    using TErrorProc = std::function<void(TRAR* Sender, int Error)>;
    using TCommentProc = std::function<void(TRAR* Sender, const TComment& Comment)>;
    using TListFileProc = std::function<void(TRAR* Sender, const RARHeaderData& ListedFile)>;
    using TFileBeingExtracted = std::function<void(TRAR* Sender, const RARHeaderData& eFile)>;
    using TFileExtracted = std::function<void(TRAR* Sender, const RARHeaderData& eFile, bool Result)>;
    using TReqPassword = std::function<void(TRAR* Sender, const RARHeaderData& eFile, QString& Password)>;
    // Result: Success, Aborted, or the first error code the run reported through OnError.
    using TCompleted = std::function<void(TRAR* Sender, int Result)>;

    // Loads libunrar.so from the program's companion files by its full path (platform/paths.h,
    // companionFile), else by name through the system's library search.
    explicit TRAR(QObject* owner = nullptr);
    // Loads exactly the library file `libraryPath` and nothing else.
    TRAR(const QString& libraryPath, QObject* owner);
    ~TRAR() override;

    // ---- Properties -----------------------------------------------------------------------------
    // The archive, the first volume of a multi-volume set.
    QString ArchiveName;
    // Names of the entries to extract, path inside the archive included; empty means every entry.
    // Compared without regard to case, "\" and "/" counting as the same separator.
    QStringList FilesToExtract;
    // Where entries are extracted; when empty no destination folder is passed to the library.
    QString TargetDir;
    // Set by a handler to end the running operation before the next entry. It is False again once
    // an operation has ended.
    std::atomic<bool> Stop{false};
    // True ends the running operation with the outcome Aborted (see above). Cleared when an operation
    // starts and when it has ended.
    std::atomic<bool> Abort{false};
    // True when the library and all seven entry points were found at creation.
    bool LoadedDLL() const;

    // ---- Events (raised only when assigned) ------------------------------------------------------
    TProcessDataProcN OnProcessData; // Position: bytes unpacked of the current entry so far
    TChangeVolProcN OnVolumeChange;  // Mode 0 (RAR_VOL_ASK): the next volume is missing
    TErrorProc OnError;
    TCommentProc OnComment;
    TListFileProc OnListFile;
    TFileBeingExtracted OnExtracting;
    TFileExtracted OnExtract;
    TReqPassword OnReqPassword;
    TCompleted OnCompleted; // the last event of every accepted ListFiles and ExtractFiles

    // ---- Operations ------------------------------------------------------------------------------
    // Walks the archive in list mode; everything is reported through events.
    void ListFiles();
    // Extracts the wanted entries into TargetDir. True when the library was loaded, ArchiveName was
    // set and neither the opening, any entry nor the walk failed; a Stop request leaves it True, an
    // Abort makes it False. False at once, without an event, while another operation runs.
    bool ExtractFiles();
    // True from the accepted call until its OnCompleted handler has returned.
    bool Busy() const { return m_busy; }

    static QString ErrorText(int code);
    // The entry name of a header: the record's text up to its first zero, read as UTF-8.
    static QString EntryName(const RARHeaderData& header);
    // Whole percent 0..100 of `position` bytes against the header's unpacked size.
    static int ProgressPercent(qint64 position, const RARHeaderData& header);

private:
    friend class RarRun;
    enum class Mode { List, Extract };

    void load(const QStringList& candidates);
    // Accepts the call, runs the walk on the worker (inline without a QCoreApplication) and waits
    // for its completion; the run's outcome, or -1 when the call was refused.
    int run(Mode mode);

    std::unique_ptr<RarEntryPoints> m_library; // null when loading failed
    bool m_busy = false;                       // owner thread only
    std::unique_ptr<QObject> m_receiver;       // lives on the owner thread
    std::shared_ptr<DispatchState> m_dispatch;
    std::unique_ptr<Worker> m_worker;
    std::function<void()> m_quitWait; // ends the nested loop of a waiting call (set while one waits)
};

} // namespace tarnwick
