#include "zip/engine/extractedfile.h"

#include "platform/tempfiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

namespace {
// Linking an unnamed file needs /proc (a link through its descriptor); without it every file gets a
// temporary name.
bool procLinks() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string fdPath(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// Linking through the descriptor itself saves the walk through /proc, but the kernel allows it only
// to a process that may search every folder (ENOENT otherwise): after the first refusal, /proc only.
std::atomic<bool> emptyPathRefused{false};

// Links the unnamed file `fd` as `name` in `folderFd`; false with errno.
bool linkUnnamed(int fd, int folderFd, const char* name) {
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    return ::linkat(AT_FDCWD, fdPath(fd).c_str(), folderFd, name, AT_SYMLINK_FOLLOW) == 0;
}
} // namespace

ExtractedFile& ExtractedFile::operator=(ExtractedFile&& other) noexcept {
    if (this != &other) {
        discard();
        m_fd = other.m_fd;
        m_folderFd = other.m_folderFd;
        m_finalName = std::move(other.m_finalName);
        m_tempName = std::move(other.m_tempName);
        m_linked = other.m_linked;
        m_device = other.m_device;
        m_inode = other.m_inode;
        other.m_fd = -1;
        other.m_folderFd = -1;
        other.m_linked = false;
    }
    return *this;
}

bool ExtractedFile::create(int folderFd, const std::string& finalName) {
    discard();
    m_folderFd = folderFd;
    m_finalName = finalName;
    m_tempName.clear();
    if (procLinks()) {
        m_fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return true;
        // File systems without unnamed files say so in several ways; any other error is real.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return false;
    }
    m_fd = tempfiles::createLocked(folderFd, finalName, 0600, m_tempName);
    return m_fd >= 0;
}

bool ExtractedFile::write(const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(m_fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

bool ExtractedFile::linkIfFree() {
    if (m_fd < 0 || !m_tempName.empty()) {
        errno = m_fd < 0 ? EBADF : EEXIST;
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !linkUnnamed(m_fd, m_folderFd, m_finalName.c_str()))
        return false;
    ::close(m_fd);
    m_fd = -1;
    m_linked = true;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

bool ExtractedFile::commit() {
    if (m_linked) {
        m_linked = false;
        m_folderFd = -1;
        return true;
    }
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    bool ok = false;
    if (m_tempName.empty()) {
        // A new name is linked directly; a name already taken gets the file under a temporary name
        // first and then the rename that replaces it in one step.
        if (linkUnnamed(m_fd, m_folderFd, m_finalName.c_str())) {
            ok = true;
        } else if (errno == EEXIST) {
            for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
                const std::string temp = tempfiles::tempName(m_finalName);
                if (!linkUnnamed(m_fd, m_folderFd, temp.c_str())) {
                    if (errno == EEXIST)
                        continue;
                    break;
                }
                if (::renameat(m_folderFd, temp.c_str(), m_folderFd, m_finalName.c_str()) == 0) {
                    ok = true;
                } else {
                    const int error = errno;
                    ::unlinkat(m_folderFd, temp.c_str(), 0);
                    errno = error;
                }
                break;
            }
        }
    } else {
        ok = ::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_finalName.c_str()) == 0;
        if (ok)
            m_tempName.clear();
    }
    const int error = errno;
    if (ok) {
        ::close(m_fd);
        m_fd = -1;
        m_folderFd = -1;
    } else {
        discard();
    }
    errno = error;
    return ok;
}

void ExtractedFile::discard() {
    if (m_linked) {
        // Only the file we linked goes; a name that meanwhile holds another file keeps it.
        struct stat st {};
        if (::fstatat(m_folderFd, m_finalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == m_device && st.st_ino == m_inode)
            ::unlinkat(m_folderFd, m_finalName.c_str(), 0);
        m_linked = false;
        m_folderFd = -1;
        return;
    }
    if (m_fd < 0)
        return;
    if (!m_tempName.empty())
        ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    ::close(m_fd);
    m_fd = -1;
    m_folderFd = -1;
    m_tempName.clear();
}

} // namespace tarnwick::engine
