/*
 * Maps paint modes to integers stored as combo box item data, and fills or retranslates a combo
 * box from one table. Behind and Clear are not blend modes, so they get numbers of their own
 * beside the BlendMode values. The number is the only link between an entry and its mode: text is
 * looked up from it when adding and when the language changes, and the selected mode is read back
 * from it.
 */
#include "ui/dialogs/option_fields.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QVariant>

#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/translation_binding.h"

namespace velmor::ui {

namespace {

struct PaintModeItem {
    const char* text;  // null: a blend mode's own name
    int data;          // negative: a separator
};

// These two must stay clear of the BlendMode values, because paint_mode_from_item_data() tests
// them before it treats the number as a blend mode.
constexpr int kBehind = 1000;
constexpr int kClear = 1001;
constexpr int kSeparator = -1;

// The order here is the order in the combo box.
constexpr PaintModeItem kPaintModeItems[] = {
    {nullptr, static_cast<int>(BlendMode::normal)},
    {nullptr, static_cast<int>(BlendMode::dissolve)},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Behind"), kBehind},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Clear"), kClear},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::darken)},
    {nullptr, static_cast<int>(BlendMode::multiply)},
    {nullptr, static_cast<int>(BlendMode::color_burn)},
    {nullptr, static_cast<int>(BlendMode::linear_burn)},
    {nullptr, static_cast<int>(BlendMode::darker_color)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::lighten)},
    {nullptr, static_cast<int>(BlendMode::screen)},
    {nullptr, static_cast<int>(BlendMode::color_dodge)},
    {nullptr, static_cast<int>(BlendMode::linear_dodge)},
    {nullptr, static_cast<int>(BlendMode::lighter_color)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::overlay)},
    {nullptr, static_cast<int>(BlendMode::soft_light)},
    {nullptr, static_cast<int>(BlendMode::hard_light)},
    {nullptr, static_cast<int>(BlendMode::vivid_light)},
    {nullptr, static_cast<int>(BlendMode::linear_light)},
    {nullptr, static_cast<int>(BlendMode::pin_light)},
    {nullptr, static_cast<int>(BlendMode::hard_mix)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::difference)},
    {nullptr, static_cast<int>(BlendMode::exclusion)},
    {nullptr, static_cast<int>(BlendMode::subtract)},
    {nullptr, static_cast<int>(BlendMode::divide)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::hue)},
    {nullptr, static_cast<int>(BlendMode::saturation)},
    {nullptr, static_cast<int>(BlendMode::color)},
    {nullptr, static_cast<int>(BlendMode::luminosity)},
};

// Separators and blend modes both have null text, so they never match in the loop; what is left is
// named as a blend mode. Callers must not pass the separator value.
[[nodiscard]] QString paint_mode_text(int data) {
    for (const PaintModeItem& item : kPaintModeItems) {
        if (item.data == data && item.text != nullptr) {
            return QCoreApplication::translate(kDefaultTranslationContext, item.text);
        }
    }
    return blend_mode_name(static_cast<BlendMode>(data));
}

}  // namespace

// For behind and clear the blend mode is dropped: behind with multiply becomes 1000 and reads back
// as behind with normal.
int paint_mode_item_data(PaintMode mode) {
    switch (mode.kind) {
        case PaintModeKind::behind:
            return kBehind;
        case PaintModeKind::clear:
            return kClear;
        case PaintModeKind::blend:
            break;
    }
    return static_cast<int>(mode.blend_mode);
}

PaintMode paint_mode_from_item_data(int data) {
    if (data == kBehind) {
        return {PaintModeKind::behind, BlendMode::normal};
    }
    if (data == kClear) {
        return {PaintModeKind::clear, BlendMode::normal};
    }
    // Checked before the value is used, so an unknown number gives a default PaintMode instead of
    // an invalid blend mode.
    if (!blend_mode_is_known(static_cast<BlendMode>(data))) {
        return {};
    }
    return {PaintModeKind::blend, static_cast<BlendMode>(data)};
}

// Appends to what the box already holds; calling it twice doubles the entries.
void add_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    for (const PaintModeItem& item : kPaintModeItems) {
        if (item.data == kSeparator) {
            combo->insertSeparator(combo->count());
        } else {
            combo->addItem(paint_mode_text(item.data), item.data);
        }
    }
}

// Changes texts in place, so the indexes, the selection and the item data stay as they are.
void retranslate_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        // Separators carry no user data, so they are skipped here.
        if (data.isValid() && data.typeId() == QMetaType::Int) {
            combo->setItemText(index, paint_mode_text(data.toInt()));
        }
    }
}

}  // namespace velmor::ui
