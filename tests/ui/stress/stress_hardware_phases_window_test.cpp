// The stress test's vector and direct-filter hands, and the scene that the
// paint-hardware, atmosphere and filters phases build, through the real main
// window: the smoke preset at 8, 16 and 32 bits, the layers it leaves, and
// the document saved as PSD and read back by psd-tools.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/deep_editing_override.h"
#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "filters/kernels/deep_filter_support.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/document_commands.h"
#include "ui/session/document_session.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/stress/stress_scene_geometry.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {
namespace {

namespace tools = psd::testing;
using test::WindowHarness;

// The casts are explicit because brace initialisation rejects an int that may not fit a byte.
// QColor components already lie in 0..255; a value outside that range would wrap, 256 giving 0.
[[nodiscard]] RgbColor rgb(int r, int g, int b) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Hands back the window's live options object, not a snapshot, so a test can fetch it once, let
// the runner write to it and read the new values through the same reference. The window must
// already have its options bar.
[[nodiscard]] VectorPaintOptions& paint_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    EXPECT_NE(bar, nullptr);
    VectorPaintOptions* options = vector_paint_options_of(*bar);
    EXPECT_NE(options, nullptr);
    return *options;
}

// QRect counts its right and bottom edges as part of the box: x 60 and width 40 give right() 99,
// not 100. Expected boxes written with two QPoints follow that same inclusive rule.
[[nodiscard]] QRect qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The box of pixels whose alpha sample is not zero, in document pixels.
[[nodiscard]] QRect opaque_box(const Layer& layer) {
    // Coordinates in the buffer start at the layer's own corner, so the layer's bounds are added
    // back before a pixel joins the box. A layer with no covered pixel returns the null QRect, for
    // which isEmpty() is true.
    const PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    const std::size_t sample = bytes_per_channel(format.depth);
    QRect box;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // Alpha is the fourth channel, so it starts 3, 6 or 12 bytes into the pixel at 8, 16
            // or 32 bits. Calling this on a buffer with fewer than four channels would read past
            // the pixel.
            const std::uint8_t* alpha = pixels.pixel(x, y) + 3 * sample;
            // Looking for a nonzero byte spares decoding the sample: at 16 and 32 bits, any
            // coverage above zero sets at least one of its bytes, however faint it is.
            const bool any = std::any_of(alpha, alpha + sample, [](std::uint8_t b) { return b != 0; });
            if (any) {
                // Uniting a null QRect with a pixel gives that pixel, so the first hit starts the
                // box. Holes and gaps between covered pixels stay inside the result; it says how
                // far the content reaches, not that it is solid.
                box |= QRect(layer.bounds().x + x, layer.bounds().y + y, 1, 1);
            }
        }
    }
    return box;
}

// One gray sample of a mask at a document point, 0..1 at any depth; the
// mask's default outside its pixels.
[[nodiscard]] double mask_level(const LayerMask& mask, QPoint at) {
    // Document coordinates are tested against the mask's bounds first, since the pixel lookup
    // below needs an offset that lies inside the buffer. The default is a byte, so 255 outside the
    // bounds reads as 1.0.
    const QRect box = qrect(mask.bounds);
    if (!box.contains(at)) {
        return mask.default_color / 255.0;
    }
    const std::uint8_t* sample = mask.pixels.pixel(at.x() - box.x(), at.y() - box.y());
    switch (mask.pixels.format().depth) {
    case BitDepth::u8: return *sample / 255.0;
    case BitDepth::u16: {
        // The sample is copied out with memcpy because the pixel pointer is a byte pointer;
        // reading it through a wider pointer would break the aliasing rules and could be
        // misaligned.
        std::uint16_t value = 0;
        std::memcpy(&value, sample, sizeof value);
        return value / 65535.0;
    }
    case BitDepth::f32: {
        float value = 0.0f;
        std::memcpy(&value, sample, sizeof value);
        return value;
    }
    }
    // Reached when the depth is none of the three cases. The value lies outside the 0..1 range
    // that a real sample is scaled to.
    return -1.0;
}

// ---- Scene geometry.

TEST(StressSceneGeometry, DragStepsBlurRadiusAndCloudsScaleByCanvasSize) {
    // The sides come in pairs that straddle a boundary, such as 1023 and 1024, so a comparison
    // that is off by one changes a row. The clouds column is side / 16 rounded down and held
    // within 12..512: 207 gives 12, 208 gives 13, and 16384 stops at 512.
    struct Case {
        int side;
        int gradient;  // step 02
        int band;      // steps 04, 20, 21
        int stroke;    // steps 10, 22
        std::int64_t blur;
        std::int64_t clouds;
    };
    const Case cases[] = {
        {191, 6, 4, 4, 1, 12},        {207, 6, 4, 4, 1, 12},        {208, 6, 4, 4, 1, 13},
        {512, 6, 4, 4, 1, 32},        {1023, 6, 4, 4, 1, 63},       {1024, 12, 6, 5, 3, 64},
        {2047, 12, 6, 5, 3, 127},     {2048, 16, 8, 6, 6, 128},     {4095, 16, 8, 6, 9, 255},
        {4096, 24, 12, 10, 12, 256},  {8192, 24, 12, 10, 12, 512},  {16384, 24, 12, 10, 12, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        // The four trailing arguments are the results for sides below 1024, from 1024, from 2048
        // and from 4096. With 6, 12, 16, 24 a side of 2047 still gives 12 and 2048 gives 16.
        EXPECT_EQ(stress_steps_by_size(c.side, 6, 12, 16, 24), c.gradient);
        EXPECT_EQ(stress_steps_by_size(c.side, 4, 6, 8, 12), c.band);
        EXPECT_EQ(stress_steps_by_size(c.side, 4, 5, 6, 10), c.stroke);
        // The blur radius does not follow the same four bands as the step counts: 2048 gives 6 and
        // 4095 gives 9, although both sides share one band for the drags.
        EXPECT_EQ(stress_selection_blur_radius(c.side), c.blur);
        EXPECT_EQ(stress_clouds_scale(c.side), c.clouds);
    }
}

TEST(StressSceneGeometry, SizesRoundHalfAwayAndNeverFallBelowOne) {
    // Even a zero fraction yields 1, which keeps widths and heights from vanishing. It applies to
    // positions as well, so a rectangle placed at fraction 0 starts in column 1 rather than column
    // 0.
    EXPECT_EQ(stress_px(512, 0.0), 1);
    EXPECT_EQ(stress_px(512, 0.5), 256);
    EXPECT_EQ(stress_px(10, 0.25), 3);       // 2.5 rounds away from zero
    EXPECT_EQ(stress_px(10, 0.75), 8);       // 7.5
    EXPECT_EQ(stress_px(512, 0.001), 1);     // 0.512
    EXPECT_EQ(stress_px(512, 0.185), 95);    // 94.72
    // The desk band and the monitor case at 512 and 1024.
    EXPECT_EQ(stress_rect(512, 0, 0.70, 1.0, 0.30), QRect(1, 358, 512, 154));
    // 1024 × 0.70 = 716.8 becomes 717 and 1024 × 0.30 = 307.2 becomes 307. The four numbers are
    // rounded separately, so the far edge is the sum of two rounded values and is not itself a
    // rounded fraction.
    EXPECT_EQ(stress_rect(1024, 0, 0.70, 1.0, 0.30), QRect(1, 717, 1024, 307));
    EXPECT_EQ(stress_rect(512, 0.16, 0.15, 0.44, 0.44), QRect(82, 77, 225, 225));
    EXPECT_EQ(stress_rect(1024, 0.16, 0.15, 0.44, 0.44), QRect(164, 154, 451, 451));
    // 512 × 0.36 = 184.32 gives width 184, and 102 + 184 - 1 = 285 is the last column. 512 × 0.345
    // = 176.64 gives height 177, and 95 + 177 - 1 = 271 is the last row. The scene tests reuse
    // these corners for the screen layer.
    EXPECT_EQ(stress_rect(512, 0.20, 0.185, 0.36, 0.345), QRect(QPoint(102, 95), QPoint(285, 271)));
    EXPECT_EQ(stress_rect(1024, 0.20, 0.185, 0.36, 0.345), QRect(QPoint(205, 189), QPoint(573, 541)));
}

// ---- The vector helpers.

TEST(StressVectorHelpers, GradientFillsHoldTheTwoColoursAtTheEndsAndTheAngle) {
    struct Case {
        QColor first;
        QColor second;
        float angle;
    };
    const Case cases[] = {
        {QColor(255, 0, 0), QColor(0, 0, 255), 90.0f},
        {QColor(12, 200, 7, 40), QColor(250, 251, 252), -30.5f},  // alpha plays no part
    };
    for (const Case& c : cases) {
        // The helper is static and works from its arguments, so this test needs neither a window
        // nor a document.
        const VectorFill fill = StressTestRunner::gradient_vector_fill(c.first, c.second, c.angle);
        EXPECT_EQ(fill.kind, VectorFillKind::gradient);
        const GradientDefinition& definition = fill.gradient.definition;
        ASSERT_EQ(definition.color_stops.size(), 2u);
        EXPECT_EQ(definition.color_stops[0].location, 0.0f);
        EXPECT_EQ(definition.color_stops[0].color, rgb(c.first.red(), c.first.green(), c.first.blue()));
        EXPECT_EQ(definition.color_stops[0].midpoint, 0.5f);
        EXPECT_EQ(definition.color_stops[1].location, 1.0f);
        EXPECT_EQ(definition.color_stops[1].color, rgb(c.second.red(), c.second.green(), c.second.blue()));
        EXPECT_EQ(definition.color_stops[1].midpoint, 0.5f);
        // Both alpha stops stay fully opaque even in the second case, whose first colour has alpha
        // 40. Opacity taken from the QColor would show up here as a stop below 1.0.
        EXPECT_EQ(definition.alpha_stops,
                  (std::vector<GradientAlphaStop>{{0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}}));
        EXPECT_EQ(fill.gradient.angle_degrees, c.angle);
        EXPECT_EQ(fill.gradient.type, LayerStyleGradientType::linear);
        EXPECT_EQ(fill.gradient.scale, 1.0f);
        EXPECT_TRUE(fill.gradient.align_with_layer);
        EXPECT_EQ(definition.name, "Custom");
        EXPECT_EQ(definition.smoothness, 4096);
    }
}

// Switching the stroke off must not skip the other stroke fields; otherwise the width, dash and
// paint of an earlier shape would linger in the options and return when the stroke is next
// enabled.
TEST(StressVectorHelpers, AppearanceWithTheStrokeOffStillWritesTheStrokeFields) {
    WindowHarness harness;
    harness.add_blank_document(64, 64);
    MainWindow& window = harness.window();
    VectorPaintOptions& options = paint_options(window);
    // The starting values differ from what is expected later: stroke on against off, width 9
    // against 5.5, dotted against solid. A field the runner failed to write would therefore keep a
    // value that fails its check.
    options.edit_settings([](VectorPaintSettings& settings) {
        settings.stroke_enabled = true;
        settings.stroke_width = 9.0;
        settings.dash_preset = StrokeDashPreset::dotted;
    });
    // Counted after the setup edit and before the runner's call, so the comparison at the end
    // covers that call alone. Tool options are not document content and must add no undo state.
    const std::size_t undo_before = window.session().history.undo_states.size();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    VectorFill fill;
    fill.color = rgb(20, 140, 60);
    runner.set_vector_appearance(fill, false, 5.5, QColor(10, 20, 30));

    const VectorPaintSettings& settings = options.settings();
    EXPECT_EQ(settings.fill, fill);
    EXPECT_FALSE(settings.stroke_enabled);
    EXPECT_EQ(settings.stroke_width, 5.5);
    EXPECT_EQ(settings.dash_preset, StrokeDashPreset::solid);
    EXPECT_EQ(settings.stroke_paint.kind, VectorFillKind::solid);
    EXPECT_EQ(settings.stroke_paint.color, rgb(10, 20, 30));
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before);
}

TEST(StressVectorHelpers, ShapeDragsMakeShapeLayersWithTheAppearanceAndName) {
    // The name left empty stands for "keep the default name", and the radius matters for the
    // rounded case, where all four corners are expected to carry it.
    struct Case {
        CanvasTool tool;
        QRect rect;
        int radius;
        QString name;
        LiveShapeKind kind;
        bool gradient;
    };
    const Case cases[] = {
        {CanvasTool::Rect, QRect(40, 30, 120, 80), 0, QStringLiteral("Plain"), LiveShapeKind::rectangle, false},
        {CanvasTool::Rect, QRect(60, 150, 90, 70), 12, QStringLiteral("Rounded"), LiveShapeKind::rounded_rectangle,
         true},
        {CanvasTool::Ellipse, QRect(200, 150, 60, 40), 0, QString(), LiveShapeKind::ellipse, false},
        // Span 9 at this zoom is under 18 widget pixels: zoomed in for the drag, fitted after.
        {CanvasTool::Rect, QRect(300, 40, 10, 10), 0, QStringLiteral("Tiny"), LiveShapeKind::rectangle, false},
    };
    WindowHarness harness;
    harness.add_blank_document(400, 300);
    MainWindow& window = harness.window();
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->fit_to_view();
    const double fitted = canvas->zoom();
    // Precondition of the last case: the drag spans right() - left() = 9 document pixels for a
    // width of 10, so the fitted zoom must be below 2 for it to fall under 18 widget pixels. With
    // a larger view the zoom-in path would go untested, so the test stops here.
    ASSERT_LT(fitted * 9, 18.0);
    // Remembered because the runner passes a corner radius with each shape, and the end of the
    // test checks that the canvas's own setting was not overwritten by it.
    const int canvas_radius = canvas->shape_corner_radius();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.x());
        const VectorFill fill = c.gradient ? StressTestRunner::gradient_vector_fill(QColor(255, 0, 0),
                                                                                    QColor(0, 0, 255), 90.0f)
                                           : VectorFill{VectorFillKind::solid, rgb(200, 100, 50)};
        // Both counts are taken afresh for each case because the same runner and document serve
        // them all. Each shape must then add exactly one top-level layer and six inputs, including
        // the tiny one, whose zooming in and back is not counted.
        const std::int32_t inputs_before = runner.step_inputs();
        const std::size_t top_before = window.document().layers().size();
        const std::uint64_t id =
            runner.draw_vector_shape(c.tool, c.rect, fill, true, 2.0, QColor(1, 2, 3), c.name, c.radius);
        EXPECT_EQ(runner.step_inputs(), inputs_before + 6);
        EXPECT_EQ(window.document().layers().size(), top_before + 1);
        EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(id));
        const Layer* layer = window.document().find_layer(id);
        ASSERT_NE(layer, nullptr);
        if (c.name.isEmpty()) {
            // No name was passed for the ellipse, so the layer keeps the automatic one. The number
            // is 1 although two rectangles came before it, so rectangles do not advance the
            // ellipse's count.
            EXPECT_EQ(layer->name(), "Ellipse 1");
        } else {
            EXPECT_EQ(layer->name(), c.name.toStdString());
        }
        const VectorShapeContent* shape = layer->vector_shape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->fill, fill);
        EXPECT_TRUE(shape->stroke.enabled);
        EXPECT_EQ(shape->stroke.width, 2.0);
        EXPECT_EQ(shape->stroke.paint.color, rgb(1, 2, 3));
        ASSERT_EQ(shape->live_shapes.size(), 1u);
        const LiveShapeParams& live = shape->live_shapes.front();
        EXPECT_EQ(live.kind, c.kind);
        // Widget pixels at the fitted zoom land within two document pixels of the corners.
        EXPECT_NEAR(live.left, c.rect.x(), 2.0);
        EXPECT_NEAR(live.top, c.rect.y(), 2.0);
        // The live shape's right edge is x + width, one more than QRect::right() would give: the
        // first case expects 160, not 159. The tolerance of 2 covers the mouse positions being
        // whole widget pixels.
        EXPECT_NEAR(live.right, c.rect.x() + c.rect.width(), 2.0);
        EXPECT_NEAR(live.bottom, c.rect.y() + c.rect.height(), 2.0);
        if (c.kind == LiveShapeKind::rounded_rectangle) {
            EXPECT_EQ(live.corner_radii, (std::array<double, 4>{12.0, 12.0, 12.0, 12.0}));
        }
        EXPECT_EQ(window.session().history.current_label, QStringLiteral("New shape layer"));
        EXPECT_EQ(window.current_tool(), c.tool);
        EXPECT_EQ(window.active_canvas()->vector_tool_mode(), 0);
        // The zoom must return to the fitted value after each shape. If the tiny case left the
        // view zoomed in, later drags would be aimed through a different scale.
        EXPECT_DOUBLE_EQ(window.active_canvas()->zoom(), fitted);
    }
    // The window's radius took the last value; the canvas's own stayed.
    EXPECT_EQ(shape_tool_options_of(*options_bar_of(window))->geometry().shape_corner_radius, 0);
    // Shapes with radius 12 and 0 have been drawn by now, so equality with the value read at the
    // start shows that the runner did not go through the canvas's setting.
    EXPECT_EQ(window.active_canvas()->shape_corner_radius(), canvas_radius);

    // A rectangle less than a pixel high makes nothing: the active layer comes back, renamed.
    const std::uint64_t before = *window.document().active_layer_id();
    // A QRect of height 1 has its top equal to its bottom, so the drag below is purely horizontal
    // and encloses no area. The call still returns an id, so callers cannot use the result to tell
    // that a new layer was made.
    const std::size_t count = window.document().layers().size();
    EXPECT_EQ(runner.draw_vector_shape(CanvasTool::Rect, QRect(5, 5, 40, 1), VectorFill{}, false, 1.0, Qt::black,
                                       QStringLiteral("Renamed"), 0),
              before);
    EXPECT_EQ(window.document().layers().size(), count);
    EXPECT_EQ(window.document().find_layer(before)->name(), "Renamed");
}

// ---- Direct filter application.

// A pixel layer painted with a checker of 8-pixel cells over `area`.
std::uint64_t add_checker_layer(StressTestRunner& runner, const QRect& area) {
    // The runner's direct painting takes the layer by id and a list of rectangles with colours.
    // Both colours are opaque, so the whole of the area ends up covered, which the tests rely on
    // when they compare bounds.
    const std::uint64_t id = runner.add_named_layer(QStringLiteral("Checker"));
    StressCellList cells;
    for (int y = area.top(); y <= area.bottom(); y += 8) {
        for (int x = area.left(); x <= area.right(); x += 8) {
            // The sum of the column and row index decides the colour, so neighbouring cells differ
            // and a blur has edges to change wherever it is applied. An area of 40 by 32 gives 5 ×
            // 4 = 20 cells, starting dark at the top left.
            const bool dark = ((x - area.left()) / 8 + (y - area.top()) / 8) % 2 == 0;
            // Clipping to the area keeps a last partial cell from spilling over its edge. The
            // areas used in these tests are multiples of 8 in both directions, so here the cells
            // fit without a remainder.
            cells.emplace_back(QRect(x, y, 8, 8).intersected(area), dark ? QColor(20, 30, 40) : QColor(230, 220, 210));
        }
    }
    runner.paint_cells_direct(id, cells, QStringLiteral("Checker"));
    return id;
}

TEST(StressFilterDirect, BlurWithoutSelectionGrowsTheLayerByItsReach) {
    WindowHarness harness;
    harness.add_blank_document(200, 160);
    MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t id = add_checker_layer(runner, QRect(60, 50, 40, 32));
    // Shrinks the layer to its painted pixels, so that the blur starts from bounds of exactly 40
    // by 32. On a layer that already had a transparent margin, the growth measured below would
    // mean nothing.
    runner.tighten_layer_to_opaque(id);
    ASSERT_EQ(qrect(window.document().find_layer(id)->bounds()), QRect(60, 50, 40, 32));
    const std::size_t undo_before = window.session().history.undo_states.size();

    runner.apply_filter_direct(QStringLiteral("velmor.filters.gaussian_blur"), {{"radius", std::int64_t{4}}},
                               QStringLiteral("Blur"));
    const Layer* layer = window.document().find_layer(id);
    ASSERT_NE(layer, nullptr);
    // Both the bounds and the pixels are checked, because bounds could grow while the new margin
    // stayed transparent, and the blur would then look cut off at the old edge.
    const QRect grown = qrect(layer->bounds());
    EXPECT_TRUE(grown.contains(QRect(60, 50, 40, 32)));
    // Three standard deviations of a radius 4 blur each way, near enough.
    EXPECT_GE(60 - grown.left(), 8);
    // The painted area's last row is 50 + 32 - 1 = 81, so the bottom must reach row 89 or beyond.
    // On the left the edge must likewise move from column 60 to 52 or less.
    EXPECT_GE(grown.bottom() - 81, 8);
    // The blur spread into the new margin: its outer pixels are partly covered.
    EXPECT_TRUE(opaque_box(*layer).contains(QRect(56, 46, 48, 40)));
    // The growth and the blur must arrive as a single undo state; two would let an undo stop at a
    // layer that has been enlarged but not blurred.
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Blur"));
    EXPECT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(id));
}

// The checker fills the canvas, so there are pixels to change on both sides of the selection's
// edge, and a filter that ignored the selection would show up as changes outside it.
TEST(StressFilterDirect, InsideAnEllipticalSelectionOnlySelectedPixelsChange) {
    WindowHarness harness;
    harness.add_blank_document(160, 120);
    MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t id = add_checker_layer(runner, QRect(0, 0, 160, 120));
    const Layer* layer = window.document().find_layer(id);
    const Rect bounds_before = layer->bounds();
    const PixelBuffer before = layer->pixels();
    window.activate_tool(CanvasTool::EllipticalMarquee);
    runner.drag_path({QPoint(30, 20), QPoint(110, 90)}, 4);
    CanvasWidget* canvas = window.active_canvas();
    // The region is taken before the filter runs and kept, so the comparison uses the selection
    // the filter was given. An empty region stops the test, since an absent selection would let
    // the filter act on the whole layer.
    const QRegion selected = canvas->selected_document_region();
    ASSERT_FALSE(selected.isEmpty());

    runner.apply_filter_direct(QStringLiteral("velmor.filters.gaussian_blur"), {{"radius", std::int64_t{3}}},
                               QStringLiteral("Selection blur"));
    // The layer is looked up by id again after the filter instead of trusting the pointer obtained
    // before the edit.
    layer = window.document().find_layer(id);
    // With a selection the layer must not grow as it does in the test above. Equal bounds also
    // make x and y mean the same document pixel in both buffers, which the loop below depends on.
    EXPECT_EQ(qrect(layer->bounds()), qrect(bounds_before));
    const PixelBuffer& after = layer->pixels();
    int changed_inside = 0;
    int changed_outside = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            // Four bytes are one whole pixel in this 8-bit RGBA document. At a higher depth the
            // range would have to be four times the sample size.
            const bool same = std::equal(after.pixel(x, y), after.pixel(x, y) + 4, before.pixel(x, y));
            if (!same) {
                // The conditional yields one of the two counters as an lvalue, and the increment
                // applies to that one. Adding the layer's origin turns buffer coordinates into the
                // document coordinates of the region.
                ++(selected.contains(QPoint(x + bounds_before.x, y + bounds_before.y)) ? changed_inside
                                                                                       : changed_outside);
            }
        }
    }
    // Keeps the test from passing because nothing happened at all. An ellipse of about 80 by 70
    // pixels holds roughly 4400, so 100 is far below what a working blur changes.
    EXPECT_GT(changed_inside, 100);
    EXPECT_EQ(changed_outside, 0);
}

TEST(StressFilterDirect, RefusalsLeaveTheDocumentAndTheHistoryAlone) {
    // The override is shared state outside the window, so the previous setting is kept and put
    // back at the end. It is an optional, so "not set" is restored as such and not as false.
    const std::optional<bool> override_before = deep_editing_override();
    set_deep_editing_override(true);
    WindowHarness harness;
    Document document(48, 32, PixelFormat::rgba8());
    // The document is created at 8 bits and converted before it is handed over, so the window
    // opens it as a 32-bit document from the start.
    convert_document_depth(document, BitDepth::f32);
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t id = add_checker_layer(runner, QRect(0, 0, 48, 32));
    const PixelBuffer before = window.document().find_layer(id)->pixels();
    const std::size_t undo_before = window.session().history.undo_states.size();
    // Precondition for the refusal: film grain must have no 32-bit version. If it gains one, the
    // test stops here with a clear cause and another unsupported filter has to be chosen.
    ASSERT_EQ(deep_filter_support("velmor.filters.film_grain", BitDepth::f32), DeepFilterSupport::unavailable);

    // Unsupported at this depth, twice: one warning, nothing else.
    for (int i = 0; i < 2; ++i) {
        runner.apply_filter_direct(QStringLiteral("velmor.filters.film_grain"), {{"amount", std::int64_t{55}}},
                                   QStringLiteral("Grain"));
    }
    // Comparing the entire list proves both the wording and that the second attempt added no
    // duplicate. The text carries the filter id, so another refused filter would still get its own
    // entry.
    EXPECT_EQ(runner.report().warnings, QStringList{QStringLiteral("Skipped at this depth: velmor.filters.film_grain")});
    EXPECT_TRUE(pixel_buffers_equal(window.document().find_layer(id)->pixels(), before));
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before);

    // A group is no pixel layer: nothing happens.
    const std::uint64_t group = runner.group_layers_into_folder({id}, QStringLiteral("Folder"));
    ASSERT_NE(group, 0u);
    // The filter call takes no layer id and works on the active layer, so the folder must be the
    // active one for the next call to meet a group.
    ASSERT_EQ(window.document().active_layer_id(), std::optional<std::uint64_t>(group));
    // Counted again because grouping is an edit of its own. Against the earlier count, the undo
    // state it may add would be mistaken for one left by the refused filter.
    const std::size_t undo_grouped = window.session().history.undo_states.size();
    runner.apply_filter_direct(QStringLiteral("velmor.filters.gaussian_blur"), {}, QStringLiteral("Blur"));
    EXPECT_EQ(window.session().history.undo_states.size(), undo_grouped);
    // Still the single grain warning: unlike a missing depth, a target of the wrong kind is passed
    // over without being reported.
    EXPECT_EQ(runner.report().warnings.size(), 1);
    set_deep_editing_override(override_before);
}

TEST(StressFilterDirect, EmptyParametersRunTheDefaultsWithTheCurrentColoursAndUnknownIdsThrow) {
    WindowHarness harness;
    harness.add_blank_document(64, 48);
    MainWindow& window = harness.window();
    StressTestRunner runner(window, StressTestOptions{}, QString());
    const std::uint64_t id = add_checker_layer(runner, QRect(0, 0, 64, 48));
    window.active_canvas()->set_primary_color(QColor(200, 10, 10));
    window.active_canvas()->set_secondary_color(QColor(10, 10, 200));
    // The layer as it was before the filter. It serves as the input for the expected result, which
    // must be computed from the same pixels as the real run.
    const PixelBuffer before = window.document().find_layer(id)->pixels();

    // Clouds paint from the two colours with the catalogued defaults.
    runner.apply_filter_direct(QStringLiteral("velmor.filters.clouds"), {}, QStringLiteral("Clouds"));
    const Layer* layer = window.document().find_layer(id);
    // A default FilterSelection stands for no selection, so the expected pixels are computed over
    // the full 64 by 48 canvas, as the runner does when nothing is selected.
    FilterSelection none;
    const FilterRegistry& registry = window.filter_registry();
    FilterPreviewSettings settings;
    // The same two colours that were set on the canvas go in here. If the runner used other
    // colours or other defaults than the registry's, the two buffers would differ.
    settings.invocation = registry.default_invocation("velmor.filters.clouds", rgb(200, 10, 10), rgb(10, 10, 200));
    const PixelBuffer expected =
        build_filter_preview_pixels(before, none, Rect{0, 0, 64, 48}, registry, settings, nullptr);
    EXPECT_TRUE(pixel_buffers_equal(layer->pixels(), expected));

    // An id the registry does not know leaves through the caller, before any snapshot.
    const std::size_t undo_before = window.session().history.undo_states.size();
    // The exception must reach the caller instead of becoming a warning, in contrast to a known
    // filter that lacks the depth. The unchanged undo count afterwards shows that nothing was
    // recorded before the lookup failed.
    EXPECT_THROW(runner.apply_filter_direct(QStringLiteral("velmor.filters.no_such_filter"), {},
                                            QStringLiteral("Nothing")),
                 std::invalid_argument);
    EXPECT_EQ(window.session().history.undo_states.size(), undo_before);

    // A key the defaults lack still reaches the filter: here it changes nothing.
    const PixelBuffer clouded = layer->pixels();
    runner.apply_filter_direct(QStringLiteral("velmor.filters.clouds"), {{"not_a_parameter", true}},
                               QStringLiteral("Clouds"));
    // The second run starts from the first run's output, so the expected pixels are built from the
    // clouded buffer and not from the checker. The settings are the same as before, since the
    // additional key must not alter the outcome.
    EXPECT_TRUE(pixel_buffers_equal(window.document().find_layer(id)->pixels(),
                                    build_filter_preview_pixels(clouded, none, Rect{0, 0, 64, 48}, registry,
                                                                settings, nullptr)));
}


// ---- The scene through the phases, smoke preset (512 px).

struct StepRow {
    const char* id;
    const char* label;
    const char* category;
    // A canvas drag counts its steps plus 2: the wall gradient's 6 steps give 8, and the
    // elliptical selection's 4 give 6. A shape drag counts 6. The desk's 18 is thus one band drag
    // of 6 and 12 more that do not depend on the size.
    int inputs;
    // Millions of pixels: the full canvas is 512 × 512 / 1,000,000 = 0.262144. The desk is 0.3 of
    // that, taken before rounding to whole rows, and the selection blur 0.2. The value -1.0 is
    // what the remaining steps report in place of an area.
    double megapixels;
};

// At 512: gradient drags of 6 steps, band drags of 4, steam strokes of 4.
constexpr StepRow kSteps[] = {
    {"01_create_document", "Create document + first composite", "setup", 0, 0.262144},
    {"02_wall_gradient", "Wall gradient (full canvas)", "paint", 8, 0.262144},
    {"03_wall_texture", "Clouds texture layer (multiply)", "filters", 0, 0.262144},
    {"04_desk_surface", "Desk band + gradient + grain", "paint", 18, 0.0786432},
    {"05_monitor_body", "Monitor case shapes + bevel style", "paint", 18, -1.0},
    {"06_monitor_screen", "Boot screen face + inner shadow", "paint", 12, -1.0},
    {"07_c64_body", "VELMOR 64 breadbin shapes", "paint", 12, -1.0},
    {"08_c64_keys", "Keyboard key grid (60 keys, scattered rects)", "paint", 0, -1.0},
    {"09_c64_badge", "Rainbow badge + label", "paint", 0, -1.0},
    {"10_mug_steam", "Zibbo mug + smoke-tip steam + twirl", "paint", 42, -1.0},
    {"11_desk_props", "Modem + floppies + Tolvane poster", "paint", 38, -1.0},
    {"19_scanlines", "CRT scanlines (thin rows)", "styles", 0, -1.0},
    {"20_screen_glow", "Screen bloom + outer glow", "styles", 6, -1.0},
    {"21_screen_mask", "Bloom layer mask (radial gradient)", "styles", 6, -1.0},
    {"22_selection_blur", "Gaussian blur inside elliptical selection", "filters", 6, 0.0524288},
    {"23_vignette", "Vignette layer", "filters", 0, 0.262144},
    {"24_grain", "Analog grain layer (overlay)", "filters", 0, 0.262144},
};

// The filters of the phases in run order, for the depth warnings.
constexpr const char* kPhaseFilters[] = {"velmor.filters.clouds",        "velmor.filters.film_grain",
                                         "velmor.filters.twirl",         "velmor.filters.gaussian_blur",
                                         "velmor.filters.vignette",      "velmor.filters.film_grain"};

// The depth warnings of these phases' filters, then the step count's while the scene lacks steps.
[[nodiscard]] QStringList expected_warnings(BitDepth depth, std::size_t ran) {
    QStringList warnings;
    for (const char* id : kPhaseFilters) {
        const QString warning = QStringLiteral("Skipped at this depth: %1").arg(QLatin1String(id));
        // Film grain stands twice in the list, once for the desk and once for the grain layer, but
        // the runner warns once per filter, so a repeat is dropped. The order follows the first
        // use, because the lists are compared entry by entry.
        if (deep_filter_support(id, depth) == DeepFilterSupport::unavailable && !warnings.contains(warning)) {
            warnings.append(warning);
        }
    }
    // The count warning comes last, and its text must match the runner's exactly, including the
    // 60. When the number of steps changes, this condition and the message have to change together
    // with the runner.
    if (ran != 60) {
        warnings.append(QStringLiteral("Step count mismatch: ran %1, expected 60 (update kTotalStepCount)").arg(ran));
    }
    return warnings;
}

// These phases' step by id; the other phases' steps run between them.
[[nodiscard]] const StressStepResult* step_named(const StressReport& report, const char* id) {
    // The pointer returned leads into the report's own vector. It stays valid while the report
    // lives unchanged, and two such pointers can be compared to tell which step ran earlier.
    for (const StressStepResult& step : report.steps) {
        if (step.id == QLatin1String(id)) {
            return &step;
        }
    }
    // Records the failure with the missing id, then returns null. Callers need their own ASSERT
    // before using the result, since ADD_FAILURE does not stop the test.
    ADD_FAILURE() << "no step " << id;
    return nullptr;
}

// Pointers into the document's layer tree, so a map of these must not outlive the document or be
// used after layers are added, moved or removed. A top-level layer has a null parent.
struct FoundLayer {
    const Layer* layer = nullptr;
    const Layer* parent = nullptr;
};

// Layers by name, the first in tree order (bottom to top, parents first).
void collect(const std::vector<Layer>& layers, const Layer* parent, std::multimap<std::string, FoundLayer>& out) {
    for (const Layer& layer : layers) {
        // Entries with equal keys keep their order of insertion in a multimap. Adding a layer
        // before descending into its children is therefore what makes the first match the earliest
        // one in the tree.
        out.emplace(layer.name(), FoundLayer{&layer, parent});
        collect(layer.children(), &layer, out);
    }
}

// The scene reuses a name for different things: "VELMOR 64" is both the computer's body and its
// label. The role tells them apart, and its number, 0 to 2 in this order, appears in the failure
// messages.
enum class Role { pixels, text, group };

[[nodiscard]] Role role_of(const Layer& layer) {
    if (layer.kind() == LayerKind::group) {
        return Role::group;
    }
    // A text layer is recognised by the text data it carries, not by its layer kind. Whatever is
    // neither a group nor text counts as pixels, so a vector shape would also land there.
    return text_render_inputs_from_layer(layer).has_value() ? Role::text : Role::pixels;
}

[[nodiscard]] const Layer* named(const std::multimap<std::string, FoundLayer>& found, const std::string& name,
                                 Role role = Role::pixels) {
    const auto [first, last] = found.equal_range(name);
    // Walks the layers that share the name and takes the first with the right role. A layer that
    // exists under the name but in another role counts as missing.
    for (auto it = first; it != last; ++it) {
        if (role_of(*it->second.layer) == role) {
            return it->second.layer;
        }
    }
    // On a miss the message lists the layers present with their roles, so a renamed layer or a
    // text that was rasterised can be recognised from the test output alone.
    std::string present;
    for (const auto& [each, where] : found) {
        present += "\n  " + each + " (" + std::to_string(static_cast<int>(role_of(*where.layer))) + ")";
    }
    ADD_FAILURE() << "no layer " << name << " of role " << static_cast<int>(role) << "; present:" << present;
    return nullptr;
}

// Shapes are drawn by synthetic drags on the fitted view, where one widget
// pixel covers more than one document pixel: each edge lands within `slack`
// pixels (1 at 512 px, where a widget pixel covers 1.6; 2 at 1024, 2.9).
void expect_near_rect(const QRect& actual, const QRect& expected, int slack = 1) {
    // The four edges are compared one by one, so a shift and a change of size are both caught.
    // Since two opposite edges may err in opposite directions, a width can differ by up to twice
    // the slack.
    EXPECT_LE(std::abs(actual.left() - expected.left()), slack) << "left " << actual.left();
    EXPECT_LE(std::abs(actual.top() - expected.top()), slack) << "top " << actual.top();
    EXPECT_LE(std::abs(actual.right() - expected.right()), slack) << "right " << actual.right();
    EXPECT_LE(std::abs(actual.bottom() - expected.bottom()), slack) << "bottom " << actual.bottom();
}

// Prints the canvas size and depth first, then one line per layer, nested ones included: name,
// kind, parent, blend mode, opacity, left, top, width. A top-level layer has an empty parent. The
// reader splits at the bars, so a name holding one would shift the fields after it.
constexpr char kListLayers[] = R"PY(
import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print("size|%d|%d|%d" % (psd.width, psd.height, psd.depth))
for layer in psd.descendants():
    parent = layer.parent.name if layer.parent is not None and layer.parent is not psd else ""
    print("%s|%s|%s|%s|%d|%d|%d|%d" % (layer.name, layer.kind, parent, layer.blend_mode.name,
                                       layer.opacity, layer.left, layer.top, layer.width))
)PY";

// Both arguments must describe the same depth: bits goes to the runner and is expected in the
// PSD's header, while depth selects the expected warnings and blend modes. A failed ASSERT leaves
// this function and skips the checks after it.
void check_scene(BitDepth depth, int bits) {
    SCOPED_TRACE(bits);
    WindowHarness harness;
    const test::ScratchFolder folder("velmor-stress-hardware");
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    options.bit_depth = bits;
    MainWindow& window = harness.window();
    const StressReport report = run_stress_test_scenario(window, options);

    EXPECT_TRUE(report.success);
    // These phases' skipped filters and the count; the later phases skip filters of their own.
    QStringList ours;
    // A warning is dropped when it reports a skipped filter that these phases do not use. Any
    // other text is kept, so an unforeseen warning makes the list comparison fail instead of
    // passing unnoticed.
    for (const QString& warning : report.warnings) {
        const bool other_filter =
            warning.startsWith(QStringLiteral("Skipped at this depth: ")) &&
            std::none_of(std::begin(kPhaseFilters), std::end(kPhaseFilters),
                         [&](const char* id) { return warning.endsWith(QLatin1String(id)); });
        if (!other_filter) {
            ours.append(warning);
        }
    }
    EXPECT_EQ(ours, expected_warnings(depth, report.steps.size()));
    const StressStepResult* previous = nullptr;
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SCOPED_TRACE(kSteps[i].id);
        const StressStepResult* found_step = step_named(report, kSteps[i].id);
        ASSERT_NE(found_step, nullptr);
        // Both pointers lead into report.steps, so a greater address means a later step. This
        // checks the order while leaving room for the steps of other phases between these.
        EXPECT_LT(previous, found_step);
        previous = found_step;
        const StressStepResult& step = *found_step;
        EXPECT_EQ(step.id, QLatin1String(kSteps[i].id));
        EXPECT_EQ(step.label, QLatin1String(kSteps[i].label));
        EXPECT_EQ(step.category, QLatin1String(kSteps[i].category));
        EXPECT_EQ(step.inputs, kSteps[i].inputs);
        EXPECT_DOUBLE_EQ(step.megapixels, kSteps[i].megapixels);
        EXPECT_GE(step.baseline_ms, 0.0);
        EXPECT_FALSE(step.timed_out);
        EXPECT_EQ(step.frames, 0);
    }

    const Document& document = window.document();
    EXPECT_EQ(document.format().depth, depth);
    std::multimap<std::string, FoundLayer> found;
    collect(document.layers(), nullptr, found);
    ASSERT_FALSE(document.layers().empty());
    // Layers are stored from bottom to top, so the front element is the lowest one in the stack.
    EXPECT_EQ(document.layers().front().name(), "Wall");

    const Layer* texture = named(found, "Wall texture");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->blend_mode(), BlendMode::multiply);
    EXPECT_FLOAT_EQ(texture->opacity(), 0.24f);
    // The canvas is wider than 512 by the end of the run, yet this layer must still cover just the
    // square it was painted on.
    EXPECT_EQ(opaque_box(*texture), QRect(0, 0, 512, 512));

    // The desk band from column 1, row 358 to the canvas's edges.
    const Layer* desk = named(found, "Desk");
    ASSERT_NE(desk, nullptr);
    // The rectangle computed for the desk starts in column 1 and is 512 wide, so it ends in column
    // 512, one past the canvas. What can be painted stops at column 511, hence the width of 511.
    expect_near_rect(opaque_box(*desk), QRect(1, 358, 511, 154));

    // The case at (82, 77), side 225, over the neck and the foot, which ends on row 322.
    const Layer* monitor = named(found, "Monitor");
    ASSERT_NE(monitor, nullptr);
    // The height is that of the whole monitor and not of the case alone: 77 + 246 - 1 = 322, the
    // foot's last row.
    expect_near_rect(qrect(monitor->bounds()), QRect(82, 77, 225, 246));
    ASSERT_EQ(monitor->layer_style().bevels.size(), 1u);
    // Style sizes in pixels grow with the canvas: this bevel of 2, the shadow distance of 3 and
    // its size of 5 become 4, 6 and 10 at 1024.
    EXPECT_EQ(monitor->layer_style().bevels[0].size, 2.0f);
    EXPECT_EQ(monitor->layer_style().bevels[0].depth, 1.4f);
    ASSERT_EQ(monitor->layer_style().drop_shadows.size(), 1u);
    EXPECT_EQ(monitor->layer_style().drop_shadows[0].distance, 3.0f);
    EXPECT_EQ(monitor->layer_style().drop_shadows[0].size, 5.0f);

    // The screen (102, 95)–(285, 271); its inner shadow gave way to the glow.
    const Layer* screen = named(found, "Screen");
    ASSERT_NE(screen, nullptr);
    expect_near_rect(qrect(screen->bounds()), QRect(QPoint(102, 95), QPoint(285, 271)));
    EXPECT_TRUE(screen->layer_style().inner_shadows.empty());
    ASSERT_EQ(screen->layer_style().outer_glows.size(), 1u);
    EXPECT_EQ(screen->layer_style().outer_glows[0].size, 4.0f);
    EXPECT_EQ(screen->layer_style().outer_glows[0].color, rgb(120, 110, 235));

    const Layer* body = named(found, "VELMOR 64");
    ASSERT_NE(body, nullptr);
    expect_near_rect(qrect(body->bounds()), QRect(97, 387, 195, 59));

    // 60 keys from (105, 402); the last key's base ends at (270, 434).
    const Layer* keys = named(found, "Keys");
    ASSERT_NE(keys, nullptr);
    // The keys are painted directly and not dragged, so no widget pixel rounding is involved and
    // the box must match exactly.
    EXPECT_EQ(qrect(keys->bounds()), QRect(QPoint(105, 402), QPoint(270, 434)));
    ASSERT_EQ(keys->layer_style().bevels.size(), 1u);
    EXPECT_EQ(keys->layer_style().bevels[0].size, 1.0f);

    // Five one-pixel stripes.
    const Layer* badge = named(found, "Badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(qrect(badge->bounds()), QRect(105, 390, 27, 5));

    // Asks for the text role, because without it the lookup would return the computer's body,
    // which has the same name.
    const Layer* label = named(found, "VELMOR 64", Role::text);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->layer_style().strokes.size(), 1u);
    EXPECT_EQ(label->layer_style().strokes[0].color, rgb(220, 214, 198));

    const Layer* props = named(found, "Desk props", Role::group);
    ASSERT_NE(props, nullptr);
    for (const char* name : {"Mug", "Steam", "Modem", "Floppies"}) {
        const auto it = found.find(name);
        ASSERT_NE(it, found.end()) << name;
        EXPECT_EQ(role_of(*it->second.layer), Role::pixels) << name;
        // Comparing addresses is enough, because the map holds pointers into one and the same
        // tree. It also rules out a different group that happens to have the same name.
        EXPECT_EQ(it->second.parent, props) << name;
    }
    // The mug body (335, 340), side 28, with its handle reaching column 369.
    expect_near_rect(qrect(named(found, "Mug")->bounds()), QRect(335, 340, 35, 28));
    const Layer* steam = named(found, "Steam");
    EXPECT_FLOAT_EQ(steam->opacity(), 0.70f);
    EXPECT_FALSE(opaque_box(*steam).isEmpty());
    // The modem case (323, 316, 72, 14) holds its four lights.
    expect_near_rect(qrect(named(found, "Modem")->bounds()), QRect(323, 316, 72, 14));
    // The disks (407, 379)–(465, 427) and (402, 433)–(460, 442) with their merged labels in one
    // layer; the labels' text may reach past the disks.
    EXPECT_EQ(found.count("TOBBLE\nFERNCASTLE") + found.count("TOBBLE FERNCASTLE") + found.count("CELLAR LEDGER"), 0u);
    const QRect floppies = qrect(named(found, "Floppies")->bounds());
    // The smart object step's Gaussian blur spreads the layer a few pixels past the disks.
    EXPECT_GE(floppies.left(), 402 - 8);
    EXPECT_LE(floppies.left(), 403);
    EXPECT_GE(floppies.top(), 379 - 8);
    EXPECT_LE(floppies.top(), 380);
    // The two disks together span (402, 379) to (465, 442). This box is one pixel smaller on each
    // side, which allows for the drag's rounding while still requiring both disks to be there.
    EXPECT_TRUE(floppies.contains(QRect(QPoint(403, 380), QPoint(464, 441))));
    expect_near_rect(qrect(named(found, "Poster")->bounds()), QRect(351, 69, 115, 154));
    // The slogan went into the folder.
    const auto slogan = found.find("TOLVANE FOREVER");
    ASSERT_NE(slogan, found.end());
    EXPECT_EQ(role_of(*slogan->second.layer), Role::text);
    EXPECT_EQ(slogan->second.parent, props);

    const Layer* scanlines = named(found, "Scanlines");
    ASSERT_NE(scanlines, nullptr);
    // Eight bands begin at rows 95, 117 and so on to 249, which is 95 + 7 × 22. The box compared
    // next shows their outer extent; the transparent rows between the bands are not examined.
    EXPECT_FLOAT_EQ(scanlines->opacity(), 0.22f);
    // Pitch 177 / 8 = 22 from row 95, bands of 4 rows: the last covers rows 249 to 252.
    EXPECT_EQ(opaque_box(*scanlines), QRect(QPoint(102, 95), QPoint(285, 252)));

    const Layer* bloom = named(found, "Screen bloom");
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(bloom->blend_mode(), BlendMode::screen);
    EXPECT_FLOAT_EQ(bloom->opacity(), 0.30f);
    // The radial bloom from the screen's centre (193, 183) out to (311, 271), 147 pixels away.
    expect_near_rect(opaque_box(*bloom), QRect(QPoint(46, 36), QPoint(340, 330)), 2);
    // Its mask: white at the centre, fading to black at the drag's end (331, 302) and beyond.
    ASSERT_TRUE(bloom->mask().has_value());
    // The two mask points are checked with wide margins, 0.95 and 0.05, since the exact level
    // along the gradient depends on the depth and on where the drag landed. The second point lies
    // further out than the drag's end.
    EXPECT_GT(mask_level(*bloom->mask(), QPoint(193, 183)), 0.95);
    EXPECT_LT(mask_level(*bloom->mask(), QPoint(340, 330)), 0.05);
    // The vignette, then the grain right above it, at the top level.
    const auto top_level = [&document](const char* name) {
        const auto it = std::find_if(document.layers().begin(), document.layers().end(),
                                     [name](const Layer& layer) { return layer.name() == name; });
        return it == document.layers().end() ? -1 : static_cast<int>(it - document.layers().begin());
    };
    const int vignette_at = top_level("Vignette");
    // Stops here if the layer is missing, because the lookup then gives -1, which would become a
    // huge index once cast to an unsigned type.
    ASSERT_GE(vignette_at, 0);
    // As the vector runs from bottom to top, the next index is the layer directly above. A layer
    // inserted between the two by another phase would fail here.
    ASSERT_EQ(top_level("Grain"), vignette_at + 1);
    const Layer& vignette = document.layers()[static_cast<std::size_t>(vignette_at)];
    const Layer& grain = document.layers()[static_cast<std::size_t>(vignette_at + 1)];
    EXPECT_EQ(vignette.name(), "Vignette");
    EXPECT_EQ(vignette.blend_mode(), BlendMode::multiply);
    EXPECT_FLOAT_EQ(vignette.opacity(), 0.45f);
    EXPECT_EQ(opaque_box(vignette), QRect(0, 0, 512, 512));
    EXPECT_EQ(grain.name(), "Grain");
    EXPECT_EQ(grain.blend_mode(), BlendMode::overlay);
    EXPECT_FLOAT_EQ(grain.opacity(), 0.18f);
    EXPECT_EQ(opaque_box(grain), QRect(0, 0, 512, 512));
    // The elliptical selection of the blur step must be gone when the scene ends; left in place,
    // it would confine later edits to its area.
    EXPECT_TRUE(window.active_canvas()->selected_document_region().isEmpty());

    // Saved as PSD, read back by psd-tools.
    const std::filesystem::path path = folder / "scene.psd";
    MainWindow::SaveToPathPolicy policy;
    // The save runs unattended, so a dialog waiting for an answer would hang the test.
    policy.no_prompts = true;
    policy.as_copy = true;
    ASSERT_TRUE(window.save_document_to_path(QString::fromStdString(path.string()), std::nullopt, policy));
    const tools::ToolOutput output = tools::run_python("list_stress_layers.py", kListLayers, tools::shell_quoted(path));
    ASSERT_EQ(output.status, 0) << output.text;
    // A multimap again, since two layers of the scene share a name and a plain map would keep just
    // one of them.
    std::multimap<std::string, std::vector<std::string>> read;
    std::vector<std::string> lines = tools::lines_of(output.text);
    ASSERT_FALSE(lines.empty());
    // The arcade phase widened the canvas by half.
    EXPECT_EQ(lines.front(), "size|768|512|" + std::to_string(bits));
    for (const std::string& line : lines) {
        // The name becomes the key and leaves the list, so the values start with the kind at 0,
        // then the parent at 1, blend mode at 2 and opacity at 3. The size line passes through the
        // same loop and ends up under the key "size", which no check asks for.
        QStringList fields = QString::fromStdString(line).split(QLatin1Char('|'));
        const std::string name = fields.takeFirst().toStdString();
        std::vector<std::string> values;
        for (const QString& field : fields) {
            values.push_back(field.toStdString());
        }
        read.emplace(name, values);
    }
    // A null parent means that the parent is not checked, whereas an empty string demands the top
    // level. Opacity is the byte stored in the file: 0.24 × 255 = 61.2 is expected as 61.
    struct Expect {
        const char* name;
        const char* kind;
        const char* parent;
        const char* blend;
        int opacity;
    };
    const Expect expected[] = {
        {"Wall", "pixel", "", "NORMAL", 255},           {"Wall texture", "pixel", "", "MULTIPLY", 61},
        {"Desk", "pixel", "", "NORMAL", 255},           {"Monitor", "pixel", "", "NORMAL", 255},
        {"Screen", "pixel", "", "NORMAL", 255},         {"Keys", "pixel", "", "NORMAL", 255},
        {"Badge", "pixel", "", "NORMAL", 255},          {"Desk props", "group", "", "PASS_THROUGH", 255},
        {"Mug", "pixel", "Desk props", "NORMAL", 255},  {"Steam", "pixel", "Desk props", "NORMAL", 179},
        {"Modem", "pixel", "Desk props", "NORMAL", 255}, {"Floppies", "pixel", "Desk props", "NORMAL", 255},
        {"Poster", "pixel", nullptr, "NORMAL", 255}, {"Scanlines", "pixel", nullptr, "NORMAL", 56},
        {"Screen bloom", "pixel", nullptr, "SCREEN", 77},    {"Vignette", "pixel", "", "MULTIPLY", 115},
        {"Grain", "pixel", "", "OVERLAY", 46},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = read.find(e.name);
        ASSERT_NE(it, read.end());
        // The checks below read up to index 3, so a line with fewer fields must stop the test
        // before that.
        ASSERT_GE(it->second.size(), 4u);
        EXPECT_EQ(it->second[0], e.kind);
        if (e.parent != nullptr) {
            EXPECT_EQ(it->second[1], e.parent);
        }
        // 32-bit files hold only the blend modes of that depth; the others are written as normal.
        EXPECT_EQ(it->second[2], depth == BitDepth::f32 && (std::string(e.blend) == "SCREEN" ||
                                                            std::string(e.blend) == "OVERLAY")
                                     ? std::string("NORMAL")
                                     : std::string(e.blend));
        // One step of tolerance absorbs the rounding of halves: 0.70 × 255 = 178.5 may be stored
        // as 178 or 179.
        EXPECT_NEAR(std::stoi(it->second[3]), e.opacity, 1);
    }
    // The slogan stays a type layer in its folder.
    const auto text = read.find("TOLVANE FOREVER");
    ASSERT_NE(text, read.end());
    EXPECT_EQ(text->second[0], "type");
    EXPECT_EQ(text->second[1], "Desk props");
    // The body and the label must both survive the save, one as pixels and one as type; merging
    // them or losing either would change the count.
    EXPECT_EQ(read.count("VELMOR 64"), 2u);
}

// Separate tests, so that each depth starts with a new window and a failure names its depth.
TEST(StressHardwareScene, SmokeRunAtEightBits) { check_scene(BitDepth::u8, 8); }
TEST(StressHardwareScene, SmokeRunAtSixteenBits) { check_scene(BitDepth::u16, 16); }
TEST(StressHardwareScene, SmokeRunAtThirtyTwoBits) { check_scene(BitDepth::f32, 32); }

// At 1024 the drag step counts take their second size and the blur its radius
// of 3; the directly painted key grid lands exactly where the sizes put it.
TEST(StressHardwareScene, QuickRunScalesTheDragsAndTheKeyGrid) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    const test::ScratchFolder folder("velmor-stress-hardware-quick");
    StressTestOptions options;
    options.preset = StressPreset::quick;
    options.report_dir = QString::fromStdString(folder.path().string());
    const StressReport report = run_stress_test_scenario(window, options);
    EXPECT_TRUE(report.success);
    // The whole list is compared here, without setting aside other phases' filters. That holds as
    // long as no filter of the scenario is skipped at 8 bits, the depth the expectation is built
    // for.
    EXPECT_EQ(report.warnings, expected_warnings(BitDepth::u8, report.steps.size()));
    // The gradient takes 12 steps, giving 14, and the band drags 6, giving 8. The steam step rises
    // by 5 from 42 to 47 as its strokes go from 4 to 5 steps. The desk props stay at 38 because
    // none of their drags depend on the size.
    const std::map<QString, int> inputs = {
        {QStringLiteral("02_wall_gradient"), 14}, {QStringLiteral("04_desk_surface"), 20},
        {QStringLiteral("10_mug_steam"), 47},     {QStringLiteral("11_desk_props"), 38},
        {QStringLiteral("20_screen_glow"), 8},    {QStringLiteral("21_screen_mask"), 8},
        {QStringLiteral("22_selection_blur"), 7},
    };
    for (const auto& [id, count] : inputs) {
        const StressStepResult* step = step_named(report, id.toLatin1().constData());
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->inputs, count) << id.toStdString();
    }
    ASSERT_NE(step_named(report, "22_selection_blur"), nullptr);
    // 0.2 × 1024 × 1024 / 1,000,000, the same share of the canvas as in the smoke run.
    EXPECT_DOUBLE_EQ(step_named(report, "22_selection_blur")->megapixels, 0.2097152);
    std::multimap<std::string, FoundLayer> found;
    collect(window.document().layers(), nullptr, found);
    // Keys (0, 0) from (210, 804) to (4, 11) ending at (553, 874).
    const Layer* keys = named(found, "Keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(qrect(keys->bounds()), QRect(QPoint(210, 804), QPoint(553, 874)));
    // at() throws when the style has no bevel, which the test framework reports as a failure of
    // this test; plain indexing would be undefined behaviour.
    EXPECT_EQ(keys->layer_style().bevels.at(0).size, 2.0f);
    // The screen (205, 189)–(573, 541) and its glow of 8.
    const Layer* screen = named(found, "Screen");
    ASSERT_NE(screen, nullptr);
    expect_near_rect(qrect(screen->bounds()), QRect(QPoint(205, 189), QPoint(573, 541)), 2);
    EXPECT_EQ(screen->layer_style().outer_glows.at(0).size, 8.0f);
    const Layer* monitor = named(found, "Monitor");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->layer_style().bevels.at(0).size, 4.0f);
    EXPECT_EQ(monitor->layer_style().drop_shadows.at(0).distance, 6.0f);
    EXPECT_EQ(monitor->layer_style().drop_shadows.at(0).size, 10.0f);
    // Pitch 353 / 16 = 22 from row 189 in bands of 4: the last starts at 519.
    const Layer* scanlines = named(found, "Scanlines");
    ASSERT_NE(scanlines, nullptr);
    // Sixteen bands this time: 189 + 15 × 22 = 519 starts the last one, and 519 + 4 - 1 = 522 is
    // its final row. The columns are those of the screen.
    EXPECT_EQ(opaque_box(*scanlines), QRect(QPoint(205, 189), QPoint(573, 522)));
}

TEST(StressHardwareScene, MissingBrushTipsFallBackToTheRoundTip) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    BrushTipLibrary& library = window.brush_tip_library();
    int renamed = 0;
    // The list is held in a local vector of its own, so renaming tips in the library does not
    // disturb the loop that walks it.
    const std::vector<BrushTipEntry> entries = library.entries();
    for (const BrushTipEntry& entry : entries) {
        // The renaming makes a lookup by the original name fail without deleting anything. It must
        // happen before the scenario starts, because the steps look for the tips while they run.
        if (entry.name == QLatin1String("Smoke") || entry.name == QLatin1String("Tolvane Logo")) {
            ASSERT_TRUE(library.rename_tip(entry.id, entry.name + QStringLiteral(" (renamed)")));
            ++renamed;
        }
    }
    // Both tips must have been present at first. Had one been absent or named differently, the run
    // would not show what the test claims about replacing it.
    EXPECT_EQ(renamed, 2);
    const test::ScratchFolder folder("velmor-stress-tips");
    StressTestOptions options;
    options.preset = StressPreset::smoke;
    options.report_dir = QString::fromStdString(folder.path().string());
    const StressReport report = run_stress_test_scenario(window, options);
    EXPECT_TRUE(report.success);
    // The same warnings as an ordinary 8-bit run: falling back to the round tip is not reported.
    EXPECT_EQ(report.warnings, expected_warnings(BitDepth::u8, report.steps.size()));
    ASSERT_NE(step_named(report, "10_mug_steam"), nullptr);
    ASSERT_NE(step_named(report, "11_desk_props"), nullptr);
    // The inputs equal those of the smoke run with the tips in place, so the fallback changes the
    // shape of the brush and not the number of drags or their steps.
    EXPECT_EQ(step_named(report, "10_mug_steam")->inputs, 42);
    EXPECT_EQ(step_named(report, "11_desk_props")->inputs, 38);
    std::multimap<std::string, FoundLayer> found;
    collect(window.document().layers(), nullptr, found);
    const Layer* steam = named(found, "Steam");
    ASSERT_NE(steam, nullptr);
    // Checks that the strokes left visible pixels even with the replacement tip; how they look is
    // not compared, since a round tip paints differently.
    EXPECT_FALSE(opaque_box(*steam).isEmpty());
}

}  // namespace
}  // namespace velmor::ui
