/*
 * Turns the queued names of the settings into the list of files, links and folders to add. scan
 * first prepares the pseudo mounts, the base folder and the exclusions, which the later steps
 * read. A single file then goes straight to take, while folders and masks wait in m_items for
 * walk, so single files come first in the result. take applies the filters, drops duplicates and
 * forms the stored name; leaveOut records with a reason what could not be added.
 */
#include "zip/engine/diskscan.h"

#include "platform/paths.h"
#include "zip/engine/wildcard.h"

#include "platform/tempfiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <set>

namespace tarnwick::engine {

namespace {

QString fromNative(const QByteArray& path) {
    return decodeNativeName(path);
}

QByteArray toNative(const QString& path) {
    return encodeNativeName(path);
}

// The folder part of a clean absolute path ("/" for a file at the top).
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Avoids a double slash at the root ("/" and "etc" give "/etc"), which would break the text
// comparisons of paths here and in m_seenPaths.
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
        // The number of optional fields before " - " varies, so the line is cut there first: the
        // mount point is the fifth field on the left, the file system type the first on the right.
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
        // The kernel writes these characters as octal escapes. The backslash is decoded last: a
        // folder really named \040 arrives as \134040 and would otherwise turn into a space.
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        mounts.push_back(fromNative(point));
    }
    return mounts;
}

// True for the folder itself and what lies below it. The added slash keeps "/process" from
// counting as under "/proc", so folder must come without a trailing slash, except for the root.
bool isUnder(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

// The bits add up: a folder ".cache" without owner write permission gives 1 + 2 + 16 = 19. Links
// skip the write test.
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

// With paths preserved, "/data/a/b.txt" relative to "/data" gives "a/b.txt"; outside that folder,
// or with none given, the whole path is kept without its leading slash. The result is empty when
// the path is relativeTo itself, which take and leaveOut handle.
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

QString DiskScanner::resolve(const QString& item, QString& relativeTo) const {
    const bool relative = !item.startsWith(u'/');
    // An absolute item counts as relative to the base only if a base path was set; otherwise its
    // whole path is stored. A relative item does so in both cases.
    relativeTo = relative || !m_settings.basePath.isEmpty() ? m_base : QString();
    return relative ? joinPath(m_base, item) : item;
}

void DiskScanner::addItem(const QString& raw) {
    QString exact;
    if (exactItemName(raw, exact)) {
        addExact(exact);
        return;
    }
    QString relativeTo;
    QString absolute = resolve(normalizeSeparators(raw), relativeTo);
    const qsizetype slash = absolute.lastIndexOf(u'/');
    QString last = absolute.mid(slash + 1);

    Item entry;
    if (hasWildcard(last)) {
        entry.folder = QDir::cleanPath(absolute.left(slash + 1));
        entry.mask = last;
    } else {
        absolute = QDir::cleanPath(absolute);
        struct stat st {};
        if (::lstat(toNative(absolute).constData(), &st) != 0)
            return; // a name typed for nothing: NoMatch tells
        if (S_ISDIR(st.st_mode)) {
            entry.folder = absolute;
            entry.mask = QStringLiteral("*");
        } else {
            if (pseudoFileSystem(parentOf(absolute)))
                return;
            // A file queued by its exact path: that file only.
            if (excluded(absolute, fileNamePart(absolute)))
                return;
            // Set before take, so a file that exists but fails a filter still counts as matched.
            m_matched = true;
            take(absolute, st, Item{parentOf(absolute), QString(), relativeTo}, false);
            return;
        }
    }
    entry.relativeTo = relativeTo;
    m_items.push_back(entry);
}

void DiskScanner::addExact(const QString& name) {
    // No separator is rewritten and no character is a wildcard: the name is taken as it is.
    QString relativeTo;
    const QString absolute = QDir::cleanPath(resolve(name, relativeTo));
    struct stat st {};
    if (::lstat(toNative(absolute).constData(), &st) != 0) {
        // Selected or dropped, but gone or not to be looked at: said, never dropped silently.
        leaveOut(absolute, relativeTo, SkipReason::Unreadable, ZipResult::CannotOpenFile, errno);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_items.push_back(Item{absolute, QStringLiteral("*"), relativeTo});
        return;
    }
    if (excluded(absolute, fileNamePart(absolute)))
        return;
    if (pseudoFileSystem(parentOf(absolute))) {
        leaveOut(absolute, relativeTo, SkipReason::Unreadable, ZipResult::CannotOpenFile);
        return;
    }
    m_matched = true;
    take(absolute, st, Item{parentOf(absolute), QString(), relativeTo}, false);
}

void DiskScanner::leaveOut(const QString& path, const QString& relativeTo, int reason, int16_t code,
                           int error) {
    // The stored name is empty for the base folder itself, as when walk cannot list it; the full
    // path is used then.
    QString name = storedNameFor(path, relativeTo, m_settings.preservePaths);
    if (name.isEmpty())
        name = path;
    m_leftOut.push_back(LeftOut{name, reason, code, path, error});
}

// An exact item covers its path and everything below it; a name mask applies in whatever folder
// the name is found; a path must match as a whole or, with a mask in its last component, by folder
// and name. walk skips an excluded subfolder, so its contents go with it.
bool DiskScanner::excluded(const QString& path, const QString& name) const {
    for (const QString& exact : m_excludeExact)
        if (path == exact || isUnder(path, exact))
            return true;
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

// Folders answer only to the excluded attributes; required attributes, size and date apply to the
// rest.
bool DiskScanner::passesFilters(const QString& name, const struct stat& st, bool isFolder) const {
    const int attributes = diskAttributes(name, st);
    if (attributes & m_settings.excludedAttributes)
        return false;
    if (isFolder)
        return true;
    if ((attributes & m_settings.requiredAttributes) != m_settings.requiredAttributes)
        return false;
    // Anything but a regular file counts as size 0, so a minimum drops links. A limit of 0 means
    // no limit, and the bounds themselves pass: a minimum of 100 keeps a file of exactly 100
    // bytes.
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
    // Device and inode find the archive under another path or hard link too; the test for 0 keeps
    // a zeroed m_archive from matching.
    if (st.st_ino != 0 && st.st_dev == m_archive.st_dev && st.st_ino == m_archive.st_ino)
        return; // the archive itself
    if (!isFolder && tempfiles::isOurName(encodeNativeName(fileNamePart(path)).toStdString()))
        return; // a temporary file of ours: a change under way (perhaps this one), never content
    const QString name = fileNamePart(path);
    if (!passesFilters(name, st, isFolder))
        return;
    const QByteArray native = toNative(path);
    // Entered after the filters but before the special-file test, so a FIFO reached twice is
    // reported once. The first item to reach a path decides its stored name.
    if (!m_seenPaths.insert(native).second)
        return; // the same file reached by two queued names
    if (!isFolder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // FIFOs, devices and sockets are never read: reading could block or never end.
        leaveOut(path, item.relativeTo, SkipReason::SpecialFile, ZipResult::SpecialFilesLeftOut);
        return;
    }
    SourceFile file;
    file.kind = isFolder ? SourceFile::Kind::Folder
                         : (S_ISLNK(st.st_mode) ? SourceFile::Kind::Symlink : SourceFile::Kind::File);
    file.path = native;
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
    m_files.push_back(std::move(file));
}

// Lists one queued folder and, through a stack of its own instead of recursion, those below. lstat
// does not follow links, so a linked folder met here is taken as a link and not entered, which
// keeps link loops from running forever.
void DiskScanner::walk(const Item& item) {
    std::vector<QString> folders = {item.folder};
    while (!folders.empty()) {
        // What was gathered so far stays, and scan still returns it.
        if (m_aborted && m_aborted())
            return;
        const QString folder = folders.back();
        folders.pop_back();
        if (pseudoFileSystem(folder))
            continue;
        DIR* dir = ::opendir(toNative(folder).constData());
        if (!dir) {
            // A folder that vanished meanwhile holds nothing; one that cannot be listed is said.
            if (errno != ENOENT)
                leaveOut(folder, item.relativeTo, SkipReason::Unreadable, ZipResult::CannotOpenFile, errno);
            continue;
        }
        // The names are read and the directory closed before going deeper, so depth costs no open
        // descriptors.
        std::vector<QByteArray> names;
        while (dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            names.push_back(name);
        }
        ::closedir(dir);
        // Raw byte order makes the result independent of readdir's order and the locale; "B" sorts
        // before "a".
        std::sort(names.begin(), names.end());
        std::vector<QString> below;
        for (const QByteArray& rawName : names) {
            const QString name = fromNative(rawName);
            const QString path = joinPath(folder, name);
            struct stat st {};
            if (::lstat(toNative(path).constData(), &st) != 0) {
                const int error = errno;
                if (error != ENOENT && wildcardMatch(item.mask, name) && !excluded(path, name))
                    leaveOut(path, item.relativeTo, SkipReason::Unreadable, ZipResult::CannotOpenFile, error);
                continue;
            }
            if (excluded(path, name))
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (!m_settings.processSubfolders || pseudoFileSystem(path))
                    continue;
                m_matched = true;
                // The mask is not applied to folders: with "*.txt", subfolders are still searched.
                // The search goes on even when take adds no entry, as without preserved paths.
                take(path, st, item, true);
                below.push_back(path);
            } else {
                if (!wildcardMatch(item.mask, name))
                    continue;
                m_matched = true;
                take(path, st, item, false); // FIFOs, devices and sockets are left out there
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
    m_base = !m_settings.basePath.isEmpty() ? QDir::cleanPath(normalizeSeparators(m_settings.basePath))
                                            : currentFolder();
    for (const QString& raw : m_settings.filesToExclude) {
        QString exact;
        if (exactItemName(raw, exact)) {
            QString relativeTo;
            m_excludeExact.append(QDir::cleanPath(resolve(exact, relativeTo)));
            continue;
        }
        const QString item = normalizeSeparators(raw);
        if (!item.contains(u'/'))
            m_excludeNames.append(item);
        else
            m_excludePaths.append(item.startsWith(u'/') ? item : QDir::cleanPath(joinPath(m_base, item)));
    }
    for (const QString& raw : m_settings.filesToProcess)
        addItem(raw);
    // Runs after every queued name is resolved. The item, exclusion and seen lists are not
    // cleared, so a scanner serves one scan.
    for (const Item& item : m_items)
        walk(item);
    return std::move(m_files);
}

} // namespace tarnwick::engine
