/*
 * Checks how a picture is trimmed to its content: naming the basis, finding transparency in a
 * composite, and computing the rectangle that is kept. The bounds tests build small pictures with
 * a uniform border and a few differing pixels, then compare the returned rectangle with
 * coordinates worked out by hand. A result of nullopt means that nothing differs from the border,
 * which is distinct from keeping the whole picture. Integer and float samples are both covered,
 * because a float picture is compared differently with and without a tolerance.
 */
#include "core/edit/trim.h"

#include "core/model/sample_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace velmor {
namespace {

// Parsing is exact: a different case or a leading space gives nullopt. Where a text does parse,
// its id must return the same text, so the two functions stay inverse to each other.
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
    // Values outside the enumeration fall back to the id of the transparent basis.
    EXPECT_EQ(trim_basis_id(static_cast<TrimBasis>(7)), "transparent");
    EXPECT_EQ(trim_basis_id(static_cast<TrimBasis>(-1)), "transparent");
}

// Setting every byte to 0xff gives full alpha in integer formats, 255 or 65535. In a float buffer
// the same bytes would be NaN, so the f32 case below sets its alpha separately.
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
    // This is the alpha of the last pixel, (4, 3) in a 5 x 4 picture, so a scan that ends early
    // would miss it. One step below 255 is enough to count.
    opaque.row(3)[4 * 4 + 3] = 254;
    EXPECT_TRUE(trim_composite_has_transparency(opaque));

    PixelBuffer deep16 = filled(PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 3, 2);
    EXPECT_FALSE(trim_composite_has_transparency(deep16));
    // 65534 would round to 255 in eight bits, so the check has to look at the full 16-bit sample.
    const std::uint16_t almost = 65534;
    std::memcpy(deep16.row(1).data() + (2 * 4 + 3) * 2, &almost, 2);
    EXPECT_TRUE(trim_composite_has_transparency(deep16));

    PixelBuffer deep32(3, 2, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    // Writes one alpha to all six pixels. A pixel takes 16 bytes and alpha is its fourth float,
    // hence the offset (x * 4 + 3) * 4.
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
    // Pixel (1, 1) differs from the border by 5 in red, and pixel (4, 3) below by 11. A tolerance
    // of 10 therefore keeps the second alone, while 0 keeps the box around both, x 1 to 4 and y 1
    // to 3.
    std::uint8_t* near = pixels.row(1).data() + 1 * 4;
    near[0] = 245;
    std::uint8_t* far = pixels.row(3).data() + 4 * 4;
    far[0] = 239;
    struct Case {
        TrimBasis basis;
        int tolerance;
        std::optional<Rect> kept;
    };
    // A difference equal to the tolerance still counts as border: with 11 nothing is left. A
    // negative tolerance acts like 0, and 300 lies beyond any 8-bit difference.
    const Case cases[] = {
        {TrimBasis::top_left, 10, Rect{4, 3, 1, 1}},    {TrimBasis::top_left, 0, Rect{1, 1, 4, 3}},
        {TrimBasis::top_left, -5, Rect{1, 1, 4, 3}},    {TrimBasis::bottom_right, 11, std::nullopt},
        {TrimBasis::top_left, 300, std::nullopt},       {TrimBasis::transparent, 0, Rect{0, 0, 6, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_bounds(pixels, c.basis, TrimSides{}, c.tolerance), c.kept)
            << trim_basis_id(c.basis) << " " << c.tolerance;
    }
    // With no side enabled the full rectangle stays, although the same basis and tolerance cut it
    // to one pixel above.
    EXPECT_EQ(trim_bounds(pixels, TrimBasis::top_left, TrimSides{false, false, false, false}, 10),
              (Rect{0, 0, 6, 5}));
}

// Needs a buffer with four float channels, since it copies 16 bytes per pixel.
void put_f32(PixelBuffer& pixels, int x, int y, std::array<float, 4> rgba) {
    std::memcpy(pixels.row(y).data() + static_cast<std::size_t>(x) * 16, rgba.data(), 16);
}

// A linear-light border whose dark content differs from it by a few display
// steps but by less than one linear step; the tolerance must see display values.
TEST(TrimBounds, FloatPicturesWithToleranceMatchTheirEightBitConversion) {
    PixelBuffer deep(7, 6, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            put_f32(deep, x, y, {0.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    put_f32(deep, 2, 1, {0.0025f, 0.0f, 0.0f, 1.0f});   // display ≈ 8.2, linear ≈ 0.6
    put_f32(deep, 5, 4, {0.0005f, 0.0f, 0.0f, 1.0f});   // display ≈ 1.6
    put_f32(deep, 6, 5, {0.0f, 0.0f, 0.0f, 1.0f});
    const PixelBuffer eight = convert_pixel_buffer_depth(deep, BitDepth::u8, SampleKind::color);
    // In eight bits the two dark pixels become 8 and 2. Tolerance 1 keeps both, 3 and 5 keep the
    // first, and 12 keeps none, so the loop also compares a nullopt result.
    for (const int tolerance : {1, 3, 5, 12}) {
        const auto deep_kept = trim_bounds(deep, TrimBasis::top_left, TrimSides{}, tolerance);
        EXPECT_EQ(deep_kept, trim_bounds(eight, TrimBasis::top_left, TrimSides{}, tolerance)) << tolerance;
    }
    EXPECT_EQ(trim_bounds(deep, TrimBasis::top_left, TrimSides{}, 3), (Rect{2, 1, 1, 1}));
    EXPECT_EQ(trim_bounds(deep, TrimBasis::top_left, TrimSides{}, 1), (Rect{2, 1, 4, 4}));
}

// With an exact match, stored values count, over-range ones included.
TEST(TrimBounds, FloatPicturesMatchExactlyAsStored) {
    PixelBuffer deep(4, 3, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            put_f32(deep, x, y, {1.0f, 1.0f, 1.0f, 1.0f});
        }
    }
    put_f32(deep, 1, 1, {1.5f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(trim_bounds(deep, TrimBasis::top_left, TrimSides{}, 0), (Rect{1, 1, 1, 1}));
    // With a tolerance of 1 the comparison uses display values, where 1.5 and 1.0 are the same
    // white.
    EXPECT_EQ(trim_bounds(deep, TrimBasis::top_left, TrimSides{}, 1), std::nullopt)
        << "over-range white displays as white";
}

// Pictures without an alpha channel are opaque: the transparent basis keeps
// everything and a colour basis trims by the gray value.
TEST(TrimBounds, PicturesWithoutAlphaTrimByColour) {
    struct Case {
        PixelFormat format;
        std::size_t sample_bytes;
    };
    const Case cases[] = {
        {PixelFormat{ColorMode::gray, BitDepth::u8, 1}, 1},
        {PixelFormat{ColorMode::gray, BitDepth::u16, 1}, 2},
        {PixelFormat::rgb8(), 1},
    };
    for (const Case& c : cases) {
        PixelBuffer pixels(5, 4, c.format);
        std::memset(pixels.data().data(), 0, pixels.data().size());
        // Changes just the first sample of pixel (3, 2), so in the RGB case red alone must be
        // enough to keep it. The 16-bit sample becomes 0x8080, which is 128 on the 8-bit scale,
        // and the tolerance of 200 below covers it in all three formats.
        std::memset(pixels.row(2).data() + 3 * c.format.channel_count * c.sample_bytes, 0x80, c.sample_bytes);
        EXPECT_EQ(trim_bounds(pixels, TrimBasis::top_left, TrimSides{}, 0), (Rect{3, 2, 1, 1}))
            << int(c.format.channel_count) << " channels";
        EXPECT_EQ(trim_bounds(pixels, TrimBasis::bottom_right, TrimSides{}, 200), std::nullopt);
        EXPECT_EQ(trim_bounds(pixels, TrimBasis::transparent, TrimSides{}, 0), (Rect{0, 0, 5, 4}))
            << "a black picture without alpha is not transparent";
    }
}

}  // namespace
}  // namespace velmor
