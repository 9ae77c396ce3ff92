// Colour Replacement and the Background Eraser on the real main window over
// images that ImageMagick wrote (flat colours, a gradient, a plasma texture)
// at 8 and 16 bits: strokes in each mode, limit and sampling, read back from
// the document with one undo step each; the script entry points answer
// result records, record no step and end at once far outside the layer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <array>
#include <chrono>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/color_replace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "formats/own_codec_test_support.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Pixel = std::array<float, 4>;

// 48 × 48 fixtures; `draw` is ImageMagick's image description.
const char* const kFlat = "-size 48x48 xc:red -fill lime -draw 'rectangle 20,0 23,47'";  // red | green bar | red
// Runs from red in row 0 to blue in row 47, about 5 levels a row, so a small colour tolerance
// covers only a few rows.
const char* const kGradient = "-size 48x48 gradient:red-blue";
const char* const kTexture = "-size 48x48 -seed 5 plasma:red-orange";
// The fixed seed makes the same plasma each time. The threading comparison generates this image
// once per run and would compare different pictures without it.
const char* const kLargeTexture = "-size 256x256 -seed 5 plasma:red-orange";

// Each call writes a new file, numbered by the static counter, so fixtures of one test do not
// overwrite each other. The PNG prefix fixes depth and channels: 64 and 48 are 16-bit with and
// without alpha, 32 and 24 the 8-bit pair. The draw text goes into the command unquoted because it
// carries its own options and quotes. The check is an EXPECT because a fatal assertion needs a
// function returning void.
[[nodiscard]] Document made_image(const velmor::test::ScratchFolder& folder, const std::string& draw, bool deep,
                                  bool alpha = true) {
    static int serial = 0;
    const auto path = folder / ("fixture" + std::to_string(++serial) + ".png");
    const std::string type = deep ? (alpha ? "-depth 16 PNG64:" : "-depth 16 PNG48:") : (alpha ? "PNG32:" : "PNG24:");
    const std::string command = "/usr/bin/convert " + draw + " " + type + velmor::test::shell_quoted(path) + " 2>&1";
    EXPECT_EQ(velmor::test::run_command(command).status, 0) << command;
    return std::move(
        load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false).document);
}

// The parameter is the bit depth: true opens 16-bit fixtures, false 8-bit ones. As each open()
// adds a document to the same window, session_ and the helpers reading through it refer to the
// latest one, and they need an open() first.
class ColorMatchWindow : public testing::TestWithParam<bool> {
protected:
    CanvasWidget& open(const std::string& draw, CanvasTool tool, int size, bool alpha = true) {
        session_ = &harness_.add_document(made_image(folder_, draw, GetParam(), alpha));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(0);
        canvas.setFocus();
        return canvas;
    }
    // The added (2, 2) is the middle of a document pixel at the zoom of 4 that open() sets.
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, int x, int y) {
        return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2);
    }
    // Needs at least one point. Press, moves and release go through the widget's own mouse
    // handling; the moves name LeftButton as held, without which they would look like hovering
    // instead of a stroke.
    void drag(CanvasWidget& canvas, const std::vector<QPoint>& pixels) {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, pixels.front().x(), pixels.front().y()));
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const QPointF p(at(canvas, pixels[i].x(), pixels[i].y()));
            QMouseEvent move(QEvent::MouseMove, p, canvas.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, pixels.back().x(), pixels.back().y()));
        QCoreApplication::processEvents();
    }
    // Finds the active layer afresh on each call. Both the id and the lookup are dereferenced
    // unchecked, so a document without an active layer must not be used here.
    [[nodiscard]] Layer& layer() { return *session_->document.find_layer(*session_->document.active_layer_id()); }
    // The pixel on the 0..255 scale (16-bit values / 257), alpha 255 without a channel for it.
    [[nodiscard]] Pixel pixel(int x, int y) {
        const PixelBuffer& pixels = std::as_const(layer()).pixels();
        Pixel p = load_pixel(pixels.format(), pixels.pixel(x - layer().bounds().x, y - layer().bounds().y));
        // Lets alpha checks run unchanged on layers with three channels, which count as opaque.
        if (pixels.format().channel_count < 4) {
            p[3] = 255.0f;
        }
        return p;
    }
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }
    [[nodiscard]] std::size_t steps() const { return session_->history.undo_states.size(); }
    void expect_near(const Pixel& got, const Pixel& want, const char* what) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Exact at 8 bits. The expected colours are whole 8-bit levels, while a 16-bit layer
            // can hold values between them, hence the tolerance of one level there.
            EXPECT_NEAR(got[c], want[c], GetParam() ? 1.0 : 0.0) << what << " channel " << c;
        }
    }

    velmor::test::ScratchFolder folder_{"velmor-color-match"};
    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_P(ColorMatchWindow, ColourReplacementTakesEachModeFromTheForegroundAsOneStep) {
    const ColorReplaceMode modes[] = {ColorReplaceMode::hue, ColorReplaceMode::saturation, ColorReplaceMode::color,
                                      ColorReplaceMode::luminosity};
    for (const ColorReplaceMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        CanvasWidget& canvas = open(kFlat, CanvasTool::ColorReplacement, 9);
        canvas.set_primary_color(QColor(40, 60, 230));
        canvas.set_color_replace_options({mode, ColorMatchLimits::contiguous, 30, true});
        const std::vector<std::uint8_t> before = bytes();
        const std::size_t count = steps();
        drag(canvas, {{8, 10}, {12, 10}});
        // The expectation comes from the core pixel function at full strength, so this checks that
        // the stroke hands the right source, colour and mode to it rather than the colour
        // arithmetic itself.
        const std::array<std::uint8_t, 4> want =
            color_replace_pixel_rgba8({255, 0, 0, 255}, EditColor{40, 60, 230, 255}, mode, 1.0f);
        expect_near(pixel(10, 10), Pixel{float(want[0]), float(want[1]), float(want[2]), 255.0f}, "replaced");
        // Row 30 is 20 rows below the stroke, far beyond the radius of a size 9 brush.
        expect_near(pixel(10, 30), Pixel{255, 0, 0, 255}, "outside the brush");
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Color replacement"));
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

// The brush of 41 around (12, 24) reaches to about column 32, so it covers the green bar in
// columns 20 to 23 and the red beyond it. The bar runs the full height and does not match red
// within 30, so a connected match finds no way round it and only the discontiguous limit recolours
// column 27.
TEST_P(ColorMatchWindow, ColourReplacementLimitsReachAcrossABarOrNot) {
    const struct {
        ColorMatchLimits limits;
        bool reaches;
    } cases[] = {{ColorMatchLimits::contiguous, false},
                 {ColorMatchLimits::find_edges, false},
                 {ColorMatchLimits::discontiguous, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.limits));
        CanvasWidget& canvas = open(kFlat, CanvasTool::ColorReplacement, 41);
        canvas.set_primary_color(Qt::blue);
        canvas.set_color_replace_options({ColorReplaceMode::color, c.limits, 30, true});
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 12, 24));
        QCoreApplication::processEvents();
        EXPECT_GT(pixel(12, 24)[2], pixel(12, 24)[0]) << "blue-hued";
        EXPECT_EQ(pixel(12, 24)[3], 255.0f);
        expect_near(pixel(21, 24), Pixel{0, 255, 0, 255}, "the green bar");
        // The red there starts with blue 0, so any blue means that the replacement got across the
        // bar.
        EXPECT_EQ(pixel(27, 24)[2] > 0.0f, c.reaches);
    }
}

// The brush of 61 around row 4 reaches to about row 34, so row 30 is under it and only the
// tolerance can spare it. Red is about 233 in row 4 and about 92 in row 30, far more than the 10
// allowed.
TEST_P(ColorMatchWindow, ColourReplacementOnAGradientKeepsToTheTolerance) {
    CanvasWidget& canvas = open(kGradient, CanvasTool::ColorReplacement, 61);
    canvas.set_primary_color(Qt::green);
    canvas.set_color_replace_options({ColorReplaceMode::hue, ColorMatchLimits::contiguous, 10, false});
    const Pixel far_before = pixel(24, 30);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 24, 4));
    QCoreApplication::processEvents();
    EXPECT_GT(pixel(24, 4)[1], pixel(24, 4)[0]) << "the clicked rows take the green hue";
    expect_near(pixel(24, 30), far_before, "rows far from the sampled colour, under the brush");
}

// One stroke from the red at (10, 24) to the bar at (21, 24) serves all four cases, so the alphas
// differ through sampling and protection alone. Sampling continuously picks up red and later green
// and erases both; sampling once keeps red and leaves the bar. The background swatch is the bar's
// green, so red stays. With red protected as the foreground, only the bar goes.
TEST_P(ColorMatchWindow, BackgroundEraserSamplesAndProtects) {
    const struct {
        const char* name;
        ColorMatchSampling sampling;
        bool protect;
        std::vector<QPoint> stroke;
        float red_alpha;    // at (10, 24)
        float green_alpha;  // at (21, 24), the bar
    } cases[] = {
        {"continuous follows the pixel under the brush",
         ColorMatchSampling::continuous,
         false,
         {{10, 24}, {21, 24}},
         0,
         0},
        {"once keeps the first sample", ColorMatchSampling::once, false, {{10, 24}, {21, 24}}, 0, 255},
        {"background matches the background colour",
         ColorMatchSampling::background_swatch,
         false,
         {{10, 24}, {21, 24}},
         255,
         0},
        {"the foreground colour is spared", ColorMatchSampling::continuous, true, {{10, 24}, {21, 24}}, 255, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(kFlat, CanvasTool::BackgroundEraser, 5);
        canvas.set_primary_color(Qt::red);
        canvas.set_secondary_color(QColor(0, 255, 0));
        canvas.set_background_eraser_options({ColorMatchLimits::contiguous, 30, c.protect});
        canvas.set_background_eraser_sampling(c.sampling);
        const std::vector<std::uint8_t> before = bytes();
        const std::size_t count = steps();
        drag(canvas, c.stroke);
        // Exact even at 16 bits, since 0 and 65535 / 257 = 255 are whole values on this scale.
        EXPECT_EQ(pixel(10, 24)[3], c.red_alpha);
        EXPECT_EQ(pixel(21, 24)[3], c.green_alpha);
        EXPECT_EQ(pixel(10, 40)[3], 255.0f) << "outside the stroke";
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Background Eraser"));
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

// An RGB layer has nowhere to store transparency. Unlocked, the eraser adds an alpha channel and
// clears it at the match, leaving the colour; locked, it keeps three channels and paints the
// background colour instead. Undo has to bring back the channel count as well as the pixels.
TEST_P(ColorMatchWindow, BackgroundEraserGivesALayerAlphaUnlessTransparencyIsLocked) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "open");
        CanvasWidget& canvas = open(kFlat, CanvasTool::BackgroundEraser, 5, false);
        ASSERT_EQ(layer().pixels().format().channel_count, 3);
        set_layer_locks_transparent_pixels(layer(), locked);
        // A colour that does not occur in the fixture, so painted pixels cannot be mistaken for
        // untouched ones.
        canvas.set_secondary_color(QColor(10, 20, 200));
        const std::vector<std::uint8_t> before = bytes();
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 24));
        QCoreApplication::processEvents();
        EXPECT_EQ(layer().pixels().format().channel_count, locked ? 3 : 4);
        expect_near(pixel(10, 24), locked ? Pixel{10, 20, 200, 255} : Pixel{255, 0, 0, 0}, "matched");
        harness_.window().undo();
        EXPECT_EQ(layer().pixels().format().channel_count, 3);
        EXPECT_EQ(bytes(), before);
    }
}

TEST_P(ColorMatchWindow, SelectionsConfineAndFeatherTheStroke) {
    CanvasWidget& canvas = open(kTexture, CanvasTool::BackgroundEraser, 40);
    // Discontiguous with tolerance 100 lets the whole texture match, which leaves the selection as
    // the only thing that limits the erasing.
    canvas.set_background_eraser_options({ColorMatchLimits::discontiguous, 100, false});
    // Columns 10..14 half selected, 15..29 fully.
    PixelBuffer coverage(20, 48, PixelFormat::gray8());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 20; ++x) {
            coverage.pixel(x, y)[0] = x < 5 ? 128 : 255;
        }
    }
    // The coverage buffer starts at document column 10, so its columns 0 to 4 are document columns
    // 10 to 14.
    canvas.set_selection_from_coverage(QRect(10, 0, 20, 48), coverage);
    // Both are read before the click. Column 6 is 14 columns from the click and so well under the
    // size 40 brush; only the selection spares it.
    const float outside = pixel(6, 24)[3];
    const float half = pixel(12, 24)[3];
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 20, 24));
    QCoreApplication::processEvents();
    EXPECT_EQ(pixel(6, 24)[3], outside) << "outside the selection";
    // Coverage of 128 removes 128 / 255 of the alpha: an opaque pixel goes from 255 to 127.
    EXPECT_NEAR(pixel(12, 24)[3], half * (1.0f - 128.0f / 255.0f), 1.0) << "half selected";
    EXPECT_EQ(pixel(20, 24)[3], 0.0f);
}

TEST_P(ColorMatchWindow, ThreadedStrokesWriteTheSingleThreadedBytes) {
    const auto run = [&](bool threaded) {
        // Lives until the lambda returns, so the setting covers the stroke and the reading of its
        // bytes, and is gone before anything after the run.
        std::optional<velmor::test::ScopedEnv> single;
        if (!threaded) {
            single.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        CanvasWidget& canvas = open(kLargeTexture, CanvasTool::ColorReplacement, 200);
        // At the zoom of 4 set by open() the 256-pixel image would be 1024 widget pixels wide. At
        // zoom 1 the (2, 2) added by at() shifts the stroke by two document pixels, equally in
        // both runs.
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        canvas.set_primary_color(QColor(20, 90, 240));
        canvas.set_color_replace_options({ColorReplaceMode::color, ColorMatchLimits::discontiguous, 40, true});
        drag(canvas, {{100, 100}, {150, 150}, {200, 110}});
        return bytes();
    };
    const std::vector<std::uint8_t> banded = run(true);
    EXPECT_EQ(banded, run(false));
}

// Runs every TEST_P of the fixture once per depth; the suffix in the test name tells which depth
// failed.
INSTANTIATE_TEST_SUITE_P(Depths, ColorMatchWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "16bit" : "8bit"; });

// The layer is built in memory, as the fixture's PNG files have no float depth. store_pixel and
// load_pixel still use the 0..255 scale, so the expectations read as at the other depths.
TEST(ColorMatchFloatLayers, ReplaceAndEraseInLinearLight) {
    test::WindowHarness harness;
    const PixelFormat format{ColorMode::rgb, BitDepth::f32, 4};
    Document document(32, 32, format);
    PixelBuffer pixels(32, 32, format);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            store_pixel(format, pixels.pixel(x, y), {255, 0, 0, 255});
        }
    }
    document.add_pixel_layer("Paint", pixels);
    document.set_active_layer(document.layers().back().id());
    DocumentSession& session = harness.add_document(std::move(document));
    CanvasWidget& canvas = *session.canvas;
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    canvas.set_brush_size(7);
    canvas.set_brush_softness(0);
    canvas.set_primary_color(Qt::blue);
    // Looks the layer up on each call, since strokes and undo may have replaced its pixels in
    // between. The layer starts at (0, 0), so document coordinates serve as buffer coordinates.
    const auto value = [&](int x, int y) {
        const Layer& layer = session.document.layers().back();
        return load_pixel(layer.pixels().format(), layer.pixels().pixel(x, y));
    };
    canvas.set_tool(CanvasTool::ColorReplacement);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.widget_position(QPoint(8, 8)) + QPoint(2, 2));
    QCoreApplication::processEvents();
    EXPECT_GT(value(8, 8)[2], value(8, 8)[0]);
    EXPECT_EQ(value(8, 8)[3], 255.0f);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Color replacement"));
    canvas.set_tool(CanvasTool::BackgroundEraser);
    // Sixteen pixels from the replaced spot in both directions, well clear of a size 7 brush, so
    // the eraser meets untouched red and its colour channel can be checked against 255.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.widget_position(QPoint(24, 24)) + QPoint(2, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(value(24, 24)[3], 0.0f);
    EXPECT_EQ(value(24, 24)[0], 255.0f) << "the colour stays";
    // One undo takes back the eraser click only; the replacement before it was a step of its own.
    harness.window().undo();
    EXPECT_EQ(value(24, 24)[3], 255.0f);
}

// ---- The script entry points.

class ColorMatchScript : public testing::Test {
protected:
    // An 8-bit image with alpha, so pixel() can point straight at four bytes per pixel.
    ColorMatchScript()
        : session_(harness_.add_document(made_image(folder_, kFlat, false))), canvas_(*session_.canvas) {}

    [[nodiscard]] const Layer& layer() const {
        return *session_.document.find_layer(*session_.document.active_layer_id());
    }
    [[nodiscard]] const std::uint8_t* pixel(int x, int y) const { return layer().pixels().pixel(x, y); }

    // The order of these members matters: session_ is initialised from harness_ and folder_, and
    // canvas_ from session_, and members are initialised in the order of their declaration.
    velmor::test::ScratchFolder folder_{"velmor-color-match-script"};
    test::WindowHarness harness_;
    DocumentSession& session_;
    CanvasWidget& canvas_;
};

TEST_F(ColorMatchScript, ColourReplacementAnswersARecordAndRecordsNoStep) {
    const std::size_t before = session_.history.undo_states.size();
    ColorReplaceScriptStroke stroke;
    stroke.points = {QPointF(10, 10)};
    stroke.size = 10;
    stroke.color = Qt::blue;
    const RetouchStrokeResult one = canvas_.apply_color_replace_stroke(stroke);
    EXPECT_TRUE(one.ok) << one.message.toStdString();
    // Size 10 around (10, 10) covers 5 to 15 inclusive, which is 11 pixels each way.
    EXPECT_EQ(one.changed, QRect(5, 5, 11, 11)) << "one dab";
    EXPECT_EQ(session_.history.undo_states.size(), before);
    EXPECT_GT(pixel(10, 10)[2], pixel(10, 10)[0]);

    // Step 5 for size 20: 4 pixels of length place no second dab, 5.5 do (on the red right of the bar).
    stroke.size = 20;
    stroke.points = {QPointF(30, 40), QPointF(32, 40), QPointF(34, 40)};
    // A dab of size 20 at (30, 40) spans columns 20 to 40 and rows 30 to 50. The green bar takes
    // away columns 20 to 23 and the image ends at row 47, which leaves 24 to 40 (17) and 30 to 47
    // (18). A second dab would have widened it.
    EXPECT_EQ(canvas_.apply_color_replace_stroke(stroke).changed, QRect(24, 30, 17, 18));
    stroke.points = {QPointF(30, 20), QPointF(32, 20), QPointF(34, 20), QPointF(35.5, 20)};
    // The path is now 5.5 long, so a second dab lands 5 along it at x = 35 and reaches column 35 +
    // 10 = 45; QRect::right() is inclusive.
    EXPECT_EQ(canvas_.apply_color_replace_stroke(stroke).changed.right(), 45);
}

TEST_F(ColorMatchScript, AFarOffStrokeEndsAtOnceAndTheHookStopsALongOne) {
    // The path zigzags 200000 pixels wide per segment, some 20 billion in all, but stays at or
    // above row −99000 and never comes near the layer. Placing its dabs one by one could not
    // finish within the two seconds allowed below.
    ColorReplaceScriptStroke stroke;
    for (int i = 0; i < 100000; ++i) {
        stroke.points.append(QPointF(i % 2 == 0 ? -100000 : 100000, i % 4 < 2 ? -100000 : -99000));
    }
    stroke.size = 1;
    const auto start = std::chrono::steady_clock::now();
    const RetouchStrokeResult far = canvas_.apply_color_replace_stroke(stroke);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(far.ok);
    EXPECT_TRUE(far.changed.isNull());
    EXPECT_LT(seconds, 2.0);

    // Back and forth across the layer, stopped by the hook at its first call.
    stroke.points.clear();
    for (int i = 0; i < 2000; ++i) {
        stroke.points.append(QPointF(i % 2 == 0 ? 1 : 46, 2 + (i % 40)));
    }
    stroke.options.limits = ColorMatchLimits::discontiguous;
    int calls = 0;
    // Returning true asks the stroke to stop, and the hook is not called again after that. A
    // stopped stroke still answers ok, with the area it had painted by then.
    canvas_.set_brush_progress_hook([&calls](const QRect&) { return ++calls > 0; });
    const RetouchStrokeResult stopped = canvas_.apply_color_replace_stroke(stroke);
    // The hook holds a reference to the local calls, while the canvas outlives this function body,
    // so it is taken off again here.
    canvas_.set_brush_progress_hook({});
    EXPECT_TRUE(stopped.ok);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(stopped.changed.isNull());
    EXPECT_LT(stopped.changed.height(), 10) << "the stroke ended within its first rows";
}

// Protection in a script stroke comes from protect and protected_color. The first stroke erases
// although protect_foreground is set. The second moves to fresh red at (30, 10), where protecting
// red leaves nothing to change: it still answers ok, with a null rectangle.
TEST_F(ColorMatchScript, BackgroundEraserProtectsOnlyAGivenColour) {
    BackgroundEraserScriptStroke stroke;
    stroke.points = {QPointF(10, 10)};
    stroke.size = 6;
    stroke.options.protect_foreground = true;  // not the script's to use
    const std::size_t before = session_.history.undo_states.size();
    const RetouchStrokeResult erased = canvas_.apply_background_eraser_stroke(stroke);
    EXPECT_TRUE(erased.ok) << erased.message.toStdString();
    EXPECT_EQ(pixel(10, 10)[3], 0);
    EXPECT_EQ(session_.history.undo_states.size(), before);
    stroke.points = {QPointF(30, 10)};
    stroke.protect = true;
    stroke.protected_color = Qt::red;
    const RetouchStrokeResult spared = canvas_.apply_background_eraser_stroke(stroke);
    EXPECT_TRUE(spared.ok);
    EXPECT_TRUE(spared.changed.isNull());
    EXPECT_EQ(pixel(30, 10)[3], 255);
}

TEST_F(ColorMatchScript, RefusalsNameTheTool) {
    ColorReplaceScriptStroke replace;
    BackgroundEraserScriptStroke erase;
    // The layer itself is editable; a stroke without points is turned down with the same message.
    const RetouchStrokeResult no_points = canvas_.apply_color_replace_stroke(replace);
    EXPECT_FALSE(no_points.ok);
    EXPECT_EQ(no_points.message, QStringLiteral("Color Replacement needs an editable pixel layer"));
    EXPECT_EQ(canvas_.apply_background_eraser_stroke(erase).message,
              QStringLiteral("Background Eraser needs an editable pixel layer"));
    // Both strokes get a point now, so the refusal for an empty stroke cannot answer in place of
    // the one for the quick mask.
    replace.points = {QPointF(5, 5)};
    erase.points = {QPointF(5, 5)};
    canvas_.set_quick_mask_active(true);
    EXPECT_EQ(canvas_.apply_color_replace_stroke(replace).message,
              QStringLiteral("Color Replacement is unavailable while editing a mask or channel"));
    EXPECT_EQ(canvas_.apply_background_eraser_stroke(erase).message,
              QStringLiteral("Background Eraser is unavailable while editing a mask or channel"));
    EXPECT_EQ(pixel(5, 5)[3], 255);
}

// Adding alpha rewrites the format of the whole layer, so the eraser must report all 48 × 48
// pixels as changed even though white matches neither red nor green. A caller that refreshes only
// the reported area would otherwise miss the conversion.
TEST(ColorMatchScriptLayers, AnRgbLayerGainsAlphaAndReportsItEvenWithoutAMatch) {
    velmor::test::ScratchFolder folder{"velmor-color-match-rgb"};
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(made_image(folder, kFlat, false, false));
    const Layer& layer = *session.document.find_layer(*session.document.active_layer_id());
    ASSERT_EQ(layer.pixels().format().channel_count, 3);
    ColorReplaceScriptStroke replace;
    replace.points = {QPointF(10, 10)};
    EXPECT_TRUE(session.canvas->apply_color_replace_stroke(replace).ok);
    EXPECT_EQ(layer.pixels().format().channel_count, 3) << "Colour Replacement adds no alpha";
    BackgroundEraserScriptStroke erase;
    erase.points = {QPointF(10, 10)};
    erase.sampling = ColorMatchSampling::background_swatch;
    erase.sample_color = Qt::white;  // matches nothing here
    const RetouchStrokeResult result = session.canvas->apply_background_eraser_stroke(erase);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(layer.pixels().format().channel_count, 4);
    EXPECT_EQ(result.changed, QRect(0, 0, 48, 48));
}

}  // namespace
}  // namespace velmor::ui
