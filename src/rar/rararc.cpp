#include "rar/rararc.h"

#include "platform/dispatcher.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnwick {

namespace {

const QString kLibraryName = QStringLiteral("libunrar.so");

// One buffer for the archive comment and the file comments of a whole operation; the library is told
// one byte less, which leaves room for an ending zero.
constexpr unsigned int kCommentBufferSize = 65536;
constexpr unsigned int kCommentBufferGiven = 65535;

QString nameKey(const QString& name) {
    QString key = name;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toCaseFolded();
}

TComment commentOf(const std::vector<char>& buffer, unsigned int reportedLength) {
    TComment comment;
    comment.Length = reportedLength;
    const size_t limit = std::min<size_t>(reportedLength, kCommentBufferGiven);
    const char* end = static_cast<const char*>(std::memchr(buffer.data(), 0, limit));
    comment.Text = QByteArray(buffer.data(), end ? end - buffer.data() : qsizetype(limit));
    return comment;
}

// Overwrites a secret's bytes before its memory is given back.
void wipe(QByteArray& secret) {
    if (!secret.isEmpty())
        std::memset(secret.data(), 0, size_t(secret.size()));
    secret.clear();
}

// The copy of a header that handlers get: the comment buffer it points to lives only as long as the
// operation, so the copy does not point to it.
RARHeaderData handedOver(const RARHeaderData& header) {
    RARHeaderData copy = header;
    copy.CmtBuf = nullptr;
    copy.CmtBufSize = 0;
    return copy;
}

} // namespace

// The loaded library and its seven entry points. Each instance keeps its own, so that one instance
// failing to load, or being destroyed, never leaves another calling into an unloaded library.
class RarEntryPoints {
public:
    SharedLibrary library;
    RAROpenArchiveFn openArchive = nullptr;
    RARCloseArchiveFn closeArchive = nullptr;
    RARReadHeaderFn readHeader = nullptr;
    RARProcessFileFn processFile = nullptr;
    RARSetChangeVolProcFn setChangeVolProc = nullptr;
    RARSetProcessDataProcFn setProcessDataProc = nullptr;
    RARSetPasswordFn setPassword = nullptr;

    bool resolve() {
        openArchive = library.function<RAROpenArchiveFn>("RAROpenArchive");
        closeArchive = library.function<RARCloseArchiveFn>("RARCloseArchive");
        readHeader = library.function<RARReadHeaderFn>("RARReadHeader");
        processFile = library.function<RARProcessFileFn>("RARProcessFile");
        setChangeVolProc = library.function<RARSetChangeVolProcFn>("RARSetChangeVolProc");
        setProcessDataProc = library.function<RARSetProcessDataProcFn>("RARSetProcessDataProc");
        setPassword = library.function<RARSetPasswordFn>("RARSetPassword");
        return openArchive && closeArchive && readHeader && processFile && setChangeVolProc &&
               setProcessDataProc && setPassword;
    }
};

// The properties an operation started with, and which handlers were assigned then: the worker never
// reads the instance's fields while the owner thread may write them.
struct RunSettings {
    QString archiveName;
    QStringList filesToExtract;
    QString targetDir;
    bool processData = false;
    bool volumeChange = false;
    bool comment = false;
    bool reqPassword = false;
};

// One operation on the worker thread: the walk through the library and the events it raises. Every
// handler runs on the owner thread; with no dispatcher (no event loop) the events run inline.
class RarRun {
public:
    RarRun(TRAR* rar, RarEntryPoints* library, std::shared_ptr<DispatchState> dispatch, RunSettings settings)
        : m_rar(rar), m_library(library), m_dispatch(std::move(dispatch)), m_settings(std::move(settings)) {}

    int list();
    int extract();
    // The last event; `finished` runs on the owner thread right after the handler, given the instance
    // or null when the handler destroyed it.
    void completed(int outcome, std::function<void(TRAR*)> finished);

    // The library's callbacks, on the worker thread.
    int changeVolume(const QString& arcName, int mode);
    int processData(const unsigned char* addr, int size);

private:
    // Runs `fn` on the owner thread without waiting for it.
    void post(std::function<void(TRAR*)> fn);
    // Runs `fn` on the owner thread and waits until it has returned; false when the instance went.
    bool ask(std::function<void(TRAR*)> fn);
    void raiseError(int code);
    void closeArchive(void* handle);
    bool aborted() const { return m_rar->Abort.load(); }
    bool stopped() const { return m_rar->Stop.load(); }

    TRAR* m_rar;
    RarEntryPoints* m_library;
    std::shared_ptr<DispatchState> m_dispatch;
    RunSettings m_settings;
    int m_firstError = TRAR::Success;
    qint64 m_bytesProcessed = 0;
    // Set once the data callback told the library to stop for Abort.
    bool m_abortedInData = false;
    std::shared_ptr<std::atomic<bool>> m_dataStopAnswered = std::make_shared<std::atomic<bool>>(false);
};

namespace {

// The run whose operation is in the library now. The library's callbacks carry no context of their
// own; each instance's operations run on its own worker thread, so the thread tells them apart.
thread_local RarRun* ActiveRun = nullptr;

struct ActiveRunScope {
    explicit ActiveRunScope(RarRun* run) { ActiveRun = run; }
    ~ActiveRunScope() { ActiveRun = nullptr; }
};

int changeVolumeCallback(char* arcName, int mode) {
    if (!ActiveRun)
        return TRAR::GoOn;
    return ActiveRun->changeVolume(QFile::decodeName(arcName ? arcName : ""), mode);
}

int processDataCallback(unsigned char* addr, int size) {
    return ActiveRun ? ActiveRun->processData(addr, size) : TRAR::GoOn;
}

// Where the library puts an entry below `targetDir`, when that can be told for sure: a relative
// name without ".." components. Otherwise empty, and nothing is removed.
QString outputPath(const QString& targetDir, const QString& entryName) {
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (name.startsWith(QLatin1Char('/')) || parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return {};
    const QString base = targetDir.isEmpty() ? QDir::currentPath() : targetDir;
    return joinPath(base, parts.join(QLatin1Char('/')));
}

bool existsUnfollowed(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Removes what an interrupted entry left at `path`, when the entry created it: a file that was there
// before stays, whatever the library did to it.
void removePartial(const QString& path, bool existedBefore) {
    struct stat info {};
    if (path.isEmpty() || existedBefore || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode))
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace

void RarRun::post(std::function<void(TRAR*)> fn) {
    if (!m_dispatch) {
        fn(m_rar);
        return;
    }
    m_dispatch->post([rar = m_rar, fn = std::move(fn)] { fn(rar); });
}

bool RarRun::ask(std::function<void(TRAR*)> fn) {
    if (!m_dispatch) {
        fn(m_rar);
        return true;
    }
    return m_dispatch->postAndWait([rar = m_rar, fn = std::move(fn)] { fn(rar); });
}

void RarRun::raiseError(int code) {
    if (m_firstError == TRAR::Success)
        m_firstError = code;
    // The worker waits until the message has been read, as the library did while the handler ran.
    ask([code](TRAR* rar) {
        if (rar->OnError)
            rar->OnError(rar, code);
    });
}

void RarRun::closeArchive(void* handle) {
    // A failed open may give no handle at all; the library is not asked to close nothing.
    if (handle)
        m_library->closeArchive(handle);
}

void RarRun::completed(int outcome, std::function<void(TRAR*)> finished) {
    post([outcome, finished = std::move(finished)](TRAR* rar) {
        const QPointer<TRAR> alive(rar);
        if (rar->OnCompleted)
            rar->OnCompleted(rar, outcome);
        finished(alive.data());
    });
}

int RarRun::changeVolume(const QString& arcName, int mode) {
    if (!m_settings.volumeChange)
        return TRAR::GoOn;
    // An instance that goes while the library waits for a volume tells it to stop asking.
    int answer = TRAR::StopAnswer;
    ask([&](TRAR* rar) {
        answer = rar->OnVolumeChange ? rar->OnVolumeChange(rar, arcName, mode) : TRAR::GoOn;
    });
    return answer;
}

int RarRun::processData(const unsigned char* addr, int size) {
    if (aborted()) {
        m_abortedInData = true;
        return TRAR::StopAnswer;
    }
    if (size > 0)
        m_bytesProcessed += size;
    if (m_dataStopAnswered->load())
        return TRAR::StopAnswer;
    if (!m_settings.processData)
        return TRAR::GoOn;
    // The block is copied: the library reuses its buffer once this call has returned.
    const QByteArray block(reinterpret_cast<const char*>(addr), addr && size > 0 ? size : 0);
    post([block, size, position = m_bytesProcessed, stop = m_dataStopAnswered](TRAR* rar) {
        if (!rar->OnProcessData)
            return;
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        if (rar->OnProcessData(rar, bytes, size, position) != TRAR::GoOn)
            *stop = true;
    });
    // Inline the handler has answered already; on the worker its answer stops a later block.
    return m_dataStopAnswered->load() ? TRAR::StopAnswer : TRAR::GoOn;
}

int RarRun::list() {
    if (!m_library) {
        raiseError(TRAR::DllNotFound);
        return m_firstError;
    }
    ActiveRunScope active(this);
    std::vector<char> comments(kCommentBufferSize, 0);
    QByteArray archiveName = QFile::encodeName(m_settings.archiveName);

    RAROpenArchiveData open{};
    open.ArcName = archiveName.data();
    open.OpenMode = RAR_OM_LIST;
    open.CmtBuf = comments.data();
    open.CmtBufSize = kCommentBufferGiven;
    void* handle = m_library->openArchive(&open);
    if (open.OpenResult != TRAR::Success || !handle) {
        raiseError(open.OpenResult != TRAR::Success ? int(open.OpenResult) : TRAR::BadArchive);
        closeArchive(handle);
        return m_firstError;
    }
    auto raiseComment = [&](unsigned int size) {
        if (m_settings.comment)
            post([comment = commentOf(comments, size)](TRAR* rar) {
                if (rar->OnComment)
                    rar->OnComment(rar, comment);
            });
    };
    if (open.CmtState == 1)
        raiseComment(open.CmtSize);
    if (m_settings.volumeChange)
        m_library->setChangeVolProc(handle, &changeVolumeCallback);

    RARHeaderData header{};
    header.CmtBuf = comments.data();
    header.CmtBufSize = kCommentBufferGiven;
    int code = TRAR::Success;
    bool abortedRun = false;
    while ((code = m_library->readHeader(handle, &header)) == TRAR::Success) {
        if (aborted()) {
            abortedRun = true;
            break;
        }
        // The worker waits for the handler, so a Stop it requests ends the walk before the next entry.
        ask([listed = handedOver(header)](TRAR* rar) {
            if (rar->OnListFile)
                rar->OnListFile(rar, listed);
        });
        if (stopped())
            break;
        if (header.CmtState == 1)
            raiseComment(header.CmtSize);
        const int skipped = m_library->processFile(handle, RAR_SKIP, nullptr, nullptr);
        if (skipped != TRAR::Success) {
            raiseError(skipped);
            break;
        }
    }
    // A walk that ended short of the archive's end is reported, not only a damaged header.
    if (!abortedRun && code != TRAR::Success && code != TRAR::EndOfArchive)
        raiseError(code);
    closeArchive(handle);
    return abortedRun ? int(TRAR::Aborted) : m_firstError;
}

int RarRun::extract() {
    if (!m_library) {
        raiseError(TRAR::DllNotFound);
        return m_firstError;
    }
    if (m_settings.archiveName.isEmpty()) {
        raiseError(TRAR::BadArchive);
        return m_firstError;
    }
    ActiveRunScope active(this);
    std::vector<char> comments(kCommentBufferSize, 0);
    QByteArray archiveName = QFile::encodeName(m_settings.archiveName);
    QByteArray destination = QFile::encodeName(m_settings.targetDir);
    char* destPath = m_settings.targetDir.isEmpty() ? nullptr : destination.data();

    QSet<QString> wantedNames;
    for (const QString& name : m_settings.filesToExtract)
        wantedNames.insert(nameKey(name));

    RAROpenArchiveData open{};
    open.ArcName = archiveName.data();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comments.data();
    open.CmtBufSize = kCommentBufferGiven;
    void* handle = m_library->openArchive(&open);
    if (open.OpenResult != TRAR::Success || !handle) {
        closeArchive(handle);
        raiseError(open.OpenResult != TRAR::Success ? int(open.OpenResult) : TRAR::BadArchive);
        return m_firstError;
    }
    if (open.CmtState == 1 && m_settings.comment)
        post([comment = commentOf(comments, open.CmtSize)](TRAR* rar) {
            if (rar->OnComment)
                rar->OnComment(rar, comment);
        });
    if (m_settings.volumeChange)
        m_library->setChangeVolProc(handle, &changeVolumeCallback);
    // Always set: Abort is checked in it even when no handler wants the data.
    m_library->setProcessDataProc(handle, &processDataCallback);

    QString password; // kept for the following entries of this run only
    auto finish = [&](int outcome) {
        closeArchive(handle);
        password.fill(QChar(0));
        return outcome;
    };

    RARHeaderData header{};
    header.CmtBuf = comments.data();
    header.CmtBufSize = kCommentBufferGiven;
    int code = TRAR::Success;
    while ((code = m_library->readHeader(handle, &header)) == TRAR::Success) {
        const RARHeaderData entry = handedOver(header);
        if (aborted())
            return finish(TRAR::Aborted);
        if (stopped())
            return finish(m_firstError);
        if (!wantedNames.isEmpty() && !wantedNames.contains(nameKey(TRAR::EntryName(entry)))) {
            const int skipped = m_library->processFile(handle, RAR_SKIP, nullptr, nullptr);
            if (skipped != TRAR::Success) {
                raiseError(skipped);
                return finish(m_firstError);
            }
            continue;
        }
        ask([entry](TRAR* rar) {
            if (rar->OnExtracting)
                rar->OnExtracting(rar, entry);
        });
        m_bytesProcessed = 0;
        if ((entry.Flags & RHDF_ENCRYPTED) && m_settings.reqPassword) {
            ask([entry, &password](TRAR* rar) {
                if (rar->OnReqPassword)
                    rar->OnReqPassword(rar, entry, password);
            });
            if (!password.isEmpty()) {
                QByteArray secret = password.toUtf8();
                m_library->setPassword(handle, secret.data());
                wipe(secret);
            }
        }
        const QString output = outputPath(m_settings.targetDir, TRAR::EntryName(entry));
        const bool existedBefore = existsUnfollowed(output);
        const int extracted = m_library->processFile(handle, RAR_EXTRACT, destPath, nullptr);
        post([entry, ok = extracted == TRAR::Success](TRAR* rar) {
            if (rar->OnExtract)
                rar->OnExtract(rar, entry, ok);
        });
        if (m_abortedInData) {
            // The library was told to stop for Abort: what it wrote of the entry goes, and the
            // stop is not reported as the library's error.
            if (extracted != TRAR::Success)
                removePartial(output, existedBefore);
            return finish(TRAR::Aborted);
        }
        if (extracted != TRAR::Success) {
            raiseError(extracted);
            // A file that could not be created or came out damaged costs only that entry.
            if (extracted != TRAR::CreateError && extracted != TRAR::BadData)
                return finish(m_firstError);
        }
    }
    // A walk that ended short of the archive's end (a damaged header, a volume that was not supplied,
    // a read error) is reported and is not a success.
    if (code != TRAR::Success && code != TRAR::EndOfArchive)
        raiseError(code);
    return finish(m_firstError);
}

TRAR::TRAR(QObject* owner) : QObject(owner) {
    load({companionFile(kLibraryName), kLibraryName});
}

TRAR::TRAR(const QString& libraryPath, QObject* owner) : QObject(owner) {
    load({libraryPath});
}

TRAR::~TRAR() {
    // A run still going is aborted; its queued events are dropped and a waiting question keeps its
    // starting answer. A call waiting for it returns.
    Abort = true;
    if (m_dispatch)
        m_dispatch->close();
    if (m_worker)
        m_worker->stop();
    if (m_quitWait)
        m_quitWait();
    m_receiver.reset();
}

void TRAR::load(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        auto entryPoints = std::make_unique<RarEntryPoints>();
        if (!entryPoints->library.load(candidate))
            continue;
        // A library of that name without all seven entry points is not the one we want; loading is
        // not tried again later.
        if (entryPoints->resolve())
            m_library = std::move(entryPoints);
        return;
    }
}

bool TRAR::LoadedDLL() const {
    return m_library != nullptr;
}

namespace {

// One call's state, shared between the worker's completion and the waiting call (which may outlive
// the instance when a handler destroyed it).
struct CallState {
    int outcome = -1;
    bool done = false;
    QPointer<QEventLoop> loop;
};

} // namespace

int TRAR::run(Mode mode) {
    if (m_busy)
        return -1;
    m_busy = true;
    Abort = false;
    RunSettings settings;
    settings.archiveName = ArchiveName;
    settings.filesToExtract = FilesToExtract;
    settings.targetDir = TargetDir;
    settings.processData = bool(OnProcessData);
    settings.volumeChange = bool(OnVolumeChange);
    settings.comment = bool(OnComment);
    settings.reqPassword = bool(OnReqPassword);

    auto call = std::make_shared<CallState>();
    auto finished = [call](TRAR* rar, int outcome) {
        if (rar) {
            rar->Stop = false;
            rar->Abort = false;
            rar->m_busy = false;
        }
        call->outcome = outcome;
        call->done = true;
        if (call->loop)
            call->loop->quit();
    };
    auto walk = [mode](RarRun& run) { return mode == Mode::List ? run.list() : run.extract(); };

    if (!QCoreApplication::instance()) {
        RarRun run(this, m_library.get(), nullptr, std::move(settings));
        const int outcome = walk(run);
        run.completed(outcome, [&](TRAR* rar) { finished(rar, outcome); });
        return call->outcome;
    }
    if (!m_receiver) {
        m_receiver = std::make_unique<QObject>();
        m_dispatch = std::make_shared<DispatchState>(m_receiver.get());
        m_worker = std::make_unique<Worker>();
    }
    auto running = std::make_shared<RarRun>(this, m_library.get(), m_dispatch, std::move(settings));
    m_worker->submit([running, walk, finished] {
        const int outcome = walk(*running);
        running->completed(outcome, [finished, outcome](TRAR* rar) { finished(rar, outcome); });
    });
    const QPointer<TRAR> self(this);
    QEventLoop loop;
    call->loop = &loop;
    m_quitWait = [call] {
        if (call->loop)
            call->loop->quit();
    };
    if (!call->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The instance may be gone now (a handler destroyed it); its run then counts as aborted.
    if (self)
        m_quitWait = nullptr;
    return call->done ? call->outcome : int(Aborted);
}

void TRAR::ListFiles() {
    run(Mode::List);
}

bool TRAR::ExtractFiles() {
    return run(Mode::Extract) == Success;
}

QString TRAR::ErrorText(int code) {
    switch (code) {
    case 10:
        return tr("End of archive");
    case 11:
        return tr("Not enough memory to initialize data structures");
    case 12:
        return tr("CRC error, data damaged");
    case 13:
        return tr("File is not valid RAR archive");
    case 14:
        return tr("Unknown comment format");
    case 15:
        return tr("File open error");
    case 16:
        return tr("File create error");
    case 17:
        return tr("File close error");
    case 18:
        return tr("Read error");
    case 19:
        return tr("Write error");
    case 20:
        return tr("Buffer is too small for comment");
    case 50:
        return tr("UNRAR.dll not found");
    case 51:
        return tr("The operation was aborted.");
    default:
        return tr("Unknown error");
    }
}

QString TRAR::EntryName(const RARHeaderData& header) {
    const size_t size = sizeof header.FileName;
    const char* end = static_cast<const char*>(std::memchr(header.FileName, 0, size));
    return QString::fromUtf8(header.FileName, end ? end - header.FileName : qsizetype(size));
}

int TRAR::ProgressPercent(qint64 position, const RARHeaderData& header) {
    if (header.UnpSize == 0 || position <= 0)
        return position > 0 ? 100 : 0;
    return int(std::min<qint64>(100, position * 100 / qint64(header.UnpSize)));
}

} // namespace tarnwick
