#include "platform/linktarget.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

constexpr int kMaxLinks = 40; // the most the system itself follows in one path

std::vector<std::string_view> split(std::string_view s, bool backslashToo) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || (backslashToo && s[i] == '\\')) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// ".." only as a leading run, no deeper than `depth`.
bool climbsOnlyFirst(std::string_view target, size_t depth) {
    size_t up = 0;
    bool descending = false;
    for (std::string_view part : split(target, true)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (descending || ++up > depth)
                return false;
        } else {
            descending = true;
        }
    }
    return true;
}

// Where a walk ended: in a real folder below the root, at something that is missing or no folder
// (the rest of the path does not resolve today), or outside.
enum class End { Folder, Stopped, Outside };

class Walker {
public:
    explicit Walker(int rootFd) : m_root(rootFd) {}

    // Follows `target` from the folder `path`, which becomes the folder reached. Every target followed
    // climbs only first, so a later change of a name it descends through (a missing one made, a link
    // replaced by another that passes this check) still leaves it inside.
    End follow(std::vector<std::string>& path, std::string_view target) {
        if (!climbsOnlyFirst(target, path.size()))
            return End::Outside;
        for (std::string_view part : split(target, false)) {
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (path.empty())
                    return End::Outside;
                path.pop_back();
                continue;
            }
            const std::string name(part);
            std::string link;
            switch (look(path, name, link)) {
            case Found::Folder:
                path.push_back(name);
                break;
            case Found::Link:
                if (++m_links > kMaxLinks || link.empty() || link[0] == '/')
                    return End::Outside;
                if (const End end = follow(path, link); end != End::Folder)
                    return end;
                break;
            case Found::Nothing:
                // Nothing below a missing name or a file resolves today, and the rest only descends.
                return End::Stopped;
            case Found::Unknown:
                return End::Outside;
            }
        }
        return End::Folder;
    }

private:
    enum class Found { Folder, Link, Nothing, Unknown };

    // What `name` in the folder `path` is; a link's target goes to `link`. Unknown when it cannot be
    // looked at (unreadable, or the folder changed under us): nothing can be vouched for then.
    Found look(const std::vector<std::string>& path, const std::string& name, std::string& link) const {
        const int dir = openPath(path);
        if (dir < 0)
            return Found::Unknown;
        struct stat st {};
        Found found = Found::Nothing;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            found = errno == ENOENT ? Found::Nothing : Found::Unknown;
        else if (S_ISDIR(st.st_mode))
            found = Found::Folder;
        else if (S_ISLNK(st.st_mode))
            found = readLink(dir, name, link) ? Found::Link : Found::Unknown;
        ::close(dir);
        return found;
    }

    int openPath(const std::vector<std::string>& path) const {
        int fd = ::fcntl(m_root, F_DUPFD_CLOEXEC, 0);
        for (const std::string& part : path) {
            if (fd < 0)
                break;
            const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return fd;
    }

    static bool readLink(int dir, const std::string& name, std::string& target) {
        char buffer[PATH_MAX + 1];
        const ssize_t n = ::readlinkat(dir, name.c_str(), buffer, sizeof buffer);
        if (n < 0 || static_cast<size_t>(n) >= sizeof buffer)
            return false;
        target.assign(buffer, static_cast<size_t>(n));
        return true;
    }

    int m_root;
    int m_links = 0;
};

} // namespace

bool linkStaysInside(int rootFd, const std::vector<std::string>& linkFolder, std::string_view target) {
    if (target.empty() || target.find('\0') != std::string_view::npos || target[0] == '/' ||
        target[0] == '\\' || (target.size() >= 2 && target[1] == ':'))
        return false;
    std::vector<std::string> path = linkFolder;
    return Walker(rootFd).follow(path, target) != End::Outside;
}

} // namespace tarnwick::platform
