/*
 * Exercises the cutting of an image into overlapping horizontal bands, from the arithmetic to the
 * merged result. plan_bands picks the scaled size and the rows of the bands, scaled_rows_bgra
 * renders a run of scaled rows as BGRA pixels, and recognize_in_bands hands the bands to a
 * callback as tiles and merges the lines it returns. The callbacks here take the place of an
 * engine and answer in tile coordinates, so the expected positions show both the shift by the
 * band's top and the undoing of the scale.
 */
#include "ocr/bands.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmor::ocr {
namespace {

TEST(OcrBands, PlansBands) {
    struct Case {
        int width, height, largest;
        int scaled_width, scaled_height, overlap;
        std::vector<std::pair<int, int>> bands;
    };
    // With a limit of 300, 100x1000 fits in width and is cut into bands of 300 rows. The overlap
    // is 37, so the tops advance by 263: 0, 263, 526. The next band would run from 789 to 1089,
    // past the image, so the last one is moved up to 700–1000 and overlaps its neighbour by more.
    // A width over the limit scales both sides: 2000x1001 at 1000 halves to 500.5 rows, rounded to
    // 501, and 1000000x1 keeps one row instead of none. A limit of 0 means no limit.
    const std::vector<Case> cases = {
        {1000, 500, 0, 1000, 500, 0, {{0, 500}}},
        {1000, 500, 2000, 1000, 500, 0, {{0, 500}}},
        {2000, 1001, 1000, 1000, 501, 0, {{0, 501}}},
        {100, 1000, 300, 100, 1000, 37, {{0, 300}, {263, 563}, {526, 826}, {700, 1000}}},
        {100, 100, 40, 40, 40, 0, {{0, 40}}},
        {10, 100, 40, 10, 100, 16, {{0, 40}, {24, 64}, {48, 88}, {60, 100}}},
        {3, 10, 2, 2, 7, 1, {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}}},
        {1000000, 1, 10, 10, 1, 0, {{0, 1}}},
    };
    for (const Case& c : cases) {
        const BandPlan plan = plan_bands(c.width, c.height, c.largest);
        EXPECT_EQ(plan.width, c.scaled_width) << c.width << "x" << c.height << "/" << c.largest;
        EXPECT_EQ(plan.height, c.scaled_height) << c.width << "x" << c.height << "/" << c.largest;
        EXPECT_EQ(plan.overlap, c.overlap) << c.width << "x" << c.height << "/" << c.largest;
        std::vector<std::pair<int, int>> bands;
        for (const Band& band : plan.bands) {
            bands.emplace_back(band.top, band.bottom);
        }
        EXPECT_EQ(bands, c.bands) << c.width << "x" << c.height << "/" << c.largest;
    }
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {-1, 5}}) {
        try {
            (void)plan_bands(w, h, 100);
            // Reached only when plan_bands returns normally; without it a missing exception would
            // let the case pass.
            ADD_FAILURE();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "text recognition was given an empty image");
        }
    }
}

TEST(OcrBands, ScalesByAreaAverageOverWhite) {
    const unsigned char gray[] = {0, 0, 255};
    // The one output pixel covers all three source pixels: (0 + 0 + 255) / 3 = 85 in each colour,
    // with alpha 255.
    BgraImage out = scaled_rows_bgra({gray, 3, 1, 3, PixelLayout::gray8}, 1, 1, 0, 1);
    EXPECT_EQ(out.pixels, (std::vector<unsigned char>{85, 85, 85, 255}));

    // Transparent of any colour is white; half-transparent black is 127.
    const unsigned char rgba[] = {10, 200, 30, 0, 0, 0, 0, 128, 255, 0, 0, 255};
    out = scaled_rows_bgra({rgba, 3, 1, 12, PixelLayout::rgba8}, 3, 1, 0, 1);
    EXPECT_EQ(out.pixels, (std::vector<unsigned char>{255, 255, 255, 255, 127, 127, 127, 255, 0, 0, 255, 255}));
    // The same bytes read as BGRA: the third pixel, 255 0 0 255, is now blue and comes through
    // unchanged because the output is BGRA too.
    out = scaled_rows_bgra({rgba, 3, 1, 12, PixelLayout::bgra8}, 3, 1, 0, 1);
    EXPECT_EQ(std::vector<unsigned char>(out.pixels.begin() + 8, out.pixels.end()),
              (std::vector<unsigned char>{255, 0, 0, 255}));
    // One column of two rows averaged into one pixel: red (1 + 9) / 2 = 5, green 5.5 rounded to 6,
    // blue 6, written blue first.
    const unsigned char rgb[] = {1, 2, 3, 9, 9, 9};
    out = scaled_rows_bgra({rgb, 1, 2, 3, PixelLayout::rgb8}, 1, 1, 0, 1);
    EXPECT_EQ(out.pixels, (std::vector<unsigned char>{6, 6, 5, 255}));
}

TEST(OcrBands, RefusesBadSizes) {
    const std::vector<unsigned char> bytes(100, 0);
    const ImageView view{bytes.data(), 10, 10, 10, PixelLayout::gray8};
    struct Case {
        ImageView view;
        int w, h, first, count;
    };
    // A scaled side may not exceed the source side or be zero, and the run of rows must be
    // non-empty and inside the scaled height: rows 5+6 end at 11 of 10, and first row 10 is
    // already past the end.
    const std::vector<Case> cases = {
        {ImageView{}, 1, 1, 0, 1}, {view, 11, 10, 0, 1}, {view, 10, 11, 0, 1}, {view, 0, 10, 0, 1},
        {view, 10, 10, 10, 1},     {view, 10, 10, 5, 6}, {view, 10, 10, 0, 0}, {view, 10, 10, -1, 1},
    };
    for (const Case& c : cases) {
        try {
            (void)scaled_rows_bgra(c.view, c.w, c.h, c.first, c.count);
            ADD_FAILURE() << c.w << "x" << c.h << " " << c.first << "+" << c.count;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "text recognition was given an empty or badly sized image");
        }
    }
    try {
        (void)recognize_in_bands(
            ImageView{}, 0, [](const Tile&) { return Result{}; }, nullptr);
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "text recognition was given an empty image");
    }
}

TEST(OcrBands, RowRunsEqualTheWholeScaledImage) {
    // Large enough to be split over the worker bands; each single row is scaled alone.
    const int width = 1201;
    const int height = 917;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 4);
    // Neighbouring bytes, alpha included, differ strongly, so a row averaged from the wrong source
    // rows would not match by chance.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>((i * 2654435761U) >> 13);
    }
    const ImageView view{bytes.data(), width, height, static_cast<std::int64_t>(width) * 4, PixelLayout::rgba8};
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1201, 917}, {601, 301}, {17, 7}}) {
        const BgraImage whole = scaled_rows_bgra(view, w, h, 0, h);
        // The step samples about 13 rows. For h = 7 the division gives 0, and the minimum of 1
        // keeps the loop moving.
        for (int row = 0; row < h; row += std::max(1, h / 13)) {
            const BgraImage one = scaled_rows_bgra(view, w, h, row, 1);
            ASSERT_EQ(std::memcmp(one.pixels.data(), whole.pixels.data() + static_cast<std::size_t>(row) * w * 4,
                                  static_cast<std::size_t>(w) * 4),
                      0)
                << w << "x" << h << " row " << row;
        }
    }
}

TEST(OcrBands, KeepsEachLineFromTheBandOwningItsCentre) {
    const std::vector<unsigned char> bytes(100 * 1000, 255);
    const ImageView view{bytes.data(), 100, 1000, 100, PixelLayout::gray8};
    // Band 0 is rows 0–300 and band 1 263–563: their middle is row 281.5.
    std::vector<int> tops;
    const auto band = [&](const Tile& tile) {
        tops.push_back(tile.top);
        Result result;
        // Only band 1 reports an angle, so the merged result has to take it from a band other than
        // the first.
        if (tile.index == 1) {
            result.angle = 3.0;
        }
        // All three lines fit in both bands: the one centred on 281.5 starts at 276.5 in band 0
        // and at 13.5 in band 1. Each is therefore reported twice, and the merge must keep one.
        // The text records the centre and the reporting band, which shows whose copy survived. A
        // centre exactly on the middle row goes to the lower band.
        for (const double centre : {270.0, 281.5, 290.0}) {
            const double y = centre - 5.0 - tile.top;
            if (y >= 0.0 && y + 10.0 <= tile.image.height) {
                Line line;
                line.text = std::to_string(static_cast<int>(centre * 10)) + "@" + std::to_string(tile.index);
                line.quad = quad_from_box({1, y, 10, 10});
                line.box = box_from_quad(line.quad);
                line.words.push_back({"w", line.box, line.quad});
                result.lines.push_back(line);
            }
        }
        return result;
    };
    const Result result = recognize_in_bands(view, 300, band, nullptr);
    EXPECT_EQ(tops, (std::vector<int>{0, 263, 526, 700}));
    std::vector<std::string> texts;
    for (const Line& line : result.lines) {
        texts.push_back(line.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"2700@0", "2815@1", "2900@1"}));
    EXPECT_DOUBLE_EQ(result.lines[1].box.y, 276.5);
    EXPECT_DOUBLE_EQ(result.lines[1].words[0].quad[2].y, 286.5);
    EXPECT_EQ(result.angle, 3.0);
}

TEST(OcrBands, MapsScaledTilesBackAndChecksCancelBeforeEachBand) {
    const std::vector<unsigned char> bytes(400 * 2000, 255);
    const ImageView view{bytes.data(), 400, 2000, 400, PixelLayout::gray8};
    Cancel cancel;
    int seen = 0;
    const auto band = [&](const Tile& tile) {
        EXPECT_EQ(tile.scaled_width, 200);
        EXPECT_EQ(tile.scaled_height, 1000);
        EXPECT_EQ(tile.source_width, 400);
        EXPECT_EQ(tile.image.layout, PixelLayout::bgra8);
        EXPECT_EQ(tile.image.stride, 800);
        ++seen;
        Result result;
        if (tile.index == 0) {
            Line line;
            line.quad = quad_from_box({10, 20, 30, 40});
            result.lines.push_back(line);
        }
        // Set while the second band is still running: that band returns normally, and the flag is
        // noticed before the third, so seen stays at 2.
        if (seen == 2) {
            cancel.requested = true;
        }
        return result;
    };
    // The source is twice the scaled size, so the tile box 10, 20, 30, 40 comes back as 20, 40,
    // 60, 80. Band 0 starts at row 0 and adds no shift.
    const Result all = recognize_in_bands(
        view, 200,
        [&](const Tile& tile) {
            Result result;
            if (tile.index == 0) {
                Line line;
                line.quad = quad_from_box({10, 20, 30, 40});
                line.box = box_from_quad(line.quad);
                result.lines.push_back(line);
            }
            return result;
        },
        nullptr);
    ASSERT_EQ(all.lines.size(), 1U);
    EXPECT_DOUBLE_EQ(all.lines[0].box.x, 20.0);
    EXPECT_DOUBLE_EQ(all.lines[0].box.y, 40.0);
    EXPECT_DOUBLE_EQ(all.lines[0].box.width, 60.0);
    EXPECT_DOUBLE_EQ(all.lines[0].box.height, 80.0);
    EXPECT_THROW((void)recognize_in_bands(view, 200, band, &cancel), RecognitionCancelled);
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace velmor::ocr
