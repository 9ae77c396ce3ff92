// Where an open book lies on a scan: its outline, when to trust it against
// earlier scans, the gutter between its pages and the halves of a spread or
// a cover; on synthetic scans and on ones ImageMagick composes.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/edit/book_outline.h"
#include "core/edit/book_pages.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// A gray scan with the level `level(x, y)` gives.
[[nodiscard]] PixelBuffer gray_scan(int width, int height, const std::function<int(int, int)>& level) {
    PixelBuffer scan(width, height, PixelFormat::gray8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *scan.pixel(x, y) = static_cast<std::uint8_t>(level(x, y));
        }
    }
    return scan;
}

// 512 pixels wide, so gutter column k reads pixel column k of the whole scan.
[[nodiscard]] PixelBuffer fold_scan(int first_dark, int last_dark) {
    return gray_scan(512, 100, [=](int x, int) { return x >= first_dark && x <= last_dark ? 90 : 230; });
}

const OrientedBox kWholeFoldScan{256, 50, 512, 100, 0};

TEST(BookGutter, CasesOfTheFold) {
    struct Case {
        const char* name;
        PixelBuffer scan;
        OrientedBox box;
        double gutter;
    };
    const std::vector<Case> cases{
        {"columns 255 and 256", fold_scan(255, 256), kWholeFoldScan, 0.5},
        {"column 256 alone", fold_scan(256, 256), kWholeFoldScan, 256.5 / 512},
        {"a wider fold off the middle", fold_scan(280, 290), kWholeFoldScan, 285.5 / 512},
        {"a fold at 30 % lies outside the search", fold_scan(150, 156), kWholeFoldScan, 0.5},
        {"a uniform page", fold_scan(-1, -1), kWholeFoldScan, 0.5},
        {"a box under 8 pixels", fold_scan(255, 256), OrientedBox{256, 50, 7, 100, 0}, 0.5},
        {"a 16-bit scan", PixelBuffer(512, 100, PixelFormat::rgb16()), kWholeFoldScan, 0.5},
        {"two-channel RGB", PixelBuffer(512, 100, PixelFormat{ColorMode::rgb, BitDepth::u8, 2}), kWholeFoldScan, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(detect_gutter_fraction(c.scan, c.box), c.gutter) << c.name;
    }
    // A faint fold (five levels darker) is not clear enough.
    const PixelBuffer faint = gray_scan(512, 100, [](int x, int) { return x == 260 ? 225 : 230; });
    EXPECT_DOUBLE_EQ(detect_gutter_fraction(faint, kWholeFoldScan), 0.5);
}

TEST(BookGutter, ATurnedBoxIsSampledAlongItsOwnAxes) {
    // The scan turned a quarter: the fold runs across, at row 300 of 512.
    const PixelBuffer scan = gray_scan(100, 512, [](int, int y) { return y >= 298 && y <= 302 ? 60 : 240; });
    const double gutter = detect_gutter_fraction(scan, OrientedBox{50, 256, 512, 100, 90});
    EXPECT_NEAR(gutter, 300.5 / 512, 1.0 / 512);
}

// A dark bed with light pages where `page` says so.
[[nodiscard]] PixelBuffer book_on_bed(int width, int height, const std::function<bool(int, int)>& page) {
    return gray_scan(width, height, [&](int x, int y) { return page(x, y) ? 235 : 30; });
}

[[nodiscard]] std::function<bool(int, int)> block(int x0, int y0, int w, int h) {
    return [=](int x, int y) { return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h; };
}

TEST(BookSpread, WhichBoxIsTrusted) {
    // 1000 x 800 scan (80 000 of area at 100 × 80 … in pixels 800 000).
    const PixelBuffer small = book_on_bed(1000, 800, block(100, 100, 340, 280));  // 11.9 % of the scan
    const PixelBuffer tiny = book_on_bed(1000, 800, block(100, 100, 200, 200));   // 5 %
    const OrientedBox previous{500, 400, 600, 400, 0};                            // 240 000: 40 % is 96 000
    struct Case {
        const char* name;
        const PixelBuffer* scan;
        std::optional<OrientedBox> previous;
        std::vector<BookBoxSize> known;
        bool outline_taken;
    };
    const std::vector<Case> cases{
        {"12 % of the scan without a previous box", &small, std::nullopt, {}, true},
        {"5 % of the scan", &tiny, std::nullopt, {}, false},
        {"40 % of the previous box", &small, previous, {}, false},
        {"…unless a known size matches within 8 %", &small, previous, {{350, 270}}, true},
        {"a known size off by 9 %", &small, previous, {{340, 308}}, false},
        {"known sizes compare width with width", &small, previous, {{280, 340}}, false},
    };
    for (const Case& c : cases) {
        const SpreadLayout spread = detect_spread(*c.scan, {50, 100}, c.previous, {}, c.known);
        const OrientedBox fallback = c.previous ? *c.previous : OrientedBox{500, 400, 1000, 800, 0};
        if (c.outline_taken) {
            EXPECT_NEAR(spread.box.w, 340, 2.0) << c.name;
            EXPECT_NEAR(spread.box.cx, 270, 2.0) << c.name;
        } else {
            EXPECT_EQ(spread.box, fallback) << c.name;
        }
    }
}

TEST(BookSpread, NothingFoundKeepsTheBoxAndStillMeasuresTheGutter) {
    // Pages across the whole bed are no outline; the fold at 260 of 512.
    const PixelBuffer scan = gray_scan(512, 300, [](int x, int) { return x >= 258 && x <= 262 ? 120 : 235; });
    const SpreadLayout whole = detect_spread(scan, {}, std::nullopt, {}, {});
    EXPECT_EQ(whole.box, (OrientedBox{256, 150, 512, 300, 0}));
    EXPECT_DOUBLE_EQ(whole.gutter, 260.5 / 512);
    const OrientedBox previous{256, 150, 512, 200, 0};
    const SpreadLayout kept = detect_spread(scan, {}, previous, {}, {});
    EXPECT_EQ(kept.box, previous);
    EXPECT_DOUBLE_EQ(kept.gutter, 260.5 / 512);
    // A cancelled detection finds nothing either.
    const PixelBuffer book = book_on_bed(1000, 800, block(100, 100, 600, 500));
    EXPECT_EQ(detect_spread(book, {}, previous, [] { return true; }, {}).box, previous);
    EXPECT_FALSE(detect_book_outline(book, {}, [] { return true; }));
}

TEST(BookSpread, TheLargestRegionIsTheOutline) {
    const PixelBuffer scan = book_on_bed(1200, 900, [](int x, int y) {
        return block(100, 100, 300, 200)(x, y) || block(500, 300, 500, 400)(x, y);
    });
    const std::optional<OrientedBox> outline = detect_book_outline(scan, {50, 0}, {});
    ASSERT_TRUE(outline);
    EXPECT_NEAR(outline->cx, 750, 1e-6);
    EXPECT_NEAR(outline->cy, 500, 1e-6);
    EXPECT_NEAR(outline->w, 500, 1e-6);
    EXPECT_NEAR(outline->h, 400, 1e-6);
    EXPECT_EQ(outline->angle, 0.0);
    EXPECT_FALSE(detect_book_outline(book_on_bed(400, 300, [](int, int) { return false; }), {}, {}));
}

TEST(BookLayouts, HalvesOfCoversAndSpreads) {
    const OrientedBox box{500, 300, 1000, 600, 0};
    const CoverLayout cover = default_cover_layout(box);
    EXPECT_EQ(cover.spine_left, 0.49);
    EXPECT_EQ(cover.spine_right, 0.51);
    const OrientedBox back = cover_half_box(cover, BookPageSide::left, 0);
    const OrientedBox front = cover_half_box(cover, BookPageSide::right, 0);
    EXPECT_NEAR(back.w, 490, 1e-9);
    EXPECT_NEAR(back.cx, 245, 1e-9);
    EXPECT_NEAR(front.w, 490, 1e-9);
    EXPECT_NEAR(front.cx, 755, 1e-9);
    EXPECT_EQ(cover_half_box(cover, BookPageSide::left, 600).w, 0.0);  // the margin swallows it
    EXPECT_NEAR(cover_half_box(cover, BookPageSide::right, 10).w, 480, 1e-9);
    EXPECT_NEAR(cover_half_box(cover, BookPageSide::right, std::nan("")).w, 490, 1e-9);

    const OrientedBox turned{500, 300, 1000, 600, 90};
    const OrientedBox right = spread_page_box(SpreadLayout{turned, 0.5}, BookPageSide::right);
    EXPECT_NEAR(right.cx, 500, 1e-9);  // moved down the width axis
    EXPECT_NEAR(right.cy, 550, 1e-9);
    EXPECT_NEAR(right.w, 500, 1e-9);
    EXPECT_EQ(spread_page_box(SpreadLayout{box, 1.5}, BookPageSide::right).w, 0.0);
    EXPECT_NEAR(spread_page_box(SpreadLayout{box, 1.5}, BookPageSide::left).w, 1000, 1e-9);
}

[[nodiscard]] PixelBuffer read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    EXPECT_EQ(magic, "P6");
    PixelBuffer scan(width, height, PixelFormat::rgb8());
    in.read(reinterpret_cast<char*>(scan.mutable_bytes().data()), static_cast<std::streamsize>(scan.const_bytes().size()));
    return scan;
}

// A cover laid out flat, composed by ImageMagick: a red back, a dark 24 px
// spine and a blue front of 588 px each, 800 high, at 100 ppi.
TEST(BookSpread, ACoverOnAnImageMagickScan) {
    const test::ScratchFolder folder("velmor-cover-scan");
    const std::filesystem::path out = folder / "cover.ppm";
    const std::string command =
        "/usr/bin/convert -size 1600x1200 xc:'rgb(40,40,40)' -fill 'rgb(190,60,50)' -draw 'rectangle 200,200 787,999' "
        "-fill 'rgb(90,90,70)' -draw 'rectangle 788,200 811,999' -fill 'rgb(50,70,200)' "
        "-draw 'rectangle 812,200 1399,999' -depth 8 " +
        out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const PixelBuffer scan = read_ppm(out);
    const std::optional<OrientedBox> outline = detect_book_outline(scan, {50, 100}, {});
    ASSERT_TRUE(outline);
    EXPECT_NEAR(outline->w, 1200, 2.0);
    EXPECT_NEAR(outline->h, 800, 2.0);
    const CoverLayout cover = default_cover_layout(*outline);
    const BookPageSize size = cover_page_size(cover, 100, 0);
    EXPECT_NEAR(size.width, 5.88, 0.02);
    EXPECT_NEAR(size.height, 8.0, 0.02);
    // The front page cut 6.0 × 8.0 inches: the half is 5.88 wide, so a white
    // strip of 6 px lies on each side.
    const OrientedBox front = cover_half_box(cover, BookPageSide::right, 0);
    const PixelBuffer page = extract_book_page_cut(scan, centered_page_cut(front, 600, 800), 300, 400);
    ASSERT_EQ(page.width(), 300);
    const std::uint8_t* middle = page.pixel(150, 200);
    EXPECT_EQ((std::array<int, 3>{middle[0], middle[1], middle[2]}), (std::array<int, 3>{50, 70, 200}));
    const std::uint8_t* edge = page.pixel(0, 200);
    EXPECT_EQ((std::array<int, 3>{edge[0], edge[1], edge[2]}), (std::array<int, 3>{255, 255, 255}));
    EXPECT_FALSE(book_page_looks_grayscale(page));
    const OrientedBox back_half = cover_half_box(cover, BookPageSide::left, 0);
    const PixelBuffer back = extract_book_page_cut(scan, centered_page_cut(back_half, 600, 800), 300, 400);
    EXPECT_EQ(back.pixel(150, 200)[0], 190);
}

// An open book composed by ImageMagick: a dark bed, two light pages with a
// darker fold at 45 % of the book's width, the whole turned by 3 degrees.
TEST(BookSpread, AnOpenBookOnAnImageMagickScan) {
    const test::ScratchFolder folder("velmor-book-scan");
    const std::filesystem::path out = folder / "book.pgm";
    // Book 1000 x 700 at (300, 250): the fold is a 20-pixel gradient centred on x = 450.
    const std::string command =
        "/usr/bin/convert -size 1600x1200 xc:'gray(35)' \\( -size 1000x700 xc:'gray(236)' -fill 'gray(150)' "
        "-draw 'rectangle 440,0 459,699' -blur 0x3 -background none -extent 1600x1200-300-250 "
        "-virtual-pixel transparent -distort SRT '800,600 1 3' \\) -compose over -composite -colorspace gray "
        "-depth 8 " +
        out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    ASSERT_EQ(magic, "P5");
    PixelBuffer scan(width, height, PixelFormat::gray8());
    in.read(reinterpret_cast<char*>(scan.mutable_bytes().data()), static_cast<std::streamsize>(scan.const_bytes().size()));

    const SpreadLayout spread = detect_spread(scan, {50, 0}, std::nullopt, {}, {});
    EXPECT_NEAR(spread.box.angle, 3.0, 0.5);
    EXPECT_NEAR(spread.box.w, 1000, 4.0);  // each edge within one reduction step
    EXPECT_NEAR(spread.box.h, 700, 4.0);
    EXPECT_NEAR(spread.box.cx, 800, 2.0);
    EXPECT_NEAR(spread.box.cy, 600, 2.0);
    EXPECT_NEAR(spread.gutter, 0.45, 2.0 / 512);
    const OrientedBox left = spread_page_box(spread, BookPageSide::left);
    EXPECT_NEAR(left.w, 450, 3.0);
}

}  // namespace
}  // namespace velmor
