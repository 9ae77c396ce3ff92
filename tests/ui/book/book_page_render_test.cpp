/*
 * Checks how a book project turns into page images: which paper size is chosen, which pages would
 * lose content on it, how a page is cut from its scan, and how scans are loaded and cached. The
 * size tests use projects held only in memory, so the files they name need not exist. The folder
 * tests write real PNG files to a scratch folder, make it the project's folder and read them
 * through the cache or the loader. Boxes are in scan pixels and paper sizes in inches, linked by
 * each scan's dpi.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "ui/book/book_page_render.h"

namespace velmor::ui {
namespace {

// The box is given as centre, size and angle. 6 x 9 inches at 100 dpi is centred at 310, 460, so
// its corner lies at 10, 10, where write_scan() starts its block.
BookScanEntry one_page(double w_in, double h_in, double dpi = 100, const std::string& file = "p.png") {
    BookScanEntry scan;
    scan.file = file;
    scan.dpi = dpi;
    scan.mode = BookScanMode::one_page;
    scan.layout.box = OrientedBox{w_in * dpi / 2 + 10, h_in * dpi / 2 + 10, w_in * dpi, h_in * dpi, 0};
    return scan;
}

BookScanEntry two_pages(double w_in, double h_in, double gutter = 0.5, double dpi = 100) {
    BookScanEntry scan;
    scan.file = "s.png";
    scan.dpi = dpi;
    scan.mode = BookScanMode::two_pages;
    scan.layout = SpreadLayout{OrientedBox{w_in * dpi / 2, h_in * dpi / 2, w_in * dpi, h_in * dpi, 0}, gutter};
    return scan;
}

TEST(BookPageRenderTest, PageSizesFollowThePolicy) {
    struct Case {
        const char* name;
        BookProject project;
        double width;
        double height;
    };
    std::vector<Case> cases;
    {
        BookProject p;
        // Sorted widths are 5.95, 6, 6.06 and heights 9, 9, 9.05, so the medians are 6 and 9.
        p.scans = {one_page(6, 9), one_page(6.06, 9), one_page(5.95, 9.05)};
        cases.push_back({"median, 1% wider changes nothing", p, 6.0, 9.0});
        // Even half width 7.5 is clearly above 6: every page grows to its widest used page.
        p.scans.push_back(two_pages(15, 9, 0.52));
        cases.push_back({"median grows for a clearly larger spread", p, 15 * 0.52, 9.0});
        p.size_policy = BookPageSizePolicy::largest;
        // Width and height are taken separately: 7.8 comes from the spread and 9.05 from the third
        // scan, though no single page has both.
        cases.push_back({"largest", p, 15 * 0.52, 9.05});
    }
    {
        BookProject p;
        p.size_policy = BookPageSizePolicy::custom;
        // The custom size is still unset here. With no cover to fall back to either, the result is
        // 8.5 x 11.
        cases.push_back({"custom 0 x 0 without cover", p, 8.5, 11.0});
        p.cover_style = BookCoverStyle::separate;
        p.cover = BookCover{"c.png", 300, CoverLayout{OrientedBox{800, 1250, 1500, 2400, 0}, 0.49, 0.51}, false};
        // A separate cover counts with its whole box, 1500 / 300 = 5 by 2400 / 300 = 8; the two
        // dividers do not narrow it.
        cases.push_back({"custom 0 x 0 falls back to the cover", p, 5.0, 8.0});
        p.custom_size = {4, 7};
        cases.push_back({"custom", p, 4.0, 7.0});
    }
    {
        BookProject p;
        p.size_policy = BookPageSizePolicy::cover;
        cases.push_back({"cover without cover", p, 8.5, 11.0});
        p.cover = BookCover{"c.png", 100, CoverLayout{OrientedBox{700, 500, 1300, 900, 0}, 0.45, 0.55}, false};
        // Margins are in inches: 0.1 at the cover's 100 dpi is 10 pixels.
        p.cover_binding_margin = 0.1;
        // Halves 0.45 and 0.45 of 1300 px, each less 10 px.
        cases.push_back({"cover spread", p, (1300 * 0.45 - 10) / 100, 9.0});
    }
    for (const Case& c : cases) {
        const BookPageSize size = resolved_page_size(c.project);
        EXPECT_NEAR(size.width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(size.height, c.height, 1e-9) << c.name;
    }
}

TEST(BookPageRenderTest, MeasuresSplitSpreadsAtTheDividerLessTheMargin) {
    BookProject p;
    p.binding_margin = 0.5;
    p.scans = {two_pages(12, 9, 0.4), two_pages(12, 9, 0.5)};
    // Only the right half of the second spread is used, so two spreads give three page sizes.
    p.scans[1].use = BookPageUse::right;
    const std::vector<BookPageSize> sizes = measured_page_sizes(p);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_NEAR(sizes[0].width, 12 * 0.4 - 0.5, 1e-9);
    EXPECT_NEAR(sizes[1].width, 12 * 0.6 - 0.5, 1e-9);
    EXPECT_NEAR(sizes[2].width, 5.5, 1e-9);
    const std::vector<BookScanMeasure> measures = book_scan_measures(p);
    ASSERT_EQ(measures.size(), 2u);
    // The span is half the box whatever the divider, 12 / 2 - 0.5 = 5.5, while the page width is
    // that of the widest used page, here the right one at 7.2 - 0.5 = 6.7.
    EXPECT_NEAR(measures[0].span_width, 5.5, 1e-9);
    EXPECT_NEAR(measures[0].page_width, 12 * 0.6 - 0.5, 1e-9);
    EXPECT_NEAR(measures[1].page_width, 5.5, 1e-9);
}

TEST(BookPageRenderTest, CutOffPagesAreListedByPositionInTheBook) {
    BookProject p;
    p.cover = BookCover{"c.png", 100, CoverLayout{OrientedBox{700, 500, 1300, 900, 0}, 0.49, 0.51}, false};
    p.scans = {one_page(6, 9), one_page(6.1, 9), one_page(7, 9), one_page(6, 9.5)};
    // Positions count from 0 and the front cover takes the first, so the third and fourth scans
    // are 3 and 4. The 6.1 inch page is not listed, as a slight excess is tolerated.
    EXPECT_EQ(book_pages_cut_off(p, {6, 9}), (std::vector<int>{3, 4}));
    p.include_covers = false;
    EXPECT_EQ(book_pages_cut_off(p, {6, 9}), (std::vector<int>{2, 3}));
    // An explicit page list replaces the generated order. The 9.5 inch scan is no longer in the
    // book, so it is not reported either.
    p.pages = std::vector<BookPageRef>{{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt},
                                       {BookPageKind::scan, 2, BookPageSide::left, 0, std::nullopt}};
    EXPECT_EQ(book_pages_cut_off(p, {6, 9}), (std::vector<int>{1}));
}

TEST(BookPageRenderTest, BlankAndTurnedPagesHaveThePaperSize) {
    BookProject p;
    p.output.mode = static_cast<std::uint8_t>(BookOutputMode::gray);
    BookScanCache cache(&p);
    const BookPageRef blank{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt};
    // A dpi of 0 leaves the choice to the renderer, which takes 300 for a blank page: 6 x 300 =
    // 1800.
    PixelBuffer page = render_book_page(p, blank, {6, 9}, 0, cache, true);
    ASSERT_EQ(page.width(), 1800);
    ASSERT_EQ(page.height(), 2700);
    EXPECT_EQ(page.format(), PixelFormat::gray8());
    EXPECT_EQ(page.row(1350)[900], 255);

    p.output.mode = 0;
    BookPageRef turned = blank;
    // Turns count modulo 4, so 5 is one quarter turn and 60 x 90 becomes 90 x 60.
    turned.turns = 5;
    page = render_book_page(p, turned, {6, 9}, 10, cache, false);
    EXPECT_EQ(page.width(), 90);
    EXPECT_EQ(page.height(), 60);
    EXPECT_EQ(page.format(), PixelFormat::rgb8());
    // 2000 inches at 300 dpi would be 600000 pixels wide; such a page comes back as an empty
    // buffer.
    EXPECT_TRUE(render_book_page(p, blank, {2000, 9}, 300, cache, false).empty());
}

TEST(BookPageRenderTest, OneBitRowsSetWhiteBitsFromTheLeft) {
    PixelBuffer row(10, 2, PixelFormat::gray8());
    const std::uint8_t values[10] = {255, 0, 0, 0, 0, 0, 0, 0, 128, 127};
    for (int x = 0; x < 10; ++x) {
        row.row(0)[x] = values[x];
        row.row(1)[x] = 255;
    }
    // Each row starts on a new byte, so 10 pixels take two. 128 counts as white and 127 as black,
    // which makes the second byte 0x80. The six unused bits of a row stay 0, hence 0xC0 for an
    // all-white one.
    EXPECT_EQ(pack_one_bit_rows(row), (std::vector<std::uint8_t>{0x80, 0x80, 0xFF, 0xC0}));
}

class BookScanFolderTest : public ::testing::Test {
protected:
    void SetUp() override { project_.folder = folder_.path().string(); }

    // A white scan with a red block where the page box lies.
    void write_scan(const std::string& name, int width, int height, QColor block = Qt::red) {
        std::filesystem::create_directories((folder_ / name).parent_path());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // On a 400 x 600 image this covers 200 x 300 pixels from 10, 10, exactly the box of
        // one_page(2, 3).
        painter.fillRect(10, 10, width / 2, height / 2, block);
        painter.end();
        ASSERT_TRUE(image.save(QString::fromStdString((folder_ / name).string())));
    }

    test::ScratchFolder folder_{"velmor-book-render"};
    BookProject project_;
};

TEST_F(BookScanFolderTest, ScanPagesAreCutFromTheUprightScan) {
    write_scan("scans/page-0001.png", 400, 600);
    BookScanEntry scan = one_page(2, 3, 100, "scans/page-0001.png");
    project_.scans = {scan};
    BookScanCache cache(&project_);
    const BookPageRef page{BookPageKind::scan, 0, BookPageSide::left, 0, std::nullopt};
    PixelBuffer colour = render_book_page(project_, page, {2.5, 3}, 0, cache, false);
    ASSERT_EQ(colour.width(), 250);
    ASSERT_EQ(colour.height(), 300);
    ASSERT_EQ(colour.format(), PixelFormat::rgb8());
    // The box is centred on the page; the red block fills the box.
    EXPECT_EQ(colour.row(150)[125 * 3], 255);
    EXPECT_EQ(colour.row(150)[125 * 3 + 1], 0);
    // The 200 pixel box on a 250 pixel page leaves 25 pixels on each side, so x = 2 is outside it.
    EXPECT_EQ(colour.row(150)[2 * 3 + 1], 255);  // outside the box: page background

    project_.output.mode = static_cast<std::uint8_t>(BookOutputMode::black_and_white);
    // 50 dpi halves the scan's own 100, so 2.5 inches become 125 pixels. Black and white pages are
    // still one byte per pixel here, holding 0 or 255.
    PixelBuffer bw = render_book_page(project_, page, {2.5, 3}, 50, cache, true);
    ASSERT_EQ(bw.format(), PixelFormat::gray8());
    EXPECT_EQ(bw.width(), 125);
    EXPECT_EQ(bw.row(75)[62], 0);
    EXPECT_EQ(bw.row(75)[1], 255);

    // Turned upright first: a quarter turn makes the stored 400 x 600 scan 600 x 400.
    project_.up_turns = 1;
    const std::shared_ptr<const PixelBuffer> upright = cache.get(scan.file, 1);
    EXPECT_EQ(upright->width(), 600);
    EXPECT_EQ(upright->height(), 400);
}

TEST_F(BookScanFolderTest, CacheKeepsTheFourMostRecentScans) {
    for (int i = 0; i < 5; ++i) {
        write_scan("s" + std::to_string(i) + ".png", 40, 30);
    }
    BookScanCache cache(&project_);
    // Holding these pointers keeps evicted buffers alive, so a scan read again cannot land at the
    // same address and the pointer comparisons below are reliable.
    std::vector<std::shared_ptr<const PixelBuffer>> first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(cache.get("s" + std::to_string(i) + ".png", 0));
        ASSERT_FALSE(first.back()->empty());
    }
    EXPECT_EQ(cache.get("s4.png", 4), first[4]);  // turns taken modulo 4
    // This also makes s1 the most recently used scan. Without it s1 would be the oldest, and
    // reading s0 next would evict it instead of s2.
    EXPECT_EQ(cache.get("s1.png", 0), first[1]);
    EXPECT_NE(cache.get("s0.png", 0), first[0]);  // evicted, read again
    EXPECT_EQ(cache.get("s1.png", 0), first[1]);
    // The same file with another turn is a different entry: 40 x 30 turned once is 30 wide.
    EXPECT_EQ(cache.get("s1.png", 1)->width(), 30);
    EXPECT_EQ(cache.get("S1.png", 0)->empty(), true);  // letter case counts; no such file
    cache.clear();
    EXPECT_NE(cache.get("s1.png", 0), first[1]);
}

TEST_F(BookScanFolderTest, ScansOutsideTheFolderOrTooLargeAreNotRead) {
    const test::ScratchFolder other("velmor-book-outside");
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(QString::fromStdString((other / "outside.png").string())));
    std::filesystem::create_symlink(other / "outside.png", folder_ / "linked.png");
    std::filesystem::create_directory_symlink(other.path(), folder_ / "scans");
    const std::string relative = "../" + other.path().filename().string() + "/outside.png";
    EXPECT_TRUE(load_upright_scan(project_, relative, 0).empty());
    EXPECT_TRUE(load_upright_scan(project_, "../outside.png", 0).empty());
    EXPECT_TRUE(load_upright_scan(project_, "linked.png", 0).empty());
    EXPECT_TRUE(load_upright_scan(project_, "scans/outside.png", 0).empty());
    EXPECT_TRUE(load_upright_scan(project_, "missing.png", 0).empty());
    // A PNG header that announces more than the cap is never decoded.
    QImage wide(30001, 1, QImage::Format_Grayscale8);
    // One pixel over the side limit of 30000, but only one row high, so the file costs little to
    // make.
    wide.fill(255);
    ASSERT_TRUE(wide.save(QString::fromStdString((folder_ / "wide.png").string())));
    EXPECT_TRUE(load_upright_scan(project_, "wide.png", 0).empty());
}

TEST_F(BookScanFolderTest, ScansReadAfterAnotherReaderLoweredTheLimit) {
    write_scan("big.png", 1200, 1000, Qt::blue);
    const int before = QImageReader::allocationLimit();
    // 1200 x 1000 pixels at four bytes each are 4.8 million bytes, well over this limit, so the
    // loader has to raise it for its own read. The limit is shared by the whole process, so it
    // must also put back what it found.
    QImageReader::setAllocationLimit(1);  // as after a pattern load: 1 MiB
    const PixelBuffer scan = load_upright_scan(project_, "big.png", 0);
    EXPECT_EQ(QImageReader::allocationLimit(), 1);
    // Restored before the ASSERT, which would return early on failure and leave later tests with 1
    // MiB.
    QImageReader::setAllocationLimit(before);
    ASSERT_EQ(scan.width(), 1200);
    EXPECT_EQ(scan.row(20)[20 * 3 + 2], 255);
}

TEST(BookPageRenderTest, PixelsConvertBothWaysInGrayAndColour) {
    QImage gray(3, 2, QImage::Format_Grayscale8);
    gray.fill(77);
    const PixelBuffer g = book_pixels_from_image(gray);
    EXPECT_EQ(g.format(), PixelFormat::gray8());
    EXPECT_EQ(book_image_from_pixels(g).format(), QImage::Format_Grayscale8);
    QImage colour(3, 2, QImage::Format_ARGB32);
    colour.fill(QColor(10, 20, 30));
    const PixelBuffer c = book_pixels_from_image(colour);
    EXPECT_EQ(c.format(), PixelFormat::rgb8());
    // Byte 6 of the second row is the red of the third pixel. QImage pads rows to four bytes, so
    // an odd width and a second row show whether rows are copied by their true stride.
    EXPECT_EQ(c.row(1)[6], 10);
    const QImage back = book_image_from_pixels(c);
    EXPECT_EQ(back.pixelColor(2, 1), QColor(10, 20, 30));
    EXPECT_TRUE(book_pixels_from_image(QImage()).empty());
    EXPECT_TRUE(book_image_from_pixels(PixelBuffer()).isNull());
}

}  // namespace
}  // namespace velmor::ui
