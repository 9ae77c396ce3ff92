// Renders of an imported background with adjustment layers above it, done
// on the background's own samples: Lab documents (levels, curves, invert,
// posterize, threshold, brightness/contrast on L, a, b) and 16-bit CMYK
// documents (ink channel mixers and gradient maps).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/channel_mixer_selective_color.h"
#include "core/adjust/deep_adjuster.h"
#include "core/adjust/levels_curves.h"
#include "core/adjust/native_gradient_map.h"
#include "core/adjust/tonal_adjustments.h"
#include "core/color/icc_transform.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/smart_object_placement.h"
#include "render/group_targets.h"
#include "render/native_renders.h"
#include "render/native_renders_p.h"
#include "render/render_bounds.h"

namespace velmor {

namespace render_detail {

// Gives the native planes of the bottom layer if it still is the plain imported background,
// otherwise nullptr, on which both renderers decline. The planes stay owned by the layer, so the
// pointer holds only while the document keeps it.
const PsdNativeLayerColors* retained_adjustment_base(const Document& document, std::size_t planes) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (space == nullptr || document.layers().size() < 2) {
        return nullptr;
    }
    if ((space->depth != BitDepth::u8 && space->depth != BitDepth::u16) ||
        space->depth != document.color_state().depth || !document.color_state().icc_profile.empty()) {
        return nullptr;
    }
    const Layer& base = document.layers().front();
    const PsdNativeLayerColors* colors = base.psd_native_colors().get();
    // Compared by pointer: the layer must refer to the document's own colour space object, not
    // just to an equal one.
    if (colors == nullptr || colors->color_space != space || colors->source_layer == nullptr) {
        return nullptr;
    }
    // The renderers start from the raw planes and apply nothing of the base itself, so a mask, an
    // opacity or a blend mode on it would be lost.
    if (!base.visible() || base.kind() != LayerKind::pixel || base.vector_shape() != nullptr || layer_is_text(base) ||
        layer_is_smart_object(base) || base.mask() || base.vector_mask() != nullptr ||
        base.blend_mode() != BlendMode::normal || base.opacity() != 1.0f || base.fill_opacity() != 1.0f) {
        return nullptr;
    }
    const Rect canvas{0, 0, document.width(), document.height()};
    const PixelBuffer& pixels = base.pixels();
    // The base must fill the canvas exactly, because the planes are indexed with canvas
    // coordinates and the canvas width.
    if (base.bounds() != canvas || pixels.format() != PixelFormat{ColorMode::rgb, space->depth, 3} ||
        pixels.width() != canvas.width || pixels.height() != canvas.height || colors->width != canvas.width ||
        colors->height != canvas.height) {
        return nullptr;
    }
    if (planes > 4) {
        return nullptr;
    }
    const PixelBuffer& imported = colors->source_layer->pixels();
    // Tests the address of the buffer, not its samples: the layer must still share the imported
    // pixels. A buffer of its own is turned down even if the content is equal.
    if (imported.format() != pixels.format() || imported.data().data() != pixels.data().data() ||
        imported.data().size() != pixels.data().size()) {
        return nullptr;
    }
    // Planes are byte vectors, so 16-bit samples take two each: 100 × 50 pixels need 10000 bytes.
    // The size check lets the pixel loops index without testing.
    const std::size_t bytes = (space->depth == BitDepth::u16 ? 2u : 1u) * static_cast<std::size_t>(canvas.width) *
                              static_cast<std::size_t>(canvas.height);
    for (std::size_t i = 0; i < planes; ++i) {
        if (colors->planes[i].size() != bytes) {
            return nullptr;
        }
    }
    return colors;
}

}  // namespace render_detail

namespace {

// An adjustment layer with empty bounds acts on the whole canvas.
[[nodiscard]] Rect bounds_or_canvas(const Layer& layer, Rect canvas) {
    const Rect b = layer.bounds();
    return b.width <= 0 || b.height <= 0 ? canvas : b;
}

// Half-open on both axes: x = 10 with width 5 covers 10 to 14.
[[nodiscard]] bool contains(Rect r, int x, int y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The index counts samples, not bytes. 16-bit samples are stored high byte first, whatever the
// platform's order: 0x12, 0x34 reads as 4660.
[[nodiscard]] unsigned sample_at(const std::vector<std::uint8_t>& plane, std::size_t index, bool deep) {
    return deep ? (static_cast<unsigned>(plane[index * 2]) << 8) | plane[index * 2 + 1] : plane[index];
}

// One adjustment, prepared once before the pixel loop. The loop tries threshold, lut, deep and
// posterize_levels in that order and takes the first one set; with none set it inverts.
struct LabAdjustment {
    // Kept for sampling the layer's mask at each pixel.
    const Layer* layer = nullptr;
    Rect bounds{};
    // Layer opacity times fill opacity; the mask is multiplied in per pixel.
    float strength = 1.0f;
    int posterize_levels = 0;
    // In the units of the samples, 8 or 16 bits; 0 means this is no threshold.
    int threshold = 0;
    bool lightness_only = false;
    std::optional<AdjustmentLut> lut;
    std::optional<DeepAdjuster> deep;
};

}  // namespace

// Works on the L, a and b samples and converts only the finished row. std::nullopt means the
// document holds something this path does not handle, so the caller has to render it another way;
// a 0 × 0 buffer means the rectangle misses the canvas.
std::optional<PixelBuffer> render_native_lab_adjustments(const Document& document, Rect rect, BitDepth depth,
                                                         const render_detail::LayerBoundsOverrides* overrides,
                                                         LabRenderOutput output) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (space == nullptr || space->mode != 9 || space->depth != depth) {
        return std::nullopt;
    }
    // The pixel loop uses document coordinates and the layers' own bounds, so a raster view or
    // moved bounds cannot be honoured here.
    if (render_detail::raster_view_context != nullptr || (overrides != nullptr && !overrides->empty())) {
        return std::nullopt;
    }
    const PsdNativeLayerColors* base = render_detail::retained_adjustment_base(document, 3);
    if (base == nullptr) {
        return std::nullopt;
    }
    const bool deep = depth == BitDepth::u16;
    const Rect canvas{0, 0, document.width(), document.height()};
    std::vector<LabAdjustment> adjustments;
    const std::vector<Layer>& layers = document.layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        // Skipped before the checks below, so a hidden layer of an unsupported kind does not make
        // the whole render decline.
        if (!layer.visible() || !(layer.opacity() > 0.0f)) {
            continue;
        }
        // Also applied to the background, as retained_adjustment_base does not look at these
        // properties.
        if (layer.clipped() || layer.restricted_channels() != 0 || !layer.layer_style().empty() ||
            !layer.layer_style().satins.empty() || render_detail::layer_knockout_mode(layer) != 0 ||
            render_detail::layer_has_rendered_blend_if(layer)) {
            return std::nullopt;
        }
        if (i == 0) {
            continue;
        }
        // The blend below is a plain interpolation in native samples, so another blend mode or a
        // layer from another colour space ends the attempt.
        if (layer.kind() != LayerKind::adjustment || layer.blend_mode() != BlendMode::normal ||
            layer.psd_native_colors() == nullptr || layer.psd_native_colors()->color_space != space) {
            return std::nullopt;
        }
        std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
        if (!settings) {
            return std::nullopt;
        }
        LabAdjustment a;
        a.layer = &layer;
        a.bounds = bounds_or_canvas(layer, canvas);
        a.strength = layer.opacity() * layer.fill_opacity();
        switch (settings->kind) {
        case AdjustmentKind::levels:
        case AdjustmentKind::curves:
        case AdjustmentKind::brightness_contrast: {
            // The composite records act on RGB together; on Lab only the
            // per-channel ones apply.
            AdjustmentSettings copy = *settings;
            set_levels_master_record(copy.levels, LevelsRecord{});
            // The straight line from (0, 0) to (255, 255) maps each value to itself. Only the copy
            // changes, so the kind and the other values are still read from the settings.
            copy.curves.rgb = {{0, 0}, {255, 255}};
            // With this flag the pixel loop puts a and b back after the adjustment, so brightness
            // and contrast touch L alone.
            a.lightness_only =
                settings->kind == AdjustmentKind::brightness_contrast && layer.psd_native_colors()->brightness_contrast_flag;
            // 16-bit samples go through the adjuster one by one, 8-bit ones through a table; if no
            // table can be built, the render declines.
            if (deep) {
                a.deep.emplace(copy, DeepDomain::display);
            } else {
                a.lut = build_adjustment_lut(copy);
                if (!a.lut) {
                    return std::nullopt;
                }
            }
            break;
        }
        // Sets no field, which the pixel loop reads as invert. Another kind added to this switch
        // has to set a field of its own, or it would invert as well.
        case AdjustmentKind::invert:
            break;
        case AdjustmentKind::posterize:
            // At least 2, because the 16-bit branch of the pixel loop divides by levels − 1.
            a.posterize_levels = std::clamp(settings->posterize.levels, 2, 255);
            break;
        case AdjustmentKind::threshold: {
            const int level = std::clamp(settings->threshold.level, 1, 255);
            // Takes the 8-bit level through a 0..32768 scale to 16 bits: 1 becomes 257, 128
            // becomes 32895 and 255 becomes 65535. The result is at least 257, so it cannot be
            // mistaken for the 0 that means no threshold.
            a.threshold = deep ? ((level * 32768 + 127) / 255) * 2 - 1 : level;
            break;
        }
        default:
            return std::nullopt;
        }
        adjustments.push_back(std::move(a));
    }
    // With every adjustment hidden there is nothing for this path to do.
    if (adjustments.empty()) {
        return std::nullopt;
    }
    const Rect area = intersect_rect(rect, canvas);
    if (area.width <= 0 || area.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    // RGB output has a fourth channel for alpha; Lab output keeps the three native channels at the
    // document's depth.
    PixelBuffer out(area.width, area.height,
                    output == LabRenderOutput::rgb ? PixelFormat{ColorMode::rgb, depth, 4}
                                                   : PixelFormat{ColorMode::lab, depth, 3});
    // Created on the first call that gets here and shared by later ones; the language makes this
    // initialisation thread-safe. A failed creation is kept too, but matters only for RGB output.
    static const std::optional<LabToRgbTransform> transform = LabToRgbTransform::create();
    if (output == LabRenderOutput::rgb && !transform) {
        return std::nullopt;
    }
    const int white = deep ? 65535 : 255;
    // The value of a and b that stands for no colour, used when a threshold leaves only black and
    // white.
    const int neutral = deep ? 32768 : 128;
    // One row of 16-bit words at either depth, so that the transform can take a whole row in one
    // call.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(area.width) * 3);
    std::vector<std::uint16_t> rgb(static_cast<std::size_t>(area.width) * 3);
    std::uint8_t* bytes = out.data().data();
    const std::size_t out_channels = out.format().channel_count;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            // The planes span the canvas while the output spans only the area, so reading and
            // writing use different offsets.
            const std::size_t index =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) + static_cast<std::size_t>(x);
            std::array<int, 3> v{static_cast<int>(sample_at(base->planes[0], index, deep)),
                                 static_cast<int>(sample_at(base->planes[1], index, deep)),
                                 static_cast<int>(sample_at(base->planes[2], index, deep))};
            // From the bottom layer upwards, each one working on the result of those below it, so
            // the order in the vector matters.
            for (const LabAdjustment& a : adjustments) {
                if (!contains(a.bounds, x, y)) {
                    continue;
                }
                const float s = a.strength * layer_mask_alpha_at(*a.layer, x, y);
                // Outside the mask or at zero strength the value stays as it is, and the
                // adjustment is not computed.
                if (!(s > 0.0f)) {
                    continue;
                }
                std::array<int, 3> now = v;
                if (a.threshold != 0) {
                    // Only L is compared: at or above the level it turns white, below it black.
                    now = {a.threshold > v[0] ? 0 : white, neutral, neutral};
                } else if (a.lut) {
                    // The table's red, green and blue columns serve L, a and b in that order.
                    now = {a.lut->red[static_cast<std::size_t>(v[0])], a.lut->green[static_cast<std::size_t>(v[1])],
                           a.lut->blue[static_cast<std::size_t>(v[2])]};
                } else if (a.deep) {
                    // The adjuster works on a 0..255 scale, so samples are divided by 257 (65535
                    // becomes 255) and multiplied back, keeping fractions that an 8-bit table
                    // would lose.
                    const std::array<float, 3> r = a.deep->apply(
                        {static_cast<float>(v[0]) / 257.0f, static_cast<float>(v[1]) / 257.0f,
                         static_cast<float>(v[2]) / 257.0f});
                    for (int n = 0; n < 3; ++n) {
                        // The curve may lead outside the range, so the value is clamped before it
                        // is blended.
                        now[n] = std::clamp(static_cast<int>(std::lroundf(r[n] * 257.0f)), 0, 65535);
                    }
                } else if (a.posterize_levels != 0) {
                    const int levels = a.posterize_levels;
                    for (int n = 0; n < 3; ++n) {
                        if (deep) {
                            // Finds the step on a 0..32768 scale, then spreads the steps over the
                            // full range. With 4 levels, 20000 halves to 10000, falls in step 1
                            // and becomes 21844; 65535 would land in step 4 and is held at 3,
                            // which gives 65535.
                            const int q = std::min(levels * ((v[n] + 1) / 2) / 32768, levels - 1);
                            now[n] = static_cast<int>(
                                ((static_cast<long long>(q) * 32768 / (levels - 1)) * 65535 + 16384) / 32768);
                        } else {
                            now[n] = posterize_channel_value(static_cast<std::uint8_t>(v[n]), levels);
                        }
                    }
                } else {
                    // Invert mirrors all three channels. The neutral 128 becomes 127, and 32768
                    // becomes 32767.
                    now = {white - v[0], white - v[1], white - v[2]};
                }
                // Puts a and b back before the blend, so they pass through it unchanged.
                if (a.threshold == 0 && a.lightness_only) {
                    now[1] = v[1];
                    now[2] = v[2];
                }
                for (int n = 0; n < 3; ++n) {
                    // Moves the value by the share s: from 100 towards 200 at 0.25 gives 125. It
                    // is rounded after each adjustment, so the next one starts from whole samples
                    // again.
                    v[n] = static_cast<int>(
                        std::lroundf(static_cast<float>(now[n] - v[n]) * s + static_cast<float>(v[n])));
                }
            }
            const std::size_t column = static_cast<std::size_t>(x - area.x);
            if (output == LabRenderOutput::rgb) {
                if (deep) {
                    row[column * 3] = static_cast<std::uint16_t>(v[0]);
                    // In 16 bits the neutral a and b is 32768, but the transform gets it as 32896,
                    // the same word that 128 × 257 gives for 8-bit documents. The top end would
                    // pass 65535 and is cut there; L needs no such shift.
                    for (int n = 1; n < 3; ++n) {
                        row[column * 3 + static_cast<std::size_t>(n)] =
                            static_cast<std::uint16_t>(std::min((257 * v[n] + 128) / 256, 65535));
                    }
                } else {
                    for (int n = 0; n < 3; ++n) {
                        // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 becomes
                        // 65535.
                        row[column * 3 + static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(v[n] * 257);
                    }
                }
            } else {
                for (int n = 0; n < 3; ++n) {
                    row[column * 3 + static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(v[n]);
                }
            }
        }
        const std::size_t out_row = static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(area.width);
        if (output == LabRenderOutput::rgb) {
            // Runs after the pixel loop has filled the row and before the copy below reads the
            // converted colours.
            transform->convert16(row.data(), rgb.data(), static_cast<std::size_t>(area.width));
        }
        for (std::size_t column = 0; column < static_cast<std::size_t>(area.width); ++column) {
            const std::size_t p = (out_row + column) * out_channels;
            if (output == LabRenderOutput::rgb) {
                if (deep) {
                    // p counts channels, not bytes, so the pointer is cast to 16-bit words before
                    // p is added.
                    auto* words = reinterpret_cast<std::uint16_t*>(bytes) + p;
                    words[0] = rgb[column * 3];
                    words[1] = rgb[column * 3 + 1];
                    words[2] = rgb[column * 3 + 2];
                    words[3] = 65535;
                } else {
                    for (int n = 0; n < 3; ++n) {
                        // Rounds back to 8 bits: 32896 gives 128 and 65535 gives 255.
                        bytes[p + static_cast<std::size_t>(n)] =
                            static_cast<std::uint8_t>((rgb[column * 3 + static_cast<std::size_t>(n)] + 128) / 257);
                    }
                    bytes[p + 3] = static_cast<std::uint8_t>((65535 + 128) / 257);
                }
            } else if (deep) {
                auto* words = reinterpret_cast<std::uint16_t*>(bytes) + p;
                // Six bytes are the three words L, a and b, written in the machine's own byte
                // order and not in that of the planes.
                std::memcpy(words, &row[column * 3], 6);
            } else {
                for (int n = 0; n < 3; ++n) {
                    bytes[p + static_cast<std::size_t>(n)] =
                        static_cast<std::uint8_t>(row[column * 3 + static_cast<std::size_t>(n)]);
                }
            }
        }
    }
    return out;
}

// Follows the same course as the Lab render, with four ink planes and 16-bit RGB output.
// Adjustments act on the inks, and only the finished row is converted. Here too std::nullopt means
// the document is not handled, and a 0 × 0 buffer that the rectangle misses the canvas.
std::optional<PixelBuffer> render_native_cmyk16_adjustments(const Document& document, Rect rect,
                                                            const render_detail::LayerBoundsOverrides* overrides) {
    const std::shared_ptr<const PsdNativeColorSpace>& space = document.metadata().native_color_space;
    if (space == nullptr || space->mode != 4 || space->depth != BitDepth::u16 || document.layers().size() < 2) {
        return std::nullopt;
    }
    if (document.color_state().depth != BitDepth::u16 || !document.color_state().icc_profile.empty() ||
        render_detail::raster_view_context != nullptr || (overrides != nullptr && !overrides->empty())) {
        return std::nullopt;
    }
    // The loop below looks only at visibility, opacity, kind and settings; it does not test blend
    // mode or clipping itself.
    if (!render_detail::supported_native_layers(document.layers())) {
        return std::nullopt;
    }
    const PsdNativeLayerColors* base = render_detail::retained_adjustment_base(document, 4);
    if (base == nullptr) {
        return std::nullopt;
    }
    struct Adjustment {
        const Layer* layer;
        AdjustmentSettings settings;
        CmykMixerWeights ink_weights;
        Rect bounds;
        float strength;
    };
    const Rect canvas{0, 0, document.width(), document.height()};
    std::vector<Adjustment> adjustments;
    for (std::size_t i = 1; i < document.layers().size(); ++i) {
        const Layer& layer = document.layers()[i];
        if (!layer.visible() || !(layer.opacity() > 0.0f)) {
            continue;
        }
        if (layer.kind() != LayerKind::adjustment) {
            return std::nullopt;
        }
        std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
        if (!settings || settings->kind == AdjustmentKind::threshold) {
            return std::nullopt;
        }
        // Settings without a gradient map take the one kept with the layer's native colours. The
        // cast shares ownership, so the map lives as long as these settings, but it does not check
        // the type.
        if (settings->native_gradient_map == nullptr && layer.psd_native_colors() != nullptr &&
            layer.psd_native_colors()->gradient_map != nullptr) {
            settings->native_gradient_map =
                std::static_pointer_cast<const NativeGradientMap>(layer.psd_native_colors()->gradient_map);
        }
        // Has to come before the settings are moved into the vector. The weights are worked out
        // for each adjustment, though only a channel mixer uses them.
        const CmykMixerWeights weights = cmyk_channel_mixer_weights(settings->channel_mixer);
        adjustments.push_back({&layer, std::move(*settings), weights, bounds_or_canvas(layer, canvas),
                               layer.opacity() * layer.fill_opacity()});
    }
    if (adjustments.empty()) {
        return std::nullopt;
    }
    const Rect area = intersect_rect(rect, canvas);
    if (area.width <= 0 || area.height <= 0) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    // The document's own ink profile comes first, the default one only when that is empty. The
    // span owns nothing; it only views the bytes.
    const std::span<const std::uint8_t> profile =
        space->icc_profile.empty() ? std::span<const std::uint8_t>(default_cmyk_profile())
                                   : std::span<const std::uint8_t>(space->icc_profile);
    const std::shared_ptr<const render_detail::InkTransforms> transforms = render_detail::ink_transforms(space, profile);

    PixelBuffer out(area.width, area.height, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    auto* words = reinterpret_cast<std::uint16_t*>(out.data().data());
    std::vector<std::uint16_t> inks(static_cast<std::size_t>(area.width) * 4);
    std::vector<std::uint16_t> rgb(static_cast<std::size_t>(area.width) * 3);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const std::size_t index =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) + static_cast<std::size_t>(x);
            std::array<std::uint16_t, 4> v{};
            for (std::size_t n = 0; n < 4; ++n) {
                // Read as 16-bit without a test, since other depths were turned down at the start.
                v[n] = static_cast<std::uint16_t>(sample_at(base->planes[n], index, true));
            }
            for (const Adjustment& a : adjustments) {
                if (!contains(a.bounds, x, y)) {
                    continue;
                }
                const float s = a.strength * layer_mask_alpha_at(*a.layer, x, y);
                if (!(s > 0.0f)) {
                    continue;
                }
                std::array<std::uint16_t, 4> now{};
                if (a.settings.kind == AdjustmentKind::channel_mixer) {
                    now = mix_cmyk_inks(a.ink_weights, v, 65535);
                } else {
                    // The weights add up to 100, so 65535 in all four channels gives 65535 × 100 ×
                    // 65535 = 429483622500, and the division brings the position on the gradient
                    // to 0..1. The fourth channel multiplies the sum, so a 0 there gives position
                    // 0.
                    const double lum = 30.0 * v[0] + 59.0 * v[1] + 11.0 * v[2];
                    now = native_gradient_inks(*a.settings.native_gradient_map, v[3] * lum / 429483622500.0);
                }
                for (std::size_t n = 0; n < 4; ++n) {
                    // The difference is taken in int, because it can be negative, and the rounded
                    // result is clamped before it goes back into 16 bits.
                    v[n] = static_cast<std::uint16_t>(std::clamp<long>(
                        std::lroundf(static_cast<float>(static_cast<int>(now[n]) - static_cast<int>(v[n])) * s +
                                     static_cast<float>(v[n])),
                        0L, 65535L));
                }
            }
            // Eight bytes are the four 16-bit inks of one pixel.
            std::memcpy(&inks[static_cast<std::size_t>(x - area.x) * 4], v.data(), 8);
        }
        // Without a transform the rgb row stays unused and the copy below computes the colours
        // from the inks.
        if (transforms->to_rgb) {
            transforms->to_rgb->convert16(inks.data(), rgb.data(), static_cast<std::size_t>(area.width));
        }
        std::uint16_t* o = words + static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(area.width) * 4;
        for (std::size_t column = 0; column < static_cast<std::size_t>(area.width); ++column) {
            for (std::size_t n = 0; n < 3; ++n) {
                // The fallback multiplies each of the first three channels by the fourth: 40000
                // and 32768 give 20000. This treats large samples as little ink. The product of
                // two full samples plus the rounding term is 4294868992, which fits in 32 unsigned
                // bits but not in an int.
                o[column * 4 + n] =
                    transforms->to_rgb
                        ? rgb[column * 3 + n]
                        : static_cast<std::uint16_t>(
                              (static_cast<std::uint32_t>(inks[column * 4 + n]) * inks[column * 4 + 3] + 32767) / 65535);
            }
            // The background fills the canvas, so each pixel comes out opaque.
            o[column * 4 + 3] = 65535;
        }
    }
    return out;
}

}  // namespace velmor
