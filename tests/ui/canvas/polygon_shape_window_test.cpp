// Polygon and Custom Shape drags on the real main window's canvas: the
// settings' ranges, the live polygon or path each drag hands out (shape
// layers, the work path, pixels), and pixel shapes that stay pending in their
// box until Return, another drag or a tool change commits them as one step,
// or Escape and Undo drop them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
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

// Drives a real main window with synthetic mouse and key events and reads the outcome from the
// session's document and undo history. A drag sends a press, two moves and a release to the
// canvas, and the tool and vector tool mode set before it decide whether a layer, the work path or
// pixels change. Some tests replace a commit callback to catch the shape before the window
// receives it. The pending tests extend the fixture with an empty active layer and a counter of
// change notices, because there a release places a box and a later action paints it.
constexpr int kShape = 0;
constexpr int kPath = 1;
constexpr int kPixels = 2;

// The unit square as a custom shape.
std::shared_ptr<const VectorPath> unit_square() {
    auto path = std::make_shared<VectorPath>();
    PathSubpath square;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        // All three coordinate pairs hold the same point, so no control point pulls away from the
        // corner and the sides stay straight.
        square.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    path->subpaths.push_back(square);
    return path;
}

struct PolygonShapeWindow : testing::Test {
    PolygonShapeWindow() : session(harness.add_blank_document(160, 120)), canvas(*session.canvas) {
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.set_brush_size(1);
        canvas.set_brush_opacity(100);
        canvas.set_brush_softness(0);
        canvas.set_primary_color(QColor(255, 0, 0));
        // The canvas's own style: the window hands it the options bar's, which these tests leave aside.
        canvas.set_shape_pixel_style(ShapePixelStyle{});
        canvas.set_fill_shapes(true);
    }

    // At zoom 2 a document pixel spans two widget pixels each way. The offset of one lands in its
    // middle, so mapping back and rounding down gives the same document pixel.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        // sendEvent runs the handler before it returns and does not take ownership, so the event
        // can live on the stack and the result can be read straight afterwards.
        QApplication::sendEvent(&canvas, &event);
    }
    // The button argument names what changed and buttons what is held, so the moves carry no
    // button but a held left one, and the release holds none. Equal points make a click, though
    // the two moves are still sent.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, m);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, m);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, m);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, m);
    }
    void use(CanvasTool tool, int mode) {
        harness.window().set_vector_tool_mode(mode);
        canvas.set_vector_tool_mode(mode);
        canvas.set_tool(tool);
    }

    [[nodiscard]] Layer& active() { return *session.document.find_layer(*session.document.active_layer_id()); }
    // Takes document coordinates and shifts them by the layer's origin: with bounds starting at
    // 10, 10, the point 20, 20 reads pixel 10, 10. A point outside the layer or a layer without
    // pixels counts as transparent, and a format without four channels as opaque.
    [[nodiscard]] int alpha_in(const Layer& layer, int x, int y) const {
        const Rect b = layer.bounds();
        if (!b.contains(x, y) || layer.pixels().empty()) {
            return 0;
        }
        const std::uint8_t* p = layer.pixels().pixel(x - b.x, y - b.y);
        return layer.pixels().format().channel_count == 4 ? p[3] : 255;
    }
    [[nodiscard]] int alpha(int x, int y) { return alpha_in(std::as_const(active()), x, y); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    [[nodiscard]] std::size_t layer_count() const { return session.document.layers().size(); }
    // Edits the document directly, so no undo step is recorded and the canvas has to be told of
    // the change. The new layer becomes the target of the next drag in pixel mode.
    std::uint64_t add_empty_layer() {
        const std::uint64_t id = session.document.allocate_layer_id();
        session.document.add_layer(Layer(id, "Shapes", LayerKind::pixel));
        session.document.set_active_layer(id);
        canvas.document_changed();
        return id;
    }

    // Comes first because the two references below point into it; members are destroyed in
    // reverse, so it also goes last.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// ---- Settings and geometry.

// One setting of the table: its setter and getter as plain functions, as
// pointers to members in a local table tripped the compiler's null check under
// UndefinedBehaviorSanitizer.
struct PolygonSetting {
    const char* name;
    void (*set)(CanvasWidget&, int);
    int (*get)(const CanvasWidget&);
    int value;
    int stored;
};

// The member pointers are template arguments, so the lambdas capture nothing and can turn into
// plain function pointers.
template <void (CanvasWidget::*Set)(int), int (CanvasWidget::*Get)() const noexcept>
PolygonSetting polygon_setting(const char* name, int value, int stored) {
    return {name, [](CanvasWidget& c, int v) { (c.*Set)(v); }, [](const CanvasWidget& c) { return (c.*Get)(); },
            value, stored};
}

TEST_F(PolygonShapeWindow, PolygonSettersClampToTheirRanges) {
    // Each value lies beyond one end of its range and has to come back as that end: 2 sides as 3,
    // 150 as 100, an inset of 100 as 99.
    const PolygonSetting cases[] = {
        polygon_setting<&CanvasWidget::set_polygon_sides, &CanvasWidget::polygon_sides>("two sides", 2, 3),
        polygon_setting<&CanvasWidget::set_polygon_sides, &CanvasWidget::polygon_sides>("150 sides", 150, 100),
        polygon_setting<&CanvasWidget::set_polygon_star_inset, &CanvasWidget::polygon_star_inset>("inset 100", 100,
                                                                                                   99),
        polygon_setting<&CanvasWidget::set_polygon_left_curve, &CanvasWidget::polygon_left_curve>("left -500", -500,
                                                                                                   -200),
        polygon_setting<&CanvasWidget::set_polygon_right_curve, &CanvasWidget::polygon_right_curve>("right 900", 900,
                                                                                                     200),
        polygon_setting<&CanvasWidget::set_polygon_corner_radius, &CanvasWidget::polygon_corner_radius>("corner -3",
                                                                                                         -3, 0),
        polygon_setting<&CanvasWidget::set_polygon_inner_radius, &CanvasWidget::polygon_inner_radius>(
            "inner 40000", 40000, 30000),
    };
    for (const PolygonSetting& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(canvas, c.value);
        EXPECT_EQ(c.get(canvas), c.stored);
    }
}

TEST_F(PolygonShapeWindow, TheOptionsBarSidesReachTheCanvas) {
    auto* sides = harness.window().findChild<QSpinBox*>(QStringLiteral("polygonSidesSpin"));
    ASSERT_NE(sides, nullptr);
    sides->setValue(8);
    EXPECT_EQ(canvas.polygon_sides(), 8);
}

TEST_F(PolygonShapeWindow, StarShapingPicksTheGenerator) {
    canvas.set_polygon_sides(5);
    canvas.set_polygon_star_inset(50);
    // Centre and pointer are 30 apart on a level line, hence radius 30 and angle 0 below. With the
    // star inset alone the outline matches the plain polygon generator; once an inner radius is
    // set it matches the live-shape generator.
    const QPointF c(50, 50), v(80, 50);
    const PathSubpath plain = canvas.polygon_drag_subpath(c, v);
    EXPECT_EQ(plain, generate_polygon_subpath(50, 50, 30, 0.0, 5, 50, 0.0));
    canvas.set_polygon_inner_radius(10);
    const PathSubpath shaped = canvas.polygon_drag_subpath(c, v);
    const std::vector<PathSubpath> live = generate_live_shape_subpaths(canvas.polygon_drag_params(c, v));
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(shaped, live.front());
    EXPECT_NE(shaped, plain);
}

TEST_F(PolygonShapeWindow, TheCornerRadiusIsHeldToTheShapesLimit) {
    canvas.set_polygon_corner_radius(30000);
    // The drag's radius is 20, so a corner setting of 30000 has to be cut to fit this polygon when
    // the parameters are built.
    const LiveShapeParams params = canvas.polygon_drag_params({50, 50}, {70, 50});
    EXPECT_GT(params.corner_radius, 0.0);
    EXPECT_LT(params.corner_radius, 20.0);
}

// ---- Polygon drags on the vector road.

TEST_F(PolygonShapeWindow, APolygonDragMakesALivePolygonLayerAndACancelledClickNothing) {
    use(CanvasTool::Polygon, kShape);
    canvas.set_polygon_sides(6);
    const std::size_t layers = layer_count();
    const std::size_t steps = undo_count();
    test::DialogAnswerer answers;
    // The answer is registered before the click, since the dialog opens while the events are being
    // sent and has to be rejected there.
    answers.expect(QStringLiteral("shapeCreateDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    drag({60, 60}, {60, 60});
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(layer_count(), layers);
    EXPECT_EQ(undo_count(), steps);

    drag({60, 60}, {90, 60});
    ASSERT_EQ(layer_count(), layers + 1);
    const Layer& layer = active();
    // The number is 1 because the cancelled click used none up.
    EXPECT_EQ(layer.name(), "Polygon 1");
    ASSERT_NE(layer.vector_shape(), nullptr);
    ASSERT_EQ(layer.vector_shape()->live_shapes.size(), 1u);
    const LiveShapeParams& live = layer.vector_shape()->live_shapes.front();
    EXPECT_EQ(live.kind, LiveShapeKind::polygon);
    EXPECT_EQ(live.polygon_sides, 6);
    // Centre 60 and radius 30 give 30 and 90; with six sides and one corner on the level line, the
    // opposite corner lies exactly on the left edge.
    EXPECT_DOUBLE_EQ(live.left, 30.0);
    EXPECT_DOUBLE_EQ(live.right, 90.0);
    EXPECT_EQ(undo_count(), steps + 1);
}

TEST_F(PolygonShapeWindow, ShiftSnapsTheDragAngle) {
    use(CanvasTool::Polygon, kShape);
    canvas.set_polygon_sides(5);
    std::vector<LiveShapeParams> made;
    canvas.set_polygon_committed_callback([&made](LiveShapeParams p) { made.push_back(std::move(p)); });
    // About 40 degrees from the centre.
    const QPoint from(40, 40), to(40 + 38, 40 + 32);
    const double raw = std::atan2(32.0, 38.0);
    drag(from, to);
    drag(from, to, Qt::ShiftModifier);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_DOUBLE_EQ(made[0].polygon_angle, raw);
    // The expected angle comes from the snapping function itself, so the check after it is needed
    // to show that the angle really moved.
    EXPECT_DOUBLE_EQ(made[1].polygon_angle, snap_polygon_drag_angle(raw, 5));
    EXPECT_NE(made[1].polygon_angle, raw);
}

TEST_F(PolygonShapeWindow, WithoutThePolygonCallbackAPolygonArrivesAsAClosedPath) {
    use(CanvasTool::Polygon, kShape);
    // With no taker for live parameters, the drag falls back to the path callback, tagged as a
    // polygon so the receiver can still tell its origin.
    canvas.set_polygon_committed_callback(nullptr);
    struct Made {
        VectorPath path;
        bool closed;
        VectorPathSource source;
    };
    std::vector<Made> made;
    canvas.set_vector_path_committed_callback(
        [&made](VectorPath path, bool closed, VectorPathSource source) { made.push_back({path, closed, source}); });
    drag({50, 50}, {70, 50});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].closed);
    EXPECT_EQ(made[0].source, VectorPathSource::polygon);
    ASSERT_EQ(made[0].path.subpaths.size(), 1u);
    EXPECT_EQ(made[0].path.subpaths[0], canvas.polygon_drag_subpath({50, 50}, {70, 50}));
}

TEST_F(PolygonShapeWindow, PathModePolygonsGoToTheWorkPath) {
    use(CanvasTool::Polygon, kPath);
    const std::size_t layers = layer_count();
    drag({50, 50}, {70, 50});
    EXPECT_EQ(layer_count(), layers);
    ASSERT_NE(session.document.work_path(), nullptr);
    EXPECT_EQ(session.document.work_path()->path().subpaths.size(), 1u);
}

// ---- Custom shapes.

TEST_F(PolygonShapeWindow, ACustomShapeFillsTheDraggedBox) {
    use(CanvasTool::CustomShape, kShape);
    canvas.set_custom_shape_path(nullptr);
    const std::size_t layers = layer_count();
    drag({10, 20}, {110, 70});
    EXPECT_EQ(layer_count(), layers);  // no shape chosen: nothing

    canvas.set_custom_shape_path(unit_square());
    // The unit square is stretched to the box: 0 to 1 becomes 10 to 110 across and 20 to 70 down,
    // without keeping its proportions.
    drag({10, 20}, {110, 70});
    ASSERT_EQ(layer_count(), layers + 1);
    const Layer& layer = active();
    EXPECT_EQ(layer.name(), "Custom Shape 1");
    ASSERT_NE(layer.vector_shape(), nullptr);
    const std::optional<VectorPathBounds> bounds = layer.vector_shape()->path.bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(*bounds, (VectorPathBounds{10, 20, 110, 70}));
}

TEST_F(PolygonShapeWindow, ACustomShapeRectBelowOnePixelCommitsNothing) {
    canvas.set_custom_shape_path(unit_square());
    int made = 0;
    canvas.set_vector_path_committed_callback([&made](VectorPath, bool, VectorPathSource) { ++made; });
    // Called directly, because the drag helper takes whole pixels and cannot make a side of 0.5.
    // Each side is tested alone, and exactly 1 by 1 passes.
    canvas.commit_custom_shape_drag(QRectF(10, 10, 0.5, 40));
    canvas.commit_custom_shape_drag(QRectF(10, 10, 40, 0.5));
    EXPECT_EQ(made, 0);
    canvas.commit_custom_shape_drag(QRectF(10, 10, 1, 1));
    EXPECT_EQ(made, 1);
}

// ---- Pixels drawn at once.

TEST_F(PolygonShapeWindow, PixelPolygonsAndCustomShapesDrawAtOnceWhenNothingStaysPending) {
    // The window leaves pending on, so it is switched off to make the release itself paint and
    // record the step.
    canvas.set_pixel_shapes_stay_pending(false);
    use(CanvasTool::Polygon, kPixels);
    canvas.set_polygon_sides(4);
    add_empty_layer();
    const std::size_t steps = undo_count();
    drag({50, 50}, {70, 50});  // a diamond of radius 20
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Shape"));
    EXPECT_EQ(alpha(50, 50), 255);
    // The diamond holds the points whose distances across and down from the centre add up to at
    // most 20; here 15 + 14 is 29, while its box runs from 30 to 70.
    EXPECT_EQ(alpha(65, 36), 0);  // outside the diamond, inside its box

    canvas.set_tool(CanvasTool::CustomShape);
    canvas.set_custom_shape_path(unit_square());
    add_empty_layer();
    drag({100, 20}, {130, 40});
    EXPECT_EQ(undo_count(), steps + 2);
    EXPECT_EQ(alpha(101, 21), 255);
    EXPECT_EQ(alpha(129, 39), 255);
    EXPECT_EQ(alpha(131, 30), 0);
}

// ---- Pending pixel shapes.

struct PendingShapeWindow : PolygonShapeWindow {
    PendingShapeWindow() {
        canvas.set_pending_pixel_shape_changed_callback([this] { ++changes; });
        use(CanvasTool::Rect, kPixels);
        layer_id = add_empty_layer();
    }
    // The canvas outlives this part of the fixture; its last changes must not count here.
    ~PendingShapeWindow() override { canvas.set_pending_pixel_shape_changed_callback({}); }
    int changes = 0;
    std::uint64_t layer_id = 0;
};

TEST_F(PendingShapeWindow, TheWindowKeepsPixelShapesPending) {
    EXPECT_TRUE(canvas.pixel_shapes_stay_pending());
    EXPECT_TRUE(canvas.tool_keeps_pixel_shapes_pending());
}

TEST_F(PendingShapeWindow, ReturnCommitsOneShapeStepAndEscapeCancels) {
    const std::size_t steps = undo_count();
    drag({10, 10}, {40, 30});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    // A rectangle includes the pixels under both ends: 40 − 10 + 1 is 31 wide and 30 − 10 + 1 is
    // 21 high. After the commit, x 40 is therefore painted and 41 is not.
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), QRectF(10, 10, 31, 21));
    EXPECT_EQ(alpha(20, 20), 0);
    EXPECT_EQ(undo_count(), steps);
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_FALSE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Shape"));
    EXPECT_EQ(alpha(20, 20), 255);
    EXPECT_EQ(alpha(40, 30), 255);
    EXPECT_EQ(alpha(41, 30), 0);

    drag({60, 60}, {80, 80});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(alpha(70, 70), 0);
}

TEST_F(PendingShapeWindow, UndoCancelsAndASecondDragCommitsTheFirst) {
    const std::size_t steps = undo_count();
    drag({10, 10}, {30, 30});
    // Undo spends itself on the pending shape, so the number of undo steps stays the same.
    harness.window().undo();
    EXPECT_FALSE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(undo_count(), steps);
    EXPECT_EQ(alpha(20, 20), 0);

    drag({10, 10}, {30, 30});
    drag({60, 60}, {80, 80});
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(alpha(20, 20), 255);
    EXPECT_EQ(alpha(70, 70), 0);
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    // A tool change commits the second.
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_EQ(undo_count(), steps + 2);
    EXPECT_EQ(alpha(70, 70), 255);
}

TEST_F(PendingShapeWindow, AClickMakesNoPendingShape) {
    drag({20, 20}, {20, 20});
    EXPECT_FALSE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(changes, 0);
}

TEST_F(PendingShapeWindow, TheShapePaintsIntoTheLayerItBeganOn) {
    drag({10, 10}, {30, 30});
    const std::uint64_t other = add_empty_layer();
    // The active layer has changed since the drag, but the shape remembers its own target, and
    // committing it does not switch layers back.
    EXPECT_TRUE(canvas.commit_pending_pixel_shape());
    EXPECT_EQ(*session.document.active_layer_id(), other);
    EXPECT_EQ(alpha_in(*session.document.find_layer(layer_id), 20, 20), 255);
    EXPECT_EQ(alpha_in(*session.document.find_layer(other), 20, 20), 0);
}

TEST_F(PendingShapeWindow, ADeletedLayerDropsTheShapeWithoutAStep) {
    drag({10, 10}, {30, 30});
    add_empty_layer();
    session.document.remove_layer(layer_id);
    canvas.document_changed();
    // Taken after the removal, so just the failed commit is measured. It returns false and still
    // clears the shape, so no box is left without a layer.
    const std::size_t steps = undo_count();
    EXPECT_FALSE(canvas.commit_pending_pixel_shape());
    EXPECT_FALSE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(PendingShapeWindow, GeometryChangesRepaintOnlyWhenTheyChangeSomething) {
    drag({10, 10}, {30, 30});
    const int begun = changes;
    const QRectF box = *canvas.pending_pixel_shape_box();
    // The same box and angle send no notice, and a size with a zero side is refused, so the one
    // notice counted at the end comes from the 40 by 10 size.
    canvas.set_pending_pixel_shape_geometry(box, 0.0);
    EXPECT_EQ(changes, begun);
    canvas.set_pending_pixel_shape_size(QSize(0, 10));
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), box);
    canvas.set_pending_pixel_shape_size(QSize(40, 10));
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), QRectF(box.topLeft(), QSizeF(40, 10)));
    EXPECT_EQ(changes, begun + 1);
}

TEST_F(PendingShapeWindow, ResizingATurnedBoxKeepsItsTurnedTopLeftCorner) {
    drag({40, 40}, {59, 59});
    const QRectF box = *canvas.pending_pixel_shape_box();
    canvas.set_pending_pixel_shape_geometry(box, 90.0);
    // The box is 20 by 20 with its centre at 50, 50, so the turned top-left is 50 + 10, 50 − 10,
    // or 60, 40. At 40 by 10 that corner is the centre plus 5, −20, so the centre has to move to
    // 55, 60 to hold it.
    canvas.set_pending_pixel_shape_size(QSize(40, 10));
    const QRectF resized = *canvas.pending_pixel_shape_box();
    // A quarter turn maps the box's own top-left (−w/2, −h/2) to (h/2, −w/2) about the centre.
    const QPointF before = box.center() + QPointF(box.height() / 2.0, -box.width() / 2.0);
    const QPointF after = resized.center() + QPointF(resized.height() / 2.0, -resized.width() / 2.0);
    EXPECT_NEAR(before.x(), after.x(), 1e-9);
    EXPECT_NEAR(before.y(), after.y(), 1e-9);
    EXPECT_EQ(resized.size(), QSizeF(40, 10));
}

TEST_F(PendingShapeWindow, ATurnedRectCommitsAsAPath) {
    drag({40, 40}, {79, 79});
    // The box is 40 by 40 about 60, 60. Turned by 30 degrees, its upper edge crosses x = 60 at 20
    // / cos 30°, about 23.1 above the centre, or y = 36.9. Pixel row 36 is just grazed there, so
    // the last check asks for more than 0, not for 255.
    canvas.set_pending_pixel_shape_geometry(*canvas.pending_pixel_shape_box(), 30.0);
    ASSERT_TRUE(canvas.commit_pending_pixel_shape());
    EXPECT_EQ(alpha(60, 60), 255);  // the centre
    EXPECT_EQ(alpha(41, 41), 0);    // a corner turned away
    EXPECT_GT(alpha(60, 36), 0);    // beyond the top edge, where a turned corner reaches
}

TEST_F(PendingShapeWindow, ThePreviewFollowsItsInputsAndOpacityZeroShowsNothing) {
    drag({10, 10}, {30, 30});
    canvas.grab();
    const auto preview = [this] {
        // A new shape each time carries no image from an earlier call, so the preview has to come
        // from the present colour and opacity.
        CanvasWidget::PendingPixelShape shape;
        shape.tool = CanvasTool::Rect;
        shape.box = *canvas.pending_pixel_shape_box();
        canvas.refresh_pending_pixel_shape_preview(shape);
        return shape.preview;
    };
    const QImage red = preview();
    ASSERT_FALSE(red.isNull());
    EXPECT_EQ(QColor(red.pixel(5, 5)), QColor(255, 0, 0));
    canvas.set_primary_color(QColor(0, 0, 255));
    EXPECT_EQ(QColor(preview().pixel(5, 5)), QColor(0, 0, 255));
    canvas.set_brush_opacity(0);
    EXPECT_TRUE(preview().isNull());
    // The commit still records its step, changing nothing.
    const std::size_t steps = undo_count();
    EXPECT_TRUE(canvas.commit_pending_pixel_shape());
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(alpha(20, 20), 0);
}

TEST_F(PendingShapeWindow, PendingPolygonsAndCustomShapesTakeTheirBoxes) {
    canvas.set_tool(CanvasTool::Polygon);
    // The pointer is 20 below the centre, so the box is the square around that circle, 30 to 70
    // both ways. Unlike the rectangle's, it gets no extra pixel, as the size comes from a
    // distance.
    drag({50, 50}, {50, 70});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), QRectF(30, 30, 40, 40));
    canvas.set_tool(CanvasTool::CustomShape);  // commits the polygon
    EXPECT_EQ(alpha(50, 50), 255);
    canvas.set_custom_shape_path(nullptr);
    drag({100, 20}, {130, 40});
    EXPECT_FALSE(canvas.has_pending_pixel_shape());  // no custom shape chosen
    canvas.set_custom_shape_path(unit_square());
    drag({100, 20}, {130, 40});
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    // The dragged corners are taken as edges here, 130 − 100 = 30, without the rectangle tool's
    // added pixel.
    EXPECT_EQ(*canvas.pending_pixel_shape_box(), QRectF(100, 20, 30, 20));
}

}  // namespace
}  // namespace velmor::ui
