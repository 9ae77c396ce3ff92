/*
 * Maps channel values through the curves of four tonal adjustments. For exposure and for
 * brightness/contrast, the byte and double entry points share one helper each, so a change to a
 * helper reaches both depths; the byte forms finish in byte_from, the double forms return
 * unrounded. Modern brightness runs through BrightnessCurve first and then a contrast step hinged
 * at one half, while the legacy form is a straight line. Posterize and threshold are plain integer
 * or weighted-sum formulas. No state is kept between calls.
 */
#include "core/adjust/tonal_adjustments.h"

#include "core/adjust/adjustment_maths_p.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::byte_from;
using adjust_detail::clamp_finite;

enum class ExposureCurve { gamma22, srgb };

// The shared steps of the four exposure forms on x = v / 255 (already
// limited to 0..1 by the caller); the result is on the 0..255 scale.
double exposure_curve(double x, const ExposureAdjustment& stored, ExposureCurve curve) noexcept {
    const ExposureAdjustment e = clamp_exposure(stored);
    const double linear = curve == ExposureCurve::gamma22 ? std::pow(x, 2.2) : srgb_decode(x);
    // Value counts hundredths of a stop, so 100 doubles the linear light; offset counts
    // ten-thousandths, so its limit of 5000 adds 0.5.
    double exposed = std::exp2(e.value / 100.0) * linear + e.offset / 10000.0;
    // A negative offset can push the sum below zero, and std::pow of a negative base with a
    // fractional exponent gives NaN.
    exposed = std::max(exposed, 0.0);
    // Gamma is in hundredths: 100 changes nothing, and 200 takes the square root, turning 0.25
    // into 0.5.
    const double h = std::pow(exposed, 100.0 / e.gamma);
    const double encoded =
        curve == ExposureCurve::gamma22 ? std::pow(std::min(h, 1.0), 0.45454545454545453) : srgb_encode(h);
    return encoded * 255.0;
}

// Without rounding; `round_contrast` rounds the contrast part of a negative
// contrast before the brightness is added, as the 8-bit form does.
double legacy_brightness_contrast(double v, int brightness, int contrast, bool round_contrast) noexcept {
    const double b = std::clamp(brightness, -100, 100);
    const double t = std::clamp(contrast, -100, 100);
    double result = 0.0;
    // The branches test the unclamped contrast, which agrees with t in sign and at the limit;
    // contrast 100 or more is taken out before the last branch, where 100 − t would be zero.
    if (contrast == 0) {
        result = v + b;
    } else if (contrast >= 100) {
        result = v + b >= 127.0 ? 255.0 : 0.0;
    } else if (contrast < 0) {
        // Contrast −50 halves the distance to 127.5: v = 200 gives 163.75, rounded to 164 in the
        // 8-bit form, and only then is the brightness added, unscaled.
        double part = (t + 100.0) * (v - 127.5) / 100.0 + 127.5;
        if (round_contrast) {
            part = std::round(part);
        }
        result = part + b;
    } else {
        // Here the brightness goes in before the scaling and is stretched with it: contrast 50
        // with brightness 10 takes 150 to 32.5 × 2 + 127.5 = 192.5.
        result = (v + b - 127.5) * 100.0 / (100.0 - t) + 127.5;
    }
    return clamp_finite(result, 0.0, 255.0);
}

// The Hermite segment from (q, 0.5) with slope s to (1, 1) with slope e.
double brightness_shoulder(double x, double q, double w, double s, double e) noexcept {
    // Needs q below 1. Both callers pass w as the segment's width 1 − q, which converts slopes per
    // x into slopes per u.
    const double u = (x - q) / (1.0 - q);
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double y = 0.5 * (2.0 * u3 - 3.0 * u2 + 1.0) + s * w * (u3 - 2.0 * u2 + u) + (3.0 * u2 - 2.0 * u3) +
                     e * w * (u3 - u2);
    return std::min(1.0, y);
}

// The positive modern brightness curve of one amount with what depends only
// on the amount worked out once, so that the bisection of a darkening
// amount evaluates it 64 times for the price of the shoulder alone.
class BrightnessCurve {
public:
    explicit BrightnessCurve(int amount) noexcept {
        const int n = std::clamp(amount, 0, 150);
        composed_ = n > 100;
        constexpr double kStep = 1.006321233202252;  // 2^(1/110)
        // s = kStep^n by n multiplications, as the curve is defined.
        for (int i = 0, steps = composed_ ? n - 100 : n; i < steps; ++i) {
            s_ *= kStep;
        }
        // The straight part x·s reaches 0.5 exactly here, where the shoulder starts with the same
        // slope, so the join has no kink.
        q_ = 0.5 / s_;
        // The slope at white falls from 1 for amount 0, which makes the whole curve the identity,
        // to the floor of 0.1 once s reaches 1.75.
        e_ = std::max(1.0 / (12.0 * (s_ - 1.0) + 1.0), 0.1);
    }

    [[nodiscard]] double operator()(double x) const noexcept {
        if (composed_) {
            // The curve for 100 with its stored constants, then the excess.
            constexpr double kKnee = 0.2662602723599901;
            constexpr double kSlope = 1.8778618213234166;
            x = x <= kKnee ? kSlope * x : brightness_shoulder(x, kKnee, 0.7337397276400099, kSlope, 0.1);
        }
        if (x <= q_) {
            return x * s_;
        }
        return brightness_shoulder(x, q_, 1.0 - q_, s_, e_);
    }

private:
    bool composed_ = false;
    double s_ = 1.0;
    double q_ = 0.5;
    double e_ = 0.1;
};

// x in 0..1 to y in 0..1.
double modern_brightness_contrast(double x, int brightness, int contrast) noexcept {
    const int b = std::clamp(brightness, -150, 150);
    const double t = std::clamp(contrast, -50, 100);
    double f = x;
    if (brightness > 0) {
        f = BrightnessCurve(b)(x);
    } else if (brightness < 0) {
        // The end points are returned exactly, since the bisection would only close in on them.
        if (x <= 0.0) {
            f = 0.0;
        } else if (x >= 1.0) {
            f = 1.0;
        } else {
            // Darkening is the inverse of brightening by the same amount: brightness 100 lifts
            // about 0.266 to 0.5, so −100 takes 0.5 back to about 0.266. The search relies on the
            // curve rising with x.
            const BrightnessCurve curve(-b);
            double lo = 0.0;
            double hi = 1.0;
            for (int i = 0; i < 64; ++i) {
                const double mid = (lo + hi) / 2.0;
                if (curve(mid) < x) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            f = (lo + hi) / 2.0;
        }
    }
    // k is the slope at black and white: 1 for contrast 0, 0.24 for 100 and 1.38 for −50. Both
    // halves meet at 0.5, which stays fixed; at contrast 100, 0.25 becomes 0.155 and its mirror
    // 0.75 becomes 0.845.
    const double k = 1.0 - 0.0076 * t;
    if (f <= 0.5) {
        return ((2.0 - 2.0 * k) * f + k) * f;
    }
    const double g = 1.0 - f;
    return 1.0 - ((2.0 - 2.0 * k) * g + k) * g;
}

}  // namespace

std::uint8_t posterize_channel_value(std::uint8_t v, int levels) noexcept {
    // The lower limit of 2 keeps n − 1 from being zero.
    const int n = std::clamp(levels, 2, 255);
    const int step = v * n / 256;
    return static_cast<std::uint8_t>(step * 255 / (n - 1));
}

ExposureAdjustment clamp_exposure(ExposureAdjustment exposure) noexcept {
    exposure.value = std::clamp(exposure.value, -2000, 2000);
    exposure.offset = std::clamp(exposure.offset, -5000, 5000);
    exposure.gamma = std::clamp(exposure.gamma, 1, 999);
    return exposure;
}

std::uint8_t exposure_channel_value(std::uint8_t v, const ExposureAdjustment& exposure) noexcept {
    return byte_from(exposure_curve(v / 255.0, exposure, ExposureCurve::gamma22));
}

double exposure_transfer(double v, const ExposureAdjustment& exposure) noexcept {
    return exposure_curve(clamp_finite(v / 255.0, 0.0, 1.0), exposure, ExposureCurve::gamma22);
}

std::uint8_t exposure_gray_channel_value(std::uint8_t v, const ExposureAdjustment& exposure) noexcept {
    return byte_from(exposure_curve(v / 255.0, exposure, ExposureCurve::srgb));
}

double exposure_gray_transfer(double v, const ExposureAdjustment& exposure) noexcept {
    return exposure_curve(clamp_finite(v / 255.0, 0.0, 1.0), exposure, ExposureCurve::srgb);
}

std::uint8_t threshold_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    // The weights sum to 100 and 50 rounds to nearest: (200, 100, 50) gives 12500 / 100 = 125.
    return static_cast<std::uint8_t>((30 * r + 59 * g + 11 * b + 50) / 100);
}

bool threshold_reached(double r, double g, double b, int level) noexcept {
    // The rounding term moved to the other side: (200, 100, 50) sums to 12450, which just reaches
    // level 125.
    return 30.0 * r + 59.0 * g + 11.0 * b >= 100.0 * level - 50.0;
}

BrightnessContrastAdjustment clamp_brightness_contrast(BrightnessContrastAdjustment adjustment) noexcept {
    if (adjustment.use_legacy) {
        adjustment.brightness = std::clamp(adjustment.brightness, -100, 100);
        adjustment.contrast = std::clamp(adjustment.contrast, -100, 100);
    } else {
        adjustment.brightness = std::clamp(adjustment.brightness, -150, 150);
        adjustment.contrast = std::clamp(adjustment.contrast, -50, 100);
    }
    return adjustment;
}

std::uint8_t brightness_contrast_channel_value(std::uint8_t v, int brightness, int contrast, bool legacy) noexcept {
    if (legacy) {
        return byte_from(legacy_brightness_contrast(v, brightness, contrast, true));
    }
    return byte_from(255.0 * modern_brightness_contrast(v / 255.0, brightness, contrast));
}

double brightness_contrast_transfer(double v, int brightness, int contrast, bool legacy) noexcept {
    if (legacy) {
        return legacy_brightness_contrast(v, brightness, contrast, false);
    }
    return 255.0 * modern_brightness_contrast(clamp_finite(v / 255.0, 0.0, 1.0), brightness, contrast);
}

double modern_brightness_positive(int amount, double x) noexcept { return BrightnessCurve(amount)(x); }

}  // namespace velmor
