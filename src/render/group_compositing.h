#pragma once

// Pass-through groups and the opacity fade of groups drawn straight into
// their parent's target. Isolated groups and clipping runs merge through the
// members of IsolatedClipGroupTargetT (group_targets.h).
//
// A pass-through group has no buffer of its own: its children composite
// straight into the parent's target, so their blend modes act on what lies
// under the group; the group's masks scale every write (GroupMaskedTarget)
// and its opacity fades the touched area back toward a snapshot of the
// backdrop taken before the group. Templates over the target type; one
// target is used by one thread.

#include <optional>
#include <type_traits>
#include <vector>

#include "core/model/layer.h"
#include "core/model/rect.h"
#include "render/group_targets.h"
#include "render/mask_coverage.h"
#include "render/render_bounds.h"
#include "render/render_tree.h"

namespace velmor::render_detail {

// Mixes the target back toward `snapshot` over `rect`: amount 1 keeps the
// target, amount 0 restores the snapshot; a linear mix of the premultiplied
// states. Pixels equal in both are never rewritten.
template <class Target>
void fade_toward_snapshot(Target& target, const CompositeSnapshotT<target_color_t<Target>>& snapshot, Rect rect,
                          float amount) {
    using Color = target_color_t<Target>;
    const float t = clamp_unit(amount);
    const DeepDomain domain = target_deep_domain(target);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const auto before = snapshot.sample_color(x, y);
            const auto now = target.sample_color(x, y);
            if (before.alpha == now.alpha && before.color == now.color) {
                continue;
            }
            const float a = before.alpha + (now.alpha - before.alpha) * t;
            if (!(a > 0.0f)) {
                continue;
            }
            const float wb = before.alpha * (1.0f - t) / a;
            const float wn = now.alpha * t / a;
            Color mixed{};
            if constexpr (std::is_same_v<Color, DeepRgb>) {
                for (std::size_t k = 0; k < 3; ++k) {
                    mixed[k] = sanitize_deep_channel(before.color[k] * wb + now.color[k] * wn, domain);
                }
            } else {
                auto channel = [&](std::uint8_t b, std::uint8_t n) {
                    return static_cast<std::uint8_t>(
                        clamp_byte(static_cast<float>(b) * wb + static_cast<float>(n) * wn));
                };
                mixed = {channel(before.color.r, now.color.r), channel(before.color.g, now.color.g),
                         channel(before.color.b, now.color.b)};
            }
            target.store_color(x, y, mixed, a);
        }
    }
}

namespace group_detail {

// Whether some layer of the tree can change pixels outside its render
// bounds: an adjustment acts on the whole window, whatever its bounds.
[[nodiscard]] inline bool tree_has_unbounded_layer(const std::vector<Layer>& layers,
                                                   const LayerBoundsOverrides* overrides) noexcept {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::adjustment) {
            return true;
        }
        if (tree_has_unbounded_layer(layer.children(), overrides)) {
            return true;
        }
    }
    return false;
}

// The part of the window a pass-through group can touch; snapshots, fades
// and mask planes need nothing beyond it.
[[nodiscard]] inline Rect pass_through_extent(const Layer& group, Rect window, const LayerBoundsOverrides* overrides) {
    if (tree_has_unbounded_layer(group.children(), overrides)) {
        return window;
    }
    return intersect_rect(window, layer_render_bounds_for_render(group, overrides));
}

// Calls fn with the target masked by the group's masks as well. Wrapper types
// stay within T, GroupMaskedTarget<T>, ChannelRestrictedTarget<T> and
// ChannelRestrictedTarget<GroupMaskedTarget<T>>: an existing mask stack
// takes the entry for the call instead of being wrapped again (a restriction
// commutes with the mask scaling, so its wrapper may sit outside).
template <class Target, class Fn>
void with_group_mask(Target& target, const Layer& group, std::optional<Rect> mask_bounds, Rect extent, Fn&& fn) {
    if constexpr (is_group_masked_target_v<Target>) {
        using Entry = typename Target::MaskEntry;
        target.push_mask(Entry{&group, mask_bounds}, extent);
        try {
            fn(target);
        } catch (...) {
            target.pop_mask();
            throw;
        }
        target.pop_mask();
    } else if constexpr (is_channel_restricted_target_v<Target>) {
        using Inner = typename Target::inner_type;
        if constexpr (is_group_masked_target_v<Inner>) {
            using Entry = typename Inner::MaskEntry;
            target.inner.push_mask(Entry{&group, mask_bounds}, extent);
            try {
                fn(target);
            } catch (...) {
                target.inner.pop_mask();
                throw;
            }
            target.inner.pop_mask();
        } else {
            GroupMaskedTarget<Inner> masked(target.inner);
            masked.push_mask({&group, mask_bounds}, extent);
            ChannelRestrictedTarget<GroupMaskedTarget<Inner>> restricted(masked, target.restriction_stack);
            fn(restricted);
        }
    } else {
        GroupMaskedTarget<Target> masked(target);
        masked.push_mask({&group, mask_bounds}, extent);
        fn(masked);
    }
}

// A pass-through group's effects over its children, from its silhouette.
template <class Target>
void draw_effects_over_children(Target& target, const Layer& group, const PixelBuffer& silhouette, Rect window,
                                Rect content, Rect area, const std::optional<Rect>& mask_bounds,
                                StyleMaskProvider* provider, const PatternStore* patterns,
                                const std::vector<PreparedStroke>& strokes) {
    const LayerStyle& style = group.layer_style();
    for (const LayerPatternOverlay& o : style.pattern_overlays) {
        render_pattern_overlay(target, group, silhouette, window, content, o, mask_bounds, patterns, nullptr);
    }
    for (const LayerGradientFill& g : style.gradient_fills) {
        render_gradient_fill(target, group, silhouette, window, content, g, mask_bounds, nullptr);
    }
    for (const LayerColorOverlay& c : style.color_overlays) {
        render_color_overlay(target, group, silhouette, window, content, c, mask_bounds, nullptr);
    }
    std::vector<PreparedSatin> satins;
    for (std::size_t j = 0; j < style.satins.size(); ++j) {
        const LayerSatin& satin = style.satins[j];
        if (satin.enabled && satin.opacity > 0.0f) {
            PreparedSatin p = prepare_satin(group, silhouette, area, content, satin, mask_bounds, provider,
                                            static_cast<unsigned>(j));
            if (p.mask) {
                satins.push_back(std::move(p));
            }
        }
    }
    if (!satins.empty()) {
        composite_satin_pass(target, group, silhouette, content, mask_bounds, area, group.opacity(), satins, nullptr);
    }
    for (std::size_t i = 0; i < style.inner_glows.size(); ++i) {
        render_inner_glow(target, group, silhouette, window, content, style.inner_glows[i], mask_bounds, provider,
                          static_cast<unsigned>(i), nullptr);
    }
    for (std::size_t i = 0; i < style.inner_shadows.size(); ++i) {
        render_inner_shadow(target, group, silhouette, window, content, style.inner_shadows[i], mask_bounds, provider,
                            static_cast<unsigned>(i), nullptr);
    }
    for (std::size_t j = strokes.size(); j-- > 0;) {
        std::vector<const PreparedStroke*> occluders;
        for (const PreparedStroke& k : strokes) {
            if (k.instance_index < strokes[j].instance_index && !k.stroke->overprint &&
                !stroke_knockout_is_identity(*k.stroke, group)) {
                occluders.push_back(&k);
            }
        }
        render_prepared_stroke(target, group, strokes[j], mask_bounds, occluders);
    }
    for (const bool stroke_emboss : {false, true}) {
        for (std::size_t i = 0; i < style.bevels.size(); ++i) {
            if ((style.bevels[i].style == BevelEmbossStyleKind::stroke_emboss) == stroke_emboss) {
                render_bevel_emboss(target, group, silhouette, window, content, style.bevels[i], mask_bounds,
                                    provider, static_cast<unsigned>(i), patterns, &style.strokes);
            }
        }
    }
}

}  // namespace group_detail

template <class Target>
void composite_pass_through_group(Target& target, const Layer& group, Rect window,
                                  const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                                  const PatternStore* patterns, bool style_renders,
                                  const KnockoutBackdropFor<Target>* backdrop) {
    using Color = target_color_t<Target>;
    const float opacity = group.opacity();
    const bool knock = layer_tree_has_knockout(group);
    const Rect extent = group_detail::pass_through_extent(group, window, overrides);

    std::optional<CompositeSnapshotT<Color>> before;
    if (opacity < 1.0f || knock) {
        // Nothing of the group, knockout included, reaches beyond its extent.
        before.emplace(target, extent);
    }
    KnockoutBackdropT<Color> children_backdrop_value{};
    const KnockoutBackdropT<Color>* children_backdrop = backdrop;
    if (knock) {
        children_backdrop_value.shallow = &*before;
        children_backdrop_value.deep = backdrop != nullptr ? backdrop->deep : nullptr;
        children_backdrop = &children_backdrop_value;
    }

    // The group's own layer effects draw around and over its children from
    // its silhouette, at the group's opacity (the fade below then applies it
    // once more, as to everything the group drew).
    const LayerStyle& style = group.layer_style();
    const bool effects_on = style.effects_visible;
    PixelBuffer silhouette;
    Rect content{};
    std::optional<Rect> mask_bounds;
    bool has_silhouette = false;
    std::vector<PreparedStroke> strokes;
    if (style_renders) {
        content = group_content_bounds_for_render(group, overrides);
        if (!content.empty()) {
            silhouette = group_silhouette_for_render<Color>(group, content, overrides, strict, provider, patterns,
                                                            target_deep_domain(target));
            has_silhouette = !silhouette.empty();
            mask_bounds = layer_mask_bounds_for_render(group, overrides);
        }
    }
    if (has_silhouette && effects_on) {
        for (std::size_t i = 0; i < style.drop_shadows.size(); ++i) {
            render_drop_shadow(target, group, silhouette, window, content, style.drop_shadows[i], mask_bounds,
                               provider, static_cast<unsigned>(i));
        }
        for (std::size_t i = 0; i < style.outer_glows.size(); ++i) {
            render_outer_glow(target, group, silhouette, window, content, style.outer_glows[i], mask_bounds, provider,
                              static_cast<unsigned>(i));
        }
        for (std::size_t i = 0; i < style.strokes.size(); ++i) {
            if (auto p = prepare_stroke_render(group, silhouette, window, content, style.strokes[i], mask_bounds,
                                               provider, static_cast<unsigned>(i))) {
                strokes.push_back(std::move(*p));
            }
        }
        render_group_stroke_underlay(target, group, silhouette, content, strokes, mask_bounds);
    }

    auto children = [&](auto& t) {
        composite_sibling_layers(t, group.children(), window, overrides, strict, provider,
                                 composite_layer_step<Color>(window, overrides, strict, provider, patterns,
                                                             children_backdrop),
                                 patterns, children_backdrop);
    };
    if (layer_has_enabled_masks(group)) {
        group_detail::with_group_mask(target, group, layer_mask_bounds_for_render(group, overrides), extent, children);
    } else {
        children(target);
    }

    const Rect area = intersect_rect(window, content);
    if (has_silhouette && effects_on && !area.empty()) {
        group_detail::draw_effects_over_children(target, group, silhouette, window, content, area, mask_bounds,
                                                 provider, patterns, strokes);
    }

    if (before && opacity < 1.0f) {
        fade_toward_snapshot(target, *before, extent, opacity);
    }
}

}  // namespace velmor::render_detail
