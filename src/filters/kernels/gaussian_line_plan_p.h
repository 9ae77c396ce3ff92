#pragma once

// The one-dimensional filter of the Gaussian family, shared by the 8-bit
// renderers, the float-plane filter, High Pass and Unsharp Mask: a plan made
// once per render from the radius (calibrated symmetric taps up to radius 8,
// the recursive Gaussian of Young and van Vliet above) and the routine that
// applies it to one line of interleaved samples. Plans are immutable values
// that any number of threads may share.

#include "filters/kernels/plane_filter.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmor::kernel_detail {

struct GaussianLinePlan {
    bool uses_taps = false;    // true: `taps`; false: the recursive filter
    std::vector<double> taps;  // odd length 2h + 1, centre at h
    double gain = 1.0;
    double feedback_1 = 0.0;
    double feedback_2 = 0.0;
    double feedback_3 = 0.0;
};

// ⌈3 · radius⌉ as an int; 0 for a radius that is not positive or not a
// number, at most 1,000,000.
[[nodiscard]] int gaussian_half_width(double radius) noexcept;

// The work of one sample and channel: the tap count (at least 1) or 8.
[[nodiscard]] int line_plan_cost(const GaussianLinePlan& plan) noexcept;

// Up to radius 8 a tap plan of 2 · half_width + 1 taps interpolated from the
// calibration table and normalised (a negative half width counts as 0);
// above, the recursive plan. Throws std::invalid_argument "Invalid Gaussian
// Smart Filter radius" when the radius gives no valid plan (a radius that is
// not a number or is infinite always does).
[[nodiscard]] GaussianLinePlan make_gaussian_line_plan(double radius, int half_width);

// From radius 8 to 12 inclusive the High Pass table, otherwise
// make_gaussian_line_plan.
[[nodiscard]] GaussianLinePlan make_high_pass_line_plan(double radius, int half_width);

// The plan a kind uses for a radius, with half width gaussian_half_width.
[[nodiscard]] GaussianLinePlan make_line_plan(PhotoshopLineKernel kind, double radius);

// ---- applying a plan to a line ----
//
// `input` holds count samples of `channels` interleaved doubles; `scratch`
// has the same size. Returns the buffer holding the filtered line: the
// scratch line for a tap plan, the input line (overwritten) for a recursive
// plan, the input unchanged when count is 0. Channels = 0 takes the channel
// count from the argument; otherwise the template argument is the count.
// Beyond its ends a line repeats its first and last samples.
//
// The reference computes each output as written in the plan's definition;
// the fast form reorders only which channel is worked on when, never the
// operations of one channel, so both give the same bits.

template <std::size_t Channels>
double* filter_gaussian_lines_reference(double* input, double* scratch, std::size_t count, std::size_t channels,
                                        const GaussianLinePlan& plan) {
    const std::size_t c_count = Channels == 0 ? channels : Channels;
    if (count == 0) {
        return input;
    }
    if (plan.uses_taps) {
        const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(plan.taps.size() / 2);
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(count) - 1;
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t ch = 0; ch < c_count; ++ch) {
                double acc = 0.0;
                for (std::size_t j = 0; j < plan.taps.size(); ++j) {
                    const std::ptrdiff_t k =
                        std::clamp(static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(j) - h, std::ptrdiff_t{0}, last);
                    acc = acc + input[static_cast<std::size_t>(k) * c_count + ch] * plan.taps[j];
                }
                scratch[i * c_count + ch] = acc;
            }
        }
        return scratch;
    }
    const double b = plan.gain;
    const double f1 = plan.feedback_1;
    const double f2 = plan.feedback_2;
    const double f3 = plan.feedback_3;
    for (std::size_t ch = 0; ch < c_count; ++ch) {
        const auto x = [&](std::size_t i) { return input[i * c_count + ch]; };
        const double x0 = x(0);
        const auto w = [&](std::ptrdiff_t i) { return i < 0 ? x0 : scratch[static_cast<std::size_t>(i) * c_count + ch]; };
        for (std::size_t i = 0; i < count; ++i) {
            const auto s = static_cast<std::ptrdiff_t>(i);
            scratch[i * c_count + ch] = ((b * x(i) + f1 * w(s - 1)) + f2 * w(s - 2)) + f3 * w(s - 3);
        }
        const double w_last = scratch[(count - 1) * c_count + ch];
        const auto y = [&](std::size_t i) { return i >= count ? w_last : input[i * c_count + ch]; };
        for (std::size_t i = count; i-- > 0;) {
            input[i * c_count + ch] = ((b * scratch[i * c_count + ch] + f1 * y(i + 1)) + f2 * y(i + 2)) + f3 * y(i + 3);
        }
    }
    return input;
}

namespace line_detail {

// One output sample of a tap plan: out[c] = Σ_j rows[j][c] · taps[j] in
// ascending j, for c < n, where rows[j] = input + index(j) · stride.
template <std::size_t N, typename RowOf>
inline void tap_sample(double* out, std::size_t n, const double* taps, std::size_t tap_count, RowOf&& row_of) {
    if constexpr (N != 0) {
        double acc[N] = {};
        for (std::size_t j = 0; j < tap_count; ++j) {
            const double t = taps[j];
            const double* row = row_of(j);
            for (std::size_t c = 0; c < N; ++c) {
                acc[c] = acc[c] + row[c] * t;
            }
        }
        for (std::size_t c = 0; c < N; ++c) {
            out[c] = acc[c];
        }
    } else {
        // Eight channels at a time keep their sums in registers across the taps.
        std::size_t c0 = 0;
        for (; c0 + 8 <= n; c0 += 8) {
            double acc[8] = {};
            for (std::size_t j = 0; j < tap_count; ++j) {
                const double t = taps[j];
                const double* row = row_of(j) + c0;
                for (std::size_t c = 0; c < 8; ++c) {
                    acc[c] = acc[c] + row[c] * t;
                }
            }
            for (std::size_t c = 0; c < 8; ++c) {
                out[c0 + c] = acc[c];
            }
        }
        for (; c0 < n; ++c0) {
            double acc = 0.0;
            for (std::size_t j = 0; j < tap_count; ++j) {
                acc = acc + row_of(j)[c0] * taps[j];
            }
            out[c0] = acc;
        }
    }
}

}  // namespace line_detail

template <std::size_t Channels>
double* filter_gaussian_lines(double* input, double* scratch, std::size_t count, std::size_t channels,
                              const GaussianLinePlan& plan) {
    const std::size_t n = Channels == 0 ? channels : Channels;
    if (count == 0) {
        return input;
    }
    if (plan.uses_taps) {
        const std::size_t tap_count = plan.taps.size();
        const double* taps = plan.taps.data();
        const std::size_t h = tap_count / 2;
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(count) - 1;
        for (std::size_t i = 0; i < count; ++i) {
            double* out = scratch + i * n;
            if (i >= h && i + h < count) {
                const double* base = input + (i - h) * n;
                line_detail::tap_sample<Channels>(out, n, taps, tap_count,
                                                  [&](std::size_t j) { return base + j * n; });
            } else {
                line_detail::tap_sample<Channels>(out, n, taps, tap_count, [&](std::size_t j) {
                    const std::ptrdiff_t k = std::clamp(static_cast<std::ptrdiff_t>(i + j) - static_cast<std::ptrdiff_t>(h),
                                                        std::ptrdiff_t{0}, last);
                    return input + static_cast<std::size_t>(k) * n;
                });
            }
        }
        return scratch;
    }
    const double b = plan.gain;
    const double f1 = plan.feedback_1;
    const double f2 = plan.feedback_2;
    const double f3 = plan.feedback_3;
    // Forward: before the first sample every earlier output is the first input.
    for (std::size_t i = 0; i < count; ++i) {
        const double* x = input + i * n;
        const double* p1 = i >= 1 ? scratch + (i - 1) * n : input;
        const double* p2 = i >= 2 ? scratch + (i - 2) * n : input;
        const double* p3 = i >= 3 ? scratch + (i - 3) * n : input;
        double* w = scratch + i * n;
        for (std::size_t c = 0; c < n; ++c) {
            w[c] = ((b * x[c] + f1 * p1[c]) + f2 * p2[c]) + f3 * p3[c];
        }
    }
    // Backward: after the last sample every later output is the last forward one.
    const double* w_last = scratch + (count - 1) * n;
    for (std::size_t i = count; i-- > 0;) {
        const double* w = scratch + i * n;
        const double* q1 = i + 1 < count ? input + (i + 1) * n : w_last;
        const double* q2 = i + 2 < count ? input + (i + 2) * n : w_last;
        const double* q3 = i + 3 < count ? input + (i + 3) * n : w_last;
        double* y = input + i * n;
        for (std::size_t c = 0; c < n; ++c) {
            y[c] = ((b * w[c] + f1 * q1[c]) + f2 * q2[c]) + f3 * q3[c];
        }
    }
    return input;
}

}  // namespace velmor::kernel_detail
