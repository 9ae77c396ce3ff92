/*
 * Cross-fades two filter results by opacity, after an optional blend mode has combined their
 * colours. Both sides are first placed on the union of their bounds, then mixed in place into the
 * lower one, with exact integer arithmetic at 8 bits and floats at greater depths. Each colour is
 * weighted by its own alpha times its share of the opacity, so transparent pixels lend no colour.
 * The upper side is not laid over the lower one: at full opacity its alpha replaces the alpha
 * below, even where it is 0.
 */
#include "filters/recipe_blend_p.h"

#include "core/color/blend_rows.h"
#include "core/color/deep_blend.h"
#include "core/model/sample_access.h"
#include "filters/filter_row_bands_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor::filter_detail {

namespace {

// The side's pixels placed on `target`; handed on unchanged when they
// already cover it, so that a running result held nowhere else is mixed in
// place.
PixelBuffer rebased(FilterRenderResult&& side, Rect target) {
    if (side.bounds == target) {
        return std::move(side.pixels);
    }
    PixelBuffer out(target.width, target.height, side.pixels.format());
    // An empty side adds nothing to the union.
    if (side.bounds.empty() || side.pixels.empty()) {
        return out;
    }
    const std::size_t pixel_bytes = bytes_per_pixel(side.pixels.format());
    const std::size_t row_bytes = side.pixels.stride_bytes();
    // The target has to contain side.bounds, or the cast would wrap. A side at x = 5 in a union
    // starting at x = 2 moves right by 3 pixels.
    const std::size_t offset_x = static_cast<std::size_t>(side.bounds.x - target.x) * pixel_bytes;
    const int offset_y = side.bounds.y - target.y;
    const std::uint8_t* from = side.pixels.data().data();
    std::uint8_t* to = out.data().data();
    const std::size_t out_stride = out.stride_bytes();
    for_row_bands(side.pixels.height(), side.pixels.width(), [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            // A full stride is copied per row, which relies on rows without padding; extra bytes
            // would spill past the row's place in the wider buffer.
            std::memcpy(to + static_cast<std::size_t>(offset_y + r) * out_stride + offset_x,
                        from + static_cast<std::size_t>(r) * row_bytes, row_bytes);
        }
    });
    return out;
}

// Both buffers must agree in size and format, as one stride and one channel count serve for both.
void mix_8(PixelBuffer& under, const PixelBuffer& over, BlendMode mode, std::uint32_t w) {
    const int width = under.width();
    const int channels = under.format().channel_count;
    const bool blend = mode != BlendMode::normal && channels >= 3;
    std::uint8_t* under_bytes = under.data().data();
    const std::uint8_t* over_bytes = over.data().data();
    const std::size_t stride = under.stride_bytes();
    const Rgba8Mix mix(w);
    for_row_bands(under.height(), std::int64_t{width} * 8, [&](int begin, int end) {
        // Scratch belongs to the band, so bands running at once do not share it. It stays empty
        // when no blend is needed, and Rgba8Mix::row then never reads it.
        std::vector<std::uint8_t> blended(blend ? stride : 0);
        for (int y = begin; y < end; ++y) {
            std::uint8_t* u = under_bytes + static_cast<std::size_t>(y) * stride;
            const std::uint8_t* o = over_bytes + static_cast<std::size_t>(y) * stride;
            if (blend) {
                // Has to come before mix.row, which overwrites the lower row that the blend reads.
                blend_rgb_row(o, u, blended.data(), static_cast<std::size_t>(width), channels, mode);
            }
            mix.row(u, o, blended.data(), width, channels, blend);
        }
    });
}

void mix_deep(PixelBuffer& under, const PixelBuffer& over, BlendMode mode, std::uint32_t w) {
    const PixelFormat format = under.format();
    const int width = under.width();
    const bool blend = mode != BlendMode::normal && format.channel_count >= 3;
    const DeepDomain domain = deep_domain_for(format.depth);
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    std::uint8_t* under_bytes = under.data().data();
    const std::uint8_t* over_bytes = over.data().data();
    const std::size_t stride = under.stride_bytes();
    const float f = static_cast<float>(w) / 65535.0f;
    const float g = 1.0f - f;
    for_row_bands(under.height(), std::int64_t{width} * 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * pixel_bytes;
                const std::array<float, 4> u = load_pixel(format, under_bytes + at);
                const std::array<float, 4> o = load_pixel(format, over_bytes + at);
                const float au = u[3] / 255.0f;
                const float ao = o[3] / 255.0f;
                DeepRgb top{o[0], o[1], o[2]};
                // The blend needs a colour on both sides. If either pixel is fully transparent,
                // the upper colour stays as it is.
                if (blend && au > 0.0f && ao > 0.0f) {
                    top = blend_rgb_deep(top, DeepRgb{u[0], u[1], u[2]}, mode, domain);
                }
                const float a = f * ao + g * au;
                std::array<float, 4> out{};
                for (int c = 0; c < 3; ++c) {
                    // Dividing by the mixed alpha undoes the alpha weighting. With f = 0.25, au =
                    // 1 and ao = 0, a is 0.75 and the lower colour returns unchanged, only more
                    // transparent.
                    out[c] = a > 0.0f ? (u[c] * au * g + top[c] * ao * f) / a : 0.0f;
                }
                out[3] = a * 255.0f;
                store_pixel(format, under_bytes + at, out);
            }
        }
    });
}

}  // namespace

// Computes one channel by plain integer division, with the formula that Rgba8Mix::row reaches by
// faster routes. For under 100, top 200, both alphas 255 and w = 13107 (a fifth of 65535), it
// gives 120. w must not exceed 65535.
std::uint8_t mix_channel_8_reference(std::uint8_t under, std::uint8_t top, std::uint8_t under_alpha,
                                     std::uint8_t over_alpha, std::uint32_t w) noexcept {
    const std::uint64_t d = std::uint64_t{under_alpha} * (65535 - w);
    const std::uint64_t e = std::uint64_t{over_alpha} * w;
    const std::uint64_t f = d + e;
    if (f == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (f / 2 + under * d + top * e) / f));
}

Rgba8Mix::Rgba8Mix(std::uint32_t w) noexcept : w_(w) {
    // With both pixels opaque F is the same everywhere, and the mix is
    // under + ⌊(⌊F / 2⌋ + (top − under) × E) / F⌋.
    const std::int64_t e = std::int64_t{255} * w;
    const std::int64_t f = std::int64_t{255} * (65535 - w) + e;
    opaque_alpha_ = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (f + 32767) / 65535));
    // One entry for each possible top − under, stored at delta + 255, so an opaque channel costs a
    // lookup instead of a division.
    for (int delta = -255; delta <= 255; ++delta) {
        const std::int64_t x = f / 2 + delta * e;
        std::int64_t q = x / f;
        // Integer division truncates towards zero, but the formula needs the floor. With w = 13107
        // and delta = -100, x / f is about -19.5 and truncates to -19; the step down gives -20, so
        // 200 mixed with 100 becomes 180.
        if (x % f != 0 && x < 0) {
            --q;
        }
        opaque_offsets_[static_cast<std::size_t>(delta + 255)] = static_cast<std::int16_t>(q);
    }
}

void Rgba8Mix::row(std::uint8_t* under, const std::uint8_t* over, const std::uint8_t* blended, int count, int channels,
                   bool blend) const noexcept {
    const int colours = std::min(channels, 3);
    const bool has_alpha = channels >= 4;
    for (int i = 0; i < count; ++i) {
        std::uint8_t* u = under + static_cast<std::size_t>(i) * channels;
        const std::uint8_t* o = over + static_cast<std::size_t>(i) * channels;
        const std::uint32_t ua = has_alpha ? u[3] : 255;
        const std::uint32_t oa = has_alpha ? o[3] : 255;
        // Where one side is transparent, its colour must not enter through the blend: with ua = 0
        // the raw upper colour is taken, and with oa = 0 top has no weight anyway.
        const std::uint8_t* top = blend && ua != 0 && oa != 0 ? blended + static_cast<std::size_t>(i) * channels : o;
        if (ua == 255 && oa == 255) {
            for (int c = 0; c < colours; ++c) {
                // The sum lies between u[c] and top[c], so the cast cannot wrap.
                u[c] = static_cast<std::uint8_t>(u[c] + opaque_offsets_[static_cast<std::size_t>(top[c] - u[c] + 255)]);
            }
            if (has_alpha) {
                u[3] = opaque_alpha_;
            }
            continue;
        }
        const std::uint64_t d = std::uint64_t{ua} * (65535 - w_);
        const std::uint64_t e = std::uint64_t{oa} * w_;
        const std::uint64_t f = d + e;
        // Neither side has any weight, as when both alphas are 0. The colour is cleared, which
        // also avoids dividing by zero.
        if (f == 0) {
            for (int c = 0; c < colours; ++c) {
                u[c] = 0;
            }
        } else {
            // Numerators stay below 2^33 and F below 2^24, so n × (1 / F) is
            // within 2^-44 of n / F, while a quotient short of an integer is
            // short by at least 1 / F > 2^-24: the bias makes the floor exact.
            const double reciprocal = 1.0 / static_cast<double>(f);
            for (int c = 0; c < colours; ++c) {
                const std::uint64_t n = f / 2 + u[c] * d + top[c] * e;
                const auto q = static_cast<std::uint64_t>(static_cast<double>(n) * reciprocal + 1e-9);
                u[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, q));
            }
        }
        if (has_alpha) {
            // Adding 32767 rounds to the nearest alpha. With ua = 255, oa = 0 and w = 13107, f /
            // 65535 is 204.
            u[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (f + 32767) / 65535));
        }
    }
}

FilterRenderResult blend_recipe_result(FilterRenderResult under, FilterRenderResult over, double opacity,
                                       BlendMode mode) {
    if (opacity <= 0.0) {
        return under;
    }
    // The lower side would have no weight here, so the upper result is handed on with its own
    // bounds, not the union, and before the formats are compared.
    if (mode == BlendMode::normal && opacity >= 1.0) {
        return over;
    }
    if (under.pixels.format() != over.pixels.format()) {
        throw std::invalid_argument("Filter recipe changed the pixel format");
    }
    // Opacity becomes a weight from 0 to 65535; 0.2 gives 13107. A tiny positive opacity can still
    // round to 0, which is why w is tested again below.
    const auto w = static_cast<std::uint32_t>(std::llround(std::min(opacity, 1.0) * 65535.0));
    if (w == 0) {
        return under;
    }
    const Rect united = checked_union_bounds(under.bounds, over.bounds, "Filter result bounds overflow");
    if (united.empty()) {
        return under;
    }
    // The union must be computed before this, as both sides are moved from here on.
    PixelBuffer below = rebased(std::move(under), united);
    const PixelBuffer above = rebased(std::move(over), united);
    if (!below.empty()) {
        if (below.format().depth == BitDepth::u8) {
            mix_8(below, above, mode, w);
        } else {
            mix_deep(below, above, mode, w);
        }
    }
    return FilterRenderResult{std::move(below), united};
}

}  // namespace velmor::filter_detail
