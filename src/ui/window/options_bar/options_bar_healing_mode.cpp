// The Healing Brush's "Mode:" combo and its stored key: Normal, Replace (the
// source texture as sampled) and six blend modes. The canvas holds the mode.

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <array>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

// Offers the healing modes in a combo and maps each to a stored token. The token array, the blend
// mode table in healing_mode_text and the combo's item data share one numbering, the integer value
// of HealingMode, so a new mode needs the same position in each. A pick goes from the item data to
// the canvas and then into the saved tool settings, while a language change rewrites only the item
// texts.
constexpr std::array<const char*, 8> kHealingModeTokens{"normal", "replace", "multiply", "screen",
                                                        "darken", "lighten", "color",    "luminosity"};

// Each mode's text is its blend mode's name; Replace has its own.
[[nodiscard]] QString healing_mode_text(int mode) {
    // The second entry only holds Replace's place, so that the later modes stay aligned with their
    // numbers; Replace returns before the table is read.
    constexpr std::array<BlendMode, 8> kBlend{BlendMode::normal, BlendMode::normal,  BlendMode::multiply,
                                              BlendMode::screen, BlendMode::darken,  BlendMode::lighten,
                                              BlendMode::color,  BlendMode::luminosity};
    if (mode == static_cast<int>(HealingMode::Replace)) {
        return QCoreApplication::translate("velmor::ui::MainWindow", "Replace");
    }
    return blend_mode_name(kBlend[static_cast<std::size_t>(std::clamp(mode, 0, 7))]);
}

}  // namespace

QString healing_mode_token(HealingMode mode) {
    // A value past the end takes the last token instead of reading outside the array.
    return QLatin1String(kHealingModeTokens[std::min<std::size_t>(static_cast<std::size_t>(mode), 7)]);
}

// The position of the match is the mode: "screen" is found at index 3 and becomes HealingMode 3.
// Unknown tokens give Normal.
HealingMode healing_mode_from_token(const QString& token) {
    for (std::size_t index = 0; index < kHealingModeTokens.size(); ++index) {
        if (token == QLatin1String(kHealingModeTokens[index])) {
            return static_cast<HealingMode>(index);
        }
    }
    return HealingMode::Normal;
}

void OptionsBar::build_healing_mode_options(const CanvasWidget* defaults) {
    const OptionsBarBuilder build = options_bar_builder(*this);
    build.label("Mode:", {CanvasTool::HealingBrush});
    auto* combo = new QComboBox(&build.content);
    combo->setObjectName(QStringLiteral("healingModeCombo"));
    for (int mode = 0; mode < static_cast<int>(kHealingModeTokens.size()); ++mode) {
        combo->addItem(healing_mode_text(mode), mode);
    }
    const int initial = defaults != nullptr ? static_cast<int>(defaults->healing_mode()) : 0;
    // findData gives -1 for a mode without an item, which becomes the first item, Normal. The
    // index is set before the handler is connected, so building the combo saves nothing.
    combo->setCurrentIndex(std::max(0, combo->findData(initial)));
    bind_tooltip(combo, "Healing mode: Replace keeps the source texture as sampled; the blend modes combine the "
                        "healed color with the pixels under it");
    build.add(combo, {CanvasTool::HealingBrush});
    // The callback can outlive the combo, so it holds a QPointer and does nothing once the combo
    // is gone.
    window_.register_retranslation([guard = QPointer<QComboBox>(combo)] {
        if (guard == nullptr) {
            return;
        }
        const QSignalBlocker blocker(guard.data());
        for (int item = 0; item < guard->count(); ++item) {
            guard->setItemText(item, healing_mode_text(guard->itemData(item).toInt()));
        }
    });
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo](int index) {
        // The canvas is asked for at each pick, not captured while building, when there may be
        // none.
        CanvasWidget* canvas = this->canvas();
        if (index < 0 || canvas == nullptr) {
            return;
        }
        canvas->set_healing_mode(static_cast<HealingMode>(std::clamp(combo->itemData(index).toInt(), 0, 7)));
        window_.save_tool_settings();
    });
}

}  // namespace velmor::ui
