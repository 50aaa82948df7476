#pragma once

// The ZIP engine: one class, one instance per user (the main window's XceedZip1 and XceedZip3, the
// estimate dialog's own). Each instance keeps its own properties, its own busy state and its own
// worker thread; nothing is shared between instances.
//
// Properties are plain public fields: every property reads back exactly what was last written, and
// nothing is validated on write. When an operation starts, the engine copies every property and the
// queued lists; writes made while it runs affect only the next operation. `Abort` is the one property
// read live (it is atomic, so it may be set from any thread).
//
// Threads and events:
// - The owner thread is the thread that constructed the instance. Properties are set, operations
//   called and every event handler runs on that thread, in the order the engine raises the events.
// - BackgroundProcessing True: an accepted call returns 0 at once; the work runs on the instance's
//   worker thread and its events are posted to the owner thread's event loop. An event with answers
//   (OnInsertDisk, OnDiskNotEmpty, OnInvalidPassword) blocks the worker until its handler returned.
// - BackgroundProcessing False: the call returns after the operation and all its events, with the
//   same code as the completion's xResult. While it waits, the calling thread runs a nested event
//   loop that excludes user input (QEventLoop::ExcludeUserInputEvents), so windows stay painted and
//   progress panels move, and the events are delivered in order during the call. Without a
//   QCoreApplication the work runs inline on the calling thread.
// - BusyIndicator() is nonzero from the accepted call until the OnProcessCompleted handler returned
//   (3 for Compress). A call while busy is refused with ZipResult::Busy (100) and raises no event.
// - Every accepted ListArchive, Compress, Extract, RemoveQueued, TestArchive, EstimateFiles,
//   ConvertArchive and RenameEntry raises OnProcessCompleted exactly once, as its last event.
// - ListArchive, Extract and TestArchive read an archive of another format through the reader
//   installed for it (otherformats.h), in the same way and with the same events.
//
// An unbound event with answers keeps its starting values (an unbound OnInvalidPassword skips the
// entry, an unbound OnInsertDisk stops the operation).
//
// Passwords (EncryptionPassword, answers of OnInvalidPassword) go only to the cipher: never into a
// text, a log or a temporary file; the engine's copies are wiped when the operation ends.
//
// On disk, symbolic links are stored as links (never followed); only regular files, folders and
// links are read, kernel pseudo file systems (/proc, /sys, /dev and their kind) are never entered,
// and the archive is never added to itself. A FIFO, socket or device found by a queued name is
// left out with OnSkippingFile reason 8, and the run ends with 612; a file or folder that cannot
// be opened or listed is left out with reason 5, and the run ends with 600. So nothing selected is
// ever left out without a word.
//
// Names on disk are bytes and need not be UTF-8. Names that are not reach the events and the
// properties as the text of platform/paths.h's decodeNativeName (each undecodable byte kept as one
// lone code unit), and every file-system call encodes them back to the same bytes. Such a name is
// stored as its raw bytes without the UTF-8 flag, as Info-ZIP zip stores it, and an entry made on a
// Unix system without the flag whose name is not valid UTF-8 is read (listed, matched, extracted)
// as those raw bytes, as Info-ZIP unzip reads it. Entries made elsewhere without the flag are read
// as CP437 unless their names are valid UTF-8. A changed archive is written to a temporary file and
// renamed into place when complete, so a failure, Abort or a crash leave the old one as it was.
// Changes follow symbolic links to the archive (the link stays). While another writer of ours changes
// the same archive, Compress, RemoveQueued and ConvertArchive (for its destination) wait until it is
// done; meanwhile they raise one OnFileStatus whose sFilename is the text "Waiting until another
// program has finished writing <name>..." (not an entry), which the window shows where it shows the
// current file; Abort ends the wait (400). RenameEntry does not wait: it is refused at once (620).
// Extract never writes outside UnzipToFolder: an entry that would (a ".." component, a link out of
// the target or a path through a link) is skipped with OnSkippingFile reason 4 and the run ends
// with 606; leading separators and drive letters are dropped, "\" counts as a separator. An entry
// whose path needs a folder where a file already stands is skipped with reason 5 and ends with 610.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

namespace engine {
class EventSink;
}

// Result codes of the operations (16-bit signed). DescribeError(0, code) gives their texts.
namespace ZipResult {
inline constexpr int16_t Success = 0;
inline constexpr int16_t SomeSkipped = 526;
inline constexpr int16_t NothingNeeded = 527;
inline constexpr int16_t SplitArchive = 999;
inline constexpr int16_t Busy = 100;
inline constexpr int16_t BadSetting = 101;
inline constexpr int16_t NoArchiveName = 102;
inline constexpr int16_t ArchiveNotFound = 200;
inline constexpr int16_t NotAZip = 201;
inline constexpr int16_t ArchiveDamaged = 202;
inline constexpr int16_t EntryDamaged = 203;
inline constexpr int16_t UnsupportedMethod = 204;
inline constexpr int16_t MissingDisk = 205;
inline constexpr int16_t BadPassword = 300;
inline constexpr int16_t Aborted = 400;
inline constexpr int16_t NothingQueued = 500;
inline constexpr int16_t NoMatch = 501;
inline constexpr int16_t CannotOpenFile = 600;
inline constexpr int16_t CannotReadFile = 601;
inline constexpr int16_t CannotWriteFile = 602;
inline constexpr int16_t DiskFull = 603;
inline constexpr int16_t CannotWriteArchive = 604;
inline constexpr int16_t BadTargetFolder = 605;
inline constexpr int16_t OutsideTarget = 606;
inline constexpr int16_t SfxModuleMissing = 607;
inline constexpr int16_t DestinationIsSource = 608;
inline constexpr int16_t DuplicateName = 609;
inline constexpr int16_t FileInTheWay = 610; // a file stands where a folder of the entry's path goes
inline constexpr int16_t SpecialFilesLeftOut = 612;
inline constexpr int16_t CannotWriteNewArchive = 611;
inline constexpr int16_t ChangedMeanwhile = 614;
inline constexpr int16_t ArchiveInUse = 620; // another writer of ours holds the archive (RenameEntry)
inline constexpr int16_t DataInFront = 621;  // a program or other data before the archive proper
inline constexpr int16_t FolderEntry = 622;  // RenameEntry on a folder entry
inline constexpr int16_t NameTaken = 623;    // RenameEntry to a name used by an entry or a folder
// The list of names itself is encrypted (a 7z option), and cannot be read.
inline constexpr int16_t EncryptedList = 624;
inline constexpr int16_t RepairedWithLosses = 700;
inline constexpr int16_t InternalError = 900;
} // namespace ZipResult

// What BusyIndicator() reads while an operation runs (high 16 bits always 0).
namespace ZipBusy {
inline constexpr int32_t Idle = 0;
inline constexpr int32_t Listing = 1;
inline constexpr int32_t Extracting = 2;
inline constexpr int32_t Compressing = 3;
inline constexpr int32_t Removing = 4;
inline constexpr int32_t Testing = 5;
inline constexpr int32_t Estimating = 6;
inline constexpr int32_t Converting = 7;
inline constexpr int32_t QueryingInfo = 8;
inline constexpr int32_t Renaming = 9; // RenameEntry
} // namespace ZipBusy

// xReason of OnSkippingFile.
namespace SkipReason {
inline constexpr int32_t SkipOption = 1;    // left out by a SkipIf... flag
inline constexpr int32_t InUse = 2;         // changed while read, ZipOpenedFiles False
inline constexpr int32_t NoPassword = 3;    // password prompt cancelled or not answered
inline constexpr int32_t RefusedName = 4;   // would be written outside the target folder
inline constexpr int32_t Unreadable = 5;    // could not be read or written
inline constexpr int32_t Unsupported = 6;   // compression or encryption method not supported
inline constexpr int32_t DuplicateName = 7; // a second file for a stored name already used in the run
inline constexpr int32_t SpecialFile = 8;   // a FIFO, socket or device: its data cannot be stored
} // namespace SkipReason

// Attribute bits of RequiredFileAttributes, ExcludedFileAttributes and xAttributes.
namespace FileAttribute {
inline constexpr int32_t ReadOnly = 1;
inline constexpr int32_t Hidden = 2;
inline constexpr int32_t System = 4;
inline constexpr int32_t VolumeLabel = 8;
inline constexpr int32_t Folder = 16;
inline constexpr int32_t Archive = 32;
inline constexpr int32_t Compressed = 2048;
} // namespace FileAttribute

// Bits of ExtraHeaders.
namespace ExtraHeader {
inline constexpr int32_t ExtendedTimeStamp = 1; // Info-ZIP 0x5455
inline constexpr int32_t FileTimes = 2;         // NTFS 0x000A
inline constexpr int32_t Security = 4;          // Unix owner 0x7875 written; permissions restored
inline constexpr int32_t Unicode = 8;           // names always UTF-8 with bit 11
} // namespace ExtraHeader

// SpanMultipleDisks values.
namespace SpanPolicy {
inline constexpr int16_t Never = 0;
inline constexpr int16_t Always = 1;
inline constexpr int16_t WhenRemovable = 2;
} // namespace SpanPolicy

// Where an operation failed on a system call: the file it was working on (an entry's name as the
// archive holds it, or a path on disk) and the system's error number (errno).
struct ZipFailure {
    QString file;
    int systemError = 0;
    bool isEmpty() const { return systemError == 0; }
};

// A flag that may be set from any thread and is read live by a running operation.
class LiveFlag {
public:
    LiveFlag() = default;
    LiveFlag(const LiveFlag&) = delete;
    LiveFlag& operator=(const LiveFlag&) = delete;
    LiveFlag& operator=(bool value) noexcept {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const noexcept { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_value{false};
};

class ZipEngine {
public:
    // The three instances differ only in their initial property values.
    enum class Preset {
        X1,       // XceedZip1 of the main window: level 6, ExtraHeaders 1, excluded 0, background
        X3,       // XceedZip3, the listing instance: level 0, ExtraHeaders 10, excluded 24, foreground
        Estimate, // the estimate dialog's: level 6, ExtraHeaders 10, excluded 24, background
    };

    explicit ZipEngine(Preset preset = Preset::X1);
    // Sets Abort and waits for a running operation; events still queued are dropped, and questions
    // asked meanwhile keep their starting answers.
    ~ZipEngine();
    ZipEngine(const ZipEngine&) = delete;
    ZipEngine& operator=(const ZipEngine&) = delete;

    static std::unique_ptr<ZipEngine> createXceedZip1() { return std::make_unique<ZipEngine>(Preset::X1); }
    static std::unique_ptr<ZipEngine> createXceedZip3() { return std::make_unique<ZipEngine>(Preset::X3); }
    static std::unique_ptr<ZipEngine> createEstimate() {
        return std::make_unique<ZipEngine>(Preset::Estimate);
    }

    // ---- Properties -------------------------------------------------------------------------
    // Texts.
    QString ZipFilename;
    // Names and masks, one per line; "*" is all. Writing replaces the list, QueueFiles appends.
    QString FilesToProcess;
    // Names and masks left out, one per line; QueueExclusion appends.
    QString FilesToExclude;
    QString BasePath;
    QString UnzipToFolder;
    QString TempFolder;
    QString EncryptionPassword; // secret: never shown or logged
    QString SfxBinaryModule;
    QString SfxDefaultUnzipToFolder;

    // Flags.
    bool PreservePaths = true;
    bool ProcessSubfolders = true;
    bool UseTempFile = true;
    bool ZipOpenedFiles = true;
    bool SkipIfExisting = false;
    bool SkipIfNotExisting = false;
    bool SkipIfOlderDate = false;
    bool SkipIfOlderVersion = false;
    bool BackgroundProcessing = true;
    LiveFlag Abort; // True stops the running operation; cleared when an operation starts and ends

    // Numbers.
    int16_t CompressionLevel = 6; // 0 store .. 8 best
    int32_t ExtraHeaders = 1;     // ExtraHeader bits
    // With Always and a SplitSize, Compress writes a split set (name.z01, name.z02, ..., name.zip,
    // each at most SplitSize bytes; an archive that fits stays one file); a split set is not
    // changed afterwards (999). WhenRemovable writes one file.
    int16_t SpanMultipleDisks = 2; // SpanPolicy
    int64_t SplitSize = 0;         // bytes; 0 = disk capacity / no limit
    int32_t RequiredFileAttributes = 0;
    int32_t ExcludedFileAttributes = 0;
    int64_t MinSizeToProcess = 0; // bytes; 0 = no lower limit
    int64_t MaxSizeToProcess = 0; // bytes; 0 = no upper limit
    QDateTime MinDateToProcess;   // inclusive; initially 1900-01-01 00:00 local time
    QDateTime MaxDateToProcess;   // inclusive; initially 9999-12-31 00:00 local time

    // 0 when idle, else the ZipBusy value of the running operation.
    int32_t BusyIndicator() const;

    // ---- Operations -------------------------------------------------------------------------
    // Append one name or mask to FilesToProcess / FilesToExclude (an empty text is ignored).
    // Allowed any time; a running operation keeps the lists it started with. "*" and "?" in the
    // last component are wildcards: only masks the user typed go in this way.
    void QueueFiles(const QString& text);
    void QueueExclusion(const QString& text);
    // Append one name that stands for exactly itself, whatever characters it holds ("*", "?", "\"
    // and "[" are plain characters here): in the archive, the entry of exactly that full name (a
    // folder's with or without its trailing "/"; never its contents, never another folder's entry
    // of that file name, no case folding); on disk, exactly that file, or that folder with what is
    // below it. Names that come from the archive view, a selection or a drop go in this way. In
    // the list's text such an item starts with a NUL character (no name holds one), see
    // settings.h's exactItem.
    void QueueFileExact(const QString& name);
    void QueueExclusionExact(const QString& name);

    int16_t ListArchive();
    int16_t Compress();
    int16_t Extract();
    int16_t RemoveQueued();
    int16_t TestArchive(bool readData = true);
    int16_t EstimateFiles(bool exact = true);
    // Empty SfxBinaryModule: a checked plain copy of ZipFilename at destination. Otherwise a
    // self-extractor: module bytes + configuration block + archive (offsets shifted).
    int16_t ConvertArchive(const QString& destination);
    // Gives the entry named exactly `entryName` ("/" separators, as OnListingFile reports it; the
    // first of that name) the name `newEntryName`, in place: only the name changes, the stored data
    // is copied as it is (no password needed), and the archive is written like any change. The
    // caller checks that the new name is a proper file name; the engine refuses an empty one or one
    // ending in "/" (101). Busy value Renaming. Results: 0; 102 no ZipFilename; 500 no entryName;
    // 620 another writer holds the archive (no wait); 200 no archive; 999 split; 621 data in front
    // of the archive (a self-extractor); 201, 202 not readable; 501 no such entry; 622 a folder;
    // 623 the new name is used by an entry or folder; 400, 603, 604, 614 as for every commit.
    // Events: OnGlobalStatus (one file), OnFileStatus start and done, OnGlobalStatus, completion.
    int16_t RenameEntry(const QString& entryName, const QString& newEntryName);

    // How a writer of a whole archive in another format reports while CompressWhole runs it on the
    // worker; the engine turns each call into its events. Item numbers index the writer's files.
    struct WholeArchiveReport {
        std::function<bool()> aborted;
        std::function<void(size_t item)> started;
        // `bytesDone` of the item's data read so far; `bytesOutput` written to the archive in all.
        std::function<void(size_t item, int64_t bytesDone, int64_t bytesOutput)> progress;
        std::function<void(size_t item)> finished;
        // The item could not be read and is not in the archive (SkipReason, result); the rest goes on.
        std::function<void(size_t item, int32_t reason, int16_t result)> leftOut;
    };
    // One file, folder or link to be written, as Compress gathered it.
    struct WholeArchiveFile {
        enum class Kind { File, Folder, Symlink };
        Kind kind = Kind::File;
        QByteArray path; // on disk, as bytes
        QByteArray name; // the stored name, as bytes; "/" between folders, a folder's ends with "/"
    };
    // Writes `files`, in order, as a new archive at `archive` (links already followed), whole: no
    // file is at that name, and an old one stays as it was, unless it returns Success.
    using WholeArchiveWrite =
        std::function<int16_t(const QString& archive, int16_t compressionLevel,
                              const std::vector<WholeArchiveFile>& files, const WholeArchiveReport& report)>;
    // Compress for a format that is written whole by `write` instead of as a ZIP: the files are
    // gathered, filtered and named as Compress does it (links as links), left-out and duplicate names
    // are reported as Compress reports them, and the archive is always made anew (an old file of that
    // name is replaced, so no entry exists and SkipIfNotExisting skips every file: 527). Busy value
    // Compressing; the events and the completion as for Compress.
    int16_t CompressWhole(WholeArchiveWrite write);

    // Synchronous, no events. On failure every output is 0/false and the code is returned.
    int16_t QueryArchiveInfo(int64_t& files, int64_t& compressedSize, int64_t& uncompressedSize,
                             int16_t& compressionRatio, bool& spanned);

    // The text of a result code; `reserved` must be 0 (other values give the same text).
    // Allowed while busy. Unknown code: "Unknown error (code N).".
    QString DescribeError(int reserved, int16_t code) const;
    static QString describeResult(int16_t code);
    // Where the last completed operation failed on a system call (opening, creating, reading or
    // writing a file), when its result is such a failure (600 to 604, 611): set before its
    // OnProcessCompleted handler runs and kept until the next completion. Empty otherwise.
    const ZipFailure& LastFailure() const { return m_lastFailure; }
    // The text of a failure for the user: DescribeError's text; when `failure` is not empty, a
    // second line with the file and the system's reason ("backup/notes.txt: No space left on
    // device"). The one place an engine failure is put into words, in a window or on standard error.
    static QString describeFailure(int16_t code, const ZipFailure& failure);
    // The same for the last completed operation: describeFailure(code, LastFailure()).
    QString DescribeFailure(int16_t code) const { return describeFailure(code, m_lastFailure); }
    // True when an OnFileStatus text is the notice that a change waits for another writer (above),
    // not an entry name.
    static bool isWaitingNotice(const QString& sFilename);

    // Texts of the self-extractor, indexes 0..7 each; others give 101. They keep their last value.
    int16_t SetSfxMessage(int index, const QString& text);
    int16_t SetSfxString(int index, const QString& text);
    QString SfxMessage(int index) const;
    QString SfxString(int index) const;

    // ---- Events (handlers run on the owner thread) ------------------------------------------
    std::function<void(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                       int16_t nCompressionRatio, int32_t xAttributes, uint32_t lCRC, int32_t xMethod,
                       bool bEncrypted, const QDateTime& dtLastModified, const QDateTime& dtLastAccessed,
                       const QDateTime& dtCreated, int32_t lDiskNumber, const QString& sComment)>
        OnListingFile;

    std::function<void(int64_t lFilesTotal, int64_t lFilesProcessed, int64_t lFilesSkipped,
                       int64_t lBytesTotal, int64_t lBytesProcessed, int64_t lBytesSkipped,
                       int16_t nBytesPercent, int64_t lBytesOutput, int16_t nCompressionRatio)>
        OnGlobalStatus;

    std::function<void(const QString& sFilename, int64_t lSize, int64_t lCompressedSize,
                       int64_t lBytesProcessed, int16_t nBytesPercent, int16_t nCompressionRatio,
                       bool bFileCompleted)>
        OnFileStatus;

    std::function<void(const QString& sFilename, int32_t xReason)> OnSkippingFile;

    std::function<void(int64_t lFilesTotal, int64_t lFilesProcessed, int64_t lFilesSkipped,
                       int64_t lBytesTotal, int64_t lBytesProcessed, int64_t lBytesSkipped,
                       int64_t lBytesOutput, int16_t nCompressionRatio, int16_t xResult)>
        OnProcessCompleted;

    // lDiskNumber 0 = the last disk, else the 1-based disk wanted. bDiskInserted starts False.
    // Reading: True tries the missing part again, False ends with 205. Compress onto removable media
    // asks for disks 2, 3, ... in turn; False ends it with 205 (the parts written so far are removed
    // where they can still be reached).
    std::function<void(int32_t lDiskNumber, bool& bDiskInserted)> OnInsertDisk;

    // Raised by Compress onto removable media when the folder on the disk just inserted already holds
    // files. xAction starts 0: 0 stop (the Compress ends with 205, as a disk not given); 1 keep the
    // disk's files and write the part into its free space beside them; 2 ask for another disk
    // (OnInsertDisk again, same number); 3 as 1: the engine never deletes files on a medium, so an
    // older set stays (only a file of the part's own name is replaced, as the archive itself is).
    // Any other value stops as 0 does.
    std::function<void(int32_t lDiskNumber, int32_t& xAction)> OnDiskNotEmpty;

    // sNewPassword starts "", bRetry False. bRetry True: try sNewPassword (asked again while wrong).
    std::function<void(const QString& sFilename, QString& sNewPassword, bool& bRetry)> OnInvalidPassword;

    std::function<void(const QString& sFilename, const QString& sSourceFilename, int64_t lSize,
                       int32_t xAttributes, const QDateTime& dtLastModified, const QDateTime& dtLastAccessed,
                       const QDateTime& dtCreated, bool bExcluded, int32_t xReason)>
        OnPreviewingFile;

    class Private;

private:
    friend class engine::EventSink; // sets m_lastFailure with the completion
    std::unique_ptr<Private> d;
    ZipFailure m_lastFailure;
};

} // namespace tarnwick
