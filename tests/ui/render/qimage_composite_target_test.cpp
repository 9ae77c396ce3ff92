/*
 * Checks how a target writes colours, rows, adjustments and whole images into a QImage that the
 * caller owns. The tests wrap a small image with known bytes, call the target in its own
 * coordinates, which an origin maps to image pixels, and then read the bytes straight from the
 * image. Expected values come from worked arithmetic, from the shared blend functions, or from the
 * one-pixel calls, which serve as the reference for the row calls. Images with and without alpha
 * follow different rules, so many tests cover one of the two formats or loop over both.
 */
#include "ui/render/qimage_composite_target.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"

namespace velmor::ui {
namespace {

// Deterministic bytes.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint32_t seed) {
    // The same count and seed give the same bytes on every platform, because unsigned arithmetic
    // wraps in a defined way.
    std::vector<std::uint8_t> out(n);
    // The multiplication spreads neighbouring seeds apart, which noise_image needs, as it counts
    // the seed up by one per row.
    std::uint32_t s = seed * 2654435761u + 7;
    for (std::uint8_t& b : out) {
        s = s * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return out;
}

// Each row gets a seed of its own, so a write into the wrong row shows up as a difference.
QImage noise_image(int w, int h, bool alpha, std::uint32_t seed) {
    QImage image(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bpp = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const auto bytes = noise_bytes(static_cast<std::size_t>(w * bpp), seed + static_cast<std::uint32_t>(y));
        // Rows are written one at a time because a QImage pads each to a multiple of 4 bytes: 67
        // RGB pixels take 201 bytes of 204.
        std::copy(bytes.begin(), bytes.end(), image.scanLine(y));
    }
    return image;
}

// Compares only the bytes that hold pixels. Row padding has no defined content, so comparing it
// could fail for equal pictures. Size and format have to agree first, as the row length is taken
// from the first image alone.
bool same_bytes(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const int row = a.width() * (a.format() == QImage::Format_RGBA8888 ? 4 : 3);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(row)) != 0) {
            return false;
        }
    }
    return true;
}

// For RGBA8888 images only, since the step is fixed at 4 bytes. Here x and y count from the
// image's corner, not from the target's origin.
std::array<std::uint8_t, 4> rgba_at(const QImage& image, int x, int y) {
    const std::uint8_t* p = image.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Works for both formats and leaves out the alpha.
std::array<std::uint8_t, 3> rgb_at(const QImage& image, int x, int y) {
    const std::uint8_t* p = image.constScanLine(y) + x * (image.format() == QImage::Format_RGBA8888 ? 4 : 3);
    return {p[0], p[1], p[2]};
}

// One table per channel, indexed by the old byte value. The tables start at zero, so an adjustment
// with an unfilled one would turn a pixel black, which the next test would notice.
struct TestLut {
    std::array<std::uint8_t, 256> red{};
    std::array<std::uint8_t, 256> green{};
    std::array<std::uint8_t, 256> blue{};
};

TEST(QImageCompositeTarget, OperationsOutsideTheImageChangeNothing) {
    for (const bool alpha : {false, true}) {
        QImage image = noise_image(4, 3, alpha, 1);
        // A deep copy, so writes to the image cannot reach it.
        const QImage before = image.copy();
        // With this origin the 4 × 3 image covers x from 10 to 13 and y from 20 to 22.
        QImageCompositeTarget target(&image, alpha ? 1 : 0, 10, 20);
        TestLut lut;
        const std::uint8_t source[4] = {9, 9, 9, 255};
        // One step past the left, top, right and bottom edges, then two points that are outside in
        // both directions.
        const std::array<std::array<int, 2>, 6> outside{{{9, 20}, {10, 19}, {14, 20}, {10, 23}, {-5, -5}, {14, 23}}};
        for (const auto& [x, y] : outside) {
            // An alpha of 0 is how sampling answers for a point outside.
            EXPECT_EQ(target.sample_color(x, y).alpha, 0.0f);
            target.store_color(x, y, {1, 2, 3}, 1.0f);
            target.composite_color(x, y, {1, 2, 3}, 1.0f, BlendMode::normal);
            target.composite_special_fill_color(x, y, {1, 2, 3}, 1.0f, 0.5f, 1.0f, BlendMode::color_dodge);
            target.adjust_color(x, y, lut, 1.0f);
            target.composite_blended_row(x, y, source, nullptr, 1, 4, 1.0f, BlendMode::normal);
            target.composite_source_row(x, y, source, 1, 4, 1.0f);
        }
        EXPECT_TRUE(same_bytes(image, before));
        // The origin itself has to map to the first pixel, which shows that the calls above failed
        // for their position and not in general.
        const auto inside = target.sample_color(10, 20);
        EXPECT_EQ(inside.color.r, image.constScanLine(0)[0]);
        // An image without an alpha channel samples as opaque.
        EXPECT_EQ(inside.alpha, alpha ? image.constScanLine(0)[3] / 255.0f : 1.0f);
    }
}

TEST(QImageCompositeTarget, RowsStartingLeftOfTheImageSkipTheirHead) {
    QImage image(3, 1, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QImageCompositeTarget target(&image, 1, 0, 0);
    std::vector<std::uint8_t> source;
    std::vector<float> coverage;
    for (int i = 0; i < 6; ++i) {
        source.insert(source.end(), {static_cast<std::uint8_t>(10 * (i + 1)), 0, 0, 255});
        // Only the sixth entry is a half, so reading the coverage from a wrong place would give
        // alpha 255 instead of 128.
        coverage.push_back(i == 5 ? 0.5f : 1.0f);
    }
    // Five pixels from x = -5 end at x = -1, just short of the image, so nothing may be drawn.
    target.composite_blended_row(-5, 0, source.data(), coverage.data(), 5, 4, 1.0f, BlendMode::normal);
    target.composite_source_row(-5, 0, source.data(), 5, 4, 1.0f);
    EXPECT_EQ(rgba_at(image, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    target.composite_blended_row(-5, 0, source.data(), coverage.data(), 6, 4, 1.0f, BlendMode::normal);
    // The sixth source pixel at the sixth coverage entry, into transparency.
    EXPECT_EQ(rgba_at(image, 0, 0), (std::array<std::uint8_t, 4>{60, 0, 0, 128}));
    // The row ends at x = 0; its neighbour stays empty.
    EXPECT_EQ(rgba_at(image, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(QImageCompositeTarget, SourceRowRoundsOpacityAndWeights) {
    QImage image(1, 1, QImage::Format_RGB888);
    image.fill(QColor(0, 0, 0));
    QImageCompositeTarget target(&image, 0, 0, 0);
    const std::uint8_t opaque[3] = {255, 255, 255};
    // 0.001 × 255 is about 0.26 and rounds to 0, so even white leaves no trace.
    target.composite_source_row(0, 0, opaque, 1, 3, 0.001f);
    EXPECT_EQ(rgb_at(image, 0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));

    // Source alpha 1 at opacity 1: w = 255, m = 1.
    const std::uint8_t faint[4] = {255, 128, 0, 1};
    target.composite_source_row(0, 0, faint, 1, 4, 1.0f);
    // The canvas is still black, so the source alone counts: red is 382 / 255 and green 255 / 255,
    // both 1 in whole numbers. The 127 is there to round to nearest.
    EXPECT_EQ(rgb_at(image, 0, 0), (std::array<std::uint8_t, 3>{(255 + 127) / 255, (128 + 127) / 255, 0}));
}

TEST(QImageCompositeTarget, SourceRowRgbaFollowsTheIntegerRule) {
    struct Case {
        std::array<std::uint8_t, 4> source;
        std::array<std::uint8_t, 4> destination;
        float opacity;
        std::array<std::uint8_t, 4> expected;
    };
    // The weight w is the source alpha times the opacity as a byte. A full one is 255 × 255 =
    // 65025 and takes the copying path; alpha 1 at opacity 0.3 gives about 77 and is dropped. The
    // third case works out to {112, 74, 137, 228}: red, for instance, is (6528000 + 29070) /
    // 58140, cut to 112.
    const Case cases[] = {
        // Into transparency: the source colour with A = m.
        {{200, 100, 50, 128}, {7, 7, 7, 0}, 1.0f, {200, 100, 50, 128}},
        // w ≥ 64898: copied, opaque.
        {{200, 100, 50, 255}, {7, 7, 7, 30}, 1.0f, {200, 100, 50, 255}},
        // ws = 128·255, wd = 127·200, Ao = (32640 + 25400 + 127) / 255 = 228.
        {{200, 100, 50, 128}, {0, 40, 250, 200}, 1.0f,
         {static_cast<std::uint8_t>((200u * 32640 + 0u * 25400 + 228u * 255 / 2) / (228u * 255)),
          static_cast<std::uint8_t>((100u * 32640 + 40u * 25400 + 228u * 255 / 2) / (228u * 255)),
          static_cast<std::uint8_t>((50u * 32640 + 250u * 25400 + 228u * 255 / 2) / (228u * 255)), 228}},
        // w < 128 leaves the pixel alone.
        {{200, 100, 50, 1}, {1, 2, 3, 4}, 0.3f, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // A new image for each case, so no result feeds into the next one.
        QImage image(1, 1, QImage::Format_RGBA8888);
        std::copy(c.destination.begin(), c.destination.end(), image.scanLine(0));
        QImageCompositeTarget target(&image, 1, 0, 0);
        target.composite_source_row(0, 0, c.source.data(), 1, 4, c.opacity);
        EXPECT_EQ(rgba_at(image, 0, 0), c.expected);
    }
}

TEST(QImageCompositeTarget, BlendedRowIntoTransparencyGivesTheSourceColour) {
    QImage image(1, 1, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QImageCompositeTarget target(&image, 1, 0, 0);
    const std::uint8_t source[4] = {200, 100, 50, 255};
    const float coverage = 0.3f;
    target.composite_blended_row(0, 0, source, &coverage, 1, 4, 1.0f, BlendMode::normal);
    // Coverage goes into the alpha alone. If the transparent black below were mixed in, red would
    // come out as 60 instead of 200.
    EXPECT_EQ(rgba_at(image, 0, 0), (std::array<std::uint8_t, 4>{200, 100, 50,
                                                                  static_cast<std::uint8_t>(clamp_byte(0.3f * 255))}));
}

TEST(QImageCompositeTarget, BlendedRowOnRgbIsAPlainMix) {
    QImage image(1, 1, QImage::Format_RGB888);
    image.fill(QColor(100, 100, 100));
    QImageCompositeTarget target(&image, 0, 0, 0);
    const std::uint8_t source[3] = {200, 0, 255};
    // No coverage array means full coverage, so the opacity of 0.25 is the whole weight. A green
    // of 0 multiplies to 0 and leaves 100 × 0.75 = 75.
    target.composite_blended_row(0, 0, source, nullptr, 1, 3, 0.25f, BlendMode::multiply);
    // The blend comes from the same function that the one-pixel code can use, so this test pins
    // down the mix with the destination and not the multiply formula.
    const ByteRgb blended = blend_rgb({200, 0, 255}, {100, 100, 100}, BlendMode::multiply);
    const auto mix = [](int d, int b) { return static_cast<std::uint8_t>(clamp_byte(d * 0.75f + b * 0.25f)); };
    EXPECT_EQ(rgb_at(image, 0, 0), (std::array<std::uint8_t, 3>{mix(100, blended[0]), mix(100, blended[1]),
                                                                 mix(100, blended[2])}));
}

// Row writes give the bytes of one-pixel writes, for every mode, lengths
// around the chunk size, both image formats and 3- or 4-byte sources.
TEST(QImageCompositeTarget, BlendedRowMatchesOnePixelComposites) {
    for (const int count : {1, 7, 15, 16, 17, 63, 64, 65, 301}) {
        for (const bool alpha : {false, true}) {
            // With a stride of 5 the alpha is still the fourth byte and the fifth is skipped.
            for (const std::uint16_t stride : {std::uint16_t{3}, std::uint16_t{4}, std::uint16_t{5}}) {
                for (int m = 0; m < kBlendModeCount; ++m) {
                    const auto mode = static_cast<BlendMode>(m);
                    // Derived from the loop values, so a failing combination can be run again with
                    // the same bytes.
                    const std::uint32_t seed = static_cast<std::uint32_t>(count * 131 + m * 7 + stride);
                    // The image is two pixels wider than the row. With the origin at -1 the row
                    // fills image pixels 1 to count, and the pixel at either end has to stay as it
                    // was, which catches writes past the ends.
                    QImage rows = noise_image(count + 2, 1, alpha, seed);
                    QImage pixels = rows.copy();
                    const auto source = noise_bytes(static_cast<std::size_t>(count) * stride, seed + 99);
                    std::vector<float> coverage(static_cast<std::size_t>(count));
                    for (int i = 0; i < count; ++i) {
                        // Steps through tenths from 0 to 1 in mixed order: for mode 0 it begins 0,
                        // 0.4, 0.8. Longer rows thus contain empty, partial and full coverage side
                        // by side.
                        coverage[static_cast<std::size_t>(i)] = static_cast<float>((i * 37 + m) % 11) / 10.0f;
                    }
                    const float opacity = 0.8f;
                    QImageCompositeTarget row_target(&rows, alpha ? 1 : 0, -1, 0);
                    row_target.composite_blended_row(0, 0, source.data(), coverage.data(), count, stride, opacity,
                                                     mode);
                    QImageCompositeTarget pixel_target(&pixels, alpha ? 1 : 0, -1, 0);
                    for (int i = 0; i < count; ++i) {
                        const std::uint8_t* s = source.data() + static_cast<std::size_t>(i) * stride;
                        // The factors are multiplied in this order on purpose: float products can
                        // differ in the last bit when regrouped, and the results are compared byte
                        // for byte.
                        float a = stride >= 4 ? s[3] / 255.0f : 1.0f;
                        a *= coverage[static_cast<std::size_t>(i)];
                        a *= opacity;
                        pixel_target.composite_color(i, 0, {s[0], s[1], s[2]}, a, mode);
                    }
                    ASSERT_TRUE(same_bytes(rows, pixels))
                        << "count " << count << " alpha " << alpha << " stride " << stride << " mode " << m;
                }
            }
        }
    }
}

TEST(QImageCompositeTarget, AdjustmentsKeepAlphaAndTransparentPixels) {
    QImage image(2, 1, QImage::Format_RGBA8888);
    // The same colour twice, once fully transparent and once with alpha 77.
    const std::uint8_t bytes[8] = {10, 20, 30, 0, 10, 20, 30, 77};
    std::copy(bytes, bytes + 8, image.scanLine(0));
    QImageCompositeTarget target(&image, 1, 0, 0);
    TestLut lut;
    for (int v = 0; v < 256; ++v) {
        // Red is inverted, green cleared and blue filled, so swapped channels would be noticed.
        lut.red[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
        lut.green[static_cast<std::size_t>(v)] = 0;
        lut.blue[static_cast<std::size_t>(v)] = 255;
    }
    target.adjust_color(0, 0, lut, 1.0f);
    target.adjust_color(1, 0, lut, 0.5f);
    // An amount of 0 must leave the result of the call before it in place.
    target.adjust_color(1, 0, lut, 0.0f);
    EXPECT_EQ(rgba_at(image, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 0}));
    // Halfway between old and new: red mixes 10 with 245, green 20 with 0 and blue 30 with 255.
    EXPECT_EQ(rgba_at(image, 1, 0),
              (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(clamp_byte(245 * 0.5f + 10 * 0.5f)),
                                           static_cast<std::uint8_t>(clamp_byte(20 * 0.5f)),
                                           static_cast<std::uint8_t>(clamp_byte(255 * 0.5f + 30 * 0.5f)), 77}));
}

TEST(QImageCompositeTarget, CompositeImageTakesOnlyRgbaImages) {
    QImage image(3, 3, QImage::Format_RGB888);
    image.fill(Qt::white);
    QImageCompositeTarget target(&image, 0, 0, 0);
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(Qt::black);
    // An image of another format, or a null one, is ignored without an error: the canvas stays
    // white.
    target.composite_image(rgb, {0, 0, 2, 2}, {0, 0, 3, 3});
    target.composite_image(QImage(), {0, 0, 2, 2}, {0, 0, 3, 3});
    EXPECT_EQ(rgb_at(image, 0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));

    QImage rgba(2, 2, QImage::Format_RGBA8888);
    rgba.fill(QColor(0, 0, 255, 255));
    // Placed at (1, 1), clipped to the column x = 2 only.
    target.composite_image(rgba, {1, 1, 2, 2}, {2, 0, 1, 3});
    // Covered by the placed image but left of the clip.
    EXPECT_EQ(rgb_at(image, 1, 1), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(rgb_at(image, 2, 1), (std::array<std::uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(rgb_at(image, 2, 2), (std::array<std::uint8_t, 3>{0, 0, 255}));
    // Inside the clip but above the placed image, which starts at y = 1.
    EXPECT_EQ(rgb_at(image, 2, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(QImageCompositeTarget, SpecialFillSkipsZeroFactors) {
    QImage image(1, 1, QImage::Format_RGBA8888);
    const std::uint8_t bytes[4] = {100, 100, 100, 255};
    std::copy(bytes, bytes + 4, image.scanLine(0));
    QImageCompositeTarget target(&image, 1, 0, 0);
    // Each of the three factors is zero in one of these calls; any one of them is enough to leave
    // the pixel alone.
    target.composite_special_fill_color(0, 0, {200, 50, 10}, 0.0f, 1.0f, 1.0f, BlendMode::color_dodge);
    target.composite_special_fill_color(0, 0, {200, 50, 10}, 1.0f, 0.0f, 1.0f, BlendMode::color_dodge);
    target.composite_special_fill_color(0, 0, {200, 50, 10}, 1.0f, 1.0f, 0.0f, BlendMode::color_dodge);
    EXPECT_EQ(rgba_at(image, 0, 0), (std::array<std::uint8_t, 4>{100, 100, 100, 255}));
    target.composite_special_fill_color(0, 0, {200, 50, 10}, 1.0f, 0.5f, 1.0f, BlendMode::color_dodge);
    // The expected value comes from the blend function itself, so this checks that the target
    // passes on the factors and stores the result, not the formula.
    const auto [out, alpha] =
        composite_special_fill_rgb({200, 50, 10}, {100, 100, 100}, BlendMode::color_dodge, 1.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(rgba_at(image, 0, 0),
              (std::array<std::uint8_t, 4>{out[0], out[1], out[2],
                                           static_cast<std::uint8_t>(clamp_byte(alpha * 255))}));
}

}  // namespace
}  // namespace velmor::ui
