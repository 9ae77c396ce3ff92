#pragma once

// The stroke compositor's build-up rule on one pixel, shared by its own
// writers and the banded capsule chain writer so that both give the same
// bytes.

#include <algorithm>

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

}  // namespace velmor::ui
