#include "platform/tempfiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace tarnwick::tempfiles {

namespace {

constexpr std::string_view kMarker = ".twk-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kLockSuffix = ".lock";
constexpr size_t kHexDigits = 16;
// Room for the marker and suffixes within the 255 bytes of a file name, with plenty to spare.
constexpr size_t kNameBytes = 80;

std::string hex(uint64_t v) {
    char text[kHexDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return std::string(text, kHexDigits);
}

uint64_t randomValue() {
    uint64_t v = 0;
    if (::getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v))
        return v;
    // No entropy yet (early boot): names only need to differ, and O_EXCL catches the rest.
    static uint64_t counter = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(now.tv_nsec) ^ ++counter;
}

uint64_t nameHash(std::string_view text) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The start of `name`, at most kNameBytes long and never cut inside a UTF-8 character.
std::string_view namePrefix(std::string_view name) {
    if (name.size() <= kNameBytes)
        return name;
    size_t cut = kNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

std::string ourName(std::string_view finalName, uint64_t value, std::string_view suffix) {
    std::string name = ".";
    name += namePrefix(finalName);
    name += kMarker;
    name += hex(value);
    name += suffix;
    return name;
}

bool isHex(std::string_view digits) {
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool olderThan(const struct timespec& t, const struct timespec& start) {
    return t.tv_sec < start.tv_sec || (t.tv_sec == start.tv_sec && t.tv_nsec < start.tv_nsec);
}

// Whether `name` in `dirFd` still is the file open as `fd`.
bool nameIsFile(int dirFd, const std::string& name, int fd) {
    struct stat byName {
    }, byFd{};
    return ::fstatat(dirFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           sameFile(byName, byFd);
}

void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

std::string tempName(std::string_view finalName) {
    return ourName(finalName, randomValue(), kTempSuffix);
}

std::string lockName(std::string_view finalName) {
    return ourName(finalName, nameHash(finalName), kLockSuffix);
}

bool isOurName(std::string_view name) {
    for (std::string_view suffix : {kTempSuffix, kLockSuffix}) {
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            continue;
        const std::string_view core = name.substr(0, name.size() - suffix.size());
        if (core.size() < 1 + kMarker.size() + kHexDigits || core[0] != '.')
            continue;
        const std::string_view digits = core.substr(core.size() - kHexDigits);
        const std::string_view marker =
            core.substr(core.size() - kHexDigits - kMarker.size(), kMarker.size());
        if (marker == kMarker && isHex(digits))
            return true;
    }
    return false;
}

struct timespec runStartNow() {
    // A file is never stamped later than the moment it changed (file systems stamp with the coarse
    // clock, or finer), so whatever changed before now is older than this. What changes after it may
    // be stamped a tick earlier, but a live writer's file is locked and stays.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

int removeStale(int dirFd, const struct timespec& runStart) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isOurName(name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me ||
            !olderThan(st.st_ctim, runStart))
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link made for a moment before its rename: it cannot be locked, and its age tells.
            if (::unlinkat(dirFd, name.c_str(), 0) == 0)
                ++removed;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live writer holds its lock; where locks do not work the file is kept, as it may be live.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameIsFile(dirFd, name, fd) &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

int createLocked(int dirFd, std::string_view finalName, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = tempName(finalName);
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Locked before anything is written, so a cleaner never takes a live file. Where the file
        // system has no locks the file is still written; its age then keeps it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            if (nameIsFile(dirFd, name, fd))
                ::unlinkat(dirFd, name.c_str(), 0);
            ::close(fd);
            continue;
        }
        // A cleaner that came between the creation and the lock has removed the name: make another.
        if (!nameIsFile(dirFd, name, fd)) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

mode_t newFileMode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    mask = static_cast<mode_t>(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<size_t>(n));
        if (target[0] != '/') {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return current;
}

int openFolderOf(const std::string& path, std::string& leaf) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    std::string folder;
    if (slash == std::string::npos) {
        folder = ".";
        leaf = trimmed;
    } else {
        folder = slash == 0 ? "/" : trimmed.substr(0, slash);
        leaf = trimmed.substr(slash + 1);
    }
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EISDIR;
        return -1;
    }
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool syncFolder(int dirFd) {
    if (::fsync(dirFd) == 0)
        return true;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP || errno == EBADF;
}

TempFile::~TempFile() {
    discard();
}

bool TempFile::create(int dirFd, std::string_view finalName, mode_t mode) {
    discard();
    m_conflict = false;
    m_dirFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (m_dirFd < 0)
        return false;
    m_finalName = std::string(finalName);
    m_fd = createLocked(m_dirFd, finalName, 0600, m_name);
    if (m_fd < 0) {
        closeKeepingErrno(m_dirFd);
        m_dirFd = -1;
        m_name.clear();
        return false;
    }
    // Created private, then given its real permissions: never readable by others while written.
    if (::fchmod(m_fd, mode & 0777) != 0) {
        discard();
        return false;
    }
    return true;
}

bool TempFile::commit(Replace replace, const struct stat* expected) {
    m_conflict = false;
    if (m_fd < 0 || m_name.empty()) {
        errno = EBADF;
        return false;
    }
    if (::fsync(m_fd) != 0 || !syncFolder(m_dirFd))
        return false;
    const char* from = m_name.c_str();
    const char* to = m_finalName.c_str();
    if (replace == Replace::SameFile) {
        struct stat now {};
        if (!expected || ::fstatat(m_dirFd, to, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(now, *expected)) {
            m_conflict = true;
            errno = EEXIST;
            return false;
        }
    }
    if (replace == Replace::Nothing) {
        if (::renameat2(m_dirFd, from, m_dirFd, to, RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) {
                m_conflict = true;
                return false;
            }
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            // No such rename on this file system: a hard link refuses an existing name just as well.
            if (::linkat(m_dirFd, from, m_dirFd, to, 0) != 0) {
                m_conflict = errno == EEXIST;
                return false;
            }
            ::unlinkat(m_dirFd, from, 0);
        }
    } else if (::renameat(m_dirFd, from, m_dirFd, to) != 0) {
        return false;
    }
    m_name.clear(); // committed: nothing to remove any more
    // The new file is in place whatever this says; a file system that failed it has said so at the
    // sync before the rename already.
    syncFolder(m_dirFd);
    return true;
}

void TempFile::discard() {
    if (m_fd >= 0 && !m_name.empty())
        ::unlinkat(m_dirFd, m_name.c_str(), 0);
    m_name.clear();
    close();
}

void TempFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_fd = -1;
    m_dirFd = -1;
}

} // namespace tarnwick::tempfiles
