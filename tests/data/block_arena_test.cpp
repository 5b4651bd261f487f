// The record buffer's arena: every block it hands out is its own, aligned and whole, across
// regions of every size and blocks larger than any region included.

#include "data/BlockArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Block {
    unsigned char *data;
    std::size_t size;
    unsigned char fill;
};

TEST(BlockArena, BlocksAreDistinctAlignedAndKeepWhatIsWrittenToThem)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    // Small blocks first, so that regions grow to their largest; then blocks that straddle the end
    // of a region, and one larger than the largest region.
    const std::size_t sizes[] = {1,        15, 16,       17,       4096,      300 * 1024, kMiB,
                                 3 * kMiB, 5,  7 * kMiB, 2 * kMiB, 40 * kMiB, 1234567,    1};
    data::BlockArena arena;
    for (int round = 0; round < 2; ++round) {
        std::vector<Block> blocks;
        std::size_t total = 0;
        for (std::size_t size : sizes) {
            auto *data = static_cast<unsigned char *>(arena.allocate(size));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u) << size;
            const auto fill = static_cast<unsigned char>(blocks.size() + 1);
            std::memset(data, fill, size);
            blocks.push_back({data, size, fill});
            total += size;
        }
        EXPECT_GE(arena.reserved(), total);
        // A block that overlapped another would have been overwritten by it.
        for (const Block &block : blocks) {
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < block.size; ++i)
                wrong += block.data[i] != block.fill;
            EXPECT_EQ(wrong, 0u) << "block of " << block.size << " bytes";
        }
        arena.clear();
        EXPECT_EQ(arena.reserved(), 0u);
    }
}

} // namespace
