// The canvas backdrop colour over the theme's on the real window, and the
// Dynamic Vector Preview action's state and tooltip.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/canvas_backdrop_commands.h"

namespace velmor::ui {
namespace {

// Checks on a real window that a view preference arrives everywhere it is used: the stored
// setting, the window's view settings, and what the open canvases or the action show. Each test
// opens two blank documents, because the backdrop must change on both canvases while the preview
// status in the tooltip must come from the current one alone. The colour tests share this settings
// key, and its absence means that the theme's colour applies.
const QString kKey = QStringLiteral("view/canvasBackdropColor");

TEST(CanvasBackdrop, AHalfTransparentColourIsStoredOpaqueAndAnInvalidOneRemovesTheKey) {
    test::WindowHarness harness;
    DocumentSession& first = harness.add_blank_document();
    DocumentSession& second = harness.add_blank_document();
    set_canvas_backdrop_color_preference(harness.window(), QColor(10, 20, 30, 128));
    // QColor compares alpha too, and the three-argument form has alpha 255, so this fails if the
    // 128 is kept.
    EXPECT_EQ(harness.setting(kKey).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(first.canvas->backdrop_color(), QColor(10, 20, 30));
    EXPECT_EQ(second.canvas->backdrop_color(), QColor(10, 20, 30));

    set_canvas_backdrop_color_preference(harness.window(), QColor());
    EXPECT_FALSE(harness.setting(kKey).isValid());
    EXPECT_EQ(first.canvas->backdrop_color(), theme().canvas_backdrop);
    EXPECT_FALSE(harness.window().view_settings().backdrop_color_override.has_value());
}

// The click runs the button's handlers before it returns, so the dialog is accepted or rejected
// inside the answerer's callback. The dialog must hold a button box with the requested button,
// since neither pointer is checked.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

TEST(CanvasBackdrop, TheCustomColourPreviewsLiveAndCancelRestoresTheBackdrop) {
    test::WindowHarness harness;
    DocumentSession& first = harness.add_blank_document();
    DocumentSession& second = harness.add_blank_document();
    // Cancel has to come first: accepting leaves the key stored, and a later Cancel would then
    // restore that colour instead of the theme's.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        test::DialogAnswerer answers;
        // Registered before the call that opens the dialog, since the preview checks run while it
        // is still open.
        answers.expect(QStringLiteral("velmorColorDialog"), [&, accept](QWidget& dialog) {
            EXPECT_TRUE(apply_color_to_open_color_picker(QColor(200, 100, 50)));
            EXPECT_EQ(first.canvas->backdrop_color(), QColor(200, 100, 50));
            EXPECT_EQ(second.canvas->backdrop_color(), QColor(200, 100, 50));
            press(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        choose_custom_canvas_backdrop_color(harness.window());
        EXPECT_TRUE(answers.all_answered());
        const QColor expected = accept ? QColor(200, 100, 50) : theme().canvas_backdrop;
        EXPECT_EQ(first.canvas->backdrop_color(), expected);
        EXPECT_EQ(second.canvas->backdrop_color(), expected);
        EXPECT_EQ(harness.setting(kKey).isValid(), accept);
    }
}

TEST(VectorPreviewAction, ShowsItsStateAndTheExplanationInItsTooltip) {
    test::WindowHarness harness;
    DocumentSession& first = harness.add_blank_document();
    DocumentSession& second = harness.add_blank_document();
    QAction* action = harness.window().registered_action(QStringLiteral("view.vector_preview"));
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->isChecked());
    QStringList lines = action->toolTip().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Keep vector artwork sharp when zooming")));
    action->trigger();
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(harness.window().view_settings().vector_preview);
    EXPECT_TRUE(harness.setting(QStringLiteral("view/vectorPreview")).toBool());
    // The canvas may not have reported a status yet, so a third line is allowed but not required.
    EXPECT_GE(action->toolTip().split(u'\n').size(), 2);

    // The third line is the current canvas's status, and follows the canvas made current.
    harness.window().activate_document_session(second);
    second.canvas->report_vector_preview_status(QStringLiteral("Second status"), false);
    lines = action->toolTip().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("Second status"));
    first.canvas->report_vector_preview_status(QStringLiteral("First status"), false);
    EXPECT_EQ(action->toolTip().split(u'\n').value(2), QStringLiteral("Second status"));
    // Activating may repaint, which gives the canvas a status of its own.
    harness.window().activate_document_session(first);
    // value(2) gives an empty string when there is no third line, so an empty status would let the
    // next comparison pass without one.
    ASSERT_FALSE(first.canvas->vector_preview_status().isEmpty());
    EXPECT_EQ(action->toolTip().split(u'\n').value(2), first.canvas->vector_preview_status());
    action->trigger();
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(action->toolTip().split(u'\n').size(), 2);
}

}  // namespace
}  // namespace velmor::ui
