#pragma once

// Writing below the target folder and nowhere else. Every path is walked from a descriptor of the
// target one component at a time (openat with O_NOFOLLOW|O_DIRECTORY), so no symbolic link, whether
// it was there before or an entry made it, is ever followed; a component that is a link or not a
// folder refuses the entry.

#include <QString>
#include <QStringList>

namespace tarnwick::engine {

// The components an entry name writes to: "\" is a separator, drive letters, leading separators
// and "." / empty components are dropped; false when a ".." component or a zero character appears
// (refused: the system would read the name only up to it).
bool entryComponents(const QString& entryName, QStringList& parts);

class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // False when the folder is not given, missing or not a folder.
    bool open(const QString& folder);

    // Refused: a symbolic link stands on the way; NotAFolder: a file (or anything but a folder) does.
    enum class Walk { Ok, Refused, NotAFolder, Failed };
    // Descriptor of the folder `parts` below the target, creating missing folders when `create`.
    // The caller closes it. After Failed, errno holds the system's reason.
    Walk openFolder(const QStringList& parts, bool create, int& fd) const;

    // True when a symbolic link made in the folder `linkFolder` (components below the target) with
    // exactly the bytes `target` stays inside, resolved against what is on disk now
    // (platform/linktarget.h has the rules).
    bool linkStaysInside(const QStringList& linkFolder, const QByteArray& target) const;

private:
    int m_root = -1;
};

} // namespace tarnwick::engine
