#include "rar/unrar/safefs.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::unrar {

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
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
    return !components.empty();
}

int openFolder(int rootFd, const std::vector<std::string>& components, size_t count, bool create) {
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; ++i) {
        const char* part = components[i].c_str();
        int next = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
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

std::string tempName() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        const unsigned v = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(v >> ((i % 4) * 8));
    }
    char text[2 * sizeof bytes + 1];
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(".tnw-") + text + ".part";
}

int createTempFile(int dirFd, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = tempName();
        const int fd =
            ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace tarnwick::unrar
