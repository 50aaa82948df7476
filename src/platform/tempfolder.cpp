/*
 * Turns a base folder into the path of a per-user scratch folder, or into an error text ready to
 * show. The path is built first, then the folder is made if missing, looked at by name, and
 * finally opened and judged through the descriptor. Each failed step returns at once or replaces
 * the result, so a path comes back only when all checks passed.
 */
#include "platform/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

TempFolderResult failure(const QString& text) {
    return {QString(), text};
}
} // namespace

TempFolderResult privateTempFolder(const QString& base) {
    QString parent = base.isEmpty() ? QDir::tempPath() : base;
    // Stopping at one character keeps the root: "/tmp//" becomes "/tmp", but "/" stays and gets no
    // second slash below.
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    const QString folder = (parent == QLatin1String("/") ? parent : parent + QLatin1Char('/')) +
                           QStringLiteral("tarnwick-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(folder);

    // EEXIST is the normal case after the first run; the checks below decide whether that folder
    // will do. Parents are not created, so a missing base fails here.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return failure(
            QCoreApplication::translate("TemporaryFolder", "Cannot create the temporary folder %1: %2")
                .arg(folder, systemError()));

    // Check what is really there through a descriptor, so the folder cannot be swapped between the
    // check and the repair of its mode.
    struct stat link;
    // lstat describes a link itself, where stat would report its target and hide the link.
    if (::lstat(native.constData(), &link) != 0)
        return failure(
            QCoreApplication::translate("TemporaryFolder", "Cannot read the temporary folder %1: %2")
                .arg(folder, systemError()));
    if (S_ISLNK(link.st_mode))
        return failure(QCoreApplication::translate(
                           "TemporaryFolder", "The temporary folder %1 is a symbolic link; it is not used.")
                           .arg(folder));
    if (!S_ISDIR(link.st_mode))
        return failure(
            QCoreApplication::translate("TemporaryFolder", "The temporary folder %1 is not a folder.")
                .arg(folder));

    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(
            QCoreApplication::translate("TemporaryFolder", "Cannot open the temporary folder %1: %2")
                .arg(folder, systemError()));
    struct stat st;
    // Starts as success; a failing branch overwrites it, and all of them reach the one close.
    TempFolderResult result{folder + QLatin1Char('/'), QString()};
    // The owner is checked before the mode is touched. Mode 0755 & 077 gives 055, so it is cut to
    // 0700; 0700 gives 0 and stays.
    if (::fstat(fd, &st) != 0) {
        result =
            failure(QCoreApplication::translate("TemporaryFolder", "Cannot read the temporary folder %1: %2")
                        .arg(folder, systemError()));
    } else if (st.st_uid != ::geteuid()) {
        result =
            failure(QCoreApplication::translate(
                        "TemporaryFolder", "The temporary folder %1 belongs to another user; it is not used.")
                        .arg(folder));
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        result = failure(
            QCoreApplication::translate("TemporaryFolder", "Cannot make the temporary folder %1 private: %2")
                .arg(folder, systemError()));
    }
    ::close(fd);
    return result;
}

} // namespace tarnwick
