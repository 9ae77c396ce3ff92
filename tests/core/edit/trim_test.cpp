#include "core/edit/trim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace velmor {
namespace {

TEST(TrimBasis, IdsAndParsingAgree) {
    struct Case {
        std::string_view text;
        std::optional<TrimBasis> basis;
    };
    const Case cases[] = {
        {"transparent", TrimBasis::transparent}, {"topLeft", TrimBasis::top_left},
        {"bottomRight", TrimBasis::bottom_right}, {"TopLeft", std::nullopt},
        {" topLeft", std::nullopt},              {"", std::nullopt},
        {"bottomright", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_trim_basis(c.text), c.basis) << c.text;
        if (c.basis) {
            EXPECT_EQ(trim_basis_id(*c.basis), c.text);
        }
    }
    EXPECT_EQ(trim_basis_id(static_cast<TrimBasis>(7)), "transparent");
    EXPECT_EQ(trim_basis_id(static_cast<TrimBasis>(-1)), "transparent");
}

PixelBuffer filled(PixelFormat format, int width, int height) {
    PixelBuffer pixels(width, height, format);
    std::memset(pixels.data().data(), 0xff, pixels.data().size());
    return pixels;
}

TEST(TrimTransparency, OnlyAlphaBelowFullCounts) {
    EXPECT_FALSE(trim_composite_has_transparency(PixelBuffer()));
    PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    EXPECT_FALSE(trim_composite_has_transparency(rgb)) << "three channels have no transparency";
    EXPECT_FALSE(trim_composite_has_transparency(PixelBuffer(2, 2, PixelFormat::rgbf32())));

    PixelBuffer opaque = filled(PixelFormat::rgba8(), 5, 4);
    EXPECT_FALSE(trim_composite_has_transparency(opaque));
    opaque.row(3)[4 * 4 + 3] = 254;
    EXPECT_TRUE(trim_composite_has_transparency(opaque));

    PixelBuffer deep16 = filled(PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 3, 2);
    EXPECT_FALSE(trim_composite_has_transparency(deep16));
    const std::uint16_t almost = 65534;
    std::memcpy(deep16.row(1).data() + (2 * 4 + 3) * 2, &almost, 2);
    EXPECT_TRUE(trim_composite_has_transparency(deep16));

    PixelBuffer deep32(3, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    const auto set_alpha = [&](float alpha) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                std::memcpy(deep32.row(y).data() + (x * 4 + 3) * 4, &alpha, 4);
            }
        }
    };
    set_alpha(1.0f);
    EXPECT_FALSE(trim_composite_has_transparency(deep32));
    set_alpha(2.5f);
    EXPECT_FALSE(trim_composite_has_transparency(deep32)) << "over-range alpha is opaque";
    set_alpha(0.999f);
    EXPECT_TRUE(trim_composite_has_transparency(deep32));
    set_alpha(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(trim_composite_has_transparency(deep32)) << "a NaN alpha reads as 0";
}

// A light-grey border around one pixel of content, read with each basis and tolerance.
TEST(TrimBounds, BasesAndTolerances) {
    PixelBuffer pixels(6, 5, PixelFormat::rgba8());
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* p = pixels.row(y).data() + x * 4;
            p[0] = 250, p[1] = 250, p[2] = 250, p[3] = 255;
        }
    }
    std::uint8_t* near = pixels.row(1).data() + 1 * 4;
    near[0] = 245;
    std::uint8_t* far = pixels.row(3).data() + 4 * 4;
    far[0] = 239;
    struct Case {
        TrimBasis basis;
        int tolerance;
        std::optional<Rect> kept;
    };
    const Case cases[] = {
        {TrimBasis::top_left, 10, Rect{4, 3, 1, 1}},    {TrimBasis::top_left, 0, Rect{1, 1, 4, 3}},
        {TrimBasis::top_left, -5, Rect{1, 1, 4, 3}},    {TrimBasis::bottom_right, 11, std::nullopt},
        {TrimBasis::top_left, 300, std::nullopt},       {TrimBasis::transparent, 0, Rect{0, 0, 6, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_bounds(pixels, c.basis, TrimSides{}, c.tolerance), c.kept)
            << trim_basis_id(c.basis) << " " << c.tolerance;
    }
    EXPECT_EQ(trim_bounds(pixels, TrimBasis::top_left, TrimSides{false, false, false, false}, 10),
              (Rect{0, 0, 6, 5}));
}

}  // namespace
}  // namespace velmor
