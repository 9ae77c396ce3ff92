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
#include <cstdint>
#include <utility>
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
// the line kernels reorder only which channel is worked on when, never the
// operations of one channel, so every form gives the same bits.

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

// The line kernels behind filter_gaussian_lines and the column sweep: a tap plan from `input`
// into `output`, a recursive plan forward into `scratch` and back into
// `input`; count ≥ 1.
struct LineKernels {
    void (*taps)(const double* input, double* output, std::size_t count, std::size_t channels, const double* taps,
                 std::size_t tap_count) noexcept;
    void (*recursive)(double* input, double* scratch, std::size_t count, std::size_t channels, double gain,
                      double feedback_1, double feedback_2, double feedback_3) noexcept;
    // outputs[q][m] = Σ_j rows[q + j][m] · taps[j], j ascending, for q <
    // count (1 to 4): neighbouring output rows of a tap plan run down the
    // columns of `values` neighbouring values.
    void (*vertical_taps)(double* const* outputs, std::size_t count, const double* const* rows,
                          std::size_t tap_count, const double* taps, std::size_t values) noexcept;
    // What `taps` gives for samples out_first … out_first + out_count − 1 of
    // a line of `count` samples (into output[0 …]), read from `input`, which
    // holds the line's samples from `input_first` on: at least those from
    // out_first − h to out_first + out_count − 1 + h within the line, for h
    // half the tap count.
    void (*tap_span)(const double* input, std::size_t input_first, std::size_t count, std::size_t out_first,
                     std::size_t out_count, double* output, std::size_t channels, const double* taps,
                     std::size_t tap_count) noexcept;

    // The byte ends of the 8-bit renderers. For count 4-byte RGBA pixels,
    // out[x · stride + c] = p[c] · p[3] / 255 for c < 3 and p[3] for c = 3
    // (each as that one division gives it).
    void (*premultiplied_pixels)(const std::uint8_t* pixels, std::size_t count, double* out,
                                 std::size_t stride) noexcept;
    // out[x · stride + c] = p[c] for c < 3 of count 4-byte pixels.
    void (*colour_pixels)(const std::uint8_t* pixels, std::size_t count, double* out, std::size_t stride) noexcept;
    // out[i] = in[i] for i < count.
    void (*widen_bytes)(const std::uint8_t* in, double* out, std::size_t count) noexcept;
    // out[i] = round_to_byte(in[i]) for i < count.
    void (*round_bytes)(const double* in, std::uint8_t* out, std::size_t count) noexcept;
    // values[i] = round_to_byte(values[i]) for i < count.
    void (*round_in_place)(double* values, std::size_t count) noexcept;
};

// 0 at or below 0 (and for NaN), 255 at or above 255, else the truncation of
// v + 0.5 (the sum rounded as a double): the one rounding of the 8-bit
// renderers' filtered values to bytes.
[[nodiscard]] inline std::uint8_t round_to_byte(double v) noexcept {
    v = v > 0.0 ? v : 0.0;
    v = v < 255.0 ? v : 255.0;
    return static_cast<std::uint8_t>(static_cast<int>(v + 0.5));
}

// Plain lanes of four doubles, for every processor.
[[nodiscard]] const LineKernels& portable_line_kernels() noexcept;
// The same built for AVX2; null when the processor lacks it.
[[nodiscard]] const LineKernels* avx2_line_kernels() noexcept;
// The same with lanes of eight doubles, built for AVX-512; null when the
// processor lacks it.
[[nodiscard]] const LineKernels* avx512_line_kernels() noexcept;
// The fastest of them, chosen once.
[[nodiscard]] const LineKernels& line_kernels() noexcept;

template <std::size_t Channels>
double* filter_gaussian_lines_with(const LineKernels& kernels, double* input, double* scratch, std::size_t count,
                                   std::size_t channels, const GaussianLinePlan& plan) {
    const std::size_t n = Channels == 0 ? channels : Channels;
    if (count == 0) {
        return input;
    }
    if (plan.uses_taps) {
        kernels.taps(input, scratch, count, n, plan.taps.data(), plan.taps.size());
        return scratch;
    }
    kernels.recursive(input, scratch, count, n, plan.gain, plan.feedback_1, plan.feedback_2, plan.feedback_3);
    return input;
}

template <std::size_t Channels>
double* filter_gaussian_lines(double* input, double* scratch, std::size_t count, std::size_t channels,
                              const GaussianLinePlan& plan) {
    return filter_gaussian_lines_with<Channels>(line_kernels(), input, scratch, count, channels, plan);
}

// The column pass of a tap plan over `rows` rows of `values` values each,
// one strip of neighbouring columns at a time: `load(y, first, count, out)`
// gives values first … first + count − 1 of row y as doubles, and
// `store(y, first, count, values)` takes the filtered ones. Each output is
// what filter_gaussian_lines gives for its column (the same taps in the same
// order, the end rows repeated), but rows are read and written in contiguous
// runs. `strip` is the widest run; the caller runs strips [first, end).
class TapColumnSweep {
public:
    TapColumnSweep(const GaussianLinePlan& plan, std::size_t rows, std::size_t strip)
        : plan_(plan), rows_(rows), strip_(strip), ring_rows_(plan.taps.size() + kOutputs - 1) {}

    [[nodiscard]] std::size_t ring_doubles() const noexcept { return (ring_rows_ + kOutputs) * strip_; }

    // `memory` holds ring_doubles() doubles.
    template <typename Load, typename Store>
    void run(std::size_t first, std::size_t count, double* memory, Load&& load, Store&& store) const {
        run(0, rows_, first, count, memory, std::forward<Load>(load), std::forward<Store>(store));
    }

    // Only output rows y_begin … y_end − 1, loading only the rows they read
    // (in ascending order).
    template <typename Load, typename Store>
    void run(std::size_t y_begin, std::size_t y_end, std::size_t first, std::size_t count, double* memory, Load&& load,
             Store&& store) const {
        y_end = std::min(y_end, rows_);
        if (rows_ == 0 || count == 0 || y_begin >= y_end) {
            return;
        }
        const LineKernels& kernels = line_kernels();
        const std::size_t taps = plan_.taps.size();
        const std::size_t h = taps / 2;
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(rows_) - 1;
        const auto slot = [&](std::size_t y) { return memory + (y % ring_rows_) * strip_; };
        double* outputs[kOutputs];
        for (std::size_t q = 0; q < kOutputs; ++q) {
            outputs[q] = memory + (ring_rows_ + q) * strip_;
        }
        std::vector<const double*> row_of(taps + kOutputs - 1);
        std::size_t loaded = y_begin > h ? y_begin - h : 0;
        for (std::size_t y = y_begin; y < y_end; y += kOutputs) {
            const std::size_t outs = std::min(kOutputs, y_end - y);
            // Rows y − h … y + outs − 1 + h, clamped; the ring holds every one.
            const std::size_t needed = std::min(y + outs - 1 + h, rows_ - 1);
            for (; loaded <= needed; ++loaded) {
                load(loaded, first, count, slot(loaded));
            }
            for (std::size_t k = 0; k < taps + outs - 1; ++k) {
                const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y + k) - static_cast<std::ptrdiff_t>(h);
                row_of[k] = slot(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(row, 0, last)));
            }
            kernels.vertical_taps(outputs, outs, row_of.data(), taps, plan_.taps.data(), count);
            for (std::size_t q = 0; q < outs; ++q) {
                store(y + q, first, count, static_cast<const double*>(outputs[q]));
            }
        }
    }

private:
    static constexpr std::size_t kOutputs = 4;

    const GaussianLinePlan& plan_;
    std::size_t rows_;
    std::size_t strip_;
    std::size_t ring_rows_;
};

}  // namespace velmor::kernel_detail
