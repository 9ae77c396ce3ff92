// The canvas core on the real main window: its hooks reach the status bar
// and the history, and its caches follow the edits.

#include <gtest/gtest.h>

#include <QStatusBar>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

Document two_layer_document() {
    Document document(16, 16, PixelFormat::rgba8());
    PixelBuffer pixels(16, 16, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 255);
    document.add_pixel_layer("Background", pixels);
    document.add_pixel_layer("Top", pixels);
    return document;
}

TEST(CanvasCoreWindow, HooksReachTheStatusBarAndTheHistory) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(two_layer_document());
    CanvasWidget& canvas = *session.canvas;

    const std::size_t states = session.history.undo_states.size();
    canvas.notify_before_edit(QStringLiteral("Brush Tool"), 0);
    EXPECT_EQ(session.history.undo_states.size(), states + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Brush Tool"));
    // Two edits of one run make one undo state.
    canvas.notify_before_edit(QStringLiteral("Nudge"), 9);
    canvas.notify_before_edit(QStringLiteral("Nudge"), 9);
    EXPECT_EQ(session.history.undo_states.size(), states + 2);

    canvas.show_layer_position_locked_message();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Layer position is locked."));
    ASSERT_NE(window.zoom_status_bar(), nullptr);
    EXPECT_TRUE(window.zoom_status_bar()->error_message_active());

    // The layer-selection request goes through the window and back.
    const std::uint64_t bottom = session.document.layers().front().id();
    canvas.request_layer_selection({bottom}, bottom);
    EXPECT_EQ(session.document.active_layer_id(), std::optional<std::uint64_t>(bottom));
    EXPECT_EQ(canvas.selected_layer_ids(), std::vector<std::uint64_t>{bottom});
    canvas.request_layer_deselection();
    EXPECT_FALSE(session.document.active_layer_id());
    EXPECT_TRUE(canvas.selected_layer_ids().empty());
}

}  // namespace
}  // namespace velmor::ui
