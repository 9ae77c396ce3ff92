/*
 * Answers questions about layers and edits the effect lists of a layer style. The tree questions
 * share one recursive walk that takes the test as a parameter, and the document questions run it
 * over the top-level layers. The effect functions share one switch that maps a kind to its list,
 * so listing, toggling and removing agree on what a kind and index mean. A separate pair
 * recognises and drops the preserved PSD blocks that describe a style. No state is kept between
 * calls.
 */
#include "ui/layers/layer_content.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

namespace {

// Both the key test and the clearing go through this list. Keep the size equal to the number of
// keys: a spare element would be an empty key and match a block without one.
constexpr std::array<std::string_view, 5> kStyleSourceKeys{"lfx2", "lrFX", "vlFX", "lmfx", "lfxs"};

// Indexed by the value of LayerStyleEffect, so the order must follow the enum. The macro only
// marks the texts for extraction; the lookup happens in layer_effect_display_name and must use the
// same context.
constexpr std::array<const char*, 10> kEffectNames = {
    QT_TRANSLATE_NOOP("QObject", "Bevel & Emboss"),   QT_TRANSLATE_NOOP("QObject", "Stroke"),
    QT_TRANSLATE_NOOP("QObject", "Inner Shadow"),     QT_TRANSLATE_NOOP("QObject", "Inner Glow"),
    QT_TRANSLATE_NOOP("QObject", "Satin"),            QT_TRANSLATE_NOOP("QObject", "Color Overlay"),
    QT_TRANSLATE_NOOP("QObject", "Gradient Overlay"), QT_TRANSLATE_NOOP("QObject", "Pattern Overlay"),
    QT_TRANSLATE_NOOP("QObject", "Outer Glow"),       QT_TRANSLATE_NOOP("QObject", "Drop Shadow"),
};

// Depth-first, with the given layer tested as well as its descendants. Visibility plays no part,
// so a hidden layer counts too.
template <typename Test>
bool tree_answers(const Layer& layer, const Test& test) {
    if (test(layer)) {
        return true;
    }
    // any_of over no children is false, which ends the recursion at a leaf.
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [&](const Layer& child) { return tree_answers(child, test); });
}

template <typename Test>
bool document_answers(const Document& document, const Test& test) {
    return std::any_of(document.layers().begin(), document.layers().end(),
                       [&](const Layer& layer) { return tree_answers(layer, test); });
}

// Either sign is enough: the layer's kind, or layer_is_smart_object for a layer of another kind.
[[nodiscard]] bool is_smart_object(const Layer& layer) {
    return layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer);
}

// Calls `visit` with the effect's list; false for a kind out of range.
template <typename Style, typename Visit>
bool with_effect_list(Style& style, LayerStyleEffect effect, const Visit& visit) {
    // Style is deduced as const for listing and as mutable for edits, so one switch serves both.
    // Visitors are generic lambdas because they must accept whichever list is chosen. A new kind
    // needs a case here, a name in kEffectNames and a higher loop bound in layer_effect_rows.
    switch (effect) {
        case LayerStyleEffect::bevel_emboss:
            visit(style.bevels);
            return true;
        case LayerStyleEffect::stroke:
            visit(style.strokes);
            return true;
        case LayerStyleEffect::inner_shadow:
            visit(style.inner_shadows);
            return true;
        case LayerStyleEffect::inner_glow:
            visit(style.inner_glows);
            return true;
        case LayerStyleEffect::satin:
            visit(style.satins);
            return true;
        case LayerStyleEffect::color_overlay:
            visit(style.color_overlays);
            return true;
        case LayerStyleEffect::gradient_overlay:
            visit(style.gradient_fills);
            return true;
        case LayerStyleEffect::pattern_overlay:
            visit(style.pattern_overlays);
            return true;
        case LayerStyleEffect::outer_glow:
            visit(style.outer_glows);
            return true;
        case LayerStyleEffect::drop_shadow:
            visit(style.drop_shadows);
            return true;
    }
    return false;
}

}  // namespace

// The test is for the presence of a stack; its contents are not looked at.
bool layer_tree_contains_smart_filters(const Layer& layer) {
    return tree_answers(layer, [](const Layer& each) { return each.smart_filter_stack() != nullptr; });
}

bool layer_tree_contains_smart_object(const Layer& layer) { return tree_answers(layer, is_smart_object); }

bool document_contains_smart_objects(const Document& document) {
    return document_answers(document, is_smart_object);
}

bool document_contains_smart_filters(const Document& document) {
    // The store is asked first, so the tree is walked only when it is empty.
    return !document.metadata().smart_filter_effects_store.empty() ||
           document_answers(document, [](const Layer& layer) { return layer.smart_filter_stack() != nullptr; });
}

bool document_contains_unparsed_smart_objects(const Document& document) {
    return document_answers(document, [](const Layer& layer) {
        return is_smart_object(layer) && !smart_object_placement_from_layer(layer).has_value();
    });
}

bool layer_has_rasterizable_content(const Layer& layer) {
    // layer_is_text is asked besides the kind, so a layer it recognises counts whatever its kind.
    return layer.kind() == LayerKind::pixel || layer.kind() == LayerKind::text || layer_is_text(layer);
}

bool layer_can_rasterize(const Layer& layer) {
    // Being a pixel layer is not enough here, unlike in layer_has_rasterizable_content: a plain
    // one has nothing to convert.
    return layer.kind() == LayerKind::text || layer_is_text(layer) || layer_is_smart_object(layer) ||
           layer_is_vector_shape(layer);
}

bool layer_can_rasterize_layer_style(const Layer& layer) {
    return layer_has_rasterizable_content(layer) && !layer.layer_style().empty();
}

// Two strokes and one drop shadow give (stroke, 0), (stroke, 1), (drop_shadow, 0). The index
// counts within its kind and is what the flag and removal functions take. Rows are a snapshot:
// after a removal the later indices of that kind are out of date, so build them again.
std::vector<LayerEffectRow> layer_effect_rows(const LayerStyle& style) {
    std::vector<LayerEffectRow> rows;
    rows.reserve(static_cast<std::size_t>(style.effect_count()));
    // The bound is the number of enumerators; a kind beyond it would be left out of the rows.
    for (int value = 0; value < 10; ++value) {
        const auto effect = static_cast<LayerStyleEffect>(value);
        with_effect_list(style, effect, [&](const auto& list) {
            for (std::size_t index = 0; index < list.size(); ++index) {
                rows.push_back({effect, static_cast<std::uint64_t>(index), list[index].enabled});
            }
        });
    }
    return rows;
}

// The pointer leads into the style's own list, so use it at once and do not keep it across a
// change to that list or beyond the style's life.
bool* layer_effect_enabled_flag(LayerStyle& style, LayerStyleEffect effect, std::uint64_t index) {
    bool* flag = nullptr;
    with_effect_list(style, effect, [&](auto& list) {
        // The index is unsigned, so this one comparison covers every bad value, and an empty list
        // refuses them all.
        if (index < list.size()) {
            flag = &list[static_cast<std::size_t>(index)].enabled;
        }
    });
    return flag;
}

bool remove_layer_effect_instance(LayerStyle& style, LayerStyleEffect effect, std::uint64_t index) {
    bool removed = false;
    with_effect_list(style, effect, [&](auto& list) {
        if (index < list.size()) {
            // With strokes A, B, C, removing index 1 leaves A, C, and C is now index 1.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
            removed = true;
        }
    });
    return removed;
}

QString layer_effect_display_name(LayerStyleEffect effect) {
    const int value = static_cast<int>(effect);
    // The enum can hold any int through a cast, so both ends are checked before the value becomes
    // an array index.
    if (value < 0 || value >= static_cast<int>(kEffectNames.size())) {
        return {};
    }
    return QCoreApplication::translate("QObject", kEffectNames[static_cast<std::size_t>(value)]);
}

// Compares whole keys, case included.
bool is_layer_psd_style_source_key(std::string_view key) noexcept {
    return std::find(kStyleSourceKeys.begin(), kStyleSourceKeys.end(), key) != kStyleSourceKeys.end();
}

void clear_layer_psd_style_source(Layer& layer) {
    const auto style_source = [](const UnknownPsdBlock& block) { return is_layer_psd_style_source_key(block.key); };
    const std::vector<UnknownPsdBlock>& kept = layer.unknown_psd_blocks();
    // Without a style block the function ends here and the list is not rewritten.
    if (std::none_of(kept.begin(), kept.end(), style_source)) {
        return;
    }
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    // remove_if shifts the kept blocks to the front and erase cuts off the leftover tail; without
    // the erase the list would keep its old length.
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), style_source), blocks.end());
}

}  // namespace velmor::ui
