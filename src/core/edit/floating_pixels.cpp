/*
 * Cuts a masked selection out of a layer into a floating RGBA buffer, and lays such a buffer back
 * over a base. Lifting yields the layer with its hole or fill, the floating pixels and their
 * document rectangle; compositing takes a floating buffer and its rectangle and builds a new image
 * for any output rectangle. Both work row by row in 0..255 floats, and no row depends on another,
 * so a row runner passed in decides whether strips run in parallel. The public functions pair each
 * operation with a reference form that runs the same body in one go on the calling thread.
 */
#include "core/edit/floating_pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

using RowRunner = void (*)(int, int, int, const std::function<void(int, int)>&);

// Hands the whole range to `fn` in a single call on the calling thread; an empty or reversed range
// makes no call, just as in run_rows_in_strips.
void run_rows_inline(int begin, int end, int /*width*/, const std::function<void(int, int)>& fn) {
    if (end > begin) {
        fn(begin, end);
    }
}

[[nodiscard]] PixelFormat rgba_at(BitDepth depth) { return with_bit_depth(PixelFormat::rgba8(), depth); }

// The rectangle at `rect`'s position no larger than the buffer.
[[nodiscard]] Rect shrunk_to(const Rect& rect, const PixelBuffer& buffer) {
    // A rectangle 100 wide over a buffer 80 wide becomes 80 wide; over a buffer 120 wide it stays
    // 100 and the last 20 columns are ignored.
    return {rect.x, rect.y, std::min(rect.width, buffer.width()), std::min(rect.height, buffer.height())};
}

LiftedSelection lift(const PixelBuffer& layer, Rect layer_rect, const PixelBuffer& mask, Rect mask_rect,
                     const std::optional<RgbColor>& fill_color, RowRunner run) {
    LiftedSelection result;
    // Gray and empty layers cannot be lifted; the caller gets a result with nothing filled in.
    if (layer.empty() || layer.format().channel_count < 3) {
        return result;
    }
    const BitDepth depth = layer.format().depth;
    const DeepDomain domain = deep_domain_for(depth);
    // With a fill colour the hole is painted over instead of made transparent, so an RGB layer can
    // keep its format.
    if (fill_color || layer.format().channel_count >= 4) {
        result.layer_pixels = layer;
        (void)result.layer_pixels.data();  // private before the strips write
    } else {
        // An RGB layer gains the alpha channel the hole is cut in.
        result.layer_pixels = PixelBuffer(layer.width(), layer.height(), rgba_at(depth));
        (void)result.layer_pixels.data();
        PixelBuffer& out = result.layer_pixels;
        run(0, layer.height(), layer.width(), [&](int first, int last) {
            std::vector<float> row(static_cast<std::size_t>(layer.width()) * 4);
            for (int y = first; y < last; ++y) {
                load_rgba_row(layer, y, 0, layer.width(), domain, row);
                store_rgba_row(out, y, 0, layer.width(), domain, row);
            }
        });
    }
    // The mask is indexed by document position minus the origin of `mask_rect`, one byte per
    // pixel, so its size must match that rectangle exactly.
    const bool mask_usable = !mask.empty() && mask.format() == PixelFormat::gray8() &&
                             mask.width() == mask_rect.width && mask.height() == mask_rect.height;
    // The last rectangle uses the buffer's real size, so a `layer_rect` larger than its pixels
    // cannot lead to reads past them. With nothing selected the result still carries the layer's
    // pixels, but no floating buffer.
    const Rect area = mask_usable ? intersect_rect(intersect_rect(mask_rect, layer_rect),
                                                   Rect{layer_rect.x, layer_rect.y, layer.width(), layer.height()})
                                  : Rect{};
    if (area.empty()) {
        return result;
    }
    result.bounds = area;
    result.floating = PixelBuffer(area.width, area.height, rgba_at(depth));
    (void)result.floating.data();
    std::array<float, 3> fill{};
    if (fill_color) {
        const std::array<std::uint8_t, 3> bytes{fill_color->r, fill_color->g, fill_color->b};
        for (int c = 0; c < 3; ++c) {
            // The fill bytes are sRGB while a linear layer holds linear values, so they are
            // decoded and scaled back to 0..255: a byte of 128 becomes about 55.
            fill[c] = domain == DeepDomain::linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0)
                                                   : static_cast<float>(bytes[c]);
        }
    }
    PixelBuffer& pixels = result.layer_pixels;
    PixelBuffer& floating = result.floating;
    // Each strip has its own scratch rows and writes only its own rows of the two shared buffers,
    // so strips need no locking.
    run(area.y, area.y + area.height, area.width, [&](int first, int last) {
        std::vector<float> row(static_cast<std::size_t>(area.width) * 4);
        std::vector<float> lifted(row.size());
        for (int y = first; y < last; ++y) {
            const int layer_y = y - layer_rect.y;
            const int layer_x = area.x - layer_rect.x;
            // Read from the result's copy and not from `layer`, since an RGB layer may have gained
            // its alpha there.
            load_rgba_row(pixels, layer_y, layer_x, area.width, domain, row);
            const std::uint8_t* coverage = mask.pixel(area.x - mask_rect.x, y - mask_rect.y);
            for (int j = 0; j < area.width; ++j) {
                float* p = row.data() + 4 * j;
                float* f = lifted.data() + 4 * j;
                // Splits the pixel by coverage. Mask 51 gives 0.2: an opaque pixel floats with
                // alpha 51 and leaves a hole with alpha 204. Colours are not premultiplied, so
                // they pass to the floating pixel unchanged, even at coverage 0.
                const float l = static_cast<float>(coverage[j]) / 255.0f;
                f[0] = p[0];
                f[1] = p[1];
                f[2] = p[2];
                f[3] = p[3] * l;
                if (l > 0.0f) {
                    if (fill_color) {
                        for (int c = 0; c < 3; ++c) {
                            // Mixes towards the fill and leaves alpha alone: coverage 0.2 with
                            // fill 255 over 55 gives 51 + 44 = 95.
                            p[c] = fill[c] * l + p[c] * (1.0f - l);
                        }
                    } else {
                        p[3] = p[3] * (1.0f - l);
                    }
                }
            }
            store_rgba_row(floating, y - area.y, 0, area.width, domain, lifted);
            store_rgba_row(pixels, layer_y, layer_x, area.width, domain, row);
        }
    });
    return result;
}

// Source-over for one pixel of 0..255 floats with straight alpha. Example: source alpha 51 over
// base alpha 127.5 gives weights 0.2 and 0.8 * 0.5 = 0.4, so the new alpha is 0.6 * 255 = 153 and
// the colour is the weighted sum divided by 0.6.
void blend_floating(const float* s, float* d, bool keep_base_alpha) {
    const float a = std::clamp(s[3] / 255.0f, 0.0f, 1.0f);
    // Written as a negation so that a NaN alpha also leaves the base untouched. Past this point
    // the divisor below is greater than zero.
    if (!(a > 0.0f)) {
        return;
    }
    // The source alpha alone sets the mix here, so a transparent base pixel takes on colour but
    // stays transparent.
    if (keep_base_alpha) {
        for (int c = 0; c < 3; ++c) {
            d[c] = a * s[c] + (1.0f - a) * d[c];
        }
        return;
    }
    const float b = (1.0f - a) * std::clamp(d[3] / 255.0f, 0.0f, 1.0f);
    const float o = a + b;
    for (int c = 0; c < 3; ++c) {
        d[c] = (s[c] * a + d[c] * b) / o;
    }
    d[3] = o * 255.0f;
}

PixelBuffer composite(const PixelBuffer& base, Rect base_rect, const PixelBuffer& floating, Rect floating_rect,
                      Rect out_rect, bool keep_base_alpha, RowRunner run, bool byte_copy) {
    if (base.empty() || out_rect.empty()) {
        return {};
    }
    const BitDepth depth = base.format().depth;
    const DeepDomain domain = deep_domain_for(depth);
    PixelBuffer out(out_rect.width, out_rect.height, base.format());
    (void)out.data();
    const Rect base_area = intersect_rect(shrunk_to(base_rect, base), out_rect);
    // Both buffers are read in the domain of the base's depth, so a floating buffer of another
    // depth, or a gray one, is left out and the output shows the base alone.
    const bool float_usable =
        !floating.empty() && floating.format().channel_count >= 3 && floating.format().depth == depth;
    const Rect float_area = float_usable ? intersect_rect(shrunk_to(floating_rect, floating), out_rect) : Rect{};
    // Gray and 32-bit bases take the float path for whole rows whatever `byte_copy` says.
    const bool copies = byte_copy && base.format().channel_count >= 3 && depth != BitDepth::f32;
    const std::size_t pixel_bytes = bytes_per_pixel(base.format());
    run(out_rect.y, out_rect.y + out_rect.height, out_rect.width, [&](int first, int last) {
        std::vector<float> row(static_cast<std::size_t>(out_rect.width) * 4);
        // The maximum stops a negative width from turning into a huge unsigned size.
        std::vector<float> source(static_cast<std::size_t>(std::max(float_area.width, 0)) * 4);
        for (int y = first; y < last; ++y) {
            const bool in_base = !base_area.empty() && y >= base_area.y && y < base_area.y + base_area.height;
            const bool in_float = !float_area.empty() && y >= float_area.y && y < float_area.y + float_area.height;
            if (copies) {
                if (in_base) {
                    // The base columns are copied as bytes first, so samples outside the floating
                    // area stay bit-exact. The floating span is then computed again from the base
                    // and stored over this copy, which fixes the order of the two steps.
                    std::memcpy(out.pixel(base_area.x - out_rect.x, y - out_rect.y),
                                base.pixel(base_area.x - base_rect.x, y - base_rect.y),
                                pixel_bytes * static_cast<std::size_t>(base_area.width));
                }
                if (!in_float) {
                    continue;
                }
                // Only the floating columns go through floats.
                std::fill(row.begin(), row.end(), 0.0f);
                // In this branch element 0 of `row` stands for the first floating column, not for
                // the left edge of the output as in the branch further down.
                const int span_x = float_area.x;
                const int span_w = float_area.width;
                if (in_base) {
                    // Only the overlap is loaded; the other columns keep their zeros and act as a
                    // transparent base. With the base starting at 50 and floating columns 40..90,
                    // pixels 50..90 are loaded 10 pixels into the row.
                    const int from = std::max(base_area.x, span_x);
                    const int to = std::min(base_area.x + base_area.width, span_x + span_w);
                    if (to > from) {
                        load_rgba_row(base, y - base_rect.y, from - base_rect.x, to - from, domain,
                                      std::span<float>(row).subspan(static_cast<std::size_t>(from - span_x) * 4));
                    }
                }
                load_rgba_row(floating, y - floating_rect.y, float_area.x - floating_rect.x, float_area.width, domain,
                              source);
                for (int j = 0; j < span_w; ++j) {
                    blend_floating(source.data() + 4 * j, row.data() + 4 * j, keep_base_alpha);
                }
                store_rgba_row(out, y - out_rect.y, span_x - out_rect.x, span_w, domain,
                               std::span<const float>(row).first(static_cast<std::size_t>(span_w) * 4));
                continue;
            }
            // Whole output row through floats: zeros wherever the base does not reach, then the
            // base, then the floating pixels on top.
            std::fill(row.begin(), row.end(), 0.0f);
            if (in_base) {
                load_rgba_row(base, y - base_rect.y, base_area.x - base_rect.x, base_area.width, domain,
                              std::span<float>(row).subspan(static_cast<std::size_t>(base_area.x - out_rect.x) * 4));
            }
            if (in_float) {
                load_rgba_row(floating, y - floating_rect.y, float_area.x - floating_rect.x, float_area.width, domain,
                              source);
                float* under = row.data() + static_cast<std::size_t>(float_area.x - out_rect.x) * 4;
                for (int j = 0; j < float_area.width; ++j) {
                    blend_floating(source.data() + 4 * j, under + 4 * j, keep_base_alpha);
                }
            }
            store_rgba_row(out, y - out_rect.y, 0, out_rect.width, domain, row);
        }
    });
    return out;
}

}  // namespace

// Small jobs stay on the calling thread: 200 rows of 300 pixels are 60000 and run inline, 200 rows
// of 400 are 80000 and are split. The product is taken in 64 bits so that large areas cannot
// overflow it.
void run_rows_in_strips(int begin, int end, int width, const std::function<void(int, int)>& fn) {
    const int rows = end - begin;
    if (rows <= 0) {
        return;
    }
    if (rows < 32 || static_cast<long long>(rows) * width < 65536) {
        fn(begin, end);
        return;
    }
    // Bands count from 0, while `fn` expects document rows, which may be negative: with `begin` at
    // -50 a band 0..16 becomes rows -50..-34.
    parallel_for_row_bands(rows, 16, 16, [&](int first, int last) { fn(begin + first, begin + last); });
}

LiftedSelection lift_selected_pixels(const PixelBuffer& layer, Rect layer_rect, const PixelBuffer& mask,
                                     Rect mask_rect, const std::optional<RgbColor>& fill_color) {
    return lift(layer, layer_rect, mask, mask_rect, fill_color, run_rows_in_strips);
}

LiftedSelection lift_selected_pixels_reference(const PixelBuffer& layer, Rect layer_rect, const PixelBuffer& mask,
                                               Rect mask_rect, const std::optional<RgbColor>& fill_color) {
    return lift(layer, layer_rect, mask, mask_rect, fill_color, run_rows_inline);
}

PixelBuffer composite_floating_pixels(const PixelBuffer& base, Rect base_rect, const PixelBuffer& floating,
                                      Rect floating_rect, Rect out_rect, bool keep_base_alpha) {
    return composite(base, base_rect, floating, floating_rect, out_rect, keep_base_alpha, run_rows_in_strips, true);
}

// Differs from composite_floating_pixels in two ways: it uses no strips, and with byte copies off
// each row goes through floats, including parts the floating pixels do not touch.
PixelBuffer composite_floating_pixels_reference(const PixelBuffer& base, Rect base_rect, const PixelBuffer& floating,
                                                Rect floating_rect, Rect out_rect, bool keep_base_alpha) {
    return composite(base, base_rect, floating, floating_rect, out_rect, keep_base_alpha, run_rows_inline, false);
}

}  // namespace velmor
