/*
 * Keeps two points, the raw pointer and the trailing output, and pulls the output towards the
 * pointer by leash or by elapsed time. A stroke runs from begin, which resets both points, through
 * move and tick to finish. Only tick checks that begin was called.
 */
#include "core/edit/stroke_stabilizer.h"

#include <cmath>

namespace velmor {

void StrokeStabilizer::begin(double x, double y, const StrokeStabilizerConfig& config) noexcept {
    config_ = config;
    raw_ = {x, y};
    output_ = {x, y};
    started_ = true;
}

StrokeStabilizerPoint StrokeStabilizer::move(double x, double y) noexcept {
    raw_ = {x, y};
    const double distance = config_.distance;
    if (!(distance > 0.0)) {
        output_ = raw_;
        return output_;
    }
    const double gx = raw_.x - output_.x;
    const double gy = raw_.y - output_.y;
    const double gap = std::sqrt(gx * gx + gy * gy);
    if (gap > distance) {
        // With a leash of 10 and a gap of 25, t is 0.6: the output advances 15 and stays 10
        // behind. The gap exceeds a positive distance here, so the division is never by zero.
        const double t = (gap - distance) / gap;
        output_.x += gx * t;
        output_.y += gy * t;
    }
    return output_;
}

std::optional<StrokeStabilizerPoint> StrokeStabilizer::tick(double elapsed_seconds) noexcept {
    if (!started_ || !(config_.distance > 0.0) || !config_.catch_up || config_.pulled_string) {
        return std::nullopt;
    }
    const double a = 1.0 - std::exp(-elapsed_seconds * config_.catch_up_rate);
    // A negative time or rate would push the output away from the pointer.
    if (!(a > 0.0)) {
        return std::nullopt;
    }
    const double sx = a * (raw_.x - output_.x);
    const double sy = a * (raw_.y - output_.y);
    if (!(std::sqrt(sx * sx + sy * sy) > 1e-9)) {
        return std::nullopt;
    }
    output_.x += sx;
    output_.y += sy;
    return output_;
}

StrokeStabilizerPoint StrokeStabilizer::finish(double x, double y) noexcept {
    raw_ = {x, y};
    if (!(config_.distance > 0.0) || config_.catch_up_on_end) {
        output_ = raw_;
    }
    return output_;
}

}  // namespace velmor
