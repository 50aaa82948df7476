#pragma once

// Writing a new archive under a name that an existing file already has. The old file is kept until
// the new archive is complete: the engine writes into a private folder beside it, and only a
// successful compression moves what it wrote over the old file, in one rename per file. A failed,
// aborted or empty compression leaves the old file exactly as it was.

#include "platform/drives.h"

#include <QList>
#include <QString>

namespace tarnwick {

class ArchiveReplacement {
public:
    // How a new archive at `finalPath` is written:
    // - no file of that name: in place, nothing to replace;
    // - an existing file on a removable drive: in place, after deleting the old file, because a split
    //   set there may span several disks and each disk must receive its part under its own name;
    // - any other existing file (or link): into a staging folder beside it.
    // `drives` decides what is removable (normally drives()).
    static ArchiveReplacement prepare(const QString& finalPath, const QList<Drive>& drives);

    ArchiveReplacement() = default;

    // The archive name the engine is to write (ZipFilename).
    QString writePath() const { return m_writePath; }
    QString finalPath() const { return m_finalPath; }
    // The private folder the engine writes into; empty when it writes in place.
    QString stagingFolder() const { return m_stagingFolder; }
    bool staged() const { return !m_stagingFolder.isEmpty(); }

    // After a successful compression: moves every file the engine wrote (the archive and any split
    // segments) into the final folder, replacing files of the same names, and removes the staging
    // folder. When the engine wrote nothing, the old file stays. False, with `error` set and what was
    // not moved left in the staging folder, when a rename failed.
    bool commit(QString* error = nullptr);
    // After a failed compression: removes the staging folder and what it holds; the old file stays.
    void discard();

private:
    QString m_finalPath;
    QString m_writePath;
    QString m_stagingFolder;
};

// True when `path` lies on a drive of type Removable (the drive with the longest mount point that
// contains it).
bool onRemovableDrive(const QString& path, const QList<Drive>& drives);

} // namespace tarnwick
