/*
 * Filters a float plane in place in two passes with one line plan, first along the rows and then
 * down the columns, so the column pass must start from finished rows. Values are widened to double
 * in borrowed scratch memory, filtered there and narrowed back to float. Both passes share the
 * plan and split the plane into pieces that no two blocks have in common. A plan with taps takes
 * single rows and then sweeps down strips of columns, while a recursive plan interleaves several
 * rows or columns into one line with more channels.
 */
#include "filters/kernels/plane_filter.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_scratch_p.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <cstdint>

namespace velmor {

namespace {

using kernel_detail::filter_gaussian_lines;
using kernel_detail::GaussianLinePlan;
using kernel_detail::ScratchPool;
using kernel_detail::TapColumnSweep;

// A row of `count` samples of `channels` values, with the channel count
// fixed at compile time where the callers' counts allow.
const double* filter_row(double* line, double* scratch, std::size_t count, std::size_t channels,
                         const GaussianLinePlan& plan) {
    // The template argument 0 takes the channel count from the call instead. Callers read the
    // result only through the returned pointer and do not assume which of the two buffers holds
    // it.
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
    // This has to come first: a negative size would turn huge in the unsigned product below, and
    // zero channels would divide by zero.
    if (width <= 0 || height <= 0 || channels == 0) {
        return;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Dividing the plane size avoids a product with `channels` that could overflow. The remainder
    // test is still needed: 10 values at 3 channels give a quotient of 3 and would pass for a 3 ×
    // 1 plane.
    if (channels > plane.size() || pixels != plane.size() / channels || plane.size() % channels != 0) {
        return;
    }
    // Made after the shape checks, so a plane of the wrong size returns quietly even with a bad
    // radius, and before the first write, so a throw leaves the plane as it was.
    const GaussianLinePlan plan = kernel_detail::make_line_plan(kind, radius);
    const std::uint64_t cost = static_cast<std::uint64_t>(kernel_detail::line_plan_cost(plan));
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    float* values = plane.data();

    const std::size_t row_values = w * channels;
    // A recursive plan filters four rows together as one line, so that each
    // step of its recursion serves four independent rows.
    const std::size_t group = plan.uses_taps ? 1 : 4;
    // Rounds up, so 10 rows in groups of 4 make 3 groups, the last with 2 rows.
    const int groups = static_cast<int>((h + group - 1) / group);
    ScratchPool row_lines(2, row_values * group);
    run_filter_blocks(groups, row_values * group * cost, nullptr, FilterProgressStage::Blurring, [&](int first, int end) {
        // Borrowed inside the callback so that calls running at the same time do not share a line.
        const ScratchPool::Lease lines = row_lines.borrow();
        double* line = lines.array(0);
        for (int index = first; index < end; ++index) {
            const std::size_t y0 = static_cast<std::size_t>(index) * group;
            const std::size_t rows = std::min(group, h - y0);
            const std::size_t n = channels * rows;
            for (std::size_t r = 0; r < rows; ++r) {
                const float* row = values + (y0 + r) * row_values;
                for (std::size_t x = 0; x < w; ++x) {
                    // Pixels at the same x from all rows of the group lie side by side. With 3
                    // channels and 4 rows n is 12, so pixel 5 of row 2 starts at 5 · 12 + 2 · 3 =
                    // 66.
                    std::copy(row + x * channels, row + (x + 1) * channels, line + x * n + r * channels);
                }
            }
            // A single row, from a tap plan or left over at the end, can use the fixed channel
            // counts; a larger group passes its n values as channels.
            const double* out = rows == 1 ? filter_row(line, lines.array(1), w, channels, plan)
                                          : filter_gaussian_lines<0>(line, lines.array(1), w, n, plan);
            for (std::size_t r = 0; r < rows; ++r) {
                float* row = values + (y0 + r) * row_values;
                for (std::size_t x = 0; x < w; ++x) {
                    for (std::size_t c = 0; c < channels; ++c) {
                        row[x * channels + c] = static_cast<float>(out[x * n + r * channels + c]);
                    }
                }
            }
        }
    });

    if (plan.uses_taps) {
        // Tap plans sweep down strips of about 128 values a row.
        const std::size_t strip = std::max<std::size_t>(128 / channels, 1);
        // The sweep is shared by all strips, and what changes while it runs goes into the ring
        // each callback borrows.
        const TapColumnSweep sweep(plan, h, strip * channels);
        const int strips = static_cast<int>((w + strip - 1) / strip);
        ScratchPool rings(1, sweep.ring_doubles());
        run_filter_blocks(strips, channels * strip * cost * h, nullptr, FilterProgressStage::Blurring,
                          [&](int first, int end) {
                              const ScratchPool::Lease ring = rings.borrow();
                              for (int index = first; index < end; ++index) {
                                  const std::size_t x0 = static_cast<std::size_t>(index) * strip;
                                  // Counted in values, not pixels. At 4 channels a strip is 32
                                  // pixels, so in a plane 100 wide the last strip starts at x 96
                                  // and has a run of 16.
                                  const std::size_t run = std::min(strip, w - x0) * channels;
                                  // Both callbacks work on the same plane, so a source row has to
                                  // be read before its filtered values overwrite it.
                                  sweep.run(
                                      x0 * channels, run, ring.array(0),
                                      [&](std::size_t y, std::size_t from, std::size_t count, double* to) {
                                          const float* row = values + y * row_values + from;
                                          std::copy(row, row + count, to);
                                      },
                                      [&](std::size_t y, std::size_t from, std::size_t count, const double* filtered) {
                                          float* row = values + y * row_values + from;
                                          for (std::size_t i = 0; i < count; ++i) {
                                              row[i] = static_cast<float>(filtered[i]);
                                          }
                                      });
                              }
                          });
        return;
    }
    // Recursive plans filter columns in blocks of at most 64 values a row.
    const std::size_t k = 64 / std::min<std::size_t>(channels, 64);
    // Capping the divisor at 64 keeps k at 1 or more: 3 channels give 21 columns of 63 values
    // together, and 100 channels give one column.
    const int blocks = static_cast<int>((w + k - 1) / k);
    ScratchPool column_lines(2, h * k * channels);
    run_filter_blocks(blocks, channels * k * cost * h, nullptr, FilterProgressStage::Blurring, [&](int first, int end) {
        const ScratchPool::Lease lines = column_lines.borrow();
        double* line = lines.array(0);
        for (int block = first; block < end; ++block) {
            const std::size_t x0 = static_cast<std::size_t>(block) * k;
            const std::size_t run = std::min(k, w - x0) * channels;
            // Each plane row becomes one sample of `run` channels, so filtering along the h
            // samples runs down all columns of the block at once.
            for (std::size_t y = 0; y < h; ++y) {
                const float* from = values + (y * w + x0) * channels;
                std::copy(from, from + run, line + y * run);
            }
            const double* out = filter_gaussian_lines<0>(line, lines.array(1), h, run, plan);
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
