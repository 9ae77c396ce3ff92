// The status bar's zoom field after every document has been closed: blank
// while nothing is open, and showing the zoom of each document opened later.

#include <gtest/gtest.h>

#include "core/model/document.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

TEST(StatusZoomField, ShowsTheZoomOfADocumentOpenedAfterEveryOneWasClosed) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    auto* field = window.zoom_status_bar()->findChild<ZoomPercentEdit*>();
    ASSERT_NE(field, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        harness.add_blank_document(200, 100);
        const QString shown = ZoomPercentEdit::format_zoom_text(window.active_canvas()->view_zoom());
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(field->text(), shown);
        ASSERT_TRUE(window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed));
        ASSERT_FALSE(window.has_active_document());
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->isEnabled());
    }
}

}  // namespace
}  // namespace velmor::ui
