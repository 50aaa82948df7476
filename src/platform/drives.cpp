/*
 * Finds the drives a user can browse by reading the kernel's mount table, leaving out system
 * mounts and sorting the rest into fixed, removable, network and CD drives. parseMountInfo works
 * on text alone and asks about removable devices through a probe passed in; drives() supplies the
 * real table and the sysfs lookup, then keeps only mount points that are folders. Nothing is
 * cached, so each call sees the mounts of that moment.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace tarnwick {

namespace {

// Decodes the octal escapes the kernel writes for blanks, tabs, newlines and backslashes.
QString unescapeMountField(const QString& field) {
    // Each escape stands for one byte, and a UTF-8 character may span several, so the text is
    // decoded as bytes and turned back into a string at the end. "/media/My\040Disk" becomes
    // "/media/My Disk".
    QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A backslash without three octal digits behind it is copied as it stands.
        if (in[i] == '\\' && i + 3 < in.size()) {
            const QByteArray digits = in.mid(i + 1, 3);
            bool ok = digits.size() == 3 &&
                      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; });
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// The type must match exactly, so FUSE file systems are listed with their subtype, and other
// "fuse." types pass.
bool isPseudoFileSystem(const QString& type) {
    static const QSet<QString> pseudo = {
        "proc",     "sysfs",     "cgroup",          "cgroup2",     "devpts",     "devtmpfs", "mqueue",
        "debugfs",  "tracefs",   "securityfs",      "pstore",      "bpf",        "autofs",   "fusectl",
        "configfs", "hugetlbfs", "binfmt_misc",     "efivarfs",    "rpc_pipefs", "nsfs",     "selinuxfs",
        "ramfs",    "nfsd",      "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "tmpfs",    "zfs_snapshot",
    };
    return pseudo.contains(type);
}

// A tmpfs (or the like) at "/" is a live system's root: the one place a user's files are.
bool keptDespiteType(const QString& type, const QString& mountPoint) {
    // The mount point alone decides: whatever pseudo type is mounted at "/" is kept.
    Q_UNUSED(type);
    return mountPoint == QLatin1String("/");
}

// The added slash limits matches to whole path parts: "/dev" covers "/dev/shm" but not "/devel".
bool underAny(const QString& path, const QStringList& prefixes) {
    for (const QString& p : prefixes)
        if (path == p || path.startsWith(p + QLatin1Char('/')))
            return true;
    return false;
}

// Folders where the system mounts its own file systems; nothing a user browses as a drive.
bool isSystemMountPoint(const QString& mountPoint) {
    static const QStringList system = {"/proc",
                                       "/sys",
                                       "/dev",
                                       "/run",
                                       "/boot",
                                       "/snap",
                                       "/var/lib/docker",
                                       "/var/lib/snapd",
                                       "/var/lib/containers",
                                       "/var/snap",
                                       "/tmp",
                                       "/var/tmp"};
    static const QStringList userBelowSystem = {"/run/media"};
    // Removable media are often mounted below /run/media, so that branch is taken out of the ban
    // on /run: "/run/media/user/stick" stays, "/run/lock" goes.
    return underAny(mountPoint, system) && !underAny(mountPoint, userBelowSystem);
}

bool isNetworkFileSystem(const QString& type) {
    static const QSet<QString> network = {
        "nfs",         "nfs4",      "cifs",        "smb3",       "smbfs",
        "ncpfs",       "9p",        "ceph",        "glusterfs",  "afs",
        "lustre",      "davfs",     "sshfs",       "fuse.sshfs", "fuse.glusterfs",
        "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.ceph",  "fuse.cephfs",
    };
    return network.contains(type);
}

bool underMediaFolder(const QString& mountPoint) {
    // Only mounts below these folders count. A disk mounted directly at /media is left to the
    // removable probe.
    return underAny(mountPoint, {QStringLiteral("/media"), QStringLiteral("/run/media")}) &&
           mountPoint != QLatin1String("/media") && mountPoint != QLatin1String("/run/media");
}

} // namespace

// Takes the line "36 25 8:17 / /media/usb rw - vfat /dev/sdb1 rw" apart as device 8:17, mount
// point "/media/usb", type vfat and source /dev/sdb1, which yields a removable drive with the
// caption "/media/usb/". Lines that do not fit this form are passed over.
QList<Drive> parseMountInfo(const QString& mountInfo, const RemovableProbe& isRemovable) {
    // Later lines mount over earlier ones at the same point; the last one is what a user sees.
    QMap<QString, Drive> byMountPoint;
    const QStringList lines = mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A varying number of optional fields stands before the lone "-", so type and source are
        // found relative to it. The search starts at field 6, behind the six fixed ones, so that a
        // "-" in an earlier field is not taken for the separator.
        const qsizetype dash = fields.indexOf(QStringLiteral("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QString majorMinor = fields[2];
        QString mountPoint = unescapeMountField(fields[4]);
        const QString type = fields[dash + 1];
        const QString source = unescapeMountField(fields[dash + 2]);
        if (!mountPoint.startsWith(QLatin1Char('/')))
            continue;
        // The path is the map key, so it must have one spelling for later lines to replace earlier
        // ones. The root keeps its slash.
        if (mountPoint.size() > 1 && mountPoint.endsWith(QLatin1Char('/')))
            mountPoint.chop(1);

        const bool skip = (isPseudoFileSystem(type) && !keptDespiteType(type, mountPoint)) ||
                          isSystemMountPoint(mountPoint);
        if (skip) {
            // A skipped mount still covers what was mounted there before: a tmpfs over a disk at
            // /mnt/data hides the disk, so its entry has to go.
            byMountPoint.remove(mountPoint);
            continue;
        }
        Drive d;
        d.mountPoint = mountPoint;
        d.caption = mountPoint == QLatin1String("/") ? mountPoint : mountPoint + QLatin1Char('/');
        d.fileSystem = type;
        d.source = source;
        // The order matters: a network share or a disc below /media keeps its own type instead of
        // becoming Removable. The probe comes last and is asked only when nothing else has settled
        // the type.
        if (isNetworkFileSystem(type))
            d.type = DriveType::Network;
        else if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
            d.type = DriveType::CdRom;
        else if (underMediaFolder(mountPoint) || (isRemovable && isRemovable(majorMinor)))
            d.type = DriveType::Removable;
        else
            d.type = DriveType::Fixed;
        byMountPoint.insert(mountPoint, d);
    }
    QList<Drive> result = byMountPoint.values(); // QMap orders by path; "/" sorts first
    // The result depends on the paths alone, not on the order of mounting.
    std::stable_sort(result.begin(), result.end(), [](const Drive& a, const Drive& b) {
        if ((a.mountPoint == QLatin1String("/")) != (b.mountPoint == QLatin1String("/")))
            return a.mountPoint == QLatin1String("/");
        return a.mountPoint < b.mountPoint;
    });
    return result;
}

namespace {
QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A file that cannot be opened gives an empty array, which callers see as "flag not set".
    // Trimming removes the newline that would spoil the comparison with "1".
    return f.read(64).trimmed();
}
} // namespace

bool isRemovableBlockDevice(const QString& majorMinor, const QString& sysRoot) {
    if (majorMinor.isEmpty() || majorMinor.startsWith(QLatin1String("0:")))
        return false; // major 0: no block device behind it
    // The entry is a link named by device number. If 8:17 leads to a folder ending in "sdb/sdb1",
    // the "partition" file there shows it is a partition, and the flag is read from "sdb". A
    // missing entry resolves to an empty path and counts as not removable.
    const QFileInfo link(sysRoot + QStringLiteral("/dev/block/") + majorMinor);
    QString device = link.canonicalFilePath();
    if (device.isEmpty())
        return false;
    // A partition's "removable" flag lives in the folder of its disk, one level up.
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        device = QFileInfo(device).path();
    return readSmallFile(device + QStringLiteral("/removable")) == "1";
}

// Returns an empty list when the mount table cannot be opened.
QList<Drive> drives() {
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<Drive> all = parseMountInfo(text, [](const QString& mm) { return isRemovableBlockDevice(mm); });
    QList<Drive> result;
    for (const Drive& d : all)
        if (QFileInfo(d.mountPoint).isDir())
            result.append(d);
    return result;
}

QString noRemovableDrivePath() {
    // Nothing can ever be created below /dev/null, so every write there fails.
    return QStringLiteral("/dev/null/no-removable-drive/");
}

// Takes the first removable drive in path order, so "/media/a/" wins over "/media/b/". The result
// is never empty: without such a drive the caller gets a path on which writing fails.
QString firstRemovableDrive() {
    for (const Drive& d : drives())
        if (d.type == DriveType::Removable)
            return d.caption;
    return noRemovableDrivePath();
}

} // namespace tarnwick
