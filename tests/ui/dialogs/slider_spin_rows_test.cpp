// Curved sliders, slider-and-spin rows, step buttons and the preset and link
// buttons.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"

namespace velmor::ui {
namespace {

// Checks the quadratic curve that maps slider positions 0 to 1000 onto a value range, then the
// widgets built on it: sliders bound both ways to spin boxes, complete form rows, step buttons,
// and preset and link buttons. The curve functions are tested alone first, since the bound sliders
// rely on them. No window is shown: values are set, buttons clicked and menu actions triggered
// directly, and the results are read at once. Child widgets belong to a parent on the stack, which
// deletes them, and are often looked up by the object names passed in.
TEST(SliderSpinRows, TheCurveAndItsInverse) {
    // The value grows with the square of the position: 500 of 1000 is a half, whose square is a
    // quarter, so 0..1000 gives 250. Positions outside 0..1000, such as -5 and 2000, are held to
    // the ends.
    const struct {
        int position;
        double minimum;
        double maximum;
        double value;
    } values[] = {{500, 0, 1000, 250}, {0, 0, 1000, 0}, {1000, 1, 1024, 1024}, {-5, 0, 1000, 0}, {2000, 0, 1000, 1000}};
    for (const auto& c : values) {
        EXPECT_DOUBLE_EQ(curved_slider_value(c.position, c.minimum, c.maximum), c.value) << c.position;
    }
    // The options bar's size slider over 1..1024 at half way.
    EXPECT_EQ(std::lround(curved_slider_value(500, 1, 1024)), 257);
    // The inverse takes the square root: 250 of 1000 is a quarter, whose root is a half, so
    // position 500. The 5..5 range has no width to divide by and must give 0. Values outside the
    // range go to the nearest end.
    const struct {
        double value;
        double minimum;
        double maximum;
        int position;
    } positions[] = {{250, 0, 1000, 500}, {5, 5, 5, 0}, {-3, 0, 1000, 0}, {4000, 0, 1000, 1000}, {0, 0, 1000, 0}};
    for (const auto& c : positions) {
        EXPECT_EQ(curved_slider_position(c.value, c.minimum, c.maximum), c.position) << c.value;
    }
}

TEST(SliderSpinRows, ABoundSliderFollowsItsSpinBoxBothWays) {
    QWidget parent;
    auto* spin = new QSpinBox(&parent);
    spin->setRange(1, 1024);
    spin->setValue(25);
    auto* slider = new QSlider(Qt::Horizontal, &parent);
    bind_curved_slider(*slider, *spin, 1024);
    const SliderCurveRange range = curve_range(*slider);
    EXPECT_TRUE(range.valid);
    EXPECT_EQ(range.lo, 1);
    EXPECT_EQ(range.hi, 1024);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 1000);
    EXPECT_EQ(slider->pageStep(), 50);
    // 25 maps to root(24 / 1023) * 1000, about position 153, and that position reads back as 24.97
    // or so, rounded to 25. Whole positions still return the value set.
    EXPECT_EQ(slider_value(*slider), 25);
    slider->setValue(500);
    EXPECT_EQ(spin->value(), 257);
    // A value the slider already shows leaves it where the pointer put it.
    const int before = slider->value();
    spin->setValue(257);
    EXPECT_EQ(slider->value(), before);
    spin->setValue(1024);
    EXPECT_EQ(slider->value(), 1000);

    // A curve maximum below the spin box's: values above it keep the slider at its end.
    auto* limited = new QSlider(Qt::Horizontal, &parent);
    // The spin box is at 1024 by now, above this slider's curve end of 100, so the slider starts
    // at its last position.
    bind_curved_slider(*limited, *spin, 100);
    EXPECT_EQ(limited->value(), 1000);
    // The spin box now has two sliders bound to it. Moving this one to 0 writes the spin box
    // minimum, 1 and not 0.
    limited->setValue(0);
    EXPECT_EQ(spin->value(), 1);

    // A slider never bound to a curve has no curve range, so the same helpers read and write its
    // plain value.
    QSlider plain(Qt::Horizontal);
    plain.setRange(0, 10);
    set_slider_to_value(plain, 7);
    EXPECT_EQ(slider_value(plain), 7);
    EXPECT_FALSE(curve_range(plain).valid);
}

TEST(SliderSpinRows, KeyStepsChangeTheValueOnTheFlatEndOfTheCurve) {
    QWidget parent;
    auto* spin = new QSpinBox(&parent);
    spin->setRange(1, 1000);
    spin->setValue(1);
    auto* slider = new QSlider(Qt::Horizontal, &parent);
    bind_curved_slider(*slider, *spin, 1000);
    ASSERT_EQ(slider->value(), 0);
    // A single position would change nothing: 1 + 999 * 0.001 * 0.001 still rounds to 1. The step
    // therefore goes on until the rounded value changes, first at position 23, where the curve
    // gives about 1.53.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_GT(spin->value(), 1);
    EXPECT_GT(slider->value(), 1);  // position 1 still gives 1
    // One position lower still gives 1, so the step stopped at the first position that makes a
    // difference and skipped no value.
    EXPECT_EQ(std::lround(curved_slider_value(slider->value() - 1, 1, 1000)), 1);
    slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(spin->value(), 1);

    auto* fraction = new QDoubleSpinBox(&parent);
    fraction->setRange(0.0, 200.0);
    fraction->setValue(50.4);
    auto* second = new QSlider(Qt::Horizontal, &parent);
    // The curve asks for 400 but the spin box ends at 200, so the smaller end is used. Otherwise
    // the upper part of the slider would have no value to set.
    bind_curved_slider(*second, *fraction, 400);
    EXPECT_EQ(curve_range(*second).hi, 200);
    // The spin box holds 50.4, while slider_value reports whole numbers, here 50.
    EXPECT_EQ(slider_value(*second), 50);
}

TEST(SliderSpinRows, RowsLinearAndCurved) {
    QWidget parent;
    auto* form = new QFormLayout(&parent);
    // The spin box runs to 500 and the slider only to 100, the last argument, so typing can reach
    // values the slider cannot.
    QSpinBox* linear = add_dialog_slider_spin_row(form, &parent, QStringLiteral("Amount:"),
                                                  QStringLiteral("amountSlider"), QStringLiteral("amountSpin"), 0,
                                                  500, 40, QStringLiteral("%"), 60, 4, true, 100);
    auto* slider = parent.findChild<QSlider*>(QStringLiteral("amountSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(linear->objectName(), QStringLiteral("amountSpin"));
    EXPECT_EQ(linear->suffix(), QStringLiteral("%"));
    EXPECT_EQ(linear->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 40);
    // Above the slider's end the slider stays there and does not feed back.
    linear->setValue(300);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(linear->value(), 300);
    slider->setValue(20);
    EXPECT_EQ(linear->value(), 20);
    // The button names are the spin box name plus a fixed ending, and the tooltips use the row
    // label without its colon.
    auto* decrease = parent.findChild<QPushButton*>(QStringLiteral("amountSpinDecreaseButton"));
    auto* increase = parent.findChild<QPushButton*>(QStringLiteral("amountSpinIncreaseButton"));
    ASSERT_NE(decrease, nullptr);
    ASSERT_NE(increase, nullptr);
    EXPECT_EQ(decrease->toolTip(), QStringLiteral("Decrease Amount"));
    EXPECT_EQ(increase->toolTip(), QStringLiteral("Increase Amount"));
    EXPECT_TRUE(decrease->text().isEmpty());
    EXPECT_EQ(decrease->size(), QSize(22, 22));
    increase->click();
    EXPECT_EQ(linear->value(), 21);
    // At the minimum there is nothing left to take away, so only the increase button stays
    // enabled.
    linear->setValue(0);
    EXPECT_FALSE(decrease->isEnabled());
    EXPECT_TRUE(increase->isEnabled());

    // Same split as in the linear row: values to 5000, but the curve ends at 1000. Setting 4000
    // therefore puts the slider at its last position.
    QSpinBox* curved = add_dialog_slider_spin_row(form, &parent, QStringLiteral("Size:"), QStringLiteral("sizeSlider"),
                                                  QStringLiteral("sizeSpin"), 1, 5000, 10, QString(), 60, -1, false,
                                                  1000, SliderCurve::Curved);
    auto* size_slider = parent.findChild<QSlider*>(QStringLiteral("sizeSlider"));
    EXPECT_EQ(curve_range(*size_slider).hi, 1000);
    EXPECT_EQ(slider_value(*size_slider), 10);
    curved->setValue(4000);
    EXPECT_EQ(size_slider->value(), 1000);

    // This overload takes a unit and a callable that supplies the conversion context, and returns
    // a UnitIntSpinBox whose suffix comes from the unit.
    UnitIntSpinBox* length = add_dialog_slider_spin_row(
        form, &parent, QStringLiteral("Radius:"), QStringLiteral("radiusSlider"), QStringLiteral("radiusSpin"), 0, 900,
        30, SpinUnit::Pixels, [] { return UnitConversionContext{300, 0}; }, 60);
    EXPECT_EQ(length->objectName(), QStringLiteral("radiusSpin"));
    EXPECT_EQ(length->suffix(), QStringLiteral(" px"));
    EXPECT_EQ(length->value(), 30);
    EXPECT_EQ(form->rowCount(), 3);
}

TEST(SliderSpinRows, GlyphButtonsAndWrappedSpinBoxes) {
    QWidget parent;
    // The spaces around the sign must not matter: " + " is still recognised, its text is removed
    // and an icon takes its place.
    QPushButton plus(QStringLiteral(" + "), &parent);
    configure_compact_symbol_button(&plus);
    EXPECT_TRUE(plus.text().isEmpty());
    EXPECT_FALSE(plus.icon().isNull());
    EXPECT_TRUE(plus.property("compactSymbolButton").toBool());
    // Text that is no known sign is kept, though the button still gets the compact size.
    QPushButton other(QStringLiteral("Reset"), &parent);
    configure_compact_symbol_button(&other);
    EXPECT_EQ(other.text(), QStringLiteral("Reset"));
    EXPECT_EQ(other.size(), QSize(22, 22));
    // Null has to be accepted; the test passes here simply by not crashing.
    configure_compact_symbol_button(nullptr);

    auto* spin = new QDoubleSpinBox(&parent);
    spin->setObjectName(QStringLiteral("gammaSpin"));
    // The label carries invisible direction marks around the word and a space before the colon.
    // All of them must be gone from the tooltip.
    QWidget* row = wrap_spin_with_step_buttons(spin, &parent, QString::fromUtf8("\u2067Gamma\u2069 :"));
    EXPECT_EQ(row->findChildren<QPushButton*>().size(), 2);
    EXPECT_EQ(row->findChild<QPushButton*>(QStringLiteral("gammaSpinIncreaseButton"))->toolTip(),
              QStringLiteral("Increase Gamma"));
    // A date field is also a spin box by type but gets no step buttons; the wrapper is returned
    // all the same.
    QWidget* bare = wrap_spin_with_step_buttons(new QDateTimeEdit(&parent), &parent, QStringLiteral("When:"));
    EXPECT_TRUE(bare->findChildren<QPushButton*>().isEmpty());
}

TEST(SliderSpinRows, PresetMenuChecksTheValueShownAndSetsTheOnePicked) {
    QWidget parent;
    auto* spin = new QSpinBox(&parent);
    spin->setRange(0, 100);
    spin->setValue(50);
    QToolButton* button = make_spin_presets_button(
        spin, &parent, QStringLiteral("feathersPresets"), QStringLiteral("feathersPresetsMenu"),
        QStringLiteral("Presets"), {{QStringLiteral("Half"), 50}, {QStringLiteral("Full"), 100}});
    EXPECT_TRUE(button->property("spinPresetsButton").toBool());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Presets"));
    EXPECT_FALSE(button->icon().isNull());
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("feathersPresetsMenu"));
    // The menu is never popped up, so the signal is sent by hand to run whatever the menu prepares
    // on opening before its actions are read.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    // The spin box holds 50, which is the "Half" entry, so only that one is checked.
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();
    EXPECT_EQ(spin->value(), 100);

    QToolButton* link = make_link_toggle_button(&parent, QStringLiteral("sizeLink"), QStringLiteral("Link"));
    EXPECT_TRUE(link->isCheckable());
    EXPECT_EQ(link->size(), QSize(24, 24));
    EXPECT_TRUE(link_toggle_button_style().contains(QStringLiteral("min-width: 22px")));
    // The placeholder must have been replaced by a real size, while the icon token in the last
    // style below is expected to remain in the text.
    EXPECT_FALSE(link_toggle_button_style().contains(QStringLiteral("@@INNER@@")));
    EXPECT_TRUE(spin_presets_button_style().contains(QStringLiteral("spinPresetsButton")));
    EXPECT_TRUE(dialog_spinbox_button_style().contains(QStringLiteral("@icon(spin-plus)")));
}

}  // namespace
}  // namespace velmor::ui
