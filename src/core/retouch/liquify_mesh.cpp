/*
 * Holds a picture warp as offsets on a coarse grid of nodes and applies it to 8-bit RGB or RGBA
 * pixels. Strokes are split into dabs, and a dab edits the node offsets or, for freeze and thaw, a
 * mask that weakens later edits. Offsets count 1/256 pixel and lead from an output pixel to the
 * place its colour is read from, so pushing to the right stores a negative x. Rendering
 * interpolates the offsets between nodes and samples the source bilinearly, band by band, with
 * several threads for large pictures. The threads read the mesh without a lock, so it must not
 * change during a render.
 */
#include "core/retouch/liquify_mesh.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <stdexcept>

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"

namespace velmor {

namespace {

// 1.0 in the 16.16 fixed point used for grid positions and weights. Offsets use a different unit,
// 1/256 pixel.
constexpr std::int64_t kOne = 65536;
constexpr std::int64_t kLimit = LiquifyMesh::kOffsetLimit;
constexpr double kPi = 3.14159265358979323846;
// Rows between two progress calls when a single thread renders.
constexpr int kSerialBandRows = 64;
// Pictures with fewer pixels than this, for example 1024 x 512 less one row, are rendered on the
// calling thread.
constexpr std::int64_t kParallelPixels = 524288;

// Computed offsets pass through here before they are stored in the mesh, which keeps the 64-bit
// products of the interpolation far from overflow.
[[nodiscard]] std::int32_t saturate(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit));
}

// llround of a value held within reach of the offset range, so that a huge or
// non-finite product saturates instead of overflowing.
[[nodiscard]] std::int64_t rounded(double value) noexcept {
    // NaN has to be caught first: std::clamp would hand it on, and llround has no defined result
    // for it.
    if (std::isnan(value)) {
        return 0;
    }
    // Four times the limit leaves room for the callers that add an old offset before saturating:
    // even from one end of the range, the sum can still reach the other end.
    return std::llround(std::clamp(value, -4.0 * static_cast<double>(kLimit), 4.0 * static_cast<double>(kLimit)));
}

// v / 65536 rounded to nearest, halves away from zero.
[[nodiscard]] std::int64_t round_fixed(std::int64_t v) noexcept {
    // Negative values are mirrored because a right shift rounds down. -98304, which is -1.5, gives
    // -2 this way, just as 98304 gives 2; shifting it directly would give -1.
    return v >= 0 ? (v + 32768) >> 16 : -((32768 - v) >> 16);
}

// a / b rounded, halves away from zero; b > 0.
[[nodiscard]] std::int64_t divide_rounded(std::int64_t a, std::int64_t b) noexcept {
    // Division truncates towards zero, so half the divisor is added on the side away from zero: 7
    // / 2 gives 4 and -7 / 2 gives -4.
    return a >= 0 ? (a + b / 2) / b : -((b / 2 - a) / b);
}

// Reads a node field at a whole pixel of the mesh's own picture size. It rounds after the
// horizontal step and again after the vertical one, exactly as interpolate_node_row and
// render_rows do, so displacement_at reports the offset that a render of the same size uses.
[[nodiscard]] std::int32_t bilinear_field(const std::vector<std::int32_t>& field, std::int32_t columns,
                                          std::int32_t rows, std::int32_t px, std::int32_t py, std::int32_t width,
                                          std::int32_t height) noexcept {
    if (columns < 2 || rows < 2 || field.empty()) {
        return 0;
    }
    // Grid position in 16.16. Multiplying before dividing keeps the precision, and with at most
    // 513 nodes the product fits 64 bits for any 32-bit pixel position.
    const std::int64_t gx = width >= 2 ? std::int64_t{px} * (columns - 1) * kOne / (width - 1) : 0;
    const std::int64_t gy = height >= 2 ? std::int64_t{py} * (rows - 1) * kOne / (height - 1) : 0;
    // The last pixel falls exactly on the last node. It is placed in the cell before it with a
    // fraction of 65536, so that the node at cell + 1 exists.
    const std::int64_t cx = std::min<std::int64_t>(gx / kOne, columns - 2);
    const std::int64_t cy = std::min<std::int64_t>(gy / kOne, rows - 2);
    const std::int64_t fx = gx - cx * kOne;
    const std::int64_t fy = gy - cy * kOne;
    const auto at = [&](std::int64_t i, std::int64_t j) -> std::int64_t {
        return field[static_cast<std::size_t>(i + j * columns)];
    };
    const std::int64_t top = round_fixed(at(cx, cy) * (kOne - fx) + at(cx + 1, cy) * fx);
    const std::int64_t bottom = round_fixed(at(cx, cy + 1) * (kOne - fx) + at(cx + 1, cy + 1) * fx);
    return saturate(round_fixed(top * (kOne - fy) + bottom * fy));
}

// A pixel's place on one grid axis: between node `cell` and node `cell` + 1, with a fraction from
// 0 to 65536, both included.
struct GridSpan {
    std::int32_t cell = 0;
    std::int64_t fraction = 0;
};

// Works out the grid position of every pixel along one axis, so the render loops need no division
// for it. First and last pixel land on the first and last node whatever the size. With 9 pixels
// and 2 nodes, pixel 4 gets cell 0 and fraction 32768, and pixel 8 gets cell 0 and fraction 65536.
// A single pixel stays on node 0, which also avoids dividing by zero.
[[nodiscard]] std::vector<GridSpan> grid_spans(int size, std::int32_t nodes) {
    std::vector<GridSpan> spans(static_cast<std::size_t>(size));
    if (size == 1) {
        return spans;
    }
    for (int i = 0; i < size; ++i) {
        const std::int64_t g = std::int64_t{i} * (nodes - 1) * kOne / (size - 1);
        const auto cell = static_cast<std::int32_t>(std::min<std::int64_t>(g / kOne, nodes - 2));
        spans[static_cast<std::size_t>(i)] = {cell, g - std::int64_t{cell} * kOne};
    }
    return spans;
}

// What the threads of one render share. It owns nothing: the mesh, the spans and both pixel
// buffers must outlive every thread that uses it. No lock is needed, as each thread writes only
// its own target rows.
struct RenderContext {
    const std::vector<std::int32_t>& dx;
    const std::vector<std::int32_t>& dy;
    std::int32_t columns;
    const std::vector<GridSpan>& column_spans;
    const std::vector<GridSpan>& row_spans;
    int width;
    int height;
    int channels;
    // The mesh's size less one, but at least 1, because render_rows divides by it.
    std::int64_t mesh_x_extent;
    std::int64_t mesh_y_extent;
    const std::uint8_t* source;
    std::size_t source_stride;
    std::uint8_t* target;
    std::size_t target_stride;
};

// The horizontal half of the interpolation: spreads the offsets of one node row over the picture's
// width. Doing this once per node row leaves only the vertical blend for each pixel.
void interpolate_node_row(const RenderContext& c, std::int32_t row, std::vector<std::int64_t>& row_dx,
                          std::vector<std::int64_t>& row_dy) {
    const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(c.columns);
    for (int x = 0; x < c.width; ++x) {
        const GridSpan span = c.column_spans[static_cast<std::size_t>(x)];
        const std::size_t k = base + static_cast<std::size_t>(span.cell);
        row_dx[static_cast<std::size_t>(x)] =
            round_fixed(std::int64_t{c.dx[k]} * (kOne - span.fraction) + std::int64_t{c.dx[k + 1]} * span.fraction);
        row_dy[static_cast<std::size_t>(x)] =
            round_fixed(std::int64_t{c.dy[k]} * (kOne - span.fraction) + std::int64_t{c.dy[k + 1]} * span.fraction);
    }
}

[[nodiscard]] std::uint8_t clamp_byte(std::int64_t v) noexcept {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Renders the rows from `first` up to but not including `end`. The caches belong to the call and
// are filled from the mesh alone, so the pixels do not depend on how the rows are divided among
// calls.
void render_rows(const RenderContext& c, int first, int end) {
    const auto w = static_cast<std::size_t>(c.width);
    std::vector<std::int64_t> upper_dx(w);
    std::vector<std::int64_t> upper_dy(w);
    std::vector<std::int64_t> lower_dx(w);
    std::vector<std::int64_t> lower_dy(w);
    // Must start below -1: with -1, cell 0 would look like the next cell and the swap would bring
    // in rows that were never filled.
    std::int32_t cached = -2;  // node row held by the upper caches
    const std::int64_t max_x = std::int64_t{c.width - 1} * 256;
    const std::int64_t max_y = std::int64_t{c.height - 1} * 256;
    const auto channels = static_cast<std::size_t>(c.channels);
    for (int y = first; y < end; ++y) {
        const GridSpan row_span = c.row_spans[static_cast<std::size_t>(y)];
        if (cached != row_span.cell) {
            // On a step to the next cell, the old lower node row is the new upper one and need not
            // be computed again. If the picture has fewer rows than the mesh has nodes, cells can
            // be skipped and both rows are computed.
            if (cached == row_span.cell - 1) {
                std::swap(upper_dx, lower_dx);
                std::swap(upper_dy, lower_dy);
            } else {
                interpolate_node_row(c, row_span.cell, upper_dx, upper_dy);
            }
            interpolate_node_row(c, row_span.cell + 1, lower_dx, lower_dy);
            cached = row_span.cell;
        }
        const std::int64_t fy = row_span.fraction;
        std::uint8_t* out = c.target + static_cast<std::size_t>(y) * c.target_stride;
        for (int x = 0; x < c.width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            std::int64_t ox = saturate(round_fixed(upper_dx[i] * (kOne - fy) + lower_dx[i] * fy));
            std::int64_t oy = saturate(round_fixed(upper_dy[i] * (kOne - fy) + lower_dy[i] * fy));
            // Offsets are in pixels of the mesh's size and are scaled when the picture differs.
            // With a mesh 101 wide and a picture 201 wide, 256 becomes 256 * 200 / 100 = 512, so
            // one pixel turns into two.
            if (c.width - 1 != c.mesh_x_extent) {
                ox = divide_rounded(ox * (c.width - 1), c.mesh_x_extent);
            }
            if (c.height - 1 != c.mesh_y_extent) {
                oy = divide_rounded(oy * (c.height - 1), c.mesh_y_extent);
            }
            // Positions beyond the picture are pulled to its edge, so the border pixels repeat
            // there. As the result is not negative, the division by 256 below rounds down and the
            // fractions stay within 0 to 255.
            const std::int64_t sx = std::clamp(std::int64_t{x} * 256 + ox, std::int64_t{0}, max_x);
            const std::int64_t sy = std::clamp(std::int64_t{y} * 256 + oy, std::int64_t{0}, max_y);
            const std::int64_t x0 = sx / 256;
            const std::int64_t y0 = sy / 256;
            const std::int64_t fx = sx - 256 * x0;
            const std::int64_t fyp = sy - 256 * y0;
            std::uint8_t* pixel = out + i * channels;
            const auto source_at = [&](std::int64_t px, std::int64_t py) {
                return c.source + static_cast<std::size_t>(py) * c.source_stride + static_cast<std::size_t>(px) * channels;
            };
            const std::uint8_t* p00 = source_at(x0, y0);
            // On a whole source pixel the bytes are copied without blending. A fully transparent
            // pixel is written as zeros, which matches the blended path, where zero alpha also
            // gives zero colour.
            if (fx == 0 && fyp == 0) {
                if (channels == 4 && p00[3] == 0) {
                    std::fill_n(pixel, 4, std::uint8_t{0});
                } else {
                    std::copy_n(p00, channels, pixel);
                }
                continue;
            }
            // In the last column or row the neighbour would lie outside the picture. Its weight is
            // zero there, but its bytes are still read, so it has to point at a real pixel.
            const std::int64_t x1 = std::min<std::int64_t>(x0 + 1, c.width - 1);
            const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, c.height - 1);
            const std::uint8_t* p10 = source_at(x1, y0);
            const std::uint8_t* p01 = source_at(x0, y1);
            const std::uint8_t* p11 = source_at(x1, y1);
            // The four weights add up to 65536, which is why round_fixed turns a weighted sum back
            // into a byte. Fractions of 64 and 128 give 24576, 8192, 24576 and 8192.
            const std::int64_t w00 = (256 - fyp) * (256 - fx);
            const std::int64_t w10 = (256 - fyp) * fx;
            const std::int64_t w01 = (256 - fx) * fyp;
            const std::int64_t w11 = fx * fyp;
            const auto straight = [&](std::size_t ch) {
                return clamp_byte(round_fixed(w00 * p00[ch] + w10 * p10[ch] + w01 * p01[ch] + w11 * p11[ch]));
            };
            if (channels == 3) {
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    pixel[ch] = straight(ch);
                }
                continue;
            }
            // Kept unrounded, since it is also the divisor for the colours below.
            const std::int64_t a = w00 * p00[3] + w10 * p10[3] + w01 * p01[3] + w11 * p11[3];
            pixel[3] = clamp_byte(round_fixed(a));
            // With equal alphas the alpha cancels out of the weighted mean, and the plain blend
            // gives the same bytes without a division per channel.
            if (p00[3] != 0 && p00[3] == p10[3] && p00[3] == p01[3] && p00[3] == p11[3]) {
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    pixel[ch] = straight(ch);
                }
                continue;
            }
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // All the alpha that carries weight is zero, so there is no colour to recover and
                // nothing to divide by.
                if (a <= 0) {
                    pixel[ch] = 0;
                    continue;
                }
                // Colours are weighted by alpha so that transparent neighbours do not tint the
                // result. Halfway between an opaque 200 and a transparent 0, the colour stays 200
                // and the alpha becomes 128; a plain blend would darken the colour to 100.
                const std::int64_t sum = w00 * p00[3] * p00[ch] + w10 * p10[3] * p10[ch] + w01 * p01[3] * p01[ch] +
                                         w11 * p11[3] * p11[ch];
                pixel[ch] = clamp_byte((sum + (a >> 1)) / a);
            }
        }
    }
}

// The thread count is brought into the range 1 to 16 before band_thread_workers gets it.
[[nodiscard]] int render_workers() noexcept {
    return band_thread_workers(std::min(std::max(hardware_worker_threads(), 1), 16));
}

}  // namespace

// Rows per band, after which the threads are joined and progress is reported. A parallel render
// has at most 16 bands, and a full band offers at least four rows per worker. With 1600 rows and 8
// workers the result is max(32, 100) = 100 rows.
int liquify_render_band_rows(int width, int height, int workers) noexcept {
    if (workers >= 2 && std::int64_t{width} * height >= kParallelPixels) {
        return std::max(4 * workers, (height + 15) / 16);
    }
    return kSerialBandRows;
}

// Starts with zero offsets and nothing frozen. Throws std::invalid_argument unless both sides are
// at least 1.
LiquifyMesh::LiquifyMesh(std::int32_t width, std::int32_t height, std::int32_t max_nodes) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("Liquify mesh dimensions must be positive");
    }
    // A limit below 3 means two nodes per axis, the fewest that can be interpolated between, and
    // 513 is the most.
    std::int32_t side = max_nodes >= 3 ? max_nodes : 2;
    side = std::min(side, 513);
    width_ = width;
    height_ = height;
    // About one node per 8 pixels, up to the limit: 1000 pixels need ((1000 + 7) >> 3) + 1 = 126
    // nodes, and a single pixel still gets 2. The sum is unsigned so that widths near the 32-bit
    // maximum do not overflow.
    columns_ = std::min<std::int64_t>(side, ((static_cast<std::uint32_t>(width) + 7U) >> 3U) + 1U);
    rows_ = std::min<std::int64_t>(side, ((static_cast<std::uint32_t>(height) + 7U) >> 3U) + 1U);
    const auto count = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    dx_.assign(count, 0);
    dy_.assign(count, 0);
    frozen_.assign(count, 0);
}

bool LiquifyMesh::has_frozen_nodes() const noexcept {
    return std::any_of(frozen_.begin(), frozen_.end(), [](std::uint8_t v) { return v != 0; });
}

// Looks at the offsets only; a frozen mask alone does not move any pixel.
bool LiquifyMesh::is_identity() const noexcept {
    const auto zero = [](std::int32_t v) { return v == 0; };
    return std::all_of(dx_.begin(), dx_.end(), zero) && std::all_of(dy_.begin(), dy_.end(), zero);
}

// Breaks the segment into evenly spaced dabs and gives each an equal share of the movement. `size`
// is the brush's diameter in pixels, while pressure and density are percentages. The first dab
// lies one step past the start and the last at the end, so joined segments do not dab their common
// point twice. A segment of zero length still makes one dab, which moves nothing for warp but
// works for the other tools.
void LiquifyMesh::apply_stroke(LiquifyTool tool, double from_x, double from_y, double to_x, double to_y, double size,
                               double pressure, double density) {
    if (columns_ < 2 || rows_ < 2) {
        return;
    }
    if (!std::isfinite(from_x) || !std::isfinite(from_y) || !std::isfinite(to_x) || !std::isfinite(to_y) ||
        !std::isfinite(size)) {
        return;
    }
    const double radius = std::max(size * 0.5, 0.5);
    // The negated comparison also catches NaN, so NaN and anything below 1 count as 1 percent.
    const double p = !(pressure >= 1.0) ? 0.01 : std::min(pressure, 100.0) / 100.0;
    const double q = !(density >= 1.0) ? 0.01 : std::min(density, 100.0) / 100.0;
    const double len = std::hypot(to_x - from_x, to_y - from_y);
    // A fifth of the radius, but at least one pixel. For a size of 100 the spacing is 10, so a
    // segment of 95 pixels gets 10 dabs that move 9.5 pixels each.
    const double spacing = std::max(0.2 * radius, 1.0);
    // A segment far longer than any image is capped rather than dabbed for ever.
    const double wanted = std::min(std::ceil(len / spacing), 1.0e6);
    const int n = std::max(1, static_cast<int>(wanted));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i + 1) / n;
        const double u = static_cast<double>(i) / n;
        apply_dab(tool, from_x + (to_x - from_x) * t, from_y + (to_y - from_y) * t, (to_x - from_x) * (t - u),
                  (to_y - from_y) * (t - u), radius, p, q);
    }
}

// Applies a single dab to the nodes inside its circle. Pressure and density are fractions up to 1
// here, no longer percentages. Positions and movement are in pixels of the mesh's size.
void LiquifyMesh::apply_dab(LiquifyTool tool, double x, double y, double move_x, double move_y, double radius,
                            double pressure, double density) {
    const int value = static_cast<int>(tool);
    if (value < 0 || value > 8 || !(radius > 0.0) || !std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    // Smooth averages neighbouring nodes, and these have to show their offsets from before the
    // dab; otherwise the result would depend on the order in which nodes are visited.
    const std::vector<std::int32_t> old_dx = dx_;
    const std::vector<std::int32_t> old_dy = dy_;
    // Only the nodes whose cell range meets the dab's box can lie inside it.
    const auto node_range = [&](double centre, std::int32_t size, std::int32_t nodes) {
        // On an axis of one pixel all nodes sit at position 0. The step would be zero, so all of
        // them are visited instead.
        if (size < 2) {
            return std::pair<std::int32_t, std::int32_t>{0, nodes - 1};
        }
        const double step = static_cast<double>(size - 1) / (nodes - 1);
        const double lo = std::floor((centre - radius) / step);
        const double hi = std::ceil((centre + radius) / step);
        // Clamped as doubles before the cast, because a dab far outside the picture could exceed
        // the 32-bit range. The edge node that remains is then dropped by the distance test.
        return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(std::clamp(lo, 0.0, nodes - 1.0)),
                                                     static_cast<std::int32_t>(std::clamp(hi, 0.0, nodes - 1.0))};
    };
    const auto [i0, i1] = node_range(x, width_, columns_);
    const auto [j0, j1] = node_range(y, height_, rows_);
    for (std::int32_t j = j0; j <= j1; ++j) {
        // Nodes are spread so that the first lies on pixel 0 and the last on the last pixel, the
        // same layout that grid_spans uses.
        const double ny = rows_ > 1 ? static_cast<double>(height_ - 1) * j / (rows_ - 1) : 0.0;
        for (std::int32_t i = i0; i <= i1; ++i) {
            const double nx = columns_ > 1 ? static_cast<double>(width_ - 1) * i / (columns_ - 1) : 0.0;
            const double ex = nx - x;
            const double ey = ny - y;
            const double d = std::hypot(ex, ey);
            if (d >= radius) {
                continue;
            }
            const double m = 1.0 - d / radius;
            // m runs from 1 at the centre to 0 at the rim. Density blends between m squared, a
            // narrow peak, and m, a straight slope: halfway out, density 1 gives 0.5 and density
            // 0.01 gives 0.2525.
            const double falloff = (m - m * m) * density + m * m;
            const auto k = static_cast<std::size_t>(node_index(i, j));
            const double frozen = frozen_[k] / 255.0;
            // These two tools change the mask and leave the offsets alone. `resistance` only
            // decides whether a node is skipped, as freeze does with a fully frozen one; it does
            // not scale the step. A strength of 0.5 is a step of 128, so two such freeze dabs fill
            // the mask to 255.
            if (tool == LiquifyTool::freeze || tool == LiquifyTool::thaw) {
                const double strength = falloff * pressure;
                const double resistance = tool == LiquifyTool::thaw ? 1.0 : 1.0 - frozen;
                if (!(resistance * strength > 0.0)) {
                    continue;
                }
                const std::int64_t step = rounded(strength * 255.0);
                const std::int64_t next = tool == LiquifyTool::freeze ? frozen_[k] + step : frozen_[k] - step;
                frozen_[k] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(next, 0, 255));
                continue;
            }
            // The mask scales the weight of all the tools below: a node at 255 is not moved at
            // all, and one at 0 takes the full weight.
            const double w = falloff * pressure * (1.0 - frozen);
            if (!(w > 0.0)) {
                continue;
            }
            const std::int64_t ox = old_dx[k];
            const std::int64_t oy = old_dy[k];
            switch (tool) {
                case LiquifyTool::warp:
                    // The sign is reversed because the offset points back to the source. A move of
                    // 10 pixels to the right at weight 0.5 adds -1280, so colours are read 5
                    // pixels further left.
                    dx_[k] = saturate(ox + rounded(w * -move_x * 256.0));
                    dy_[k] = saturate(oy + rounded(w * -move_y * 256.0));
                    break;
                case LiquifyTool::reconstruct: {
                    // Shrinks the offset towards zero and thereby brings the original picture
                    // back: at weight 0.25 an offset of 512 becomes 384.
                    const double f = std::max(1.0 - w, 0.0);
                    dx_[k] = saturate(rounded(static_cast<double>(ox) * f));
                    dy_[k] = saturate(rounded(static_cast<double>(oy) * f));
                    break;
                }
                case LiquifyTool::smooth: {
                    // The mean covers the node itself and its side neighbours that exist, so a
                    // corner node averages three values. The weight says how far the offset moves
                    // towards that mean.
                    double sum_x = static_cast<double>(ox);
                    double sum_y = static_cast<double>(oy);
                    int count = 1;
                    const auto add = [&](std::int32_t ni, std::int32_t nj) {
                        if (ni < 0 || nj < 0 || ni >= columns_ || nj >= rows_) {
                            return;
                        }
                        const auto n = static_cast<std::size_t>(node_index(ni, nj));
                        sum_x += old_dx[n];
                        sum_y += old_dy[n];
                        ++count;
                    };
                    add(i - 1, j);
                    add(i + 1, j);
                    add(i, j - 1);
                    add(i, j + 1);
                    const double mean_x = sum_x / count;
                    const double mean_y = sum_y / count;
                    dx_[k] = saturate(rounded((mean_x - static_cast<double>(ox)) * w + static_cast<double>(ox)));
                    dy_[k] = saturate(rounded((mean_y - static_cast<double>(oy)) * w + static_cast<double>(oy)));
                    break;
                }
                case LiquifyTool::twirl_clockwise:
                case LiquifyTool::twirl_counterclockwise: {
                    // At most 12 degrees per dab. The source point turns the opposite way to the
                    // picture, and the offset grows by the difference between the turned and the
                    // unturned distance from the centre.
                    const double theta = w * (tool == LiquifyTool::twirl_clockwise ? -kPi / 15.0 : kPi / 15.0);
                    const double c = std::cos(theta);
                    const double s = std::sin(theta);
                    dx_[k] = saturate(ox + rounded((ex * c - ey * s - ex) * 256.0));
                    dy_[k] = saturate(oy + rounded((ex * s + ey * c - ey) * 256.0));
                    break;
                }
                case LiquifyTool::pucker:
                case LiquifyTool::bloat: {
                    // A positive scale reads from further out and draws the picture in towards the
                    // centre; a negative one enlarges it. A node 50 pixels right of the centre at
                    // weight 0.5 changes by 50 * 0.12 * 0.5 * 256 = 768, which is 3 pixels.
                    const double scale = (tool == LiquifyTool::pucker ? 0.12 : -0.12) * w * 256.0;
                    dx_[k] = saturate(ox + rounded(ex * scale));
                    dy_[k] = saturate(oy + rounded(ey * scale));
                    break;
                }
                default:
                    break;
            }
        }
    }
}

// Shrinks all offsets by a percentage, less so where nodes are frozen, and leaves the mask as it
// is. An amount of 100 clears unfrozen nodes while fully frozen ones keep their offsets; at 50, an
// unfrozen 300 becomes 150. NaN and negative amounts count as 0 and change nothing.
void LiquifyMesh::reconstruct(double amount) {
    const double k = !(amount >= 0.0) ? 0.0 : std::min(amount, 100.0) / 100.0;
    for (std::size_t n = 0; n < dx_.size(); ++n) {
        const double factor = 1.0 - k * (1.0 - frozen_[n] / 255.0);
        dx_[n] = saturate(rounded(dx_[n] * factor));
        dy_[n] = saturate(rounded(dy_[n] * factor));
    }
}

// Clears the mask as well as the offsets; the grid keeps its size.
void LiquifyMesh::reset() {
    std::fill(dx_.begin(), dx_.end(), 0);
    std::fill(dy_.begin(), dy_.end(), 0);
    std::fill(frozen_.begin(), frozen_.end(), std::uint8_t{0});
}

// Returns the offset in pixels at the pixel nearest to the position. Positions outside the picture
// use its edge, and NaN counts as 0.
std::pair<double, double> LiquifyMesh::displacement_at(double x, double y) const {
    if (width_ < 1 || height_ < 1) {
        return {0.0, 0.0};
    }
    const auto clamp_round = [](double v, std::int32_t size) {
        if (std::isnan(v)) {
            return std::int32_t{0};
        }
        return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0, static_cast<double>(size - 1))));
    };
    const std::int32_t px = clamp_round(x, width_);
    const std::int32_t py = clamp_round(y, height_);
    return {bilinear_field(dx_, columns_, rows_, px, py, width_, height_) / 256.0,
            bilinear_field(dy_, columns_, rows_, px, py, width_, height_) / 256.0};
}

// Unlike displacement_at, this interpolates at the exact position instead of the nearest pixel.
// The result runs from 0 to 1 in steps of 1/255, the resolution of the mask; NaN gives 0.
double LiquifyMesh::freeze_strength_at(double x, double y) const {
    if (width_ < 1 || height_ < 1 || columns_ < 2 || rows_ < 2 || frozen_.empty() || std::isnan(x) ||
        std::isnan(y)) {
        return 0.0;
    }
    const double gx = width_ >= 2 ? (columns_ - 1) * std::clamp(x, 0.0, width_ - 1.0) / (width_ - 1) : 0.0;
    const double gy = height_ >= 2 ? (rows_ - 1) * std::clamp(y, 0.0, height_ - 1.0) / (height_ - 1) : 0.0;
    const std::int32_t cx = std::min(static_cast<std::int32_t>(gx), columns_ - 2);
    const std::int32_t cy = std::min(static_cast<std::int32_t>(gy), rows_ - 2);
    const double fx = gx - cx;
    const double fy = gy - cy;
    const auto at = [&](std::int32_t i, std::int32_t j) {
        return static_cast<double>(frozen_[static_cast<std::size_t>(node_index(i, j))]);
    };
    const double top = at(cx, cy) * (1.0 - fx) + at(cx + 1, cy) * fx;
    const double bottom = at(cx, cy + 1) * (1.0 - fx) + at(cx + 1, cy + 1) * fx;
    const long v = std::clamp(std::lround(bottom * fy + (1.0 - fy) * top), 0L, 255L);
    return static_cast<double>(v) / 255.0;
}

// The picture may differ in size from the mesh, in which case the warp is stretched to fit. Other
// formats and empty pictures throw std::invalid_argument. Progress is called before each band with
// the rows finished so far and once more with all of them; returning false at any of these calls,
// the last included, discards the output and yields nullopt.
std::optional<PixelBuffer> LiquifyMesh::render(const PixelBuffer& pixels, LiquifyRenderProgress progress) const {
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8 || (format.channel_count != 3 && format.channel_count != 4) ||
        width_ < 1 || height_ < 1) {
        throw std::invalid_argument("Liquify requires RGB or RGBA UInt8 pixels");
    }
    const int w = pixels.width();
    const int h = pixels.height();
    PixelBuffer output(w, h, format);
    const std::vector<GridSpan> column_spans = grid_spans(w, columns_);
    const std::vector<GridSpan> row_spans = grid_spans(h, rows_);
    const RenderContext context{dx_,
                                dy_,
                                columns_,
                                column_spans,
                                row_spans,
                                w,
                                h,
                                format.channel_count,
                                std::max<std::int64_t>(width_, 2) - 1,
                                std::max<std::int64_t>(height_, 2) - 1,
                                pixels.data().data(),
                                pixels.stride_bytes(),
                                output.data().data(),
                                output.stride_bytes()};
    const int workers = render_workers();
    const int band = liquify_render_band_rows(w, h, workers);
    // The band height alone does not tell the two cases apart: 1024 rows with 8 workers also give
    // 64. The size test is therefore repeated.
    const bool parallel = band != kSerialBandRows || (workers >= 2 && std::int64_t{w} * h >= kParallelPixels);
    for (int g = 0; g < h; g += band) {
        if (progress && !progress(g, h)) {
            return std::nullopt;
        }
        const int e = std::min(g + band, h);
        if (!parallel) {
            render_rows(context, g, e);
            continue;
        }
        // Rounded up so that no more than `workers` pieces cover the band. 100 rows for 8 workers
        // make seven pieces of 13 and a last one of 9.
        const int piece = (e - g + workers - 1) / workers;
        std::vector<std::future<void>> tasks;
        std::exception_ptr pending;
        try {
            // Starts at the second piece, because the calling thread renders the first one itself
            // once the others are under way.
            for (int start = g + piece; start < e; start += piece) {
                const int stop = std::min(start + piece, e);
                // `start` and `stop` are copied since they change or end with each turn of the
                // loop; `context` outlives the threads, so a reference is enough.
                tasks.push_back(start_band_thread([&context, start, stop] { render_rows(context, start, stop); }));
            }
            render_rows(context, g, std::min(g + piece, e));
        } catch (...) {
            // Kept for later instead of leaving at once: threads already started still read
            // `context` and write to `output`, which would vanish with this call.
            pending = std::current_exception();
        }
        collect_band_threads(tasks, pending, [] {});
    }
    if (progress && !progress(h, h)) {
        return std::nullopt;
    }
    return output;
}

}  // namespace velmor
