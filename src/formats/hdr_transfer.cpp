/*
 * Turns PQ or HLG signal samples into linear sRGB floats. The bulk conversion fills a lookup table
 * from one of the two scalar curves, builds a single matrix from the source primaries and then
 * runs each pixel through table and matrix. HLG needs one more step between them, a gain that
 * depends on the pixel's luminance, because its curve gives scene light and not display light. The
 * matrix goes from source RGB to XYZ, is adapted to D65 if the white differs, and ends in sRGB.
 * Nothing is kept between calls.
 */
#include "formats/hdr_transfer.h"
#include "formats/hdr_transfer_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::hdr {
namespace {

constexpr double kPqC1 = 3424.0 / 4096.0;
constexpr double kPqC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kPqC3 = 2392.0 / 4096.0 * 32.0;
constexpr double kPqInverseM2 = 0.012683313515655966;
constexpr double kPqInverseM1 = 6.277394636015326;

constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.559910729529562;

constexpr double kReferenceWhiteNits = 203.0;

constexpr Matrix kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr Matrix kBradfordInverse{0.9869929054667121,    -0.1470542564209901, 0.1599626516637312,
                                  0.4323052697233945,    0.5183602715367774,  0.0492912282128556,
                                  -0.008528664575177326, 0.04004282165408486, 0.9684866957875499};
// Bradford applied to the D65 white.
constexpr double kD65Cone[3] = {0.9413791793313069, 1.0404363829787235, 1.089766595744681};
constexpr Matrix kXyzToLinearSrgb{3.2409699419045217,  -1.5373831775700935, -0.4986107602930033,
                                  -0.9692436362808795, 1.87596750150772,    0.04155505740717559,
                                  0.05563007969699363, -0.2039769588889765, 1.0569715142428784};

// With column vectors the product a × b applies b first and then a.
Matrix multiply(const Matrix& a, const Matrix& b) noexcept {
    Matrix result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a[row * 3 + k] * b[k * 3 + column];
            }
            result[row * 3 + column] = sum;
        }
    }
    return result;
}

double determinant(const Matrix& m) noexcept {
    // Expanded along the first row.
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

struct RgbToXyz {
    Matrix n{};
    std::array<double, 3> luminance_row{};
};

// N has the columns S_k × (X_k, 1, Z_k); its middle row is (Sr, Sg, Sb).
RgbToXyz rgb_to_xyz(const Chromaticities& c) noexcept {
    const double xs[3] = {c.red_x, c.green_x, c.blue_x};
    const double ys[3] = {c.red_y, c.green_y, c.blue_y};
    double big_x[3];
    double big_z[3];
    for (int k = 0; k < 3; ++k) {
        big_x[k] = xs[k] / ys[k];
        big_z[k] = (1.0 - xs[k] - ys[k]) / ys[k];
    }
    const double white[3] = {c.white_x / c.white_y, 1.0, (1.0 - c.white_x - c.white_y) / c.white_y};
    const Matrix p{big_x[0], big_x[1], big_x[2], 1.0, 1.0, 1.0, big_z[0], big_z[1], big_z[2]};
    // The scales S solve P × S = white, so that RGB (1, 1, 1) lands exactly on the white point.
    // Cramer's rule finds each one by putting the white in place of that column.
    const double det = determinant(p);
    double scale[3] = {0.0, 0.0, 0.0};
    // A zero determinant, as with two equal primaries, leaves the scales at 0, and the whole
    // matrix becomes zero.
    if (det != 0.0) {
        for (int column = 0; column < 3; ++column) {
            Matrix replaced = p;
            for (int row = 0; row < 3; ++row) {
                replaced[row * 3 + column] = white[row];
            }
            scale[column] = determinant(replaced) / det;
        }
    }
    RgbToXyz result;
    for (int k = 0; k < 3; ++k) {
        result.n[0 * 3 + k] = scale[k] * big_x[k];
        result.n[1 * 3 + k] = scale[k];
        result.n[2 * 3 + k] = scale[k] * big_z[k];
        // P has a middle row of ones and the white has Y = 1, so for valid primaries these three
        // weights add up to 1, apart from rounding.
        result.luminance_row[static_cast<std::size_t>(k)] = scale[k];
    }
    return result;
}

}  // namespace

std::array<double, 3> detail::rgb_luminance_row(const Chromaticities& primaries) noexcept {
    return rgb_to_xyz(primaries).luminance_row;
}

double pq_signal_to_nits(double signal) noexcept {
    const double p = signal < 0.0 ? 0.0 : std::pow(std::min(signal, 1.0), kPqInverseM2);
    // At signal 1, p is 1 and the quotient is 0.1640625 / 0.1640625 = 1, which gives 10000. Near
    // black p falls below kPqC1, and max keeps the base of the power from going negative.
    return std::pow(std::max(p - kPqC1, 0.0) / (kPqC2 - kPqC3 * p), kPqInverseM1) * 10000.0;
}

double hlg_signal_to_scene(double signal) noexcept {
    // NaN clamps to 0 like a negative signal.
    const double e = signal > 0.0 ? std::min(signal, 1.0) : 0.0;
    // The two branches meet at 0.5: 0.25 / 3 and the exponential both give about 0.0833. At signal
    // 1 the upper one reaches about 1.
    if (e <= 0.5) {
        return e * e / 3.0;
    }
    return (std::exp((e - kHlgC) / kHlgA) + kHlgB) / 12.0;
}

Matrix linear_to_srgb_matrix(const Chromaticities& primaries) noexcept {
    Matrix n = rgb_to_xyz(primaries).n;
    if (std::abs(primaries.white_x - 0.3127) >= 1e-6 || std::abs(primaries.white_y - 0.329) >= 1e-6) {
        const double white[3] = {primaries.white_x / primaries.white_y, 1.0,
                                 (1.0 - primaries.white_x - primaries.white_y) / primaries.white_y};
        double cone[3];
        for (int row = 0; row < 3; ++row) {
            cone[row] = kBradford[row * 3 + 0] * white[0] + kBradford[row * 3 + 1] * white[1] +
                        kBradford[row * 3 + 2] * white[2];
        }
        // In cone space adaptation is one factor per channel, target white over source white.
        const Matrix d{kD65Cone[0] / cone[0], 0.0, 0.0, 0.0, kD65Cone[1] / cone[1], 0.0,
                       0.0, 0.0, kD65Cone[2] / cone[2]};
        // Read from the right: RGB to XYZ, to cone space, scaled to D65 and back to XYZ.
        n = multiply(kBradfordInverse, multiply(d, multiply(kBradford, n)));
    }
    return multiply(kXyzToLinearSrgb, n);
}

void signal_rgba16_to_linear_srgb(const std::uint16_t* samples, std::uint64_t pixel_count, Transfer transfer,
                                  const Chromaticities& primaries, float* out) {
    if (pixel_count == 0) {
        return;
    }
    const bool pq = transfer == Transfer::pq;
    // One entry per 16-bit value, so a sample is its own index and the costly powers run 65536
    // times per call, not three times per pixel.
    std::vector<float> table(65536);
    for (int i = 0; i < 65536; ++i) {
        const double v = static_cast<double>(i) / 65535.0;
        table[static_cast<std::size_t>(i)] =
            pq ? static_cast<float>(pq_signal_to_nits(v) / kReferenceWhiteNits)
               : static_cast<float>(hlg_signal_to_scene(v));
    }
    const Matrix m = linear_to_srgb_matrix(primaries);
    const std::array<double, 3> luminance = rgb_to_xyz(primaries).luminance_row;
    // (1.2 − 1) and 1000 / 203 as the doubles they round to.
    const double hlg_exponent = 1.2 - 1.0;
    const double hlg_display_gain = 1000.0 / kReferenceWhiteNits;

    for (std::uint64_t i = 0; i < pixel_count; ++i) {
        const std::uint16_t* s = samples + i * 4;
        double r = table[s[0]];
        double g = table[s[1]];
        double b = table[s[2]];
        if (!pq) {
            const double ys = luminance[0] * r + luminance[1] * g + luminance[2] * b;
            // One gain for the three channels keeps their ratios. Full white has ys = 1 and ends
            // at 1000 / 203, about 4.93. The test also keeps pow away from a negative base, which
            // would give NaN.
            const double k = ys > 0.0 ? std::pow(ys, hlg_exponent) * hlg_display_gain : 0.0;
            r *= k;
            g *= k;
            b *= k;
        }
        float* o = out + i * 4;
        o[0] = static_cast<float>(m[0] * r + m[1] * g + m[2] * b);
        o[1] = static_cast<float>(m[3] * r + m[4] * g + m[5] * b);
        o[2] = static_cast<float>(m[6] * r + m[7] * g + m[8] * b);
        // Alpha is plain coverage and bypasses curve, gain and matrix.
        o[3] = static_cast<float>(s[3]) / 65535.0f;
    }
}

}  // namespace velmor::hdr
