// The Curves dialogs' canvas hooks: sampling through a transient read
// interaction with the right cursor, colours only at presses, and the
// clipping display.

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>

#include <memory>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/adjustments/curves_canvas_hooks.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/drawn_cursors.h"

namespace velmor::ui {
namespace {

// Packs the position into the red and green parts, so a sample's colour shows which document pixel
// was read: (7, 9) gives QColor(7, 9, 7).
QColor colour_of(QPoint point) { return QColor(point.x(), point.y(), 7); }

// Shows a 40 by 40 document in a 300 by 300 canvas and collects the samples the hooks deliver. The
// document is declared before the canvas, so it outlives the canvas when the members are destroyed
// in reverse order.
struct CurvesHooks : testing::Test {
    CurvesHooks() : document(40, 40, PixelFormat::rgba8()) {
        canvas.set_document(&document);
        canvas.resize(300, 300);
        canvas.show();
    }
    // Detaches the document while both members are still alive.
    ~CurvesHooks() override { canvas.set_document(nullptr); }

    Document document;
    CanvasWidget canvas;
    std::vector<CurvesCanvasSample> samples;
};

TEST(CurvesHooksWithoutCanvas, AllThreeHooksAreEmpty) {
    // A null canvas yields empty hooks, so a caller has to test a hook before calling it: calling
    // an empty std::function throws.
    const CurvesDialogHooks none = curves_canvas_hooks(nullptr, colour_of);
    EXPECT_FALSE(none.start_sampling);
    EXPECT_FALSE(none.stop_sampling);
    EXPECT_FALSE(none.show_clipping);
    CanvasWidget canvas;
    // A canvas without a colour reader gives the same result, including for the clipping hook,
    // which needs no colour.
    const CurvesDialogHooks no_reader = curves_canvas_hooks(&canvas, {});
    EXPECT_FALSE(no_reader.start_sampling);
    EXPECT_FALSE(no_reader.stop_sampling);
    EXPECT_FALSE(no_reader.show_clipping);
}

TEST_F(CurvesHooks, PressesCarryTheColourAndOtherGesturesAnInvalidOne) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    canvas.set_zoom(4.0);
    const CurvesDialogHooks hooks = curves_canvas_hooks(&canvas, colour_of);
    hooks.start_sampling(CurvesCanvasMode::gray_point,
                         [this](const CurvesCanvasSample& sample) { samples.push_back(sample); });
    ASSERT_TRUE(canvas.has_transient_read_interaction());
    // The offset of one pixel lands inside the magnified document pixel, not on its edge, so the
    // position maps back to (7, 9) and not to a neighbour.
    const QPoint press = canvas.widget_position(QPoint(7, 9)) + QPoint(1, 1);
    const QPoint move = canvas.widget_position(QPoint(12, 9)) + QPoint(1, 1);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(&canvas, move);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, move);
    // The count is a lower bound, because the test fixes the press and the release but not how
    // many moves arrive between them.
    ASSERT_GE(samples.size(), 2u);
    EXPECT_EQ(samples.front().gesture.phase, 0u);
    EXPECT_EQ(samples.front().gesture.document_position, QPoint(7, 9));
    EXPECT_EQ(samples.front().color, colour_of(QPoint(7, 9)));
    // Phase 0 is the press and phase 2 the release. Samples after the press carry an invalid
    // colour, so a receiver must check the phase or isValid() before using it.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_NE(samples[i].gesture.phase, 0u);
        EXPECT_FALSE(samples[i].color.isValid()) << i;
    }
    EXPECT_EQ(samples.back().gesture.phase, 2u);

    hooks.stop_sampling();
    EXPECT_FALSE(canvas.has_transient_read_interaction());
}

TEST_F(CurvesHooks, TheModeChoosesTheCursorAndModeNoneOnlyClears) {
    const CurvesDialogHooks hooks = curves_canvas_hooks(&canvas, colour_of);
    const auto record = [this](const CurvesCanvasSample& sample) { samples.push_back(sample); };
    hooks.start_sampling(CurvesCanvasMode::targeted_adjustment, record);
    ASSERT_TRUE(canvas.has_transient_read_interaction());
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    // The value 9 matches none of the modes named in this test, and it still gets the eyedropper
    // cursor, as the black and white points do. Starting again without a stop replaces the running
    // interaction.
    for (const CurvesCanvasMode mode :
         {CurvesCanvasMode::black_point, CurvesCanvasMode::white_point, static_cast<CurvesCanvasMode>(9)}) {
        hooks.start_sampling(mode, record);
        ASSERT_TRUE(canvas.has_transient_read_interaction());
        EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
        // Equal cache keys mean both cursors share the same pixmap data, which is stricter than
        // looking alike.
        EXPECT_EQ(canvas.cursor().pixmap().cacheKey(), eyedropper_cursor().pixmap().cacheKey());
    }
    hooks.start_sampling(CurvesCanvasMode::none, record);
    EXPECT_FALSE(canvas.has_transient_read_interaction());
    // An interaction is started first, so that the call with an empty callback has something to
    // clear.
    hooks.start_sampling(CurvesCanvasMode::black_point, record);
    hooks.start_sampling(CurvesCanvasMode::white_point, {});
    EXPECT_FALSE(canvas.has_transient_read_interaction());  // cleared, nothing installed
    EXPECT_TRUE(samples.empty());
}

TEST_F(CurvesHooks, TheClippingHookDrivesTheCanvasPreview) {
    const CurvesDialogHooks hooks = curves_canvas_hooks(&canvas, colour_of);
    hooks.show_clipping(CurvesClippingMode::highlights, CurvesChannel::red);
    EXPECT_EQ(canvas.curves_clipping_preview_mode(), CurvesClippingMode::highlights);
    // An empty mode switches the display off.
    hooks.show_clipping(std::nullopt, CurvesChannel::composite);
    EXPECT_FALSE(canvas.curves_clipping_preview_mode().has_value());
}

TEST(CurvesHooksAfterTheCanvas, HooksOutlivingTheCanvasDoNothing) {
    auto canvas = std::make_unique<CanvasWidget>();
    const CurvesDialogHooks hooks = curves_canvas_hooks(canvas.get(), colour_of);
    // The hooks now refer to a destroyed canvas. The three calls below have no expectations: the
    // test passes if they return without touching it.
    canvas.reset();
    hooks.start_sampling(CurvesCanvasMode::gray_point, [](const CurvesCanvasSample&) {});
    hooks.stop_sampling();
    hooks.show_clipping(CurvesClippingMode::shadows, CurvesChannel::blue);
}

}  // namespace
}  // namespace velmor::ui
