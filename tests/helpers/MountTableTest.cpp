#include "MountTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Lines of /proc/self/mountinfo as the kernel writes them.
const char* const rootLine = "23 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw";
const char* const fuseLine = "61 23 0:52 / /home/me/.local/share/Trash/files rw,nosuid,nodev,relatime shared:30 - "
                             "fuse.sshfs me@host:/srv rw,user_id=1000,group_id=1000,allow_other";

TEST(MountTable, ReadsEachLineAndItsEscapedPaths)
{
    const std::string text = std::string(rootLine) + "\n" + fuseLine + "\n"
                              + "70 23 8:17 /sub /media/my\\040stick rw master:4 - vfat /dev/sdb1 rw,uid=1000\n"
                              + "not a mount line\n";

    const std::vector<Mount> mounts = parseMountTable(text);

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
}

// Which mounts count as a user's: every FUSE file system, and whatever util-linux's table
// records as mounted at a user's request.
struct Origin {
    const char* name;
    const char* line;  // of the mount table
    const char* utab;  // /run/mount/utab
    bool user;
};

void PrintTo(const Origin& value, std::ostream* out)
{
    *out << value.name;
}

class MountOrigin : public testing::TestWithParam<Origin> {};

TEST_P(MountOrigin, IsTold)
{
    const std::vector<Mount> mounts = parseMountTable(GetParam().line);
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(madeByAUser(mounts.front(), GetParam().utab), GetParam().user);
}

const char* const stickLine = "70 23 8:17 / /media/my\\040stick rw,nosuid - vfat /dev/sdb1 rw,uid=1000";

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
               "ID=70 TARGET=/media/my\\040stick OPTS=users_of_it,username\n", false}),
    [](const testing::TestParamInfo<Origin>& testCase) { return std::string(testCase.param.name); });

} // namespace
