/*
 * Checks the book model on values built in memory: the order pages come in, how that order follows
 * when scans change or go, the next scan name, cover geometry and output options. Small helpers
 * build scans and covers with fixed boxes, and an order is folded into a short text so that an
 * expected result reads as one string. Several tests run a table of cases, each with its own
 * project. Others change one project step by step, so their later checks depend on the earlier
 * calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/book/book_project.h"

namespace velmor::ui {
namespace {

BookScanEntry spread(const std::string& file, BookPageUse use = BookPageUse::both) {
    BookScanEntry scan;
    scan.file = file;
    scan.mode = BookScanMode::two_pages;
    scan.use = use;
    scan.layout.box = OrientedBox{1000, 800, 1800, 1350, 0};
    return scan;
}

BookScanEntry single(const std::string& file) {
    BookScanEntry scan = spread(file);
    scan.mode = BookScanMode::one_page;
    return scan;
}

BookCover cover(const std::string& file) {
    BookCover c;
    c.file = file;
    // The outline spans x 0 to 2000, so a fraction of its width turns into pixels by a factor of
    // 2000: 0.45 is x 900.
    c.layout.outline = OrientedBox{1000, 800, 2000, 1400, 0};
    return c;
}

// kind letter, scan, side letter: "F", "B", "_", "0L", "3R".
std::string describe(const std::vector<BookPageRef>& order) {
    // Turns and output overrides do not enter the text; a test that cares about them checks the
    // entries themselves.
    std::string text;
    for (const BookPageRef& page : order) {
        if (!text.empty()) {
            text += ' ';
        }
        switch (page.kind) {
        case BookPageKind::front_cover:
            text += 'F';
            break;
        case BookPageKind::back_cover:
            text += 'B';
            break;
        case BookPageKind::blank:
            text += '_';
            break;
        case BookPageKind::scan:
            text += std::to_string(page.scan) + (page.side == BookPageSide::left ? "L" : "R");
            break;
        }
    }
    return text;
}

TEST(BookProjectTest, GeneratedOrderFollowsCoversScansAndReadingDirection) {
    struct Case {
        const char* name;
        BookProject project;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", BookProject{}, ""});
    {
        BookProject p;
        p.cover = cover("cover.png");
        p.scans = {spread("spread-0001.png"), single("page-0002.png")};
        // Each case holds a copy of p, so the changes below leave the cases already added as they
        // are. One spread cover gives both F and B.
        cases.push_back({"spread cover", p, "F 0L 0R 1L B"});
        p.include_covers = false;
        cases.push_back({"covers left out", p, "0L 0R 1L"});
    }
    {
        BookProject p;
        p.cover_style = BookCoverStyle::separate;
        p.cover = cover("front.png");
        p.scans = {spread("spread-0001.png")};
        cases.push_back({"separate front only", p, "F 0L 0R"});
        p.back_cover = cover("back.png");
        cases.push_back({"separate both", p, "F 0L 0R B"});
    }
    {
        BookProject p;
        p.direction = BookReadingDirection::right_to_left;
        // Scan 0 gives its left half and scan 2 its right one; the full spread between them shows
        // the reading direction, right before left.
        p.scans = {spread("a.png", BookPageUse::left), spread("b.png"), spread("c.png", BookPageUse::right)};
        cases.push_back({"right to left with uses", p, "0L 1R 1L 2R"});
    }
    {
        BookProject p;
        p.scans = {spread("a.png"), spread("b.png")};
        p.pages = std::vector<BookPageRef>{{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt},
                                           {BookPageKind::scan, 1, BookPageSide::right, 0, std::nullopt}};
        cases.push_back({"edited order wins", p, "_ 1R"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(describe(book_page_order(c.project)), c.expected) << c.name;
    }
}

TEST(BookProjectTest, PagesPerScanCountsUsedHalves) {
    EXPECT_EQ(pages_per_scan(single("a.png")), 1);
    EXPECT_EQ(pages_per_scan(spread("a.png")), 2);
    EXPECT_EQ(pages_per_scan(spread("a.png", BookPageUse::right)), 1);
    BookProject p;
    EXPECT_FALSE(book_has_two_page_scans(p));
    p.scans = {single("a.png"), spread("b.png")};
    EXPECT_TRUE(book_has_two_page_scans(p));
}

TEST(BookProjectTest, ReplacingScanPagesKeepsPlaceTurnsAndOverride) {
    std::vector<BookPageRef> order{{BookPageKind::front_cover, -1, BookPageSide::left, 0, std::nullopt},
                                   {BookPageKind::scan, 0, BookPageSide::left, 1, BookOutputMode::gray},
                                   {BookPageKind::scan, 1, BookPageSide::left, 0, std::nullopt},
                                   {BookPageKind::scan, 0, BookPageSide::right, 0, std::nullopt}};
    std::vector<BookPageRef> untouched = order;
    replace_scan_pages_in_order(untouched, 7, BookScanMode::one_page, BookReadingDirection::left_to_right);
    EXPECT_EQ(describe(untouched), describe(order));

    // Scan 0 has pages at places 1 and 3. One page replaces both at the first place, with the
    // turns and the gray override of the entry that stood there: F 0L 1L 0R becomes F 0L 1L.
    replace_scan_pages_in_order(order, 0, BookScanMode::one_page, BookReadingDirection::left_to_right);
    ASSERT_EQ(describe(order), "F 0L 1L");
    EXPECT_EQ(order[1].turns, 1);
    EXPECT_EQ(order[1].output, BookOutputMode::gray);

    // Right to left puts the new right page before the left one, so the entry with the turn and
    // the override moves from place 1 to 2.
    replace_scan_pages_in_order(order, 0, BookScanMode::two_pages, BookReadingDirection::right_to_left);
    ASSERT_EQ(describe(order), "F 0R 0L 1L");
    EXPECT_EQ(order[2].turns, 1);
    EXPECT_EQ(order[2].output, BookOutputMode::gray);
}

TEST(BookProjectTest, RemovingScansRenumbersAndClearsTheOrderWhenNoneRemain) {
    BookProject p;
    for (int i = 0; i < 5; ++i) {
        p.scans.push_back(single("page-000" + std::to_string(i + 1) + ".png"));
    }
    std::vector<BookPageRef> order{{BookPageKind::front_cover, -1, BookPageSide::left, 0, std::nullopt}};
    for (int i = 0; i < 5; ++i) {
        order.push_back({BookPageKind::scan, i, BookPageSide::left, 0, std::nullopt});
        if (i == 2) {
            order.push_back({BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt});
        }
    }
    p.pages = order;
    p.finished = true;

    EXPECT_TRUE(remove_book_scans(p, {-1, 7}).empty());
    EXPECT_EQ(p.scans.size(), 5u);

    // The repeated 3 counts once and the removed scans come back in book order. Scans 0, 2 and 4
    // remain and are renumbered 0, 1, 2, with the blank still behind the old scan 2.
    const std::vector<BookScanEntry> removed = remove_book_scans(p, {3, 1, 3});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].file, "page-0002.png");
    EXPECT_EQ(removed[1].file, "page-0004.png");
    ASSERT_EQ(p.scans.size(), 3u);
    EXPECT_EQ(p.scans[1].file, "page-0003.png");
    EXPECT_EQ(describe(*p.pages), "F 0L 1L _ 2L");
    EXPECT_TRUE(p.finished);

    // With no scan left the front cover and the blank do not keep the order alive: it is dropped
    // and finished is reset.
    remove_book_scans(p, {0, 1, 2});
    EXPECT_TRUE(p.scans.empty());
    EXPECT_FALSE(p.pages.has_value());
    EXPECT_FALSE(p.finished);
}

TEST(BookProjectTest, NextScanNameSkipsNumbersAndNamesInUse) {
    struct Case {
        std::vector<std::string> scans;
        std::string cover;
        BookScanMode mode;
        // The new number is above this one as well as above those in use: page-0002 with 5 gives
        // 0006.
        int at_least;
        std::string expected;
    };
    // Both prefixes share one count, letter case is ignored, and digits are read up to the first
    // other character: page-12x leads to spread-0013.
    const std::vector<Case> cases{
        {{}, "", BookScanMode::two_pages, 0, "spread-0001"},
        {{"scans/spread-0003.png", "scans/page-0009.png"}, "", BookScanMode::one_page, 0, "page-0010"},
        {{"PAGE-0002.png"}, "", BookScanMode::one_page, 0, "page-0003"},
        {{"page-0002.png"}, "", BookScanMode::one_page, 5, "page-0006"},
        {{"page-9999.png"}, "", BookScanMode::one_page, 0, "page-10000"},
        {{"page-12x.png", "other.png"}, "", BookScanMode::two_pages, 0, "spread-0013"},
        {{"a.png"}, "Spread-0002.tif", BookScanMode::two_pages, 0, "spread-0003"},
        // Arabic-Indic digits count as decimal digits.
        {{"page-\u0667.png"}, "", BookScanMode::one_page, 0, "page-0008"},
    };
    for (const Case& c : cases) {
        BookProject p;
        for (const std::string& file : c.scans) {
            p.scans.push_back(single(file));
        }
        if (!c.cover.empty()) {
            p.cover = cover(c.cover);
        }
        EXPECT_EQ(next_scan_base_name(p, c.mode, c.at_least), c.expected) << c.expected;
    }
}

TEST(BookProjectTest, CoverPartsTakeTheRightHalfAndMargin) {
    BookProject p;
    p.cover = cover("cover.png");
    p.cover->layout.spine_left = 0.45;
    p.cover->layout.spine_right = 0.55;
    p.cover->dpi = 100;
    p.cover_binding_margin = 0.5;  // 50 px

    const auto front = book_cover_part(p, true);
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->cover, &*p.cover);
    // Right half from 0.55 + 50/2000 to the right edge.
    EXPECT_NEAR(front->box.w, 2000 * (1 - 0.575), 1e-9);
    EXPECT_GT(front->box.cx, 1000);

    p.direction = BookReadingDirection::right_to_left;
    // The front moves to the left half: x 0 to 900 less the 50 px margin, again 850 px wide.
    const auto rtl_front = book_cover_part(p, true);
    ASSERT_TRUE(rtl_front.has_value());
    EXPECT_NEAR(rtl_front->box.w, 2000 * (0.45 - 0.025), 1e-9);
    EXPECT_LT(rtl_front->box.cx, 1000);

    const auto size = book_cover_page_size(p);
    ASSERT_TRUE(size.has_value());
    // The page width is the mean of both cover parts, 850 px at 100 dpi or 8.5 inches; the height
    // is 1400 / 100.
    EXPECT_NEAR(size->width, (850.0 + 850.0) / 2 / 100, 1e-9);
    EXPECT_NEAR(size->height, 14.0, 1e-9);

    p.cover_style = BookCoverStyle::separate;
    // No back cover was set, so its part is missing. The front is the whole outline, without spine
    // lines or margin: 2000 / 100 = 20 inches.
    EXPECT_FALSE(book_cover_part(p, false).has_value());
    const auto whole = book_cover_part(p, true);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->box, p.cover->layout.outline);
    EXPECT_NEAR(book_cover_page_size(p)->width, 20.0, 1e-9);

    p.cover->dpi = 0;
    EXPECT_FALSE(book_cover_page_size(p).has_value());
}

TEST(BookProjectTest, PageOutputTakesTheOverrideModeAndTheBookLevels) {
    BookProject p;
    p.output = BookOutputOptions{2, 10, 240, 150};
    const BookPageRef plain;
    BookPageRef plate;
    // The override replaces the mode alone: 2 becomes 0, while levels and threshold come from the
    // book.
    plate.output = BookOutputMode::color;
    EXPECT_EQ(page_output_options(p, plain).mode, 2);
    const BookOutputOptions options = page_output_options(p, plate);
    EXPECT_EQ(options.mode, 0);
    EXPECT_EQ(options.black_point, 10);
    EXPECT_EQ(options.white_point, 240);
    EXPECT_EQ(options.threshold, 150);
}

}  // namespace
}  // namespace velmor::ui
