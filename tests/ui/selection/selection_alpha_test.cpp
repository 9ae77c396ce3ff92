/*
 * Tests the functions that combine grayscale selection masks, turn them into regions, probe single
 * pixels and paint masks as an overlay. A base selection is passed as a SelectionMaskBase, which
 * points to a region and optionally to an alpha image, so both must outlive the call. The combined
 * image covers the target rectangle and is then read by region_from_alpha_mask and
 * mask_has_partial_alpha. Combining, region building and the partial alpha test each have a
 * `_reference` version, and the two must agree on hand-picked values as well as on random images.
 * The generators have fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <cstring>
#include <random>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "support/scoped_env.h"
#include "ui/selection/selection_alpha.h"

namespace velmor::ui {
namespace {

// For an 8-bit format fill() takes the number as the raw pixel byte.
QImage gray(int w, int h, std::uint8_t value) {
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(value);
    return image;
}

// A hard image holds just 0 and 255. In a soft one about a quarter of the pixels are forced to 0
// and a quarter of the rest to 255, and the others keep their random byte.
QImage random_gray(std::mt19937& random, int w, int h, bool hard) {
    QImage image(w, h, QImage::Format_Grayscale8);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = byte(random);
            if (hard) {
                v = v < 128 ? 0 : 255;
            } else if (coin(random) == 0) {
                v = 0;  // runs of zeros and of full bytes exercise the word skips
            } else if (coin(random) == 0) {
                v = 255;
            }
            image.scanLine(y)[x] = static_cast<uchar>(v);
        }
    }
    return image;
}

// Compares width() bytes per row, which fits formats of one byte per pixel. QImage pads rows to a
// multiple of four bytes, and the padding may differ between equal images. A null image equals
// only another null one.
bool same_bytes(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull();
    }
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width())) != 0) {
            return false;
        }
    }
    return true;
}

bool same_pixels(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// Combines a single pixel with both versions, so each value a test asks for also checks that they
// agree. The region is empty here: where an alpha image is given, the image supplies the base
// value.
std::uint8_t combine_one(std::uint8_t h, std::uint8_t m, SelectionMode mode) {
    const QImage base = gray(1, 1, h);
    const QRegion none;
    const SelectionMaskBase view{&none, &base, QRect(0, 0, 1, 1)};
    const QImage fast = combine_selection_alpha(view, gray(1, 1, m), QRect(0, 0, 1, 1), QRect(0, 0, 1, 1), mode);
    const QImage reference =
        combine_selection_alpha_reference(view, gray(1, 1, m), QRect(0, 0, 1, 1), QRect(0, 0, 1, 1), mode);
    EXPECT_EQ(fast.constScanLine(0)[0], reference.constScanLine(0)[0]);
    return fast.constScanLine(0)[0];
}

TEST(SelectionAlpha, CombineRulesPerPixel) {
    using M = SelectionMode;
    struct Case {
        M mode;
        std::uint8_t h, m, expected;
    };
    // Subtract is (255 - m) * h / 255 rounded down: for 200 and 100, 155 * 200 / 255 = 121.6 gives
    // 121. Add takes the larger value, Intersect the smaller, and New the mask alone.
    const std::vector<Case> cases = {
        {M::Subtract, 200, 100, 121}, {M::Subtract, 255, 128, 127}, {M::Subtract, 128, 128, 63},
        {M::Subtract, 255, 255, 0},   {M::Subtract, 255, 0, 255},   {M::Subtract, 0, 77, 0},
        {M::Subtract, 1, 1, 0},       {M::Subtract, 254, 1, 253},   {M::Add, 200, 100, 200},
        {M::Add, 10, 250, 250},       {M::Intersect, 200, 100, 100}, {M::Intersect, 0, 255, 0},
        {M::New, 200, 100, 100},      {M::New, 0, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(combine_one(c.h, c.m, c.mode), c.expected)
            << "mode " << static_cast<int>(c.mode) << " h " << int(c.h) << " m " << int(c.m);
    }
    // The shifted product equals the quotient for every pair of bytes.
    for (int h = 0; h < 256; h += 3) {
        // h moves in steps of 3 and still meets both ends, as 255 = 85 * 3, while m takes all 256
        // values. The assertion is fatal, so a wrong formula stops at its first pair instead of
        // reporting thousands.
        for (int m = 0; m < 256; ++m) {
            ASSERT_EQ(combine_one(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(m), M::Subtract),
                      (255 - m) * h / 255);
        }
    }
}

TEST(SelectionAlpha, CombineWithoutASelection) {
    const QRegion empty;
    const SelectionMaskBase none{&empty, nullptr, QRect()};
    const QImage null_alpha;
    // A pointer to a null image counts as no selection too, even with a rectangle that is not
    // empty.
    const SelectionMaskBase null_image{&empty, &null_alpha, QRect(0, 0, 5, 5)};
    const QImage mask = gray(5, 5, 200);
    for (const SelectionMode mode :
         {SelectionMode::New, SelectionMode::Add, SelectionMode::Subtract, SelectionMode::Intersect}) {
        // The result is null in all four modes, New and Add included, so a caller has to test for
        // it before reading pixels.
        EXPECT_TRUE(combine_selection_alpha(none, mask, QRect(0, 0, 5, 5), QRect(0, 0, 5, 5), mode).isNull());
        EXPECT_TRUE(combine_selection_alpha_reference(none, mask, QRect(0, 0, 5, 5), QRect(0, 0, 5, 5), mode).isNull());
        EXPECT_TRUE(combine_selection_alpha(null_image, mask, QRect(0, 0, 5, 5), QRect(0, 0, 5, 5), mode).isNull());
    }
    const QRegion some(QRect(0, 0, 2, 2));
    const SelectionMaskBase hard{&some, nullptr, QRect()};
    // With a real selection, an empty target gives null as well.
    EXPECT_TRUE(combine_selection_alpha(hard, mask, QRect(0, 0, 5, 5), QRect(), SelectionMode::Add).isNull());
    EXPECT_TRUE(combine_selection_alpha_reference(hard, mask, QRect(0, 0, 5, 5), QRect(), SelectionMode::Add).isNull());
}

TEST(SelectionAlpha, AddingAMaskOutsideTheTargetKeepsTheSelection) {
    const QRegion region = QRegion(QRect(2, 2, 4, 3)) | QRegion(QRect(7, 1, 2, 6));
    const SelectionMaskBase hard{&region, nullptr, QRect()};
    const QRect target(0, 0, 10, 8);
    // The mask's rectangle starts at (50, 50), beyond the 10 by 8 target, so it adds nothing and
    // the region comes back as it was.
    const QImage out = combine_selection_alpha(hard, gray(4, 4, 255), QRect(50, 50, 4, 4), target, SelectionMode::Add);
    ASSERT_FALSE(out.isNull());
    // Threshold 1 takes in any value but zero, so even a faint stray pixel would show.
    EXPECT_TRUE(same_pixels(region_from_alpha_mask(out, target, 1), region));
    EXPECT_FALSE(mask_has_partial_alpha(out));
}

TEST(SelectionAlpha, HardCombinationsStayHardAndFollowTheRegionRules) {
    const QRect canvas(0, 0, 40, 30);
    const QRegion base = QRegion(QRect(5, 5, 20, 10)) | QRegion(QRect(0, 20, 8, 8));
    // A shape reaching past the canvas on the right and bottom is cut with its rectangle.
    const QRect shape_rect(20, 10, 30, 30);
    const QImage shape = gray(30, 30, 255);
    const SelectionMaskBase hard{&base, nullptr, QRect()};
    struct Case {
        SelectionMode mode;
        QRegion expected;
    };
    // After the cut the shape covers 20..39 by 10..29. It shares 5 by 5 pixels with the first base
    // rectangle (5..24 by 5..14), so the four modes give four different regions.
    const QRegion shape_region = QRegion(shape_rect).intersected(canvas);
    for (const Case& c : std::vector<Case>{{SelectionMode::New, shape_region},
                                           {SelectionMode::Add, base.united(shape_region)},
                                           {SelectionMode::Subtract, base.subtracted(shape_region)},
                                           {SelectionMode::Intersect, base.intersected(shape_region)}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const QImage out = combine_selection_alpha(hard, shape, shape_rect, canvas, c.mode);
        ASSERT_EQ(out.size(), canvas.size());
        EXPECT_FALSE(mask_has_partial_alpha(out));
        // Thresholds 128 and 1 select the same pixels just when no value lies in 1..127.
        EXPECT_TRUE(same_pixels(region_from_alpha_mask(out, canvas, 128), c.expected));
        EXPECT_TRUE(same_pixels(region_from_alpha_mask(out, canvas, 1), c.expected));
    }
}

TEST(SelectionAlpha, FastCombinationEqualsTheReference) {
    std::mt19937 random(171);
    // Widths on both sides of 16 give rows with and without a remainder, and width 1 leaves
    // nothing but a remainder.
    for (const int width : {1, 7, 15, 16, 17, 301}) {
        // Starts at a negative x, so mixing up target, image and document coordinates would move
        // the result.
        const QRect target(-3, 2, width, 9);
        const QRegion region = QRegion(QRect(-5, 0, width / 2 + 2, 6)) | QRegion(QRect(width / 3, 5, width, 3));
        const QImage alpha = random_gray(random, width + 1, 7, false);
        // Narrower than the image, which is width + 1 wide: at width 7 the rectangle takes 5 of 8
        // columns. The condition keeps it at least one pixel wide when width is 1.
        const QRect alpha_rect(-1, 4, width - 2 > 0 ? width - 2 : 1, 7);  // smaller than the image: cut to rect
        const QImage mask = random_gray(random, width, 8, false);
        // Begins one column and one row before the target and ends short of its right and bottom
        // edges, so the mask needs cutting on one side and counts as zero on the other.
        const QRect mask_rect(-4, 1, width, 8);
        for (const bool soft : {false, true}) {
            // Without the alpha image the region supplies the base as 0 or 255, and alpha_rect has
            // no bearing on the result.
            const SelectionMaskBase base{&region, soft ? &alpha : nullptr, alpha_rect};
            for (const SelectionMode mode :
                 {SelectionMode::New, SelectionMode::Add, SelectionMode::Subtract, SelectionMode::Intersect}) {
                SCOPED_TRACE(testing::Message() << width << " soft " << soft << " mode " << static_cast<int>(mode));
                const QImage fast = combine_selection_alpha(base, mask, mask_rect, target, mode);
                const QImage reference = combine_selection_alpha_reference(base, mask, mask_rect, target, mode);
                // Two null images would pass as equal, so this has to come first.
                ASSERT_FALSE(fast.isNull());
                EXPECT_TRUE(same_bytes(fast, reference));
            }
        }
        // A mask in another format is no mask.
        const SelectionMaskBase hard{&region, nullptr, QRect()};
        // Alpha8 also has one byte per pixel in the same layout, so nothing but the format itself
        // tells the two apart.
        const QImage other = mask.convertToFormat(QImage::Format_Alpha8);
        EXPECT_TRUE(same_bytes(combine_selection_alpha(hard, other, mask_rect, target, SelectionMode::Intersect),
                               combine_selection_alpha_reference(hard, other, mask_rect, target,
                                                                 SelectionMode::Intersect)));
    }
}

TEST(SelectionAlpha, RegionFromMask) {
    QImage mask = gray(10, 3, 0);
    // 127 and 128 sit on either side of the middle threshold, and the 1 in the next row is the
    // smallest value that threshold 1 accepts.
    mask.scanLine(0)[2] = 127;
    mask.scanLine(0)[3] = 128;
    mask.scanLine(0)[4] = 255;
    mask.scanLine(1)[7] = 1;
    mask.scanLine(1)[8] = 200;
    mask.scanLine(1)[9] = 200;
    // The rectangle gives the mask its place in the document: column 3 of row 0 is the point (103,
    // 50).
    const QRect rect(100, 50, 10, 3);
    struct Case {
        const char* name;
        QImage mask;
        QRect rect;
        std::uint8_t threshold;
        QRegion expected;
    };
    // A pixel is in when its value is at least the threshold, so 0 takes the whole rectangle, and
    // 128 keeps columns 3 and 4 of row 0 but drops the 127 beside them. A size that does not
    // match, another format, a null mask or an inverted rectangle gives an empty region.
    const std::vector<Case> cases = {
        {"threshold 0 is all", mask, rect, 0, QRegion(rect)},
        {"threshold 128", mask, rect, 128, QRegion(QRect(103, 50, 2, 1)) | QRegion(QRect(108, 51, 2, 1))},
        {"threshold 1", mask, rect, 1, QRegion(QRect(102, 50, 3, 1)) | QRegion(QRect(107, 51, 3, 1))},
        {"size one pixel off", mask, QRect(100, 50, 11, 3), 1, QRegion()},
        {"other format", mask.convertToFormat(QImage::Format_Alpha8), rect, 1, QRegion()},
        {"null mask", QImage(), rect, 1, QRegion()},
        {"invalid rect", mask, QRect(QPoint(109, 52), QPoint(100, 50)), 1, QRegion()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_pixels(region_from_alpha_mask(c.mask, c.rect, c.threshold), c.expected));
        EXPECT_TRUE(same_pixels(region_from_alpha_mask_reference(c.mask, c.rect, c.threshold), c.expected));
    }
    // The run reaching the last column ends at rect.right.
    const QRegion last = region_from_alpha_mask(mask, rect, 1);
    // The last run has no smaller value after it to end it, so the end of the row must: 100 + 10 -
    // 1 = 109.
    EXPECT_EQ(last.boundingRect().right(), rect.right());
}

TEST(SelectionAlpha, FastRegionAndPartialAlphaEqualTheReference) {
    std::mt19937 random(1710);
    for (const int width : {1, 7, 8, 15, 16, 17, 301}) {
        for (const bool hard : {false, true}) {
            const QImage mask = random_gray(random, width, 13, hard);
            const QRect rect(-7, 3, width, 13);
            // The values around 0, 128 and 255 are where an off-by-one in the comparison would
            // show.
            for (const int threshold : {0, 1, 2, 127, 128, 129, 255}) {
                const auto t = static_cast<std::uint8_t>(threshold);
                const QRegion fast = region_from_alpha_mask(mask, rect, t);
                const QRegion reference = region_from_alpha_mask_reference(mask, rect, t);
                EXPECT_TRUE(same_pixels(fast, reference)) << width << " " << threshold;
                // Equal pixels are not enough here: the fast version must also split the area into
                // as many rectangles as the reference.
                EXPECT_EQ(fast.rectCount(), reference.rectCount());
            }
            EXPECT_EQ(mask_has_partial_alpha(mask), mask_has_partial_alpha_reference(mask));
        }
    }
}

TEST(SelectionAlpha, PartialAlpha) {
    EXPECT_FALSE(mask_has_partial_alpha(QImage()));
    // As gray, 128 would be partial, but a mask in another format is not examined and gives false.
    EXPECT_FALSE(mask_has_partial_alpha(gray(9, 2, 128).convertToFormat(QImage::Format_Alpha8)));
    // Seen in words of eight bytes, these rows are a lone remainder, exactly one word, and a word
    // with five bytes left over.
    for (const int width : {1, 8, 13}) {
        QImage hard = gray(width, 3, 255);
        // A mix of 0 and 255 is still hard; partial means a value strictly between them.
        hard.scanLine(1)[0] = 0;
        EXPECT_FALSE(mask_has_partial_alpha(hard));
        EXPECT_FALSE(mask_has_partial_alpha_reference(hard));
        // 1 and 254 are the nearest neighbours of the hard values, so a test that tolerates almost
        // empty or almost full pixels would fail.
        for (const uchar odd : {uchar(1), uchar(254), uchar(128)}) {
            QImage soft = hard.copy();
            soft.scanLine(2)[width - 1] = odd;  // the last pixel of a row, past the words when width % 8 != 0
            EXPECT_TRUE(mask_has_partial_alpha(soft)) << width << " " << int(odd);
            EXPECT_TRUE(mask_has_partial_alpha_reference(soft));
        }
    }
}

TEST(SelectionAlpha, AlphaAtAPoint) {
    QImage mask = gray(4, 3, 10);
    mask.scanLine(2)[3] = 99;
    const QRect rect(20, 30, 4, 3);
    // (23, 32) minus the corner (20, 30) is column 3, row 2, the pixel set to 99.
    EXPECT_EQ(selection_mask_alpha_at(mask, rect, QPoint(23, 32)), 99);
    EXPECT_EQ(selection_mask_alpha_at(mask, rect, QPoint(20, 30)), 10);
    // The rectangle is 4 wide from x = 20, so 23 is the last column inside and 24 already reads as
    // 0. The next check does the same for the row.
    EXPECT_EQ(selection_mask_alpha_at(mask, rect, QPoint(24, 32)), 0);
    EXPECT_EQ(selection_mask_alpha_at(mask, rect, QPoint(23, 33)), 0);
    // The point is inside the rectangle, but column 5 and row 5 do not exist in the 4 by 3 image,
    // so the lookup must respect both bounds.
    EXPECT_EQ(selection_mask_alpha_at(mask, QRect(20, 30, 6, 6), QPoint(25, 35)), 0);  // rect beyond the image
    EXPECT_EQ(selection_mask_alpha_at(QImage(), rect, QPoint(21, 31)), 0);
    EXPECT_EQ(selection_mask_alpha_at(mask.convertToFormat(QImage::Format_Alpha8), rect, QPoint(21, 31)), 0);
}

TEST(SelectionAlpha, GrayBufferToMask) {
    // QImage pads rows to four bytes, so 5 pixels take 8 bytes there. The checks in rows 1 and 2
    // show whether each row starts at the right place.
    PixelBuffer buffer(5, 3, PixelFormat::gray8());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            *buffer.pixel(x, y) = static_cast<std::uint8_t>(y * 50 + x);
        }
    }
    const QImage image = selection_alpha_from_gray8(buffer);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(5, 3));
    // The last pixel of the last row: 2 * 50 + 4 = 104.
    EXPECT_EQ(image.constScanLine(2)[4], 104);
    EXPECT_EQ(image.constScanLine(1)[0], 50);
    EXPECT_TRUE(selection_alpha_from_gray8(PixelBuffer()).isNull());
}

// Opaque colours with their own index in the low byte, so a painted pixel tells which entry it
// came from: mask value 10 gives 0xff00000a.
MaskOverlayColors ramp_colors() {
    MaskOverlayColors colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i] = 0xff000000u | static_cast<std::uint32_t>(i);
    }
    return colors;
}

TEST(SelectionAlpha, OverlayPaintsFillAndMaskValues) {
    const MaskOverlayColors colors = ramp_colors();
    // Row 0 holds 10..13 and row 1 holds 20..23, so both column and row can be read back from the
    // overlay.
    PixelBuffer mask(4, 2, PixelFormat::gray8());
    for (int x = 0; x < 4; ++x) {
        *mask.pixel(x, 0) = static_cast<std::uint8_t>(10 + x);
        *mask.pixel(x, 1) = static_cast<std::uint8_t>(20 + x);
    }
    QImage overlay(8, 6, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(0);
    // The region reaches past the overlay on the left and the top.
    fill_mask_overlay(overlay, QRegion(QRect(-2, -1, 8, 5)), &mask, QRect(2, 1, 4, 2), 255, colors);
    const auto at = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(overlay.constScanLine(y))[x]; };
    // The region is cut to the overlay and covers 0..5 by 0..3. Where it lies outside the mask's
    // rectangle, the fill value 255 picks the colour.
    EXPECT_EQ(at(0, 0), 0xff0000ffu);
    EXPECT_EQ(at(1, 1), 0xff0000ffu);
    EXPECT_EQ(at(2, 1), 0xff00000au);
    // The mask lies at (2, 1), so this is its column 3, row 1: value 23, or 0x17.
    EXPECT_EQ(at(5, 2), 0xff000017u);
    EXPECT_EQ(at(5, 3), 0xff0000ffu);
    // Column 6 is past the region's last column, 5, so the overlay keeps what it had.
    EXPECT_EQ(at(6, 1), 0u);
    EXPECT_EQ(at(0, 4), 0u);

    QImage straight(8, 6, QImage::Format_ARGB32);
    straight.fill(0);
    // The region covers this whole image, yet it stays untouched: the overlay is painted only in
    // the premultiplied format.
    fill_mask_overlay(straight, QRegion(QRect(0, 0, 8, 6)), &mask, QRect(2, 1, 4, 2), 255, colors);
    EXPECT_EQ(straight.pixel(3, 3), 0u);
}

TEST(SelectionAlpha, OverlayReadsDeepMasksAsCoverage) {
    const MaskOverlayColors colors = ramp_colors();
    PixelBuffer deep(2, 1, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    // Sixteen bits are scaled to a byte before the colour is looked up: 65535 becomes 255, and
    // 32768 * 255 / 65535 is just over 127.5 and becomes 128.
    const std::uint16_t values[2] = {65535, 32768};
    std::memcpy(deep.pixel(0, 0), values, sizeof values);
    QImage overlay(2, 1, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(0);
    fill_mask_overlay(overlay, QRegion(QRect(0, 0, 2, 1)), &deep, QRect(0, 0, 2, 1), 0, colors);
    EXPECT_EQ(overlay.pixel(0, 0) & 0xffu, 255u);
    EXPECT_EQ(overlay.pixel(1, 0) & 0xffu, 128u);
}

TEST(SelectionAlpha, BandedOverlayEqualsTheSingleThreadedOne) {
    const MaskOverlayColors colors = ramp_colors();
    PixelBuffer mask(900, 1400, PixelFormat::gray8());
    for (int y = 0; y < 1400; ++y) {
        // The pattern changes along both axes, so a band painted a few rows off would give
        // different bytes.
        for (int x = 0; x < 900; ++x) {
            *mask.pixel(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xff);
        }
    }
    const QRegion region(QRect(0, 0, 1024, 1300));
    QImage banded(1024, 1300, QImage::Format_ARGB32_Premultiplied);
    banded.fill(0);
    // The mask covers columns 50..949 of 1024 and runs past the bottom, so the fill value 3 shows
    // in the left and right margins and in the top 20 rows.
    fill_mask_overlay(banded, region, &mask, QRect(50, 20, 900, 1400), 3, colors);
    QImage single(1024, 1300, QImage::Format_ARGB32_Premultiplied);
    single.fill(0);
    {
        // Holds for this block alone, so just the second painting is asked to use one thread.
        const test::ScopedEnv one("VELMOR_RENDER_SINGLE_THREADED", "1");
        fill_mask_overlay(single, region, &mask, QRect(50, 20, 900, 1400), 3, colors);
    }
    EXPECT_EQ(banded, single);
    // Two untouched images would also be equal, so these pixels show that something was painted:
    // the fill in the margin, and mask value 0 at the mask's first pixel.
    EXPECT_EQ(banded.pixel(10, 10), 0xff000003u);
    EXPECT_EQ(banded.pixel(50, 20), 0xff000000u);
}

}  // namespace
}  // namespace velmor::ui
