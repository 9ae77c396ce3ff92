/*
 * Draws one layer in a fixed sequence, each step blending over what the earlier ones left in the
 * target. composite_pixel_layer settles overrides and channel restriction, draws shadows and outer
 * glows, then prepares satins, strokes and interior effects. It hands them to
 * composite_layer_content through a PixelLayerPass and a ContentFold, which point at its locals
 * and so must not outlive the call. Effects that could not fold into the content colour are drawn
 * onto the target afterwards, followed by strokes and finally bevels.
 */
#pragma once

// Compositing of one pixel layer (or of a group through its flattened
// silhouette) into a compositing target: visibility, channel restriction,
// knockout, the layer and vector masks, blend-if, opacity, fill opacity and
// the blend mode with its dissolve and special-fill cases.
//
// A template over the target protocol of compositing_target.h, instantiated
// for every target and wrapper. The content pass allocates once per call
// (the mask coverage plane, one row of deep samples, the snapshots a later
// step reads) and nothing per row or pixel. On 8-bit targets with a row
// member, rows that need no per-pixel work go through that member and give
// the bytes of the per-pixel rule.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document_neighbours.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_content.h"
#include "render/bevel_emboss.h"
#include "render/compositing_target.h"
#include "render/effect_sources.h"
#include "render/exterior_effects.h"
#include "render/group_targets.h"
#include "render/interior_effects.h"
#include "render/interior_passes.h"
#include "render/mask_coverage.h"
#include "render/pixel_layer_compositing_p.h"
#include "render/render_bounds.h"
#include "render/stroke_effect.h"

namespace velmor::render_detail {

// Some pattern overlay, gradient fill or colour overlay is enabled with opacity above 0.
[[nodiscard]] inline bool style_has_overlays(const LayerStyle& style) noexcept {
    // Works for the three effect types alike because each has `enabled` and `opacity`; an empty
    // list gives false.
    const auto on = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& e) { return e.enabled && e.opacity > 0.0f; });
    };
    return on(style.pattern_overlays) || on(style.gradient_fills) || on(style.color_overlays);
}

// An empty `a` never matches, so a shape that lacks a fill or stroke raster is not taken to have
// one.
[[nodiscard]] inline bool same_size(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    return !a.empty() && a.width() == b.width() && a.height() == b.height();
}

// Satins that cannot fold (fill below 1, blend-if, or effects computed from
// another matte) drawn over the composited layer; fill does not scale them.
template <class Target>
void composite_satin_pass(Target& target, const Layer& layer, const PixelBuffer& matte, Rect bounds,
                          const std::optional<Rect>& mask_rect, Rect area, float opacity,
                          const std::vector<PreparedSatin>& satins, const StrokeKnockoutPlane* knockout) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            // The overload with a rectangle is taken only when the layer's override supplies mask
            // bounds.
            const float mask = mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect) : layer_mask_alpha_at(layer, x, y);
            // Widened before subtracting, since the difference can exceed int: x = 2,000,000,000
            // with bounds.x = -2,000,000,000 gives 4,000,000,000. The cast back to int below is
            // sound because the range test has passed by then.
            const long long px = static_cast<long long>(x) - bounds.x;
            const long long py = static_cast<long long>(y) - bounds.y;
            if (px < 0 || py < 0 || px >= matte.width() || py >= matte.height()) {
                continue;
            }
            // Everything that weakens the layer at this pixel except fill. Matte 0.5, mask 0.5,
            // opacity 0.8 and no knockout give 0.2; a satin of mask value 1 and opacity 0.5 is
            // then drawn at 0.1.
            const float a = pixel_alpha_at(matte, static_cast<int>(px), static_cast<int>(py)) * mask * opacity *
                            (knockout != nullptr ? knockout->factor(x, y) : 1.0f);
            // The negated comparison skips NaN as well as zero and below.
            if (!(a > 0.0f)) {
                continue;
            }
            // Satins are blended one after another in list order, so a later satin lies over an
            // earlier one.
            for (const PreparedSatin& s : satins) {
                const float v = prepared_mask_value(s.mask.get(), s.mask_rect, x, y) * a * clamp_unit(s.satin->opacity);
                if (v > 0.0f) {
                    composite_effect_color(target, x, y, s.satin->color, v, s.satin->blend_mode, dissolve_field::satin);
                }
            }
        }
    }
}

// Knockout, the content pass and the knockout fade over `pass.area`.
template <class Target>
void composite_layer_content(Target& target, const Layer& layer, PixelLayerPass<target_color_t<Target>>& pass,
                             const ContentFold& fold, const PixelBuffer& pixels, Rect bounds,
                             const std::optional<Rect>& mask_rect, const PixelBuffer& content, Rect content_bounds,
                             const CompositeSnapshotT<target_color_t<Target>>* knockout_backdrop, bool knockout,
                             std::optional<CompositeSnapshotT<target_color_t<Target>>>& pre_effects) {
    using Color = target_color_t<Target>;
    // Every colour type other than RgbColor counts as deep and goes straight to the per-pixel
    // pass; the row shortcuts below are compiled for 8-bit targets only.
    constexpr bool deep = !std::is_same_v<Color, RgbColor>;

    // Must be taken before knock_out_backdrop changes the target, because fade_knockout needs the
    // earlier pixels to fade back towards.
    std::optional<CompositeSnapshotT<Color>> before;
    std::vector<float> knockout_coverage;
    if (knockout) {
        before.emplace(target, pass.area);
        knockout_coverage = knock_out_backdrop(target, pass, layer, pixels, bounds, mask_rect, knockout_backdrop);
        // The caller captured this snapshot before the backdrop was knocked out, so it is stale
        // now and is taken again from the changed target.
        if (pre_effects) {
            pre_effects.emplace(target, pass.area);
        }
    }
    pass.pre_effects = pre_effects ? &*pre_effects : nullptr;

    // Owns the coverage that pass.mask_plane points into. It dies when this function returns, so
    // the pointer left in the caller's pass must not be read after that.
    std::vector<float> mask_plane;
    if (layer_has_enabled_masks(layer)) {
        mask_plane = build_mask_coverage_plane(layer, pass.area, mask_rect);
        pass.mask_plane = mask_plane.data();
    }

    profile_compositor_step(target, layer, "base_pixels", pass.area, [&] {
        if constexpr (!deep) {
            // The cel path is left to targets without a group mask or channel restriction wrapper.
            // An isolated target qualifies only outside clipping mode and before its base has been
            // drawn.
            constexpr bool unwrapped = !is_group_masked_target_v<Target> && !is_channel_restricted_target_v<Target>;
            if constexpr (unwrapped) {
                bool plain_target = true;
                if constexpr (is_isolated_target_v<Target>) {
                    plain_target = !target.clipping_mode && !target.base_drawn;
                }
                // The cel rows take only a plain RGBA8 layer: no split blend, no folded effects,
                // no stroke underlays and no knockout plane. If one of these is present, control
                // falls through to the paths below.
                if (plain_target && !pass.split && !fold.active() && pass.underlays == nullptr &&
                    pass.knockout_plane == nullptr && content.format() == PixelFormat::rgba8() &&
                    uses_aseprite_cel_blend(layer)) {
                    composite_aseprite_cel_rows(target, pass, content, content_bounds);
                    // Leaves only the lambda of this step; the knockout fade after it still runs.
                    return;
                }
            }
            if constexpr (TargetHasCompositeBlendedRow<Target>) {
                // Each condition rules out something that must be decided pixel by pixel: fill
                // below 1, blend-if, dissolve, folded effects or strokes. A new per-pixel feature
                // needs a test here too, or the row path would silently ignore it.
                if (!pass.split && !fold.active() && pass.fill == 1.0f && !pass.has_blend_if &&
                    pass.mode != BlendMode::dissolve && pass.underlays == nullptr && pass.knockout_plane == nullptr) {
                    composite_content_rows(target, pass, content, content_bounds);
                    return;
                }
            }
        }
        composite_content_per_pixel(target, pass, fold, content, content_bounds);
    });

    // Engaged exactly when `knockout` was set, so knockout_coverage has been filled whenever this
    // runs.
    if (before) {
        fade_knockout(target, pass.area, knockout_coverage, *before, knockout_backdrop);
    }
}

// Draws `layer` (kind pixel or group) into `target` within `window`.
// `underlying` is the backdrop read by blend-if underlying ranges when the
// layer is drawn into an empty isolated target (null: taken from the target
// when needed); `knockout_backdrop` is what the layer reveals where it knocks
// out (null: transparency). With `restriction_applied` the caller applies the
// layer's channel restriction itself. With `strict`, pixels that cannot be
// read (fewer than three channels; not 8-bit on 8-bit targets) throw
// std::invalid_argument "The starter compositor currently supports RGB/RGBA
// 8-bit layers only"; otherwise such a layer is skipped. Nothing else fails;
// what was drawn before an exception stays in the target.
template <class Target>
void composite_pixel_layer(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides,
                           bool strict, StyleMaskProvider* provider,
                           const CompositeSnapshotT<target_color_t<Target>>* underlying, const PatternStore* patterns,
                           bool restriction_applied, const ClipRunContent* clip_content,
                           const CompositeSnapshotT<target_color_t<Target>>* knockout_backdrop, bool knockout) {
    using Color = target_color_t<Target>;
    constexpr bool deep = !std::is_same_v<Color, RgbColor>;

    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    // An override that states a visibility wins in both directions: a hidden layer with an
    // override of true is drawn, a visible one with false is not. Without a stated value the
    // layer's own flag decides.
    const bool visible = entry != nullptr && entry->visible ? *entry->visible : layer.visible();
    if (!visible || !(layer.opacity() > 0.0f)) {
        return;
    }
    if (layer.kind() != LayerKind::pixel && layer.kind() != LayerKind::group) {
        return;
    }

    const std::uint8_t restricted = restricted_channel_mask(layer);
    // All three channel bits are set, so there is nothing left to draw into and the effects are
    // skipped too.
    if (restricted == 7) {
        return;
    }
    // Re-enters this function once with restriction_applied set, so that the effects as well as
    // the content are drawn under the restriction. The second call passes this block by.
    if (restricted != 0 && !restriction_applied) {
        if constexpr (is_channel_restricted_target_v<Target>) {
            // Nested restrictions add to the wrapper already in place.
            struct Pop {
                Target& t;
                // A destructor rather than a plain call, so the restriction is also popped when
                // the nested call throws, as it does for unreadable pixels in a strict render.
                ~Pop() { t.pop_restriction(); }
            };
            target.push_restriction(restricted);
            const Pop pop{target};
            composite_pixel_layer(target, layer, window, overrides, strict, provider, underlying, patterns, true,
                                  clip_content, knockout_backdrop, knockout);
        } else {
            // Wrapping changes the target type. The constexpr branch above keeps an already
            // wrapped target from being wrapped again, without which the template would
            // instantiate itself endlessly.
            ChannelRestrictedTarget<Target> wrapped(target, restricted);
            composite_pixel_layer(wrapped, layer, window, overrides, strict, provider, underlying, patterns, true,
                                  clip_content, knockout_backdrop, knockout);
        }
        return;
    }

    const PixelBuffer& pixels = entry != nullptr && entry->pixels != nullptr ? *entry->pixels : layer.pixels();
    if (pixels.empty()) {
        return;
    }
    if (!layer_pixels_readable(pixels, deep)) {
        if (strict) {
            throw_unreadable_layer_pixels();
        }
        return;
    }

    const Rect bounds = entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
    const std::optional<Rect> mask_rect = entry != nullptr ? entry->mask_bounds : std::nullopt;
    // Inside a clip run the colours come from the run's buffer at its own rectangle, while the
    // layer's own pixels and bounds still decide the drawn area and the effect matte.
    const bool clipped_content = clip_content != nullptr && clip_content->content != nullptr;
    const PixelBuffer& content = clipped_content ? *clip_content->content : pixels;
    const Rect content_bounds = clipped_content ? clip_content->rect : bounds;

    PixelLayerPass<Color> pass;
    pass.area = intersect_rect(window, bounds);
    pass.opacity = layer.opacity();
    pass.fill = layer.fill_opacity();
    pass.mode = layer.blend_mode();
    pass.domain = target_deep_domain(target);
    // Ranges are read only from a decoded payload. Identity ranges count as no blend-if at all,
    // which keeps folding and the row paths available.
    if (layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded) {
        pass.blend_if = layer.blend_if();
        pass.has_blend_if = !blend_if_is_identity(pass.blend_if);
    }
    pass.under = pass.has_blend_if && blend_if_has_underlying_ranges(pass.blend_if);
    const bool area_empty = pass.area.empty();

    // Captured before the shadows and glows are drawn, so the underlying ranges test the backdrop
    // without this layer's own effects. A snapshot passed by the caller takes precedence; this
    // local one must live as long as the pass.
    std::optional<CompositeSnapshotT<Color>> own_under;
    pass.under_snapshot = underlying;
    if (underlying == nullptr && pass.under && !area_empty) {
        own_under.emplace(target, pass.area);
        pass.under_snapshot = &*own_under;
    }

    const LayerStyle& style = layer.layer_style();
    const bool effects_on = style.effects_visible;
    const bool has_outer = effects_on && style_has_outer_effects(style);
    std::optional<CompositeSnapshotT<Color>> pre_effects;
    // Has to precede the shadow loop: it keeps the backdrop as it was before the outer effects.
    // The same conditions make pass.split true further down, so change the two together.
    if (has_outer && pass.mode != BlendMode::normal && !pass.has_blend_if && pass.fill == 1.0f && !area_empty) {
        pre_effects.emplace(target, pass.area);
    }

    const PixelBuffer& matte = effect_matte_source_for_render(layer, pixels);
    // Compared by address, not by content: a matte is the layer's own only when the very same
    // buffer is returned.
    const bool matte_differs = &matte != &pixels;
    if (effects_on) {
        // Drawn over `window` and not pass.area, and even when that area is empty, because a
        // shadow can fall inside the window while the layer itself lies outside it.
        for (std::size_t i = 0; i < style.drop_shadows.size(); ++i) {
            profile_compositor_step(target, layer, "drop_shadow", window, [&] {
                render_drop_shadow(target, layer, matte, window, bounds, style.drop_shadows[i], mask_rect, provider,
                                   static_cast<unsigned>(i));
            });
        }
        for (std::size_t i = 0; i < style.outer_glows.size(); ++i) {
            profile_compositor_step(target, layer, "outer_glow", window, [&] {
                render_outer_glow(target, layer, matte, window, bounds, style.outer_glows[i], mask_rect, provider,
                                  static_cast<unsigned>(i));
            });
        }
    }

    const bool overlays_folded = clip_content != nullptr && clip_content->overlays_folded;
    std::vector<PreparedSatin> satins;
    // Only prepared here; they are drawn either within the content pass or by
    // composite_satin_pass. A clip run that has folded the overlays gets no satins here at all.
    if (!area_empty && effects_on && !overlays_folded && !style.satins.empty()) {
        profile_compositor_step(target, layer, "satin", window, [&] {
            for (std::size_t i = 0; i < style.satins.size(); ++i) {
                const LayerSatin& satin = style.satins[i];
                if (!satin.enabled || !(satin.opacity > 0.0f)) {
                    continue;
                }
                // The index stays the satin's place in the style list even when disabled entries
                // before it were skipped. With the first of two satins disabled, the second is
                // still instance 1.
                PreparedSatin prepared =
                    prepare_satin(layer, matte, window, bounds, satin, mask_rect, provider, static_cast<unsigned>(i));
                if (prepared.mask) {
                    satins.push_back(std::move(prepared));
                }
            }
        });
    }
    // Picks one of two routes, so that no satin is drawn twice: true hands the list to the fold,
    // false leaves it to the pass after the content.
    const bool satins_folded = pass.fill == 1.0f && !pass.has_blend_if && !matte_differs;

    // Strokes: those whose underlay mixes into the content pass, and those
    // that knock the content out beneath them.
    const bool direct = pass.mode == BlendMode::normal || (pass.fill == 1.0f && !pass.has_blend_if);
    // Filled only while `direct` holds. Multiply at fill 0.5 is not direct, so its split strokes
    // get merge_underlay and go into `knockouts` alone; Multiply at fill 1 without blend-if is
    // direct and puts them into both lists.
    std::vector<PreparedStroke> underlays;
    std::vector<PreparedStroke> knockouts;
    std::optional<StrokeKnockoutPlane> knockout_store;
    if (effects_on) {
        for (std::size_t j = 0; j < style.strokes.size(); ++j) {
            const LayerStroke& stroke = style.strokes[j];
            // Such a stroke takes nothing away from the content. Unless its mask has split pixels
            // it is left out of `knockouts` and prepared again when the strokes are drawn.
            const bool identity = stroke.overprint || stroke_knockout_is_identity(stroke, layer);
            std::optional<PreparedStroke> p =
                prepare_stroke_render(layer, matte, window, bounds, stroke, mask_rect, provider, static_cast<unsigned>(j));
            if (!p) {
                continue;
            }
            const bool has_underlay = p->mask && p->mask->has_split_pixels;
            p->merge_underlay = has_underlay && !direct;
            if (direct && has_underlay) {
                if (stroke.opacity > 0.0f) {
                    // Copied here because the same stroke is moved into `knockouts` just below;
                    // the copy has to come first. A stroke of zero opacity adds no underlay but
                    // still knocks out.
                    underlays.push_back(*p);
                }
                knockouts.push_back(std::move(*p));
            } else if (!identity || has_underlay) {
                knockouts.push_back(std::move(*p));
            }
        }
        if (!knockouts.empty() && !area_empty) {
            profile_compositor_step(target, layer, "stroke_knockout", pass.area, [&] {
                StrokeKnockoutPlane& plane = knockout_store.emplace();
                plane.rect = pass.area;
                // One factor per pixel of pass.area, row by row, in step with `i` below. It starts
                // at 1 and each stroke multiplies it, so factors 0.5 and 0.4 leave 0.2 of the
                // content.
                plane.plane.assign(plane_size(pass.area.width, pass.area.height), 1.0f);
                std::size_t i = 0;
                for (int y = pass.area.y; y < pass.area.y + pass.area.height; ++y) {
                    for (int x = pass.area.x; x < pass.area.x + pass.area.width; ++x, ++i) {
                        for (const PreparedStroke& k : knockouts) {
                            plane.plane[i] *= stroke_knockout_factor(k, layer, x, y, mask_rect);
                        }
                    }
                }
            });
        }
    }
    // Null when no stroke knocks out or the area is empty; composite_satin_pass reads null as a
    // factor of 1.
    const StrokeKnockoutPlane* knockout_plane = knockout_store ? &*knockout_store : nullptr;
    pass.underlays = underlays.empty() ? nullptr : &underlays;
    pass.knockout_plane = knockout_plane;
    pass.layer = &layer;
    pass.mask_rect = mask_rect;

    // A shape whose overlays cover its fill only: the stroke raster is drawn
    // again over the overlay passes, which take the fill raster as matte.
    const PixelBuffer* held_stroke = nullptr;
    const PixelBuffer* overlay_matte = &matte;
    // Comparing the address with layer.pixels() excludes overridden pixels, whose rasters might no
    // longer match. Equal sizes let both rasters use the layer's `bounds` without an offset of
    // their own.
    if (clip_content == nullptr && effects_on && !pass.has_blend_if && style_has_overlays(style)) {
        if (const VectorShapeContent* shape = layer.vector_shape();
            shape != nullptr && &pixels == &layer.pixels() && same_size(shape->fill_raster, pixels) &&
            same_size(shape->stroke_raster, pixels)) {
            held_stroke = &shape->stroke_raster;
            overlay_matte = &shape->fill_raster;
        }
    }

    // Interior effects fold into the content colour unless they must be drawn
    // over the composited layer.
    const bool separate = pass.fill != 1.0f || !effects_on || pass.has_blend_if || held_stroke != nullptr ||
                          overlays_folded || matte_differs;
    // These lists stay empty when `separate` is set; the effects are then drawn from the style
    // after the content. Filling them in that case as well would apply each effect twice.
    std::vector<PreparedInteriorOverlay> overlays;
    std::vector<PreparedInnerGlow> glows;
    std::vector<PreparedInnerShadow> shadows;
    if (!separate && !area_empty) {
        if (!style.pattern_overlays.empty() || !style.gradient_fills.empty() || !style.color_overlays.empty()) {
            profile_compositor_step(target, layer, "interior_overlays", window, [&] {
                overlays = prepare_interior_overlays(layer, style, pixels, bounds, patterns);
            });
        }
        for (std::size_t i = 0; i < style.inner_glows.size(); ++i) {
            profile_compositor_step(target, layer, "inner_glow", window, [&] {
                if (auto g = prepare_inner_glow(layer, matte, window, bounds, style.inner_glows[i], mask_rect, provider,
                                                static_cast<unsigned>(i))) {
                    glows.push_back(std::move(*g));
                }
            });
        }
        for (std::size_t i = 0; i < style.inner_shadows.size(); ++i) {
            profile_compositor_step(target, layer, "inner_shadow", window, [&] {
                if (auto sh = prepare_inner_shadow(layer, matte, window, bounds, style.inner_shadows[i], mask_rect,
                                                   provider, static_cast<unsigned>(i))) {
                    shadows.push_back(std::move(*sh));
                }
            });
        }
    }

    // Holds pointers to the lists above, so they must stay unchanged until the content pass is
    // over.
    ContentFold fold;
    fold.overlays = &overlays;
    fold.satins = satins_folded ? &satins : nullptr;
    fold.glows = &glows;
    fold.shadows = &shadows;
    fold.blend_interior = style.blend_interior_elements;
    fold.domain = pass.domain;

    // A Normal layer is never split. Multiply at fill 1 with a visible drop shadow is, through
    // has_outer, and the content pass then has the pre_effects snapshot at hand. Being split also
    // rules out both row paths.
    pass.split = pass.mode != BlendMode::normal && !pass.has_blend_if && pass.fill == 1.0f &&
                 ((!style.blend_interior_elements && fold.folds_interior()) || !shadows.empty() || !underlays.empty() ||
                  has_outer);

    // `content` may be the clip run's buffer, which the earlier test of `pixels` did not cover. If
    // it cannot be read the content is skipped without an exception, even when `strict` is set,
    // and the effects still follow.
    if (!area_empty && layer_pixels_readable(content, deep)) {
        composite_layer_content(target, layer, pass, fold, pixels, bounds, mask_rect, content, content_bounds,
                                knockout ? knockout_backdrop : nullptr, knockout, pre_effects);
    }

    if (!satins.empty() && !satins_folded && !area_empty) {
        profile_compositor_step(target, layer, "satin_effect", pass.area, [&] {
            composite_satin_pass(target, layer, matte, bounds, mask_rect, pass.area, pass.opacity, satins,
                                 knockout_plane);
        });
    }
    // `separate` is true when effects are hidden, so without this return the passes below would
    // draw them.
    if (!effects_on) {
        return;
    }
    if (separate && !overlays_folded) {
        // Patterns come first, then gradients, then colours, so a colour overlay covers the other
        // two. With a held stroke the matte is the shape's fill raster, which keeps the overlays
        // off its stroke.
        for (const LayerPatternOverlay& o : style.pattern_overlays) {
            profile_compositor_step(target, layer, "pattern_overlay", window, [&] {
                render_pattern_overlay(target, layer, *overlay_matte, window, bounds, o, mask_rect, patterns,
                                       knockout_plane);
            });
        }
        for (const LayerGradientFill& g : style.gradient_fills) {
            profile_compositor_step(target, layer, "gradient_fill", window, [&] {
                render_gradient_fill(target, layer, *overlay_matte, window, bounds, g, mask_rect, knockout_plane);
            });
        }
        for (const LayerColorOverlay& c : style.color_overlays) {
            profile_compositor_step(target, layer, "color_overlay", window, [&] {
                render_color_overlay(target, layer, *overlay_matte, window, bounds, c, mask_rect, knockout_plane);
            });
        }
    }
    if (held_stroke != nullptr && !area_empty && layer_pixels_readable(*held_stroke, deep)) {
        profile_compositor_step(target, layer, "vector_stroke_over_overlays", pass.area, [&] {
            // A copy, so that mode, opacity, fill and the knockout plane match the content pass,
            // while the parts switched off below are not applied a second time.
            PixelLayerPass<Color> stroke_pass = pass;
            stroke_pass.underlays = nullptr;
            stroke_pass.has_blend_if = false;
            stroke_pass.under = false;
            stroke_pass.split = false;
            std::vector<float> mask_plane;
            // The copied pointer refers to a plane owned by composite_layer_content, which has
            // already been freed. It must be cleared, and the coverage built again when the layer
            // has masks.
            stroke_pass.mask_plane = nullptr;
            if (layer_has_enabled_masks(layer)) {
                mask_plane = build_mask_coverage_plane(layer, pass.area, mask_rect);
                stroke_pass.mask_plane = mask_plane.data();
            }
            composite_content_per_pixel(target, stroke_pass, ContentFold{}, *held_stroke, bounds);
        });
    }
    // Unlike the overlays, these are drawn even when overlays_folded is set, since that flag makes
    // `separate` true and so keeps them out of the fold.
    if (separate) {
        for (std::size_t i = 0; i < style.inner_glows.size(); ++i) {
            profile_compositor_step(target, layer, "inner_glow", window, [&] {
                render_inner_glow(target, layer, matte, window, bounds, style.inner_glows[i], mask_rect, provider,
                                  static_cast<unsigned>(i), knockout_plane);
            });
        }
        for (std::size_t i = 0; i < style.inner_shadows.size(); ++i) {
            profile_compositor_step(target, layer, "inner_shadow", window, [&] {
                render_inner_shadow(target, layer, matte, window, bounds, style.inner_shadows[i], mask_rect,
                                    provider, static_cast<unsigned>(i), knockout_plane);
            });
        }
    }
    // The first stroke of the list ends on top.
    for (std::size_t j = style.strokes.size(); j-- > 0;) {
        const LayerStroke& stroke = style.strokes[j];
        // Strokes earlier in the list end up above this one. For j = 2 they are strokes 0 and 1,
        // as far as they are in `knockouts` and do not overprint.
        std::vector<const PreparedStroke*> above;
        const PreparedStroke* own = nullptr;
        for (const PreparedStroke& k : knockouts) {
            if (k.instance_index < j && !k.stroke->overprint) {
                above.push_back(&k);
            } else if (k.instance_index == j) {
                // Already prepared for the knockout plane, so it is reused with the merge_underlay
                // chosen there.
                own = &k;
            }
        }
        profile_compositor_step(target, layer, "stroke", window, [&] {
            if (own != nullptr) {
                render_prepared_stroke(target, layer, *own, mask_rect, above);
                return;
            }
            if (!(stroke.opacity > 0.0f)) {
                return;
            }
            // Reached by strokes that were kept out of `knockouts`, whose first preparation was
            // discarded.
            std::optional<PreparedStroke> p =
                prepare_stroke_render(layer, matte, window, bounds, stroke, mask_rect, provider, static_cast<unsigned>(j));
            if (p) {
                p->merge_underlay = p->mask && p->mask->has_split_pixels && !direct;
                render_prepared_stroke(target, layer, *p, mask_rect, above);
            }
        });
    }
    // Stroke embosses light the strokes, so they come after the other bevels.
    for (const bool stroke_emboss : {false, true}) {
        for (std::size_t i = 0; i < style.bevels.size(); ++i) {
            const LayerBevelEmboss& bevel = style.bevels[i];
            // The first round takes every bevel that is not a stroke emboss, the second only the
            // stroke embosses. `i` is the place in the full list in both rounds, so a bevel keeps
            // its instance number whichever round draws it.
            if ((bevel.style == BevelEmbossStyleKind::stroke_emboss) != stroke_emboss) {
                continue;
            }
            profile_compositor_step(target, layer, stroke_emboss ? "stroke_emboss" : "bevel_emboss", window, [&] {
                render_bevel_emboss(target, layer, matte, window, bounds, bevel, mask_rect, provider,
                                    static_cast<unsigned>(i), patterns, &style.strokes);
            });
        }
    }
}

}  // namespace velmor::render_detail
