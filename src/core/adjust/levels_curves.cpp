/*
 * Turns stored levels records and curve point lists into tone mappings. A levels value is
 * stretched between the clamped black and white inputs, bent by the gamma curve and spread over
 * the output range. Curve lists are first normalized to between 2 and 19 points with strictly
 * rising inputs, a form the spline solver depends on, then sampled into byte tables. The
 * eyedropper constructors build the same records and lists from picked colours. Calls share no
 * mutable state, so they need no particular order.
 */
#include "core/adjust/levels_curves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor {

namespace {

const std::vector<CurveControlPoint> kIdentityPoints{{0, 0}, {255, 255}};

// LevelsAdjustment or const LevelsAdjustment.
template <class Levels>
auto* levels_slot(Levels& levels, LevelsChannel channel) noexcept {
    using Slot = decltype(&levels.master);
    // Without a default case, a number outside the enum cast to LevelsChannel falls through to the
    // null return, so a caller that takes its channel from outside has to test the pointer.
    switch (channel) {
    case LevelsChannel::composite:
        return &levels.master;
    case LevelsChannel::red:
        return &levels.red;
    case LevelsChannel::green:
        return &levels.green;
    case LevelsChannel::blue:
        return &levels.blue;
    }
    return static_cast<Slot>(nullptr);
}

// Null for a value outside the listed channels, which makes the setter drop the points;
// curve_points_for_channel answers the same value with the composite list.
std::vector<CurveControlPoint>* curves_slot(CurvesAdjustment& curves, CurvesChannel channel) noexcept {
    switch (channel) {
    case CurvesChannel::composite:
        return &curves.rgb;
    case CurvesChannel::red:
        return &curves.red;
    case CurvesChannel::green:
        return &curves.green;
    case CurvesChannel::blue:
        return &curves.blue;
    }
    return nullptr;
}

int round_half_away(double value) noexcept {
    return static_cast<int>(std::lround(value));
}

std::uint8_t sample(const RgbColor& color, int component) noexcept {
    return component == 0 ? color.r : (component == 1 ? color.g : color.b);
}

// The black and white inputs a channel's samples pick, kept at least one apart.
std::pair<int, int> sampled_inputs(const CurvesEyedropperSamples& samples, int component) noexcept {
    int black_in = samples.black ? sample(*samples.black, component) : 0;
    // A black of 255 would leave no room for a white above it.
    black_in = std::min(black_in, 254);
    const int white_in = samples.white ? std::max<int>(sample(*samples.white, component), 1) : 255;
    int white = white_in;
    if (black_in >= white) {
        // A sampled black keeps its place and white gives way: black 200 with white 100 becomes
        // 200 and 201.
        if (samples.black) {
            white = black_in + 1;
        } else {
            black_in = white - 1;
        }
    }
    return {black_in, white};
}

}  // namespace

LevelsRecord clamp_levels_record(LevelsRecord record) noexcept {
    record.black_input = std::clamp(record.black_input, 0, 254);
    // Relies on the black input clamped just before: a black of 300 becomes 254, and a white of
    // 200, no longer above it, becomes 255. The gap of at least 1 is the divisor in
    // levels_record_transfer.
    record.white_input =
        record.white_input <= record.black_input ? record.black_input + 1 : std::min(record.white_input, 255);
    record.gamma_percent = std::clamp(record.gamma_percent, 10, 999);
    record.black_output = std::clamp(record.black_output, 0, 255);
    // White output is raised to black output, not swapped with it: 200 and 50 give 200 and 200, a
    // flat result.
    record.white_output = std::min(std::max(record.white_output, record.black_output), 255);
    return record;
}

LevelsRecord levels_master_record(LevelsAdjustment levels) noexcept {
    return clamp_levels_record(levels.master);
}

void set_levels_master_record(LevelsAdjustment& levels, LevelsRecord record) noexcept {
    levels.master = clamp_levels_record(record);
}

LevelsRecord levels_record_for_channel(const LevelsAdjustment& levels, LevelsChannel channel) noexcept {
    const LevelsRecord* slot = levels_slot(levels, channel);
    return slot != nullptr ? clamp_levels_record(*slot) : LevelsRecord{};
}

void set_levels_record_for_channel(LevelsAdjustment& levels, LevelsChannel channel, LevelsRecord record) noexcept {
    if (LevelsRecord* slot = levels_slot(levels, channel)) {
        *slot = clamp_levels_record(record);
    }
}

double levels_gamma_curve(double x, double gamma) noexcept {
    if (gamma <= 1.0) {
        return std::pow(x, 1.0 / gamma);
    }
    // The point where the replacement segment meets the power curve; gamma 2 gives 2^(-1 - 2) =
    // 1/8. The early return above keeps gamma - 1 from being zero here.
    const double t = std::pow(2.0, -1.0 / (gamma - 1.0) - gamma);
    if (x >= t) {
        return std::pow(x, 1.0 / gamma);
    }
    // One Hermite segment replaces the infinitely steep start of the power curve.
    const double p = std::pow(t, 1.0 / gamma);
    // The segment leaves (0, 0) with slope 2^gamma and reaches (t, p) with the power curve's own
    // slope, so value and slope are both continuous at t. For gamma 2 the slopes are 4 and about
    // 1.414, and p is about 0.354.
    const double slope_start = std::pow(2.0, gamma);
    const double slope_end = (1.0 / gamma) * p / t;
    const double u = x / t;
    const double u2 = u * u;
    const double u3 = u2 * u;
    return slope_start * t * (u3 - 2.0 * u2 + u) + p * (3.0 * u2 - 2.0 * u3) + slope_end * t * (u3 - u2);
}

bool levels_record_is_neutral(const LevelsRecord& record) noexcept {
    const LevelsRecord clamped = clamp_levels_record(record);
    // Testing some stored fields gives the same answer as testing clamped ones: a black input of
    // -5 clamps to 0, just as a white input of 300 clamps to 255.
    return record.black_input <= 0 && clamped.white_input == 255 && record.gamma_percent == 100 &&
           record.black_output <= 0 && clamped.white_output == 255;
}

double levels_record_transfer(double value, const LevelsRecord& record) noexcept {
    if (levels_record_is_neutral(record)) {
        return value;
    }
    const LevelsRecord clamped = clamp_levels_record(record);
    const double gamma = clamped.gamma_percent / 100.0;
    // Limiting x keeps negative bases out of std::pow and the result inside the output range. With
    // inputs 55 and 255, a value of 155 gives x = 0.5, which at gamma 100 and outputs 0 and 255
    // becomes 127.5.
    const double x = std::clamp((value - clamped.black_input) / (clamped.white_input - clamped.black_input), 0.0, 1.0);
    const double y = levels_gamma_curve(x, gamma);
    return clamped.black_output + (clamped.white_output - clamped.black_output) * y;
}

std::vector<CurveControlPoint> normalized_curve_control_points(std::vector<CurveControlPoint> points) {
    for (CurveControlPoint& point : points) {
        point.input = std::clamp(point.input, 0, 255);
        point.output = std::clamp(point.output, 0, 255);
    }
    // Sorting follows clamping because clamping can create ties: inputs -5 and 0 both become 0.
    // Stability keeps tied points in list order, which the loop below needs to find the last one.
    std::stable_sort(points.begin(), points.end(),
                     [](const CurveControlPoint& a, const CurveControlPoint& b) { return a.input < b.input; });
    std::vector<CurveControlPoint> kept;
    kept.reserve(points.size());
    for (const CurveControlPoint& point : points) {
        if (!kept.empty() && kept.back().input == point.input) {
            kept.back() = point;  // the last of equal inputs wins
        } else {
            kept.push_back(point);
        }
    }
    if (kept.empty()) {
        return kIdentityPoints;
    }
    // The partner goes to the free end of the range: (128, 200) gains (255, 255), while a point at
    // input 255 gains (0, 0).
    if (kept.size() == 1) {
        if (kept[0].input > 254) {
            kept.insert(kept.begin(), CurveControlPoint{0, 0});
        } else {
            kept.push_back(CurveControlPoint{255, 255});
        }
        return kept;
    }
    if (kept.size() >= 20) {
        const std::size_t n = kept.size();
        std::vector<CurveControlPoint> thinned;
        thinned.reserve(19);
        thinned.push_back(kept.front());
        for (std::size_t i = 1; i <= 17; ++i) {
            // Rounds i * (n - 1) / 18 to the nearest index. The step exceeds 1, so no point is
            // picked twice; with 20 points, i = 8 picks index 8 and i = 9 picks 10, dropping 9.
            thinned.push_back(kept[(i * (n - 1) + 9) / 18]);
        }
        thinned.push_back(kept.back());
        return thinned;
    }
    return kept;
}

const std::vector<CurveControlPoint>& curve_points_for_channel(const CurvesAdjustment& curves,
                                                               CurvesChannel channel) noexcept {
    switch (channel) {
    case CurvesChannel::red:
        return curves.red;
    case CurvesChannel::green:
        return curves.green;
    case CurvesChannel::blue:
        return curves.blue;
    default:
        return curves.rgb;
    }
}

void set_curve_points_for_channel(CurvesAdjustment& curves, CurvesChannel channel,
                                  std::vector<CurveControlPoint> points) {
    if (std::vector<CurveControlPoint>* slot = curves_slot(curves, channel)) {
        *slot = normalized_curve_control_points(std::move(points));
    }
}

// Solves the spline's tridiagonal system with a forward and a backward sweep. Inputs must rise
// strictly, because their differences are divisors. Fewer than three points give zeros, hence a
// straight line.
std::vector<double> natural_spline_second_derivatives(const std::vector<CurveControlPoint>& points) {
    const std::size_t n = points.size();
    std::vector<double> d2(n, 0.0);
    if (n < 3) {
        return d2;
    }
    auto x = [&](std::size_t i) { return static_cast<double>(points[i].input); };
    auto y = [&](std::size_t i) { return static_cast<double>(points[i].output); };
    std::vector<double> u(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
        const double p = sig * d2[i - 1] + 2.0;
        // During this sweep d2 holds elimination factors, not derivatives, and u the reduced
        // right-hand side. For (0, 0), (100, 200), (200, 200), i = 1 gives sig 0.5, p 2, d2 -0.25
        // and u -0.03.
        d2[i] = (sig - 1.0) / p;
        u[i] = (6.0 * ((y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1))) /
                    (x(i + 1) - x(i - 1)) -
                sig * u[i - 1]) /
               p;
    }
    d2[n - 1] = 0.0;
    // Runs from n - 2 downwards because each step needs the finished d2[i + 1]. In the example
    // d2[1] becomes -0.25 * 0 - 0.03 = -0.03.
    for (std::size_t i = n - 1; i-- > 0;) {
        d2[i] = d2[i] * d2[i + 1] + u[i];
    }
    return d2;
}

CurveLut build_curve_lut(const std::vector<CurveControlPoint>& control_points) {
    const std::vector<CurveControlPoint> points = normalized_curve_control_points(control_points);
    const std::size_t n = points.size();
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = points[i].input;
        y[i] = points[i].output;
    }
    const std::vector<double> d2 = natural_spline_second_derivatives(points);

    CurveLut lut{};
    // Right end of the current segment; it carries over between inputs, which works because j only
    // rises.
    std::size_t k = 1;
    for (int j = 0; j < 256; ++j) {
        const double v = j;
        if (v <= x.front()) {
            lut[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(y.front());
            continue;
        }
        if (v >= x.back()) {
            lut[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(y.back());
            continue;
        }
        while (k < n - 1 && v > x[k]) {
            ++k;
        }
        if (v == x[k - 1] || v == x[k]) {
            lut[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(v == x[k] ? y[k] : y[k - 1]);
            continue;
        }
        const double h = x[k] - x[k - 1];
        const double a = (x[k] - v) / h;
        const double b = (v - x[k - 1]) / h;
        // Linear interpolation plus a curvature term. With the three points (0, 0), (100, 200),
        // (200, 200), v = 50 gives 100 + 18.75 = 118.75, stored as 119.
        const double value =
            a * y[k - 1] + b * y[k] + ((a * a * a - a) * d2[k - 1] + (b * b * b - b) * d2[k]) * h * h / 6.0;
        // The spline can overshoot its points: in that example v = 150 gives 218.75 between two
        // outputs of 200. Unclamped, a result above 255 would wrap in the byte cast.
        lut[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(std::clamp(round_half_away(value), 0, 255));
    }
    return lut;
}

CurvesLut build_curves_lut(const CurvesAdjustment& curves) {
    const CurveLut rgb = build_curve_lut(curves.rgb);
    const CurveLut red = build_curve_lut(curves.red);
    const CurveLut green = build_curve_lut(curves.green);
    const CurveLut blue = build_curve_lut(curves.blue);
    CurvesLut lut{};
    for (std::size_t v = 0; v < 256; ++v) {
        // The channel's byte output indexes the composite table: if red maps 100 to 120 and rgb
        // maps 120 to 140, entry 100 is 140.
        lut[v] = rgb[red[v]];
        lut[256 + v] = rgb[green[v]];
        lut[512 + v] = rgb[blue[v]];
    }
    return lut;
}

CurvesAdjustment curves_adjustment_from_legacy_outputs(int shadow, int midtone, int highlight) {
    CurvesAdjustment curves;
    curves.rgb = normalized_curve_control_points(
        {{0, std::clamp(shadow, 0, 255)}, {128, std::clamp(midtone, 0, 255)}, {255, std::clamp(highlight, 0, 255)}});
    return curves;
}

CurvesAdjustment curves_adjustment_from_eyedropper_samples(const CurvesEyedropperSamples& samples) {
    CurvesAdjustment curves;
    for (int component = 0; component < 3; ++component) {
        const auto [black_in, white_in] = sampled_inputs(samples, component);
        std::vector<CurveControlPoint> points{{black_in, 0}, {white_in, 255}};
        // Gray needs a level strictly between the ends; with a gap of 1 the lower bound of
        // std::clamp would exceed the upper, which it does not allow.
        if (samples.gray && white_in - black_in > 1) {
            const int gray = std::clamp<int>(sample(*samples.gray, component), black_in + 1, white_in - 1);
            points.insert(points.begin() + 1, CurveControlPoint{gray, 128});
        }
        set_curve_points_for_channel(curves, static_cast<CurvesChannel>(component + 1), std::move(points));
    }
    return curves;
}

LevelsAdjustment levels_adjustment_from_eyedropper_samples(LevelsAdjustment levels,
                                                           const CurvesEyedropperSamples& samples) {
    for (int component = 0; component < 3; ++component) {
        const auto [black_in, white_in] = sampled_inputs(samples, component);
        // Without a gray sample gamma goes back to 100, just as a missing black or white goes back
        // to 0 or 255; the values in the given levels are not kept.
        int gamma_percent = 100;
        if (samples.gray && white_in - black_in > 1) {
            const int gray = std::clamp<int>(sample(*samples.gray, component), black_in + 1, white_in - 1);
            const double ratio = static_cast<double>(gray - black_in) / (white_in - black_in);
            // Solves ratio^(1 / gamma) = 0.5, putting gray halfway up the output range. The ratio
            // lies strictly between 0 and 1, so its logarithm is finite and negative. Gray 64
            // between 0 and 255 gives 0.251 and a gamma of 199.
            gamma_percent = std::clamp(round_half_away(100.0 * std::log(ratio) / -std::log(2.0)), 10, 999);
        }
        const auto channel = static_cast<LevelsChannel>(component + 1);
        LevelsRecord record = *levels_slot(levels, channel);
        record.black_input = black_in;
        record.white_input = std::max(white_in, black_in + 1);
        record.gamma_percent = gamma_percent;
        *levels_slot(levels, channel) = clamp_levels_record(record);
    }
    return levels;
}

}  // namespace velmor
