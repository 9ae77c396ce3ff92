// Scrubbing numbers in a dialog run at the window, and drag moves thinned
// to one per event-loop pass.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <functional>
#include <tuple>

#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Drives number scrubbing with mouse events and checks the values that come out, then checks that
// drag moves on a slider are held back between event-loop passes. Most scrubbing tests build a
// NumberDialog and pass a callback to run_number_dialog, which runs it while exec_dialog is open;
// scrub supplies the press, move and release. The gap test installs its label and field pairs by
// hand on a plain container instead. The coalescing tests compare a running counter with its value
// at the start, so they don't depend on it being zero.
struct NumberDialog {
    explicit NumberDialog(QWidget* parent) : dialog(parent) {
        // The same name is given to the answerer in run_number_dialog. If the two differ, the
        // callback is never matched to this dialog.
        dialog.setObjectName(QStringLiteral("kitNumberDialog"));
        auto* form = new QFormLayout(&dialog);
        label = new QLabel(QStringLiteral("Radius:"), &dialog);
        spin = new QSpinBox(&dialog);
        spin->setRange(0, 1000);
        spin->setValue(5);
        form->addRow(label, spin);
        auto* row = new QHBoxLayout;
        sliding_label = new QLabel(QStringLiteral("Amount"), &dialog);
        slider = new QSlider(Qt::Horizontal, &dialog);
        sliding_spin = new QDoubleSpinBox(&dialog);
        // The slider sits between the label and its spin box on purpose, so pairing "Amount" with
        // sliding_spin requires stepping over a widget that is not a spin box.
        row->addWidget(sliding_label);
        row->addWidget(slider);
        row->addWidget(sliding_spin);
        form->addRow(row);
        percent = new QLabel(QStringLiteral("%"), &dialog);
        unnamed_spin = new QSpinBox(&dialog);
        form->addRow(percent, unnamed_spin);
    }
    QDialog dialog;
    QLabel* label;
    QSpinBox* spin;
    QLabel* sliding_label;
    QSlider* slider;
    QDoubleSpinBox* sliding_spin;
    QLabel* percent;
    QSpinBox* unnamed_spin;
};

// Press on the widget, drag right by dx with the modifiers held, release.
void scrub(QWidget* widget, int dx, Qt::KeyboardModifiers modifiers) {
    const QPoint start(3, widget->height() / 2);
    QTest::mousePress(widget, Qt::LeftButton, modifiers, start);
    const QPoint end = start + QPoint(dx, 0);
    // Built by hand because QTest::mouseMove takes no modifiers. A move carries NoButton as its
    // cause and LeftButton as the state held, which is what marks it as part of a drag.
    QMouseEvent move(QEvent::MouseMove, end, widget->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, end);
}

// Runs inside while the dialog is open and returns once it has closed, so the callback may capture
// the caller's locals by reference.
void run_number_dialog(WindowHarness& /*harness*/, NumberDialog& numbers, const std::function<void()>& inside) {
    DialogAnswerer answerer;
    answerer.expect("kitNumberDialog", [&](QWidget& widget) {
        // Gives the event loop 10 ms to settle the opened dialog before the callback presses on
        // its widgets.
        QTest::qWait(10);
        inside();
        // Accepting is what lets exec_dialog return. A failed ASSERT inside the callback leaves
        // only the callback, so this line is still reached and the test does not hang.
        static_cast<QDialog&>(widget).accept();
    });
    (void)exec_dialog(numbers.dialog);
    // Without this check a dialog that was never answered would skip every expectation in the
    // callback and the test could still pass.
    EXPECT_TRUE(answerer.all_answered());
}

TEST(ScrubLabels, ThirtyPixelsOnTheLabelAreThirtySteps) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    // The spin box starts at 5 and the drag is 30 pixels. Plain dragging counts one a pixel, 5 +
    // 30 = 35; Alt counts a tenth, 5 + 3 = 8; Shift counts ten, 5 + 300 = 305. With both held
    // Shift wins, so the result is again 305.
    const Case cases[] = {{Qt::NoModifier, 35}, {Qt::AltModifier, 8}, {Qt::ShiftModifier, 305},
                          {Qt::ShiftModifier | Qt::AltModifier, 305}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.modifiers));
        // A new harness and dialog for each case, so every drag starts from 5 and no state carries
        // over.
        WindowHarness harness;
        NumberDialog numbers(&harness.window());
        int finished = 0;
        QObject::connect(numbers.spin, &QSpinBox::editingFinished, [&] { ++finished; });
        run_number_dialog(harness, numbers, [&] {
            scrub(numbers.label, 30, c.modifiers);
            EXPECT_EQ(numbers.spin->value(), c.expected);
            EXPECT_FALSE(scrub_in_progress());
            // The whole drag counts as one edit: listeners hear editingFinished once, not once a
            // step.
            EXPECT_EQ(finished, 1);
        });
    }
}

TEST(ScrubLabels, TheWalkPairsLabelsWithTheirFields) {
    WindowHarness harness;
    NumberDialog numbers(&harness.window());
    run_number_dialog(harness, numbers, [&] {
        // NumberDialog sets no such property itself, so finding it here shows that the pairing was
        // made on the way through exec_dialog.
        EXPECT_TRUE(numbers.spin->property(kScrubHandleInstalledProperty).toBool());
        // Past the slider to the spin box after it.
        EXPECT_TRUE(numbers.sliding_spin->property(kScrubHandleInstalledProperty).toBool());
        // A label without letters names no field.
        EXPECT_FALSE(numbers.unnamed_spin->property(kScrubHandleInstalledProperty).toBool());
        // With Shift, 40 pixels ask for 400 steps up from 5, far past the new maximum, so the
        // result must stop at 12.
        numbers.spin->setMaximum(12);
        scrub(numbers.label, 40, Qt::ShiftModifier);
        EXPECT_EQ(numbers.spin->value(), 12);
        // A short press changes nothing.
        numbers.spin->setValue(7);
        // Two pixels are too few to count as a drag. Were they counted, the value would become 9.
        scrub(numbers.label, 2, Qt::NoModifier);
        EXPECT_EQ(numbers.spin->value(), 7);
    });
}

TEST(ScrubLabels, AFieldNotTypedIntoScrubsAndAClickEntersTextEntry) {
    WindowHarness harness;
    NumberDialog numbers(&harness.window());
    run_number_dialog(harness, numbers, [&] {
        // The line edit inside the spin box receives the mouse, so the drags below go to it and
        // not to the spin box.
        auto* edit = numbers.spin->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Focus goes to another field first, so the spin box is not in text entry and a drag over
        // its text scrubs: 5 + 30 = 35.
        numbers.sliding_spin->setFocus();
        scrub(edit, 30, Qt::NoModifier);
        EXPECT_EQ(numbers.spin->value(), 35);
        // The scrub handed focus back where it was.
        EXPECT_FALSE(numbers.spin->hasFocus());
        // A click focuses the field with all its text selected; presses then edit text.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
        EXPECT_TRUE(numbers.spin->hasFocus());
        EXPECT_EQ(edit->selectedText(), QStringLiteral("35"));
        // The click left "35" selected, so typing 9 replaces it whole. The drag that follows
        // belongs to text editing and must leave the value at 9.
        QTest::keyClick(numbers.spin, Qt::Key_9);
        scrub(edit, 30, Qt::NoModifier);
        EXPECT_EQ(numbers.spin->value(), 9);
        // Return leaves text entry; the next drag scrubs again.
        QTest::keyClick(numbers.spin, Qt::Key_Return);
        // Text entry is over, so the drag counts again from the typed value: 9 + 30 = 39.
        scrub(edit, 30, Qt::NoModifier);
        EXPECT_EQ(numbers.spin->value(), 39);
    });
}

TEST(ScrubLabels, TheGapBeforeANearFieldScrubsAndAFarOneDoesNot) {
    QWidget container;
    container.resize(300, 80);
    auto* near_label = new QLabel(QStringLiteral("Near"), &container);
    auto* near_spin = new QSpinBox(&container);
    auto* far_label = new QLabel(QStringLiteral("Far"), &container);
    auto* far_spin = new QSpinBox(&container);
    near_label->setGeometry(0, 0, 40, 20);
    near_spin->setGeometry(50, 0, 80, 20);  // 10 px apart
    far_label->setGeometry(0, 40, 40, 20);
    far_spin->setGeometry(80, 40, 80, 20);  // 40 px apart
    near_spin->setValue(5);
    far_spin->setValue(5);
    // No dialog is run here, so nothing pairs these widgets on its own and each label is tied to
    // its field explicitly.
    install_scrub_label(near_label, near_spin);
    install_scrub_label(far_label, far_spin);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    // The first row spans y 0 to 20 and the second 40 to 60, so 10 and 50 are their middles. The
    // near field goes from 5 to 35, the far one stays at 5.
    for (const auto& [y, spin, expected] : {std::tuple{10, near_spin, 35}, std::tuple{50, far_spin, 5}}) {
        // x = 45 lies past both labels, which end at 40, and before both fields, which start at 50
        // and 80. The press therefore lands on the container itself.
        const QPoint start(45, y);
        QTest::mousePress(&container, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, start + QPoint(30, 0), container.mapToGlobal(start + QPoint(30, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        // The move goes to the container although x = 75 is already over the near field, because a
        // widget that took the press keeps receiving the drag.
        QApplication::sendEvent(&container, &move);
        QTest::mouseRelease(&container, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 0));
        EXPECT_EQ(spin->value(), expected) << y;
    }
}

TEST(ScrubLabels, AWarpedDragIsClampedAndNeverOverflows) {
    WindowHarness harness;
    NumberDialog numbers(&harness.window());
    numbers.spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Only 10 below the largest int. With Shift counting ten a pixel, two pixels already ask for
    // more than fits, so adding without a clamp would overflow.
    numbers.spin->setValue(std::numeric_limits<int>::max() - 10);
    QPoint destination(-1, -1);
    // The hook holds the address of a local, so it has to be cleared before this test returns. The
    // ASSERT below leaves only the callback and cannot skip that.
    set_scrub_warp_destination_for_testing(&destination);
    run_number_dialog(harness, numbers, [&] {
        QScreen* screen = numbers.label->screen();
        ASSERT_NE(screen, nullptr);
        const QRect geometry = screen->geometry();
        const QPoint start(3, 5);
        QTest::mousePress(numbers.label, Qt::LeftButton, Qt::ShiftModifier, start);
        // To the right edge: the pointer would jump to the left edge.
        const QPoint global(geometry.right(), numbers.label->mapToGlobal(start).y());
        const QPoint local = numbers.label->mapFromGlobal(global);
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(numbers.label, &move);
        QTest::mouseRelease(numbers.label, Qt::LeftButton, Qt::ShiftModifier, local);
    });
    set_scrub_warp_destination_for_testing(nullptr);
    EXPECT_EQ(numbers.spin->value(), std::numeric_limits<int>::max());
    // At the maximum no warp is asked.
    EXPECT_EQ(destination, QPoint(-1, -1));
}

TEST(DragCoalescing, ThreeHeldSliderMovesInOnePassDeliverOnlyTheLast) {
    WindowHarness harness;
    QSlider slider(Qt::Horizontal, &harness.window());
    slider.setRange(0, 1000);
    slider.setGeometry(10, 60, 400, 24);
    slider.show();
    ensure_slider_drag_coalescing();
    QTest::qWait(10);
    // QSlider::initStyleOption is protected, so the fields that place the handle are filled in by
    // hand. The style then tells where the handle is drawn.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.value();
    option.sliderValue = slider.value();
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    const QPoint grab = handle.center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, grab);
    // The press must have caught the handle. A press on the groove would not start a drag, and the
    // moves below would prove nothing.
    ASSERT_TRUE(slider.isSliderDown());
    const int held_before = slider_drag_moves_coalesced_for_testing();
    std::vector<int> seen;
    QObject::connect(&slider, &QSlider::sliderMoved, [&](int value) { seen.push_back(value); });
    QTest::mouseMove(&slider, grab + QPoint(40, 0));
    QTest::mouseMove(&slider, grab + QPoint(80, 0));
    QTest::mouseMove(&slider, grab + QPoint(120, 0));
    // The first move was delivered, the second held, and the third held in its place, which makes
    // two held moves.
    EXPECT_EQ(slider_drag_moves_coalesced_for_testing() - held_before, 2);
    ASSERT_EQ(seen.size(), 1U);  // the first went through at once
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2U);  // the pass delivered the newest only
    EXPECT_GT(seen.back(), seen.front());
    const int after_pass = slider.value();
    // A release lands after the last position of the drag.
    QTest::mouseMove(&slider, grab + QPoint(40, 0));
    // The move to 40 goes through and this one is held until the release. If the release dropped
    // it, the slider would stay near the 40 pixel position, below after_pass, which was taken at
    // 120.
    QTest::mouseMove(&slider, grab + QPoint(160, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, grab + QPoint(160, 0));
    EXPECT_GT(slider.value(), after_pass);
}

TEST(DragCoalescing, SynthesizedMovesAndIdleWidgetsAreNeverHeld) {
    QWidget marked;
    coalesce_widget_drag_moves(marked);
    const int before = slider_drag_moves_coalesced_for_testing();
    // The first move of a pass is let through anyway, so one event would show nothing; three in a
    // row would raise the counter if such moves were held.
    for (int i = 0; i < 3; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(i, 0), QPointF(i, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&marked, &move);  // not from the window system
        QMouseEvent idle(QEvent::MouseMove, QPointF(i, 0), QPointF(i, 0), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&marked, &idle);
    }
    EXPECT_EQ(slider_drag_moves_coalesced_for_testing(), before);
}

}  // namespace
}  // namespace velmor::ui
