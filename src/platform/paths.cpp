#include "platform/paths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tarnwick {

bool isRootFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    for (QChar c : folder)
        if (c != QLatin1Char('/'))
            return false;
    return true;
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (isRootFolder(folder) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString fileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString entryNamePart(const QString& entryName) {
    const qsizetype cut =
        std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}

QString extensionOf(const QString& path) {
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString upperAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool hasExtension(const QString& path, const QString& upperExtension) {
    return upperAscii(extensionOf(path)) == upperExtension;
}

QString programFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    const QString exe = QString::fromLocal8Bit(buffer, n);
    const qsizetype slash = exe.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : exe.left(slash);
}

bool IsDirectoryPath(const QString& path) {
    if (path.isEmpty())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode);
}

unsigned fileAttributes(const QFileInfo& info) {
    if (!info.exists())
        return 0;
    unsigned attributes = 0;
    if (!(info.permissions() & QFileDevice::WriteOwner))
        attributes |= AttrReadOnly;
    const QString name = info.fileName();
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        attributes |= AttrHidden;
    if (info.isDir())
        attributes |= AttrDirectory;
    return attributes;
}

unsigned fileAttributes(const QString& path) {
    return fileAttributes(QFileInfo(path));
}

} // namespace tarnwick
