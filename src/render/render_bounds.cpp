/*
 * Answers the per-layer questions of one render from the layer itself and, where given, a list of
 * live-edit overrides looked up by layer id. The bounds functions share that lookup and fall back
 * to the document model's geometry; for groups they recurse through the children and unite the
 * results, so an override deep in a tree can widen its ancestors. The blend-if and knockout tests
 * search layer trees and stop at the first hit. No function here changes a layer or an override.
 */
#include "render/render_bounds.h"

#include <algorithm>

#include "core/color/blend_if.h"
#include "core/model/document.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace render_detail {
namespace {

bool blend_if_group_is_identity(const BlendIfThresholds& t) noexcept {
    return t == BlendIfThresholds{};
}

bool knockout_block(const UnknownPsdBlock& block) noexcept {
    return block.key == "knko" && block.payload.size() == 4;
}

}  // namespace

const LayerBoundsOverride* layer_override_for_render(const Layer& layer,
                                                     const LayerBoundsOverrides* overrides) noexcept {
    if (overrides == nullptr) {
        return nullptr;
    }
    for (const LayerBoundsOverride& entry : *overrides) {
        if (entry.layer_id == layer.id()) {
            // The pointer aims into the caller's vector, so it holds only until that vector is
            // changed or destroyed.
            return &entry;
        }
    }
    return nullptr;
}

Rect layer_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    return entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
}

std::optional<Rect> layer_mask_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    // An absent result means either no override or an override without mask bounds; callers cannot
    // tell the two apart.
    return entry != nullptr ? entry->mask_bounds : std::nullopt;
}

Rect layer_render_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    // An artboard keeps the model's bounds even when a layer inside it is overridden.
    if (overrides == nullptr || overrides->empty() || (layer.kind() == LayerKind::group && layer.artboard())) {
        return layer_render_bounds(layer);
    }
    if (layer.kind() == LayerKind::group) {
        Rect united{};
        for (const Layer& child : layer.children()) {
            // Only overrides of descendants count in this branch; one carrying the group's own id
            // is not looked up.
            united = unite_rect(united, layer_render_bounds_for_render(child, overrides));
        }
        const int padding = layer_style_effect_padding(layer.layer_style());
        // Padding goes on after the union because the effects surround the group as a whole, and
        // an empty group stays empty instead of growing into a box of bare padding.
        return (united.empty() || padding < 1) ? united : outset_rect(united, padding);
    }
    const Rect base = layer_render_bounds(layer);
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    // The override holds plain pixel bounds, so the reach of the layer's effects is added before
    // the union.
    return entry == nullptr ? base : unite_rect(base, layer_bounds_with_effects(layer, entry->bounds));
}

// Unlike layer_render_bounds_for_render, this leaves out the group's own effect padding, and it
// visits an artboard's children, so overrides inside the board count.
Rect group_content_bounds_for_render(const Layer& group, const LayerBoundsOverrides* overrides) noexcept {
    Rect united{};
    for (const Layer& child : group.children()) {
        united = unite_rect(united, layer_render_bounds_for_render(child, overrides));
    }
    if (group.artboard()) {
        // Clipping comes before the paper test: a 20 × 20 child inside a 100 × 100 board gives 20
        // × 20 without paper and 100 × 100 with it.
        united = intersect_rect(united, group.artboard()->bounds);
        if (artboard_background_rgba(*group.artboard())) {
            united = unite_rect(united, group.artboard()->bounds);
        }
    }
    return united;
}

Rect paint_bounds_for_render(const Layer& layer, const PixelBuffer& pixels, Rect rect, bool align_with_layer,
                             int margin) {
    if (raster_view_context != nullptr) {
        const auto found = raster_view_context->find(layer.id());
        if (found != raster_view_context->end()) {
            const RasterViewAppearance& appearance = found->second;
            if (!align_with_layer) {
                // The margin matters only on this path; the fallback at the end returns the
                // rectangle as passed in.
                return outset_rect(appearance.paint, margin);
            }
            const VectorShapeContent* shape = layer.vector_shape();
            // The shape raster is recognised by address, not content, so a copy of it would get
            // the tight box instead.
            if (shape != nullptr && &pixels == &shape->fill_raster && !appearance.shape_raster.empty()) {
                return appearance.shape_raster;
            }
            return appearance.tight;
        }
    }
    if (align_with_layer) {
        // A layer without visible pixels falls through to the full rectangle.
        if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, rect)) {
            return *visible;
        }
    }
    return rect;
}

bool blend_if_has_underlying_ranges(const LayerBlendIf& blend_if) noexcept {
    return std::any_of(blend_if.channels.begin(), blend_if.channels.end(), [](const BlendIfChannelRanges& ranges) {
        return !blend_if_group_is_identity(ranges.underlying_layer);
    });
}

bool layer_has_rendered_blend_if(const Layer& layer) noexcept {
    // The status is tested first, so ranges that did not decode count as no blend-if.
    return layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded && !blend_if_is_identity(layer.blend_if());
}

bool layer_has_rendered_underlying_blend_if(const Layer& layer) noexcept {
    if (layer.blend_if_payload_status() != BlendIfPayloadStatus::decoded) {
        return false;
    }
    const LayerBlendIf blend_if = layer.blend_if();
    return !blend_if_is_identity(blend_if) && blend_if_has_underlying_ranges(blend_if);
}

namespace {

template <typename Test>
bool any_in_tree(const std::vector<Layer>& layers, const Test& test) noexcept {
    for (const Layer& layer : layers) {
        if (test(layer) || any_in_tree(layer.children(), test)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool layers_have_rendered_blend_if(const std::vector<Layer>& layers) noexcept {
    return any_in_tree(layers, [](const Layer& layer) { return layer_has_rendered_blend_if(layer); });
}

bool layers_have_rendered_underlying_blend_if(const std::vector<Layer>& layers) noexcept {
    return any_in_tree(layers, [](const Layer& layer) { return layer_has_rendered_underlying_blend_if(layer); });
}

int layer_knockout_mode(const Layer& layer) noexcept {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (knockout_block(block)) {
            const int mode = block.payload[0];
            // The first matching block decides even when its value is out of range: a first byte
            // of 2 gives 2, while 7 gives 0 and later blocks are not tried.
            return mode < 3 ? mode : 0;
        }
    }
    return 0;
}

bool layer_tree_has_knockout(const Layer& layer) noexcept {
    const int own = layer_knockout_mode(layer);
    if (own == 1 || own == 2) {
        return true;
    }
    // Visibility is not checked, so a hidden descendant that knocks out still counts.
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [](const Layer& child) { return layer_tree_has_knockout(child); });
}

bool layer_clipped_for_render(const Layer& layer) noexcept {
    return layer.clipped() && layer.kind() != LayerKind::group;
}

float group_fill_factor_for_render(const Layer& layer) noexcept {
    if (layer.kind() != LayerKind::group) {
        return 1.0f;
    }
    // Callers compare this with 1, so a fill of 0.99 already takes a group off the pass-through
    // path.
    return std::clamp(layer.fill_opacity(), 0.0f, 1.0f);
}

}  // namespace render_detail
}  // namespace velmor
