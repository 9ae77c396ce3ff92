#pragma once

// What the user made of the tool palette and the Layers panel footer: one
// value record, its normal form, the footer button ids with their presets,
// and its storage under "toolPalette/" and "layersPanel/". Preference writers
// remove a key instead of writing its default, so the default record leaves
// no key in the file.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "ui/shell/preferences.h"

namespace velmor::ui {

struct ToolPaletteCustomization {
    QStringList hidden_tools;
    bool two_columns = false;
    bool ungroup_tools = false;
    bool show_separators = true;
    bool wheel_scroll = true;
    bool show_expand_button = true;
    bool show_scroll_arrows = true;
    QStringList hidden_footer_buttons{QStringLiteral("link"),          QStringLiteral("merge_down"),
                                      QStringLiteral("merge_visible"), QStringLiteral("move_down"),
                                      QStringLiteral("move_up"),       QStringLiteral("rasterize")};
    // Tool palette footer rows: "colors", "quick_mask", "screen_mode".
    QStringList hidden_footer_items;
    // Empty: the default order.
    QStringList footer_button_order;

    friend bool operator==(const ToolPaletteCustomization&, const ToolPaletteCustomization&) = default;
};

// The 14 Layers panel footer button ids in default order.
inline constexpr std::array<const char*, 14> kLayerFooterButtonIds{
    "new_layer", "new_folder", "new_adjustment", "layer_styles", "add_mask",      "duplicate", "link",
    "move_up",   "move_down",  "merge_down",     "merge_visible", "rasterize", "animation", "delete"};

enum class LayerFooterPreset : int { Velmor = 0, Photoshop = 1, AffinityPhoto = 2, Gimp = 3, Krita = 4 };

inline constexpr std::array<LayerFooterPreset, 5> kLayerFooterPresets{
    LayerFooterPreset::Velmor, LayerFooterPreset::Photoshop, LayerFooterPreset::AffinityPhoto,
    LayerFooterPreset::Gimp, LayerFooterPreset::Krita};

[[nodiscard]] QStringList default_layer_footer_order();
// Known ids of the list in their order (repeats and unknown ids dropped),
// each missing id inserted after its nearest kept predecessor of the default
// order, or at the front.
[[nodiscard]] QStringList resolved_layer_footer_order(const QStringList& order);
[[nodiscard]] QStringList shown_layer_footer_buttons(const ToolPaletteCustomization& customization);
// Changes only the footer order and hidden buttons; unknown hidden ids stay.
// The result is not normalized.
void apply_layer_footer_preset(ToolPaletteCustomization& customization, LayerFooterPreset preset);
// The first preset that shows the same buttons in the same order; none: custom.
[[nodiscard]] std::optional<LayerFooterPreset> matching_layer_footer_preset(
    const ToolPaletteCustomization& customization);
// "velmor" for any value outside 1..4.
[[nodiscard]] QString layer_footer_preset_token(LayerFooterPreset preset);
[[nodiscard]] QString layer_footer_preset_label(LayerFooterPreset preset);

// Without empty strings, sorted by UTF-16 code units, without repeats.
[[nodiscard]] QStringList normalized_ids(QStringList ids);
// Normalizing twice gives the same record.
[[nodiscard]] ToolPaletteCustomization normalized_tool_palette_customization(ToolPaletteCustomization customization);

// Read from and written to the preferences (app_settings); reading what was
// written gives the normalized record.
[[nodiscard]] ToolPaletteCustomization stored_tool_palette_customization();
void set_stored_tool_palette_customization(const ToolPaletteCustomization& customization);

// Translated in the context "velmor::ui::MainWindow"; other values behave as
// Normal and Hold.
[[nodiscard]] QString toolbar_icon_size_label(ToolbarIconSize size);
[[nodiscard]] QString tool_flyout_open_mode_label(ToolFlyoutOpenMode mode);

}  // namespace velmor::ui
