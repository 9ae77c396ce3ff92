/*
 * Checks both ends of text detection, again without a model. detector_input() scales a picture
 * down to a largest side, pads it to multiples of 32 and writes three normalised planes.
 * detected_text() takes a map of scores, gathers connected pixels into regions, drops weak or tiny
 * ones and returns a tight quad for the line and a wider one for the crop, both in image
 * coordinates. The tests draw such maps by hand with Map, so the expected corners can be worked
 * out on paper.
 */
#include "ocr/text_detection.h"

#include "ocr/bands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmor::ocr {
namespace {

// A score map stored row by row, with 0 as the background. detect() passes the stored width and
// height along with the values, so the three must not be changed apart from one another.
struct Map {
    int width;
    int height;
    std::vector<float> values;
    Map(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0.0F) {}
    // The end column and row are left out: fill(2, 2, 5, 5) sets 3 × 3 = 9 pixels. Nothing is
    // clipped, so the rectangle has to lie within the map.
    void fill(int x0, int y0, int x1, int y1, float value) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                values[static_cast<std::size_t>(y) * width + x] = value;
            }
        }
    }
    [[nodiscard]] std::vector<DetectedText> detect(TextDetectSettings settings = {}, double sx = 1.0,
                                                   double sy = 1.0) const {
        return detected_text(values, width, height, sx, sy, settings);
    }
};

// Compares corner by corner, so a quad with the right outline but another starting corner or
// direction fails.
void expect_quad(const Quad& quad, const Quad& expected, const char* what) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i].x, 1e-9) << what << " corner " << i;
        EXPECT_NEAR(quad[i].y, expected[i].y, 1e-9) << what << " corner " << i;
    }
}

TEST(OcrDetectorInput, ScalesAndPads) {
    struct Case {
        int width, height, max_side;
        int scaled_width, scaled_height, padded_width, padded_height;
    };
    // The longer side sets the scale and pictures are never enlarged: 3000 × 1000 shrinks by 1536
    // / 3000 to 1536 × 512, while 33 × 20 stays. Padding then goes up to the next multiple of 32,
    // so 700 becomes 704 and 33 becomes 64. For 1000 × 10 with a limit of 32 the height would be
    // 0.32, and it is held at 1.
    const std::vector<Case> cases = {
        {1536, 700, 1536, 1536, 700, 1536, 704},
        {3000, 1000, 1536, 1536, 512, 1536, 512},
        {1000, 10, 32, 32, 1, 32, 32},
        {33, 20, 1536, 33, 20, 64, 32},
        {64, 64, 32, 32, 32, 32, 32},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes(static_cast<std::size_t>(c.width) * c.height, 0);
        const DetectorInput input =
            detector_input({bytes.data(), c.width, c.height, c.width, PixelLayout::gray8}, c.max_side);
        EXPECT_EQ(input.width, c.scaled_width) << c.width << "x" << c.height;
        EXPECT_EQ(input.height, c.scaled_height) << c.width << "x" << c.height;
        EXPECT_EQ(input.padded_width, c.padded_width) << c.width << "x" << c.height;
        EXPECT_EQ(input.padded_height, c.padded_height) << c.width << "x" << c.height;
        EXPECT_EQ(input.values.size(), 3U * c.padded_width * c.padded_height);
    }
}

TEST(OcrDetectorInput, NormalisesPlanesAndPadsWithWhite) {
    // 33 × 20 of one BGRA colour.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 33 * 20; ++i) {
        bytes.insert(bytes.end(), {0, 128, 255, 255});
    }
    const DetectorInput input = detector_input({bytes.data(), 33, 20, 33 * 4, PixelLayout::bgra8}, 1536);
    const std::size_t plane = 64U * 32U;
    // White is 1 after the division by 255, then each plane has its own mean and deviation: (1 -
    // 0.485) / 0.229 = 2.2489 for plane 0.
    const float white[3] = {(1.0F - 0.485F) / 0.229F, (1.0F - 0.456F) / 0.224F, (1.0F - 0.406F) / 0.225F};
    // The planes follow the byte order of the pixel: 0 for blue, 128 for green and 255 for red.
    const float inside[3] = {(0.0F - 0.485F) / 0.229F, (128.0F / 255.0F - 0.456F) / 0.224F, (1.0F - 0.406F) / 0.225F};
    EXPECT_NEAR(white[0], 2.2489, 1e-4);
    EXPECT_NEAR(white[1], 2.4286, 1e-4);
    EXPECT_NEAR(white[2], 2.64, 1e-4);
    // The indices mark the border of the 33 × 20 picture in a plane of 64 × 32: its first and last
    // pixel, then the first padded column, the first padded row and the very last value.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(input.values[plane * p], inside[p]);
        EXPECT_EQ(input.values[plane * p + 19 * 64 + 32], inside[p]);
        EXPECT_EQ(input.values[plane * p + 33], white[p]);
        EXPECT_EQ(input.values[plane * p + 20 * 64], white[p]);
        EXPECT_EQ(input.values[plane * p + plane - 1], white[p]);
    }
}

TEST(OcrDetectorInput, EveryRowHoldsItsScaledPixels) {
    // Large enough to be written in several bands.
    const int width = 1900;
    const int height = 1300;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Gives fixed but irregular bytes, so a row written to the wrong place or twice shows up
        // as a difference.
        bytes[i] = static_cast<unsigned char>((i * 2654435761U) >> 11);
    }
    const ImageView view{bytes.data(), width, height, width * 3, PixelLayout::rgb8};
    const DetectorInput input = detector_input(view, 1536);
    ASSERT_EQ(input.width, 1536);
    // 1300 × 1536 / 1900 = 1050.95, rounded to 1051. The height is not a multiple of 32, so there
    // are padded rows below it.
    ASSERT_EQ(input.height, 1051);
    // The reference scales all rows in one call, so bands that scale their edge rows differently
    // would not match it.
    const BgraImage scaled = scaled_rows_bgra(view, input.width, input.height, 0, input.height);
    const std::size_t plane = static_cast<std::size_t>(input.padded_width) * input.padded_height;
    const float mean[3] = {0.485F, 0.456F, 0.406F};
    const float deviation[3] = {0.229F, 0.224F, 0.225F};
    for (int y = 0; y < input.height; y += 7) {
        for (int x = 0; x < input.width; x += 13) {
            for (int p = 0; p < 3; ++p) {
                // Byte p of a BGRA pixel belongs to plane p, and the alpha byte is not compared.
                // The values must be equal to the last bit, so the formula below has to keep the
                // order of the float operations.
                const unsigned char byte = scaled.pixels[(static_cast<std::size_t>(y) * input.width + x) * 4 + p];
                ASSERT_EQ(input.values[plane * p + static_cast<std::size_t>(y) * input.padded_width + x],
                          (static_cast<float>(byte) / 255.0F - mean[p]) / deviation[p])
                    << x << "," << y;
            }
        }
    }
}

TEST(OcrDetectorInput, RefusesBadInput) {
    const std::vector<unsigned char> bytes(16, 0);
    // No data, a width of 0, and a largest side of 31, which is less than one padding unit of 32.
    const std::vector<std::pair<ImageView, int>> cases = {
        {ImageView{}, 1536},
        {{bytes.data(), 0, 4, 4, PixelLayout::gray8}, 1536},
        {{bytes.data(), 4, 4, 4, PixelLayout::gray8}, 31},
    };
    for (const auto& [view, side] : cases) {
        try {
            (void)detector_input(view, side);
            ADD_FAILURE();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "text recognition was given an empty or badly sized image");
        }
    }
}

TEST(OcrDetectedText, FiltersRegions) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        float value;
        std::size_t found;
    };
    // A region needs at least 9 pixels and a mean of at least 0.45, with the limit itself
    // included. The run of 20 pixels has enough of them but is only one row high, so it goes too.
    // A NaN fails every comparison and therefore never starts a region.
    const std::vector<Case> cases = {
        {"nothing above the threshold", 2, 2, 12, 12, 0.2F, 0},
        {"eight pixels", 2, 2, 10, 3, 0.9F, 0},
        {"nine pixels of mean 0.45", 2, 2, 5, 5, 0.45F, 1},
        {"nine pixels below the box threshold", 2, 2, 5, 5, 0.44F, 0},
        {"a run one pixel high", 2, 2, 22, 3, 0.9F, 0},
        {"NaN never seeds", 2, 2, 12, 12, std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        Map map(32, 32);
        map.fill(c.x0, c.y0, c.x1, c.y1, c.value);
        const std::vector<DetectedText> found = map.detect();
        EXPECT_EQ(found.size(), c.found) << c.what;
        if (!found.empty()) {
            // 0.45 is the value of the one case that finds something, so the score has to be the
            // plain mean of the region.
            EXPECT_NEAR(found[0].score, 0.45F, 1e-12) << c.what;
        }
    }
}

TEST(OcrDetectedText, AxisAlignedBlockGrowsIntoBothQuads) {
    Map map(64, 32);
    map.fill(10, 5, 50, 15, 0.8F);
    const std::vector<DetectedText> found = map.detect();
    ASSERT_EQ(found.size(), 1U);
    // The crop grows by area × 1.4 / perimeter: 40 × 10 = 400 and 2 × (40 + 10) = 100 give 5.6 on
    // each side. Around the centre (30, 10) that makes x from 4.4 to 55.6 and y from -0.6 to 20.6,
    // so the crop may reach past the edge of the map.
    const double d = 400.0 * 1.4 / 100.0;
    const double half_l = (40.0 + 2 * d) / 2.0;
    const double half_h = (10.0 + 2 * d) / 2.0;
    expect_quad(found[0].crop_quad,
                {Point{30 - half_l, 10 - half_h}, Point{30 + half_l, 10 - half_h}, Point{30 + half_l, 10 + half_h},
                 Point{30 - half_l, 10 + half_h}},
                "crop");
    // The line quad grows by just 2.5 on each side of the block from (10, 5) to (50, 15).
    expect_quad(found[0].line_quad, {Point{7.5, 2.5}, Point{52.5, 2.5}, Point{52.5, 17.5}, Point{7.5, 17.5}}, "line");
    EXPECT_DOUBLE_EQ(found[0].angle, 0.0);
    EXPECT_NEAR(found[0].score, 0.8F, 1e-12);

    // Scales map coordinates into the image's.
    const std::vector<DetectedText> scaled = map.detect({}, 2.0, 3.0);
    // The factors apply to each axis by itself, after the growth: 7.5 × 2 = 15 and 2.5 × 3 = 7.5.
    ASSERT_EQ(scaled.size(), 1U);
    EXPECT_NEAR(scaled[0].line_quad[0].x, 15.0, 1e-9);
    EXPECT_NEAR(scaled[0].line_quad[0].y, 7.5, 1e-9);
}

TEST(OcrDetectedText, TallBlockReadsAlongItsShortSide) {
    Map map(32, 64);
    map.fill(10, 10, 20, 50, 0.8F);
    const std::vector<DetectedText> found = map.detect();
    ASSERT_EQ(found.size(), 1U);
    const double d = 400.0 * 1.4 / 100.0;
    // The edge from corner 0 to corner 1 runs along x across the short side, 21.2 long, and the
    // column is 51.2 high. The angle is 0 and not 90. A quad of that shape, 2.4 times as tall as
    // wide, is one that line_input() turns by itself.
    const Quad& crop = found[0].crop_quad;
    EXPECT_NEAR(crop[1].x - crop[0].x, 10.0 + 2 * d, 1e-9);
    EXPECT_NEAR(crop[1].y - crop[0].y, 0.0, 1e-9);
    EXPECT_NEAR(crop[3].y - crop[0].y, 40.0 + 2 * d, 1e-9);
    EXPECT_NEAR(found[0].angle, 0.0, 1e-9);
}

TEST(OcrDetectedText, SlantedBandGetsItsAngle) {
    // A band rising 1 row every 4 columns: the reading direction points right and up.
    Map map(128, 64);
    for (int x = 10; x < 110; ++x) {
        // The division drops the remainder, so the band climbs in stairs of 4 columns, from row 38
        // at x = 10 to row 13 at x = 109. The angle below is therefore compared within one degree.
        const int top = 40 - x / 4;
        map.fill(x, top, x + 1, top + 6, 0.9F);
    }
    const std::vector<DetectedText> found = map.detect();
    ASSERT_EQ(found.size(), 1U);
    // Rows count downwards, so a line that rises to the right has a negative angle, here about
    // -14.
    EXPECT_NEAR(found[0].angle, -std::atan(0.25) * 180.0 / 3.14159265358979, 1.0);
    EXPECT_LT(found[0].crop_quad[1].y, found[0].crop_quad[0].y);
    EXPECT_GT(found[0].crop_quad[1].x, found[0].crop_quad[0].x);
}

TEST(OcrDetectedText, CandidateLimitStopsTheScan) {
    Map map(64, 32);
    map.fill(2, 2, 12, 8, 0.9F);
    map.fill(30, 2, 40, 8, 0.9F);
    map.fill(2, 20, 12, 28, 0.9F);
    TextDetectSettings settings;
    EXPECT_EQ(map.detect(settings).size(), 3U);
    // The scan starts at the top left, so the block at (2, 2) is the one kept, not its neighbour
    // at x = 30 or the larger one further down.
    settings.max_candidates = 1;
    const std::vector<DetectedText> one = map.detect(settings);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_LT(one[0].line_quad[0].x, 12.0);
    EXPECT_LT(one[0].line_quad[0].y, 8.0);
    settings.max_candidates = 0;
    EXPECT_TRUE(map.detect(settings).empty());
}

TEST(OcrDetectedText, RefusesMapsOfTheWrongSize) {
    // 1023 values are one short of 32 × 32 and fit neither of the other two sizes.
    const std::vector<float> values(32 * 32 - 1, 0.0F);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{32, 32}, {0, 0}, {-1, 5}}) {
        try {
            (void)detected_text(values, w, h, 1.0, 1.0, {});
            ADD_FAILURE();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "text recognition: the detector's output has an unexpected size");
        }
    }
}

}  // namespace
}  // namespace velmor::ocr
