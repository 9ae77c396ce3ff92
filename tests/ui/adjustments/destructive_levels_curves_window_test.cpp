/*
 * Drives the destructive Levels and Curves commands through a main window and checks three things:
 * the layer's pixels, the undo stack and the status bar text. A typical test first registers a
 * lambda for the dialog it expects, then opens the command; the lambda edits the dialog, waits for
 * the preview and presses OK or Cancel, and the test body checks the outcome once the command has
 * returned. The fixture holds an undo baseline that some tests refresh between dialogs. A closing
 * table runs the commands on documents they must refuse.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabBar>
#include <QSpinBox>
#include <QStatusBar>

#include "adjustment_dialog_support.h"
#include "support/layer_fixtures.h"
#include "ui/adjustments/curves_editor_widget.h"
#include "ui/adjustments/curves_graph_widget.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::child;
using test::two_tone_document;

// Reads channel 0 of the first layer from its live buffer, so it sees a running preview as well as
// a committed result. The result is a single byte, which suits the eight-bit pixels these tests
// read, and front() is taken unchecked, so the document must have a layer.
std::uint8_t layer_red(const MainWindow& window, int x, int y) {
    return window.document().layers().front().pixels().pixel(x, y)[0];
}

// The dialog is opened and answered before this returns, so an expected dialog has to be
// registered with the answerer first. The refusal cases come through here too, with no dialog
// registered.
void open_image_adjustment(MainWindow& window, const char* action) {
    test::activate(window);
    test::click_menu_path(window, QStringLiteral("&Image"),
                          {QStringLiteral("imageAdjustmentsMenu"), QString::fromLatin1(action)});
    test::close_open_menus();
}

struct DestructiveWindow : test::TwoToneAdjustmentWindow {
    // Initialized after the base class has built the window, so undo steps made by that setup are
    // not counted.
    std::size_t steps = window.session().history.undo_states.size();
    [[nodiscard]] QString status() const { return window.statusBar()->currentMessage(); }
    // The difference is unsigned: a stack shorter than the baseline would give a huge number, not
    // a negative one. Tests that run several dialogs re-read steps to keep the count per dialog.
    [[nodiscard]] std::size_t new_steps() const { return window.session().history.undo_states.size() - steps; }
};

TEST_F(DestructiveWindow, LevelsPreviewsOnTheLayerAndOkChangesItsPixelsAsOneUndoStep) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        // With black input at 100 the dark tone becomes (100 - 100) * 255 / 155 = 0. It was 100
        // before, so seeing 0 proves that the preview arrived.
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(100);
        // The preview is not there as soon as the spin box changes, so this polls with the event
        // loop running. A failed ASSERT leaves the lambda only, not the test body, and OK is then
        // not pressed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return layer_red(window, 5, 5) == 0; }, 5000))
            << "the layer itself shows the preview";
        EXPECT_EQ(window.document().layers().size(), 1U) << "no preview layer";
        // The preview writes into the layer without touching the history; the step may appear only
        // once OK is pressed.
        EXPECT_EQ(new_steps(), 0U);
        test::press_ok(dialog);
    });
    open_image_adjustment(window, "imageAdjustLevelsAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(layer_red(window, 5, 5), 0);
    // 80 * 255 / 155 is 131.6, so the result has to be rounded, not cut to 131.
    EXPECT_EQ(layer_red(window, 30, 5), 132) << "(180 - 100) * 255 / 155";
    EXPECT_EQ(new_steps(), 1U);
    EXPECT_EQ(status(), QStringLiteral("Applied Levels"));
    // Undo must bring back both tones from before the dialog. A history state taken from the
    // previewed pixels would give 0 and 132 here.
    window.undo();
    EXPECT_EQ(layer_red(window, 5, 5), 100);
    EXPECT_EQ(layer_red(window, 30, 5), 180);
}

TEST_F(DestructiveWindow, CancelAndSettingsWithoutEffectLeaveTheLayerAndTheHistory) {
    struct Case {
        bool ok;
        int black_input;
        const char* status;
    };
    // The row that applies comes last because nothing undoes it: each row relies on the dark tone
    // still being 100 when its dialog opens.
    const Case cases[] = {
        {false, 60, "Cancelled Levels"},
        {true, 0, "Levels made no changes"},
        {true, 60, "Applied Levels"},  // (100 - 60) * 255 / 195
    };
    for (const Case& c : cases) {
        steps = window.session().history.undo_states.size();
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
            auto& black = child<QSpinBox*>(dialog, "levelsBlackInputSpin");
            black.setValue(60);
            // Every case first waits for a visible preview. Without it, a dialog that never
            // touched the layer would also pass the Cancel and no-effect rows.
            ASSERT_TRUE(QTest::qWaitFor([&] { return layer_red(window, 5, 5) != 100; }, 5000));
            // For the rows with 60 this sets the same value again; for the row with 0 it returns
            // Levels to identity while a preview is showing.
            black.setValue(c.black_input);
            if (c.black_input == 0) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return layer_red(window, 5, 5) == 100; }, 5000))
                    << "identity puts the unadjusted pixels back";
            }
            c.ok ? test::press_ok(dialog) : test::press_cancel(dialog);
        });
        open_image_adjustment(window, "imageAdjustLevelsAction");
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(status(), QString::fromLatin1(c.status));
        // Pressing OK is not enough for an undo step: the settings must also have an effect, so
        // the row with black input 0 counts as not applied.
        const bool applied = c.ok && c.black_input != 0;
        EXPECT_EQ(new_steps(), applied ? 1U : 0U) << c.status;
        EXPECT_EQ(layer_red(window, 5, 5), applied ? 52 : 100) << c.status;
    }
}

TEST_F(DestructiveWindow, CurvesChangeTheLayerAndABlackInkCurveAloneMakesNoChanges) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        test::drag_curve_point(child<CurvesGraphWidget*>(dialog, "curvesGraph"), 100, 160);
        // A threshold is enough here: the pixel starts at 100 and the drag aims at 160, so the
        // test does not depend on where exactly the mouse lands on the graph.
        ASSERT_TRUE(QTest::qWaitFor([&] { return layer_red(window, 5, 5) > 140; }, 5000));
        EXPECT_EQ(window.document().layers().size(), 1U);
        test::press_ok(dialog);
    });
    open_image_adjustment(window, "imageAdjustCurvesAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_GT(layer_red(window, 5, 5), 140);
    EXPECT_EQ(new_steps(), 1U);
    EXPECT_EQ(status(), QStringLiteral("Applied Curves"));
    window.undo();
    EXPECT_EQ(layer_red(window, 5, 5), 100);

    // Takes a new baseline after the apply and undo above, so that new_steps() counts the second
    // dialog alone.
    steps = window.session().history.undo_states.size();
    answers.expect(QStringLiteral("velmorCurvesDialog"), [&](QWidget& dialog) {
        auto& editor = child<CurvesEditorWidget*>(dialog, "curvesEditor");
        CurvesAdjustment black_only;
        // The midpoint is lifted from 128 to 200, so this is not an identity curve. It sits on the
        // black ink channel only, which must have no effect on this RGB layer, hence no undo step.
        black_only.black = {{0, 0}, {128, 200}, {255, 255}};
        editor.set_adjustment(black_only);
        test::press_ok(dialog);
    });
    open_image_adjustment(window, "imageAdjustCurvesAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(status(), QStringLiteral("Curves made no changes"));
    EXPECT_EQ(new_steps(), 0U);
}

TEST_F(DestructiveWindow, TheShortcutsOpenTheDialogs) {
    struct Case {
        Qt::Key key;
        const char* dialog;
        const char* status;
    };
    const Case cases[] = {
        {Qt::Key_L, "velmorLevelsDialog", "Cancelled Levels"},
        {Qt::Key_M, "velmorCurvesDialog", "Cancelled Curves"},
    };
    for (const Case& c : cases) {
        test::DialogAnswerer answers;
        answers.expect(QString::fromLatin1(c.dialog), [](QWidget& dialog) { test::press_cancel(dialog); });
        test::activate(window);
        // The key event is sent to the canvas, so the shortcut has to work while the canvas holds
        // the focus, not just from the menu bar.
        window.active_canvas()->setFocus();
        QTest::keyClick(window.active_canvas(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(answers.all_answered()) << c.dialog;
        EXPECT_EQ(status(), QString::fromLatin1(c.status));
    }
}

TEST_F(DestructiveWindow, OnlyTheSelectionChanges) {
    // The region covers columns 0 to 9. The pixels checked below, at x = 5 and x = 15, both start
    // at 100, so any difference between them comes from the selection.
    window.active_canvas()->set_selection_from_region(QRegion(0, 0, 10, 40));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(100);
        // OK follows the edit with no wait for a preview, so the committed result must not depend
        // on a preview having been drawn.
        test::press_ok(dialog);
    });
    open_image_adjustment(window, "imageAdjustLevelsAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(layer_red(window, 5, 5), 0);
    EXPECT_EQ(layer_red(window, 15, 5), 100) << "outside the selection";
}

TEST_F(DestructiveWindow, TheEyedropperPicksTheUnadjustedImageWhileThePreviewShows) {
    CanvasWidget& canvas = *window.active_canvas();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLevelsDialog"), [&](QWidget& dialog) {
        child<QSpinBox*>(dialog, "levelsBlackInputSpin").setValue(100);
        // The preview has to be on the layer before the pick. Otherwise the layer would still hold
        // 180 and the test would pass even if the eyedropper read the previewed pixels.
        ASSERT_TRUE(QTest::qWaitFor([&] { return layer_red(window, 30, 5) == 132; }, 5000));
        child<QAbstractButton*>(dialog, "levelsWhitePointButton").click();
        // The offset of one moves the click off the corner of the image pixel, where rounding
        // could select a neighbour.
        const QPoint light = canvas.widget_position(QPoint(30, 10)) + QPoint(1, 1);
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, light);
        // The picked white point is read back from the channel tab at index 1, so the spin box has
        // to show that channel's own value after the switch.
        child<QTabBar*>(dialog, "levelsChannelTabs").setCurrentIndex(1);
        EXPECT_EQ(child<QSpinBox*>(dialog, "levelsWhiteInputSpin").value(), 180)
            << "the unadjusted 180, not the previewed 132";
        test::press_cancel(dialog);
    });
    open_image_adjustment(window, "imageAdjustLevelsAction");
    ASSERT_TRUE(answers.all_answered());
    // Cancel also has to discard the picked white point and the preview: the light tone goes from
    // 132 back to 180.
    EXPECT_EQ(layer_red(window, 30, 5), 180);
}

TEST(DestructiveLevelsCurves, RefusalsNameWhatIsWrong) {
    // Each row changes a fresh two-tone document with prepare, runs action on it and expects
    // message in the status bar.
    struct Case {
        const char* name;
        std::function<void(Document&)> prepare;
        const char* action;
        const char* message;
    };
    // Adds a second layer because a lone layer may be made active by a command, as the Auto All
    // test in direct_adjustment_window_test.cpp checks. With two layers and none active there is
    // no obvious target.
    const auto two_layers_none_active = [](Document& document) {
        PixelBuffer pixels(40, 40, PixelFormat::rgba8());
        document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
        document.clear_active_layer();
    };
    const Case cases[] = {
        {"none active", two_layers_none_active, "imageAdjustLevelsAction", "Levels: select a layer first"},
        {"none active", two_layers_none_active, "imageAdjustCurvesAction", "Curves: select a layer first"},
        {"gray",
         [](Document& document) {
             Layer& layer = document.layers().front();
             // Only the layer's pixels become gray, while the document stays as it was built, so
             // the refusal has to look at the layer's own format.
             layer.set_pixels(PixelBuffer(40, 40, PixelFormat::gray8()));
         },
         "imageAdjustLevelsAction", "Select an editable RGB pixel layer"},
        {"smart object",
         [](Document& document) { document.layers().front().metadata()["velmor.smart_object"] = "x"; },
         "imageAdjustCurvesAction", "Rasterize the Smart Object before applying destructive filters or adjustments"},
        {"locked",
         [](Document& document) {
             document.layers().front().set_lock_flags(kLayerLockImagePixels);
         },
         "imageAdjustLevelsAction", "Layer pixels are locked."},
    };
    for (const Case& c : cases) {
        // A new window for each row keeps the status text and history of one refusal from
        // satisfying the next.
        test::WindowHarness harness;
        Document document = two_tone_document();
        // The document is prepared before it is moved into the window, so these changes go through
        // no command and the baseline below is taken after them.
        c.prepare(document);
        harness.add_document(std::move(document));
        MainWindow& window = harness.window();
        const std::size_t steps = window.session().history.undo_states.size();
        test::DialogAnswerer answers;  // any dialog would fail the test as unanswered
        open_image_adjustment(window, c.action);
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(window.session().history.undo_states.size(), steps) << c.name;
    }
}

}  // namespace
}  // namespace velmor::ui
