// Guides and snapping on the real main window's canvas: guides dragged out of
// both rulers, moved, flipped, deleted by dragging them back, locked; the
// snapping queries' candidates, reach and ties; a marquee and a guide drag
// that land on guides, the grid, the document and layer edges.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using Kind = CanvasWidget::SnapMatch::Kind;

struct GuidesWindow : testing::Test {
    GuidesWindow() : session(harness.add_blank_document(200, 100)), canvas(*session.canvas) {
        canvas.set_rulers_visible(true);
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Move);
        canvas.setFocus();
    }

    // The widget point of a document position.
    [[nodiscard]] QPoint at(QPointF d) const { return canvas.widget_position_f(d).toPoint(); }

    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(p), canvas.mapToGlobal(QPointF(p)), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void key(Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
    }

    [[nodiscard]] const std::vector<DocumentGuide>& guides() const { return session.document.guides(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    [[nodiscard]] QString last_label() const {
        return session.history.current_label;
    }
    // Only the named kinds of line are candidates.
    void snap_only(bool guides_on, bool document_on, bool layers_on, bool selection_on) {
        canvas.set_snap_enabled(true);
        canvas.set_snap_to_guides(guides_on);
        canvas.set_snap_to_document(document_on);
        canvas.set_snap_to_layers(layers_on);
        canvas.set_snap_to_selection(selection_on);
        canvas.set_snap_to_grid(true);
    }
    void add_layer(std::uint64_t id, QRect rect, bool visible = true, float opacity = 1.0f) {
        Layer layer = test::placed_layer(id, test::grey_texture_rgba8(rect.width(), rect.height()), rect.x(),
                                         rect.y());
        layer.set_visible(visible);
        layer.set_opacity(opacity);
        session.document.add_layer(std::move(layer));
        canvas.document_changed();
    }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(GuidesWindow, GuidesDraggedOutOfEitherRuler) {
    snap_only(false, false, false, false);
    const std::size_t before = undo_count();
    // The top ruler gives a horizontal guide where the pointer lands, in whole pixels.
    drag(QPoint(at({60, 0}).x(), 10), at({60, 30.2}));
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].orientation, GuideOrientation::horizontal);
    EXPECT_EQ(guides()[0].position, 30 * 32);
    EXPECT_EQ(canvas.selected_guide_index(), 0);
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(last_label(), QStringLiteral("New Guide"));
    // The left ruler gives a vertical one.
    drag(QPoint(10, at({0, 40}).y()), at({71.2, 40}));
    ASSERT_EQ(guides().size(), 2u);
    EXPECT_EQ(guides()[1].orientation, GuideOrientation::vertical);
    EXPECT_EQ(guides()[1].position, 71 * 32);
    // A press in the corner between the rulers starts nothing.
    send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(canvas.guide_drag_active());
    send(QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    // A new guide released back over a ruler is no guide and no undo step.
    const std::size_t steps = undo_count();
    drag(QPoint(at({60, 0}).x(), 10), QPoint(at({60, 0}).x(), 12));
    EXPECT_EQ(guides().size(), 2u);
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(GuidesWindow, ExistingGuidesMoveFlipAndDelete) {
    snap_only(false, false, false, false);
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    ASSERT_EQ(guides().size(), 1u);
    // A press and release without moving makes no step.
    const std::size_t before = undo_count();
    send(QEvent::MouseButtonPress, at({60, 50}), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(canvas.guide_drag_active());
    send(QEvent::MouseButtonRelease, at({60, 50}), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(undo_count(), before);
    // Moving it: the grab offset keeps the line under the pressed point.
    drag(at({60.4, 50}), at({90.4, 70}));
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].position, 90 * 32);
    EXPECT_EQ(last_label(), QStringLiteral("Move Guide"));
    // Alt turns it into a horizontal guide at the pointer itself.
    drag(at({90, 50}), at({120, 33}), Qt::AltModifier);
    EXPECT_EQ(guides()[0].orientation, GuideOrientation::horizontal);
    EXPECT_EQ(guides()[0].position, 33 * 32);
    // Other tools need Control to take a guide.
    canvas.set_tool(CanvasTool::Marquee);
    drag(at({100, 33}), at({110, 60}));
    EXPECT_EQ(guides()[0].position, 33 * 32);
    drag(at({100, 33}), at({100, 40}), Qt::ControlModifier);
    EXPECT_EQ(guides()[0].position, 40 * 32);
    // Dragged back onto the top ruler it is deleted.
    canvas.set_tool(CanvasTool::Move);
    drag(at({50, 40}), QPoint(at({50, 0}).x(), 8));
    EXPECT_TRUE(guides().empty());
    EXPECT_EQ(last_label(), QStringLiteral("Clear Selected Guide"));
    EXPECT_EQ(canvas.selected_guide_index(), -1);
}

TEST_F(GuidesWindow, TheLaterOfTwoCloseGuidesIsHit) {
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    canvas.add_guide(GuideOrientation::vertical, 61 * 32);
    EXPECT_EQ(canvas.guide_at_widget_position(at({60.2, 10})), 1);
    // 4 widget pixels at zoom 2 are 2 document pixels.
    EXPECT_EQ(canvas.guide_at_widget_position(at({62.5, 10})), 1);
    EXPECT_EQ(canvas.guide_at_widget_position(at({64, 10})), -1);
    canvas.set_guides_visible(false);
    EXPECT_EQ(canvas.guide_at_widget_position(at({60.2, 10})), -1);
}

TEST_F(GuidesWindow, LockedGuidesAreSelectedButNotMovedOrDeleted) {
    snap_only(false, false, false, false);
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    canvas.set_guides_locked(true);
    canvas.clear_guide_selection();
    const std::size_t before = undo_count();
    drag(at({60, 50}), at({80, 50}));
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].position, 60 * 32);
    EXPECT_EQ(canvas.selected_guide_index(), 0);
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    harness.trigger(QStringLiteral("view.clear_guides"));
    harness.trigger(QStringLiteral("view.clear_selected_guides"));
    EXPECT_EQ(guides().size(), 1u);
    EXPECT_EQ(undo_count(), before);
    // Adding still works, from the ruler too.
    canvas.add_guide(GuideOrientation::horizontal, 10 * 32);
    drag(QPoint(at({60, 0}).x(), 10), at({60, 70}));
    EXPECT_EQ(guides().size(), 3u);
    // Unlocked, Delete removes the selected guide and the command clears the rest.
    canvas.set_guides_locked(false);
    key(Qt::Key_Delete);
    EXPECT_EQ(guides().size(), 2u);
    EXPECT_EQ(last_label(), QStringLiteral("Clear Selected Guide"));
    harness.trigger(QStringLiteral("view.clear_guides"));
    EXPECT_TRUE(guides().empty());
    EXPECT_EQ(last_label(), QStringLiteral("Clear Guides"));
}

TEST_F(GuidesWindow, EscapeCancelsAGuideDrag) {
    snap_only(false, false, false, false);
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    send(QEvent::MouseButtonPress, at({60, 50}), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at({90, 50}), Qt::NoButton, Qt::LeftButton);
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.guide_drag_active());
    send(QEvent::MouseButtonRelease, at({90, 50}), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(guides()[0].position, 60 * 32);
}

TEST_F(GuidesWindow, InATurnedViewAGuideFromTheTopRulerIsVertical) {
    snap_only(false, false, false, false);
    canvas.set_view_rotation(90.0);
    const QPoint target = canvas.widget_position_f(QPointF(40, 50)).toPoint();
    drag(QPoint(target.x(), 10), target);
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].orientation, GuideOrientation::vertical);
    EXPECT_NEAR(guides()[0].position / 32.0, 40.0, 1.0);
    canvas.set_view_rotation(-100.0);
    EXPECT_EQ(canvas.guide_orientation_from_ruler(QPoint(100, 5)), GuideOrientation::vertical);
    canvas.set_view_rotation(30.0);
    EXPECT_EQ(canvas.guide_orientation_from_ruler(QPoint(100, 5)), GuideOrientation::horizontal);
    EXPECT_EQ(canvas.guide_orientation_from_ruler(QPoint(5, 100)), GuideOrientation::vertical);
}

TEST_F(GuidesWindow, AGuideDragSnapsToTheDocumentLayersAndGrid) {
    // Near the vertical centre line (50), within 4 document pixels at zoom 2.
    snap_only(true, true, false, false);
    drag(QPoint(at({60, 0}).x(), 10), at({60, 47.2}));
    ASSERT_EQ(guides().size(), 1u);
    EXPECT_EQ(guides()[0].position, 50 * 32);
    // A layer edge; guides never snap to other guides.
    snap_only(true, false, true, false);
    add_layer(7, QRect(20, 10, 30, 20));
    canvas.add_guide(GuideOrientation::vertical, 80 * 32);
    drag(QPoint(10, at({0, 40}).y()), at({48.6, 40}));
    EXPECT_EQ(guides().back().position, 50 * 32);  // the layer's right edge
    drag(QPoint(10, at({0, 40}).y()), at({81.8, 40}));
    EXPECT_EQ(guides().back().position, 82 * 32);
    // The grid: 18-pixel lines once shown without subdivisions.
    snap_only(false, false, false, false);
    canvas.set_grid_subdivisions(1);
    canvas.set_grid_visible(true);
    drag(QPoint(10, at({0, 40}).y()), at({126.6, 40}));
    EXPECT_EQ(guides().back().position, 126 * 32);
    // Snapping off: the pointer's whole pixel; Shift lands on the finest ruler tick.
    canvas.set_snap_enabled(false);
    drag(QPoint(10, at({0, 40}).y()), at({127.2, 40}));
    EXPECT_EQ(guides().back().position, 127 * 32);
    // Shift: the finest tick of the pixel ruler at zoom 2, snapping or not.
    canvas.set_snap_enabled(true);
    const auto [divisions, major] = ruler_tick_steps(MeasurementUnit::Pixels, 2.0, 52.0);
    const double tick = major / std::max(divisions, 1);
    drag(QPoint(10, at({0, 40}).y()), at({133.2, 40}), Qt::ShiftModifier);
    EXPECT_EQ(guides().back().position, std::lround(std::round(133.2 / tick) * tick * 32.0));
}

TEST_F(GuidesWindow, WithSnappingOffEveryQueryReturnsItsInput) {
    canvas.add_guide(GuideOrientation::vertical, 50 * 32);
    canvas.set_snap_enabled(false);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(51, 3)), QPoint(51, 3));
    EXPECT_EQ(canvas.snapped_rect_delta(QRect(10, 10, 5, 5), QPoint(35, 0)), QPoint(35, 0));
    EXPECT_EQ(canvas.snapped_marquee_current_point(QPoint(10, 10), QPoint(49, 20)), QPoint(49, 20));
    const CanvasWidget::RectsSnapResult r =
        canvas.snapped_rects_delta_with_matches({QRectF(10, 10, 5, 5)}, {}, QPointF(35.4, 0), true, false);
    EXPECT_EQ(r.delta, QPointF(35.4, 0));
    EXPECT_FALSE(r.x.valid);
    EXPECT_FALSE(r.y.valid);
    EXPECT_EQ(canvas.snapped_document_point_f(QPointF(51.6, 3.2)), QPointF(52, 3));
}

TEST_F(GuidesWindow, ALineExactlyEightWidgetPixelsAwayIsTaken) {
    snap_only(true, false, false, false);
    canvas.add_guide(GuideOrientation::vertical, 50 * 32);
    // Zoom 2: 8 widget pixels are 4 document pixels.
    EXPECT_EQ(canvas.snapped_document_point(QPoint(54, 3)).x(), 50);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(55, 3)).x(), 55);
    canvas.set_zoom(4.0);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(52, 3)).x(), 50);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(53, 3)).x(), 53);
}

TEST_F(GuidesWindow, OnlyVisibleLayersGiveCandidates) {
    snap_only(false, false, true, false);
    add_layer(1, QRect(10, 10, 20, 20));
    add_layer(2, QRect(100, 10, 20, 20), false);
    add_layer(3, QRect(140, 10, 20, 20), true, 0.0f);
    Layer group(4, "group", LayerKind::group);
    group.add_child(test::placed_layer(5, test::grey_texture_rgba8(10, 10), 60, 60));
    Layer hidden_group(6, "hidden", LayerKind::group);
    hidden_group.set_visible(false);
    hidden_group.add_child(test::placed_layer(8, test::grey_texture_rgba8(10, 10), 170, 60));
    session.document.add_layer(std::move(group));
    session.document.add_layer(std::move(hidden_group));
    std::vector<CanvasWidget::SnapCandidate> x;
    std::vector<CanvasWidget::SnapCandidate> y;
    canvas.collect_snap_candidates({}, x, y);
    std::vector<double> xs;
    for (const auto& c : x) {
        xs.push_back(c.value);
        EXPECT_EQ(c.kind, Kind::Layer);
    }
    // Layer 1 and the group's child; not the group's own bounds.
    EXPECT_EQ(xs, (std::vector<double>{10, 20, 30, 60, 65, 70}));
    ASSERT_EQ(y.size(), 6u);
    EXPECT_EQ(x[0].source_rect, QRectF(10, 10, 20, 20));
    // Excluded ids are skipped.
    x.clear();
    y.clear();
    canvas.collect_snap_candidates({1}, x, y);
    EXPECT_EQ(x.size(), 3u);
}

TEST_F(GuidesWindow, MovingRectanglesNeverSnapToTheirOwnLayer) {
    snap_only(false, false, true, false);
    add_layer(1, QRect(10, 10, 20, 20));
    add_layer(2, QRect(60, 50, 20, 20));
    // Layer 1 moved by 28: its right edge (58) is 2 pixels from layer 2's left edge.
    CanvasWidget::RectsSnapResult r =
        canvas.snapped_rects_delta_with_matches({QRectF(10, 10, 20, 20)}, {1}, QPointF(28, 0), true, false);
    EXPECT_EQ(r.delta, QPointF(30, 0));
    ASSERT_TRUE(r.x.valid);
    EXPECT_EQ(r.x.kind, Kind::Layer);
    EXPECT_EQ(r.x.position, 60.0);
    EXPECT_EQ(r.x.target_rect, QRectF(60, 50, 20, 20));
    EXPECT_EQ(r.x.moving_rect, QRectF(40, 10, 20, 20));
    EXPECT_FALSE(r.y.valid);
    // Without excluding it, its own unmoved edges (10, 20, 30) are nearer at a small delta.
    r = canvas.snapped_rects_delta_with_matches({QRectF(10, 10, 20, 20)}, {}, QPointF(1, 0), true, false);
    EXPECT_EQ(r.delta, QPointF(0, 0));
    // Matches only: the delta stays and only exact alignments count.
    r = canvas.snapped_rects_delta_with_matches({QRectF(10, 10, 20, 20)}, {1}, QPointF(28, 0), true, true);
    EXPECT_EQ(r.delta, QPointF(28, 0));
    EXPECT_FALSE(r.x.valid);
    r = canvas.snapped_rects_delta_with_matches({QRectF(10, 10, 20, 20)}, {1}, QPointF(30, 40), true, true);
    EXPECT_TRUE(r.x.valid);
    EXPECT_TRUE(r.y.valid);
    EXPECT_EQ(r.delta, QPointF(30, 40));
    EXPECT_TRUE(canvas.move_tool_drag_skips_snap(Qt::ControlModifier));
    EXPECT_FALSE(canvas.move_tool_drag_skips_snap(Qt::NoModifier));
}

TEST_F(GuidesWindow, TheGridIsNoCandidateWhileHiddenAndTiesGoToTheLaterTest) {
    snap_only(true, false, true, false);
    canvas.set_grid_subdivisions(1);  // lines every 18 pixels
    canvas.add_guide(GuideOrientation::vertical, 35 * 32);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(37, 3)).x(), 35);
    canvas.set_grid_visible(true);
    // 37 lies 1 from the grid line 36 and 2 from the guide.
    EXPECT_EQ(canvas.snapped_document_point(QPoint(37, 3)).x(), 36);
    // Exactly between a guide (34) and the grid (36): the grid, tested later, wins.
    canvas.add_guide(GuideOrientation::vertical, 34 * 32);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(35, 3)).x(), 35);  // the guide at 35 itself
    canvas.clear_guides();
    canvas.add_guide(GuideOrientation::vertical, 34 * 32);
    EXPECT_EQ(canvas.snapped_document_point(QPoint(35, 3)).x(), 36);
    // A layer edge at 38, as near as the grid: the layer, tested last, wins.
    add_layer(1, QRect(38, 60, 10, 10));
    EXPECT_EQ(canvas.snapped_document_point(QPoint(37, 3)).x(), 38);
    // In the marquee query the grid beats every candidate at equal distance.
    EXPECT_EQ(canvas.snapped_marquee_current_point(QPoint(10, 10), QPoint(36, 20)).x(), 35);
    canvas.set_grid_visible(false);
    EXPECT_EQ(canvas.snapped_marquee_current_point(QPoint(10, 10), QPoint(36, 20)).x(), 37);
}

TEST_F(GuidesWindow, AMarqueeDragSnapsItsMovingCorner) {
    snap_only(true, true, false, true);
    canvas.set_tool(CanvasTool::Marquee);
    canvas.add_guide(GuideOrientation::vertical, 60 * 32);
    // The right edge (current x + 1) lands on the guide, the bottom on the centre line.
    drag(at({40.5, 30.5}), at({57.5, 47.5}));
    EXPECT_EQ(canvas.selected_document_region().boundingRect(), QRect(40, 30, 20, 20));
    // Dragged up-left, the left and top edges snap: to the document's edges.
    drag(at({80.5, 80.5}), at({2.5, 3.5}));
    EXPECT_EQ(canvas.selected_document_region().boundingRect(), QRect(0, 0, 81, 81));
}

TEST_F(GuidesWindow, TheStatusBarZoomFieldFollowsTheView) {
    auto* field = harness.window().findChild<ZoomPercentEdit*>();
    ASSERT_NE(field, nullptr);
    canvas.set_view_zoom(3.0);
    EXPECT_EQ(field->display_text(), ZoomPercentEdit::format_zoom_text(3.0));
    canvas.zoom_at_widget_point(QPointF(100, 100), 1.5);
    EXPECT_EQ(field->display_text(), ZoomPercentEdit::format_zoom_text(canvas.view_zoom()));
}

}  // namespace
}  // namespace velmor::ui
