// Dodge, Burn, Sponge, Blur, Sharpen and Smudge strokes and the mask brush,
// painted with the mouse and the pen on the real main window and read back
// from the document: the toning curves, one undo step per stroke with the
// tool's label, layer masks and alpha channels painted by Brush and Eraser,
// and threaded bytes equal to single-threaded bytes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/edit/brush_dynamics.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/tablet_events.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/dodge_burn_tables.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Pixel = std::array<float, 4>;
// Columns 0 to 23 form the left half of a split document and 24 to 47 the right, so many tests
// read pixels 23 and 24 or stroke across that edge.
constexpr int kSide = 48;

// The fill is given on a 0 to 255 scale whatever the format: 128 in a 16-bit layer is stored as
// 128 × 257 = 32896. The single layer is also made active, so that strokes land on it.
Document filled_document(PixelFormat format, std::array<float, 4> fill, int side = kSide) {
    Document document(side, side, format);
    PixelBuffer pixels(side, side, format);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            store_pixel(format, pixels.pixel(x, y), fill);
        }
    }
    document.add_pixel_layer("Paint", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Left half `left`, right half `right`, opaque.
Document split_document(float left = 0, float right = 255) {
    // The whole layer starts in the right colour and columns 0 to 23 are then overwritten, which
    // leaves a hard vertical edge between columns 23 and 24.
    Document document = filled_document(PixelFormat::rgba8(), {right, right, right, 255});
    PixelBuffer& pixels = document.layers().back().pixels();
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide / 2; ++x) {
            store_pixel(pixels.format(), pixels.pixel(x, y), {left, left, left, 255});
        }
    }
    return document;
}

// Opens documents in a real main window and reads the results back from the session's document,
// not from the screen. Call open() before any other helper that reads pixels: session_ is null
// until then, and afterwards points to the document opened last, so a second open() in a test
// redirects layer(), pixel() and bytes().
class RetouchBrushWindow : public ::testing::Test {
protected:
    // Puts the canvas in a known state: zoom 4, which at() counts on, and full opacity, flow and
    // strength, so that expected values follow from the tool alone. Tests that need weaker
    // settings change them after this call.
    CanvasWidget& open(Document document, CanvasTool tool, int size, int softness = 0) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(softness);
        canvas.set_brush_opacity(100);
        canvas.set_brush_flow(100);
        canvas.set_local_adjustment_strength(100);
        return canvas;
    }

    // At zoom 4 a document pixel covers 4 × 4 widget pixels, so the offset of 2 aims at its middle
    // and rounding cannot slip to a neighbour. At zoom 1 the same offset amounts to two document
    // pixels.
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, int x, int y) {
        return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2);
    }

    // Paints one stroke: a press at the first point, a move to each later point, and a release at
    // the last. The list must not be empty; with a single point no move is sent.
    void drag(CanvasWidget& canvas, const std::vector<QPoint>& pixels,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(&canvas, Qt::LeftButton, modifiers, at(canvas, pixels.front().x(), pixels.front().y()));
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const QPointF p(at(canvas, pixels[i].x(), pixels[i].y()));
            // A move event has no button that changed, hence NoButton, while the left button is
            // reported as held. Building the event by hand also lets it carry the modifiers, and
            // sendEvent delivers it before returning.
            QMouseEvent move(QEvent::MouseMove, p, canvas.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, at(canvas, pixels.back().x(), pixels.back().y()));
        QCoreApplication::processEvents();
    }

    // The test documents hold one pixel layer, so the last layer is the painted one.
    [[nodiscard]] Layer& layer() { return session_->document.layers().back(); }
    // Takes document coordinates and subtracts the layer's origin, so the result stays right if
    // the layer's bounds do not start at 0, 0. The point must lie inside those bounds. Channels
    // come back on the 0 to 255 scale for each depth used here.
    [[nodiscard]] Pixel pixel(int x, int y) {
        const PixelBuffer& pixels = std::as_const(layer()).pixels();
        const Rect b = layer().bounds();
        return load_pixel(pixels.format(), pixels.pixel(x - b.x, y - b.y));
    }
    // Returns a copy, so a snapshot taken before a stroke is unaffected by the stroke and its
    // undo.
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

// Each case paints a flat gray, checks one exact value, and then undoes once. Equal bytes after
// that single undo show that the whole drag was one step. The Alt case expects the same 74 as Burn
// on midtones, and Burn's label, although the tool stays Dodge.
TEST_F(RetouchBrushWindow, ToningFollowsItsCurvesAndUndoesAsOneStep) {
    using enum CanvasTool;
    const struct {
        const char* name;
        CanvasTool tool;
        LocalToneRange range;
        bool protect;
        Qt::KeyboardModifiers modifiers;
        float gray;
        float expected;
        const char* label;
    } cases[] = {
        {"dodge midtones", Dodge, LocalToneRange::Midtones, false, Qt::NoModifier, 128, 173, "Dodge"},
        {"burn midtones", Burn, LocalToneRange::Midtones, false, Qt::NoModifier, 128, 74, "Burn"},
        {"burn highlights", Burn, LocalToneRange::Highlights, false, Qt::NoModifier, 255, 147, "Burn"},
        {"dodge shadows", Dodge, LocalToneRange::Shadows, false, Qt::NoModifier, 0, 108, "Dodge"},
        {"dodge midtones protecting tones", Dodge, LocalToneRange::Midtones, true, Qt::NoModifier, 128, 163, "Dodge"},
        {"Alt turns Dodge into Burn", Dodge, LocalToneRange::Midtones, false, Qt::AltModifier, 128, 74, "Burn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hard brush of size 41 reaches about 20 pixels around its centre, so pixel 24, 24 gets
        // full coverage for the whole of the short drag.
        CanvasWidget& canvas = open(filled_document(PixelFormat::rgba8(), {c.gray, c.gray, c.gray, 255}), c.tool, 41);
        canvas.set_local_tone_range(c.range);
        canvas.set_local_protect_tones(c.protect);
        const std::vector<std::uint8_t> before = bytes();
        const std::size_t steps = session_->history.undo_states.size();
        // The pointer moves one pixel and comes back over the same place, yet the expected value
        // is that of a single application.
        drag(canvas, {{24, 24}, {25, 24}, {24, 24}}, c.modifiers);
        EXPECT_EQ(pixel(24, 24), (Pixel{c.expected, c.expected, c.expected, 255}));
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        EXPECT_EQ(session_->history.current_label, QString::fromUtf8(c.label));
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

// Computes the expected value from the tone table instead of listing it, because deep formats keep
// the fraction that 8 bits would round away.
TEST_F(RetouchBrushWindow, DeepLayersToneOnTheSameCurves) {
    const struct {
        const char* name;
        PixelFormat format;
    } cases[] = {{"16-bit", (PixelFormat{ColorMode::rgb, BitDepth::u16, 4})}, {"32-bit", (PixelFormat{ColorMode::rgb, BitDepth::f32, 4})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(filled_document(c.format, {128, 128, 128, 255}), CanvasTool::Dodge, 41);
        canvas.set_local_protect_tones(false);
        const std::vector<std::uint8_t> before = bytes();
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 24, 24));
        QCoreApplication::processEvents();
        // The 32-bit float layer holds linear light while the curves work on sRGB-encoded values.
        // So 128 is first encoded, to about 187.8, then toned there, and the result is decoded
        // back. The 16-bit layer is already encoded and is toned at 128 directly.
        const bool linear = c.format.depth == BitDepth::f32;
        const double encoded = linear ? 255.0 * srgb_encode(128.0 / 255.0) : 128.0;
        const double toned = encoded + dodge_burn::tone_change(dodge_burn::kDodgeMidtones, encoded / 255.0);
        const double expected = linear ? 255.0 * srgb_decode(toned / 255.0) : toned;
        const Pixel p = pixel(24, 24);
        for (int i = 0; i < 3; ++i) {
            // One 16-bit step is 1/257, about 0.004 on this scale, so the tolerance of 0.01 leaves
            // room for storage rounding but not for an 8-bit result.
            EXPECT_NEAR(p[static_cast<std::size_t>(i)], expected, 0.01);
        }
        EXPECT_EQ(p[3], 255.0f);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Dodge"));
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

TEST_F(RetouchBrushWindow, ToningLeavesTransparentPixelsAndASecondPassAlone) {
    Document document = filled_document(PixelFormat::rgba8(), {128, 128, 128, 255});
    // One fully transparent pixel lies on the stroke's centre line, where coverage is highest, so
    // it would be the first to show a change.
    store_pixel(PixelFormat::rgba8(), document.layers().back().pixels().pixel(20, 20), {128, 128, 128, 0});
    // The soft brush matters here: its edge has partial coverage, which would grow on the way back
    // if coverage were added up within a stroke. A repeated pass at full coverage would show less.
    CanvasWidget& canvas = open(std::move(document), CanvasTool::Burn, 15, 60);
    drag(canvas, {{10, 20}, {30, 20}});
    const std::vector<std::uint8_t> once = bytes();
    EXPECT_EQ(pixel(20, 20), (Pixel{128, 128, 128, 0}));
    // Row 14 is 6 pixels from the centre line, inside the radius of 7.5, so this confirms that the
    // stroke did darken pixels near its edge.
    EXPECT_LT(pixel(20, 14)[0], 128.0f);
    harness_.window().undo();
    // There and back in one stroke: the way back adds nothing.
    drag(canvas, {{10, 20}, {30, 20}, {10, 20}});
    EXPECT_EQ(bytes(), once);
}

TEST_F(RetouchBrushWindow, SpongeSaturatesAndDesaturates) {
    // The luminance weights 54, 183 and 19 add up to 256, and 65280 / 255 is also 256. In the
    // doubling case red goes from 140 to 122.73 + 2 × 17.27 = 157.27, stored as 157, and blue from
    // 100 to 122.73 − 2 × 22.73 = 77.27, stored as 77.
    const struct {
        const char* name;
        SpongeMode mode;
        bool vibrance;
        Pixel input;
        Pixel expected;
    } cases[] = {
        // L = (54·200 + 183·100 + 19·50) / 65280 · 255 = 117.38.
        {"desaturate to gray", SpongeMode::Desaturate, false, {200, 100, 50, 255}, {117, 117, 117, 255}},
        {"vibrance leaves a saturated pixel", SpongeMode::Saturate, true, {255, 0, 0, 255}, {255, 0, 0, 255}},
        // L = 122.73: each channel moves twice as far from it.
        {"saturate doubles the distance from gray", SpongeMode::Saturate, false, {140, 120, 100, 255},
         {157, 117, 77, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(filled_document(PixelFormat::rgba8(), c.input), CanvasTool::Sponge, 41);
        canvas.set_sponge_mode(c.mode);
        canvas.set_sponge_vibrance(c.vibrance);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 24, 24));
        EXPECT_EQ(pixel(24, 24), c.expected);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Sponge"));
    }
}

TEST_F(RetouchBrushWindow, BlurAndSharpenPlaceSpacedDabs) {
    // Size 40: a dab every 10 pixels; a click places one dab.
    CanvasWidget& canvas = open(split_document(), CanvasTool::Blur, 40);
    // The press places a dab at once, so nothing is carried over. The carry is the distance
    // travelled since the last dab; the move of 25 pixels below uses up 20 of it for two dabs.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 4, 24));
    EXPECT_EQ(canvas.blur_dab_carry(), 0.0);
    QTest::mouseMove(&canvas, at(canvas, 29, 24));
    EXPECT_DOUBLE_EQ(canvas.blur_dab_carry(), 5.0);  // dabs at 14 and 24, 5 pixels since
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 29, 24));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Blur brush"));
    // The edge softened: black picks up white, white picks up black.
    EXPECT_GT(pixel(23, 24)[0], 0.0f);
    // Several overlapping dabs blur the edge repeatedly, so these two checks test the direction of
    // the change and leave exact values to the single click below.
    EXPECT_LT(pixel(24, 24)[0], 255.0f);
    // Restores the hard edge, without which the exact values after the click would not hold.
    harness_.window().undo();

    // One click is one dab at full strength: the 3 × 3 binomial blur of the edge.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 24, 24));
    // The binomial kernel weights the three columns 4, 8 and 4 out of 16. For column 23 just its
    // right neighbour is white, giving 255 × 4 / 16 = 63.75. Column 24 and its right neighbour are
    // white, giving 255 × 12 / 16 = 191.25.
    EXPECT_EQ(pixel(23, 24), (Pixel{64, 64, 64, 255}));   // 4 of 16 white
    EXPECT_EQ(pixel(24, 24), (Pixel{191, 191, 191, 255}));  // 12 of 16 white
    // Column 10 is within the dab's radius of 20, but its neighbours are black too, so the blur
    // leaves it unchanged.
    EXPECT_EQ(pixel(10, 24), (Pixel{0, 0, 0, 255}));

    // Sharpen leaves flat colour alone and steepens the edge.
    CanvasWidget& flat = open(filled_document(PixelFormat::rgba8(), {90, 140, 200, 255}), CanvasTool::Sharpen, 30);
    // The snapshot now comes from the flat document, because the second open() moved session_ to
    // it.
    const std::vector<std::uint8_t> before = bytes();
    drag(flat, {{10, 10}, {30, 30}});
    EXPECT_EQ(bytes(), before);
    // The stroke gets its history label even though it changed no byte.
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Sharpen brush"));
}

TEST_F(RetouchBrushWindow, SmudgeDragsColourAlongTheStroke) {
    // With size 9 the dab at column 18 spans columns 14 to 22, so what it picks up is purely black
    // and the white half starts beyond it.
    CanvasWidget& canvas = open(split_document(), CanvasTool::Smudge, 9);
    canvas.set_smudge_strength(0);
    const std::vector<std::uint8_t> before = bytes();
    drag(canvas, {{18, 24}, {22, 24}, {26, 24}, {30, 24}});
    EXPECT_EQ(bytes(), before);

    canvas.set_smudge_strength(100);
    // Counted after the stroke of strength 0, so the check below holds whether or not that stroke
    // added a step.
    const std::size_t steps = session_->history.undo_states.size();
    drag(canvas, {{18, 24}, {22, 24}, {26, 24}, {30, 24}});
    // Strength 100 stamps the black picked up at the press along the stroke.
    EXPECT_EQ(pixel(30, 24), (Pixel{0, 0, 0, 255}));
    // The stroke ends at column 30 and reaches about 4 pixels further, so column 40 must still be
    // white.
    EXPECT_EQ(pixel(40, 24), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Smudge"));
    harness_.window().undo();
    EXPECT_EQ(bytes(), before);
}

// Sends tablet events in place of mouse events and checks that each tool changes the layer and
// that one undo brings back the exact bytes. The values themselves are not checked.
TEST_F(RetouchBrushWindow, PenStrokesToneSmudgeAndBlurToo) {
    using test::TabletPen;
    const TabletPen pen;
    for (const CanvasTool tool : {CanvasTool::Burn, CanvasTool::Smudge, CanvasTool::Blur}) {
        SCOPED_TRACE(static_cast<int>(tool));
        // Neither side is black or white, so Burn has room to darken both, while Smudge and Blur
        // need the edge at column 24 that the stroke crosses.
        CanvasWidget& canvas = open(split_document(60, 200), tool, 11);
        canvas.set_smudge_strength(80);
        const std::vector<std::uint8_t> before = bytes();
        pen.press(canvas, QPointF(at(canvas, 14, 30)));
        for (int x = 16; x <= 34; x += 2) {
            pen.move(canvas, QPointF(at(canvas, x, 30)));
        }
        pen.release(canvas, QPointF(at(canvas, 34, 30)));
        QCoreApplication::processEvents();
        EXPECT_NE(bytes(), before);
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

// ---- The mask brush.

Document masked_document(PixelFormat mask_format) {
    Document document = filled_document(PixelFormat::rgba8(), {50, 60, 70, 255});
    PixelBuffer mask(kSide, kSide, mask_format);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // A gray mask has one channel, so the first value alone counts. In a 16-bit mask 128
            // becomes 32896.
            store_pixel(mask_format, mask.pixel(x, y), {128, 0, 0, 0});
        }
    }
    // The mask's rectangle covers the whole document from 0, 0, so the tests can index the mask
    // with document coordinates directly.
    document.layers().back().set_mask(LayerMask{Rect{0, 0, kSide, kSide}, std::move(mask)});
    return document;
}

TEST_F(RetouchBrushWindow, BrushAndEraserPaintLayerMasks) {
    // The colour is reduced to a gray before it reaches the mask. Pure red gives 76, about 0.3 of
    // 255, which is not the Sponge weighting: 54 / 256 would give 54. The Eraser case ends at 0
    // although the primary colour is white.
    const struct {
        const char* name;
        CanvasTool tool;
        QColor primary;
        PixelFormat format;
        float expected;  // on the mask's own scale
    } cases[] = {
        {"white brush", CanvasTool::Brush, Qt::white, PixelFormat::gray8(), 255},
        {"pure red brush", CanvasTool::Brush, QColor(255, 0, 0), PixelFormat::gray8(), 76},
        {"eraser", CanvasTool::Eraser, Qt::white, PixelFormat::gray8(), 0},
        {"white on 16 bits", CanvasTool::Brush, Qt::white, (PixelFormat{ColorMode::gray, BitDepth::u16, 1}), 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(masked_document(c.format), c.tool, 9, 0);
        canvas.set_primary_color(c.primary);
        canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
        // Stops the test here if the mask is not the target, since the stroke would otherwise
        // paint the layer and the later failures would mislead.
        ASSERT_TRUE(canvas.editing_grayscale_target());
        const std::vector<std::uint8_t> content = bytes();
        const std::vector<std::uint8_t> mask_before = layer().mask()->pixels.const_bytes();
        const std::size_t steps = session_->history.undo_states.size();
        drag(canvas, {{10, 10}, {30, 10}, {30, 30}});
        const PixelBuffer& mask = layer().mask()->pixels;
        // The events are at columns 10 and 30, and a size 9 dab at either one does not reach
        // column 20, so this pixel shows that the space between events is filled.
        const std::uint8_t* p = mask.pixel(20, 10);
        // A float holds every 16-bit integer exactly, so both depths can share one variable and an
        // exact comparison.
        const float value = c.format.depth == BitDepth::u8 ? p[0] : *reinterpret_cast<const std::uint16_t*>(p);
        EXPECT_EQ(value, c.expected);
        const std::uint8_t* untouched = mask.pixel(5, 40);
        EXPECT_EQ(c.format.depth == BitDepth::u8 ? untouched[0] : *reinterpret_cast<const std::uint16_t*>(untouched),
                  c.format.depth == BitDepth::u8 ? 128 : 128 * 257);
        // Painting the mask must leave the layer's own pixels untouched.
        EXPECT_EQ(bytes(), content);
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        harness_.window().undo();
        EXPECT_EQ(layer().mask()->pixels.const_bytes(), mask_before);
    }
}

TEST_F(RetouchBrushWindow, BrushAndEraserPaintAlphaChannels) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "eraser" : "brush");
        Document document = filled_document(PixelFormat::rgba8(), {50, 60, 70, 255});
        PixelBuffer alpha(kSide, kSide, PixelFormat::gray8());
        alpha.clear(128);
        // The id is allocated before the document is moved into the session and still finds the
        // channel there. The local document must not be used after the move.
        const std::uint64_t id = document.allocate_channel_id();
        document.add_channel(DocumentChannel(id, "Alpha 1", DocumentChannelKind::alpha, alpha));
        CanvasWidget& canvas = open(std::move(document), erase ? CanvasTool::Eraser : CanvasTool::Brush, 7, 0);
        canvas.set_primary_color(Qt::white);
        canvas.set_document_channel_edit_target(id, MaskDisplayMode::MaskHidden);
        ASSERT_TRUE(canvas.editing_grayscale_target());
        drag(canvas, {{10, 20}, {40, 20}});
        const DocumentChannel& channel = *session_->document.find_channel(id);
        EXPECT_EQ(channel.pixels().pixel(25, 20)[0], erase ? 0 : 255);
        // Row 30 is ten rows from the stroke, well past the 3.5 pixel radius, and keeps the 128
        // the channel was cleared to.
        EXPECT_EQ(channel.pixels().pixel(25, 30)[0], 128);
    }
}

// The Eraser pulls a mask value of 128 towards 0, so the result is 128 × (1 − coverage). At full
// flow the coverage is 0.5 however often the line is repeated, which gives 64. At half flow a pass
// adds a quarter of what is left: 0.25, then 0.25 + 0.75 × 0.25 = 0.4375, then 0.578, which the
// opacity limits to 0.5. That gives 96, 72 and 64.
TEST_F(RetouchBrushWindow, MaskStrokesKeepTheLargestCoverageUnlessFlowBuildsUp) {
    const struct {
        const char* name;
        int flow;
        int passes;
        int expected;
    } cases[] = {
        {"one pass at half opacity", 100, 1, 64},
        {"three passes at half opacity", 100, 3, 64},
        {"half flow: one pass", 50, 1, 96},    // coverage 0.25
        {"half flow: two passes", 50, 2, 72},  // 0.4375
        {"half flow: three passes reach the opacity", 50, 3, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(masked_document(PixelFormat::gray8()), CanvasTool::Eraser, 5, 0);
        canvas.set_brush_opacity(50);
        canvas.set_brush_flow(c.flow);
        canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
        // Segments one after another, as one stroke hands them over.
        for (int i = 0; i < c.passes; ++i) {
            // Odd passes run backwards, so each segment starts where the last one ended.
            const QPointF a(i % 2 == 0 ? 10 : 30, 20);
            const QPointF b(i % 2 == 0 ? 30 : 10, 20);
            // At half flow each pass adds coverage and must report a changed area. At full flow a
            // repeated pass adds none, so an empty rectangle is accepted there.
            EXPECT_FALSE(canvas.draw_mask_brush_segment(a, b, true).isEmpty() && c.flow < 100);
        }
        EXPECT_NEAR(layer().mask()->pixels.pixel(20, 20)[0], c.expected, 1);
    }
}

TEST_F(RetouchBrushWindow, MaskBrushHonoursSoftSelectionsAndOnePixelLines) {
    CanvasWidget& canvas = open(masked_document(PixelFormat::gray8()), CanvasTool::Eraser, 1, 0);
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    // Fractional positions are taken down to the pixel that contains them: 0.7 to 3.9 covers
    // columns 0 to 3, and both 0.2 and 0.9 fall in row 0. Rounding to nearest would give columns 1
    // to 4 and reach row 1.
    const QRect line = canvas.draw_mask_brush_segment(QPointF(0.7, 0.2), QPointF(3.9, 0.9), true);
    EXPECT_EQ(line, QRect(0, 0, 4, 1));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(layer().mask()->pixels.pixel(x, 0)[0], 0);
    }
    // Column 4 and row 1 are the pixels that rounding to nearest would have touched.
    EXPECT_EQ(layer().mask()->pixels.pixel(4, 0)[0], 128);
    EXPECT_EQ(layer().mask()->pixels.pixel(1, 1)[0], 128);
}

TEST_F(RetouchBrushWindow, SoftSelectionsScaleMaskAndToningCoverage) {
    // Columns 10..19 selected at half strength, 20..29 fully; nothing else.
    PixelBuffer coverage(20, 40, PixelFormat::gray8());
    // The buffer is indexed from the selection's own corner, so its columns 0 to 9 become document
    // columns 10 to 19 once it is placed at 10, 4.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 20; ++x) {
            coverage.pixel(x, y)[0] = x < 10 ? 128 : 255;
        }
    }
    const struct {
        const char* name;
        CanvasTool tool;
        bool mask;
    } cases[] = {{"the Eraser on a mask", CanvasTool::Eraser, true}, {"Burn", CanvasTool::Burn, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = masked_document(PixelFormat::gray8());
        // Size 60 centred on column 24 reaches past column 5, so the pixel outside the selection
        // stays unchanged because of the selection and not because the brush missed it.
        CanvasWidget& canvas = open(std::move(document), c.tool, 60, 0);
        if (c.mask) {
            canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
        }
        canvas.set_selection_from_coverage(QRect(10, 4, 20, 40), coverage);
        // The layer has one flat colour, so this value also serves as the original of the two
        // selected pixels compared below.
        const Pixel outside_before = pixel(5, 24);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 24, 24));
        if (c.mask) {
            const PixelBuffer& mask = layer().mask()->pixels;
            EXPECT_EQ(mask.pixel(5, 24)[0], 128);    // outside the selection
            // Coverage of 128 / 255 removes half of the mask value: 128 × (1 − 0.502) = 63.7,
            // stored as 64.
            EXPECT_EQ(mask.pixel(15, 24)[0], 64);    // half selected: half erased
            EXPECT_EQ(mask.pixel(25, 24)[0], 0);     // fully selected
        } else {
            EXPECT_EQ(pixel(5, 24), outside_before);
            const float full = pixel(25, 24)[0];
            const float half = pixel(15, 24)[0];
            // Burn's exact values depend on its tone curve, so the order is tested: full selection
            // darkest, half selection between it and the original.
            EXPECT_LT(full, half);
            EXPECT_LT(half, outside_before[0]);
        }
    }
}

// ---- Threads.

TEST_F(RetouchBrushWindow, ThreadedStrokesGiveTheSingleThreadedBytes) {
    // Each case is painted twice from scratch and compared byte for byte. The brushes are large,
    // or the dabs many, so that there is enough work to divide among threads.
    const struct {
        const char* name;
        CanvasTool tool;
        int size;
        int softness;
        bool mask;
        bool coalesced;
    } cases[] = {
        {"large soft Brush dabs, banded", CanvasTool::Brush, 300, 60, false, false},
        {"a fast move's batched dabs", CanvasTool::Brush, 40, 50, false, true},
        {"a large Dodge capsule", CanvasTool::Dodge, 250, 40, false, false},
        {"a large Blur dab", CanvasTool::Blur, 120, 30, false, false},
        {"a large Smudge dab", CanvasTool::Smudge, 150, 30, false, false},
        {"a large mask capsule", CanvasTool::Brush, 250, 40, true, false},
    };
    constexpr int side = 320;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new document and canvas on each call and sets the same options, so the two runs
        // differ in nothing but the environment switch.
        const auto paint = [&]() {
            Document document = filled_document(PixelFormat::rgba8(), {120, 90, 200, 255}, side);
            PixelBuffer& pixels = document.layers().back().pixels();
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // Neighbouring pixels differ, by 7 across and 13 down modulo 256, so a band
                    // that read or wrote the wrong row would change the bytes. A flat fill could
                    // hide that.
                    pixels.pixel(x, y)[0] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
                }
            }
            if (c.mask) {
                PixelBuffer mask(side, side, PixelFormat::gray8());
                mask.clear(30);
                document.layers().back().set_mask(LayerMask{Rect{0, 0, side, side}, std::move(mask)});
            }
            CanvasWidget& canvas = open(std::move(document), c.tool, c.size, c.softness);
            // Replaces the zoom of 4 that open() set, and the document has to be centred again
            // afterwards. The offset in at() is then two document pixels, the same in both runs.
            canvas.set_zoom(1.0);
            canvas.center_document_in_view();
            canvas.set_primary_color(QColor(10, 200, 30));
            canvas.set_smudge_strength(70);
            canvas.set_local_adjustment_strength(60);
            if (c.mask) {
                canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
            }
            if (c.coalesced) {
                // One move event carrying many coalesced positions.
                canvas.set_coalesced_mouse_positions_provider([&canvas](const QMouseEvent&) {
                    // Yields 80 positions, from column 40 to 277 in steps of 3, with rows varying
                    // between 160 and 176 so that the path is not a straight line.
                    std::vector<QPointF> positions;
                    for (int x = 40; x < 280; x += 3) {
                        positions.emplace_back(at(canvas, x, 160 + (x % 17)));
                    }
                    return positions;
                });
            }
            drag(canvas, {{40, 160}, {280, 170}, {200, 60}});
            // The provider refers to this canvas by reference, so it is removed as soon as the
            // stroke is done.
            canvas.set_coalesced_mouse_positions_provider({});
            return c.mask ? layer().mask()->pixels.const_bytes() : bytes();
        };
        const std::vector<std::uint8_t> threaded = paint();
        // The threaded result must be taken before this line. The switch is scoped to the loop
        // body, so the next case starts with threads again, and the comparison relies on the value
        // being read afresh for the second paint.
        const test::ScopedEnv single("VELMOR_RENDER_SINGLE_THREADED", "1");
        EXPECT_EQ(paint(), threaded);
    }
}

TEST_F(RetouchBrushWindow, ABandThatCannotStartEndsTheSegmentWithAMessageAndUndoRestoresIt) {
    // With a single hardware thread the work is not divided, so no thread start could be made to
    // fail.
    if (hardware_worker_threads() < 2) {
        GTEST_SKIP() << "one hardware thread";
    }
    for (const bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask brush" : "Dodge");
        Document document = filled_document(PixelFormat::rgba8(), {128, 128, 128, 255}, 320);
        if (mask) {
            PixelBuffer pixels(320, 320, PixelFormat::gray8());
            pixels.clear(200);
            document.layers().back().set_mask(LayerMask{Rect{0, 0, 320, 320}, std::move(pixels)});
        }
        CanvasWidget& canvas = open(std::move(document), mask ? CanvasTool::Brush : CanvasTool::Dodge, 250, 20);
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        if (mask) {
            canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
        }
        const std::vector<std::uint8_t> before = mask ? layer().mask()->pixels.const_bytes() : bytes();
        // Clears older text, so that the message found below must come from this click.
        harness_.window().statusBar()->clearMessage();
        fail_band_thread_starts(1, 1);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 160, 160));
        // Ends the forced failure before anything else runs, so the undo and the second case start
        // unaffected.
        fail_band_thread_starts(0);
        EXPECT_TRUE(harness_.window().statusBar()->currentMessage().contains(QStringLiteral("thread constructor failed")));
        // The failed segment must also end the stroke; otherwise the canvas would still treat the
        // pointer as busy.
        EXPECT_FALSE(canvas.pointer_interaction_active());
        harness_.window().undo();
        EXPECT_EQ(mask ? layer().mask()->pixels.const_bytes() : bytes(), before);
    }
}

TEST_F(RetouchBrushWindow, WetEdgesPoolPaintAtTheRim) {
    // On a fully transparent layer the resulting alpha is the paint's coverage itself, so it can
    // be compared with the factors directly.
    CanvasWidget& canvas = open(filled_document(PixelFormat::rgba8(), {0, 0, 0, 0}), CanvasTool::Brush, 21, 0);
    canvas.set_primary_color(QColor(255, 0, 0));
    BrushDynamics dynamics;
    dynamics.wet_edges = true;
    canvas.set_brush_dynamics(dynamics);
    drag(canvas, {{10, 24}, {38, 24}});
    // Deep inside: 0.585 of full coverage; at the rim up to 1.5 times it.
    EXPECT_EQ(pixel(24, 24)[3], std::round(0.585f * 255.0f));
    // The stroke runs along row 24 with a radius of 10.5, so row 14 lies just inside its edge. The
    // centre is at round(0.585 × 255) = 149, and the rim has to be higher than that.
    const float rim = pixel(24, 14)[3];
    EXPECT_GT(rim, pixel(24, 24)[3]);
}

}  // namespace
}  // namespace velmor::ui
