/*
 * Finds the layers that painting may touch and writes single painted or erased pixels into them.
 * The lookups accept pixel layers with at least three channels, either 8-bit alone or of whatever
 * depth. edit_selection_coverage answers on the 0 to 1 scale that write_pixel takes as coverage.
 * write_pixel then sends deep buffers to the float blend and 8-bit ones to the byte blend,
 * followed by a palette snap when a palette is active. A three-channel layer has to be given alpha
 * beforehand if erasing is to make it transparent, since the blends otherwise mix in the secondary
 * colour.
 */
#include "core/edit/edit_target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/edit_target_p.h"
#include "core/edit/layer_alpha.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

namespace {

bool is_paint_candidate(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::pixel && layer.pixels().format().channel_count >= 3;
}

// NaN fails both comparisons and comes back unchanged, which is why the blends test !(k > 0.0f)
// afterwards instead of k <= 0.0f.
float clamp01(float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

std::uint8_t to_byte(float v) noexcept { return static_cast<std::uint8_t>(clamp_byte(v)); }

// The first min(channels, 4) bytes of a pixel, packed; compared to tell
// whether a write changed anything without a call per pixel.
std::uint32_t leading_bytes(const std::uint8_t* pixel, std::uint16_t channels) noexcept {
    // Reads three bytes unconditionally, so the pixel must have at least three channels, as
    // is_paint_candidate demands of a layer. The bytes 1, 2, 3, 255 pack to 0xFF030201.
    std::uint32_t v = std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16;
    if (channels >= 4) {
        v |= std::uint32_t{pixel[3]} << 24;
    }
    return v;
}

}  // namespace

Rect canvas_rect(const Document& document) noexcept {
    return Rect{0, 0, document.width(), document.height()};
}

const Layer* editable_layer(const Document& document, std::uint64_t layer_id) noexcept {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !is_paint_candidate(*layer) || layer->pixels().format().depth != BitDepth::u8) {
        return nullptr;
    }
    return layer;
}

Layer* editable_layer(Document& document, std::uint64_t layer_id) {
    // The check runs on the const document, so a layer that is refused is not taken for
    // modification.
    if (editable_layer(std::as_const(document), layer_id) == nullptr) {
        return nullptr;
    }
    Layer* layer = document.find_layer(layer_id);
    // The caller is about to write: take the buffer for modification.
    static_cast<void>(layer->pixels());
    return layer;
}

// Unlike editable_layer, this does not take the buffer for modification; that is left to the
// caller's first write access.
Layer* pixel_layer_any_depth(Document& document, std::uint64_t layer_id) noexcept {
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !is_paint_candidate(std::as_const(*layer))) {
        return nullptr;
    }
    return layer;
}

Layer* paintable_layer(Document& document, std::uint64_t layer_id) {
    if (Layer* layer = editable_layer(document, layer_id)) {
        return layer;
    }
    return pixel_layer_any_depth(document, layer_id);
}

bool palette_snap_active(const PaletteSnapContext* context) noexcept {
    return context != nullptr && context->lut != nullptr && !context->lut->colors.empty();
}

// The first source that is set decides, and the later ones are not consulted: a coverage function
// makes the contains test and the bounds irrelevant. Its result is held to 0..1, so 1.3 becomes 1
// and NaN becomes 0. With no selection at all, everything is covered.
float edit_selection_coverage(const EditOptions& options, int x, int y) {
    if (options.selection_coverage) {
        const float c = options.selection_coverage(x, y);
        return c > 0.0f ? std::min(c, 1.0f) : 0.0f;
    }
    if (options.selection_contains) {
        return options.selection_contains(x, y) ? 1.0f : 0.0f;
    }
    if (options.selection_bounds) {
        return options.selection_bounds->contains(x, y) ? 1.0f : 0.0f;
    }
    return 1.0f;
}

bool write_pixel(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                 float coverage) noexcept {
    const PixelFormat format = buffer.format();
    if (format.depth != BitDepth::u8) {
        return write_pixel_blend_deep(buffer, pixel, options, erase, coverage);
    }
    if (!palette_snap_active(options.palette_snap)) {
        return write_pixel_blend(buffer, pixel, options, erase, coverage);
    }
    // Indexed painting has no partial coverage: below the threshold nothing,
    // otherwise full strength and then the palette.
    const PaletteSnapContext& context = *options.palette_snap;
    // Coverage equal to the threshold still paints: with a minimum of 0.5, 0.49 writes nothing and
    // 0.5 writes at full strength.
    if (context.min_coverage > coverage) {
        return false;
    }
    // The bytes are compared here instead of using the blend's answer, which is also true for a
    // locked transparent pixel that it leaves alone. A pixel the blend did not alter is not
    // snapped either, even if its colour is off the palette.
    const std::uint32_t before = leading_bytes(pixel, format.channel_count);
    write_pixel_blend(buffer, pixel, options, erase, 1.0f);
    if (leading_bytes(pixel, format.channel_count) == before) {
        return false;
    }
    snap_pixel_to_palette(pixel, format.channel_count, context);
    // Measured against the bytes from before the blend, because the snap can bring the pixel back
    // to the entry it started from.
    return leading_bytes(pixel, format.channel_count) != before;
}

bool write_pixel_blend(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                       float coverage) noexcept {
    const float k = clamp01(coverage);
    if (!(k > 0.0f)) {
        return false;
    }
    const std::uint16_t channels = buffer.format().channel_count;
    const std::uint32_t before = leading_bytes(pixel, channels);
    const bool has_alpha = channels >= 4;
    const bool locked = has_alpha && options.lock_transparency;
    // A colour alpha of 0 counts as 1, so the strength never drops to nothing. Coverage 0.5 with
    // alpha 128 gives h of about 0.25.
    const float strength = static_cast<float>(std::max<int>(options.color.a, 1));
    const float h = k * strength / 255.0f;
    const EditColor& paint = options.color;

    if (locked && pixel[3] == 0) {
        return true;
    }
    if (erase) {
        // Where alpha is absent or locked, erasing mixes towards the secondary colour. Otherwise
        // it lowers alpha alone and leaves the colour bytes: h = 0.25 takes alpha 200 to 150.
        if (!has_alpha || locked) {
            const EditColor& s = options.secondary_color;
            pixel[0] = to_byte(s.r * h + pixel[0] * (1.0f - h));
            pixel[1] = to_byte(s.g * h + pixel[1] * (1.0f - h));
            pixel[2] = to_byte(s.b * h + pixel[2] * (1.0f - h));
        } else {
            pixel[3] = to_byte((1.0f - h) * pixel[3]);
        }
    } else if (!has_alpha || locked) {
        if (h >= 0.999f) {
            pixel[0] = paint.r;
            pixel[1] = paint.g;
            pixel[2] = paint.b;
        } else {
            pixel[0] = to_byte(paint.r * h + pixel[0] * (1.0f - h));
            pixel[1] = to_byte(paint.g * h + pixel[1] * (1.0f - h));
            pixel[2] = to_byte(paint.b * h + pixel[2] * (1.0f - h));
        }
    } else if (pixel[3] == 0) {
        // The colour under zero alpha is invisible, so it is replaced outright and does not tint
        // the paint.
        pixel[0] = paint.r;
        pixel[1] = paint.g;
        pixel[2] = paint.b;
        // A painted pixel never stays fully transparent.
        pixel[3] = static_cast<std::uint8_t>(std::max(1, clamp_byte(h * 255.0f)));
    } else {
        // Source-over on colour that is not premultiplied, hence the division by the resulting
        // alpha. With alpha 153 (o = 0.6) and h = 0.5, keep is 0.3 and out 0.8; paint 200 over 120
        // gives (100 + 36) / 0.8 = 170, and alpha becomes 204.
        const float o = pixel[3] / 255.0f;
        const float out = o * (1.0f - h) + h;
        if (!(out > 0.0f)) {
            return false;
        }
        const float keep = o * (1.0f - h);
        pixel[0] = to_byte((paint.r * h + pixel[0] * keep) / out);
        pixel[1] = to_byte((paint.g * h + pixel[1] * keep) / out);
        pixel[2] = to_byte((paint.b * h + pixel[2] * keep) / out);
        pixel[3] = to_byte(out * 255.0f);
    }
    // A faint stroke can vanish in the bytes: at h = 0.004, going from 100 towards 110 adds just
    // 0.04, and the answer is false.
    return leading_bytes(pixel, channels) != before;
}

namespace {

// Puts an 8-bit colour on the 0 to 255 float scale of the deep blend. The gain acts in linear
// light alone and may exceed that scale: 255 with gain 2 becomes 510. Without `linear` the gain is
// ignored.
std::array<float, 3> deep_edit_color(const EditColor& color, float gain, bool linear) noexcept {
    if (!linear) {
        return {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b)};
    }
    const auto decode = [gain](std::uint8_t v) {
        return static_cast<float>(srgb_decode(v / 255.0) * 255.0 * gain);
    };
    return {decode(color.r), decode(color.g), decode(color.b)};
}

}  // namespace

bool write_pixel_blend_deep(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                            float coverage) noexcept {
    const float k = clamp01(coverage);
    if (!(k > 0.0f)) {
        return false;
    }
    const PixelFormat format = buffer.format();
    const std::array<float, 4> before = load_pixel(format, pixel);
    const bool has_alpha = format.channel_count >= 4;
    const bool locked = has_alpha && options.lock_transparency;
    if (locked && before[3] <= 0.0f) {
        return true;
    }
    // 32-bit float buffers are blended in linear light, so the colours are decoded for them; other
    // deep buffers take the values as they are.
    const bool linear = format.depth == BitDepth::f32;
    std::array<float, 4> value = before;

    if (erase) {
        const float a = k * static_cast<float>(std::max<int>(options.color.a, 1)) / 255.0f;
        if (!has_alpha || locked) {
            const std::array<float, 3> s = deep_edit_color(options.secondary_color, options.secondary_gain, linear);
            for (int c = 0; c < 3; ++c) {
                value[c] = s[c] * a + before[c] * (1.0f - a);
            }
        } else {
            value[3] = before[3] * (1.0f - a);
        }
    } else {
        std::array<float, 3> source{};
        float d = 0.0f;
        // A deep colour is used without decoding or gain, so it must already be in the buffer's
        // own domain. Its alpha may be 0, whereas the 8-bit colour's counts as at least 1.
        if (options.deep_color) {
            const std::array<float, 4>& deep = *options.deep_color;
            source = {deep[0], deep[1], deep[2]};
            d = deep[3] > 0.0f ? std::min(deep[3], 255.0f) : 0.0f;
        } else {
            source = deep_edit_color(options.color, options.color_gain, linear);
            d = static_cast<float>(std::max<int>(options.color.a, 1));
        }
        const float a = k * d / 255.0f;
        if (!has_alpha || locked) {
            for (int c = 0; c < 3; ++c) {
                value[c] = a >= 0.999f ? source[c] : source[c] * a + before[c] * (1.0f - a);
            }
        } else if (before[3] <= 0.0f) {
            value = {source[0], source[1], source[2], a * 255.0f};
        } else {
            const float e = before[3] / 255.0f;
            const float out = e * (1.0f - a) + a;
            if (!(out > 0.0f)) {
                return false;
            }
            const float keep = e * (1.0f - a);
            for (int c = 0; c < 3; ++c) {
                value[c] = (source[c] * a + before[c] * keep) / out;
            }
            value[3] = out * 255.0f;
        }
    }
    // The change is judged on what is read back, so a difference lost in the stored precision
    // counts as none. The negated equality makes NaN count as a change.
    store_pixel(format, pixel, value);
    const std::array<float, 4> after = load_pixel(format, pixel);
    for (int c = 0; c < 4; ++c) {
        if (!(after[c] == before[c])) {
            return true;
        }
    }
    return false;
}

// Acts on exactly three channels; gray layers and those that already have alpha are left as they
// are. An empty layer still changes format, so later strokes find an alpha channel.
void ensure_alpha_for_erase(Layer& layer) {
    const PixelBuffer& source = std::as_const(layer).pixels();
    const PixelFormat format = source.format();
    if (format.channel_count != 3) {
        return;
    }
    const Rect bounds = layer.bounds();
    const int width = source.width();
    const int height = source.height();
    PixelBuffer target(width, height, with_bit_depth(PixelFormat::rgba8(), format.depth));
    if (!source.empty()) {
        if (format.depth == BitDepth::u8) {
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* in = source.row(y).data();
                std::uint8_t* out = target.row(y).data();
                for (int x = 0; x < width; ++x) {
                    out[4 * x + 0] = in[3 * x + 0];
                    out[4 * x + 1] = in[3 * x + 1];
                    out[4 * x + 2] = in[3 * x + 2];
                    out[4 * x + 3] = 255;
                }
            }
        } else {
            const DeepDomain domain = deep_domain_for(format.depth);
            std::vector<float> row(static_cast<std::size_t>(width) * 4);
            for (int y = 0; y < height; ++y) {
                load_rgba_row(source, y, 0, width, domain, row);
                store_rgba_row(target, y, 0, width, domain, row);
            }
        }
    }
    // `source` refers to the layer's present buffer and must not be read past this point. The
    // bounds saved earlier are put back so that the layer keeps its place.
    layer.set_pixels(std::move(target));
    layer.set_bounds(bounds);
}

void ensure_layer_alpha_for_erase(Layer& layer) { ensure_alpha_for_erase(layer); }

}  // namespace velmor
