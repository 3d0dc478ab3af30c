/*
 * Takes blocks from PageRegions and checks their contents, alignment and separation, then the
 * largest size a single block may have.
 */
#include "platform/PageRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Block {
    char* start;
    size_t bytes;
};

// Blocks of several sizes until four regions are in use: each comes zero-filled and
// aligned, and none overlaps another (each is filled with its own byte, then checked).
TEST(PageRegions, HandsOutZeroedAlignedBlocksThatNeverOverlapAcrossRegions)
{
    PageRegions regions;
    std::vector<Block> blocks;
    // 1, 100 and 4097 are no multiples of 64, so the block after each is aligned only if the
    // allocator rounds up.
    const size_t sizes[] = {1, 64, 100, 4096, 196'608, 65'536, 4097};
    for (size_t i = 0; regions.bytes() < 4 * PageRegions::kRegionBytes; ++i) {
        const size_t bytes = sizes[i % std::size(sizes)];
        auto* start = static_cast<char*>(regions.allocate(bytes));
        ASSERT_EQ(reinterpret_cast<quintptr>(start) % 64, 0u) << "block " << i;
        ASSERT_TRUE(std::all_of(start, start + bytes, [](char c) { return c == 0; })) << "block " << i;
        // The fill runs from 1 to 251 and is never 0, so a block handed out over a used one fails
        // the zero check above. Blocks 0 and 251 share the byte 1, but neighbours always differ.
        std::memset(start, int(i % 251) + 1, bytes);
        blocks.push_back({start, bytes});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const char expected = char(int(i % 251) + 1);
        EXPECT_TRUE(std::all_of(blocks[i].start, blocks[i].start + blocks[i].bytes,
                                [expected](char c) { return c == expected; }))
            << "block " << i << " was written over";
    }
}

TEST(PageRegions, RefusesABlockLargerThanARegion)
{
    PageRegions regions;
    EXPECT_THROW(regions.allocate(PageRegions::kRegionBytes + 1), std::bad_alloc);
    // The refused request must not have taken a region; one of exactly kRegionBytes still fits and
    // takes just one.
    EXPECT_EQ(regions.bytes(), 0u);
    EXPECT_NE(regions.allocate(PageRegions::kRegionBytes), nullptr);
    EXPECT_EQ(regions.bytes(), PageRegions::kRegionBytes);
}

} // namespace
