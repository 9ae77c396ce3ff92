/*
 * Runs the Vibrance dialog and makes the eyedropper button it uses. Four slider rows hold the
 * numbers, while the algorithm choice lives in a shared flag that the Use Legacy box writes and
 * the read callback picks up. The eyedropper starts canvas sampling through the caller's hooks; a
 * usable sample is turned into temperature and tint values, which go into the spin boxes and so
 * reach the record by the same path as typed ones. Sampling is stopped when the button is released
 * and again when the dialog finishes.
 */
#include "ui/adjustments/vibrance_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <memory>

#include "core/adjust/vibrance.h"
#include "core/adjust/white_balance.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/drawn_cursors.h"

namespace velmor::ui {

namespace {

// The disambiguation lets one source text have separate translations; the "Tint" row uses it with
// "white balance".
QString tr_q(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("QObject", text, disambiguation);
}

// The pipette is scaled into the top-left 16 by 16 pixels and the swatch is painted last, over its
// lower right corner. With the one-pixel outline the square covers pixels 11 to 19, which just
// fits the 20-pixel icon. If the cursor has no pixmap, the swatch is drawn alone.
QIcon eyedropper_icon(const QColor& swatch) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QPixmap pipette = eyedropper_cursor().pixmap();
    if (!pipette.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(QRect(0, 0, 16, 16), pipette);
    }
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(swatch);
    painter.drawRect(QRect(11, 11, 8, 8));
    return QIcon(pixmap);
}

}  // namespace

QToolButton* make_levels_eyedropper(QWidget* parent, const QString& object_name, const QColor& swatch,
                                    const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    // Checkable, so that callers can tie sampling to the toggled signal: down while sampling, up
    // when it ends.
    button->setCheckable(true);
    button->setIcon(eyedropper_icon(swatch));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

std::optional<VibranceAdjustment> request_vibrance_settings(QWidget* parent,
                                                            const AdjustmentPreview<VibranceAdjustment>& on_preview,
                                                            VibranceAdjustment initial, CurvesDialogHooks hooks) {
    const VibranceAdjustment clamped = clamp_vibrance(initial);
    // Shared because the check box handler changes it while read_settings, built earlier, needs
    // its current value.
    const auto modern = std::make_shared<bool>(clamped.color_and_vibrance);
    const std::vector<SliderRowSetup> rows{
        {tr_q("Vibrance"), QStringLiteral("vibranceAmount"), -100, 100, clamped.vibrance, {}, false},
        {tr_q("Saturation"), QStringLiteral("vibranceSaturation"), -100, 100, clamped.saturation, {}, false},
        {tr_q("Temperature"), QStringLiteral("vibranceTemperature"), -100, 100, clamped.temperature, {}, false},
        {tr_q("Tint", "white balance"), QStringLiteral("vibranceTint"), -100, 100, clamped.tint, {}, false},
    };
    // Indexes the spin boxes by the order of rows above, with no size check, so adding, removing
    // or moving a row means changing this and the indexes 2 and 3 used below.
    const std::function<VibranceAdjustment(const RowSpinBoxes&)> read_settings = [modern](const RowSpinBoxes& spins) {
        return clamp_vibrance(
            VibranceAdjustment{spins[0]->value(), spins[1]->value(), spins[2]->value(), spins[3]->value(), *modern});
    };
    // The hooks are moved in here, so the parameter must not be used after this point.
    const auto build_extra = [hooks = std::move(hooks), modern](QDialog& dialog, QFormLayout* form,
                                                                 const RowSpinBoxes& spins,
                                                                 const std::function<void()>& preview_now) {
        QToolButton* eyedropper = make_levels_eyedropper(
            &dialog, QStringLiteral("vibranceWhiteBalanceButton"), QColor(128, 128, 128),
            tr_q("Set Temperature and Tint from a color in the image that should be neutral"));
        // Without a start hook there is no canvas to sample, so the button is shown but disabled.
        eyedropper->setEnabled(static_cast<bool>(hooks.start_sampling));
        auto* holder = new QWidget(&dialog);
        auto* holder_layout = new QHBoxLayout(holder);
        holder_layout->setContentsMargins(0, 0, 0, 0);
        holder_layout->addWidget(eyedropper);
        holder_layout->addStretch(1);
        form->addRow(tr_q("White Balance"), holder);
        // addRow made the label itself from the text, so it has to be fetched back from the form
        // to get its object name.
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(holder))) {
            label->setObjectName(QStringLiteral("vibranceWhiteBalanceLabel"));
        }
        auto* legacy = new QCheckBox(tr_q("Use Legacy"), &dialog);
        legacy->setObjectName(QStringLiteral("vibranceUseLegacyCheck"));
        legacy->setToolTip(tr_q("Use the older Vibrance and Saturation algorithm (Photoshop 2026 and earlier)"));
        legacy->setChecked(!*modern);
        form->addRow(QString(), legacy);

        // The flag is changed before the preview is requested, since read_settings takes the mode
        // from it.
        QObject::connect(legacy, &QCheckBox::toggled, &dialog, [modern, preview_now](bool checked) {
            *modern = !checked;
            preview_now();
        });
        QSpinBox* temperature = spins[2];
        QSpinBox* tint = spins[3];
        // One press can serve several samples: the button stays down after a sample, and each new
        // one overwrites temperature and tint.
        QObject::connect(eyedropper, &QToolButton::toggled, &dialog,
                         [&dialog, hooks, temperature, tint, preview_now](bool checked) {
                             if (!checked) {
                                 if (hooks.stop_sampling) {
                                     hooks.stop_sampling();
                                 }
                                 return;
                             }
                             if (!hooks.start_sampling) {
                                 return;
                             }
                             hooks.start_sampling(
                                 CurvesCanvasMode::gray_point,
                                 [&dialog, temperature, tint, preview_now](const CurvesCanvasSample& sample) {
                                     // Phase 4 closes the dialog as a cancel, so the caller gets
                                     // no record.
                                     if (sample.gesture.phase == 4) {
                                         dialog.reject();
                                         return;
                                     }
                                     // Only phase 0 sets values; later phases of the same gesture
                                     // are ignored. A fully transparent pixel has no visible
                                     // colour to balance, so it is skipped too.
                                     if (sample.gesture.phase != 0 || !sample.color.isValid() ||
                                         sample.color.alpha() == 0) {
                                         return;
                                     }
                                     const NeutralTemperatureTint neutral = neutral_temperature_tint(
                                         sample.color.red(), sample.color.green(), sample.color.blue());
                                     temperature->setValue(neutral.temperature);
                                     tint->setValue(neutral.tint);
                                     preview_now();
                                 });
                         });
        // OK and Cancel both emit finished, possibly with the button still down. The sampling
        // callback refers to the dialog and its spin boxes, so it must not outlive them. The hook
        // can therefore be called when sampling has already stopped or never began.
        QObject::connect(&dialog, &QDialog::finished, &dialog, [hooks](int) {
            if (hooks.stop_sampling) {
                hooks.stop_sampling();
            }
        });
    };
    return request_adjustment_settings_dialog<VibranceAdjustment>(
        parent, QStringLiteral("velmorVibranceDialog"), tr_q("Vibrance"), QStringLiteral("vibrancePreviewCheck"),
        rows, read_settings, on_preview, build_extra);
}

}  // namespace velmor::ui
