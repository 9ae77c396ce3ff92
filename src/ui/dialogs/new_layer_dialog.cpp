/*
 * Builds the form for a new layer, runs it through exec_dialog and reads the widgets back into
 * NewLayerSettings once it is accepted. The combo boxes carry their values as item data, so
 * results do not depend on row positions or translated text. The fill list follows the chosen
 * blend mode: it is rebuilt at each mode change, and neutral_fill_for_blend_mode decides both
 * whether the neutral entry appears and which value it yields.
 */
#include "ui/dialogs/new_layer_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// The modes a new layer offers, in the order of the layers panel.
constexpr BlendMode kOfferedModes[] = {
    BlendMode::normal,       BlendMode::dissolve,      BlendMode::darken,       BlendMode::multiply,
    BlendMode::color_burn,   BlendMode::linear_burn,   BlendMode::darker_color, BlendMode::lighten,
    BlendMode::screen,       BlendMode::color_dodge,   BlendMode::linear_dodge, BlendMode::lighter_color,
    BlendMode::overlay,      BlendMode::soft_light,    BlendMode::hard_light,   BlendMode::vivid_light,
    BlendMode::linear_light, BlendMode::pin_light,     BlendMode::hard_mix,     BlendMode::difference,
    BlendMode::exclusion,    BlendMode::subtract,      BlendMode::divide,       BlendMode::hue,
    BlendMode::saturation,   BlendMode::color,         BlendMode::luminosity,
};

// Kept as item data in the fill box. No fill has to be 0, because an empty box also reads as 0
// through currentData().toInt().
enum FillChoice : int { kNoFill = 0, kNeutralFill = 1, kPrimaryFill = 2, kSecondaryFill = 3 };

}  // namespace

// Sorts the blend modes into three groups that share a neutral fill, numbered 0 to 2. Modes
// without one, such as normal, dissolve, hard_mix and hue, give nothing, and the dialog then
// leaves out the neutral entry. A mode added to kOfferedModes needs a case here if it is to offer
// that entry.
std::optional<int> neutral_fill_for_blend_mode(BlendMode mode) noexcept {
    switch (mode) {
    case BlendMode::multiply:
    case BlendMode::darken:
    case BlendMode::color_burn:
    case BlendMode::linear_burn:
    case BlendMode::divide:
    case BlendMode::darker_color: return 0;
    case BlendMode::screen:
    case BlendMode::lighten:
    case BlendMode::color_dodge:
    case BlendMode::difference:
    case BlendMode::exclusion:
    case BlendMode::linear_dodge:
    case BlendMode::subtract:
    case BlendMode::lighter_color: return 1;
    case BlendMode::overlay:
    case BlendMode::hard_light:
    case BlendMode::soft_light:
    case BlendMode::pin_light:
    case BlendMode::vivid_light:
    case BlendMode::linear_light: return 2;
    default: return std::nullopt;
    }
}

std::optional<NewLayerSettings> request_new_layer_settings(QWidget* parent, const QString& default_name,
                                                           bool can_clip, BitDepth /*depth*/,
                                                           const std::vector<NewLayerColorChoice>& colors,
                                                           const QColor& primary, const QColor& secondary) {
    // The dialog lives on the stack and owns its widgets, so the pointers below stay valid until
    // this function returns, also after the dialog has closed.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newLayerDialog"));
    dialog.setWindowTitle(QDialog::tr("New Layer"));
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(default_name, &dialog);
    name->setObjectName(QStringLiteral("newLayerNameEdit"));
    form->addRow(QDialog::tr("Name:"), name);
    auto* clip = new QCheckBox(QDialog::tr("Clip to the layer below"), &dialog);
    clip->setObjectName(QStringLiteral("newLayerClipCheck"));
    clip->setEnabled(can_clip);
    form->addRow(QString(), clip);
    auto* color = new QComboBox(&dialog);
    color->setObjectName(QStringLiteral("newLayerColorCombo"));
    for (const NewLayerColorChoice& choice : colors) {
        color->addItem(choice.icon, choice.text, static_cast<int>(choice.color_label));
    }
    form->addRow(QDialog::tr("Color:"), color);
    auto* mode = new QComboBox(&dialog);
    mode->setObjectName(QStringLiteral("newLayerModeCombo"));
    for (const BlendMode offered : kOfferedModes) {
        // The first mode added becomes the current one, so the dialog starts at normal.
        mode->addItem(blend_mode_name(offered), static_cast<int>(offered));
    }
    form->addRow(QDialog::tr("Mode:"), mode);
    auto* opacity = new QSpinBox(&dialog);
    opacity->setObjectName(QStringLiteral("newLayerOpacitySpin"));
    opacity->setRange(0, 100);
    opacity->setValue(100);
    opacity->setSuffix(QStringLiteral(" %"));
    form->addRow(QDialog::tr("Opacity:"), opacity);
    auto* fill = new QComboBox(&dialog);
    fill->setObjectName(QStringLiteral("newLayerFillCombo"));
    // Rebuilds the fill entries for the current mode while trying to keep the user's choice. The
    // captures are references to locals, which outlive the connection because the dialog is
    // destroyed in this same scope.
    const auto refill = [&] {
        // Has to be read before clear() discards it. On the first call the box is empty and this
        // gives kNoFill.
        const int kept = fill->currentData().toInt();
        fill->clear();
        fill->addItem(QDialog::tr("None"), kNoFill);
        if (neutral_fill_for_blend_mode(static_cast<BlendMode>(mode->currentData().toInt()))) {
            fill->addItem(QDialog::tr("Neutral color"), kNeutralFill);
        }
        // An invalid colour means that its entry is not offered.
        if (primary.isValid()) {
            fill->addItem(QDialog::tr("Foreground color"), kPrimaryFill);
        }
        if (secondary.isValid()) {
            fill->addItem(QDialog::tr("Background color"), kSecondaryFill);
        }
        // Searches by value because rows shift when the neutral entry comes or goes. If the kept
        // choice is gone, findData gives -1 and max selects row 0, "None". Going from multiply to
        // screen keeps "Neutral color"; going from multiply to hue falls back to "None".
        fill->setCurrentIndex(std::max(0, fill->findData(kept)));
    };
    // The signal reports only later changes, so the list needs this first filling by hand.
    refill();
    QObject::connect(mode, &QComboBox::currentIndexChanged, &dialog, refill);
    form->addRow(QDialog::tr("Fill:"), fill);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    // The form layout was created without a parent; adding it here hands it to the dialog's
    // layout, which then owns it.
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    NewLayerSettings settings;
    settings.name = name->text().trimmed();
    // A name of blanks only counts as empty and gives way to the default, which is used as passed,
    // without trimming.
    if (settings.name.isEmpty()) {
        settings.name = default_name;
    }
    settings.clip_to_layer_below = can_clip && clip->isChecked();
    // With no colours to choose from, the data reads as 0. The clamp keeps the label within 0 to
    // 11 before it is narrowed to 16 bits.
    settings.color_label = static_cast<std::uint16_t>(std::clamp(color->currentData().toInt(), 0, 11));
    settings.blend_mode = static_cast<BlendMode>(mode->currentData().toInt());
    // Percent becomes a fraction, so 35 gives 0.35.
    settings.opacity = static_cast<float>(opacity->value()) / 100.0f;
    // At most one of neutral_fill and fill_color is set; with "None" both keep their initial
    // values.
    switch (fill->currentData().toInt()) {
    // Computed from the final mode. The entry is listed only for modes that have a neutral fill,
    // so this holds a value.
    case kNeutralFill: settings.neutral_fill = neutral_fill_for_blend_mode(settings.blend_mode); break;
    case kPrimaryFill: settings.fill_color = primary; break;
    case kSecondaryFill: settings.fill_color = secondary; break;
    default: break;
    }
    return settings;
}

}  // namespace velmor::ui
