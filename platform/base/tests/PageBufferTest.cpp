// Big buffers from the system: zero when made, writable throughout, owned by one object at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "PageBuffer.h"

namespace plat {
namespace {

TEST(PageBuffer, StartsZeroIsWritableAndMovesItsPages) {
    for (const size_t bytes : {size_t{1}, size_t{5000}, size_t{5} << 20}) {  // below and above a huge page
        PageBuffer buffer(bytes);
        ASSERT_TRUE(buffer) << bytes;
        ASSERT_EQ(buffer.size(), bytes);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + bytes, [](uint8_t b) { return b == 0; }));
        std::fill(buffer.data(), buffer.data() + bytes, uint8_t{0xA5});
        uint8_t* pages = buffer.data();
        PageBuffer moved(std::move(buffer));
        EXPECT_FALSE(buffer);
        EXPECT_EQ(moved.data(), pages);
        EXPECT_EQ(moved.data()[bytes - 1], 0xA5);
        PageBuffer assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.size(), bytes);
        EXPECT_EQ(moved.size(), 0u);
    }
    EXPECT_FALSE(PageBuffer(0));
}

}  // namespace
}  // namespace plat
