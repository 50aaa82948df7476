#pragma once

// TRAR: the non-visual component over the RAR decompression library, libunrar.so, which is loaded at
// run time by its file name. It walks an archive's headers in list mode or extract mode and turns all
// that happens on the way into events. Only the seven published entry points are used, so the RAR
// maker's own build of the library may stand in for ours.
//
// The component runs on the thread that calls it and blocks it until the operation ends; the events are
// raised from inside the library's calls. The library's callbacks carry no context, so only one
// operation of one instance may run at a time, and a handler must not start another one.

#include "rar/unrar/unrar.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarnwick {

class RarEntryPoints;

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

    // Loads libunrar.so from the program's own folder by its full path, else by name through the
    // system's library search.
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
    bool Stop = false;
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

    // ---- Operations ------------------------------------------------------------------------------
    // Walks the archive in list mode; everything is reported through events.
    void ListFiles();
    // Extracts the wanted entries into TargetDir. True when the library was loaded, ArchiveName was
    // set and neither the opening, any entry nor the walk failed; a Stop request leaves it True.
    bool ExtractFiles();

    static QString ErrorText(int code);
    // The entry name of a header: the record's text up to its first zero, read as UTF-8.
    static QString EntryName(const RARHeaderData& header);
    // Whole percent 0..100 of `position` bytes against the header's unpacked size.
    static int ProgressPercent(qint64 position, const RARHeaderData& header);

private:
    friend struct RarCallbacks;

    void load(const QStringList& candidates);
    void raiseError(int code);
    void closeArchive(void* handle);

    std::unique_ptr<RarEntryPoints> m_library; // null when loading failed
    qint64 m_bytesProcessed = 0;
};

} // namespace tarnwick
