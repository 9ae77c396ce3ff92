#pragma once

// Quick selection: one brush stroke grown by a graph cut into the pixels it
// adds to (or removes from) the selection. Deterministic: the same input gives
// the same result. Runs on the calling thread and only reads its arguments;
// only memory exhaustion throws.

#include <cstdint>
#include <vector>

#include "core/model/rect.h"

namespace velmor {

struct QuickSelectParams {
    std::int32_t brush_radius = 1;  // image pixels
    bool subtract = false;
    bool enhance_edge = false;  // smooth the result's edge even at full resolution
    double edge_weight = 8.0;   // link weight between cells of equal colour
    std::int32_t spread_percent = 50;  // 0..100, clamped
    std::int32_t background_samples = 1200;  // 0 or less: no colour model
    std::int32_t min_margin = 32;
    std::uint32_t seed = 2654435769U;  // 0 means this default
};

// One row span, both ends included.
struct QuickSelectRun {
    std::int32_t y = 0;
    std::int32_t x_first = 0;
    std::int32_t x_last = 0;
};

// The pixels a stroke changes: runs by rows top to bottom, left to right,
// never touching within a row; `mask` is 255 on them over `bounds`, rows of
// exactly bounds.width bytes. No runs means no change.
struct QuickSelectResult {
    std::vector<std::uint8_t> mask;
    Rect bounds;
    std::vector<QuickSelectRun> runs;
};

// `image` is 8-bit RGBA with straight alpha, `stride` bytes a row; `selection`
// (nullable) and `stroke` are width × height bytes, non-zero meaning selected
// or brushed. Seeds are looked for inside `stroke_rect` only. Degenerate input
// (no image, no stroke, no seed) gives the empty result.
[[nodiscard]] QuickSelectResult quick_select_segment(const std::uint8_t* image, int width, int height,
                                                     std::int64_t stride, const std::uint8_t* selection,
                                                     const std::uint8_t* stroke, Rect stroke_rect,
                                                     const QuickSelectParams& params);

// Two majority-vote passes over `rect` of a width × height byte mask: a set
// pixel stays with 4 of 8 neighbours set, an unset one becomes set with 6.
// Ignores a mask shorter than width × height and non-positive sizes.
void enhance_selection_edge(std::vector<std::uint8_t>& mask, int width, int height, Rect rect);

}  // namespace velmor
