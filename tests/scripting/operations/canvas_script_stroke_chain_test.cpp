// A smoothed stroke's pieces painted as one banded capsule chain give the
// bytes, the layer bounds and the changed rectangle of the per-piece road,
// across hard and graded selections, opacity, flow, erasing, locked
// transparency, deep layers, growing layers, the canvas edge and brushes
// large enough for the chain to use worker threads.

#include <gtest/gtest.h>

#include <QColor>
#include <QRegion>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/capsule_chain_writer.h"
#include "ui/canvas/script_stroke.h"

namespace velmor::ui {
namespace {

constexpr std::uint64_t kLayer = 1;

// Defaults describe a plain round of a size 12 brush over a 160 by 120 rgba8 layer, so a table row
// names just what differs. Designated initializers must follow the declaration order of these
// fields; moving a field means reordering the rows that set it.
struct Case {
    const char* name;
    int width = 160;
    int height = 120;
    PixelFormat format = PixelFormat::rgba8();
    Rect layer_bounds{0, 0, 160, 120};
    bool opaque_paint = false;  // the layer starts as opaque green stripes
    bool lock_transparency = false;
    int size = 12;
    int opacity = 100;
    int flow = 100;
    bool eraser = false;
    std::function<void(CanvasWidget&)> select = {};
    // Points of the stroke: a gentle wave from (x0, y) over `span` pixels.
    double x0 = 10.0;
    double y = 60.0;
    double span = 140.0;
    // Must be at least 2, because make_stroke divides by points - 1. With 1 the x of the lone
    // point would be 0.0 / 0, which is not a number.
    int points = 12;
    int passes = 1;
};

// Sizes the buffer by layer_bounds and not by the canvas, so a case can start with a small layer
// inside a larger document. The stripes are counted in buffer coordinates, from the layer's own
// corner.
Document make_document(const Case& c) {
    Document document(c.width, c.height, c.format);
    PixelBuffer pixels(c.layer_bounds.width, c.layer_bounds.height, c.format);
    if (c.opaque_paint) {
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                // Stripes with transparent gaps, so locked transparency has both kinds.
                const bool gap = (x / 7) % 3 == 0;
                // x / 7 numbers bands seven pixels wide, and one band in three is clear: x 0 to 6
                // gets alpha 0, 7 to 20 gets 255, 21 to 27 is clear again. The third value follows
                // y, so a shift by a row would show in the bytes.
                store_pixel(c.format, pixels.pixel(x, y),
                            {20.0f, 160.0f, static_cast<float>(y % 256), gap ? 0.0f : 255.0f});
            }
        }
    }
    Layer layer(kLayer, "Paint", std::move(pixels));
    layer.set_bounds(c.layer_bounds);
    set_layer_locks_transparent_pixels(layer, c.lock_transparency);
    document.add_layer(std::move(layer));
    document.set_active_layer(kLayer);
    return document;
}

// The pass number moves both the phase of the wave and its height, so later passes cross earlier
// ones instead of lying on them. With the defaults the first point is (10, 60) in pass 0 and about
// (10, 70.9) in pass 1, from 60 + 9 * sin(1) + 3.3; the last x is 150 in both.
ScriptStroke make_stroke(const Case& c, int pass) {
    ScriptStroke stroke;
    stroke.size = c.size;
    stroke.opacity = c.opacity;
    stroke.flow = c.flow;
    stroke.eraser = c.eraser;
    stroke.color = QColor(200, 30, 90);
    for (int i = 0; i < c.points; ++i) {
        ScriptStrokePoint p;
        p.x = c.x0 + c.span * i / (c.points - 1);
        p.y = c.y + 9.0 * std::sin(i * 0.7 + pass) + 3.3 * pass;
        stroke.points.push_back(p);
    }
    return stroke;
}

// Holds copies, so a result can be compared after its document and canvas are gone. The changed
// list has one rectangle per pass, in pass order.
struct Painted {
    std::vector<std::uint8_t> bytes;
    Rect bounds;
    std::vector<QRect> changed;
};

// Runs a whole case on a new document with the chain switched on or off. The switch lives outside
// the canvas, so it has to be set before the first stroke and is turned on again at the end;
// otherwise a reference run would leave later tests on the per-piece road.
Painted paint(const Case& c, bool chains) {
    set_brush_capsule_chains_for_testing(chains);
    Document document = make_document(c);
    CanvasWidget canvas;
    canvas.set_document(&document);
    // An empty function means no selection. Calling it unchecked would throw
    // std::bad_function_call.
    if (c.select) {
        c.select(canvas);
    }
    Painted painted;
    for (int pass = 0; pass < c.passes; ++pass) {
        painted.changed.push_back(canvas.paint_script_stroke(make_stroke(c, pass), [](const QRect&) { return false; }));
    }
    const Layer& layer = *document.find_layer(kLayer);
    painted.bytes = layer.pixels().const_bytes();
    painted.bounds = layer.bounds();
    // The canvas was given a pointer to the local document, so it is detached once the results are
    // copied.
    canvas.set_document(nullptr);
    set_brush_capsule_chains_for_testing(true);
    return painted;
}

TEST(CanvasScriptStrokeChain, TheChainPaintsThePixelsOfThePerPieceRoad) {
    // Feathering works on the selection that exists, so the region comes first. The soft edge
    // gives the graded coverage that the hard selection below lacks.
    const auto feathered = [](CanvasWidget& canvas) {
        canvas.select_region(QRegion(30, 20, 90, 70));
        canvas.feather_selection(6.0);
    };
    const auto hard_selection = [](CanvasWidget& canvas) { canvas.select_region(QRegion(0, 0, 80, 120)); };
    // In the growing case the layer covers y 40 to 69, while the stroke waves around y 8 from x
    // -20 to 180. The layer must therefore grow upwards and sideways, and the stroke leaves the
    // 160 pixel wide canvas at both ends.
    const Case cases[] = {
        {.name = "hard brush on a transparent layer"},
        {.name = "crossing passes at part opacity", .opaque_paint = true, .opacity = 45, .passes = 3},
        {.name = "hard selection", .select = hard_selection, .passes = 2},
        {.name = "feathered selection", .select = feathered, .passes = 2},
        {.name = "locked transparency", .opaque_paint = true, .lock_transparency = true, .passes = 2},
        {.name = "eraser", .opaque_paint = true, .eraser = true},
        {.name = "eraser at part flow", .opaque_paint = true, .flow = 35, .eraser = true, .passes = 2},
        {.name = "eraser on a layer without alpha", .format = PixelFormat::rgb8(), .opaque_paint = true,
         .eraser = true},
        {.name = "16-bit layer", .format = with_bit_depth(PixelFormat::rgba8(), BitDepth::u16), .opaque_paint = true, .opacity = 70, .passes = 2},
        {.name = "growing layer past the canvas edge", .layer_bounds = Rect{40, 40, 30, 30}, .x0 = -20.0,
         .y = 8.0, .span = 200.0},
        {.name = "odd and even sizes", .size = 7, .passes = 2},
        {.name = "large brush on worker threads", .width = 1400, .height = 900,
         .layer_bounds = Rect{0, 0, 1400, 900}, .size = 400, .x0 = 100.0, .y = 450.0, .span = 1200.0, .points = 5,
         .passes = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Painted reference = paint(c, false);
        const Painted chained = paint(c, true);
        EXPECT_EQ(chained.bounds, reference.bounds);
        EXPECT_EQ(chained.changed, reference.changed);
        // The loop below indexes both buffers by the reference's length, so a size mismatch has to
        // end the test here.
        ASSERT_EQ(chained.bytes.size(), reference.bytes.size());
        // Counting the differing bytes makes a failure print one number instead of two whole
        // buffers.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
            differing += chained.bytes[i] != reference.bytes[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        // Two untouched layers would compare equal too. At least one pass must report a non-empty
        // rectangle for the comparison to mean anything.
        bool painted_any = false;
        for (const QRect& rect : reference.changed) {
            painted_any = painted_any || !rect.isEmpty();
        }
        EXPECT_TRUE(painted_any);
    }
}

// Seeded strokes of random sizes through random fractional points, each
// painted both ways on its own canvas.
TEST(CanvasScriptStrokeChain, RandomStrokesPaintThePixelsOfThePerPieceRoad) {
    // The fixed seed repeats the same strokes on each run with a given standard library, so the
    // traced n is enough to find a failing stroke again.
    std::mt19937 random(268);
    // Reaches past the 96 by 80 canvas on all sides: x runs from -8 to 104, and y, scaled by 0.8,
    // from -6.4 to 83.2.
    std::uniform_real_distribution<double> coordinate(-8.0, 104.0);
    std::uniform_int_distribution<int> size(2, 41);
    std::uniform_int_distribution<int> count(2, 9);
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::pair<double, double>> points(static_cast<std::size_t>(count(random)));
        for (auto& point : points) {
            // A braced list is evaluated left to right, so x takes the first random number and y
            // the second.
            point = {coordinate(random), coordinate(random) * 0.8};
        }
        // Points and size are drawn before the inner loop, so both roads get the same stroke.
        // Drawing inside it would compare two different strokes.
        const int brush = size(random);
        Painted both[2];
        for (int chains = 0; chains < 2; ++chains) {
            set_brush_capsule_chains_for_testing(chains == 1);
            Document document(96, 80, PixelFormat::rgba8());
            document.add_layer(Layer(kLayer, "Paint", PixelBuffer(96, 80, PixelFormat::rgba8())));
            document.set_active_layer(kLayer);
            CanvasWidget canvas;
            canvas.set_document(&document);
            ScriptStroke stroke;
            stroke.size = brush;
            stroke.color = QColor(10, 120, 240);
            for (const auto& [x, y] : points) {
                ScriptStrokePoint p;
                p.x = x;
                p.y = y;
                stroke.points.push_back(p);
            }
            both[chains].changed.push_back(canvas.paint_script_stroke(stroke, [](const QRect&) { return false; }));
            both[chains].bytes = document.find_layer(kLayer)->pixels().const_bytes();
            canvas.set_document(nullptr);
        }
        set_brush_capsule_chains_for_testing(true);
        EXPECT_EQ(both[1].changed, both[0].changed);
        // Compared inside EXPECT_TRUE so that a failure does not print the buffers, which hold 96
        // * 80 * 4 = 30720 bytes each.
        EXPECT_TRUE(both[1].bytes == both[0].bytes);
    }
}

}  // namespace
}  // namespace velmor::ui
