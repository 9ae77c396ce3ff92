/*
 * Mixes the brush colour with a reservoir that trails the paint under the brush, and returns the
 * result as the dab's straight colour. The arithmetic runs on premultiplied doubles, so a
 * transparent sample brings in no colour of its own; bytes are made only on return. The state
 * carries the last position, the reservoir and the travel from one dab to the next, so calls must
 * follow the stroke, with a reset between strokes.
 */
#include "core/edit/mixer_brush.h"

#include <algorithm>
#include <cmath>

#include "core/color/blend_maths.h"

namespace velmor {

namespace {

// The ratio of the anchor segment holding t (t above 0): the first anchor
// whose input reaches t and the one before it; past the last, its ratio.
[[nodiscard]] double anchor_ratio(const std::array<std::array<double, 2>, 5>& anchors, double t) noexcept {
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        if (anchors[i][0] >= t) {
            // A value of 0.3 on the wet anchors falls between 0.25 and 0.5 and gives 0.41 + 0.06 ×
            // 0.05 / 0.25 = 0.422. The anchors' inputs must rise strictly, or this divides by
            // zero.
            const auto& lo = anchors[i - 1];
            const auto& hi = anchors[i];
            return lo[1] + (hi[1] - lo[1]) * (t - lo[0]) / (hi[0] - lo[0]);
        }
    }
    return anchors.back()[1];
}

[[nodiscard]] std::array<double, 4> premultiplied(EditColor c) noexcept {
    const double a = c.a;
    return {c.r * a / 255.0, c.g * a / 255.0, c.b * a / 255.0, a};
}

}  // namespace

void begin_mixer_brush_stroke(MixerBrushState& state) noexcept {
    state = MixerBrushState{};
    state.stroke_active = true;
}

EditColor mixer_brush_dab_color(MixerBrushState& state, double x, double y, int size, EditColor brush_color,
                                EditColor pickup_color, int wet, int load, int mix) noexcept {
    if (!state.stroke_active) {
        begin_mixer_brush_stroke(state);
    }
    double travel = 0.0;
    if (state.has_last_position) {
        travel = std::hypot(x - state.last_x, y - state.last_y);
        state.travelled += travel;
    }
    state.last_x = x;
    state.last_y = y;
    state.has_last_position = true;

    const double wet_share = std::clamp(wet, 0, 100) / 100.0;
    const double load_share = (load < 2 ? 1 : std::min(load, 100)) / 100.0;
    const double mix_share = std::clamp(mix, 0, 100) / 100.0;
    const double side = std::max(size, 1);

    const std::array<double, 4> pickup = premultiplied(pickup_color);
    // The first dab has no travel to refill by, so it takes the pickup whole.
    if (!state.has_reservoir) {
        state.reservoir = pickup;
        state.has_reservoir = true;
    } else {
        // A drier brush and a longer move follow the canvas faster.
        const double refill = 1.0 - std::exp(-travel / std::max(0.000001, (2.35 * wet_share + 0.15) * side));
        // At wet 100 and size 10 the scale is 2.5 × 10 = 25 pixels, so a move of 25 refills 1 −
        // 1/e, about 63%. A dab on the same spot refills nothing.
        for (std::size_t i = 0; i < 4; ++i) {
            state.reservoir[i] += (pickup[i] - state.reservoir[i]) * refill;
        }
    }

    double v = 0.0;
    if (wet_share > 0.0) {
        // Up to 0.1 the wet ratio is held at its first anchor, because anchor_ratio would
        // extrapolate below it.
        const double wet_ratio = wet_share <= 0.1 ? 0.34 : anchor_ratio(kMixerWetRatioAnchors, wet_share);
        const double mix_ratio = mix_share <= 0.0 ? 0.0 : anchor_ratio(kMixerMixRatioAnchors, mix_share);
        // Wet 50 with mix 50 gives 0.47 × 0.47 / 0.47 = 0.47; wet 100 with mix 100 gives about
        // 1.24 and is clamped, so the dab is pure reservoir.
        v = std::clamp(wet_ratio * mix_ratio / 0.47, 0.0, 1.0);
    }
    const std::array<double, 4> brush = premultiplied(brush_color);
    std::array<double, 4> dab{};
    for (std::size_t i = 0; i < 4; ++i) {
        dab[i] = brush[i] + (state.reservoir[i] - brush[i]) * v;
    }
    if (wet_share <= 0.0 && load_share < 0.995) {
        // A dry brush runs out of paint after (24 × load + 6.6) diameters.
        const double left = std::clamp(1.0 - state.travelled / ((24.0 * load_share + 6.6) * side), 0.0, 1.0);
        for (double& value : dab) {
            value *= left;
        }
    }
    // Returning here also keeps the division by alpha below away from zero.
    if (dab[3] <= 0.5) {
        return EditColor{brush_color.r, brush_color.g, brush_color.b, 0};
    }
    const auto channel = [&](std::size_t i) {
        return static_cast<std::uint8_t>(clamp_byte(static_cast<float>(255.0 * dab[i] / dab[3])));
    };
    return EditColor{channel(0), channel(1), channel(2),
                     static_cast<std::uint8_t>(clamp_byte(static_cast<float>(dab[3])))};
}

}  // namespace velmor
