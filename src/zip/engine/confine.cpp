/*
 * Splits entry names into components and walks them below a target folder held open as a
 * descriptor. entryComponents gives the list, and openFolder descends it one openat at a time from
 * the m_root that open sets. So open must have succeeded before openFolder or linkStaysInside is
 * called.
 */
#include "zip/engine/confine.h"

#include "platform/linktarget.h"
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
    // Runs after the separators are unified: "C:\docs\a.txt" becomes "/docs/a.txt" and ends as
    // docs, a.txt.
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        name = name.mid(2);
    parts.clear();
    for (const QString& part : name.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return false;
        parts.append(part);
    }
    // The list may be empty here, as for "/", and then stands for the target folder itself.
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
    // The walk closes each descriptor it leaves, so it starts on a duplicate and m_root stays open
    // for the next call.
    fd = ::dup(m_root);
    if (fd < 0)
        return Walk::Failed;
    for (const QString& part : parts) {
        const QByteArray name = encodeNativeName(part);
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is no failure: the name may have been made since the first openat, and the
            // second one decides whether it is a folder.
            if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
                const int error = errno; // the reason stays with the failure
                ::close(fd);
                errno = error;
                return Walk::Failed;
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int error = errno;
            // A link or a file where a folder should be: never written through. The system gives
            // ENOTDIR for both, so look at which it is.
            struct stat st {};
            const bool link =
                ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            errno = error;
            if (error != ELOOP && error != ENOTDIR)
                return Walk::Failed;
            return link ? Walk::Refused : Walk::NotAFolder;
        }
        ::close(fd);
        fd = next;
    }
    // Only here does the caller own fd; on the other results it is already closed or was never
    // opened.
    return Walk::Ok;
}

bool TargetFolder::linkStaysInside(const QStringList& linkFolder, const QByteArray& target) const {
    std::vector<std::string> folder;
    for (const QString& part : linkFolder)
        folder.push_back(encodeNativeName(part).toStdString());
    return platform::linkStaysInside(m_root, folder,
                                     std::string_view(target.constData(), size_t(target.size())));
}

} // namespace tarnwick::engine
