/*
 * Checks how a selected region becomes the outlines drawn on screen. A region is first traced to
 * closed loops, each with a polygon and its bounds, either in document pixels or directly in
 * device pixels for a given zoom, offset and clip. Document loops are then mapped to screen paths,
 * which keep short loops apart from longer ones and drop those that are out of view or enclose
 * nothing. Expected corners are written out by hand, so starting corner and direction are tested
 * too.
 */
#include <gtest/gtest.h>

#include <QRegion>

#include <vector>

#include "ui/selection/selection_outline.h"

namespace velmor::ui {
namespace {

QPolygonF corners(std::initializer_list<QPointF> points) { return QPolygonF(points); }

// setRects takes the rectangles as they are, without merging them. Callers must pass them sorted
// by row and not overlapping, which is how a plain rectangle can be stored here as two rows.
QRegion region_of(const std::vector<QRect>& rects) {
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

TEST(SelectionOutline, RegionsTraceToDocumentLoops) {
    // polygons and bounds run in parallel, with one entry for each expected loop in the order it
    // is returned.
    struct Case {
        const char* name;
        QRegion region;
        std::vector<QPolygonF> polygons;
        std::vector<QRect> bounds;
    };
    // Corners lie on pixel borders, so QRect(4, 5, 3, 2) ends at x 7 and y 7. Outer loops run
    // clockwise on screen and the hole of the ring the other way round. Pixels that touch only at
    // a corner give two loops, not one that crosses itself.
    const std::vector<Case> cases = {
        {"empty", QRegion(), {}, {}},
        {"one rectangle", QRegion(QRect(4, 5, 3, 2)), {corners({{4, 5}, {7, 5}, {7, 7}, {4, 7}})}, {QRect(4, 5, 3, 2)}},
        // Two rectangles that make one: traced through the mask, same corners and order.
        {"rectangle as two rows",
         region_of({QRect(4, 5, 3, 1), QRect(4, 6, 3, 1)}),
         {corners({{4, 5}, {7, 5}, {7, 7}, {4, 7}})},
         {QRect(4, 5, 3, 2)}},
        {"corner touch",
         region_of({QRect(-3, -2, 1, 1), QRect(-2, -1, 1, 1)}),
         {corners({{-3, -2}, {-2, -2}, {-2, -1}, {-3, -1}}), corners({{-2, -1}, {-1, -1}, {-1, 0}, {-2, 0}})},
         {QRect(-3, -2, 1, 1), QRect(-2, -1, 1, 1)}},
        {"ring",
         QRegion(QRect(10, 10, 5, 5)).subtracted(QRegion(QRect(12, 12, 1, 1))),
         {corners({{10, 10}, {15, 10}, {15, 15}, {10, 15}}), corners({{12, 12}, {12, 13}, {13, 13}, {13, 12}})},
         {QRect(10, 10, 5, 5), QRect(12, 12, 1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loops = trace_selection_outlines(c.region);
        // Has to stop the test on a mismatch, because the loop below uses one index for all three
        // lists.
        ASSERT_EQ(loops.size(), c.polygons.size());
        for (std::size_t i = 0; i < loops.size(); ++i) {
            EXPECT_EQ(loops[i].polygon, c.polygons[i]) << i;
            EXPECT_EQ(loops[i].bounds, c.bounds[i]) << i;
        }
    }
}

TEST(SelectionOutline, DeviceTracing) {
    const QRectF clip(-2, -2, 204, 204);
    // Zoom 0.5: a 20-pixel square becomes 10 device pixels.
    const auto half = trace_device_selection_outlines(QRegion(QRect(10, 10, 20, 20)), 0.5, QPointF(5, 5), clip);
    ASSERT_EQ(half.size(), 1u);
    // Each corner is scaled and then offset: 10 * 0.5 + 5 = 10 and 30 * 0.5 + 5 = 20.
    EXPECT_EQ(half[0].polygon, corners({{10, 10}, {20, 10}, {20, 20}, {10, 20}}));
    EXPECT_EQ(half[0].bounds, QRect(10, 10, 10, 10));
    // Too small to cover half a device pixel: a one-pixel box stays visible.
    const auto tiny = trace_device_selection_outlines(QRegion(QRect(1000, 2000, 10, 10)), 0.01, QPointF(30, 40), clip);
    ASSERT_EQ(tiny.size(), 1u);
    // The square is only 0.1 device pixels wide. Its corner maps to 1000 * 0.01 + 30 = 40 and 2000
    // * 0.01 + 40 = 60, and the box is placed there.
    EXPECT_EQ(tiny[0].polygon, corners({{40, 60}, {41, 60}, {41, 61}, {40, 61}}));
    EXPECT_EQ(tiny[0].bounds, QRect(40, 60, 1, 1));
    // Wholly outside the clip grown by 2: nothing.
    EXPECT_TRUE(trace_device_selection_outlines(QRegion(QRect(1000, 2000, 10, 10)), 0.01, QPointF(500, 40), clip).empty());
    // A zoom of 0 and an empty region both give no loops.
    EXPECT_TRUE(trace_device_selection_outlines(QRegion(QRect(0, 0, 10, 10)), 0.0, QPointF(), clip).empty());
    EXPECT_TRUE(trace_device_selection_outlines(QRegion(), 1.0, QPointF(), clip).empty());
    // Only the part near the clip is traced.
    const auto cut = trace_device_selection_outlines(QRegion(QRect(0, 0, 1000, 10)), 1.0, QPointF(), clip);
    ASSERT_EQ(cut.size(), 1u);
    // The clip ends at 202, so the cut falls at 204. On the left the region itself begins at 0,
    // inside the grown clip, and stays as it is.
    EXPECT_EQ(cut[0].bounds, QRect(0, 0, 204, 10));  // the clip grown by 2
}

TEST(SelectionOutline, ScreenPathsSplitByPerimeter) {
    // One pixel has a perimeter of 4, so on screen its length is four times the zoom.
    const std::vector<OutlineLoop> pixel = trace_selection_outlines(QRegion(QRect(3, 3, 1, 1)));
    const QRectF clip(-2, -2, 104, 104);
    struct Case {
        double zoom;
        bool small;
    };
    // The limit is a screen perimeter of 8: zoom 1.975 gives 7.9 and counts as small, while 2.0
    // gives exactly 8 and does not.
    for (const Case c : std::vector<Case>{{1.0, true}, {2.0, false}, {1.975, true}, {4.0, false}}) {
        const auto paths = build_selection_outline_screen_paths(pixel, c.zoom, QPointF(1, 1), clip);
        EXPECT_EQ(paths.small_outline.isEmpty(), !c.small) << c.zoom;
        EXPECT_EQ(paths.outline.isEmpty(), c.small) << c.zoom;
        // The overload that takes a transform must sort loops the same way as the one with zoom
        // and offset.
        const auto mapped = build_selection_outline_screen_paths(pixel, QTransform::fromScale(c.zoom, c.zoom), clip);
        EXPECT_EQ(mapped.small_outline.isEmpty(), !c.small) << c.zoom;
    }
    const auto four = build_selection_outline_screen_paths(pixel, 4.0, QPointF(1, 1), clip);
    // 3 * 4 + 1 = 13, and the pixel is 4 wide. The transform below scales a point before moving
    // it, so it must give the same box.
    EXPECT_EQ(four.outline.boundingRect(), QRectF(13, 13, 4, 4));
    const auto through = build_selection_outline_screen_paths(
        pixel, QTransform::fromTranslate(1, 1).scale(4, 4), clip);
    EXPECT_EQ(through.outline.boundingRect(), QRectF(13, 13, 4, 4));
}

TEST(SelectionOutline, ScreenPathsSkipCulledAndDegenerateLoops) {
    std::vector<OutlineLoop> loops = trace_selection_outlines(QRegion(QRect(0, 0, 5, 5)));
    OutlineLoop line;
    line.polygon = corners({{0, 0}, {9, 0}});
    // The bounds are not empty and lie inside the clip, so only the polygon's lack of area can be
    // the reason to skip this loop.
    line.bounds = QRect(0, 0, 9, 1);
    loops.push_back(line);
    const QRectF clip(-2, -2, 54, 54);
    // Five elements are one move and four lines, the closed square alone. Its perimeter of 20 puts
    // it in the outline path.
    EXPECT_EQ(build_selection_outline_screen_paths(loops, 1.0, QPointF(), clip).outline.elementCount(), 5);
    // The offset moves the square to x 100, past the clip's right edge at 52.
    EXPECT_TRUE(build_selection_outline_screen_paths(loops, 1.0, QPointF(100, 0), clip).outline.isEmpty());
    EXPECT_TRUE(build_selection_outline_screen_paths(loops, 0.0, QPointF(), clip).outline.isEmpty());
    // This transform maps every point to the origin, so neither path may receive anything.
    const auto flat = build_selection_outline_screen_paths(loops, QTransform::fromScale(0, 0), clip);
    EXPECT_TRUE(flat.outline.isEmpty());
    EXPECT_TRUE(flat.small_outline.isEmpty());
    EXPECT_TRUE(build_selection_outline_screen_paths({}, 1.0, QPointF(), clip).outline.isEmpty());
}

}  // namespace
}  // namespace velmor::ui
