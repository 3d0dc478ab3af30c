/*
 * Checks that a volume's free bytes are held between 0 and its total, and that a path is matched
 * to the mount that holds it. The table cases hand DiskCapacity::read a lambda with fixed figures,
 * so they do not depend on the machine; one test reads the real root volume instead. The mount
 * test parses a fixed table in the Linux mountinfo format.
 */
#include "shared/DiskCapacity.h"
#include "platform/VolumeStats.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct CapacityCase {
    const char* label;
    std::optional<qint64> total;
    std::optional<qint64> available;
    quint64 expectedTotal;
    quint64 expectedFree;
};

void PrintTo(const CapacityCase& value, std::ostream* out)
{
    *out << value.label;
}

class DiskCapacityRead : public testing::TestWithParam<CapacityCase> {};

TEST_P(DiskCapacityRead, KeepsFreeWithinTheTotal)
{
    const CapacityCase& c = GetParam();
    const VolumeStats stats{c.total, c.available, QStringLiteral("Data")};
    // The reader must be given the path exactly as it was passed to read; the figures it returns
    // take the place of a real volume's.
    const auto capacity = DiskCapacity::read(QStringLiteral("/"), [&](const QString& path) {
        EXPECT_EQ(path, QStringLiteral("/"));
        return std::optional<VolumeStats>(stats);
    });
    ASSERT_TRUE(capacity.has_value());
    EXPECT_EQ(capacity->total, c.expectedTotal);
    EXPECT_EQ(capacity->free, c.expectedFree);
    EXPECT_EQ(capacity->name, QStringLiteral("Data"));
}

// Free is capped by the total as reported, not as read: a total of -5 becomes 0, so 100 available
// becomes 0 too, and 900 available of 500 gives 500.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskCapacityRead,
    testing::Values(CapacityCase{"plain", 500, 100, 500, 100},
                    CapacityCase{"a negative total reads as 0 and so does free", -5, 100, 0, 0},
                    CapacityCase{"a missing total", std::nullopt, 100, 0, 0},
                    CapacityCase{"nothing available", 500, 0, 500, 0},
                    CapacityCase{"a negative availability", 500, -1, 500, 0},
                    CapacityCase{"a missing availability", 500, std::nullopt, 500, 0},
                    CapacityCase{"more available than the total", 500, 900, 500, 500}));

TEST(DiskCapacity, AnUnreadableVolumeGivesNothingNotZeros)
{
    EXPECT_EQ(DiskCapacity::read(QStringLiteral("/"), [](const QString&) { return std::optional<VolumeStats>(); }),
              std::nullopt);
}

TEST(DiskCapacity, TheRootVolumeOfThisMachineCanBeRead)
{
    const auto capacity = DiskCapacity::read(QStringLiteral("/"));
    ASSERT_TRUE(capacity.has_value());
    EXPECT_GT(capacity->total, 0u);
    EXPECT_LE(capacity->free, capacity->total);
    EXPECT_TRUE(capacity->name.has_value());
}

TEST(VolumeStats, TheLongestMountPointHoldingThePathWins)
{
    // Each line carries the mount point in its fifth field and the source after the file system
    // type. A blank in a mount point is written as the octal escape \040.
    const QByteArray mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
        "31 22 8:3 / /home2 rw - ext4 /dev/sda3 rw\n"
        "32 30 0:40 / /home/u/My\\040Disk rw - vfat /dev/sdb1 rw\n";
    EXPECT_EQ(VolumeStats::mountOf(QStringLiteral("/home/u/file"), mountInfo).mountPoint, QStringLiteral("/home"));
    EXPECT_EQ(VolumeStats::mountOf(QStringLiteral("/home/u/file"), mountInfo).source, QStringLiteral("/dev/sda2"));
    EXPECT_EQ(VolumeStats::mountOf(QStringLiteral("/home2"), mountInfo).mountPoint, QStringLiteral("/home2"));
    // The text /homeless begins with /home but does not lie in that folder, so only / holds it.
    EXPECT_EQ(VolumeStats::mountOf(QStringLiteral("/homeless"), mountInfo).mountPoint, QStringLiteral("/"));
    EXPECT_EQ(VolumeStats::mountOf(QStringLiteral("/home/u/My Disk/x"), mountInfo).mountPoint,
              QStringLiteral("/home/u/My Disk"));
    EXPECT_TRUE(VolumeStats::mountOf(QStringLiteral("/x"), QByteArray()).mountPoint.isEmpty());
}

} // namespace
