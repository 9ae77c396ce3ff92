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
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

// Columns of a recursive plan's column pass, filtered together as one line.
constexpr int kColumnBlock = 16;
// Rows of a recursive plan's row pass, filtered together as one line.
constexpr std::size_t kRecursiveRowGroup = 4;

// round_to_byte(q · 255 / a) at [a · 256 + q], 0 for a = 0: straight colour
// from a premultiplied byte, the same value as the division gives, looked up.
const std::array<std::uint8_t, 65536>& unpremultiply_table() {
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (int a = 1; a < 256; ++a) {
            for (int q = 0; q < 256; ++q) {
                t[static_cast<std::size_t>(a * 256 + q)] = round_to_byte(q * 255.0 / a);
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

// A tap plan without the zero taps at its two ends (as many from each, so the
// centre stays). Every value filtered here is finite and not negative, so
// each product left out is +0 and changes no sum.
GaussianLinePlan without_zero_end_taps(GaussianLinePlan plan) {
    if (!plan.uses_taps) {
        return plan;
    }
    const std::size_t n = plan.taps.size();
    std::size_t cut = 0;
    while (2 * cut + 1 < n && plan.taps[cut] == 0.0 && plan.taps[n - 1 - cut] == 0.0) {
        ++cut;
    }
    plan.taps.erase(plan.taps.end() - static_cast<std::ptrdiff_t>(cut), plan.taps.end());
    plan.taps.erase(plan.taps.begin(), plan.taps.begin() + static_cast<std::ptrdiff_t>(cut));
    return plan;
}

// Tiles of a tap plan's render: both passes run tile by tile.
constexpr std::size_t kTileColumns = 64;
constexpr std::size_t kTileRows = 512;
// Rows ahead of a tile's sweep whose runs are fetched into the cache.
constexpr std::size_t kFetchAhead = 6;

// Widest run of pixels one column step of either plan stores.
constexpr std::size_t kStoreRun = std::max<std::size_t>(kTileColumns, kColumnBlock);

// The N values a pixel that the passes filter, for `count` 4-byte pixels:
// N = 4 premultiplied colour and alpha, N = 3 colour as stored.
template <std::size_t N>
void load_pixels(const LineKernels& kernels, const std::uint8_t* pixels, std::size_t count, double* out,
                 std::size_t step) {
    if constexpr (N == 4) {
        kernels.premultiplied_pixels(pixels, count, out, step);
    } else {
        kernels.colour_pixels(pixels, count, out, step);
    }
}

// Tiles done of all tiles, over the 2,000,000 units of the two passes.
FilterProgress tile_progress(const FilterProgress* progress) {
    if (progress == nullptr || !progress->callback) {
        return {};
    }
    return FilterProgress{[progress](int done, int total, FilterProgressStage stage) {
        constexpr std::int64_t kWhole = 2000000;
        const std::int64_t t = std::max(total, 1);
        const std::int64_t d = std::clamp<std::int64_t>(done, 0, t);
        return progress->callback(static_cast<int>(kWhole * d / t), static_cast<int>(kWhole), stage);
    }};
}

// A tap plan over a w × h RGBA 8-bit `source`, N values a pixel, tile by
// tile: each tile's column sweep asks for the rows it reads, which the row
// filter makes then from the source (with the columns around the tile that
// they read) and rounds to whole values, as the row pass of the whole image
// would. Each run of pixels x0 … x0 + n − 1 of row y, n · N filtered values,
// goes to `store(y, x0, n, values)`, which writes them into the w × h RGBA
// `image`.
template <std::size_t N, typename Store>
void run_tap_tiles(const std::uint8_t* source, std::uint8_t* image, int width, int height,
                   const GaussianLinePlan& plan, const FilterProgress* progress, Store&& store) {
    const LineKernels& kernels = line_kernels();
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t stride = w * 4;
    const std::size_t half = plan.taps.size() / 2;
    const std::size_t strips = (w + kTileColumns - 1) / kTileColumns;
    const std::size_t bands = (h + kTileRows - 1) / kTileRows;
    const TapColumnSweep sweep(plan, h, kTileColumns * N);
    ScratchPool scratch(2, std::max(sweep.ring_doubles(), (kTileColumns + 2 * half) * N));
    const std::uint64_t cost = static_cast<std::uint64_t>(line_plan_cost(plan));
    const FilterProgress tiles_progress = tile_progress(progress);
    run_filter_blocks(static_cast<int>(strips * bands), 2 * cost * kTileRows * kTileColumns * N, &tiles_progress,
                      FilterProgressStage::Blurring, [&](int first, int end) {
                          const ScratchPool::Lease lease = scratch.borrow();
                          double* ring = lease.array(0);
                          double* segment = lease.array(1);
                          for (int tile = first; tile < end; ++tile) {
                              const std::size_t band = static_cast<std::size_t>(tile) / strips;
                              const std::size_t x0 = static_cast<std::size_t>(tile) % strips * kTileColumns;
                              const std::size_t n = std::min(kTileColumns, w - x0);
                              const std::size_t y0 = band * kTileRows;
                              const std::size_t s0 = x0 > half ? x0 - half : 0;
                              const std::size_t s1 = std::min(w, x0 + n + half);
                              sweep.run(
                                  y0, y0 + kTileRows, 0, n * N, ring,
                                  [&](std::size_t y, std::size_t, std::size_t, double* to) {
                                      // Rows are short runs far apart: the sweep fetches the
                                      // source and output rows it reaches next.
                                      const std::size_t next = y + kFetchAhead;
                                      if (next < h) {
                                          for (std::size_t b = s0 * 4; b < s1 * 4; b += 64) {
                                              __builtin_prefetch(source + next * stride + b);
                                          }
                                      }
                                      // Stores trail the rows read by half the taps.
                                      if (next >= half && next - half < h) {
                                          for (std::size_t b = x0 * 4; b < (x0 + n) * 4; b += 64) {
                                              __builtin_prefetch(image + (next - half) * stride + b, 1);
                                          }
                                      }
                                      load_pixels<N>(kernels, source + y * stride + s0 * 4, s1 - s0, segment, N);
                                      kernels.tap_span(segment, s0, w, x0, n, to, N, plan.taps.data(),
                                                       plan.taps.size());
                                      kernels.round_in_place(to, n * N);
                                  },
                                  [&](std::size_t y, std::size_t, std::size_t, const double* values) {
                                      store(y, x0, n, values);
                                  });
                          }
                      });
}

// A recursive plan over a w × h RGBA 8-bit `source`, N values a pixel, in
// two passes: the row pass rounds its values into the first N channels of
// each pixel of the w × h RGBA `image`, and the column pass filters them and
// hands each run of pixels x0 … x0 + n − 1 of row y, n · N values, to
// `store(y, x0, n, values)`, which writes them over the same pixels (the
// column pass has read a run before it stores it).
template <std::size_t N, typename Store>
void run_recursive_passes(const std::uint8_t* source, std::uint8_t* image, int width, int height,
                          const GaussianLinePlan& plan, const FilterProgress* progress, Store&& store) {
    const LineKernels& kernels = line_kernels();
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t stride = w * 4;
    const std::uint64_t cost = static_cast<std::uint64_t>(line_plan_cost(plan));

    // Four rows are filtered together as one line of 4N channels, so that
    // each step of the recursion serves four independent rows.
    const std::size_t group = kRecursiveRowGroup;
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
                load_pixels<N>(kernels, source + (y0 + r) * stride, w, line + r * N, channels);
            }
            const double* out = filter_gaussian_lines<0>(line, lines.array(1), w, channels, plan);
            for (std::size_t r = 0; r < rows; ++r) {
                std::uint8_t* row = image + (y0 + r) * stride;
                for (std::size_t x = 0; x < w; ++x) {
                    for (std::size_t c = 0; c < N; ++c) {
                        row[x * 4 + c] = round_to_byte(out[x * channels + r * N + c]);
                    }
                }
            }
        }
    });

    const FilterProgress columns_phase = phase_progress(progress, 1, 2);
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
                                  const std::uint8_t* from = image + y * stride + x0 * 4;
                                  if constexpr (N == 4) {
                                      kernels.widen_bytes(from, line + y * channels, n * 4);
                                  } else {
                                      kernels.colour_pixels(from, n, line + y * channels, 3);
                                  }
                              }
                              const double* out = filter_gaussian_lines<0>(line, lines.array(1), h, channels, plan);
                              for (std::size_t y = 0; y < h; ++y) {
                                  store(y, x0, n, out + y * channels);
                              }
                          }
                      });
}

// Both passes of a plan over a w × h RGBA 8-bit `source`, N values a pixel,
// whose filtered runs `store` writes into the w × h RGBA `image`.
template <std::size_t N, typename Store>
void run_gaussian_passes(const std::uint8_t* source, std::uint8_t* image, int width, int height,
                         const GaussianLinePlan& plan, const FilterProgress* progress, Store&& store) {
    static_assert(N == 3 || N == 4);
    if (plan.uses_taps) {
        run_tap_tiles<N>(source, image, width, height, plan, progress, std::forward<Store>(store));
    } else {
        run_recursive_passes<N>(source, image, width, height, plan, progress, std::forward<Store>(store));
    }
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
    const GaussianLinePlan plan = without_zero_end_taps(make_gaussian_line_plan(radius, gaussian_half_width(radius)));

    // A recursive plan keeps its rounded row pass in the output until the
    // column pass writes over it.
    PixelBuffer output(width, height, PixelFormat::rgba8());
    std::uint8_t* image = output.empty() ? nullptr : output.data().data();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::uint8_t* unpremultiply = unpremultiply_table().data();
    const LineKernels& kernels = line_kernels();
    run_gaussian_passes<4>(source.pixels.data().data(), image, width, height, plan, progress,
                           [&](std::size_t y, std::size_t x0, std::size_t n, const double* values) {
                               std::uint8_t rounded[kStoreRun * 4];
                               kernels.round_bytes(values, rounded, n * 4);
                               std::uint8_t* p = image + y * stride + x0 * 4;
                               for (std::size_t i = 0; i < n; ++i, p += 4) {
                                   const std::uint8_t* q = rounded + i * 4;
                                   const std::uint8_t* straight = unpremultiply + static_cast<std::size_t>(q[3]) * 256;
                                   p[0] = straight[q[0]];
                                   p[1] = straight[q[1]];
                                   p[2] = straight[q[2]];
                                   p[3] = q[3];
                               }
                           });
    return {std::move(output), source.bounds};
}

FilterRenderResult render_straight_gaussian(const FilterRenderResult& source, double radius,
                                            const FilterProgress* progress, bool unsharp_mask_plan) {
    require_rgba8_of_bounds(source);
    const GaussianLinePlan plan = without_zero_end_taps(
        make_line_plan(unsharp_mask_plan ? PhotoshopLineKernel::unsharp_mask : PhotoshopLineKernel::high_pass, radius));
    const int width = source.bounds.width;
    const int height = source.bounds.height;
    require_working_size(width, height);

    PixelBuffer output(width, height, PixelFormat::rgba8());
    std::uint8_t* image = output.empty() ? nullptr : output.data().data();
    const std::uint8_t* src = source.pixels.data().data();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const LineKernels& kernels = line_kernels();
    run_gaussian_passes<3>(src, image, width, height, plan, progress,
                           [&](std::size_t y, std::size_t x0, std::size_t n, const double* values) {
                               std::uint8_t rounded[kStoreRun * 3];
                               kernels.round_bytes(values, rounded, n * 3);
                               const std::size_t at = y * stride + x0 * 4;
                               std::uint8_t* p = image + at;
                               const std::uint8_t* alpha = src + at + 3;
                               for (std::size_t i = 0; i < n; ++i, p += 4) {
                                   p[0] = rounded[i * 3];
                                   p[1] = rounded[i * 3 + 1];
                                   p[2] = rounded[i * 3 + 2];
                                   p[3] = alpha[i * 4];
                               }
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
