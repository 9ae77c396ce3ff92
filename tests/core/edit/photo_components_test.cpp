// Cleaning photo masks, labelling and merging their components, and the
// hull, least-area rectangle and perspective quadrilateral of a component.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/edit/photo_components.h"

namespace velmor::photo_detection {
namespace {

using Mask = std::vector<std::uint8_t>;

// A mask from rows of '#' (set) and '.' (clear).
[[nodiscard]] Mask mask_of(const std::vector<std::string>& rows) {
    // One byte per pixel, row after row. The width is not stored, so all rows need the same length
    // and callers pass the size separately.
    Mask mask;
    for (const std::string& row : rows) {
        for (const char c : row) {
            mask.push_back(c == '#' ? 1 : 0);
        }
    }
    return mask;
}

// Here the far edges are exclusive, unlike in box() below: {10, 10, 40, 50} sets columns 10 to 39.
// Rectangles must lie within the mask, as nothing clips them.
[[nodiscard]] Mask blocks(int width, int height, const std::vector<std::array<int, 4>>& rects) {
    Mask mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const auto& [x0, y0, x1, y1] : rects) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 1;
            }
        }
    }
    return mask;
}

TEST(PhotoMask, BoxPasses) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int radius;
        bool dilate;
        std::vector<std::string> after;
    };
    // Radius 1 means a 3 × 3 window. At the border the window is cut to the image and pixels
    // beyond it do not count as clear: in the edge case (0, 0) sees only its four set neighbours
    // and stays, while (1, 0) also sees the clear column 2 and goes.
    const std::vector<Case> cases{
        {"radius 0 changes nothing", {"#..", "...", "..#"}, 0, true, {"#..", "...", "..#"}},
        {"dilation", {".....", ".....", "..#..", ".....", "....."}, 1, true, {".....", ".###.", ".###.", ".###.", "....."}},
        {"the image edge does not erode", {"##.", "##.", "..."}, 1, false, {"#..", "...", "..."}},
        {"erosion needs the whole cut window", {"####", "####", "####"}, 1, false, {"####", "####", "####"}},
        {"erosion of a line", {"....", "####", "...."}, 1, false, {"....", "....", "...."}},
    };
    for (const Case& c : cases) {
        Mask mask = mask_of(c.before);
        // The pass works in place, so each case starts from a newly built mask.
        binary_box_pass(mask, static_cast<int>(c.before[0].size()), static_cast<int>(c.before.size()), c.radius, c.dilate);
        EXPECT_EQ(mask, mask_of(c.after)) << c.name;
    }
}

TEST(PhotoMask, CleanupRemovesSpecksAndBridgesOnlyNarrowGaps) {
    // 100 × 60: r = 1, r2 = 1. Two blobs across a gap, and a speck.
    for (const auto& [gap, joined] : std::vector<std::pair<int, bool>>{{2, true}, {3, false}}) {
        // Column 40 is the first one of the gap, and the second blob starts at 40 + gap. Closing
        // with radius 1 grows each side by one column, which fills a gap of 2 but leaves one
        // column of a gap of 3.
        Mask mask = blocks(100, 60, {{10, 10, 40, 50}, {40 + gap, 10, 80, 50}, {90, 5, 91, 6}});
        open_close_open(mask, 100, 60);
        // The speck is one pixel at (90, 5), which opening removes since no full window fits in
        // it.
        EXPECT_EQ(mask[5 * 100 + 90], 0) << "speck";
        EXPECT_EQ(mask[30 * 100 + 40] != 0, joined) << "gap " << gap;
        EXPECT_EQ(label_components(mask, 100, 60).size(), joined ? 1U : 2U) << "gap " << gap;
    }
    // The closing radius grows with the mask: 1024 wide makes r = 2, so a
    // 4-pixel gap closes while it stays open on a narrower mask.
    for (const auto& [width, joined] : std::vector<std::pair<int, bool>>{{1024, true}, {1000, false}}) {
        // The gap covers columns 200 to 203. Two columns from each side close it at radius 2,
        // while radius 1 leaves two open.
        Mask mask = blocks(width, 40, {{100, 5, 200, 35}, {204, 5, 300, 35}});
        open_close_open(mask, width, 40);
        EXPECT_EQ(label_components(mask, width, 40).size(), joined ? 1U : 2U) << width;
    }
}

TEST(PhotoMask, LabellingIsFourConnectedWithRunsInRasterOrder) {
    // The arms of the U start as separate runs and meet only in row 2, so labelling has to unite
    // them afterwards. The pixel at (3, 3) touches (2, 2) only by a corner.
    const std::vector<std::string> u_shape{"#.#.", "#.#.", "###.", "...#"};
    const std::vector<Component> components = label_components(mask_of(u_shape), 4, 4);
    ASSERT_EQ(components.size(), 2U);  // the corner-touching pixel is its own
    const Component& u = components[0];
    EXPECT_EQ(u.area, 7);
    EXPECT_EQ((std::array<int, 4>{u.min_x, u.min_y, u.max_x, u.max_y}), (std::array<int, 4>{0, 0, 2, 2}));
    // A span is row, first column, last column, both ends included. The runs are sorted by row and
    // then from left to right, although they come from two arms.
    EXPECT_EQ(u.spans, (std::vector<RowSpan>{{0, 0, 0}, {0, 2, 2}, {1, 0, 0}, {1, 2, 2}, {2, 0, 2}}));
    EXPECT_EQ(components[1].spans, (std::vector<RowSpan>{{3, 3, 3}}));
    // A mask of zero height must give an empty list, not a failure.
    EXPECT_TRUE(label_components({}, 4, 0).empty());
}

// Builds a solid component whose corner coordinates are inclusive, so box(0, 0, 9, 9) is 10 × 10
// with an area of 100.
[[nodiscard]] Component box(int x0, int y0, int x1, int y1) {
    Component c;
    for (int y = y0; y <= y1; ++y) {
        c.spans.push_back({y, x0, x1});
    }
    // Widening the first factor makes the whole product 64-bit.
    c.area = static_cast<std::int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    c.min_x = x0;
    c.min_y = y0;
    c.max_x = x1;
    c.max_y = y1;
    return c;
}

TEST(PhotoMask, MergingByBoxOverlap) {
    struct Case {
        const char* name;
        std::vector<Component> input;
        std::size_t merged;
    };
    // Two 10 × 10 boxes sharing a 10 × k strip: IoU = 10k / (200 − 10k).
    // k = 4.615… is 0.3; whole pixels give 4 (0.25) and 5 (0.333).
    const std::vector<Case> cases{
        {"IoU 0.25 stays apart", {box(0, 0, 9, 9), box(6, 0, 15, 9)}, 2},
        {"IoU 0.33 joins", {box(0, 0, 9, 9), box(5, 0, 14, 9)}, 1},
        {"one shared column still overlaps", {box(0, 0, 0, 9), box(0, 0, 9, 9)}, 1},
        {"a box inside another joins", {box(0, 0, 99, 99), box(40, 40, 45, 45)}, 1},
        {"disjoint boxes", {box(0, 0, 9, 9), box(10, 0, 19, 9)}, 2},
        {"uniting cascades", {box(0, 0, 9, 9), box(5, 0, 14, 9), box(0, 5, 14, 14)}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Component> components = c.input;
        merge_overlapping_components(components);
        EXPECT_EQ(components.size(), c.merged) << c.name;
    }
    // 10 × 13 boxes sharing 6 rows: t = 60, union = 200, an IoU of 0.3 exactly,
    // and 60 / 130 of the smaller box.
    std::vector<Component> exact{box(0, 0, 9, 12), box(0, 7, 9, 19)};
    merge_overlapping_components(exact);
    // The IoU limit is strict: a value of exactly 0.3 does not join, and a share of 0.46 of the
    // smaller box is not enough either.
    EXPECT_EQ(exact.size(), 2U) << "IoU 0.3 exactly";

    // The lower box comes first on purpose, so the merged spans are in row order only if merging
    // sorts them. The boxes share rows 3 to 6, an IoU of 40 / 100, and therefore join.
    std::vector<Component> spans{box(0, 3, 9, 9), box(0, 0, 9, 6)};
    merge_overlapping_components(spans);
    ASSERT_EQ(spans.size(), 1U);
    std::int64_t pixels = 0;
    for (std::size_t i = 0; i < spans[0].spans.size(); ++i) {
        pixels += spans[0].spans[i].x1 - spans[0].spans[i].x0 + 1;
        if (i > 0) {
            // Equal rows are allowed, because a shared row appears once for each part.
            EXPECT_LE(spans[0].spans[i - 1].y, spans[0].spans[i].y);
        }
    }
    // Areas are added without removing the overlap: 140, although only 100 distinct pixels are
    // covered.
    EXPECT_EQ(spans[0].area, 70 + 70);
    EXPECT_EQ(spans[0].spans.front().y, 0);
    EXPECT_EQ((std::array<int, 4>{spans[0].min_x, spans[0].min_y, spans[0].max_x, spans[0].max_y}),
              (std::array<int, 4>{0, 0, 9, 9}));
    EXPECT_EQ(pixels, 140);  // the overlapping rows are listed from both parts
}

// A filled block of w × h pixels turned by `degrees` about (cx, cy), as pixel runs.
[[nodiscard]] Component turned_block(double cx, double cy, double w, double h, double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    Component c;
    // Half the diagonal, rounded up plus one, covers the block at any angle. For 200 × 100 that is
    // 112 + 1 = 113 pixels each way.
    const int reach = static_cast<int>(std::ceil(std::hypot(w, h) / 2)) + 1;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
        int first = -1;
        int last = -1;
        for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            // The offset of the pixel centre is turned back by the angle into the block's own
            // axes, where the test is a plain comparison with half the width and height.
            const double along = dx * std::cos(t) + dy * std::sin(t);
            const double across = -dx * std::sin(t) + dy * std::cos(t);
            if (std::abs(along) <= w / 2 && std::abs(across) <= h / 2) {
                // Minus one marks a row with no pixel yet, so the block must lie at non-negative
                // columns. The shape is convex, so one run from first to last describes a row
                // completely.
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0) {
            c.spans.push_back({y, first, last});
            c.area += last - first + 1;
        }
    }
    // Only the spans and the area are filled in; the bounding box fields are not set here.
    return c;
}

TEST(PhotoGeometry, SinglePixelAndBlock) {
    const Component pixel = box(0, 0, 0, 0);
    // The hull follows the outer corners of pixels, not their centres, so one pixel gives a 1 × 1
    // square instead of a point.
    const std::vector<Point64> pixel_hull = component_hull(pixel);
    EXPECT_EQ(pixel_hull, (std::vector<Point64>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));  // clockwise as shown
    const MinAreaRect pixel_rect = min_area_rect(pixel_hull);
    EXPECT_DOUBLE_EQ(pixel_rect.width, 1.0);
    EXPECT_DOUBLE_EQ(pixel_rect.height, 1.0);
    EXPECT_EQ(pixel_rect.angle, 0.0);
    EXPECT_FALSE(fit_perspective_quad(pixel_hull, pixel_rect));

    // The last column is 12, so the outline reaches x = 13, and likewise y = 10. This puts the
    // centre at (8, 7).
    const Component block = box(3, 4, 12, 9);  // 10 × 6 at (3, 4)
    const std::vector<Point64> hull = component_hull(block);
    EXPECT_EQ(hull.size(), 4U);
    const MinAreaRect rect = min_area_rect(hull);
    EXPECT_DOUBLE_EQ(rect.width, 10.0);
    EXPECT_DOUBLE_EQ(rect.height, 6.0);
    EXPECT_EQ(rect.angle, 0.0);
    EXPECT_DOUBLE_EQ(rect.center[0], 8.0);
    EXPECT_DOUBLE_EQ(rect.center[1], 7.0);
    const std::optional<Quad> quad = fit_perspective_quad(hull, rect);
    ASSERT_TRUE(quad);
    const Quad corners = rect_corners(rect);
    EXPECT_EQ(corners, (Quad{3, 4, 13, 4, 13, 10, 3, 10}));
    for (std::size_t i = 0; i < 8; ++i) {
        // The fitted corners come from computed lines, so they get a small margin that the exact
        // rectangle corners above do not need.
        EXPECT_NEAR((*quad)[i], corners[i], 1e-9) << i;
    }
}

TEST(PhotoGeometry, TurnedBlocks) {
    struct Case {
        double degrees;
        double angle;
        double width;
        double height;
        double within;
    };
    // Angles are reported from −45 up to but not including 45. A turn of 60 degrees therefore
    // reads as 60 − 90 = −30, and width and height trade places.
    const std::vector<Case> cases{
        {0.2, 0.0, 200, 100, 2.0},  // snapped to the axes
        {30.0, 30.0, 200, 100, 1.0},
        {60.0, -30.0, 100, 200, 1.0},  // W along its own axis reads as the height
        {-12.0, -12.0, 200, 100, 1.0},
    };
    for (const Case& c : cases) {
        const MinAreaRect rect = min_area_rect(component_hull(turned_block(300, 300, 200, 100, c.degrees)));
        EXPECT_NEAR(rect.angle, c.angle, c.within) << c.degrees;
        EXPECT_GE(rect.angle, -45.0);
        EXPECT_LT(rect.angle, 45.0);
        // The hull follows the stair steps of whole pixels, so sizes may differ from the ideal
        // block by up to 3.
        EXPECT_NEAR(rect.width, c.width, 3.0) << c.degrees;
        EXPECT_NEAR(rect.height, c.height, 3.0) << c.degrees;
        // A snapped angle must be exactly zero and its axis exactly (1, 0), not merely close to
        // them.
        if (c.angle == 0.0) {
            EXPECT_EQ(rect.angle, 0.0);
            EXPECT_EQ(rect.u, (std::array<double, 2>{1.0, 0.0}));
        }
    }
    // A hull whose best edge runs at exactly 45 degrees reads as −45.
    const MinAreaRect diamond = min_area_rect({{0, 10}, {10, 0}, {20, 10}, {10, 20}});
    EXPECT_DOUBLE_EQ(diamond.angle, -45.0);
}

TEST(PhotoGeometry, QuadrilateralChecks) {
    const std::vector<Point64> triangle{{0, 0}, {10, 0}, {0, 10}};
    // Three sides cannot supply the four lines that a quadrilateral needs.
    EXPECT_FALSE(fit_perspective_quad(triangle, min_area_rect(triangle)));
    // A trapezoid fits lines through its own sides.
    const std::vector<Point64> trapezoid{{10, 0}, {0, 40}, {60, 40}, {50, 0}};
    const std::optional<Quad> quad = fit_perspective_quad(trapezoid, min_area_rect(trapezoid));
    ASSERT_TRUE(quad);
    // The trapezoid has an area of (40 + 60) / 2 × 40 = 2000, while its upright box has 2400.
    // Equal areas show that the lines follow the slanted sides and not the box.
    EXPECT_NEAR(quad_area(*quad), hull_area(trapezoid), 1e-6);

    EXPECT_TRUE(quad_is_convex({0, 0, 10, 0, 10, 10, 0, 10}));
    EXPECT_TRUE(quad_is_convex({0, 0, 0, 10, 10, 10, 10, 0}));   // either winding
    EXPECT_FALSE(quad_is_convex({0, 0, 10, 10, 10, 0, 0, 10}));  // crossed
    EXPECT_FALSE(quad_is_convex({0, 0, 0, 0, 10, 10, 0, 10}));   // two equal corners
    EXPECT_DOUBLE_EQ(quad_area({0, 0, 10, 0, 10, 5, 0, 5}), 50.0);
    // Half of 4 × 3 gives 6. The empty hull below must count as zero.
    EXPECT_DOUBLE_EQ(hull_area({{0, 0}, {4, 0}, {4, 3}}), 6.0);
    EXPECT_DOUBLE_EQ(hull_area({}), 0.0);
}

}  // namespace
}  // namespace velmor::photo_detection
