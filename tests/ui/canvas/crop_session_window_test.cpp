// The Crop tool's session on the real main window: the default box and its
// ratio, following the selection, nudges, Return, Escape and cancelling,
// swapping the ratio, Image > Crop to Selection with an open box, and the
// document size and undo step each crop leaves.

#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_filter_stack.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Choosing the Crop tool on the canvas is what opens the session, so each test begins with the
// default box. The harness is declared first because the session and canvas references are taken
// from it during construction.
struct CropSessionWindow : testing::Test {
    CropSessionWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.set_tool(CanvasTool::Crop);
    }

    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    // Without a session this gives a null rectangle, so a comparison fails instead of
    // dereferencing an empty optional.
    [[nodiscard]] QRect box() const { return canvas.crop_session_rect().value_or(QRect()); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(CropSessionWindow, TheDefaultBoxFitsTheCanvasAndItsRatio) {
    ASSERT_TRUE(canvas.crop_session_active());
    EXPECT_EQ(box(), QRect(0, 0, 300, 200));
    canvas.set_crop_ratio(1, 1);
    // The largest square in 300 by 200 is 200 wide, centred at x = (300 - 200) / 2 = 50. The
    // corners are inclusive, hence 249 and 199.
    EXPECT_EQ(box(), QRect(QPoint(50, 0), QPoint(249, 199)));
    canvas.set_crop_ratio(0, 0);
    EXPECT_EQ(box(), QRect(0, 0, 300, 200));
    // A negative term is stored as 0: no ratio.
    canvas.set_crop_ratio(-3, 2);
    EXPECT_EQ(canvas.crop_ratio_width(), 0.0);
    EXPECT_EQ(canvas.crop_ratio_height(), 2.0);
    EXPECT_EQ(box(), QRect(0, 0, 300, 200));
}

TEST_F(CropSessionWindow, TinyAndHugeRatioTermsAreClampedBeforeRounding) {
    // The term is raised to 0.001. The box would then be 200 * 0.001 = 0.2 pixels wide, and is
    // held at the minimum of 1.
    canvas.set_crop_ratio(1e-9, 1);
    EXPECT_EQ(canvas.crop_ratio_width(), 0.001);
    EXPECT_EQ(box().width(), 1);
    EXPECT_EQ(box().height(), 200);
    // A box the user sized keeps its width; its height follows the ratio within 1..30000.
    canvas.set_crop_session_size(QSize(100, 100));
    // At width 100 the height would be 100 * 0.001 = 0.1, raised to 1. The opposite ratio below
    // asks for 100 / 0.001 = 100000 and is cut to 30000.
    canvas.set_crop_ratio(1, 1e-9);
    EXPECT_EQ(box().width(), 100);
    EXPECT_EQ(box().height(), 1);
    canvas.set_crop_ratio(1e-9, 1);
    EXPECT_EQ(box().width(), 100);
    EXPECT_EQ(box().height(), 30000);
}

TEST_F(CropSessionWindow, TheUntouchedDefaultRecordsNothing) {
    // Counted after the fixture's setup, so the later comparison covers Return alone.
    const std::size_t steps = undo_count();
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("Nothing to crop: the box matches the canvas"));
    EXPECT_EQ(undo_count(), steps);
    EXPECT_EQ(session.document.width(), 300);
}

TEST_F(CropSessionWindow, TheBoxFollowsTheSelectionAndCropsInOneStep) {
    canvas.set_selection_from_region(QRegion(20, 30, 100, 50));
    EXPECT_EQ(box(), QRect(20, 30, 100, 50));
    // The count is read after the selection is made, so that a step recorded by selecting would
    // not be mistaken for the crop's.
    const std::size_t steps = undo_count();
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(session.document.width(), 100);
    EXPECT_EQ(session.document.height(), 50);
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Crop"));
    EXPECT_EQ(status(), QStringLiteral("Cropped"));
    // The session starts again on the cropped document.
    EXPECT_EQ(box(), QRect(0, 0, 100, 50));
    // One undo must bring back the full width, which shows that the crop was a single step.
    harness.window().undo();
    EXPECT_EQ(session.document.width(), 300);
}

TEST_F(CropSessionWindow, ArrowsNudgeEscapeResetsAndCancellingAMovedBoxSaysSo) {
    // Setting a size turns the default box into the user's own, which from then on stays put when
    // the selection changes.
    canvas.set_crop_session_size(QSize(100, 100));
    const QRect start = box();
    // A plain arrow moves the box by 1 pixel and Shift with an arrow by 10, which gives the offset
    // (1, 10).
    QTest::keyClick(&canvas, Qt::Key_Right);
    QTest::keyClick(&canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(box(), start.translated(1, 10));
    // The user's box no longer follows the selection.
    canvas.set_selection_from_region(QRegion(5, 5, 10, 10));
    EXPECT_EQ(box(), start.translated(1, 10));
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(box(), QRect(0, 0, 300, 200));
    EXPECT_EQ(status(), QStringLiteral("Crop box reset to the canvas"));
    // Escape has just restored the default box. This nudge changes it again, so that leaving the
    // tool has a changed box to report.
    QTest::keyClick(&canvas, Qt::Key_Left);
    // Clearing the old text makes sure the message read below was set by the tool change.
    harness.window().statusBar()->clearMessage();
    canvas.set_tool(CanvasTool::Brush);
    EXPECT_FALSE(canvas.crop_session_active());
    EXPECT_EQ(status(), QStringLiteral("Crop cancelled"));
}

TEST_F(CropSessionWindow, SwappingTheRatioTransposesAUserBoxAboutItsCentre) {
    canvas.set_crop_ratio(2, 1);
    canvas.set_crop_session_size(QSize(200, 100));
    canvas.nudge_crop_rect(QPoint(10, 10) - box().topLeft());
    ASSERT_EQ(box(), QRect(10, 10, 200, 100));
    canvas.swap_crop_ratio();
    // The centre is (10 + 100, 10 + 50) = (110, 60). The swapped box is 100 by 200, so it starts
    // at (110 - 50, 60 - 100) = (60, -40); it may reach past the canvas.
    EXPECT_EQ(box(), QRect(QPoint(60, -40), QPoint(159, 159)));
    // Changing the ratio keeps the width and the vertical centre.
    canvas.set_crop_ratio(1, 1);
    // The width stays 100, so 1:1 makes the height 100, and about the centre row 60 that spans 10
    // to 109.
    EXPECT_EQ(box(), QRect(QPoint(60, 10), QPoint(159, 109)));
}

TEST_F(CropSessionWindow, CropToSelectionCommitsAChangedBox) {
    canvas.set_selection_from_region(QRegion(20, 30, 100, 50));
    // The box gets a size unlike the 100 by 50 selection, so the document size afterwards tells
    // which of the two was cropped to.
    canvas.set_crop_session_size(QSize(60, 40));
    auto* action = harness.window().findChild<QAction*>(QStringLiteral("imageCropToSelectionAction"));
    ASSERT_NE(action, nullptr);
    const std::size_t steps = undo_count();
    action->trigger();
    EXPECT_EQ(session.document.width(), 60);
    EXPECT_EQ(session.document.height(), 40);
    EXPECT_EQ(undo_count(), steps + 1);
}

TEST_F(CropSessionWindow, KeptPixelsOnlyMoveTheCanvasFrame) {
    // The setting is stored outside the fixture, so it has to be removed again at the end of the
    // test. The checks in between are EXPECT, which carry on after a failure; a failing ASSERT
    // would return early and leave the setting behind for later tests.
    app_settings().setValue(QStringLiteral("tools/cropDeletePixels"), false);
    canvas.set_crop_session_size(QSize(100, 100));
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(session.document.width(), 100);
    EXPECT_EQ(session.document.height(), 100);
    app_settings().remove(QStringLiteral("tools/cropDeletePixels"));
}

// This test builds its own document instead of using the fixture, because the filtered layer has
// to be there before the session opens. Both ways to crop are tried: Return on an open box, then
// the menu action with only a selection.
TEST(CropSessionRefusals, SmartFiltersForbidEveryCrop) {
    test::WindowHarness harness;
    Document document(300, 200, PixelFormat::rgba8());
    Layer filtered(document.allocate_layer_id(), "Filtered", PixelBuffer(20, 20, PixelFormat::rgba8()));
    // An empty stack is enough: having one at all makes the layer count as filtered.
    filtered.set_smart_filter_stack(SmartFilterStack{});
    document.add_layer(std::move(filtered));
    DocumentSession& session = harness.add_document(std::move(document));
    CanvasWidget& canvas = *session.canvas;
    canvas.setFocus();
    canvas.set_tool(CanvasTool::Crop);
    const std::size_t steps = session.history.undo_states.size();

    // The box must differ from the canvas, or Return would stop at the "Nothing to crop" message
    // before reaching the refusal.
    canvas.set_crop_session_size(QSize(100, 100));
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("Rasterize Smart Filters before changing document geometry"));
    EXPECT_EQ(session.document.width(), 300);

    // Leaving the Crop tool ends the session, so the action below has to work from the selection
    // and not from an open box.
    canvas.set_tool(CanvasTool::Move);
    canvas.set_selection_from_region(QRegion(20, 30, 100, 50));
    // The same refusal is expected twice, so the first message is cleared; otherwise it could
    // satisfy the second check.
    harness.window().statusBar()->clearMessage();
    auto* action = harness.window().findChild<QAction*>(QStringLiteral("imageCropToSelectionAction"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("Rasterize Smart Filters before changing document geometry"));
    EXPECT_EQ(session.document.width(), 300);
    EXPECT_EQ(session.document.height(), 200);
    // Neither refused crop may leave an undo step behind.
    EXPECT_EQ(session.history.undo_states.size(), steps);
}

}  // namespace
}  // namespace velmor::ui
