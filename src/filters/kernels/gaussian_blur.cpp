#include "filters/kernels/gaussian_blur.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/filter_scratch_p.h"
#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

// Columns of a recursive plan's column pass, filtered together as one line.
constexpr int kColumnBlock = 16;
// Rows of a recursive plan's row pass, filtered together as one line.
constexpr std::size_t kRecursiveRowGroup = 4;
// Columns of a tap plan's column pass, swept down together.
constexpr int kColumnStrip = 32;

// 0 at or below 0 (and for NaN), 255 at or above 255, else ⌊v + 0.5⌋.
inline std::uint8_t to_byte(double v) noexcept {
    // Written as selects so that loops over many values run in lanes; between
    // 0 and 255, v + 0.5 is positive and its truncation is the floor.
    v = v > 0.0 ? v : 0.0;
    v = v < 255.0 ? v : 255.0;
    return static_cast<std::uint8_t>(static_cast<int>(v + 0.5));
}

// to_byte(q · 255 / a) at [a · 256 + q], 0 for a = 0: straight colour from a
// premultiplied byte, the same value as the division gives, looked up.
const std::array<std::uint8_t, 65536>& unpremultiply_table() {
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (int a = 1; a < 256; ++a) {
            for (int q = 0; q < 256; ++q) {
                t[static_cast<std::size_t>(a * 256 + q)] = to_byte(q * 255.0 / a);
            }
        }
        return t;
    }();
    return table;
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

    // A recursive plan filters four rows together as one line of 4N channels,
    // so that each step of its recursion serves four independent rows.
    const std::size_t group = plan.uses_taps ? 1 : kRecursiveRowGroup;
    const int groups = static_cast<int>((h + group - 1) / group);
    const FilterProgress rows_phase = phase_progress(progress, 0, 2);
    ScratchPool row_lines(2, w * N * group);
    run_filter_blocks(groups, w * N * group * cost, &rows_phase, FilterProgressStage::Blurring, [&](int first, int end) {
        const ScratchPool::Lease lines = row_lines.borrow();
        double* line = lines.array(0);
        for (int index = first; index < end; ++index) {
            const std::size_t y0 = static_cast<std::size_t>(index) * group;
            const std::size_t rows = std::min(group, h - y0);
            const std::size_t channels = N * rows;
            for (std::size_t r = 0; r < rows; ++r) {
                for (std::size_t x = 0; x < w; ++x) {
                    load(static_cast<int>(x), static_cast<int>(y0 + r), line + x * channels + r * N);
                }
            }
            const double* out = rows == 1 ? filter_gaussian_lines<N>(line, lines.array(1), w, N, plan)
                                          : filter_gaussian_lines<0>(line, lines.array(1), w, channels, plan);
            for (std::size_t r = 0; r < rows; ++r) {
                std::uint8_t* row = intermediate.get() + (y0 + r) * w * N;
                for (std::size_t x = 0; x < w; ++x) {
                    for (std::size_t c = 0; c < N; ++c) {
                        row[x * N + c] = to_byte(out[x * channels + r * N + c]);
                    }
                }
            }
        }
    });

    const FilterProgress columns_phase = phase_progress(progress, 1, 2);
    if (plan.uses_taps) {
        // Tap plans sweep down strips of columns, reading and writing whole row runs.
        const TapColumnSweep sweep(plan, h, kColumnStrip * N);
        const int strips = static_cast<int>((w + kColumnStrip - 1) / kColumnStrip);
        ScratchPool rings(1, sweep.ring_doubles());
        run_filter_blocks(strips, cost * h * kColumnStrip * N, &columns_phase, FilterProgressStage::Blurring,
                          [&](int first, int end) {
                              const ScratchPool::Lease ring = rings.borrow();
                              for (int strip = first; strip < end; ++strip) {
                                  const std::size_t x0 = static_cast<std::size_t>(strip) * kColumnStrip;
                                  const std::size_t n = std::min<std::size_t>(kColumnStrip, w - x0);
                                  sweep.run(
                                      x0 * N, n * N, ring.array(0),
                                      [&](std::size_t y, std::size_t from, std::size_t count, double* to) {
                                          const std::uint8_t* row = intermediate.get() + y * w * N + from;
                                          std::copy(row, row + count, to);
                                      },
                                      [&](std::size_t y, std::size_t, std::size_t, const double* values) {
                                          for (std::size_t i = 0; i < n; ++i) {
                                              store(static_cast<int>(x0 + i), static_cast<int>(y), values + i * N);
                                          }
                                      });
                              }
                          });
        return;
    }
    const int blocks = static_cast<int>((w + kColumnBlock - 1) / kColumnBlock);
    ScratchPool column_lines(2, h * kColumnBlock * N);
    run_filter_blocks(blocks, cost * h * kColumnBlock * N, &columns_phase, FilterProgressStage::Blurring,
                      [&](int first, int end) {
                          const ScratchPool::Lease lines = column_lines.borrow();
                          double* line = lines.array(0);
                          for (int block = first; block < end; ++block) {
                              const std::size_t x0 = static_cast<std::size_t>(block) * kColumnBlock;
                              const std::size_t n = std::min<std::size_t>(kColumnBlock, w - x0);
                              const std::size_t channels = n * N;
                              for (std::size_t y = 0; y < h; ++y) {
                                  const std::uint8_t* from = intermediate.get() + (y * w + x0) * N;
                                  std::copy(from, from + channels, line + y * channels);
                              }
                              const double* out = filter_gaussian_lines<0>(line, lines.array(1), h, channels, plan);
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
    const std::array<std::uint8_t, 65536>& unpremultiply = unpremultiply_table();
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
            const std::uint8_t* straight = unpremultiply.data() + static_cast<std::size_t>(alpha) * 256;
            p[3] = alpha;
            p[0] = straight[to_byte(v[0])];
            p[1] = straight[to_byte(v[1])];
            p[2] = straight[to_byte(v[2])];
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
