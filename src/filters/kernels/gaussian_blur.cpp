#include "filters/kernels/gaussian_blur.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

constexpr int kColumnBlock = 16;

std::uint8_t to_byte(double v) noexcept {
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::floor(v + 0.5));
}

void require_working_size(int width, int height) {
    if (std::int64_t{width} * height > (std::int64_t{1} << 30)) {
        throw std::overflow_error("Smart Filter working buffer overflow");
    }
}

// Rows then columns of a w × h image of N channels: `load(x, y, out)` gives a
// pixel's N doubles for the row pass, which rounds them into an 8-bit
// intermediate image; the column pass filters that image and hands each
// pixel's N doubles to `store(x, y, values)`.
template <std::size_t N, typename Load, typename Store>
void run_gaussian_passes(int width, int height, const GaussianLinePlan& plan, const FilterProgress* progress,
                         Load&& load, Store&& store) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::uint64_t cost = static_cast<std::uint64_t>(line_plan_cost(plan));
    // Every byte is written by the row pass before the column pass reads it.
    const auto intermediate = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(w * h * N, 1));

    const FilterProgress rows_phase = phase_progress(progress, 0, 2);
    run_filter_blocks(height, w * N * cost, &rows_phase, FilterProgressStage::Blurring, [&](int first, int end) {
        std::vector<double> line(w * N);
        std::vector<double> scratch(w * N);
        for (int y = first; y < end; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                load(static_cast<int>(x), y, line.data() + x * N);
            }
            const double* out = filter_gaussian_lines<N>(line.data(), scratch.data(), w, N, plan);
            std::uint8_t* row = intermediate.get() + static_cast<std::size_t>(y) * w * N;
            for (std::size_t i = 0; i < w * N; ++i) {
                row[i] = to_byte(out[i]);
            }
        }
    });

    const int blocks = static_cast<int>((w + kColumnBlock - 1) / kColumnBlock);
    const FilterProgress columns_phase = phase_progress(progress, 1, 2);
    run_filter_blocks(blocks, cost * h * kColumnBlock * N, &columns_phase, FilterProgressStage::Blurring,
                      [&](int first, int end) {
                          std::vector<double> line(h * kColumnBlock * N);
                          std::vector<double> scratch(h * kColumnBlock * N);
                          for (int block = first; block < end; ++block) {
                              const std::size_t x0 = static_cast<std::size_t>(block) * kColumnBlock;
                              const std::size_t n = std::min<std::size_t>(kColumnBlock, w - x0);
                              const std::size_t channels = n * N;
                              for (std::size_t y = 0; y < h; ++y) {
                                  const std::uint8_t* from = intermediate.get() + (y * w + x0) * N;
                                  std::copy(from, from + channels, line.data() + y * channels);
                              }
                              const double* out =
                                  filter_gaussian_lines<0>(line.data(), scratch.data(), h, channels, plan);
                              for (std::size_t y = 0; y < h; ++y) {
                                  for (std::size_t i = 0; i < n; ++i) {
                                      store(static_cast<int>(x0 + i), static_cast<int>(y), out + y * channels + i * N);
                                  }
                              }
                          }
                      });
}

}  // namespace

void require_rgba8_of_bounds(const FilterRenderResult& source) {
    if (source.pixels.format() != PixelFormat::rgba8() || source.bounds.width < 0 || source.bounds.height < 0 ||
        source.pixels.width() != source.bounds.width || source.pixels.height() != source.bounds.height) {
        throw std::invalid_argument("Smart Filter pixels do not match their bounds");
    }
}

FilterRenderResult render_gaussian(const FilterRenderResult& source, double radius, const FilterProgress* progress) {
    require_rgba8_of_bounds(source);
    const int width = source.bounds.width;
    const int height = source.bounds.height;
    require_working_size(width, height);
    const GaussianLinePlan plan = make_gaussian_line_plan(radius, gaussian_half_width(radius));

    PixelBuffer output(width, height, PixelFormat::rgba8());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* src = source.pixels.data().data();
    std::uint8_t* dst = output.empty() ? nullptr : output.data().data();
    run_gaussian_passes<4>(
        width, height, plan, progress,
        [&](int x, int y, double* out) {
            const std::uint8_t* p = src + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            const double a = p[3];
            out[0] = p[0] * a / 255.0;
            out[1] = p[1] * a / 255.0;
            out[2] = p[2] * a / 255.0;
            out[3] = a;
        },
        [&](int x, int y, const double* v) {
            std::uint8_t* p = dst + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            const std::uint8_t alpha = to_byte(v[3]);
            p[3] = alpha;
            for (int c = 0; c < 3; ++c) {
                p[c] = alpha == 0 ? std::uint8_t{0} : to_byte(to_byte(v[c]) * 255.0 / alpha);
            }
        });
    return {std::move(output), source.bounds};
}

FilterRenderResult render_straight_gaussian(const FilterRenderResult& source, double radius,
                                            const FilterProgress* progress, bool unsharp_mask_plan) {
    require_rgba8_of_bounds(source);
    const GaussianLinePlan plan =
        make_line_plan(unsharp_mask_plan ? PhotoshopLineKernel::unsharp_mask : PhotoshopLineKernel::high_pass, radius);
    const int width = source.bounds.width;
    const int height = source.bounds.height;
    require_working_size(width, height);

    PixelBuffer output = source.pixels;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* src = source.pixels.data().data();
    // Writing makes the copy: the source keeps its bytes.
    std::uint8_t* dst = output.empty() ? nullptr : output.data().data();
    run_gaussian_passes<3>(
        width, height, plan, progress,
        [&](int x, int y, double* out) {
            const std::uint8_t* p = src + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        },
        [&](int x, int y, const double* v) {
            std::uint8_t* p = dst + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
            p[0] = to_byte(v[0]);
            p[1] = to_byte(v[1]);
            p[2] = to_byte(v[2]);
        });
    return {std::move(output), source.bounds};
}

}  // namespace kernel_detail

FilterRenderResult render_photoshop_gaussian_blur(const PixelBuffer& pixels, Rect bounds, double radius,
                                                  const FilterProgress* progress) {
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || pixels.height() != bounds.height ||
        !std::isfinite(radius) || radius < 0.1 || radius > 1000.0) {
        throw std::invalid_argument("Invalid Photoshop Gaussian Blur input");
    }
    return kernel_detail::render_gaussian({pixels, bounds}, radius, progress);
}

}  // namespace velmor
