/*
 * Lays one colour onto one pixel in a paint mode, once for bytes and once for deep floats, and
 * writes whole RGBA blocks onto a layer. Both compositors take the same path: zero coverage
 * leaves, then behind and clear finish on their own, then dissolve is reduced to a normal blend,
 * and last the blend runs with alpha either fixed or growing. A change to one belongs in the other
 * too, apart from rounding and the lowest alpha. The block write does not use them directly; it
 * hands each pixel to write_pixel.
 */
#include "core/edit/paint_mode.h"

#include <algorithm>
#include <utility>

#include "core/color/blend_maths.h"
#include "core/color/deep_blend.h"
#include "core/edit/edit_target_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/layer.h"

namespace velmor {

// A blend mode without an id is also reported as "normal", so such a mode comes back from
// paint_mode_from_script_id as the normal blend.
std::string_view paint_mode_script_id(PaintMode mode) noexcept {
    switch (mode.kind) {
    case PaintModeKind::clear: return "clear";
    case PaintModeKind::behind: return "behind";
    case PaintModeKind::blend: break;
    }
    const std::string_view id = blend_mode_script_id(mode.blend_mode);
    return mode.blend_mode == BlendMode::pass_through || id.empty() ? std::string_view("normal") : id;
}

// The two kinds that are not blend modes are matched first and carry a normal blend mode as
// filler. Pass-through is refused here although it may have an id of its own.
std::optional<PaintMode> paint_mode_from_script_id(std::string_view id) noexcept {
    if (id == "clear") {
        return PaintMode{PaintModeKind::clear, BlendMode::normal};
    }
    if (id == "behind") {
        return PaintMode{PaintModeKind::behind, BlendMode::normal};
    }
    const std::optional<BlendMode> mode = blend_mode_from_script_id(id);
    if (!mode.has_value() || !blend_mode_is_paint_mode(*mode)) {
        return std::nullopt;
    }
    return PaintMode{PaintModeKind::blend, *mode};
}

namespace {

// Dissolve noise of painted pixels, apart from the layer's own and its effects'.
constexpr DissolveField kPaintDissolveField = 11;

[[nodiscard]] std::uint8_t byte_of(float v) noexcept { return static_cast<std::uint8_t>(clamp_byte(v)); }

// A painted transparent pixel never stays at alpha 0.
[[nodiscard]] std::uint8_t first_paint_alpha(float k) noexcept {
    // Coverage 0.001 comes to 0.255 of a byte, which would be lost; it is raised to 1.
    return static_cast<std::uint8_t>(std::max(1, clamp_byte(k * 255.0f)));
}

}  // namespace

std::array<std::uint8_t, 4> composite_paint_rgba8(const std::array<std::uint8_t, 4>& destination,
                                                  const std::array<std::uint8_t, 3>& color, float coverage,
                                                  PaintMode mode, int x, int y, bool has_alpha,
                                                  bool lock_transparency) noexcept {
    float k = clamp_unit(coverage);
    // Written as a negation so that a NaN is turned away as well.
    if (!(k > 0.0f)) {
        return destination;
    }
    const bool alpha_fixed = lock_transparency || !has_alpha;
    const float a = destination[3] / 255.0f;
    const auto over_transparent = [&] {
        return std::array<std::uint8_t, 4>{color[0], color[1], color[2], first_paint_alpha(k)};
    };
    switch (mode.kind) {
    case PaintModeKind::behind: {
        if (alpha_fixed || destination[3] == 255) {
            return destination;
        }
        if (destination[3] == 0) {
            return over_transparent();
        }
        // Old paint keeps its share a, and the new paint fills k of what is left open. With alpha
        // 153 (0.6) and k 0.5, under is 0.2 and b is 0.8: the result has alpha 204 and is three
        // parts old colour to one part new.
        const float under = k * (1.0f - a);
        const float b = under + a;
        std::array<std::uint8_t, 4> out{};
        for (int c = 0; c < 3; ++c) {
            out[c] = byte_of((destination[c] * a + color[c] * under) / b);
        }
        out[3] = byte_of(b * 255.0f);
        return out;
    }
    case PaintModeKind::clear: {
        if (alpha_fixed) {
            return destination;
        }
        std::array<std::uint8_t, 4> out = destination;
        // Colour bytes stay and only alpha falls: k 0.25 on alpha 200 leaves 150.
        out[3] = byte_of((1.0f - k) * destination[3]);
        return out;
    }
    case PaintModeKind::blend:
        break;
    }
    BlendMode blend = mode.blend_mode;
    if (blend == BlendMode::dissolve) {
        // The noise depends on the pixel's position, so x and y must be document coordinates or
        // the pattern would shift with the layer. What coverage is left is then painted as a
        // normal blend.
        k = dissolve_coverage(x, y, k, kPaintDissolveField);
        if (!(k > 0.0f)) {
            return destination;
        }
        blend = BlendMode::normal;
    }
    const ByteRgb backdrop{destination[0], destination[1], destination[2]};
    // With alpha fixed, the backdrop counts as opaque whatever its alpha is, and k alone mixes the
    // blended colour in.
    if (alpha_fixed) {
        const ByteRgb d = blend_rgb(color, backdrop, blend);
        std::array<std::uint8_t, 4> out = destination;
        for (int c = 0; c < 3; ++c) {
            out[c] = byte_of(d[c] * k + destination[c] * (1.0f - k));
        }
        return out;
    }
    // A fully transparent pixel has no visible colour to blend with, so the blend mode is passed
    // over and the paint colour goes in as it is.
    if (destination[3] == 0) {
        return over_transparent();
    }
    const ByteRgb rgb = composite_blended_rgb(color, backdrop, blend, k, a);
    // The new alpha is the union of both coverages: a 0.6 and k 0.5 give 0.3 + 0.5 = 0.8.
    return {rgb[0], rgb[1], rgb[2], byte_of((a * (1.0f - k) + k) * 255.0f)};
}

std::array<float, 4> composite_paint_deep(const std::array<float, 4>& destination, const std::array<float, 3>& color,
                                          float coverage, PaintMode mode, int x, int y, bool has_alpha,
                                          bool lock_transparency, DeepDomain domain) noexcept {
    float k = clamp_unit(coverage);
    if (!(k > 0.0f)) {
        return destination;
    }
    const bool alpha_fixed = lock_transparency || !has_alpha;
    // The clamp applies to the working alpha only; clear further down scales the stored value
    // itself.
    const float a = std::clamp(destination[3] / 255.0f, 0.0f, 1.0f);
    // Floats can hold a tiny alpha, so there is no lowest value of 1 as in the byte version.
    const auto over_transparent = [&] { return std::array<float, 4>{color[0], color[1], color[2], k * 255.0f}; };
    switch (mode.kind) {
    case PaintModeKind::behind: {
        if (alpha_fixed || a >= 1.0f) {
            return destination;
        }
        if (a <= 0.0f) {
            return over_transparent();
        }
        const float under = k * (1.0f - a);
        const float b = under + a;
        std::array<float, 4> out{};
        for (int c = 0; c < 3; ++c) {
            out[c] = (destination[c] * a + color[c] * under) / b;
        }
        out[3] = b * 255.0f;
        return out;
    }
    case PaintModeKind::clear: {
        if (alpha_fixed) {
            return destination;
        }
        std::array<float, 4> out = destination;
        out[3] = (1.0f - k) * destination[3];
        return out;
    }
    case PaintModeKind::blend:
        break;
    }
    BlendMode blend = mode.blend_mode;
    if (blend == BlendMode::dissolve) {
        k = dissolve_coverage(x, y, k, kPaintDissolveField);
        if (!(k > 0.0f)) {
            return destination;
        }
        blend = BlendMode::normal;
    }
    const DeepRgb backdrop{destination[0], destination[1], destination[2]};
    if (alpha_fixed) {
        const DeepRgb d = blend_rgb_deep(color, backdrop, blend, domain);
        std::array<float, 4> out = destination;
        for (int c = 0; c < 3; ++c) {
            out[c] = d[c] * k + destination[c] * (1.0f - k);
        }
        return out;
    }
    if (a <= 0.0f) {
        return over_transparent();
    }
    const DeepRgb rgb = composite_blended_rgb_deep(color, backdrop, blend, k, a, domain);
    return {rgb[0], rgb[1], rgb[2], (a * (1.0f - k) + k) * 255.0f};
}

// Checks the formats, grows the layer, then sends each visible block pixel through write_pixel.
// Layer pixels are reached by subtracting the layer's bounds, which are therefore read after the
// growth.
Rect paint_pixel_block(Layer& layer, const PixelBuffer& block, Rect target, const EditOptions& options) {
    const PixelFormat block_format = block.format();
    if (block.empty() || block_format.depth != BitDepth::u8 || block_format.channel_count != 4 ||
        block.width() != target.width || block.height() != target.height) {
        return Rect{};
    }
    const Layer& view = layer;
    const PixelFormat layer_format = view.pixels().format();
    // An empty layer passes, as it has no pixels whose format could conflict; the format is
    // checked again once the layer has grown.
    if (!view.pixels().empty() && (layer_format.depth != BitDepth::u8 || layer_format.channel_count < 3)) {
        return Rect{};
    }
    expand_layer_to_include_rect(layer, target, BitDepth::u8);
    const PixelFormat grown = view.pixels().format();
    if (view.pixels().empty() || grown.depth != BitDepth::u8 || grown.channel_count < 3) {
        return Rect{};
    }
    // A private copy, because the colour changes with each pixel while the other options stay as
    // given.
    EditOptions write = options;
    PixelBuffer& buffer = layer.pixels();
    const Rect bounds = layer.bounds();
    bool changed = false;
    for (int row = 0; row < target.height; ++row) {
        const std::uint8_t* source = block.pixel(0, row);
        const int dy = target.y + row;
        for (int column = 0; column < target.width; ++column, source += 4) {
            if (source[3] == 0) {
                continue;
            }
            const int dx = target.x + column;
            if (!bounds.contains(dx, dy)) {
                continue;
            }
            // Block alpha 128 under a half selection gives a weight of about 0.25. The colour is
            // then passed as opaque, so the block's alpha is not counted twice.
            const float weight = source[3] / 255.0f * edit_selection_coverage(options, dx, dy);
            if (!(weight > 0.0f)) {
                continue;
            }
            write.color = EditColor{source[0], source[1], source[2], 255};
            // The non-short-circuit |= matters: write_pixel has to run even after an earlier pixel
            // has changed.
            changed |= write_pixel(buffer, buffer.pixel(dx - bounds.x, dy - bounds.y), write, false, weight);
        }
        if (options.tick) {
            options.tick();
        }
    }
    // The whole target is reported, not the tight box of changed pixels.
    return changed ? target : Rect{};
}

}  // namespace velmor
