// The Clone Stamp and Pattern Stamp on the real main window: Alt-click sets
// the source, mouse strokes copy it (aligned or not, scaled, turned, capped at
// the brush opacity, at 8 and 16 bits) and undo as one step; the source state
// with its slots and transform, and the stroke's lazily filled sampling image.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Pixel = std::array<float, 4>;
// At 64 pixels a side the largest channel value is 3 × 63 = 189, so the % 256 in ramp_document
// never wraps and ramp(), which has no modulo, predicts the stored pixel. A wider document wraps
// from coordinate 86 on (258 becomes 2), so expectations built with ramp() hold only up to 85.
constexpr int kSide = 64;

// Pixel (x, y) holds red 3x, green 3y, blue 40, opaque: every pixel differs.
Document ramp_document(PixelFormat format = PixelFormat::rgba8(), int width = kSide, int height = kSide) {
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            store_pixel(format, pixels.pixel(x, y),
                        {static_cast<float>(3 * x % 256), static_cast<float>(3 * y % 256), 40, 255});
        }
    }
    // The painted layer goes in last and is made active. The fixture's layer() reads
    // layers().back(), so the active layer and the last one must be the same for the checks to
    // look at what was painted.
    document.add_pixel_layer("Paint", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

Pixel ramp(int x, int y) { return {static_cast<float>(3 * x), static_cast<float>(3 * y), 40, 255}; }

// One window serves a whole test and each open() adds a further document to it, so session_ points
// at the latest one only. layer(), pixel() and bytes() read through session_ and must not be
// called before open(), while it is still null.
class CloneStampWindow : public ::testing::Test {
protected:
    // Sets tool and brush explicitly so that the strokes do not depend on what a new canvas starts
    // with. Softness 0 with full opacity and flow makes a covered pixel an exact copy of its
    // source, which the equality checks rely on. Tests that want another opacity must set it after
    // this call.
    CanvasWidget& open(Document document, CanvasTool tool = CanvasTool::Clone, int size = 1, int softness = 0) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(tool);
        canvas.set_brush_size(size);
        canvas.set_brush_softness(softness);
        canvas.set_brush_opacity(100);
        canvas.set_brush_flow(100);
        canvas.set_retouch_sample_layers(SampleLayers::current);
        canvas.set_retouch_ignore_adjustments(false);
        return canvas;
    }

    // At zoom 4 one document pixel spans 4 × 4 widget pixels; the added (2, 2) aims at its middle,
    // so rounding in the mapping cannot pick a neighbour.
    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, QPoint pixel) {
        return canvas.widget_position(pixel) + QPoint(2, 2);
    }

    static void alt_click(CanvasWidget& canvas, QPoint pixel) {
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::AltModifier, at(canvas, pixel));
        QCoreApplication::processEvents();
    }

    // Needs at least one point, as front() and back() are read unchecked. The button goes down at
    // the first point and up at the last, so the release adds no new segment. The moves are built
    // by hand with NoButton as the changed button and LeftButton as the held one, the way Qt
    // reports a move during a press.
    static void drag(CanvasWidget& canvas, const std::vector<QPoint>& pixels) {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, pixels.front()));
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const QPointF p(at(canvas, pixels[i]));
            QMouseEvent move(QEvent::MouseMove, p, canvas.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, pixels.back()));
        QCoreApplication::processEvents();
    }

    [[nodiscard]] Layer& layer() { return session_->document.layers().back(); }
    [[nodiscard]] Pixel pixel(int x, int y) {
        const PixelBuffer& pixels = std::as_const(layer()).pixels();
        // x and y are document coordinates; subtracting the layer's bounds turns them into
        // coordinates of its buffer.
        const Rect b = layer().bounds();
        return load_pixel(pixels.format(), pixels.pixel(x - b.x, y - b.y));
    }
    // Returns a copy, so bytes taken before a stroke stay as they were while the layer is painted.
    [[nodiscard]] std::vector<std::uint8_t> bytes() { return std::as_const(layer()).pixels().const_bytes(); }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(CloneStampWindow, AltClickThenStrokesCopyTheSourceAsOneStep) {
    CanvasWidget& canvas = open(ramp_document());
    test::StatusMessages messages(harness_.window().statusBar());
    const std::vector<std::uint8_t> before = bytes();
    // Counted before the refused stroke, so the later steps + 1 also shows that the refusal
    // recorded nothing.
    const std::size_t steps = session_->history.undo_states.size();
    drag(canvas, {{5, 5}, {8, 5}});
    EXPECT_EQ(bytes(), before);  // no source: refused
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Alt-click to set a clone source")));

    alt_click(canvas, QPoint(40, 30));
    EXPECT_EQ(canvas.clone_source(), std::optional<QPoint>(QPoint(40, 30)));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Clone source set at 40, 30")));
    // The press at (5, 5) with the source at (40, 30) fixes the offset (35, 25), so x = 8 receives
    // ramp(43, 30) = (129, 90, 40).
    drag(canvas, {{5, 5}, {10, 5}});
    for (int x = 5; x <= 10; ++x) {
        EXPECT_EQ(pixel(x, 5), ramp(x + 35, 30)) << x;
    }
    EXPECT_EQ(pixel(5, 6), ramp(5, 6));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Clone stamp"));
    // To be read with the next line: as the image is null, this holds only if
    // clone_source_is_lazy() is false, so neither pixels nor a pending fill outlive the stroke.
    EXPECT_FALSE(canvas.clone_source_image().isNull() && canvas.clone_source_is_lazy());
    EXPECT_TRUE(canvas.clone_source_image().isNull());  // dropped at the release

    // Aligned: the second stroke keeps the first one's offset.
    drag(canvas, {{5, 20}, {6, 20}});
    // (5, 20) plus the kept offset (35, 25) is (40, 45); starting again at the source point would
    // give (40, 30).
    EXPECT_EQ(pixel(5, 20), ramp(40, 45));
    // Not aligned: every stroke starts sampling at the source point.
    canvas.set_clone_aligned(false);
    drag(canvas, {{5, 40}, {6, 40}});
    EXPECT_EQ(pixel(5, 40), ramp(40, 30));
    drag(canvas, {{20, 50}, {21, 50}});
    EXPECT_EQ(pixel(20, 50), ramp(40, 30));
    EXPECT_EQ(pixel(21, 50), ramp(41, 30));

    // Four strokes painted, in rows 5, 20, 40 and 50. The refused one left no step, so four undos
    // lead back to the first bytes.
    for (int i = 0; i < 4; ++i) {
        harness_.window().undo();
    }
    EXPECT_EQ(bytes(), before);
}

// The transform works around the source point: the press samples (40, 30) itself in all three
// cases and only the step from there changes. At 50 % the source appears at half size, so one
// destination pixel advances two source pixels. For the last pixel, i = 4, the sources are (48,
// 30) scaled, (40, 26) turned and (36, 30) flipped.
TEST_F(CloneStampWindow, ScaledAndTurnedSourcesFollowTheMapping) {
    const struct {
        const char* name;
        CloneSourceTransform transform;
        // Destination (20 + i, 10) samples source (40, 30) + step × i.
        QPoint step;
    } cases[] = {
        {"scaled 50 %", {50, 0, false, false}, {2, 0}},
        {"turned 90 degrees", {100, 90, false, false}, {0, -1}},
        {"flipped", {100, 0, true, false}, {-1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(ramp_document());
        alt_click(canvas, QPoint(40, 30));
        canvas.set_clone_source_transform(c.transform);
        drag(canvas, {{20, 10}, {24, 10}});
        for (int i = 0; i <= 4; ++i) {
            const QPoint s = QPoint(40, 30) + c.step * i;
            EXPECT_EQ(pixel(20 + i, 10), ramp(s.x(), s.y())) << i;
        }
    }
}

// The stroke passes the same row three times. If its dabs piled up, the 50 % brush would creep
// towards the source: at x = 10 red is 30 and its source 120, so one application gives 75 and a
// second would give 97.5. The tolerance of 0.51 leaves room for rounding only.
TEST_F(CloneStampWindow, CrossingTheSamePlaceNeverBuildsUp) {
    CanvasWidget& canvas = open(ramp_document(), CanvasTool::Clone, 9, 0);
    canvas.set_brush_opacity(50);
    alt_click(canvas, QPoint(40, 50));
    drag(canvas, {{10, 10}, {30, 10}, {10, 10}, {30, 10}});
    // Half-way between the old colour and the source, however often crossed.
    for (const int x : {10, 20, 30}) {
        const Pixel old = ramp(x, 10);
        const Pixel source = ramp(x + 30, 50);
        const Pixel p = pixel(x, 10);
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], (old[c] + source[c]) / 2.0f, 0.51f) << x << " " << c;
        }
    }
}

TEST_F(CloneStampWindow, LockedTransparencyAndSourcesOutsideTheImage) {
    Document document = ramp_document();
    // paint refers into document, so everything done through it has to come before the move into
    // open(); later reads go through layer().
    Layer& paint = document.layers().back();
    store_pixel(paint.pixels().format(), paint.pixels().pixel(12, 10), {0, 0, 0, 0});
    set_layer_locks_transparent_pixels(paint, true);
    CanvasWidget& canvas = open(std::move(document), CanvasTool::Clone, 5, 0);
    const Rect bounds = layer().bounds();
    alt_click(canvas, QPoint(60, 30));
    // The offset is (50, 20). (12, 10) would take the opaque pixel (62, 30), so it is the lock
    // that keeps it clear, while (14, 10) maps to x = 64, one past the last column.
    drag(canvas, {{10, 10}, {14, 10}});
    EXPECT_EQ(pixel(12, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixel(10, 10), ramp(60, 30));
    // Sources past the right edge (x ≥ 64) leave the destination as it was.
    EXPECT_EQ(pixel(14, 10), ramp(14, 10));
    EXPECT_EQ(layer().bounds(), bounds);
}

TEST_F(CloneStampWindow, OnePixelBrushWritesTheLineAtEightBitsAndTheEndsDeeper) {
    const struct {
        const char* name;
        PixelFormat format;
        // Number of pixels expected to change. The 8-bit line from (0, 0) to (10, 3) has one pixel
        // per column, 11 in all; at 16 bits just the two end points are written.
        int written;
    } cases[] = {
        {"8-bit", PixelFormat::rgba8(), 11},
        {"16-bit", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(ramp_document(c.format));
        alt_click(canvas, QPoint(30, 40));
        const std::vector<std::uint8_t> before = bytes();
        drag(canvas, {{0, 0}, {10, 3}});
        int changed = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Counting changes equals counting writes here: the source lies 30 columns and 40
                // rows away, so a copied pixel differs from the one it replaces.
                changed += pixel(x, y) != ramp(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(changed, c.written);
        EXPECT_EQ(pixel(10, 3), ramp(40, 43));
        harness_.window().undo();
        EXPECT_EQ(bytes(), before);
    }
}

TEST_F(CloneStampWindow, DeepLayersCloneWithALargeBrush) {
    CanvasWidget& canvas = open(ramp_document(PixelFormat{ColorMode::rgb, BitDepth::u16, 4}), CanvasTool::Clone, 7);
    alt_click(canvas, QPoint(40, 40));
    drag(canvas, {{10, 10}, {20, 10}});
    // The offset is (30, 30). Size 7 reaches about three rows to either side of row 10, so row 12
    // is copied and row 20 is not.
    EXPECT_EQ(pixel(15, 10), ramp(45, 40));
    EXPECT_EQ(pixel(15, 12), ramp(45, 42));
    EXPECT_EQ(pixel(15, 20), ramp(15, 20));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Clone stamp"));
}

TEST_F(CloneStampWindow, ThreadedBytesEqualSingleThreadedBytes) {
    std::vector<std::uint8_t> results[2];
    for (int run = 0; run < 2; ++run) {
        // Declared outside the if so that the variable stays set until the end of this pass,
        // through the stroke; declared inside, it would be gone again before open().
        std::optional<test::ScopedEnv> single;
        if (run == 1) {
            single.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        // The ramp wraps at 300 pixels, which does no harm because only the bytes of the two runs
        // are compared with each other.
        CanvasWidget& canvas = open(ramp_document(PixelFormat::rgba8(), 300, 300), CanvasTool::Clone, 200, 40);
        canvas.set_brush_opacity(70);
        alt_click(canvas, QPoint(200, 150));
        drag(canvas, {{100, 100}, {150, 200}, {120, 180}});
        results[run] = bytes();
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(CloneStampWindow, PatternStampTilesItsPatternFromTheFirstPoint) {
    PatternResource pattern;
    pattern.id = "test.checker";
    pattern.pixels = PixelBuffer(4, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red of 0, 60, 120 or 180 by column and green of 0 or 100 by row tell all eight
            // pattern pixels apart, so an origin that is off by less than a tile shows up.
            store_pixel(PixelFormat::rgba8(), pattern.pixels.pixel(x, y),
                        {static_cast<float>(60 * x), static_cast<float>(100 * y), 7, 255});
        }
    }
    const struct {
        const char* name;
        PixelFormat format;
    } cases[] = {{"8-bit", PixelFormat::rgba8()}, {"16-bit", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(ramp_document(c.format), CanvasTool::PatternStamp, 9, 0);
        // Unset explicitly, so the refusal does not depend on the pattern a new canvas starts
        // with.
        canvas.set_pattern_stamp_pattern(std::nullopt);
        test::StatusMessages messages(harness_.window().statusBar());
        const std::vector<std::uint8_t> before = bytes();
        drag(canvas, {{20, 20}, {21, 20}});
        EXPECT_EQ(bytes(), before);
        EXPECT_TRUE(messages.taken().contains(QStringLiteral("Choose a pattern before painting")));

        canvas.set_pattern_stamp_pattern(pattern);
        canvas.set_pattern_stamp_aligned(false);
        const std::size_t steps = session_->history.undo_states.size();
        drag(canvas, {{20, 20}, {24, 20}});
        // The origin is the press point less half the pattern: (18, 19).
        EXPECT_EQ(canvas.pattern_stamp_origin(), std::optional<QPoint>(QPoint(18, 19)));
        for (const QPoint p : {QPoint(20, 20), QPoint(21, 21), QPoint(23, 20)}) {
            // Position inside the tile, with the remainder kept non-negative even for points left
            // of or above the origin. (21, 21) gives column 3 and row 0, so (180, 0, 7).
            const int px = ((p.x() - 18) % 4 + 4) % 4;
            const int py = ((p.y() - 19) % 2 + 2) % 2;
            EXPECT_EQ(pixel(p.x(), p.y()), (Pixel{60.0f * px, 100.0f * py, 7, 255})) << p.x() << "," << p.y();
        }
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Pattern stamp"));
        // Not aligned: the next stroke centres the pattern on its own first point.
        drag(canvas, {{41, 41}, {42, 41}});
        EXPECT_EQ(canvas.pattern_stamp_origin(), std::optional<QPoint>(QPoint(39, 40)));
        canvas.set_pattern_stamp_aligned(true);
        // The first aligned stroke takes its own origin, (11 − 2, 41 − 1) = (9, 40), and the
        // second keeps it. Not aligned, the press at (51, 11) would have moved it to (49, 10).
        drag(canvas, {{11, 41}, {12, 41}});
        drag(canvas, {{51, 11}, {52, 11}});
        EXPECT_EQ(canvas.pattern_stamp_origin(), std::optional<QPoint>(QPoint(9, 40)));
    }
}

TEST_F(CloneStampWindow, SourceStateClampsAndSlotsKeepTheirSources) {
    CanvasWidget& canvas = open(ramp_document());
    test::StatusMessages messages(harness_.window().statusBar());
    int notices = 0;
    canvas.set_clone_source_changed_callback([&notices] { ++notices; });
    // A point outside the image means no source. Clearing one that is not set is silent; setting
    // (3, 4) and then clearing it make the two notices.
    canvas.set_clone_source(QPoint(-1, 5));
    EXPECT_TRUE(messages.taken().isEmpty());
    EXPECT_EQ(notices, 0);
    canvas.set_clone_source(QPoint(3, 4));
    canvas.set_clone_source(QPoint(-1, 5));
    EXPECT_FALSE(canvas.clone_source().has_value());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Clone source cleared")));
    EXPECT_EQ(notices, 2);

    canvas.set_clone_overlay_opacity(0);
    EXPECT_EQ(canvas.clone_overlay_opacity(), 1);
    canvas.set_clone_overlay_opacity(250);
    EXPECT_EQ(canvas.clone_overlay_opacity(), 100);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scale is limited to 400, and NaN falls back to 100. Rotation is normalised so that both 540
    // (540 − 360) and −180 end as 180.
    const struct {
        double scale, rotation, scale_after, rotation_after;
    } transforms[] = {{1000, 540, 400, 180}, {nan, -180, 100, 180}};
    for (const auto& t : transforms) {
        canvas.set_clone_source_transform({t.scale, t.rotation, false, false});
        EXPECT_EQ(canvas.clone_source_transform().scale_percent, t.scale_after);
        EXPECT_EQ(canvas.clone_source_transform().rotation_degrees, t.rotation_after);
    }

    canvas.set_clone_source(QPoint(7, 8));
    canvas.set_clone_source_offset(QPoint(2, -3));
    canvas.set_clone_source_transform({50, 0, false, false});
    // The setter clamps 7 to the last slot, 3, which is still empty. clone_source_slot_state()
    // does not clamp: −1 and 4 answer an empty state at 100 %.
    canvas.set_clone_source_slot(7);
    EXPECT_EQ(canvas.clone_source_slot(), 3);
    EXPECT_FALSE(canvas.clone_source().has_value());
    for (const int outside : {-1, 4}) {
        const CanvasWidget::CloneSourceSlotState none = canvas.clone_source_slot_state(outside);
        EXPECT_FALSE(none.has_source);
        EXPECT_EQ(none.transform.scale_percent, 100.0);
    }
    // Slot 0 keeps its source, offset and transform while slot 3 is current, and they are back in
    // force once it is selected again.
    EXPECT_TRUE(canvas.clone_source_slot_state(0).has_source);
    canvas.set_clone_source_slot(0);
    const CanvasWidget::CloneSourceSlotState back = canvas.clone_source_slot_state(0);
    EXPECT_EQ(back.source, QPoint(7, 8));
    EXPECT_EQ(back.offset, QPoint(2, -3));
    EXPECT_TRUE(back.offset_valid);
    EXPECT_EQ(back.transform.scale_percent, 50.0);
    EXPECT_EQ(canvas.clone_source(), std::optional<QPoint>(QPoint(7, 8)));
}

// Reading live pixels would repeat the first two colours along the stroke: (24, 10) would get
// ramp(20, 10) instead of ramp(22, 10). With SampleLayers::all the composite of this single opaque
// layer has the same pixels, so both cases share one expectation.
TEST_F(CloneStampWindow, AStrokeOverItsOwnSourceCopiesThePressTimePixels) {
    for (const SampleLayers sampled : {SampleLayers::current, SampleLayers::all}) {
        SCOPED_TRACE(static_cast<int>(sampled));
        CanvasWidget& canvas = open(ramp_document());
        canvas.set_retouch_sample_layers(sampled);
        alt_click(canvas, QPoint(20, 10));
        // Each pixel samples the one two to its left, which the stroke has just painted.
        drag(canvas, {{22, 10}, {30, 10}, {40, 10}});
        for (int x = 22; x <= 40; ++x) {
            EXPECT_EQ(pixel(x, 10), ramp(x - 2, 10)) << x;
        }
    }
}

TEST_F(CloneStampWindow, TheSnapshotCopiesTilesOnlyOnFirstUse) {
    // 65 columns reach just past a tile edge, which gives two tiles with column 64 in the second.
    // Red there is 3 × 64 = 192.
    CanvasWidget& canvas = open(ramp_document(PixelFormat::rgba8(), 65, 1));
    canvas.take_clone_source_snapshot();
    ASSERT_TRUE(canvas.clone_source_is_lazy());
    const std::int64_t before = canvas.clone_source_tiles_filled();
    canvas.fill_clone_source_rect(QRect(64, 0, 1, 1));
    EXPECT_EQ(canvas.clone_source_tiles_filled(), before + 1);
    EXPECT_EQ(canvas.clone_source_image().pixelColor(64, 0), QColor(192, 0, 40));
    // Columns 60 to 64 touch both tiles, but the second is already filled, so the count rises by
    // one only.
    canvas.fill_clone_source_rect(QRect(60, 0, 5, 1));
    EXPECT_EQ(canvas.clone_source_tiles_filled(), before + 2);
    // A second fill of the same place copies nothing, even after the layer changed.
    store_pixel(PixelFormat::rgba8(), layer().pixels().pixel(64, 0), {1, 2, 3, 255});
    canvas.fill_clone_source_rect(QRect(0, 0, 65, 1));
    EXPECT_EQ(canvas.clone_source_tiles_filled(), before + 2);
    EXPECT_EQ(canvas.clone_source_image().pixelColor(64, 0), QColor(192, 0, 40));
    // A rectangle wholly outside the image is accepted and copies nothing.
    canvas.fill_clone_source_rect(QRect(100, 0, 5, 5));
    EXPECT_EQ(canvas.clone_source_tiles_filled(), before + 2);
}

TEST_F(CloneStampWindow, SamplingTheCurrentLayerOfAGroupPaintsNothing) {
    Document document = ramp_document();
    const std::uint64_t group = document.allocate_layer_id();
    document.add_layer(Layer(group, "Group", LayerKind::group));
    // With the group active, the current-layer sampling that open() sets finds no pixels to copy,
    // so no image is made and no fill is left pending.
    document.set_active_layer(group);
    CanvasWidget& canvas = open(std::move(document));
    canvas.take_clone_source_snapshot();
    EXPECT_TRUE(canvas.clone_source_image().isNull());
    EXPECT_FALSE(canvas.clone_source_is_lazy());
}

}  // namespace
}  // namespace velmor::ui
