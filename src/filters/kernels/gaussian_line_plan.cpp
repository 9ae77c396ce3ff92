/*
 * Turns a blur radius into the one-dimensional filter for a line pass: either a row of taps or the
 * coefficients of a recursive filter. make_line_plan derives a half width and picks a path by
 * kernel kind; a High Pass radius outside 8 to 12, or an Unsharp Mask radius other than 2.5, ends
 * in the plain Gaussian plan. There, radii up to 8 are blended from two neighbouring rows of a
 * calibration table and larger ones go through the recursive formula. The tables stay constant
 * once built and each call returns its own plan, so calls need no particular order.
 */
#include "filters/kernels/gaussian_line_plan_p.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <stdexcept>

namespace velmor::kernel_detail {

namespace {

constexpr const char* kInvalidRadius = "Invalid Gaussian Smart Filter radius";

// A calibrated tap kernel: odd length, symmetric, not normalised.
struct Calibration {
    double radius;
    std::vector<double> weights;
};

// The weights from the first tap up to and including the centre, mirrored.
Calibration calibration(double radius, std::initializer_list<double> half) {
    std::vector<double> weights(half);
    // Starts one before the centre so that the centre is not doubled: {9, 237} becomes 9, 237, 9,
    // and a lone {255} stays a single tap.
    for (std::size_t i = half.size() - 1; i-- > 0;) {
        weights.push_back(weights[i]);
    }
    return {radius, std::move(weights)};
}

// The weight at offset d from the centre of an odd row; 0 beyond its ends.
double weight_at(std::span<const double> weights, std::ptrdiff_t d) noexcept {
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(weights.size() / 2);
    // The 0 beyond the ends lets rows of different lengths be blended offset by offset.
    return std::abs(d) > half ? 0.0 : weights[static_cast<std::size_t>(half + d)];
}

// The rows around `radius` in an ascending table and the blend factor
// between them: the first row whose radius is not less than `radius` and the
// one before it (itself for the first row; both the last when none is).
template <typename Row>
void bracket(std::span<const Row> table, double radius, const Row*& lower, const Row*& upper, double& t) {
    std::size_t i = 0;
    while (i < table.size() && table[i].radius < radius) {
        ++i;
    }
    // A radius past the table holds the last row instead of extrapolating.
    if (i == table.size()) {
        lower = upper = &table.back();
    } else {
        upper = &table[i];
        lower = i == 0 ? upper : &table[i - 1];
    }
    const double span = upper->radius - lower->radius;
    // An exact match gives t = 1, which selects the upper row alone; 1.75 between rows 1.5 and 2
    // gives 0.5. The zero span of a doubled row must not be divided by, so t is 0 there.
    t = span > 0.0 ? (radius - lower->radius) / span : 0.0;
}

const std::vector<Calibration>& gaussian_calibrations() {
    // Built on the first call and kept until the program ends, so pointers to its rows stay valid.
    // Rows must stay in ascending radius, because bracket stops at the first one that is large
    // enough.
    static const std::vector<Calibration> kCalibrations{
        calibration(0.1, {255}),
        calibration(0.2, {9, 237}),
        calibration(0.25, {24, 207}),
        calibration(0.3, {36, 183}),
        calibration(0.35, {44, 167}),
        calibration(0.4, {49, 157}),
        calibration(0.45, {52, 151}),
        calibration(0.49, {54, 147}),
        calibration(0.5, {55, 145}),
        calibration(0.51, {1, 55, 143}),
        calibration(0.6, {3, 58, 133}),
        calibration(0.7, {7, 60, 122}),
        calibration(0.8, {11, 60, 114}),
        calibration(0.9, {1, 14, 60, 106}),
        calibration(1, {2, 18, 60, 96}),
        calibration(1.1, {3, 21, 59, 90}),
        calibration(1.5, {2, 10, 28, 52, 72}),
        calibration(2, {2, 7, 17, 30, 43, 58}),
        calibration(2.5, {1, 5, 11, 20, 31, 39, 42}),
        calibration(3, {1, 2, 5, 9, 14, 21, 27, 32, 34}),
        calibration(4, {1, 2, 4, 6, 9, 12, 16, 19, 22, 24, 24}),
        calibration(4.5, {0.08, 0.16, 0.4, 1, 2, 3, 5, 7, 9, 12, 16, 19, 21, 22, 22.3}),
        calibration(8, {1, 1, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 12, 13, 13}),
    };
    return kCalibrations;
}

// An odd symmetric row from its weights up to and including the centre.
template <std::size_t H>
constexpr std::array<double, 2 * H - 1> mirrored(const double (&half)[H]) {
    std::array<double, 2 * H - 1> row{};
    for (std::size_t i = 0; i < H; ++i) {
        row[i] = half[i];
        // At i = H - 1 both writes hit the centre, so it is stored once.
        row[2 * H - 2 - i] = half[i];
    }
    return row;
}

constexpr double kRadius8Half[] = {1, 1, 1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12, 12, 13, 13};
constexpr double kRadius10Half[] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 10};
constexpr double kRadius11Half[] = {1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 9};
constexpr double kRadius12Half[] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4,
                                    5, 5, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8};
constexpr auto kRadius8Weights = mirrored(kRadius8Half);
constexpr auto kRadius10Weights = mirrored(kRadius10Half);
constexpr auto kRadius11Weights = mirrored(kRadius11Half);
constexpr auto kRadius12Weights = mirrored(kRadius12Half);
// Ties the row lengths to the lists above: 20, 24, 26 and 29 weights give 39, 47, 51 and 57 taps.
// Adding or dropping a weight stops the build.
static_assert(kRadius8Weights.size() == 39 && kRadius10Weights.size() == 47 && kRadius11Weights.size() == 51 &&
              kRadius12Weights.size() == 57);

// Does not own its weights; the pointer refers to one of the constant arrays above.
struct HighPassCalibration {
    double radius;
    const double* weights;
    std::size_t count;
};

constexpr HighPassCalibration kHighPassCalibrations[] = {
    {8, kRadius8Weights.data(), kRadius8Weights.size()},
    {10, kRadius10Weights.data(), kRadius10Weights.size()},
    {11, kRadius11Weights.data(), kRadius11Weights.size()},
    {12, kRadius12Weights.data(), kRadius12Weights.size()},
};

// The fixed Unsharp Mask kernel at radius 2.5; sums to exactly 1.
constexpr double kUnsharpMaskTaps[] = {1, 2, 6, 10, 15, 19, 22, 19, 15, 10, 6, 2, 1};

GaussianLinePlan recursive_plan(double r) {
    const double q = 0.98711 * r - 0.96330;
    const double q2 = q * q;
    const double q3 = q * q2;
    const double b0 = ((1.57825 + 2.44413 * q) + 1.4281 * q2) + 0.422205 * q3;
    const double b1 = (2.85619 * q2 + 2.44413 * q) + 1.26661 * q3;
    const double b2 = -(1.26661 * q3 + 1.4281 * q2);
    const double b3 = 0.422205 * q3;
    GaussianLinePlan plan;
    plan.feedback_1 = b1 / b0;
    plan.feedback_2 = b2 / b0;
    plan.feedback_3 = b3 / b0;
    // Gain and feedbacks add up to 1, so a constant line keeps its level.
    plan.gain = ((1.0 - plan.feedback_1) - plan.feedback_2) - plan.feedback_3;
    // An infinite or NaN radius ends here, since it makes the quotients NaN.
    if (!std::isfinite(plan.gain) || !std::isfinite(plan.feedback_1) || !std::isfinite(plan.feedback_2) ||
        !std::isfinite(plan.feedback_3) || !(plan.gain > 0.0)) {
        throw std::invalid_argument(kInvalidRadius);
    }
    return plan;
}

}  // namespace

int gaussian_half_width(double radius) noexcept {
    const double h = std::ceil(3.0 * radius);
    // Written as a negated test so that NaN also gives 0.
    if (!(h > 0.0)) {
        return 0;
    }
    // The limit is applied before the cast, because converting a double outside the range of int
    // is undefined. A radius of 2.5 gives 7.5, rounded up to 8.
    return h >= 1000000.0 ? 1000000 : static_cast<int>(h);
}

int line_plan_cost(const GaussianLinePlan& plan) noexcept {
    return plan.uses_taps ? std::max(static_cast<int>(plan.taps.size()), 1) : 8;
}

GaussianLinePlan make_gaussian_line_plan(double radius, int half_width) {
    // Negated so that NaN goes to recursive_plan, which throws. The recursive path does not use
    // half_width.
    if (!(radius <= 8.0)) {
        return recursive_plan(radius);
    }
    const std::vector<Calibration>& table = gaussian_calibrations();
    const Calibration* lower = nullptr;
    const Calibration* upper = nullptr;
    double t = 0.0;
    bracket(std::span<const Calibration>(table), radius, lower, upper, t);

    const std::ptrdiff_t a = std::max(half_width, 0);
    GaussianLinePlan plan;
    plan.uses_taps = true;
    plan.taps.assign(static_cast<std::size_t>(2 * a + 1), 0.0);
    for (std::ptrdiff_t i = 0; i <= 2 * a; ++i) {
        const std::ptrdiff_t d = i - a;
        const double lw = weight_at(lower->weights, d);
        const double uw = weight_at(upper->weights, d);
        // The raw rows are blended first and normalised afterwards, so a row with a larger total
        // counts for slightly more.
        plan.taps[static_cast<std::size_t>(i)] = uw * t + lw * (1.0 - t);
    }
    // The sum must be taken over the finished taps, because the half width can cut a row short. At
    // radius 5 it is 15 while the radius 8 row reaches 19, so four weights on each side are
    // dropped.
    double sum = 0.0;
    for (const double tap : plan.taps) {
        sum += tap;
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        throw std::invalid_argument(kInvalidRadius);
    }
    for (double& tap : plan.taps) {
        tap /= sum;
    }
    return plan;
}

// half_width matters only when the call is passed on; inside the range the table rows set the
// length. Radius 8 therefore gives 39 taps here, against 49 from the Gaussian plan with a half
// width of 24.
GaussianLinePlan make_high_pass_line_plan(double radius, int half_width) {
    // A radius that is not a number falls to the Gaussian plan, which refuses it.
    if (!(radius >= 8.0 && radius <= 12.0)) {
        return make_gaussian_line_plan(radius, half_width);
    }
    const HighPassCalibration* lower = nullptr;
    const HighPassCalibration* upper = nullptr;
    double t = 0.0;
    bracket(std::span<const HighPassCalibration>(kHighPassCalibrations), radius, lower, upper, t);
    const std::span<const double> lower_weights(lower->weights, lower->count);
    const std::span<const double> upper_weights(upper->weights, upper->count);
    // The rows have different totals, 257 at radius 8 and 250 at radius 10, so each is divided by
    // its own before blending.
    double lower_sum = 0.0;
    for (const double w : lower_weights) {
        lower_sum += w;
    }
    double upper_sum = 0.0;
    for (const double w : upper_weights) {
        upper_sum += w;
    }
    // The wider row sets the length: radius 9 blends 39 and 47 weights into 47 taps, and the
    // shorter row adds 0 past offset 19.
    const std::size_t n = std::max(lower->count, upper->count) | 1u;
    const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(n / 2);
    GaussianLinePlan plan;
    plan.uses_taps = true;
    plan.taps.assign(n, 0.0);
    for (std::ptrdiff_t i = 0; i <= 2 * centre; ++i) {
        const std::ptrdiff_t d = i - centre;
        const double lw = weight_at(lower_weights, d) / lower_sum;
        const double uw = weight_at(upper_weights, d) / upper_sum;
        // Both rows already sum to 1, so their blend does too, up to rounding, and needs no final
        // division.
        plan.taps[static_cast<std::size_t>(i)] = uw * t + lw * (1.0 - t);
    }
    return plan;
}

GaussianLinePlan make_line_plan(PhotoshopLineKernel kind, double radius) {
    const int h = gaussian_half_width(radius);
    switch (kind) {
    case PhotoshopLineKernel::high_pass:
        return make_high_pass_line_plan(radius, h);
    case PhotoshopLineKernel::unsharp_mask:
        // Only exactly 2.5 takes the fixed kernel; nearby radii use the interpolated table.
        if (radius == 2.5) {
            GaussianLinePlan plan;
            plan.uses_taps = true;
            // 17 taps match the half width of 8 for this radius. The 13 fixed weights start at
            // index 2, which puts the peak of 22 on the centre, index 8, with two zeros at each
            // end.
            plan.taps.assign(17, 0.0);
            for (std::size_t i = 0; i < std::size(kUnsharpMaskTaps); ++i) {
                plan.taps[i + 2] = kUnsharpMaskTaps[i] / 128.0;
            }
            return plan;
        }
        return make_gaussian_line_plan(radius, h);
    case PhotoshopLineKernel::gaussian_blur:
        break;
    }
    return make_gaussian_line_plan(radius, h);
}

}  // namespace velmor::kernel_detail
