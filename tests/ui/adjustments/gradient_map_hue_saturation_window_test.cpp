/*
 * Checks the Gradient Map and Hue/Saturation dialogs from the menu command to the finished layer.
 * The window starts with one pixel layer; opening a dialog adds a preview layer above it, Cancel
 * takes that layer away again, and OK leaves it in place with one new undo step. Control changes
 * reach the preview layer with some delay, so the queued replies wait for the document to catch up
 * before they read it. Two tests go without the menu: one calls the Gradient Map request function
 * directly, the other checks the Hue/Saturation conversions with no window at all.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QSpinBox>
#include <QStatusBar>

#include "adjustment_dialog_support.h"
#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "ui/adjustments/gradient_map_dialog.h"
#include "ui/adjustments/hue_saturation_dialog.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::child;
using test::TwoToneAdjustmentWindow;

using GradientMapWindow = TwoToneAdjustmentWindow;
using HueSaturationWindow = TwoToneAdjustmentWindow;

// Reads the last layer, which is the preview or finished adjustment once the document has two
// layers. With one layer it would look at the pixel layer instead, so callers make sure of the
// count before they use the result.
std::optional<AdjustmentSettings> top_settings(const MainWindow& window) {
    return adjustment_settings_from_layer(window.document().layers().back());
}

TEST_F(GradientMapWindow, TheLayerMenuPreviewsTrimmedControlsAndOkAddsOneStep) {
    // Taken before the dialog opens, so the final steps + 1 covers the preview as well: adding and
    // updating the preview layer must not leave steps of their own.
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorGradientMapDialog"), [&](QWidget& dialog) {
        // The preview layer may not exist yet when the reply starts, and the next line
        // dereferences its settings, so the count has to reach 2 first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        EXPECT_EQ(top_settings(window)->kind, AdjustmentKind::gradient_map);
        // isHidden() tells whether the control itself was hidden, whatever the state of its
        // parents, so these checks are about the dialog's choice of controls and not about what is
        // on screen.
        EXPECT_FALSE(child<QComboBox*>(dialog, "gradientMapInterpolationCombo").isHidden());
        EXPECT_FALSE(child<QCheckBox*>(dialog, "gradientMapReverseCheck").isHidden());
        EXPECT_TRUE(child<QCheckBox*>(dialog, "gradientMapAlignCheck").isHidden());
        child<QCheckBox*>(dialog, "gradientMapReverseCheck").setChecked(true);
        // Proves that the checkbox drives the preview layer, not just the result that is returned
        // on OK.
        ASSERT_TRUE(QTest::qWaitFor([&] { return top_settings(window)->gradient_map.gradient.reverse; }, 2000));
        test::press_ok(dialog);
    });
    test::open_new_adjustment_from_menu(window, "layerNewGradientMapAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.document().layers().size(), 2U);
    EXPECT_EQ(window.document().layers().back().name(), "Gradient Map");
    const GradientMapAdjustment map = top_settings(window)->gradient_map;
    EXPECT_TRUE(map.gradient.reverse);
    EXPECT_EQ(map.gradient.definition.form, GradientForm::solid);
    // Reversed black-to-white: the lighter half (180) becomes darker, as the engine maps it.
    const RgbColor mapped = apply_adjustment_to_color(RgbColor{180, 180, 180}, *top_settings(window));
    // A plain reversed ramp would turn 180 into about 255 - 180 = 75. The bound of 128 leaves room
    // for the interpolation method, and the next check then compares the exact value: the
    // composited pixel at (30, 5) must equal what the engine gives for the same color.
    EXPECT_LT(mapped.r, 128);
    EXPECT_EQ(test::flattened_red(window.document(), 30, 5), mapped.r);
    ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Gradient Map adjustment layer"));
}

TEST_F(GradientMapWindow, CancelLeavesTheDocumentAndSaysSo) {
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorGradientMapDialog"), [&](QWidget& dialog) {
        // Cancel is pressed only after the preview layer exists, so the layer count of 1 below
        // shows that it was removed and not that it was never added.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().layers().size() == 2; }, 5000));
        test::press_cancel(dialog);
    });
    test::open_new_adjustment_from_menu(window, "layerNewGradientMapAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.session().history.undo_states.size(), steps);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Gradient Map"));
}

TEST_F(GradientMapWindow, AnUneditedNoiseGradientStaysNoiseAndOtherFieldsAreKept) {
    GradientMapAdjustment initial;
    // Noise form, seed 77 and an angle of 33 mark this gradient, so a result rebuilt from a plain
    // black-to-white ramp would not compare equal.
    initial.gradient.definition.form = GradientForm::noise;
    initial.gradient.definition.noise.seed = 77;
    initial.gradient.angle_degrees = 33.0f;
    std::optional<GradientMapAdjustment> result;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorGradientMapDialog"), [&](QWidget& dialog) { test::press_ok(dialog); });
    // The call returns after the queued reply has closed the dialog, so the reply must be
    // registered before it. An empty result would mean that the dialog was not accepted.
    result = request_gradient_map_settings(&window, {}, initial, &window.gradient_library(), RgbColor{0, 0, 0},
                                           RgbColor{255, 255, 255});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->gradient, initial.gradient);

    // Once edited, the map is written back as a solid gradient; geometry is kept.
    answers.expect(QStringLiteral("velmorGradientMapDialog"), [&](QWidget& dialog) {
        // Changing the interpolation is enough to count as an edit, although no color stop is
        // touched. The checks below ask only that the method is no longer classic, so they do not
        // depend on which entry sits at index 2.
        child<QComboBox*>(dialog, "gradientMapInterpolationCombo").setCurrentIndex(2);
        test::press_ok(dialog);
    });
    // Starts again from the same noise gradient, so the change to solid comes from the edit alone.
    result = request_gradient_map_settings(&window, {}, initial, &window.gradient_library(), RgbColor{0, 0, 0},
                                           RgbColor{255, 255, 255});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->gradient.definition.form, GradientForm::solid);
    EXPECT_EQ(result->gradient.angle_degrees, 33.0f);
    EXPECT_NE(result->gradient.interpolation, GradientInterpolationMethod::classic);
}

// The colorize hue is an angle and wraps into 0 to 359, while the other values are amounts and
// stop at their limits. For example, 725 - 720 = 5 and -725 + 1080 = 355. A bare % would give -5
// for -725 in C++, which is why the table has negative inputs.
TEST(HueSaturationSettings, ConversionClampsAndWrapsTheColorizeHue) {
    const struct {
        std::int32_t in;
        std::int32_t out;
    } hues[] = {{-5, 355}, {0, 0}, {359, 359}, {360, 0}, {725, 5}, {-360, 0}, {-725, 355}};
    for (const auto& c : hues) {
        // Each input goes through both directions, settings to adjustment and back, since either
        // side may be handed a value out of range.
        HueSaturationSettings s;
        s.colorize_hue = c.in;
        EXPECT_EQ(to_hue_saturation_adjustment(s).colorize_hue, c.out) << c.in;
        HueSaturationAdjustment a;
        a.colorize_hue = c.in;
        EXPECT_EQ(to_hue_saturation_settings(a).colorize_hue, c.out) << c.in;
    }
    HueSaturationAdjustment wide;
    // Unlike the colorize hue, the shift is clamped: 400 becomes 180 and not 40.
    wide.hue_shift = 400;
    wide.saturation_delta = -300;
    wide.colorize_saturation = 150;
    const HueSaturationSettings back = to_hue_saturation_settings(wide);
    EXPECT_EQ(back.hue_shift, 180);
    EXPECT_EQ(back.saturation_delta, -100);
    EXPECT_EQ(back.colorize_saturation, 100);
    EXPECT_EQ(back.edit_range, 0);
    // With the wheel centered on 60, the middle one of the 13 stops (index 6) shows hue 60, and
    // the first lies half a turn earlier: 60 - 180 = -120, which is hue 240.
    const auto stops = hue_wheel_stops(60.0);
    ASSERT_EQ(stops.size(), 13);
    EXPECT_EQ(stops[6].second.hsvHue(), 60);
    EXPECT_EQ(stops[0].second.hsvHue(), 240);
}

TEST_F(HueSaturationWindow, RangesKeepTheirValuesColorizeSwitchesRowsAndOkAddsTheLayer) {
    const std::size_t steps = window.session().history.undo_states.size();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorHueSaturationDialog"), [&](QWidget& dialog) {
        auto& range = child<QComboBox*>(dialog, "hueSaturationRangeCombo");
        auto& hue = child<QSpinBox*>(dialog, "hueSaturationHueSpin");
        auto& saturation = child<QSpinBox*>(dialog, "hueSaturationSaturationSpin");
        auto& lightness = child<QSpinBox*>(dialog, "hueSaturationLightnessSpin");
        auto& colorize = child<QCheckBox*>(dialog, "hueSaturationColorizeCheck");
        EXPECT_EQ(range.currentIndex(), 0);
        EXPECT_EQ(hue.minimum(), -180);
        // Set while Master is selected. The same spin boxes serve the ranges and colorize in turn,
        // so the dialog has to store the shown values on a switch and load those of the new
        // choice.
        lightness.setValue(-40);
        range.setCurrentIndex(1);  // Reds
        EXPECT_EQ(lightness.value(), 0);
        hue.setValue(30);
        // The asterisk marks a range with changed values. Master has it from the lightness of -40
        // and Reds from the hue of 30, whichever of them is shown.
        EXPECT_EQ(range.itemText(0), QStringLiteral("Master*"));
        EXPECT_EQ(range.itemText(1), QStringLiteral("Reds*"));
        range.setCurrentIndex(0);
        EXPECT_EQ(lightness.value(), -40);
        range.setCurrentIndex(1);
        EXPECT_EQ(hue.value(), 30);
        // Colorize has values of its own: the boxes now show its saturation of 25, the hue limit
        // becomes 360, and the range list is disabled because ranges do not apply.
        colorize.setChecked(true);
        EXPECT_FALSE(range.isEnabled());
        EXPECT_EQ(hue.maximum(), 360);
        EXPECT_EQ(saturation.value(), 25);
        hue.setValue(200);
        // Reset sets the shown colorize values back to 0, 25, 0.
        saturation.setValue(70);
        // Reset with colorize on must leave the range values alone. The checks after OK show this:
        // Master lightness is still -40 and the Reds hue still 30.
        QTest::mouseClick(&child<QPushButton*>(dialog, "hueSaturationResetButton"), Qt::LeftButton);
        EXPECT_EQ(hue.value(), 0);
        EXPECT_EQ(saturation.value(), 25);
        hue.setValue(200);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The count is tested first, because before the preview layer exists the last
                // layer is the pixel layer.
                const auto s = window.document().layers().size() == 2 ? top_settings(window) : std::nullopt;
                return s && s->hue_saturation.colorize && s->hue_saturation.colorize_hue == 200;
            },
            3000));
        test::press_ok(dialog);
    });
    test::open_new_adjustment_from_menu(window, "layerNewHueSaturationAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.document().layers().size(), 2U);
    EXPECT_EQ(window.document().layers().back().name(), "Hue/Saturation");
    const HueSaturationAdjustment h = top_settings(window)->hue_saturation;
    EXPECT_TRUE(h.colorize);
    EXPECT_EQ(h.colorize_hue, 200);
    EXPECT_EQ(h.lightness_delta, -40);
    // Master is not among the bands, so Reds is index 1 in the range list but bands[0] here.
    EXPECT_EQ(h.bands[0].hue_shift, 30);
    ASSERT_EQ(window.session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Hue/Saturation adjustment layer"));
}

TEST_F(HueSaturationWindow, APresetLoadsItsValuesAndCancelSaysSo) {
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorHueSaturationDialog"), [&](QWidget& dialog) {
        auto& combo = child<QComboBox*>(dialog, "hueSaturationPresetCombo");
        const int sepia = combo.findData(QStringLiteral("hue_saturation.sepia_wash"));
        // Index 0 is the Custom entry and findData returns -1 for an unknown id, so only a result
        // above 0 is a real preset.
        ASSERT_GT(sepia, 0);
        combo.setCurrentIndex(sepia);
        // setCurrentIndex does not emit activated(), which Qt keeps for a choice made by the user,
        // so the test emits it to have the preset loaded.
        emit combo.activated(sepia);
        EXPECT_TRUE(child<QCheckBox*>(dialog, "hueSaturationColorizeCheck").isChecked());
        EXPECT_EQ(child<QSpinBox*>(dialog, "hueSaturationHueSpin").value(), 32);
        EXPECT_EQ(child<QSpinBox*>(dialog, "hueSaturationSaturationSpin").value(), 28);
        // One step away from the preset's 28 is enough to make the values no longer match it.
        child<QSpinBox*>(dialog, "hueSaturationSaturationSpin").setValue(29);
        EXPECT_EQ(combo.currentIndex(), 0) << "an edit away from the preset shows Custom";
        test::press_cancel(dialog);
    });
    test::open_new_adjustment_from_menu(window, "layerNewHueSaturationAdjustmentAction");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Cancelled Hue/Saturation"));
}

}  // namespace
}  // namespace velmor::ui
