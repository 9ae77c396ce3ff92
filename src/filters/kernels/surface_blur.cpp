/*
 * Blurs each 8-bit channel with a square window in which a neighbour counts less the more its
 * value differs from the centre pixel, so strong edges stay. The checked entry point passes on to
 * an unchecked one, which rounds the radius, builds one weight table and gives
 * filter_extended_planes a callback that fills one channel from one plane. That callback sums the
 * window position by position for small radii and by value level for larger ones. Both ways form
 * the same integer sums and share one rounding step, so the choice changes the cost and not the
 * pixels.
 */
#include "filters/kernels/surface_blur.h"

#include "filters/kernels/color_extension_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/surface_blur_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

using RangeWeights = std::array<std::int32_t, 256>;

// Tabulates the weight by absolute difference: threshold 2 gives 10, 8, 6, 4, 2 and then 0 from
// difference 5 on. From threshold 1 up, entry 0 is positive, so the centre pixel has weight and
// the divisor in weighted_mean cannot be 0.
RangeWeights range_weights(int threshold) {
    RangeWeights w{};
    for (int d = 0; d < 256; ++d) {
        w[static_cast<std::size_t>(d)] = std::max(0, 5 * threshold - 2 * d);
    }
    return w;
}

// S_v ÷ S_w rounded half to even, at most 255.
std::uint8_t weighted_mean(std::int64_t value_sum, std::int64_t weight_sum) {
    if (weight_sum <= 0 || value_sum < 0) {
        throw std::runtime_error("Surface Blur produced an empty range kernel");
    }
    std::int64_t q = value_sum / weight_sum;
    const std::int64_t rem = value_sum % weight_sum;
    // Compares the remainder with what is missing to the next multiple, which avoids doubling it.
    // At an exact half only an odd quotient goes up: 7 ÷ 2 becomes 4, while 5 ÷ 2 stays 2.
    if (rem > weight_sum - rem || (rem == weight_sum - rem && (q & 1) != 0)) {
        ++q;
    }
    return static_cast<std::uint8_t>(std::min<std::int64_t>(q, 255));
}

std::size_t at(int x, int y, int width) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); }

// Every window summed position by position: (2r + 1)² look-ups a pixel.
void filter_plane_directly(const std::uint8_t* plane, int width, int height, int r, const RangeWeights& weights,
                           std::uint8_t* pixels, int channel, const FilterProgress* progress) {
    const std::uint64_t side = 2 * static_cast<std::uint64_t>(r) + 1;
    // Clamped columns of positions −r … width − 1 + r.
    std::vector<int> columns(static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(r));
    // Spares the inner loop a clamp: entry x + i is the column for position x − r + i. Width 4
    // with r = 2 gives 0 0 0 1 2 3 3 3, so a border pixel counts again for each position beyond
    // it.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = std::clamp(static_cast<int>(i) - r, 0, width - 1);
    }
    // Rows can run in any order, as the plane is only read and each row writes its own bytes of
    // one channel.
    run_filter_blocks(height, static_cast<std::uint64_t>(width) * side * side, progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < width; ++x) {
                                  const int u = plane[at(x, y, width)];
                                  std::int64_t weight_sum = 0;
                                  std::int64_t value_sum = 0;
                                  for (int dy = -r; dy <= r; ++dy) {
                                      const std::uint8_t* row = plane + at(0, std::clamp(y + dy, 0, height - 1), width);
                                      const int* column = columns.data() + x;
                                      for (std::uint64_t i = 0; i < side; ++i) {
                                          const int n = row[column[i]];
                                          const std::int32_t w = weights[static_cast<std::size_t>(std::abs(u - n))];
                                          weight_sum += w;
                                          value_sum += static_cast<std::int64_t>(w) * n;
                                      }
                                  }
                                  pixels[at(x, y, width) * 4 + static_cast<std::size_t>(channel)] =
                                      weighted_mean(value_sum, weight_sum);
                              }
                          }
                      });
}

// One sweep a value that occurs in the plane, with running column and row
// sums of that value's weights, writing only the pixels of that value; the
// levels run in parallel since they write disjoint pixels.
void filter_plane_by_levels(const std::uint8_t* plane, int width, int height, int r, const RangeWeights& weights,
                            std::uint8_t* pixels, int channel, const FilterProgress* progress) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Values that do not occur get no sweep, so a plane with few distinct values costs little,
    // however large the window.
    std::array<bool, 256> occurs{};
    for (std::size_t i = 0; i < count; ++i) {
        occurs[plane[i]] = true;
    }
    std::vector<int> levels;
    for (int v = 0; v < 256; ++v) {
        if (occurs[static_cast<std::size_t>(v)]) {
            levels.push_back(v);
        }
    }
    const auto column_of = [width](int x) { return std::clamp(x, 0, width - 1); };
    const auto row_of = [height](int y) { return std::clamp(y, 0, height - 1); };
    run_filter_blocks(static_cast<int>(levels.size()), static_cast<std::uint64_t>(count) * 4, progress,
                      FilterProgressStage::Filtering, [&](int first, int end) {
                          std::vector<std::uint32_t> column_weights(static_cast<std::size_t>(width));
                          std::vector<std::uint32_t> column_values(static_cast<std::size_t>(width));
                          for (int level = first; level < end; ++level) {
                              const int v = levels[static_cast<std::size_t>(level)];
                              // Weights as seen from a centre of value v, and the same times the
                              // neighbour's value, so that the sweeps need look-ups but no
                              // multiplication.
                              std::array<std::uint32_t, 256> wv{};
                              std::array<std::uint32_t, 256> mv{};
                              for (int a = 0; a < 256; ++a) {
                                  wv[static_cast<std::size_t>(a)] =
                                      static_cast<std::uint32_t>(weights[static_cast<std::size_t>(std::abs(a - v))]);
                                  mv[static_cast<std::size_t>(a)] = wv[static_cast<std::size_t>(a)] * static_cast<std::uint32_t>(a);
                              }
                              // The scratch sums are reused by the levels of a block and must
                              // start from zero for each.
                              std::fill(column_weights.begin(), column_weights.end(), 0u);
                              std::fill(column_values.begin(), column_values.end(), 0u);
                              for (int dy = -r; dy <= r; ++dy) {
                                  const std::uint8_t* row = plane + at(0, row_of(dy), width);
                                  for (int x = 0; x < width; ++x) {
                                      column_weights[static_cast<std::size_t>(x)] += wv[row[x]];
                                      column_values[static_cast<std::size_t>(x)] += mv[row[x]];
                                  }
                              }
                              for (int y = 0; y < height; ++y) {
                                  // Slides the column sums down one row. With r = 9 and y = 1, row
                                  // 10 enters and position −9 leaves, which clamps to row 0 just
                                  // as it did when it was added.
                                  if (y > 0) {
                                      const std::uint8_t* in = plane + at(0, std::min(y + r, height - 1), width);
                                      const std::uint8_t* out = plane + at(0, row_of(y - r - 1), width);
                                      for (int x = 0; x < width; ++x) {
                                          // A negative difference wraps, but unsigned arithmetic
                                          // is modulo 2³², so the new sum is still right. With r =
                                          // 100 and threshold 255 a value sum reaches at most 201
                                          // × 1275 × 255 = 65,350,125 and fits.
                                          column_weights[static_cast<std::size_t>(x)] += wv[in[x]] - wv[out[x]];
                                          column_values[static_cast<std::size_t>(x)] += mv[in[x]] - mv[out[x]];
                                      }
                                  }
                                  const std::uint8_t* line = plane + at(0, y, width);
                                  // The row sums need 64 bits: 201 such columns can reach about 13
                                  // billion.
                                  std::int64_t row_weight = 0;
                                  std::int64_t row_value = 0;
                                  for (int dx = -r; dx <= r; ++dx) {
                                      row_weight += column_weights[static_cast<std::size_t>(column_of(dx))];
                                      row_value += column_values[static_cast<std::size_t>(column_of(dx))];
                                  }
                                  for (int x = 0; x < width; ++x) {
                                      if (x > 0) {
                                          const auto in = static_cast<std::size_t>(std::min(x + r, width - 1));
                                          const auto out = static_cast<std::size_t>(column_of(x - r - 1));
                                          // The cast makes the difference signed; in 32 bits it
                                          // would wrap whenever the leaving column is the heavier
                                          // one and corrupt the 64-bit sum.
                                          row_weight += static_cast<std::int64_t>(column_weights[in]) - column_weights[out];
                                          row_value += static_cast<std::int64_t>(column_values[in]) - column_values[out];
                                      }
                                      // The sums hold weights for centre value v and are valid for
                                      // pixels of that value alone. Each pixel belongs to one
                                      // level, so it is written once.
                                      if (line[x] == v) {
                                          pixels[at(x, y, width) * 4 + static_cast<std::size_t>(channel)] =
                                              weighted_mean(row_value, row_weight);
                                      }
                                  }
                              }
                          }
                      });
}

}  // namespace

// The rounded radius also selects the method: 8.4 becomes 8 and sums at most 17 × 17 positions a
// pixel, 8.5 becomes 9 and sweeps by level, where the work grows with the number of values rather
// than with the square of the radius.
FilterRenderResult render_surface_blur(const FilterRenderResult& input, double radius, int threshold,
                                       const FilterProgress* progress) {
    const int r_raw = static_cast<int>(std::floor(radius + 0.5));
    // A radius below 0.5 rounds to 0 and still gets a 3 × 3 window.
    const int r = std::max(1, r_raw);
    const RangeWeights weights = range_weights(threshold);
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    return filter_extended_planes(
        input, progress, [&](const std::uint8_t* plane, std::uint8_t* pixels, int channel, const FilterProgress* phase) {
            (r_raw <= 8 ? filter_plane_directly : filter_plane_by_levels)(plane, width, height, r, weights, pixels, channel,
                                                                         phase);
        });
}

}  // namespace kernel_detail

FilterRenderResult render_photoshop_surface_blur(const PixelBuffer& pixels, Rect bounds, double radius, int threshold,
                                                 const FilterProgress* progress) {
    // The kernels take width and height from the bounds but index the pixels, hence the size test.
    // A NaN radius passes both range comparisons, so isfinite is what refuses it.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || pixels.height() != bounds.height ||
        threshold < 2 || radius > 100.0 || radius < 1.0 || !std::isfinite(radius) || threshold > 255) {
        throw std::invalid_argument("Invalid Photoshop Surface Blur input");
    }
    return kernel_detail::render_surface_blur({pixels, bounds}, radius, threshold, progress);
}

}  // namespace velmor
