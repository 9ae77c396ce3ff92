/*
 * Averages the pixels along a straight line through each output pixel, with colour weighted by
 * alpha. render_motion_blur turns angle and distance into fixed-point steps and picks one of three
 * ways: a sliding sum for horizontal and vertical lines, a merged list of bilinear taps, or prefix
 * sums along slanted lines for long distances. Each way gathers Sums and leaves the division to
 * write_output, which needs the exact total weight that went in. Source and output are separate
 * buffers, so blocks may read beyond the pixels they write.
 */
#include "filters/kernels/motion_blur.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/integer_math_p.h"
#include "filters/kernels/motion_blur_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace kernel_detail {

namespace {

// One pixel in the 16.16 fixed point used for steps and positions.
constexpr std::int64_t kOne = 65536;

// Premultiplied colour sums and the alpha sum of one output pixel.
using Sums = std::array<std::uint64_t, 4>;

// Colours are weighted by alpha as well, so transparent pixels add nothing to the colour whatever
// their RGB bytes hold.
void add_weighted(Sums& sums, const std::uint8_t* pixel, std::uint64_t weight) {
    const std::uint64_t wa = weight * pixel[3];
    sums[0] += wa * pixel[0];
    sums[1] += wa * pixel[1];
    sums[2] += wa * pixel[2];
    sums[3] += wa;
}

// The inverse of add_weighted at weight 1. The sums are unsigned, so it may take out just what was
// added before.
void subtract_weighted(Sums& sums, const std::uint8_t* pixel) {
    const std::uint64_t a = pixel[3];
    sums[0] -= a * pixel[0];
    sums[1] -= a * pixel[1];
    sums[2] -= a * pixel[2];
    sums[3] -= a;
}

// Colour is the alpha-weighted mean rounded half up, alpha the plain mean
// over the whole line.
void write_output(std::uint8_t* out, const Sums& sums, std::uint64_t total_weight) {
    // Two equal taps, red 200 at alpha 255 and red 100 at alpha 85, give sa = 340 and a red sum of
    // 59500: red is 59500 / 340 = 175 and alpha is 340 / 2 = 170. When sa is 0 there is no colour
    // to average, and the colour is set to 0 instead of dividing by it.
    const std::uint64_t sa = sums[3];
    for (int c = 0; c < 3; ++c) {
        out[c] = sa == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sums[static_cast<std::size_t>(c)] + sa / 2) / sa));
    }
    out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sa + total_weight / 2) / total_weight));
}

struct Image {
    const std::uint8_t* pixels;
    int width;
    int height;
    std::size_t stride;
    // Does no clamping: callers bring x and y into the image first, as a negative value would
    // become a huge offset.
    [[nodiscard]] const std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    }
};

// Here the taps fall on whole pixels, so a window of equal weights slides along the row or column,
// and the cost per pixel does not depend on the distance.
void motion_blur_axis(const Image& src, const MotionBlurLine& line, std::uint8_t* out, const FilterProgress* progress) {
    // The sign of the direction turns tap numbers into pixel offsets. Distance 5 has taps -2 to 3;
    // at 90 degrees the step points up, so the offsets lo to hi are -3 to 2.
    const std::int64_t s = line.step_y != 0 ? (line.step_y > 0 ? 1 : -1) : (line.step_x > 0 ? 1 : -1);
    const std::int64_t lo = std::min(s * line.first_tap, s * line.last_tap);
    const std::int64_t hi = std::max(s * line.first_tap, s * line.last_tap);
    const std::uint64_t taps = static_cast<std::uint64_t>(line.last_tap - line.first_tap) + 1;
    const std::int64_t w = src.width;
    const std::int64_t h = src.height;
    if (line.step_y == 0) {
        run_filter_blocks(src.height, taps + static_cast<std::uint64_t>(w), progress, FilterProgressStage::Blurring,
                          [&](int first, int end) {
                              for (int y = first; y < end; ++y) {
                                  Sums sums{};
                                  for (std::int64_t k = lo; k <= hi; ++k) {
                                      add_weighted(sums, src.at(std::clamp<std::int64_t>(k, 0, w - 1), y), 1);
                                  }
                                  std::uint8_t* row = out + static_cast<std::size_t>(y) * src.stride;
                                  // The sums hold offsets lo to hi around x, with edge pixels
                                  // counted once for each position that clamps to them. In a row
                                  // of 4 with offsets -2 to 3, x = 0 sees columns 0 0 0 1 2 3; the
                                  // step to x = 1 adds column 3 and removes one column 0.
                                  for (std::int64_t x = 0; x < w; ++x) {
                                      write_output(row + x * 4, sums, taps);
                                      add_weighted(sums, src.at(std::clamp<std::int64_t>(x + hi + 1, 0, w - 1), y), 1);
                                      subtract_weighted(sums, src.at(std::clamp<std::int64_t>(x + lo, 0, w - 1), y));
                                  }
                              }
                          });
        return;
    }
    // Vertical lines are worked in strips of 64 columns with one running sum each, so memory is
    // walked row by row instead of down single columns. A width of 130 gives 3 strips, the last
    // with 2 columns. Blocks are made of whole strips and so write separate columns.
    constexpr int kStrip = 64;
    const int strips = static_cast<int>((w + kStrip - 1) / kStrip);
    run_filter_blocks(strips, (taps + static_cast<std::uint64_t>(h)) * kStrip, progress, FilterProgressStage::Blurring,
                      [&](int first, int end) {
                          std::array<Sums, kStrip> column_sums{};
                          for (int strip = first; strip < end; ++strip) {
                              const std::int64_t x0 = std::int64_t{strip} * kStrip;
                              const std::int64_t count = std::min<std::int64_t>(kStrip, w - x0);
                              for (std::int64_t i = 0; i < count; ++i) {
                                  Sums& sums = column_sums[static_cast<std::size_t>(i)];
                                  // The array is reused from strip to strip, so each sum starts
                                  // again from zero.
                                  sums = {};
                                  for (std::int64_t k = lo; k <= hi; ++k) {
                                      add_weighted(sums, src.at(x0 + i, std::clamp<std::int64_t>(k, 0, h - 1)), 1);
                                  }
                              }
                              for (std::int64_t y = 0; y < h; ++y) {
                                  std::uint8_t* row = out + static_cast<std::size_t>(y) * src.stride;
                                  const std::int64_t in = std::clamp<std::int64_t>(y + hi + 1, 0, h - 1);
                                  const std::int64_t gone = std::clamp<std::int64_t>(y + lo, 0, h - 1);
                                  for (std::int64_t i = 0; i < count; ++i) {
                                      Sums& sums = column_sums[static_cast<std::size_t>(i)];
                                      write_output(row + (x0 + i) * 4, sums, taps);
                                      add_weighted(sums, src.at(x0 + i, in), 1);
                                      subtract_weighted(sums, src.at(x0 + i, gone));
                                  }
                              }
                          }
                      });
}

}  // namespace

MotionBlurLine motion_blur_line(int angle, int distance) {
    // Rows grow downwards, hence the negated sine: positive angles turn counter-clockwise.
    // Rounding makes multiples of 90 degrees exact, with one step 0 and the other ±65536.
    const double theta = angle * 3.141592653589793 / 180.0;
    MotionBlurLine line;
    line.step_x = std::llround(std::cos(theta) * 65536.0);
    line.step_y = std::llround(std::sin(theta) * -65536.0);
    // The taps number distance + 1 and include 0. Distance 4 gives -2 to 2; an odd distance puts
    // the extra tap at the far end, so 5 gives -2 to 3.
    line.first_tap = -(distance / 2);
    line.last_tap = distance - distance / 2;
    return line;
}

// Spreads each tap over the up to four pixels around it by bilinear weights, then joins equal
// cells, so that a pixel hit by several taps is read once.
std::vector<KernelCell> motion_blur_cells(const MotionBlurLine& line) {
    std::vector<KernelCell> cells;
    for (std::int64_t t = line.first_tap; t <= line.last_tap; ++t) {
        const std::int64_t px = t * line.step_x;
        const std::int64_t py = t * line.step_y;
        // Rounding down keeps the fractions within 0 to 65535 for taps on the negative side too:
        // at px = -46341, ix is -1 and fx is 19195. The four weights of a tap add up to 65536²,
        // that is 2^32.
        const std::int64_t ix = floor_div(px, kOne);
        const std::int64_t iy = floor_div(py, kOne);
        const auto fx = static_cast<std::uint64_t>(px - kOne * ix);
        const auto fy = static_cast<std::uint64_t>(py - kOne * iy);
        const std::uint64_t one = kOne;
        for (const KernelCell cell : {KernelCell{iy, ix, (one - fx) * (one - fy)}, KernelCell{iy, ix + 1, fx * (one - fy)},
                                      KernelCell{iy + 1, ix, (one - fx) * fy}, KernelCell{iy + 1, ix + 1, fx * fy}}) {
            // Dropping zero weights is needed for more than speed: a tap exactly on the last
            // column or row would otherwise list a neighbour outside the image, which the
            // unclamped loop in motion_blur_taps would read.
            if (cell.weight != 0) {
                cells.push_back(cell);
            }
        }
    }
    // Sorting puts equal cells next to each other, which the merge below depends on, and makes the
    // reads run in memory order.
    std::sort(cells.begin(), cells.end(), [](const KernelCell& a, const KernelCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::vector<KernelCell> merged;
    for (const KernelCell& cell : cells) {
        if (!merged.empty() && merged.back().row == cell.row && merged.back().column == cell.column) {
            merged.back().weight += cell.weight;
        } else {
            merged.push_back(cell);
        }
    }
    return merged;
}

namespace {

void motion_blur_taps(const Image& src, const MotionBlurLine& line, std::uint8_t* out, const FilterProgress* progress) {
    const std::vector<KernelCell> cells = motion_blur_cells(line);
    std::vector<std::int64_t> offsets;
    std::vector<std::uint64_t> weights;
    for (const KernelCell& cell : cells) {
        // Byte offsets from the output pixel, valid just where every cell lies inside the image.
        offsets.push_back(cell.row * static_cast<std::int64_t>(src.stride) + cell.column * 4);
        weights.push_back(cell.weight);
    }
    // Each tap carries a weight of 2^32, so this is the sum of all cell weights and also of the
    // weights in edge_pixel.
    const std::uint64_t total = (static_cast<std::uint64_t>(line.last_tap - line.first_tap) + 1) << 32;
    const std::int64_t w = src.width;
    const std::int64_t h = src.height;
    // The lowest coordinate from which no tap goes below 0. At 45 degrees and distance 5 the
    // lowest x offset is -2 × 46341 = -92682, which rounds down to -2 pixels, so the range starts
    // at column 2.
    const auto safe_low = [&](std::int64_t step) {
        return -floor_div(std::min(step * line.first_tap, step * line.last_tap), kOne);
    };
    // The highest coordinate from which no tap passes the last pixel. In the same case with 10
    // columns, (589824 - 139023) / 65536 rounds down to 6, so columns 2 to 6 take the fast loop
    // and the others take edge_pixel.
    const auto safe_high = [&](std::int64_t step, std::int64_t size) {
        return floor_div((size - 1) * kOne - std::max(step * line.first_tap, step * line.last_tap), kOne);
    };
    const std::int64_t x_lo = safe_low(line.step_x);
    const std::int64_t x_hi = safe_high(line.step_x, w);
    const std::int64_t y_lo = safe_low(line.step_y);
    const std::int64_t y_hi = safe_high(line.step_y, h);
    // Clamps the position of each tap before splitting it, so a tap beyond the edge lands on the
    // edge pixel with its full weight. The clamped positions are not negative, so plain division
    // and remainder are enough here.
    const auto edge_pixel = [&](std::int64_t x, std::int64_t y) {
        Sums sums{};
        for (std::int64_t t = line.first_tap; t <= line.last_tap; ++t) {
            const std::int64_t px = std::clamp(x * kOne + t * line.step_x, std::int64_t{0}, (w - 1) * kOne);
            const std::int64_t py = std::clamp(y * kOne + t * line.step_y, std::int64_t{0}, (h - 1) * kOne);
            const std::int64_t x0 = px / kOne;
            const std::int64_t y0 = py / kOne;
            const auto fx = static_cast<std::uint64_t>(px % kOne);
            const auto fy = static_cast<std::uint64_t>(py % kOne);
            const std::int64_t x1 = std::min(x0 + 1, w - 1);
            const std::int64_t y1 = std::min(y0 + 1, h - 1);
            const std::uint64_t one = kOne;
            add_weighted(sums, src.at(x0, y0), (one - fx) * (one - fy));
            add_weighted(sums, src.at(x1, y0), fx * (one - fy));
            add_weighted(sums, src.at(x0, y1), (one - fx) * fy);
            add_weighted(sums, src.at(x1, y1), fx * fy);
        }
        return sums;
    };
    run_filter_blocks(src.height, static_cast<std::uint64_t>(w) * std::max<std::size_t>(cells.size(), 1), progress,
                      FilterProgressStage::Blurring, [&](int first, int end) {
                          for (std::int64_t y = first; y < end; ++y) {
                              std::uint8_t* row = out + static_cast<std::size_t>(y) * src.stride;
                              // With a and b at 0, a row too near the top or bottom goes entirely
                              // through the last loop.
                              std::int64_t a = 0;
                              std::int64_t b = 0;
                              if (y >= y_lo && y <= y_hi) {
                                  a = std::clamp<std::int64_t>(x_lo, 0, w);
                                  // A line longer than the image can put x_hi below x_lo; the max
                                  // then leaves the middle range empty instead of letting the
                                  // loops overlap.
                                  b = std::max(a, std::min(x_hi + 1, w));
                              }
                              for (std::int64_t x = 0; x < a; ++x) {
                                  write_output(row + x * 4, edge_pixel(x, y), total);
                              }
                              for (std::int64_t x = a; x < b; ++x) {
                                  const std::uint8_t* centre = src.at(x, y);
                                  Sums sums{};
                                  for (std::size_t i = 0; i < offsets.size(); ++i) {
                                      add_weighted(sums, centre + offsets[i], weights[i]);
                                  }
                                  write_output(row + x * 4, sums, total);
                              }
                              for (std::int64_t x = b; x < w; ++x) {
                                  write_output(row + x * 4, edge_pixel(x, y), total);
                              }
                          }
                      });
}

// Lays slanted lines a quarter pixel apart over the image, builds prefix sums along each, and
// takes every average as a difference of two table positions. The cost per line depends on its
// length plus the pixels along it, not on their product.
void motion_blur_running_sum(const Image& src, const MotionBlurLine& line, std::uint8_t* out,
                             const FilterProgress* progress) {
    // The major axis is the one the line advances along faster, so the minor shift per major pixel
    // is at most one pixel. A tie, as at 45 degrees, takes x.
    const bool major_y = std::abs(line.step_y) > std::abs(line.step_x);
    const std::int64_t major_step = major_y ? line.step_y : line.step_x;
    const std::int64_t minor_step = major_y ? line.step_x : line.step_y;
    const std::int64_t n = major_y ? src.height : src.width;
    const std::int64_t k_size = major_y ? src.width : src.height;
    const std::size_t major_bytes = major_y ? src.stride : 4;
    const std::size_t minor_bytes = major_y ? 4 : src.stride;

    // The averaged stretch reaches half a tap beyond the first and last tap, in units of 1/256
    // pixel along the major axis. Distance 100 at 45 degrees gives -9141 to 9141, a span of 18282
    // or about 71.4 pixels, which is 101 taps × 0.707.
    const std::int64_t e1 = (2 * std::int64_t{line.first_tap} - 1) * major_step;
    const std::int64_t e2 = (2 * std::int64_t{line.last_tap} + 1) * major_step;
    const std::int64_t start = floor_div(std::min(e1, e2) + 256, 512);
    const std::int64_t end = floor_div(std::max(e1, e2) + 256, 512);
    const std::int64_t span = end - start;
    // The table starts at the first major pixel the stretch of output pixel 0 touches, and its
    // length covers the stretch of the last one with the extra entry that window reads. For start
    // -9141 the origin is floor(-9013 / 256) = -36.
    const std::int64_t origin = floor_div(start + 128, 256);
    const std::int64_t length = floor_div(n * 256 + end - 128, 256) + 2 - origin;

    // The minor shift of the line at major position i, in 16.16. The product is formed in 128 bits
    // to leave room before the division.
    const auto shear_of = [&](std::int64_t i) {
        return floor_div(static_cast<__int128>(minor_step) * i * kOne, major_step);
    };
    std::vector<std::int64_t> table_shear(static_cast<std::size_t>(length));
    for (std::int64_t k = 0; k < length; ++k) {
        table_shear[static_cast<std::size_t>(k)] = shear_of(origin + k);
    }
    std::vector<std::int64_t> shear(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        shear[static_cast<std::size_t>(i)] = shear_of(i);
    }
    const auto [lowest, highest] = std::minmax_element(shear.begin(), shear.end());
    // 16384 is a quarter pixel. The range runs from the line needed by minor coordinate 0 where
    // the shift is highest to the one needed by the last coordinate where it is lowest, so no
    // output pixel is left without a line.
    const std::int64_t first_line = floor_div(-*highest, 16384);
    const std::int64_t last_line = floor_div((k_size - 1) * kOne - *lowest, 16384);
    const std::int64_t lines = last_line - first_line + 1;
    if (lines < 1) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Blurring);
        return;
    }
    // The weights that reach a pixel add up to span × 256 × 256: one 256 from the blend inside
    // build_table, the other from the blend of two neighbouring lines.
    const std::uint64_t total = static_cast<std::uint64_t>(span) * kOne;
    const auto pixel_at = [&](std::int64_t major, std::int64_t minor) {
        return src.pixels + static_cast<std::size_t>(major) * major_bytes + static_cast<std::size_t>(minor) * minor_bytes;
    };
    // Entry k holds the sum of the first k samples of line l, so a stretch is the difference of
    // two entries. The shift follows the unclamped position while the pixels are clamped, so the
    // line keeps its slope past the image edges.
    const auto build_table = [&](std::int64_t l, std::vector<Sums>& table) {
        table[0] = {};
        for (std::int64_t k = 0; k < length; ++k) {
            const std::int64_t major = std::clamp<std::int64_t>(origin + k, 0, n - 1);
            const std::int64_t q = l * 16384 + table_shear[static_cast<std::size_t>(k)];
            const std::int64_t t = q >> 16;
            const auto f = static_cast<std::uint64_t>((q >> 8) & 255);
            Sums next = table[static_cast<std::size_t>(k)];
            add_weighted(next, pixel_at(major, std::clamp<std::int64_t>(t, 0, k_size - 1)), 256 - f);
            add_weighted(next, pixel_at(major, std::clamp<std::int64_t>(t + 1, 0, k_size - 1)), f);
            table[static_cast<std::size_t>(k) + 1] = next;
        }
    };
    // Each end lies a fraction of 1/256 into a sample: the part of sample b_i before the end is
    // added and the part of sample a_i before the start is taken off. The weights come to exactly
    // b - a.
    const auto window = [&](const std::vector<Sums>& table, std::int64_t a_i, std::uint64_t a_f, std::int64_t b_i,
                            std::uint64_t b_f, int c) {
        const auto p = [&](std::int64_t i) { return table[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]; };
        return 256 * (p(b_i) - p(a_i)) + b_f * (p(b_i + 1) - p(b_i)) - a_f * (p(a_i + 1) - p(a_i));
    };
    run_filter_blocks(static_cast<int>(lines), static_cast<std::uint64_t>(std::max<std::int64_t>(length + n, 1)), progress,
                      FilterProgressStage::Blurring, [&](int first, int stop) {
                          std::vector<Sums> current(static_cast<std::size_t>(length) + 1);
                          std::vector<Sums> next(static_cast<std::size_t>(length) + 1);
                          // Each output pixel lies between two lines, so two tables are kept. A
                          // block builds its first one itself and does not wait for the block
                          // before it.
                          build_table(first_line + first, current);
                          for (int j = first; j < stop; ++j) {
                              const std::int64_t l = first_line + j;
                              build_table(l + 1, next);
                              for (std::int64_t i = 0; i < n; ++i) {
                                  const std::int64_t g = shear[static_cast<std::size_t>(i)] + l * 16384;
                                  // The first whole minor coordinate at or after line l, by
                                  // rounding up. The test below accepts it just when it lies less
                                  // than a quarter pixel past the line, so each output pixel
                                  // belongs to exactly one line and no two blocks write the same
                                  // one.
                                  const std::int64_t h = -floor_div(-g, kOne);
                                  if (h < 0 || h >= k_size || h * kOne - g >= 16384) {
                                      continue;
                                  }
                                  // The distance to line l in 1/256 of the line spacing, below 256
                                  // by the test above. For g = 120000, h is 2, the gap is 11072
                                  // and r is 173, so the lines weigh 83 and 173.
                                  const auto r = static_cast<std::uint64_t>((h * kOne - g) / 64);
                                  // Sample k covers the half pixel on both sides of its centre,
                                  // hence the 128. The choice of origin keeps a from going
                                  // negative, so the plain division and remainder below round
                                  // down.
                                  const std::int64_t a = (i - origin) * 256 + start + 128;
                                  const std::int64_t b = a + span;
                                  const std::int64_t a_i = a / 256;
                                  const auto a_f = static_cast<std::uint64_t>(a % 256);
                                  const std::int64_t b_i = b / 256;
                                  const auto b_f = static_cast<std::uint64_t>(b % 256);
                                  Sums sums{};
                                  for (int c = 0; c < 4; ++c) {
                                      sums[static_cast<std::size_t>(c)] = (256 - r) * window(current, a_i, a_f, b_i, b_f, c) +
                                                                          r * window(next, a_i, a_f, b_i, b_f, c);
                                  }
                                  write_output(out + static_cast<std::size_t>(i) * major_bytes +
                                                   static_cast<std::size_t>(h) * minor_bytes,
                                               sums, total);
                              }
                              // The table of line l + 1 serves as the lower line of the next
                              // round, so one new table is built per line.
                              std::swap(current, next);
                          }
                      });
}

}  // namespace

FilterRenderResult render_motion_blur(const FilterRenderResult& input, int angle, int distance,
                                      const FilterProgress* progress, MotionBlurKernel kernel) {
    const int width = input.bounds.width;
    const int height = input.bounds.height;
    // A fresh buffer and not a copy: each renderer sets all four bytes of every pixel.
    PixelBuffer output(std::max(width, 0), std::max(height, 0), PixelFormat::rgba8());
    if (width <= 0 || height <= 0) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Blurring);
        return {std::move(output), input.bounds};
    }
    const MotionBlurLine line = motion_blur_line(angle, distance);
    const bool axis = (line.step_y == 0 && std::abs(line.step_x) == kOne) || (line.step_x == 0 && std::abs(line.step_y) == kOne);
    const Image src{input.pixels.data().data(), width, height, input.pixels.stride_bytes()};
    std::uint8_t* out = output.data().data();
    // Asking for the tap list overrides the axis shortcut as well. Otherwise the tap list serves
    // distances up to 64 in automatic mode, since its cost per pixel grows with the distance. The
    // running sum rounds positions to 1/256 pixel and blends between lines, so moving the bound
    // can change output bytes.
    if (kernel != MotionBlurKernel::tap_list && axis) {
        motion_blur_axis(src, line, out, progress);
    } else if (kernel == MotionBlurKernel::tap_list || (kernel == MotionBlurKernel::automatic && distance < 65)) {
        motion_blur_taps(src, line, out, progress);
    } else {
        motion_blur_running_sum(src, line, out, progress);
    }
    return {std::move(output), input.bounds};
}

}  // namespace kernel_detail

FilterRenderResult render_photoshop_motion_blur(const PixelBuffer& pixels, Rect bounds, int angle, int distance,
                                                const FilterProgress* progress, MotionBlurKernel kernel) {
    // The distance limit also keeps the sums within 64 bits: at most 2001 taps × 2^32 × 255 × 255
    // is about 5.6 × 10^17. The size must match because the renderer takes width and height from
    // the bounds.
    if (pixels.format() != PixelFormat::rgba8() || pixels.width() != bounds.width || distance <= 0 || angle < -360 ||
        angle > 360 || pixels.height() != bounds.height || distance > 2000) {
        throw std::invalid_argument("Invalid Photoshop Motion Blur input");
    }
    return kernel_detail::render_motion_blur({pixels, bounds}, angle, distance, progress, kernel);
}

}  // namespace velmor
