// Expand, Contract and Border on the canvas, the selection from a layer's
// mask, the replacement from a gray buffer, the size readout's rectangle, the
// fill of the grayscale edit target inside the selection, Space moving a
// marquee while it is dragged, the move cursor over a movable selection and
// the Quick Mask Options dialog through the real main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Two regions count as equal when their exclusive-or leaves no pixel, so the way each is split
// into rectangles plays no part.
[[nodiscard]] bool same_area(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// Gives "x,y WxH" for failure messages, such as "10,10 20x16" for QRect(10, 10, 20, 16).
[[nodiscard]] std::string described(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Each test gets a fresh window with one blank 64 by 48 document. Events go straight to the
// canvas, and results are read back from the canvas, the session's history or the status bar.
struct SelectionModifyWindow : testing::Test {
    SelectionModifyWindow() : session(harness.add_blank_document(64, 48)), canvas(*session.canvas) {
        // At zoom 4 a document pixel is four widget pixels wide, so the one-pixel offset added in
        // at() lands inside the pixel meant and not on its border.
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.setFocus();
    }
    [[nodiscard]] QStringList shown() { return messages.taken(); }
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    // Qt separates the button that caused an event from the buttons held during it. A move
    // therefore has no causing button, and a release is sent with Qt::NoButton for the held ones.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        const QPointF local = at(p);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        // sendEvent returns only after the event has been handled, so a test may check the canvas
        // on its next line, and the event can live on the stack.
        QApplication::sendEvent(&canvas, &event);
    }
    void key(QEvent::Type type, int key) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    // Members are built in the order they are declared. The harness must stay first, because
    // session and canvas refer to objects reached through it and messages needs its status bar.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    test::StatusMessages messages{harness.window().statusBar()};
};

TEST_F(SelectionModifyWindow, ExpandContractAndBorderGiveHardRegions) {
    const QRect box(10, 10, 20, 16);
    enum class Command { expand, contract, border };
    // Expected regions are worked out by hand. Expanding QRect(1, 1, 4, 4) by 5 would cover -4 to
    // 9 on both axes, and the canvas cuts that to 0 to 9, which is QRect(0, 0, 10, 10). A border
    // of 2 lies on both sides of the edge, so the ring is four pixels wide.
    const struct {
        const char* what;
        Command command;
        QRect start;
        // The size passed in, which may exceed the limit; the status text then names the size
        // really used.
        int pixels;
        QRegion expected;
        QString status;
    } cases[] = {
        {"expand", Command::expand, box, 3, QRegion(box.adjusted(-3, -3, 3, 3)),
         QStringLiteral("Expanded selection by 3 px")},
        {"expand to the edge", Command::expand, QRect(1, 1, 4, 4), 5, QRegion(QRect(0, 0, 10, 10)),
         QStringLiteral("Expanded selection by 5 px")},
        {"contract", Command::contract, box, 2, QRegion(box.adjusted(2, 2, -2, -2)),
         QStringLiteral("Contracted selection by 2 px")},
        // The canvas edge counts as unselected.
        {"contract from the edges", Command::contract, QRect(0, 0, 64, 48), 4,
         QRegion(QRect(4, 4, 56, 40)), QStringLiteral("Contracted selection by 4 px")},
        {"contract 800 acts as 500", Command::contract, QRect(0, 0, 64, 48), 800, QRegion(),
         QStringLiteral("Contracted selection by 500 px")},
        {"border", Command::border, box, 2,
         QRegion(box.adjusted(-2, -2, 2, 2)).subtracted(QRegion(box.adjusted(2, 2, -2, -2))),
         QStringLiteral("Selected 2 px border")},
        // Here the canvas edge is not an edge of the selection.
        {"border along the canvas", Command::border, QRect(0, 0, 20, 48), 2,
         QRegion(QRect(18, 0, 4, 48)), QStringLiteral("Selected 2 px border")},
    };
    // Every case selects its own start region first, so no case depends on what the one before it
    // left behind.
    for (const auto& c : cases) {
        canvas.select_region(QRegion(c.start));
        harness.window().statusBar()->clearMessage();  // the same text twice in a row is shown anew
        // Called only to drop the messages gathered so far, so that the check below sees this
        // case's message alone.
        shown();
        switch (c.command) {
        case Command::expand:
            canvas.expand_selection(c.pixels);
            break;
        case Command::contract:
            canvas.contract_selection(c.pixels);
            break;
        case Command::border:
            canvas.border_selection(c.pixels);
            break;
        }
        EXPECT_TRUE(same_area(canvas.selected_document_region(), c.expected))
            << c.what << ": " << described(canvas.selected_document_region().boundingRect());
        // The region alone would not reveal soft edges, so partial alpha is checked separately.
        EXPECT_FALSE(canvas.selection_has_partial_alpha()) << c.what;
        EXPECT_TRUE(shown().contains(c.status)) << c.what;
    }
    // Nothing happens without a selection or with a size that is not positive.
    canvas.select_region(QRegion(box));
    // Sizes 0 and -3 stand for the two kinds of refused input, and the box must come through both
    // unchanged.
    canvas.expand_selection(0);
    canvas.border_selection(-3);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(box)));
    canvas.clear_selection();
    canvas.contract_selection(3);
    EXPECT_FALSE(canvas.has_selection());
    // This works because the loop has already taken the messages of its own contract cases; one
    // found here could only come from the call without a selection.
    EXPECT_TRUE(shown().filter(QStringLiteral("Contracted")).isEmpty());
}

TEST_F(SelectionModifyWindow, AnExpandRunAsASelectionCommandIsOneUndoStep) {
    canvas.select_region(QRegion(QRect(10, 10, 8, 8)));
    // The count is taken after the first selection is made, so whatever that call records does not
    // enter the comparison.
    const std::size_t steps = session.history.undo_states.size();
    // The change is handed over as a function, so the command can record the state around it as a
    // single step under the given name.
    canvas.run_selection_command(QStringLiteral("Expand Selection"), [this] { canvas.expand_selection(2); });
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    // Undo goes through the window and must bring back the 8 by 8 square, not an empty selection.
    harness.window().undo();
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(10, 10, 8, 8))));
}

TEST_F(SelectionModifyWindow, ALayersMaskBecomesTheSelection) {
    Document& document = session.document;
    document.add_pixel_layer("Masked", PixelBuffer(64, 48, PixelFormat::rgba8()));
    // Taken after the layer is added, because it has to point at the document's own entry for the
    // mask to be set on it below.
    Layer* layer = &document.layers().back();
    // Without a mask the command only reports that fact and must not create a selection.
    canvas.select_layer_mask_pixels(layer->id());
    EXPECT_TRUE(shown().contains(QStringLiteral("Layer has no mask")));
    EXPECT_FALSE(canvas.has_selection());

    LayerMask mask;
    // Mask pixels are counted from this corner, so row 2 of the buffer is document row 6, and
    // columns 0 to 4 are document columns 8 to 12.
    mask.bounds = Rect{8, 4, 10, 6};
    mask.pixels = PixelBuffer(10, 6, PixelFormat::gray8());
    mask.pixels.clear(0);
    for (int x = 0; x < 5; ++x) {
        mask.pixels.row(2)[static_cast<std::size_t>(x)] = 255;
    }
    // One half-covered pixel, at document position (8, 7), shows that gray values become partial
    // selection and are not rounded to on or off.
    mask.pixels.row(3)[0] = 128;
    // With a default of 0, everything outside the mask's rectangle stays unselected, so the
    // expected region holds just the six painted pixels.
    mask.default_color = 0;
    layer->set_mask(mask);
    canvas.select_layer_mask_pixels(layer->id());
    // The region includes the partly selected pixel as well as the five full ones.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(8, 6, 5, 1)).united(QRect(8, 7, 1, 1))));
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(8, 7)), 128);
    EXPECT_TRUE(shown().contains(QStringLiteral("Selected layer mask")));

    // A white default selects everything outside the mask's rectangle too.
    mask.default_color = 255;
    layer->set_mask(mask);
    canvas.select_layer_mask_pixels(layer->id());
    // (60, 40) lies outside the mask's rectangle and takes the default, while (9, 4) lies inside
    // it, at column 1 of row 0, where the buffer holds 0.
    EXPECT_TRUE(canvas.selected_document_region().contains(QPoint(60, 40)));
    EXPECT_FALSE(canvas.selected_document_region().contains(QPoint(9, 4)));
}

TEST_F(SelectionModifyWindow, AGrayBufferReplacesTheSelectionAsOneStep) {
    PixelBuffer gray(64, 48, PixelFormat::gray8());
    gray.clear(0);
    // Rows 5 to 8 and columns 3 to 6 are white, which must give exactly QRect(3, 5, 4, 4).
    for (int y = 5; y < 9; ++y) {
        for (int x = 3; x < 7; ++x) {
            gray.row(y)[static_cast<std::size_t>(x)] = 255;
        }
    }
    const std::size_t steps = session.history.undo_states.size();
    canvas.replace_selection_from_grayscale(gray, QStringLiteral("Load Selection"));
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(3, 5, 4, 4))));
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    // The text passed in becomes the label of the current history state.
    EXPECT_EQ(session.history.current_label, QStringLiteral("Load Selection"));
    // A buffer of another size leaves the selection and records nothing.
    canvas.replace_selection_from_grayscale(PixelBuffer(3, 3, PixelFormat::gray8()), QStringLiteral("Load Selection"));
    // The old region must survive a refused buffer whole, not cleared or partly overwritten.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(3, 5, 4, 4))));
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
}

TEST_F(SelectionModifyWindow, TheReadoutFollowsTheGestureAndElseTheSelection) {
    // With neither a selection nor a gesture there is no rectangle at all, rather than an empty
    // one.
    EXPECT_FALSE(canvas.selection_readout_rect().has_value());
    canvas.select_region(QRegion(QRect(5, 6, 7, 8)));
    EXPECT_EQ(canvas.selection_readout_rect(), std::optional<QRect>(QRect(5, 6, 7, 8)));
    harness.trigger(QStringLiteral("tools.polygonal_lasso"));
    canvas.setFocus();
    // A click sets the first corner of the polygon. The next edge then follows the pointer with no
    // button held, which is why the move carries Qt::NoButton.
    mouse(QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {20, 10}, Qt::NoButton);
    mouse(QEvent::MouseMove, {90, 30}, Qt::NoButton);  // the rubber band runs off the canvas
    // The gesture takes precedence over the existing selection. Both end pixels count and x stops
    // at the last column: 20 to 63 is 44 wide, and 10 to 30 is 21 tall.
    EXPECT_EQ(canvas.selection_readout_rect(), std::optional<QRect>(QRect(20, 10, 44, 21)));
    // Escape drops the unfinished polygon but keeps the earlier selection, so the readout falls
    // back to that.
    key(QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_EQ(canvas.selection_readout_rect(), std::optional<QRect>(QRect(5, 6, 7, 8)));
}

TEST_F(SelectionModifyWindow, FillingTheQuickMaskStaysInsideTheSelection) {
    canvas.select_region(QRegion(QRect(0, 0, 64, 48)));
    canvas.set_quick_mask_active(true);
    ASSERT_TRUE(canvas.quick_mask_active());
    // While the quick mask is on the selection does not clip: the whole mask is filled.
    EXPECT_EQ(canvas.fill_active_layer_mask(QColor(0, 0, 0)), QRect(0, 0, 64, 48));
    // A pixel from the middle of the mask shows that the black fill was written, beyond the
    // returned rectangle saying so.
    EXPECT_EQ(canvas.quick_mask_pixels().row(20)[30], 0);
    EXPECT_EQ(canvas.clear_active_layer_mask(), QRect(0, 0, 64, 48));
    // Leaving the mode turns the mask back into a selection; after the clear there must be none
    // left.
    canvas.set_quick_mask_active(false);
    EXPECT_FALSE(canvas.has_selection());
}

TEST_F(SelectionModifyWindow, SpaceMovesTheMarqueeWhileItIsDragged) {
    harness.trigger(QStringLiteral("tools.marquee"));
    canvas.setFocus();
    // Hard edges keep the result comparable with a plain rectangle.
    canvas.set_selection_antialias(false);
    // The corner at (30, 26) lies within reach of the centre line x = 32; this test measures the move.
    canvas.set_snap_enabled(false);
    mouse(QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {14, 12}, Qt::LeftButton);
    // Space is pressed with the pointer at (14, 12). The move to (24, 22) therefore shifts the
    // marquee by (10, 10), and its start goes from (4, 4) to (14, 14).
    key(QEvent::KeyPress, Qt::Key_Space);
    mouse(QEvent::MouseMove, {24, 22}, Qt::LeftButton);  // moves the rectangle by (10, 10)
    // Space has to be released before the next move, or that move would shift the rectangle again
    // instead of resizing it.
    key(QEvent::KeyRelease, Qt::Key_Space);
    mouse(QEvent::MouseMove, {30, 26}, Qt::LeftButton);  // resizes again from the moved start
    mouse(QEvent::MouseButtonRelease, {30, 26}, Qt::NoButton);
    // The corners include the pointer's pixel: (14, 14) to (30, 26).
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(14, 14, 17, 13))))
        << described(canvas.selected_document_region().boundingRect());
}

TEST_F(SelectionModifyWindow, TheMoveCursorShowsOverAMovableSelection) {
    harness.trigger(QStringLiteral("tools.lasso"));
    canvas.setFocus();
    canvas.select_region(QRegion(QRect(10, 10, 10, 10)));
    // Moves without a button are plain hovering. (15, 15) is inside the selected square, and (40,
    // 40) further down is well outside it.
    mouse(QEvent::MouseMove, {15, 15}, Qt::NoButton);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    mouse(QEvent::MouseMove, {40, 40}, Qt::NoButton);
    EXPECT_NE(canvas.cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(SelectionModifyWindow, QuickMaskOptionsPreviewLiveAndAreKeptOnlyWhenAccepted) {
    MainWindow& window = harness.window();
    // Cancelled: the canvas shows each value tried, then the old ones come back and nothing is stored.
    int seen_opacity = -1;
    {
        // The answer is registered before the command runs, because it has to act while the dialog
        // is open.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("quickMaskOptionsDialog"), [&](QWidget& dialog) {
            test::dialog_child<QSpinBox>(dialog, "quickMaskOptionsOpacitySpin").setValue(80);
            // Read while the dialog is still open; after the cancel the tried value is gone.
            seen_opacity = canvas.quick_mask_overlay_opacity();
            // The answerer passes a plain QWidget, and reject() belongs to QDialog, hence the
            // cast.
            static_cast<QDialog&>(dialog).reject();
        });
        harness.trigger(QStringLiteral("select.quick_mask_options"));
        ASSERT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(seen_opacity, 80);
    // 50 is the opacity from before the dialog, so cancelling must undo the live preview.
    EXPECT_EQ(canvas.quick_mask_overlay_opacity(), 50);
    EXPECT_FALSE(harness.settings_bytes().contains("quickMask"));

    // Accepted: the tint marks the selected areas at 30 %, stored and told in the status bar.
    {
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("quickMaskOptionsDialog"), [&](QWidget& dialog) {
            test::dialog_child<QRadioButton>(dialog, "quickMaskOptionsSelectedRadio").setChecked(true);
            test::dialog_child<QSpinBox>(dialog, "quickMaskOptionsOpacitySpin").setValue(30);
            // Clicking the real OK button also tests that the button box is connected to accepting
            // the dialog.
            test::dialog_child<QDialogButtonBox>(dialog, "quickMaskOptionsButtonBox").button(QDialogButtonBox::Ok)->click();
        });
        window.quick_mask_options_dialog();
        ASSERT_TRUE(answers.all_answered());
    }
    EXPECT_TRUE(canvas.quick_mask_selected_areas());
    EXPECT_EQ(canvas.quick_mask_overlay_opacity(), 30);
    // The colour was not touched in the dialog, so red is stored along with the two changed
    // values.
    EXPECT_EQ(load_quick_mask_options(), (QuickMaskOptions{true, QColor(255, 0, 0), 30}));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Paint black to select, white to mask, or gray for partial selection."));
    // A canvas opened later takes the kept options.
    const CanvasWidget& later = *harness.add_blank_document().canvas;
    // The first canvas got its values through the dialog; this one can only have them from the
    // kept options.
    EXPECT_TRUE(later.quick_mask_selected_areas());
    EXPECT_EQ(later.quick_mask_overlay_opacity(), 30);

    // Restore Defaults on default values reports nothing; OK then keeps them.
    {
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("quickMaskOptionsDialog"), [&](QWidget& dialog) {
            auto& box = test::dialog_child<QDialogButtonBox>(dialog, "quickMaskOptionsButtonBox");
            // The dialog opens with the values accepted above, so the click has to switch the
            // radio button back and change the opacity from 30 to 50. It must also leave the
            // dialog open for the checks and for OK.
            box.button(QDialogButtonBox::RestoreDefaults)->click();
            EXPECT_TRUE(test::dialog_child<QRadioButton>(dialog, "quickMaskOptionsMaskedRadio").isChecked());
            EXPECT_EQ(test::dialog_child<QSpinBox>(dialog, "quickMaskOptionsOpacitySpin").value(), 50);
            box.button(QDialogButtonBox::Ok)->click();
        });
        window.quick_mask_options_dialog();
        ASSERT_TRUE(answers.all_answered());
    }
    // What is stored must equal a default-constructed QuickMaskOptions in every field it compares.
    EXPECT_EQ(load_quick_mask_options(), QuickMaskOptions{});
}

TEST(QuickMaskOptionsSettings, UnreadableValuesFallBackAndOpacityIsClamped) {
    // The function writes the settings directly, which gets values into them that the dialog would
    // not offer.
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("tools/quickMaskColor"), QStringLiteral("not a colour"));
        settings.setValue(QStringLiteral("tools/quickMaskOpacity"), 150);
    });
    // Each value is handled separately: the unreadable colour becomes red, 150 is cut to 100, and
    // the flag that was never written reads as false.
    EXPECT_EQ(load_quick_mask_options(), (QuickMaskOptions{false, QColor(255, 0, 0), 100}));
    // The lower limit is tested through a save and a load, and -5 must come back as 0.
    save_quick_mask_options(QuickMaskOptions{false, QColor(0, 128, 255), -5});
    EXPECT_EQ(load_quick_mask_options(), (QuickMaskOptions{false, QColor(0, 128, 255), 0}));
    // The colour is kept as hexadecimal text: 0, 128 and 255 become 00, 80 and ff.
    EXPECT_EQ(app_settings().value(QStringLiteral("tools/quickMaskColor")).toString(), QStringLiteral("#0080ff"));
}

}  // namespace
}  // namespace velmor::ui
