// The on-canvas handles of a gradient fill: their geometry and hit order as
// case tables, and on the real main window's canvas which layers and
// gradients get handles, where they sit, hover hints, tooltips, how they
// are drawn and the edits their drags and clicks send.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/gradient_handles.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Kind = GradientHandlePartKind;

// Red, green and blue at 0, 0.5 and 1, with opacities 1, 0.5 and 1, so the expected positions,
// colors and opacities below can be worked out by hand. A midpoint belongs to the stop that ends
// its segment: stop 1 holds the one between stops 0 and 1, and the value on stop 0 has no segment.
[[nodiscard]] LayerStyleGradient three_stop_gradient() {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, {255, 0, 0}, 0.5f},
                                       GradientColorStop{0.5f, {0, 255, 0}, 0.5f},
                                       GradientColorStop{1.0f, {0, 0, 255}, 0.5f}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{0.5f, 0.5f, 0.5f},
                                       GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return gradient;
}

// Takes the line as given instead of deriving it from the gradient's angle, so a case can pair one
// gradient with a vertical or zero-length line. The layer id and the target keep their defaults.
[[nodiscard]] GradientFillHandles handles_along(GradientFillLine line, LayerStyleGradient gradient) {
    GradientFillHandles handles;
    handles.gradient = std::move(gradient);
    handles.bounds = {0, 0, 100, 100};
    handles.line = line;
    return handles;
}

// With the identity mapping one document unit is one widget pixel, so the fixed 16 pixel offsets
// can be read straight from the results.
[[nodiscard]] HandleGeometry identity_geometry(const GradientFillHandles& handles) {
    return handle_geometry(handles, [](QPointF p) { return p; });
}

TEST(GradientHandleGeometry, StopsSitSixteenPixelsOffTheLineOnTheirSides) {
    const HandleGeometry geometry = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, three_stop_gradient()));
    // The normal is the line's direction turned by a quarter, (x, y) to (-y, x). For a line
    // running right that is (0, 1), which is downwards in widget coordinates: color stops sit
    // below the line and opacity stops above it.
    EXPECT_EQ(geometry.normal, QPointF(0.0, 1.0));
    ASSERT_EQ(geometry.color_stops.size(), 3u);
    ASSERT_EQ(geometry.opacity_stops.size(), 3u);
    EXPECT_EQ(geometry.color_stops[1], QPointF(50.0, 16.0));
    EXPECT_EQ(geometry.opacity_stops[2], QPointF(100.0, -16.0));
    // The midpoint list is as long as the stop list so that one index serves both. Entry 0 is
    // empty because no segment ends at the first stop.
    ASSERT_EQ(geometry.color_midpoints.size(), 3u);
    EXPECT_FALSE(geometry.color_midpoints[0]);
    // Midpoint 0.5 of the segment from 0 to 50 gives 25, shifted to the same side as the color
    // stops.
    EXPECT_EQ(geometry.color_midpoints[1], QPointF(25.0, 16.0));
    EXPECT_EQ(geometry.opacity_midpoints[2], QPointF(75.0, -16.0));
}

TEST(GradientHandleGeometry, CasesOfLinesStopsAndMidpoints) {
    LayerStyleGradient close = three_stop_gradient();
    close.definition.color_stops[1].location = 0.1f;  // 10 px from stop 0, 40 px from stop 2
    close.definition.color_stops[2].location = 0.5f;
    LayerStyleGradient reversed = three_stop_gradient();
    reversed.reverse = true;
    reversed.definition.color_stops[1].location = 0.25f;
    LayerStyleGradient noise = three_stop_gradient();
    noise.definition.form = GradientForm::noise;

    const HandleGeometry near = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, close));
    // Stops 10 pixels apart leave no room for a midpoint marker between them, so that entry is
    // empty. The next segment runs from 10 to 50 and keeps its marker at 10 + 40 / 2 = 30.
    EXPECT_FALSE(near.color_midpoints[1]);
    ASSERT_TRUE(near.color_midpoints[2]);
    // The location 0.1f is not exact in binary, so the result is compared with a tolerance.
    EXPECT_NEAR(near.color_midpoints[2]->x(), 30.0, 1e-5);

    // Reversing mirrors the position and leaves the index alone: stop 1 at 0.25 is placed at 1 -
    // 0.25 = 0.75 of the line and is still entry 1.
    const HandleGeometry back = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, reversed));
    EXPECT_EQ(back.color_stops[1], QPointF(75.0, 16.0));

    // A line of zero length has no direction to turn, so the normal falls back to (0, 1). The
    // stops then gather at the one point, 40 + 16 = 56 for color and 40 - 16 = 24 for opacity.
    const HandleGeometry point = identity_geometry(handles_along({40.0, 40.0, 40.0, 40.0}, three_stop_gradient()));
    EXPECT_EQ(point.normal, QPointF(0.0, 1.0));
    EXPECT_EQ(point.color_stops[0], QPointF(40.0, 56.0));
    EXPECT_EQ(point.opacity_stops[0], QPointF(40.0, 24.0));

    // The definition still holds three stops of each kind, but a noise gradient gets no stop or
    // midpoint positions from them.
    const HandleGeometry flat = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, noise));
    EXPECT_TRUE(flat.color_stops.empty());
    EXPECT_TRUE(flat.opacity_stops.empty());
    EXPECT_TRUE(flat.color_midpoints.empty());

    // For a line running down, (0, 1) turns into (-1, 0), so the color side is on the left and
    // stop 1 lies at 10 - 16 = -6.
    const HandleGeometry vertical = identity_geometry(handles_along({10.0, 0.0, 10.0, 100.0}, three_stop_gradient()));
    EXPECT_EQ(vertical.normal, QPointF(-1.0, 0.0));
    EXPECT_EQ(vertical.color_stops[1], QPointF(-6.0, 50.0));
}

TEST(GradientHandleHits, TheHitOrderOverAHorizontalLine) {
    LayerStyleGradient noise = three_stop_gradient();
    noise.definition.form = GradientForm::noise;
    LayerStyleGradient twins = three_stop_gradient();
    // Color stops 1 and 2 now share location 0.5, and so one marker position. The last case
    // expects the higher index to win there.
    twins.definition.color_stops[2].location = 0.5f;
    const HandleGeometry solid = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, three_stop_gradient()));
    const HandleGeometry noisy = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, noise));
    const HandleGeometry doubled = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, twins));
    // The cases point at the three geometries above, so those must outlive the table. A part left
    // as {} means that nothing is hit.
    struct Case {
        const HandleGeometry* geometry;
        bool noise;
        QPointF p;
        GradientHandlePart part;
    };
    // The points probe the reach of each part. (-5, 3) is about 5.8 pixels from the start and
    // still hits it, while (110, 3) is about 10.4 from the end and hits nothing. On the solid
    // gradient y = -10 belongs to the opacity side and y = -7 to the line. The noise gradient has
    // no stop rows, and its line is hit from y = -24 to y = 6 but no longer at y = 10.
    const Case cases[] = {
        {&solid, false, {100.0, 0.0}, {Kind::EndPoint, -1}},
        {&solid, false, {104.0, 0.0}, {Kind::EndPoint, -1}},
        {&solid, false, {-5.0, 3.0}, {Kind::StartPoint, -1}},
        {&solid, false, {52.0, 18.0}, {Kind::ColorStop, 1}},
        {&solid, false, {50.0, -12.0}, {Kind::OpacityStop, 1}},
        {&solid, false, {25.0, 17.0}, {Kind::ColorMidpoint, 1}},
        {&solid, false, {75.0, -16.0}, {Kind::OpacityMidpoint, 2}},
        {&solid, false, {30.0, -10.0}, {Kind::OpacitySide, -1}},
        {&solid, false, {30.0, -7.0}, {Kind::Line, -1}},
        {&solid, false, {30.0, 22.0}, {Kind::Line, -1}},
        {&solid, false, {30.0, 30.0}, {}},
        {&solid, false, {110.0, 3.0}, {}},
        {&noisy, true, {30.0, -24.0}, {Kind::Line, -1}},
        {&noisy, true, {30.0, 6.0}, {Kind::Line, -1}},
        {&noisy, true, {30.0, 10.0}, {}},
        {&noisy, true, {50.0, 16.0}, {}},
        {&doubled, false, {50.0, 16.0}, {Kind::ColorStop, 2}},
    };
    for (const Case& c : cases) {
        // The point is added to each failure message because the loop would otherwise not tell
        // which case failed.
        const GradientHandlePart hit = gradient_handle_part_at(*c.geometry, c.noise, c.p);
        EXPECT_EQ(hit.kind, c.part.kind) << c.p.x() << ", " << c.p.y();
        EXPECT_EQ(hit.index, c.part.index) << c.p.x() << ", " << c.p.y();
    }
}

TEST(GradientHandleHits, AColorAndAnOpacityStopEquallyNearHitTheColorStop) {
    // Built by hand because handle_geometry puts the two rows 32 pixels apart, where no point is
    // close to both. Here they are 8 apart, and the start and end are at least 50 pixels away and
    // cannot take the hit.
    HandleGeometry geometry;
    geometry.start = {0.0, 0.0};
    geometry.end = {200.0, 0.0};
    geometry.normal = {0.0, 1.0};
    geometry.color_stops = {{50.0, 4.0}};
    geometry.opacity_stops = {{50.0, -4.0}};
    // At y = 0 both stops are 4 pixels away and the color stop wins the tie. At y = -1 the opacity
    // stop is 3 away against 5, so the nearer one wins whatever its kind.
    EXPECT_EQ(gradient_handle_part_at(geometry, false, {50.0, 0.0}), (GradientHandlePart{Kind::ColorStop, 0}));
    EXPECT_EQ(gradient_handle_part_at(geometry, false, {50.0, -1.0}), (GradientHandlePart{Kind::OpacityStop, 0}));
    // A segment of zero length is treated as a point instead of dividing by its length.
    EXPECT_DOUBLE_EQ(distance_to_segment({5.0, 5.0}, {0.0, 0.0}, {0.0, 0.0}), std::hypot(5.0, 5.0));
    // The nearest point is held within the segment: (-3, 4) lies before the start, so the distance
    // is hypot(3, 4) = 5 and not the 4 to the endless line.
    EXPECT_DOUBLE_EQ(distance_to_segment({-3.0, 4.0}, {0.0, 0.0}, {10.0, 0.0}), 5.0);
}

TEST(GradientHandleTexts, TooltipsHintsAndCursors) {
    LayerStyleGradient gradient = three_stop_gradient();
    gradient.definition.color_stops[1].location = 0.125f;  // 12.5 rounds away from zero
    gradient.definition.alpha_stops[2].opacity = 0.5f;     // stops 1 and 2 now hold equal opacity
    gradient.definition.alpha_stops[2].midpoint = 0.3f;
    // The same sentence ends both the tooltip and the hint of a midpoint between equal opacities,
    // where moving the midpoint changes nothing visible.
    const QString same = QStringLiteral("Both stops have the same opacity, so it has no effect yet.");
    // A stop's tooltip is a heading, a line break and then the hint that the status text uses, so
    // a change to the hint changes both.
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::ColorStop, 1}),
              QStringLiteral("Color stop at 13%\n") + gradient_handle_hint(gradient, {Kind::ColorStop, 1}));
    EXPECT_TRUE(gradient_handle_tooltip(gradient, {Kind::OpacityStop, 1})
                    .startsWith(QStringLiteral("Opacity stop at 50%: 50% opacity\nDrag to move this opacity stop.")));
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::OpacityMidpoint, 2}),
              QStringLiteral("Opacity midpoint: 30%\n") + same);
    EXPECT_EQ(gradient_handle_hint(gradient, {Kind::OpacityMidpoint, 2}),
              QStringLiteral("Drag to move the opacity midpoint between these opacity stops. ") + same);
    // Dimming compares the two stops around the segment. Segment 2 runs from 0.5 to 0.5 and is
    // dimmed, segment 1 from 1.0 to 0.5 and is not.
    EXPECT_TRUE(gradient_midpoint_dimmed(gradient, {Kind::OpacityMidpoint, 2}));
    EXPECT_FALSE(gradient_midpoint_dimmed(gradient, {Kind::OpacityMidpoint, 1}));
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::ColorMidpoint, 1}), QStringLiteral("Color midpoint: 50%"));
    // Index 3 is one past the last stop. It gives an empty text, so a part left over from a longer
    // stop list does no harm.
    EXPECT_TRUE(gradient_handle_tooltip(gradient, {Kind::ColorStop, 3}).isEmpty());
    EXPECT_TRUE(gradient_handle_hint(gradient, {}).isEmpty());
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::OpacitySide, -1}),
              QStringLiteral("Opacity side of the gradient line"));

    // The end points can go in any direction and get the move cursor. Stops and midpoints slide
    // along the line and get a cursor that says so.
    const std::pair<Kind, GradientHandleCursor> cursors[] = {
        {Kind::StartPoint, GradientHandleCursor::MoveCursor},   {Kind::EndPoint, GradientHandleCursor::MoveCursor},
        {Kind::Line, GradientHandleCursor::LineCursor},         {Kind::OpacitySide, GradientHandleCursor::LineCursor},
        {Kind::ColorStop, GradientHandleCursor::AlongLineCursor},
        {Kind::OpacityMidpoint, GradientHandleCursor::AlongLineCursor},
        {Kind::None, GradientHandleCursor::NoCursor},
    };
    for (const auto& [kind, cursor] : cursors) {
        EXPECT_EQ(gradient_handle_cursor_for({kind, 0}), cursor) << static_cast<int>(kind);
    }
}

// A 100 × 100 document whose active layer is a gradient fill layer running
// left to right, over a plain pixel layer.
[[nodiscard]] Layer gradient_fill_layer(std::uint64_t id, LayerStyleGradient gradient) {
    Layer layer(id, "Gradient Fill 1", PixelBuffer(100, 100, PixelFormat::rgba8()));
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    // No subpath is added to the content. The handles still take the whole 100 × 100 area as their
    // bounds, and the stroke test adds a path of its own.
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient = std::move(gradient);
    layer.set_vector_shape(std::move(content));
    return layer;
}

[[nodiscard]] Document handles_document() {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(Layer(document.allocate_layer_id(), "Layer 1", PixelBuffer(100, 100, PixelFormat::rgba8())));
    LayerStyleGradient gradient = three_stop_gradient();
    // At angle 0 these bounds give a line from (0, 50) to (100, 50), the base for the document
    // coordinates used in the window tests.
    gradient.angle_degrees = 0.0f;
    gradient.align_with_layer = false;
    document.add_layer(gradient_fill_layer(document.allocate_layer_id(), gradient));
    // The fill layer is added last and made active. Both matter: fill_layer() looks for it at the
    // back, and the handles follow the active layer.
    document.set_active_layer(document.layers().back().id());
    return document;
}

struct GradientHandlesWindow : testing::Test {
    // The document is moved into a session owned by the harness, so the tests reach it through
    // session.document afterwards.
    GradientHandlesWindow() : session(harness.add_document(handles_document())), canvas(*session.canvas) {
        // At zoom 2 a document pixel covers two widget pixels, so the line is 200 widget pixels
        // long. Marker offsets stay at 16 widget pixels whatever the zoom, which is why the tests
        // add them after converting a position.
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        // With this tool the handles show without being forced.
        canvas.set_tool(CanvasTool::Gradient);
    }

    // Looked up on each call, so it relies on the gradient layer staying the last one in the
    // document.
    [[nodiscard]] Layer& fill_layer() { return session.document.layers().back(); }
    // Copies the content, edits the copy and sets it back as a whole. This writes straight to the
    // document and bypasses the canvas's edit callback, so it leaves no recorded edit. The canvas
    // picks the change up the next time it is asked for its handles.
    void edit_fill(const std::function<void(VectorShapeContent&)>& edit) {
        VectorShapeContent content = *fill_layer().vector_shape();
        edit(content);
        fill_layer().set_vector_shape(std::move(content));
    }

    // Must be declared before the two references: members are initialised in declaration order,
    // and the session comes from the harness and the canvas from the session.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(GradientHandlesWindow, AGradientFillLayerShowsItsLineAndStopsWhereTheViewPutsThem) {
    const std::optional<CanvasWidget::GradientFillHandles> handles = canvas.gradient_fill_handles();
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->layer_id, fill_layer().id());
    EXPECT_EQ(handles->target, GradientHandleTarget::Fill);
    EXPECT_EQ(handles->bounds, (Rect{0, 0, 100, 100}));
    EXPECT_NEAR(handles->line.start_x, 0.0, 1e-4);
    EXPECT_NEAR(handles->line.start_y, 50.0, 1e-4);
    EXPECT_NEAR(handles->line.end_x, 100.0, 1e-4);

    const QPointF start = canvas.widget_position_f({0.0, 50.0});
    const QPointF end = canvas.widget_position_f({100.0, 50.0});
    EXPECT_EQ(canvas.gradient_fill_handle_widget_position({Kind::StartPoint, -1}), start);
    // The line as a part has no single place, so its position is the middle between the two ends.
    EXPECT_EQ(canvas.gradient_fill_handle_widget_position({Kind::Line, -1}), (start + end) / 2.0);
    const std::optional<QPointF> stop = canvas.gradient_fill_handle_widget_position({Kind::ColorStop, 1});
    ASSERT_TRUE(stop);
    EXPECT_NEAR(stop->x(), (start.x() + end.x()) / 2.0, 1e-6);
    EXPECT_NEAR(stop->y(), start.y() + 16.0, 1e-6);
    // An index past the last stop and the empty part both give no position instead of a default
    // point that could be taken for a real one.
    EXPECT_FALSE(canvas.gradient_fill_handle_widget_position({Kind::ColorStop, 3}));
    EXPECT_FALSE(canvas.gradient_fill_handle_widget_position({}));

    EXPECT_EQ(canvas.gradient_fill_handle_part_at(end), (GradientHandlePart{Kind::EndPoint, -1}));
    EXPECT_EQ(canvas.gradient_fill_handle_part_at(*stop), (GradientHandlePart{Kind::ColorStop, 1}));
    // 60 widget pixels along the line is document x = 30. The closest opacity marker is the
    // midpoint at 50 pixels, about 10.8 away, so the point falls through to the side of the line.
    EXPECT_EQ(canvas.gradient_fill_handle_part_at(start + QPointF(60.0, -12.0)),
              (GradientHandlePart{Kind::OpacitySide, -1}));
    EXPECT_EQ(canvas.gradient_fill_handle_part_at(start + QPointF(60.0, 40.0)), GradientHandlePart{});
}

TEST_F(GradientHandlesWindow, LayersAndGradientsWithoutHandles) {
    const struct {
        const char* what;
        std::function<void(VectorShapeContent&)> edit;
    } cases[] = {
        {"shape burst", [](VectorShapeContent& c) { c.fill.gradient.type = LayerStyleGradientType::shape_burst; }},
        {"parts", [](VectorShapeContent& c) { c.parts.push_back(VectorShapePart{}); }},
        {"solid fill", [](VectorShapeContent& c) { c.fill.kind = VectorFillKind::solid; }},
    };
    // Put back after each case so that the edits do not add up and each one alone has to hide the
    // handles.
    const VectorShapeContent original = *fill_layer().vector_shape();
    for (const auto& c : cases) {
        edit_fill(c.edit);
        EXPECT_FALSE(canvas.gradient_fill_handles()) << c.what;
        EXPECT_EQ(canvas.gradient_fill_handle_layer(), nullptr) << c.what;
        fill_layer().set_vector_shape(original);
    }
    // The handles return once the content is restored, which shows that the edits above were what
    // hid them.
    ASSERT_TRUE(canvas.gradient_fill_handles());

    // The pixel layer at the front has no gradient fill, so making it active takes the handles
    // away although the fill layer is still in the document.
    session.document.set_active_layer(session.document.layers().front().id());
    EXPECT_FALSE(canvas.gradient_fill_handles());
    session.document.set_active_layer(fill_layer().id());
    // Quick mask hides the handles for as long as it is active. Nothing else changes, so switching
    // it off is enough to bring them back.
    canvas.set_quick_mask_active(true);
    EXPECT_FALSE(canvas.gradient_fill_handles());
    canvas.set_quick_mask_active(false);
    EXPECT_TRUE(canvas.gradient_fill_handles());
}

TEST_F(GradientHandlesWindow, OtherToolsShowHandlesOnlyWhenForcedAndThenPreferTheForcedTarget) {
    // Gives the layer a second gradient on its stroke, along a closed square. Its angle of 90
    // tells it apart from the fill's 0 when the result is checked.
    edit_fill([](VectorShapeContent& c) {
        c.path.subpaths.push_back({{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, true});
        c.stroke.enabled = true;
        c.stroke.width = 4.0;
        c.stroke.paint.kind = VectorFillKind::gradient;
        c.stroke.paint.gradient = three_stop_gradient();
        c.stroke.paint.gradient.angle_degrees = 90.0f;
    });
    // With a gradient on both the fill and the stroke and nothing forced, the fill is chosen.
    EXPECT_EQ(canvas.gradient_fill_handles()->target, GradientHandleTarget::Fill);
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas.gradient_handles_enabled());
    EXPECT_FALSE(canvas.gradient_fill_handles());
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Stroke);
    EXPECT_TRUE(canvas.gradient_handles_under_other_tool());
    const std::optional<CanvasWidget::GradientFillHandles> stroke = canvas.gradient_fill_handles();
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->target, GradientHandleTarget::Stroke);
    EXPECT_FLOAT_EQ(stroke->gradient.angle_degrees, 90.0f);
    // The target can be switched while the handles are already forced, with no need to turn them
    // off first.
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    EXPECT_EQ(canvas.gradient_fill_handles()->target, GradientHandleTarget::Fill);

    // The handles are still forced here, but the Hand tool hides them all the same.
    canvas.set_tool(CanvasTool::Hand);
    EXPECT_FALSE(canvas.gradient_handles_enabled());
    EXPECT_FALSE(canvas.gradient_fill_handles());
}

TEST_F(GradientHandlesWindow, HoverSendsTheHintOnceAndATooltipEventShowsThePartsText) {
    std::vector<QString> status;
    canvas.set_status_callback([&status](const QString& text) { status.push_back(text); });
    const GradientHandlePart stop{Kind::OpacityStop, 1};
    canvas.set_gradient_fill_handle_hover(stop);
    // Setting the hover to the part it already has must not send the hint again, as pointer moves
    // within one marker would otherwise flood the status text.
    canvas.set_gradient_fill_handle_hover(stop);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], canvas.gradient_fill_handle_hint(stop));
    // Leaving a part sends no text, not even an empty one, so the count stays at 1.
    canvas.set_gradient_fill_handle_hover({});
    EXPECT_EQ(status.size(), 1u);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});

    // Help events carry whole pixels. Rounding moves the point by at most half a pixel each way,
    // which stays within the marker's reach.
    const QPoint at = canvas.gradient_fill_handle_widget_position(stop)->toPoint();
    QHelpEvent over(QEvent::ToolTip, at, canvas.mapToGlobal(at));
    EXPECT_TRUE(canvas.show_gradient_fill_handle_tooltip(&over));
    const QPoint away(2, 2);
    QHelpEvent outside(QEvent::ToolTip, away, canvas.mapToGlobal(away));
    // The return value tells whether the event was used. With no part under the corner point it is
    // false.
    EXPECT_FALSE(canvas.show_gradient_fill_handle_tooltip(&outside));
    EXPECT_EQ(canvas.gradient_fill_handle_tooltip(stop),
              QStringLiteral("Opacity stop at 50%: 50% opacity\n") + canvas.gradient_fill_handle_hint(stop));

    // This line runs horizontally, and the cursor for sliding along it is the horizontal resize
    // shape.
    canvas.apply_gradient_handle_cursor(GradientHandleCursor::AlongLineCursor);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    canvas.apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::NoCursor);
}

TEST_F(GradientHandlesWindow, MovingThePointerOverAPartHoversItAndSetsItsPointer) {
    // Sends the move straight to the canvas, so the real pointer plays no part. sendEvent returns
    // after the event has been handled, so the hover and cursor can be checked right away. No
    // button is held, which makes this a hover and not a drag.
    const auto move_to = [this](QPointF local, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(QEvent::MouseMove, local, canvas.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          modifiers);
        QApplication::sendEvent(&canvas, &event);
    };
    const QPointF end = *canvas.gradient_fill_handle_widget_position({Kind::EndPoint, -1});
    move_to(end);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), (GradientHandlePart{Kind::EndPoint, -1}));
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::MoveCursor);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);

    const QPointF stop = *canvas.gradient_fill_handle_widget_position({Kind::ColorStop, 1});
    move_to(stop);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), (GradientHandlePart{Kind::ColorStop, 1}));
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);

    // The stop is 16 pixels off the line, so this point is 76 pixels away from it, well clear of
    // the handles.
    move_to(stop + QPointF(0.0, 60.0));
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::NoCursor);

    // Another tool with the handles forced: Ctrl, Alt or Meta leaves the pointer to the tool.
    canvas.set_tool(CanvasTool::Move);
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    // The same point is tried with and without Ctrl, so the modifier alone accounts for the
    // missing hover.
    move_to(stop, Qt::ControlModifier);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});
    move_to(stop);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), (GradientHandlePart{Kind::ColorStop, 1}));
}

// The canvas as a person sees it, at a widget point: the pixel that holds the
// point, so that a view centred on a half pixel reads the marker's middle.
[[nodiscard]] QColor seen_at(CanvasWidget& canvas, QPointF point) {
    // grab() renders the widget during the call, so the tests see the present state without
    // waiting for a repaint.
    return canvas.grab().toImage().pixelColor(QPoint(static_cast<int>(std::floor(point.x())),
                                                     static_cast<int>(std::floor(point.y()))));
}

// White, black and greys have equal channels and never pass. The active blue (0x3d, 0x9b, 0xff)
// has a difference of 194, so the margin of 80 leaves room for blended edges. The swatch of a blue
// color stop passes as well, so the tests probe the outline and not the middle of a stop.
[[nodiscard]] bool bluish(const QColor& color) { return color.blue() > color.red() + 80; }

TEST_F(GradientHandlesWindow, ColorStopsShowTheirColourAndOpacityStopsAGreyOfTheirOpacity) {
    const QColor fill(0x1e, 0x1e, 0x1e);
    const QColor expected_colors[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        const QPointF stop = *canvas.gradient_fill_handle_widget_position({Kind::ColorStop, i});
        EXPECT_EQ(seen_at(canvas, stop), expected_colors[i]) << i;
        // The marker's fill between the swatch and the outline.
        EXPECT_EQ(seen_at(canvas, stop + QPointF(0.0, 5.5)), fill) << i;
    }
    // The grey is 255 × (1 - opacity): 0.25 gives 191.25, shown as 191, and 0.5 gives 127.5, shown
    // as 127. Opacities outside 0 to 1 are drawn like the nearest limit, so 1.5 is black and -0.5
    // white.
    const struct {
        float opacity;
        int grey;
    } cases[] = {{1.0f, 0}, {0.5f, 127}, {0.25f, 191}, {0.0f, 255}, {1.5f, 0}, {-0.5f, 255}};
    for (const auto& c : cases) {
        edit_fill([&](VectorShapeContent& content) {
            content.fill.gradient.definition.alpha_stops[1].opacity = c.opacity;
        });
        const QPointF stop = *canvas.gradient_fill_handle_widget_position({Kind::OpacityStop, 1});
        EXPECT_EQ(seen_at(canvas, stop), QColor(c.grey, c.grey, c.grey)) << c.opacity;
    }
}

TEST_F(GradientHandlesWindow, TheHoveredPartIsDrawnInTheActiveColour) {
    const auto move_to = [this](QPointF local) {
        QMouseEvent event(QEvent::MouseMove, local, canvas.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    const QPointF start = *canvas.gradient_fill_handle_widget_position({Kind::StartPoint, -1});
    const QPointF end = *canvas.gradient_fill_handle_widget_position({Kind::EndPoint, -1});
    const QPointF stop = *canvas.gradient_fill_handle_widget_position({Kind::OpacityStop, 1});
    // The start point's middle stays dark, so its highlight has to be looked for on its ring, 6
    // pixels out. Subtracting it probes the left side, where the line does not run.
    const QPointF ring(6.0, 0.0);
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
    EXPECT_EQ(seen_at(canvas, start), QColor(0x1e, 0x1e, 0x1e));
    EXPECT_FALSE(bluish(seen_at(canvas, start - ring)));
    // 7 pixels below the middle is the outline of the stop's square, the part that changes color
    // on hover.
    EXPECT_FALSE(bluish(seen_at(canvas, stop + QPointF(0.0, 7.0))));

    move_to(end);
    EXPECT_EQ(seen_at(canvas, end), QColor(0x3d, 0x9b, 0xff));
    EXPECT_FALSE(bluish(seen_at(canvas, start - ring)));
    move_to(start);
    // Hovering the start must also put the end point back to white, so one part at a time is
    // highlighted.
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
    EXPECT_TRUE(bluish(seen_at(canvas, start - ring)));
    move_to(stop);
    EXPECT_TRUE(bluish(seen_at(canvas, stop + QPointF(0.0, 7.0))));
    EXPECT_FALSE(bluish(seen_at(canvas, start - ring)));
}

TEST_F(GradientHandlesWindow, AnOpacityMidpointBetweenEqualOpacitiesIsDimmedUnlessHovered) {
    const QColor fill(0x1e, 0x1e, 0x1e);
    const GradientHandlePart midpoint{Kind::OpacityMidpoint, 1};
    const QPointF point = *canvas.gradient_fill_handle_widget_position(midpoint);
    // The undimmed marker shows its exact fill color in the middle, which gives the later
    // comparisons a reference.
    EXPECT_EQ(seen_at(canvas, point), fill);
    // Stop 1 now has opacity 1.0 like stop 0, so the segment between them is flat and midpoint 1
    // has no effect.
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.alpha_stops[1].opacity = 1.0f; });
    ASSERT_TRUE(canvas.gradient_fill_midpoint_dimmed(midpoint));
    // A dimmed marker lets what lies beneath show through, so its middle no longer has the pure
    // fill color.
    EXPECT_NE(seen_at(canvas, point), fill);
    // Set directly and not through a pointer move. The hovered midpoint is drawn at full strength
    // even though it is still dimmed by its values.
    canvas.set_gradient_fill_handle_hover(midpoint);
    EXPECT_EQ(seen_at(canvas, point), fill);
}

TEST_F(GradientHandlesWindow, NothingIsDrawnWithoutHandles) {
    const QPointF end = *canvas.gradient_fill_handle_widget_position({Kind::EndPoint, -1});
    // Shows first that this pixel is white while the handles are drawn. Without that, finding
    // another color there under the Move tool would prove nothing.
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
    canvas.set_tool(CanvasTool::Move);
    EXPECT_NE(seen_at(canvas, end), QColor(255, 255, 255));
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
}

// ---- Drags, with the edits recorded where the main window would apply them.

struct RecordedEdit {
    // One call of the canvas's edit callback. The gradient is held as a copy, so an entry can be
    // compared after the canvas has moved on. The serial joins the live edits of one drag to the
    // commit or revert that ends it.
    std::uint64_t layer_id = 0;
    LayerStyleGradient gradient;
    GradientFillEditPhase phase = GradientFillEditPhase::Live;
    std::uint64_t serial = 0;
    QString label;
    GradientHandleTarget target = GradientHandleTarget::Fill;
};

// Records the edits and does not apply them, so the document keeps its gradient whatever a drag
// sends. Each drag in a test therefore starts from the original stops and line, unless edit_fill
// has changed them in between. Status and error texts go to separate lists because refusals are
// reported through the error callback.
struct GradientHandleDrags : GradientHandlesWindow {
    GradientHandleDrags() {
        canvas.set_gradient_fill_edit_callback([this](std::uint64_t layer, const LayerStyleGradient& gradient,
                                                      GradientFillEditPhase phase, std::uint64_t serial,
                                                      const QString& label, GradientHandleTarget target) {
            edits.push_back({layer, gradient, phase, serial, label, target});
        });
        canvas.set_status_callback([this](const QString& text) { status.push_back(text); });
        canvas.set_error_status_callback([this](const QString& text) { errors.push_back(text); });
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
        // Follows Qt's convention: a move names no button as its cause and lists the held ones in
        // buttons, a release names the left button but no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    }
    void move(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseMove, at, Qt::LeftButton, modifiers);
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    }
    // A single move between press and release is enough to send a live edit. The modifiers apply
    // to all three events because a snap may depend on those held at the release as well.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(from, modifiers);
        move(to, modifiers);
        release(to, modifiers);
    }
    // Needs a part that exists at the time of the call, as the optional position is read without a
    // check.
    [[nodiscard]] QPointF at(GradientHandlePartKind kind, int index = -1) {
        return *canvas.gradient_fill_handle_widget_position({kind, index});
    }
    [[nodiscard]] QPointF widget(double x, double y) { return canvas.widget_position_f({x, y}); }
    [[nodiscard]] std::vector<GradientFillEditPhase> phases() const {
        std::vector<GradientFillEditPhase> result;
        for (const RecordedEdit& edit : edits) {
            result.push_back(edit.phase);
        }
        return result;
    }
    // Edits carry a gradient and not a line, so the line is worked out again from the last entry
    // and the document's bounds. It reads the last edit whatever its phase, and the list must not
    // be empty.
    [[nodiscard]] GradientFillLine committed_line() const {
        return gradient_fill_line(edits.back().gradient, Rect{0, 0, 100, 100});
    }

    std::vector<RecordedEdit> edits;
    std::vector<QString> status;
    std::vector<QString> errors;
};

using Phase = GradientFillEditPhase;

TEST_F(GradientHandleDrags, AClickOnAStopSelectsItAndAJitterBelowTheDragDistanceSendsNothing) {
    const QPointF stop = at(Kind::ColorStop, 1);
    press(stop);
    // The press alone already claims the handle, before it is known whether a click or a drag will
    // follow.
    EXPECT_TRUE(canvas.gradient_fill_handle_drag_active());
    move(stop + QPointF(1.0, 0.0));
    release(stop + QPointF(1.0, 0.0));
    EXPECT_FALSE(canvas.gradient_fill_handle_drag_active());
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(canvas.gradient_fill_selected_stop(), (GradientHandlePart{Kind::ColorStop, 1}));
    // A press on nothing clears the selection and leaves the press to the tool.
    const QPointF away = widget(50.0, 95.0);
    // Document y = 95 is 45 below the line, or 90 widget pixels at zoom 2, out of reach of the
    // handles.
    press(away);
    EXPECT_FALSE(canvas.gradient_fill_handle_drag_active());
    EXPECT_FALSE(canvas.gradient_fill_selected_stop());
    // The canvas left this press to the tool, so whatever it began there is ended before the test
    // finishes.
    canvas.cancel_shape_drag();
}

TEST_F(GradientHandleDrags, EndPointsMoveAtOnceAndShiftSnapsTheAngleToFifteenDegrees) {
    // From the start at (0, 50) the pointer is at offset (80, 20), an angle of about 14.04 degrees
    // that snaps to 15. The length is kept at hypot(80, 20), about 82.46, so the end lands near
    // (79.65, 71.34) and not under the pointer.
    drag(at(Kind::EndPoint), widget(80.0, 70.0), Qt::ShiftModifier);
    ASSERT_EQ(phases(), (std::vector{Phase::Live, Phase::Commit}));
    const RecordedEdit& commit = edits.back();
    EXPECT_EQ(commit.label, QStringLiteral("Move Gradient End Point"));
    EXPECT_EQ(commit.layer_id, fill_layer().id());
    // The live edit and the commit share a serial, which lets the receiver treat them as one
    // change.
    EXPECT_EQ(commit.serial, edits.front().serial);
    const GradientFillLine line = committed_line();
    const double length = std::hypot(80.0, 20.0);
    const double angle = 15.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(line.start_x, 0.0, 1e-3);
    EXPECT_NEAR(line.start_y, 50.0, 1e-3);
    EXPECT_NEAR(line.end_x, length * std::cos(angle), 1e-3);
    EXPECT_NEAR(line.end_y, 50.0 + length * std::sin(angle), 1e-3);

    edits.clear();
    drag(at(Kind::StartPoint), widget(10.0, 40.0));
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Gradient Start Point"));
    EXPECT_NEAR(committed_line().start_x, 10.0, 1e-3);
    EXPECT_NEAR(committed_line().start_y, 40.0, 1e-3);
    // The end is at 100 again because the first drag was recorded and not applied.
    EXPECT_NEAR(committed_line().end_x, 100.0, 1e-3);

    edits.clear();
    // Grabbing the bare line moves both ends by the pointer's offset. Going down by 10 takes the
    // start to y = 60 and leaves the end's x at 100.
    drag(widget(30.0, 50.0), widget(30.0, 60.0));
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Gradient"));
    EXPECT_NEAR(committed_line().start_y, 60.0, 1e-3);
    EXPECT_NEAR(committed_line().end_x, 100.0, 1e-3);
}

TEST_F(GradientHandleDrags, StopsStopAtTheEndsAndTheCommitSelectsTheMovedStop) {
    // The target is past the end at 100, so the location is held at 1.0, the same as stop 2.
    // Adding 16 keeps the pointer on the row of color stops and away from the distance that
    // deletes a stop.
    drag(at(Kind::ColorStop, 1), widget(140.0, 50.0) + QPointF(0.0, 16.0));
    ASSERT_EQ(edits.back().phase, Phase::Commit);
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Color Stop"));
    // Refers into the last recorded edit, so it must not be used after edits.clear() below.
    const std::vector<GradientColorStop>& stops = edits.back().gradient.definition.color_stops;
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_FLOAT_EQ(stops[1].location, 1.0f);
    // Sharing a location with stop 2 must not swap the two: index 1 is still the green stop that
    // was dragged.
    EXPECT_EQ(stops[1].color, (RgbColor{0, 255, 0}));
    EXPECT_EQ(canvas.gradient_fill_selected_stop(), (GradientHandlePart{Kind::ColorStop, 1}));

    edits.clear();
    drag(at(Kind::OpacityStop, 1), widget(-30.0, 50.0) - QPointF(0.0, 16.0));
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Opacity Stop"));
    // Onto the location of stop 0: the moved stop stays after it.
    EXPECT_FLOAT_EQ(edits.back().gradient.definition.alpha_stops[1].location, 0.0f);
    EXPECT_FLOAT_EQ(edits.back().gradient.definition.alpha_stops[1].opacity, 0.5f);
    EXPECT_FLOAT_EQ(edits.back().gradient.definition.alpha_stops[0].opacity, 1.0f);
    EXPECT_EQ(canvas.gradient_fill_selected_stop(), (GradientHandlePart{Kind::OpacityStop, 1}));
}

TEST_F(GradientHandleDrags, AStopDraggedOffTheLineIsDeletedOnReleaseUnlessItCameBackOrIsOneOfTwo) {
    const QPointF stop = at(Kind::ColorStop, 1);
    const QPointF line_point = widget(50.0, 50.0);
    press(stop);
    // 41 pixels from the line is far enough to mark the stop for deletion, and the 30 pixels used
    // further down are not. The distance is taken from the line and not from the stop's own row.
    move(line_point + QPointF(0.0, 41.0));
    EXPECT_EQ(status.back(), QStringLiteral("Release to delete this stop."));
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::RemoveCursor);
    EXPECT_EQ(canvas.cursor().shape(), Qt::ForbiddenCursor);
    release(line_point + QPointF(0.0, 41.0));
    ASSERT_EQ(edits.back().phase, Phase::Commit);
    EXPECT_EQ(edits.back().label, QStringLiteral("Delete Color Stop"));
    EXPECT_EQ(edits.back().gradient.definition.color_stops.size(), 2u);
    // The selected index would now name a different stop, so the selection is dropped with the
    // deletion.
    EXPECT_FALSE(canvas.gradient_fill_selected_stop());

    edits.clear();
    press(stop);
    move(line_point + QPointF(20.0, 60.0));
    // Coming back before the release cancels the deletion, and the same drag ends as an ordinary
    // move with all three stops.
    move(line_point + QPointF(20.0, 30.0));
    release(line_point + QPointF(20.0, 30.0));
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Color Stop"));
    EXPECT_EQ(edits.back().gradient.definition.color_stops.size(), 3u);

    // Leaves two color stops, the fewest a gradient may have.
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.color_stops.pop_back(); });
    edits.clear();
    drag(at(Kind::ColorStop, 1), widget(60.0, 50.0) + QPointF(0.0, 200.0));
    EXPECT_EQ(edits.back().label, QStringLiteral("Move Color Stop"));
    ASSERT_EQ(edits.back().gradient.definition.color_stops.size(), 2u);
    // Although the pointer is 200 pixels away, the stop cannot be deleted and keeps following the
    // pointer's place along the line, x = 60 or location 0.6.
    EXPECT_NEAR(edits.back().gradient.definition.color_stops[1].location, 0.6f, 1e-4);
}

TEST_F(GradientHandleDrags, MidpointsStayWithinFiveAndNinetyFivePercentOfTheirSegment) {
    // Midpoint 1 belongs to the segment from 0 to 50, and its value is a share of that segment: x
    // = 45 gives 45 / 50 = 0.9. The targets -20 and 100 lie outside and are held at 0.05 and 0.95.
    const struct {
        GradientHandlePartKind kind;
        double to_x;
        float expected;
    } cases[] = {
        {Kind::ColorMidpoint, -20.0, 0.05f},
        {Kind::ColorMidpoint, 45.0, 0.9f},
        {Kind::OpacityMidpoint, 100.0, 0.95f},
    };
    for (const auto& c : cases) {
        edits.clear();
        const QPointF from = at(c.kind, 1);
        // Keeps the marker's own y so that the drag changes nothing but the place along the line.
        drag(from, QPointF(widget(c.to_x, 50.0).x(), from.y()));
        ASSERT_FALSE(edits.empty());
        EXPECT_EQ(edits.back().label, QStringLiteral("Move Gradient Midpoint"));
        const LayerStyleGradient& g = edits.back().gradient;
        // The value is read from stop 1, the stop that ends the segment.
        const float midpoint =
            c.kind == Kind::ColorMidpoint ? g.definition.color_stops[1].midpoint : g.definition.alpha_stops[1].midpoint;
        EXPECT_NEAR(midpoint, c.expected, 1e-5) << c.to_x;
    }
}

TEST_F(GradientHandleDrags, BackToTheStartGivesOneRevertAndEscapeOrAToolChangeRevertsToo) {
    const QPointF start = widget(30.0, 50.0);
    press(start);
    move(start + QPointF(0.0, 30.0));
    move(start);
    release(start);
    ASSERT_FALSE(edits.empty());
    // The gradient is back to what it was, so a commit would record a change that changes nothing.
    // A revert is sent instead to undo the live edits.
    EXPECT_EQ(edits.back().phase, Phase::Revert);
    // The number of live edits depends on how fast the moves follow each other, so the test counts
    // the edits that end the drag.
    EXPECT_EQ(std::count_if(edits.begin(), edits.end(), [](const RecordedEdit& e) { return e.phase != Phase::Live; }),
              1);
    // A revert carries the original gradient, so the receiver can put it back without having kept
    // it.
    EXPECT_EQ(edits.back().gradient, fill_layer().vector_shape()->fill.gradient);

    edits.clear();
    press(start);
    move(start + QPointF(0.0, 30.0));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &escape);
    EXPECT_FALSE(canvas.gradient_fill_handle_drag_active());
    // Escape has already ended the drag, so the later release must add neither a commit nor a
    // second revert.
    release(start + QPointF(0.0, 30.0));
    EXPECT_EQ(phases(), (std::vector{Phase::Live, Phase::Revert}));

    edits.clear();
    press(start);
    move(start + QPointF(0.0, 30.0));
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_EQ(phases(), (std::vector{Phase::Live, Phase::Revert}));
}

TEST_F(GradientHandleDrags, ClicksOnTheLineAddStopsOfTheirSideExceptOnANoiseGradient) {
    // The offsets are in widget pixels from the line: 4 below counts as the color side, 12 above
    // as the opacity side. Document x = 20 is 40 pixels along, about 10.8 from the opacity
    // midpoint, so no existing marker takes the click.
    const struct {
        QPointF offset;
        const char* label;
        bool opacity;
    } cases[] = {
        {{0.0, 4.0}, "Add Color Stop", false},
        {{0.0, -12.0}, "Add Opacity Stop", true},
    };
    for (const auto& c : cases) {
        edits.clear();
        const QPointF point = widget(20.0, 50.0) + c.offset;
        press(point);
        release(point);
        // A click adds the stop in one commit on release, with no live edit before it.
        ASSERT_EQ(phases(), (std::vector{Phase::Commit})) << c.label;
        EXPECT_EQ(edits.back().label, QString::fromLatin1(c.label));
        const GradientDefinition& definition = edits.back().gradient.definition;
        EXPECT_EQ(c.opacity ? definition.alpha_stops.size() : definition.color_stops.size(), 4u);
        // The new stop lies between stops 0 and 1, so it takes index 1 and is selected at once.
        EXPECT_EQ(canvas.gradient_fill_selected_stop(),
                  (GradientHandlePart{c.opacity ? Kind::OpacityStop : Kind::ColorStop, 1}));
    }
    // The last case added the opacity stop, so this reads its edit. Its opacity comes from the
    // gradient at that place: from 1.0 at 0 to 0.5 at 0.5, location 0.2 gives 1 - 0.4 × 0.5 = 0.8,
    // so adding it does not change the look.
    EXPECT_NEAR(edits.back().gradient.definition.alpha_stops[1].location, 0.2f, 1e-4);
    EXPECT_NEAR(edits.back().gradient.definition.alpha_stops[1].opacity, 0.8f, 1e-4);

    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.form = GradientForm::noise; });
    edits.clear();
    press(widget(25.0, 50.0));
    release(widget(25.0, 50.0));
    EXPECT_TRUE(edits.empty());
}

TEST_F(GradientHandleDrags, LiveEditsGoOutAtOnceThenAtMostOncePerThirtyThreeMillisecondsWithTheLatest) {
    const QPointF start = widget(30.0, 50.0);
    press(start);
    QElapsedTimer clock;
    clock.start();
    for (int step = 1; step <= 10; ++step) {
        // The last of the ten moves is 20 widget pixels down, or 10 document pixels, which puts
        // the line at y = 60.
        move(start + QPointF(0.0, 2.0 * step));
    }
    // A slow machine may need longer than one interval for the loop, and then further live edits
    // are correct. The exact counts are checked just when the loop was quick enough, with 30
    // leaving a little room below 33.
    const bool within_one_interval = clock.elapsed() < 30;
    if (within_one_interval) {
        EXPECT_EQ(phases(), (std::vector{Phase::Live}));
    }
    // The last change goes out once the interval has passed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return std::abs(committed_line().start_y - 60.0) < 1e-3; }, 2000));
    const std::size_t sent = edits.size();
    if (within_one_interval) {
        // One edit from the moves and one after the interval with the latest position. The
        // positions in between are dropped and not queued.
        EXPECT_EQ(sent, 2u);
    }
    release(start + QPointF(0.0, 20.0));
    // The pointer has not moved since the last live edit, but the release still sends its commit.
    ASSERT_EQ(edits.size(), sent + 1);
    EXPECT_EQ(edits.back().phase, Phase::Commit);
}

TEST_F(GradientHandleDrags, ALockedLayerRefusesTheDragWithItsReason) {
    fill_layer().set_lock_flags(kLayerLockImagePixels);
    press(at(Kind::ColorStop, 1));
    // The lock is checked at the press, so the user gets the reason before moving anything and no
    // drag has to be undone.
    EXPECT_FALSE(canvas.gradient_fill_handle_drag_active());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), QStringLiteral("Unlock the Gradient Fill layer to change its gradient"));
    release(at(Kind::ColorStop, 1));
    EXPECT_TRUE(edits.empty());
}

TEST_F(GradientHandleDrags, DuringADragTheDraggedPartIsHighlightedAndAStopOffTheLineShowsACross) {
    // Stop 0 dragged past stop 1 takes index 1: the square at index 1 is highlighted, not the one at 0.
    const QPointF first = at(Kind::ColorStop, 0);
    const QPointF second = at(Kind::ColorStop, 1);
    const QPointF edge(0.0, 7.0);
    // Puts the hover on a stop that the drag does not touch, to show further down that the drag
    // overrides it.
    canvas.set_gradient_fill_handle_hover({Kind::ColorStop, 2});
    EXPECT_FALSE(bluish(seen_at(canvas, second + edge)));
    press(first);
    move(QPointF(widget(75.0, 50.0).x(), first.y()));
    // The moved gradient is recorded and not applied, so the canvas still draws index 1 at its old
    // place. The highlight there shows that the index after sorting is used.
    EXPECT_TRUE(bluish(seen_at(canvas, second + edge)));
    EXPECT_FALSE(bluish(seen_at(canvas, first + edge)));
    EXPECT_FALSE(bluish(seen_at(canvas, at(Kind::ColorStop, 2) + edge)));  // the hover gives way to the drag

    // 60 pixels off the line marks the stop for deletion. The spot is checked before the move as
    // well, so the blue found afterwards must come from the cross.
    const QPointF off = widget(50.0, 50.0) + QPointF(0.0, 60.0);
    EXPECT_FALSE(bluish(seen_at(canvas, off)));
    move(off);
    EXPECT_TRUE(bluish(seen_at(canvas, off)));
    // The middle and a point on the diagonal are both blue, as the arms of a cross would be.
    EXPECT_TRUE(bluish(seen_at(canvas, off + QPointF(4.0, 4.0))));
    release(off);
    EXPECT_FALSE(bluish(seen_at(canvas, off)));
}

TEST_F(GradientHandleDrags, RebindingTheDocumentDropsTheDragTheSelectionAndThePopupWithoutEdits) {
    const QPointF stop = at(Kind::ColorStop, 1);
    press(stop);
    move(stop + QPointF(30.0, 0.0));
    ASSERT_EQ(phases(), (std::vector{Phase::Live}));
    // Binds the same document again. The canvas cannot know that its drag still fits the content,
    // so it forgets it and sends neither a commit nor a revert.
    canvas.set_document(&session.document);
    EXPECT_FALSE(canvas.gradient_fill_handle_drag_active());
    EXPECT_FALSE(canvas.gradient_fill_selected_stop());
    release(stop + QPointF(30.0, 0.0));
    EXPECT_EQ(phases(), (std::vector{Phase::Live}));

    ASSERT_TRUE(canvas.open_gradient_opacity_popup({Kind::OpacityStop, 1}));
    // Sends the second live edit, so the popup has a change pending when the document is bound
    // again.
    canvas.gradient_opacity_popup()->findChild<QSlider*>()->setValue(5);
    canvas.set_document(&session.document);
    EXPECT_FALSE(canvas.gradient_opacity_popup());
    // The popup closes without a commit or a revert too, unlike on a tool change, where a changed
    // value is kept.
    EXPECT_EQ(phases(), (std::vector{Phase::Live, Phase::Live}));
}

// ---- Single-stop edits: Delete, double clicks, the opacity popup and the stop menu.

void key(QObject& target, int code, bool autorepeat = false) {
    // Sends a press without a release straight to the target, so keyboard focus plays no part. The
    // autorepeat flag stands for a key that is being held down.
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, QString(), autorepeat);
    QApplication::sendEvent(&target, &event);
}

TEST_F(GradientHandleDrags, DeleteRemovesTheSelectedStopOnceAndKeepsTwoOfEachKind) {
    const QPointF stop = at(Kind::ColorStop, 1);
    press(stop);
    release(stop);
    // The canvas claims Delete before the window's shortcuts while a stop is selected.
    QKeyEvent override_event(QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &override_event);
    // Accepting the override makes Qt deliver the key to the canvas as a normal press instead of
    // running a shortcut bound to it.
    EXPECT_TRUE(override_event.isAccepted());
    // Repeats are ignored, so holding the key down cannot delete one stop after another.
    key(canvas, Qt::Key_Delete, true);
    EXPECT_TRUE(edits.empty());
    key(canvas, Qt::Key_Delete);
    ASSERT_EQ(phases(), (std::vector{Phase::Commit}));
    EXPECT_EQ(edits.back().label, QStringLiteral("Delete Color Stop"));
    EXPECT_EQ(edits.back().gradient.definition.color_stops.size(), 2u);
    EXPECT_FALSE(canvas.gradient_fill_selected_stop());
    const std::uint64_t first_serial = edits.back().serial;

    const QPointF opacity_stop = at(Kind::OpacityStop, 2);
    press(opacity_stop);
    release(opacity_stop);
    key(canvas, Qt::Key_Backspace);
    EXPECT_EQ(edits.back().label, QStringLiteral("Delete Opacity Stop"));
    // A separate edit gets a higher serial, so the receiver does not merge it with the one before.
    EXPECT_GT(edits.back().serial, first_serial);

    // Drops the blue stop and leaves red and green. Green is still at 0.5, so the stored position
    // still hits it as index 1.
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.color_stops.pop_back(); });
    edits.clear();
    press(stop);
    release(stop);
    key(canvas, Qt::Key_Delete);
    // The refusal sends no edit and reports its reason as an error.
    EXPECT_TRUE(edits.empty());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), QStringLiteral("A gradient keeps at least two color stops."));

    // During a drag nothing is deleted and the selection goes.
    press(opacity_stop);
    key(canvas, Qt::Key_Delete);
    EXPECT_FALSE(canvas.gradient_fill_selected_stop());
    release(opacity_stop);
    EXPECT_TRUE(edits.empty());
}

TEST_F(GradientHandleDrags, DoubleClicksAskForAColourOrOpenTheOpacityPopup) {
    std::vector<std::pair<std::uint64_t, int>> requests;
    canvas.set_gradient_fill_stop_color_requested_callback(
        [&requests](std::uint64_t layer, int index, GradientHandleTarget) { requests.emplace_back(layer, index); });
    // The order in which Qt reports a double click: the second press arrives as
    // MouseButtonDblClick and is followed by its own release. The first click selects the stop and
    // must not send an edit.
    const auto double_click = [this](QPointF point) {
        press(point);
        release(point);
        mouse(QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::NoModifier);
        release(point);
    };
    double_click(at(Kind::ColorStop, 2));
    ASSERT_EQ(requests.size(), 1u);
    // The canvas asks for a color by layer and stop index and leaves the picking to whoever set
    // the callback.
    EXPECT_EQ(requests[0], std::make_pair(fill_layer().id(), 2));
    EXPECT_FALSE(canvas.gradient_opacity_popup());

    double_click(at(Kind::OpacityStop, 1));
    QWidget* popup = canvas.gradient_opacity_popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("gradientOpacityStopPopup"));
    auto* spin = popup->findChild<QSpinBox*>(QStringLiteral("gradientOpacityStopSpin"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 50);
    EXPECT_EQ(status.back(), QStringLiteral("Set the opacity. Enter or a click outside keeps it, Esc puts it back."));
    const QRect area = popup->screen()->availableGeometry();
    // The popup has to fit on the screen with its frame, wherever the stop happens to be.
    EXPECT_TRUE(area.contains(popup->frameGeometry())) << popup->frameGeometry().x();
    // Enter on an unchanged value of an existing opacity stop sends nothing.
    key(*spin, Qt::Key_Return);
    EXPECT_FALSE(canvas.gradient_opacity_popup());
    EXPECT_TRUE(edits.empty());
}

TEST_F(GradientHandleDrags, ThePopupAddsAnOpacityStopAtAColourStopOrRevertsItsSliderOnEscape) {
    // Moves the opacity stop away from 0.5, so that the color stop there has no opacity stop at
    // its own location and the popup has to add one.
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.alpha_stops[1].location = 0.3f; });
    ASSERT_TRUE(canvas.open_gradient_opacity_popup({Kind::ColorStop, 1}));
    auto* spin = canvas.gradient_opacity_popup()->findChild<QSpinBox*>(QStringLiteral("gradientOpacityStopSpin"));
    ASSERT_NE(spin, nullptr);
    const float own = gradient_stop_opacity(fill_layer().vector_shape()->fill.gradient, 0.5f, false);
    // At 0.5 the opacity lies between 0.5 at 0.3 and 1.0 at 1.0, which is 0.5 + 0.2 / 0.7 × 0.5,
    // or about 0.64. The box starts at 64, the opacity already seen there.
    EXPECT_EQ(spin->value(), static_cast<int>(std::lround(own * 100.0f)));
    key(*spin, Qt::Key_Enter);
    ASSERT_EQ(phases(), (std::vector{Phase::Commit}));
    EXPECT_EQ(edits.back().label, QStringLiteral("Add Opacity Stop"));
    const std::vector<GradientAlphaStop>& alpha = edits.back().gradient.definition.alpha_stops;
    ASSERT_EQ(alpha.size(), 4u);
    EXPECT_FLOAT_EQ(alpha[2].location, 0.5f);
    // The spin box holds whole percents, so the stored value can be up to 0.005 away from the
    // computed one.
    EXPECT_NEAR(alpha[2].opacity, own, 0.006f);
    EXPECT_EQ(canvas.gradient_fill_selected_stop(), (GradientHandlePart{Kind::OpacityStop, 2}));

    edits.clear();
    // The added stop was recorded and not applied, so index 2 in the document is still the last of
    // the three opacity stops.
    ASSERT_TRUE(canvas.open_gradient_opacity_popup({Kind::OpacityStop, 2}));
    auto* slider = canvas.gradient_opacity_popup()->findChild<QSlider*>(QStringLiteral("gradientOpacityStopSlider"));
    ASSERT_NE(slider, nullptr);
    slider->setValue(20);
    slider->setValue(30);
    // Each slider change sends its own live edit at once. They are not held back as the moves of a
    // drag are.
    ASSERT_EQ(phases(), (std::vector{Phase::Live, Phase::Live}));
    EXPECT_FLOAT_EQ(edits.back().gradient.definition.alpha_stops[2].opacity, 0.3f);
    key(*slider, Qt::Key_Escape);
    EXPECT_EQ(phases(), (std::vector{Phase::Live, Phase::Live, Phase::Revert}));
    EXPECT_EQ(edits.back().gradient, fill_layer().vector_shape()->fill.gradient);

    // A changed value is kept when the tool changes.
    edits.clear();
    ASSERT_TRUE(canvas.open_gradient_opacity_popup({Kind::OpacityStop, 0}));
    // The change is pending when the tool switches. The popup commits it then, while a drag in the
    // same situation is reverted.
    canvas.gradient_opacity_popup()->findChild<QSpinBox*>()->setValue(10);
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_EQ(edits.back().phase, Phase::Commit);
    EXPECT_EQ(edits.back().label, QStringLiteral("Change Opacity Stop"));
    EXPECT_FALSE(canvas.gradient_opacity_popup());
}

TEST_F(GradientHandleDrags, ARightClickOnAStopOpensItsMenu) {
    // Sends the press and the release of the right button. Control comes back while the menu is
    // open, so the test can look at it and trigger its actions.
    const auto right_click = [this](QPointF point) {
        QMouseEvent down(QEvent::MouseButtonPress, point, canvas.mapToGlobal(point), Qt::RightButton, Qt::RightButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&canvas, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, point, canvas.mapToGlobal(point), Qt::RightButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(&canvas, &up);
    };
    // Compares object names and not visible texts, so the check covers which actions there are and
    // their order but not their wording.
    const auto names = [](const QMenu& menu) {
        QStringList result;
        for (const QAction* action : menu.actions()) {
            result << action->objectName();
        }
        return result;
    };
    right_click(at(Kind::ColorStop, 1));
    QMenu* menu = canvas.canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("gradientStopContextMenu"));
    EXPECT_EQ(names(*menu),
              (QStringList{"gradientStopDeleteAction", "gradientStopColorAction", "gradientStopOpacityHereAction"}));
    // The right click also selects the stop, so the menu and the selection refer to the same one.
    EXPECT_EQ(canvas.gradient_fill_selected_stop(), (GradientHandlePart{Kind::ColorStop, 1}));
    menu->findChild<QAction*>(QStringLiteral("gradientStopDeleteAction"))->trigger();
    ASSERT_EQ(phases(), (std::vector{Phase::Commit}));
    EXPECT_EQ(edits.back().label, QStringLiteral("Delete Color Stop"));
    menu->close();

    // Leaves two opacity stops, so the second menu has to refuse the deletion.
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.alpha_stops.pop_back(); });
    right_click(at(Kind::OpacityStop, 1));
    // Fetched again because the second click opens a menu with other actions, and the earlier
    // pointer belongs to the closed one.
    menu = canvas.canvas_context_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(names(*menu),
              (QStringList{"gradientStopOpacityAction", "gradientStopDeleteAction", "gradientStopFillSettingsAction"}));
    const QAction* remove = menu->findChild<QAction*>(QStringLiteral("gradientStopDeleteAction"));
    // The action stays in the menu but disabled, and its tooltip gives the reason that the Delete
    // key would report as an error.
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("A gradient keeps at least two opacity stops."));
    menu->findChild<QAction*>(QStringLiteral("gradientStopOpacityAction"))->trigger();
    EXPECT_NE(canvas.gradient_opacity_popup(), nullptr);
    menu->close();
    // The popup opened from the menu does not close with it, so it is ended here before the
    // fixture is torn down.
    canvas.finish_gradient_opacity_popup(false);
}

}  // namespace
}  // namespace velmor::ui
