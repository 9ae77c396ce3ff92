/*
 * Replaces samples by the median of a clamped square window, one channel plane at a time, and for
 * Dust & Scratches puts back the colours that lie close to their median. The public functions
 * check format, size and ranges, then call the unchecked renderers in kernel_detail. Each plane
 * goes through median_pass, which picks the lane kernels for small radii and a sliding histogram
 * for larger ones; both write into one channel of the interleaved output. Work is cut into blocks
 * of rows, and each block builds its own scratch state, so blocks share the source plane and write
 * separate rows.
 */
#include "filters/kernels/median.h"

#include "filters/kernels/color_extension_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/median_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

// Reports one step of one, so that an early return still brings the progress to its full amount.
void report_whole(const FilterProgress* progress) { report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering); }

}  // namespace

// Within a block the window is filled once and then only moved: right along one row, down one row
// where it stands, and left along the next. Each move swaps one column or one row of samples, so
// its cost grows with the side and not with the area of the window.
void median_pass_histogram(const std::uint8_t* samples, int width, int height, int r, std::uint8_t* pixels,
                           int channel, const FilterProgress* progress) {
    const std::uint64_t side = 2 * static_cast<std::uint64_t>(r) + 1;
    // The side is odd, so half its square, rounded down, is a multiple of 4, and setting the low
    // bit adds exactly one: this is the true middle rank. For r = 1, 9 >> 1 = 4 becomes 5, the 5th
    // of 9; for r = 2 it is the 13th of 25.
    const std::uint32_t rank = static_cast<std::uint32_t>((side * side) >> 1) | 1u;
    // Positions outside the plane read the nearest edge sample, so a window holds side × side
    // samples wherever it lies and one rank serves the borders too.
    const auto column_of = [width](int x) { return std::clamp(x, 0, width - 1); };
    const auto row_of = [height](int y) { return std::clamp(y, 0, height - 1); };
    // Each block fills a whole window first; counting that in keeps narrow
    // images with wide windows from running one row a block.
    run_filter_blocks(height, static_cast<std::uint64_t>(width) * side * 2 + side * side, progress,
                      FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          WindowValueHistogram histogram;
                          // The clamped row starts of the window rows of the current row.
                          std::vector<std::size_t> rows(static_cast<std::size_t>(side));
                          const auto window_rows = [&](int y) {
                              for (int j = -r; j <= r; ++j) {
                                  rows[static_cast<std::size_t>(j + r)] =
                                      static_cast<std::size_t>(row_of(y + j)) * static_cast<std::size_t>(width);
                              }
                          };
                          // A clamped column is counted as often as it occurs: the fill at x = 0
                          // adds column 0 once for itself and r times for the positions to its
                          // left. The slides later remove it just as often.
                          const auto change_column = [&](int x, bool add) {
                              const std::size_t column = static_cast<std::size_t>(column_of(x));
                              for (const std::size_t row : rows) {
                                  const std::uint8_t v = samples[row + column];
                                  add ? histogram.add(v) : histogram.remove(v);
                              }
                          };
                          // One column leaves the window and one enters, row by row.
                          const auto slide_columns = [&](int leaving, int entering) {
                              if (leaving == entering) {
                                  return;
                              }
                              const std::uint8_t* out = samples + leaving;
                              const std::uint8_t* in = samples + entering;
                              for (const std::size_t row : rows) {
                                  histogram.remove(out[row]);
                                  histogram.add(in[row]);
                              }
                          };
                          // Covers the columns of the window centred on x, so x must stay put
                          // between removing the old row and adding the new one; otherwise counts
                          // would be taken out that were never put in.
                          const auto change_row = [&](int y, int x, bool add) {
                              const std::uint8_t* line =
                                  samples + static_cast<std::size_t>(row_of(y)) * static_cast<std::size_t>(width);
                              for (int i = x - r; i <= x + r; ++i) {
                                  const std::uint8_t v = line[column_of(i)];
                                  add ? histogram.add(v) : histogram.remove(v);
                              }
                          };
                          const auto write = [&](int x, int y) {
                              pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(channel)] =
                                  histogram.median(rank);
                          };
                          // The fill below reads these row starts, so they must be set before the
                          // first column is added.
                          window_rows(first);
                          for (int i = -r; i <= r; ++i) {
                              change_column(i, true);
                          }
                          int x = 0;
                          int step = 1;
                          for (int y = first; y < end; ++y) {
                              window_rows(y);
                              write(x, y);
                              // The median is written after the slide, when the histogram is
                              // centred on next. Going right from x = 5 with r = 2 drops column 3
                              // and takes in column 8; going left from x = 5 drops column 7 and
                              // takes in column 2.
                              for (int next = x + step; next >= 0 && next < width; next += step) {
                                  slide_columns(column_of(step > 0 ? x - r : x + r),
                                                column_of(step > 0 ? next + r : next - r));
                                  x = next;
                                  write(x, y);
                              }
                              // The window moves down at the column where the row ended and the
                              // direction turns, which avoids a refill. From row 5 to row 6 with r
                              // = 2, row 3 leaves and row 8 enters. After the block's last row
                              // there is nothing to move to.
                              if (y + 1 < end) {
                                  change_row(y - r, x, false);
                                  change_row(y + 1 + r, x, true);
                                  step = -step;
                              }
                          }
                      });
}

void median_pass_windows(const MedianWindowKernels& kernels, const std::uint8_t* samples, int width, int height, int r,
                         std::uint8_t* pixels, int channel, const FilterProgress* progress) {
    // The padding below copies a row's first and last sample, so a plane without samples must not
    // reach it; no row is run for it.
    if (width <= 0 || height <= 0) {
        run_filter_blocks(0, 0, progress, FilterProgressStage::Filtering, [](int, int) {});
        return;
    }
    const std::size_t side = 2 * static_cast<std::size_t>(r) + 1;
    // At the largest radius the kernels take, 7, this is 113 of 225, which fits the byte lane in
    // which they hold the rank.
    const std::uint32_t rank = static_cast<std::uint32_t>((side * side) >> 1) | 1u;
    const std::size_t w = static_cast<std::size_t>(width);
    // With a width of 100, 16 lanes and r = 3 there are 112 outputs and padded rows of 118 bytes.
    // The kernel's last load starts at 96 + 6 = 102 and ends exactly at 118.
    const std::size_t lanes = kernels.lanes;
    // Whole lanes of outputs; those beyond the row are worked and dropped.
    const std::size_t outputs = (w + lanes - 1) / lanes * lanes;
    // A padded row holds the plane row with its end samples repeated r
    // times before it and up to the last output's window after it, so that
    // every window, the clamped ones too, is a plain run of it.
    const std::size_t padded = outputs + 2 * static_cast<std::size_t>(r);
    run_filter_blocks(height, static_cast<std::uint64_t>(w) * side * side, progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          // The distinct rows of one window are consecutive, so a row's
                          // slot (its index modulo the side) is never another's.
                          std::vector<std::uint8_t> ring(side * padded);
                          // Row indices start at 0, so -1 marks a slot that holds no row yet.
                          std::vector<int> held(side, -1);
                          std::vector<const std::uint8_t*> rows(side);
                          std::vector<std::uint8_t> medians(outputs);
                          const auto padded_row = [&](int y) {
                              const std::size_t slot = static_cast<std::size_t>(y) % side;
                              std::uint8_t* row = ring.data() + slot * padded;
                              // Rows already padded are reused, so after the first row of a block
                              // each step down pads at most one new row. Near the top and bottom
                              // the clamped indices repeat and find the same slot.
                              if (held[slot] != y) {
                                  const std::uint8_t* from = samples + static_cast<std::size_t>(y) * w;
                                  std::memset(row, from[0], static_cast<std::size_t>(r));
                                  std::memcpy(row + r, from, w);
                                  std::memset(row + r + w, from[w - 1], padded - w - static_cast<std::size_t>(r));
                                  held[slot] = y;
                              }
                              return row;
                          };
                          for (int y = first; y < end; ++y) {
                              for (std::size_t j = 0; j < side; ++j) {
                                  rows[j] = padded_row(std::clamp(y + static_cast<int>(j) - r, 0, height - 1));
                              }
                              // The kernel also fills the surplus lanes beyond the width, so the
                              // medians go to a scratch row first; written straight into the
                              // pixels, they would run on into the next row or past the buffer.
                              kernels.window_medians(rows.data(), side, outputs, rank, medians.data(), 1);
                              std::uint8_t* out = pixels + static_cast<std::size_t>(y) * w * 4 +
                                                  static_cast<std::size_t>(channel);
                              for (std::size_t x = 0; x < w; ++x) {
                                  out[x * 4] = medians[x];
                              }
                          }
                      });
}

void median_pass(const std::uint8_t* samples, int width, int height, int r, std::uint8_t* pixels, int channel,
                 const FilterProgress* progress) {
    // The bound is not just a matter of speed: at radius 8 a window has 17 × 17 = 289 samples,
    // more than a byte lane can count.
    if (r <= kWindowMedianRadius) {
        median_pass_windows(median_window_kernels(), samples, width, height, r, pixels, channel, progress);
    } else {
        median_pass_histogram(samples, width, height, r, pixels, channel, progress);
    }
}

FilterRenderResult render_median(const FilterRenderResult& input, const FilterProgress* progress, double radius) {
    // A radius of 2.9 gives 2, and anything below 1 gives 1, so the window is at least 3 × 3.
    const int r = std::max(1, static_cast<int>(std::floor(radius)));
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    return filter_extended_planes(input, progress,
                                  [&](const std::uint8_t* plane, std::uint8_t* pixels, int channel, const FilterProgress* phase) {
                                      median_pass(plane, width, height, r, pixels, channel, phase);
                                  });
}

FilterRenderResult render_dust_and_scratches(const FilterRenderResult& input, int radius, int threshold,
                                             const FilterProgress* progress) {
    if (input.pixels.empty()) {
        report_whole(progress);
        return input;
    }
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // Of the five phases the colour extension takes 0, the three colour channels take 1 to 3 and
    // the threshold step takes 4.
    const FilterProgress extension_phase = phase_progress(progress, 0, 5);
    const ColorExtension extension = extend_transparent_colors(input, &extension_phase);
    // Without a visible pixel there is no colour to borrow, so the input goes back unchanged.
    if (extension.no_visible_source) {
        report_whole(progress);
        return input;
    }
    const std::uint8_t* source = input.pixels.data().data();
    // The output starts as a copy while the passes and the threshold step read the untouched
    // source, which must still hold the original colours for the comparison.
    PixelBuffer output = input.pixels;
    std::uint8_t* pixels = output.data().data();
    std::vector<std::uint8_t> plane(count);
    for (int channel = 0; channel < 3; ++channel) {
        const FilterProgress phase = phase_progress(progress, 1 + channel, 5);
        fill_extended_channel_plane(source, count, channel, extension, plane.data());
        median_pass(plane.data(), width, height, radius, pixels, channel, &phase);
    }

    const FilterProgress threshold_phase = phase_progress(progress, 4, 5);
    run_filter_blocks(height, static_cast<std::uint64_t>(width) * 4, &threshold_phase, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (std::size_t i = static_cast<std::size_t>(first) * static_cast<std::size_t>(width),
                                           stop = static_cast<std::size_t>(end) * static_cast<std::size_t>(width);
                               i < stop; ++i) {
                              // A fully transparent pixel is compared with, and restored to, the
                              // colour of its nearest visible pixel, since that is the colour its
                              // median was worked from.
                              const std::size_t own =
                                  source[i * 4 + 3] == 0 && !extension.nearest.empty() ? extension.nearest[i] : i;
                              const std::uint8_t* s = source + own * 4;
                              std::uint8_t* m = pixels + i * 4;
                              // The largest channel difference decides for all three, so a pixel
                              // is never a mix of original and median. Source (100, 50, 20)
                              // against median (108, 45, 32) differs by 12: a threshold of 10
                              // keeps the median, 12 restores the source.
                              const int difference = std::max({std::abs(m[0] - s[0]), std::abs(m[1] - s[1]),
                                                                std::abs(m[2] - s[2])});
                              if (difference <= threshold) {
                                  m[0] = s[0];
                                  m[1] = s[1];
                                  m[2] = s[2];
                              }
                              // Alpha is the pixel's own, not that of the pixel its colour was
                              // borrowed from.
                              m[3] = source[i * 4 + 3];
                          }
                      });
    return {std::move(output), input.bounds};
}

}  // namespace kernel_detail

FilterRenderResult render_photoshop_median(const PixelBuffer& pixels, Rect bounds, double radius,
                                           const FilterProgress* progress) {
    // Written as !(radius >= 1.0) so that NaN, which fails every ordered comparison, is refused
    // too. The sizes must agree because the renderer indexes the pixels by the width and height of
    // the bounds.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || pixels.height() != bounds.height ||
        !(radius >= 1.0) || !std::isfinite(radius) || radius > 500.0) {
        throw std::invalid_argument("Invalid Photoshop Median input");
    }
    return kernel_detail::render_median({pixels, bounds}, progress, radius);
}

FilterRenderResult render_photoshop_dust_and_scratches(const PixelBuffer& pixels, Rect bounds, int radius,
                                                       int threshold, const FilterProgress* progress) {
    // The renderer behind this call does not repeat these checks and indexes the pixels by the
    // bounds, so they have to come first.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || threshold < 0 || radius < 1 ||
        radius > 500 || pixels.height() != bounds.height || threshold > 255) {
        throw std::invalid_argument("Invalid Photoshop Dust & Scratches input");
    }
    return kernel_detail::render_dust_and_scratches({pixels, bounds}, radius, threshold, progress);
}

}  // namespace velmor
