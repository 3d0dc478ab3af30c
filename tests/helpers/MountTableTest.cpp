/*
 * Runs parseMountTable over fixed mountinfo text and checks the fields it yields, then puts single
 * mounts through madeByAUser and compares the verdict with the expected one. Each case brings its
 * own mount line, utab text and fstab text. Device names are resolved by fixtureDevice, which is
 * passed in as a function, so a verdict can be tested without the matching hardware. A new case
 * needs only another Origin in the list at the end.
 */
#include "MountTable.h"

#include <gtest/gtest.h>

#include <optional>

#include <ostream>
#include <string>
#include <vector>

#include <sys/sysmacros.h>

namespace {

// Lines of /proc/self/mountinfo as the kernel writes them.
const char* const rootLine = "23 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw";
// Optional fields such as shared:30 vary in number, and some lines below have none. The lone
// hyphen ends them, so type, source and super options have to be found from it, not by counting
// columns from the start.
const char* const fuseLine = "61 23 0:52 / /home/me/.local/share/Trash/files rw,nosuid,nodev,relatime shared:30 - "
                             "fuse.sshfs me@host:/srv rw,user_id=1000,group_id=1000,allow_other";

TEST(MountTable, ReadsEachLineAndItsEscapedPaths)
{
    // The doubled backslash puts the four characters \040 into the text. This is octal for 32, a
    // space, which has to be escaped because spaces separate the fields. The last line has no
    // mount fields and must yield no entry, hence three mounts from four lines.
    const std::string text = std::string(rootLine) + "\n" + fuseLine + "\n"
                              + "70 23 8:17 /sub /media/my\\040stick rw master:4 - vfat /dev/sdb1 rw,uid=1000\n"
                              + "not a mount line\n";

    const std::vector<Mount> mounts = parseMountTable(text);

    // ASSERT ends the test here on a wrong count, so the indexing below can't run past the vector.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].id, 23u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[1].type, "fuse.sshfs");
    EXPECT_EQ(mounts[1].superOptions, "rw,user_id=1000,group_id=1000,allow_other");
    EXPECT_EQ(mounts[2].id, 70u);
    EXPECT_EQ(mounts[2].root, "/sub");
    EXPECT_EQ(mounts[2].mountPoint, "/media/my stick");
    EXPECT_EQ(mounts[2].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].device, makedev(8, 17));
}

// Which mounts count as a user's: every FUSE file system, and whatever util-linux's table
// records as mounted at a user's request.
struct Origin {
    const char* name;
    // Must parse to exactly one mount, or the test stops before the verdict.
    const char* line;  // of the mount table
    const char* utab;  // /run/mount/utab
    bool user;
    // Last and defaulted, so that cases decided without fstab can leave it out.
    const char* fstab = "";  // /etc/fstab
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Origin. Without it a failure would show the raw bytes of the struct.
void PrintTo(const Origin& value, std::ostream* out)
{
    *out << value.name;
}

class MountOrigin : public testing::TestWithParam<Origin> {};

// The device files of a machine, as the lookup of fstab's sources sees them.
std::optional<DeviceFile> fixtureDevice(const std::string& path)
{
    // Three names for one device, 8:17, the number in stickLine. An fstab line can thus name the
    // stick by path, UUID or label and still lead to the same mount.
    if (path == "/dev/sdb1" || path == "/dev/disk/by-uuid/1234-ABCD" || path == "/dev/disk/by-label/STICK")
        return DeviceFile {DeviceFile::block, makedev(8, 17)};
    // A different number, 8:33, so an fstab line with "users" for this device must not vouch for
    // the stick.
    if (path == "/dev/disk/by-uuid/9999-0000")
        return DeviceFile {DeviceFile::block, makedev(8, 33)};
    // An image is a regular file without a device number of its own; its mount shows /dev/loop0
    // and 7:0 instead.
    if (path == "/home/me/disk.img")
        return DeviceFile {DeviceFile::regular, 0};
    // Sources such as "scratch" or "host:/srv" end here, so their cases can't be settled by a
    // device number.
    return std::nullopt;
}

TEST_P(MountOrigin, IsTold)
{
    const std::vector<Mount> mounts = parseMountTable(GetParam().line);
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(madeByAUser(mounts.front(), GetParam().utab, GetParam().fstab, fixtureDevice), GetParam().user);
}

// The utab cases turn on id 70: a record with ID=71 is refused even though source and target
// agree, while one with no ID is matched by its place. The uid=1000 option alone doesn't make it a
// user's mount.
const char* const stickLine = "70 23 8:17 / /media/my\\040stick rw,nosuid - vfat /dev/sdb1 rw,uid=1000";

// Several cases differ in one detail. The types "fuse" and "fuseblk" count, "fusectl" doesn't. An
// fstab type of "nfs" covers a mounted "nfs4" and "auto" covers vfat, but "ext4" doesn't. A bind
// of /home/me/sub matches the mount whose root is that folder, not the one whose root is "/". Case
// names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, MountOrigin,
    testing::Values(
        Origin{"TheSystemsOwn", rootLine, "", false},
        Origin{"AFuseFileSystem", fuseLine, "", true},
        Origin{"AFuseFileSystemOfRoots", "62 23 0:53 / /mnt rw - fuse.sshfs root@host:/ rw,user_id=0,group_id=0", "", true},
        Origin{"APlainFuseFileSystem", "63 23 0:54 / /mnt rw - fuse x rw,user_id=1000,group_id=1000", "", true},
        Origin{"AFuseBlockDevice", "64 23 8:33 / /mnt rw - fuseblk /dev/sdc1 rw,user_id=0,group_id=0", "", true},
        Origin{"TheFuseControlFileSystem", "65 23 0:40 / /sys/fs/fuse/connections rw - fusectl fusectl rw", "", false},
        Origin{"AUsersMountRecordedById", stickLine,
               "ID=70 SRC=/dev/sdb1 TARGET=/media/my\\040stick ROOT=/ OPTS=user=alice\n", true},
        Origin{"AUsersMountRecordedByPlace", stickLine,
               "SRC=/dev/sdb1 TARGET=/media/my\\040stick ROOT=/ OPTS=noexec,user=alice\n", true},
        Origin{"AnotherMountOfTheUsers", stickLine, "ID=71 SRC=/dev/sdb1 TARGET=/media/my\\040stick OPTS=user=alice\n",
               false},
        Origin{"AUsersMountElsewhere", stickLine, "SRC=/dev/sdc1 TARGET=/media/other OPTS=user=alice\n", false},
        Origin{"AMountRecordedWithoutAUser", stickLine,
               "ID=70 SRC=/dev/sdb1 TARGET=/media/my\\040stick OPTS=x-gvfs-show\n", false},
        Origin{"AnOptionThatOnlyBeginsWithUser", stickLine,
               "ID=70 TARGET=/media/my\\040stick OPTS=users_of_it,username\n", false},
        // By /etc/fstab, told by the mount's own device or source, wherever it stands now.
        Origin{"ADeviceAUserMayMountThatTheTableNamesElsewhere", stickLine,
               "SRC=/dev/sdb1 TARGET=/media/renamed/stick ROOT=/ OPTS=user=alice\n", true,
               "/dev/sdb1 /media/renamed/stick vfat user,noauto 0 0\n"},
        Origin{"ADeviceAnyUserMayMountByItsUuid", stickLine, "", true,
               "# the stick\nUUID=1234-ABCD\t/media/stick\tvfat\tusers,noauto\t0 0\n"},
        Origin{"ADeviceAnyUserMayMountByItsLabel", stickLine, "", true, "LABEL=STICK /media/stick auto users 0 0\n"},
        Origin{"ADeviceItsOwnerMayMount", stickLine, "", true, "/dev/sdb1 /media/stick vfat owner 0 0\n"},
        Origin{"ADeviceItsGroupMayMount", stickLine, "", true, "/dev/sdb1 /media/stick vfat group,noauto 0 0\n"},
        Origin{"AnotherDeviceAUserMayMount", stickLine, "", false, "UUID=9999-0000 /media/stick vfat users 0 0\n"},
        Origin{"ADeviceOnlyRootMounts", stickLine, "", false, "/dev/sdb1 /media/stick vfat nouser,defaults 0 0\n"},
        Origin{"ADeviceAUserMayMountAsAnotherType", stickLine, "", false, "/dev/sdb1 /media/stick ext4 user 0 0\n"},
        Origin{"ADeviceAUserMayMountInACommentedLine", stickLine, "", false, "#/dev/sdb1 /media/stick vfat user 0 0\n"},
        Origin{"AMemoryFileSystemAnyUserMayMount", "72 23 0:60 / /srv/x\\040y rw - tmpfs scratch rw,size=1024k", "",
               true, "scratch /srv/x\\040y tmpfs users,size=1m 0 0\n"},
        Origin{"AMemoryFileSystemOfAnotherSource", "72 23 0:60 / /srv/x rw - tmpfs tmpfs rw", "", false,
               "scratch /srv/x tmpfs users 0 0\n"},
        Origin{"AShareAUserMayMountInVersion4", "75 23 0:61 / /mnt/share rw - nfs4 host:/srv rw,vers=4.2", "", true,
               "host:/srv /mnt/share nfs user,noauto 0 0\n"},
        Origin{"AnImageAUserMayMount", "73 23 7:0 / /mnt/image rw - ext4 /dev/loop0 rw", "", true,
               "/home/me/disk.img /mnt/image ext4 user,noauto 0 0\n"},
        Origin{"AFolderAUserMayBind", "74 23 254:1 /home/me/sub /mnt/sub rw - ext4 /dev/vda1 rw", "", true,
               "/home/me/sub /mnt/sub none bind,user 0 0\n"},
        Origin{"AWholeFileSystemBesideAFolderAUserMayBind", rootLine, "", false,
               "/home/me/sub /mnt/sub none bind,user 0 0\n"}),
    [](const testing::TestParamInfo<Origin>& testCase) { return std::string(testCase.param.name); });

} // namespace
