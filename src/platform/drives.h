#pragma once

// The "drives" of this machine: the mounted file systems that hold user data, read from the
// kernel's mount table. Captions end in "/"; "/" comes first, then the others by path.

#include <QList>
#include <QString>

#include <functional>

namespace tarnwick {

enum class DriveType { Fixed, Removable, Network, CdRom };

struct Drive {
    QString caption;    // the mount point ending in "/": "/", "/media/usb/"
    QString mountPoint; // without the trailing "/" (except for "/")
    QString fileSystem; // the file system type as the kernel names it ("ext4", "nfs4", "fuse.sshfs")
    QString source;     // the mounted device or share ("/dev/sdb1", "server:/export")
    DriveType type = DriveType::Fixed;
};

// Answers whether the block device with the given "major:minor" number is removable.
using RemovableProbe = std::function<bool(const QString& majorMinor)>;

// Parses the text of /proc/self/mountinfo into drives: system and pseudo file systems are left out,
// a mount point mounted over keeps only its topmost mount, escapes such as "\040" are decoded.
QList<Drive> parseMountInfo(const QString& mountInfo, const RemovableProbe& isRemovable);

// True when the kernel marks the block device "major:minor" (or, for a partition, its disk) as
// removable, looking below `sysRoot` (normally "/sys").
bool isRemovableBlockDevice(const QString& majorMinor, const QString& sysRoot = QStringLiteral("/sys"));

// The drives of this machine now; mount points that are not folders are left out.
QList<Drive> drives();

// Where "Extract to FloppyDrive" extracts: the first removable drive's caption, or, with none, a
// fixed path that cannot exist, so that the extraction fails as it would without a floppy.
QString firstRemovableDrive();
// The path used when there is no removable drive.
QString noRemovableDrivePath();

} // namespace tarnwick
