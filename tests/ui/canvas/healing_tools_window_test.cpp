// The spot healing brush, the Healing Brush and the Red Eye tool on the real
// main window over images that ImageMagick wrote (a plasma texture with a
// dark spot at 8 and 16 bits, a face with red pupils): strokes, clicks and
// box drags heal and correct as one undo step each, Escape cancels, pixels
// outside the gesture stay, and undo restores the bytes. Also the heal
// engine itself through the canvas.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/retouch/spot_heal_source_map.h"
#include "formats/own_codec_test_support.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/document_loading.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Pixel = std::array<float, 4>;

// 64 × 64 grey plasma with a black spot of radius 3 at (32, 32).
const char* const kSpotted = "-size 64x64 -seed 7 plasma:grey45-grey60 -fill black -draw 'circle 32,32 35,32'";
// The same with its top-left 24 × 24 corner brighter: a source of another tone.
const char* const kSpottedBrightCorner =
    "-size 64x64 -seed 7 plasma:grey45-grey60 -region 24x24+0+0 -evaluate Add 25% +region "
    "-fill black -draw 'circle 32,32 35,32'";
// Skin, two white eyes with brown irises and red pupils of radius 5 at (45, 50) and (105, 50).
const char* const kFace =
    "-size 150x100 xc:'#e0b090' -fill white -draw 'ellipse 45,50 16,9 0,360' -draw 'ellipse 105,50 16,9 0,360' "
    "-fill '#3a2010' -draw 'circle 45,50 45,58' -draw 'circle 105,50 105,58' "
    "-fill '#d01818' -draw 'circle 45,50 45,55' -draw 'circle 105,50 105,55'";

// Runs the drawing arguments through ImageMagick and loads the written PNG the way the program
// opens a file. The static counter gives each picture its own name, since one test may write
// several into the same folder: the Healing Brush test writes eight. A failing command is recorded
// as a test failure together with its text, but does not stop the load that follows.
[[nodiscard]] Document made_image(const velmor::test::ScratchFolder& folder, const std::string& draw, bool deep) {
    static int serial = 0;
    const auto path = folder / ("fixture" + std::to_string(++serial) + ".png");
    // The prefix fixes the format that is written: PNG64 is RGBA at 16 bits a channel, PNG32 RGBA
    // at 8, whatever depth the operators worked in. The error stream is folded into the output of
    // the command.
    const std::string command = "/usr/bin/convert " + draw + " " + (deep ? "-depth 16 PNG64:" : "PNG32:") +
                                velmor::test::shell_quoted(path) + " 2>&1";
    EXPECT_EQ(velmor::test::run_command(command).status, 0) << command;
    return std::move(
        load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false).document);
}

// The weights add up to 100, so a grey pixel of value v has luminance v and differences read
// directly in 8-bit levels.
[[nodiscard]] float luminance(const Pixel& p) { return (30.0f * p[0] + 59.0f * p[1] + 11.0f * p[2]) / 100.0f; }

// Fixture whose parameter picks the depth: true opens 16-bit pictures, false 8-bit ones. Only
// TEST_P bodies may call GetParam(); TEST_F bodies share the helpers but run once, at 8 bits
// unless they pass a depth. The helpers read whichever document was opened last, through session_,
// so a test that opens several always looks at the newest.
class HealingToolsWindow : public testing::TestWithParam<bool> {
protected:
    CanvasWidget& open(const std::string& draw, CanvasTool tool, int size, bool deep = false) {
        return open(made_image(folder_, draw, deep), tool, size);
    }
    // Takes over the document, makes it the one the helpers look at and sets every brush option a
    // result depends on. Zoom 4 makes a document pixel 4 widget pixels wide, which at() relies on.
    // Softness 0 and full opacity give strokes a hard edge, so a test can work out from the brush
    // size which pixels were painted.
    CanvasWidget& open(Document document, CanvasTool tool, int size) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(0);
        canvas.set_brush_opacity(100);
        canvas.set_retouch_sample_layers(SampleLayers::current);
        canvas.setFocus();
        return canvas;
    }
    // Widget point for a document pixel. At zoom 4 the offset of 2 aims at the middle of the
    // pixel, so rounding cannot tip the event into a neighbour.
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, QPoint p) {
        return canvas.widget_position(p) + QPoint(2, 2);
    }
    static void move_to(CanvasWidget& canvas, QPoint p) {
        const QPointF w(at(canvas, p));
        // A move names no changed button and lists the left one as held, which is how Qt reports
        // motion during a drag. Without the held button the canvas could take it for hovering.
        QMouseEvent move(QEvent::MouseMove, w, canvas.mapToGlobal(w), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QCoreApplication::processEvents();
    }
    // Presses at the first point, moves through the others and releases at the last, which has
    // then already been visited by a move. The list must not be empty, as front() and back() need
    // an element.
    static void drag(CanvasWidget& canvas, const std::vector<QPoint>& points) {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.front()));
        for (std::size_t i = 1; i < points.size(); ++i) {
            move_to(canvas, points[i]);
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, points.back()));
        QCoreApplication::processEvents();
    }
    // Press and release on one pixel. The Healing Brush tests pass Alt to set the point to sample
    // from.
    static void click(CanvasWidget& canvas, QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(&canvas, Qt::LeftButton, modifiers, at(canvas, p));
        QCoreApplication::processEvents();
    }
    // Looks the active layer up anew on each call. Both dereferences need an active layer that
    // still exists, so a test that removes the layer must not call this, or the helpers built on
    // it, afterwards.
    [[nodiscard]] Layer& layer() { return *session_->document.find_layer(*session_->document.active_layer_id()); }
    [[nodiscard]] Pixel pixel(int x, int y) {
        // Document coordinates become layer coordinates by subtracting the origin of the layer's
        // bounds, so (x, y) must lie inside the layer. Going through a const reference keeps a
        // mere read from asking for writable pixels.
        const PixelBuffer& pixels = std::as_const(layer()).pixels();
        return load_pixel(pixels.format(), pixels.pixel(x - layer().bounds().x, y - layer().bounds().y));
    }
    // Returns a copy, so a snapshot taken before a stroke stays as it was and can be compared
    // after the undo.
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }
    [[nodiscard]] std::size_t steps() const { return session_->history.undo_states.size(); }
    // Mean absolute luminance difference of the disc around `centre` from the ring beyond it.
    [[nodiscard]] float deviation(QPoint centre, int radius) {
        // The ring is the square reaching 6 pixels beyond the disc, minus everything within 3
        // pixels of it. For radius 3 at (32, 32) the square spans 23 to 41 and only pixels further
        // than 6 from the centre count, so the spot's own edge does not colour the reference. The
        // whole square must lie inside the layer.
        float ring = 0.0f;
        int ring_count = 0;
        for (int y = centre.y() - radius - 6; y <= centre.y() + radius + 6; ++y) {
            for (int x = centre.x() - radius - 6; x <= centre.x() + radius + 6; ++x) {
                const int d2 = (x - centre.x()) * (x - centre.x()) + (y - centre.y()) * (y - centre.y());
                if (d2 > (radius + 3) * (radius + 3)) {
                    ring += luminance(pixel(x, y));
                    ++ring_count;
                }
            }
        }
        // Neither count can be zero: the corners of the square always lie beyond the gap, and the
        // disc holds at least its centre.
        const float mean = ring / static_cast<float>(ring_count);
        float sum = 0.0f;
        int count = 0;
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
                if ((x - centre.x()) * (x - centre.x()) + (y - centre.y()) * (y - centre.y()) <= radius * radius) {
                    sum += std::abs(luminance(pixel(x, y)) - mean);
                    ++count;
                }
            }
        }
        return sum / static_cast<float>(count);
    }
    // The red excess of a pupil's centre pixel.
    [[nodiscard]] float redness(int x, int y) {
        // For the pupil colour #d01818 this is 208 - (24 + 24) / 2 = 184. A neutral grey gives 0.
        const Pixel p = pixel(x, y);
        return p[0] - (p[1] + p[2]) / 2.0f;
    }

    // Declared before the harness, hence destroyed after it: the folder outlives the window and
    // its documents.
    velmor::test::ScratchFolder folder_{"velmor-healing-tools"};
    test::WindowHarness harness_;
    // Not owned; set by open() and null until then, so the helpers may only be used after it.
    DocumentSession* session_ = nullptr;
};

// ---- Spot healing.

TEST_P(HealingToolsWindow, ASpotHealingStrokeHealsTheSpotAsOneStep) {
    // Brush size 12 is a radius of 6. The stroke from x = 31 to 33 therefore covers 25 to 39 on
    // its middle row, which takes in the whole spot (29 to 35) and leaves plenty of untouched
    // plasma to sample.
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 12, GetParam());
    const BitDepth depth = layer().pixels().format().depth;
    const std::vector<std::uint8_t> before = bytes();
    const std::vector<std::uint8_t> outside_before = [&] {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 64; ++x) {
            const Pixel p = pixel(x, 20);  // 12 rows above the stroke: radius 6 never reaches it
            row.push_back(static_cast<std::uint8_t>(p[0]));
        }
        return row;
    }();
    // Both baselines have to be read before the drag, since the helpers look at the live layer.
    const float spot_before = deviation(QPoint(32, 32), 3);
    const std::size_t count = steps();
    drag(canvas, {{31, 32}, {32, 32}, {33, 32}});
    EXPECT_LT(deviation(QPoint(32, 32), 3), spot_before / 3.0f);
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Spot healing"));
    // Healing a 16-bit layer must not turn it into an 8-bit one.
    EXPECT_EQ(layer().pixels().format().depth, depth);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(static_cast<std::uint8_t>(pixel(x, 20)[0]), outside_before[static_cast<std::size_t>(x)]) << x;
    }
    // The release has finished the stroke, so no gesture may be left open before the undo.
    EXPECT_FALSE(canvas.spot_heal_active());
    harness_.window().undo();
    EXPECT_EQ(bytes(), before);
}

TEST_P(HealingToolsWindow, EscapeMidStrokeChangesNothing) {
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 12, GetParam());
    // The stroke is left open on purpose: press and move come separately, so that Escape arrives
    // while the button is still down.
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(30, 32)));
    move_to(canvas, QPoint(34, 32));
    EXPECT_TRUE(canvas.spot_heal_active());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.spot_heal_active());
    // The user lets go of the button after Escape. That late release must not heal or record a
    // step for the stroke already dropped.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(34, 32)));
    QCoreApplication::processEvents();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
}

TEST_F(HealingToolsWindow, AStrokeWithNothingLeftToSampleIsRefused) {
    // Size 1024 is a radius of 512, so one dab in the middle covers the whole 64 × 64 picture and
    // no unpainted pixel is left as a source.
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 1024);
    // Created before the click, so that it is listening when the refusal is shown.
    test::StatusMessages messages(harness_.window().statusBar());
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    click(canvas, QPoint(32, 32));
    EXPECT_TRUE(
        messages.taken().contains(QStringLiteral("Spot healing needs unpainted pixels around the stroke to sample")));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(steps(), count);
}

TEST_F(HealingToolsWindow, SpotHealingRefusesAGrayscaleTarget) {
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 12);
    // A grayscale target needs a mask of the layer's size before the canvas can be switched to
    // editing it. The refusal has to come at the press, so the stroke never becomes active.
    LayerMask mask;
    mask.bounds = Rect{0, 0, 64, 64};
    mask.pixels = PixelBuffer(64, 64, PixelFormat::gray8());
    mask.pixels.clear(255);
    layer().set_mask(mask);
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    test::StatusMessages messages(harness_.window().statusBar());
    const std::size_t count = steps();
    click(canvas, QPoint(32, 32));
    EXPECT_TRUE(
        messages.taken().contains(QStringLiteral("Spot healing is unavailable while editing a grayscale channel")));
    EXPECT_FALSE(canvas.spot_heal_active());
    EXPECT_EQ(steps(), count);
}

TEST_F(HealingToolsWindow, AClickStampsOneRoundDab) {
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 10);
    // Called directly rather than by mouse, as a release would heal the stroke and the mask has to
    // be examined while the stroke is open.
    canvas.begin_spot_heal_stroke(QPoint(20, 20), std::nullopt);
    const QImage& mask = canvas.spot_heal_mask();
    ASSERT_FALSE(mask.isNull());
    // Radius 5 plus the 2-pixel margin on each side of 20 gives 13 to 27. A QRect made from two
    // points includes both corners.
    EXPECT_EQ(canvas.spot_heal_bounds(), QRect(QPoint(13, 13), QPoint(27, 27)));
    for (int x = 10; x <= 30; ++x) {
        // On the row through the centre the dab reaches from 15 to 25 inclusive. The pixel (24,
        // 24) tested below lies at 4² + 4² = 32, beyond 5² = 25, which tells a disc from a square.
        const bool inside = std::abs(x - 20) <= 5;
        EXPECT_EQ(qGray(mask.pixel(x, 20)) != 0, inside) << x;
    }
    EXPECT_EQ(qGray(mask.pixel(24, 24)), 0);         // outside the circle, inside its box
    canvas.extend_spot_heal_stroke(QPoint(20, 20));  // back onto the last point: no segment
    EXPECT_EQ(canvas.spot_heal_bounds(), QRect(QPoint(13, 13), QPoint(27, 27)));
    // Cancelling drops the mask without healing. The mask is then asked for again instead of read
    // through the reference taken earlier.
    canvas.cancel_spot_heal_stroke();
    EXPECT_TRUE(canvas.spot_heal_mask().isNull());
}

TEST_F(HealingToolsWindow, AShiftClickContinuesFromTheLastStrokesEnd) {
    CanvasWidget& canvas = open(kSpotted, CanvasTool::SpotHealing, 4);
    // A complete stroke of its own, whose end the Shift press below continues from. Press and
    // release are then sent apart, because the bounds can only be read while the second stroke is
    // open.
    click(canvas, QPoint(10, 10));
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, at(canvas, QPoint(40, 10)));
    // One straight segment from (10, 10): radius 2 and the 2-pixel margin around it.
    EXPECT_EQ(canvas.spot_heal_bounds(), QRect(QPoint(6, 6), QPoint(44, 14)));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::ShiftModifier, at(canvas, QPoint(40, 10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Spot healing"));
}

// ---- The heal engine.

class HealEngine : public HealingToolsWindow {
protected:
    // A document of two flat halves: the left 100 at `left_alpha`, the right 200 opaque.
    [[nodiscard]] static Document halves(int side, std::uint8_t left_alpha = 255) {
        // The halves meet at side / 2: for 64, columns 0 to 31 hold 100 and columns 32 to 63 hold
        // 200. Flat values make the healed result predictable to a level or two. The new layer is
        // made active because layer() needs one.
        Document document(side, side, PixelFormat::rgba8());
        PixelBuffer pixels(side, side, PixelFormat::rgba8());
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const std::uint8_t v = x < side / 2 ? 100 : 200;
                std::uint8_t* p = pixels.pixel(x, y);
                p[0] = p[1] = p[2] = v;
                p[3] = x < side / 2 ? left_alpha : 255;
            }
        }
        document.add_pixel_layer("Paint", pixels);
        document.set_active_layer(document.layers().back().id());
        return document;
    }
    // A shift to the right by `distance`.
    [[nodiscard]] static SpotHealSourceMap shift(double distance) {
        // Each healed pixel takes its texture from `distance` columns further right; a negative
        // distance looks left, as the 600-pixel test does with -200. Marking the map as found
        // supplies the source directly, without a search.
        SpotHealSourceMap map;
        map.found = true;
        map.dir_x = 1.0;
        map.distance = distance;
        return map;
    }
    QRect heal(CanvasWidget& canvas, QRect rect, const std::vector<std::uint8_t>& mask, const SpotHealSourceMap& map,
               int band = 0) {
        // Heals the layer opened last from a snapshot taken at the moment of the call, so the
        // sources are the pixels before this heal. The answer is the rectangle that was written,
        // null when nothing was.
        return canvas.heal_mask_from_surroundings(rect, mask, canvas.retouch_source_snapshot(), map, layer(), true,
                                                  band);
    }
    // A mask over `rect` with `value` on the inner square `inner`.
    [[nodiscard]] static std::vector<std::uint8_t> square(QRect rect, QRect inner, std::uint8_t value) {
        // The mask is row by row and relative to the corner of `rect`, while `inner` is in
        // document coordinates. It must lie within `rect`, or the index leaves the vector. A
        // default QRect has bottom -1 and right -1, so neither loop runs and the mask stays zero.
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(rect.width()) * rect.height(), 0);
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                mask[static_cast<std::size_t>(y - rect.y()) * rect.width() + (x - rect.x())] = value;
            }
        }
        return mask;
    }
};

TEST_F(HealEngine, AnEmptyMaskChangesNothing) {
    CanvasWidget& canvas = open(halves(64), CanvasTool::SpotHealing, 10);
    const std::vector<std::uint8_t> before = bytes();
    const QRect rect(4, 4, 20, 20);
    // An all-zero mask must be answered with a null rectangle, so that a caller can tell that
    // there is nothing to record.
    EXPECT_TRUE(heal(canvas, rect, square(rect, QRect(), 0), shift(32)).isNull());
    EXPECT_EQ(bytes(), before);
}

TEST_F(HealEngine, TheMembraneCarriesTheSurroundingsToneUnlessDeeperThanTheEdgeBand) {
    // The texture comes from the bright half; the tone of the dark surroundings replaces it.
    struct Case {
        int band;
        std::uint8_t mask;
        float centre;
    };
    // With band 0 the tone of the edge reaches everywhere and gives 100. With band 6 the centre,
    // 16 pixels from the nearest edge, is too deep and keeps the source's 200. At mask 128 the
    // healed value is itself 100, so blending it with the layer's 100 changes nothing.
    for (const Case& c : {Case{0, 255, 100.0f}, Case{6, 255, 200.0f}, Case{0, 128, 100.0f}}) {
        CanvasWidget& canvas = open(halves(96), CanvasTool::SpotHealing, 10);
        // Columns 4 to 43 all lie in the dark half, with 4 pixels of surroundings on each side of
        // the masked square. Shifted by 48, the masked columns 8 to 39 read 56 to 87, all in the
        // bright half.
        const QRect rect(4, 20, 40, 40);
        const QRect inner(8, 24, 32, 32);
        const QRect written = heal(canvas, rect, square(rect, inner, c.mask), shift(48), c.band);
        // Only the masked square is reported as written, not the larger rectangle handed in.
        EXPECT_EQ(written, inner) << c.band;
        EXPECT_NEAR(pixel(24, 40)[0], c.centre, 1.0f) << c.band;
    }
    // Half a mask blends half way between the layer and a healed pixel that differs from it.
    CanvasWidget& canvas = open(halves(96), CanvasTool::SpotHealing, 10);
    const QRect rect(4, 20, 40, 40);
    heal(canvas, rect, square(rect, QRect(8, 24, 32, 32), 128), shift(48), 6);
    // The layer has 100 and the healed pixel 200, so a mask of 128 gives about 150.2.
    EXPECT_NEAR(pixel(24, 40)[0], 100.0f + 100.0f * 128.0f / 255.0f, 1.5f);
}

TEST_F(HealEngine, ALockedLayerIsNotGrownAndTranslucentSamplesTakeTheAlphaPath) {
    // The layer is made smaller than its 64 × 64 document. Pixels and bounds are set separately
    // and have to agree in size.
    Document document = halves(64);
    PixelBuffer small(32, 32, PixelFormat::rgba8());
    small.clear(255);
    document.layers().back().set_pixels(small);
    document.layers().back().set_bounds(Rect{0, 0, 32, 32});
    set_layer_locks_transparent_pixels(document.layers().back(), true);
    CanvasWidget& canvas = open(std::move(document), CanvasTool::SpotHealing, 10);
    // The masked square runs from 24 to 45 and so crosses the layer's edge at 32. With
    // transparency locked, the part beyond the edge must be left out rather than make the layer
    // larger.
    const QRect rect(20, 20, 30, 30);
    heal(canvas, rect, square(rect, QRect(24, 24, 22, 22), 255), shift(4));
    EXPECT_EQ(layer().pixels().width(), 32);
    EXPECT_EQ(layer().bounds(), (Rect{0, 0, 32, 32}));

    // Surroundings at half alpha healed from opaque sources: the healed pixels take the surroundings' alpha and colour.
    CanvasWidget& open_canvas = open(halves(64, 128), CanvasTool::SpotHealing, 10);
    // The masked columns 8 to 23 read 40 to 55, in the opaque half. Copying those samples
    // unchanged would show up as alpha 255 and colour 200.
    const QRect area(4, 4, 24, 24);
    heal(open_canvas, area, square(area, QRect(8, 8, 16, 16), 255), shift(32));
    EXPECT_NEAR(pixel(16, 16)[3], 128.0f, 1.0f);
    EXPECT_NEAR(pixel(16, 16)[0], 100.0f, 2.0f);
}

TEST_F(HealEngine, ThreadedBandsWriteTheSingleThreadedBytesAndReportAThreadThatCannotStart) {
    const std::string texture = "-size 600x600 -seed 3 plasma:grey30-grey70";
    const QRect rect(0, 0, 600, 600);
    const std::vector<std::uint8_t> mask = square(rect, QRect(200, 200, 200, 200), 255);
    // Opens the picture afresh for each run. The same seed and arguments give the same plasma, so
    // any difference between the two results comes from the threading.
    const auto run = [&](bool single) {
        // The optional keeps the variable set until the lambda returns, covering both the opening
        // and the heal. The threaded run leaves it empty and the environment untouched.
        std::optional<test::ScopedEnv> env;
        if (single) {
            env.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        CanvasWidget& canvas = open(texture, CanvasTool::SpotHealing, 10);
        // The masked columns 200 to 399 read 0 to 199, which are outside the mask, so no band
        // depends on pixels another band has healed.
        heal(canvas, rect, mask, shift(-200));
        return bytes();
    };
    const std::vector<std::uint8_t> single = run(true);
    EXPECT_EQ(run(false), single);

    CanvasWidget& canvas = open(texture, CanvasTool::SpotHealing, 10);
    // Makes the start of a band thread fail, so the heal has to pass the error on to its caller.
    fail_band_thread_starts(1, 1);
    try {
        heal(canvas, rect, mask, shift(-200));
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("thread constructor failed"), std::string::npos);
    }
    // The setting outlasts the call and has to be taken back, or later heals would fail as well.
    fail_band_thread_starts(0);
    // The busy state must end when the heal leaves through an exception too, otherwise the canvas
    // would go on counting as busy.
    EXPECT_FALSE(canvas.processing_operation_active());
}

TEST_F(HealEngine, ARequestThatRemovesTheLayerDuringATickStopsTheHeal) {
    // With no delay the indicator appears at the first tick, so even a heal this small lets queued
    // events run.
    const test::ScopedEnv shown_at_once("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "0");
    Document document = halves(64);
    // A second layer, so that the document still has one after the removal. The first layer,
    // holding the halves, is made active and gets healed.
    document.add_pixel_layer("Under", PixelBuffer(64, 64, PixelFormat::rgba8()));
    document.set_active_layer(document.layers().front().id());
    CanvasWidget& canvas = open(std::move(document), CanvasTool::SpotHealing, 10);
    // This reference dangles once the timer has removed the layer. The id is therefore copied now,
    // and only the id is used after the heal.
    Layer& healed = layer();
    const std::uint64_t id = healed.id();
    // Queued like a script request; the first tick shows the indicator and lets it run.
    QTimer::singleShot(0, &canvas, [this, id] { session_->document.remove_layer(id); });
    const QRect rect(4, 4, 24, 24);
    const QRect written = canvas.heal_mask_from_surroundings(
        rect, square(rect, QRect(8, 8, 16, 16), 255), canvas.retouch_source_snapshot(), shift(32), healed, false, 0);
    // The heal has to notice that its target has gone and write nothing instead of touching the
    // removed layer.
    EXPECT_TRUE(written.isNull());
    EXPECT_EQ(session_->document.find_layer(id), nullptr);
    EXPECT_FALSE(canvas.processing_operation_active());
}

// ---- Healing Brush.

TEST_P(HealingToolsWindow, HealingBrushStrokesHealInEveryModeAsOneStep) {
    // The modes fall into three groups with different expectations: Replace copies, Multiply,
    // Darken and Color cannot lift a black spot, and the remaining four heal it.
    const HealingMode modes[] = {HealingMode::Normal, HealingMode::Replace,   HealingMode::Multiply,
                                 HealingMode::Screen, HealingMode::Darken,    HealingMode::Lighten,
                                 HealingMode::Color,  HealingMode::Luminosity};
    for (const HealingMode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A fresh picture for each mode, so no mode starts from what the one before it left
        // behind.
        CanvasWidget& canvas = open(kSpottedBrightCorner, CanvasTool::HealingBrush, 9, GetParam());
        canvas.set_healing_mode(mode);
        // Picks the source inside the bright corner. From the press at (31, 32) the offset is 19
        // columns and 20 rows, so the stroke of radius 4.5 samples about 7 to 19 across and 7 to
        // 17 down, all within the 24 × 24 corner.
        click(canvas, QPoint(12, 12), Qt::AltModifier);
        const std::vector<std::uint8_t> before = bytes();
        // 18 rows below the stroke, well beyond its radius, so this pixel must stay exactly as it
        // is.
        const Pixel far = pixel(32, 50);
        const float spot_before = deviation(QPoint(32, 32), 3);
        const std::size_t count = steps();
        drag(canvas, {{31, 32}, {33, 32}});
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Healing brush"));
        EXPECT_EQ(pixel(32, 50), far);
        const float after = deviation(QPoint(32, 32), 3);
        if (mode == HealingMode::Replace) {
            // The plain clone: the source pixel under the stroke's centre, in the bright corner's tone.
            const Pixel source = pixel(12, 12);
            // (31, 32) is where the stroke began, so it lines up with the picked point (12, 12)
            // and must equal it in all four channels.
            const Pixel got = pixel(31, 32);
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(got[c], source[c]) << c;
            }
            // The copied pixels keep the corner's brighter tone and stand out against the ring
            // around the spot.
            EXPECT_GT(after, 30.0f);
        } else if (mode == HealingMode::Multiply || mode == HealingMode::Darken || mode == HealingMode::Color) {
            EXPECT_GT(after, spot_before * 0.9f);  // nothing lightens a black spot in these modes
        } else {
            // The corner's texture in the tone around the spot.
            EXPECT_LT(after, std::min(spot_before / 10.0f, 12.0f));
        }
        // Undone within the loop, so the byte comparison covers every mode.
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

TEST_F(HealingToolsWindow, AModeSwitchMidStrokeKeepsThatStrokesHealing) {
    // Runs the same stroke on a fresh picture, with or without a switch to Replace after the
    // press. Equal bytes show that the mode is settled at the press and not read again at a move
    // or at the release.
    const auto stroke = [&](bool switch_to_replace) {
        CanvasWidget& canvas = open(kSpotted, CanvasTool::HealingBrush, 9);
        canvas.set_healing_mode(HealingMode::Normal);
        click(canvas, QPoint(12, 12), Qt::AltModifier);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(31, 32)));
        if (switch_to_replace) {
            canvas.set_healing_mode(HealingMode::Replace);
        }
        move_to(canvas, QPoint(33, 32));
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(33, 32)));
        QCoreApplication::processEvents();
        return bytes();
    };
    EXPECT_EQ(stroke(true), stroke(false));
}

TEST_F(HealingToolsWindow, HealingBrushKeepsEveryAlphaWhenTransparencyIsLocked) {
    Document document = made_image(folder_, kSpotted, false);
    // The opaque picture opens without alpha: its colours go into a layer that has one.
    const PixelBuffer opaque = document.layers().back().pixels();
    // The loop below copies three 8-bit samples from each of 64 × 64 pixels, so size and channel
    // count are checked first and the test stops if they do not fit.
    ASSERT_EQ(opaque.width(), 64);
    ASSERT_EQ(opaque.height(), 64);
    const std::size_t channels = opaque.format().channel_count;
    ASSERT_GE(channels, 3u);
    PixelBuffer pixels(64, 64, PixelFormat::rgba8());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::copy_n(opaque.pixel(x, y), 3, pixels.pixel(x, y));
            // Columns 0 to 39 are opaque, column 40 has alpha 0, and alpha then climbs by 4 a
            // column to 92 at column 63.
            pixels.pixel(x, y)[3] = static_cast<std::uint8_t>(x < 40 ? 255 : 4 * (x - 40));  // one transparent column
        }
    }
    document.layers().back().set_pixels(std::move(pixels));
    set_layer_locks_transparent_pixels(document.layers().back(), true);
    CanvasWidget& canvas = open(std::move(document), CanvasTool::HealingBrush, 9);
    // The source is translucent: column 50 has alpha 40. The stroke paints opaque columns and
    // reads 20 columns to the right, so copying alpha along with colour would be noticed.
    click(canvas, QPoint(50, 12), Qt::AltModifier);
    std::vector<float> alphas;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            alphas.push_back(pixel(x, y)[3]);
        }
    }
    const std::vector<std::uint8_t> before = bytes();
    drag(canvas, {{30, 32}, {34, 32}});
    // Makes sure the stroke did change the layer; otherwise the unchanged alphas below would prove
    // nothing.
    EXPECT_NE(bytes(), before);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(pixel(x, y)[3], alphas[static_cast<std::size_t>(y) * 64 + x]) << x << ", " << y;
        }
    }
}

TEST_F(HealingToolsWindow, DiffusionAndPupilSizeAreClamped) {
    CanvasWidget& canvas = open(kSpotted, CanvasTool::HealingBrush, 9);
    struct Case {
        int given, diffusion, percent;
    };
    // One given value goes to both setters, which have different ranges: diffusion stays within 1
    // to 7, pupil size within 1 to 100. So 9 is cut to 7 for the first and kept for the second,
    // and 250 reaches both upper limits.
    for (const Case& c : {Case{0, 1, 1}, Case{9, 7, 9}, Case{250, 7, 100}, Case{4, 4, 4}}) {
        canvas.set_healing_diffusion(c.given);
        canvas.set_red_eye_pupil_size(c.given);
        EXPECT_EQ(canvas.healing_diffusion(), c.diffusion) << c.given;
        EXPECT_EQ(canvas.red_eye_pupil_size(), c.percent) << c.given;
    }
}

// ---- Red Eye.

TEST_P(HealingToolsWindow, ARedEyeClickCorrectsOnePupilAsOneStep) {
    CanvasWidget& canvas = open(kFace, CanvasTool::RedEye, 1, GetParam());
    const std::vector<std::uint8_t> before = bytes();
    // The other eye is just as red but must not be touched by a click on this one.
    const Pixel other = pixel(105, 50);
    const float red_before = redness(45, 50);
    const std::size_t count = steps();
    click(canvas, QPoint(45, 50));
    EXPECT_LT(redness(45, 50), red_before / 4.0f);
    EXPECT_EQ(pixel(105, 50), other);
    // The skin colour #e0b090 in decimal. The same numbers are expected at both depths, as pixel()
    // answers on a scale of 0 to 255.
    EXPECT_EQ(pixel(10, 10), (Pixel{224.0f, 176.0f, 144.0f, 255.0f}));
    EXPECT_EQ(steps(), count + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Red Eye"));
    // Undo also puts the step count back, which is why the drag below is again expected to end at
    // count + 1.
    harness_.window().undo();
    EXPECT_EQ(bytes(), before);

    // A box dragged from bottom-right to top-left over the other eye.
    drag(canvas, {{122, 62}, {110, 55}, {88, 38}});
    // The box spans 88 to 122 by 38 to 62 and so holds the whole pupil, 100 to 110 by 45 to 55,
    // although its corners came in reverse order.
    EXPECT_LT(redness(105, 50), red_before / 4.0f);
    EXPECT_EQ(steps(), count + 1);
}

TEST_F(HealingToolsWindow, ASmallDragIsAClickAtThePressAndTheClickReachIsASixthOfTheBox) {
    CanvasWidget& canvas = open(kFace, CanvasTool::RedEye, 1);
    test::StatusMessages messages(harness_.window().statusBar());
    const float red_before = redness(45, 50);
    // 12 pixels above the pupil's top: beyond the reach of 10 on a 150 × 100 image.
    click(canvas, QPoint(45, 33));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Red Eye found no red pixels near the click")));
    // Compared exactly: a click that finds nothing must not alter the pupil even slightly.
    EXPECT_EQ(redness(45, 50), red_before);
    // A 2 × 10 drag from 8 pixels above the pupil upwards: the press reaches it, the release would not.
    drag(canvas, {{45, 37}, {46, 28}});
    // The press at y = 37 is 8 pixels from the pupil's top at 45, within the reach of 10, while
    // the release at y = 28 is 17 away. Only a click taken at the press can have corrected this
    // eye.
    EXPECT_LT(redness(45, 50), red_before / 4.0f);
}

TEST_F(HealingToolsWindow, RedEyeRefusalsLeaveThePixels) {
    CanvasWidget& canvas = open(kFace, CanvasTool::RedEye, 1);
    test::StatusMessages messages(harness_.window().statusBar());
    const std::vector<std::uint8_t> before = bytes();
    const std::size_t count = steps();
    // The box holds nothing but skin, as the nearer eye begins at column 29.
    drag(canvas, {{2, 2}, {20, 20}});
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Red Eye found no red pixels in the box")));
    // The pupil itself is found this time, but the selection covers only the top-left corner. That
    // is a different refusal from finding no red.
    canvas.set_selection_from_region(QRegion(QRect(0, 0, 20, 20)));
    click(canvas, QPoint(45, 50));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Red Eye: the red area is outside the selection")));
    // An empty region removes the selection, so the checks that follow are not refused because of
    // it.
    canvas.set_selection_from_region(QRegion());
    // Escape mid-gesture.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(30, 40)));
    move_to(canvas, QPoint(60, 60));
    EXPECT_TRUE(canvas.red_eye_gesture_active());
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas.red_eye_gesture_active());
    // As with the spot healing stroke, the release after Escape must not bring the cancelled box
    // back.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, QPoint(60, 60)));
    QCoreApplication::processEvents();
    EXPECT_EQ(bytes(), before);

    LayerMask mask;
    mask.bounds = Rect{0, 0, 150, 100};
    mask.pixels = PixelBuffer(150, 100, PixelFormat::gray8());
    mask.pixels.clear(255);
    // The mask is set on the layer directly and not through a command, so it adds no undo step of
    // its own to the count checked below.
    layer().set_mask(mask);
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    click(canvas, QPoint(45, 50));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Red Eye is unavailable while editing a mask or channel")));
    EXPECT_EQ(bytes(), before);
    // Compared with the count from the start of the test, so it covers all the refusals and the
    // cancelled box together.
    EXPECT_EQ(steps(), count);
    // The script form reports nothing and answers the reason.
    const RedEyeResult result = canvas.apply_red_eye_at(QPoint(45, 50), std::nullopt, 50, 50, false);
    EXPECT_EQ(result.pixels, 0u);
    EXPECT_EQ(result.message, QStringLiteral("Red Eye is unavailable while editing a mask or channel"));
    // The message from the click was collected above, so anything found now would come from the
    // script form.
    EXPECT_TRUE(messages.taken().isEmpty());
}

// Runs each TEST_P of this suite twice and ends the test names in EightBit or Deep. The TEST_F
// tests and the heal engine's are not multiplied.
INSTANTIATE_TEST_SUITE_P(Depths, HealingToolsWindow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Deep" : "EightBit"; });

}  // namespace
}  // namespace velmor::ui
