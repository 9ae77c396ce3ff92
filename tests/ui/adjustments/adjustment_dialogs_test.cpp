/*
 * Opens each modal adjustment dialog through its request function, acts on its real widgets by
 * object name, and checks what the user sees, which previews are sent and which record comes back.
 * A request call blocks in the dialog's own event loop, so the test's actions are registered first
 * and run from the answerer's timer while that call is waiting. Previews go into a log that both
 * the test and its actions read, and the optional result is empty after Cancel. Tests that open a
 * second dialog from the first register the answers in the order the dialogs appear.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "adjustment_dialog_support.h"
#include "core/adjust/color_lookup_registry.h"
#include "core/adjust/photo_filter.h"
#include "support/file_dialog_answers.h"
#include "ui/dialogs/color_dialog.h"

namespace velmor::ui {
namespace {

using test::child;
using test::PreviewLog;

// Joins a request function to the log and the actions. `open` receives a null parent and the log's
// callback and returns only when the dialog closes, so `drive` has to end by pressing OK or
// Cancel. The callback keeps a pointer to `log`, which therefore has to outlive the dialog. `T` is
// named at each call, while `Open` is deduced from the lambda.
template <typename T, typename Open>
std::optional<T> drive_dialog(const char* name, PreviewLog<T>& log, Open open,
                              const std::function<void(QWidget&)>& drive) {
    return test::run_with<std::optional<T>>(QLatin1String(name),
                                            [&log, drive](QWidget& dialog) {
                                                // The opening preview arrives once the dialog is on
                                                // screen, not while it is being built. Waiting for
                                                // it here keeps it out of the counts that `drive`
                                                // takes before and after a step.
                                                test::wait_for_first_preview(log);
                                                drive(dialog);
                                            },
                                            [&] { return open(nullptr, log.callback()); });
}

// For whole-number boxes only: QDoubleSpinBox does not derive from QSpinBox, so the exposure tests
// fetch theirs through `child`. A wrong name aborts the program with that name printed instead of
// reading a null pointer.
int spin(QWidget& dialog, const char* name) { return child<QSpinBox*>(dialog, name).value(); }

// Out-of-range input is corrected when the dialog opens, and OK without any edit returns the
// corrected number. Levels are held to 2..255: 1 opens as 2 and 1000 as 255, while 8 shows that a
// value inside the range is left alone.
TEST(SimpleAdjustmentDialogs, PosterizeAndThresholdClampOnOpening) {
    const struct {
        int levels;
        int shown;
    } posterize[] = {{0, 2}, {1, 2}, {-5, 2}, {256, 255}, {1000, 255}, {8, 8}};
    for (const auto& c : posterize) {
        PreviewLog<PosterizeAdjustment> log;
        const auto result = drive_dialog<PosterizeAdjustment>(
            "velmorPosterizeDialog", log,
            [&c](QWidget* parent, const AdjustmentPreview<PosterizeAdjustment>& preview) {
                return request_posterize_settings(parent, preview, PosterizeAdjustment{c.levels});
            },
            [&c](QWidget& dialog) {
                EXPECT_EQ(spin(dialog, "posterizeLevelsSpin"), c.shown) << c.levels;
                test::press_ok(dialog);
            });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->levels, c.shown);
    }
    // The threshold has a lower floor than posterize: 0 becomes 1, and 300 becomes 255.
    for (const auto& [level, shown] : {std::pair{0, 1}, std::pair{300, 255}}) {
        PreviewLog<ThresholdAdjustment> log;
        const auto result = drive_dialog<ThresholdAdjustment>(
            "velmorThresholdDialog", log,
            [level](QWidget* parent, const AdjustmentPreview<ThresholdAdjustment>& preview) {
                return request_threshold_settings(parent, preview, ThresholdAdjustment{level});
            },
            [shown](QWidget& dialog) {
                EXPECT_EQ(spin(dialog, "thresholdLevelSpin"), shown);
                test::press_ok(dialog);
            });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->level, shown);
    }
}

// The record holds whole numbers while the boxes show decimals: value and gamma count hundredths,
// offset counts ten-thousandths. So 2000 reads 20.00, -5000 reads -0.5000 and a gamma of 1 reads
// 0.01.
TEST(SimpleAdjustmentDialogs, ExposureShowsClampedFixedPointAndEachStepPreviewsAtOnce) {
    PreviewLog<ExposureAdjustment> log;
    const auto result = drive_dialog<ExposureAdjustment>(
        "velmorExposureDialog", log,
        [](QWidget* parent, const AdjustmentPreview<ExposureAdjustment>& preview) {
            // All three fields lie outside their ranges: 25.00 is cut to 20.00, -0.9000 is raised
            // to -0.5000, and a gamma of 0 is raised to 0.01.
            return request_exposure_settings(parent, preview, ExposureAdjustment{2500, -9000, 0});
        },
        [&log](QWidget& dialog) {
            auto& value = child<QDoubleSpinBox*>(dialog, "exposureValueSpin");
            auto& offset = child<QDoubleSpinBox*>(dialog, "exposureOffsetSpin");
            auto& gamma = child<QDoubleSpinBox*>(dialog, "exposureGammaSpin");
            EXPECT_EQ(value.text(), QStringLiteral("20.00"));
            EXPECT_EQ(offset.text(), QStringLiteral("-0.5000"));
            EXPECT_EQ(gamma.text(), QStringLiteral("0.01"));
            // Counts are compared with this starting point instead of a fixed number. No events
            // are processed between the step and the check, so the preview has to be sent from
            // within stepUp() itself; one put off to a timer would fail here.
            const std::size_t before = log.calls.size();
            gamma.stepUp();
            ASSERT_EQ(log.calls.size(), before + 1);
            // One step is 0.05, so 0.01 goes to 0.06, stored as 6. The step down below returns to
            // 0.01, which is why the result's gamma is 1.
            EXPECT_EQ(log.calls.back().second.gamma, 6);
            gamma.stepDown();
            ASSERT_EQ(log.calls.size(), before + 2);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value, 2000);
    EXPECT_EQ(result->offset, -5000);
    EXPECT_EQ(result->gamma, 1);

    PreviewLog<ExposureAdjustment> typed_log;
    // The second run starts from values inside the ranges and checks the way back from decimals to
    // whole numbers. Fractions such as 0.0126 have no exact binary form, so the conversion has to
    // land on the right unit: 1.23 gives 123, 0.0126 gives 126 and 9.99 gives 999.
    const auto typed = drive_dialog<ExposureAdjustment>(
        "velmorExposureDialog", typed_log,
        [](QWidget* parent, const AdjustmentPreview<ExposureAdjustment>& preview) {
            return request_exposure_settings(parent, preview, ExposureAdjustment{150, 125, 100});
        },
        [](QWidget& dialog) {
            EXPECT_EQ(child<QDoubleSpinBox*>(dialog, "exposureOffsetSpin").text(), QStringLiteral("0.0125"));
            child<QDoubleSpinBox*>(dialog, "exposureValueSpin").setValue(1.23);
            child<QDoubleSpinBox*>(dialog, "exposureOffsetSpin").setValue(0.0126);
            child<QDoubleSpinBox*>(dialog, "exposureGammaSpin").setValue(9.99);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->value, 123);
    EXPECT_EQ(typed->offset, 126);
    EXPECT_EQ(typed->gamma, 999);
}

// The legacy switch changes the limits of both settings, and a value outside the new limits is cut
// to fit. Brightness goes 200 to 150 on opening, to 100 under legacy, and stays 100 afterwards;
// contrast goes -80 to -50, is set to -100 under legacy, and returns to -50.
TEST(SimpleAdjustmentDialogs, BrightnessContrastLegacySwitchesRangesWithOnePreview) {
    PreviewLog<BrightnessContrastAdjustment> log;
    const auto result = drive_dialog<BrightnessContrastAdjustment>(
        "velmorBrightnessContrastDialog", log,
        [](QWidget* parent, const AdjustmentPreview<BrightnessContrastAdjustment>& preview) {
            return request_brightness_contrast_settings(parent, preview, BrightnessContrastAdjustment{200, -80, false});
        },
        [&log](QWidget& dialog) {
            EXPECT_EQ(spin(dialog, "brightnessContrastBrightnessSpin"), 150);
            EXPECT_EQ(spin(dialog, "brightnessContrastContrastSpin"), -50);
            // The switch alters several controls and cuts brightness from 150 to 100, yet exactly
            // one preview may come of it. A preview for each control that changed would break the
            // count.
            const std::size_t before = log.calls.size();
            child<QCheckBox*>(dialog, "brightnessContrastUseLegacyCheck").setChecked(true);
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_TRUE(log.calls.back().second.use_legacy);
            EXPECT_EQ(log.calls.back().second.brightness, 100);
            auto& slider = child<QSlider*>(dialog, "brightnessContrastBrightnessSlider");
            EXPECT_EQ(slider.minimum(), -100);
            EXPECT_EQ(slider.maximum(), 100);
            EXPECT_EQ(child<QSpinBox*>(dialog, "brightnessContrastContrastSpin").minimum(), -100);
            child<QSpinBox*>(dialog, "brightnessContrastContrastSpin").setValue(-100);
            // Contrast has to be cut because -100 lies below the normal floor of -50. Brightness
            // 100 fits within 150 and is kept; the 150 shown before the switch is not brought
            // back.
            child<QCheckBox*>(dialog, "brightnessContrastUseLegacyCheck").setChecked(false);
            EXPECT_EQ(spin(dialog, "brightnessContrastContrastSpin"), -50);
            EXPECT_EQ(spin(dialog, "brightnessContrastBrightnessSpin"), 100);
            EXPECT_EQ(child<QSpinBox*>(dialog, "brightnessContrastBrightnessSpin").maximum(), 150);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->brightness, 100);
    EXPECT_EQ(result->contrast, -50);
    EXPECT_FALSE(result->use_legacy);
}

// One set of spin boxes serves three tones, with tab 0 for shadows, 1 for midtones and 2 for
// highlights. Edits have to reach the record before the boxes are refilled for another tab, or
// they would be lost.
TEST(RangedAdjustmentDialogs, ColorBalanceKeepsEachRangeAndResets) {
    ColorBalanceAdjustment initial;
    initial.midtones.cyan_red = 150;
    initial.shadows.yellow_blue = -300;
    initial.preserve_luminosity = true;
    PreviewLog<ColorBalanceAdjustment> log;
    const auto result = drive_dialog<ColorBalanceAdjustment>(
        "velmorColorBalanceDialog", log,
        [&initial](QWidget* parent, const AdjustmentPreview<ColorBalanceAdjustment>& preview) {
            return request_color_balance_settings(parent, preview, initial);
        },
        [&log](QWidget& dialog) {
            auto& tabs = child<QTabBar*>(dialog, "colorBalanceToneTabs");
            EXPECT_EQ(tabs.currentIndex(), 1);
            EXPECT_EQ(spin(dialog, "colorBalanceCyanRedSpin"), 100);
            // The cast gives null if the slider is not the gradient kind, which the next check
            // reports. The colour is read from a dynamic property on the widget; the cyan end is
            // where the track starts.
            auto* track = dynamic_cast<GradientTrackSlider*>(&child<QSlider*>(dialog, "colorBalanceCyanRedSlider"));
            ASSERT_NE(track, nullptr);
            EXPECT_EQ(track->property("velmor.trackStart").value<QColor>(), QColor(0, 255, 255));
            child<QSpinBox*>(dialog, "colorBalanceMagentaGreenSpin").setValue(30);
            // Counted after the edit above, so that only the tab switch is measured. Refilling the
            // boxes with another tone's numbers must not send a preview for each box.
            std::size_t before = log.calls.size();
            tabs.setCurrentIndex(0);
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_EQ(spin(dialog, "colorBalanceYellowBlueSpin"), -100);
            EXPECT_EQ(log.calls.back().second.midtones.magenta_green, 30);
            tabs.setCurrentIndex(1);
            EXPECT_EQ(spin(dialog, "colorBalanceMagentaGreenSpin"), 30);
            child<QCheckBox*>(dialog, "colorBalancePreserveLuminosityCheck").setChecked(false);
            before = log.calls.size();
            // Reset goes back to the values the dialog opened with, after clamping, and not to
            // zero: magenta-green returns to 0 and the check box to on because they opened so,
            // while the result still has cyan-red 100 in the midtones and yellow-blue -100 in the
            // shadows. It also leaves the current tab selected.
            child<QPushButton*>(dialog, "colorBalanceResetButton").click();
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_EQ(tabs.currentIndex(), 1);
            EXPECT_EQ(spin(dialog, "colorBalanceMagentaGreenSpin"), 0);
            EXPECT_TRUE(child<QCheckBox*>(dialog, "colorBalancePreserveLuminosityCheck").isChecked());
            tabs.setCurrentIndex(2);
            child<QSpinBox*>(dialog, "colorBalanceCyanRedSpin").setValue(-40);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->midtones.cyan_red, 100);
    EXPECT_EQ(result->midtones.magenta_green, 0);
    EXPECT_EQ(result->shadows.yellow_blue, -100);
    EXPECT_EQ(result->highlights.cyan_red, -40);
    EXPECT_TRUE(result->preserve_luminosity);
}

// The same boxes edit the red, green and blue rows, chosen by combo index 0, 1 and 2, and a
// separate gray row while monochrome is on. The opening 250 and -300 are cut to 200 and -200.
TEST(RangedAdjustmentDialogs, ChannelMixerEditsOneRowAtATime) {
    ChannelMixerAdjustment initial;
    initial.red = {250, 0, 0, -300};
    initial.inks = ChannelMixerInks{};
    // No control for the inks is touched below; the value is set here to show that the dialog
    // hands this part of the record back as it was.
    initial.inks->black_from_black = 70;
    PreviewLog<ChannelMixerAdjustment> log;
    const auto result = drive_dialog<ChannelMixerAdjustment>(
        "velmorChannelMixerDialog", log,
        [&initial](QWidget* parent, const AdjustmentPreview<ChannelMixerAdjustment>& preview) {
            return request_channel_mixer_settings(parent, preview, initial);
        },
        [&log](QWidget& dialog) {
            EXPECT_EQ(spin(dialog, "channelMixerRedSpin"), 200);
            EXPECT_EQ(spin(dialog, "channelMixerConstantSpin"), -200);
            EXPECT_EQ(child<QSpinBox*>(dialog, "channelMixerRedSpin").text(), QStringLiteral("200 %"));
            auto& output = child<QComboBox*>(dialog, "channelMixerOutputCombo");
            child<QSpinBox*>(dialog, "channelMixerBlueSpin").setValue(10);
            std::size_t before = log.calls.size();
            output.setCurrentIndex(1);
            ASSERT_EQ(log.calls.size(), before + 1);
            // The green row was not set above, so this is its default of 100 from green. Seeing it
            // also shows that the boxes were refilled and no longer hold the red row.
            EXPECT_EQ(spin(dialog, "channelMixerGreenSpin"), 100);
            child<QSpinBox*>(dialog, "channelMixerRedSpin").setValue(5);
            before = log.calls.size();
            // Monochrome swaps in the gray row, whose default takes 40 from red, and disables the
            // row choice since there is only one output. Turning it off has to bring back the
            // green row, where red was set to 5, and not the first row.
            child<QCheckBox*>(dialog, "channelMixerMonochromeCheck").setChecked(true);
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_FALSE(output.isEnabled());
            EXPECT_EQ(spin(dialog, "channelMixerRedSpin"), 40);
            child<QSpinBox*>(dialog, "channelMixerConstantSpin").setValue(7);
            child<QCheckBox*>(dialog, "channelMixerMonochromeCheck").setChecked(false);
            EXPECT_TRUE(output.isEnabled());
            EXPECT_EQ(spin(dialog, "channelMixerRedSpin"), 5);
            output.setCurrentIndex(2);
            child<QSpinBox*>(dialog, "channelMixerGreenSpin").setValue(-20);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->monochrome);
    EXPECT_EQ(result->red.from_red, 200);
    EXPECT_EQ(result->red.from_blue, 10);
    EXPECT_EQ(result->red.constant, -200);
    EXPECT_EQ(result->green.from_red, 5);
    // The gray row keeps its edit although monochrome is off in the result, so switching the mode
    // does not discard the other rows.
    EXPECT_EQ(result->gray.constant, 7);
    EXPECT_EQ(result->blue.from_green, -20);
    ASSERT_TRUE(result->inks.has_value());
    EXPECT_EQ(result->inks->black_from_black, 70);
}

// The combo index is also the index into `corrections`. Index 0 opens with cyan cut from 150 to
// 100, is set to 40, and still shows 40 after a visit to index 4, whose black is cut from -130 to
// -100.
TEST(RangedAdjustmentDialogs, SelectiveColorSwitchesRangesAndMethod) {
    SelectiveColorAdjustment initial;
    initial.corrections[0].cyan = 150;
    initial.corrections[4].black = -130;
    initial.absolute = true;
    PreviewLog<SelectiveColorAdjustment> log;
    const auto result = drive_dialog<SelectiveColorAdjustment>(
        "velmorSelectiveColorDialog", log,
        [&initial](QWidget* parent, const AdjustmentPreview<SelectiveColorAdjustment>& preview) {
            return request_selective_color_settings(parent, preview, initial);
        },
        [&log](QWidget& dialog) {
            EXPECT_EQ(spin(dialog, "selectiveColorCyanSpin"), 100);
            EXPECT_TRUE(child<QRadioButton*>(dialog, "selectiveColorAbsoluteRadio").isChecked());
            EXPECT_FALSE(child<QRadioButton*>(dialog, "selectiveColorRelativeRadio").isChecked());
            child<QSpinBox*>(dialog, "selectiveColorCyanSpin").setValue(40);
            auto& ranges = child<QComboBox*>(dialog, "selectiveColorRangeCombo");
            std::size_t before = log.calls.size();
            ranges.setCurrentIndex(4);
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_EQ(spin(dialog, "selectiveColorBlackSpin"), -100);
            ranges.setCurrentIndex(0);
            EXPECT_EQ(spin(dialog, "selectiveColorCyanSpin"), 40);
            ranges.setCurrentIndex(2);
            child<QSpinBox*>(dialog, "selectiveColorMagentaSpin").setValue(-25);
            // Choosing one radio button also clears the other, so two buttons change state; the
            // dialog has to answer with a single preview.
            before = log.calls.size();
            child<QRadioButton*>(dialog, "selectiveColorRelativeRadio").setChecked(true);
            ASSERT_EQ(log.calls.size(), before + 1);
            EXPECT_FALSE(log.calls.back().second.absolute);
            test::press_ok(dialog);
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->corrections[0].cyan, 40);
    EXPECT_EQ(result->corrections[4].black, -100);
    EXPECT_EQ(result->corrections[2].magenta, -25);
    EXPECT_FALSE(result->absolute);
}

// Density is held to 1..100. The colour fields are out of range as well and have no spin box
// checked here, so their limits show only in the result: 12000 becomes 10000, and -20000 becomes
// -12800.
TEST(ColorAdjustmentDialogs, PhotoFilterClampsDensityAndColour) {
    for (const auto& [density, shown] : {std::pair{0, 1}, std::pair{250, 100}}) {
        PhotoFilterAdjustment initial;
        initial.density = density;
        initial.lab_l = 12000;
        initial.lab_a = -20000;
        PreviewLog<PhotoFilterAdjustment> log;
        const auto result = drive_dialog<PhotoFilterAdjustment>(
            "velmorPhotoFilterDialog", log,
            [&initial](QWidget* parent, const AdjustmentPreview<PhotoFilterAdjustment>& preview) {
                return request_photo_filter_settings(parent, preview, initial);
            },
            [shown](QWidget& dialog) {
                EXPECT_EQ(spin(dialog, "photoFilterDensitySpin"), shown);
                EXPECT_TRUE(child<QCheckBox*>(dialog, "photoFilterPreserveCheck").isChecked());
                test::press_ok(dialog);
            });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->density, shown);
        EXPECT_EQ(result->lab_l, 10000);
        EXPECT_EQ(result->lab_a, -12800);
    }
}

// Uses an answerer of its own because two nested dialogs have to be answered in order, filter
// first and picker second.
TEST(ColorAdjustmentDialogs, PhotoFilterTakesTheColourDialogsPick) {
    PreviewLog<PhotoFilterAdjustment> log;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPhotoFilterDialog"), [&log](QWidget& dialog) {
        test::wait_for_first_preview(log);
        // The click returns only after the colour dialog has closed. The answerer keeps polling in
        // that nested loop and gives the picker the second answer, so OK below is pressed with the
        // picked colour already in place.
        child<QPushButton*>(dialog, "photoFilterColorButton").click();
        test::press_ok(dialog);
    });
    answers.expect(QStringLiteral("velmorColorDialog"), [](QWidget& picker) {
        ASSERT_TRUE(apply_color_to_open_color_picker(QColor(255, 0, 0)));
        static_cast<QDialog&>(picker).accept();
    });
    const auto result = request_photo_filter_settings(nullptr, log.callback(), PhotoFilterAdjustment{});
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(result.has_value());
    // The expected colour comes from the same core conversion, applied to a default filter, so no
    // converted numbers are written out here. Density has to stay at its default of 25, and the
    // last preview has to carry the picked colour as the result does.
    const PhotoFilterAdjustment red = photo_filter_with_color(PhotoFilterAdjustment{}, RgbColor{255, 0, 0});
    EXPECT_EQ(result->lab_l, red.lab_l);
    EXPECT_EQ(result->lab_a, red.lab_a);
    EXPECT_EQ(result->lab_b, red.lab_b);
    EXPECT_EQ(result->density, 25);
    EXPECT_EQ(log.calls.back().second.lab_a, red.lab_a);
}

// ---- Color Lookup files

QByteArray identity_cube(int size) {
    // `size` has to be at least 2, since each entry is divided by size - 1. For size 2 the table
    // has 8 rows, from "1.000000 1.000000 1.000000" down to "0.000000 0.000000 0.000000".
    QByteArray text = "TITLE \"test\"\nLUT_3D_SIZE " + QByteArray::number(size) + "\n";
    // Red is the innermost loop because a .cube file lists its rows with red changing fastest and
    // blue slowest.
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const auto v = [size](int i) {
                    return QByteArray::number(static_cast<double>(i) / (size - 1), 'f', 6);
                };
                // Inverted, so that the table has an effect.
                text += v(size - 1 - r) + " " + v(size - 1 - g) + " " + v(size - 1 - b) + "\n";
            }
        }
    }
    return text;
}

// The file is closed when `file` goes out of scope, so the bytes are on disk before a dialog opens
// it.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct LutLoad {
    QString file;
    // Read from the last entry only, where it chooses between OK and Cancel for the whole dialog.
    // Whether a single load is refused is told by `error`.
    bool accepted;
    QString error;  // empty: no error box
};

// Loads each file in turn, answering the error boxes; returns the dialog's result.
std::optional<ColorLookupAdjustment> load_luts(const QString& folder, const std::vector<LutLoad>& loads,
                                               QString* final_label, PreviewLog<ColorLookupAdjustment>& log) {
    test::DialogAnswerer answers;
    // Registered before the file dialogs because the answerer serves its front entry only. Nothing
    // runs yet: its timer needs an event loop, which starts with the request call further down.
    answers.expect(QStringLiteral("velmorColorLookupDialog"), [&](QWidget& dialog) {
        test::wait_for_first_preview(log);
        EXPECT_EQ(child<QLabel*>(dialog, "colorLookupNameLabel").text(), QStringLiteral("None"));
        // Each click blocks until the file dialog, and the error box if one follows, has closed.
        // The loads therefore run strictly one after another, in step with the answers queued
        // below.
        for (std::size_t i = 0; i < loads.size(); ++i) {
            child<QPushButton*>(dialog, "colorLookupLoadButton").click();
        }
        *final_label = child<QLabel*>(dialog, "colorLookupNameLabel").toolTip();
        // An empty list counts as accepted and ends with OK.
        loads.empty() || loads.back().accepted ? test::press_ok(dialog) : test::press_cancel(dialog);
    });
    std::vector<QString> errors;
    for (const LutLoad& load : loads) {
        // Each answer takes a dialog of its own: the one closing may still be visible.
        answers.expect_matching(
            QStringLiteral("colorLookupFileDialog"),
            [](QWidget& widget) {
                // A property that was never set reads as false, so a newly opened dialog passes
                // this test and one already handled does not.
                if (widget.objectName() != QLatin1String("colorLookupFileDialog") ||
                    widget.property("test.answered").toBool()) {
                    return false;
                }
                // The match marks the widget as it accepts it. That works because the answerer
                // takes the first widget accepted and drops the entry at once, so a mark is never
                // set without its answer being scheduled.
                widget.setProperty("test.answered", true);
                return true;
            },
            test::open_one_file_answer(folder, load.file));
        if (!load.error.isEmpty()) {
            // Queued straight after its own file dialog, giving the order file, error, file,
            // error. Closing the box lets the Load click return and the next load begin.
            answers.expect_matching(QStringLiteral("colorLookupLoadErrorBox"), [](QWidget& widget) {
                if (widget.objectName() != QLatin1String("colorLookupLoadErrorBox") ||
                    widget.property("test.answered").toBool()) {
                    return false;
                }
                widget.setProperty("test.answered", true);
                return true;
            }, [&errors](QWidget& box) {
                errors.push_back(static_cast<QMessageBox&>(box).text());
                static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
            });
        }
    }
    auto result = request_color_lookup_settings(nullptr, log.callback(), ColorLookupAdjustment{});
    EXPECT_TRUE(answers.all_answered());
    std::vector<QString> expected;
    for (const LutLoad& load : loads) {
        if (!load.error.isEmpty()) {
            expected.push_back(load.error);
        }
    }
    // Compares number, order and wording together, so a refusal reported under another file's name
    // fails too.
    EXPECT_EQ(errors, expected);
    return result;
}

// One good table is loaded first and five refused files follow, so the checks at the end also show
// that a refusal leaves the earlier table, its label and the preview as they were.
TEST(ColorAdjustmentDialogs, ColorLookupLoadsValidTablesAndRefusesTheRest) {
    const QTemporaryDir folder;
    write_file(folder.filePath(QStringLiteral("Film.CUBE")), identity_cube(2));
    write_file(folder.filePath(QStringLiteral("x.cube")), "LUT_1D_SIZE 16\n" + QByteArray("0 0 0\n").repeated(16));
    // The header takes 27 bytes and each row 27 more, so 60 bytes leave one full row and 6 bytes
    // of the second, where size 3 calls for 27 rows.
    write_file(folder.filePath(QStringLiteral("cut.cube")), identity_cube(3).left(60));
    // These are the same bytes that load as Film.CUBE, so only the name can be the ground for
    // refusal. The capitals in Film.CUBE show that the extension's case does not matter.
    write_file(folder.filePath(QStringLiteral("look.txt")), identity_cube(2));
    {
        // One byte past the reader's limit, and a pipe nobody writes to.
        QFile big(folder.filePath(QStringLiteral("big.cube")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length to 65 * 1,048,576 = 68,157,440 bytes without writing that much data from
        // the test.
        ASSERT_TRUE(big.resize((qint64{65} << 20)));
    }
    // Opening a pipe for reading normally blocks until a writer opens the other end. The file has
    // to be refused without such a wait, or the test would hang here.
    ASSERT_EQ(::mkfifo(folder.filePath(QStringLiteral("pipe.cube")).toLocal8Bit().constData(), 0600), 0);
    const auto refused = [](const char* name) {
        return QStringLiteral("%1 is not a 3D LUT Velmor can read.").arg(QLatin1String(name));
    };
    PreviewLog<ColorLookupAdjustment> log;
    QString label;
    std::vector<LutLoad> loads{{QStringLiteral("Film.CUBE"), true, {}},
                                   {QStringLiteral("x.cube"), true, refused("x.cube")},
                                   {QStringLiteral("cut.cube"), true, refused("cut.cube")},
                                   {QStringLiteral("big.cube"), true, refused("big.cube")},
                                   {QStringLiteral("pipe.cube"), true, refused("pipe.cube")},
                                   {QStringLiteral("look.txt"), true, refused("look.txt")}};
    const auto result = load_luts(folder.path(), loads, &label, log);
    EXPECT_EQ(label, QStringLiteral("Film.CUBE"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->name, "Film.CUBE");
    ASSERT_NE(result->table, nullptr);
    EXPECT_EQ(result->table->size, 2);
    // One preview on opening (no table) and one for the one good load.
    ASSERT_EQ(log.calls.size(), 2U);
    EXPECT_EQ(log.calls.back().second.name, "Film.CUBE");
    // After OK the table can be found under its own name, which is a separate field from the file
    // name shown to the user. The next test checks the opposite case.
    EXPECT_NE(find_color_lookup_table(result->table->name), nullptr);
}

// A table loaded and previewed but then cancelled must leave nothing in the registry, which is
// looked up both while the dialog is open and after it closes.
TEST(ColorAdjustmentDialogs, ColorLookupRegistersATableOnlyOnOk) {
    const QTemporaryDir folder;
    QByteArray cube = identity_cube(4);
    // Only the last row is all zeros, so this changes that one row and the table differs from the
    // plain inverted ones written elsewhere.
    cube.replace("0.000000 0.000000 0.000000", "0.000000 0.010000 0.000000");  // a table of its own
    write_file(folder.filePath(QStringLiteral("only.cube")), cube);
    PreviewLog<ColorLookupAdjustment> log;
    QString label;
    test::DialogAnswerer answers;
    std::string key;
    answers.expect(QStringLiteral("velmorColorLookupDialog"), [&](QWidget& dialog) {
        test::wait_for_first_preview(log);
        child<QPushButton*>(dialog, "colorLookupLoadButton").click();
        // One preview from opening and one from the load. The click has already returned, so the
        // file dialog was answered and the table read by now.
        ASSERT_EQ(log.calls.size(), 2U);
        ASSERT_NE(log.calls.back().second.table, nullptr);
        // Kept outside the lambda because Cancel returns no record, and the last check still needs
        // the name to look up.
        key = log.calls.back().second.table->name;
        // The preview gets the table through the pointer in its record, so it can be shown before
        // it is registered.
        EXPECT_EQ(find_color_lookup_table(key), nullptr);
        test::press_cancel(dialog);
    });
    answers.expect(QStringLiteral("colorLookupFileDialog"),
                   test::open_one_file_answer(folder.path(), QStringLiteral("only.cube")));
    EXPECT_FALSE(request_color_lookup_settings(nullptr, log.callback(), ColorLookupAdjustment{}).has_value());
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(find_color_lookup_table(key), nullptr);
}

}  // namespace
}  // namespace velmor::ui
