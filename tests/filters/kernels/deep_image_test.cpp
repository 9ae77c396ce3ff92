/*
 * Exercises the float working image that deep filters use: pixels of a 16- or 32-bit buffer are
 * loaded as four floats each on a 0 … 255 scale, changed, and stored back. The cases cover the
 * scale factors, gray and three-channel sources, out-of-range and non-finite samples, sizes that
 * disagree, and large images compared with the row functions. The last two tests cover blending a
 * filtered image with its original and the rule by which progress reports are limited and
 * cancelled.
 */
#include "filters/kernels/deep_image.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velmor {
namespace {

const PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
const PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// Copies raw samples over one pixel. T has to match the buffer's depth and values may hold no more
// than its channel count, as nothing here checks either.
template <typename T>
void put(PixelBuffer& b, int x, int y, std::vector<T> values) {
    std::memcpy(b.pixel(x, y), values.data(), values.size() * sizeof(T));
}

// Reads as many samples as the format has channels, so T has to be the sample type of the buffer's
// depth.
template <typename T>
std::vector<T> get(const PixelBuffer& b, int x, int y) {
    std::vector<T> values(b.format().channel_count);
    std::memcpy(values.data(), b.pixel(x, y), values.size() * sizeof(T));
    return values;
}

TEST(DeepImage, SixteenBitRoundTrip) {
    PixelBuffer b(2, 1, kRgba16);
    // The 16-bit scale is v / 257: 65535 becomes 255 and 32768 becomes 127.50195. The fraction is
    // kept, which is why small steps such as 1 and 65534 come back exactly.
    put<std::uint16_t>(b, 0, 0, {65535, 32768, 0, 65535});
    put<std::uint16_t>(b, 1, 0, {1, 257, 65534, 0});
    const DeepImage image = load_deep_image(b);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.domain, DeepDomain::display);
    ASSERT_EQ(image.samples.size(), 8u);
    EXPECT_FLOAT_EQ(image.samples[0], 255.0f);
    EXPECT_NEAR(image.samples[1], 127.50195f, 1e-4);
    EXPECT_EQ(image.samples[2], 0.0f);
    EXPECT_FLOAT_EQ(image.samples[3], 255.0f);
    PixelBuffer back(2, 1, kRgba16);
    store_deep_image(back, image);
    EXPECT_EQ(get<std::uint16_t>(back, 0, 0), (std::vector<std::uint16_t>{65535, 32768, 0, 65535}));
    EXPECT_EQ(get<std::uint16_t>(back, 1, 0), (std::vector<std::uint16_t>{1, 257, 65534, 0}));
}

TEST(DeepImage, ThirtyTwoBitKeepsLightAboveWhite) {
    PixelBuffer b(1, 1, kRgba32);
    // The 32-bit scale is v · 255 without a limit on colour: 2.0 loads as 510 and -0.5 as -127.5.
    // Alpha is limited on load, so 1.5 becomes 255 and is stored as 1.0.
    put<float>(b, 0, 0, {2.0f, 0.25f, -0.5f, 1.5f});
    const DeepImage image = load_deep_image(b);
    EXPECT_EQ(image.domain, DeepDomain::linear);
    EXPECT_FLOAT_EQ(image.samples[0], 510.0f);
    EXPECT_FLOAT_EQ(image.samples[1], 63.75f);
    EXPECT_FLOAT_EQ(image.samples[2], -127.5f);
    EXPECT_FLOAT_EQ(image.samples[3], 255.0f);
    PixelBuffer back(1, 1, kRgba32);
    store_deep_image(back, image);
    // Negative light is written as 0.
    EXPECT_EQ(get<float>(back, 0, 0), (std::vector<float>{2.0f, 0.25f, 0.0f, 1.0f}));
}

TEST(DeepImage, GrayAndOpaqueSources) {
    PixelBuffer gray(1, 1, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    // The one gray value, 514 / 257 = 2, fills all three colours, and the missing alpha loads as
    // 255.
    put<std::uint16_t>(gray, 0, 0, {514});
    const DeepImage g = load_deep_image(gray);
    EXPECT_EQ(g.samples, (std::vector<float>{2.0f, 2.0f, 2.0f, 255.0f}));
    PixelBuffer rgb(1, 1, PixelFormat::rgb16());
    put<std::uint16_t>(rgb, 0, 0, {257, 514, 771});
    DeepImage image = load_deep_image(rgb);
    EXPECT_EQ(image.samples, (std::vector<float>{1.0f, 2.0f, 3.0f, 255.0f}));
    // A three-channel buffer has no place for alpha, so even NaN there must not disturb the stored
    // colours.
    image.samples[3] = std::numeric_limits<float>::quiet_NaN();
    store_deep_image(rgb, image);
    EXPECT_EQ(get<std::uint16_t>(rgb, 0, 0), (std::vector<std::uint16_t>{257, 514, 771}));
}

TEST(DeepImage, StoringCleansSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::uint16_t sixteen;
        float thirty_two;  // as stored, colour
    };
    // Negative values, NaN and minus infinity are stored as 0. Above 255 the depths part: 16 bits
    // stop at 65535, while 32-bit colour keeps 300 / 255 and turns infinity into the finite
    // FLT_MAX / 255.
    for (const Case& c : {Case{-3.0f, 0, 0.0f}, Case{nan, 0, 0.0f}, Case{300.0f, 65535, 300.0f / 255.0f},
                          Case{inf, 65535, FLT_MAX / 255.0f}, Case{-inf, 0, 0.0f}, Case{-0.0f, 0, 0.0f}}) {
        DeepImage image{1, 1, DeepDomain::display, {c.value, 128.0f, 0.0f, c.value}};
        PixelBuffer b16(1, 1, kRgba16);
        store_deep_image(b16, image);
        EXPECT_EQ(get<std::uint16_t>(b16, 0, 0)[0], c.sixteen) << c.value;
        EXPECT_EQ(get<std::uint16_t>(b16, 0, 0)[3], c.sixteen) << c.value;
        // An ordinary neighbour is unaffected by the bad samples around it: 128 · 257 = 32896.
        EXPECT_EQ(get<std::uint16_t>(b16, 0, 0)[1], 32896) << c.value;
        image.domain = DeepDomain::linear;
        PixelBuffer b32(1, 1, kRgba32);
        store_deep_image(b32, image);
        const std::vector<float> stored = get<float>(b32, 0, 0);
        EXPECT_EQ(stored[0], c.thirty_two) << c.value;
        // Alpha stays within 0 … 1 at 32 bits too, unlike colour, so 300 and infinity both give 1.
        EXPECT_EQ(stored[3], c.sixteen == 0 ? 0.0f : 1.0f) << c.value;
        EXPECT_TRUE(std::isfinite(stored[0]));
    }
}

TEST(DeepImage, MismatchedSizesLeaveTheBuffer) {
    PixelBuffer b(2, 2, kRgba16);
    put<std::uint16_t>(b, 1, 1, {7, 8, 9, 10});
    // Two kinds of mismatch, both ignored without an exception: first a width that differs from
    // the buffer's, then matching sizes with 15 samples where 2 · 2 · 4 = 16 are needed.
    store_deep_image(b, DeepImage{2, 1, DeepDomain::display, std::vector<float>(8, 200.0f)});
    store_deep_image(b, DeepImage{2, 2, DeepDomain::display, std::vector<float>(15, 200.0f)});
    EXPECT_EQ(get<std::uint16_t>(b, 1, 1), (std::vector<std::uint16_t>{7, 8, 9, 10}));
    EXPECT_EQ(get<std::uint16_t>(b, 0, 0), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    // An image whose samples disagree with its sizes is copied as it is.
    const DeepImage odd{2, 2, DeepDomain::linear, std::vector<float>(15, 3.5f)};
    const DeepImage odd_copy = copy_deep_image(odd);
    EXPECT_EQ(odd_copy.samples, odd.samples);
    EXPECT_EQ(odd_copy.domain, DeepDomain::linear);
    PixelBuffer gray(2, 2, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    // A one-channel target is refused with an exception although sizes and sample count agree, so
    // a gray buffer can be loaded but not stored to.
    EXPECT_THROW(store_deep_image(gray, DeepImage{2, 2, DeepDomain::display, std::vector<float>(16, 1.0f)}),
                 std::invalid_argument);
}

// Images of millions of samples convert in row bands: every row as a row
// of its own converts, and a buffer shared with another is written alone.
TEST(DeepImage, LargeImagesConvertRowForRow) {
    for (const PixelFormat format : {kRgba16, PixelFormat{ColorMode::rgb, BitDepth::u16, 3}, kRgba32}) {
        // 1024 · 1100 pixels of four samples make 4,505,600 samples.
        PixelBuffer source(1024, 1100, format);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                // The second value runs from -20 to 279, so the source is also built from values
                // outside 0 … 255.
                store_pixel(format, source.pixel(x, y),
                            {float((x * 7 + y) % 256), float((x + y * 3) % 300) - 20.0f, float(x % 97), float(y % 256)});
            }
        }
        const DeepImage image = load_deep_image(source);
        const std::size_t row_values = static_cast<std::size_t>(source.width()) * 4;
        std::vector<float> row(row_values);
        // Steps of 13 rows compare 85 of the 1100 rows, spread over the whole height.
        for (int y = 0; y < source.height(); y += 13) {
            load_rgba_row(source, y, 0, source.width(), image.domain, row);
            // load_deep_image gives 255 as the alpha of a source without one, so the reference row
            // is set to the same before the comparison.
            if (format.channel_count == 3) {
                for (std::size_t i = 3; i < row_values; i += 4) {
                    row[i] = 255.0f;
                }
            }
            // Compares bits, not values within a tolerance: converting in bands may not change
            // even the last bit of a float.
            ASSERT_EQ(std::memcmp(row.data(), image.samples.data() + static_cast<std::size_t>(y) * row_values,
                                  row_values * sizeof(float)),
                      0)
                << y;
        }
        DeepImage changed = image;
        for (std::size_t i = 0; i < changed.samples.size(); ++i) {
            // Values run from -1 to 250.25. As 5 and 251 share no factor with 4, the negative ones
            // fall on all four channels.
            changed.samples[i] = float(i % 251) + (i % 5 == 0 ? -1.0f : 0.25f);
        }
        PixelBuffer expected = source;
        for (int y = 0; y < expected.height(); ++y) {
            std::vector<float> values(changed.samples.begin() + static_cast<std::ptrdiff_t>(y * row_values),
                                      changed.samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_values));
            // store_deep_image writes negative samples as 0, so the reference rows are raised to 0
            // before they go through store_rgba_row.
            for (float& v : values) {
                v = std::max(v, 0.0f);
            }
            if (format.channel_count == 3) {
                for (std::size_t i = 3; i < row_values; i += 4) {
                    values[i] = 255.0f;
                }
            }
            store_rgba_row(expected, y, 0, expected.width(), changed.domain, values);
        }
        const DeepImage copy = copy_deep_image(changed);
        ASSERT_EQ(copy.samples, changed.samples);
        EXPECT_EQ(copy.width, changed.width);
        EXPECT_EQ(copy.height, changed.height);
        EXPECT_EQ(copy.domain, changed.domain);
        const PixelBuffer before = source;
        PixelBuffer stored = source;
        store_deep_image(stored, changed);
        ASSERT_EQ(stored.const_bytes(), expected.const_bytes());
        EXPECT_EQ(source.const_bytes(), before.const_bytes());
    }
}

TEST(DeepImage, BlendWithTheUnfilteredCopy) {
    const DeepImage original{1, 1, DeepDomain::display, {100.0f, 0.0f, 50.0f, 255.0f}};
    const DeepImage filtered{1, 1, DeepDomain::display, {200.0f, 100.0f, 51.0f, 10.0f}};
    struct Case {
        int amount;
        std::vector<float> expected;
    };
    // Amounts are limited to 0 … 100, so 150 acts as 100 and -20 as 0. At 25 the first sample is
    // 100 + (200 - 100) · 0.25 = 125. Alpha is not mixed at partial amounts: it is 255 as in the
    // original, where a mix at 50 would give 132.5. At 100 the filtered alpha, 10, stays.
    for (const Case& c : {Case{100, filtered.samples}, Case{150, filtered.samples}, Case{0, original.samples},
                          Case{-20, original.samples}, Case{50, {150.0f, 50.0f, 50.5f, 255.0f}},
                          Case{25, {125.0f, 25.0f, 50.25f, 255.0f}}}) {
        DeepImage result = filtered;
        deep_blend_with_original(result, original, c.amount);
        EXPECT_EQ(result.samples, c.expected) << c.amount;
    }
    DeepImage same = filtered;
    // The result and the original may be the same object.
    deep_blend_with_original(same, same, 0);
    EXPECT_EQ(same.samples, filtered.samples);
    DeepImage other = filtered;
    // An original of another size leaves the result as it was.
    deep_blend_with_original(other, DeepImage{2, 1, DeepDomain::display, std::vector<float>(8, 1.0f)}, 50);
    EXPECT_EQ(other.samples, filtered.samples);
}

TEST(DeepImage, ProgressRule) {
    std::vector<std::vector<int>> calls;
    // Records what reaches the listener, then refuses once done is 5 or more.
    FilterProgress sink{[&](int done, int total, FilterProgressStage stage) {
        calls.push_back({done, total, static_cast<int>(stage)});
        return done < 5;
    }};
    // Done is limited to 0 … total before the listener sees it: -1 arrives as 0, 9 of 4 as 4 and 9
    // of 7 as 7. The last is refused, and the refusal turns into FilterCancelled after the call
    // was recorded. The third number of each record also fixes the numeric values of the stages.
    report_deep_filter_progress(&sink, -1, 1, FilterProgressStage::Twisting);
    report_deep_filter_progress(&sink, 9, 4, FilterProgressStage::Distorting);
    EXPECT_THROW(report_deep_filter_progress(&sink, 9, 7, FilterProgressStage::Blurring), FilterCancelled);
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 1, 5}, {4, 4, 4}, {7, 7, 1}}));
}

}  // namespace
}  // namespace velmor
