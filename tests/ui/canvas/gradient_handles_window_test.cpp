// The on-canvas handles of a gradient fill: their geometry and hit order as
// case tables, and on the real main window's canvas which layers and
// gradients get handles, where they sit, hover hints, tooltips and how they
// are drawn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

[[nodiscard]] LayerStyleGradient three_stop_gradient() {
    LayerStyleGradient gradient;
    gradient.definition.color_stops = {GradientColorStop{0.0f, {255, 0, 0}, 0.5f},
                                       GradientColorStop{0.5f, {0, 255, 0}, 0.5f},
                                       GradientColorStop{1.0f, {0, 0, 255}, 0.5f}};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{0.5f, 0.5f, 0.5f},
                                       GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return gradient;
}

[[nodiscard]] GradientFillHandles handles_along(GradientFillLine line, LayerStyleGradient gradient) {
    GradientFillHandles handles;
    handles.gradient = std::move(gradient);
    handles.bounds = {0, 0, 100, 100};
    handles.line = line;
    return handles;
}

[[nodiscard]] HandleGeometry identity_geometry(const GradientFillHandles& handles) {
    return handle_geometry(handles, [](QPointF p) { return p; });
}

TEST(GradientHandleGeometry, StopsSitSixteenPixelsOffTheLineOnTheirSides) {
    const HandleGeometry geometry = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, three_stop_gradient()));
    EXPECT_EQ(geometry.normal, QPointF(0.0, 1.0));
    ASSERT_EQ(geometry.color_stops.size(), 3u);
    ASSERT_EQ(geometry.opacity_stops.size(), 3u);
    EXPECT_EQ(geometry.color_stops[1], QPointF(50.0, 16.0));
    EXPECT_EQ(geometry.opacity_stops[2], QPointF(100.0, -16.0));
    ASSERT_EQ(geometry.color_midpoints.size(), 3u);
    EXPECT_FALSE(geometry.color_midpoints[0]);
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
    EXPECT_FALSE(near.color_midpoints[1]);
    ASSERT_TRUE(near.color_midpoints[2]);
    EXPECT_NEAR(near.color_midpoints[2]->x(), 30.0, 1e-5);

    const HandleGeometry back = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, reversed));
    EXPECT_EQ(back.color_stops[1], QPointF(75.0, 16.0));

    const HandleGeometry point = identity_geometry(handles_along({40.0, 40.0, 40.0, 40.0}, three_stop_gradient()));
    EXPECT_EQ(point.normal, QPointF(0.0, 1.0));
    EXPECT_EQ(point.color_stops[0], QPointF(40.0, 56.0));
    EXPECT_EQ(point.opacity_stops[0], QPointF(40.0, 24.0));

    const HandleGeometry flat = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, noise));
    EXPECT_TRUE(flat.color_stops.empty());
    EXPECT_TRUE(flat.opacity_stops.empty());
    EXPECT_TRUE(flat.color_midpoints.empty());

    const HandleGeometry vertical = identity_geometry(handles_along({10.0, 0.0, 10.0, 100.0}, three_stop_gradient()));
    EXPECT_EQ(vertical.normal, QPointF(-1.0, 0.0));
    EXPECT_EQ(vertical.color_stops[1], QPointF(-6.0, 50.0));
}

TEST(GradientHandleHits, TheHitOrderOverAHorizontalLine) {
    LayerStyleGradient noise = three_stop_gradient();
    noise.definition.form = GradientForm::noise;
    LayerStyleGradient twins = three_stop_gradient();
    twins.definition.color_stops[2].location = 0.5f;
    const HandleGeometry solid = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, three_stop_gradient()));
    const HandleGeometry noisy = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, noise));
    const HandleGeometry doubled = identity_geometry(handles_along({0.0, 0.0, 100.0, 0.0}, twins));
    struct Case {
        const HandleGeometry* geometry;
        bool noise;
        QPointF p;
        GradientHandlePart part;
    };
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
        const GradientHandlePart hit = gradient_handle_part_at(*c.geometry, c.noise, c.p);
        EXPECT_EQ(hit.kind, c.part.kind) << c.p.x() << ", " << c.p.y();
        EXPECT_EQ(hit.index, c.part.index) << c.p.x() << ", " << c.p.y();
    }
}

TEST(GradientHandleHits, AColorAndAnOpacityStopEquallyNearHitTheColorStop) {
    HandleGeometry geometry;
    geometry.start = {0.0, 0.0};
    geometry.end = {200.0, 0.0};
    geometry.normal = {0.0, 1.0};
    geometry.color_stops = {{50.0, 4.0}};
    geometry.opacity_stops = {{50.0, -4.0}};
    EXPECT_EQ(gradient_handle_part_at(geometry, false, {50.0, 0.0}), (GradientHandlePart{Kind::ColorStop, 0}));
    EXPECT_EQ(gradient_handle_part_at(geometry, false, {50.0, -1.0}), (GradientHandlePart{Kind::OpacityStop, 0}));
    EXPECT_DOUBLE_EQ(distance_to_segment({5.0, 5.0}, {0.0, 0.0}, {0.0, 0.0}), std::hypot(5.0, 5.0));
    EXPECT_DOUBLE_EQ(distance_to_segment({-3.0, 4.0}, {0.0, 0.0}, {10.0, 0.0}), 5.0);
}

TEST(GradientHandleTexts, TooltipsHintsAndCursors) {
    LayerStyleGradient gradient = three_stop_gradient();
    gradient.definition.color_stops[1].location = 0.125f;  // 12.5 rounds away from zero
    gradient.definition.alpha_stops[2].opacity = 0.5f;     // stops 1 and 2 now hold equal opacity
    gradient.definition.alpha_stops[2].midpoint = 0.3f;
    const QString same = QStringLiteral("Both stops have the same opacity, so it has no effect yet.");
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::ColorStop, 1}),
              QStringLiteral("Color stop at 13%\n") + gradient_handle_hint(gradient, {Kind::ColorStop, 1}));
    EXPECT_TRUE(gradient_handle_tooltip(gradient, {Kind::OpacityStop, 1})
                    .startsWith(QStringLiteral("Opacity stop at 50%: 50% opacity\nDrag to move this opacity stop.")));
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::OpacityMidpoint, 2}),
              QStringLiteral("Opacity midpoint: 30%\n") + same);
    EXPECT_EQ(gradient_handle_hint(gradient, {Kind::OpacityMidpoint, 2}),
              QStringLiteral("Drag to move the opacity midpoint between these opacity stops. ") + same);
    EXPECT_TRUE(gradient_midpoint_dimmed(gradient, {Kind::OpacityMidpoint, 2}));
    EXPECT_FALSE(gradient_midpoint_dimmed(gradient, {Kind::OpacityMidpoint, 1}));
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::ColorMidpoint, 1}), QStringLiteral("Color midpoint: 50%"));
    EXPECT_TRUE(gradient_handle_tooltip(gradient, {Kind::ColorStop, 3}).isEmpty());
    EXPECT_TRUE(gradient_handle_hint(gradient, {}).isEmpty());
    EXPECT_EQ(gradient_handle_tooltip(gradient, {Kind::OpacitySide, -1}),
              QStringLiteral("Opacity side of the gradient line"));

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
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient = std::move(gradient);
    layer.set_vector_shape(std::move(content));
    return layer;
}

[[nodiscard]] Document handles_document() {
    Document document(100, 100, PixelFormat::rgba8());
    document.add_layer(Layer(document.allocate_layer_id(), "Layer 1", PixelBuffer(100, 100, PixelFormat::rgba8())));
    LayerStyleGradient gradient = three_stop_gradient();
    gradient.angle_degrees = 0.0f;
    gradient.align_with_layer = false;
    document.add_layer(gradient_fill_layer(document.allocate_layer_id(), gradient));
    document.set_active_layer(document.layers().back().id());
    return document;
}

struct GradientHandlesWindow : testing::Test {
    GradientHandlesWindow() : session(harness.add_document(handles_document())), canvas(*session.canvas) {
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Gradient);
    }

    [[nodiscard]] Layer& fill_layer() { return session.document.layers().back(); }
    void edit_fill(const std::function<void(VectorShapeContent&)>& edit) {
        VectorShapeContent content = *fill_layer().vector_shape();
        edit(content);
        fill_layer().set_vector_shape(std::move(content));
    }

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
    EXPECT_EQ(canvas.gradient_fill_handle_widget_position({Kind::Line, -1}), (start + end) / 2.0);
    const std::optional<QPointF> stop = canvas.gradient_fill_handle_widget_position({Kind::ColorStop, 1});
    ASSERT_TRUE(stop);
    EXPECT_NEAR(stop->x(), (start.x() + end.x()) / 2.0, 1e-6);
    EXPECT_NEAR(stop->y(), start.y() + 16.0, 1e-6);
    EXPECT_FALSE(canvas.gradient_fill_handle_widget_position({Kind::ColorStop, 3}));
    EXPECT_FALSE(canvas.gradient_fill_handle_widget_position({}));

    EXPECT_EQ(canvas.gradient_fill_handle_part_at(end), (GradientHandlePart{Kind::EndPoint, -1}));
    EXPECT_EQ(canvas.gradient_fill_handle_part_at(*stop), (GradientHandlePart{Kind::ColorStop, 1}));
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
    const VectorShapeContent original = *fill_layer().vector_shape();
    for (const auto& c : cases) {
        edit_fill(c.edit);
        EXPECT_FALSE(canvas.gradient_fill_handles()) << c.what;
        EXPECT_EQ(canvas.gradient_fill_handle_layer(), nullptr) << c.what;
        fill_layer().set_vector_shape(original);
    }
    ASSERT_TRUE(canvas.gradient_fill_handles());

    session.document.set_active_layer(session.document.layers().front().id());
    EXPECT_FALSE(canvas.gradient_fill_handles());
    session.document.set_active_layer(fill_layer().id());
    canvas.set_quick_mask_active(true);
    EXPECT_FALSE(canvas.gradient_fill_handles());
    canvas.set_quick_mask_active(false);
    EXPECT_TRUE(canvas.gradient_fill_handles());
}

TEST_F(GradientHandlesWindow, OtherToolsShowHandlesOnlyWhenForcedAndThenPreferTheForcedTarget) {
    edit_fill([](VectorShapeContent& c) {
        c.path.subpaths.push_back({{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, true});
        c.stroke.enabled = true;
        c.stroke.width = 4.0;
        c.stroke.paint.kind = VectorFillKind::gradient;
        c.stroke.paint.gradient = three_stop_gradient();
        c.stroke.paint.gradient.angle_degrees = 90.0f;
    });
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
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    EXPECT_EQ(canvas.gradient_fill_handles()->target, GradientHandleTarget::Fill);

    canvas.set_tool(CanvasTool::Hand);
    EXPECT_FALSE(canvas.gradient_handles_enabled());
    EXPECT_FALSE(canvas.gradient_fill_handles());
}

TEST_F(GradientHandlesWindow, HoverSendsTheHintOnceAndATooltipEventShowsThePartsText) {
    std::vector<QString> status;
    canvas.set_status_callback([&status](const QString& text) { status.push_back(text); });
    const GradientHandlePart stop{Kind::OpacityStop, 1};
    canvas.set_gradient_fill_handle_hover(stop);
    canvas.set_gradient_fill_handle_hover(stop);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], canvas.gradient_fill_handle_hint(stop));
    canvas.set_gradient_fill_handle_hover({});
    EXPECT_EQ(status.size(), 1u);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});

    const QPoint at = canvas.gradient_fill_handle_widget_position(stop)->toPoint();
    QHelpEvent over(QEvent::ToolTip, at, canvas.mapToGlobal(at));
    EXPECT_TRUE(canvas.show_gradient_fill_handle_tooltip(&over));
    const QPoint away(2, 2);
    QHelpEvent outside(QEvent::ToolTip, away, canvas.mapToGlobal(away));
    EXPECT_FALSE(canvas.show_gradient_fill_handle_tooltip(&outside));
    EXPECT_EQ(canvas.gradient_fill_handle_tooltip(stop),
              QStringLiteral("Opacity stop at 50%: 50% opacity\n") + canvas.gradient_fill_handle_hint(stop));

    canvas.apply_gradient_handle_cursor(GradientHandleCursor::AlongLineCursor);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor);
    canvas.apply_gradient_handle_cursor(GradientHandleCursor::NoCursor);
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::NoCursor);
}

TEST_F(GradientHandlesWindow, MovingThePointerOverAPartHoversItAndSetsItsPointer) {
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

    move_to(stop + QPointF(0.0, 60.0));
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});
    EXPECT_EQ(canvas.gradient_handle_cursor(), GradientHandleCursor::NoCursor);

    // Another tool with the handles forced: Ctrl, Alt or Meta leaves the pointer to the tool.
    canvas.set_tool(CanvasTool::Move);
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    move_to(stop, Qt::ControlModifier);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), GradientHandlePart{});
    move_to(stop);
    EXPECT_EQ(canvas.gradient_fill_handle_hover(), (GradientHandlePart{Kind::ColorStop, 1}));
}

// The canvas as a person sees it, at a widget point: the pixel that holds the
// point, so that a view centred on a half pixel reads the marker's middle.
[[nodiscard]] QColor seen_at(CanvasWidget& canvas, QPointF point) {
    return canvas.grab().toImage().pixelColor(QPoint(static_cast<int>(std::floor(point.x())),
                                                     static_cast<int>(std::floor(point.y()))));
}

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
    const QPointF ring(6.0, 0.0);
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
    EXPECT_EQ(seen_at(canvas, start), QColor(0x1e, 0x1e, 0x1e));
    EXPECT_FALSE(bluish(seen_at(canvas, start - ring)));
    EXPECT_FALSE(bluish(seen_at(canvas, stop + QPointF(0.0, 7.0))));

    move_to(end);
    EXPECT_EQ(seen_at(canvas, end), QColor(0x3d, 0x9b, 0xff));
    EXPECT_FALSE(bluish(seen_at(canvas, start - ring)));
    move_to(start);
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
    EXPECT_EQ(seen_at(canvas, point), fill);
    edit_fill([](VectorShapeContent& content) { content.fill.gradient.definition.alpha_stops[1].opacity = 1.0f; });
    ASSERT_TRUE(canvas.gradient_fill_midpoint_dimmed(midpoint));
    EXPECT_NE(seen_at(canvas, point), fill);
    canvas.set_gradient_fill_handle_hover(midpoint);
    EXPECT_EQ(seen_at(canvas, point), fill);
}

TEST_F(GradientHandlesWindow, NothingIsDrawnWithoutHandles) {
    const QPointF end = *canvas.gradient_fill_handle_widget_position({Kind::EndPoint, -1});
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
    canvas.set_tool(CanvasTool::Move);
    EXPECT_NE(seen_at(canvas, end), QColor(255, 255, 255));
    canvas.set_gradient_handles_forced(true, GradientHandleTarget::Fill);
    EXPECT_EQ(seen_at(canvas, end), QColor(255, 255, 255));
}

}  // namespace
}  // namespace velmor::ui
