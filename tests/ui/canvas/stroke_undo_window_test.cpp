// Undo and redo of brush strokes on the real main window, byte for byte: a
// stroke on a layer that covers the canvas writes the layer in place (its
// storage is not copied) while its undo step keeps only the pre-stroke tiles
// the stroke wrote, for every brush kind and at 8, 16 and 32 bits.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// With 64-pixel tiles this size gives 4 columns and 3 rows, the last of each only partly filled,
// so strokes also meet tiles cut off by the layer edge.
constexpr int kWidth = 220;
constexpr int kHeight = 160;

// Opaque stripes and a gradient, so that every brush kind changes something.
PixelBuffer patterned_pixels(PixelFormat format, int width, int height) {
    PixelBuffer pixels(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stripes are 7 pixels wide and 5 high: x 0, y 0 gives 0 and the value 40, x 7, y 0
            // gives 1 and the value 210.
            const float stripe = ((x / 7 + y / 5) % 2 == 0) ? 40.0f : 210.0f;
            const float ramp = static_cast<float>((x * 255) / width);
            store_pixel(format, pixels.pixel(x, y), {stripe, ramp, 255.0f - stripe * 0.5f, 255.0f});
        }
    }
    return pixels;
}

struct Brush {
    const char* name;
    CanvasTool tool;
    int size;
    int softness;
};

// AGrowingLayerStillUndoesExactly picks entries 0, 7 and 9 (hard brush, blur, smudge) by index, so
// reordering this table changes what that test covers.
constexpr Brush kBrushes[] = {
    {"hard brush", CanvasTool::Brush, 30, 0},     {"soft brush", CanvasTool::Brush, 60, 80},
    {"eraser", CanvasTool::Eraser, 25, 40},       {"mixer brush", CanvasTool::MixerBrush, 30, 50},
    {"dodge", CanvasTool::Dodge, 40, 50},         {"burn", CanvasTool::Burn, 40, 50},
    {"sponge", CanvasTool::Sponge, 40, 50},       {"blur", CanvasTool::Blur, 40, 30},
    {"sharpen", CanvasTool::Sharpen, 30, 30},     {"smudge", CanvasTool::Smudge, 30, 40},
};

class StrokeUndoWindow : public ::testing::Test {
protected:
    // Must run before layer(), bytes() or storage(), which all read through the session_ pointer
    // set here. Every setting is applied whatever the tool, so a case does not depend on values
    // left by an earlier one.
    CanvasWidget& open(Document document, const Brush& brush) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.set_tool(brush.tool);
        canvas.set_brush_size(brush.size);
        canvas.set_brush_softness(brush.softness);
        canvas.set_brush_opacity(100);
        canvas.set_brush_flow(100);
        canvas.set_local_adjustment_strength(100);
        canvas.set_smudge_strength(80);
        canvas.set_primary_color(QColor(200, 30, 90));
        return canvas;
    }

    // At zoom 2 a document pixel covers 2 by 2 widget pixels; the extra (1, 1) aims inside that
    // square instead of at its corner, where rounding could pick a neighbour.
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, QPoint pixel) {
        return canvas.widget_position(pixel) + QPoint(1, 1);
    }

    static void move(CanvasWidget& canvas, QPoint pixel) {
        const QPointF p(at(canvas, pixel));
        // A move has no button of its own, but the left button is listed as held, which is what
        // makes this a drag and not a hover.
        QMouseEvent event(QEvent::MouseMove, p, canvas.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        QCoreApplication::processEvents();
    }

    // A zigzag across most of the canvas, crossing many 64-pixel tiles.
    [[nodiscard]] static std::vector<QPoint> path() {
        return {{20, 20}, {60, 120}, {100, 30}, {140, 130}, {190, 40}, {200, 140}};
    }

    [[nodiscard]] Layer& layer() { return session_->document.layers().back(); }
    // Going through std::as_const selects the const accessors, so looking at the layer does not
    // ask for writable pixels and cannot disturb the storage comparison.
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }
    // The address serves only for comparison: an equal pointer before and after the stroke shows
    // that the layer kept its buffer.
    [[nodiscard]] const void* storage() { return std::as_const(layer()).pixels().data().data(); }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

Document covering_document(PixelFormat format) {
    Document document(kWidth, kHeight, format);
    document.add_pixel_layer("Paint", patterned_pixels(format, kWidth, kHeight));
    document.set_active_layer(document.layers().back().id());
    return document;
}

TEST_F(StrokeUndoWindow, EveryBrushWritesInPlaceAndUndoRestoresTheBytes) {
    const struct {
        const char* name;
        PixelFormat format;
    } depths[] = {{"8-bit", PixelFormat::rgba8()}, {"16-bit", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}},
                  {"32-bit", PixelFormat{ColorMode::rgb, BitDepth::f32, 4}}};
    for (const auto& depth : depths) {
        for (const Brush& brush : kBrushes) {
            SCOPED_TRACE(std::string(depth.name) + " " + brush.name);
            CanvasWidget& canvas = open(covering_document(depth.format), brush);
            const std::vector<std::uint8_t> before = bytes();
            const void* storage_before = storage();
            // Taken before the press, since the stroke's undo step already exists while the button
            // is still down.
            const std::size_t steps = session_->history.undo_states.size();
            const std::vector<QPoint> points = path();
            QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.front()));
            // Stops one short of the end, so points 1 to 4 are sent here and the last point waits
            // until after the midway check, with the stroke still open.
            for (std::size_t i = 1; i + 1 < points.size(); ++i) {
                move(canvas, points[i]);
            }
            // Midway through the stroke the undo step already gives back the
            // pre-stroke layer.
            ASSERT_EQ(session_->history.undo_states.size(), steps + 1);
            // The newest step holds only tiles, so it is combined with the current, half-painted
            // document to give back the full earlier layer.
            const Document midway =
                session_->history.materialize(session_->document, true, session_->history.undo_states.size() - 1);
            ASSERT_FALSE(midway.layers().empty());
            EXPECT_EQ(midway.layers().back().pixels().const_bytes(), before);
            move(canvas, points.back());
            QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.back()));
            QCoreApplication::processEvents();

            const std::vector<std::uint8_t> after = bytes();
            // Without a real change the undo comparisons below would pass even if undo did
            // nothing.
            ASSERT_NE(after, before);
            EXPECT_EQ(storage(), storage_before) << "the stroke copied the layer";
            // Releasing the button must not add a second step: the whole stroke is undone at once.
            ASSERT_EQ(session_->history.undo_states.size(), steps + 1);
            EXPECT_TRUE(session_->history.undo_states.back().stroke_patch.has_value());

            harness_.window().undo();
            EXPECT_EQ(bytes(), before);
            harness_.window().redo();
            EXPECT_EQ(bytes(), after);
            // A second undo shows that redo left behind a step that can restore the old bytes
            // again.
            harness_.window().undo();
            EXPECT_EQ(bytes(), before);
        }
    }
}

// A layer smaller than the canvas may grow under the stroke: its undo step
// keeps the whole layer as before, and undo still restores it.
TEST_F(StrokeUndoWindow, AGrowingLayerStillUndoesExactly) {
    for (const Brush& brush : {kBrushes[0], kBrushes[7], kBrushes[9]}) {
        SCOPED_TRACE(brush.name);
        Document document = covering_document(PixelFormat::rgba8());
        // Taking the covering layer's id plus one keeps the two layers' ids distinct.
        Layer small(document.layers().back().id() + 1, "Small", patterned_pixels(PixelFormat::rgba8(), 90, 70));
        small.set_bounds(Rect{30, 20, 90, 70});
        document.add_layer(std::move(small));
        document.set_active_layer(document.layers().back().id());
        CanvasWidget& canvas = open(std::move(document), brush);
        const std::vector<std::uint8_t> before = bytes();
        const Rect bounds_before = layer().bounds();
        // The small layer spans x 30 to 119 and y 20 to 89. The stroke starts outside it at (10,
        // 10), crosses it at (80, 60) and ends outside at (150, 120).
        const std::vector<QPoint> points{{10, 10}, {80, 60}, {150, 120}};
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.front()));
        move(canvas, points[1]);
        move(canvas, points[2]);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.back()));
        QCoreApplication::processEvents();
        ASSERT_NE(bytes(), before);
        harness_.window().undo();
        // Bounds are compared as well as bytes, because a layer that grew has to return to its old
        // position and size too.
        EXPECT_EQ(layer().bounds(), bounds_before);
        EXPECT_EQ(bytes(), before);
    }
}

}  // namespace
}  // namespace velmor::ui
