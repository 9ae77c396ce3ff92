// The Brightness/Contrast, Posterize, Threshold and Exposure dialogs.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/adjust/tonal_adjustments.h"
#include "ui/adjustments/adjustment_dialogs.h"

namespace velmor::ui {

namespace {

// Looks text up in the "QObject" translation context, so a catalogue entry filed under another
// context is not found.
QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// ---- Brightness/Contrast

std::vector<SliderRowSetup> brightness_contrast_rows(const BrightnessContrastAdjustment& record) {
    const bool legacy = record.use_legacy;
    return {
        {tr_q("Brightness"), QStringLiteral("brightnessContrastBrightness"), legacy ? -100 : -150, legacy ? 100 : 150,
         record.brightness, QString(), false},
        {tr_q("Contrast"), QStringLiteral("brightnessContrastContrast"), legacy ? -100 : -50, 100, record.contrast,
         QString(), false},
    };
}

}  // namespace

// Rounding matters because decimal fractions are rarely exact in binary: 1.15 * 100 comes out just
// under 115, and a plain cast would store 114. Nothing is range-checked here, so the product has
// to fit an int.
int fixed_point_from_shown(double shown, int scale) noexcept {
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(shown * scale));
}

// The two rows come from the shared dialog; the Use Legacy box is added through the extra
// callback, and read joins both into one clamped record.
std::optional<BrightnessContrastAdjustment> request_brightness_contrast_settings(
    QWidget* parent, const AdjustmentPreview<BrightnessContrastAdjustment>& on_preview,
    BrightnessContrastAdjustment initial) {
    const BrightnessContrastAdjustment start = clamp_brightness_contrast(initial);
    // The read callback is built before the check box exists, so both callbacks share this slot,
    // which extra fills in later. While it is null, read reports use_legacy as off.
    auto legacy_box = std::make_shared<QCheckBox*>(nullptr);
    const auto read = [legacy_box](const RowSpinBoxes& spins) {
        BrightnessContrastAdjustment record;
        record.brightness = spins.size() > 0 ? spins[0]->value() : 0;
        record.contrast = spins.size() > 1 ? spins[1]->value() : 0;
        record.use_legacy = *legacy_box != nullptr && (*legacy_box)->isChecked();
        return clamp_brightness_contrast(record);
    };
    const auto extra = [legacy_box, start](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& spins,
                                           const std::function<void()>& preview_now) {
        auto* legacy = new QCheckBox(tr_q("Use Legacy"), &dialog);
        legacy->setObjectName(QStringLiteral("brightnessContrastUseLegacyCheck"));
        // Set before the toggled handler is connected, so opening the dialog with a legacy record
        // does not run the range switch.
        legacy->setChecked(start.use_legacy);
        *legacy_box = legacy;
        form->addRow(QString(), legacy);
        // Changes the ranges of both rows in place when the mode changes. The mode is taken from
        // the signal's argument, and the rows are rebuilt from the current values. With brightness
        // at 120, turning legacy on narrows the range to -100 to 100, so the spin box can hold no
        // more than 100 afterwards.
        QObject::connect(legacy, &QCheckBox::toggled, &dialog, [&dialog, spins, preview_now](bool on) {
            BrightnessContrastAdjustment record;
            record.brightness = spins.size() > 0 ? spins[0]->value() : 0;
            record.contrast = spins.size() > 1 ? spins[1]->value() : 0;
            record.use_legacy = on;
            record = clamp_brightness_contrast(record);
            const std::vector<SliderRowSetup> rows = brightness_contrast_rows(record);
            for (std::size_t i = 0; i < std::min(rows.size(), spins.size()); ++i) {
                if (QSlider* slider = row_slider(dialog, rows[i].object_name)) {
                    // setRange can itself move the value and emit valueChanged, which would let
                    // listeners see one control changed and the other not. With signals blocked
                    // the slider and the spin box cannot update each other, so both get the range
                    // and the value here.
                    const QSignalBlocker quiet(slider);
                    slider->setRange(rows[i].minimum, rows[i].maximum);
                    slider->setValue(rows[i].value);
                }
                const QSignalBlocker quiet(spins[i]);
                spins[i]->setRange(rows[i].minimum, rows[i].maximum);
                spins[i]->setValue(rows[i].value);
            }
            // The blocked signals announced nothing, so the preview is requested once, after both
            // rows agree with the new mode.
            preview_now();
        });
    };
    return request_adjustment_settings_dialog<BrightnessContrastAdjustment>(
        parent, QStringLiteral("velmorBrightnessContrastDialog"), tr_q("Brightness/Contrast"),
        QStringLiteral("brightnessContrastPreviewCheck"), brightness_contrast_rows(start), read, on_preview, extra);
}

std::optional<PosterizeAdjustment> request_posterize_settings(QWidget* parent,
                                                              const AdjustmentPreview<PosterizeAdjustment>& on_preview,
                                                              PosterizeAdjustment initial) {
    // The starting value is clamped to the row's own range: a record with 1 level opens at 2, one
    // with 300 at 255.
    const std::vector<SliderRowSetup> rows{{tr_q("Levels"), QStringLiteral("posterizeLevels"), 2, 255,
                                           std::clamp(initial.levels, 2, 255), QString(), false}};
    const auto read = [](const RowSpinBoxes& spins) {
        // The 4 is used only if the dialog hands over no spin box.
        return PosterizeAdjustment{spins.empty() ? 4 : spins[0]->value()};
    };
    return request_adjustment_settings_dialog<PosterizeAdjustment>(
        parent, QStringLiteral("velmorPosterizeDialog"), tr_q("Posterize"), QStringLiteral("posterizePreviewCheck"),
        rows, read, on_preview, {});
}

std::optional<ThresholdAdjustment> request_threshold_settings(QWidget* parent,
                                                              const AdjustmentPreview<ThresholdAdjustment>& on_preview,
                                                              ThresholdAdjustment initial) {
    // The range starts at 1, so a record with level 0 opens at 1.
    const std::vector<SliderRowSetup> rows{{tr_q("Threshold Level"), QStringLiteral("thresholdLevel"), 1, 255,
                                           std::clamp(initial.level, 1, 255), QString(), false}};
    const auto read = [](const RowSpinBoxes& spins) {
        return ThresholdAdjustment{spins.empty() ? 128 : spins[0]->value()};
    };
    return request_adjustment_settings_dialog<ThresholdAdjustment>(
        parent, QStringLiteral("velmorThresholdDialog"), tr_q("Threshold"), QStringLiteral("thresholdPreviewCheck"),
        rows, read, on_preview, {});
}

// Passes no slider rows to the shared dialog. The three decimal fields are made in extra and read
// back through a shared array, as the row spin boxes hold whole numbers.
std::optional<ExposureAdjustment> request_exposure_settings(QWidget* parent,
                                                            const AdjustmentPreview<ExposureAdjustment>& on_preview,
                                                            ExposureAdjustment initial) {
    const ExposureAdjustment start = clamp_exposure(initial);
    auto fields = std::make_shared<std::array<QDoubleSpinBox*, 3>>();
    fields->fill(nullptr);
    const auto read = [fields, start](const RowSpinBoxes& /*spins*/) {
        const auto& boxes = *fields;
        // Until extra has made all three boxes, the clamped starting record is returned rather
        // than a record of zeros.
        if (boxes[0] == nullptr || boxes[1] == nullptr || boxes[2] == nullptr) {
            return start;
        }
        ExposureAdjustment record;
        // These scales must match the divisors in the rows table below. A shown exposure of 1.25
        // is stored as 125, an offset of -0.0125 as -125 and a gamma of 0.9 as 90.
        record.value = fixed_point_from_shown(boxes[0]->value(), 100);
        record.offset = fixed_point_from_shown(boxes[1]->value(), 10000);
        record.gamma = fixed_point_from_shown(boxes[2]->value(), 100);
        return clamp_exposure(record);
    };
    const auto extra = [fields, start](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& /*spins*/,
                                       const std::function<void()>& preview_now) {
        // The row order is the index order that read relies on: exposure 0, offset 1, gamma 2.
        const struct {
            const char* label;
            const char* name;
            int decimals;
            double minimum;
            double maximum;
            double step;
            double value;
        } rows[] = {
            {"Exposure:", "exposureValueSpin", 2, -20.0, 20.0, 0.1, start.value / 100.0},
            {"Offset:", "exposureOffsetSpin", 4, -0.5, 0.5, 0.01, start.offset / 10000.0},
            {"Gamma Correction:", "exposureGammaSpin", 2, 0.01, 9.99, 0.05, start.gamma / 100.0},
        };
        for (std::size_t i = 0; i < 3; ++i) {
            auto* box = new QDoubleSpinBox(&dialog);
            box->setObjectName(QLatin1String(rows[i].name));
            // Decimals, then range, then value: a QDoubleSpinBox rounds to its current decimals,
            // two by default, so an offset of 0.0125 set earlier would turn into 0.01. Its default
            // minimum is 0, so a negative value set before the range would be lost.
            box->setDecimals(rows[i].decimals);
            box->setRange(rows[i].minimum, rows[i].maximum);
            box->setSingleStep(rows[i].step);
            box->setValue(rows[i].value);
            form->addRow(tr_q(rows[i].label), box);
            // Connected after setValue, so filling in the starting values does not request a
            // preview.
            QObject::connect(box, &QDoubleSpinBox::valueChanged, &dialog, [preview_now](double) { preview_now(); });
            (*fields)[i] = box;
        }
    };
    return request_adjustment_settings_dialog<ExposureAdjustment>(
        parent, QStringLiteral("velmorExposureDialog"), tr_q("Exposure"), QStringLiteral("exposurePreviewCheck"), {},
        read, on_preview, extra);
}

}  // namespace velmor::ui
