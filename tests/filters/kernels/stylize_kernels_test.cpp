/*
 * Runs the wind, tiles, extrude and lens flare kernels, plus the angle-to-vector helper they sit
 * beside, on small rgba8 images and checks properties of the result rather than stored pictures.
 * The kernels edit the buffer they are given, so a test keeps an untouched copy and compares bytes
 * after the call. Repeated calls with equal arguments have to give equal bytes, which lets one
 * render serve as the map for checking another. Empty buffers go through a counting progress
 * callback that must not be called.
 */
#include "filters/kernels/lens_flare.h"
#include "filters/kernels/stylize_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// Byte i is bits 9 to 16 of i times a large odd constant, so the pattern looks irregular yet is
// the same for equal sizes, and two calls can stand in for a copy. With opaque set, the fourth
// byte of each pixel becomes 255; otherwise alpha varies like the colours.
PixelBuffer patterned(int width, int height, bool opaque = true) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 9);
        if (opaque && i % 4 == 3) {
            bytes[i] = 255;
        }
    }
    return buffer;
}

// Assumes four bytes per pixel and rows without padding: in a 60 wide buffer, (5, 2) starts at
// byte (2 * 60 + 5) * 4 = 500. The bytes are copied out, so the result outlives later changes to
// the buffer. Coordinates aren't checked.
std::vector<std::uint8_t> at(const PixelBuffer& b, int x, int y) {
    const std::uint8_t* p = b.data().data() + (static_cast<std::size_t>(y) * b.width() + x) * 4;
    return {p, p + 4};
}

// The comma expression counts the call and then yields true, so the render is never asked to
// cancel and the count covers the whole run.
int reports_of(const auto& render) {
    int reports = 0;
    const FilterProgress progress{[&](int, int, FilterProgressStage) { return ++reports, true; }};
    render(&progress);
    return reports;
}

TEST(DegreesUnitVector, ExactAtQuarterTurnsAndFromPolynomialsBetween) {
    EXPECT_EQ(degrees_unit_vector(0), std::make_pair(1.0, 0.0));
    EXPECT_EQ(degrees_unit_vector(90), std::make_pair(0.0, 1.0));
    // Negative zero compares equal to zero, so the sign of the second component isn't tested here.
    EXPECT_EQ(degrees_unit_vector(180), std::make_pair(-1.0, -0.0));
    // These three angles differ by full turns, so negative input and input above 360 must both be
    // reduced to the same exact vector.
    for (const int d : {-90, 270, 630}) {
        EXPECT_EQ(degrees_unit_vector(d).first, 0.0) << d;
        EXPECT_EQ(degrees_unit_vector(d).second, -1.0) << d;
    }
    // The two components differ from about the tenth decimal on, and neither is the correctly
    // rounded root of one half. Replacing the polynomials with library sine and cosine would
    // therefore fail this exact comparison and change rendered bytes.
    EXPECT_EQ(degrees_unit_vector(45), std::make_pair(0.7071067810719247, 0.707106782936867));
}

TEST(Wind, StreaksTrailDownwindAndShortLengthsChangeNothing) {
    PixelBuffer empty(0, 5, PixelFormat::rgba8());
    EXPECT_EQ(reports_of([&](const FilterProgress* p) { render_wind(empty, WindMethod::wind, 0, 40, p); }), 0);

    // A white opaque column at x = 5 on transparent rows.
    PixelBuffer column(60, 24, PixelFormat::rgba8());
    for (int y = 0; y < 24; ++y) {
        std::fill_n(column.mutable_bytes().begin() + (y * 60 + 5) * 4, 4, 255);
    }
    PixelBuffer blown = column;
    render_wind(blown, WindMethod::wind, 0, 40, nullptr);
    int streaked = 0;
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(at(blown, 4, y)[3], 0) << y;  // nothing upwind
        EXPECT_EQ(at(blown, 5, y), (std::vector<std::uint8_t>{255, 255, 255, 255})) << y;
        // A row with nothing right beside the column counts as unstreaked, and its remaining
        // pixels aren't checked.
        if (at(blown, 6, y)[3] == 0) {
            continue;
        }
        ++streaked;
        // Stops at 58 because x + 1 has to stay within the 60 pixel row. The trail fades through
        // alpha alone: alpha may not rise with distance, while the colour stays 255 wherever
        // something is visible.
        for (int x = 6; x < 59; ++x) {
            EXPECT_LE(at(blown, x + 1, y)[3], at(blown, x, y)[3]) << x << "," << y;
            if (at(blown, x, y)[3] > 0) {
                EXPECT_EQ(at(blown, x, y)[0], 255) << x << "," << y;
            }
        }
    }
    EXPECT_GT(streaked, 0);
    EXPECT_LT(streaked, 24);  // a third of the lines draws no streak

    // From the right the trail runs the other way; blast reaches further.
    PixelBuffer left = column;
    render_wind(left, WindMethod::wind, 180, 40, nullptr);
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(at(left, 6, y)[3], 0) << y;
    }
    PixelBuffer blast = column;
    // Even at length 10 instead of 40, blast has to reach seven pixels past the column in all 24
    // rows, where wind leaves some rows bare.
    render_wind(blast, WindMethod::blast, 0, 10, nullptr);
    for (int y = 0; y < 24; ++y) {
        EXPECT_GT(at(blast, 12, y)[3], 0) << y;
    }

    // Covers one horizontal direction and the four diagonals. Length 1 must leave the bytes alone;
    // length 30 must change them, and in the same way on both runs, since no seed is passed in.
    for (const int direction : {0, 45, 135, 225, 315}) {
        PixelBuffer still = patterned(21, 17);
        const PixelBuffer before = still;
        render_wind(still, WindMethod::wind, direction, 1, nullptr);
        EXPECT_EQ(still.const_bytes(), before.const_bytes()) << direction;
        PixelBuffer again = patterned(21, 17);
        PixelBuffer once = patterned(21, 17);
        render_wind(again, WindMethod::stagger, direction, 30, nullptr);
        render_wind(once, WindMethod::stagger, direction, 30, nullptr);
        EXPECT_EQ(again.const_bytes(), once.const_bytes()) << direction;
        EXPECT_NE(again.const_bytes(), before.const_bytes()) << direction;
    }
}

TEST(Tiles, OneTileSizeOfOnePixelKeepsTheImageAndGapsTakeTheFill) {
    const PixelBuffer start = patterned(50, 50, false);
    for (const TilesFill fill : {TilesFill::background, TilesFill::foreground, TilesFill::inverse,
                                 TilesFill::unaltered, TilesFill::transparent}) {
        PixelBuffer pixels = start;
        // 99 against a side of 50 pixels is the one-pixel tile case, where no fill may show. The
        // two colours are distinct so that a stray fill would alter bytes.
        render_tiles(pixels, 99, 99, fill, RgbColor{1, 2, 3}, RgbColor{4, 5, 6}, 3, nullptr);
        EXPECT_EQ(pixels.const_bytes(), start.const_bytes());
    }
    // Tiles move whole pixels, so whatever is not a gap must match some source pixel in all four
    // channels. Blending, or shifting one channel, would produce values outside this set.
    std::set<std::vector<std::uint8_t>> source;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            source.insert(at(start, x, y));
        }
    }
    PixelBuffer holes = start;
    render_tiles(holes, 5, 60, TilesFill::transparent, RgbColor{}, RgbColor{}, 8, nullptr);
    int gaps = 0;
    PixelBuffer inverted = start;
    // Everything but the fill equals the previous call, so the gaps fall in the same places and
    // the transparent render tells where to look in this one.
    render_tiles(inverted, 5, 60, TilesFill::inverse, RgbColor{}, RgbColor{}, 8, nullptr);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
            const auto p = at(holes, x, y);
            // The pattern never has two zero bytes in a row, so four zero bytes can only be a gap,
            // not a moved pixel.
            if (p == std::vector<std::uint8_t>{0, 0, 0, 0}) {
                ++gaps;
                const auto o = at(start, x, y);
                const auto q = at(inverted, x, y);
                // A gap shows the inverse of the pixel that was at this very position, with its
                // alpha kept.
                EXPECT_EQ(q, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(255 - o[0]),
                                                        static_cast<std::uint8_t>(255 - o[1]),
                                                        static_cast<std::uint8_t>(255 - o[2]), o[3]}));
            } else {
                EXPECT_TRUE(source.count(p)) << x << "," << y;
            }
        }
    }
    // Without a gap the inverse check above would never have run.
    EXPECT_GT(gaps, 0);
    PixelBuffer empty(4, 0, PixelFormat::rgba8());
    EXPECT_EQ(reports_of([&](const FilterProgress* p) {
                  render_tiles(empty, 5, 10, TilesFill::background, RgbColor{}, RgbColor{}, 1, p);
              }),
              0);
}

TEST(Extrude, FlatBlocksStayInPlaceAndOthersArePushedOut) {
    PixelBuffer clear(40, 30, PixelFormat::rgba8());
    render_extrude(clear, false, 8, 30, false, false, 1, nullptr);
    EXPECT_EQ(clear.const_bytes(), PixelBuffer(40, 30, PixelFormat::rgba8()).const_bytes());

    // Black opaque blocks all have level 0 when heights follow the level.
    PixelBuffer black(40, 30, PixelFormat::rgba8());
    for (std::size_t i = 3; i < black.const_bytes().size(); i += 4) {
        black.mutable_bytes()[i] = 255;
    }
    PixelBuffer pushed = black;
    // Here the heights follow the level, so black blocks get height 0 and the image must come back
    // byte for byte.
    render_extrude(pushed, false, 8, 30, true, false, 1, nullptr);
    EXPECT_EQ(pushed.const_bytes(), black.const_bytes());

    const PixelBuffer start = patterned(40, 30);
    for (const bool pyramids : {false, true}) {
        PixelBuffer a = start;
        PixelBuffer b = start;
        render_extrude(a, pyramids, 8, 30, false, true, 5, nullptr);
        render_extrude(b, pyramids, 8, 30, false, true, 5, nullptr);
        EXPECT_EQ(a.const_bytes(), b.const_bytes());
        EXPECT_NE(a.const_bytes(), start.const_bytes());
        // Pushing blocks outward may not open holes in an opaque image. ASSERT ends the test at
        // the first bad alpha instead of reporting up to 1200 of them.
        for (std::size_t i = 3; i < a.const_bytes().size(); i += 4) {
            ASSERT_EQ(a.const_bytes()[i], 255) << i;
        }
    }
}

TEST(LensFlare, ScreensLightOverThePixels) {
    PixelBuffer empty(0, 3, PixelFormat::rgba8());
    EXPECT_EQ(reports_of([&](const FilterProgress* p) {
                  render_lens_flare(empty, 30, 30, 100, LensFlareStyle::classic, p);
              }),
              0);
    PixelBuffer opaque = patterned(40, 30);
    render_lens_flare(opaque, 30, 30, 100, LensFlareStyle::star, nullptr);
    for (std::size_t i = 3; i < opaque.const_bytes().size(); i += 4) {
        ASSERT_EQ(opaque.const_bytes()[i], 255);
    }
    // At the source of a transparent image the core is full white light.
    PixelBuffer clear(41, 31, PixelFormat::rgba8());
    // Odd sizes have a middle pixel, so 50, 50 puts the source at ((41 - 1) / 2, (31 - 1) / 2) =
    // (20, 15), the pixel read next.
    render_lens_flare(clear, 50, 50, 100, LensFlareStyle::ring, nullptr);
    EXPECT_EQ(at(clear, 20, 15), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // Light adds coverage to transparent pixels: the glow reaches the corner, but only partly
    // covers it.
    EXPECT_GT(at(clear, 0, 0)[3], 0);
    EXPECT_LT(at(clear, 0, 0)[3], 255);

    const auto render = [](int brightness, LensFlareStyle style) {
        PixelBuffer pixels = patterned(40, 30, false);
        render_lens_flare(pixels, 20, 70, brightness, style, nullptr);
        return pixels;
    };
    // Brightness below 10 acts like 10 and brightness above 300 like 300. An unknown style value
    // falls back to classic.
    EXPECT_EQ(render(0, LensFlareStyle::classic).const_bytes(), render(10, LensFlareStyle::classic).const_bytes());
    EXPECT_EQ(render(1000, LensFlareStyle::classic).const_bytes(),
              render(300, LensFlareStyle::classic).const_bytes());
    EXPECT_EQ(render(100, static_cast<LensFlareStyle>(9)).const_bytes(),
              render(100, LensFlareStyle::classic).const_bytes());
    // Shows that the style matters at all; otherwise the fallback check above would pass with the
    // argument ignored.
    EXPECT_NE(render(100, LensFlareStyle::anamorphic).const_bytes(),
              render(100, LensFlareStyle::classic).const_bytes());
}

}  // namespace
}  // namespace velmor
