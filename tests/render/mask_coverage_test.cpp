/*
 * Tests the float coverage plane that a layer's vector mask and pixel mask give over a window of
 * canvas positions. Fixed cases pin hand-worked values, and a randomised test compares the plane
 * with reference_sample, a slow per-pixel statement of the same rule, and with
 * layer_mask_alpha_at. The helpers build layers and masks with known contents, and plane_at turns
 * canvas coordinates into an index in the row-major plane. In the reference rule the vector mask
 * gives a first factor, which the pixel mask then scales, so a position with neither mask enabled
 * has coverage 1.
 */
#include "render/mask_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/model/layer_fixtures.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"

namespace velmor::render_detail {
namespace {

using test::triangle;
using test::vector_mask;

// The 4x4 pixel size does not limit coverage: the table expects 1 at (19, 19) for this layer, well
// outside its pixels.
Layer plain_layer() {
    return Layer(1, "layer", PixelBuffer(4, 4, PixelFormat::rgba8()));
}

// Fills the buffer with values that differ between neighbours, so a read that is off by one column
// or row shows up as a wrong sample. Values wrap at 256: with seed 0, x = 7 and y = 0 give 259 %
// 256 = 3.
PixelBuffer gray8_ramp(int width, int height, int seed) {
    PixelBuffer buffer(width, height, PixelFormat::gray8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *buffer.pixel(x, y) = static_cast<std::uint8_t>((x * 37 + y * 11 + seed) % 256);
        }
    }
    return buffer;
}

// Bounds and pixels are set independently, so their sizes may differ. The disabled flag and
// feather keep their LayerMask defaults, and tests that need them set them afterwards.
LayerMask pixel_mask(Rect bounds, PixelBuffer pixels, std::uint8_t default_color, std::uint8_t density) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = std::move(pixels);
    mask.default_color = default_color;
    mask.density = density;
    return mask;
}

// Takes canvas coordinates, which must lie inside the window since nothing is checked here. For a
// window at (-2, -1) that is 5 wide, the point (0, 1) maps to 2 * 5 + 2 = 12.
float plane_at(const std::vector<float>& plane, Rect window, int x, int y) {
    return plane[static_cast<std::size_t>(y - window.y) * window.width + (x - window.x)];
}

// The plane's sample rule written out per pixel: the reference the row
// spans must reproduce bit for bit.
float reference_sample(const Layer& layer, int x, int y, std::optional<Rect> mask_bounds) {
    float v = 1.0f;
    if (const LayerVectorMask* vm = layer.vector_mask(); vm && !vm->disabled) {
        const float d = vm->density / 255.0f;
        // Without a raster sample, an empty path that is not inverted hides nothing; any other
        // path counts as fully hidden.
        const float base = (vm->path.empty() && !vm->inverted) ? 1.0f : 0.0f;
        // Density blends towards 1, so a low density weakens the mask. At density 51, d is 0.2 and
        // a base of 0 still leaves 0.8.
        v = (1.0f - d) + d * base;
        const Rect rb = vm->raster_bounds;
        if (!rb.empty() && !vm->raster.empty() && vm->raster.format() == PixelFormat::gray8()) {
            const int lx = x - rb.x;
            const int ly = y - rb.y;
            // The raster may be narrower than its bounds, so the smaller extent is the limit.
            // Positions beyond it keep the base value computed above.
            if (lx >= 0 && ly >= 0 && lx < std::min(rb.width, vm->raster.width()) &&
                ly < std::min(rb.height, vm->raster.height())) {
                v = (1.0f - d) + d * static_cast<float>(*vm->raster.pixel(lx, ly)) / 255.0f;
            }
        }
    }
    const auto& mask = layer.mask();
    if (!mask || mask->disabled) {
        return v;
    }
    // The override replaces the whole rectangle, size as well as origin.
    const Rect bounds = mask_bounds.value_or(mask->bounds);
    // A feathered mask replaces the stored pixels and brings its own offset and size, so the
    // bounds then supply just the origin. The raster reference below may point into this object,
    // which therefore has to stay alive until the end of the function.
    const auto feathered = feathered_layer_mask(layer);
    const PixelBuffer& raster = feathered ? feathered->pixels : mask->pixels;
    const int ox = bounds.x + (feathered ? feathered->offset_x : 0);
    const int oy = bounds.y + (feathered ? feathered->offset_y : 0);
    const int rw = feathered ? raster.width() : bounds.width;
    const int rh = feathered ? raster.height() : bounds.height;
    const float big_d = mask->density / 255.0f;
    const float g = mask->default_color;
    const int lx = x - ox;
    const int ly = y - oy;
    const bool inside = lx >= 0 && ly >= 0 && lx < std::min(rw, raster.width()) && ly < std::min(rh, raster.height());
    const bool usable = !raster.empty() && raster.format().channel_count == 1;
    // Deeper samples go through coverage_at, whose result is used as a fraction without dividing
    // by 255, unlike the 8-bit branch.
    if (inside && usable && raster.format().depth != BitDepth::u8) {
        const float q = coverage_at(raster, lx, ly);
        return mask->density == 255 ? v * q : v * (q * big_d + (1.0f - big_d));
    }
    if (inside && usable) {
        const float q = *raster.pixel(lx, ly);
        // The order of operations matters because the caller compares bits. q * v / 255 and v * (q
        // / 255) are equal on paper but can round differently, so full density has its own
        // expression instead of using the blend with big_d = 1.
        return mask->density == 255 ? q * v / 255.0f : v * (q / 255.0f * big_d + (1.0f - big_d));
    }
    // Positions outside the raster, and masks with an unusable raster, take the default colour,
    // blended by density in the same way.
    return mask->density == 255 ? v * g / 255.0f : v * ((1.0f - big_d) + big_d * g / 255.0f);
}

TEST(MaskCoverageTest, SimpleMaskTable) {
    struct Case {
        const char* name;
        Layer layer;
        // An empty value means the mask's own bounds apply.
        std::optional<Rect> mask_bounds;
        // (x, y, expected) in the window (0, 0, 20, 20)
        std::vector<std::array<float, 3>> samples;
    };
    std::vector<Case> cases;
    cases.push_back({"no masks", plain_layer(), std::nullopt, {{0, 0, 1.0f}, {19, 19, 1.0f}}});
    {
        Layer l = plain_layer();
        l.set_vector_mask(vector_mask({}, {}, {}, 255));
        cases.push_back({"empty path", l, std::nullopt, {{0, 0, 1.0f}, {10, 10, 1.0f}}});
        l.set_vector_mask(vector_mask({}, {}, {}, 200, true));
        // With an inverted empty path the base is 0, leaving 1 - 200/255, about 0.216, across the
        // window.
        cases.push_back({"empty path inverted", l, std::nullopt, {{3, 3, 1.0f - 200.0f / 255.0f}}});
    }
    {
        Layer l = plain_layer();
        PixelBuffer raster(10, 10, PixelFormat::gray8());
        raster.clear(255);
        l.set_vector_mask(vector_mask(triangle(), {15, 15, 10, 10}, raster, 255));
        // The raster covers 15 to 24 on both axes while the window stops at 19, so the copied span
        // has to be clipped. (14, 14) lies just before it and gets the base of 0.
        cases.push_back({"raster partly outside", l, std::nullopt, {{14, 14, 0.0f}, {15, 15, 1.0f}, {19, 19, 1.0f}}});
        l.set_vector_mask(vector_mask(triangle(), {15, 15, 10, 10}, raster, 51));
        cases.push_back({"raster at low density", l, std::nullopt, {{0, 0, 1.0f - 0.2f}, {16, 16, 1.0f}}});
    }
    {
        Layer l = plain_layer();
        PixelBuffer pixels(10, 10, PixelFormat::gray8());
        pixels.clear(128);
        l.set_mask(pixel_mask({5, 5, 10, 10}, pixels, 0, 255));
        // The right edge is exclusive: bounds starting at 5 with width 10 end at column 14, so x =
        // 15 already takes the default colour 0.
        cases.push_back({"pixel mask", l, std::nullopt, {{4, 4, 0.0f}, {5, 5, 128.0f / 255.0f}, {15, 14, 0.0f}}});
        // (12, 12) is inside the mask's own bounds but outside the override, so its 0 shows that
        // the override wins.
        cases.push_back({"moved by the override", l, Rect{0, 0, 10, 10}, {{0, 0, 128.0f / 255.0f}, {12, 12, 0.0f}}});
        l.set_mask(pixel_mask({5, 5, 10, 10}, pixels, 0, 128));
        const float d = 128.0f / 255.0f;
        // Here d is about 0.502. Outside, 1 - d is about 0.498; inside, 0.502 * 0.502 + 0.498 is
        // about 0.75.
        cases.push_back({"pixel mask at density 128", l, std::nullopt,
                         {{0, 0, 1.0f - d}, {6, 6, 1.0f * (128.0f / 255.0f * d + (1.0f - d))}}});
        l.set_mask(pixel_mask({5, 5, 10, 10}, pixels, 0, 0));
        cases.push_back({"density 0", l, std::nullopt, {{0, 0, 1.0f}, {6, 6, 1.0f}}});
    }
    {
        Layer l = plain_layer();
        LayerMask m = pixel_mask({5, 5, 10, 10}, PixelBuffer(10, 10, PixelFormat::gray8()), 0, 255);
        m.disabled = true;
        l.set_mask(m);
        l.set_vector_mask(vector_mask({}, {}, {}, 255, true));
        cases.push_back({"disabled pixel mask under a vector mask", l, std::nullopt, {{0, 0, 0.0f}, {6, 6, 0.0f}}});
    }
    const Rect window{0, 0, 20, 20};
    for (const Case& c : cases) {
        const std::vector<float> plane = build_mask_coverage_plane(c.layer, window, c.mask_bounds);
        ASSERT_EQ(plane.size(), 400u) << c.name;
        for (const auto& s : c.samples) {
            EXPECT_FLOAT_EQ(plane_at(plane, window, static_cast<int>(s[0]), static_cast<int>(s[1])), s[2])
                << c.name << " at " << s[0] << "," << s[1];
        }
    }
}

TEST(MaskCoverageTest, DeepMaskMatchesEightBitScaled) {
    PixelBuffer bytes = gray8_ramp(9, 7, 3);
    PixelBuffer words(9, 7, {ColorMode::gray, BitDepth::u16, 1});
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Multiplying by 257 maps 0..255 exactly onto 0..65535 (255 * 257 = 65535), so both
            // depths stand for the same fraction and may differ by float rounding alone.
            const std::uint16_t v = static_cast<std::uint16_t>(*bytes.pixel(x, y) * 257);
            std::memcpy(words.pixel(x, y), &v, 2);
        }
    }
    Layer eight = plain_layer();
    eight.set_mask(pixel_mask({2, 3, 9, 7}, bytes, 255, 255));
    Layer sixteen = plain_layer();
    sixteen.set_mask(pixel_mask({2, 3, 9, 7}, words, 255, 255));
    const Rect window{0, 0, 14, 12};
    const auto a = build_mask_coverage_plane(eight, window, std::nullopt);
    const auto b = build_mask_coverage_plane(sixteen, window, std::nullopt);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
    }
}

TEST(MaskCoverageTest, EmptyAndNegativeWindows) {
    Layer layer = plain_layer();
    // A zero-width window is valid and yields an empty plane, whereas a negative size must throw.
    EXPECT_TRUE(build_mask_coverage_plane(layer, {3, 3, 0, 5}, std::nullopt).empty());
    EXPECT_THROW((void)build_mask_coverage_plane(layer, {0, 0, -2, 5}, std::nullopt), std::length_error);
}

// Random masks over windows that straddle the rasters: the row spans give
// the reference rule bit for bit and agree with the per-pixel samplers.
TEST(MaskCoverageTest, RowSpansMatchThePerPixelRule) {
    // The fixed seed repeats the same sequence of draws on each run. Adding, removing or
    // reordering a pick call changes the trials that follow it.
    std::mt19937 random(20261221);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 300; ++trial) {
        Layer layer = plain_layer();
        if (pick(0, 3) != 0) {
            const int w = pick(1, 17);
            const int h = pick(1, 9);
            // Half the rasters are one column narrower than their bounds, which exercises the
            // smaller-extent limit. A width of 1 can shrink to 0, giving a raster with no pixels.
            LayerVectorMask vm = vector_mask(pick(0, 1) ? triangle() : VectorPath{}, {pick(-8, 12), pick(-8, 12), w, h},
                                             gray8_ramp(w - pick(0, 1), h, trial), static_cast<std::uint8_t>(pick(0, 255)),
                                             pick(0, 1) == 1);
            vm.disabled = pick(0, 5) == 0;
            // Dropping the raster while keeping the bounds forces the fallback to the base value.
            if (pick(0, 6) == 0) {
                vm.raster = PixelBuffer();
            }
            layer.set_vector_mask(vm);
        }
        if (pick(0, 3) != 0) {
            const int w = pick(1, 16);
            const int h = pick(1, 8);
            PixelBuffer pixels = gray8_ramp(w, h, trial * 7);
            if (pick(0, 4) == 0) {
                PixelBuffer deep(w, h, {ColorMode::gray, BitDepth::u16, 1});
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const auto v = static_cast<std::uint16_t>(pick(0, 65535));
                        std::memcpy(deep.pixel(x, y), &v, 2);
                    }
                }
                pixels = deep;
            }
            // Density is forced to 255 in a third of the draws, since a uniform pick alone would
            // rarely reach the separate full-density expression.
            LayerMask mask = pixel_mask({pick(-6, 12), pick(-6, 12), w, h}, pixels,
                                        static_cast<std::uint8_t>(pick(0, 1) * 255),
                                        static_cast<std::uint8_t>(pick(0, 2) == 0 ? 255 : pick(0, 255)));
            mask.disabled = pick(0, 5) == 0;
            if (pick(0, 3) == 0) {
                // Feather ranges from 0.1 to 3.0.
                mask.feather = pick(1, 30) / 10.0;
            }
            layer.set_mask(mask);
        }
        std::optional<Rect> mask_bounds;
        if (layer.mask() && pick(0, 3) == 0) {
            // The size is drawn independently of the raster, so the override may be larger or
            // smaller than the pixels it places.
            mask_bounds = Rect{pick(-5, 5), pick(-5, 5), pick(1, 20), pick(1, 20)};
        }
        const Rect window{pick(-10, 10), pick(-10, 10), pick(1, 30), pick(1, 17)};
        const std::vector<float> plane = build_mask_coverage_plane(layer, window, mask_bounds);
        ASSERT_EQ(plane.size(), static_cast<std::size_t>(window.width) * window.height);
        for (int y = window.y; y < window.y + window.height; ++y) {
            for (int x = window.x; x < window.x + window.width; ++x) {
                const float got = plane_at(plane, window, x, y);
                const float want = reference_sample(layer, x, y, mask_bounds);
                // Comparing bytes catches a difference in the last bit, which a tolerance would
                // let through; even 0.0 and -0.0 count as different.
                ASSERT_EQ(std::memcmp(&got, &want, sizeof(float)), 0)
                    << "trial " << trial << " at " << x << "," << y << ": " << got << " vs " << want;
                // The sampler is held to a small tolerance rather than to identical bits. It needs
                // the same override as the plane, otherwise the two would place the mask
                // differently.
                const float sampled = mask_bounds ? layer_mask_alpha_at(layer, x, y, *mask_bounds)
                                                  : layer_mask_alpha_at(layer, x, y);
                ASSERT_NEAR(got, sampled, 2e-6f) << "trial " << trial << " at " << x << "," << y;
            }
        }
    }
}

TEST(MaskCoverageTest, EnabledMasks) {
    EXPECT_FALSE(layer_has_enabled_masks(plain_layer()));
    Layer layer = plain_layer();
    LayerMask mask = pixel_mask({0, 0, 2, 2}, PixelBuffer(2, 2, PixelFormat::gray8()), 255, 255);
    mask.disabled = true;
    layer.set_mask(mask);
    EXPECT_FALSE(layer_has_enabled_masks(layer));
    // A vector mask with no raster and empty bounds still counts as enabled, even beside a
    // disabled pixel mask.
    layer.set_vector_mask(vector_mask(triangle(), {}, {}, 255));
    EXPECT_TRUE(layer_has_enabled_masks(layer));
    mask.disabled = false;
    // Removing the vector mask first means the final true result can come from the re-enabled
    // pixel mask alone.
    layer.clear_vector_mask();
    layer.set_mask(mask);
    EXPECT_TRUE(layer_has_enabled_masks(layer));
}

}  // namespace
}  // namespace velmor::render_detail
