// The resize box and live shape point drags applied by the real main window:
// previews during the drag without an undo step, one step at the release,
// and an abandoned drag that leaves the layer exactly as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>

#include <cstdint>
#include <map>
#include <string>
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

// What a shape layer holds, for exact comparison.
struct LayerState {
    Rect bounds;
    std::vector<std::uint8_t> pixels;
    std::vector<PathSubpath> subpaths;
    std::vector<LiveShapeParams> live;
    std::map<std::string, std::string> metadata;
    // Equality is exact for every field, doubles and pixel bytes included, so "the layer is back
    // as it was" allows no tolerance.
    friend bool operator==(const LayerState&, const LayerState&) = default;
};

// Copies everything out, so a snapshot stays valid while later drags and undos change the layer.
// It dereferences vector_shape() without a check, so it may be called only for shape layers.
LayerState state_of(const Layer& layer) {
    const auto bytes = layer.pixels().data();
    return {layer.bounds(),
            {bytes.begin(), bytes.end()},
            layer.vector_shape()->path.subpaths,
            layer.vector_shape()->live_shapes,
            layer.metadata()};
}

struct ShapeHandleEdits : testing::Test {
    // Members are built in declaration order, so harness exists before add_blank_document is
    // called on it and session before its canvas is read. Zoom 2 makes one document pixel two
    // widget pixels.
    ShapeHandleEdits() : session(harness.add_blank_document(200, 160)), canvas(*session.canvas) {
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.setFocus();
    }

    // Takes document coordinates and converts them at the moment of sending, so tests need not
    // know the zoom or scroll position. sendEvent delivers synchronously: when it returns, the
    // canvas has handled the event and the result can be checked.
    void send(QEvent::Type type, QPointF document_point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local = canvas.widget_position_f(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // Leaves the button down on purpose, so that a test can look at the preview before it calls
    // release() or escape(). The moves carry NoButton as the changed button and LeftButton as the
    // held one, as Qt reports a drag.
    void press_and_move(QPointF from, const std::vector<QPointF>& path,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (const QPointF p : path) {
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
        }
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Goes straight to the canvas, so the result does not depend on which widget has the focus.
    void escape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
    }
    [[nodiscard]] std::size_t steps() const { return session.history.undo_states.size(); }
    [[nodiscard]] QString last_label() const { return session.history.current_label; }
    // Looked up on each call, so tests need not keep a Layer reference across an edit or an undo.
    // The id must exist, since the result is dereferenced unchecked.
    Layer& layer(std::uint64_t id) { return *session.document.find_layer(id); }

    // A shape layer holding exactly `params`, active, with the Polygon tool in Shape mode.
    std::uint64_t add_live_shape(LiveShapeParams params) {
        harness.window().set_vector_tool_mode(0);
        canvas.set_vector_tool_mode(0);
        canvas.set_tool(CanvasTool::Polygon);
        // The shape is made by a real drag, which also makes its layer the active one. That drag
        // goes through the window, so tests read steps() only after this helper has returned.
        press_and_move({40, 40}, {{60, 40}});
        release({60, 40});
        Layer& made = *session.document.find_layer(*session.document.active_layer_id());
        // Works on a copy of the drawn content and replaces only the live shapes and the subpaths,
        // so whatever else the content holds stays as the drag made it.
        VectorShapeContent content = *made.vector_shape();
        params.group = 0;
        content.live_shapes = {params};
        content.path.subpaths = generate_live_shape_subpaths(params);
        for (PathSubpath& subpath : content.path.subpaths) {
            // The subpaths carry the same group number as params.group, which ties the outline to
            // its live shape.
            subpath.shape_group = 0;
        }
        made.set_vector_shape(std::move(content));
        // Brings the pixels in line with the replaced outline, because state_of compares them byte
        // for byte. The rectangle is the whole 200 x 160 document.
        update_vector_shape_raster(made, {0, 0, 200, 160}, nullptr);
        canvas.document_changed();
        return made.id();
    }
    // The box is given as x, y, width and height: {50, 40, 100, 50} has its right side at 150 and
    // its bottom at 90. The corners are filled in last, once the four sides are set.
    [[nodiscard]] static LiveShapeParams polygon(QRectF box, int sides = 5) {
        LiveShapeParams p;
        p.kind = LiveShapeKind::polygon;
        p.left = box.left();
        p.top = box.top();
        p.right = box.right();
        p.bottom = box.bottom();
        p.polygon_sides = sides;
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
        // The weight of 2 gives one pixel above and below the line, so a level line from (30, 60)
        // to (70, 60) still has a box from y = 59 to y = 61.
        p.top = std::min(start.y(), end.y()) - 1.0;
        p.bottom = std::max(start.y(), end.y()) + 1.0;
        populate_live_shape_box_corners(p);
        return p;
    }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(ShapeHandleEdits, BoxDragsPreviewWithoutAStepAndCommitOneShapeSizeStep) {
    struct Case {
        const char* name;
        QPointF (*grab)(const QRectF&);
        QPointF delta;
        QRectF (*expected)(const QRectF&);
    };
    // Grab point and expected box are both functions of the box the canvas reports, so the table
    // does not rely on the box being equal to the polygon's parameters.
    const Case cases[] = {
        {"right edge wider",
         [](const QRectF& b) { return QPointF(b.right(), b.center().y()); },
         {30, 0},
         [](const QRectF& b) { return b.adjusted(0, 0, 30, 0); }},
        {"left edge moved in",
         [](const QRectF& b) { return QPointF(b.left(), b.center().y()); },
         {20, 0},
         [](const QRectF& b) { return b.adjusted(20, 0, 0, 0); }},
        {"bottom-right corner",
         [](const QRectF& b) { return b.bottomRight(); },
         {-20, 16},
         [](const QRectF& b) { return b.adjusted(0, 0, -20, 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh layer on top of the earlier ones, and its own starting state and
        // step count.
        const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 50}, 6));
        const LayerState before = state_of(layer(id));
        const std::size_t start_steps = steps();
        const QRectF box = *canvas.shape_resize_box_rect();
        const QPointF grab = c.grab(box);
        // The path falls short, overshoots and then settles. For a delta of 30 the offsets are 9,
        // 51 and 30; if each preview built on the one before, the edge would end 90 away instead
        // of 30.
        press_and_move(grab, {grab + c.delta * 0.3, grab + c.delta * 1.7, grab + c.delta});
        // Previews change the layer but record nothing, and they do not pile up.
        EXPECT_EQ(steps(), start_steps);
        EXPECT_NE(state_of(layer(id)), before);
        const LayerState previewed = state_of(layer(id));
        release(grab + c.delta);
        ASSERT_EQ(steps(), start_steps + 1);
        EXPECT_EQ(last_label(), QStringLiteral("Shape size"));
        // The release is at the last move's point, so committing must keep the previewed state and
        // change nothing further.
        EXPECT_EQ(state_of(layer(id)), previewed);
        // The outline follows the box from where it stood to where it was released; a dragged edge lands on
        // a whole pixel.
        const QRectF want = c.expected(box);
        // Maps a coordinate linearly from the old box to the wanted one. If the box ran from 50 to
        // 150 and should run from 50 to 180, x = 100 would land on 50 + 50 * 130 / 100 = 115.
        const auto map_x = [&](double x) { return want.left() + (x - box.left()) * want.width() / box.width(); };
        const auto map_y = [&](double y) { return want.top() + (y - box.top()) * want.height() / box.height(); };
        VectorPath start_path;
        start_path.subpaths = before.subpaths;
        const std::optional<VectorPathBounds> old_bounds = start_path.bounds();
        const std::optional<VectorPathBounds> got = layer(id).vector_shape()->path.bounds();
        ASSERT_TRUE(got && old_bounds);
        // Rounding a dragged edge to a whole pixel shifts it by at most half a pixel, hence the
        // tolerance of 0.5.
        EXPECT_NEAR(got->min_x, map_x(old_bounds->min_x), 0.5);
        EXPECT_NEAR(got->max_x, map_x(old_bounds->max_x), 0.5);
        EXPECT_NEAR(got->min_y, map_y(old_bounds->min_y), 0.5);
        EXPECT_NEAR(got->max_y, map_y(old_bounds->max_y), 0.5);
        ASSERT_EQ(layer(id).vector_shape()->live_shapes.size(), 1u);
        // The live parameters must be scaled along with the outline; otherwise the shape would
        // still count as live but describe the old size.
        EXPECT_NEAR(layer(id).vector_shape()->live_shapes.front().right, map_x(before.live.front().right), 0.5);
        harness.window().undo();
        EXPECT_EQ(state_of(layer(id)), before);
    }
}

TEST_F(ShapeHandleEdits, EscapeMidDragRestoresTheLayerExactly) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 50}, 6));
    const LayerState before = state_of(layer(id));
    const std::size_t start_steps = steps();
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF corner = box.topLeft();
    // Moves the corner outwards and then inwards, so the preview has both grown and shrunk the
    // shape before it is abandoned.
    press_and_move(corner, {corner + QPointF(-10, -7), corner + QPointF(13, 9)});
    // Without a visible preview the comparison after Escape would pass even if nothing had been
    // restored.
    ASSERT_NE(state_of(layer(id)), before);
    escape();
    EXPECT_EQ(state_of(layer(id)), before);
    // The button is still down after Escape. Letting it go must neither commit the abandoned drag
    // nor change the layer.
    release(corner + QPointF(13, 9));
    EXPECT_EQ(state_of(layer(id)), before);
    EXPECT_EQ(steps(), start_steps);
}

TEST_F(ShapeHandleEdits, AReleaseWhereTheDragBeganRecordsNothing) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 50}, 6));
    const LayerState before = state_of(layer(id));
    const std::size_t start_steps = steps();
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF edge(box.right(), box.center().y());
    // Goes out by 25 and comes back, so a preview has run by the time of the release. This differs
    // from a plain click, which never previews anything.
    press_and_move(edge, {edge + QPointF(25, 0), edge});
    release(edge);
    EXPECT_EQ(state_of(layer(id)), before);
    EXPECT_EQ(steps(), start_steps);
}

TEST_F(ShapeHandleEdits, InPathModeTheBoxResizesTheSelectedWorkPath) {
    harness.window().set_vector_tool_mode(1);
    canvas.set_vector_tool_mode(1);
    canvas.set_tool(CanvasTool::Rect);
    // In Path mode the rectangle drag produces the document's work path, not a shape layer.
    press_and_move({40, 40}, {{60, 50}, {100, 80}});
    release({100, 80});
    const DocumentPath* work = session.document.work_path();
    ASSERT_NE(work, nullptr);
    std::vector<int> groups;
    for (const PathSubpath& subpath : work->path().subpaths) {
        groups.push_back(subpath.shape_group);
    }
    // The box belongs to selected path groups, so the groups of all the work path's subpaths are
    // selected before the box is read.
    canvas.select_path_groups(groups);
    // A copy, because the drags below change the path in place of a layer.
    const std::vector<PathSubpath> before = work->path().subpaths;
    const std::size_t start_steps = steps();
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF bottom(box.center().x(), box.bottom());
    press_and_move(bottom, {bottom + QPointF(0, 5), bottom + QPointF(0, 10)});
    EXPECT_EQ(steps(), start_steps);
    escape();
    release(bottom + QPointF(0, 10));
    // The work path is fetched again from the document instead of being read through the earlier
    // pointer, which was taken before the drag.
    EXPECT_EQ(session.document.work_path()->path().subpaths, before);
    EXPECT_EQ(steps(), start_steps);

    // Repeats the same drag from the same point, which works only because Escape has put the path
    // and its box back.
    press_and_move(bottom, {bottom + QPointF(0, 5), bottom + QPointF(0, 10)});
    release(bottom + QPointF(0, 10));
    ASSERT_EQ(steps(), start_steps + 1);
    EXPECT_EQ(last_label(), QStringLiteral("Shape size"));
    const std::optional<VectorPathBounds> bounds = session.document.work_path()->path().bounds();
    ASSERT_TRUE(bounds);
    // Only the bottom edge moved, by 10, so a height of 40 would become 50.
    EXPECT_NEAR(bounds->max_y - bounds->min_y, box.height() + 10.0, 1e-6);
    harness.window().undo();
    EXPECT_EQ(session.document.work_path()->path().subpaths, before);
}

TEST_F(ShapeHandleEdits, ATurnCommitsOneRotateStepAboutTheStartingBoxCentre) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 50}, 6));
    const LayerState before = state_of(layer(id));
    const std::size_t start_steps = steps();
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF centre = box.center();
    const QPointF press = box.topRight() + QPointF(6, -6);
    // Six document pixels diagonally outside the corner is the rotation zone. If the press landed
    // on the corner handle instead, the drag would resize and the checks below would mean
    // something else.
    ASSERT_EQ(canvas.shape_resize_handle_at(canvas.widget_position_f(press).toPoint()),
              CanvasWidget::TransformHandle::Rotate);
    // The press point mirrored through the centre, half a turn away. With the centre at (100, 65)
    // and the press at (156, 34) it is (44, 96).
    const QPointF opposite = centre - (press - centre);
    // Escape mid-turn puts the layer back.
    press_and_move(press, {centre + QPointF(0, 40)}, Qt::ShiftModifier);
    ASSERT_NE(state_of(layer(id)), before);
    escape();
    release(centre + QPointF(0, 40));
    EXPECT_EQ(state_of(layer(id)), before);
    EXPECT_EQ(steps(), start_steps);

    // With Shift a half turn is exact: the outline lands mirrored through the box's centre.
    press_and_move(press, {centre + QPointF(0, 40), opposite}, Qt::ShiftModifier);
    EXPECT_EQ(steps(), start_steps);
    release(opposite, Qt::ShiftModifier);
    ASSERT_EQ(steps(), start_steps + 1);
    EXPECT_EQ(last_label(), QStringLiteral("Rotate"));
    VectorPath start_path;
    start_path.subpaths = before.subpaths;
    const std::optional<VectorPathBounds> old_bounds = start_path.bounds();
    const std::optional<VectorPathBounds> got = layer(id).vector_shape()->path.bounds();
    ASSERT_TRUE(got && old_bounds);
    // A half turn sends x to 2 * centre - x, so the old maximum gives the new minimum: with the
    // centre at 100, an old maximum of 140 becomes a minimum of 60. This also fails if the turn is
    // about any point but the starting box's centre.
    EXPECT_NEAR(got->min_x, 2 * centre.x() - old_bounds->max_x, 1e-6);
    EXPECT_NEAR(got->max_x, 2 * centre.x() - old_bounds->min_x, 1e-6);
    EXPECT_NEAR(got->min_y, 2 * centre.y() - old_bounds->max_y, 1e-6);
    EXPECT_NEAR(got->max_y, 2 * centre.y() - old_bounds->min_y, 1e-6);
    // A half turn keeps the polygon live.
    EXPECT_EQ(layer(id).vector_shape()->live_shapes.size(), 1u);
    harness.window().undo();
    EXPECT_EQ(state_of(layer(id)), before);
}

TEST_F(ShapeHandleEdits, ALineEndDragCommitsOneEditShapeStep) {
    const std::uint64_t id = add_live_shape(line({30, 60}, {70, 60}));
    const LayerState before = state_of(layer(id));
    const std::size_t start_steps = steps();
    // A line offers its end points instead of a box; the press at (70, 60) takes hold of its end.
    press_and_move({70, 60}, {{75, 66}, {90, 80}});
    EXPECT_EQ(steps(), start_steps);
    ASSERT_NE(state_of(layer(id)), before);
    release({90, 80});
    ASSERT_EQ(steps(), start_steps + 1);
    EXPECT_EQ(last_label(), QStringLiteral("Edit shape"));
    const LiveShapeParams& now = layer(id).vector_shape()->live_shapes.back();
    EXPECT_EQ(now.kind, LiveShapeKind::line);
    EXPECT_NEAR(now.line_end[0], 90.0, 1.0);
    EXPECT_NEAR(now.line_end[1], 80.0, 1.0);
    harness.window().undo();
    EXPECT_EQ(state_of(layer(id)), before);

    // The undo above has put the end back at (70, 60), so it can be grabbed there again. It has
    // also removed the step, which is why the count is compared with start_steps once more.
    press_and_move({70, 60}, {{80, 70}});
    escape();
    release({80, 70});
    EXPECT_EQ(state_of(layer(id)), before);
    EXPECT_EQ(steps(), start_steps);
}

TEST_F(ShapeHandleEdits, WhileAPreviewDialogHoldsTheLockADragOnlyRestores) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 50}, 6));
    const LayerState before = state_of(layer(id));
    const std::size_t start_steps = steps();
    const QRectF box = *canvas.shape_resize_box_rect();
    const QPointF edge(box.right(), box.center().y());
    {
        // The lock lasts until the end of this block, so the whole drag, release included, happens
        // while it is held.
        const auto lock = harness.window().lock_preview_dialog_edits();
        // A locked canvas would not start a drag at all. Unlocking only the canvas lets the drag
        // reach the window, whose own lock must then keep it from being applied.
        canvas.set_edit_locked(false);
        press_and_move(edge, {edge + QPointF(20, 0)});
        release(edge + QPointF(20, 0));
    }
    EXPECT_EQ(state_of(layer(id)), before);
    EXPECT_EQ(steps(), start_steps);
}

TEST_F(ShapeHandleEdits, PropertiesFieldRunsOfOneFieldAreOneEditShapeStep) {
    const std::uint64_t id = add_live_shape(polygon({50, 40, 100, 100}, 5));
    const LayerState before = state_of(layer(id));
    // Fills the properties fields from the new layer, whose geometry was replaced directly and not
    // by the window.
    harness.window().refresh_layer_controls();
    auto* sides = harness.window().findChild<QSpinBox*>(QStringLiteral("propertiesPolygonSidesSpin"));
    auto* inset = harness.window().findChild<QSpinBox*>(QStringLiteral("propertiesPolygonStarInsetSpin"));
    ASSERT_TRUE(sides != nullptr && inset != nullptr);
    EXPECT_TRUE(sides->isEnabled());
    const std::size_t start_steps = steps();
    for (const int value : {6, 7, 8}) {
        // Each setValue changes the number of sides at once, so three edits in a row have to join
        // into a single step.
        sides->setValue(value);
    }
    ASSERT_EQ(steps(), start_steps + 1);
    EXPECT_EQ(last_label(), QStringLiteral("Edit shape"));
    ASSERT_EQ(layer(id).vector_shape()->live_shapes.size(), 1u);
    EXPECT_EQ(layer(id).vector_shape()->live_shapes.front().polygon_sides, 8);
    EXPECT_NE(layer(id).vector_shape()->path.subpaths, before.subpaths);
    // Another field starts a step of its own.
    inset->setValue(30);
    ASSERT_EQ(steps(), start_steps + 2);
    EXPECT_EQ(layer(id).vector_shape()->live_shapes.front().star_inset, 30);
    // One undo for the inset and one for the whole run of sides, which goes from 8 straight back
    // to 5.
    harness.window().undo();
    harness.window().undo();
    EXPECT_EQ(state_of(layer(id)), before);
}

}  // namespace
}  // namespace velmor::ui
