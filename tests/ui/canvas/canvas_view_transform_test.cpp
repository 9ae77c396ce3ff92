/*
 * Checks the mapping between document and widget coordinates against hand-worked numbers and
 * against itself. A document point is scaled by the zoom, turned by the rotation and then moved by
 * the pan, so the pan is in widget units and is not affected by the other two. Right angles are
 * compared without a tolerance, while general angles go through round trips with a 1e-9 margin.
 * The transforms are constants, so a new pan means building a new object.
 */
#include "ui/canvas/canvas_view_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

// The range is above -180 and up to 180, so -180 becomes 180 while -90 stays. Whole turns drop
// out: 725.5 - 720 = 5.5 and -190 + 360 = 170. Input that is not finite gives 0, and a tiny
// remainder such as 1e-10 snaps to exactly 0.
TEST(CanvasViewTransform, NormalizedAngleLiesInTheHalfOpenTurn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        double out;
    } cases[] = {{nan, 0.0},   {inf, 0.0},     {-inf, 0.0},   {-180.0, 180.0}, {180.0, 180.0}, {360.0, 0.0},
                 {540.0, 180.0}, {-190.0, 170.0}, {1e-10, 0.0}, {-90.0, -90.0},  {725.5, 5.5}};
    for (const auto& c : cases) {
        const double got = CanvasViewTransform::normalized_angle(c.in);
        EXPECT_DOUBLE_EQ(got, c.out) << c.in;
        // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check.
        EXPECT_FALSE(std::signbit(got) && got == 0.0) << "negative zero for " << c.in;
    }
}

TEST(CanvasViewTransform, MappingsFollowZoomPanAndRotation) {
    // Rotation 90: the document's x axis points down on screen.
    const CanvasViewTransform quarter(2.0, QPointF(10, 20), 90.0, QSizeF(100, 50));
    // (1, 0) scales to (2, 0), turns to (0, 2) and lands on (10, 22) once the pan is added.
    // Likewise (0, 1) turns to (-2, 0) and lands on (8, 20).
    EXPECT_EQ(quarter.map_to_widget(QPointF(1, 0)), QPointF(10, 22));
    EXPECT_EQ(quarter.map_to_widget(QPointF(0, 1)), QPointF(8, 20));
    EXPECT_EQ(quarter.cos_rotation(), 0.0);  // exact for right angles
    EXPECT_EQ(quarter.sin_rotation(), 1.0);
    // The origin is the top left of the turned, zoomed document relative to the pan. The 50-unit
    // height now runs 100 units to the left, hence x = -100, and the sides swap to 100 by 200.
    EXPECT_EQ(quarter.bounds_origin(), QPointF(-100, 0));
    EXPECT_EQ(quarter.extent(), QSizeF(100, 200));

    // The painter matrix agrees with the point mapping, and its inverse with the reverse one.
    for (const double rotation : {0.0, 90.0, 33.0, -120.0, 180.0}) {
        const CanvasViewTransform t(1.5, QPointF(-7.25, 3.5), rotation, QSizeF(64, 48));
        const QPointF p(12.5, -3.25);
        const QPointF w = t.map_to_widget(p);
        EXPECT_NEAR(t.to_widget().map(p).x(), w.x(), 1e-9) << rotation;
        EXPECT_NEAR(t.to_widget().map(p).y(), w.y(), 1e-9) << rotation;
        EXPECT_NEAR(t.to_document().map(w).x(), p.x(), 1e-9) << rotation;
        EXPECT_NEAR(t.map_to_document(w).x(), p.x(), 1e-9) << rotation;
        EXPECT_NEAR(t.map_to_document(w).y(), p.y(), 1e-9) << rotation;
        // A vector gets zoom and rotation but no pan: its length 5 becomes 5 * 1.5 = 7.5 at any
        // angle, which an added pan would break.
        const QPointF v = t.map_vector_to_widget(QPointF(3, 4));
        EXPECT_NEAR(std::hypot(v.x(), v.y()), 7.5, 1e-9) << rotation;
        EXPECT_NEAR(t.map_vector_to_document(v).x(), 3.0, 1e-9) << rotation;
    }
    // Without rotation the matrix must be a pure scale plus translation, with off-diagonal terms
    // exactly 0 and not just small.
    const QTransform plain = CanvasViewTransform(3.0, QPointF(1, 2), 0.0, QSizeF(4, 4)).to_widget();
    EXPECT_EQ(plain.m11(), 3.0);
    EXPECT_EQ(plain.m12(), 0.0);
    EXPECT_EQ(plain.m21(), 0.0);
    EXPECT_EQ(plain.m22(), 3.0);
}

TEST(CanvasViewTransform, RectanglesAndExtents) {
    const CanvasViewTransform plain(2.0, QPointF(10, 10), 0.0, QSizeF(100, 50));
    // The negative width is normalized first: x runs from 3 to 5 and y from 5 to 8, which gives 16
    // to 20 and 20 to 26 in the widget. The way back returns the normalized rectangle, not the one
    // passed in.
    EXPECT_EQ(plain.widget_bounds_of_document_rect(QRectF(5, 5, -2, 3)), QRectF(16, 20, 4, 6));
    EXPECT_EQ(plain.bounds_origin(), QPointF(0, 0));
    EXPECT_EQ(plain.document_bounds_of_widget_rect(QRectF(16, 20, 4, 6)), QRectF(3, 5, 2, 3));
    // Four corners in the order top left, top right, bottom right, bottom left, without the
    // repeated closing point that a QPolygonF built from a QRectF has.
    const QPolygonF corners = plain.map_document_rect(QRectF(0, 0, 1, 2));
    ASSERT_EQ(corners.size(), 4);
    EXPECT_EQ(corners[1], QPointF(12, 10));
    EXPECT_EQ(corners[3], QPointF(10, 14));

    EXPECT_EQ(CanvasViewTransform(1.0, QPointF(), 90.0, QSizeF(100, 50)).extent(), QSizeF(50, 100));
    // At 45 degrees both sides are (100 + 50) * 0.7071 = 106.066.
    const QSizeF diagonal = CanvasViewTransform(1.0, QPointF(), 45.0, QSizeF(100, 50)).extent();
    EXPECT_NEAR(diagonal.width(), 106.066017, 1e-6);
    EXPECT_NEAR(diagonal.height(), 106.066017, 1e-6);
    // The turned document rectangle's box is the extent, at pan + bounds origin.
    const CanvasViewTransform turned(1.5, QPointF(30, 40), 30.0, QSizeF(100, 50));
    const QRectF box = turned.widget_bounds_of_document_rect(QRectF(0, 0, 100, 50));
    EXPECT_NEAR(box.x(), 30 + turned.bounds_origin().x(), 1e-9);
    EXPECT_NEAR(box.width(), turned.extent().width(), 1e-9);
    EXPECT_NEAR(box.height(), turned.extent().height(), 1e-9);
}

// pan_placing returns a complete pan, not an offset to add to the current one. At zoom 1 without
// rotation it is (400 - 123.25, 250 - 77.5) = (276.75, 172.5), whatever pan the starting transform
// had.
TEST(CanvasViewTransform, PanPlacingPutsThePointUnderTheWidgetPoint) {
    for (const double zoom : {0.01, 0.37, 1.0, 8.0, 64.0}) {
        for (const double rotation : {0.0, 15.0, 90.0, -135.0, 180.0}) {
            const CanvasViewTransform start(zoom, QPointF(5, 5), rotation, QSizeF(300, 200));
            const QPointF d(123.25, 77.5);
            const QPointF w(400.0, 250.0);
            const CanvasViewTransform placed(zoom, start.pan_placing(d, w), rotation, QSizeF(300, 200));
            EXPECT_NEAR(placed.map_to_widget(d).x(), w.x(), 1e-9) << zoom << " " << rotation;
            EXPECT_NEAR(placed.map_to_widget(d).y(), w.y(), 1e-9) << zoom << " " << rotation;
        }
    }
}

}  // namespace
}  // namespace velmor::ui
