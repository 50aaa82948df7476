/*
 * Checks how a mount table in the kernel's mountinfo format turns into the list of drives, and how
 * a block device is found to be removable. The parser gets its table as text and the removable
 * flag through a callback, so those tests give the same result on any machine. The flag lookup is
 * run against a small folder tree laid out like /sys. The last two tests use the machine they run
 * on and so check only what must hold everywhere.
 */
#include "platform/drives.h"

#include "support/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {
// A desktop machine's table, shortened, with the system's own mounts mixed in.
const char* kTable = R"(22 28 0:21 / /proc rw,relatime - proc proc rw
23 28 0:22 / /sys rw,relatime shared:7 - sysfs sysfs rw
24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k
25 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw
26 23 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw
27 28 0:25 / /run rw,nosuid - tmpfs tmpfs rw
28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw
29 28 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw
30 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw
31 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro
32 27 0:40 / /run/user/1000 rw - tmpfs tmpfs rw
33 32 0:41 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw
34 28 0:50 / /mnt/nas rw - nfs4 server:/export rw
35 28 0:51 / /mnt/share\040with\040blanks rw - cifs //srv/share rw
36 28 0:52 / /home/u/remote rw - fuse.sshfs u@host: rw
37 27 11:0 / /run/media/u/DVD\040DISC ro - iso9660 /dev/sr0 ro
38 27 8:17 / /run/media/u/STICK rw - vfat /dev/sdb1 rw
39 28 8:33 / /srv/backup rw - ext4 /dev/sdc1 rw
40 28 8:49 / /data rw - xfs /dev/sdd1 rw
41 40 8:50 / /data rw - ext4 /dev/sdd2 rw
42 28 0:60 / /tmp rw - tmpfs tmpfs rw
43 28 0:61 / /media/card rw - exfat /dev/mmcblk0p1 rw
44 28 0:62 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw
garbage line
)";
} // namespace

// The callback is given the device number column of a row, such as "8:33" for /dev/sdc1.
TEST(Drives, ParsesUserFileSystemsWithTypesInOrder) {
    // Only sdc counts as removable by its device flag here.
    const auto drives =
        parseMountInfo(QString::fromUtf8(kTable), [](const QString& mm) { return mm == "8:33"; });
    QStringList captions;
    for (const Drive& d : drives)
        captions << d.caption;
    // Sorted by path, not by table row: /data/ precedes /home/ although it is mounted later. Each
    // caption ends in one slash, and \040 has become a blank. Left out are the system's mounts,
    // the tmpfs ones, /boot/efi, the squashfs image, the gvfs and overlay mounts and the garbage
    // line.
    EXPECT_EQ(captions, QStringList({"/", "/data/", "/home/", "/home/u/remote/", "/media/card/", "/mnt/nas/",
                                     "/mnt/share with blanks/", "/run/media/u/DVD DISC/",
                                     "/run/media/u/STICK/", "/srv/backup/"}));
    // A missing caption is recorded as a failure and the test goes on; Fixed is returned only
    // because the lambda must return something.
    auto typeOf = [&](const QString& caption) {
        for (const Drive& d : drives)
            if (d.caption == caption)
                return d.type;
        ADD_FAILURE() << caption.toStdString() << " missing";
        return DriveType::Fixed;
    };
    EXPECT_EQ(typeOf("/"), DriveType::Fixed);
    EXPECT_EQ(typeOf("/home/"), DriveType::Fixed);
    // The three network drives are an nfs4, a cifs and a fuse.sshfs mount.
    EXPECT_EQ(typeOf("/mnt/nas/"), DriveType::Network);
    EXPECT_EQ(typeOf("/mnt/share with blanks/"), DriveType::Network);
    EXPECT_EQ(typeOf("/home/u/remote/"), DriveType::Network);
    EXPECT_EQ(typeOf("/run/media/u/DVD DISC/"), DriveType::CdRom);
    // The callback answers false for the stick and the card, so their type has to come from the
    // rest of the row. /srv/backup/ is plain ext4 outside the media folders and is removable
    // through the callback alone.
    EXPECT_EQ(typeOf("/run/media/u/STICK/"), DriveType::Removable);
    EXPECT_EQ(typeOf("/media/card/"), DriveType::Removable);
    EXPECT_EQ(typeOf("/srv/backup/"), DriveType::Removable);
    // /data was mounted over: the topmost mount is the one shown.
    for (const Drive& d : drives) {
        // Rows 40 (xfs) and 41 (ext4, with 40 as its parent) share this mount point; the later one
        // wins.
        if (d.caption == "/data/") {
            EXPECT_EQ(d.fileSystem, "ext4");
        }
    }
}

// An overlay mount is dropped from the table above but must stay when it is the root itself, while
// /tmp still goes. The null callback shows that the parser works without one.
TEST(Drives, RootOfAContainerOrLiveSystemIsKept) {
    const auto drives = parseMountInfo(
        "1 0 0:30 / / rw - overlay overlay rw\n2 1 0:31 / /tmp rw - tmpfs tmpfs rw\n", nullptr);
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].caption, "/");
}

TEST(Drives, EscapedBackslashAndTabInMountPoint) {
    // The doubled backslashes put \134 and \011 into the text, the octal escapes for a backslash
    // and a tab.
    const auto drives = parseMountInfo("1 0 8:1 / /mnt/a\\134b\\011c rw - ext4 /dev/x rw\n", nullptr);
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].mountPoint, "/mnt/a\\b\tc");
}

TEST(Drives, RemovableFlagOfDiskAndItsPartitions) {
    // A miniature /sys: a removable disk sdb with partition sdb1, a fixed disk sda.
    test::TempDir sys;
    sys.write("devices/usb/block/sdb/removable", "1\n");
    sys.write("devices/usb/block/sdb/sdb1/partition", "1\n");
    sys.write("devices/pci/block/sda/removable", "0\n");
    sys.mkdir("dev/block");
    // As in the real /sys, dev/block maps a device number to its device folder by a link. A link
    // that failed to be made would let the check of 8:0 pass for the wrong reason, hence the
    // asserts.
    ASSERT_TRUE(QFile::link(sys.filePath("devices/usb/block/sdb"), sys.filePath("dev/block/8:16")));
    ASSERT_TRUE(QFile::link(sys.filePath("devices/usb/block/sdb/sdb1"), sys.filePath("dev/block/8:17")));
    ASSERT_TRUE(QFile::link(sys.filePath("devices/pci/block/sda"), sys.filePath("dev/block/8:0")));
    EXPECT_TRUE(isRemovableBlockDevice("8:16", sys.path()));
    // The folder of sdb1 has no "removable" file, so the answer must come from the disk's folder
    // above it.
    EXPECT_TRUE(isRemovableBlockDevice("8:17", sys.path()));
    EXPECT_FALSE(isRemovableBlockDevice("8:0", sys.path()));
    // Numbers without a link in dev/block count as not removable.
    EXPECT_FALSE(isRemovableBlockDevice("9:9", sys.path()));
    EXPECT_FALSE(isRemovableBlockDevice("0:42", sys.path()));
}

TEST(Drives, RealTableHasTheRoot) {
    const auto list = drives();
    // Asserted because first() must not be called on an empty list.
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().caption, "/");
    for (const Drive& d : list) {
        EXPECT_TRUE(d.caption.endsWith('/')) << d.caption.toStdString();
        EXPECT_FALSE(d.mountPoint.startsWith("/proc")) << d.mountPoint.toStdString();
        EXPECT_FALSE(d.mountPoint.startsWith("/sys")) << d.mountPoint.toStdString();
    }
}

TEST(Drives, FloppyTargetWithoutRemovableDriveCannotBeCreated) {
    // The path ends in a slash whether or not the machine has a removable drive.
    const QString path = firstRemovableDrive();
    EXPECT_TRUE(path.endsWith('/'));
    const QString none = noRemovableDrivePath();
    // mkpath creates missing parents as well, so its failure means the folder cannot be made even
    // that way.
    EXPECT_FALSE(QDir().mkpath(none));
    EXPECT_FALSE(QFileInfo::exists(none));
}
