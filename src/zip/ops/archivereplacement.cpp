#include "zip/ops/archivereplacement.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick {

namespace {

bool isUnderMountPoint(const QString& path, const QString& mountPoint) {
    if (isRootFolder(mountPoint))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

bool onRemovableDrive(const QString& path, const QList<Drive>& drives) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const Drive* best = nullptr;
    for (const Drive& d : drives)
        if (isUnderMountPoint(absolute, d.mountPoint) &&
            (!best || d.mountPoint.size() > best->mountPoint.size()))
            best = &d;
    return best && best->type == DriveType::Removable;
}

ArchiveReplacement ArchiveReplacement::prepare(const QString& finalPath, const QList<Drive>& drives) {
    ArchiveReplacement r;
    r.m_finalPath = finalPath;
    r.m_writePath = finalPath;
    const QFileInfo info(finalPath);
    // A folder of that name is no archive to replace: the engine reports the failure itself.
    const bool oldFile = info.isSymLink() || (info.exists() && !info.isDir());
    if (!oldFile)
        return r;
    if (onRemovableDrive(finalPath, drives)) {
        QFile::remove(finalPath);
        return r;
    }
    QTemporaryDir staging(info.absolutePath() + QStringLiteral("/.tarnwick-new-XXXXXX"));
    if (!staging.isValid()) {
        // No room for a private folder: the old file goes just before the new archive is written,
        // as it would without one.
        QFile::remove(finalPath);
        return r;
    }
    staging.setAutoRemove(false);
    r.m_stagingFolder = staging.path();
    r.m_writePath = joinPath(r.m_stagingFolder, info.fileName());
    return r;
}

bool ArchiveReplacement::commit(QString* error) {
    if (!staged())
        return true;
    if (!QFileInfo::exists(m_writePath)) {
        // The engine wrote no archive: the old file stays what the user has.
        discard();
        return true;
    }
    const QString targetFolder = QFileInfo(m_finalPath).absolutePath();
    const QFileInfoList written =
        QDir(m_stagingFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : written) {
        const QString target = joinPath(targetFolder, file.fileName());
        // rename(2) replaces the old file in one step; QFile::rename would refuse an existing target.
        if (std::rename(QFile::encodeName(file.absoluteFilePath()).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    QDir().rmdir(m_stagingFolder);
    m_stagingFolder.clear();
    m_writePath = m_finalPath;
    return true;
}

void ArchiveReplacement::discard() {
    if (!staged())
        return;
    QDir(m_stagingFolder).removeRecursively();
    m_stagingFolder.clear();
    m_writePath = m_finalPath;
}

} // namespace tarnwick
