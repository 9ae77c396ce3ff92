// The live shape values of the selection on the real window: shapes drawn by
// the window's shape commands, picked with Path Select on the canvas, the
// Properties panel's live-shape section and the options bar's polygon and line
// fields that follow, and the arrowhead toggles applied to selected lines.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_edit_target.h"
#include "shape_appearance_driving.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_live_shape_options.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/main_window_shape_size_edit.h"

namespace velmor::ui {
namespace {

using appearance_test::type_into;
using test::WindowHarness;

// Checks how live shape parameters travel between the document and the window's fields. Shapes
// enter through the commit function, are selected by synthetic clicks, group selection or the
// layer list, and the spin boxes, toggles and rows are then read by object name. Edits go the
// other way: a value typed or set in a field has to reach the stored parameters, the path bounds
// and the undo stack. Size edits end on a timer, so those tests wait before counting steps. Vector
// mode 0 leads to shape layers and mode 1 to the work path, and both window and canvas are given
// the mode before anything is drawn.
LiveShapeParams box_shape(LiveShapeKind kind, double left, double top, double right, double bottom) {
    LiveShapeParams p;
    p.kind = kind;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
    return p;
}

// The line runs level from x 20 to x 180, so only its height and weight vary. Both arrowhead
// measures are four times the weight: a weight of 2 gives a head 8 wide and 8 long. They are
// filled in even when both flags are off.
LiveShapeParams line_shape(double y, double weight, bool arrow_start, bool arrow_end) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::line;
    p.line_start = {20.0, y};
    p.line_end = {180.0, y};
    p.line_weight = weight;
    p.arrow_start = arrow_start;
    p.arrow_end = arrow_end;
    p.arrow_width = 4.0 * weight;
    p.arrow_length = 4.0 * weight;
    return p;
}

// The members are initialised in the order they are declared. The window and session come from the
// harness and the canvas from the session, so moving the harness below them would use it before it
// exists.
struct LiveShapeOptionsWindow : ::testing::Test {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(400, 300);
    CanvasWidget& canvas = *session.canvas;
    // Zero means that the paint layer has not been made yet; select_background creates it on first
    // use and keeps its id for later calls.
    std::uint64_t background = 0;

    // Zoom 1 and a centred document keep the conversion from document points to widget points
    // simple, which the synthetic clicks depend on. The mode goes to window and canvas separately
    // because each has its own setter.
    LiveShapeOptionsWindow() {
        window.set_vector_tool_mode(0);
        canvas.set_vector_tool_mode(0);
        canvas.set_zoom(1);
        canvas.center_document_in_view();
    }

    // A missing widget adds a failure that names it and a null pointer is returned. EXPECT is used
    // because the fatal ASSERT macros only compile in functions that return void.
    template <typename Widget>
    Widget* field(const char* name) {
        auto* found = window.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // One shape layer made by the window's shape command, active and selected.
    std::uint64_t draw(const LiveShapeParams& params) {
        window.activate_tool(CanvasTool::Rect);
        commit_live_shape(window, params);
        // This relies on the commit leaving the new shape's layer active. The tests that draw into
        // the work path call the commit themselves, because what they look at is the path and not
        // a layer id.
        return *session.document.active_layer_id();
    }

    // Press and release go to the canvas at the same point, so the gesture contains no drag. The
    // release reports the left button as its cause but no button as still held, which is how Qt
    // describes a finished click.
    void click(QPointF document_point) {
        const QPointF local = canvas.widget_position_f(document_point);
        QMouseEvent press(QEvent::MouseButtonPress, local, canvas.mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, canvas.mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&canvas, &release);
    }

    // Path Select picks the shape under the point.
    void pick(QPointF document_point) {
        window.activate_tool(CanvasTool::PathSelect);
        click(document_point);
    }

    // The layer is added straight to the document, behind the window's back, so the layer list is
    // refreshed before the new id can be selected in it. Later calls skip both steps and only
    // select.
    void select_background() {
        if (background == 0) {
            background = session.document.add_pixel_layer("Paint", PixelBuffer(400, 300, PixelFormat::rgba8()))->id();
            window.refresh_layer_list();
        }
        window.select_layers_in_layer_list({background}, background, false);
    }

    // The layer must exist, hold a vector shape and have at least one live shape, since none of
    // this is checked here. The result refers into the layer's own data, so call this again after
    // an edit or an undo instead of keeping it.
    [[nodiscard]] const LiveShapeParams& live(std::uint64_t id) {
        return session.document.find_layer(id)->vector_shape()->live_shapes.front();
    }
    // The tests compare this with a count taken earlier, so steps left by drawing and setting up
    // do not matter.
    [[nodiscard]] std::size_t steps() { return session.history.undo_states.size(); }
};

// Two radii on the same 200 by 80 box cover both sides of the limit. Radius 10 lies below half the
// short side and leaves the maximum at 40, while 55 lies above it and must still be shown
// unchanged.
TEST_F(LiveShapeOptionsWindow, APickedRectangleShowsItsRadiusWithAMaximumThatNeverClampsIt) {
    struct Case {
        double radius;
        double maximum;
    };
    // 200 × 80: half the short side is 40; a larger radius raises the maximum to itself.
    for (const Case c : {Case{10.0, 40.0}, Case{55.0, 55.0}}) {
        LiveShapeParams rect = box_shape(LiveShapeKind::rounded_rectangle, 100, 100, 300, 180);
        rect.corner_radii = {c.radius, c.radius, c.radius, c.radius};
        draw(rect);
        pick({200, 140});
        ASSERT_TRUE(path_component_target(window).has_value());
        auto* radius = field<QDoubleSpinBox>("propertiesShapeRadiusSpin");
        EXPECT_DOUBLE_EQ(radius->maximum(), c.maximum) << c.radius;
        // A spin box clamps its value to its range. With the maximum left at 40, the second case
        // would read 40 here and the panel would misstate the shape's radius of 55.
        EXPECT_DOUBLE_EQ(radius->value(), c.radius);
        EXPECT_FALSE(field<QWidget>("propertiesLiveShapePanel")->isHidden());
        EXPECT_FALSE(field<QWidget>("propertiesShapeRadiusRow")->isHidden());
        for (const char* row :
             {"propertiesPolygonRow", "propertiesPolygonInnerRadiusRow", "propertiesPolygonCurveRow"}) {
            EXPECT_TRUE(field<QWidget>(row)->isHidden()) << row;
        }
    }
}

// The counters are connected before the shape is drawn, so a change signal from either the commit
// or the pick would be counted. Seven sides and a curve of 20 differ from what the fields hold
// otherwise, which makes a field that was not filled stand out.
TEST_F(LiveShapeOptionsWindow, APickedPolygonFillsThePanelAndTheOptionsBarWithoutFiringTheirHandlers) {
    LiveShapeParams polygon = box_shape(LiveShapeKind::polygon, 100, 60, 260, 220);
    polygon.polygon_sides = 7;
    polygon.left_curve = 20;
    int fired = 0;
    for (const char* name : {"propertiesPolygonSidesSpin", "propertiesPolygonStarInsetSpin",
                             "propertiesPolygonLeftCurveSpin", "polygonSidesSpin"}) {
        QObject::connect(field<QSpinBox>(name), &QSpinBox::valueChanged, [&fired] { ++fired; });
    }
    for (const char* name : {"propertiesShapeRadiusSpin", "propertiesPolygonInnerRadiusSpin"}) {
        QObject::connect(field<QDoubleSpinBox>(name), &QDoubleSpinBox::valueChanged, [&fired] { ++fired; });
    }
    draw(polygon);
    pick({180, 140});

    EXPECT_EQ(field<QSpinBox>("propertiesPolygonSidesSpin")->value(), 7);
    EXPECT_EQ(field<QSpinBox>("propertiesPolygonLeftCurveSpin")->value(), 20);
    EXPECT_EQ(field<QSpinBox>("polygonSidesSpin")->value(), 7);
    EXPECT_EQ(canvas.polygon_sides(), 5);  // the tool's own count stays for the next polygon
    EXPECT_FALSE(field<QWidget>("propertiesPolygonRow")->isHidden());
    // Star inset 0: the star rows show but cannot be edited.
    for (const char* row : {"propertiesPolygonInnerRadiusRow", "propertiesPolygonCurveRow"}) {
        EXPECT_FALSE(field<QWidget>(row)->isHidden()) << row;
        EXPECT_FALSE(field<QWidget>(row)->isEnabled()) << row;
    }
    EXPECT_FALSE(field<QWidget>("propertiesPolygonInnerRadiusSpin")->isEnabled());
    // The count is checked before the selection moves to the paint layer, so the claim covers
    // filling the fields from a picked shape and not the later return to the tool's values. A
    // handler that ran while filling could write the shown value back as an edit.
    EXPECT_EQ(fired, 0);

    // Without a shape layer the polygon tool's values come back.
    select_background();
    // The bar showed 7 for the picked polygon; 5 is the tool's own count, which the canvas kept
    // all along.
    EXPECT_EQ(field<QSpinBox>("polygonSidesSpin")->value(), 5);
    EXPECT_TRUE(field<QWidget>("propertiesLiveShapePanel")->isHidden());
}

// Each pass first picks a 60 by 60 rectangle with radius 12, which fills the section, and then
// moves on to something that must empty it. Without that first pick, the fields could pass just by
// still holding their initial values.
TEST_F(LiveShapeOptionsWindow, AnEllipseALineOrNothingHidesTheSectionAndResetsItsFields) {
    const std::vector<std::optional<LiveShapeParams>> shapes = {box_shape(LiveShapeKind::ellipse, 100, 100, 300, 200),
                                                                line_shape(150, 6, false, false), std::nullopt};
    for (const std::optional<LiveShapeParams>& shape : shapes) {
        LiveShapeParams rect = box_shape(LiveShapeKind::rounded_rectangle, 20, 20, 80, 80);
        rect.corner_radii = {12, 12, 12, 12};
        draw(rect);
        pick({50, 50});  // a rectangle first, so that the reset shows
        ASSERT_FALSE(field<QWidget>("propertiesLiveShapePanel")->isHidden());
        if (shape) {
            draw(*shape);
            pick({200, 150});
        } else {
            select_background();
        }
        EXPECT_TRUE(field<QWidget>("propertiesLiveShapePanel")->isHidden());
        auto* radius = field<QDoubleSpinBox>("propertiesShapeRadiusSpin");
        EXPECT_DOUBLE_EQ(radius->value(), 0.0);
        // The maximum has to be reset along with the value. The rectangle had narrowed it to half
        // its side, 30, and a limit left at 30 would clamp a larger radius set later.
        EXPECT_DOUBLE_EQ(radius->maximum(), 30000.0);
        EXPECT_EQ(field<QSpinBox>("propertiesPolygonSidesSpin")->value(), 5);
        EXPECT_EQ(field<QSpinBox>("propertiesPolygonStarInsetSpin")->value(), 0);
    }
}

// The two lines disagree on the weight and on both arrowheads, so each field reveals which line it
// was filled from. The stored weight is read before any line exists, because the fields follow the
// selection from then on.
TEST_F(LiveShapeOptionsWindow, TwoLinesOfDifferentWeightsShowTheFirstMarkedMixedAndNoLineShowsTheStoredWeight) {
    auto* weight = field<QDoubleSpinBox>("vectorLineWeightSpin");
    const double stored = weight->value();
    const std::uint64_t first = draw(line_shape(100, 2, true, false));
    const std::uint64_t second = draw(line_shape(200, 3, false, true));
    window.select_layers_in_layer_list({first, second}, first, false);
    EXPECT_DOUBLE_EQ(weight->value(), 2.0);
    // The accessible description carries the mixed mark: it is filled when the weights 2 and 3
    // differ and must be empty again once no line is selected.
    EXPECT_FALSE(weight->accessibleDescription().isEmpty());
    EXPECT_TRUE(field<QAbstractButton>("lineArrowStartButton")->isChecked());
    // The second line does have an end arrowhead, so an unchecked button shows that the first line
    // decides and that the two states are not merged.
    EXPECT_FALSE(field<QAbstractButton>("lineArrowEndButton")->isChecked());

    const std::uint64_t rect = draw(box_shape(LiveShapeKind::rectangle, 100, 100, 200, 200));
    window.select_layers_in_layer_list({rect}, rect, false);
    EXPECT_DOUBLE_EQ(weight->value(), stored);
    EXPECT_TRUE(weight->accessibleDescription().isEmpty());
    EXPECT_FALSE(field<QAbstractButton>("lineArrowStartButton")->isChecked());
}

// The lines start with different weights and different start arrowheads. An edit that copied the
// whole appearance of one line to the other, and not just the end flag, would be caught by the
// later checks.
TEST_F(LiveShapeOptionsWindow, TheEndArrowToggleIsOneStepOnTheSelectedLinesTouchingOnlyTheirEndArrowheads) {
    const std::uint64_t first = draw(line_shape(100, 2, true, false));
    const std::uint64_t second = draw(line_shape(200, 3, false, false));
    window.select_layers_in_layer_list({first, second}, first, false);
    window.activate_tool(CanvasTool::Line);
    const std::size_t before = steps();
    field<QAbstractButton>("lineArrowEndButton")->click();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, "Shape appearance");
    for (const std::uint64_t id : {first, second}) {
        EXPECT_TRUE(live(id).arrow_end) << id;
    }
    EXPECT_TRUE(live(first).arrow_start);
    EXPECT_FALSE(live(second).arrow_start);
    // The second line keeps its weight of 3; a value of 2 here would mean that the first line's
    // parameters had been copied over.
    EXPECT_DOUBLE_EQ(live(second).line_weight, 3.0);

    // A tool outside the shape tools leaves the lines as they are.
    window.activate_tool(CanvasTool::Brush);
    // The function is called directly with the brush active, so the refusal has to come from the
    // function itself. Both the end arrowhead set earlier and the step count must stand.
    apply_selected_line_arrowhead(window, true, false);
    EXPECT_TRUE(live(first).arrow_end);
    EXPECT_EQ(steps(), before + 1);
}

// The centre alignment runs first and must leave the status bar without the note; the inside
// alignment must then produce it. Both passes use the same line, so the alignment is the only
// difference.
TEST_F(LiveShapeOptionsWindow, AnInsideStrokeOnASelectedLineExplainsWhyTheLineIsNoThicker) {
    const std::uint64_t id = draw(line_shape(100, 4, false, false));
    for (const VectorStrokeAlignment alignment : {VectorStrokeAlignment::center, VectorStrokeAlignment::inside}) {
        Layer& layer = *session.document.find_layer(id);
        // The content is copied, changed and handed back through the setter, so the layer receives
        // the new stroke as one whole value.
        VectorShapeContent content = *layer.vector_shape();
        content.stroke.enabled = true;
        content.stroke.alignment = alignment;
        layer.set_vector_shape(content);
        // A message left by an earlier action or the previous pass would blur the result, so the
        // bar is emptied just before the call under test.
        window.statusBar()->clearMessage();
        note_inside_stroke_on_selected_lines(window);
        EXPECT_EQ(window.statusBar()->currentMessage().startsWith("Inside keeps the stroke"),
                  alignment == VectorStrokeAlignment::inside);
    }
}

// Adds what the size tests share: a picked rounded rectangle, a wait for the end of an edit, and
// access to the width and height fields of the options bar. The Properties panel has its own
// fields for the same values, which the tests look up by name.
struct ShapeSizeWindow : LiveShapeOptionsWindow {
    std::uint64_t rounded() {
        LiveShapeParams rect = box_shape(LiveShapeKind::rounded_rectangle, 100, 100, 300, 180);
        rect.corner_radii = {10, 10, 10, 10};
        const std::uint64_t id = draw(rect);
        pick({200, 140});
        return id;
    }
    // The edit ends 250 ms after the last value.
    void settle_edit() {
        // The wait depends on elapsed time alone, and 300 ms leaves 50 ms beyond the edit's own
        // delay. Counting steps sooner could miss the step that the edit is still to add.
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(test::wait_until([&clock] { return clock.elapsed() > 300; }));
    }
    QDoubleSpinBox* bar(bool width) {
        return field<QDoubleSpinBox>(width ? "vectorShapeWidthSpin" : "vectorShapeHeightSpin");
    }
};

// The box starts at 200 by 80. With the sizes linked, a width of 100 halves the height to 40, and
// 150 is 0.75 of the start, giving a height of 60. The left edge stays at 100, so the right one
// lands on 250.
TEST_F(ShapeSizeWindow, APickedShapeFillsBothPlacesAndALinkedWidthKeepsTheRatioInBoth) {
    const std::uint64_t id = rounded();
    EXPECT_TRUE(bar(true)->isEnabled());
    EXPECT_DOUBLE_EQ(bar(true)->value(), 200.0);
    EXPECT_DOUBLE_EQ(bar(false)->value(), 80.0);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>("propertiesShapeXSpin")->value(), 100.0);
    field<QAbstractButton>("vectorShapeLinkSizeButton")->click();
    // Counted after the link button is clicked, so only the typed sizes can add to it.
    const std::size_t before = steps();
    type_into(bar(true), "100");
    EXPECT_DOUBLE_EQ(bar(false)->value(), 40.0);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>("propertiesShapeWidthSpin")->value(), 100.0);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>("propertiesShapeHeightSpin")->value(), 40.0);
    // Typed without waiting for the first value's edit to end, so both widths belong to one edit
    // and leave one step. Undo then goes straight back to the right edge at 300, not to the width
    // of 100 in between.
    type_into(bar(true), "150");
    settle_edit();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, "Shape size");
    const LiveShapeParams& shape = live(id);
    EXPECT_EQ(shape.kind, LiveShapeKind::rounded_rectangle);
    EXPECT_NEAR(shape.left, 100.0, 1e-6);
    EXPECT_NEAR(shape.right, 250.0, 1e-6);
    EXPECT_NEAR(shape.bottom - shape.top, 60.0, 1e-6);
    EXPECT_NEAR(shape.corner_radii[0], 7.5, 1e-6);  // scaled uniformly by 0.75
    EXPECT_DOUBLE_EQ(bar(true)->value(), 150.0);

    window.undo();
    EXPECT_NEAR(live(id).right, 300.0, 1e-6);
}

// Unlinked sizes stretch a shape by different factors across and down. A corner radius is a single
// number, so it takes the mean: (0.5 + 1) / 2 = 0.75, which turns 10 into 7.5 and keeps the
// corners circular.
TEST_F(ShapeSizeWindow, AStretchedRoundedRectangleOrPolygonStaysLiveWithCircularCorners) {
    const std::uint64_t rect = rounded();
    type_into(bar(true), "100");  // 0.5 across, 1 down
    settle_edit();
    ASSERT_TRUE(path_component_target(window).has_value());
    std::optional<LiveShapeParams> shape = path_component_live_shape(window, *path_component_target(window));
    ASSERT_TRUE(shape.has_value());
    EXPECT_NEAR(shape->corner_radii[0], 7.5, 1e-6);  // the mean of the two factors
    EXPECT_NEAR(shape->right - shape->left, 100.0, 1e-6);
    // The shape found through the picked component and the one stored in the layer must be the
    // same parameters, hence the exact comparison.
    EXPECT_EQ(live(rect).corner_radii[0], shape->corner_radii[0]);

    LiveShapeParams polygon = box_shape(LiveShapeKind::polygon, 60, 200, 160, 290);
    polygon.polygon_sides = 6;
    draw(polygon);
    pick({110, 245});
    // The polygon's extent is measured on its path and not taken from the box it was drawn with,
    // because the corners of a hexagon need not touch all four sides of that box.
    const std::optional<VectorPathBounds> start =
        session.document.find_layer(*session.document.active_layer_id())->vector_shape()->path.bounds();
    ASSERT_TRUE(start.has_value());
    type_into(bar(false), "40");
    settle_edit();
    shape = path_component_live_shape(window, *path_component_target(window));
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->kind, LiveShapeKind::polygon);
    const std::optional<VectorPathBounds> bounds =
        session.document.find_layer(*session.document.active_layer_id())->vector_shape()->path.bounds();
    EXPECT_NEAR(bounds->max_y - bounds->min_y, 40.0, 1e-6);
    // Only the height was typed, so both horizontal extremes must stay where they were measured
    // before the edit.
    EXPECT_NEAR(bounds->min_x, start->min_x, 1e-6);
    EXPECT_NEAR(bounds->max_x, start->max_x, 1e-6);
}

// The rectangle covers 1300 by 950 pixels, so it needs a larger document than the fixture's and
// sets up its own window. The group is selected directly on the canvas instead of by a click.
TEST(LargeShapeSize, AScrubOfALargeShapeLayerLandsRendersAndWritesTheLastBoxAtTheEnd) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(1400, 1000);
    CanvasWidget& canvas = *session.canvas;
    window.set_vector_tool_mode(0);
    canvas.set_vector_tool_mode(0);
    window.activate_tool(CanvasTool::Rect);
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 50, 25, 1350, 975));  // 1.235 Mpx
    const std::uint64_t id = *session.document.active_layer_id();
    window.activate_tool(CanvasTool::PathSelect);
    canvas.select_path_groups({0});
    auto* width = window.findChild<QDoubleSpinBox*>(QStringLiteral("vectorShapeWidthSpin"));
    ASSERT_NE(width, nullptr);
    ASSERT_DOUBLE_EQ(width->value(), 1300.0);
    const std::size_t before = session.history.undo_states.size();
    for (const int value : {1200, 1100, 1000, 900}) {
        width->setValue(value);  // as a scrub sets it, several values within one turn of the event loop
    }
    QElapsedTimer clock;
    clock.start();
    // The field must still read 900 once the time has passed. A late refresh from one of the
    // earlier values would put 1200, 1100 or 1000 back into it.
    EXPECT_TRUE(test::wait_until([&] { return clock.elapsed() > 300 && width->value() == 900.0; }));
    // The stored shape gets a wait of its own, as it may change later than the field does. The
    // layer is looked up on every poll, so no reference is kept while the edit lands.
    EXPECT_TRUE(test::wait_until([&] {
        const LiveShapeParams& live = session.document.find_layer(id)->vector_shape()->live_shapes.front();
        return std::abs(live.right - live.left - 900.0) < 1e-6;
    }));
    // The four values must leave a single step, although each was set separately.
    EXPECT_EQ(session.history.undo_states.size(), before + 1);
    const Layer& layer = *session.document.find_layer(id);
    EXPECT_EQ(layer.bounds().width, 900);  // the raster was drawn for the final size
}

// Both shapes live in the work path, so picking the second one changes neither the layer nor the
// path being edited, only the component. The edit must still notice this and finish on the first
// shape.
TEST_F(ShapeSizeWindow, PickingAnotherShapeDuringAnEditEndsItAndStartsAnother) {
    window.set_vector_tool_mode(1);
    canvas.set_vector_tool_mode(1);
    window.activate_tool(CanvasTool::Rect);
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 20, 20, 120, 70));
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 200, 150, 300, 250));
    ASSERT_NE(session.document.work_path(), nullptr);
    const std::size_t before = steps();
    pick({70, 45});
    type_into(bar(true), "50");
    pick({250, 200});  // within the 250 ms of the first edit
    // The field shows the second shape's own width of 100. If it still read 50, the running edit
    // would have carried over to the wrong shape.
    EXPECT_DOUBLE_EQ(bar(true)->value(), 100.0);
    type_into(bar(true), "60");
    settle_edit();
    // One step for each resized shape; the two picks add none, as the count was taken before them.
    EXPECT_EQ(steps(), before + 2);
    const std::vector<LiveShapeParams>& live = session.document.work_path()->live_shapes();
    ASSERT_EQ(live.size(), 2U);
    EXPECT_NEAR(live[0].right - live[0].left, 50.0, 1e-6);
    EXPECT_NEAR(live[1].right - live[1].left, 60.0, 1e-6);
    EXPECT_NEAR(live[1].left, 200.0, 1e-6);
}

// The mask is placed on the layer directly, so its coverage is drawn once by hand before the edit.
// The edit target must be the vector mask before the group is selected, so that the selection
// refers to the mask's path.
TEST_F(ShapeSizeWindow, AVectorMaskShapeIsResizedAndItsCoverageDrawnAgain) {
    select_background();
    Layer& paint = *session.document.find_layer(background);
    LayerVectorMask mask;
    mask.path.subpaths = {appearance_test::square(40, 40, 100)};
    paint.set_vector_mask(std::move(mask));
    update_vector_mask_raster(paint, Rect{0, 0, 400, 300});
    canvas.set_layer_edit_target(LayerEditTarget::VectorMask);
    window.activate_tool(CanvasTool::PathSelect);
    canvas.select_path_groups({0});
    ASSERT_TRUE(path_component_target(window).has_value());
    ASSERT_TRUE(path_component_target(window)->mask_layer_id.has_value());
    EXPECT_DOUBLE_EQ(bar(true)->value(), 100.0);
    const std::size_t before = steps();
    type_into(bar(true), "20");
    settle_edit();
    EXPECT_EQ(steps(), before + 1);
    // The layer is looked up again after the edit instead of using the reference taken before it.
    const LayerVectorMask& resized = *session.document.find_layer(background)->vector_mask();
    const std::optional<VectorPathBounds> bounds = resized.path.bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->max_x - bounds->min_x, 20.0, 1e-6);
    EXPECT_NEAR(bounds->max_y - bounds->min_y, 100.0, 1e-6);
    // A shape 20 wide may touch one extra pixel column, hence 21. Coverage left from before the
    // edit would still be about 100 wide.
    EXPECT_LE(resized.raster_bounds.width, 21);
}

// Applying the size the shape already has reports false and adds no step. The two typed widths
// then close in on the lower limit: 0.4 is ignored and 0.5 is accepted.
TEST_F(ShapeSizeWindow, TheStartSizeAloneLeavesNoStepAndTooSmallABoxIsIgnored) {
    const std::uint64_t id = rounded();
    const std::size_t before = steps();
    EXPECT_FALSE(apply_options_bar_size_to_active_shape(window));
    EXPECT_EQ(steps(), before);

    type_into(bar(true), "0.4");
    settle_edit();
    EXPECT_EQ(steps(), before);
    EXPECT_NEAR(live(id).right, 300.0, 1e-6);
    type_into(bar(true), "0.5");
    settle_edit();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_NEAR(live(id).right - live(id).left, 0.5, 1e-6);
}

// Position and size are typed one after the other and end as one step. Moving the left edge from
// 50 to 70 keeps the width of 100, so the right edge goes to 170, while the height goes from 50 to
// 25.
TEST_F(ShapeSizeWindow, TheLeftEdgeFieldMovesAWorkPathShapeAndItStaysLive) {
    window.set_vector_tool_mode(1);
    canvas.set_vector_tool_mode(1);
    window.activate_tool(CanvasTool::Rect);
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 50, 50, 150, 100));
    ASSERT_NE(session.document.work_path(), nullptr);
    pick({100, 75});
    ASSERT_TRUE(path_component_target(window).has_value());
    ASSERT_TRUE(path_component_target(window)->path_id.has_value());
    const std::size_t before = steps();
    type_into(field<QDoubleSpinBox>("propertiesShapeXSpin"), "70");
    type_into(bar(false), "25");
    settle_edit();
    EXPECT_EQ(steps(), before + 1);
    const DocumentPath& path = *session.document.work_path();
    const std::optional<VectorPathBounds> bounds = path.path().bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->min_x, 70.0, 1e-6);
    EXPECT_NEAR(bounds->max_x, 170.0, 1e-6);
    EXPECT_NEAR(bounds->max_y - bounds->min_y, 25.0, 1e-6);
    // The path and its live parameters are stored side by side, so both are checked. If only the
    // path had moved, the next edit of the live shape would start from the old box.
    ASSERT_EQ(path.live_shapes().size(), 1U);
    EXPECT_NEAR(path.live_shapes().front().left, 70.0, 1e-6);
    EXPECT_NEAR(path.live_shapes().front().bottom - path.live_shapes().front().top, 25.0, 1e-6);
}

// The artboards cover x 0 to 150 and x 200 to 350, both down to y 150. Each holds one small layer,
// which gives the test something nested to make active before it draws.
TEST(NewShapeOnArtboards, AShapeGoesToTheArtboardItIsDrawnOnOrToTheTopLevel) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(400, 300, PixelFormat::rgba8());
    for (const auto& [name, bounds] : {std::pair{"Left", Rect{0, 0, 150, 150}}, std::pair{"Right", Rect{200, 0, 150, 150}}}) {
        Layer board(document.allocate_layer_id(), name, LayerKind::group);
        LayerArtboard record;
        record.bounds = bounds;
        board.set_artboard(record);
        Layer inner(document.allocate_layer_id(), std::string(name) + " paint", PixelBuffer(1, 1, PixelFormat::rgba8()));
        board.children().push_back(std::move(inner));
        document.add_layer(std::move(board));
    }
    const std::uint64_t left_paint = document.layers().front().children().front().id();
    // Only the id is kept, because the document is moved into the session next and a reference to
    // the layer would not be a sound thing to hold.
    document.set_active_layer(left_paint);
    DocumentSession& session = harness.add_document(std::move(document));
    window.set_vector_tool_mode(0);
    session.canvas->set_vector_tool_mode(0);
    window.activate_tool(CanvasTool::Rect);
    // Looks at the top level and one level below it, which is as deep as this document goes. It
    // answers with the parent's name, so a shape in the wrong artboard is named in the failure.
    const auto where = [&session](std::uint64_t id) -> std::string {
        for (const Layer& top : session.document.layers()) {
            if (top.id() == id) {
                return "top";
            }
            for (const Layer& child : top.children()) {
                if (child.id() == id) {
                    return top.name();
                }
            }
        }
        return "missing";
    };

    // On the active layer's own artboard: nested there.
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 20, 20, 60, 60));
    EXPECT_EQ(where(*session.document.active_layer_id()), "Left");
    // On the other artboard: nested into that one.
    session.document.set_active_layer(left_paint);
    // The active layer is back in the left artboard, yet the box from x 220 to 260 lies on the
    // right one. The position therefore has to win over the active layer.
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 220, 20, 260, 60));
    EXPECT_EQ(where(*session.document.active_layer_id()), "Right");
    // On no artboard: the top level, just above the artboard of the layer it goes above.
    session.document.set_active_layer(left_paint);
    // The box starts at y 200, below both artboards, although its x range falls under the left
    // one.
    commit_live_shape(window, box_shape(LiveShapeKind::rectangle, 100, 200, 140, 260));
    const std::uint64_t loose = *session.document.active_layer_id();
    EXPECT_EQ(where(loose), "top");
    const std::vector<Layer>& top = session.document.layers();
    std::string names;
    for (const Layer& each : top) {
        names += each.name() + ";";
    }
    const auto at = std::find_if(top.begin(), top.end(), [loose](const Layer& each) { return each.id() == loose; });
    ASSERT_NE(at, top.end()) << names;
    // Being first in the list would leave nothing before the shape, and the next check steps back
    // by one.
    ASSERT_NE(at, top.begin()) << names;
    EXPECT_TRUE((at - 1)->artboard().has_value()) << names;
}

}  // namespace
}  // namespace velmor::ui
