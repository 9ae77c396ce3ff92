#pragma once

// Compositing of one adjustment layer: it changes the colours already in
// the whole target, within its masks, opacity and fill opacity, blend-if
// ranges, dissolve and channel restriction. Its bounds do not limit it: they
// keep the canvas it was made on, and a grown canvas (or a larger document
// it was copied into) is adjusted everywhere, as a saved file adjusts it. Other blend modes act as normal: the adjusted colour is
// mixed into the pixel by the layer's amount there.
//
// A template over the target protocol of compositing_target.h. 8-bit
// targets go through the adjustment's lookup tables when its kind has them,
// else through apply_adjustment_to_color; deep targets apply a DeepAdjuster
// in their own domain, which the deep isolated target keeps for the pass.
// Settings, tables and adjuster are made once per call, never per pixel.
// Included by render_tree.h, which reaches it from composite_layer.

#include <optional>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/deep_adjuster.h"
#include "core/color/blend_if.h"
#include "core/color/blend_maths.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "render/compositing_target.h"
#include "render/group_targets.h"
#include "render/group_targets_p.h"
#include "render/render_bounds.h"

namespace velmor::render_detail {

template <class Target>
void composite_adjustment_layer(Target& target, const Layer& layer, Rect window, const LayerBoundsOverrides* overrides,
                                bool restriction_applied) {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    const bool visible = entry && entry->visible ? *entry->visible : layer.visible();
    if (!visible || !(layer.opacity() > 0.0f)) {
        return;
    }
    const std::uint8_t restriction = restricted_channel_mask(layer);
    if (restriction == 7) {
        return;
    }
    if (restriction != 0 && !restriction_applied) {
        with_channel_restriction(target, restriction, [&](auto& restricted) {
            composite_adjustment_layer(restricted, layer, window, overrides, true);
        });
        return;
    }
    const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
    if (!settings || !adjustment_has_effect(*settings)) {
        return;
    }
    const Rect area = window;
    if (area.empty()) {
        return;
    }
    const MaskPlane mask = mask_plane_for_window(layer, area, layer_mask_bounds_for_render(layer, overrides));
    const bool has_blend_if = layer_has_rendered_blend_if(layer);
    const LayerBlendIf blend_if = has_blend_if ? layer.blend_if() : LayerBlendIf{};
    const bool dissolve = layer.blend_mode() == BlendMode::dissolve;
    const float amount = layer.opacity() * layer.fill_opacity();

    constexpr bool deep = is_deep_target_v<Target>;
    std::optional<AdjustmentLut> lut;
    std::optional<DeepAdjuster> blend_if_adjuster;
    const DeepDomain domain = target_deep_domain(target);
    if constexpr (deep) {
        if (has_blend_if) {
            blend_if_adjuster.emplace(*settings, domain);
        }
    } else {
        lut = build_adjustment_lut(*settings);
    }
    ++adjustment_pass_serial;

    std::size_t i = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x, ++i) {
            float t = amount * (mask.values.empty() ? 1.0f : mask.values[i]);
            if (!(t > 0.0f)) {
                continue;
            }
            if (has_blend_if) {
                const auto below = target.sample_color(x, y);
                float source = 1.0f;
                float underlying = 1.0f;
                if constexpr (deep) {
                    source = blend_if_source_factor_deep(blend_if, blend_if_adjuster->apply(below.color), domain);
                    underlying = blend_if_underlying_factor_deep(blend_if, below.color, domain);
                } else {
                    const RgbColor b = below.color;
                    const RgbColor d = lut ? RgbColor{lut->red[b.r], lut->green[b.g], lut->blue[b.b]}
                                           : apply_adjustment_to_color(b, *settings);
                    source = static_cast<float>(blend_if_source_alpha_byte(blend_if, d)) / 255.0f;
                    underlying = static_cast<float>(blend_if_underlying_alpha_byte(blend_if, b)) / 255.0f;
                }
                const float s = clamp_unit(below.alpha);
                t *= source * (underlying * s + (1.0f - s));
                if (!(t > 0.0f)) {
                    continue;
                }
            }
            if (dissolve) {
                t = dissolve_coverage(x, y, t, 0);
                if (!(t > 0.0f)) {
                    continue;
                }
            }
            if constexpr (!deep) {
                if (lut) {
                    target.adjust_color(x, y, *lut, t);
                    continue;
                }
            }
            target.adjust_color(x, y, *settings, t);
        }
    }
}

}  // namespace velmor::render_detail
