// One page size for a book, page boxes and cuts on spreads, rendering a cut
// with white outside the book, colour, gray and black-and-white output, the
// colour test, the bed fit and turned scans.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/book_pages.h"

namespace velmor {
namespace {

// Checks the page geometry of a scanned book and the pixels made from it. Sizes are settled first,
// from medians, largest values and measured scans. A size and a spread or box then give a cut,
// which is a page box plus content limits counted from the page's own left and top edges.
// Extraction samples the scan through that cut and leaves white outside the scan and the limits,
// and the output step turns the result into colour, gray or black and white. The tests share no
// state, and the expected values are worked out by hand from small inputs.
TEST(BookPageSizes, MedianLargestAndTolerance) {
    // Width and height are sorted separately. The widths 8, 8.5, 9, 9.5 average their middle pair
    // to 8.75, and the heights 10, 11, 11.5, 12 give 11.25.
    const BookPageSize median = median_page_size({{8.0, 11.0}, {9.5, 10.0}, {8.5, 12.0}, {9.0, 11.5}});
    EXPECT_DOUBLE_EQ(median.width, 8.75);
    EXPECT_DOUBLE_EQ(median.height, 11.25);
    // With an odd count the middle value of each axis is taken as it is, so 8.5 × 11 comes out
    // although no input page has that size.
    const BookPageSize odd = median_page_size({{8.0, 11.0}, {9.5, 10.0}, {8.5, 12.0}});
    EXPECT_DOUBLE_EQ(odd.width, 8.5);
    EXPECT_DOUBLE_EQ(odd.height, 11.0);
    EXPECT_DOUBLE_EQ(median_page_size({}).width, 0.0);
    // The largest size is also found per axis, here the width of the second page with the height
    // of the first.
    const BookPageSize largest = largest_page_size({{8.0, 12.0}, {9.5, 10.0}});
    EXPECT_DOUBLE_EQ(largest.width, 9.5);
    EXPECT_DOUBLE_EQ(largest.height, 12.0);
    EXPECT_DOUBLE_EQ(largest_page_size({}).height, 0.0);

    // The tolerance is 2 % of the length, 8.5 · 0.02 = 0.17, but at least 0.04. The floor also
    // covers lengths of zero or less.
    EXPECT_DOUBLE_EQ(book_page_fit_tolerance(8.5), 0.17);
    EXPECT_DOUBLE_EQ(book_page_fit_tolerance(1.0), 0.04);
    EXPECT_DOUBLE_EQ(book_page_fit_tolerance(-5.0), 0.04);
    // A length must exceed the other by more than the tolerance: 8.54 is only 0.04 over 8.5, and
    // 1.04 sits right on the floor and does not count.
    EXPECT_FALSE(book_length_clearly_larger(8.54, 8.5));
    EXPECT_TRUE(book_length_clearly_larger(8.7, 8.5));
    EXPECT_FALSE(book_length_clearly_larger(1.04, 1.0));
    EXPECT_TRUE(book_length_clearly_larger(1.05, 1.0));
}

TEST(BookPageSizes, FittedGrowsOnlyPastTheTolerance) {
    const BookPageSize base{8.0, 10.0};  // limits 8.16 and 10.2
    struct Case {
        const char* name;
        BookScanMeasure measure;
        double width, height;
    };
    // The first two numbers of a measure decide whether an axis grows, and the last two give the
    // size it grows to. In the first row 9.0 × 11.0 is ignored because 8.15 and 10.19 stay below
    // the limits.
    const std::vector<Case> cases{
        {"within the tolerance", {8.15, 10.19, 9.0, 11.0}, 8.0, 10.0},
        {"the width span past it", {8.2, 10.0, 8.6, 11.0}, 8.6, 10.0},
        {"the height span past it", {8.0, 10.3, 9.0, 10.25}, 8.0, 10.25},
        {"never shrinks", {9.0, 11.0, 7.0, 9.0}, 8.0, 10.0},
    };
    for (const Case& c : cases) {
        const BookPageSize fitted = fitted_page_size(base, {c.measure});
        EXPECT_DOUBLE_EQ(fitted.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(fitted.height, c.height) << c.name;
    }
    // When several scans pass the limit the largest replacement width wins, 8.5 here, even though
    // the other scan has the larger span. Zero heights leave the base height alone.
    const BookPageSize both = fitted_page_size(base, {{8.2, 0, 8.5, 0}, {8.3, 0, 8.4, 0}});
    EXPECT_DOUBLE_EQ(both.width, 8.5);
}

TEST(BookPageSizes, CoverAndSpreadWidths) {
    // Both covers beside the spine take 0.49 of the 2000 pixels, 980 in all. At 200 pixels per
    // unit that is 4.9, and an inset of 20 pixels lowers it to 960 / 200 = 4.8. A resolution of
    // zero gives an empty size instead of a division.
    const CoverLayout cover{OrientedBox{1000, 700, 2000, 1400, 0}, 0.49, 0.51};
    EXPECT_DOUBLE_EQ(cover_page_size(cover, 0, 0).width, 0.0);
    const BookPageSize size = cover_page_size(cover, 200, 0);
    EXPECT_NEAR(size.width, 0.49 * 2000 / 200, 1e-9);
    EXPECT_DOUBLE_EQ(size.height, 7.0);
    EXPECT_NEAR(cover_page_size(cover, 200, 20).width, 0.48 * 2000 / 200, 1e-9);

    const SpreadLayout spread{OrientedBox{500, 400, 1000, 700, 0}, 0.45};
    // The gutter at 0.45 splits 1000 pixels into 450 and 550, and the inset comes off the chosen
    // side. An inset wider than the page gives 0 and not a negative width.
    EXPECT_NEAR(spread_page_width(spread, BookPageSide::left, 0), 450, 1e-9);
    EXPECT_NEAR(spread_page_width(spread, BookPageSide::right, 10), 540, 1e-9);
    EXPECT_EQ(spread_page_width(spread, BookPageSide::left, 600), 0.0);
}

TEST(BookPageCuts, UniformSpreadPages) {
    const SpreadLayout spread{OrientedBox{500, 400, 1000, 700, 0}, 0.5};
    // A left page 520 wide is 20 wider than its half: white beyond the outer edge.
    const BookPageCut left = uniform_spread_page_cut(spread, BookPageSide::left, 520, 760, 0);
    // The page ends at the gutter, x = 500, and reaches back 520 pixels to -20, so its centre is
    // 240 and the spread's content begins 20 pixels inside it.
    EXPECT_NEAR(left.box.cx, 240, 1e-9);
    EXPECT_NEAR(left.box.cy, 400, 1e-9);
    EXPECT_EQ(left.box.w, 520);
    EXPECT_EQ(left.box.h, 760);
    EXPECT_NEAR(left.content_left, 20, 1e-9);
    EXPECT_NEAR(left.content_right, 520, 1e-9);
    EXPECT_NEAR(left.content_top, 30, 1e-9);  // equal bands above and below
    EXPECT_NEAR(left.content_bottom, 730, 1e-9);
    const BookPageCut right = uniform_spread_page_cut(spread, BookPageSide::right, 480, 700, 10);
    EXPECT_NEAR(right.box.cx, 750, 1e-9);  // from 510 to 990
    EXPECT_EQ(right.content_left, 0.0);
    // The spread ends at 1000, which is 490 from the page's left edge at 510. A limit beyond the
    // page width of 480 means there is no white on that side.
    EXPECT_NEAR(right.content_right, 490, 1e-9);
    EXPECT_EQ(uniform_spread_page_box(spread, BookPageSide::right, 480, 700, 10), right.box);

    // Turned spreads place pages along their own width axis.
    const SpreadLayout turned{OrientedBox{500, 400, 1000, 700, 90}, 0.5};
    // At 90 degrees the width axis points down the image, so the right page's offset of 250 from
    // the spread centre goes into y: 400 + 250 = 650.
    const OrientedBox page = uniform_spread_page_box(turned, BookPageSide::right, 500, 700, 0);
    EXPECT_NEAR(page.cx, 500, 1e-9);
    EXPECT_NEAR(page.cy, 650, 1e-9);
}

TEST(BookPageCuts, CentredAndScaled) {
    const OrientedBox box{100, 80, 60, 40, 10};
    // The 60 × 40 content sits in the middle of 80 × 50, leaving (80 - 60) / 2 = 10 at the sides
    // and 5 above and below. The limits are measured along the turned box, so the angle does not
    // enter into them.
    const BookPageCut cut = centered_page_cut(box, 80, 50);
    EXPECT_EQ(cut.box, (OrientedBox{100, 80, 80, 50, 10}));
    EXPECT_EQ(centered_page_box(box, 80, 50), cut.box);
    EXPECT_DOUBLE_EQ(cut.content_left, 10);
    EXPECT_DOUBLE_EQ(cut.content_right, 70);
    EXPECT_DOUBLE_EQ(cut.content_top, 5);
    EXPECT_DOUBLE_EQ(cut.content_bottom, 45);
    // An empty box gets crossed limits, left greater than right, so that no point of the page lies
    // within them. Limits of equal value would not express that as plainly.
    const BookPageCut empty = centered_page_cut(OrientedBox{100, 80, 0, 40, 0}, 80, 50);
    EXPECT_GT(empty.content_left, empty.content_right);

    // Positions, lengths and finite limits scale while the angle stays. The no-limit value must
    // come through unchanged with its sign, because it is compared for equality and is not a
    // distance.
    const BookPageCut half = scaled_page_cut(BookPageCut{box, 10, kNoPageLimit, -kNoPageLimit, 30}, 0.5);
    EXPECT_EQ(half.box, (OrientedBox{50, 40, 30, 20, 10}));
    EXPECT_EQ(half.content_left, 5);
    EXPECT_EQ(half.content_right, kNoPageLimit);
    EXPECT_EQ(half.content_top, -kNoPageLimit);
    EXPECT_EQ(half.content_bottom, 15);
}

// Level 10·x + y, so reads can be told apart.
[[nodiscard]] PixelBuffer ramp(int width, int height, PixelFormat format) {
    PixelBuffer scan(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = scan.pixel(x, y);
            for (int c = 0; c < format.channel_count; ++c) {
                // The remainder keeps levels below 200, so a read from the scan can't be mistaken
                // for the white 255 outside it. Adding c makes the channels differ, which shows up
                // swapped ones.
                p[c] = static_cast<std::uint8_t>((10 * x + y + c) % 200);
            }
            // The last channel of a two- or four-channel format is alpha. It is made opaque so
            // that transparency does not change the levels read back.
            if (format.channel_count == 4 || format.channel_count == 2) {
                p[format.channel_count - 1] = 255;
            }
        }
    }
    return scan;
}

TEST(BookPageRendering, RejectedInput) {
    const OrientedBox box{10, 10, 20, 20, 0};
    const PixelBuffer scan = ramp(20, 20, PixelFormat::rgb8());
    struct Case {
        const char* name;
        PixelBuffer scan;
        OrientedBox box;
        int width, height;
    };
    // Each row spoils one argument and keeps the rest, so an empty result points to that argument
    // alone.
    const std::vector<Case> cases{
        {"16-bit", PixelBuffer(20, 20, PixelFormat::rgb16()), box, 10, 10},
        {"width 0", scan, box, 0, 10},
        {"width 30001", scan, box, 30001, 10},
        {"empty box", scan, OrientedBox{10, 10, 0, 20, 0}, 10, 10},
        {"empty scan", PixelBuffer(), box, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(extract_book_page(c.scan, c.box, c.width, c.height).empty()) << c.name;
    }
}

TEST(BookPageRendering, PixelsLimitsAndSupersampling) {
    const PixelBuffer scan = ramp(40, 30, PixelFormat::rgba8());
    // An upright box on whole pixels at scale 1 reads the pixels as they are.
    const PixelBuffer same = extract_book_page(scan, OrientedBox{20, 15, 20, 10, 0}, 20, 10);
    ASSERT_EQ(same.format(), PixelFormat::rgb8());
    // The box spans x 10 to 30 and y 10 to 20, so output pixel (0, 0) is scan pixel (10, 10) and
    // (7, 3) is (17, 13).
    EXPECT_EQ(same.pixel(0, 0)[0], (10 * 10 + 10) % 200);
    EXPECT_EQ(same.pixel(7, 3)[1], (10 * 17 + 13 + 1) % 200);
    // Outside the scan is white; so is what lies beyond the limits.
    const PixelBuffer off = extract_book_page(scan, OrientedBox{0, 15, 10, 10, 0}, 10, 10);
    // This box starts at x = -5. Output column 0 therefore lies off the scan, and column 9 reads
    // scan column 4.
    EXPECT_EQ(off.pixel(0, 5)[0], 255);
    EXPECT_EQ(off.pixel(9, 5)[0], (10 * 4 + 15) % 200);
    // Limits 5 and 15 keep the middle ten columns of the page. Columns 2 and 17 are white although
    // the scan has pixels there.
    const PixelBuffer limited =
        extract_book_page_cut(scan, BookPageCut{OrientedBox{20, 15, 20, 10, 0}, 5, 15, -kNoPageLimit, kNoPageLimit}, 20, 10);
    EXPECT_EQ(limited.pixel(2, 5)[0], 255);
    EXPECT_EQ(limited.pixel(10, 5)[0], same.pixel(10, 5)[0]);
    EXPECT_EQ(limited.pixel(17, 5)[0], 255);
    // An all-white page for a cut of an empty box.
    const PixelBuffer white = extract_book_page_cut(scan, centered_page_cut(OrientedBox{20, 15, 0, 10, 0}, 10, 10), 10, 10);
    for (const std::uint8_t v : white.const_bytes()) {
        ASSERT_EQ(v, 255);
    }
    // A 2 × 2 output of a 100 × 100 page takes 8 × 8 points a pixel: a black
    // band under one of the eight columns of points darkens by an eighth.
    const PixelBuffer band = [] {
        // Points are 50 / 8 = 6.25 pixels apart, starting at 3.125, so the second column falls at
        // 9.375. The band is two pixels wide, so blending the neighbours with centres 8.5 and 9.5
        // still reads full black.
        PixelBuffer b(100, 100, PixelFormat::gray8());
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                *b.pixel(x, y) = x >= 8 && x <= 9 ? 0 : 255;
            }
        }
        return b;
    }();
    const PixelBuffer two = extract_book_page(band, OrientedBox{50, 50, 100, 100, 0}, 2, 2);
    ASSERT_EQ(two.format(), PixelFormat::gray8());
    EXPECT_EQ(*two.pixel(0, 0), 223);  // 255 · 7 / 8
    EXPECT_EQ(*two.pixel(1, 0), 255);
}

TEST(BookPageRendering, BandsMatchOneBand) {
    const PixelBuffer scan = ramp(300, 200, PixelFormat::rgb8());
    // The turned box, uneven scale and limits on all four sides make a row's pixels depend on its
    // true position in the page. 97 rows don't divide evenly by 5, so unequal bands are covered as
    // well.
    const BookPageCut cut{OrientedBox{150, 100, 210, 150, 7}, 12, 180, 3, 140};
    const PixelBuffer one = book_pages_detail::extract_book_page_cut(scan, cut, 130, 97, 1);
    EXPECT_EQ(book_pages_detail::extract_book_page_cut(scan, cut, 130, 97, 5).const_bytes(), one.const_bytes());
    const BookOutputOptions bw{2, 20, 230, 100};
    EXPECT_EQ(book_pages_detail::apply_book_output(one, bw, 1).const_bytes(),
              book_pages_detail::apply_book_output(one, bw, 4).const_bytes());
}

TEST(BookOutput, ToneTableAndModes) {
    PixelBuffer levels(256, 1, PixelFormat::gray8());
    for (int x = 0; x < 256; ++x) {
        *levels.pixel(x, 0) = static_cast<std::uint8_t>(x);
    }
    // The options are mode, black point, white point and threshold. Black 0 and white 255 must
    // leave each of the 256 levels exact.
    const PixelBuffer identity = apply_book_output(levels, {1, 0, 255, 128});
    EXPECT_EQ(identity.const_bytes(), levels.const_bytes());
    const PixelBuffer clipped = apply_book_output(levels, {1, 300, 255, 128});  // black point 254, range 1
    EXPECT_EQ(*clipped.pixel(254, 0), 0);
    EXPECT_EQ(*clipped.pixel(255, 0), 255);
    const PixelBuffer stretched = apply_book_output(levels, {1, 50, 150, 128});
    EXPECT_EQ(*stretched.pixel(50, 0), 0);
    EXPECT_EQ(*stretched.pixel(100, 0), 128);  // (255·50 + 50) / 100
    EXPECT_EQ(*stretched.pixel(150, 0), 255);
    const PixelBuffer bw = apply_book_output(levels, {2, 0, 255, 128});
    EXPECT_EQ(*bw.pixel(127, 0), 0);
    EXPECT_EQ(*bw.pixel(128, 0), 255);  // exactly the threshold is white

    PixelBuffer rgba(2, 1, PixelFormat::rgba8());
    const std::uint8_t pixels[] = {200, 100, 50, 255, 0, 0, 0, 0};
    std::copy(std::begin(pixels), std::end(pixels), rgba.mutable_bytes().begin());
    // The second pixel is fully transparent black and comes out white, so pixels are laid over
    // white paper before the alpha is dropped.
    const PixelBuffer colour = apply_book_output(rgba, {0, 0, 255, 128});
    ASSERT_EQ(colour.format(), PixelFormat::rgb8());
    EXPECT_EQ(colour.const_bytes(), (std::vector<std::uint8_t>{200, 100, 50, 255, 255, 255}));
    const PixelBuffer gray = apply_book_output(rgba, {7, 0, 255, 128});  // unknown modes are gray
    ASSERT_EQ(gray.format(), PixelFormat::gray8());
    EXPECT_EQ(gray.const_bytes(), (std::vector<std::uint8_t>{124, 255}));  // (59800 + 58700 + 5700 + 500) / 1000
    // Colour mode does not widen a gray source to three channels, and 16-bit input gives an empty
    // buffer as in extraction.
    EXPECT_EQ(apply_book_output(levels, {0, 0, 255, 128}).format(), PixelFormat::gray8());
    EXPECT_TRUE(apply_book_output(PixelBuffer(4, 4, PixelFormat::rgb16()), {}).empty());
}

TEST(BookOutput, ColourTest) {
    EXPECT_TRUE(book_page_looks_grayscale(PixelBuffer(20, 20, PixelFormat::gray8())));
    PixelBuffer page(20, 20, PixelFormat::rgb8());
    page.clear(128);
    EXPECT_TRUE(book_page_looks_grayscale(page));
    std::uint8_t* p = page.pixel(3, 4);
    // The spread is the largest channel minus the smallest, 200 - 128 = 72. One such pixel in 400
    // is already enough to deny the page the name of grayscale.
    p[0] = 200;
    EXPECT_DOUBLE_EQ(book_page_color_fraction(page), 1.0 / 400);
    EXPECT_FALSE(book_page_looks_grayscale(page));
    p[0] = 168;  // a spread of exactly 40 is not colour
    EXPECT_DOUBLE_EQ(book_page_color_fraction(page), 0.0);
    // A large page is sampled every d pixels: 1000 × 1000 gives d = 2 from 1.
    PixelBuffer large(1000, 1000, PixelFormat::rgb8());
    large.clear(100);
    // Samples fall on 1, 3, 5 up to 999 on both axes, 500 · 500 = 250000 in all. This pixel is one
    // of them, and the fraction is taken over the samples, not the page's million pixels.
    large.pixel(1, 1)[2] = 250;
    large.pixel(2, 2)[2] = 250;  // between the samples
    EXPECT_DOUBLE_EQ(book_page_color_fraction(large), 1.0 / 250000);
}

TEST(BookOutput, BedFit) {
    struct Case {
        double w, h, bed_w, bed_h;
        bool fits;
    };
    // A spread may lie either way round on the bed, so 11 × 8 fits where 8 × 11 does. A bed side
    // of zero places no limit. A width of 8.4 leaves only 0.1 on the 8.5 bed, too little with a
    // margin of 0.1.
    for (const Case& c : {Case{12, 9, 8.5, 11.7, false}, Case{8, 11, 8.5, 11.7, true}, Case{11, 8, 8.5, 11.7, true},
                          Case{30, 30, 0, 11.7, true}, Case{8.4, 11, 8.5, 11.7, false}}) {
        EXPECT_EQ(book_spread_fits_bed(c.w, c.h, c.bed_w, c.bed_h, 0.1), c.fits) << c.w << "x" << c.h;
    }
}

TEST(BookOutput, Turns) {
    const SpreadLayout spread{OrientedBox{300, 200, 400, 300, 4}, 0.4};
    const SpreadLayout turned = half_turned_spread(spread, 1000, 800);
    // A half turn mirrors the centre through the scan, 1000 - 300 and 800 - 200. The angle stays
    // at 4 because a rectangle turned by 180 degrees has the same tilt.
    EXPECT_EQ(turned.box, (OrientedBox{700, 600, 400, 300, 4}));
    EXPECT_DOUBLE_EQ(turned.gutter, 0.6);
    const CoverLayout cover = half_turned_cover(CoverLayout{OrientedBox{300, 200, 400, 300, 0}, 0.3, 0.4}, 1000, 800);
    EXPECT_EQ(cover.outline.cx, 700);
    // The spine edges are mirrored and also trade places, 1 - 0.4 and 1 - 0.3, which keeps the
    // left one smaller.
    EXPECT_DOUBLE_EQ(cover.spine_left, 0.6);
    EXPECT_DOUBLE_EQ(cover.spine_right, 0.7);
    struct Case {
        int turns;
        Rect result;
    };
    // 100 × 50 is the size before turning. After one clockwise turn the original's bottom left
    // corner is at the top left, so the rectangle maps back to y = 50 - 10 = 40 with its sides
    // swapped. Turns count modulo 4, so -1 equals 3.
    for (const Case& c : {Case{0, {0, 0, 10, 20}}, Case{4, {0, 0, 10, 20}}, Case{1, {0, 40, 20, 10}},
                          Case{2, {90, 30, 10, 20}}, Case{3, {80, 0, 20, 10}}, Case{-1, {80, 0, 20, 10}}}) {
        EXPECT_EQ(unturned_rect(Rect{0, 0, 10, 20}, c.turns, 100, 50), c.result) << c.turns;
    }
}

}  // namespace
}  // namespace velmor
