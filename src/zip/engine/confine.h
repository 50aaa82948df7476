#pragma once

// Writing below the target folder and nowhere else. Every path is walked from a descriptor of the
// target one component at a time (openat with O_NOFOLLOW|O_DIRECTORY), so no symbolic link, whether
// it was there before or an entry made it, is ever followed; a component that is a link or not a
// folder refuses the entry.

#include <QString>
#include <QStringList>

namespace tarnwick::engine {

// The components an entry name writes to: "\" is a separator, drive letters, leading separators
// and "." / empty components are dropped; false when a ".." component appears (refused).
bool entryComponents(const QString& entryName, QStringList& parts);

// True when a link at folder `parts` (components below the target) with `target` stays inside.
bool linkStaysInside(const QStringList& linkFolder, const QString& target);

class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // False when the folder is not given, missing or not a folder.
    bool open(const QString& folder);

    enum class Walk { Ok, Refused, Failed };
    // Descriptor of the folder `parts` below the target, creating missing folders when `create`.
    // The caller closes it.
    Walk openFolder(const QStringList& parts, bool create, int& fd) const;

private:
    int m_root = -1;
};

} // namespace tarnwick::engine
