#include "filters/kernels/plane_filter.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <cstdint>

namespace velmor {

namespace {

using kernel_detail::filter_gaussian_lines;
using kernel_detail::GaussianLinePlan;

// A row of `count` samples of `channels` values, with the channel count
// fixed at compile time where the callers' counts allow.
const double* filter_row(double* line, double* scratch, std::size_t count, std::size_t channels,
                         const GaussianLinePlan& plan) {
    switch (channels) {
    case 4: return filter_gaussian_lines<4>(line, scratch, count, 4, plan);
    case 3: return filter_gaussian_lines<3>(line, scratch, count, 3, plan);
    case 1: return filter_gaussian_lines<1>(line, scratch, count, 1, plan);
    default: return filter_gaussian_lines<0>(line, scratch, count, channels, plan);
    }
}

}  // namespace

void filter_plane_with_photoshop_kernel(std::vector<float>& plane, int width, int height, double radius,
                                        PhotoshopLineKernel kind, std::size_t channels) {
    if (width <= 0 || height <= 0 || channels == 0) {
        return;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (channels > plane.size() || pixels != plane.size() / channels || plane.size() % channels != 0) {
        return;
    }
    const GaussianLinePlan plan = kernel_detail::make_line_plan(kind, radius);
    const std::uint64_t cost = static_cast<std::uint64_t>(kernel_detail::line_plan_cost(plan));
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    float* values = plane.data();

    const std::size_t row_values = w * channels;
    run_filter_blocks(height, row_values * cost, nullptr, FilterProgressStage::Blurring, [&](int first, int end) {
        std::vector<double> line(row_values);
        std::vector<double> scratch(row_values);
        for (int y = first; y < end; ++y) {
            float* row = values + static_cast<std::size_t>(y) * row_values;
            std::copy(row, row + row_values, line.begin());
            const double* out = filter_row(line.data(), scratch.data(), w, channels, plan);
            for (std::size_t i = 0; i < row_values; ++i) {
                row[i] = static_cast<float>(out[i]);
            }
        }
    });

    // Columns in blocks of at most 64 values a row: one short contiguous run each.
    const std::size_t k = 64 / std::min<std::size_t>(channels, 64);
    const int blocks = static_cast<int>((w + k - 1) / k);
    run_filter_blocks(blocks, channels * k * cost * h, nullptr, FilterProgressStage::Blurring, [&](int first, int end) {
        std::vector<double> line(h * k * channels);
        std::vector<double> scratch(h * k * channels);
        for (int block = first; block < end; ++block) {
            const std::size_t x0 = static_cast<std::size_t>(block) * k;
            const std::size_t run = std::min(k, w - x0) * channels;
            for (std::size_t y = 0; y < h; ++y) {
                const float* from = values + (y * w + x0) * channels;
                std::copy(from, from + run, line.begin() + static_cast<std::ptrdiff_t>(y * run));
            }
            const double* out = filter_gaussian_lines<0>(line.data(), scratch.data(), h, run, plan);
            for (std::size_t y = 0; y < h; ++y) {
                float* to = values + (y * w + x0) * channels;
                for (std::size_t i = 0; i < run; ++i) {
                    to[i] = static_cast<float>(out[y * run + i]);
                }
            }
        }
    });
}

}  // namespace velmor
