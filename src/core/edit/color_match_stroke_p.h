#pragma once

// The write pass of the colour-matching strokes: one call per weighted
// pixel, rows in bands by the worker budget, each row's changed columns
// united into the result.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/edit/color_match_stroke.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"

namespace velmor::detail {

// color_match_pixel_at on the pixel's first byte.
[[nodiscard]] std::array<float, 4> color_match_pixel(PixelFormat format, const std::uint8_t* pixel) noexcept;

// A tool's colour in the units of the buffer's float pixels: for 32-bit
// (linear) buffers sRGB-decoded and scaled by the gain, else the bytes.
[[nodiscard]] inline std::array<float, 3> color_match_color_values(EditColor color, bool linear, float gain) noexcept {
    const std::array<std::uint8_t, 3> bytes{color.r, color.g, color.b};
    std::array<float, 3> values{};
    for (std::size_t c = 0; c < 3; ++c) {
        values[c] =
            linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0) * gain : static_cast<float>(bytes[c]);
    }
    return values;
}

// Dabs below this many pixels are written on the calling thread.
inline constexpr int kColorMatchBandPixels = 16384;

// fn(begin, end) over the rows of `rect`, in bands when the dab is large.
template <typename Fn>
void for_dab_rows(Rect rect, Fn&& fn) {
    if (static_cast<long long>(rect.width) * rect.height >= kColorMatchBandPixels) {
        parallel_for_row_bands(rect.height, 64, 16, fn);
    } else {
        fn(0, rect.height);
    }
}

// fn(x, y, weight) → whether the pixel changed, for every pixel of `rect`
// whose weight is above 0. fn must only write its own pixel; the target's
// storage must be private before the call.
template <typename Fn>
Rect write_weighted_rows(Rect rect, std::span<const float> weights, Fn&& fn) {
    std::vector<std::array<int, 2>> spans(static_cast<std::size_t>(std::max(rect.height, 0)), {0, -1});
    const auto rows = [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const float* row = weights.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(rect.width);
            std::array<int, 2>& span = spans[static_cast<std::size_t>(r)];
            for (int c = 0; c < rect.width; ++c) {
                if (row[c] > 0.0f && fn(rect.x + c, rect.y + r, row[c])) {
                    span[0] = span[1] < span[0] ? c : span[0];
                    span[1] = c;
                }
            }
        }
    };
    for_dab_rows(rect, rows);
    Rect changed;
    for (int r = 0; r < rect.height; ++r) {
        const std::array<int, 2>& span = spans[static_cast<std::size_t>(r)];
        if (span[1] >= span[0]) {
            changed = unite_rect(changed, Rect{rect.x + span[0], rect.y + r, span[1] - span[0] + 1, 1});
        }
    }
    return changed;
}

// One dab of a tool on `target`, which must match the stroke's source in
// size and format: every weighted pixel is computed from its stroke-start
// value, by eight(RGBA bytes, weight) → RGBA bytes of which the first
// `written` are stored, or on deeper buffers by deep(floats, min(weight, 1))
// → floats. The rectangle of the pixels whose stored value changed.
template <typename Eight, typename Deep>
Rect write_color_match_dab(ColorMatchStroke& stroke, PixelBuffer& target, int hot_x, int hot_y, Rect rect,
                           std::span<const float> tip, const ColorMatchMask& mask, std::size_t written, Eight&& eight,
                           Deep&& deep) {
    const PixelBuffer& source = stroke.source();
    if (target.width() != source.width() || target.height() != source.height() || target.format() != source.format()) {
        return {};
    }
    const ColorMatchDab weights = stroke.ColorMatchStroke::dab(hot_x, hot_y, rect, tip, mask);
    if (weights.rect.empty()) {
        return {};
    }
    const PixelFormat format = target.format();
    const std::uint16_t channels = format.channel_count;
    // Private storage before the bands write it; the source keeps the stroke-start pixels.
    std::uint8_t* const base = target.data().data();
    const std::uint8_t* const from_base = source.const_bytes().data();
    const std::size_t stride = target.stride_bytes();
    const std::size_t step = bytes_per_pixel(format);
    const auto offset = [stride, step](int x, int y) {
        return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * step;
    };
    if (format.depth == BitDepth::u8) {
        return write_weighted_rows(weights.rect, weights.weights, [&](int x, int y, float w) {
            const std::uint8_t* s = from_base + offset(x, y);
            const std::array<std::uint8_t, 4> from{s[0], s[1], s[2], channels >= 4 ? s[3] : std::uint8_t{255}};
            const std::array<std::uint8_t, 4> out = eight(from, w);
            std::uint8_t* t = base + offset(x, y);
            const bool changed = !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written), t);
            std::copy_n(out.begin(), written, t);
            return changed;
        });
    }
    return write_weighted_rows(weights.rect, weights.weights, [&](int x, int y, float w) {
        std::uint8_t* t = base + offset(x, y);
        const std::array<float, 4> before = load_pixel(format, t);
        store_pixel(format, t, deep(load_pixel(format, from_base + offset(x, y)), std::min(w, 1.0f)));
        return load_pixel(format, t) != before;
    });
}

}  // namespace velmor::detail
