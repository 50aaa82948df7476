/*
 * Serves positioned reads from one descriptor that open() fills and the destructor closes, with
 * offsets bounded by the size taken at open and a read error remembered for good.
 */
#include "zip/engine/repair_source.h"

#include "zip/engine/zipengine.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::repair {

SourceFile::~SourceFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int16_t SourceFile::open(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Checked before opening because opening a FIFO for reading would block until a writer
    // appears.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return ZipResult::ArchiveNotFound;
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return ZipResult::CannotOpenFile;
    // The path may name something else by now, so type, size and time come from the descriptor
    // itself.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ZipResult::CannotOpenFile;
    m_size = uint64_t(st.st_size);
    m_modified = int64_t(st.st_mtim.tv_sec);
    return ZipResult::Success;
}

int64_t SourceFile::readSome(uint64_t offset, void* buffer, size_t n) {
    if (offset >= m_size)
        return 0;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, out + done, n - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_ioError = true;
            return -1;
        }
        // The file may have shrunk since open(); this gives a short count, not an error.
        if (got == 0)
            break;
        done += size_t(got);
    }
    return int64_t(done);
}

bool SourceFile::readExact(uint64_t offset, void* buffer, size_t n) {
    // A zero-length read at or past the end succeeds, since 0 equals 0.
    return readSome(offset, buffer, n) == int64_t(n);
}

} // namespace tarnwick::repair
