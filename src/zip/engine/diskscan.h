#pragma once

// Gathers the files that Compress and EstimateFiles would add: the queued names and masks matched
// on disk, exclusions, the size, date and attribute filters, and each file's stored name.
// Symbolic links are taken as links, never followed; only regular files, folders and links are
// taken; pseudo file systems are never entered. What a queued name or mask finds but cannot take
// is kept as left out, with its reason: a FIFO, device or socket (its data cannot be stored), a
// folder that cannot be listed, a file that cannot be looked at, a name given exactly that is not
// there. The operation reports each one, so nothing selected goes missing without a word.
//
// Names on disk are bytes: they are decoded and encoded with platform/paths.h's native-name pair,
// so a name that is not valid UTF-8 is found, stored and read under its own bytes.

#include "zip/engine/settings.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <vector>

namespace tarnwick::engine {

struct SourceFile {
    enum class Kind { File, Folder, Symlink };
    Kind kind = Kind::File;
    QByteArray path;    // native absolute path
    QString storedName; // "/" separators; folders end with "/"
    struct stat st {};  // from lstat
    int attributes = 0; // FileAttribute bits
};

// FileAttribute bits of a file on disk: read-only, hidden (leading "."), folder.
int diskAttributes(const QString& name, const struct stat& st);

// Stored name for `absolutePath` (already clean), given the folder it is made relative to ("" for
// the full path without its root). "..", "." and empty components are dropped.
QString storedNameFor(const QString& absolutePath, const QString& relativeTo, bool preservePaths);

// A file or folder that a queued name found but that cannot be added.
struct LeftOut {
    QString name;     // its stored name (the path when it has none)
    int reason = 0;   // SkipReason
    int16_t code = 0; // the run's result because of it
    QString path;     // its path on disk
    int error = 0;    // errno of the system call that failed on it; 0: none failed
};

class DiskScanner {
public:
    // `archive`: device and inode of the archive being written (never added to itself); st_ino 0
    // when it does not exist yet. `aborted` is polled between folders.
    DiskScanner(const Settings& settings, const struct stat& archive, std::function<bool()> aborted);
    std::vector<SourceFile> scan();
    // A file was found by a queued name but left out by a filter (the 501 / 527 decision).
    bool anyMatched() const { return m_matched; }
    // In the order they were met.
    const std::vector<LeftOut>& leftOut() const { return m_leftOut; }

private:
    struct Item {
        QString folder;     // absolute folder to list
        QString mask;       // file-name mask ("*" for a folder)
        QString relativeTo; // stored names are made relative to this ("" = full path)
    };
    void addItem(const QString& raw);
    void addExact(const QString& name);
    void walk(const Item& item);
    void take(const QString& path, const struct stat& st, const Item& item, bool isFolder);
    void leaveOut(const QString& path, const QString& relativeTo, int reason, int16_t code, int error = 0);
    QString resolve(const QString& item, QString& relativeTo) const;
    bool excluded(const QString& path, const QString& name) const;
    bool passesFilters(const QString& name, const struct stat& st, bool isFolder) const;
    bool pseudoFileSystem(const QString& folder) const;

    const Settings& m_settings;
    struct stat m_archive;
    std::function<bool()> m_aborted;
    std::vector<Item> m_items;
    std::vector<SourceFile> m_files;
    std::vector<QString> m_pseudoMounts;
    std::set<QByteArray> m_seenPaths;
    QStringList m_excludeNames; // exclusions without folder part (masks on the file name)
    QStringList m_excludePaths; // exclusions with folder part, absolute
    QStringList m_excludeExact; // exact exclusions, absolute: that file, or that folder and below
    QString m_base;             // relative names are resolved here
    std::vector<LeftOut> m_leftOut;
    bool m_matched = false;
};

} // namespace tarnwick::engine
