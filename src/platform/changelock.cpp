#include "platform/changelock.h"

#include "platform/tempfiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick::tempfiles {

namespace {

// How often a waiting writer looks again: short enough that nobody notices, long enough to cost
// nothing. The wait ends when the other writer is done, whatever this is.
constexpr long kPollNanoseconds = 20 * 1000 * 1000;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

ChangeLock::Result ChangeLock::acquire(const std::string& path, bool wait,
                                       const std::function<void()>& waiting,
                                       const std::function<bool()>& stop) {
    release();
    std::string leaf;
    m_dirFd = openFolderOf(path, leaf);
    if (m_dirFd < 0)
        return Result::Unavailable;
    bool announced = false;
    for (;;) {
        // The file itself when it exists, else the lock file that stands for it.
        std::string lockedName = leaf;
        bool existed = true;
        int fd = ::openat(m_dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            existed = false;
            lockedName = lockName(leaf);
            fd = ::openat(m_dirFd, lockedName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            release();
            return Result::Unavailable;
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EBADF && existed) {
            // Some network file systems lock only files open for writing.
            const int writable =
                ::openat(m_dirFd, leaf.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (writable >= 0) {
                ::close(fd);
                fd = writable;
                locked = ::fstat(fd, &st) == 0 ? ::flock(fd, LOCK_EX | LOCK_NB) : -1;
            }
        }
        if (locked != 0 && errno == EWOULDBLOCK) {
            if (!wait) {
                ::close(fd);
                release();
                return Result::Busy;
            }
            if (!announced && waiting)
                waiting();
            announced = true;
            while (locked != 0 && errno == EWOULDBLOCK) {
                if (stop && stop()) {
                    ::close(fd);
                    release();
                    return Result::Stopped;
                }
                const struct timespec pause { 0, kPollNanoseconds };
                ::nanosleep(&pause, nullptr);
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
            }
        }
        if (locked != 0) {
            // No locks here: a lock file made for nothing would never be cleared.
            if (!existed)
                ::unlinkat(m_dirFd, lockedName.c_str(), 0);
            ::close(fd);
            release();
            return Result::Unavailable;
        }
        // Held: but the writer before may have replaced the file, or removed the lock file.
        struct stat now {};
        const bool current =
            ::fstatat(m_dirFd, lockedName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, st);
        if (!current) {
            ::close(fd);
            continue;
        }
        if (!existed) {
            struct stat file {};
            if (::fstatat(m_dirFd, leaf.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0) {
                // Made meanwhile by the writer before: lock that instead.
                ::unlinkat(m_dirFd, lockedName.c_str(), 0);
                ::close(fd);
                continue;
            }
        }
        m_fd = fd;
        m_existed = existed;
        m_locked = st;
        if (!existed)
            m_lockName = lockedName;
        return Result::Locked;
    }
}

void ChangeLock::release() {
    if (m_fd >= 0) {
        // The lock file goes while still held, so that whoever waits on it starts over.
        if (!m_lockName.empty()) {
            struct stat now {};
            if (::fstatat(m_dirFd, m_lockName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameFile(now, m_locked))
                ::unlinkat(m_dirFd, m_lockName.c_str(), 0);
        }
        ::close(m_fd);
    }
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_fd = -1;
    m_dirFd = -1;
    m_existed = false;
    m_lockName.clear();
    m_locked = {};
}

} // namespace tarnwick::tempfiles
