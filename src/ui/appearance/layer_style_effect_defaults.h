#pragma once

// The values a new layer effect starts with: the program's own records and
// the defaults the user saved from the Layer Style dialog, held in one
// process-wide style and stored in the preferences as one small style
// library (ASL bytes) per effect kind. GUI thread only.

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/model/layer_style.h"
#include "ui/appearance/layer_style_dialog.h"

namespace velmor::ui {

// Removes every saved default, in memory and in the preferences.
void clear_stored_layer_style_effect_defaults();

namespace layer_style_detail {

// The saved defaults: per kind an empty list or exactly one record.
[[nodiscard]] LayerStyle& stored_effect_defaults();

// The saved default when there is one, else the program's own; always enabled.
[[nodiscard]] LayerDropShadow default_drop_shadow();
[[nodiscard]] LayerInnerShadow default_inner_shadow();
[[nodiscard]] LayerOuterGlow default_outer_glow();
[[nodiscard]] LayerInnerGlow default_inner_glow();
[[nodiscard]] LayerColorOverlay default_color_overlay();
[[nodiscard]] LayerGradientFill default_gradient_fill();
[[nodiscard]] LayerPatternOverlay default_pattern_overlay();
[[nodiscard]] LayerStroke default_stroke();
[[nodiscard]] LayerBevelEmboss default_bevel_emboss();
[[nodiscard]] LayerSatin default_satin();

// The kind's default for its record type.
template <typename R>
[[nodiscard]] R kind_default() {
    if constexpr (std::is_same_v<R, LayerDropShadow>) {
        return default_drop_shadow();
    } else if constexpr (std::is_same_v<R, LayerInnerShadow>) {
        return default_inner_shadow();
    } else if constexpr (std::is_same_v<R, LayerOuterGlow>) {
        return default_outer_glow();
    } else if constexpr (std::is_same_v<R, LayerInnerGlow>) {
        return default_inner_glow();
    } else if constexpr (std::is_same_v<R, LayerColorOverlay>) {
        return default_color_overlay();
    } else if constexpr (std::is_same_v<R, LayerGradientFill>) {
        return default_gradient_fill();
    } else if constexpr (std::is_same_v<R, LayerPatternOverlay>) {
        return default_pattern_overlay();
    } else if constexpr (std::is_same_v<R, LayerStroke>) {
        return default_stroke();
    } else if constexpr (std::is_same_v<R, LayerBevelEmboss>) {
        return default_bevel_emboss();
    } else {
        static_assert(std::is_same_v<R, LayerSatin>);
        return default_satin();
    }
}

// Calls `f` with the list of `style` that holds the kind's records and
// answers true; false, without a call, outside the ten kinds.
template <typename Style, typename F>
bool with_effect_list(Style& style, LayerStyleEffectKind kind, F&& f) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss:
            f(style.bevels);
            return true;
        case LayerStyleEffectKind::stroke:
            f(style.strokes);
            return true;
        case LayerStyleEffectKind::inner_shadow:
            f(style.inner_shadows);
            return true;
        case LayerStyleEffectKind::inner_glow:
            f(style.inner_glows);
            return true;
        case LayerStyleEffectKind::satin:
            f(style.satins);
            return true;
        case LayerStyleEffectKind::color_overlay:
            f(style.color_overlays);
            return true;
        case LayerStyleEffectKind::gradient_overlay:
            f(style.gradient_fills);
            return true;
        case LayerStyleEffectKind::outer_glow:
            f(style.outer_glows);
            return true;
        case LayerStyleEffectKind::drop_shadow:
            f(style.drop_shadows);
            return true;
        case LayerStyleEffectKind::pattern_overlay:
            f(style.pattern_overlays);
            return true;
        default:
            return false;
    }
}

// A style holding only that instance, enabled; a bevel without its contour
// and texture settings. No effect for an index past the list or another kind.
[[nodiscard]] LayerStyle single_effect_style(const LayerStyle& style, LayerStyleEffectKind kind, std::uint64_t index);
// The first record of each list `source` fills becomes that kind's default.
void adopt_effect_defaults(LayerStyle& defaults, const LayerStyle& source);

// "dropShadow" and so on; empty outside the ten kinds.
[[nodiscard]] const char* effect_default_key(LayerStyleEffectKind kind);
// The kinds in the order of the dialog's effect rows.
extern const std::array<LayerStyleEffectKind, 10> kEffectDefaultKinds;

// Refills the saved defaults from the preferences; unreadable values count as none.
void load_effect_defaults();
// Stores `one` (a single-effect style of the kind) and adopts it.
void save_effect_default_style(LayerStyleEffectKind kind, const LayerStyle& one);
// Forgets the kind's saved default.
void forget_effect_default(LayerStyleEffectKind kind);
[[nodiscard]] bool has_saved_effect_default(LayerStyleEffectKind kind);

}  // namespace layer_style_detail
}  // namespace velmor::ui
