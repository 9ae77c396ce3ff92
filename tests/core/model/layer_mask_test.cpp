/*
 * Checks how a layer's raster mask and vector mask turn into an alpha between 0 and 1, and how
 * that alpha feeds feathering, layer effects and the document's own alpha. Small builders make
 * layers and masks with known fills, and the tests compare sampled values with numbers worked out
 * by hand or with a slow reference blur. Feathering is followed from sigma to three box radii,
 * from the radii to a blurred plane, and from the plane to the sampler that reads it. Planes come
 * from a cache shared between calls, so several tests compare pointers to tell a reused plane from
 * a recomputed one.
 */
#include "core/model/layer_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_fixtures.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

using test::triangle;
using test::vector_mask;

Layer plain_layer(PixelFormat format = PixelFormat::rgba8()) {
    return Layer(1, "layer", PixelBuffer(4, 4, format));
}

// The raster gets exactly the size of the bounds, so raster pixel (0, 0) lies at the bounds'
// corner and no part of the rectangle is without pixels. Tests that need a rectangle and raster of
// different sizes set that up themselves.
LayerMask pixel_mask(Rect bounds, std::uint8_t fill, std::uint8_t default_color = 0, std::uint8_t density = 255) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    mask.pixels.clear(fill);
    mask.default_color = default_color;
    mask.density = density;
    return mask;
}

PixelBuffer gray8_filled(int width, int height, std::uint8_t value) {
    PixelBuffer buffer(width, height, PixelFormat::gray8());
    buffer.clear(value);
    return buffer;
}

// The channel index is doubled because pixel() is used here as a byte address and a sample takes
// two bytes. Copying with memcpy avoids any alignment demand on that address and keeps the
// machine's byte order, which get16 reads back the same way.
void put16(PixelBuffer& buffer, int x, int y, int channel, std::uint16_t value) {
    std::memcpy(buffer.pixel(x, y) + 2 * channel, &value, 2);
}

// Reads the first channel alone, which is enough for the single-channel gray planes it is used on.
std::uint16_t get16(const PixelBuffer& buffer, int x, int y) {
    std::uint16_t value = 0;
    std::memcpy(&value, buffer.pixel(x, y), 2);
    return value;
}

// Each pass sums the 2r + 1 values around a position, ends repeated.
std::vector<std::uint16_t> naive_blur(std::vector<std::uint16_t> v, int w, int h, const std::array<int, 3>& radii) {
    // The three radii run one after another, each as a row pass followed by a column pass. Every
    // pass rounds to 16 bits before the next one starts, so changing the order or keeping
    // fractions would change the bits the tests compare.
    for (const int r : radii) {
        if (r <= 0) {
            continue;
        }
        // The row pass needs its own target: writing into v would feed already blurred values into
        // the windows further right.
        std::vector<std::uint16_t> t(v.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                long long sum = 0;
                // The window may run past the line; clamping the index repeats the end value. With
                // r = 2, x = 0 and w = 7 the positions -2 to 2 read columns 0, 0, 0, 1, 2.
                for (int i = x - r; i <= x + r; ++i) {
                    sum += v[static_cast<std::size_t>(y * w + std::clamp(i, 0, w - 1))];
                }
                // Adding r before dividing by the odd width 2r + 1 rounds to the nearest value.
                // For r = 1 a sum of 2 gives 3 / 3 = 1, while a sum of 1 gives 2 / 3 = 0.
                t[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>((sum + r) / (2 * r + 1));
            }
        }
        // The column pass reads the finished row results in t, so v can be overwritten in place.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                long long sum = 0;
                for (int i = y - r; i <= y + r; ++i) {
                    sum += t[static_cast<std::size_t>(std::clamp(i, 0, h - 1) * w + x)];
                }
                v[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>((sum + r) / (2 * r + 1));
            }
        }
    }
    return v;
}

TEST(LayerMaskTest, FeatherBoxRadii) {
    // Small sigmas and a NaN yield three zero radii, which means no blur. The radii need not be
    // equal: sigma 2 gives 1, 1 and 2, whose sum of 4 is the margin that the feathered plane tests
    // below count on.
    const std::tuple<double, std::array<int, 3>> cases[] = {
        {0.0, {0, 0, 0}}, {0.06, {0, 0, 0}}, {1.0, {0, 0, 1}}, {2.0, {1, 1, 2}}, {5.0, {4, 4, 5}},
        {std::nan(""), {0, 0, 0}},
    };
    for (const auto& [sigma, radii] : cases) {
        EXPECT_EQ(mask_feather_box_radii(sigma), radii) << sigma;
    }
    // A feather read from a file may be absurd: the widths reach their cap
    // and the sum of the radii still fits an int.
    for (const double sigma : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
        const std::array<int, 3> huge = mask_feather_box_radii(sigma);
        EXPECT_EQ(huge, (std::array<int, 3>{1 << 28, 1 << 28, 1 << 28})) << sigma;
        // The sum is taken in long long so that the check itself can't overflow. Three times 1 <<
        // 28 is 805306368, below INT_MAX / 2 = 1073741823, so even a margin on both sides of a
        // line stays within an int.
        EXPECT_LT(static_cast<long long>(huge[0]) + huge[1] + huge[2], INT_MAX / 2);
    }
}

TEST(LayerMaskTest, FeatherBlurKeepsConstantsAndSpreadsImpulses) {
    // A constant plane must survive edges and rounding alike: for radius 1 the window sums to
    // 3702, and (3702 + 1) / 3 is 1234 again. Treating positions outside the plane as zero would
    // darken the border.
    std::vector<std::uint16_t> flat(7 * 5, 1234);
    mask_feather_blur(flat, 7, 5, {1, 1, 2});
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](std::uint16_t v) { return v == 1234; }));

    // One pass pair of radius 1: (9000 + 1) / 3 = 3000 across, then (3000 + 1) / 3 = 1000 down.
    std::vector<std::uint16_t> impulse(5 * 5, 0);
    // Index 2 * 5 + 2 is the centre of the 5 x 5 plane. Radius 1 reaches its eight neighbours, the
    // diagonal one included, but not the corner two steps away, which stays 0.
    impulse[2 * 5 + 2] = 9000;
    mask_feather_blur(impulse, 5, 5, {1, 0, 0});
    EXPECT_EQ(impulse[2 * 5 + 2], 1000);
    EXPECT_EQ(impulse[1 * 5 + 1], 1000);
    EXPECT_EQ(impulse[0], 0);

    std::vector<std::uint16_t> untouched{1, 2, 3};
    // A width of zero returns before the size check, since three values don't match 0 x 3 and yet
    // nothing is thrown. The next call has a matching size, but its zero and negative radii leave
    // no pass to run.
    mask_feather_blur(untouched, 0, 3, {1, 1, 1});
    mask_feather_blur(untouched, 3, 1, {0, -1, 0});
    EXPECT_EQ(untouched, (std::vector<std::uint16_t>{1, 2, 3}));

    // Three values can't fill a 2 x 2 plane. The call must throw before it blurs, and the failure
    // line is reached only if it does not; catching by hand lets the test compare the message too.
    std::vector<std::uint16_t> wrong(3);
    try {
        mask_feather_blur(wrong, 2, 2, {1, 1, 1});
        ADD_FAILURE() << "a plane of the wrong size was blurred";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Feather plane does not match its size");
    }
}

// The running sums, the column bands and the thread bands reproduce the box
// definition bit for bit, also where a radius exceeds the line.
TEST(LayerMaskTest, RunningSumsMatchTheBoxDefinition) {
    // The fixed seed gives the same planes on each run, so a mismatch can be reproduced. The sizes
    // include single pixels, single rows and columns, and 5 x 9 with radii of 12 and 14, where a
    // window is wider than the whole plane.
    std::mt19937 random(5);
    const std::tuple<int, int, std::array<int, 3>> cases[] = {
        {1, 1, {1, 1, 2}}, {7, 3, {0, 2, 3}}, {5, 9, {12, 12, 14}}, {16, 17, {1, 1, 1}},
        {1, 301, {3, 0, 4}}, {301, 1, {4, 4, 5}}, {613, 401, {6, 6, 7}}, {97, 2000, {2, 3, 3}},
    };
    for (const auto& [w, h, radii] : cases) {
        std::vector<std::uint16_t> plane(static_cast<std::size_t>(w) * h);
        for (auto& v : plane) {
            v = static_cast<std::uint16_t>(random() % 65536);
        }
        // The reference takes its plane by value and must run first, because mask_feather_blur
        // overwrites its input.
        const auto expected = naive_blur(plane, w, h, radii);
        mask_feather_blur(plane, w, h, radii);
        EXPECT_EQ(plane, expected) << w << "x" << h;
    }
}

// A capped radius costs the line's length, not the radius: the pass ends at once.
TEST(LayerMaskTest, HugeRadiiBlurInLineTime) {
    // The rows are 0, 65535, 100 and 7, 0, 65535. The reference blur is no help here: it would
    // step through about 2^29 positions per pixel and pass.
    std::vector<std::uint16_t> plane{0, 65535, 100, 7, 0, 65535};
    const std::array<int, 3> huge = mask_feather_box_radii(1e12);
    mask_feather_blur(plane, 3, 2, huge);
    // Every window holds about r copies of each end of its line: a row
    // becomes the mean of its ends, (0 + 100) / 2 and (7 + 65535) / 2, and
    // the columns the mean of those.
    for (const std::uint16_t v : plane) {
        // The row means are 50 and 32771, whose mean is 16410.5. The tolerance of 2 leaves room
        // for the rounding of the passes and for the small share of the inner values.
        EXPECT_NEAR(v, 16410, 2);
    }
}

TEST(LayerMaskTest, VectorMaskSampling) {
    // The corner differs from the rest of the raster, so a sample at (5, 5) that reads 255 instead
    // of 200 proves that the rectangle's corner maps to raster pixel (0, 0).
    PixelBuffer raster = gray8_filled(10, 10, 200);
    *raster.pixel(0, 0) = 255;
    struct Case {
        const char* name;
        std::optional<LayerVectorMask> mask;
        int x;
        int y;
        float expected;
    };
    LayerVectorMask disabled = vector_mask(triangle(), {}, {}, 255);
    disabled.disabled = true;
    // The expected values follow 1 - density * (1 - coverage). Density 51 is 51 / 255 = 0.2, so
    // outside the coverage the alpha is 0.8 and not 0. Points beyond the raster, or in a raster of
    // another format, count as uncovered. An empty path hides nothing unless it is inverted, when
    // it hides everything.
    const Case cases[] = {
        {"no vector mask", std::nullopt, 3, 3, 1.0f},
        {"disabled", disabled, 3, 3, 1.0f},
        {"empty path", vector_mask({}, {}, {}), 3, 3, 1.0f},
        {"empty inverted path", vector_mask({}, {}, {}, 255, true), 3, 3, 0.0f},
        {"outside the coverage", vector_mask(triangle(), {5, 5, 10, 10}, raster), 4, 5, 0.0f},
        {"outside, density 51", vector_mask(triangle(), {5, 5, 10, 10}, raster, 51), 4, 5, 1.0f - 0.2f},
        {"inside the coverage", vector_mask(triangle(), {5, 5, 10, 10}, raster), 6, 6, 200.0f / 255.0f},
        {"its first pixel", vector_mask(triangle(), {5, 5, 10, 10}, raster), 5, 5, 1.0f},
        {"inside, density 51", vector_mask(triangle(), {5, 5, 10, 10}, raster, 51), 5, 5, 1.0f},
        {"a rectangle wider than its raster", vector_mask(triangle(), {5, 5, 20, 10}, raster), 16, 6, 0.0f},
        {"a coverage that is not 8-bit gray",
         vector_mask(triangle(), {5, 5, 10, 10}, PixelBuffer(10, 10, PixelFormat::rgb8())), 6, 6, 0.0f},
    };
    for (const Case& c : cases) {
        Layer layer = plain_layer();
        if (c.mask) {
            layer.set_vector_mask(*c.mask);
        }
        EXPECT_FLOAT_EQ(vector_mask_alpha_at(layer, c.x, c.y), c.expected) << c.name;
        // Without a raster mask the combined sampler must give the vector result unchanged, so the
        // missing raster part has to act as 1.
        EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, c.x, c.y), c.expected) << c.name;
    }
}

TEST(LayerMaskTest, RasterMaskSampling) {
    const float d128 = 128.0f / 255.0f;
    struct Case {
        const char* name;
        LayerMask mask;
        int x;
        int y;
        float expected;
    };
    // The disabled mask is filled with 0, so a sampler that still read its pixels would return 0
    // instead of the expected 1.
    LayerMask disabled = pixel_mask({0, 0, 4, 4}, 0);
    disabled.disabled = true;
    const LayerMask no_pixels = pixel_mask({0, 0, 0, 0}, 0, 0, 128);
    // Coverage c at density d gives c * d + (1 - d). With both at 128 / 255 that is about 0.252 +
    // 0.498 = 0.75. The right and bottom edges are exclusive: bounds starting at 5 with width 10
    // end before 15, so x = 15 takes the default colour.
    const Case cases[] = {
        {"inside", pixel_mask({5, 5, 10, 10}, 128), 5, 5, 128.0f / 255.0f},
        {"outside, default 0", pixel_mask({5, 5, 10, 10}, 128), 4, 4, 0.0f},
        {"outside past the right edge", pixel_mask({5, 5, 10, 10}, 128), 15, 14, 0.0f},
        {"outside, default 255", pixel_mask({5, 5, 10, 10}, 0, 255), 20, 20, 1.0f},
        {"density 0", pixel_mask({5, 5, 10, 10}, 0, 0, 0), 6, 6, 1.0f},
        {"density 128 outside", pixel_mask({5, 5, 10, 10}, 0, 0, 128), 0, 0, 1.0f - d128},
        {"density 128 inside", pixel_mask({5, 5, 10, 10}, 128, 0, 128), 6, 6, d128 * d128 + (1.0f - d128)},
        {"disabled", disabled, 1, 1, 1.0f},
        {"no pixels: the default colour at its density", no_pixels, 1, 1, 1.0f - d128},
    };
    for (const Case& c : cases) {
        Layer layer = plain_layer();
        layer.set_mask(c.mask);
        EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, c.x, c.y), c.expected) << c.name;
        // Leaving out the vector part changes nothing on a layer without a vector mask.
        EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, c.x, c.y, LayerMaskParts{true, false}), c.expected) << c.name;
    }
}

TEST(LayerMaskTest, PartsAndPlacedMasks) {
    Layer layer = plain_layer();
    // The pixels are 51 / 255 = 0.2 and the default is 255, so 0.2 and 1 tell a hit inside the
    // rectangle from a miss. The vector mask yields 0 everywhere, which shows whether the vector
    // part was applied.
    layer.set_mask(pixel_mask({0, 0, 2, 2}, 51, 255));
    layer.set_vector_mask(vector_mask(triangle(), {}, {}));  // covers nothing
    // The extra Rect replaces the raster mask's bounds for one call. Placed at (5, 5), that point
    // reads pixel (0, 0) and gives 0.2, while (0, 0) falls outside and gives 1. The vector part
    // still hides the moved point. In the 4 x 4 placement x = 3 is inside the rectangle but past
    // the two stored columns, so the default applies.
    const struct {
        const char* name;
        float got;
        float expected;
    } cases[] = {
        {"both", layer_mask_alpha_at(layer, 0, 0), 0.0f},
        {"raster only", layer_mask_alpha_at(layer, 0, 0, LayerMaskParts{true, false}), 0.2f},
        {"raster only, outside", layer_mask_alpha_at(layer, 5, 5, LayerMaskParts{true, false}), 1.0f},
        {"vector only", layer_mask_alpha_at(layer, 0, 0, LayerMaskParts{false, true}), 0.0f},
        {"neither", layer_mask_alpha_at(layer, 0, 0, LayerMaskParts{false, false}), 1.0f},
        {"moved", layer_mask_alpha_at(layer, 5, 5, Rect{5, 5, 2, 2}, LayerMaskParts{true, false}), 0.2f},
        {"moved away", layer_mask_alpha_at(layer, 0, 0, Rect{5, 5, 2, 2}, LayerMaskParts{true, false}), 1.0f},
        {"moved, both parts", layer_mask_alpha_at(layer, 5, 5, Rect{5, 5, 2, 2}), 0.0f},
        {"placed wider than the pixels", layer_mask_alpha_at(layer, 3, 0, Rect{0, 0, 4, 4}, {true, false}), 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
    }

    // The disabled flag must win in both overloads, with and without a placement; the zero pixels
    // would otherwise give 0.
    Layer hidden = plain_layer();
    LayerMask mask = pixel_mask({0, 0, 2, 2}, 0);
    mask.disabled = true;
    hidden.set_mask(mask);
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(hidden, 0, 0, LayerMaskParts{true, false}), 1.0f);
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(hidden, 0, 0, Rect{0, 0, 2, 2}, LayerMaskParts{true, false}), 1.0f);
}

TEST(LayerMaskTest, DeepMasksSampleTheirCoverage) {
    // The three samples sit at document x = 2, 3 and 4. The middle one is checked to 1e-6 because
    // a detour through 8 bits would turn 32768 / 65535, about 0.50001, into 128 / 255, about
    // 0.50196.
    LayerMask mask;
    mask.bounds = {2, 2, 3, 1};
    mask.pixels = PixelBuffer(3, 1, {ColorMode::gray, BitDepth::u16, 1});
    put16(mask.pixels, 0, 0, 0, 0);
    put16(mask.pixels, 1, 0, 0, 32768);
    put16(mask.pixels, 2, 0, 0, 65535);
    Layer layer = plain_layer();
    layer.set_mask(mask);
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, 2, 2), 0.0f);
    EXPECT_NEAR(layer_mask_alpha_at(layer, 3, 2), 32768.0f / 65535.0f, 1e-6f);
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, 4, 2), 1.0f);
}

TEST(LayerMaskTest, FeatheredPlanePlacement) {
    struct Case {
        const char* name;
        double feather;
        Rect canvas;
        Rect plane;  // in document coordinates
    };
    // The plane grows on each side by the sum of the radii, then is cut to the canvas if one is
    // given. Feather 2 has radii 1, 1, 2: the origin is 5 - 4 = 1 and the size 10 + 8 = 18. A
    // canvas ending at 12 leaves 12 - 1 = 11. An empty canvas means no cut.
    const Case cases[] = {
        {"feather 2", 2.0, {}, {1, 1, 18, 18}},
        {"feather 2 on a 12 x 12 canvas", 2.0, {0, 0, 12, 12}, {1, 1, 11, 11}},
        {"feather 1 grows by one", 1.0, {}, {4, 4, 12, 12}},
    };
    for (const Case& c : cases) {
        Layer layer = plain_layer();
        LayerMask mask = pixel_mask({5, 5, 10, 10}, 255);
        mask.feather = c.feather;
        mask.feather_canvas = c.canvas;
        layer.set_mask(mask);
        const auto plane = feathered_layer_mask(layer);
        ASSERT_NE(plane, nullptr) << c.name;
        // The plane's offsets are relative to the mask bounds, hence the added 5, the corner of
        // those bounds, to reach document coordinates.
        EXPECT_EQ(5 + plane->offset_x, c.plane.x) << c.name;
        EXPECT_EQ(5 + plane->offset_y, c.plane.y) << c.name;
        EXPECT_EQ(plane->pixels.width(), c.plane.width) << c.name;
        EXPECT_EQ(plane->pixels.height(), c.plane.height) << c.name;
        EXPECT_EQ(plane->pixels.format(), PixelFormat::gray8()) << c.name;
        EXPECT_EQ(feathered_layer_mask(layer), plane) << c.name << ": the same state shares its plane";
    }
    // Where the radii come out as zero there is nothing to blur, and the result is a null pointer
    // rather than an unblurred copy. Callers have to handle that null.
    for (const double feather : {0.0, 0.05, 0.06, std::nan("")}) {
        Layer layer = plain_layer();
        LayerMask mask = pixel_mask({5, 5, 10, 10}, 255);
        mask.feather = feather;
        layer.set_mask(mask);
        EXPECT_EQ(feathered_layer_mask(layer), nullptr) << feather;
    }
    Layer off_canvas = plain_layer();
    LayerMask mask = pixel_mask({5, 5, 10, 10}, 255);
    mask.feather = 2.0;
    // The grown plane would span 1 to 19 on both axes and this canvas starts at 100, so cutting
    // leaves nothing and the result is null, as it is for a layer with no mask.
    mask.feather_canvas = {100, 100, 10, 10};
    off_canvas.set_mask(mask);
    EXPECT_EQ(feathered_layer_mask(off_canvas), nullptr);
    EXPECT_EQ(feathered_layer_mask(plain_layer()), nullptr);
}

// The plane holds the mask widened to 16 bits (default colour around it),
// blurred, and narrowed back with rounding.
TEST(LayerMaskTest, FeatheredPlaneValues) {
    // The pixel pattern uses different steps for x and y and wraps at 256, so swapped axes or a
    // shifted plane would show up as wrong values.
    LayerMask mask = pixel_mask({3, 2, 6, 5}, 0, 40);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            *mask.pixels.pixel(x, y) = static_cast<std::uint8_t>((x * 53 + y * 91) % 256);
        }
    }
    mask.feather = 2.0;
    Layer layer = plain_layer();
    layer.set_mask(mask);
    const auto plane = feathered_layer_mask(layer);
    ASSERT_NE(plane, nullptr);
    // Feather 2 adds a margin of 4 on each side: 6 + 8 = 14 wide and 5 + 8 = 13 high.
    const int w = 14;
    const int h = 13;
    ASSERT_EQ(plane->pixels.width(), w);
    ASSERT_EQ(plane->pixels.height(), h);
    // Multiplying by 257 maps 0 to 255 exactly onto 0 to 65535; the default 40 becomes 10280.
    std::vector<std::uint16_t> expected(static_cast<std::size_t>(w * h), 40 * 257);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The mask's pixel (0, 0) lands at (4, 4), inside the margin filled with the default
            // colour.
            expected[static_cast<std::size_t>((y + 4) * w + x + 4)] =
                static_cast<std::uint16_t>(*mask.pixels.pixel(x, y) * 257);
        }
    }
    expected = naive_blur(expected, w, h, {1, 1, 2});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Adding 128, half of 257 rounded down, rounds to the nearest 8-bit value; 10280 comes
            // back as 10408 / 257 = 40.
            const int want = (expected[static_cast<std::size_t>(y * w + x)] + 128) / 257;
            ASSERT_EQ(*plane->pixels.pixel(x, y), want) << x << "," << y;
            // The sampler reads the plane at its place, outside it the default colour.
            ASSERT_FLOAT_EQ(layer_mask_alpha_at(layer, x - 1, y - 2), static_cast<float>(want) / 255.0f);
        }
    }
    // The plane starts at document (3 - 4, 2 - 4) = (-1, -2), so x = -2 is one column to its left.
    // In the next check the mask moves to (100, 100) and the plane to (96, 96), so (99, 98) reads
    // plane pixel (3, 2).
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, -2, 0), 40.0f / 255.0f);
    // A moved mask rectangle carries the plane along.
    EXPECT_FLOAT_EQ(layer_mask_alpha_at(layer, 99, 98, Rect{100, 100, 6, 5}),
                    static_cast<float>(*plane->pixels.pixel(3, 2)) / 255.0f);
}

TEST(LayerMaskTest, DeepMaskFeathersToSixteenBits) {
    LayerMask mask;
    mask.bounds = {0, 0, 4, 1};
    mask.pixels = PixelBuffer(4, 1, {ColorMode::gray, BitDepth::u16, 1});
    for (int x = 0; x < 4; ++x) {
        put16(mask.pixels, x, 0, 0, static_cast<std::uint16_t>(x * 20000));
    }
    mask.default_color = 255;
    mask.feather = 1.0;  // radii (0, 0, 1)
    Layer layer = plain_layer();
    layer.set_mask(mask);
    const auto plane = feathered_layer_mask(layer);
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->pixels.format(), (PixelFormat{ColorMode::gray, BitDepth::u16, 1}));
    // The 8-bit default 255 is widened to 65535 to match the deep pixels. The margin of 1 turns 4
    // x 1 into 6 x 3, and the pixel row goes to row 1 from column 1, index 6 + x + 1.
    std::vector<std::uint16_t> expected(6 * 3, 65535);
    for (int x = 0; x < 4; ++x) {
        expected[static_cast<std::size_t>(6 + x + 1)] = static_cast<std::uint16_t>(x * 20000);
    }
    expected = naive_blur(expected, 6, 3, {0, 0, 1});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // A deep plane is compared with the reference directly, since no narrowing step lies
            // between them.
            EXPECT_EQ(get16(plane->pixels, x, y), expected[static_cast<std::size_t>(y * 6 + x)]) << x << "," << y;
        }
    }
}

TEST(LayerMaskTest, MaskStateKeysThePlane) {
    Layer layer = plain_layer();
    LayerMask mask = pixel_mask({0, 0, 8, 8}, 255);
    mask.feather = 2.0;
    layer.set_mask(mask);
    const auto first = feathered_layer_mask(layer);
    const Layer copy = layer;
    EXPECT_EQ(feathered_layer_mask(copy), first) << "a copy keeps the revision and shares the plane";

    (void)layer.mask();  // a mutable accessor moves the content revision
    // Nothing in the mask was changed, yet taking mutable access is enough to miss the cache. The
    // pointers can be compared because first still holds the old plane, so its address can't be
    // reused.
    const auto touched = feathered_layer_mask(layer);
    ASSERT_NE(touched, nullptr);
    EXPECT_NE(touched, first);
    EXPECT_EQ(feathered_layer_mask(copy), first) << "the old state is still cached";

    Layer moved = layer;
    moved.translate_linked_mask(3, 0);  // render revision only: the bounds key it
    // The shifted bounds alone must lead to another plane, although no pixel was edited.
    const auto shifted = feathered_layer_mask(moved);
    ASSERT_NE(shifted, nullptr);
    EXPECT_NE(shifted, touched);
}

TEST(LayerMaskTest, CacheDropsTheLeastRecentlyUsedPlane) {
    std::vector<Layer> layers;
    // Each layer has its own id and mask position, so no two of them can share a plane. There are
    // 33, one more than the 32 planes the cache is expected to hold.
    for (int i = 0; i < 33; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
        LayerMask mask = pixel_mask({i, 0, 3, 3}, 255);
        mask.feather = 1.0;
        layer.set_mask(mask);
        layers.push_back(std::move(layer));
    }
    // Holding the pointers keeps dropped planes alive. Otherwise a recomputed plane might land at
    // a freed address and look like a cache hit.
    std::vector<std::shared_ptr<const FeatheredLayerMask>> planes;
    for (int i = 0; i < 32; ++i) {
        planes.push_back(feathered_layer_mask(layers[static_cast<std::size_t>(i)]));
    }
    // This hit is what makes the test tell recent use from age of entry: layer 0 moves to the
    // newest place and layer 1 becomes the oldest, so the 33rd plane must push out layer 1.
    ASSERT_EQ(feathered_layer_mask(layers[0]), planes[0]) << "a hit makes the first plane the newest";
    const auto newest = feathered_layer_mask(layers[32]);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(feathered_layer_mask(layers[0]), planes[0]);
    // Planes 0 and 3 are asked for before plane 1, because recomputing plane 1 adds an entry and
    // pushes out another.
    EXPECT_EQ(feathered_layer_mask(layers[3]), planes[3]);
    const auto recomputed = feathered_layer_mask(layers[1]);
    ASSERT_NE(recomputed, nullptr);
    EXPECT_NE(recomputed, planes[1]) << "the 33rd plane pushed out the least recently used one";
    // The new plane is a different object with the same bytes, so losing a cache entry costs time
    // but does not change the result.
    EXPECT_EQ(recomputed->pixels.const_bytes(), planes[1]->pixels.const_bytes());
}

// Threads sampling at once, each with its own last hit, agree with one thread.
TEST(LayerMaskTest, SamplersAgreeAcrossThreads) {
    std::vector<Layer> layers;
    for (int i = 0; i < 3; ++i) {
        Layer layer(static_cast<std::uint64_t>(i + 1), "layer", PixelBuffer(2, 2, PixelFormat::rgba8()));
        // Position, fill, density and feather all differ between the three layers, so a thread
        // that used another layer's plane would return different values.
        LayerMask mask = pixel_mask({2 * i, 1, 12, 9}, static_cast<std::uint8_t>(60 + 70 * i), 0,
                                    static_cast<std::uint8_t>(255 - 40 * i));
        mask.feather = 1.5 + i;
        layer.set_mask(mask);
        layers.push_back(std::move(layer));
    }
    // The area reaches beyond the masks on every side, so default colours are sampled as well as
    // planes.
    const Rect area{-6, -6, 30, 24};
    const auto sample_all = [&]() {
        std::vector<float> values;
        values.reserve(static_cast<std::size_t>(area.width * area.height) * layers.size());
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                // The layers form the innermost loop, so consecutive samples are for different
                // layers and a remembered last hit has to be replaced at every step.
                for (const Layer& layer : layers) {
                    values.push_back(layer_mask_alpha_at(layer, x, y));
                }
            }
        }
        return values;
    };
    const std::vector<float> serial = sample_all();
    // The vector gets its full size before the threads start; growing it later would invalidate
    // the references they hold. Each thread writes to its own element.
    std::vector<std::vector<float>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result, &sample_all] { result = sample_all(); });
    }
    // The results may be read only after every thread has been joined.
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        // The floats are compared exactly, since the threads carry out the same calculation on the
        // same planes.
        EXPECT_EQ(result, serial);
    }
}

TEST(LayerMaskTest, MasksAndLayerEffects) {
    struct Case {
        bool layer_hides;
        bool vector_hides;
        bool vector_mask;
        bool vector_disabled;
        LayerMaskParts source;
        LayerMaskParts output;
        bool vector_hides_effects;
    };
    // A part whose "hides effects" flag is set leaves the source masks and joins the output masks,
    // whether or not the layer has such a mask. The last column is stricter: it also needs a
    // vector mask that is present and enabled, which is why rows four and five expect false.
    const Case cases[] = {
        {false, false, false, false, {true, true}, {false, false}, false},
        {true, false, true, false, {false, true}, {true, false}, false},
        {false, true, true, false, {true, false}, {false, true}, true},
        {false, true, false, false, {true, false}, {false, true}, false},
        {false, true, true, true, {true, false}, {false, true}, false},
        {true, true, true, false, {false, false}, {true, true}, true},
    };
    for (const Case& c : cases) {
        Layer layer = plain_layer();
        layer.layer_style().layer_mask_hides_effects = c.layer_hides;
        layer.layer_style().vector_mask_hides_effects = c.vector_hides;
        if (c.vector_mask) {
            LayerVectorMask mask = vector_mask(triangle(), {}, {});
            mask.disabled = c.vector_disabled;
            layer.set_vector_mask(mask);
        }
        const LayerMaskParts source = layer_effect_source_masks(layer);
        const LayerMaskParts output = layer_effect_output_masks(layer);
        const std::string name = std::to_string(c.layer_hides) + std::to_string(c.vector_hides) +
                                 std::to_string(c.vector_mask) + std::to_string(c.vector_disabled);
        EXPECT_EQ(source.raster, c.source.raster) << name;
        EXPECT_EQ(source.vector, c.source.vector) << name;
        EXPECT_EQ(output.raster, c.output.raster) << name;
        EXPECT_EQ(output.vector, c.output.vector) << name;
        EXPECT_EQ(layer_vector_mask_hides_effects(layer), c.vector_hides_effects) << name;
        EXPECT_EQ(layer_has_enabled_vector_mask(layer), c.vector_mask && !c.vector_disabled) << name;
    }
}

// The plane is stored row by row from the region's corner. For the region (8, 18, 8, 6) the point
// (9, 19) is at index 1 * 8 + 1 = 9.
float cell(const std::vector<float>& plane, Rect region, int x, int y) {
    return plane[static_cast<std::size_t>((y - region.y) * region.width + (x - region.x))];
}

TEST(LayerMaskTest, EffectSourceAlphaOfOpaquePixels) {
    // An RGB layer of 4 x 3 pixels at (10, 20), asked for the region (8, 18,
    // 8, 6) with the document origin at (2, 3): pixels lie at (8, 17) there.
    Layer layer(1, "layer", PixelBuffer(4, 3, PixelFormat::rgb8()));
    layer.set_bounds({10, 20, 4, 3});
    const Rect region{8, 18, 8, 6};
    // Subtracting the origin (2, 3) from (10, 20) puts the layer at (8, 17). Its first row lies
    // above the region, which starts at 18, so only rows 18 and 19 show, four cells each.
    const std::vector<float> alpha = layer_alpha_mask(layer, layer.bounds(), region, 2, 3);
    ASSERT_EQ(alpha.size(), 48u);
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            const bool inside = x >= 8 && x < 12 && y >= 17 && y < 20;
            EXPECT_FLOAT_EQ(cell(alpha, region, x, y), inside ? 1.0f : 0.0f) << x << "," << y;
        }
    }
    // A region without width gives an empty vector, whereas an empty source gives a plane of full
    // size filled with 0. Callers can rely on the size matching the region.
    EXPECT_TRUE(layer_alpha_mask(layer, layer.bounds(), {0, 0, 0, 5}, 0, 0).empty());
    const std::vector<float> none = layer_alpha_mask(PixelBuffer(), layer, layer.bounds(), {0, 0, 3, 2}, 0, 0);
    EXPECT_EQ(none, std::vector<float>(6, 0.0f));
    // With the origin (-5, 7) taken off, x would pass INT_MAX and y would fall below INT_MIN, so
    // the placement has to be worked out in a wider type. The layer is then simply far from the
    // region.
    const std::vector<float> far = layer_alpha_mask(layer, {INT_MAX - 1, INT_MIN, 0, 0}, {0, 0, 3, 2}, -5, 7);
    EXPECT_EQ(far, std::vector<float>(6, 0.0f));
}

TEST(LayerMaskTest, EffectSourceAlphaWithAlphaAndMasks) {
    PixelBuffer pixels(4, 1, PixelFormat::rgba8());
    for (int x = 0; x < 4; ++x) {
        // The alphas are 0, 85, 170 and 255, that is 0, 1/3, 2/3 and 1.
        pixels.pixel(x, 0)[3] = static_cast<std::uint8_t>(x * 85);
    }
    Layer layer(1, "layer", pixels);
    layer.set_mask(pixel_mask({0, 0, 2, 1}, 51, 255));  // 0.2 over the first two pixels
    const Rect region{0, 0, 4, 1};

    const std::vector<float> shaped = layer_alpha_mask(layer, layer.bounds(), region, 0, 0);
    // Pixel alpha and mask multiply: 0.2 * 1/3 for the second pixel. The last two lie outside the
    // mask, whose default 255 leaves them as they are.
    const std::vector<float> expected_shaped{0.0f, 0.2f * (85.0f / 255.0f), 170.0f / 255.0f, 1.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(shaped[i], expected_shaped[i]) << i;
    }
    // The mask moved for this call: now over the last two pixels.
    const std::vector<float> moved = layer_alpha_mask(layer, layer.bounds(), region, 0, 0, Rect{2, 0, 2, 1});
    EXPECT_FLOAT_EQ(moved[1], 85.0f / 255.0f);
    EXPECT_FLOAT_EQ(moved[3], 0.2f);

    // With this flag the raster mask is applied to the effects' output instead, so the source
    // alpha must be the plain pixel alpha again.
    layer.layer_style().layer_mask_hides_effects = true;
    const std::vector<float> unshaped = layer_alpha_mask(layer, layer.bounds(), region, 0, 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_FLOAT_EQ(unshaped[static_cast<std::size_t>(x)], static_cast<float>(x * 85) / 255.0f) << x;
    }

    PixelBuffer deep(2, 1, {ColorMode::rgb, BitDepth::u16, 4});
    put16(deep, 1, 0, 3, 65535);
    // 13107 is a fifth of 65535, so this pixel's alpha is 0.2. Channel 3 holds the alpha.
    put16(deep, 0, 0, 3, 13107);
    Layer deep_layer(2, "deep", deep);
    deep_layer.set_vector_mask(vector_mask({}, {}, {}, 255, true));  // hides everything
    const std::vector<float> hidden = layer_alpha_mask(deep_layer, deep_layer.bounds(), {0, 0, 2, 1}, 0, 0);
    EXPECT_EQ(hidden, (std::vector<float>{0.0f, 0.0f}));
    // The same switch for the vector mask: once it hides effects it no longer shapes their source,
    // and the deep pixel alphas reappear.
    deep_layer.layer_style().vector_mask_hides_effects = true;
    const std::vector<float> shown = layer_alpha_mask(deep_layer, deep_layer.bounds(), {0, 0, 2, 1}, 0, 0);
    EXPECT_NEAR(shown[0], 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(shown[1], 1.0f);
}

// Builds the document that meets every condition for document alpha; the tests spoil one condition
// at a time. Red and green hold x and y, so misplaced pixels are noticed, and the layer alpha of 9
// matches no expected result, so using it in place of the mask would fail.
Document alpha_document() {
    Document document(6, 4, PixelFormat::rgb8());
    PixelBuffer pixels(6, 4, PixelFormat::rgba8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
            p[3] = 9;
        }
    }
    Layer layer(1, "layer", pixels);
    // The mask covers x 4 to 6 and y 2 to 4 on a 6 x 4 canvas, so its last column and row fall
    // outside and must be cut off. Default 200 differs from the fill of 0, which separates inside
    // from outside.
    LayerMask mask = pixel_mask({4, 2, 3, 3}, 0, 200);
    *mask.pixels.pixel(0, 0) = 11;
    *mask.pixels.pixel(1, 1) = 22;
    *mask.pixels.pixel(2, 2) = 33;  // off the canvas
    layer.set_mask(mask);
    set_layer_mask_is_document_alpha(layer, true);
    document.layers().push_back(layer);
    return document;
}

TEST(LayerMaskTest, DocumentAlphaFromTheMask) {
    const std::optional<PixelBuffer> image = document_alpha_rgba8(alpha_document());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->format(), PixelFormat::rgba8());
    ASSERT_EQ(image->width(), 6);
    ASSERT_EQ(image->height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = image->pixel(x, y);
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], 7);
            // Point (4, 2) is mask pixel (0, 0) and (5, 3) is mask pixel (1, 1). The rest of the
            // overlap shows the fill 0, and everything else the default 200.
            const int alpha = (x == 4 && y == 2) ? 11 : (x == 5 && y == 3) ? 22 : (x >= 4 && y >= 2) ? 0 : 200;
            EXPECT_EQ(p[3], alpha) << x << "," << y;
        }
    }

    // A layer without an alpha channel qualifies as well: the result is still RGBA, with 5 under
    // the 1 x 1 mask and the default 0 elsewhere.
    Document rgb(2, 2, PixelFormat::rgb8());
    Layer layer(1, "layer", PixelBuffer(2, 2, PixelFormat::rgb8()));
    layer.set_mask(pixel_mask({0, 0, 1, 1}, 5));
    set_layer_mask_is_document_alpha(layer, true);
    rgb.layers().push_back(layer);
    const std::optional<PixelBuffer> from_rgb = document_alpha_rgba8(rgb);
    ASSERT_TRUE(from_rgb.has_value());
    EXPECT_EQ(from_rgb->pixel(0, 0)[3], 5);
    EXPECT_EQ(from_rgb->pixel(1, 1)[3], 0);
}

TEST(LayerMaskTest, DocumentAlphaNeedsEveryCondition) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and change the
        // document they are handed.
        void (*spoil)(Document&);
    };
    const Case cases[] = {
        {"two layers", [](Document& d) { d.layers().push_back(Layer(2, "other", PixelBuffer(6, 4, PixelFormat::rgb8()))); }},
        {"no layer", [](Document& d) { d.layers().clear(); }},
        {"not marked", [](Document& d) { set_layer_mask_is_document_alpha(d.layers()[0], false); }},
        {"density 254", [](Document& d) { d.layers()[0].mask()->density = 254; }},
        {"feathered", [](Document& d) { d.layers()[0].mask()->feather = 0.5; }},
        {"disabled mask", [](Document& d) { d.layers()[0].mask()->disabled = true; }},
        {"no mask", [](Document& d) { d.layers()[0].clear_mask(); }},
        {"enabled vector mask", [](Document& d) { d.layers()[0].set_vector_mask(LayerVectorMask{}); }},
        {"16-bit layer", [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(6, 4, PixelFormat::rgb16())); }},
        {"gray layer", [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(6, 4, PixelFormat::gray8())); }},
        {"layer of another size", [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(5, 4, PixelFormat::rgb8())); }},
        {"16-bit mask",
         [](Document& d) {
             LayerMask mask = *d.layers()[0].mask();
             mask.pixels = PixelBuffer(3, 3, {ColorMode::gray, BitDepth::u16, 1});
             d.layers()[0].set_mask(mask);
         }},
        {"a group",
         [](Document& d) {
             Layer group(5, "group", LayerKind::group);
             // The layer is copied into the group before its slot is overwritten, so the marked
             // layer survives as a child. It must still be refused, since the document's one
             // top-level layer is now a group.
             group.add_child(d.layers()[0]);
             d.layers()[0] = group;
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid document, so a refusal comes from that one change
        // alone.
        Document document = alpha_document();
        c.spoil(document);
        EXPECT_FALSE(document_alpha_rgba8(document).has_value()) << c.name;
    }
    // The two kinds of mask differ here: a disabled raster mask rules document alpha out, but a
    // disabled vector mask is treated as if it were absent.
    Document disabled_vector = alpha_document();
    LayerVectorMask off;
    off.disabled = true;
    disabled_vector.layers()[0].set_vector_mask(off);
    EXPECT_TRUE(document_alpha_rgba8(disabled_vector).has_value()) << "a disabled vector mask does not count";
}

}  // namespace
}  // namespace velmor
