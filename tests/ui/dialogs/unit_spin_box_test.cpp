// Unit fields: switching the display unit, typed units, the unit menu,
// integer fields that take typed units, trimmed zeros and document fields.

#include "ui/dialogs/unit_spin_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

namespace velmor::ui {
namespace {

// The using declarations make the conversion and validation methods public here, so a test can
// call them on plain strings without sending key events.
struct UnitProbe : UnitSpinBox {
    using UnitSpinBox::UnitSpinBox;
    using UnitSpinBox::textFromValue;
    using UnitSpinBox::validate;
    using UnitSpinBox::valueFromText;
};

struct IntProbe : UnitIntSpinBox {
    using UnitIntSpinBox::UnitIntSpinBox;
    using UnitIntSpinBox::validate;
    using UnitIntSpinBox::valueFromText;
};

// The text is taken by value because validate wants a modifiable string and cursor position.
// Literals can then be passed, and any edit stays in the copy.
[[nodiscard]] QValidator::State validity(const UnitProbe& box, QString text) {
    int position = 0;
    return box.validate(text, position);
}

[[nodiscard]] QValidator::State validity(const IntProbe& box, QString text) {
    int position = 0;
    return box.validate(text, position);
}

class UnitSpinBoxTest : public ::testing::Test {
protected:
    // Widgets take the default locale when they are created, so it is fixed before a test builds
    // its fields. The expected texts rely on a decimal point. TearDown puts the old locale back
    // for later tests.
    void SetUp() override {
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(previous_); }

    // Types into the field as a person would and presses Enter.
    static void type(QAbstractSpinBox& box, const QString& text) {
        // Selecting first makes the keys replace the shown number instead of adding to it. The
        // closing Enter commits the text.
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, text);
        QTest::keyClick(&box, Qt::Key_Return);
    }

    // The unit menu's entries, read while it is open, then the one named picked.
    static QStringList open_unit_menu(UnitSpinBox& box, const QString& pick = QString()) {
        QStringList entries;
        // Sending the context menu event does not return until the menu has closed, so the work
        // inside the menu is queued beforehand and runs in the menu's own event loop. That also
        // keeps the captured references valid.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // The checked entry is marked with a star in the returned list only. The pick is
                // compared with the bare text, so "Percent" matches whether or not it is checked.
                entries.append(action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
                if (action->text() == pick) {
                    chosen = action;
                }
            }
            if (chosen != nullptr) {
                // Activating the entry and pressing Enter goes the way a user's choice does, so
                // the field treats it as a pick.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                // Without a match the menu must still be closed, or the event sent below would not
                // return.
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), box.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&box, &event);
        return entries;
    }

    // Parent of the fields under test. Those live on the test's stack and are destroyed first,
    // which takes them off the child list before this widget would delete its children.
    QWidget window_;
    QLocale previous_;
};

TEST_F(UnitSpinBoxTest, APixelFieldShownInInchesTakesTheirDecimalsAndStep) {
    UnitProbe box(SpinUnit::Pixels, &window_);
    box.setRange(0, 30000);
    box.setDecimals(0);
    box.setValue(600);
    EXPECT_EQ(box.suffix(), QStringLiteral(" px"));
    box.set_display_unit(SpinUnit::Inches);
    EXPECT_EQ(box.decimals(), 3);
    // The step stays in the field's own pixels whatever unit is shown: 3 pixels are 0.01 inch at
    // the default 300 pixels per inch, and a centimetre field steps by 0.1 cm, about 11.81 pixels.
    EXPECT_NEAR(box.singleStep(), 3.0, 1e-9);
    EXPECT_EQ(box.suffix(), QStringLiteral(" in"));
    EXPECT_EQ(box.textFromValue(600), QStringLiteral("2.000"));
    box.set_display_unit(SpinUnit::Centimeters);
    EXPECT_EQ(box.decimals(), 2);
    EXPECT_NEAR(box.singleStep(), 0.1 / 2.54 * 300, 1e-9);
    box.set_display_unit(SpinUnit::Pixels);
    // Going back to pixels restores the field's own decimals and step, and the value has come
    // through both switches unchanged.
    EXPECT_EQ(box.decimals(), 0);
    EXPECT_EQ(box.singleStep(), 1.0);
    EXPECT_EQ(box.value(), 600.0);
}

TEST_F(UnitSpinBoxTest, TypedUnitsConvertAndASwitchableFieldFollowsThem) {
    window_.show();
    // The typed value converts in both rounds. Only the switchable field also changes the unit it
    // shows.
    for (const bool switchable : {true, false}) {
        UnitSpinBox box(SpinUnit::Pixels, &window_);
        box.setRange(0, 30000);
        box.setDecimals(2);
        box.set_display_unit_switchable(switchable);
        box.show();
        std::vector<SpinUnit> changes;
        QObject::connect(&box, &UnitSpinBox::display_unit_changed, [&](SpinUnit unit) { changes.push_back(unit); });
        int picks = 0;
        QObject::connect(&box, &UnitSpinBox::display_unit_picked, [&] { ++picks; });
        type(box, QStringLiteral("2 cm"));
        // The tolerance is half of the last of the two decimals, since the field may round to
        // 236.22.
        EXPECT_NEAR(box.value(), 2 / 2.54 * 300, 0.005) << switchable;  // about 236.22
        EXPECT_EQ(box.display_unit(), switchable ? SpinUnit::Centimeters : SpinUnit::Pixels);
        // Typing a unit reports a change but not a pick; picks stand for choices made in the menu.
        EXPECT_EQ(picks, 0);
        if (switchable) {
            EXPECT_EQ(changes, std::vector<SpinUnit>{SpinUnit::Centimeters});
            EXPECT_EQ(box.text(), QStringLiteral("2.00 cm"));
            // A bare number is now read in centimetres.
            type(box, QStringLiteral("1"));
            EXPECT_NEAR(box.value(), 300 / 2.54, 0.005);
        } else {
            EXPECT_EQ(box.text(), QStringLiteral("236.22 px"));
        }
    }
}

TEST_F(UnitSpinBoxTest, PercentWithoutAReferenceIsNeitherAcceptedNorOffered) {
    UnitProbe box(SpinUnit::Pixels, &window_);
    box.setRange(0, 1000);
    box.set_display_unit_switchable(true);
    box.set_display_unit(SpinUnit::Percent);
    // With no reference length a percentage has no size in pixels, so even a bare number is
    // refused while percent is shown.
    EXPECT_EQ(validity(box, QStringLiteral("50")), QValidator::Invalid);
    EXPECT_EQ(validity(box, QStringLiteral("50%")), QValidator::Invalid);
    box.set_display_unit(SpinUnit::Pixels);
    window_.show();
    const QStringList without = open_unit_menu(box);
    EXPECT_EQ(without, (QStringList{"Pixels*", "Inches", "Centimeters", "Millimeters", "Points"}));
    // The context gives 300 pixels per inch and a reference of 200 pixels, so 50 percent reads as
    // 100 pixels below.
    box.set_context_provider([] { return UnitConversionContext{300, 200}; });
    const QStringList with = open_unit_menu(box, QStringLiteral("Percent"));
    EXPECT_EQ(with.size(), 6);
    EXPECT_EQ(box.display_unit(), SpinUnit::Percent);
    EXPECT_EQ(validity(box, QStringLiteral("50")), QValidator::Acceptable);
    EXPECT_EQ(box.valueFromText(QStringLiteral("50")), 100.0);
}

TEST_F(UnitSpinBoxTest, AboveTheMaximumReadsAsTheMaximumOnlyWhenAllowed) {
    UnitProbe box(SpinUnit::Pixels, &window_);
    box.setRange(0, 30000);
    EXPECT_EQ(validity(box, QStringLiteral("50000")), QValidator::Invalid);
    // Above-maximum input is refused until this is set. Then 50000 is accepted and read as 30000;
    // 500 inches would be 150000 pixels and end at the same limit.
    box.accept_above_maximum = true;
    EXPECT_EQ(validity(box, QStringLiteral("50000")), QValidator::Acceptable);
    EXPECT_EQ(box.valueFromText(QStringLiteral("50000")), 30000.0);
    // With a unit the value is clamped when read.
    EXPECT_EQ(box.valueFromText(QStringLiteral("500 in")), 30000.0);
}

TEST_F(UnitSpinBoxTest, TrimmedZerosAndAnglesThatNeverSwitch) {
    UnitProbe box(SpinUnit::Pixels, &window_);
    box.setRange(0, 30000);
    box.setDecimals(2);
    box.set_trim_trailing_zeros(true);
    EXPECT_EQ(box.textFromValue(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(box.textFromValue(3), QStringLiteral("3"));
    // There is no decimal separator here, so the zeros belong to the whole number and must stay.
    EXPECT_EQ(trim_trailing_decimal_zeros(QStringLiteral("1200"), QLocale::c()), QStringLiteral("1200"));
    // The separator comes from the locale passed in: a comma in German.
    EXPECT_EQ(trim_trailing_decimal_zeros(QStringLiteral("1,50"), QLocale(QLocale::German)), QStringLiteral("1,5"));
    TrimmedDoubleSpinBox trimmed(&window_);
    trimmed.setDecimals(3);
    trimmed.setValue(2.5);
    EXPECT_EQ(trimmed.text(), QStringLiteral("2.5"));

    UnitSpinBox angle(SpinUnit::Degrees, &window_);
    // An angle has no conversion to lengths, so neither setting nor picking a unit moves it off
    // degrees, even when marked switchable.
    angle.set_display_unit_switchable(true);
    angle.set_display_unit(SpinUnit::Pixels);
    angle.pick_display_unit(SpinUnit::Inches);
    EXPECT_EQ(angle.display_unit(), SpinUnit::Degrees);
    EXPECT_EQ(angle.suffix(), QString::fromUtf8("\u00b0"));
}

TEST_F(UnitSpinBoxTest, IntegerFieldsTakeTypedUnits) {
    IntProbe box(SpinUnit::Pixels, &window_);
    box.setRange(0, 10000);
    EXPECT_EQ(validity(box, QStringLiteral("1.5 in")), QValidator::Acceptable);
    EXPECT_EQ(box.valueFromText(QStringLiteral("1.5 in")), 450);
    // A bare fraction is no whole pixel count, so it stays unfinished. "12 milli" is the start of
    // a unit name and must stay typable, while degrees can never fit a pixel field.
    EXPECT_EQ(validity(box, QStringLiteral("12.5")), QValidator::Intermediate);
    EXPECT_EQ(validity(box, QStringLiteral("12 milli")), QValidator::Intermediate);
    EXPECT_EQ(validity(box, QStringLiteral("3 deg")), QValidator::Invalid);
    // One centimetre is 118.11 pixels at 300 per inch, rounded to 118.
    EXPECT_EQ(box.valueFromText(QStringLiteral("1 cm")), 118);
    box.set_context_provider([] { return UnitConversionContext{72, 0}; });
    EXPECT_EQ(box.valueFromText(QStringLiteral("1 in")), 72);
    window_.show();
    type(box, QStringLiteral("2 in"));
    EXPECT_EQ(box.value(), 144);
}

TEST_F(UnitSpinBoxTest, DocumentFieldsShareTheDocumentsUnits) {
    DocumentFieldUnits units;
    units.unit = MeasurementUnit::Millimeters;
    // Unusable document values are replaced: a resolution of zero becomes 300, and an infinite
    // height becomes a reference of 0, which stands for none.
    units.ppi = 0;
    units.width = 2000;
    units.height = std::numeric_limits<double>::infinity();
    const UnitConversionContext horizontal = document_field_context(units, true);
    const UnitConversionContext vertical = document_field_context(units, false);
    EXPECT_EQ(horizontal.ppi, 300.0);
    EXPECT_EQ(horizontal.reference_pixels, 2000.0);
    EXPECT_EQ(vertical.reference_pixels, 0.0);

    std::vector<MeasurementUnit> picked;
    units.unit_picked = [&](MeasurementUnit unit) { picked.push_back(unit); };
    UnitSpinBox width(SpinUnit::Pixels, &window_);
    UnitSpinBox height(SpinUnit::Pixels, &window_);
    width.setRange(0, 30000);
    height.setRange(0, 30000);
    apply_document_field_units(&width, units, true);
    apply_document_field_units(&height, units, false);
    apply_document_field_units(nullptr, units, true);
    EXPECT_TRUE(width.display_unit_switchable());
    EXPECT_EQ(width.display_unit(), SpinUnit::Millimeters);
    EXPECT_EQ(width.conversion_context().reference_pixels, 2000.0);
    // Linked fields follow each other's menu picks. Null entries in the list are skipped.
    link_field_unit_picks({&width, nullptr, &height});
    window_.show();
    open_unit_menu(width, QStringLiteral("Percent"));
    EXPECT_EQ(width.display_unit(), SpinUnit::Percent);
    EXPECT_EQ(height.display_unit(), SpinUnit::Percent);
    // One pick is reported once, although two fields changed: the linked field follows without
    // reporting a pick of its own.
    EXPECT_EQ(picked, std::vector<MeasurementUnit>{MeasurementUnit::Percent});
    // A typed unit switches only its own field.
    width.show();
    type(width, QStringLiteral("10 mm"));
    EXPECT_EQ(width.display_unit(), SpinUnit::Millimeters);
    EXPECT_EQ(height.display_unit(), SpinUnit::Percent);
    // A value outside the known units falls back to pixels.
    set_field_display_unit(&height, static_cast<MeasurementUnit>(42));
    EXPECT_EQ(height.display_unit(), SpinUnit::Pixels);
}

}  // namespace
}  // namespace velmor::ui
