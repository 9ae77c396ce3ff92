/*
 * Builds a modal form for a new layer, runs it and turns the widgets' final state into a
 * NewLayerSettings. The blend mode drives the fill row: each mode change recomputes the neutral
 * colour that the row may offer. Combo boxes carry enum and label values as item data, so the
 * result never depends on translated texts or row positions. The widgets are read after the dialog
 * has closed, which works because it lives on the stack until the function returns.
 */
#include "ui/window/new_layer_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>

#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/fill_dialog.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate("NewLayerDialog", source); }

}  // namespace

// A neutral fill leaves the layers below unchanged. Multiply with white gives x * 1 = x, and
// screen with black gives 1 - (1 - x) * (1 - 0) = x. Modes not listed, normal among them, yield
// none. The returned number is also an index into the gray table of request_new_layer_settings, so
// the two must keep the same order.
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
                                                           bool can_clip, BitDepth depth,
                                                           const std::vector<NewLayerColorChoice>& colors,
                                                           const QColor& primary, const QColor& secondary) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("newLayerDialog"));
    dialog.setWindowTitle(text("New Layer"));
    dialog.setMinimumWidth(380);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    auto* name = new QLineEdit(default_name, &dialog);
    name->setObjectName(QStringLiteral("newLayerNameEdit"));
    // Shown once the field is emptied, and it is the name that an empty field falls back to below.
    name->setPlaceholderText(default_name);
    name->selectAll();
    select_all_on_focus(*name);
    form->addRow(text("Name:"), name);
    auto* clip = new QCheckBox(text("Clip to the layer below"), &dialog);
    clip->setObjectName(QStringLiteral("newLayerClipCheck"));
    clip->setToolTip(text("Clip the new layer to the layer below it"));
    clip->setEnabled(can_clip);
    form->addRow(QString(), clip);
    auto* color = new QComboBox(&dialog);
    color->setObjectName(QStringLiteral("newLayerColorCombo"));
    for (const NewLayerColorChoice& choice : colors) {
        // The label travels as item data and is read back through currentData() after the dialog
        // closes.
        color->addItem(choice.icon, choice.text, static_cast<int>(choice.color_label));
    }
    form->addRow(text("Color:"), color);
    auto* mode = new QComboBox(&dialog);
    mode->setObjectName(QStringLiteral("newLayerModeCombo"));
    add_blend_mode_items(mode, BlendModeMenu::Layer);
    enable_blend_mode_items_for_depth(mode, depth);
    // findData() returns -1 when the mode is not in the list; the clamp then selects the first
    // entry instead of leaving the combo without a current item.
    mode->setCurrentIndex(std::max(0, mode->findData(static_cast<int>(BlendMode::normal))));
    form->addRow(text("Mode:"), mode);

    auto* fill_row = new QWidget(&dialog);
    fill_row->setObjectName(QStringLiteral("newLayerFillRow"));
    auto* fill_layout = new QHBoxLayout(fill_row);
    fill_layout->setContentsMargins(0, 0, 0, 0);
    auto* fill = new FillContentsField(
        fill_row, fill_layout,
        FillContentsFieldOptions{
            .choices = {FillContents::transparent, FillContents::foreground, FillContents::background,
                        FillContents::color, FillContents::black, FillContents::gray50, FillContents::white,
                        FillContents::neutral},
            .initial = FillContents::transparent,
            .custom_color = primary,
            .foreground = primary,
            .background = secondary,
            .combo_name = QStringLiteral("newLayerFillCombo"),
            .swatch_name = QStringLiteral("newLayerFillColorSwatch"),
        });
    // Captures the two pointers by value, since the lambda is copied into the connection.
    const auto follow_mode = [mode, fill] {
        const std::optional<int> neutral =
            neutral_fill_for_blend_mode(static_cast<BlendMode>(mode->currentData().toInt()));
        // Clears the neutral colour left by the previously chosen mode.
        if (!neutral) {
            fill->set_neutral_color(std::nullopt);
            return;
        }
        // Indexed by the neutral fill number: 0 white, 1 black, 2 gray. The gray is 128 * 257 =
        // 32896, the exact 16-bit form of the 8-bit level 128, just as 255 * 257 = 65535 is white.
        constexpr std::array<int, 3> kGray16{65535, 0, 32896};
        const int level = kGray16[static_cast<std::size_t>(*neutral)];
        fill->set_neutral_color(QColor::fromRgba64(static_cast<quint16>(level), static_cast<quint16>(level),
                                                   static_cast<quint16>(level), 65535));
    };
    // The mode was selected before the signal is connected, so the fill row needs this first call
    // to match it.
    follow_mode();
    QObject::connect(mode, &QComboBox::currentIndexChanged, &dialog, follow_mode);
    form->addRow(text("Fill:"), fill_row);

    QSpinBox* opacity = add_dialog_slider_spin_row(form, &dialog, text("Opacity:"),
                                                   QStringLiteral("newLayerOpacitySlider"),
                                                   QStringLiteral("newLayerOpacitySpin"), 0, 100, 100,
                                                   QStringLiteral("%"), 72);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    name->setFocus();
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    NewLayerSettings settings;
    settings.name = name->text().trimmed();
    if (settings.name.isEmpty()) {
        settings.name = default_name;
    }
    // The box is disabled without can_clip; testing the flag again keeps the result right whatever
    // its check state.
    settings.clip_to_layer_below = can_clip && clip->isChecked();
    const int label = color->currentData().toInt();
    // An empty colour list has no current data, which reads as 0 and so means no label; negative
    // values also end up as 0 before the unsigned cast.
    settings.color_label = static_cast<std::uint16_t>(label < 1 ? 0 : label);
    settings.blend_mode = static_cast<BlendMode>(mode->currentData().toInt());
    // The spin box holds whole percent from 0 to 100; 45 becomes 0.45.
    settings.opacity = static_cast<float>(opacity->value()) / 100.0f;
    // The neutral choice is stored as the fill number, taken from the mode finally chosen, and not
    // as a colour. If the field gives no valid colour, both fills stay unset and the layer is
    // transparent.
    if (fill->contents() == FillContents::neutral) {
        settings.neutral_fill = neutral_fill_for_blend_mode(settings.blend_mode);
    } else if (const QColor painted = fill->fill_color(); painted.isValid()) {
        settings.fill_color = painted;
    }
    return settings;
}

}  // namespace velmor::ui
