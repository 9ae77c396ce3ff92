/*
 * Checks the steps that compare a picture of lettering with a rendered candidate. Pixels are
 * turned into ink values from 0 to 1, the box around the ink is resampled to a small normalized
 * grid, and a candidate is scored against that grid, with 0 for identical ink. The pictures are
 * drawn in code, as rectangles or an L shape, so that boxes, grid sizes and scores can be worked
 * out by hand. Inputs without usable ink give an empty result at each stage.
 */
#include "core/fonts/font_match.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace velmor {
namespace {

// An RGBA image of the background with a filled rectangle in the ink colour.
std::vector<std::uint8_t> image(int width, int height, std::array<std::uint8_t, 4> background,
                                std::array<std::uint8_t, 4> ink, int left, int top, int right, int bottom) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The right and bottom edges are exclusive, as in the boxes the tests expect. Equal
            // left and right edges draw no ink at all.
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            const auto& colour = inside ? ink : background;
            std::copy(colour.begin(), colour.end(), bytes.begin() + (static_cast<std::size_t>(y) * width + x) * 4);
        }
    }
    return bytes;
}

FontMatchInk ink_of(const std::vector<std::uint8_t>& bytes, int width, int height) {
    // The last argument is the row stride in bytes, four per pixel with no padding.
    return font_match_ink_from_rgba(bytes.data(), width, height, static_cast<std::uint64_t>(width) * 4);
}

// An "L" of ink, w x h, strokes 2 wide.
FontMatchInk letter_l(int w, int h) {
    // Two empty pixels on each side keep the border free of ink, so the ink box is exactly w x h.
    FontMatchInk ink{w + 4, h + 4, std::vector<float>(static_cast<std::size_t>(w + 4) * (h + 4), 0.0F)};
    for (int y = 2; y < h + 2; ++y) {
        for (int x = 2; x < w + 2; ++x) {
            // The upright covers columns 2 and 3, the foot the last two rows of the letter, h and
            // h + 1.
            if (x < 4 || y >= h) {
                ink.values[static_cast<std::size_t>(y) * ink.width + x] = 1.0F;
            }
        }
    }
    return ink;
}

TEST(FontMatchInk, DarkOnLightAndLightOnDarkGiveTheSameInk) {
    const auto dark = ink_of(image(12, 8, {255, 255, 255, 255}, {0, 0, 0, 255}, 3, 2, 9, 6), 12, 8);
    const auto light = ink_of(image(12, 8, {0, 0, 0, 255}, {255, 255, 255, 255}, 3, 2, 9, 6), 12, 8);
    EXPECT_EQ(dark.values, light.values);
    EXPECT_EQ(dark.values[2 * 12 + 3], 1.0F);
    EXPECT_EQ(dark.values[0], 0.0F);
    const std::optional<FontMatchBox> box = font_match_ink_box(dark, 0.5F);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, (FontMatchBox{3, 2, 9, 6}));
}

TEST(FontMatchInk, ATransparentBorderMeansAlphaAloneAndWeakOrEmptyImagesHaveNoInk) {
    // Red letters on a transparent layer: alpha alone, whatever the colour.
    const auto layer = ink_of(image(10, 6, {255, 0, 0, 0}, {255, 0, 0, 255}, 2, 1, 8, 5), 10, 6);
    EXPECT_EQ(layer.values[1 * 10 + 2], 1.0F);
    EXPECT_EQ(layer.values[0], 0.0F);
    const auto uniform = ink_of(image(6, 6, {40, 40, 40, 255}, {40, 40, 40, 255}, 0, 0, 0, 0), 6, 6);
    EXPECT_FALSE(font_match_ink_box(uniform, 0.5F).has_value());
    // Four grey levels between the rectangle and its surroundings are too few: no ink is found
    // even at a threshold of 0.01, and no target can be prepared.
    const auto faint = ink_of(image(6, 6, {100, 100, 100, 255}, {104, 104, 104, 255}, 2, 2, 4, 4), 6, 6);
    EXPECT_FALSE(font_match_ink_box(faint, 0.01F).has_value());
    EXPECT_FALSE(font_match_prepare_target(faint, {}).has_value());
    // Missing data and a zero width both give an empty ink rather than an error.
    EXPECT_EQ(font_match_ink_from_rgba(nullptr, 4, 4, 16).width, 0);
    const std::vector<std::uint8_t> bytes(64, 255);
    EXPECT_TRUE(font_match_ink_from_rgba(bytes.data(), 0, 4, 0).values.empty());
    // Every pixel of a 2 x 2 image is a border sample.
    const auto tiny = ink_of(image(2, 2, {255, 255, 255, 255}, {0, 0, 0, 255}, 0, 0, 1, 1), 2, 2);
    // Three of the four samples are white, so white is taken as the background and the black pixel
    // becomes the ink.
    EXPECT_EQ(tiny.values, (std::vector<float>{1.0F, 0.0F, 0.0F, 0.0F}));
}

TEST(FontMatchTarget, GridSizesFollowTheBoxAndTheSettings) {
    struct Case {
        int box_width;
        int box_height;
        int grid_rows;
        double blur;
        int rows;
        int columns;
        int margin;
    };
    // Rows are limited by the box height, so 32 becomes 10 for a box 10 high, and they don't fall
    // below 2. Columns keep the proportions: 32 rows for a 20 x 40 box give 32 * 20 / 40 = 16. The
    // margin matches three times the blur, rounded up: 0.5 gives 2.
    for (const Case& c : {Case{40, 10, 32, 1.0, 10, 40, 3}, Case{40, 20, 0, 0.0, 2, 4, 0}, Case{40, 20, 1, 1.0, 2, 4, 3},
                          Case{40, 20, 2, 0.5, 2, 4, 2}, Case{20, 40, 32, 1.0, 32, 16, 3},
                          Case{5, 40, 32, 0.0, 32, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.box_width << "x" << c.box_height << " rows " << c.grid_rows);
        const FontMatchInk ink = letter_l(c.box_width, c.box_height);
        FontMatchSettings settings;
        settings.grid_rows = c.grid_rows;
        settings.blur_sigma = c.blur;
        const std::optional<FontMatchTarget> target = font_match_prepare_target(ink, settings);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->rows, c.rows);
        EXPECT_EQ(target->columns, c.columns);
        EXPECT_EQ(target->margin, c.margin);
        EXPECT_EQ(target->grid.size(),
                  static_cast<std::size_t>(c.columns + 2 * c.margin) * static_cast<std::size_t>(c.rows + 2 * c.margin));
        double sum = 0.0;
        double squares = 0.0;
        for (const double cell : target->grid) {
            sum += cell;
            squares += cell * cell;
        }
        // The grid is shifted to a mean of 0 and scaled to unit length, so overall ink strength
        // drops out of a comparison.
        EXPECT_NEAR(sum, 0.0, 1e-9);
        EXPECT_NEAR(squares, 1.0, 1e-9);
    }
    // A box one pixel high or wide is no target; a very wide one stops at 4096 columns.
    EXPECT_FALSE(font_match_prepare_target(letter_l(30, 1), {}).has_value());
    FontMatchInk line{20000, 3, std::vector<float>(60000, 0.0F)};
    // The full top row makes the box 20000 wide and the dotted third row makes it 3 high. Even at
    // 2 rows the proportions would ask for about 13333 columns, well over the limit.
    for (int x = 0; x < 20000; ++x) {
        line.values[static_cast<std::size_t>(x)] = 1.0F;
        line.values[static_cast<std::size_t>(40000 + x)] = (x % 3 == 0) ? 1.0F : 0.0F;
    }
    FontMatchSettings flat;
    flat.blur_sigma = 0.0;
    const std::optional<FontMatchTarget> wide = font_match_prepare_target(line, flat);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->columns, kFontMatchMaxColumns);
}

TEST(FontMatchScore, TheSameInkScoresZeroAndTwiceTheProportionAddsItsTerm) {
    const FontMatchSettings settings;
    const FontMatchInk target_ink = letter_l(20, 20);
    const std::optional<FontMatchTarget> target = font_match_prepare_target(target_ink, settings);
    ASSERT_TRUE(target.has_value());
    const std::optional<FontMatchScore> same = font_match_score(*target, target_ink, settings);
    ASSERT_TRUE(same.has_value());
    EXPECT_NEAR(same->score, 0.0, 1e-12);
    // Twice as wide: the same shape stretched, so only the proportion term remains.
    FontMatchInk stretched{48, 24, std::vector<float>(48 * 24, 0.0F)};
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Integer division repeats every source column twice, which doubles the width of the
            // ink box from 20 to 40 and leaves its height at 20.
            stretched.values[static_cast<std::size_t>(y) * 48 + x] = target_ink.values[static_cast<std::size_t>(y) * 24 + x / 2];
        }
    }
    const std::optional<FontMatchScore> wide = font_match_score(*target, stretched, settings);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->box.width(), 40);
    // The shape part is 0 here, so the score is the squared logarithm of the proportion ratio 2,
    // times a weight of 2: 2 * 0.6931 * 0.6931 = 0.961.
    EXPECT_NEAR(wide->score, 2.0 * std::log(2.0) * std::log(2.0), 1e-9);
    EXPECT_NEAR(wide->score, 0.961, 5e-4);
    EXPECT_FALSE(font_match_score(*target, FontMatchInk{}, settings).has_value());
}

TEST(FontMatchResample, AreaWeightsKeepTheMean) {
    FontMatchInk ink{3, 1, {0.0F, 1.0F, 0.5F}};
    const std::vector<double> two = font_match_resample(ink, {0, 0, 3, 1}, 2, 1);
    ASSERT_EQ(two.size(), 2u);
    // Three pixels go into two cells, each 1.5 pixels wide. The first covers pixel 0 and half of
    // pixel 1, giving 0.5 / 1.5, and the second the rest, giving 1 / 1.5. Their mean is 0.5, as in
    // the source.
    EXPECT_NEAR(two[0], (0.0 + 0.5 * 1.0) / 1.5, 1e-12);
    EXPECT_NEAR(two[1], (0.5 * 1.0 + 0.5) / 1.5, 1e-12);
    // An empty box still returns the requested number of cells, filled with zeros, while a request
    // for zero columns returns an empty vector.
    EXPECT_EQ(font_match_resample(ink, {0, 0, 0, 1}, 2, 1), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(font_match_resample(ink, {0, 0, 3, 1}, 0, 1).empty());
}

}  // namespace
}  // namespace velmor
