// Transform Selection on the real main window's canvas: its refusals, a drag
// of the box over a feathered selection (begun from Select > Transform
// Selection) committed with Return as one selection step that keeps the soft
// edge, and the two cancels.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>

#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// One opaque white layer covers the whole canvas. The refusal test needs it to open a Free
// Transform on layer 1, and the drag test reads it back to see that only the selection moved.
Document selection_document() {
    Document document(200, 160, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(200, 160, 255, 255, 255)));
    document.set_active_layer(1);
    return document;
}

// The harness is declared ahead of session and canvas because members initialise in declaration
// order, and both references are taken from the document the harness adds.
struct TransformSelection : testing::Test {
    TransformSelection() : session(harness.add_document(selection_document())), canvas(*session.canvas) {
        canvas.set_zoom(1.0);
        canvas.center_document_in_view();
        // With snapping on, a drag could be pulled to a nearby edge, and the exact positions
        // checked after it would no longer hold.
        canvas.set_snap_enabled(false);
        canvas.setFocus();
        // Refusals arrive through this callback, so tests read the latest one from errors.back(),
        // while hints and results are read from the status bar.
        canvas.set_error_status_callback([this](const QString& message) { errors.push_back(message); });
    }

    // The event goes straight to the canvas and is handled before this returns. The button
    // argument is the one that changed, and buttons are those held afterwards, so a move passes
    // NoButton with the left button held and a release passes the reverse.
    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    void drag(QPointF from, QPointF to) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2.0, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    [[nodiscard]] QPointF at(QPointF document_point) const { return canvas.widget_position_f(document_point); }
    [[nodiscard]] QString status() { return harness.window().statusBar()->currentMessage(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    std::vector<QString> errors;
};

TEST_F(TransformSelection, RefusalsLeaveEverythingAsItWas) {
    EXPECT_FALSE(canvas.begin_transform_selection());
    EXPECT_EQ(errors.back(), QStringLiteral("Make a selection to transform"));
    canvas.select_region(QRegion(250, 10, 20, 20));  // wholly outside the canvas
    EXPECT_FALSE(canvas.begin_transform_selection());
    EXPECT_EQ(errors.back(), QStringLiteral("Make a selection to transform"));

    // The selection is valid here, so the refusal can only come from Quick Mask mode and not from
    // an empty selection.
    canvas.select_region(QRegion(20, 20, 40, 30));
    canvas.set_quick_mask_active(true);
    EXPECT_FALSE(canvas.begin_transform_selection());
    EXPECT_EQ(errors.back(), QStringLiteral("Transform Selection is unavailable in Quick Mask mode"));
    canvas.set_quick_mask_active(false);

    // A running layer transform must be neither replaced nor turned into a selection transform.
    // Escape then closes it, since the next part needs a canvas without a session.
    canvas.request_layer_selection({1}, 1);
    ASSERT_TRUE(canvas.begin_free_transform());
    EXPECT_FALSE(canvas.begin_transform_selection());
    EXPECT_EQ(errors.back(), QStringLiteral("Finish the transform first: press Enter to apply it or Esc to cancel it"));
    EXPECT_FALSE(canvas.free_transform_targets_selection());
    key(Qt::Key_Escape);

    // A selection partly outside starts with the box over its visible part; twice answers true.
    canvas.select_region(QRegion(180, 150, 40, 40));
    ASSERT_TRUE(canvas.begin_transform_selection());
    // The selection spans x 180 to 220 and y 150 to 190. Clipped to the 200 x 160 canvas, that
    // leaves 20 x 10 at (180, 150).
    EXPECT_EQ(canvas.free_transform_session().rect, QRectF(180, 150, 20, 10));
    EXPECT_TRUE(canvas.begin_transform_selection());
    EXPECT_TRUE(canvas.begin_free_transform()) << "Free Transform leaves the running selection session alone";
    EXPECT_TRUE(canvas.free_transform_targets_selection());
}

TEST_F(TransformSelection, ADraggedFeatheredSelectionKeepsItsSoftEdgeAsOneStep) {
    canvas.select_region(QRegion(40, 40, 40, 40));
    canvas.feather_selection(4.0);
    // The sample lies on the selection's left edge, halfway down and far from the corners. It must
    // be partly selected, or the later comparison would say nothing about softness.
    const std::uint8_t edge = canvas.selection_alpha_at(QPoint(40, 60));
    ASSERT_GT(edge, 0);
    ASSERT_LT(edge, 255);
    const std::size_t steps = session.history.undo_states.size();
    // Going through the registered action also covers the menu command's wiring to the canvas.
    harness.trigger(QStringLiteral("select.transform_selection"));
    ASSERT_TRUE(canvas.free_transform_targets_selection());
    EXPECT_EQ(status(), QStringLiteral("Drag handles to transform the selection. Enter applies, Esc cancels."));
    const QRectF box = canvas.free_transform_session().rect;
    const QPointF inside = at(box.center());
    // At zoom 1 the widget offset equals the document offset, so everything selected should move
    // by (50, 20).
    drag(inside, inside + QPointF(50, 20));
    ASSERT_TRUE(canvas.free_transform_targets_selection());
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(status(), QStringLiteral("Transformed selection"));
    // The old centre (60, 60) plus (50, 20) is (110, 80). The edge sample moves likewise from (40,
    // 60) to (90, 80), where a difference of 2 is allowed for resampling.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(110, 80)), 255);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(60, 60)), 0) << "the old place is no longer selected";
    EXPECT_NEAR(canvas.selection_alpha_at(QPoint(90, 80)), edge, 2) << "the soft edge moved along";
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Transform Selection"));
    // The layer's pixels are untouched.
    EXPECT_EQ(canvas.document()->find_layer(1)->pixels().row(60)[60 * 4], 255);
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(60, 60)), 255);
}

TEST_F(TransformSelection, UntouchedOrChangedSelectionsCancelWithTheirOwnWords) {
    canvas.select_region(QRegion(20, 20, 40, 30));
    const std::size_t steps = session.history.undo_states.size();
    ASSERT_TRUE(canvas.begin_transform_selection());
    // Return on a box that was never moved counts as a cancel, so no empty step enters the
    // history.
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(status(), QStringLiteral("Transform Selection cancelled"));
    EXPECT_EQ(session.history.undo_states.size(), steps);

    ASSERT_TRUE(canvas.begin_transform_selection());
    const QPointF inside = at(QPointF(40, 35));
    drag(inside, inside + QPointF(30, 0));
    // Replacing the selection in mid-session makes the captured one stale. The commit must then
    // drop the dragged result and leave this new region exactly as it is, rather than overwrite
    // it.
    canvas.select_region(QRegion(0, 0, 10, 10));
    canvas.commit_free_transform();
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(status(), QStringLiteral("The selection changed, so Transform Selection was cancelled"));
    EXPECT_EQ(canvas.selected_document_region(), QRegion(0, 0, 10, 10));
}

}  // namespace
}  // namespace velmor::ui
