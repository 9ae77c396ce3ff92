// Baking a vector mask into the layer mask: the mask's density, the old
// layer mask's pixels, outside value, density and feather, disabled masks,
// and the kept PSD blocks; the baked layer looks as it did before.

#include "ui/layers/vector_mask_bake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor::ui {
namespace {

// Bakes vector masks into layer masks and compares the gray values with what the two masks gave
// before. A table of small 4×3 cases has exact expected values, worked out by hand from cached
// rasters; a larger 48×48 test renders real paths and samples the layer's alpha before the bake,
// allowing a small rounding difference. The last test covers a disabled vector mask and a layer
// without one, where the layer mask must stay untouched. The helpers build masks from row-by-row
// values, and baked_values() reads the result back in that same order.
constexpr int kWidth = 4;
constexpr int kHeight = 3;

// All three coordinate pairs coincide, so the segments meeting at this anchor are straight.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// Values run row by row and there must be at least width × height of them; at width 4, pixel (1,
// 1) is values[5]. Each is narrowed to 8 bits, so it should lie in 0 to 255.
PixelBuffer gray(int width, int height, const std::vector<int>& values) {
    PixelBuffer pixels(width, height, PixelFormat::gray8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.row(y)[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(values[y * width + x]);
        }
    }
    return pixels;
}

// A vector mask whose cached raster is 100, 255 at (1, 1) and (2, 1).
LayerVectorMask raster_mask(std::uint8_t density) {
    LayerVectorMask mask;
    // The path encloses exactly the two pixels of the raster below. Rendering it would cover both
    // fully, so the 100 in the cached raster shows up in the result only if the bake reads the
    // cache.
    mask.path.subpaths.push_back(PathSubpath{{corner(1, 1), corner(3, 1), corner(3, 2), corner(1, 2)}});
    mask.density = density;
    mask.raster_bounds = Rect{1, 1, 2, 1};
    mask.raster = gray(2, 1, {100, 255});
    return mask;
}

// Gives every pixel within bounds the same value, while outside stands for the rest of the canvas.
// Feather and the disabled flag keep their defaults, and tests that need them set them afterwards.
LayerMask layer_mask(Rect bounds, int value, std::uint8_t outside, std::uint8_t density) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = gray(bounds.width, bounds.height, std::vector<int>(bounds.width * bounds.height, value));
    mask.default_color = outside;
    mask.density = density;
    return mask;
}

// The layer must have a mask, since the optional is dereferenced without a check.
std::vector<int> baked_values(const Layer& layer) {
    std::vector<int> values;
    const PixelBuffer& pixels = layer.mask()->pixels;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            values.push_back(pixels.row(y)[static_cast<std::size_t>(x)]);
        }
    }
    return values;
}

struct BakeCase {
    const char* name;
    LayerVectorMask vector_mask;
    std::optional<LayerMask> mask;
    std::vector<int> expected;  // kWidth × kHeight
};

std::vector<BakeCase> bake_cases() {
    // An all-zero mask would hide the whole layer if it were counted, so the expected values match
    // those of the case with no layer mask.
    LayerMask disabled = layer_mask(Rect{0, 0, 4, 3}, 0, 0, 255);
    disabled.disabled = true;
    LayerMask deep;
    deep.bounds = Rect{0, 0, 4, 3};
    deep.pixels = PixelBuffer(4, 3, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    for (int y = 0; y < 3; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(deep.pixels.row(y).data());
        // 257 is 65535 / 255, so 128 × 257 = 32896 is the exact 16-bit equal of the 8-bit value
        // 128 and the expected result needs no rounding.
        std::fill(row, row + 4, std::uint16_t{128 * 257});
    }
    // Entries 5 and 6 of each expected list are the raster's pixels. At density 128, 100 becomes
    // 127 + 50 = 177 and 255 becomes 127 + 128 = 255. With both densities the two results are
    // multiplied and truncated: in row 1, 127 × 227 / 255 gives 113, 177 × 227 / 255 gives 157,
    // and 255 leaves 227. An empty path that isn't inverted reveals everything, hence 255
    // throughout.
    return {
        {"density 255", raster_mask(255), std::nullopt, {0, 0, 0, 0, 0, 100, 255, 0, 0, 0, 0, 0}},
        // (255 − 128) + floor(v × 128 / 255)
        {"density 128", raster_mask(128), std::nullopt, {127, 127, 127, 127, 127, 177, 255, 127, 127, 127, 127, 127}},
        {"density 0", raster_mask(0), std::nullopt, std::vector<int>(12, 255)},
        // m = 100 inside the mask's columns 2 and 3, its outside value 0 elsewhere.
        {"density 0 under a layer mask", raster_mask(0), layer_mask(Rect{2, 0, 2, 3}, 100, 0, 255),
         {0, 0, 100, 100, 0, 0, 100, 100, 0, 0, 100, 100}},
        // Row 1 of the layer mask: m = floor(200 × 128 / 255) + 127 = 227;
        // elsewhere m = floor(255 × 128 / 255) + 127 = 255.
        {"both densities", raster_mask(128), layer_mask(Rect{0, 1, 4, 1}, 200, 255, 128),
         {127, 127, 127, 127, 113, 157, 227, 113, 127, 127, 127, 127}},
        {"disabled layer mask", raster_mask(255), disabled, {0, 0, 0, 0, 0, 100, 255, 0, 0, 0, 0, 0}},
        {"16-bit layer mask", raster_mask(0), deep, std::vector<int>(12, 128)},
        {"empty path", LayerVectorMask{}, std::nullopt, std::vector<int>(12, 255)},
    };
}

TEST(VectorMaskBake, MasksAndDensitiesMultiplyIntoTheLayerMask) {
    for (const BakeCase& c : bake_cases()) {
        Layer layer(7, "Masked", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
        layer.set_vector_mask(c.vector_mask);
        if (c.mask) {
            layer.set_mask(*c.mask);
        }
        bake_vector_mask(layer, kWidth, kHeight);
        EXPECT_EQ(layer.vector_mask(), nullptr) << c.name;
        // A missing mask ends the test here, because the next line dereferences it.
        ASSERT_TRUE(layer.mask().has_value()) << c.name;
        const LayerMask& baked = *layer.mask();
        EXPECT_EQ(baked.bounds, (Rect{0, 0, kWidth, kHeight})) << c.name;
        EXPECT_EQ(baked.pixels.format(), PixelFormat::gray8()) << c.name;
        // Outside value, density and feather are already worked into the pixels, so the baked mask
        // must carry neutral settings; keeping the old density, for instance, would apply it a
        // second time.
        EXPECT_EQ(baked.default_color, 255) << c.name;
        EXPECT_FALSE(baked.disabled) << c.name;
        EXPECT_EQ(baked.density, 255) << c.name;
        EXPECT_EQ(baked.feather, 0.0) << c.name;
        EXPECT_EQ(baked_values(layer), c.expected) << c.name;
    }
}

// A rendered path (inverted, feathered or not) over a layer mask with or
// without feather: the baked mask shows the layer as both masks did.
TEST(VectorMaskBake, TheBakedLayerLooksAsItDid) {
    constexpr int kSize = 48;
    struct Case {
        bool inverted;
        double vector_feather;
        std::uint8_t density;
        double mask_feather;
        std::uint8_t mask_density;
    };
    const Case cases[] = {
        {false, 0.0, 255, 0.0, 255}, {true, 0.0, 200, 0.0, 255}, {false, 3.0, 255, 0.0, 180},
        {false, 0.0, 255, 4.0, 255}, {true, 2.0, 90, 6.0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inverted << " " << c.vector_feather << " " << int{c.density} << " "
                                        << c.mask_feather << " " << int{c.mask_density});
        Layer layer(7, "Masked", PixelBuffer(kSize, kSize, PixelFormat::rgba8()));
        LayerVectorMask vector_mask;
        // Slanted sides and half-pixel coordinates give edge pixels partial coverage, so the
        // comparison includes values between 0 and 255.
        vector_mask.path.subpaths.push_back(
            PathSubpath{{corner(6.5, 8), corner(40, 8), corner(30.25, 41), corner(6.5, 30)}});
        vector_mask.inverted = c.inverted;
        vector_mask.feather = c.vector_feather;
        vector_mask.density = c.density;
        layer.set_vector_mask(vector_mask);
        // Rendered only after the path, inversion and feather are in place, since the cached
        // raster is made from them.
        update_vector_mask_raster(layer, Rect{0, 0, kSize, kSize});
        // A dark block with a lighter edge, outside value 255.
        LayerMask mask = layer_mask(Rect{16, 12, 20, 24}, 30, 255, c.mask_density);
        for (int y = 0; y < 24; ++y) {
            // Column 0 of the mask is x = 16 on the canvas, because the pixels are addressed
            // relative to the mask's bounds.
            mask.pixels.row(y)[0] = 160;
        }
        mask.feather = c.mask_feather;
        mask.feather_canvas = Rect{0, 0, kSize, kSize};
        layer.set_mask(mask);

        // Copied before the bake and differing from the first layer only in having no layer mask
        // feather.
        Layer unfeathered = layer;
        LayerMask sharp = mask;
        sharp.feather = 0.0;
        unfeathered.set_mask(sharp);

        // Sampled now because the bake replaces both masks. The order is row by row, so index i
        // means the same pixel here and in baked_values().
        std::vector<float> shown;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                shown.push_back(layer_mask_alpha_at(layer, x, y));
            }
        }
        bake_vector_mask(layer, kSize, kSize);
        const std::vector<int> baked = baked_values(layer);
        int worst = 0;
        for (std::size_t i = 0; i < baked.size(); ++i) {
            worst = std::max(worst, static_cast<int>(std::abs(baked[i] - std::lround(shown[i] * 255.0f))));
        }
        // Truncating integer products against the renderer's float products.
        EXPECT_LE(worst, 2);
        bake_vector_mask(unfeathered, kSize, kSize);
        // The two bakes must differ exactly when the layer mask is feathered; a bake that ignored
        // the feather would make them equal.
        EXPECT_EQ(baked != baked_values(unfeathered), c.mask_feather > 0);
    }
}

TEST(VectorMaskBake, ADisabledMaskIsOnlyRemovedWithItsBlocks) {
    // Both states lose the vector mask and its two blocks, \"vsms\" and \"vmsk\", while the other
    // blocks keep their order. Only the live mask may change the layer mask.
    for (const bool disabled : {true, false}) {
        Layer layer(7, "Masked", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
        LayerVectorMask vector_mask = raster_mask(255);
        vector_mask.disabled = disabled;
        layer.set_vector_mask(vector_mask);
        LayerMask old = layer_mask(Rect{1, 0, 2, 2}, 77, 0, 200);
        old.feather = 1.5;
        layer.set_mask(old);
        layer.unknown_psd_blocks() = {UnknownPsdBlock{"vsms", {1}}, UnknownPsdBlock{"lyid", {2}},
                                      UnknownPsdBlock{"vmsk", {3}}, UnknownPsdBlock{"luni", {4}}};
        bake_vector_mask(layer, kWidth, kHeight);
        EXPECT_EQ(layer.vector_mask(), nullptr);
        std::vector<std::string> keys;
        for (const UnknownPsdBlock& block : std::as_const(layer).unknown_psd_blocks()) {
            keys.push_back(block.key);
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"lyid", "luni"}));
        const LayerMask& mask = *layer.mask();
        if (disabled) {
            // The old mask covers just 2×2 pixels with density 200 and feather 1.5, so a bake
            // would show in its size and in both settings.
            EXPECT_EQ(mask.bounds, old.bounds);
            EXPECT_EQ(mask.pixels.const_bytes(), old.pixels.const_bytes());
            EXPECT_EQ(mask.density, 200);
            EXPECT_EQ(mask.feather, 1.5);
        } else {
            EXPECT_EQ(mask.bounds, (Rect{0, 0, kWidth, kHeight}));
        }
    }
    // Without any vector mask the layer mask stays as well.
    Layer plain(8, "Plain", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
    // Here the bake must not create a layer mask, although it does create one when a layer has a
    // vector mask and no layer mask.
    bake_vector_mask(plain, kWidth, kHeight);
    EXPECT_FALSE(plain.mask().has_value());
}

}  // namespace
}  // namespace velmor::ui
