#pragma once

// The stroke compositor's build-up rule on one pixel and the changed box of
// a band of rows, shared by its own writers and the banded capsule chain
// writer so that both give the same bytes and the same changed rectangle.

#include <algorithm>
#include <vector>

#include "core/model/rect.h"

namespace velmor::ui {

// Gains below this are invisible; repeated dabs stop rewriting the pixel.
inline constexpr float kStrokeCoverageTolerance = 0.0005f;

// Coverage `k` (0..1, > 0) at paint alpha `a` (> 0) and `flow` (> 0) added to
// the pixel's stroke value `slot`: false when the total would not grow by
// more than the tolerance, otherwise stores the total in `slot` and `total`.
[[nodiscard]] inline bool stroke_blend_total(float& slot, float k, float a, float flow, float& total) noexcept {
    const float f = std::clamp(flow, 0.01f, 1.0f);
    const float m = std::min(a, f * a * k);
    const float prev = slot;
    total = std::min(1.0f - (1.0f - m) * (1.0f - prev), a);
    if (prev + kStrokeCoverageTolerance >= total) {
        return false;
    }
    slot = total;
    return true;
}

// The pixels one band of rows changed, as a box (empty while x1 < x0).
struct BandChangedBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;

    void add(int x, int y) noexcept {
        if (x1 < x0) {
            x0 = x1 = x;
            y0 = y1 = y;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

// The union of the bands' boxes; empty when no band changed a pixel.
[[nodiscard]] inline Rect united_band_boxes(const std::vector<BandChangedBox>& boxes) noexcept {
    Rect result;
    bool any = false;
    for (const BandChangedBox& c : boxes) {
        if (c.x1 < c.x0) {
            continue;
        }
        const Rect r{c.x0, c.y0, c.x1 - c.x0 + 1, c.y1 - c.y0 + 1};
        result = any ? unite_rect(result, r) : r;
        any = true;
    }
    return result;
}

}  // namespace velmor::ui
