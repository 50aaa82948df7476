/*
 * Writes changed ZIP archives through libzip without touching the old file until the new one is
 * complete, and keeps other programs' changes to the same archive apart. A source object answers
 * libzip's commands: reads come from the archive's descriptor, writes go through a buffer into a
 * temporary file in the same folder, and the commit command swaps that file in. Closing the libzip
 * handle drives that sequence, and its error codes are then mapped to result codes. A separate
 * change object resolves the path, clears stale temporary files and takes a lock, either waiting
 * with a status notice or giving up at once.
 */
#include "zip/engine/commit.h"

#include "zip/engine/zipengine.h"

#include "platform/tempfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnwick::engine {

namespace {

using tempfiles::TempFile;

// libzip copies in small pieces; they are gathered before they go to the file.
constexpr size_t kWriteBuffer = 1 << 20;

// An archive as libzip's read-write source: read from the file as it was when opened, written into
// a temporary file of ours that takes the archive's place at the commit.
class ArchiveSource {
public:
    // Links are resolved first, so the temporary file is made beside the real archive and the
    // commit replaces that archive, not a link to it.
    explicit ArchiveSource(std::string path) : m_path(tempfiles::resolveLinks(path)) {
        zip_error_init(&m_error);
    }
    ~ArchiveSource() {
        if (m_readFd >= 0)
            ::close(m_readFd);
        zip_error_fini(&m_error);
    }
    // A copy would own the same descriptor and close it a second time.
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    // Opens the archive if it exists; false (with the error set) when it exists but cannot be read.
    bool open() {
        // A missing archive is not an error: the result is true with m_readFd left at -1, which
        // the other methods take to mean "new archive". The descriptor stays open between libzip's
        // open and close commands, so reads keep going to the file found here even if the path is
        // later given to another file.
        m_readFd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_readFd < 0)
            return errno == ENOENT || fail(ZIP_ER_OPEN, errno);
        if (::fstat(m_readFd, &m_readStat) != 0)
            return fail(ZIP_ER_OPEN, errno);
        return true;
    }

    // Matches libzip's callback signature; `self` is the object handed to
    // zip_source_function_create.
    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveSource*>(self)->command(data, len, cmd);
    }

    // Lets a caller keep the error codes when the object itself is about to be deleted.
    void copyError(zip_error_t* to) const {
        zip_error_set(to, zip_error_code_zip(&m_error), zip_error_code_system(&m_error));
    }

private:
    bool fail(int zipError, int systemError) {
        zip_error_set(&m_error, zipError, systemError);
        return false;
    }
    zip_int64_t failed(int zipError, int systemError) {
        fail(zipError, systemError);
        return -1;
    }

    // Results follow libzip's convention: -1 for failure, with the reason left in m_error, which
    // libzip then fetches through ZIP_SOURCE_ERROR. A failing case must therefore set m_error
    // before it returns.
    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (m_readFd < 0)
                return failed(ZIP_ER_OPEN, ENOENT);
            m_readPos = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(data, len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, len);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, len);
        case ZIP_SOURCE_FREE:
            // libzip owns the object once the source has been created, and this command is its
            // last use; no member may be touched after it.
            delete this;
            return 0;
        case ZIP_SOURCE_SEEK: {
            // The new position is worked out from the offset and whence in `data`; one outside 0
            // to the archive's size is refused. With a size of 100, SEEK_END and -22 give 78.
            const zip_int64_t at = zip_source_seek_compute_offset(m_readPos, zip_uint64_t(m_readStat.st_size),
                                                                  data, len, &m_error);
            if (at < 0)
                return -1;
            m_readPos = zip_uint64_t(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(m_readPos);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite() ? 0 : -1;
        case ZIP_SOURCE_WRITE:
            return write(data, len);
        case ZIP_SOURCE_SEEK_WRITE: {
            // The limit is the size written so far, so a seek can go back or to the end but cannot
            // leave a gap in the new archive.
            const zip_int64_t at =
                zip_source_seek_compute_offset(m_writePos, m_writeSize, data, len, &m_error);
            if (at < 0)
                return -1;
            m_writePos = zip_uint64_t(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(m_writePos);
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite() ? 0 : -1;
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // The read descriptor is untouched, so the old archive can still be read after a
            // rollback.
            m_out.discard();
            m_buffer.clear();
            return 0;
        case ZIP_SOURCE_REMOVE:
            return writeEmptyArchive() ? 0 : -1;
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0; // an empty file is no archive, as for libzip's own file sources
        case ZIP_SOURCE_SUPPORTS:
            // libzip takes what the source can do from this list, so a newly handled command must
            // be added here as well. The -1 ends the variable arguments and must stay last.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE,
                ZIP_SOURCE_ACCEPT_EMPTY, -1);
        default:
            return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_int64_t read(void* data, zip_uint64_t len) {
        if (m_readFd < 0)
            return failed(ZIP_ER_READ, EBADF);
        for (;;) {
            // pread takes the position explicitly, so m_readPos alone decides where reading goes
            // on. Fewer bytes than asked may come back, and 0 means the end; only an interrupted
            // call is repeated.
            const ssize_t n = ::pread(m_readFd, data, size_t(len), off_t(m_readPos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed(ZIP_ER_READ, errno);
            m_readPos += zip_uint64_t(n);
            return n;
        }
    }

    zip_int64_t stat(void* data, zip_uint64_t len) {
        if (m_readFd < 0)
            return failed(ZIP_ER_READ, ENOENT); // libzip's sign of a new archive
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(m_readStat.st_size);
        st->mtime = m_readStat.st_mtim.tv_sec;
        return sizeof(zip_stat_t);
    }

    bool beginWrite() {
        std::string leaf;
        // The temporary file is created in the archive's own folder, through the descriptor of
        // that folder.
        const int dirFd = tempfiles::openFolderOf(m_path, leaf);
        if (dirFd < 0)
            return fail(ZIP_ER_TMPOPEN, errno);
        // The new archive keeps the old one's permissions; a new one gets the usual ones.
        const mode_t mode = m_readFd >= 0 ? (m_readStat.st_mode & 0777) : tempfiles::newFileMode();
        const bool created = m_out.create(dirFd, leaf, mode);
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(dirFd);
        if (!created)
            return fail(ZIP_ER_TMPOPEN, error);
        m_writePos = m_writeSize = 0;
        m_buffer.clear();
        m_buffer.reserve(kWriteBuffer);
        return true;
    }

    // Writes the whole buffer at m_bufferStart, going on after short writes. A write of 0 bytes is
    // reported as ENOSPC, which ends the loop and reaches the user as a full disk. On failure the
    // buffer is kept.
    bool flush() {
        const char* p = m_buffer.data();
        size_t left = m_buffer.size();
        off_t at = off_t(m_bufferStart);
        while (left > 0) {
            const ssize_t n = ::pwrite(m_out.fd(), p, left, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
            p += n;
            at += n;
            left -= size_t(n);
        }
        m_buffer.clear();
        return true;
    }

    // Keeps one contiguous run of bytes in memory. A write that starts inside the run changes it
    // there, one that starts right at its end extends it, and one that starts elsewhere flushes it
    // and begins a new run.
    zip_int64_t write(const void* data, zip_uint64_t len) {
        if (!m_out.isOpen())
            return failed(ZIP_ER_WRITE, EBADF);
        const char* bytes = static_cast<const char*>(data);
        const zip_uint64_t bufferEnd = m_bufferStart + m_buffer.size();
        // libzip goes back after each entry's data to rewrite its local header with the sizes and
        // CRC: when that header is still in the buffer it is rewritten there, not flushed first.
        if (!m_buffer.empty() && m_writePos >= m_bufferStart && m_writePos < bufferEnd) {
            // With 1000 bytes buffered from 0 and m_writePos at 990, a write of 30 replaces the
            // last 10 and appends 20: the position and m_writeSize both become 1020. A rewrite
            // wholly inside the run leaves m_writeSize as it was.
            const size_t at = size_t(m_writePos - m_bufferStart);
            const size_t inPlace = size_t(std::min<zip_uint64_t>(len, bufferEnd - m_writePos));
            memcpy(m_buffer.data() + at, bytes, inPlace);
            m_buffer.insert(m_buffer.end(), bytes + inPlace, bytes + len);
            m_writePos += len;
            m_writeSize = std::max(m_writeSize, m_writePos);
            if (m_buffer.size() >= kWriteBuffer && !flush())
                return -1;
            return zip_int64_t(len);
        }
        if (!m_buffer.empty() && m_writePos != bufferEnd && !flush())
            return -1;
        if (m_buffer.empty())
            m_bufferStart = m_writePos;
        m_buffer.insert(m_buffer.end(), bytes, bytes + len);
        m_writePos += len;
        m_writeSize = std::max(m_writeSize, m_writePos);
        if (m_buffer.size() >= kWriteBuffer && !flush())
            return -1;
        return zip_int64_t(len);
    }

    bool commitWrite() {
        if (!m_buffer.empty() && !flush())
            return false;
        // The length is set from the highest position written, not from m_writePos, which may
        // stand further back after a header was rewritten.
        if (::ftruncate(m_out.fd(), off_t(m_writeSize)) != 0)
            return fail(ZIP_ER_WRITE, errno);
        return replaceArchive();
    }

    // The written file takes the archive's place, but never over a file another program put there.
    bool replaceArchive() {
        const bool existed = m_readFd >= 0;
        // An archive that existed may only be replaced while it is still the file m_readStat
        // describes; a new one may not replace anything. A conflict becomes ZIP_ER_EXISTS, which
        // commitArchive turns into ChangedMeanwhile.
        if (!m_out.commit(existed ? TempFile::Replace::SameFile : TempFile::Replace::Nothing,
                          existed ? &m_readStat : nullptr))
            return fail(m_out.conflict() ? ZIP_ER_EXISTS : ZIP_ER_RENAME, errno);
        // From now on reads give the new archive, as libzip expects after a commit.
        const int fd = ::fcntl(m_out.fd(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            if (m_readFd >= 0)
                ::close(m_readFd);
            // m_readStat is renewed along with the descriptor, because seek limits, the reported
            // size and the identity check of a later commit depend on it.
            m_readFd = fd;
            ::fstat(m_readFd, &m_readStat);
        }
        return true;
    }

    // Answers libzip's remove command, sent when no entries are left: the archive becomes a bare
    // end record instead of being deleted. The 18 bytes not listed are zero, meaning no entries
    // and no comment. No commit or rollback command follows, so the temporary file is discarded
    // here on failure.
    bool writeEmptyArchive() {
        static const char empty[22] = {'P', 'K', 5, 6};
        if (!beginWrite())
            return false;
        if (write(empty, sizeof empty) < 0 || !flush()) {
            m_out.discard();
            return false;
        }
        const bool ok = replaceArchive();
        if (!ok)
            m_out.discard();
        return ok;
    }

    std::string m_path;
    zip_error_t m_error;
    int m_readFd = -1;
    // State of the file behind m_readFd; meaningful only while that is not -1.
    struct stat m_readStat {};
    zip_uint64_t m_readPos = 0;
    TempFile m_out;
    std::vector<char> m_buffer;
    // File offset of the buffer's first byte; set anew when a write finds the buffer empty.
    zip_uint64_t m_bufferStart = 0;
    zip_uint64_t m_writePos = 0;
    zip_uint64_t m_writeSize = 0;
};

// A nonzero answer makes zip_close stop with ZIP_ER_CANCELLED.
int cancelCallback(zip_t*, void* userdata) {
    return (*static_cast<const std::function<bool()>*>(userdata))() ? 1 : 0;
}

} // namespace

// Null with `error` set when the archive exists but cannot be opened, or when libzip cannot make
// the source. Until the source exists the object belongs to this function, hence the delete on
// both failure paths.
zip_source_t* createArchiveSource(const QString& path, zip_error_t* error) {
    auto* archive = new ArchiveSource(QFile::encodeName(path).toStdString());
    if (!archive->open()) {
        archive->copyError(error);
        delete archive;
        return nullptr;
    }
    zip_source_t* source = zip_source_function_create(&ArchiveSource::callback, archive, error);
    if (!source)
        delete archive;
    return source;
}

// `za` is empty afterwards whatever the result: zip_close frees the handle on success, and a
// failure discards it with its changes. libzip keeps only a pointer to `aborted`, so that must
// live until this returns.
int16_t commitArchive(ZipHandle& za, const std::function<bool()>& aborted, bool newArchive, int* systemError) {
    zip_register_cancel_callback_with_state(za.get(), cancelCallback, nullptr,
                                            const_cast<std::function<bool()>*>(&aborted));
    if (zip_close(za.get()) == 0) {
        (void)za.release(); // freed by zip_close
        return ZipResult::Success;
    }
    zip_error_t* error = zip_get_error(za.get());
    // The codes are copied now because the error belongs to the handle, which is discarded below.
    const int code = zip_error_code_zip(error);
    const int sys = zip_error_code_system(error);
    // The second code is an errno only for this type of error; otherwise the caller's value stays
    // as it was.
    if (systemError && zip_error_system_type(error) == ZIP_ET_SYS)
        *systemError = sys;
    zip_register_cancel_callback_with_state(za.get(), nullptr, nullptr, nullptr);
    za.reset(); // discard: the old archive stays, the temporary file goes
    // An abort can also surface as another error, such as a failed read from an entry's source, so
    // `aborted` is asked again before the remaining codes are judged.
    if (code == ZIP_ER_CANCELLED || aborted())
        return ZipResult::Aborted;
    if (code == ZIP_ER_EXISTS)
        return ZipResult::ChangedMeanwhile;
    if (sys == ENOSPC || sys == EDQUOT)
        return ZipResult::DiskFull;
    return newArchive ? ZipResult::CannotWriteNewArchive : ZipResult::CannotWriteArchive;
}

int16_t commitArchive(ZipHandle& za, EventSink& sink, bool newArchive, const QString& archive) {
    int systemError = 0;
    const int16_t result = commitArchive(
        za, [&sink] { return sink.aborted(); }, newArchive, &systemError);
    // Where the archive itself could not be written, the failure names it and the system's reason.
    if (result != ZipResult::Success && !archive.isEmpty())
        sink.failedOn(archive, systemError);
    return result;
}

namespace {
// Marked for translation but kept in English, so that both forms can be compared later. The
// context must be the one waitingNotice passes, and the trailing space separates the file name.
const char* const kWaitingNotice =
    QT_TRANSLATE_NOOP("ZipEngine", "Waiting until another program has finished writing ");

QString waitingNotice() {
    return QCoreApplication::translate("ZipEngine", kWaitingNotice);
}
} // namespace

QString waitingForArchiveText(const QString& fileName) {
    return waitingNotice() + fileName + QStringLiteral("...");
}

// The notice is made in the user's language; one made before the translation was installed (or by
// a program without it) is English.
bool isWaitingForArchiveText(const QString& sFilename) {
    return sFilename.startsWith(waitingNotice()) || sFilename.startsWith(QLatin1String(kWaitingNotice));
}

// Lock and cleanup both use the resolved path, so two links to one archive lead to the same lock.
void ArchiveChange::prepare(const QString& path) {
    m_path = QFile::decodeName(
        QByteArray::fromStdString(tempfiles::resolveLinks(QFile::encodeName(path).toStdString())));
    // What a killed run left in this folder goes first; live files of other runs are locked.
    std::string leaf;
    // When the folder cannot be opened, the cleanup is skipped and no error is reported.
    const int dirFd = tempfiles::openFolderOf(QFile::encodeName(m_path).toStdString(), leaf);
    if (dirFd >= 0) {
        tempfiles::removeStale(dirFd, tempfiles::runStartNow());
        ::close(dirFd);
    }
}

// Waits while another program holds the lock, showing the notice and asking the sink whether to
// stop. Only a stopped wait gives Aborted; other outcomes count as Success.
int16_t ArchiveChange::begin(const QString& path, EventSink& sink) {
    prepare(path);
    const QString shown = QFileInfo(m_path).fileName();
    const auto result = m_lock.acquire(
        QFile::encodeName(m_path).toStdString(), true,
        [&] { sink.fileStatus(waitingForArchiveText(shown), 0, 0, 0, false); },
        [&] { return sink.aborted(); });
    return result == tempfiles::ChangeLock::Result::Stopped ? ZipResult::Aborted : ZipResult::Success;
}

// The variant that does not wait: false only when the lock is busy. The cleanup in prepare has run
// even then.
bool ArchiveChange::tryBegin(const QString& path) {
    prepare(path);
    return m_lock.acquire(QFile::encodeName(m_path).toStdString(), false) !=
           tempfiles::ChangeLock::Result::Busy;
}

} // namespace tarnwick::engine
