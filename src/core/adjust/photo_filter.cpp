/*
 * Tints colours by scaling their XYZ components with gains derived from a Lab filter colour and a
 * density. The Lab fields are stored in hundredths and clamped before they are read. Two functions
 * convert between that form and 8-bit sRGB. photo_filter_transfer then filters one encoded colour
 * on the 0..255 scale through D50 matrices, while linear_photo_filter_matrix packs the filter into
 * a single matrix for linear values, using D65 ones. The inverse matrices are built on first use
 * and only read afterwards.
 */
#include "core/adjust/photo_filter.h"

#include "core/adjust/adjustment_maths_p.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

using adjust_detail::clamp_finite;
using adjust_detail::luminosity;
using adjust_detail::srgb_decode_unclamped;
using adjust_detail::srgb_encode_unclamped;

using Matrix3 = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

constexpr double kWhiteX = 0.96422;
constexpr double kWhiteZ = 0.82521;
constexpr double kEpsilon = 0.008856451679035631;  // 216 / 24389
constexpr double kKappa = 903.2962962962963;       // 24389 / 27

// Row-major. The rows sum to kWhiteX, 1 and kWhiteZ, so linear RGB (1, 1, 1) lands on the white
// that the Lab conversions use; the matrix and the white constants have to change together.
constexpr Matrix3 kSrgbToXyzD50{0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                                0.0606169, 0.0139322, 0.0971045, 0.7141733};
constexpr Matrix3 kSrgbToXyzD65{0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                                0.072175,  0.0193339, 0.119192,  0.9503041};

// By cofactors and determinant; only applied to the constant matrices above.
Matrix3 inverse3(const Matrix3& m) noexcept {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    return {c00 / det,
            (m[2] * m[7] - m[1] * m[8]) / det,
            (m[1] * m[5] - m[2] * m[4]) / det,
            c01 / det,
            (m[0] * m[8] - m[2] * m[6]) / det,
            (m[2] * m[3] - m[0] * m[5]) / det,
            c02 / det,
            (m[1] * m[6] - m[0] * m[7]) / det,
            (m[0] * m[4] - m[1] * m[3]) / det};
}

// The local static is computed on the first call, and the language makes that initialization
// thread-safe.
const Matrix3& xyz_d50_to_srgb() noexcept {
    static const Matrix3 inverse = inverse3(kSrgbToXyzD50);
    return inverse;
}

const Matrix3& xyz_d65_to_srgb() noexcept {
    static const Matrix3 inverse = inverse3(kSrgbToXyzD65);
    return inverse;
}

double row_dot(const Matrix3& m, int row, const Vector3& v) noexcept {
    return m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2];
}

Vector3 matrix_times(const Matrix3& m, const Vector3& v) noexcept {
    return {row_dot(m, 0, v), row_dot(m, 1, v), row_dot(m, 2, v)};
}

// The clamped Lab colour as XYZ relative to the white (xr, yr, zr).
Vector3 relative_xyz(const PhotoFilterAdjustment& stored) noexcept {
    const PhotoFilterAdjustment a = clamp_photo_filter(stored);
    const double fy = (a.lab_l / 100.0 + 16.0) / 116.0;
    const double fx = fy + a.lab_a / 100.0 / 500.0;
    const double fz = fy - a.lab_b / 100.0 / 200.0;
    const auto cube_or_linear = [](double f) {
        const double c = f * f * f;
        // The linear branch meets the cube at kEpsilon. Lightness 50 gives f = 66 / 116 and about
        // 0.184; lightness 0 gives f = 16 / 116 and exactly the linear branch's zero. A strongly
        // negative a at low lightness makes the x result negative.
        return c > kEpsilon ? c : (116.0 * f - 16.0) / kKappa;
    };
    return {cube_or_linear(fx), cube_or_linear(fy), cube_or_linear(fz)};
}

double lab_f(double t) noexcept {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// Halves go up, not away from zero: -2.5 gives -2, where std::round gives -3. This matters for
// negative a and b values.
double floor_round(double v) noexcept {
    return std::floor(v + 0.5);
}

}  // namespace

PhotoFilterAdjustment clamp_photo_filter(PhotoFilterAdjustment a) noexcept {
    a.lab_l = std::clamp(a.lab_l, 0, 10000);
    a.lab_a = std::clamp(a.lab_a, -12800, 12700);
    a.lab_b = std::clamp(a.lab_b, -12800, 12700);
    a.density = std::clamp(a.density, 1, 100);
    return a;
}

RgbColor photo_filter_color(const PhotoFilterAdjustment& adjustment) noexcept {
    const Vector3 rel = relative_xyz(adjustment);
    const Vector3 linear = matrix_times(xyz_d50_to_srgb(), {kWhiteX * rel[0], rel[1], kWhiteZ * rel[2]});
    const auto channel = [](double v) {
        // Colours outside sRGB are cut channel by channel, so feeding the result to
        // photo_filter_with_color need not give back the stored Lab values.
        return static_cast<std::uint8_t>(floor_round(srgb_encode_unclamped(clamp_finite(v, 0.0, 1.0)) * 255.0));
    };
    return {channel(linear[0]), channel(linear[1]), channel(linear[2])};
}

PhotoFilterAdjustment photo_filter_with_color(PhotoFilterAdjustment adjustment, RgbColor color) noexcept {
    const Vector3 rgb{srgb_decode_unclamped(color.r / 255.0), srgb_decode_unclamped(color.g / 255.0),
                      srgb_decode_unclamped(color.b / 255.0)};
    const double fx = lab_f(row_dot(kSrgbToXyzD50, 0, rgb) / kWhiteX);
    const double fy = lab_f(row_dot(kSrgbToXyzD50, 1, rgb));
    const double fz = lab_f(row_dot(kSrgbToXyzD50, 2, rgb) / kWhiteZ);
    const auto limited = [](double v, double lo, double hi) {
        return static_cast<std::int32_t>(clamp_finite(floor_round(v), lo, hi));
    };
    adjustment.lab_l = limited(100.0 * (116.0 * fy - 16.0), 0.0, 10000.0);
    // 50000 is Lab's factor 500 times the 100 of stored hundredths; the 20000 below is likewise
    // 200 times 100.
    adjustment.lab_a = limited(50000.0 * (fx - fy), -12800.0, 12700.0);
    adjustment.lab_b = limited(20000.0 * (fy - fz), -12800.0, 12700.0);
    adjustment.density = std::clamp(adjustment.density, 1, 100);
    return adjustment;
}

std::array<double, 3> photo_filter_transfer(const PhotoFilterAdjustment& stored, double r, double g, double b,
                                            bool round8) noexcept {
    const PhotoFilterAdjustment a = clamp_photo_filter(stored);
    // The filter passes through its 8-bit form here and so carries byte rounding, whereas
    // linear_photo_filter_matrix works from the Lab values directly.
    const RgbColor filter = photo_filter_color(a);
    const double d = a.density / 100.0;
    const Vector3 f{srgb_decode_unclamped(filter.r / 255.0), srgb_decode_unclamped(filter.g / 255.0),
                    srgb_decode_unclamped(filter.b / 255.0)};
    const Vector3 in{adjust_detail::finite_or_zero(r), adjust_detail::finite_or_zero(g), adjust_detail::finite_or_zero(b)};
    const Vector3 rgb{srgb_decode_unclamped(in[0] / 255.0), srgb_decode_unclamped(in[1] / 255.0),
                      srgb_decode_unclamped(in[2] / 255.0)};

    // Density blends each gain between 1, no change, and the filter's component relative to white:
    // density 25 with a relative Y of 0.4 gives 0.25 * 0.4 + 0.75 = 0.85.
    const double gx = d * row_dot(kSrgbToXyzD50, 0, f) / kWhiteX + (1.0 - d);
    const double gy = d * row_dot(kSrgbToXyzD50, 1, f) + (1.0 - d);
    const double gz = d * row_dot(kSrgbToXyzD50, 2, f) / kWhiteZ + (1.0 - d);
    const Vector3 xyz = matrix_times(kSrgbToXyzD50, rgb);
    const Vector3 linear = matrix_times(xyz_d50_to_srgb(), {xyz[0] * gx, xyz[1] * gy, xyz[2] * gz});

    double out[3];
    for (int i = 0; i < 3; ++i) {
        out[i] = srgb_encode_unclamped(clamp_finite(linear[i], 0.0, 1.0)) * 255.0;
        if (round8) {
            out[i] = floor_round(out[i]);
        }
    }
    if (a.preserve_luminosity) {
        const auto lum = [round8](double x, double y, double z) {
            const double v = luminosity(x, y, z);
            return round8 ? floor_round(v) : v;
        };
        // With round8 set, both luminosities and the channels are already whole numbers, so adding
        // the shift keeps the channels on whole levels.
        const double shift = lum(in[0], in[1], in[2]) - lum(out[0], out[1], out[2]);
        for (double& v : out) {
            v += shift;
        }
        // The shift can carry a channel past 0 or 255, for instance 250 + 10. The luminosity
        // passed on is measured after the shift, not taken from the input.
        adjust_detail::clip_to_luminosity(out, lum(out[0], out[1], out[2]));
    }
    return {out[0], out[1], out[2]};
}

std::array<float, 9> linear_photo_filter_matrix(const PhotoFilterAdjustment& stored) noexcept {
    const PhotoFilterAdjustment a = clamp_photo_filter(stored);
    const Vector3 rel = relative_xyz(a);
    const double d = a.density / 100.0;
    Vector3 gains{};
    for (int i = 0; i < 3; ++i) {
        // The limit also removes the negative values relative_xyz can return. Gains are then held
        // in steps of 1 / 32768.
        gains[i] = std::round(((1.0 - d) + d * std::clamp(rel[i], 0.0, 2.0)) * 32768.0) / 32768.0;
    }
    if (a.preserve_luminosity) {
        // Dividing by the Y gain leaves Y itself unchanged: gains 0.9, 0.8, 0.6 become 1.125, 1,
        // 0.75. A Y gain of 0, as from lightness 0 at density 100, cannot be divided by and yields
        // an all-zero matrix.
        if (gains[1] > 0.0) {
            gains[0] /= gains[1];
            gains[2] /= gains[1];
            gains[1] = 1.0;
        } else {
            gains = {0.0, 0.0, 0.0};
        }
    }
    // inverse(D65) × diag(gains) × D65
    const Matrix3& inv = xyz_d65_to_srgb();
    std::array<float, 9> m{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Each gain scales one XYZ row before the inverse is applied; with three gains of
                // 1 the product is the identity, apart from rounding.
                sum += inv[row * 3 + k] * gains[k] * kSrgbToXyzD65[k * 3 + col];
            }
            m[row * 3 + col] = static_cast<float>(sum);
        }
    }
    return m;
}

}  // namespace velmor
