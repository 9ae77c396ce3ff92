/*
 * Checks pixel formats and a pixel buffer whose copies share storage until one of them writes. The
 * format gives the bytes per pixel, the constructor turns that into tight, zeroed rows, and the
 * accessors return addresses into one byte vector. Non-const access may first give the buffer a
 * private copy, so many reads go through const references or std::as_const, and data addresses are
 * compared to see whether a copy took place. A move hands the storage over and leaves the source
 * empty.
 */
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// A call that returns normally or throws with another message is recorded as a failure, and the
// test goes on. An exception of an unrelated type is not caught here and leaves the test body.
template <typename Exception, typename Fn>
void expect_throw_message(Fn&& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "expected an exception with \"" << message << "\"";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The const reference picks the const data(), which leaves sharing as it is. A non-const call
// could detach the buffer and change the very address being compared.
const void* identity(const PixelBuffer& buffer) {
    return buffer.data().data();
}

TEST(PixelFormatTest, PresetsHoldTheirFields) {
    struct Case {
        PixelFormat format;
        ColorMode model;
        BitDepth depth;
        std::uint16_t channels;
        std::size_t pixel_bytes;
    };
    const Case cases[] = {
        {PixelFormat::rgb8(), ColorMode::rgb, BitDepth::u8, 3, 3},
        {PixelFormat::rgba8(), ColorMode::rgb, BitDepth::u8, 4, 4},
        {PixelFormat::gray8(), ColorMode::gray, BitDepth::u8, 1, 1},
        {PixelFormat::rgb16(), ColorMode::rgb, BitDepth::u16, 3, 6},
        {PixelFormat::rgbf32(), ColorMode::rgb, BitDepth::f32, 3, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format.color_model, c.model);
        EXPECT_EQ(c.format.depth, c.depth);
        EXPECT_EQ(c.format.channel_count, c.channels);
        // Channels times bytes per channel: rgb16 gives 3 × 2 = 6 and rgbf32 gives 3 × 4 = 12.
        EXPECT_EQ(bytes_per_pixel(c.format), c.pixel_bytes);
    }
    EXPECT_EQ(static_cast<int>(ColorMode::lab), 3);
    EXPECT_EQ(static_cast<int>(BitDepth::f32), 32);
}

TEST(PixelFormatTest, EqualityComparesAllThreeFields) {
    const PixelFormat base = PixelFormat::rgba8();
    EXPECT_TRUE(base == PixelFormat::rgba8());
    EXPECT_FALSE(base != PixelFormat::rgba8());
    EXPECT_NE(base, (PixelFormat{ColorMode::gray, BitDepth::u8, 4}));
    EXPECT_NE(base, (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    EXPECT_NE(base, (PixelFormat{ColorMode::rgb, BitDepth::u8, 3}));
}

TEST(PixelFormatTest, BytesPerChannelAndPixel) {
    EXPECT_EQ(bytes_per_channel(BitDepth::u8), 1u);
    EXPECT_EQ(bytes_per_channel(BitDepth::u16), 2u);
    EXPECT_EQ(bytes_per_channel(BitDepth::f32), 4u);
    EXPECT_EQ(bytes_per_pixel({ColorMode::cmyk, BitDepth::u16, 5}), 10u);
    expect_throw_message<std::invalid_argument>([] { (void)bytes_per_channel(static_cast<BitDepth>(12)); },
                                                "Unsupported bit depth");
    // The channel test comes before the depth test.
    expect_throw_message<std::invalid_argument>(
        [] { (void)bytes_per_pixel({ColorMode::rgb, static_cast<BitDepth>(12), 0}); },
        "Pixel format must have at least one channel");
    expect_throw_message<std::invalid_argument>(
        [] { (void)bytes_per_pixel({ColorMode::rgb, static_cast<BitDepth>(12), 1}); }, "Unsupported bit depth");
}

TEST(PixelFormatTest, WithBitDepthReplacesOnlyTheDepth) {
    const PixelFormat f = with_bit_depth(PixelFormat::rgba8(), BitDepth::f32);
    EXPECT_EQ(f, (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    // Nothing is checked.
    EXPECT_EQ(with_bit_depth(PixelFormat::gray8(), static_cast<BitDepth>(7)).depth, static_cast<BitDepth>(7));
}

TEST(PixelBufferTest, DefaultBufferHasNoStorageUntilMutableAccess) {
    PixelBuffer buffer;
    EXPECT_EQ(buffer.width(), 0);
    EXPECT_EQ(buffer.height(), 0);
    EXPECT_EQ(buffer.format(), PixelFormat::rgb8());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.byte_size(), 0u);
    const PixelBuffer& const_view = buffer;
    // Without storage every buffer answers with the same shared empty vector.
    EXPECT_TRUE(const_view.const_bytes().empty());
    EXPECT_EQ(&const_view.const_bytes(), &PixelBuffer().const_bytes());
    expect_throw_message<std::out_of_range>([&] { (void)const_view.row(0); }, "PixelBuffer row is out of range");

    // Non-const data() gives the buffer a vector of its own, still empty, so the shared one is not
    // handed to a writer. The address check below tells the two apart.
    EXPECT_TRUE(buffer.data().empty());
    EXPECT_NE(&const_view.const_bytes(), &PixelBuffer().const_bytes());
    EXPECT_EQ(buffer.byte_size(), 0u);
    EXPECT_TRUE(buffer.empty());
}

TEST(PixelBufferTest, ConstructorZeroFillsTightRows) {
    PixelBuffer buffer(10, 3, PixelFormat::rgba8());
    EXPECT_FALSE(buffer.empty());
    EXPECT_EQ(buffer.stride_bytes(), 40u);
    EXPECT_EQ(buffer.byte_size(), 120u);
    for (std::uint8_t b : buffer.const_bytes()) {
        ASSERT_EQ(b, 0);
    }
    const PixelBuffer& c = buffer;
    // The offset is y × stride + x × bytes per pixel: 1 × 40 + 2 × 4 = 48. In the deep buffer
    // below, 7 pixels of 12 bytes make a stride of 84, and pixel (6, 1) lies at 84 + 72.
    EXPECT_EQ(c.pixel(2, 1) - c.const_bytes().data(), 48);
    EXPECT_EQ(c.row(2).data() - c.const_bytes().data(), 80);
    EXPECT_EQ(c.row(2).size(), 40u);

    PixelBuffer deep(7, 2, PixelFormat::rgbf32());
    EXPECT_EQ(deep.stride_bytes(), 84u);
    EXPECT_EQ(deep.byte_size(), 168u);
    const PixelBuffer& d = deep;
    EXPECT_EQ(d.pixel(6, 1) - d.const_bytes().data(), 84 + 72);
}

// Buffers of several megabytes take their pages in advance; they still read
// as zeros, and a sharer's private copy holds every byte of the original.
TEST(PixelBufferTest, LargeBuffersAreZeroedAndCopiedWhole) {
    // The sizes are 1023 × 1024 × 4 = 4,190,208 bytes, just below 4 MiB, and 1500 × 1501 × 4 =
    // 9,006,000 bytes.
    for (const int side : {1023, 1500}) {
        PixelBuffer original(side, side + 1, PixelFormat::rgba8());
        const std::vector<std::uint8_t>& bytes = original.const_bytes();
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(side) * static_cast<std::size_t>(side + 1) * 4u);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], 0) << side << " at " << i;
        }
        // All writes through this reference end before the copy is made. Later ones would reach
        // bytes that both buffers share.
        std::vector<std::uint8_t>& written = original.mutable_bytes();
        for (std::size_t i = 0; i < written.size(); ++i) {
            // Multiplication binds tighter than the shift, so each byte is bits 24 to 31 of the
            // product. Varied content lets a missing or shifted stretch show up in the comparison.
            written[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        }
        PixelBuffer copy = original;
        // The height is side + 1, so row side is the last one. XOR with 0xff changes any byte
        // value, so exactly one byte, at side × stride, must differ once the copy has detached.
        copy.row(side)[0] ^= 0xff;
        ASSERT_NE(identity(copy), identity(original));
        const std::vector<std::uint8_t>& a = original.const_bytes();
        const std::vector<std::uint8_t>& b = copy.const_bytes();
        ASSERT_EQ(a.size(), b.size());
        const std::size_t flipped = static_cast<std::size_t>(side) * original.stride_bytes();
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(b[i], i == flipped ? static_cast<std::uint8_t>(a[i] ^ 0xff) : a[i]) << side << " at " << i;
        }
    }
}

TEST(PixelBufferTest, ZeroSizedBufferHasStorageButIsEmpty) {
    const PixelBuffer buffer(0, 5, PixelFormat::rgb8());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.byte_size(), 0u);
    EXPECT_EQ(buffer.height(), 5);
    // Unlike a default buffer, one built with a zero width owns a vector. Its height still counts
    // for range checks, so row 4 of 5 is valid and merely has no bytes.
    EXPECT_NE(&buffer.const_bytes(), &PixelBuffer().const_bytes());
    EXPECT_TRUE(buffer.row(4).empty());
}

TEST(PixelBufferTest, ConstructorFailures) {
    expect_throw_message<std::invalid_argument>([] { PixelBuffer(-1, 1, PixelFormat::gray8()); },
                                                "PixelBuffer dimensions cannot be negative");
    expect_throw_message<std::invalid_argument>([] { PixelBuffer(1, -1, PixelFormat::gray8()); },
                                                "PixelBuffer dimensions cannot be negative");
    expect_throw_message<std::invalid_argument>(
        [] { PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, static_cast<BitDepth>(12), 0}); },
        "Pixel format must have at least one channel");
    expect_throw_message<std::invalid_argument>(
        [] { PixelBuffer(2, 2, PixelFormat{ColorMode::rgb, static_cast<BitDepth>(12), 1}); },
        "Unsupported bit depth");
    // About 2^62 pixels of 65535 × 4 = 262,140 bytes need some 2^80 bytes, more than 64 bits can
    // count.
    expect_throw_message<std::overflow_error>(
        [] { PixelBuffer(INT_MAX, INT_MAX, PixelFormat{ColorMode::rgb, BitDepth::f32, 65535}); },
        "PixelBuffer allocation would overflow");
    // (2^31 − 1)² × 4 fits 64 bits but not a vector.
    EXPECT_THROW(PixelBuffer(INT_MAX, INT_MAX, PixelFormat::rgba8()), std::length_error);
    // The colour model is never validated.
    EXPECT_NO_THROW(PixelBuffer(1, 1, PixelFormat{static_cast<ColorMode>(99), BitDepth::u8, 2}));
}

TEST(PixelBufferTest, RangeChecksLeaveSharedStorageShared) {
    PixelBuffer original(4, 3, PixelFormat::rgb8());
    PixelBuffer copy = original;
    ASSERT_EQ(identity(original), identity(copy));

    const std::string row_message = "PixelBuffer row is out of range";
    const std::string pixel_message = "PixelBuffer coordinate is out of range";
    expect_throw_message<std::out_of_range>([&] { (void)copy.row(3); }, row_message);
    expect_throw_message<std::out_of_range>([&] { (void)copy.row(-1); }, row_message);
    // The buffer is 4 × 3, so x = 4 and y = 3 are the first values past each edge.
    const int bad_pixels[][2] = {{4, 0}, {0, -1}, {-1, 0}, {0, 3}, {INT_MAX, INT_MAX}};
    for (const auto& p : bad_pixels) {
        expect_throw_message<std::out_of_range>([&] { (void)copy.pixel(p[0], p[1]); }, pixel_message);
        expect_throw_message<std::out_of_range>([&] { std::as_const(copy).validate_coordinates(p[0], p[1]); },
                                                pixel_message);
        expect_throw_message<std::out_of_range>([&] { (void)std::as_const(copy).pixel(p[0], p[1]); },
                                                pixel_message);
    }
    // The failed calls include non-const row() and pixel(), so equal addresses mean that the range
    // check runs before the storage is detached.
    EXPECT_EQ(identity(original), identity(copy));
    EXPECT_NO_THROW(std::as_const(copy).validate_coordinates(3, 2));
}

TEST(PixelBufferTest, CopiesShareUntilTheFirstWrite) {
    PixelBuffer first(3, 2, PixelFormat::rgb8());
    PixelBuffer second = first;
    EXPECT_EQ(identity(first), identity(second));

    *second.pixel(1, 1) = 42;
    // The non-const pixel() above detached second before the write, so the 42 does not reach
    // first.
    EXPECT_NE(identity(first), identity(second));
    EXPECT_EQ(*std::as_const(first).pixel(1, 1), 0);
    EXPECT_EQ(*std::as_const(second).pixel(1, 1), 42);

    // A sole owner writes in place.
    const void* before = identity(second);
    second.row(0)[0] = 9;
    second.mutable_bytes()[1] = 8;
    // After the detach no other buffer holds these bytes, so further writes must not copy again.
    EXPECT_EQ(identity(second), before);
    EXPECT_EQ(std::as_const(second).row(0)[0], 9);
}

TEST(PixelBufferTest, ClearingOneSharerLeavesTheOther) {
    PixelBuffer a(5, 5, PixelFormat::gray8());
    PixelBuffer b = a;
    b.clear(7);
    for (std::uint8_t v : a.const_bytes()) {
        ASSERT_EQ(v, 0);
    }
    ASSERT_EQ(b.byte_size(), 25u);
    for (std::uint8_t v : b.const_bytes()) {
        ASSERT_EQ(v, 7);
    }
    PixelBuffer none;
    none.clear(3);
    EXPECT_EQ(none.byte_size(), 0u);
}

TEST(PixelBufferTest, MoveLeavesTheSourceWithoutStorage) {
    PixelBuffer source(4, 4, PixelFormat::rgba8());
    const void* bytes = identity(source);
    PixelBuffer target = std::move(source);
    // The address is unchanged, so the move handed over the vector without copying its bytes.
    EXPECT_EQ(identity(target), bytes);
    EXPECT_EQ(target.width(), 4);
    EXPECT_EQ(source.byte_size(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(source.empty());
    // A moved-from buffer reads as 0 × 0, so its rows cannot reach missing bytes.
    EXPECT_EQ(source.height(), 0);
    EXPECT_THROW((void)std::as_const(source).row(0), std::out_of_range);

    PixelBuffer assigned(1, 1, PixelFormat::gray8());
    // Assignment replaces the whole state, not only the bytes: a 1 × 1 gray8 buffer takes on the
    // rgba8 format too.
    assigned = std::move(target);
    EXPECT_EQ(identity(assigned), bytes);
    EXPECT_EQ(assigned.format(), PixelFormat::rgba8());
    EXPECT_EQ(target.height(), 0);  // NOLINT(bugprone-use-after-move)
}

TEST(PixelBufferTest, SharersOnManyThreadsEachGetTheirOwnCopy) {
    PixelBuffer shared(64, 64, PixelFormat::rgba8());
    constexpr int kThreads = 8;
    // One slot per thread exists up front. The threads write to different elements and the vector
    // does not reallocate, so no lock is needed.
    std::vector<PixelBuffer> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads start. The rest is
        // captured by reference and must outlive the threads, hence the joins before anything is
        // read.
        threads.emplace_back([&, t] {
            PixelBuffer mine = shared;
            // The values run from 1 to 8 and skip 0, so a write that leaked into shared would show
            // against its zeros.
            mine.clear(static_cast<std::uint8_t>(t + 1));
            results[static_cast<std::size_t>(t)] = std::move(mine);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::uint8_t v : shared.const_bytes()) {
        ASSERT_EQ(v, 0);
    }
    for (int t = 0; t < kThreads; ++t) {
        for (std::uint8_t v : results[static_cast<std::size_t>(t)].const_bytes()) {
            ASSERT_EQ(v, t + 1);
        }
    }
}

}  // namespace
}  // namespace velmor
