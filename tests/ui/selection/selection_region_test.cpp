/*
 * Checks the region arithmetic behind growing a selection, taking the band inside its edge and
 * stroking it inside, outside or centred. Growth is compared with a slow pixel-by-pixel reference
 * on random regions, then with rectangles worked out by hand. Results are compared by the pixels
 * they cover, except where the number of rectangles is itself the point. The stroke location's
 * text tokens and the conversions between the two rectangle types are tested at the end.
 */
#include <gtest/gtest.h>

#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "ui/selection/selection_region.h"
#include "ui/selection/selection_region_p.h"

namespace velmor::ui {
namespace {

// An empty exclusive-or means the same pixels, however the two regions are divided into
// rectangles.
bool same_pixels(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// Every pixel of bounds within Chebyshev distance r of a region pixel.
QRegion brute_dilation(const QRegion& region, int r, QRect bounds) {
    std::vector<QRect> rows;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            // The window reaches r pixels to each side of (x, y), so it touches the region exactly
            // when some region pixel is that near. For r = 1 it is 3 by 3.
            if (!region.intersected(QRect(x - r, y - r, 2 * r + 1, 2 * r + 1)).isEmpty()) {
                rows.emplace_back(x, y, 1, 1);
            }
        }
    }
    QRegion out;
    for (const QRect& p : rows) {
        out |= p;
    }
    return out;
}

// The area limits only the top left corners; a rectangle of up to 6 by 6 may reach beyond its
// right and bottom edges.
QRegion random_region(std::mt19937& random, QRect area, int count) {
    std::uniform_int_distribution<int> x(area.left(), area.right());
    std::uniform_int_distribution<int> y(area.top(), area.bottom());
    std::uniform_int_distribution<int> size(1, 6);
    QRegion region;
    for (int i = 0; i < count; ++i) {
        region |= QRect(x(random), y(random), size(random), size(random));
    }
    return region;
}

TEST(SelectionRegion, GrowingMatchesTheChebyshevDilationForBothMethods) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(170);
    const QRect bounds(0, 0, 70, 60);
    // The area is wider than the bounds on both sides, so pixels outside the bounds may have to
    // grow into them. Clipping the region before growing it would lose those.
    const QRegion region = random_region(random, QRect(-5, 10, 80, 40), 9);
    // Radius 16 is the last one handled by shifts and 17 the first handled by the grid, so the
    // list tests both methods right up to the switch.
    for (const int radius : {1, 2, 5, 16, 17, 23}) {
        SCOPED_TRACE(radius);
        EXPECT_TRUE(same_pixels(expanded_region(region, radius, bounds), brute_dilation(region, radius, bounds)));
    }
}

TEST(SelectionRegion, GrowingEdgeCases) {
    const QRect bounds(0, 0, 100, 100);
    const QRegion pixel(QRect(50, 50, 1, 1));
    const QRegion outside(QRect(200, 200, 5, 5));
    const QRegion half_out(QRect(-10, 40, 15, 5));
    struct Case {
        const char* name;
        QRegion region;
        int radius;
        QRegion expected;
    };
    // A radius of 0 or less still clips to the bounds. In the last case the region ends at column
    // -26, so growing by 26 just reaches column 0, and rows 10 to 14 become 0 to 40 after
    // clipping: one column, 41 high.
    const std::vector<Case> cases = {
        {"radius 0 clips", half_out, 0, half_out.intersected(bounds)},
        {"negative radius clips", half_out, -3, half_out.intersected(bounds)},
        {"empty region", QRegion(), 5, QRegion()},
        {"one pixel by 2", pixel, 2, QRegion(QRect(48, 48, 5, 5))},
        {"one pixel by 20", pixel, 20, QRegion(QRect(30, 30, 41, 41))},
        {"outside bounds by shifts", outside, 16, QRegion()},
        {"outside bounds by grid", outside, 17, QRegion()},
        {"grows up to the border", QRegion(QRect(2, 3, 4, 4)), 30, QRegion(QRect(0, 0, 36, 37))},
        {"reaches in from outside", QRegion(QRect(-30, 10, 5, 5)), 26, QRegion(QRect(0, 0, 1, 41))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_pixels(expanded_region(c.region, c.radius, bounds), c.expected));
    }
    const QRect wide(0, 0, 2000, 2000);
    const QRegion centre(QRect(1000, 1000, 1, 1));
    // The radius is capped at 500. The bounds are wide enough for 600, so the equal results cannot
    // come from clipping.
    EXPECT_TRUE(same_pixels(expanded_region(centre, 600, wide), expanded_region(centre, 500, wide)));
    // 1000 - 500 = 500 on the near side, and twice 500 plus the pixel itself is 1001.
    EXPECT_EQ(expanded_region(centre, 600, wide).boundingRect(), QRect(500, 500, 1001, 1001));
}

TEST(SelectionRegion, GridResultIsOneBandPerRunOfEqualRows) {
    // Two squares side by side: three bands (top, the two overlapping squares, bottom).
    const QRegion region = QRegion(QRect(100, 100, 10, 10)) | QRegion(QRect(200, 130, 10, 10));
    const QRegion grown = expanded_region(region, 20, QRect(0, 0, 400, 400));
    EXPECT_TRUE(same_pixels(grown, QRegion(QRect(80, 80, 50, 50)) | QRegion(QRect(180, 110, 50, 50))));
    // Rows 80 to 109 hold one rectangle, rows 110 to 129 two and rows 130 to 159 one. A result not
    // merged over equal rows would have many more.
    EXPECT_EQ(grown.rectCount(), 4);
}

TEST(SelectionRegion, InsideBand) {
    const QRect bounds(0, 0, 50, 50);
    const QRegion square(QRect(10, 10, 10, 10));
    // A band of 2 leaves the inner 6 by 6 square out, since 10 - 2 * 2 = 6.
    EXPECT_TRUE(same_pixels(inside_band(square, 2, bounds), square.subtracted(QRegion(QRect(12, 12, 6, 6)))));
    EXPECT_TRUE(same_pixels(inside_band(square, 1, bounds), square.subtracted(QRegion(QRect(11, 11, 8, 8)))));
    // A single pixel is all edge, so its band is the pixel itself at every width, even one far
    // larger than the region.
    for (const int width : {1, 3, 40}) {
        EXPECT_TRUE(same_pixels(inside_band(QRegion(QRect(5, 5, 1, 1)), width, bounds), QRegion(QRect(5, 5, 1, 1))));
    }
    EXPECT_TRUE(inside_band(square, 0, bounds).isEmpty());
}

TEST(SelectionRegion, StrokeRegionByLocation) {
    const QRect bounds(0, 0, 100, 100);
    const QRegion square(QRect(40, 40, 20, 20));
    // The inner rectangle is cut out of the outer one, so the expected stroke is what lies between
    // them.
    const auto ring = [](QRect outer, QRect inner) { return QRegion(outer).subtracted(QRegion(inner)); };
    struct Case {
        const char* name;
        int width;
        SelectionStrokeLocation location;
        QRegion expected;
    };
    // A centred stroke puts half its width outside, rounded down, and the rest inside. Width 3
    // gives 1 outside and 2 inside, and width 1 lies wholly inside. The outside stroke of 50
    // reaches past all four borders and is cut to the bounds.
    const std::vector<Case> cases = {
        {"inside 3", 3, SelectionStrokeLocation::Inside, ring(QRect(40, 40, 20, 20), QRect(43, 43, 14, 14))},
        {"outside 3", 3, SelectionStrokeLocation::Outside, ring(QRect(37, 37, 26, 26), QRect(40, 40, 20, 20))},
        {"center 1", 1, SelectionStrokeLocation::Center, ring(QRect(40, 40, 20, 20), QRect(41, 41, 18, 18))},
        {"center 3", 3, SelectionStrokeLocation::Center, ring(QRect(39, 39, 22, 22), QRect(42, 42, 16, 16))},
        {"center 4", 4, SelectionStrokeLocation::Center, ring(QRect(38, 38, 24, 24), QRect(42, 42, 16, 16))},
        {"width 0", 0, SelectionStrokeLocation::Inside, QRegion()},
        {"outside clipped", 50, SelectionStrokeLocation::Outside, QRegion(bounds).subtracted(square)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_pixels(selection_stroke_region(square, c.width, c.location, bounds), c.expected));
    }
    // With nothing selected there is no edge to stroke, so even an outside stroke is empty.
    EXPECT_TRUE(selection_stroke_region(QRegion(), 5, SelectionStrokeLocation::Outside, bounds).isEmpty());
    const QRect wide(0, 0, 700, 700);
    const QRegion centre(QRect(340, 340, 20, 20));
    // Widths are capped at 250. A real 300 would cover 40 to 659 and still fit within 700, so
    // clipping cannot explain the match.
    EXPECT_TRUE(same_pixels(selection_stroke_region(centre, 300, SelectionStrokeLocation::Outside, wide),
                            selection_stroke_region(centre, 250, SelectionStrokeLocation::Outside, wide)));
}

TEST(SelectionRegion, StrokeLocationTokens) {
    using L = SelectionStrokeLocation;
    EXPECT_EQ(selection_stroke_location_token(L::Inside), QStringLiteral("inside"));
    EXPECT_EQ(selection_stroke_location_token(L::Center), QStringLiteral("center"));
    EXPECT_EQ(selection_stroke_location_token(L::Outside), QStringLiteral("outside"));
    // A value that is none of the three locations is written as "center".
    EXPECT_EQ(selection_stroke_location_token(static_cast<L>(7)), QStringLiteral("center"));
    struct Case {
        const char* token;
        L expected;
    };
    // Tokens must match exactly. A capital letter, a leading space or another spelling gives the
    // fallback passed by the caller.
    for (const Case& c : std::vector<Case>{{"inside", L::Inside},
                                           {"center", L::Center},
                                           {"outside", L::Outside},
                                           {"Inside", L::Outside},
                                           {" inside", L::Outside},
                                           {"centre", L::Outside},
                                           {"", L::Outside}}) {
        EXPECT_EQ(selection_stroke_location_from_token(QString::fromLatin1(c.token), L::Outside), c.expected)
            << c.token;
    }
    // A different fallback shows that the caller's value is returned and not a fixed one.
    EXPECT_EQ(selection_stroke_location_from_token(QStringLiteral("OUTSIDE"), L::Inside), L::Inside);
}

TEST(SelectionRegion, RectangleConversions) {
    // A QRect built from two points includes both corner pixels: 3 + 5 - 1 = 7 and 4 + 6 - 1 = 9.
    EXPECT_EQ(to_qrect(Rect{3, 4, 5, 6}), QRect(QPoint(3, 4), QPoint(7, 9)));
    EXPECT_TRUE(to_qrect(Rect{3, 4, 0, 6}).isEmpty());
    EXPECT_EQ(to_core_rect(QRect(QPoint(3, 4), QPoint(7, 9))), (Rect{3, 4, 5, 6}));
    // The corners are given in reverse order, so width() is 3 - 7 + 1 = -3 before conversion.
    const QRect backwards(QPoint(7, 9), QPoint(3, 4));
    const Rect swapped = to_core_rect(backwards);
    EXPECT_GT(swapped.width, 0);
    EXPECT_GT(swapped.height, 0);
    // Swapped corners must convert exactly as their normalized form does, so the core rectangle
    // never receives the negative size.
    EXPECT_EQ(swapped, to_core_rect(backwards.normalized()));
}

}  // namespace
}  // namespace velmor::ui
