// The shape tools' live shape points and resize box on the real main
// window's canvas: which shapes show points or a box, and what the drags
// report through the callbacks (the layer itself is never written here), and
// the pending pixel shape's box, which the canvas changes itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Phase = ShapeResizePhase;
using Handle = CanvasWidget::TransformHandle;

// One call of the point callback. The parameters are stored by value, because the callback
// receives them only by reference.
struct PointReport {
    std::uint64_t layer_id;
    LiveShapeParams params;
    Phase phase;
    std::uint64_t run_id;
};
// One call of the resize callback. The edit names its target by layer or by path and carries the
// starting box, the new box and, for a turn, the angle.
struct BoxReport {
    ShapeBoxEdit edit;
    Phase phase;
    std::uint64_t run_id;
};

struct ShapePointsWindow : testing::Test {
    ShapePointsWindow() : session(harness.add_blank_document(200, 160)), canvas(*session.canvas) {
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.setFocus();
        // The recorders only store what they are told and apply nothing. A shape therefore stays
        // where it was after a drag, and several tests grab the same spot twice because of it.
        canvas.set_shape_point_callback(
            [this](std::uint64_t id, const LiveShapeParams& p, Phase phase, std::uint64_t run) {
                points.push_back({id, p, phase, run});
            });
        canvas.set_shape_resize_callback([this](const ShapeBoxEdit& edit, Phase phase, std::uint64_t run) {
            boxes.push_back({edit, phase, run});
        });
    }

    void send(QEvent::Type type, QPointF document_point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = canvas.widget_position_f(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A whole gesture in one call. The release comes at the last point of the path, or at the
    // press point when the path is empty. Tests that look at the state in mid-drag send the events
    // one by one instead.
    void drag(QPointF from, std::vector<QPointF> path, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (const QPointF p : path) {
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, path.empty() ? from : path.back(), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
    }

    // A shape layer holding exactly `params`, active, with the Polygon tool in Shape mode.
    std::uint64_t add_live_shape(LiveShapeParams params) {
        harness.window().set_vector_tool_mode(0);
        canvas.set_vector_tool_mode(0);
        canvas.set_tool(CanvasTool::Polygon);
        // A real drag makes the layer the window way; its geometry is then replaced.
        send(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, {60, 40}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {60, 40}, Qt::LeftButton, Qt::NoButton);
        Layer& layer = *session.document.find_layer(*session.document.active_layer_id());
        VectorShapeContent content = *layer.vector_shape();
        params.group = 0;
        content.live_shapes = {params};
        content.path.subpaths = generate_live_shape_subpaths(params);
        for (PathSubpath& subpath : content.path.subpaths) {
            subpath.shape_group = 0;
        }
        layer.set_vector_shape(std::move(content));
        canvas.document_changed();
        // Drops anything reported while the layer was being made, so each test counts only its own
        // drags.
        points.clear();
        boxes.clear();
        return layer.id();
    }
    // Equal width and height make the polygon regular, and that decides whether it shows points or
    // the resize box.
    [[nodiscard]] static LiveShapeParams polygon(QRectF box, double angle = 0.0) {
        LiveShapeParams p;
        p.kind = LiveShapeKind::polygon;
        p.left = box.left();
        p.top = box.top();
        p.right = box.right();
        p.bottom = box.bottom();
        p.polygon_sides = 5;
        p.polygon_angle = angle;
        populate_live_shape_box_corners(p);
        return p;
    }
    [[nodiscard]] static LiveShapeParams line(QPointF start, QPointF end) {
        LiveShapeParams p;
        p.kind = LiveShapeKind::line;
        p.line_start = {start.x(), start.y()};
        p.line_end = {end.x(), end.y()};
        p.line_weight = 2.0;
        p.left = std::min(start.x(), end.x());
        p.right = std::max(start.x(), end.x());
        // Half the weight of 2 on each side, so a level line has a box two pixels high instead of
        // an empty one.
        p.top = std::min(start.y(), end.y()) - 1.0;
        p.bottom = std::max(start.y(), end.y()) + 1.0;
        populate_live_shape_box_corners(p);
        return p;
    }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    std::vector<PointReport> points;
    std::vector<BoxReport> boxes;
};

TEST_F(ShapePointsWindow, RegularPolygonsAndLinesShowPointsOtherShapesTheBox) {
    struct Case {
        const char* name;
        LiveShapeParams params;
        bool has_points;
        int kind;
    };
    // The two middle rows bracket the tolerance for a regular polygon: sides that differ by 0.005
    // still count as equal, a difference of 0.02 does not. The last row shows that a line can be
    // too short for points. The final column is 0 for a polygon and 1 for a line.
    const Case cases[] = {
        {"square box", polygon({50, 50, 100, 100}), true, 0},
        {"100 x 100.005", polygon({50, 40, 100, 100.005}), true, 0},
        {"100 x 100.02", polygon({50, 40, 100, 100.02}), false, 0},
        {"line 40 long", line({30, 60}, {70, 60}), true, 1},
        {"line 0.5 long", line({30, 60}, {30.5, 60}), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t id = add_live_shape(c.params);
        // Zero stands in for a missing layer, so a null result fails the comparison instead of
        // being dereferenced.
        ASSERT_EQ(canvas.shape_resize_layer() != nullptr ? canvas.shape_resize_layer()->id() : 0u, id);
        const auto shown = canvas.shape_live_points();
        EXPECT_EQ(shown.has_value(), c.has_points);
        if (shown) {
            EXPECT_EQ(shown->kind, c.kind);
            EXPECT_EQ(shown->layer_id, id);
            // Points and box exclude each other, so a press is never claimed by both.
            EXPECT_FALSE(canvas.shape_resize_box_rect().has_value());
        } else if (c.kind == 0) {
            // Checked for polygons only; for the line that is too short the test makes no claim
            // about a box.
            EXPECT_TRUE(canvas.shape_resize_box_rect().has_value());
        }
    }
}

TEST_F(ShapePointsWindow, TheExtrasAndThePathModeHideThePoints) {
    add_live_shape(polygon({50, 50, 100, 100}));
    ASSERT_TRUE(canvas.shape_live_points().has_value());
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.shape_live_points().has_value());
    EXPECT_EQ(canvas.shape_resize_layer(), nullptr);
    // The extras come back on before the mode changes, so the next check can fail only because of
    // the mode. The mode is reset before the Brush check for the same reason.
    canvas.set_extras_visible(true);
    canvas.set_vector_tool_mode(1);
    EXPECT_FALSE(canvas.shape_live_points().has_value());
    canvas.set_vector_tool_mode(0);
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas.shape_live_points().has_value());
}

TEST_F(ShapePointsWindow, ACentreDragMovesByWholePixelsAsOneRun) {
    const LiveShapeParams start = polygon({50, 50, 100, 100});
    const std::uint64_t id = add_live_shape(start);
    const auto shown = canvas.shape_live_points();
    ASSERT_TRUE(shown);
    // For a polygon the first point is the centre and the second its first vertex; for a line they
    // are the start and the end.
    const QPointF centre = shown->first_point;
    // The Polygon tool is active, so a press that missed the point would draw a new shape. The
    // layer count reveals that.
    const std::size_t layers = session.document.layers().size();
    drag(centre, {centre + QPointF(4.2, 0), centre + QPointF(10.4, 5.6)});
    // At least one live report and the closing commit.
    ASSERT_GE(points.size(), 2u);
    for (const PointReport& r : points) {
        EXPECT_EQ(r.layer_id, id);
        EXPECT_EQ(r.run_id, points.front().run_id);
    }
    EXPECT_EQ(points.front().phase, Phase::live);
    EXPECT_EQ(points.back().phase, Phase::commit);
    LiveShapeParams expected = start;
    // The offset (10.4, 5.6) rounds to (10, 6). Moving the starting parameters with the same core
    // function allows an exact comparison of all fields.
    translate_live_shape_params(expected, 10.0, 6.0);
    EXPECT_EQ(points.back().params, expected);
    // The layer itself is left to the window.
    EXPECT_EQ(session.document.find_layer(id)->vector_shape()->live_shapes.front(), start);
    EXPECT_EQ(session.document.layers().size(), layers);

    const std::uint64_t first_run = points.front().run_id;
    points.clear();
    // Starts at the old centre, since the first drag was only reported and never applied to the
    // layer.
    drag(centre, {centre + QPointF(0, 8)});
    ASSERT_FALSE(points.empty());
    // A new drag gets a new run id, so the receiver can tell its reports from those of the drag
    // before.
    EXPECT_NE(points.front().run_id, first_run);
}

TEST_F(ShapePointsWindow, WhatAReleaseReports) {
    struct Case {
        const char* name;
        std::vector<QPointF> moves;  // offsets in document pixels from the first vertex
        std::vector<Phase> phases;
    };
    // Half a document pixel is one widget pixel, which counts as a click and reports nothing. In
    // the second case the way back is still reported live, and the release on the starting point
    // then cancels instead of committing.
    const Case cases[] = {
        // One document pixel is two widget pixels, below the drag distance.
        {"below the drag distance", {{0.5, 0}}, {}},
        {"back to the start", {{6, 0}, {0, 0}}, {Phase::live, Phase::live, Phase::cancel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveShapeParams start = polygon({50, 50, 100, 100});
        add_live_shape(start);
        const QPointF vertex = canvas.shape_live_points()->second_point;
        std::vector<QPointF> path;
        for (const QPointF m : c.moves) {
            path.push_back(vertex + m);
        }
        drag(vertex, path);
        std::vector<Phase> phases;
        for (const PointReport& r : points) {
            phases.push_back(r.phase);
        }
        EXPECT_EQ(phases, c.phases);
        if (!points.empty()) {
            // A cancel carries the starting parameters, so a receiver can restore the shape from
            // the last report alone.
            EXPECT_EQ(points.back().params, start);
        }
    }
}

TEST_F(ShapePointsWindow, AVertexDraggedOntoTheCentreKeepsTheLastRadius) {
    add_live_shape(polygon({50, 50, 100, 100}));
    const auto shown = canvas.shape_live_points();
    ASSERT_TRUE(shown);
    const QPointF centre = shown->first_point;
    const QPointF vertex = shown->second_point;
    // Press beside the vertex, nearer to it than to the centre, so the vertex is grabbed.
    drag(vertex, {vertex + QPointF(10, 0), centre + (vertex - shown->second_point)});
    ASSERT_FALSE(points.empty());
    // The move onto the centre is not taken over, so the last valid step stands. It differs from
    // the start, and the release therefore commits.
    EXPECT_EQ(points.back().phase, Phase::commit);
    const LiveShapeParams& last = points.back().params;
    const auto [vx, vy] = live_polygon_first_vertex(last);
    const auto [cx, cy] = live_polygon_center(last);
    // The box is 100 wide: radius 50, and 60 after the accepted step.
    EXPECT_NEAR(std::hypot(vx - cx, vy - cy), 60.0, 1e-6);
}

TEST_F(ShapePointsWindow, ALineEndFollowsThePointerAndEscapeRevertsIt) {
    add_live_shape(line({30, 60}, {70, 60}));
    const auto shown = canvas.shape_live_points();
    ASSERT_TRUE(shown);
    // The pointer is two document pixels, or four widget pixels, below the end and still hits it.
    EXPECT_EQ(canvas.shape_point_at(canvas.widget_position_f(QPointF(70, 62))), CanvasWidget::ShapePoint::second);
    drag(QPointF(70, 60), {QPointF(80, 70)});
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().phase, Phase::commit);
    // Exact comparison works here because the pointer is on whole pixels. The start point below
    // must not move with the end.
    EXPECT_EQ(points.back().params.line_end[0], 80.0);
    EXPECT_EQ(points.back().params.line_end[1], 70.0);
    EXPECT_EQ(points.back().params.line_start[0], 30.0);

    points.clear();
    // The events are sent singly so that Escape can come between the move and the release. The
    // line is still in its original place, so its start is at (30, 60).
    send(QEvent::MouseButtonPress, {30, 60}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {20, 50}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(canvas.shape_point_drag().has_value());
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.shape_point_drag().has_value());
    // One live report for the move and one cancel for Escape.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points.back().phase, Phase::cancel);
    EXPECT_EQ(points.back().params, shown->params);
    send(QEvent::MouseButtonRelease, {20, 50}, Qt::LeftButton, Qt::NoButton);
    // The release after Escape belongs to no drag and must add no report.
    EXPECT_EQ(points.size(), 2u);
}

TEST_F(ShapePointsWindow, SnappingIgnoresTheLayerAPointOrBoxDragMoves) {
    EXPECT_TRUE(canvas.free_transform_snap_exclude_ids().empty());
    const std::uint64_t id = add_live_shape(line({30, 60}, {70, 60}));
    send(QEvent::MouseButtonPress, {70, 60}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {80, 70}, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(canvas.shape_point_drag().has_value());
    // The moving layer must not be a snap target, or the dragged point would be drawn to the
    // shape's own old edges. The exclusion lasts only as long as the drag.
    EXPECT_EQ(canvas.free_transform_snap_exclude_ids(), std::vector<std::uint64_t>{id});
    send(QEvent::MouseButtonRelease, {80, 70}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(canvas.free_transform_snap_exclude_ids().empty());

    // A box of 150 x 90 is not regular, so this polygon shows the resize box and tests the other
    // kind of drag.
    const std::uint64_t boxed = add_live_shape(polygon({50, 40, 150, 90}));
    const auto box = canvas.shape_resize_box_rect();
    ASSERT_TRUE(box);
    const QPointF right_edge(box->right(), box->center().y());
    send(QEvent::MouseButtonPress, right_edge, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, right_edge + QPointF(20, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(canvas.shape_resize_drag().has_value());
    EXPECT_EQ(canvas.free_transform_snap_exclude_ids(), std::vector<std::uint64_t>{boxed});
    // Ends the drag by Escape where the line drag ended by release; both ways must clear the
    // exclusion.
    key(Qt::Key_Escape);
    EXPECT_TRUE(canvas.free_transform_snap_exclude_ids().empty());
    send(QEvent::MouseButtonRelease, right_edge + QPointF(20, 0), Qt::LeftButton, Qt::NoButton);
}

TEST_F(ShapePointsWindow, AnEditLockedCanvasTakesThePressWithoutADrag) {
    add_live_shape(polygon({50, 50, 100, 100}));
    const QPointF centre = canvas.shape_live_points()->first_point;
    const std::size_t layers = session.document.layers().size();
    canvas.set_edit_locked(true);
    drag(centre, {centre + QPointF(10, 0)});
    canvas.set_edit_locked(false);
    EXPECT_TRUE(points.empty());
    // The locked press must be swallowed entirely: neither a point drag nor a new polygon from the
    // active tool.
    EXPECT_EQ(session.document.layers().size(), layers);
}

// ---- The resize box.

TEST_F(ShapePointsWindow, ABoxEdgeDraggedPastTheOtherStopsAtOnePixel) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 150, 90}));
    const auto box = canvas.shape_resize_box_rect();
    ASSERT_TRUE(box);
    const QPointF right_edge(box->right(), box->center().y());
    ASSERT_EQ(canvas.shape_resize_handle_at(canvas.widget_position_f(right_edge).toPoint()), Handle::Right);
    // Inside the box the press is not the box's.
    EXPECT_EQ(canvas.shape_resize_handle_at(canvas.widget_position_f(box->center() + QPointF(10, 0)).toPoint()),
              Handle::None);
    // The box is about 150 wide, so 200 to the left takes the pointer well past the left edge. The
    // box must not flip over; it keeps its left edge and stops at a width of 1.
    drag(right_edge, {right_edge - QPointF(20, 0), right_edge - QPointF(200, 0)});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().phase, Phase::commit);
    ASSERT_TRUE(boxes.back().edit.layer_id);
    EXPECT_EQ(*boxes.back().edit.layer_id, id);
    // The edit keeps the box from the press next to the new one, so each report can be applied to
    // the starting shape on its own.
    EXPECT_EQ(boxes.back().edit.start_box, *box);
    EXPECT_NEAR(boxes.back().edit.box.left(), box->left(), 1e-9);
    EXPECT_NEAR(boxes.back().edit.box.width(), 1.0, 1e-9);
    EXPECT_NEAR(boxes.back().edit.box.height(), box->height(), 1e-9);
}

TEST_F(ShapePointsWindow, ShiftOnACornerKeepsTheAspectAndAltResizesAboutTheCentre) {
    add_live_shape(polygon({50, 40, 150, 90}));
    const QRectF box = *canvas.shape_resize_box_rect();
    // The pointer moves 50 across but only 10 down, which would distort the box without Shift.
    drag(box.bottomRight(), {box.bottomRight() + QPointF(5, 5), box.bottomRight() + QPointF(50, 10)},
         Qt::ShiftModifier);
    ASSERT_FALSE(boxes.empty());
    const QRectF shifted = boxes.back().edit.box;
    EXPECT_NEAR(shifted.width() / shifted.height(), box.width() / box.height(), 1e-9);
    // The corner opposite the dragged one stays fixed, here exactly and without a tolerance.
    EXPECT_EQ(shifted.topLeft(), box.topLeft());

    boxes.clear();
    drag(box.bottomRight(), {box.bottomRight() + QPointF(5, 5), box.bottomRight() + QPointF(10, 10)}, Qt::AltModifier);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NEAR(boxes.back().edit.box.center().x(), box.center().x(), 1e-9);
    EXPECT_NEAR(boxes.back().edit.box.center().y(), box.center().y(), 1e-9);
    // With Alt both sides move by the pointer's 10, so the width grows by 20 while the centre
    // stays put.
    EXPECT_NEAR(boxes.back().edit.box.width(), box.width() + 20.0, 1e-9);
}

TEST_F(ShapePointsWindow, RotationAnglesAreReportedInTheHalfOpenRange) {
    add_live_shape(polygon({50, 40, 150, 90}));
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF centre = box.center();
    // Just outside the top-right corner's handle, in the rotation zone.
    const QPointF press = box.topRight() + QPointF(6, -6);
    // Makes sure that the press turns the box and does not resize it from the corner.
    ASSERT_EQ(canvas.shape_resize_handle_at(canvas.widget_position_f(press).toPoint()), Handle::Rotate);
    const QPointF opposite = centre - (press - centre);
    // With Shift a half turn is exactly 180 or -180 before it is brought into range.
    drag(press, {centre + QPointF(0, 40), opposite}, Qt::ShiftModifier);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().phase, Phase::commit);
    EXPECT_TRUE(boxes.back().edit.rotation);
    // The range is open at -180 and closed at 180, so a half turn has one value only: -180 is
    // reported as 180.
    EXPECT_EQ(boxes.back().edit.angle, 180.0);
    // A turn leaves the box untouched and is described by the angle alone.
    EXPECT_EQ(boxes.back().edit.box, box);
    for (const BoxReport& r : boxes) {
        // Shift snaps to steps of 15 degrees. For negative angles fmod may give -0.0, which still
        // compares equal to 0.0.
        EXPECT_EQ(std::fmod(r.edit.angle, 15.0), 0.0);
        EXPECT_GT(r.edit.angle, -180.0);
        EXPECT_LE(r.edit.angle, 180.0);
    }

    boxes.clear();
    drag(press, {centre + QPointF(40, 40), opposite});
    ASSERT_FALSE(boxes.empty());
    // Without Shift, rounding may put the half turn on either side of the seam, at 180 or just
    // above -180, so only the size of the angle is compared. Exactly -180 stays excluded.
    EXPECT_NEAR(std::abs(boxes.back().edit.angle), 180.0, 1e-6);
    EXPECT_GT(boxes.back().edit.angle, -180.0);
}

TEST_F(ShapePointsWindow, InPathModeTheBoxWorksOnTheSelectedWorkPath) {
    harness.window().set_vector_tool_mode(1);
    canvas.set_vector_tool_mode(1);
    canvas.set_tool(CanvasTool::Rect);
    drag({40, 40}, {{60, 50}, {100, 80}});
    const DocumentPath* work = session.document.work_path();
    ASSERT_NE(work, nullptr);
    // Nothing selected: no box.
    canvas.clear_path_edit_selection();
    // The work path exists at this point, but without a selection it is no target for the box.
    EXPECT_FALSE(canvas.shape_resize_document_path().has_value());
    std::vector<int> groups;
    for (const PathSubpath& subpath : work->path().subpaths) {
        groups.push_back(subpath.shape_group);
    }
    canvas.select_path_groups(groups);
    ASSERT_EQ(canvas.shape_resize_document_path(), std::optional(work->id()));
    // The box has one target at a time; in Path mode that is the path and no layer.
    EXPECT_EQ(canvas.shape_resize_layer(), nullptr);
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF bottom(box.center().x(), box.bottom());
    drag(bottom, {bottom + QPointF(0, 5), bottom + QPointF(0, 10)});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().phase, Phase::commit);
    // Exactly one of the two ids is set, which tells the receiver what to change.
    EXPECT_FALSE(boxes.back().edit.layer_id.has_value());
    EXPECT_EQ(boxes.back().edit.path_id, std::optional(work->id()));
    EXPECT_NEAR(boxes.back().edit.box.height(), box.height() + 10.0, 1e-9);
    EXPECT_EQ(boxes.back().edit.box.width(), box.width());
    // The path itself is left to the window.
    EXPECT_EQ(*canvas.shape_resize_box_rect(), box);
}

TEST_F(ShapePointsWindow, APendingPixelShapeMovesAndResizesInItsBox) {
    harness.window().set_vector_tool_mode(2);
    canvas.set_vector_tool_mode(2);
    canvas.set_tool(CanvasTool::Rect);
    // The pixel shape needs a pixel layer to go to, so one is added and made active before the
    // drag.
    const std::uint64_t id = session.document.allocate_layer_id();
    session.document.add_layer(Layer(id, "Pixels", LayerKind::pixel));
    session.document.set_active_layer(id);
    canvas.document_changed();
    drag({40, 40}, {{60, 50}, {100, 80}});
    // The release does not finish the shape: it stays pending and can still be moved and resized.
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    const QRectF box = *canvas.shape_resize_box_rect();
    // Inside: a move by whole pixels.
    drag(box.center(), {box.center() + QPointF(3, 0), box.center() + QPointF(10.4, 4.6)});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    // The offset (10.4, 4.6) rounds to (10, 5). Unlike the box of a live shape, this one takes a
    // press in its interior as a move.
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), box.translated(10, 5));
    const QRectF moved = *canvas.pending_pixel_shape_box();
    // Escape during a resize puts the geometry back.
    send(QEvent::MouseButtonPress, moved.bottomRight(), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, moved.bottomRight() + QPointF(20, 20), Qt::NoButton, Qt::LeftButton);
    // The canvas changes a pending shape directly, so the new box can be read in mid-drag without
    // any report.
    EXPECT_NE(*canvas.pending_pixel_shape_box(), moved);
    key(Qt::Key_Escape);
    send(QEvent::MouseButtonRelease, moved.bottomRight() + QPointF(20, 20), Qt::LeftButton, Qt::NoButton);
    // Escape gives up only the resize; the shape itself stays pending, at the place the earlier
    // move gave it.
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), moved);
    // Neither the move nor the resize went through the resize callback.
    EXPECT_TRUE(boxes.empty());
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.shape_resize_box_rect().has_value());
}

}  // namespace
}  // namespace velmor::ui
