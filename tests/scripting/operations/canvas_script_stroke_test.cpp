/*
 * Paints scripted strokes straight on a canvas widget, without a script engine, and checks the
 * resulting pixels and the state of the canvas afterwards. Most tests build a stroke from the same
 * three-point line, change one or two settings and paint it through a callback that never stops
 * it. Results are judged by single pixels along that line, by the sum of all alpha values, or by
 * comparing the bytes of two separate canvases. Other tests apply a brush and read it back, or
 * give the canvas a brush first and check that painting a stroke leaves it in place.
 */
#include <gtest/gtest.h>

#include <QColor>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// One canvas on one transparent 64 × 48 document.
struct Painting {
    // The layer has to be in the document and active before a stroke is painted. It starts
    // transparent, so any alpha found later comes from the strokes.
    Painting() : document(64, 48, PixelFormat::rgba8()) {
        document.add_layer(test::pixel_layer(kLayer, Rect{0, 0, 64, 48}));
        document.set_active_layer(kLayer);
        canvas.set_document(&document);
    }
    ~Painting() { canvas.set_document(nullptr); }
    // The canvas holds a pointer to this object's own document. A copy's canvas would point into
    // the object it was copied from.
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

    [[nodiscard]] const PixelBuffer& pixels() const { return document.find_layer(kLayer)->pixels(); }
    // Puts the amount of paint into one number, so tests can order two strokes by it. Index 3 is
    // alpha because the layer is rgba8. The largest possible sum is 64 * 48 * 255 = 783360.
    [[nodiscard]] std::int64_t alpha_sum() const {
        std::int64_t sum = 0;
        const PixelBuffer& buffer = pixels();
        for (int y = 0; y < buffer.height(); ++y) {
            for (int x = 0; x < buffer.width(); ++x) {
                sum += buffer.pixel(x, y)[3];
            }
        }
        return sum;
    }

    // Declared before the canvas, so it is built first and destroyed last, and the canvas never
    // outlives the document it points to.
    Document document;
    CanvasWidget canvas;
};

// Sets the position alone. Pressure, rotation and time stay unmarked until a test sets both the
// value and its has_ flag.
[[nodiscard]] ScriptStrokePoint point(double x, double y) {
    ScriptStrokePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// The three points are also the pixels that tests probe: (8, 10) and (56, 38) for the ends and
// (30, 24) for the middle. Moving them means moving those probes.
[[nodiscard]] ScriptStroke line_stroke(int size) {
    ScriptStroke stroke;
    stroke.size = size;
    stroke.color = QColor(200, 20, 10);
    stroke.points = {point(8, 10), point(30, 24), point(56, 38)};
    return stroke;
}

// The callback answers false each time, which lets the stroke run to its end.
QRect paint(Painting& painting, const ScriptStroke& stroke) {
    return painting.canvas.paint_script_stroke(stroke, [](const QRect&) { return false; });
}

// The values are chosen to be distinct, so a setting stored in the wrong place or left at its
// default shows up when the brush is read back.
TEST(CanvasScriptBrush, AppliedBrushReadsBack) {
    Painting painting;
    ScriptStroke brush;
    brush.color = QColor(1, 2, 3);
    brush.background_color = QColor(4, 5, 6);
    brush.size = 17;
    brush.opacity = 60;
    brush.flow = 40;
    brush.softness = 30;
    brush.spacing = 0.5;
    brush.angle = 25.0;
    brush.roundness = 70;
    brush.airbrush = true;
    brush.smoothing_amount = 12;
    brush.pulled_string = true;
    brush.catch_up = false;
    brush.adjust_for_zoom = false;
    brush.pressure_opacity = false;
    brush.size_minimum = 5;
    brush.tip_id = QStringLiteral("builtin.square");
    painting.canvas.apply_script_brush(brush);

    const ScriptStroke read = painting.canvas.current_script_brush();
    EXPECT_FALSE(read.eraser);
    EXPECT_FALSE(read.mixer);
    EXPECT_EQ(read.color, brush.color);
    EXPECT_EQ(read.background_color, brush.background_color);
    EXPECT_EQ(read.size, 17);
    EXPECT_EQ(read.opacity, 60);
    EXPECT_EQ(read.flow, 40);
    EXPECT_EQ(read.softness, 30);
    EXPECT_EQ(read.spacing, std::optional<double>(0.5));
    EXPECT_EQ(read.angle, 25.0);
    EXPECT_EQ(read.roundness, 70);
    EXPECT_TRUE(read.airbrush);
    EXPECT_EQ(read.smoothing_amount, 12);
    EXPECT_TRUE(read.pulled_string);
    EXPECT_FALSE(read.catch_up);
    EXPECT_FALSE(read.adjust_for_zoom);
    // Not set above, so this checks that turning pressure_opacity off leaves its neighbour on.
    EXPECT_TRUE(read.pressure_size);
    EXPECT_FALSE(read.pressure_opacity);
    EXPECT_EQ(read.size_minimum, 5);
    EXPECT_EQ(read.tip_id, "builtin.square");
    // The tip id also drives the canvas's shape number: the built-in square tip reads as shape 1.
    EXPECT_EQ(painting.canvas.brush_shape(), 1);
    // Points belong to one stroke and are not part of the brush, so reading the brush gives none.
    EXPECT_TRUE(read.points.empty());
}

TEST(CanvasScriptBrush, MixerReportsItsFlowAndFullOpacity) {
    Painting painting;
    ScriptStroke brush;
    brush.mixer = true;
    // Mixer and eraser are both set to show which one wins: the tool becomes the mixer brush. Its
    // opacity reads 100, while the flow of 35 is kept.
    brush.eraser = true;
    brush.flow = 35;
    painting.canvas.apply_script_brush(brush);
    EXPECT_EQ(painting.canvas.tool(), CanvasTool::MixerBrush);
    const ScriptStroke read = painting.canvas.current_script_brush();
    EXPECT_TRUE(read.mixer);
    EXPECT_EQ(read.opacity, 100);
    EXPECT_EQ(read.flow, 35);
    EXPECT_FALSE(read.airbrush);
}

// Gives the canvas a full set of settings first, then paints a stroke with its own size, colour,
// smoothing and pressure. A setting that the stroke changes and does not restore would differ in
// the checks after it.
TEST(CanvasScriptStroke, TheUsersBrushIsPutBack) {
    Painting painting;
    CanvasWidget& canvas = painting.canvas;
    canvas.set_tool(CanvasTool::Eraser);
    canvas.set_primary_color(QColor(10, 200, 30));
    canvas.set_secondary_color(QColor(1, 1, 1));
    canvas.set_brush_size(31);
    canvas.set_brush_opacity(44);
    canvas.set_brush_smoothing(9, true, false, false, false);
    CanvasWidget::PenSettings pen;
    pen.enabled = false;
    pen.size_minimum = 3;
    canvas.set_pen_settings(pen);
    auto tip = std::make_shared<BrushTip>();
    tip->width = 4;
    tip->height = 4;
    // The mask has one byte per tip pixel, so its length must be width * height, here 4 * 4 = 16.
    tip->mask.assign(16, 255);
    canvas.set_brush_tip(tip, QStringLiteral("library.tip"));

    ScriptStroke stroke = line_stroke(5);
    stroke.smoothing_amount = 20;
    stroke.points[1].pressure = 0.3f;
    stroke.points[1].has_pressure = true;
    EXPECT_FALSE(paint(painting, stroke).isEmpty());

    EXPECT_EQ(canvas.tool(), CanvasTool::Eraser);
    EXPECT_EQ(canvas.primary_color(), QColor(10, 200, 30));
    EXPECT_EQ(canvas.secondary_color(), QColor(1, 1, 1));
    EXPECT_EQ(canvas.brush_size(), 31);
    EXPECT_EQ(canvas.brush_opacity(), 44);
    EXPECT_EQ(canvas.brush_smoothing(), 9);
    EXPECT_TRUE(canvas.brush_smoothing_pulled_string());
    EXPECT_FALSE(canvas.brush_smoothing_catch_up());
    EXPECT_FALSE(canvas.pen_settings().enabled);
    EXPECT_EQ(canvas.pen_settings().size_minimum, 3);
    EXPECT_EQ(canvas.brush_tip_id(), "library.tip");
    // Besides the settings, the pen sample and the progress hook must be empty once the stroke is
    // done. The hook matters because the callback belongs to the call that has just ended.
    EXPECT_FALSE(canvas.pen_input_sample().has_value());
    EXPECT_FALSE(static_cast<bool>(canvas.brush_progress_hook()));
}

// Uses two separate canvases, because a second stroke on the same one would paint over the first.
TEST(CanvasScriptStroke, TheSameStrokePaintsTheSamePixels) {
    Painting first;
    Painting second;
    ScriptStroke stroke = line_stroke(9);
    stroke.softness = 50;
    stroke.smoothing_amount = 4;
    const QRect a = paint(first, stroke);
    const QRect b = paint(second, stroke);
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(first.pixels().const_bytes(), second.pixels().const_bytes());
    EXPECT_GT(first.alpha_sum(), 0);
    // The stroke reaches both ends.
    EXPECT_GT(first.pixels().pixel(8, 10)[3], 0);
    EXPECT_GT(first.pixels().pixel(56, 38)[3], 0);
    // 200 is the red of line_stroke's colour, so the end point holds the stroke's own colour and
    // not a mix.
    EXPECT_EQ(first.pixels().pixel(8, 10)[0], 200);
}

TEST(CanvasScriptStroke, PressureAndSizeChangeThePaint) {
    const auto painted = [](int size, std::optional<float> pressure, bool pressure_size) {
        Painting painting;
        ScriptStroke stroke = line_stroke(size);
        stroke.pressure_size = pressure_size;
        // Pressure is kept away from opacity, so a change in the alpha sum comes from the size
        // alone.
        stroke.pressure_opacity = false;
        for (ScriptStrokePoint& p : stroke.points) {
            if (pressure) {
                p.pressure = *pressure;
                p.has_pressure = true;
            }
        }
        paint(painting, stroke);
        return painting.alpha_sum();
    };
    // A stroke without pressure is the measure. Pressure 1.0 must equal it, 0.2 must paint less,
    // and 0.2 with pressure_size off must equal it again.
    const std::int64_t full = painted(12, std::nullopt, true);
    EXPECT_EQ(painted(12, 1.0f, true), full);
    EXPECT_LT(painted(12, 0.2f, true), full);
    EXPECT_EQ(painted(12, 0.2f, false), full);
    EXPECT_LT(painted(6, std::nullopt, true), full);
}

// The points carry a rotation but no pressure. Reading the unset pressure as a light touch would
// thin the stroke and break the byte comparison with the plain one.
TEST(CanvasScriptStroke, RotationAloneCountsAsFullPressure) {
    Painting plain;
    paint(plain, line_stroke(12));
    Painting rotated;
    ScriptStroke stroke = line_stroke(12);
    for (ScriptStrokePoint& p : stroke.points) {
        p.rotation = 45.0;
        p.has_rotation = true;
    }
    paint(rotated, stroke);
    EXPECT_EQ(rotated.pixels().const_bytes(), plain.pixels().const_bytes());
}

TEST(CanvasScriptStroke, OnePointPaintsOnlyThere) {
    Painting painting;
    ScriptStroke stroke;
    stroke.size = 5;
    stroke.points = {point(20, 20)};
    const QRect changed = paint(painting, stroke);
    EXPECT_TRUE(changed.contains(20, 20));
    // Allows one pixel of margin on each side of the size 5 brush: 5 + 2 = 7.
    EXPECT_LE(changed.width(), 7);
    EXPECT_GT(painting.pixels().pixel(20, 20)[3], 0);
    EXPECT_EQ(painting.pixels().pixel(40, 40)[3], 0);
}

TEST(CanvasScriptStroke, NoPointsPaintNothing) {
    Painting painting;
    EXPECT_TRUE(paint(painting, ScriptStroke{}).isEmpty());
    EXPECT_EQ(painting.alpha_sum(), 0);
}

TEST(CanvasScriptStroke, TheCallbackStopsTheStroke) {
    Painting whole;
    Painting stopped;
    ScriptStroke stroke = line_stroke(4);
    paint(whole, stroke);
    int asked = 0;
    // The callback lets the stroke go on at the first question and stops it at the second. What
    // was painted until then stays, so the sum lies between zero and the whole stroke, and the far
    // end is still clear.
    stopped.canvas.paint_script_stroke(stroke, [&asked](const QRect&) { return ++asked >= 2; });
    EXPECT_LT(stopped.alpha_sum(), whole.alpha_sum());
    EXPECT_GT(stopped.alpha_sum(), 0);
    EXPECT_EQ(stopped.pixels().pixel(56, 38)[3], 0);
}

TEST(CanvasScriptStroke, TimedAirbrushBuildsUpWhileThePenRests) {
    ScriptStroke stroke;
    stroke.size = 8;
    stroke.opacity = 10;
    stroke.softness = 60;
    // The pen moves one pixel in 500 ms, so nearly all the time is spent resting. Without
    // has_time_ms the times would not be marked as given.
    stroke.points = {point(20, 20), point(21, 20)};
    stroke.points[0].time_ms = 0;
    stroke.points[1].time_ms = 500;
    for (ScriptStrokePoint& p : stroke.points) {
        p.has_time_ms = true;
    }
    Painting plain;
    paint(plain, stroke);
    Painting air;
    // Set after the plain painting, because both runs share this stroke and differ in this flag
    // alone.
    stroke.airbrush = true;
    paint(air, stroke);
    // The build-up stays under the opacity; at the soft edge it grows towards it.
    EXPECT_GT(air.pixels().pixel(24, 20)[3], plain.pixels().pixel(24, 20)[3]);
    // Opacity 10 caps alpha at 255 * 0.10 = 25.5, which rounds up to 26. The probe at (24, 20)
    // above lies 4 pixels from the first point, at the radius of the size 8 brush, where there is
    // still room to build up.
    EXPECT_LE(air.pixels().pixel(20, 20)[3], 26);
}

TEST(CanvasScriptStroke, TheEraserRemovesPaint) {
    Painting painting;
    ScriptStroke brush = line_stroke(10);
    paint(painting, brush);
    // Without paint here beforehand, the zero alpha after erasing would prove nothing.
    ASSERT_GT(painting.pixels().pixel(30, 24)[3], 0);
    // Wider than the brush stroke, 14 against 10, along the same line, so the probed middle is
    // fully covered by the eraser.
    ScriptStroke eraser = line_stroke(14);
    eraser.eraser = true;
    paint(painting, eraser);
    EXPECT_EQ(painting.pixels().pixel(30, 24)[3], 0);
}

TEST(CanvasScriptStroke, TheMixerPaintsAndLeavesTheBrushAlone) {
    Painting painting;
    painting.canvas.set_brush_size(23);
    ScriptStroke stroke = line_stroke(3);
    stroke.mixer = true;
    EXPECT_FALSE(paint(painting, stroke).isEmpty());
    EXPECT_EQ(painting.canvas.brush_size(), 23);
    // The test never picks a tool, so Brush is what the canvas started with and the mixer stroke
    // has to return to it.
    EXPECT_EQ(painting.canvas.tool(), CanvasTool::Brush);
    EXPECT_GT(painting.alpha_sum(), 0);
}

TEST(CanvasScriptStroke, TheSelectionLimitsThePaint) {
    Painting painting;
    // Covers x 0 to 31. The line passes near both probes: at x 20 it is at y 17.6, inside, and at
    // x 50 at about y 34.8, outside. The second pixel is clear because of the selection and not
    // because the stroke misses it.
    painting.canvas.select_region(QRegion(0, 0, 32, 48));
    paint(painting, line_stroke(10));
    EXPECT_GT(painting.pixels().pixel(20, 17)[3], 0);
    EXPECT_EQ(painting.pixels().pixel(50, 35)[3], 0);
}

}  // namespace
}  // namespace velmor::ui
