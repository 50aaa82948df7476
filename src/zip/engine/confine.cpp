#include "zip/engine/confine.h"

#include "platform/paths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::engine {

bool entryComponents(const QString& entryName, QStringList& parts) {
    QString name = entryName;
    name.replace(u'\\', u'/');
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        name = name.mid(2);
    parts.clear();
    for (const QString& part : name.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return false;
        parts.append(part);
    }
    return true;
}

bool linkStaysInside(const QStringList& linkFolder, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/') || target.startsWith(u'\\') ||
        (target.size() >= 2 && target[1] == u':'))
        return false;
    // ".." only at the start: a link made of links then still resolves inside (each link climbs
    // from its own real folder, then only descends).
    int depth = int(linkFolder.size());
    bool descending = false;
    for (const QString& part : QString(target).replace(u'\\', u'/').split(u'/')) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (descending || --depth < 0)
                return false;
        } else {
            descending = true;
        }
    }
    return true;
}

TargetFolder::~TargetFolder() {
    if (m_root >= 0)
        ::close(m_root);
}

bool TargetFolder::open(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QByteArray native = encodeNativeName(folder);
    m_root = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_root >= 0;
}

TargetFolder::Walk TargetFolder::openFolder(const QStringList& parts, bool create, int& fd) const {
    fd = ::dup(m_root);
    if (fd < 0)
        return Walk::Failed;
    for (const QString& part : parts) {
        const QByteArray name = encodeNativeName(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
                ::close(fd);
                return Walk::Failed;
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int error = errno;
            ::close(fd);
            // A link or a file where a folder should be: never written through.
            return (error == ELOOP || error == ENOTDIR) ? Walk::Refused : Walk::Failed;
        }
        ::close(fd);
        fd = next;
    }
    return Walk::Ok;
}

} // namespace tarnwick::engine
