#pragma once

// The render tree: walks a list of sibling layers from the bottom (index 0)
// to the top and composites each into a compositing target, deciding for
// every layer whether it is drawn as a plain layer, as the base of a
// clipping run, as an isolated or pass-through group, through its group
// silhouette, or as an adjustment. Every function is a template over the
// target (compositing_target.h) and one algorithm serves every target and
// wrapper.
//
// Isolated groups and clipping runs are drawn into an
// IsolatedClipGroupTargetT of the target's colour type in the target's
// domain; all such targets, snapshots and override lists live on the stack
// of one call. One call tree runs on one thread and touches only its own
// targets; layers, overrides and the pattern store are only read. Errors
// from below (the strict pixel check of the pixel compositing, allocation)
// propagate unchanged; the target keeps what was drawn before.
//
// Include order: the pixel compositing (pixel_layer_compositing.h) comes
// first and must not include this header; the group compositing
// (group_compositing.h) calls back into the tree and is included after the
// declarations below, so either header may be included first.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/document_neighbours.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "render/adjustment_layer_compositing.h"
#include "render/compositing_target.h"
#include "render/group_targets.h"
#include "render/pixel_layer_compositing.h"
#include "render/render_bounds.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

class StyleMaskProvider;

template <class Target>
using KnockoutBackdropFor = KnockoutBackdropT<target_color_t<Target>>;
template <class Target>
using SnapshotFor = CompositeSnapshotT<target_color_t<Target>>;

// Composites `layers` (bottom first) over the target within `window`.
// `strict` makes unreadable layer pixels throw instead of being skipped.
// A null backdrop lets the list make its own knockout backdrop; a backdrop
// whose two fields are null makes knockout reveal transparency.
template <class Target>
void composite_layers(Target& target, const std::vector<Layer>& layers, Rect window,
                      const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                      const PatternStore* patterns, const KnockoutBackdropFor<Target>* backdrop);

// The sibling walk: knockout backdrop of the list, clipping runs, single
// layers. `composite_one(target, layer)` draws one layer that is neither a
// run nor a knockout layer under the list's backdrop.
template <class Target, class LayerFn>
void composite_sibling_layers(Target& target, const std::vector<Layer>& layers, Rect window,
                              const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                              LayerFn&& composite_one, const PatternStore* patterns,
                              const KnockoutBackdropFor<Target>* backdrop);

// Composites one layer (dispatch by kind). `restriction_applied` tells the
// layer compositing that the caller applies the layer's channel restriction.
template <class Target>
void composite_layer(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides,
                     bool strict, StyleMaskProvider* provider, const SnapshotFor<Target>* underlying,
                     const PatternStore* patterns, bool restriction_applied,
                     const KnockoutBackdropFor<Target>* backdrop);

// A pass-through group: its children straight into the target, masked by
// the group's masks, faded back toward the backdrop by the group's opacity
// (group_compositing.h).
template <class Target>
void composite_pass_through_group(Target& target, const Layer& group, Rect window,
                                  const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                                  const PatternStore* patterns, bool style_renders,
                                  const KnockoutBackdropFor<Target>* backdrop);

// The group's children flattened in isolation over `rect` (RGBA: 8-bit for
// RgbColor, 16-bit or 32-bit float for DeepRgb as to_pixel_buffer makes
// them); an artboard paints its paper under them and stays transparent
// outside its board. Knockout inside reveals transparency.
template <class Color>
[[nodiscard]] PixelBuffer group_silhouette_for_render(const Layer& group, Rect rect,
                                                      const LayerBoundsOverrides* overrides, bool strict,
                                                      StyleMaskProvider* provider, const PatternStore* patterns,
                                                      DeepDomain domain);

// The 8-bit silhouette without overrides, strict check or provider.
[[nodiscard]] PixelBuffer group_silhouette_rgb8(const Layer& group, Rect rect, const PatternStore* patterns);

// Fills the rectangle with the artboard paper (the first three bytes) as
// the target's normal-mode composite at clamp_unit(opacity).
template <class Target>
void paint_artboard_paper(Target& target, Rect rect, const std::array<std::uint8_t, 4>& rgba, float opacity) {
    const float a = clamp_unit(opacity);
    if (!(a > 0.0f) || rect.empty()) {
        return;
    }
    const RgbColor paper{rgba[0], rgba[1], rgba[2]};
    using Color = target_color_t<Target>;
    Color color{};
    if constexpr (std::is_same_v<Color, DeepRgb>) {
        color = deep_from_byte(paper, target_deep_domain(target));
    } else {
        color = paper;
    }
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            target.composite_color(x, y, color, a, BlendMode::normal);
        }
    }
}

// Draws the base content of a styled clipping run into its isolated target,
// without effects, masks, opacity or fill, recording the base coverage.
template <class Color>
void composite_clip_base_content(IsolatedClipGroupTargetT<Color>& target, const Layer& layer,
                                 const PixelBuffer& pixels, Rect pixel_bounds, Rect window, bool fold_overlays,
                                 std::optional<Rect> mask_rect, StyleMaskProvider* provider,
                                 const PatternStore* patterns);

// The one-element override list that draws `pixels` over `rect` in place of
// the layer's own content, keeping the mask bounds of its own override.
[[nodiscard]] inline LayerBoundsOverrides content_override_for(const Layer& layer, Rect rect, const PixelBuffer* pixels,
                                                               const LayerBoundsOverrides* overrides) {
    LayerBoundsOverride entry;
    entry.layer_id = layer.id();
    entry.bounds = rect;
    entry.pixels = pixels;
    if (const LayerBoundsOverride* own = layer_override_for_render(layer, overrides)) {
        entry.mask_bounds = own->mask_bounds;
    }
    return {entry};
}

// The override's visibility when engaged, else the layer's own.
[[nodiscard]] inline bool layer_visible_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    return entry && entry->visible ? *entry->visible : layer.visible();
}

}  // namespace velmor::render_detail

#include "render/group_compositing.h"

namespace velmor::render_detail {

// The per-layer step of composite_layers: composite_layer with the list's
// window, overrides, strict flag, provider, pattern store and backdrop, no
// underlying snapshot and the restriction not yet applied. It takes any
// target of colour `Color`, wrappers included.
template <class Color>
[[nodiscard]] auto composite_layer_step(Rect window, const LayerBoundsOverrides* overrides, bool strict,
                                        StyleMaskProvider* provider, const PatternStore* patterns,
                                        const KnockoutBackdropT<Color>* backdrop) {
    return [=](auto& target, const Layer& layer) {
        composite_layer(target, layer, window, overrides, strict, provider,
                        static_cast<const CompositeSnapshotT<Color>*>(nullptr), patterns, false, backdrop);
    };
}

template <class Target>
void composite_layers(Target& target, const std::vector<Layer>& layers, Rect window,
                      const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                      const PatternStore* patterns, const KnockoutBackdropFor<Target>* backdrop) {
    composite_sibling_layers(
        target, layers, window, overrides, strict, provider,
        composite_layer_step<target_color_t<Target>>(window, overrides, strict, provider, patterns, backdrop),
        patterns, backdrop);
}

namespace tree_detail {

// Copies the target's colour and alpha over `rect` into an isolated target
// of the same rectangle (colour 0 and alpha 0 outside the target).
template <class Color, class Target>
void copy_backdrop_into(IsolatedClipGroupTargetT<Color>& copy, const Target& target, Rect rect) {
    std::size_t i = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x, ++i) {
            const auto s = target.sample_color(x, y);
            if constexpr (std::is_same_v<Color, DeepRgb>) {
                copy.colors[i] = sanitize_deep(s.color, copy.domain);
            } else {
                copy.colors[i] = s.color;
            }
            copy.alpha[i] = clamp_unit(s.alpha);
        }
    }
}

// Replaces the colour of the run target `run` so that, composited over the
// target in normal mode at its own alpha, it gives `result` (the pass-through
// group drawn over a copy of the target).
template <class Color, class Target>
void unblend_pass_through_base(IsolatedClipGroupTargetT<Color>& run, const IsolatedClipGroupTargetT<Color>& result,
                               const Target& target, Rect rect) {
    std::size_t i = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x, ++i) {
            const float a = run.alpha[i];
            if (!(a > 0.0f)) {
                continue;
            }
            const auto below = target.sample_color(x, y);
            const float ra = result.alpha[i];
            const float ba = below.alpha;
            if constexpr (std::is_same_v<Color, DeepRgb>) {
                DeepRgb c{};
                for (std::size_t k = 0; k < 3; ++k) {
                    c[k] = (result.colors[i][k] * ra - (1.0f - a) * below.color[k] * ba) / a;
                }
                run.colors[i] = sanitize_deep(c, run.domain);
            } else {
                const RgbColor& r = result.colors[i];
                const RgbColor& b = below.color;
                auto channel = [&](std::uint8_t rv, std::uint8_t bv) {
                    return static_cast<std::uint8_t>(
                        clamp_byte((static_cast<float>(rv) * ra - (1.0f - a) * static_cast<float>(bv) * ba) / a));
                };
                run.colors[i] = {channel(r.r, b.r), channel(r.g, b.g), channel(r.b, b.b)};
            }
        }
    }
}

// Base `layers[base]` with the clipped layers base + 1 … end − 1.
template <class Target>
void composite_clipping_run(Target& target, const std::vector<Layer>& layers, std::size_t base, std::size_t end,
                            Rect window, const LayerBoundsOverrides* overrides, bool strict,
                            StyleMaskProvider* provider, const PatternStore* patterns) {
    using Color = target_color_t<Target>;
    const Layer& layer = layers[base];
    if (!layer_visible_for_render(layer, overrides) || !(layer.opacity() > 0.0f)) {
        return;
    }
    const bool group = layer.kind() == LayerKind::group;
    const Rect bounds = group ? layer_render_bounds_for_render(layer, overrides)
                              : layer_bounds_with_effects(layer, layer_bounds_for_render(layer, overrides));
    const Rect run_window = intersect_rect(window, bounds);
    if (run_window.empty()) {
        return;
    }
    const LayerStyle& style = layer.layer_style();
    bool run_knocks = false;
    if (style.blend_clipped_elements) {
        for (std::size_t k = base + 1; k < end && !run_knocks; ++k) {
            run_knocks = layer_tree_has_knockout(layers[k]);
        }
    }
    const bool identity_blend_if = !layer_has_rendered_blend_if(layer);
    const bool styled = style.effects_visible && !style.empty() && identity_blend_if;
    const DeepDomain domain = target_deep_domain(target);

    IsolatedClipGroupTargetT<Color> run(run_window, true, domain);
    PixelBuffer silhouette;
    LayerBoundsOverrides silhouette_overrides;
    const LayerBoundsOverrides* base_overrides = overrides;
    if (group) {
        silhouette = group_silhouette_for_render<Color>(layer, bounds, overrides, strict, provider, patterns, domain);
        silhouette_overrides = content_override_for(layer, bounds, &silhouette, overrides);
        base_overrides = &silhouette_overrides;
    }
    const bool fold = style.blend_clipped_elements ? false : style.blend_interior_elements;

    if (!styled) {
        std::optional<CompositeSnapshotT<Color>> underlying;
        if (layer_has_rendered_underlying_blend_if(layer)) {
            underlying.emplace(target, run_window);
        }
        const CompositeSnapshotT<Color>* under = underlying ? &*underlying : nullptr;
        if (group) {
            composite_pixel_layer(run, layer, run_window, base_overrides, strict, provider, under, patterns, true,
                                  static_cast<const ClipRunContent*>(nullptr),
                                  static_cast<const CompositeSnapshotT<Color>*>(nullptr), false);
            if (layer.blend_mode() == BlendMode::pass_through && identity_blend_if &&
                group_fill_factor_for_render(layer) >= 1.0f && !layer_tree_has_knockout(layer)) {
                // The run must reproduce what the pass-through group does to the backdrop.
                IsolatedClipGroupTargetT<Color> result(run_window, false, domain);
                copy_backdrop_into(result, target, run_window);
                composite_layer(result, layer, run_window, overrides, strict, provider,
                                static_cast<const CompositeSnapshotT<Color>*>(nullptr), patterns, true,
                                static_cast<const KnockoutBackdropT<Color>*>(nullptr));
                unblend_pass_through_base(run, result, target, run_window);
            }
        } else {
            composite_layer(run, layer, run_window, overrides, strict, provider, under, patterns, true,
                            static_cast<const KnockoutBackdropT<Color>*>(nullptr));
        }
    } else {
        const LayerBoundsOverride* entry = layer_override_for_render(layer, base_overrides);
        const PixelBuffer& base_pixels = entry && entry->pixels ? *entry->pixels : layer.pixels();
        const Rect base_bounds = entry ? entry->bounds : layer_pixel_bounds(layer);
        const std::optional<Rect> mask_rect = entry ? entry->mask_bounds : std::nullopt;
        composite_clip_base_content(run, layer, base_pixels, base_bounds, run_window, fold, mask_rect, provider,
                                    patterns);
    }
    run.base_drawn = true;

    std::optional<CompositeSnapshotT<Color>> run_snapshot;
    KnockoutBackdropT<Color> run_backdrop{};
    const KnockoutBackdropT<Color>* clipped_backdrop = nullptr;
    if (run_knocks) {
        run_snapshot.emplace(run, run_window);
        run_backdrop = {&*run_snapshot, &*run_snapshot};
        clipped_backdrop = &run_backdrop;
    }
    for (std::size_t k = base + 1; k < end; ++k) {
        composite_layer(run, layers[k], run_window, overrides, strict, provider,
                        static_cast<const CompositeSnapshotT<Color>*>(nullptr), patterns, false, clipped_backdrop);
    }

    if (!styled) {
        with_channel_restriction(target, restricted_channel_mask(layer),
                                 [&](auto& t) { run.merge_into(t, layer.blend_mode()); });
        return;
    }
    const PixelBuffer content = run.to_pixel_buffer();
    const ClipRunContent run_content{&content, run_window, fold};
    composite_pixel_layer(target, layer, run_window, base_overrides, strict, provider,
                          static_cast<const CompositeSnapshotT<Color>*>(nullptr), patterns, false, &run_content,
                          static_cast<const CompositeSnapshotT<Color>*>(nullptr), false);
}

// A group reached by composite_layer that is not drawn pass-through.
template <class Target>
void composite_group(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides,
                     bool strict, StyleMaskProvider* provider, const SnapshotFor<Target>* underlying,
                     const PatternStore* patterns, bool restriction_applied,
                     const KnockoutBackdropFor<Target>* backdrop, int knockout,
                     const SnapshotFor<Target>* knockout_snapshot) {
    using Color = target_color_t<Target>;
    const std::uint8_t mask = restricted_channel_mask(layer);
    if (mask == 7) {
        return;
    }
    Rect work = window;
    std::optional<std::array<std::uint8_t, 4>> paper;
    if (layer.artboard()) {
        work = intersect_rect(window, layer.artboard()->bounds);
        if (work.empty()) {
            return;
        }
        paper = artboard_background_rgba(*layer.artboard());
    }
    const bool style_renders = group_style_renders(layer);
    const bool identity_blend_if = !layer_has_rendered_blend_if(layer);
    if (knockout == 0 && identity_blend_if && layer.blend_mode() == BlendMode::pass_through &&
        group_fill_factor_for_render(layer) >= 1.0f && !layer.artboard()) {
        with_channel_restriction(target, mask, [&](auto& t) {
            composite_pass_through_group(t, layer, window, overrides, strict, provider, patterns, style_renders,
                                         backdrop);
        });
        return;
    }
    Rect area;
    if (knockout != 0 || style_renders) {
        area = group_content_bounds_for_render(layer, overrides);
    } else if (!identity_blend_if) {
        area = work;
    } else {
        area = intersect_rect(work, layer_render_bounds_for_render(layer, overrides));
    }
    if (area.empty()) {
        return;
    }
    const DeepDomain domain = target_deep_domain(target);
    if (knockout == 0 && !style_renders) {
        const LayerBlendIf blend_if = identity_blend_if ? LayerBlendIf{} : layer.blend_if();
        std::optional<CompositeSnapshotT<Color>> under;
        if (blend_if_has_underlying_ranges(blend_if)) {
            under.emplace(target, area);
        }
        IsolatedClipGroupTargetT<Color> isolated(area, false, domain);
        if (paper) {
            paint_artboard_paper(isolated, area, *paper, 1.0f);
        }
        const KnockoutBackdropT<Color> transparent{};
        composite_layers(isolated, layer.children(), area, overrides, strict, provider, patterns, &transparent);
        const std::optional<Rect> mask_bounds = layer_mask_bounds_for_render(layer, overrides);
        with_channel_restriction(target, mask, [&](auto& t) {
            isolated.merge_layer_into(t, layer, blend_if, under ? &*under : nullptr, mask_bounds);
        });
        return;
    }
    // Knockout or visible effects: the flattened group drawn like a pixel layer.
    const PixelBuffer silhouette =
        group_silhouette_for_render<Color>(layer, area, overrides, strict, provider, patterns, domain);
    const LayerBoundsOverrides silhouette_overrides = content_override_for(layer, area, &silhouette, overrides);
    composite_pixel_layer(target, layer, work, &silhouette_overrides, strict, provider, underlying, patterns,
                          restriction_applied, static_cast<const ClipRunContent*>(nullptr), knockout_snapshot,
                          knockout != 0);
}

}  // namespace tree_detail

template <class Target, class LayerFn>
void composite_sibling_layers(Target& target, const std::vector<Layer>& layers, Rect window,
                              const LayerBoundsOverrides* overrides, bool strict, StyleMaskProvider* provider,
                              LayerFn&& composite_one, const PatternStore* patterns,
                              const KnockoutBackdropFor<Target>* backdrop) {
    using Color = target_color_t<Target>;
    const std::size_t count = layers.size();
    std::size_t start = 0;
    std::optional<CompositeSnapshotT<Color>> list_snapshot;
    KnockoutBackdropT<Color> own_backdrop{};
    const KnockoutBackdropT<Color>* list_backdrop = backdrop;
    if (list_backdrop == nullptr) {
        bool knocks = false;
        for (const Layer& layer : layers) {
            if (layer_tree_has_knockout(layer)) {
                knocks = true;
                break;
            }
        }
        if (knocks) {
            const Layer& bottom = layers.front();
            if (bottom.kind() == LayerKind::pixel && bottom.pixels().format().channel_count == 3 && !bottom.clipped()) {
                // An opaque background is what knockout reveals.
                composite_one(target, bottom);
                start = count == 1 ? 1 : (layer_clipped_for_render(layers[1]) ? 0 : 1);
            }
            list_snapshot.emplace(target, window);
            own_backdrop = {&*list_snapshot, &*list_snapshot};
            list_backdrop = &own_backdrop;
        }
    }
    std::size_t w = start;
    while (w < count) {
        const Layer& layer = layers[w];
        const std::size_t next = w + 1;
        std::size_t end = next;
        if (!layer.clipped() || layer.kind() == LayerKind::group) {
            while (end < count && layers[end].clipped() && layers[end].kind() != LayerKind::group) {
                ++end;
            }
        }
        const bool run = end > next && (layer.kind() == LayerKind::pixel || layer.kind() == LayerKind::group);
        if (!run) {
            if (list_backdrop != nullptr && layer_tree_has_knockout(layer)) {
                composite_layer(target, layer, window, overrides, strict, provider,
                                static_cast<const CompositeSnapshotT<Color>*>(nullptr), patterns, false,
                                list_backdrop);
            } else {
                composite_one(target, layer);
            }
            w = next;
            continue;
        }
        tree_detail::composite_clipping_run(target, layers, w, end, window, overrides, strict, provider, patterns);
        w = end;
    }
}

template <class Target>
void composite_layer(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides,
                     bool strict, StyleMaskProvider* provider, const SnapshotFor<Target>* underlying,
                     const PatternStore* patterns, bool restriction_applied,
                     const KnockoutBackdropFor<Target>* backdrop) {
    if (!layer_visible_for_render(layer, overrides) || !(layer.opacity() > 0.0f)) {
        return;
    }
    int knockout = 0;
    const SnapshotFor<Target>* knockout_snapshot = nullptr;
    if (!(layer.clipped() && backdrop == nullptr && layer.kind() != LayerKind::group)) {
        knockout = layer_knockout_mode(layer);
        if (backdrop != nullptr) {
            knockout_snapshot = knockout == 1 ? backdrop->shallow : backdrop->deep;
        }
    }
    switch (layer.kind()) {
    case LayerKind::adjustment:
        composite_adjustment_layer(target, layer, window, overrides, restriction_applied);
        return;
    case LayerKind::group:
        tree_detail::composite_group(target, layer, window, overrides, strict, provider, underlying, patterns,
                                     restriction_applied, backdrop, knockout, knockout_snapshot);
        return;
    default:
        composite_pixel_layer(target, layer, window, overrides, strict, provider, underlying, patterns,
                              restriction_applied, static_cast<const ClipRunContent*>(nullptr), knockout_snapshot,
                              knockout != 0);
        return;
    }
}

template <class Color>
PixelBuffer render_group_silhouette_rect(const Layer& group, Rect rect, const LayerBoundsOverrides* overrides,
                                         bool strict, StyleMaskProvider* provider, const PatternStore* patterns,
                                         DeepDomain domain) {
    IsolatedClipGroupTargetT<Color> flat(rect, false, domain);
    Rect inside = rect;
    if (group.artboard()) {
        inside = intersect_rect(rect, group.artboard()->bounds);
        const auto paper = artboard_background_rgba(*group.artboard());
        if (paper && !inside.empty()) {
            paint_artboard_paper(flat, inside, *paper, 1.0f);
        }
    }
    if (!inside.empty()) {
        const KnockoutBackdropT<Color> transparent{};
        composite_sibling_layers(flat, group.children(), inside, overrides, strict, provider,
                                 composite_layer_step<Color>(inside, overrides, strict, provider, patterns,
                                                             &transparent),
                                 patterns, &transparent);
    }
    return flat.to_pixel_buffer();
}

template <class Color>
PixelBuffer group_silhouette_for_render(const Layer& group, Rect rect, const LayerBoundsOverrides* overrides,
                                        bool strict, StyleMaskProvider* provider, const PatternStore* patterns,
                                        DeepDomain domain) {
    // With overrides the silhouette is not the group's cached one.
    StyleMaskProvider* const cache = overrides == nullptr || overrides->empty() ? provider : nullptr;
    const auto build = [&](Rect r) {
        StyleMaskEntry entry;
        if (cache != nullptr) {
            if (auto base = cache->group_silhouette_base(group, r);
                base && base->pixels.width() == r.width && base->pixels.height() == r.height) {
                bool patched = true;
                for (const Rect& dirty : base->dirty_rects) {
                    const Rect part = intersect_rect(r, dirty);
                    if (part.empty()) {
                        continue;
                    }
                    const PixelBuffer fresh =
                        render_group_silhouette_rect<Color>(group, part, overrides, strict, provider, patterns, domain);
                    if (fresh.format() != base->pixels.format() || fresh.width() != part.width ||
                        fresh.height() != part.height) {
                        patched = false;
                        break;
                    }
                    const std::size_t pixel_bytes = bytes_per_pixel(fresh.format());
                    const std::size_t row_bytes = static_cast<std::size_t>(part.width) * pixel_bytes;
                    const std::size_t offset = static_cast<std::size_t>(part.x - r.x) * pixel_bytes;
                    for (int y = 0; y < part.height; ++y) {
                        std::memcpy(base->pixels.row(part.y - r.y + y).data() + offset, fresh.row(y).data(),
                                    row_bytes);
                    }
                }
                if (patched) {
                    entry.pixels = std::make_shared<const PixelBuffer>(std::move(base->pixels));
                    return entry;
                }
            }
        }
        entry.pixels = std::make_shared<const PixelBuffer>(
            render_group_silhouette_rect<Color>(group, r, overrides, strict, provider, patterns, domain));
        return entry;
    };
    const auto masked = style_mask_for_render(cache, group, StyleMaskKind::group_silhouette, 0, rect, rect, rect,
                                              rect, std::nullopt, build);
    if (!masked.first || !masked.first->pixels) {
        return PixelBuffer();
    }
    return *masked.first->pixels;
}

template <class Color>
void composite_clip_base_content(IsolatedClipGroupTargetT<Color>& target, const Layer& layer,
                                 const PixelBuffer& pixels, Rect pixel_bounds, Rect window, bool fold_overlays,
                                 std::optional<Rect> mask_rect, StyleMaskProvider* provider,
                                 const PatternStore* patterns) {
    constexpr bool deep = std::is_same_v<Color, DeepRgb>;
    const Rect buffer_rect{pixel_bounds.x, pixel_bounds.y, pixels.width(), pixels.height()};
    const Rect area = intersect_rect(intersect_rect(pixel_bounds, window), buffer_rect);
    const PixelFormat format = pixels.format();
    if (area.empty() || pixels.empty() || format.channel_count < 3) {
        return;
    }
    if (!deep && format.depth != BitDepth::u8) {
        return;
    }
    // The base's overlays and satins go in under the clipped layers when the
    // clipped layers do not blend with the layer's own effects.
    std::vector<PreparedInteriorOverlay> overlays;
    std::vector<PreparedSatin> satins;
    if (fold_overlays) {
        const LayerStyle& style = layer.layer_style();
        overlays = prepare_interior_overlays(layer, style, pixels, pixel_bounds, patterns);
        for (std::size_t i = 0; i < style.satins.size(); ++i) {
            const LayerSatin& satin = style.satins[i];
            if (satin.enabled && satin.opacity > 0.0f) {
                PreparedSatin prepared = prepare_satin(layer, pixels, area, pixel_bounds, satin, mask_rect, provider,
                                                       static_cast<unsigned>(i));
                if (prepared.mask) {
                    satins.push_back(std::move(prepared));
                }
            }
        }
    }
    const bool folding = !overlays.empty() || !satins.empty();
    const auto record = [&target](int x, int y, float a) {
        if (target.clipping_mode && !target.base_drawn) {
            const std::ptrdiff_t i = target.index_of(x, y);
            if (i >= 0 && !target.base_coverage.empty()) {
                float& m = target.base_coverage[static_cast<std::size_t>(i)];
                m = std::max(m, clamp_unit(a));
            }
        }
    };
    const int bx = area.x - pixel_bounds.x;
    if constexpr (!deep) {
        const std::size_t channels = format.channel_count;
        for (int y = area.y; y < area.y + area.height; ++y) {
            const std::uint8_t* row = pixels.row(y - pixel_bounds.y).data() + static_cast<std::size_t>(bx) * channels;
            if (!folding) {
                target.composite_blended_row(area.x, y, row, nullptr, area.width, format.channel_count, 1.0f,
                                             BlendMode::normal);
                continue;
            }
            for (int k = 0; k < area.width; ++k, row += channels) {
                const float a = channels >= 4 ? static_cast<float>(row[3]) / 255.0f : 1.0f;
                if (!(a > 0.0f)) {
                    continue;
                }
                const int x = area.x + k;
                const ByteRgb folded =
                    fold_prepared_satins(fold_interior_overlays(ByteRgb{row[0], row[1], row[2]}, overlays, x, y),
                                         satins, x, y);
                record(x, y, a);
                target.composite_color(x, y, to_rgb_color(folded), a, BlendMode::normal);
            }
        }
    } else {
        std::vector<float> row(static_cast<std::size_t>(area.width) * 4);
        for (int y = area.y; y < area.y + area.height; ++y) {
            load_rgba_row(pixels, y - pixel_bounds.y, bx, area.width, target.domain, row);
            for (int k = 0; k < area.width; ++k) {
                const float* p = row.data() + static_cast<std::size_t>(k) * 4;
                const float a = p[3] / 255.0f;
                if (!(a > 0.0f)) {
                    continue;
                }
                const int x = area.x + k;
                DeepRgb colour{p[0], p[1], p[2]};
                if (folding) {
                    colour = fold_prepared_satins(fold_interior_overlays(colour, overlays, x, y, target.domain), satins,
                                                  x, y, target.domain);
                }
                record(x, y, a);
                target.composite_color(x, y, colour, a, BlendMode::normal);
            }
        }
    }
}

// Compiled once in render_tree.cpp for the targets of this library.
extern template void composite_layers(Rgb8PixelBufferTarget&, const std::vector<Layer>&, Rect,
                                      const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                                      const KnockoutBackdropFor<Rgb8PixelBufferTarget>*);
extern template void composite_layers(Rgb8PerPixelTarget&, const std::vector<Layer>&, Rect,
                                      const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                                      const KnockoutBackdropFor<Rgb8PerPixelTarget>*);
extern template void composite_layers(Rgba8PixelBufferTarget&, const std::vector<Layer>&, Rect,
                                      const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                                      const KnockoutBackdropFor<Rgba8PixelBufferTarget>*);
extern template void composite_layers(IsolatedClipGroupTarget8&, const std::vector<Layer>&, Rect,
                                      const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                                      const KnockoutBackdropFor<IsolatedClipGroupTarget8>*);
extern template void composite_layers(IsolatedClipGroupTargetDeep&, const std::vector<Layer>&, Rect,
                                      const LayerBoundsOverrides*, bool, StyleMaskProvider*, const PatternStore*,
                                      const KnockoutBackdropFor<IsolatedClipGroupTargetDeep>*);

}  // namespace velmor::render_detail
