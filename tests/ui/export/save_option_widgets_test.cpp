// The shared export controls: timing conversions both ways, the play count,
// the transparency choice with its forced fill and colour swatch, the PDF
// quality combo, the metadata choices and the quality presets button.

#include "ui/export/save_option_widgets.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <vector>

#include "support/window_harness.h"
#include "ui/dialogs/color_picker.h"

namespace velmor::ui {
namespace {

// Builds each group of controls on a plain parent widget or dialog, then drives it in two ways:
// through the setter functions, as the program would, and through clicks and triggers, as a person
// would. The results are read both from the widgets and from the matching getter functions,
// because the two can differ on purpose, as when a forced fill is shown while the saved choice is
// something else. The transparency tests share a fixture that counts change callbacks, which
// separates real changes of choice from updates that must stay silent.
TEST(SaveOptionWidgets, GifTimingShowsWholeHundredthsRoundedHalfUpAndCapped) {
    QWidget parent;
    const struct {
        int delay_ms;
        // Expected seconds after rounding to hundredths: 104 ms is 10.4 hundredths and shows 0.10,
        // 105 ms is 10.5 and shows 0.11. Negative delays end at zero. 800000 ms would be 80000
        // hundredths, above the 65535 that a GIF's 16-bit delay field can hold, so it stops at
        // 655.35. The largest int guards against overflow when the rounding term is added.
        double shown;
    } cases[] = {{104, 0.10}, {105, 0.11}, {-10, 0.00}, {-14, 0.00}, {-15, 0.00}, {800000, 655.35}, {0, 0.0},
                   {std::numeric_limits<int>::max(), 655.35}};
    for (const auto& c : cases) {
        const AnimationTimingControls controls =
            create_animation_timing_controls(&parent, AnimationTimingKind::gif, QStringLiteral("gif"), c.delay_ms, 3,
                                             false);
        EXPECT_DOUBLE_EQ(controls.delay_spin->value(), c.shown) << c.delay_ms;
        // A GIF block leaves both play-count pointers null, so code that uses them directly has to
        // test them first.
        EXPECT_EQ(controls.forever_check, nullptr);
        EXPECT_EQ(controls.play_count_spin, nullptr);
    }
    const AnimationTimingControls controls =
        create_animation_timing_controls(&parent, AnimationTimingKind::gif, QStringLiteral("gif"), 100, 0, false);
    controls.delay_spin->setValue(0.12);
    EXPECT_EQ(animation_timing_delay_ms(controls), 120);
    // The round trip loses the odd milliseconds: 1234 ms is 123.4 hundredths, shown as 1.23 and
    // read back as 1230.
    set_animation_timing_delay_ms(controls, 1234);
    EXPECT_DOUBLE_EQ(controls.delay_spin->value(), 1.23);
    EXPECT_EQ(animation_timing_delay_ms(controls), 1230);
    EXPECT_EQ(controls.delay_spin->singleStep(), 0.05);
}

// The three other kinds share one range and precision, so a delay survives the trip through the
// spin box's double unchanged. The limit is 2^24 - 1 = 16777215 ms, shown as 16777.215 s, and it
// must come back without losing its last millisecond.
TEST(SaveOptionWidgets, MillisecondTimingKeepsThreeDecimalsUpToTheLargestDelay) {
    QWidget parent;
    for (const AnimationTimingKind kind :
         {AnimationTimingKind::webp, AnimationTimingKind::jxl, AnimationTimingKind::png}) {
        const AnimationTimingControls controls =
            create_animation_timing_controls(&parent, kind, QStringLiteral("anim"), 1234, 2, true);
        EXPECT_DOUBLE_EQ(controls.delay_spin->value(), 1.234);
        EXPECT_EQ(animation_timing_delay_ms(controls), 1234);
        EXPECT_DOUBLE_EQ(controls.delay_spin->maximum(), 16777.215);
        set_animation_timing_delay_ms(controls, 16777215);
        EXPECT_EQ(animation_timing_delay_ms(controls), 16777215);
        // Reflects the last argument of the create call.
        EXPECT_TRUE(controls.keep_earlier_frames_check->isChecked());
        ASSERT_NE(controls.forever_check, nullptr);
        // A default QMargins is zero on all sides, so the form adds no indent of its own inside
        // the caller's layout.
        EXPECT_EQ(controls.form->contentsMargins(), QMargins());
    }
}

TEST(SaveOptionWidgets, ThePlayCountFollowsForeverAndAGifBlockHasNone) {
    QWidget parent;
    const AnimationTimingControls controls =
        create_animation_timing_controls(&parent, AnimationTimingKind::webp, QStringLiteral("webp"), 100, 5, false);
    EXPECT_FALSE(controls.forever_check->isChecked());
    EXPECT_EQ(controls.play_count_spin->value(), 5);
    EXPECT_EQ(animation_timing_loop_count(controls), 5);

    // Zero stands for endless play. The spin box cannot show that, so it drops from 5 to 1 and is
    // disabled, and the getter must go by the check box: it returns 0 although the spin box reads
    // 1.
    set_animation_timing_loop_count(controls, 0);
    EXPECT_TRUE(controls.forever_check->isChecked());
    EXPECT_EQ(controls.play_count_spin->value(), 1);
    EXPECT_FALSE(controls.play_count_spin->isEnabled());
    EXPECT_EQ(animation_timing_loop_count(controls), 0);

    // One is the smallest finite count. The spin box already shows 1, so the check box and the
    // enabled state are what has to change here.
    set_animation_timing_loop_count(controls, 1);
    EXPECT_FALSE(controls.forever_check->isChecked());
    EXPECT_EQ(controls.play_count_spin->value(), 1);
    EXPECT_TRUE(controls.play_count_spin->isEnabled());
    EXPECT_EQ(animation_timing_loop_count(controls), 1);

    // The person's own toggle moves the spin box too.
    controls.forever_check->click();
    EXPECT_FALSE(controls.play_count_spin->isEnabled());
    EXPECT_EQ(animation_timing_loop_count(controls), 0);
    controls.forever_check->click();
    EXPECT_TRUE(controls.play_count_spin->isEnabled());

    const AnimationTimingControls gif =
        create_animation_timing_controls(&parent, AnimationTimingKind::gif, QStringLiteral("gif"), 100, 5, false);
    // With no play-count widgets the setter has to cope with null pointers, and the getter reports
    // 0 whatever was asked for.
    set_animation_timing_loop_count(gif, 7);
    EXPECT_EQ(animation_timing_loop_count(gif), 0);
}

TEST(SaveOptionWidgets, TheTimingBlockNamesItsControlsAndLeavesTheExplanationToTheCaller) {
    QWidget parent;
    const AnimationTimingControls controls =
        create_animation_timing_controls(&parent, AnimationTimingKind::png, QStringLiteral("png"), 100, 0, false);
    // Object names are the given prefix plus a fixed ending. Lookups by name depend on them, so
    // changing an ending breaks such callers.
    EXPECT_EQ(parent.findChild<QDoubleSpinBox*>(QStringLiteral("pngFrameDelaySpin")), controls.delay_spin);
    EXPECT_EQ(parent.findChild<QCheckBox*>(QStringLiteral("pngForeverCheck")), controls.forever_check);
    EXPECT_EQ(parent.findChild<QSpinBox*>(QStringLiteral("pngPlayCountSpin")), controls.play_count_spin);
    EXPECT_EQ(parent.findChild<QCheckBox*>(QStringLiteral("pngKeepEarlierFramesCheck")),
              controls.keep_earlier_frames_check);
    EXPECT_EQ(controls.explanation_label->objectName(), QStringLiteral("pngAnimationExplanationLabel"));
    // The label belongs to the parent widget, yet an index of -1 shows it is in no row of the
    // form. The caller has to place it in a layout.
    EXPECT_EQ(controls.explanation_label->parentWidget(), &parent);
    EXPECT_EQ(controls.form->indexOf(controls.explanation_label), -1);
    EXPECT_TRUE(controls.explanation_label->wordWrap());
    EXPECT_TRUE(controls.explanation_label->text().endsWith(QStringLiteral("Play count includes the first play.")));
    EXPECT_EQ(controls.delay_spin->suffix(), QStringLiteral(" s"));
    EXPECT_EQ(controls.keep_earlier_frames_check->text(), animation_keep_earlier_frames_label());
}

// Keeps the window, dialog, layout and callback counter that the choice widgets are built on, one
// fresh set per test.
class TransparencyChoice : public ::testing::Test {
protected:
    // Hands the arguments on with a callback that counts changes. The callback captures the
    // fixture, so the widgets must not outlive it; they do not, as they live in its dialog.
    TransparencyChoiceWidgets build(QColor color, bool fill, bool forced, bool side_by_side = false) {
        return add_transparency_choice(&layout_, &dialog_, dialog_, QStringLiteral("export"), color, fill, forced,
                                       [this] { ++changes_; }, side_by_side);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the layout
    // goes before its dialog and the dialog before the window that is its parent. The other way
    // round, the parent would delete a child that was not allocated on the heap.
    test::WindowHarness harness_;
    QDialog dialog_{&harness_.window()};
    QVBoxLayout layout_{&dialog_};
    int changes_ = 0;
};

TEST_F(TransparencyChoice, AnInvalidColourShowsWhiteAndTheSwatchFollowsTheFillRadio) {
    const TransparencyChoiceWidgets widgets = build(QColor(), false, false);
    EXPECT_EQ(transparency_choice_color(widgets), QColor(Qt::white));
    // The colour is also kept as a dynamic property on the swatch, apart from the style sheet that
    // paints it, and the two must agree.
    EXPECT_EQ(widgets.color_swatch->property("velmor.exportBackgroundColor").value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(widgets.color_swatch->styleSheet().contains(QStringLiteral("rgb(255, 255, 255)")));
    EXPECT_TRUE(widgets.keep_radio->isChecked());
    EXPECT_FALSE(widgets.color_swatch->isEnabled());
    EXPECT_EQ(widgets.color_swatch->size(), QSize(49, 24));

    // One click switches both radios, one on and one off, but must count as a single change.
    widgets.fill_radio->click();
    EXPECT_TRUE(widgets.color_swatch->isEnabled());
    EXPECT_TRUE(transparency_choice_fills(widgets));
    EXPECT_EQ(changes_, 1);

    set_transparency_choice_fills(widgets, false);
    EXPECT_TRUE(widgets.keep_radio->isChecked());
    set_transparency_choice_color(widgets, QColor(10, 20, 30));
    EXPECT_EQ(transparency_choice_color(widgets), QColor(10, 20, 30));
    EXPECT_TRUE(widgets.color_swatch->styleSheet().contains(QStringLiteral("rgb(10, 20, 30)")));
}

TEST_F(TransparencyChoice, AForcedFillShowsTheLabelInsteadOfTheRadios) {
    dialog_.show();
    // Asks for no fill and a forced fill together; the forced one wins, as the checked fill radio
    // shows.
    const TransparencyChoiceWidgets widgets = build(Qt::red, false, true, true);
    EXPECT_TRUE(widgets.fill_radio->isChecked());
    // isHidden reads the widget's own state, so the result does not depend on whether its parents
    // are on screen.
    EXPECT_TRUE(widgets.keep_radio->isHidden());
    EXPECT_TRUE(widgets.fill_radio->isHidden());
    EXPECT_FALSE(widgets.background_label->isHidden());
    EXPECT_TRUE(widgets.color_swatch->isEnabled());
    // Side by side, the two share one row of the layout.
    EXPECT_EQ(widgets.keep_radio->parentWidget(), widgets.fill_row->parentWidget());
    EXPECT_NE(widgets.keep_radio->parentWidget(), &dialog_);

    set_transparency_choice_forced_fill(widgets, false);
    EXPECT_FALSE(widgets.keep_radio->isHidden());
    EXPECT_FALSE(widgets.fill_radio->isHidden());
    EXPECT_TRUE(widgets.background_label->isHidden());
}

TEST_F(TransparencyChoice, KeepingTheRadiosWhileForcedGivesThePersonsChoiceBack) {
    TransparencyChoiceWidgets widgets = build(Qt::red, true, false);
    // Has to be set before the fill is forced. It selects the other way of showing a forced fill:
    // the radios stay visible but disabled, and the label stays hidden.
    widgets.keep_radios_when_forced = true;
    widgets.keep_radio->click();
    // Taken after the click above, so that click is not counted against the forced switch.
    const int before = changes_;

    set_transparency_choice_forced_fill(widgets, true);
    EXPECT_TRUE(widgets.fill_radio->isChecked());
    EXPECT_FALSE(widgets.keep_radio->isEnabled());
    EXPECT_FALSE(widgets.keep_radio->isHidden());
    EXPECT_TRUE(widgets.background_label->isHidden());
    EXPECT_TRUE(widgets.color_swatch->isEnabled());
    // The fill radio is checked, but the getter reports the saved choice, which is still to keep
    // transparency. Code that needs the effective fill while forced cannot rely on this getter
    // alone.
    EXPECT_FALSE(transparency_choice_fills(widgets));
    // Setting the choice while forced changes only the saved one.
    set_transparency_choice_fills(widgets, true);
    EXPECT_TRUE(transparency_choice_fills(widgets));
    // Puts the saved choice back to keeping, so that releasing the force has to move the radios
    // away from fill.
    set_transparency_choice_fills(widgets, false);

    set_transparency_choice_forced_fill(widgets, false);
    EXPECT_TRUE(widgets.keep_radio->isChecked());
    EXPECT_TRUE(widgets.keep_radio->isEnabled());
    EXPECT_FALSE(transparency_choice_fills(widgets));
    // The radios' signals were blocked while they were switched.
    EXPECT_EQ(changes_, before);
}

TEST_F(TransparencyChoice, TheColourDialogPreviewsAndCancelRestoresWithoutAChange) {
    dialog_.show();
    const TransparencyChoiceWidgets widgets = build(QColor(1, 2, 3), true, false);
    const int before = changes_;
    // Each step starts from the colour the one before left. Cancelling restores (1, 2, 3) and
    // reports nothing, accepting that same colour reports nothing either, and accepting a
    // different one reports exactly one change.
    const struct {
        QColor pick;
        bool accept;
        QColor after;
        int changes;
    } steps[] = {
        {QColor(200, 100, 50), false, QColor(1, 2, 3), 0},
        {QColor(1, 2, 3), true, QColor(1, 2, 3), 0},
        {QColor(200, 100, 50), true, QColor(200, 100, 50), 1},
    };
    for (const auto& step : steps) {
        test::DialogAnswerer answers;
        QColor previewed;
        // The answer must be registered before the swatch is clicked, because it runs while the
        // dialog is open. It captures locals by reference, which is sound as the click comes later
        // in the same pass of the loop.
        answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& color_dialog) {
            EXPECT_EQ(color_dialog.windowTitle(), QStringLiteral("Export Background Color"));
            color_dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))
                ->setCurrentColor(step.pick);
            // Read before any button is pressed, so it shows that the picked colour already
            // reaches the swatch as a preview, even in the step that is then cancelled.
            previewed = transparency_choice_color(widgets);
            color_dialog.findChild<QDialogButtonBox*>()
                ->button(step.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        const int changes_before = changes_;
        widgets.color_swatch->click();
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(previewed, step.pick);
        EXPECT_EQ(transparency_choice_color(widgets), step.after);
        // Had previews been counted as changes, the cancelled step would show one here instead of
        // 0.
        EXPECT_EQ(changes_ - changes_before, step.changes);
    }
    EXPECT_EQ(changes_ - before, 1);
}

TEST(SaveOptionWidgets, ThePdfQualityComboFallsBackToHigh) {
    QComboBox combo;
    // Filling the combo must clear it first. With this item left in, the count would be 5 on the
    // first pass and grow on each later one, instead of staying at 4.
    combo.addItem(QStringLiteral("stale"));
    const struct {
        QString id;
        QString selected;
    } cases[] = {{QStringLiteral("low"), QStringLiteral("low")},
                 {QStringLiteral("lossless"), QStringLiteral("lossless")},
                 {QStringLiteral("nonsense"), QStringLiteral("high")},
                 {QString(), QStringLiteral("high")}};
    for (const auto& c : cases) {
        populate_pdf_image_quality_combo(combo, c.id);
        ASSERT_EQ(combo.count(), 4);
        EXPECT_EQ(combo.currentData().toString(), c.selected) << c.id.toStdString();
    }
    EXPECT_EQ(combo.itemText(3), QStringLiteral("Low quality JPEG (smallest file)"));
    EXPECT_FALSE(combo.toolTip().isEmpty());
}

TEST(SaveOptionWidgets, TheMetadataChoicesCarryThePolicyTokensAndExplainThemselves) {
    QComboBox combo;
    add_export_metadata_choices(combo);
    ASSERT_EQ(combo.count(), 4);
    // The item data holds these tokens, while the texts below are what people see. Code should
    // read the data, so that wording can change without touching the stored policy.
    const QStringList tokens = {QStringLiteral("none"), QStringLiteral("basic"), QStringLiteral("copyright"),
                                QStringLiteral("all")};
    const QStringList texts = {QStringLiteral("None"), QStringLiteral("Basic"),
                               QStringLiteral("Copyright and Contact Info"), QStringLiteral("All")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combo.itemData(i).toString(), tokens[i]);
        EXPECT_EQ(combo.itemText(i), texts[i]);
        EXPECT_FALSE(combo.itemData(i, Qt::ToolTipRole).toString().isEmpty());
    }
    EXPECT_EQ(combo.itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("Everything in File Info."));
}

TEST(SaveOptionWidgets, TheQualityPresetsButtonSitsBesideTheSpinBoxInItsRow) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* first = new QLabel(QStringLiteral("first"), &parent);
    auto* spin = new QSpinBox(&parent);
    spin->setRange(0, 100);
    layout->addWidget(first);
    layout->addWidget(spin);
    // The spin box must already be in its layout, since the call looks up its place there and puts
    // a new row in that spot. The name given is a prefix, extended with "Button" and "Menu".
    QWidget* button = add_quality_presets_button(spin, QStringLiteral("qualityPresets"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("qualityPresetsButton"));
    // The spin box is no longer a direct item of the column; it now sits one level down, in the
    // nested row.
    EXPECT_EQ(layout->indexOf(spin), -1);
    // Index 1 was the spin box's own place, so the label above keeps its position. If the item
    // held a widget instead of a layout, the cast would give null and the next check would stop
    // the test.
    auto* pair = qobject_cast<QHBoxLayout*>(layout->itemAt(1)->layout());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->itemAt(0)->widget(), spin);
    EXPECT_EQ(pair->itemAt(1)->widget(), button);
    EXPECT_EQ(pair->spacing(), 1);

    auto* menu = parent.findChild<QMenu*>(QStringLiteral("qualityPresetsMenu"));
    ASSERT_NE(menu, nullptr);
    std::vector<QString> names;
    for (QAction* action : menu->actions()) {
        names.push_back(action->text());
    }
    const std::vector<QString> expected = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"),
                                           QStringLiteral("Very High"), QStringLiteral("Maximum")};
    // Stops the test on a mismatch, which also makes the index used below valid.
    ASSERT_EQ(names, expected);
    // Triggering the action runs it without opening the menu. Index 3 is "Very High", which sets
    // 85 within the spin box's range of 0 to 100.
    menu->actions()[3]->trigger();
    EXPECT_EQ(spin->value(), 85);
}

// With no box layout to rearrange, the button is still created as a child of the spin box's parent
// and no layout is added. Placing it is then up to the caller.
TEST(SaveOptionWidgets, TheQualityPresetsButtonLeavesALayoutThatIsNoBoxAlone) {
    QWidget parent;
    auto* spin = new QSpinBox(&parent);
    QWidget* button = add_quality_presets_button(spin, QStringLiteral("q"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(parent.layout(), nullptr);
    EXPECT_EQ(button->parentWidget(), &parent);
}

TEST(SaveOptionWidgets, StepButtonsGiveTheSpinBoxArrowsAndRoomForThem) {
    QWidget parent;
    auto* spin = new QDoubleSpinBox(&parent);
    // Starts from the opposite setting, so the check below cannot pass on the default arrows.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    show_dialog_spin_step_buttons(spin);
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    // The padding keeps the number clear of the arrows, which take up the right edge of the field.
    EXPECT_TRUE(spin->styleSheet().contains(QStringLiteral("padding-right: 30px;")));
}

}  // namespace
}  // namespace velmor::ui
