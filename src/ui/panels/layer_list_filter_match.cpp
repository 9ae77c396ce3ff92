/*
 * Decides whether a layer passes the layer list's filter. Kind, property, colour label and
 * selection are separate criteria: a layer must satisfy each one that is set, while within a
 * criterion one matching bit is enough. A filter with none set lets every layer through. Name text
 * is matched by a function of its own and is not part of the combined test.
 */
#include "ui/panels/layer_list_filter_match.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {

// Empty text matches every name; otherwise the text may occur anywhere, ignoring case.
bool layer_name_matches_filter(const Layer& layer, const QString& text) {
    return text.isEmpty() || QString::fromStdString(layer.name()).indexOf(text, 0, Qt::CaseInsensitive) >= 0;
}

// Gives exactly one bit, so the order of the tests decides for a layer that fits several. A fill
// layer that is also a vector shape counts as 8, not 4.
std::uint32_t layer_filter_kind_bit(const Layer& layer) {
    if (layer.kind() == LayerKind::group) {
        return 32;
    }
    if (layer.kind() == LayerKind::adjustment || layer_is_adjustment(layer)) {
        return 8;
    }
    if (layer.kind() == LayerKind::text || layer_is_text(layer)) {
        return 2;
    }
    if (layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer)) {
        return 16;
    }
    if (layer_is_fill_layer(layer)) {
        return 8;
    }
    if (layer.kind() == LayerKind::vector || layer_is_vector_shape(layer)) {
        return 4;
    }
    return 1;
}

namespace {

// Tests a single property bit; background may be null.
bool has_property(const Layer& layer, std::uint32_t bit, const Layer* background,
                  const std::vector<Layer>& top_layers) {
    switch (bit) {
    case 1: return layer.mask().has_value() || layer.vector_mask() != nullptr;
    case 2: return layer.layer_style().effect_count() > 0;
    case 64: {
        const BlendMode mode = layer.blend_mode();
        if (mode != BlendMode::pass_through && mode != BlendMode::normal) {
            return true;
        }
        // A plain folder passes through by default, so Normal is a choice there.
        return mode == BlendMode::normal && layer.kind() == LayerKind::group && !layer_is_artboard(layer);
    }
    case 4: return !layer.visible();
    case 8:
        // The background layer counts as locked even with no lock flag set.
        return (layer_lock_flags(layer) & 7u) != 0 || (background != nullptr && background->id() == layer.id());
    // A stored link group is not enough; the link also has to be effective among the whole layer
    // tree.
    case 16: return layer.link_group() != 0 && effective_link_group(top_layers, layer.id()) != 0;
    case 32: return layer.smart_filter_stack() != nullptr;
    default: return false;
    }
}

}  // namespace

bool layer_matches_list_filter(const Layer& layer, const LayerListFilter& filter,
                               std::optional<std::uint64_t> active_id, const Layer* background,
                               const std::vector<Layer>& top_layers) {
    if (filter.kind_bits != 0 && (filter.kind_bits & layer_filter_kind_bit(layer)) == 0) {
        return false;
    }
    if (filter.property_bits != 0) {
        bool any = false;
        for (const std::uint32_t bit : {1u, 2u, 64u, 4u, 8u, 16u, 32u}) {
            if ((filter.property_bits & bit) != 0 && has_property(layer, bit, background, top_layers)) {
                any = true;
                break;
            }
        }
        if (!any) {
            return false;
        }
    }
    if (filter.color_label_bits != 0) {
        // Labels above 11 are treated as none, and a layer without a label never passes. Label 3
        // tests the bit with value 8.
        const unsigned label = layer.color_label() > 11 ? 0u : layer.color_label();
        if (label == 0 || (filter.color_label_bits & (1u << label)) == 0) {
            return false;
        }
    }
    if (filter.selected_only) {
        // The active layer passes even if it is missing from selected_ids.
        const bool active = active_id.has_value() && *active_id == layer.id();
        if (!active && !filter.selected_ids.contains(layer.id())) {
            return false;
        }
    }
    return true;
}

// Has to list the same criteria that layer_matches_list_filter tests.
bool layer_list_filter_has_criteria(const LayerListFilter& filter) noexcept {
    return filter.kind_bits != 0 || filter.property_bits != 0 || filter.color_label_bits != 0 ||
           filter.selected_only;
}

}  // namespace velmor::ui
