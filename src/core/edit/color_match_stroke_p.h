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

#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "core/process/parallel_rows.h"

namespace velmor::detail {

// color_match_pixel_at on the pixel's first byte.
[[nodiscard]] std::array<float, 4> color_match_pixel(PixelFormat format, const std::uint8_t* pixel) noexcept;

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

}  // namespace velmor::detail
