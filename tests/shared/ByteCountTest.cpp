/*
 * Checks the text made from byte counts against a table of counts, and then the numeric zero form
 * and signed totals, which the table leaves out.
 */
#include "shared/ByteCount.h"

#include <ostream>

#include <gtest/gtest.h>

namespace {

struct ByteCase {
    quint64 bytes;
    const char* text;
};

void PrintTo(const ByteCase& value, std::ostream* out)
{
    *out << value.bytes;
}

class ByteCountCases : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteCountCases, WritesFileStyle)
{
    EXPECT_EQ(ByteCount::fileStyle(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// Kilobytes round to whole numbers, so 1499 gives 1 KB and 1500 gives 2 KB. Megabytes show up to
// one decimal and larger units up to two, without trailing zeros: 1'500'000'000 is 1.5 GB. The
// last row is the largest quint64.
INSTANTIATE_TEST_SUITE_P(Table, ByteCountCases,
                         testing::Values(ByteCase{0, "Zero KB"}, ByteCase{1, "1 byte"}, ByteCase{12, "12 bytes"},
                                         ByteCase{999, "999 bytes"}, ByteCase{1000, "1 KB"},
                                         ByteCase{1499, "1 KB"}, ByteCase{1500, "2 KB"},
                                         ByteCase{999'000, "999 KB"}, ByteCase{1'000'000, "1 MB"},
                                         ByteCase{1'234'567, "1.2 MB"}, ByteCase{12'345'678, "12.3 MB"},
                                         ByteCase{1'234'567'890, "1.23 GB"},
                                         ByteCase{1'500'000'000, "1.5 GB"},
                                         ByteCase{5'000'000'000, "5 GB"},
                                         ByteCase{2'345'000'000'000, "2.35 TB"},
                                         ByteCase{18'446'744'073'709'551'615ull, "18.45 EB"}));

TEST(ByteCount, NumericZeroAndSignedTotals)
{
    EXPECT_EQ(ByteCount::fileStyleNumeric(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(ByteCount::fileStyleNumeric(2'000), QStringLiteral("2 KB"));
    // A negative total reads as zero; taken as unsigned, -5 would come out near 18 EB.
    EXPECT_EQ(ByteCount::fileStyle(qint64(-5)), QStringLiteral("Zero KB"));
    EXPECT_EQ(ByteCount::fileStyle(qint64(1'000'000)), QStringLiteral("1 MB"));
}

} // namespace
