/*
 * Turns vector paths into 8-bit selection coverage, and region outlines back into paths.
 * make_path_selection_coverage runs the chain: rasterize the path, feather it in place, harden it
 * if asked, then merge the existing coverage. The feather goes from the coverage to a scratch
 * buffer by rows and back by columns, and each step needs the one before it complete. The banded
 * blur and the scalar one must give equal bytes, so a change to window bounds, counts or rounding
 * belongs in both. fit_selection_vector_path stands apart and shares no state with the rest.
 */
#include "ui/selection/path_selection_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <QPointF>

#include "core/model/pixel_format.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/vector/curve_fitting.h"
#include "core/vector/fill_rasterizer.h"
#include "ui/selection/selection_outline.h"

namespace velmor::ui {

namespace {

// Bands narrower than this cost more in hand-over than they save.
constexpr int kMinRowsPerBand = 16;
constexpr int kMinColumnsPerBand = 64;

// The blur and combine loops address a pixel as y × width + x, which holds only for one byte per
// pixel and rows without gaps.
[[nodiscard]] bool is_coverage(const PixelBuffer& buffer) noexcept {
    return buffer.format() == PixelFormat::gray8() && !buffer.empty();
}

[[nodiscard]] bool same_size(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    return a.width() == b.width() && a.height() == b.height();
}

// Pixels of the window [i − r, i + r] inside a line of n.
[[nodiscard]] int counted(int i, int r, int n) noexcept { return std::min(n - 1, i + r) - std::max(0, i - r) + 1; }

// One box mean along a line, the plain definition: the reference.
void box_line_scalar(const std::uint8_t* source, std::uint8_t* target, int n, std::ptrdiff_t step, int r) {
    std::uint32_t sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) {
        sum += source[i * step];
    }
    for (int i = 0; i < n; ++i) {
        target[i * step] = static_cast<std::uint8_t>(sum / static_cast<std::uint32_t>(std::max(1, counted(i, r, n))));
        if (i + r + 1 < n) {
            sum += source[(i + r + 1) * step];
        }
        // The leaving pixel is read long after target at the same place was written, so source and
        // target must not be the same memory.
        if (i - r >= 0) {
            sum -= source[(i - r) * step];
        }
    }
}

// Exact truncating division of window sums by counts 1..2r + 1. With
// m = ceil(2^32 / d) and e = m·d − 2^32 < d, (sum · m) >> 32 equals sum / d
// while sum · e < 2^32; a sum is at most 255 · d, so every count below 4096
// qualifies. Wider windows divide plainly.
class CountDivisors {
public:
    explicit CountDivisors(int r) {
        // Computed in long long, as 2r + 1 can overflow an int. The largest radius with a table is
        // 2047 (counts up to 4095); from 2048 on the vector stays empty, which tells divide to
        // divide plainly.
        if (2 * static_cast<long long>(r) + 1 < kMaxMultipliedCount) {
            multipliers_.assign(static_cast<std::size_t>(2 * r + 2), 0);
            for (std::size_t d = 1; d < multipliers_.size(); ++d) {
                // 64 bits wide because d = 1 gives 2^32 itself. For d = 3 the multiplier is
                // 1431655766, and a sum of 765 becomes 255 · 2^32 + 510, which shifts down to
                // exactly 255. Entry 0 is not used.
                multipliers_[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
            }
        }
    }

    // The count indexes the table unchecked, so it must lie in 1..2r + 1 for the r given to the
    // constructor.
    [[nodiscard]] std::uint8_t divide(std::uint32_t sum, int count) const noexcept {
        if (multipliers_.empty()) {
            return static_cast<std::uint8_t>(sum / static_cast<std::uint32_t>(count));
        }
        return static_cast<std::uint8_t>((sum * multipliers_[static_cast<std::size_t>(count)]) >> 32);
    }

private:
    static constexpr long long kMaxMultipliedCount = 4096;
    std::vector<std::uint64_t> multipliers_;
};

// The sliding window of box_line_scalar with step 1, dividing through the table. The count needs
// no lower bound here: for i inside the line and r ≥ 0 the window holds at least pixel i.
void box_row(const std::uint8_t* source, std::uint8_t* target, int n, int r, const CountDivisors& divisors) {
    std::uint32_t sum = 0;
    for (int i = 0; i <= std::min(r, n - 1); ++i) {
        sum += source[i];
    }
    for (int i = 0; i < n; ++i) {
        target[i] = divisors.divide(sum, counted(i, r, n));
        if (i + r + 1 < n) {
            sum += source[i + r + 1];
        }
        if (i - r >= 0) {
            sum -= source[i - r];
        }
    }
}

// The vertical pass over columns [x0, x1), a row at a time with one running
// sum per column, so that memory is read in rows.
void box_columns(const std::uint8_t* source, std::uint8_t* target, int width, int height, int x0, int x1, int r,
                 const CountDivisors& divisors) {
    // Each band has its own sums and writes only its own columns, so no two bands write the same
    // byte.
    const auto columns = static_cast<std::size_t>(x1 - x0);
    std::vector<std::uint32_t> sums(columns, 0);
    const auto row_at = [&](const std::uint8_t* plane, int y) {
        return plane + static_cast<std::ptrdiff_t>(y) * width + x0;
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        const std::uint8_t* row = row_at(source, y);
        for (std::size_t x = 0; x < columns; ++x) {
            sums[x] += row[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        // The window is equally tall for all columns of a row, so one count serves the whole row.
        const int count = counted(y, r, height);
        std::uint8_t* out = target + static_cast<std::ptrdiff_t>(y) * width + x0;
        for (std::size_t x = 0; x < columns; ++x) {
            out[x] = divisors.divide(sums[x], count);
        }
        if (y + r + 1 < height) {
            const std::uint8_t* row = row_at(source, y + r + 1);
            for (std::size_t x = 0; x < columns; ++x) {
                sums[x] += row[x];
            }
        }
        if (y - r >= 0) {
            const std::uint8_t* row = row_at(source, y - r);
            for (std::size_t x = 0; x < columns; ++x) {
                sums[x] -= row[x];
            }
        }
    }
}

// Runs fn(begin, end) over bands of [0, count) of at least `min_per_band`.
template <typename Fn>
void in_bands(int count, int min_per_band, Fn&& fn) {
    parallel_for_row_bands(count, hardware_worker_threads(), min_per_band, fn);
}

}  // namespace

PixelBuffer path_selection_coverage(const VectorPath& path, int width, int height) {
    // Negative sizes become 0 and end in an empty buffer rather than reaching the rasterizer.
    width = std::max(0, width);
    height = std::max(0, height);
    PixelBuffer out(width, height, PixelFormat::gray8());
    if (width == 0 || height == 0) {
        return out;
    }
    VectorRasterOptions options;
    options.clip_rect = Rect::from_size(width, height);
    const CoverageBuffer raster = rasterize_vector_path(path, options);
    // Nothing of the path falls on the canvas. Here, as for pixels outside the raster's bounds
    // below, the result keeps the buffer's initial bytes, which have to be 0 for unselected.
    if (raster.bounds.empty()) {
        return out;
    }
    // The raster lies within the clip, so its rows land whole.
    for (int y = 0; y < raster.bounds.height; ++y) {
        const std::span<const std::uint8_t> source = raster.pixels.row(y);
        std::memcpy(out.row(raster.bounds.y + y).data() + raster.bounds.x, source.data(),
                    static_cast<std::size_t>(raster.bounds.width));
    }
    return out;
}

int selection_feather_radius(double feather) noexcept {
    // Negated so that NaN, which fails every comparison, also gives 0.
    if (!(feather > 0.0)) {
        return 0;
    }
    // A feather is at most a few thousand pixels; the cap only keeps the int safe.
    const double half = std::min(feather * 0.5, 1.0e6);
    // A feather of 5 gives 2.5 and so 3; one of 0.4 would round to 0 and is raised to 1, so that a
    // positive feather still blurs.
    return std::max(1, static_cast<int>(std::lround(half)));
}

void feather_selection_coverage(PixelBuffer& coverage, double feather) {
    const int r = selection_feather_radius(feather);
    if (r == 0 || !is_coverage(coverage)) {
        return;
    }
    const int width = coverage.width();
    const int height = coverage.height();
    // Radii beyond the image give the same windows as the image's extent.
    const int rx = std::min(r, width);
    const int ry = std::min(r, height);
    // Built once for all passes and only read by the bands. Two are needed because the radii
    // differ once r exceeds one side of the image.
    const CountDivisors row_divisors(rx);
    const CountDivisors column_divisors(ry);
    PixelBuffer scratch(width, height, PixelFormat::gray8());
    std::uint8_t* data = coverage.mutable_bytes().data();
    std::uint8_t* temp = scratch.mutable_bytes().data();
    // Each pass ends with its result back in coverage, so no final copy is needed. The columns may
    // start only when all rows are done, since a column window reads rows written by other bands.
    for (int pass = 0; pass < 3; ++pass) {
        in_bands(height, kMinRowsPerBand, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * width;
                box_row(data + offset, temp + offset, width, rx, row_divisors);
            }
        });
        // Split by columns so that each band runs its sums down the full height; a split by rows
        // would have to sum up a fresh window at the top of each band.
        in_bands(width, kMinColumnsPerBand,
                 [&](int x0, int x1) { box_columns(temp, data, width, height, x0, x1, ry, column_divisors); });
    }
}

void feather_selection_coverage_scalar(PixelBuffer& coverage, double feather) {
    const int r = selection_feather_radius(feather);
    if (r == 0 || !is_coverage(coverage)) {
        return;
    }
    const int width = coverage.width();
    const int height = coverage.height();
    PixelBuffer scratch(width, height, PixelFormat::gray8());
    std::uint8_t* data = coverage.mutable_bytes().data();
    std::uint8_t* temp = scratch.mutable_bytes().data();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y) * width;
            // The radius is not cut to the image here, because counted and the tests in
            // box_line_scalar already keep each window inside the line.
            box_line_scalar(data + offset, temp + offset, width, 1, r);
        }
        for (int x = 0; x < width; ++x) {
            box_line_scalar(temp + x, data + x, height, width, r);
        }
    }
}

void combine_selection_coverage(PixelBuffer& coverage, int code, const PixelBuffer& other) {
    // Both buffers are walked with one index, hence the equal size. Code 0 leaves the new coverage
    // as it is, and so does a mismatch.
    if (code == 0 || !is_coverage(coverage) || other.format() != PixelFormat::gray8() || !same_size(coverage, other)) {
        return;
    }
    const int width = coverage.width();
    std::uint8_t* data = coverage.mutable_bytes().data();
    const std::uint8_t* others = other.const_bytes().data();
    in_bands(coverage.height(), kMinRowsPerBand, [&](int y0, int y1) {
        const std::ptrdiff_t begin = static_cast<std::ptrdiff_t>(y0) * width;
        const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(y1) * width;
        for (std::ptrdiff_t i = begin; i < end; ++i) {
            const unsigned n = data[i];
            const unsigned o = others[i];
            unsigned value = 0;
            if (code == 1) {
                value = std::max(n, o);
            } else if (code == 2) {
                // For n = 128 and o = 200 this is 127 × 200 / 255 = 99, while the intersection
                // below gives 100. Both products reach at most 65025, so unsigned holds them.
                value = (255u - n) * o / 255u;
            } else {
                value = n * o / 255u;
            }
            data[i] = static_cast<std::uint8_t>(value);
        }
    });
}

PixelBuffer make_path_selection_coverage(const VectorPath& path, int width, int height, double feather,
                                         bool antialias, int code, const PixelBuffer* existing) {
    // The order matters: hardening after the feather keeps the outline the blur has shaped but
    // drops its soft edge, and hardening before the combine leaves soft values of the existing
    // coverage untouched by the threshold.
    PixelBuffer coverage = path_selection_coverage(path, width, height);
    feather_selection_coverage(coverage, feather);
    if (!antialias && !coverage.empty()) {
        std::uint8_t* data = coverage.mutable_bytes().data();
        const int w = coverage.width();
        in_bands(coverage.height(), kMinRowsPerBand, [&](int y0, int y1) {
            const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(y1) * w;
            for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(y0) * w; i < end; ++i) {
                data[i] = data[i] >= 128 ? 255 : 0;
            }
        });
    }
    if (existing != nullptr) {
        combine_selection_coverage(coverage, code, *existing);
    }
    return coverage;
}

VectorPath fit_selection_vector_path(const QRegion& region, double tolerance) {
    VectorPath path;
    std::vector<FitPoint> points;
    for (const OutlineLoop& loop : trace_selection_outlines(region)) {
        points.clear();
        points.reserve(static_cast<std::size_t>(loop.polygon.size()));
        for (const QPointF& point : loop.polygon) {
            points.push_back(FitPoint{point.x(), point.y()});
        }
        PathSubpath subpath = fit_closed_loop(points, tolerance);
        // Fewer than two anchors enclose no area, so the loop is dropped before it can take a
        // group number.
        if (subpath.anchors.size() < 2) {
            continue;
        }
        // The sign comes from the traced points, not the fitted curve: outer loops run so that
        // their area is positive, holes the other way. An area of exactly 0 counts as outer.
        subpath.operation = loop_signed_area(points) >= 0.0 ? PathCombineOp::unite : PathCombineOp::subtract;
        // One group per outline: a group holds one operation.
        subpath.shape_group = static_cast<std::int32_t>(path.subpaths.size());
        path.subpaths.push_back(std::move(subpath));
    }
    return path;
}

}  // namespace velmor::ui
