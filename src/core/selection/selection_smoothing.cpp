/*
 * Rounds off and feathers 8-bit coverage masks with box filters whose cost per pixel does not
 * depend on the radius. Smoothing takes one square average from running sums and sharpens it with
 * a steep ramp into a new buffer. Feathering repeats a fractional-width box along rows and then
 * columns three times, in place, with one temporary buffer. Its padding function uses the same
 * pass radius, so a caller can size the mask before feathering.
 */
#include "core/selection/selection_smoothing.h"

#include "core/process/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor {

namespace {

[[nodiscard]] double feather_pass_radius(double radius) {
    // Written as a negated comparison so that NaN also ends up here.
    if (!(radius > 0.0)) {
        return 0.0;
    }
    radius = std::min(radius, 1000.0);
    // The two branches meet at 1. A radius of 4 gives 2.5, and the limit of 1000 gives 500.5.
    return radius < 1.0 ? radius : (radius + 1.0) / 2.0;
}

// One box pass of 2n + 1 full taps and two outer taps of weight f / 256 over
// `count` values `step` apart.
void feather_line(const std::uint8_t* in, std::uint8_t* out, int count, std::ptrdiff_t step, int n, std::uint32_t f,
                  std::uint32_t divisor) {
    // Positions off the line read as 0, so the ends need no special case. The input must not be
    // the output, since values behind x are read again when they leave the window.
    const auto at = [&](int i) -> std::uint32_t { return i < 0 || i >= count ? 0u : in[i * step]; };
    std::uint32_t sum = 0;
    // The window for x = 0, whose left half lies off the line.
    for (int i = 0; i <= std::min(n, count - 1); ++i) {
        sum += in[i * step];
    }
    for (int x = 0; x < count; ++x) {
        const std::uint32_t outer = at(x - n - 1) + at(x + n + 1);
        // Adding half the divisor rounds to nearest. With n = 2, f = 128 and a constant 100, this
        // is (256 * 500 + 128 * 200) / 1536 = 100.
        const std::uint32_t value = (256u * sum + f * outer + divisor / 2) / divisor;
        out[x * step] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, value));
        sum += at(x + n + 1);
        sum -= at(x - n);
    }
}

}  // namespace

// Box average over a (2r + 1)² window counting canvas pixels only, pushed
// through a steep ramp around half coverage.
PixelBuffer smooth_selection_mask(const PixelBuffer& coverage, const Rect& window, int canvas_width,
                                                int canvas_height, int radius) {
    const int w = coverage.width();
    const int h = coverage.height();
    PixelBuffer result(std::max(w, 0), std::max(h, 0), PixelFormat::gray8());
    if (w <= 0 || h <= 0 || coverage.format() != PixelFormat::gray8() || window.width != w ||
        window.height != h) {
        return result;
    }
    result.clear(0);
    const int r = std::clamp(radius < 2 ? 1 : radius, 1, 500);
    const std::int64_t length = 2 * r + 1;
    // The square sum is split in two: horizontal sums per pixel here, then a running vertical sum
    // of them per column.
    std::vector<std::uint32_t> row_sums(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<std::uint32_t> prefix(static_cast<std::size_t>(w) + 1);
    for (int j = 0; j < h; ++j) {
        const std::span<const std::uint8_t> row = coverage.row(j);
        prefix[0] = 0;
        for (int k = 0; k < w; ++k) {
            prefix[static_cast<std::size_t>(k) + 1] =
                prefix[static_cast<std::size_t>(k)] + row[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k < w; ++k) {
            const int lo = std::max(0, k - r);
            const int hi = std::min(w - 1, k + r);
            // The prefix array has one extra leading 0, so this covers lo to hi inclusive.
            row_sums[static_cast<std::size_t>(j) * w + k] =
                prefix[static_cast<std::size_t>(hi) + 1] - prefix[static_cast<std::size_t>(lo)];
        }
    }
    std::vector<std::uint32_t> column(static_cast<std::size_t>(w), 0);
    for (int j = 0; j <= std::min(r, h - 1); ++j) {
        for (int k = 0; k < w; ++k) {
            column[static_cast<std::size_t>(k)] += row_sums[static_cast<std::size_t>(j) * w + k];
        }
    }
    for (int j = 0; j < h; ++j) {
        const int wy = window.y + j;
        // Counted against the canvas, not the buffer: canvas pixels outside the window add 0 to
        // the sum but still count in the average.
        const std::int64_t rows = std::min(canvas_height - 1, wy + r) - std::max(0, wy - r) + 1;
        const std::span<std::uint8_t> out = result.row(j);
        for (int k = 0; k < w; ++k) {
            const int wx = window.x + k;
            const std::int64_t cols = std::min(canvas_width - 1, wx + r) - std::max(0, wx - r) + 1;
            std::int64_t e = cols * rows;
            // Keeps the divisor positive for a window position off the canvas.
            if (e < 2) {
                e = 1;
            }
            const std::int64_t sum = column[static_cast<std::size_t>(k)];
            // Stretches the mean around half coverage by 2r + 1, with the division by 2e left to
            // the end. For r = 1 and nine canvas pixels, 3 full ones give 0, 4 give 85, 5 give 170
            // and 6 give 255.
            const std::int64_t t = (2 * sum - 255 * e) * length + 255 * e;
            out[static_cast<std::size_t>(k)] =
                t <= 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min<std::int64_t>(255, (t + e) / (2 * e)));
        }
        // Moves the vertical window down for the next row: row j + r + 1 enters and row j - r
        // leaves.
        if (j + r + 1 < h) {
            for (int k = 0; k < w; ++k) {
                column[static_cast<std::size_t>(k)] += row_sums[static_cast<std::size_t>(j + r + 1) * w + k];
            }
        }
        if (j - r >= 0) {
            for (int k = 0; k < w; ++k) {
                column[static_cast<std::size_t>(k)] -= row_sums[static_cast<std::size_t>(j - r) * w + k];
            }
        }
    }
    return result;
}

int selection_feather_padding(double radius) {
    const double p = feather_pass_radius(radius);
    // Three passes reach at most ⌊p⌋ + 1 pixels each, so 3 × ⌊p⌋ + 3 in all, and one more is left
    // over. Radius 4 gives p = 2.5 and a padding of 10.
    return p <= 0.0 ? 0 : 3 * static_cast<int>(std::floor(p)) + 4;
}

void feather_selection_mask(PixelBuffer& mask, double radius) {
    const double p = feather_pass_radius(radius);
    if (p <= 0.0 || mask.empty() || mask.format() != PixelFormat::gray8()) {
        return;
    }
    int n = static_cast<int>(std::floor(p));
    // The fraction of p becomes the weight of the outer taps in 256ths: p = 2.5 gives n = 2 and f
    // = 128.
    auto f = static_cast<std::uint32_t>(std::lround((p - n) * 256.0));
    // A fraction that rounds up to a whole tap, as for p = 2.999, widens the box instead.
    if (f == 256) {
        ++n;
        f = 0;
    }
    // A tiny radius rounds to a single tap of full weight, which would change nothing.
    if (n == 0 && f == 0) {
        return;
    }
    // Total weight of the taps, 256 * 5 + 2 * 128 = 1536 for n = 2 and f = 128, so flat areas keep
    // their value.
    const auto divisor = static_cast<std::uint32_t>(256 * (2 * n + 1) + 2 * f);
    const int w = mask.width();
    const int h = mask.height();
    PixelBuffer temporary(w, h, PixelFormat::gray8());
    std::uint8_t* data = mask.mutable_bytes().data();
    std::uint8_t* temp = temporary.mutable_bytes().data();
    // Every row, then every column, is independent: bands of them run on the workers.
    constexpr int kMinLinesPerBand = 64;
    // Rows go from the mask to the temporary buffer and columns back again, so each round ends in
    // the mask. The row step has to be complete before the columns start, as each column reads all
    // rows.
    for (int iteration = 0; iteration < 3; ++iteration) {
        parallel_for_row_bands(h, hardware_worker_threads(), kMinLinesPerBand, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                feather_line(data + static_cast<std::ptrdiff_t>(y) * w, temp + static_cast<std::ptrdiff_t>(y) * w, w,
                             1, n, f, divisor);
            }
        });
        parallel_for_row_bands(w, hardware_worker_threads(), kMinLinesPerBand, [&](int begin, int end) {
            for (int x = begin; x < end; ++x) {
                // A step of w walks down one column, which relies on rows lying exactly w bytes
                // apart.
                feather_line(temp + x, data + x, h, w, n, f, divisor);
            }
        });
    }
}

}  // namespace velmor
