#pragma once

// The transform the Clone Stamp and Healing Brush apply to the cloned
// content: scale, clockwise rotation and flips. A plain value.

#include <cmath>

namespace velmor {

struct CloneSourceTransform {
    static constexpr double kMinScalePercent = 10.0;
    static constexpr double kMaxScalePercent = 400.0;

    double scale_percent = 100.0;
    double rotation_degrees = 0.0;  // clockwise
    bool flip_horizontal = false;
    bool flip_vertical = false;

    // 100 %, 0 degrees once the angle is brought into -180..180, and no flips.
    [[nodiscard]] bool is_identity() const noexcept {
        double angle = std::fmod(rotation_degrees, 360.0);
        if (angle > 180.0) {
            angle -= 360.0;
        } else if (angle < -180.0) {
            angle += 360.0;
        }
        return scale_percent == 100.0 && angle == 0.0 && !flip_horizontal && !flip_vertical;
    }

    friend bool operator==(const CloneSourceTransform&, const CloneSourceTransform&) = default;
};

}  // namespace velmor
