#include "core/vector/raster_spares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmor {
namespace {

[[nodiscard]] bool all_bytes_are(const PixelBuffer& buffer, std::uint8_t value) {
    const auto bytes = buffer.data();
    return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == value; });
}

[[nodiscard]] PixelBuffer filled(int width, int height, PixelFormat format, std::uint8_t value) {
    PixelBuffer buffer(width, height, format);
    buffer.clear(value);
    return buffer;
}

// A kept buffer comes back zeroed in its own storage, and only for exactly its
// size and format; anything else is a new zeroed buffer.
TEST(RasterSpares, ATakeReusesAKeptBufferOfItsExactSizeAndFormatZeroed) {
    struct Case {
        int width;
        int height;
        PixelFormat format;
        bool reused;
    };
    for (const Case& c : {Case{7, 5, PixelFormat::rgba8(), true}, Case{5, 7, PixelFormat::rgba8(), false},
                          Case{7, 5, PixelFormat::gray8(), false}, Case{8, 5, PixelFormat::rgba8(), false},
                          Case{0, 5, PixelFormat::rgba8(), false}}) {
        RasterSpares spares;
        PixelBuffer old = filled(7, 5, PixelFormat::rgba8(), 0xAB);
        const std::uint8_t* storage = std::as_const(old).data().data();
        spares.give(std::move(old));
        EXPECT_EQ(spares.kept_bytes(), 7u * 5u * 4u);
        const PixelBuffer taken = spares.take(c.width, c.height, c.format);
        EXPECT_EQ(taken.width(), c.width);
        EXPECT_EQ(taken.height(), c.height);
        EXPECT_EQ(taken.format(), c.format);
        EXPECT_TRUE(all_bytes_are(taken, 0)) << c.width << "x" << c.height;
        EXPECT_EQ(taken.data().data() == storage, c.reused) << c.width << "x" << c.height;
        EXPECT_EQ(spares.kept_bytes(), c.reused ? 0u : 7u * 5u * 4u);
    }
}

// A kept buffer still shared with another is copied before it is zeroed: the
// other holder keeps its pixels.
TEST(RasterSpares, ASharedKeptBufferLeavesItsOtherHolderAlone) {
    RasterSpares spares;
    const PixelBuffer holder = filled(6, 3, PixelFormat::rgba8(), 0x5C);
    spares.give(holder);
    const PixelBuffer taken = spares.take(6, 3, PixelFormat::rgba8());
    EXPECT_TRUE(all_bytes_are(taken, 0));
    EXPECT_TRUE(all_bytes_are(holder, 0x5C));
    EXPECT_NE(taken.data().data(), holder.data().data());
}

// Buffers reach the spares only within a scope on the calling thread; scopes
// nest and end in order, and without one a given-back buffer is just freed.
TEST(RasterSpares, TheCallingThreadsScopeDecidesWhereBuffersComeFromAndGo) {
    RasterSpares outer;
    RasterSpares inner;
    {
        const RasterSparesScope use_outer(&outer);
        return_spare_buffer(filled(4, 4, PixelFormat::rgba8(), 1));
        {
            const RasterSparesScope use_inner(&inner);
            return_spare_buffer(filled(4, 4, PixelFormat::rgba8(), 2));
            EXPECT_EQ(inner.kept_bytes(), 64u);
            const PixelBuffer taken = spare_or_new_buffer(4, 4, PixelFormat::rgba8());
            EXPECT_TRUE(all_bytes_are(taken, 0));
            EXPECT_EQ(inner.kept_bytes(), 0u);
        }
        EXPECT_EQ(outer.kept_bytes(), 64u);
        const PixelBuffer taken = spare_or_new_buffer(4, 4, PixelFormat::rgba8());
        EXPECT_EQ(outer.kept_bytes(), 0u);
        EXPECT_TRUE(all_bytes_are(taken, 0));
    }
    return_spare_buffer(filled(4, 4, PixelFormat::rgba8(), 3));
    EXPECT_EQ(outer.kept_bytes(), 0u);
    EXPECT_TRUE(all_bytes_are(spare_or_new_buffer(2, 2, PixelFormat::rgba8()), 0));
}

}  // namespace
}  // namespace velmor
