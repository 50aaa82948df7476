#include "rar/rararc.h"

#include "platform/library.h"
#include "platform/paths.h"

#include <QFile>
#include <QSet>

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

// The instance whose operation runs now: the library's callbacks carry no context of their own.
TRAR* ActiveRAR = nullptr;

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

struct RarCallbacks {
    static int changeVolume(char* arcName, int mode) {
        TRAR* rar = ActiveRAR;
        if (!rar || !rar->OnVolumeChange)
            return TRAR::GoOn;
        return rar->OnVolumeChange(rar, QFile::decodeName(arcName ? arcName : ""), mode);
    }

    static int processData(unsigned char* addr, int size) {
        TRAR* rar = ActiveRAR;
        if (!rar)
            return TRAR::GoOn;
        if (size > 0)
            rar->m_bytesProcessed += size;
        if (!rar->OnProcessData)
            return TRAR::GoOn;
        return rar->OnProcessData(rar, addr, size, rar->m_bytesProcessed);
    }
};

TRAR::TRAR(QObject* owner) : QObject(owner) {
    load({joinPath(programFolder(), kLibraryName), kLibraryName});
}

TRAR::TRAR(const QString& libraryPath, QObject* owner) : QObject(owner) {
    load({libraryPath});
}

TRAR::~TRAR() {
    if (ActiveRAR == this)
        ActiveRAR = nullptr;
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

void TRAR::raiseError(int code) {
    if (OnError)
        OnError(this, code);
}

void TRAR::closeArchive(void* handle) {
    // A failed open may give no handle at all; the library is not asked to close nothing.
    if (handle)
        m_library->closeArchive(handle);
}

void TRAR::ListFiles() {
    if (!LoadedDLL()) {
        raiseError(DllNotFound);
        return;
    }
    ActiveRAR = this;
    std::vector<char> comments(kCommentBufferSize, 0);
    QByteArray archiveName = QFile::encodeName(ArchiveName);

    RAROpenArchiveData open{};
    open.ArcName = archiveName.data();
    open.OpenMode = RAR_OM_LIST;
    open.CmtBuf = comments.data();
    open.CmtBufSize = kCommentBufferGiven;
    void* handle = m_library->openArchive(&open);
    if (open.OpenResult != Success || !handle) {
        raiseError(open.OpenResult != Success ? int(open.OpenResult) : BadArchive);
        closeArchive(handle);
        Stop = false;
        return;
    }
    if (open.CmtState == 1 && OnComment)
        OnComment(this, commentOf(comments, open.CmtSize));
    if (OnVolumeChange)
        m_library->setChangeVolProc(handle, &RarCallbacks::changeVolume);

    RARHeaderData header{};
    header.CmtBuf = comments.data();
    header.CmtBufSize = kCommentBufferGiven;
    int code = Success;
    while ((code = m_library->readHeader(handle, &header)) == Success) {
        const RARHeaderData listed = handedOver(header);
        if (OnListFile)
            OnListFile(this, listed);
        if (Stop)
            break;
        if (header.CmtState == 1 && OnComment)
            OnComment(this, commentOf(comments, header.CmtSize));
        const int skipped = m_library->processFile(handle, RAR_SKIP, nullptr, nullptr);
        if (skipped != Success) {
            raiseError(skipped);
            break;
        }
    }
    // A walk that ended short of the archive's end is reported, not only a damaged header.
    if (code != Success && code != EndOfArchive)
        raiseError(code);
    closeArchive(handle);
    Stop = false;
}

bool TRAR::ExtractFiles() {
    if (!LoadedDLL()) {
        raiseError(DllNotFound);
        return false;
    }
    if (ArchiveName.isEmpty()) {
        raiseError(BadArchive);
        return false;
    }
    ActiveRAR = this;
    std::vector<char> comments(kCommentBufferSize, 0);
    QByteArray archiveName = QFile::encodeName(ArchiveName);
    QByteArray destination = QFile::encodeName(TargetDir);
    char* destPath = TargetDir.isEmpty() ? nullptr : destination.data();

    QSet<QString> wantedNames;
    for (const QString& name : FilesToExtract)
        wantedNames.insert(nameKey(name));

    RAROpenArchiveData open{};
    open.ArcName = archiveName.data();
    open.OpenMode = RAR_OM_EXTRACT;
    open.CmtBuf = comments.data();
    open.CmtBufSize = kCommentBufferGiven;
    void* handle = m_library->openArchive(&open);
    if (open.OpenResult != Success || !handle) {
        closeArchive(handle);
        raiseError(open.OpenResult != Success ? int(open.OpenResult) : BadArchive);
        Stop = false;
        return false;
    }
    if (open.CmtState == 1 && OnComment)
        OnComment(this, commentOf(comments, open.CmtSize));
    if (OnVolumeChange)
        m_library->setChangeVolProc(handle, &RarCallbacks::changeVolume);
    if (OnProcessData)
        m_library->setProcessDataProc(handle, &RarCallbacks::processData);

    bool result = true;
    QString password; // kept for the following entries of this run only
    auto finish = [&](bool outcome) {
        closeArchive(handle);
        password.fill(QChar(0));
        Stop = false;
        return outcome;
    };

    RARHeaderData header{};
    header.CmtBuf = comments.data();
    header.CmtBufSize = kCommentBufferGiven;
    int code = Success;
    while ((code = m_library->readHeader(handle, &header)) == Success) {
        const RARHeaderData entry = handedOver(header);
        if (Stop)
            return finish(result);
        if (!wantedNames.isEmpty() && !wantedNames.contains(nameKey(EntryName(entry)))) {
            const int skipped = m_library->processFile(handle, RAR_SKIP, nullptr, nullptr);
            if (skipped != Success) {
                raiseError(skipped);
                return finish(false);
            }
            continue;
        }
        if (OnExtracting)
            OnExtracting(this, entry);
        m_bytesProcessed = 0;
        if ((entry.Flags & RHDF_ENCRYPTED) && OnReqPassword) {
            OnReqPassword(this, entry, password);
            if (!password.isEmpty()) {
                QByteArray secret = password.toUtf8();
                m_library->setPassword(handle, secret.data());
                wipe(secret);
            }
        }
        const int extracted = m_library->processFile(handle, RAR_EXTRACT, destPath, nullptr);
        if (OnExtract)
            OnExtract(this, entry, extracted == Success);
        if (extracted != Success) {
            result = false;
            raiseError(extracted);
            // A file that could not be created or came out damaged costs only that entry.
            if (extracted != CreateError && extracted != BadData)
                return finish(false);
        }
    }
    // A walk that ended short of the archive's end (a damaged header, a volume that was not supplied,
    // a read error) is reported and is not a success.
    if (code != Success && code != EndOfArchive) {
        raiseError(code);
        result = false;
    }
    return finish(result);
}

QString TRAR::ErrorText(int code) {
    switch (code) {
    case 10:
        return QStringLiteral("End of archive");
    case 11:
        return QStringLiteral("Not enough memory to initialize data structures");
    case 12:
        return QStringLiteral("CRC error, data damaged");
    case 13:
        return QStringLiteral("File is not valid RAR archive");
    case 14:
        return QStringLiteral("Unknown comment format");
    case 15:
        return QStringLiteral("File open error");
    case 16:
        return QStringLiteral("File create error");
    case 17:
        return QStringLiteral("File close error");
    case 18:
        return QStringLiteral("Read error");
    case 19:
        return QStringLiteral("Write error");
    case 20:
        return QStringLiteral("Buffer is too small for comment");
    case 50:
        return QStringLiteral("UNRAR.dll not found");
    default:
        return QStringLiteral("Unknown error");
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
