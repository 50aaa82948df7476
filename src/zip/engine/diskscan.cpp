#include "zip/engine/diskscan.h"

#include "zip/engine/wildcard.h"

#include "platform/tempfiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <set>

namespace tarnwick::engine {

namespace {

QString fromNative(const QByteArray& path) {
    return QFile::decodeName(path);
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Mount points of kernel pseudo file systems: adding "/" must terminate and read only real files.
std::vector<QString> readPseudoMounts() {
    static const std::set<QString> kinds = {"proc",    "sysfs",       "devtmpfs", "devpts",     "cgroup",
                                            "cgroup2", "securityfs",  "debugfs",  "tracefs",    "pstore",
                                            "bpf",     "configfs",    "fusectl",  "mqueue",     "hugetlbfs",
                                            "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs"};
    std::vector<QString> mounts = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray& line : info.readAll().split('\n')) {
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QList<QByteArray> left = line.left(dash).split(' ');
        const QList<QByteArray> right = line.mid(dash + 3).split(' ');
        if (left.size() < 5 || right.isEmpty())
            continue;
        if (!kinds.count(QString::fromLatin1(right[0])))
            continue;
        QByteArray point = left[4];
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        mounts.push_back(fromNative(point));
    }
    return mounts;
}

bool isUnder(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

int diskAttributes(const QString& name, const struct stat& st) {
    int attributes = 0;
    if (!(st.st_mode & S_IWUSR) && !S_ISLNK(st.st_mode))
        attributes |= 1;
    if (fileNamePart(name).startsWith(u'.'))
        attributes |= 2;
    if (S_ISDIR(st.st_mode))
        attributes |= 16;
    return attributes;
}

QString storedNameFor(const QString& absolutePath, const QString& relativeTo, bool preservePaths) {
    if (!preservePaths)
        return fileNamePart(absolutePath);
    QString rest = absolutePath;
    if (!relativeTo.isEmpty() && isUnder(absolutePath, relativeTo))
        rest = absolutePath.mid(relativeTo == QLatin1String("/") ? 1 : relativeTo.size() + 1);
    QStringList parts;
    for (const QString& part : rest.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts.append(part);
    }
    return parts.join(u'/');
}

DiskScanner::DiskScanner(const Settings& settings, const struct stat& archive, std::function<bool()> aborted)
    : m_settings(settings), m_archive(archive), m_aborted(std::move(aborted)) {}

bool DiskScanner::pseudoFileSystem(const QString& folder) const {
    return std::any_of(m_pseudoMounts.begin(), m_pseudoMounts.end(),
                       [&](const QString& mount) { return isUnder(folder, mount); });
}

void DiskScanner::addItem(const QString& raw) {
    QString item = normalizeSeparators(raw);
    const bool relative = !item.startsWith(u'/');
    const QString base = !m_settings.basePath.isEmpty()
                             ? QDir::cleanPath(normalizeSeparators(m_settings.basePath))
                             : QDir::currentPath();
    QString absolute = relative ? joinPath(base, item) : item;
    const qsizetype slash = absolute.lastIndexOf(u'/');
    QString last = absolute.mid(slash + 1);
    QString relativeTo;
    if (relative)
        relativeTo = base;
    else if (!m_settings.basePath.isEmpty())
        relativeTo = base;

    Item entry;
    if (hasWildcard(last)) {
        entry.folder = QDir::cleanPath(absolute.left(slash + 1));
        entry.mask = last;
    } else {
        absolute = QDir::cleanPath(absolute);
        struct stat st {};
        const QByteArray native = QFile::encodeName(absolute);
        if (::lstat(native.constData(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            entry.folder = absolute;
            entry.mask = QStringLiteral("*");
        } else {
            if (pseudoFileSystem(absolute.left(absolute.lastIndexOf(u'/'))))
                return;
            // A file queued by its exact path: that file only.
            Item single{QDir::cleanPath(absolute.left(absolute.lastIndexOf(u'/') + 1)), QString(),
                        relativeTo};
            const QString name = fileNamePart(absolute);
            if (excluded(absolute, name))
                return;
            m_matched = true;
            take(absolute, st, single, false);
            return;
        }
    }
    entry.relativeTo = relativeTo;
    m_items.push_back(entry);
}

bool DiskScanner::excluded(const QString& path, const QString& name) const {
    for (const QString& mask : m_excludeNames)
        if (wildcardMatch(mask, name))
            return true;
    for (const QString& exclusion : m_excludePaths) {
        const qsizetype slash = exclusion.lastIndexOf(u'/');
        const QString last = exclusion.mid(slash + 1);
        if (!hasWildcard(last)) {
            if (path == exclusion)
                return true;
            continue;
        }
        const QString folder = QDir::cleanPath(exclusion.left(slash + 1));
        const QString parent = path.left(path.lastIndexOf(u'/'));
        const QString parentOrRoot = parent.isEmpty() ? QStringLiteral("/") : parent;
        const bool inFolder =
            parentOrRoot == folder || (m_settings.processSubfolders && isUnder(parentOrRoot, folder));
        if (inFolder && wildcardMatch(last, name))
            return true;
    }
    return false;
}

bool DiskScanner::passesFilters(const QString& name, const struct stat& st, bool isFolder) const {
    const int attributes = diskAttributes(name, st);
    if (attributes & m_settings.excludedAttributes)
        return false;
    if (isFolder)
        return true;
    if ((attributes & m_settings.requiredAttributes) != m_settings.requiredAttributes)
        return false;
    const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    if (m_settings.minSize > 0 && size < m_settings.minSize)
        return false;
    if (m_settings.maxSize > 0 && size > m_settings.maxSize)
        return false;
    if (st.st_mtim.tv_sec < m_settings.minDateSecs || st.st_mtim.tv_sec > m_settings.maxDateSecs)
        return false;
    return true;
}

void DiskScanner::take(const QString& path, const struct stat& st, const Item& item, bool isFolder) {
    if (st.st_ino != 0 && st.st_dev == m_archive.st_dev && st.st_ino == m_archive.st_ino)
        return; // the archive itself
    if (!isFolder && tempfiles::isOurName(QFile::encodeName(fileNamePart(path)).toStdString()))
        return; // a temporary file of ours: a change under way (perhaps this one), never content
    if (!isFolder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return; // FIFOs, devices and sockets are never read
    const QString name = fileNamePart(path);
    if (!passesFilters(name, st, isFolder))
        return;
    SourceFile file;
    file.kind = isFolder ? SourceFile::Kind::Folder
                         : (S_ISLNK(st.st_mode) ? SourceFile::Kind::Symlink : SourceFile::Kind::File);
    file.path = QFile::encodeName(path);
    file.st = st;
    file.attributes = diskAttributes(name, st);
    file.storedName = storedNameFor(path, item.relativeTo, m_settings.preservePaths);
    if (file.storedName.isEmpty())
        return;
    if (isFolder) {
        if (!m_settings.preservePaths)
            return;
        file.storedName += u'/';
    }
    if (!m_seenPaths.insert(file.path).second)
        return; // the same file reached by two queued names
    m_files.push_back(std::move(file));
}

void DiskScanner::walk(const Item& item) {
    std::vector<QString> folders = {item.folder};
    while (!folders.empty()) {
        if (m_aborted && m_aborted())
            return;
        const QString folder = folders.back();
        folders.pop_back();
        if (pseudoFileSystem(folder))
            continue;
        const QByteArray native = QFile::encodeName(folder);
        DIR* dir = ::opendir(native.constData());
        if (!dir)
            continue;
        std::vector<QByteArray> names;
        while (dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            names.push_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        std::vector<QString> below;
        for (const QByteArray& rawName : names) {
            const QString name = fromNative(rawName);
            const QString path = joinPath(folder, name);
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
            if (excluded(path, name))
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (!m_settings.processSubfolders || pseudoFileSystem(path))
                    continue;
                m_matched = true;
                take(path, st, item, true);
                below.push_back(path);
            } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                if (!wildcardMatch(item.mask, name))
                    continue;
                m_matched = true;
                take(path, st, item, false);
            }
        }
        // Depth-first in name order.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            folders.push_back(*it);
    }
}

std::vector<SourceFile> DiskScanner::scan() {
    m_pseudoMounts = readPseudoMounts();
    // "/" itself is never a pseudo file system, whatever a container mounts there.
    m_pseudoMounts.erase(std::remove(m_pseudoMounts.begin(), m_pseudoMounts.end(), QStringLiteral("/")),
                         m_pseudoMounts.end());
    const QString base = !m_settings.basePath.isEmpty()
                             ? QDir::cleanPath(normalizeSeparators(m_settings.basePath))
                             : QDir::currentPath();
    for (const QString& raw : m_settings.filesToExclude) {
        const QString item = normalizeSeparators(raw);
        if (!item.contains(u'/'))
            m_excludeNames.append(item);
        else
            m_excludePaths.append(item.startsWith(u'/') ? item : QDir::cleanPath(joinPath(base, item)));
    }
    for (const QString& raw : m_settings.filesToProcess)
        addItem(raw);
    for (const Item& item : m_items)
        walk(item);
    return std::move(m_files);
}

} // namespace tarnwick::engine
