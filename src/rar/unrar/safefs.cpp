/*
 * Splits entry names into checked components, opens or creates folders by descriptor, and passes
 * temporary names and files through from tempfiles. openFolder does not look for ".." itself, so
 * its components must come from safeComponents first. The descriptors that openDestination and
 * openFolder return belong to the caller, who closes them. Only StaleSweep keeps state between
 * calls.
 */
#include "rar/unrar/safefs.h"

#include "platform/tempfiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::unrar {

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, a trailing slash still yields a last, empty part: "a/" gives "a" and "".
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string::npos)
            slash = s.size();
        parts.push_back(s.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

} // namespace

bool safeComponents(const std::string& name, std::vector<std::string>& components) {
    components.clear();
    // The system reads a name only up to a zero byte: "..\0x/a" would be "../a".
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    for (const std::string& part : split(name)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        components.push_back(part);
    }
    // Names such as "." or "./" leave nothing; failing here lets callers use back() and size() - 1
    // after success.
    return !components.empty();
}

int openFolder(int rootFd, const std::vector<std::string>& components, size_t count, bool create) {
    // Works on a duplicate, so the loop can close each parent while rootFd stays open, even when
    // count is 0.
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; ++i) {
        const char* part = components[i].c_str();
        int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made it first; the second openat still refuses a link or a
            // file.
            if (::mkdirat(fd, part, 0777) != 0 && errno != EEXIST) {
                ::close(fd);
                return -1;
            }
            next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

int openDestination(const std::string& path) {
    const std::string folder = path.empty() ? std::string(".") : path;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // Create the missing folders, each from its parent.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            const std::string prefix = folder.substr(0, i);
            if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                return -1;
        }
    }
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string tempName(const std::string& finalName) {
    return tempfiles::tempName(finalName);
}

int createTempFile(int dirFd, const std::string& finalName, std::string& name) {
    return tempfiles::createLocked(dirFd, finalName, 0666, name);
}

StaleSweep::StaleSweep() : m_started(tempfiles::runStartNow()) {}

void StaleSweep::folder(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0)
        return;
    // Device and inode identify the folder, whichever descriptor or path led to it.
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(m_done.begin(), m_done.end(), id) != m_done.end())
        return;
    m_done.push_back(id);
    tempfiles::removeStale(dirFd, m_started);
}

} // namespace tarnwick::unrar
