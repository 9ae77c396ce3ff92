// Quick Mask mode in the real window: Q, the Select menu entry and the tool
// palette's button switch it; the selection becomes the gray image and comes
// back from it, the colours turn black and white while it is on, a fill is
// one undo step, and Inverse inverts the mask.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <memory>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// The gradient fixture stores x * 13, so with 20 columns the largest value is 19 * 13 = 247 and
// each column keeps its own byte. A 21st column would reach 260 and wrap to 4.
constexpr int kSide = 20;

// Sets up a real window with one noise layer and two foreground colours that are neither black nor
// white, so a test can tell the user's colours from those the mode puts in their place.
class QuickMaskWindow : public ::testing::Test {
protected:
    // The document is moved into the harness, and session_ and canvas_ merely point at what the
    // harness holds. harness_ is the first member, so it is destroyed last, after the spy that
    // watches its status bar.
    QuickMaskWindow() {
        Document document(kSide, kSide, PixelFormat::rgba8());
        document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(kSide, kSide, 4)));
        document.set_active_layer(document.layers().front().id());
        session_ = &harness_.add_document(std::move(document));
        canvas_ = session_->canvas;
        canvas_->set_primary_color(QColor(200, 10, 10));
        canvas_->set_secondary_color(QColor(10, 200, 10));
        messages_ = std::make_unique<QSignalSpy>(harness_.window().statusBar(), &QStatusBar::messageChanged);
    }

    // Searches the texts recorded since the fixture was built, not just the one on display, so a
    // message that another has since replaced still counts.
    [[nodiscard]] bool was_shown(const QString& text) const {
        for (const QList<QVariant>& call : *messages_) {
            if (call.front().toString() == text) {
                return true;
            }
        }
        return false;
    }

    // A horizontal ramp that is the same in each row, so the column alone gives the expected
    // value: column 3 holds 39 in row 0 as well as in row 7.
    [[nodiscard]] PixelBuffer gradient() const {
        PixelBuffer coverage(kSide, kSide, PixelFormat::gray8());
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                coverage.row(y)[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 13);
            }
        }
        return coverage;
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
    CanvasWidget* canvas_ = nullptr;
    std::unique_ptr<QSignalSpy> messages_;
};

TEST_F(QuickMaskWindow, QWithoutASelectionMasksEverythingAndLeavesNoneBehind) {
    MainWindow& window = harness_.window();
    // Qt matches window shortcuts only in an active window, so this has to come before the key
    // click.
    test::activate(window);
    QTest::keyClick(&window, Qt::Key_Q);
    ASSERT_TRUE(canvas_->quick_mask_active());
    EXPECT_TRUE(window.quick_mask_action()->isChecked());
    const PixelBuffer& pixels = canvas_->quick_mask_pixels();
    // all_of is true for an empty buffer, so the width must be settled before the check for zeros
    // means anything.
    ASSERT_EQ(pixels.width(), kSide);
    EXPECT_TRUE(std::all_of(pixels.const_bytes().begin(), pixels.const_bytes().end(),
                            [](std::uint8_t v) { return v == 0; }))
        << "all masked: tinted at the full 50 % everywhere";
    EXPECT_EQ(canvas_->quick_mask_overlay_opacity(), 50);
    EXPECT_EQ(canvas_->primary_color(), QColor(Qt::black));
    EXPECT_EQ(canvas_->secondary_color(), QColor(Qt::white));
    EXPECT_TRUE(was_shown(QStringLiteral("Entered Quick Mask mode")));

    // The entry this time: a second Q this soon counts as the same key press delivered twice.
    harness_.trigger(QStringLiteral("select.quick_mask"));
    EXPECT_FALSE(canvas_->quick_mask_active());
    EXPECT_FALSE(window.quick_mask_action()->isChecked());
    // A mask that is zero throughout turns into no selection at all, not into a selection with
    // nothing in it.
    EXPECT_FALSE(canvas_->has_selection());
    EXPECT_EQ(canvas_->quick_mask_pixels().width(), 0);
    // Black and white were only lent for the time in the mode: the colours the fixture had set
    // return on leaving.
    EXPECT_EQ(canvas_->primary_color(), QColor(200, 10, 10));
    EXPECT_EQ(canvas_->secondary_color(), QColor(10, 200, 10));
    EXPECT_TRUE(was_shown(QStringLiteral("Exited Quick Mask mode")));
}

TEST_F(QuickMaskWindow, AFeatheredSelectionComesBackThroughTheMenuEntry) {
    canvas_->apply_grayscale_to_selection(gradient());
    harness_.trigger(QStringLiteral("select.quick_mask"));
    ASSERT_TRUE(canvas_->quick_mask_active());
    // In the default polarity the mask holds the selection's coverage byte for byte, with no
    // threshold applied.
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes(), gradient().const_bytes());
    harness_.trigger(QStringLiteral("select.quick_mask"));
    ASSERT_FALSE(canvas_->quick_mask_active());
    // Low values such as 13 in column 1 have to survive as well as 247 in the last one, so partial
    // coverage passes through both changes of mode unrounded.
    for (int x = 0; x < kSide; ++x) {
        EXPECT_EQ(canvas_->selection_alpha_at(QPoint(x, 7)), x * 13) << x;
    }

    // The selected-areas polarity stores the inverse and gives the same selection back.
    canvas_->set_quick_mask_selected_areas(true);
    harness_.trigger(QStringLiteral("select.quick_mask"));
    // Column 3 has coverage 39, which this polarity stores as 216.
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[3], 255 - 3 * 13);
    canvas_->set_quick_mask_selected_areas(false);
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[3], 3 * 13) << "switching while on inverts the pixels";
    harness_.trigger(QStringLiteral("select.quick_mask"));
    // Pixels and polarity were flipped together, so the coverage is still 39. Had the flag changed
    // alone, 216 would come back.
    EXPECT_EQ(canvas_->selection_alpha_at(QPoint(3, 0)), 3 * 13);
}

TEST_F(QuickMaskWindow, AFillIsOneUndoStepAndInverseInvertsTheMask) {
    harness_.trigger(QStringLiteral("select.quick_mask"));
    // Counted after entering the mode, so whatever entering adds to the history stays out of the
    // comparison.
    const std::size_t steps = session_->history.undo_states.size();
    EXPECT_EQ(canvas_->fill_quick_mask(QColor(128, 128, 128), QStringLiteral("Fill")), QRect(0, 0, kSide, kSide));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[0], 128);

    harness_.trigger(QStringLiteral("select.inverse"));
    // 255 - 128 = 127: while the mode is on, Inverse works on the mask bytes.
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[0], 127);
    EXPECT_TRUE(was_shown(QStringLiteral("Inverted Quick Mask")));
    // The inversion is a step of its own, so the first undo goes from 127 to 128 and the second
    // from 128 to 0.
    harness_.window().undo();
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[0], 128);
    harness_.window().undo();
    EXPECT_EQ(canvas_->quick_mask_pixels().const_bytes()[0], 0) << "undo brings back the pixels of before the fill";

    // One redo repeats the fill but not the inversion, hence a coverage of 128 and not 127 after
    // leaving.
    harness_.window().redo();
    harness_.trigger(QStringLiteral("select.quick_mask"));
    EXPECT_EQ(canvas_->selection_alpha_at(QPoint(5, 5)), 128);
}

TEST_F(QuickMaskWindow, ThePalettesButtonTogglesIt) {
    MainWindow& window = harness_.window();
    QToolButton* button = window.findChild<QToolButton*>(QStringLiteral("quickMaskButton"));
    ASSERT_NE(button, nullptr);
    // One click waits out the double-click interval before it toggles.
    QTest::mouseClick(button, Qt::LeftButton);
    // The interval is asked of the platform because it differs between systems. The macro polls
    // and goes on as soon as the mode is on; the extra 2000 ms are just headroom.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTRY_VERIFY_WITH_TIMEOUT(canvas_->quick_mask_active(), interval + 2000);
    EXPECT_TRUE(window.quick_mask_action()->isChecked());
}

TEST_F(QuickMaskWindow, ADoubleClickOnThePalettesButtonOpensTheOptionsWithoutToggling) {
    MainWindow& window = harness_.window();
    QToolButton* button = window.findChild<QToolButton*>(QStringLiteral("quickMaskButton"));
    ASSERT_NE(button, nullptr);
    test::DialogAnswerer answers;
    // Registered before the double-click, so the answer is in place whenever the dialog appears.
    // Rejecting it closes the dialog without accepting any options.
    answers.expect(QStringLiteral("quickMaskOptionsDialog"), [](QWidget& dialog) {
        static_cast<QDialog&>(dialog).reject();
    });
    QTest::mouseDClick(button, Qt::LeftButton);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTRY_VERIFY_WITH_TIMEOUT(answers.all_answered(), interval + 2000);
    // Waits out one more interval, so that a toggle still pending from the first click would have
    // happened before the check.
    QTest::qWait(interval + 100);
    EXPECT_FALSE(canvas_->quick_mask_active());
}

TEST_F(QuickMaskWindow, TheChipSaysWhatIsPaintedAndAClickLeavesQuickMask) {
    MainWindow& window = harness_.window();
    auto* chip = window.findChild<QToolButton*>(QStringLiteral("maskEditModeChip"));
    ASSERT_NE(chip, nullptr);
    // isHidden() reports the chip's own state, whereas isVisible() would also depend on its
    // parents being shown.
    EXPECT_TRUE(chip->isHidden());
    harness_.trigger(QStringLiteral("select.quick_mask"));
    ASSERT_TRUE(canvas_->quick_mask_active());
    EXPECT_FALSE(chip->isHidden());
    EXPECT_EQ(chip->text(), QStringLiteral("Editing Quick Mask (click to exit)"));
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Paint white to select, black to mask, or gray for partial selection."));
    QuickMaskOptions options;
    options.selected_areas = true;
    // Options applied while the mode is on take effect at once: black and white change places in
    // the tooltip.
    window.apply_quick_mask_options(options);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Paint black to select, white to mask, or gray for partial selection."));
    chip->click();
    EXPECT_FALSE(canvas_->quick_mask_active());
    EXPECT_FALSE(window.quick_mask_action()->isChecked());
    EXPECT_TRUE(chip->isHidden());
}

TEST_F(QuickMaskWindow, TheBrushPaintsTheQuickMaskAsOneStep) {
    harness_.trigger(QStringLiteral("select.quick_mask"));
    ASSERT_TRUE(canvas_->quick_mask_active());
    canvas_->set_tool(CanvasTool::Brush);
    canvas_->set_brush_size(3);
    canvas_->set_brush_softness(0);
    // Has to follow the entry into the mode, which sets the primary colour to black; black would
    // paint 0 onto a mask that is already 0.
    canvas_->set_primary_color(QColor(255, 255, 255));
    canvas_->set_zoom(4);
    canvas_->center_document_in_view();
    const std::size_t steps = session_->history.undo_states.size();
    // At zoom 4 a document pixel is 4 widget pixels wide, so the offset of 2 aims at its middle.
    // `button` is the one that changed, which is none for a move, and `buttons` are those held
    // afterwards.
    const auto send = [this](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = canvas_->widget_position(p) + QPoint(2, 2);
        QMouseEvent event(type, local, canvas_->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas_, &event);
    };
    send(QEvent::MouseButtonPress, {3, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {16, 10}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {16, 10}, Qt::LeftButton, Qt::NoButton);
    const PixelBuffer& mask = canvas_->quick_mask_pixels();
    EXPECT_EQ(mask.row(10)[10], 255);  // white selects
    EXPECT_EQ(mask.row(2)[10], 0);
    // Press, two moves and release together make a single step.
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    harness_.window().undo();
    EXPECT_EQ(canvas_->quick_mask_pixels().row(10)[10], 0);
    harness_.window().redo();
    EXPECT_EQ(canvas_->quick_mask_pixels().row(10)[10], 255);
    harness_.trigger(QStringLiteral("select.quick_mask"));
    ASSERT_FALSE(canvas_->quick_mask_active());
    EXPECT_EQ(canvas_->selection_alpha_at(QPoint(10, 10)), 255);
    EXPECT_EQ(canvas_->selection_alpha_at(QPoint(10, 2)), 0);
}

TEST_F(QuickMaskWindow, OverlayColourAndOpacityAreClamped) {
    // The colour's alpha of 10 is dropped in favour of 255, since the strength is a separate
    // percentage, and 150 is cut to 100.
    canvas_->set_quick_mask_overlay(QColor(0, 0, 255, 10), 150);
    EXPECT_EQ(canvas_->quick_mask_overlay_color(), QColor(0, 0, 255));
    EXPECT_EQ(canvas_->quick_mask_overlay_color().alpha(), 255);
    EXPECT_EQ(canvas_->quick_mask_overlay_opacity(), 100);
    // An invalid colour leaves the earlier blue in place, yet the opacity passed with it still
    // applies, raised from -5 to 0.
    canvas_->set_quick_mask_overlay(QColor(), -5);
    EXPECT_EQ(canvas_->quick_mask_overlay_color(), QColor(0, 0, 255));
    EXPECT_EQ(canvas_->quick_mask_overlay_opacity(), 0);
}

}  // namespace
}  // namespace velmor::ui
