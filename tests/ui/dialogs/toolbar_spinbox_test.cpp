// Toolbar spin boxes: fitted widths, label prefixes, Escape, the value
// popup's slider and quick values, and pushing values without disturbing typing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <vector>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// Exercises toolbar spin boxes from their fitted width to the value popup, with its slider and
// quick-value buttons, and on to Escape and to values pushed from outside. The fixture supplies a
// window with a layout and a fixed locale, and its helpers create a configured box, open its popup
// through the box's action and find that popup by name. Names tie it together: "brushSizeSpin"
// gives the base "brushSize", from which the action, popup, slider and button names are made.
// Closed popups are deleted later, so the tests flush pending deletions before looking again.
class ToolbarSpinbox : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QLocale();
        // Number texts are compared and measured below, so the decimal sign must not depend on the
        // machine. The old default is kept and restored afterwards.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        layout_ = new QHBoxLayout(&window_);
    }
    void TearDown() override {
        // Popups go first, while the window and its boxes still exist; the fixture's members are
        // destroyed only after this method.
        close_popups();
        QLocale::setDefault(previous_);
    }

    // Creates a box and adds it to the window's layout. Name, range and suffix are set before
    // configure_toolbar_spinbox because the action name and the fitted width are worked out from
    // them there.
    QSpinBox* spin(const char* name, int minimum, int maximum, int value, const QString& suffix = QString()) {
        auto* box = new QSpinBox(&window_);
        box->setObjectName(QLatin1String(name));
        box->setRange(minimum, maximum);
        box->setValue(value);
        box->setSuffix(suffix);
        layout_->addWidget(box);
        configure_toolbar_spinbox(box, 40);
        return box;
    }

    // A failed ASSERT here returns from this helper only, and the calling test goes on.
    void show() {
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // The quick values of the popup the box's action opens, as button texts.
    static QStringList quick_texts(QAbstractSpinBox& box, const QString& base) {
        open_popup(box, base);
        QStringList texts;
        auto* popup = popup_of(base);
        if (popup != nullptr) {
            for (QPushButton* button : popup->findChildren<QPushButton*>()) {
                texts.append(button->text());
            }
        }
        close_popups();
        return texts;
    }

    static void open_popup(QAbstractSpinBox& box, const QString& base) {
        QAction* action = box.findChild<QAction*>(base + QStringLiteral("PopupAction"));
        ASSERT_NE(action, nullptr) << base.toStdString();
        action->trigger();
    }

    // A closed popup can linger among the top-level widgets until it is deleted, so only a visible
    // one counts.
    static QFrame* popup_of(const QString& base) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == base + QStringLiteral("Popup") && widget->isVisible()) {
                return qobject_cast<QFrame*>(widget);
            }
        }
        return nullptr;
    }

    static void close_popups() {
        // Popups can be stacked, so this closes the active one until none is left.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // Widgets released with deleteLater wait for the event loop. Sending these events here
        // deletes them at once, so no old popup is around for the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window_;
    QHBoxLayout* layout_ = nullptr;
    QLocale previous_;
};

TEST_F(ToolbarSpinbox, WidthFitsTheWidestValueAndPrefixesDropAndReturn) {
    QSpinBox* box = spin("opacitySpin", 0, 100, 50, QStringLiteral("%"));
    const QFontMetrics metrics(box->font());
    // The widest text decides, "100%" and not the present "50%", plus 28 pixels. The 40 given to
    // configure_toolbar_spinbox is the least width.
    const int expected = std::max(40, metrics.horizontalAdvance(QStringLiteral("100%")) + 28);
    EXPECT_EQ(box->width(), expected);
    EXPECT_EQ(box->minimumWidth(), expected);
    EXPECT_EQ(box->maximumWidth(), expected);
    EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons);

    set_toolbar_spinbox_prefix(box, QStringLiteral("Opacity: "));
    EXPECT_EQ(box->prefix(), QStringLiteral("Opacity: "));
    // Only asks for the width, with or without the prefix, and leaves the box as it is.
    const int with = toolbar_spinbox_width_with_prefix(box, true);
    EXPECT_EQ(with, std::max(40, metrics.horizontalAdvance(QStringLiteral("Opacity: 100%")) + 28));
    EXPECT_EQ(toolbar_spinbox_width_with_prefix(box, false), expected);
    set_toolbar_spinbox_prefix_dropped(box, true);
    EXPECT_TRUE(toolbar_spinbox_prefix_dropped(box));
    EXPECT_TRUE(box->prefix().isEmpty());
    EXPECT_EQ(box->width(), expected);
    // Dropping twice must not lose the stored prefix. If the second call saved the prefix again it
    // would save an empty one, and there would be nothing to bring back.
    set_toolbar_spinbox_prefix_dropped(box, true);
    set_toolbar_spinbox_prefix_dropped(box, false);
    EXPECT_EQ(box->prefix(), QStringLiteral("Opacity: "));
    EXPECT_EQ(box->maximumWidth(), with);
    EXPECT_EQ(toolbar_spinbox_width_with_prefix(nullptr, true), 0);

    auto* stretch = new QDoubleSpinBox(&window_);
    stretch->setObjectName(QStringLiteral("zoomSpin"));
    stretch->setRange(0.1, 3200);
    stretch->setProperty(kToolbarSpinboxStretchProperty, true);
    // The sample replaces the widest value when measuring, so the minimum fits "88.88" and not the
    // longer 3200 with its decimals.
    stretch->setProperty(kToolbarSpinboxWidthSampleProperty, 88.88);
    configure_toolbar_spinbox(stretch, 20);
    // This is QWIDGETSIZE_MAX, Qt's value for no upper limit: a stretching box may grow but not
    // shrink below its fitted width.
    EXPECT_EQ(stretch->maximumWidth(), 16777215);
    EXPECT_EQ(stretch->minimumWidth(), QFontMetrics(stretch->font()).horizontalAdvance(QStringLiteral("88.88")) + 28);
}

TEST_F(ToolbarSpinbox, QuickValuesFollowTheRangeAndName) {
    struct Case {
        const char* name;
        int minimum;
        int maximum;
        const char* suffix;
        QStringList texts;
    };
    // Most ranges offer both ends and round numbers between them: 0..60 gives 0, 25, 50, 60. A
    // span under ten, as in 0..8, lists every whole number. Text and brush sizes have lists of
    // their own, cut to the range without adding its ends: 11..30 keeps 12, 18 and 24 but offers
    // neither 11 nor 30.
    const std::vector<Case> cases = {
        {"opacitySpin", 0, 100, "%", {"0%", "10%", "25%", "50%", "75%", "100%"}},
        {"flowSpin", 1, 100, "%", {"1%", "5%", "10%", "25%", "50%", "75%", "100%"}},
        {"scaleSpin", 0, 400, "%", {"0%", "25%", "50%", "100%", "250%", "400%"}},
        {"angleSpin", 0, 60, "", {"0", "25", "50", "60"}},
        {"radiusSpin", 1, 5000, "", {"1", "100", "1000", "5000"}},
        {"levelsSpin", 0, 8, "", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {"rangeSpin", 30, 90, "", {"30", "50", "75", "90"}},
        {"textSizeSpin", 1, 1000, "", {"8", "10", "12", "18", "24", "36", "72"}},
        {"textSizeSpin", 11, 30, "", {"12", "18", "24"}},
        {"brushSizeSpin", 1, 1024, " px", {"1 px", "5 px", "10 px", "25 px", "50 px", "100 px", "250 px"}},
    };
    show();
    for (const Case& c : cases) {
        QSpinBox* box = spin(c.name, c.minimum, c.maximum, c.minimum, QLatin1String(c.suffix));
        // Drops the four letters of "Spin" to get the base of the popup names.
        const QString base = QLatin1String(c.name).chopped(4);
        EXPECT_EQ(quick_texts(*box, base), c.texts) << c.name << " " << c.minimum << ".." << c.maximum;
        // One name is used by two cases, so each box is removed before the next is made.
        delete box;
    }
}

TEST_F(ToolbarSpinbox, ThePopupNamesItsPartsAndSetsTheValue) {
    QSpinBox* box = spin("brushSizeSpin", 1, 5000, 350);
    // Set after the box was configured and still in effect, since the slider's range is settled
    // when the popup opens.
    box->setProperty(kToolbarSpinboxSliderMaxProperty, 200);
    auto* unnamed = new QSpinBox(&window_);
    configure_toolbar_spinbox(unnamed, 30);
    // A box without a name falls back to the base "Value".
    EXPECT_NE(unnamed->findChild<QAction*>(QStringLiteral("ValuePopupAction")), nullptr);
    show();
    EXPECT_NE(box->findChild<QWidget*>(QStringLiteral("brushSizePopupButton")), nullptr);
    open_popup(*box, QStringLiteral("brushSize"));
    QFrame* popup = popup_of(QStringLiteral("brushSize"));
    ASSERT_NE(popup, nullptr);
    auto* slider = popup->findChild<QSlider*>(QStringLiteral("brushSizePopupSlider"));
    ASSERT_NE(slider, nullptr);
    // The slider never ends below the present value.
    EXPECT_EQ(slider->maximum(), 350);
    EXPECT_EQ(slider->value(), 350);
    auto* quick = popup->findChild<QPushButton*>(QStringLiteral("brushSizeQuick50"));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->width(), 38);
    // A quick value sets the box and moves the slider with it, and the popup stays open for
    // another choice.
    quick->click();
    EXPECT_EQ(box->value(), 50);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_TRUE(popup->isVisible());
    slider->setValue(120);
    EXPECT_EQ(box->value(), 120);
    // Triggering again while open closes it and does not reopen it.
    open_popup(*box, QStringLiteral("brushSize"));
    // Deletes the closed popup now. A popup opened again by the same trigger would still be found
    // by the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup_of(QStringLiteral("brushSize")), nullptr);
    // A disabled box opens nothing and closes an open popup.
    open_popup(*box, QStringLiteral("brushSize"));
    ASSERT_NE(popup_of(QStringLiteral("brushSize")), nullptr);
    // Disabling the box has to take its open popup with it; otherwise the slider could go on
    // changing a disabled field.
    box->setEnabled(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup_of(QStringLiteral("brushSize")), nullptr);
    open_popup(*box, QStringLiteral("brushSize"));
    EXPECT_EQ(popup_of(QStringLiteral("brushSize")), nullptr);
}

TEST_F(ToolbarSpinbox, TheClickThatClosesThePopupLandsWhereItWasMade) {
    QSpinBox* box = spin("amountSpin", 0, 100, 40, QStringLiteral("%"));
    auto* button = new QPushButton(QStringLiteral("Elsewhere"), &window_);
    layout_->addWidget(button);
    window_.resize(600, 80);
    show();
    int pressed = 0;
    QObject::connect(button, &QPushButton::pressed, [&] { ++pressed; });
    // While a popup is open Qt hands it the presses made outside it too. This imitates one: the
    // event goes to the popup, but its global position is the middle of the button.
    const auto press_outside = [&] {
        QFrame* popup = popup_of(QStringLiteral("amount"));
        ASSERT_NE(popup, nullptr);
        const QPointF global = button->mapToGlobal(QPointF(button->width() / 2.0, button->height() / 2.0));
        QMouseEvent press(QEvent::MouseButtonPress, popup->mapFromGlobal(global), popup->mapFromGlobal(global),
                          global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
        // Lets a replayed press reach the button before the count is read.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    open_popup(*box, QStringLiteral("amount"));
    press_outside();
    EXPECT_EQ(popup_of(QStringLiteral("amount")), nullptr);
    EXPECT_EQ(pressed, 1);
    // The replay left the button held down. Releasing it lets a later press be counted as a new
    // one.
    QTest::mouseRelease(button, Qt::LeftButton);

    // While another modal dialog is active, a click outside it is not replayed.
    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
    open_popup(*box, QStringLiteral("amount"));
    // Checked here as well, because the ASSERT inside press_outside leaves only the lambda.
    // Without a popup the count would stay at 1 and seem right.
    ASSERT_NE(popup_of(QStringLiteral("amount")), nullptr);
    press_outside();
    // Still the one press from before: the button's window is blocked by the modal dialog.
    EXPECT_EQ(pressed, 1);
    modal.close();
}

TEST_F(ToolbarSpinbox, DoubleBoxesMapTheirSliderInHundredthsOrThousandths) {
    show();
    for (const int decimals : {2, 5}) {
        auto* box = new QDoubleSpinBox(&window_);
        box->setObjectName(QStringLiteral("gammaSpin"));
        box->setDecimals(decimals);
        box->setRange(0.1, 9.99);
        box->setValue(2.5);
        configure_toolbar_spinbox(box, 40);
        open_popup(*box, QStringLiteral("gamma"));
        QFrame* popup = popup_of(QStringLiteral("gamma"));
        ASSERT_NE(popup, nullptr);
        auto* slider = popup->findChild<QSlider*>(QStringLiteral("gammaPopupSlider"));
        // A slider holds whole numbers only, so the value is multiplied: by 100 for two decimals,
        // and by no more than 1000 even for five. So 2.5 becomes 250 or 2500, and the minimum 0.1
        // becomes 10 or 100.
        const int scale = decimals == 2 ? 100 : 1000;
        EXPECT_EQ(slider->minimum(), 10 * scale / 100);
        EXPECT_EQ(slider->maximum(), 999 * scale / 100);
        EXPECT_EQ(slider->value(), 250 * scale / 100);
        // 0.1 .. 9.99 spans less than ten: every whole number.
        QStringList texts;
        for (QPushButton* button : popup->findChildren<QPushButton*>()) {
            texts.append(button->objectName());
        }
        // 0 is below the minimum 0.1 and 10 is above 9.99, so the whole numbers on offer run from
        // 1 to 9.
        EXPECT_EQ(texts.first(), QStringLiteral("gammaQuick1"));
        EXPECT_EQ(texts.last(), QStringLiteral("gammaQuick9"));
        close_popups();
        delete box;
    }
}

TEST_F(ToolbarSpinbox, EscapeRestoresAChangeAndOtherwiseClosesTheDialog) {
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* box = new QSpinBox(&dialog);
    box->setObjectName(QStringLiteral("amountSpin"));
    box->setRange(0, 100);
    box->setValue(40);
    layout->addWidget(box);
    configure_toolbar_spinbox(box, 52);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Escape needs a value to go back to, here the 40 the box held before any typing.
    box->setFocus();
    QApplication::processEvents();
    box->selectAll();
    // The value passes through 7 on its way to 75. Escape must return to 40 and not to that step
    // between.
    QTest::keyClicks(box, QStringLiteral("75"));
    EXPECT_EQ(box->value(), 75);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->value(), 40);
    EXPECT_TRUE(dialog.isVisible());
    // After restoring, the whole text is selected, so the next digits typed replace it.
    EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), box->text());
    // Enter makes the typed value the one Escape returns to.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("60"));
    QTest::keyClick(box, Qt::Key_Return);
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("9"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->value(), 60);
    EXPECT_TRUE(dialog.isVisible());
    // Unchanged, Escape is the dialog's again.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ToolbarSpinbox, ValuesArePushedUnlessTheUserIsTypingThem) {
    show();
    auto* whole = spin("countSpin", 0, 100, 5);
    auto* fraction = new QDoubleSpinBox(&window_);
    fraction->setDecimals(2);
    fraction->setValue(1.0);
    layout_->addWidget(fraction);
    // The window is already visible, and a child added after that stays hidden until shown. A
    // hidden box could not take the focus.
    fraction->show();
    fraction->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(spin_box_is_being_typed_in(fraction));
    // At two decimals 1.004 is the 1.00 already there, so nothing is written and the text being
    // typed is left alone.
    set_spin_value_unless_typing(fraction, 1.004);
    EXPECT_EQ(fraction->value(), 1.0);
    // 1.01 does differ at two decimals, so it is written even though the field has the focus.
    set_spin_value_unless_typing(fraction, 1.01);
    EXPECT_EQ(fraction->value(), 1.01);
    EXPECT_FALSE(spin_box_is_being_typed_in(whole));
    set_spin_value_unless_typing(whole, 9);
    EXPECT_EQ(whole->value(), 9);
    // The cast picks the QSpinBox overload, since a bare nullptr names no type. A null box is
    // simply ignored.
    set_spin_value_unless_typing(static_cast<QSpinBox*>(nullptr), 1);
    EXPECT_FALSE(spin_box_is_being_typed_in(nullptr));
}

}  // namespace
}  // namespace velmor::ui
