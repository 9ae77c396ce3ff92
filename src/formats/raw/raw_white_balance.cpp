/*
 * Converts a temperature and tint to channel multipliers and back. Forwards, the temperature gives
 * a point on the locus, the tint shifts it along the normal in the (u, v) plane, and the camera
 * matrix turns that white into channel responses whose ratios are the multipliers. Backwards, the
 * matrix is inverted to find the white, a search finds the nearest locus point, and the remaining
 * distance becomes the tint. Both directions share the locus, the normal, the tint scale and the
 * matrix fallback, so a change to the sign or scale in one must be mirrored in the other.
 */
#include "formats/raw/raw_white_balance.h"

#include <algorithm>
#include <cmath>

namespace velmor::raw {
namespace {

constexpr double kMinTemperature = 1667.0;
constexpr double kMaxTemperature = 25000.0;
constexpr double kTintScale = 3000.0;
constexpr int kCoarseSteps = 64;
// (25000 / 1667)^(1/64): one coarse step.
constexpr double kCoarseRatio = 1.043217992762217;
// Each round keeps two thirds of the interval; after 60 rounds about 3e-11 of it is left, far
// below a thousandth of a kelvin.
constexpr int kFineRounds = 60;

struct Uv {
    double u = 0.0;
    double v = 0.0;
};

Uv uv_from_xy(Chromaticity c) noexcept {
    const double d = -2.0 * c.x + 12.0 * c.y + 3.0;
    return {4.0 * c.x / d, 6.0 * c.y / d};
}

Chromaticity xy_from_uv(Uv p) noexcept {
    const double d = 2.0 * p.u - 8.0 * p.v + 4.0;
    return {3.0 * p.u / d, 2.0 * p.v / d};
}

Uv locus_uv(double temperature) noexcept {
    return uv_from_xy(chromaticity_for_temperature(temperature));
}

double clamp_temperature(double temperature) noexcept {
    return std::clamp(temperature, kMinTemperature, kMaxTemperature);
}

// Unit normal of the locus in the (u, v) plane at the temperature.
Uv locus_normal(double temperature) noexcept {
    const double step = std::max(0.001 * temperature, 1.0);
    // At either end of the range one sample is clamped back, which leaves a one-sided difference
    // instead of a point off the locus.
    const Uv above = locus_uv(clamp_temperature(temperature + step));
    const Uv below = locus_uv(clamp_temperature(temperature - step));
    const double du = above.u - below.u;
    const double dv = above.v - below.v;
    const double length = std::hypot(du, dv);
    if (length <= 1e-12) {
        return {0.0, 1.0};
    }
    // The direction of rising temperature, turned by a quarter and scaled to length 1.
    return {-dv / length, du / length};
}

bool row_is_zero(const std::array<double, 3>& row) noexcept {
    return std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]) <= 1e-9;
}

// Returns a reference to the argument or to the constant, so the argument must outlive the result.
const CameraMatrix& usable_matrix(const CameraMatrix& camera_matrix) noexcept {
    if (row_is_zero(camera_matrix[0]) || row_is_zero(camera_matrix[1]) || row_is_zero(camera_matrix[2])) {
        return kSrgbCameraMatrix;
    }
    return camera_matrix;
}

double dot(const std::array<double, 3>& row, const std::array<double, 3>& xyz) noexcept {
    return row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2];
}

double distance_squared(Uv a, Uv b) noexcept {
    const double du = a.u - b.u;
    const double dv = a.v - b.v;
    return du * du + dv * dv;
}

}  // namespace

Chromaticity chromaticity_for_temperature(double temperature) noexcept {
    const double t = clamp_temperature(temperature);
    const double t2 = t * t;
    const double t3 = t2 * t;
    double x = 0.0;
    if (t < 4000.0) {
        // Kang et al. (2002), cubic fit of the Planckian locus.
        x = -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910;
        const double x2 = x * x;
        const double x3 = x2 * x;
        const double y = t < 2222.0 ? -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683
                                    : -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
        return {x, y};
    }
    // CIE daylight locus.
    if (t <= 7000.0) {
        // At 6500 K this gives x of about 0.3128, and the parabola below then gives y of about
        // 0.3292.
        x = -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063;
    } else {
        x = -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
    }
    return {x, -3.000 * x * x + 2.870 * x - 0.275};
}

ChannelMultipliers multipliers_for_white_balance(const WhiteBalance& balance,
                                                 const CameraMatrix& camera_matrix) noexcept {
    const CameraMatrix& matrix = usable_matrix(camera_matrix);
    const double t = clamp_temperature(balance.temperature);
    const Uv on_locus = locus_uv(t);
    const Uv normal = locus_normal(t);
    // A tint of 30 is a shift of 0.01 in (u, v).
    const double offset = balance.tint / kTintScale;
    const Chromaticity white = xy_from_uv({on_locus.u - offset * normal.u, on_locus.v - offset * normal.v});

    std::array<double, 3> xyz = {0.0, 0.0, 0.0};
    // If y is all but zero, xyz stays zero, each response falls to the 1e-6 floor and all four
    // multipliers come out as 1.
    if (white.y > 1e-9) {
        xyz = {white.x / white.y, 1.0, (1.0 - white.x - white.y) / white.y};
    }
    // The floor keeps the divisions below finite and the multipliers positive, even where the
    // matrix gives a negative response.
    const double red = std::max(dot(matrix[0], xyz), 1e-6);
    const double green = std::max(dot(matrix[1], xyz), 1e-6);
    const double blue = std::max(dot(matrix[2], xyz), 1e-6);
    const double fourth = std::max(row_is_zero(matrix[3]) ? dot(matrix[1], xyz) : dot(matrix[3], xyz), 1e-6);
    // A channel that responds half as strongly as green gets a multiplier of 2.
    return {green / red, 1.0, green / blue, green / fourth};
}

std::optional<WhiteBalance> white_balance_for_multipliers(const ChannelMultipliers& multipliers,
                                                          const CameraMatrix& camera_matrix) noexcept {
    // Written as negated comparisons so that NaN fails too.
    if (!(multipliers[0] > 0.0) || !(multipliers[1] > 0.0) || !(multipliers[2] > 0.0)) {
        return std::nullopt;
    }
    const CameraMatrix& m = usable_matrix(camera_matrix);
    // Adjugate (transposed cofactors) of the 3 × 3 part.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    const double c02 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const double c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    const double c12 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    const double c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double c21 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    const double c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double det = m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
    if (!(std::abs(det) > 1e-12)) {
        return std::nullopt;
    }
    // The reciprocals are the camera's responses to the white, up to a common factor. That factor
    // drops out in the division by the sum, so {2, 1, 1.5} and {4, 2, 3} describe the same white.
    const double r = 1.0 / multipliers[0];
    const double g = 1.0 / multipliers[1];
    const double b = 1.0 / multipliers[2];
    const double x_ = (c00 * r + c01 * g + c02 * b) / det;
    const double y_ = (c10 * r + c11 * g + c12 * b) / det;
    const double z_ = (c20 * r + c21 * g + c22 * b) / det;
    const double sum = x_ + y_ + z_;
    // Rejects results that are no real colour, NaN included, before dividing by the sum.
    if (!(y_ > 1e-9) || !(sum > 1e-9)) {
        return std::nullopt;
    }
    const Uv target = uv_from_xy({x_ / sum, y_ / sum});
    const auto distance = [&](double t) { return distance_squared(target, locus_uv(t)); };

    double best_t = kMinTemperature;
    double best_d = distance(best_t);
    for (int k = 1; k <= kCoarseSteps; ++k) {
        // Steps are equal ratios, about 4.3 % each, because the locus moves much faster per kelvin
        // at low temperatures. This pass finds the right neighbourhood for the narrowing search
        // below, which could otherwise settle on a wrong dip.
        const double t = kMinTemperature * std::pow(kMaxTemperature / kMinTemperature, double(k) / kCoarseSteps);
        const double d = distance(t);
        if (d < best_d) {
            best_d = d;
            best_t = t;
        }
    }

    // One coarse step to each side of the best sample, cut to the permitted range.
    double lo = std::max(kMinTemperature, best_t / kCoarseRatio);
    double hi = std::min(kMaxTemperature, best_t * kCoarseRatio);
    for (int round = 0; round < kFineRounds; ++round) {
        const double a = lo + (hi - lo) / 3.0;
        const double b3 = hi - (hi - lo) / 3.0;
        // The third beyond the worse of the two inner points is dropped; on a tie the lower third
        // goes.
        if (distance(a) < distance(b3)) {
            hi = b3;
        } else {
            lo = a;
        }
    }
    const double t = (lo + hi) / 2.0;
    const Uv on_locus = locus_uv(t);
    const Uv normal = locus_normal(t);
    // Projects the remaining offset onto the normal; the minus sign undoes the subtraction in
    // multipliers_for_white_balance. An offset of −0.01 along the normal gives a tint of 30. The
    // result is not limited here.
    const double tint = -kTintScale * ((target.u - on_locus.u) * normal.u + (target.v - on_locus.v) * normal.v);
    return WhiteBalance{t, tint};
}

}  // namespace velmor::raw
