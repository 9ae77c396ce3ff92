/*
 * Pins the pure geometry behind canvas drags: resizing about a centre, rectangles from two
 * corners, clamping to a document and packing a pixel position into one key. The tests share no
 * state; they compare exact results, except for the huge drag, where only signs are checked on the
 * dragged axis.
 */
#include "ui/canvas/drag_geometry.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/model/document.h"

namespace velmor::ui {
namespace {

TEST(CenterAnchoredHandleRect, ResizesAboutTheCentre) {
    struct Case {
        bool horizontal;
        bool vertical;
        QPoint pointer;
        double aspect;
        QRect expected;
    };
    // The rectangle spans 0 to 10, so its centre is 5. Pointer x 15 gives a half width of 10, from
    // -5 up to but excluding 15, hence right 14. Aspect is width over height: half height 2 at
    // aspect 2 gives half width 4, columns 1 to 8. With both axes and an aspect, the smaller half
    // size wins.
    const QRect start(QPoint(0, 0), QPoint(9, 9));
    const Case cases[] = {
        {true, false, {15, 0}, 0.0, QRect(QPoint(-5, 0), QPoint(14, 9))},
        {true, false, {15, 0}, 1.0, QRect(QPoint(-5, -5), QPoint(14, 14))},
        {true, true, {15, 7}, 1.0, QRect(QPoint(3, 3), QPoint(6, 6))},
        {true, true, {15, 7}, 0.0, QRect(QPoint(-5, 3), QPoint(14, 6))},
        {false, true, {0, 7}, 2.0, QRect(QPoint(1, 3), QPoint(8, 6))},
        {false, false, {100, 100}, 0.0, start},          // no handle axis: unchanged
        {true, true, {5, 5}, 0.0, QRect(5, 5, 1, 1)},    // pointer on the centre: never below 1 × 1
        {true, true, {-5, 5}, -1.0, QRect(QPoint(-5, 5), QPoint(14, 5))},  // negative aspect means none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(center_anchored_handle_rect(start, c.horizontal, c.vertical, c.pointer, c.aspect), c.expected)
            << c.horizontal << c.vertical << " " << c.pointer.x() << "," << c.pointer.y() << " " << c.aspect;
    }
}

TEST(CenterAnchoredHandleRect, HugeDragsSaturate) {
    const int big = std::numeric_limits<int>::max();
    // The full width would be nearly twice the largest int.
    const QRect r = center_anchored_handle_rect(QRect(0, 0, 10, 10), true, false, QPoint(big, 0), 0.0);
    EXPECT_LT(r.left(), 0);
    EXPECT_GT(r.right(), 0);
    EXPECT_EQ(r.top(), 0);
    EXPECT_EQ(r.bottom(), 9);
}

TEST(NormalizedRect, BothCornersInsideWhicheverWayRound) {
    const QRect expected(QPoint(1, 2), QPoint(5, 7));
    EXPECT_EQ(normalized_rect({5, 7}, {1, 2}), expected);
    EXPECT_EQ(normalized_rect({1, 2}, {5, 7}), expected);
    EXPECT_EQ(normalized_rect({1, 7}, {5, 2}), expected);
    EXPECT_EQ(normalized_rect({5, 2}, {1, 7}), expected);
    EXPECT_EQ(normalized_rect({3, 3}, {3, 3}), QRect(3, 3, 1, 1));
}

TEST(ClampedDocumentPoint, StaysInsideTheDocument) {
    const Document document(10, 6, PixelFormat::rgba8());
    const std::pair<QPoint, QPoint> cases[] = {
        {{3, 4}, {3, 4}}, {{-2, 4}, {0, 4}}, {{12, -1}, {9, 0}}, {{10, 6}, {9, 5}}, {{9, 5}, {9, 5}}};
    for (const auto& [point, expected] : cases) {
        EXPECT_EQ(clamped_document_point(document, point), expected) << point.x() << "," << point.y();
    }
    // With no pixel to land on, the result is 0, not the size minus one.
    const Document empty(0, 0, PixelFormat::rgba8());
    EXPECT_EQ(clamped_document_point(empty, {7, -3}), QPoint(0, 0));
}

TEST(StrokePixelKey, YHighXLow) {
    static_assert(stroke_pixel_key(0, 0) == 0);
    EXPECT_EQ(stroke_pixel_key(3, 5), (std::uint64_t{5} << 32) | 3u);
    // A negative x must fill the low half only; sign extension would spill into y.
    EXPECT_EQ(stroke_pixel_key(-1, 0), std::uint64_t{0xFFFFFFFF});
    EXPECT_EQ(stroke_pixel_key(0, -1), std::uint64_t{0xFFFFFFFF00000000});
    EXPECT_NE(stroke_pixel_key(1, 2), stroke_pixel_key(2, 1));
}

}  // namespace
}  // namespace velmor::ui
