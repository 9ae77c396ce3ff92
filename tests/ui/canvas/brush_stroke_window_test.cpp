// Brush, Eraser and Mixer Brush strokes painted with the mouse and the pen on
// the real main window, read back from the layer's pixels: one stroke is one
// layer of paint capped at its opacity, flow builds up pass by pass, locked
// transparency and layers without alpha keep their alpha, paint modes
// composite as their kernel does, deep layers take the same paint, and the
// stroke shaping (Shift axis, stabilizer, Shift-click line) holds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/paint_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/qt_print.h"
#include "support/tablet_events.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
// Layers are squares of this side, so valid pixel coordinates run from 0 to 39. The strokes below
// keep to that range, and pixel_at() does no bounds check of its own.
constexpr int kSide = 40;

// One layer of the format filled with the colour.
Document filled_document(PixelFormat format, Pixel fill) {
    Document document(kSide, kSide, format);
    PixelBuffer pixels(kSide, kSide, format);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Eight-bit layers take the bytes as they are, and only channel_count of them, so an
            // RGB layer drops the fill's fourth value.
            if (format.depth == BitDepth::u8) {
                std::copy_n(fill.begin(), format.channel_count, p);
            } else {
                // Deeper formats go through store_pixel() with the same numbers as floats. The
                // scale stays 0 to 255 whatever the depth, which is why the deep-layer test can
                // compare against 255.0 and 127.5.
                store_pixel(format, p,
                            {static_cast<float>(fill[0]), static_cast<float>(fill[1]), static_cast<float>(fill[2]),
                             static_cast<float>(fill[3])});
            }
        }
    }
    document.add_pixel_layer("Paint", pixels);
    // Strokes must land on the same layer that paint_layer() reads back, which is the last one, so
    // it is made the active layer here.
    document.set_active_layer(document.layers().back().id());
    return document;
}

Document transparent_document() { return filled_document(PixelFormat::rgba8(), {0, 0, 0, 0}); }

// The const view picks the const overload of layers(), so a check reads the layer without ever
// holding a mutable reference to it.
const Layer& paint_layer(DocumentSession& session) { return std::as_const(session.document).layers().back(); }

// Reads raw bytes, so it fits 8-bit layers only; the deep-layer test uses load_pixel() instead. A
// three-channel pixel is reported with alpha 255, which lets layers without alpha share the same
// expected values.
Pixel pixel_at(DocumentSession& session, int x, int y) {
    const PixelBuffer& pixels = paint_layer(session).pixels();
    const std::uint8_t* p = pixels.pixel(x, y);
    if (pixels.format().channel_count == 3) {
        return {p[0], p[1], p[2], 255};
    }
    return {p[0], p[1], p[2], p[3]};
}

// Each test opens one document per case in the same window. open() points session_ at the newest
// one, and pixel_at(*session_, ...) and highest_alpha() then read that document, so open() has to
// come before any drag or check.
class BrushStrokeWindow : public ::testing::Test {
protected:
    // Puts a known brush on a new canvas: full opacity, full flow, red primary and blue secondary.
    // Opacity and flow are written back to 100 here, so a case that needs other values must set
    // them after this call. The document is moved in, so the caller's copy is spent.
    CanvasWidget& open(Document document, CanvasTool tool, int size, int softness) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        // Four widget pixels per document pixel. The fixed offset in at() depends on this value,
        // and so does the screen-pixel leash in the stabilizer test.
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(softness);
        canvas.set_brush_opacity(100);
        canvas.set_brush_flow(100);
        canvas.set_primary_color(QColor(255, 0, 0));
        canvas.set_secondary_color(QColor(0, 0, 255));
        return canvas;
    }

    // The widget point at the centre of document pixel (x, y).
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, int x, int y) {
        // widget_position() gives the corner of the pixel. At zoom 4 the pixel covers 4 by 4
        // widget pixels, so adding 2 each way lands in its middle, and rounding cannot tip the
        // event into a neighbour.
        return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2);
    }

    // A drag through the pixels, each move handled before the next.
    void drag(CanvasWidget& canvas, const std::vector<QPoint>& pixels,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The path must hold at least one point, since front() and back() are read
        // unconditionally. With a single point this is a press and a release on the same spot.
        QTest::mousePress(&canvas, Qt::LeftButton, modifiers, at(canvas, pixels.front().x(), pixels.front().y()));
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            // The event is built by hand because QTest::mouseMove() takes neither modifiers nor
            // held buttons. A move changes no button, so the first button argument is NoButton,
            // while the left button goes in the held set to keep the drag alive.
            QMouseEvent move(QEvent::MouseMove, QPointF(at(canvas, pixels[i].x(), pixels[i].y())),
                             canvas.mapToGlobal(QPointF(at(canvas, pixels[i].x(), pixels[i].y()))), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            // sendEvent() delivers the move at once, and processEvents() then runs whatever it
            // queued, so successive moves are not merged into one.
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
        // The release repeats the last point and so adds no new segment to the path.
        QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, at(canvas, pixels.back().x(), pixels.back().y()));
        QCoreApplication::processEvents();
    }

    // Scans the whole layer, so a single pixel anywhere above the cap shows up. An untouched
    // transparent layer gives 0.
    [[nodiscard]] int highest_alpha() {
        int highest = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                highest = std::max<int>(highest, pixel_at(*session_, x, y)[3]);
            }
        }
        return highest;
    }

    test::WindowHarness harness_;
    // Borrowed from the harness, and null until the first open().
    DocumentSession* session_ = nullptr;
};

TEST_F(BrushStrokeWindow, OneStrokeNeverPassesItsOpacityAndUndoesAsOneStep) {
    const struct {
        const char* name;
        int softness;
        int size;
    } cases[] = {
        {"hard swept segments", 0, 9},
        {"soft spaced dabs", 40, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, c.size, c.softness);
        canvas.set_brush_opacity(50);
        // A copy of the buffer, not a reference, because the stroke is about to change the layer
        // and the bytes are compared again after the undo.
        const PixelBuffer before = paint_layer(*session_).pixels();
        // Counted after the document is set up, so only the difference made by the stroke matters
        // and not how many states existed before.
        const std::size_t steps = session_->history.undo_states.size();
        // A zig-zag that crosses itself and doubles back over its own path.
        drag(canvas, {{5, 5}, {30, 30}, {30, 5}, {5, 30}, {20, 18}, {5, 5}});
        // Half of 255 is 127.5, which rounds to 128. The first diagonal runs through (17, 17) and
        // the second crosses it there, so paint that piled up within the stroke would push the
        // alpha past 128.
        EXPECT_EQ(pixel_at(*session_, 17, 17), (Pixel{255, 0, 0, 128}));
        EXPECT_EQ(highest_alpha(), 128);
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        harness_.window().undo();
        // Undo has to restore every byte of the layer, including the colour bytes under
        // transparent pixels, not just the visible result.
        EXPECT_EQ(paint_layer(*session_).pixels().const_bytes(), before.const_bytes());
    }
}

// The expected alphas follow from covering half the remainder each time: 0.5 of 255 gives 128,
// 0.75 gives 191.25 and so 191, and 0.875 gives 223.125 and so 223. Opacity stays at 100, so only
// flow limits the result.
TEST_F(BrushStrokeWindow, FlowBuildsUpPassByPass) {
    // A one-pixel brush at half flow: each pass over the row adds half of what is left.
    const struct {
        int passes;
        std::uint8_t alpha;
    } cases[] = {{1, 128}, {2, 191}, {3, 223}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passes);
        CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, 1, 0);
        canvas.set_brush_flow(50);
        std::vector<QPoint> path{{5, 10}};
        // Passes alternate direction, the first going right to x 15 and the second back to x 5.
        // Pixel (10, 10) lies inside the row and not at a turning point, so it is crossed exactly
        // once per pass.
        for (int pass = 0; pass < c.passes; ++pass) {
            path.push_back(pass % 2 == 0 ? QPoint(15, 10) : QPoint(5, 10));
        }
        drag(canvas, path);
        EXPECT_EQ(pixel_at(*session_, 10, 10), (Pixel{255, 0, 0, c.alpha}));
        // The row below must stay empty: a hard brush of size 1 may not spill into its neighbours.
        EXPECT_EQ(pixel_at(*session_, 10, 11)[3], 0);
    }
}

TEST_F(BrushStrokeWindow, LockedTransparencyAndLayersWithoutAlphaKeepTheirAlpha) {
    const struct {
        const char* name;
        CanvasTool tool;
        PixelFormat format;
        bool lock;
        Pixel left;   // the half-transparent side after the stroke
        Pixel right;  // the opaque grey side
    } cases[] = {
        {"brush, locked", CanvasTool::Brush, PixelFormat::rgba8(), true, {10, 20, 30, 0}, {255, 0, 0, 255}},
        {"brush, unlocked", CanvasTool::Brush, PixelFormat::rgba8(), false, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"eraser, locked: the secondary colour", CanvasTool::Eraser, PixelFormat::rgba8(), true, {10, 20, 30, 0},
         {0, 0, 255, 255}},
        {"eraser, unlocked", CanvasTool::Eraser, PixelFormat::rgba8(), false, {10, 20, 30, 0}, {128, 128, 128, 0}},
        {"eraser, locked, without alpha: the secondary colour", CanvasTool::Eraser, PixelFormat::rgb8(), true,
         {0, 0, 255, 255}, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = filled_document(c.format, {128, 128, 128, 255});
        // This reference is for preparing the layer only; the document is moved into open()
        // further down, and results are then read through the session.
        PixelBuffer& pixels = document.layers().back().pixels();
        // The left half gets alpha 0 but keeps a distinct hidden colour, 10, 20, 30, so the locked
        // cases can tell whether the stroke touched colour bytes that cannot be seen. An RGB layer
        // has no alpha to clear and stays grey all over.
        if (c.format.channel_count == 4) {
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide / 2; ++x) {
                    std::uint8_t* p = pixels.pixel(x, y);
                    p[0] = 10;
                    p[1] = 20;
                    p[2] = 30;
                    p[3] = 0;
                }
            }
        }
        set_layer_locks_transparent_pixels(document.layers().back(), c.lock);
        CanvasWidget& canvas = open(std::move(document), c.tool, 7, 0);
        // One stroke crosses both halves, which meet at x 20, so the samples at x 10 and x 30 come
        // from the same paint under the same lock.
        drag(canvas, {{5, 20}, {35, 20}});
        const Pixel left = pixel_at(*session_, 10, 20);
        const Pixel right = pixel_at(*session_, 30, 20);
        if (c.format.channel_count == 3) {
            EXPECT_EQ(paint_layer(*session_).pixels().format(), c.format) << "no alpha was added";
            EXPECT_EQ(left, c.left);
        } else {
            EXPECT_EQ(left[3], c.left[3]);
            // Alpha is compared in every case, but colour only where it means something: where the
            // pixel is still visible, or where the lock demands that it stay as it was. After an
            // unlocked erase the colour under alpha 0 is left open.
            if (c.left[3] != 0 || c.lock) {
                EXPECT_EQ(left, c.left);
            }
        }
        EXPECT_EQ(right[3], c.right[3]);
        if (c.right[3] != 0) {
            EXPECT_EQ(right, c.right);
        }
    }
}

// Expected values come from composite_paint_rgba8() itself, so this checks that a canvas stroke
// hands the kernel the right inputs. It does not check the blend formulas.
TEST_F(BrushStrokeWindow, PaintModesCompositeAsTheirKernel) {
    const struct {
        const char* name;
        PaintMode mode;
    } cases[] = {
        {"normal", {PaintModeKind::blend, BlendMode::normal}},
        {"multiply", {PaintModeKind::blend, BlendMode::multiply}},
        {"screen", {PaintModeKind::blend, BlendMode::screen}},
        {"difference", {PaintModeKind::blend, BlendMode::difference}},
        {"behind", {PaintModeKind::behind, BlendMode::normal}},
        {"clear", {PaintModeKind::clear, BlendMode::normal}},
    };
    // Half the layer a translucent green, half transparent.
    const Pixel translucent{40, 160, 90, 128};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = filled_document(PixelFormat::rgba8(), translucent);
        PixelBuffer& pixels = document.layers().back().pixels();
        for (int y = 0; y < kSide; ++y) {
            for (int x = kSide / 2; x < kSide; ++x) {
                std::fill_n(pixels.pixel(x, y), 4, std::uint8_t{0});
            }
        }
        CanvasWidget& canvas = open(std::move(document), CanvasTool::Brush, 7, 0);
        canvas.set_brush_paint_mode(c.mode);
        drag(canvas, {{5, 20}, {35, 20}});
        // One sample lies over the translucent green and one over the emptied half, since modes
        // can differ in how they treat existing alpha. Both sit on row 20, the middle of the
        // stroke, where a hard brush gives the full coverage of 1.0 passed to the kernel.
        for (const auto& [x, under] : {std::pair{10, translucent}, std::pair{30, Pixel{0, 0, 0, 0}}}) {
            const Pixel expected = composite_paint_rgba8(under, {255, 0, 0}, 1.0f, c.mode, x, 20, true, false);
            EXPECT_EQ(pixel_at(*session_, x, 20), expected) << "x " << x;
        }
        // Row 30 is well outside a stroke of size 7 along row 20, so no mode may change it.
        EXPECT_EQ(pixel_at(*session_, 10, 30), translucent);
    }
}

TEST_F(BrushStrokeWindow, DeepLayersTakeTheSamePaint) {
    const struct {
        const char* name;
        PixelFormat format;
    } cases[] = {
        {"16 bits", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}},
        {"32 bits", PixelFormat{ColorMode::rgb, BitDepth::f32, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(filled_document(c.format, {0, 0, 0, 0}), CanvasTool::Brush, 9, 0);
        canvas.set_brush_opacity(50);
        // The path doubles back from x 35 to x 20, so the sampled centre is covered twice and the
        // opacity cap is tested here as well.
        drag(canvas, {{5, 20}, {35, 20}, {20, 20}});
        const PixelBuffer& pixels = paint_layer(*session_).pixels();
        // The bytes are decoded with c.format below, so the test must stop here if the stroke
        // changed the layer's format.
        ASSERT_EQ(pixels.format(), c.format);
        const std::array<float, 4> centre = load_pixel(c.format, pixels.pixel(20, 20));
        EXPECT_NEAR(centre[0], 255.0f, 0.5f);
        EXPECT_NEAR(centre[1], 0.0f, 0.5f);
        // Half opacity is 127.5 at these depths, where an 8-bit layer would hold 128. The
        // tolerance of 0.6 accepts either value.
        EXPECT_NEAR(centre[3], 127.5f, 0.6f);
        EXPECT_EQ(load_pixel(c.format, pixels.pixel(20, 30))[3], 0.0f);
    }
}

TEST_F(BrushStrokeWindow, TheMixerBrushPicksUpTheLayersColour) {
    CanvasWidget& canvas = open(filled_document(PixelFormat::rgba8(), {0, 0, 255, 255}), CanvasTool::MixerBrush, 9, 0);
    canvas.set_mixer_settings(50, 50, 50, 100, false);
    const std::size_t steps = session_->history.undo_states.size();
    drag(canvas, {{5, 20}, {35, 20}});
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    // The label is compared as literal text, so rewording the history entry means changing it here
    // too.
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Mixer Brush stroke"));
    // Along the stroke the paint is red mixed with the blue it picked up.
    const Pixel middle = pixel_at(*session_, 25, 20);
    // Only the presence of both red and blue is required, not an exact blend, so tuning the mixing
    // does not break the test.
    EXPECT_GT(middle[0], 0);
    EXPECT_GT(middle[2], 0);
    EXPECT_NE(middle, (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(*session_, 25, 30), (Pixel{0, 0, 255, 255}));
}

TEST_F(BrushStrokeWindow, ShiftLocksTheAxisOfTheFirstMove) {
    const struct {
        const char* name;
        QPoint first;
        QPoint painted;    // on the locked axis
        QPoint unpainted;  // where the pointer went
    } cases[] = {
        {"horizontal", {15, 12}, {28, 10}, {28, 25}},
        {"vertical", {12, 15}, {10, 28}, {25, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, 3, 0);
        // The first move picks the axis by its larger part: (15, 12) is 5 across and 2 down from
        // (10, 10), so row 10 is locked, while (12, 15) locks column 10. Both cases then send the
        // pointer to (28, 25) and (25, 28), far off either axis, before ending on the painted
        // point.
        drag(canvas, {{10, 10}, c.first, {28, 25}, {25, 28}, c.painted}, Qt::ShiftModifier);
        EXPECT_GT(pixel_at(*session_, c.painted.x(), c.painted.y())[3], 0);
        EXPECT_EQ(pixel_at(*session_, c.unpainted.x(), c.unpainted.y())[3], 0);
    }
}

TEST_F(BrushStrokeWindow, TheStabilizerTrailsThePointerByItsLeash) {
    const struct {
        const char* name;
        bool zoom_adjust;
        bool catch_up_end;
        double leash;
        bool reaches_end;
    } cases[] = {
        {"leash in screen pixels, no catch-up at the end", false, false, 5.0, false},
        {"catch-up at the end reaches the pointer", false, true, 5.0, true},
        {"leash in document pixels", true, false, 20.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, 3, 0);
        canvas.set_brush_smoothing(20, false, false, c.catch_up_end, c.zoom_adjust);
        // The smoothing value 20 is in screen pixels unless zoom_adjust is set, and at zoom 4 that
        // makes 20 / 4 = 5 document pixels. With zoom_adjust it stays 20 document pixels.
        EXPECT_DOUBLE_EQ(canvas.stroke_stabilizer_leash_radius(), c.leash);
        drag(canvas, {{2, 20}, {10, 20}, {20, 20}, {36, 20}});
        // The pointer stops at x 36. With a leash of 5 the brush stops near x 31, and its size of
        // 3 does not reach x 35, so only the catch-up paints there.
        EXPECT_EQ(pixel_at(*session_, 35, 20)[3] > 0, c.reaches_end);
        // A short leash must still have carried paint past x 28. With a leash of 20 the brush ends
        // near x 16, so x 14 is painted and x 18 is not.
        if (c.leash < 10.0) {
            EXPECT_GT(pixel_at(*session_, 28, 20)[3], 0);
        } else {
            EXPECT_GT(pixel_at(*session_, 14, 20)[3], 0);
            EXPECT_EQ(pixel_at(*session_, 18, 20)[3], 0);
        }
    }
}

TEST_F(BrushStrokeWindow, TheShiftClickLineShowsOnlyWhenTheClickWouldConnect) {
    CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, 5, 0);
    const auto hover = [&](QPoint pixel, Qt::KeyboardModifiers modifiers) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at(canvas, pixel.x(), pixel.y())),
                         canvas.mapToGlobal(QPointF(at(canvas, pixel.x(), pixel.y()))), Qt::NoButton, Qt::NoButton,
                         modifiers);
        QCoreApplication::sendEvent(&canvas, &move);
    };
    // Shift alone is not enough: without an earlier stroke there is no point to connect from.
    hover({20, 20}, Qt::ShiftModifier);
    EXPECT_FALSE(canvas.stroke_connect_preview_line().has_value()) << "no stroke yet";
    // This click paints a dab at (5, 5) and leaves the anchor that the cases below connect to.
    // They only hover, with no button held, so the anchor stays the same for all of them.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 5, 5));
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool shown;
    } cases[] = {
        {"shift", Qt::ShiftModifier, true},
        {"no modifier", Qt::NoModifier, false},
        {"shift and control", Qt::ShiftModifier | Qt::ControlModifier, false},
        {"shift and alt without a partner tool", Qt::ShiftModifier | Qt::AltModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hover({30, 5}, c.modifiers);
        const std::optional<QLineF> line = canvas.stroke_connect_preview_line();
        ASSERT_EQ(line.has_value(), c.shown);
        if (line) {
            ASSERT_TRUE(canvas.stroke_connect_anchor().has_value());
            const QPointF start = canvas.widget_position_for_stroke_point(*canvas.stroke_connect_anchor());
            // The line starts at the middle of the widget pixel that holds the anchor: a start at
            // 37.25, for example, gives 37.5.
            EXPECT_NEAR(line->p1().x(), std::floor(start.x()) + 0.5, 1e-9);
            EXPECT_NEAR(line->p1().y(), std::floor(start.y()) + 0.5, 1e-9);
            EXPECT_FALSE(canvas.stroke_connect_preview_rect().isEmpty());
        }
    }
    // The click paints that line and a dab at its end.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ShiftModifier, at(canvas, 30, 5));
    // Samples the first dab at x 5, two points between the clicks, and the end at x 30, so a gap
    // in the line or a missing final dab would show.
    for (const int x : {5, 12, 20, 30}) {
        EXPECT_EQ(pixel_at(*session_, x, 5), (Pixel{255, 0, 0, 255})) << "x " << x;
    }
}

TEST_F(BrushStrokeWindow, PenStrokesFollowPressureTiltAndTheEraserEnd) {
    using test::PenReading;
    using test::TabletPen;
    // Tilt squeezes a round tip into an ellipse across the tilt direction.
    {
        CanvasWidget& canvas = open(transparent_document(), CanvasTool::Brush, 20, 0);
        // The current settings are read, changed in two fields and written back, so the other pen
        // options keep their values.
        CanvasWidget::PenSettings settings = canvas.pen_settings();
        settings.tilt_shape = true;
        // Pressure is taken out of the brush size so that tilt alone decides the shape of the dab.
        settings.pressure_size = false;
        canvas.set_pen_settings(settings);
        const TabletPen pen;
        const PenReading tilted{1.0, 0.0f, 60.0f};
        pen.press(canvas, QPointF(at(canvas, 20, 20)), tilted);
        pen.release(canvas, QPointF(at(canvas, 20, 20)), tilted);
        int across = 0;
        int along = 0;
        // Counts the painted pixels along the row and the column through the dab's centre; each
        // comparison adds 0 or 1.
        for (int i = 0; i < kSide; ++i) {
            across += pixel_at(*session_, i, 20)[3] > 0;
            along += pixel_at(*session_, 20, i)[3] > 0;
        }
        // The longer axis must stay close to the full size of 20 while the other shrinks by more
        // than 4. Taking the maximum and the absolute difference leaves open which of the two is
        // the narrow one.
        EXPECT_GE(std::max(across, along), 18);
        EXPECT_GT(std::abs(across - along), 4);
    }
    // A pressure ramp narrows the stroke; the eraser end then erases.
    CanvasWidget& canvas = open(filled_document(PixelFormat::rgba8(), {128, 128, 128, 255}), CanvasTool::Brush, 16, 0);
    const TabletPen pen;
    pen.press(canvas, QPointF(at(canvas, 4, 12)), PenReading{1.0});
    for (int x = 6; x <= 36; x += 2) {
        // Pressure falls evenly along the row: about 0.89 at x 8, 0.28 at x 30 and 0.11 at x 36.
        pen.move(canvas, QPointF(at(canvas, x, 12)), PenReading{1.0 - (x - 4) / 36.0});
        QCoreApplication::processEvents();
    }
    pen.release(canvas, QPointF(at(canvas, 36, 12)), PenReading{0.1});
    const auto painted_height = [&](int x) {
        int height = 0;
        for (int y = 0; y < kSide; ++y) {
            // Only pure opaque red counts, so partly covered edge pixels do not add to the height.
            height += pixel_at(*session_, x, y) == Pixel{255, 0, 0, 255};
        }
        return height;
    };
    EXPECT_GT(painted_height(8), painted_height(30) + 4);
    // The selected tool is still the Brush; only the pen's pointer type asks for erasing.
    const TabletPen eraser(QPointingDevice::PointerType::Eraser);
    eraser.press(canvas, QPointF(at(canvas, 20, 30)), PenReading{1.0});
    eraser.release(canvas, QPointF(at(canvas, 20, 30)), PenReading{1.0});
    // Row 30 lies below the stroke, whose size of 16 around row 12 ends near row 20. The pixel was
    // therefore opaque grey, and alpha 0 can only come from the eraser end.
    EXPECT_EQ(pixel_at(*session_, 20, 30)[3], 0);
}

// The pen's copy of the canvas cursor is the application's override cursor:
// it must not outlive the window that pushed it.
TEST(BrushStrokeWindowCursor, AClosedWindowLeavesNoPenCursorBehind) {
    {
        // The harness lives in an inner block so that its window is destroyed at the closing
        // brace, before the last check runs.
        test::WindowHarness harness;
        CanvasWidget& canvas = *harness.add_document(transparent_document()).canvas;
        canvas.set_tool(CanvasTool::Brush);
        const test::TabletPen pen;
        pen.press(canvas, QPointF(canvas.widget_position(QPoint(20, 20))), test::PenReading{1.0});
        pen.release(canvas, QPointF(canvas.widget_position(QPoint(20, 20))), test::PenReading{1.0});
        // Proves that the pen did push an override cursor. Without this the final check would also
        // pass if none had ever been set.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    // overrideCursor() returns null only when the application's cursor stack is empty, so one push
    // left without its matching restore fails here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace velmor::ui
