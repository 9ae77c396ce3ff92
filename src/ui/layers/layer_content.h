#pragma once

// What a layer tree holds, asked before commands act on it, and the per-effect
// edits of a layer style offered by the Layers panel. The predicates are
// read-only and visit top-level layers bottom up, each layer before its
// children, stopping at the first that answers.

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmor {
class Document;
class Layer;
struct LayerStyle;
}  // namespace velmor

namespace velmor::ui {

// The effect kinds of a layer style, in the order of the Layer Style pages.
enum class LayerStyleEffect : int {
    bevel_emboss = 0,
    stroke = 1,
    inner_shadow = 2,
    inner_glow = 3,
    satin = 4,
    color_overlay = 5,
    gradient_overlay = 6,
    pattern_overlay = 7,
    outer_glow = 8,
    drop_shadow = 9,
};

// One effect instance shown under a layer; `enabled` is a copy.
struct LayerEffectRow {
    LayerStyleEffect effect = LayerStyleEffect::bevel_emboss;
    std::uint64_t index = 0;
    bool enabled = false;
};

[[nodiscard]] bool layer_tree_contains_smart_filters(const Layer& layer);
[[nodiscard]] bool layer_tree_contains_smart_object(const Layer& layer);
[[nodiscard]] bool document_contains_smart_objects(const Document& document);
// The smart-filter effects store holds a record, or some layer carries smart filters.
[[nodiscard]] bool document_contains_smart_filters(const Document& document);
// Some layer anywhere is a smart object whose placement cannot be read.
[[nodiscard]] bool document_contains_unparsed_smart_objects(const Document& document);
// A pixel or text layer.
[[nodiscard]] bool layer_has_rasterizable_content(const Layer& layer);
// A text layer, a smart object or a vector shape layer: its look comes from
// something other than its pixels.
[[nodiscard]] bool layer_can_rasterize(const Layer& layer);
// A pixel or text layer whose layer style is not empty.
[[nodiscard]] bool layer_can_rasterize_layer_style(const Layer& layer);

// Every instance, kind by kind in the order of the values, each list in order.
[[nodiscard]] std::vector<LayerEffectRow> layer_effect_rows(const LayerStyle& style);
// The instance's enabled flag to toggle; null for a kind or index out of range.
[[nodiscard]] bool* layer_effect_enabled_flag(LayerStyle& style, LayerStyleEffect effect, std::uint64_t index);
// Erases the instance, later ones moving down; false and unchanged when out of range.
bool remove_layer_effect_instance(LayerStyle& style, LayerStyleEffect effect, std::uint64_t index);
// Translated in the "QObject" context; empty outside 0..9.
[[nodiscard]] QString layer_effect_display_name(LayerStyleEffect effect);
// Drops the preserved blocks a style was read from ("lfx2", "lrFX", "vlFX",
// "lmfx", "lfxs"), keeping the others in order, so that no writer brings back
// effects the layer no longer has.
void clear_layer_psd_style_source(Layer& layer);
// One of those five keys.
[[nodiscard]] bool is_layer_psd_style_source_key(std::string_view key) noexcept;

}  // namespace velmor::ui
