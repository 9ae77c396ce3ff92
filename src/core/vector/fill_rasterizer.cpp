/*
 * Turns a vector path into an 8-bit coverage mask, working in whole numbers of 1/256 pixel. Runs
 * of subpaths that share a shape group are flattened to straight edges relative to that group's
 * own pixel frame, and the edges are filed by start row. The scan then adds their signed heights
 * and areas to one reused row of cells, which is turned into bytes and reset after each row. Every
 * group is filled even-odd on its own, merged into the result by its operation in path order, and
 * the zero border is trimmed last. The flattening and bounds helpers limit coordinates in the same
 * way, so edges and frames agree.
 */
#include "core/vector/fill_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/model/pixel_format.h"

namespace velmor {
namespace raster_detail {
namespace {

// R(n, d) for d > 0: the quotient rounded to the nearest, halves away from zero.
std::int64_t round_div(std::int64_t n, std::int64_t d) noexcept {
    // Adding half the divisor to the magnitude before the truncating division rounds halves
    // outwards on both sides: -5 / 2 becomes (5 + 1) / 2 = 3, then -3.
    const std::int64_t magnitude = (n < 0 ? -n : n) + d / 2;
    // Most quotients of the scanner fit 32 bits, where division is cheaper.
    const std::int64_t q = (magnitude <= INT32_MAX && d <= INT32_MAX)
                               ? static_cast<std::int64_t>(static_cast<std::uint32_t>(magnitude) /
                                                           static_cast<std::uint32_t>(d))
                               : magnitude / d;
    return n < 0 ? -q : q;
}

// The divisor's sign is carried by the quotient.
std::int64_t round_div_signed(std::int64_t n, std::int64_t d) noexcept {
    // Pieces that run right to left have a negative dx. Negating both operands keeps the quotient
    // and meets round_div's need for d > 0.
    return d < 0 ? round_div(-n, -d) : round_div(n, d);
}

// R(a × b, d) for d > 0 where a × b may exceed 64 bits (differences of
// coordinates near the ends of the 32-bit range).
std::int64_t mul_round_div(std::int64_t a, std::int64_t b, std::int64_t d) noexcept {
    constexpr std::int64_t small = std::int64_t{1} << 31;
    // With both factors below 2^31 in size the product stays below 2^62, which leaves room for the
    // half divisor that round_div adds.
    if (a > -small && a < small && b > -small && b < small) {
        return round_div(a * b, d);
    }
    // Edge differences can take 33 bits, so the product needs the wider type. The result fits
    // again because the callers pass a between 0 and d, which keeps the quotient no larger than b.
    const __int128 n = static_cast<__int128>(a) * b;
    const __int128 q = ((n < 0 ? -n : n) + d / 2) / d;
    return static_cast<std::int64_t>(n < 0 ? -q : q);
}

// The shift rounds towards minus infinity, where a division would round towards zero. x = -1 must
// land in column -1, left of the buffer, and not in column 0.
std::int64_t floor_div256(std::int64_t v) noexcept { return v >> 8; }

FixedPoint fixed_point(double x, double y) noexcept { return {to_fixed(x), to_fixed(y)}; }

FixedPoint midpoint(FixedPoint a, FixedPoint b) noexcept {
    // The sum is formed in 64 bits because two 32-bit coordinates can overflow. An odd sum rounds
    // down, also below zero: -3 and 0 give -2.
    return {static_cast<std::int32_t>((std::int64_t{a.x} + b.x) >> 1),
            static_cast<std::int32_t>((std::int64_t{a.y} + b.y) >> 1)};
}

// A cubic stays inside the convex hull of its control points, so their bounding box is enough to
// reject it. The comparisons are strict: a piece that only touches the box counts as inside.
bool outside_box(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, const FixedCullBox& box) noexcept {
    const std::int64_t min_x = std::min({p0.x, p1.x, p2.x, p3.x});
    const std::int64_t max_x = std::max({p0.x, p1.x, p2.x, p3.x});
    const std::int64_t min_y = std::min({p0.y, p1.y, p2.y, p3.y});
    const std::int64_t max_y = std::max({p0.y, p1.y, p2.y, p3.y});
    return max_x < box.min_x || min_x > box.max_x || max_y < box.min_y || min_y > box.max_y;
}

// What the edges add to one pixel of the current row. `cover` is the signed height crossed in this
// column, 256 for a full row, and carries on to every pixel further right. `area` is twice the
// signed area between edge and right pixel border, so a full pixel is 256 * 512 = 131072.
struct Cell {
    std::int64_t cover = 0;
    std::int64_t area = 0;
};

// An edge oriented top to bottom, with the sign of its winding. Coordinates
// are those of an Edge, so 32 bits hold them. Left uninitialised until
// scan_edge fills it, since the scanner files millions of them.
struct ScanEdge {
    std::int32_t ux;
    std::int32_t uy;
    std::int32_t vx;
    std::int32_t vy;
    // Last row the edge reaches within the buffer; the scan drops the edge once that row is done.
    std::int32_t end_row;
    // The x at the last band boundary reached, which the next row starts from.
    std::int32_t boundary_y;
    std::int32_t boundary_x;
    bool downwards;
};

// Fills `s` and answers true when the edge can reach rows 0 .. height - 1.
bool scan_edge(const Edge& e, std::int64_t bottom, int height, ScanEdge& s) noexcept {
    // A horizontal edge crosses no height and so adds neither cover nor area.
    if (e.y0 == e.y1) {
        return false;
    }
    s.downwards = e.y0 < e.y1;
    if (s.downwards) {
        s.ux = e.x0, s.uy = e.y0, s.vx = e.x1, s.vy = e.y1;
    } else {
        s.ux = e.x1, s.uy = e.y1, s.vx = e.x0, s.vy = e.y0;
    }
    // Edges wholly above or below the buffer are refused, including one that ends exactly on its
    // top border. `s` is already partly written here, so callers may use it only after a true
    // answer.
    if (s.vy <= 0 || s.uy >= bottom) {
        return false;
    }
    // The bottom end is exclusive: an edge ending at y = 512 gives 511 >> 8 = 1 and does not stay
    // active for row 2, which it merely touches.
    s.end_row = static_cast<std::int32_t>(std::clamp<std::int64_t>(floor_div256(std::int64_t{s.vy} - 1), 0, height - 1));
    // The scan compares this with a y that is at least 0, so the value cannot match before a first
    // band has been stored.
    s.boundary_y = INT32_MIN;
    s.boundary_x = 0;
    return true;
}

std::size_t start_row(const ScanEdge& s, int height) noexcept {
    // An edge that starts above the buffer enters at row 0, and the scan cuts off the part above.
    // Call this only after scan_edge accepted the edge.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(floor_div256(s.uy), 0, height - 1));
}

// Accumulator for one pixel row. lo_ and hi_ enclose the touched columns, and cells outside them
// are zero between calls; emit relies on this and resets only that range. The cell vector is
// borrowed, must start out zeroed and must outlive this object.
class CellRow {
public:
    // lo_ = width with hi_ = -1 is the empty range; the first touch sets both ends.
    CellRow(std::vector<Cell>& cells, int width) : cells_(cells), width_(width), lo_(width) {}

    void add_part(std::int64_t column, std::int64_t dy, std::int64_t x_in, std::int64_t x_out) noexcept {
        // An edge affects only its own pixel and those to its right, so parts beyond the right
        // border can be dropped without changing the row.
        if (dy == 0 || column >= width_) {
            return;
        }
        if (column < 0) {
            add_left(dy);
            return;
        }
        Cell& cell = cells_[static_cast<std::size_t>(column)];
        cell.cover += dy;
        // The bracket is twice the mean distance from the part to the right pixel border. A
        // vertical edge at x = 64 through a full row gives 256 * (512 - 128) = 98304, three
        // quarters of 131072, and ends up as byte 191.
        cell.area += dy * (2 * (256 * column + 256) - x_in - x_out);
        touch(static_cast<int>(column));
    }

    // Parts left of the buffer cover their row fully from the left edge.
    void add_left(std::int64_t dy) noexcept {
        if (dy == 0) {
            return;
        }
        cells_[0].cover += dy;
        // 512 is the bracket of add_part for an edge lying exactly on the left border of column 0.
        cells_[0].area += dy * 512;
        touch(0);
    }

    // One piece (xs, ys) -> (xe, ye) within a row band, split at column edges.
    void accumulate(std::int64_t xs, std::int64_t ys, std::int64_t xe, std::int64_t ye) noexcept {
        if (ys == ye) {
            return;
        }
        const std::int64_t cs = floor_div256(xs);
        const std::int64_t ce = floor_div256(xe);
        if (cs == ce) {
            add_part(cs, ye - ys, xs, xe);
            return;
        }
        const std::int64_t dx = xe - xs;
        const std::int64_t dyt = ye - ys;
        // Every crossing is measured from the start of the piece, so rounding does not build up.
        // Each y_out is the next y_in and the final part uses ye itself, so the heights sum
        // exactly to ye - ys. From (100, 0) to (600, 256) the crossings are at y = 80 and 211,
        // giving parts of 80, 131 and 45, together 256.
        auto y_at = [&](std::int64_t x) noexcept { return ys + round_div_signed((x - xs) * dyt, dx); };
        std::int64_t x_in = xs;
        std::int64_t y_in = ys;
        if (xe > xs) {
            std::int64_t j = cs;
            if (j < 0) {
                // The stretch left of the buffer is handled as one part, up to where the piece
                // crosses x = 0 or, if it stays outside, to its end. Its height must be kept
                // because it covers the pixels to its right.
                const std::int64_t y_out = ce < 0 ? ye : y_at(0);
                add_left(y_out - y_in);
                if (ce < 0) {
                    return;
                }
                x_in = 0;
                y_in = y_out;
                j = 0;
            }
            // Columns past the right border are not visited. If the piece starts there, the loop
            // does not run at all.
            const std::int64_t last = std::min<std::int64_t>(ce, width_ - 1);
            for (; j <= last; ++j) {
                const std::int64_t x_out = j == ce ? xe : 256 * (j + 1);
                const std::int64_t y_out = j == ce ? ye : y_at(x_out);
                add_part(j, y_out - y_in, x_in, x_out);
                x_in = x_out;
                y_in = y_out;
            }
            return;
        }
        std::int64_t j = cs;
        if (j >= width_) {
            if (ce >= width_) {
                return;
            }
            // The piece enters from the right, so the walk begins where it crosses the right
            // border. The height above that crossing is skipped, as it has no visible pixel to its
            // right.
            x_in = 256 * std::int64_t{width_};
            y_in = y_at(x_in);
            j = width_ - 1;
        }
        for (; j >= 0 && j >= ce; --j) {
            // Going left, a column is left through its left border. A start exactly on a column
            // border gives a first part of zero height, which add_part ignores.
            const std::int64_t x_out = j == ce ? xe : 256 * j;
            const std::int64_t y_out = j == ce ? ye : y_at(x_out);
            add_part(j, y_out - y_in, x_in, x_out);
            x_in = x_out;
            y_in = y_out;
        }
        if (ce < 0) {
            // y_in is now the crossing of x = 0, or of the right border for a buffer without
            // columns, so this adds just the remainder outside on the left.
            add_left(ye - y_in);
        }
    }

    // Writes the row and resets the touched cells.
    void emit(std::uint8_t* out, bool nonzero) noexcept {
        // No edge touched the row, so nothing is covered and all cells are already zero.
        if (hi_ < lo_) {
            std::memset(out, 0, static_cast<std::size_t>(width_));
            return;
        }
        std::memset(out, 0, static_cast<std::size_t>(lo_));
        std::int64_t sum = 0;
        for (int j = lo_; j <= hi_; ++j) {
            Cell& cell = cells_[static_cast<std::size_t>(j)];
            // Cover from the columns further left fills this whole pixel, while its own edges fill
            // only `area`. That is why the cell's cover joins the sum after the byte has been
            // written.
            out[j] = coverage_byte(512 * sum + cell.area, nonzero);
            sum += cell.cover;
            cell = Cell{};
        }
        // No edge lies further right, so the remaining pixels share one value. It can be non-zero
        // when the closing side of a shape is beyond the right border and was dropped.
        if (hi_ + 1 < width_) {
            std::memset(out + hi_ + 1, coverage_byte(512 * sum, nonzero),
                        static_cast<std::size_t>(width_ - hi_ - 1));
        }
        lo_ = width_;
        hi_ = -1;
    }

    static std::uint8_t coverage_byte(std::int64_t area, bool nonzero) noexcept {
        // Scales the doubled area so that 256 means one full layer. The sign goes away here, so
        // the direction of a contour does not matter by itself, only relative to the others.
        const std::int64_t t = ((area < 0 ? -area : area) + 256) / 512;
        std::int64_t u;
        if (nonzero) {
            u = std::min<std::int64_t>(t, 256);
        } else {
            // Even-odd folds the value into a triangle wave of period 512: two full layers (512)
            // give 0, and one and a half (384) give 128, which becomes byte 128.
            const std::int64_t s = t % 512;
            u = s <= 256 ? s : 512 - s;
        }
        return static_cast<std::uint8_t>((255 * u + 128) / 256);
    }

private:
    void touch(int column) noexcept {
        lo_ = std::min(lo_, column);
        hi_ = std::max(hi_, column);
    }

    std::vector<Cell>& cells_;
    int width_;
    int lo_;
    int hi_ = -1;
};

// Product of two coverages on the 0 to 255 scale, rounded. 255 leaves the other operand unchanged,
// and 128 by 128 gives (16384 + 127) / 255 = 64.
int mul_coverage(int a, int b) noexcept { return (a * b + 127) / 255; }

std::uint8_t clamp_byte(int v) noexcept { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

double clamp_raster_coordinate(double v) noexcept {
    // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it is
    // replaced first. Infinities are handled by the clamp.
    if (std::isnan(v)) {
        return 0.0;
    }
    return std::clamp(v, -raster_coordinate_limit, raster_coordinate_limit);
}

std::int32_t to_fixed(double v) noexcept {
    // Round half away from zero; the limited value always fits, and v - t is exact.
    const double scaled = clamp_raster_coordinate(v) * 256.0;
    // The cast truncates towards zero and the fraction keeps the sign of the value: -2.5 gives t =
    // -2 and fraction -0.5, hence -3.
    auto t = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(t);
    if (fraction >= 0.5) {
        ++t;
    } else if (fraction <= -0.5) {
        --t;
    }
    return static_cast<std::int32_t>(t);
}

// Largest absolute second difference of the control points in x or y. It is 0 when they are evenly
// spaced on a line and grows with the bend. For x values 0, 0, 256, 256 both differences are 256
// in size, which flatten_depth answers with 4, so up to 16 chords.
std::int64_t cubic_flatness(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) noexcept {
    auto second = [](std::int64_t a, std::int64_t b, std::int64_t c) noexcept {
        const std::int64_t v = a - 2 * b + c;
        return v < 0 ? -v : v;
    };
    return std::max({second(p0.x, p1.x, p2.x), second(p0.y, p1.y, p2.y), second(p1.x, p2.x, p3.x),
                     second(p1.y, p2.y, p3.y)});
}

int flatten_depth(std::int64_t flatness) noexcept {
    // Each level of subdivision divides the flatness by 4.
    constexpr std::int64_t limits[] = {12, 48, 192, 768, 3072, 12288, 49152};
    int depth = 1;
    for (const std::int64_t limit : limits) {
        if (flatness < limit) {
            return depth;
        }
        ++depth;
    }
    // The cap keeps one cubic to at most 2^8 = 256 chords, however large it is.
    return 8;
}

// Halves the curve by repeated midpoints. The first half is done by recursion and the second by
// the loop, so edges come out in order from p0 to p3 and the recursion is no deeper than `depth`.
void flatten_cubic_recursive(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, int depth,
                             std::vector<Edge>& edges, const FixedCullBox* box) {
    while (depth > 0) {
        // A piece outside the box is still replaced by its chord and not dropped. Left of the
        // buffer it must pass its height on to the pixels at its right, and the net height in each
        // row depends only on the end points.
        if (box != nullptr && outside_box(p0, p1, p2, p3, *box)) {
            break;
        }
        const FixedPoint p01 = midpoint(p0, p1);
        const FixedPoint p12 = midpoint(p1, p2);
        const FixedPoint p23 = midpoint(p2, p3);
        const FixedPoint p012 = midpoint(p01, p12);
        const FixedPoint p123 = midpoint(p12, p23);
        const FixedPoint p0123 = midpoint(p012, p123);
        flatten_cubic_recursive(p0, p01, p012, p0123, depth - 1, edges, box);
        p0 = p0123;
        p1 = p123;
        p2 = p23;
        --depth;
    }
    // Short pieces can collapse to one grid point after rounding; they would add nothing.
    if (!(p0 == p3)) {
        edges.push_back({p0.x, p0.y, p3.x, p3.y});
    }
}

void flatten_cubic(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, std::vector<Edge>& edges,
                   const FixedCullBox* box) {
    const std::int64_t flatness = cubic_flatness(p0, p1, p2, p3);
    // Nearly straight curves become one chord without any subdivision.
    if (flatness <= 8) {
        if (!(p0 == p3)) {
            edges.push_back({p0.x, p0.y, p3.x, p3.y});
        }
        return;
    }
    flatten_cubic_recursive(p0, p1, p2, p3, flatten_depth(flatness), edges, box);
}

std::vector<DPoint> subpath_polyline(const PathSubpath& subpath, const FixedCullBox* box) {
    std::vector<DPoint> points;
    const std::size_t n = subpath.anchors.size();
    if (n == 0) {
        return points;
    }
    auto append = [&points](FixedPoint p) {
        const DPoint d{p.x / 256.0, p.y / 256.0};
        // Neighbouring points that round to the same grid point are merged, so the polyline has no
        // zero-length steps.
        if (points.empty() || !(points.back() == d)) {
            points.push_back(d);
        }
    };
    const PathAnchor& first = subpath.anchors.front();
    append(fixed_point(first.x, first.y));
    // An open subpath has no segment from its last anchor back to the first; the modulo below
    // matters only for closed ones.
    const std::size_t segments = subpath.closed ? n : n - 1;
    std::vector<Edge> pieces;
    for (std::size_t i = 0; i < segments; ++i) {
        const PathAnchor& a = subpath.anchors[i];
        const PathAnchor& b = subpath.anchors[(i + 1) % n];
        const FixedPoint p0 = fixed_point(a.x, a.y);
        const FixedPoint p1 = fixed_point(a.out_x, a.out_y);
        const FixedPoint p2 = fixed_point(b.in_x, b.in_y);
        const FixedPoint p3 = fixed_point(b.x, b.y);
        if (!(p1 == p0 && p2 == p3)) {
            pieces.clear();
            flatten_cubic(p0, p1, p2, p3, pieces, box);
            for (const Edge& e : pieces) {
                // Only the end is needed, since each piece starts where the previous one ended.
                append({e.x1, e.y1});
            }
        }
        // Adds the end of a straight segment. After a curve the point is normally there already
        // and append skips it.
        append(p3);
    }
    // Closure is implied, so the repeated start point is removed. One removal is enough because
    // neighbours already differ, and a subpath that shrank to one point keeps it.
    if (subpath.closed && points.size() > 1 && points.back() == points.front()) {
        points.pop_back();
    }
    return points;
}

// Edges are in 1/256 pixel relative to the buffer's top left corner. The contours should be closed
// as a whole: the height of an unmatched edge would fill its rows through to the right border.
void rasterize_edges(std::span<const Edge> edges, int width, int height, bool nonzero, PixelBuffer& out) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::int64_t bottom = 256 * std::int64_t{height};
    // Every edge that can reach the buffer is filed under its start row, laid
    // out row by row so that the scan reads them in order.
    std::vector<std::int32_t> row_starts(static_cast<std::size_t>(height) + 1, 0);
    ScanEdge s;
    for (const Edge& e : edges) {
        if (scan_edge(e, bottom, height, s)) {
            // Counts go one slot further on, so that the running sum below turns them into start
            // offsets: rows with 2, 0 and 3 edges give 0, 2, 2, 5.
            ++row_starts[start_row(s, height) + 1];
        }
    }
    for (int r = 0; r < height; ++r) {
        row_starts[static_cast<std::size_t>(r) + 1] += row_starts[static_cast<std::size_t>(r)];
    }
    // The storage is left uninitialised because the second pass fills each slot. Both passes must
    // therefore accept exactly the same edges.
    const auto by_row = std::make_unique_for_overwrite<ScanEdge[]>(static_cast<std::size_t>(row_starts.back()));
    {
        // Write positions advance in a copy, since the scan still needs row_starts unchanged to
        // find each row's slice.
        std::vector<std::int32_t> next(row_starts.begin(), row_starts.end() - 1);
        for (const Edge& e : edges) {
            if (scan_edge(e, bottom, height, s)) {
                by_row[static_cast<std::size_t>(next[start_row(s, height)]++)] = s;
            }
        }
    }

    std::vector<Cell> cells(static_cast<std::size_t>(width) + 1);
    CellRow row(cells, width);
    std::vector<ScanEdge> active;
    std::span<std::uint8_t> bytes = out.data();
    const std::size_t stride = out.stride_bytes();
    for (int r = 0; r < height; ++r) {
        active.insert(active.end(), by_row.get() + row_starts[static_cast<std::size_t>(r)],
                      by_row.get() + row_starts[static_cast<std::size_t>(r) + 1]);
        const std::int64_t band_top = 256 * std::int64_t{r};
        const std::int64_t band_bottom = band_top + 256;
        for (ScanEdge& e : active) {
            const std::int64_t ya = std::max<std::int64_t>(e.uy, band_top);
            const std::int64_t yb = std::min<std::int64_t>(e.vy, band_bottom);
            if (ya >= yb) {
                continue;
            }
            const std::int64_t span_y = std::int64_t{e.vy} - e.uy;
            const std::int64_t span_x = std::int64_t{e.vx} - e.ux;
            // An edge continuing from the previous row starts at the x stored there, which saves a
            // division and joins the pieces without a gap.
            const std::int64_t xa =
                ya == e.boundary_y ? e.boundary_x : e.ux + mul_round_div(ya - e.uy, span_x, span_y);
            // Measured from the top end and not stepped from row to row, so no error builds up,
            // and at yb = vy the result is exactly vx.
            const std::int64_t xb = e.ux + mul_round_div(yb - e.uy, span_x, span_y);
            // Both lie between the edge's end points, so they fit 32 bits.
            e.boundary_y = static_cast<std::int32_t>(yb);
            e.boundary_x = static_cast<std::int32_t>(xb);
            if (e.downwards) {
                row.accumulate(xa, ya, xb, yb);
            } else {
                // An upward edge is passed on reversed, which makes its heights negative and lets
                // it cancel the cover of a downward edge on its left.
                row.accumulate(xb, yb, xa, ya);
            }
        }
        // Needed for rows without edges too: it clears the output bytes, and it resets the cells
        // that the next row reuses.
        row.emit(bytes.data() + static_cast<std::size_t>(r) * stride, nonzero);
        std::erase_if(active, [r](const ScanEdge& e) { return e.end_row <= r; });
    }
}

CoverageBuffer full_coverage(const Rect& rect) {
    if (rect.empty()) {
        return {};
    }
    CoverageBuffer coverage{rect, PixelBuffer(rect.width, rect.height, PixelFormat::gray8())};
    coverage.pixels.clear(255);
    return coverage;
}

// Handles are included as well as anchors, because a curve stays within the hull of both. The
// range is half-open, and a range without anchors gives an empty rectangle.
Rect group_pixel_bounds(const VectorPath& path, std::size_t first, std::size_t end) {
    bool any = false;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    auto add = [&](double x, double y) {
        x = clamp_raster_coordinate(x);
        y = clamp_raster_coordinate(y);
        if (!any) {
            min_x = max_x = x;
            min_y = max_y = y;
            any = true;
            return;
        }
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    };
    end = std::min(end, path.subpaths.size());
    for (std::size_t s = first; s < end; ++s) {
        for (const PathAnchor& a : path.subpaths[s].anchors) {
            add(a.x, a.y);
            add(a.in_x, a.in_y);
            add(a.out_x, a.out_y);
        }
    }
    if (!any) {
        return {};
    }
    const int left = static_cast<int>(std::floor(min_x));
    const int top = static_cast<int>(std::floor(min_y));
    // The extra pixel keeps the size at least 1 for flat shapes. For x from 1.2 to 3.5 the left is
    // 1 and the width is 4 - 1 + 1 = 4.
    return {left, top, static_cast<int>(std::ceil(max_x)) - left + 1, static_cast<int>(std::ceil(max_y)) - top + 1};
}

void trim_coverage(CoverageBuffer& coverage) {
    if (coverage.bounds.empty()) {
        return;
    }
    const int width = coverage.pixels.width();
    const int height = coverage.pixels.height();
    int min_x = width, max_x = -1, min_y = height, max_y = -1;
    const std::span<const std::uint8_t> bytes = std::as_const(coverage.pixels).data();
    for (int y = 0; y < height; ++y) {
        // The width serves as the row stride, so the buffer must be tightly packed with one byte
        // per pixel and match `bounds` in size.
        const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int first = 0;
        while (first < width && row[first] == 0) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        // Needs no range check: the row has a non-zero byte at `first`, where the search stops at
        // the latest.
        while (row[last] == 0) {
            --last;
        }
        min_x = std::min(min_x, first);
        max_x = std::max(max_x, last);
        min_y = std::min(min_y, y);
        max_y = y;
    }
    if (max_y < 0) {
        coverage = CoverageBuffer{};
        return;
    }
    if (min_x == 0 && min_y == 0 && max_x == width - 1 && max_y == height - 1) {
        return;
    }
    const int w = max_x - min_x + 1;
    const int h = max_y - min_y + 1;
    PixelBuffer trimmed(w, h, PixelFormat::gray8());
    std::span<std::uint8_t> dst = trimmed.data();
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                    bytes.data() + static_cast<std::size_t>(y + min_y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(min_x),
                    static_cast<std::size_t>(w));
    }
    // The offset moves with the cut, so the remaining pixels keep their place on the canvas. The
    // old buffer is replaced only after the copy, since `bytes` still points into it.
    coverage.bounds = {coverage.bounds.x + min_x, coverage.bounds.y + min_y, w, h};
    coverage.pixels = std::move(trimmed);
}

}  // namespace raster_detail

namespace {

using namespace raster_detail;

// A half-open range of subpaths, filled together and combined with the groups before it in one
// operation.
struct Group {
    std::size_t first = 0;
    std::size_t end = 0;
    PathCombineOp operation = PathCombineOp::unite;
};

// Whole-number axis-aligned rectangles need no edge work.
std::optional<Rect> whole_pixel_rectangle(const VectorPath& path) {
    if (path.subpaths.size() != 1) {
        return std::nullopt;
    }
    const PathSubpath& s = path.subpaths.front();
    // A leading subtract covers everything outside its shape, so it cannot be answered with the
    // rectangle itself.
    if (!s.closed || s.operation == PathCombineOp::subtract || s.anchors.size() != 4) {
        return std::nullopt;
    }
    auto whole = [](double v) { return std::isfinite(v) && std::floor(v) == v && std::fabs(v) <= 100'000'000.0; };
    for (const PathAnchor& a : s.anchors) {
        if (a.in_x != a.x || a.in_y != a.y || a.out_x != a.x || a.out_y != a.y || !whole(a.x) || !whole(a.y)) {
            return std::nullopt;
        }
    }
    const PathAnchor& a0 = s.anchors[0];
    const PathAnchor& a1 = s.anchors[1];
    const PathAnchor& a2 = s.anchors[2];
    const PathAnchor& a3 = s.anchors[3];
    // The first side may be horizontal or vertical, which accepts both directions of travel and
    // any starting corner.
    const bool horizontal_first = a0.y == a1.y && a1.x == a2.x && a2.y == a3.y && a3.x == a0.x;
    const bool vertical_first = a0.x == a1.x && a1.y == a2.y && a2.x == a3.x && a3.y == a0.y;
    if (!horizontal_first && !vertical_first) {
        return std::nullopt;
    }
    // Limited like every coordinate that reaches the grid, so the result is the general one.
    const double x0 = clamp_raster_coordinate(std::min({a0.x, a1.x, a2.x, a3.x}));
    const double x1 = clamp_raster_coordinate(std::max({a0.x, a1.x, a2.x, a3.x}));
    const double y0 = clamp_raster_coordinate(std::min({a0.y, a1.y, a2.y, a3.y}));
    const double y1 = clamp_raster_coordinate(std::max({a0.y, a1.y, a2.y, a3.y}));
    // Rectangles without extent, also those flattened by the coordinate limit, are left to the
    // general path.
    if (!(x1 > x0) || !(y1 > y0)) {
        return std::nullopt;
    }
    return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

void append_group_edges(const VectorPath& path, const Group& group, const Rect& frame, bool cull,
                        std::vector<Edge>& edges) {
    const std::int64_t ox = 256 * std::int64_t{frame.x};
    const std::int64_t oy = 256 * std::int64_t{frame.y};
    // Limited coordinates minus a corner inside the limited range stay within 32 bits.
    auto fp = [&](double x, double y) {
        return FixedPoint{static_cast<std::int32_t>(to_fixed(x) - ox), static_cast<std::int32_t>(to_fixed(y) - oy)};
    };
    // Edges are relative to the frame's corner, so the box starts at the origin.
    const FixedCullBox box{0, 0, 256 * std::int64_t{frame.width}, 256 * std::int64_t{frame.height}};
    const FixedCullBox* cull_box = cull ? &box : nullptr;
    for (std::size_t s = group.first; s < group.end; ++s) {
        const PathSubpath& subpath = path.subpaths[s];
        const std::size_t n = subpath.anchors.size();
        // A single anchor encloses nothing here, even when its subpath is closed.
        if (n < 2) {
            continue;
        }
        const std::size_t segments = subpath.closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const PathAnchor& a = subpath.anchors[i];
            const PathAnchor& b = subpath.anchors[(i + 1) % n];
            const FixedPoint p0 = fp(a.x, a.y);
            const FixedPoint p1 = fp(a.out_x, a.out_y);
            const FixedPoint p2 = fp(b.in_x, b.in_y);
            const FixedPoint p3 = fp(b.x, b.y);
            if (p1 == p0 && p2 == p3) {
                // Horizontal sides are left out early, as the scan would refuse them anyway.
                if (p0.y != p3.y) {
                    edges.push_back({p0.x, p0.y, p3.x, p3.y});
                }
                continue;
            }
            const std::int64_t flatness = cubic_flatness(p0, p1, p2, p3);
            if (flatness > 8) {
                flatten_cubic_recursive(p0, p1, p2, p3, flatten_depth(flatness), edges, cull_box);
            } else if (!(p0 == p3)) {
                edges.push_back({p0.x, p0.y, p3.x, p3.y});
            }
        }
        // Filling needs closed contours, so an open subpath gets a straight edge from its last
        // anchor to its first.
        if (!subpath.closed) {
            const PathAnchor& last = subpath.anchors.back();
            const PathAnchor& first = subpath.anchors.front();
            const FixedPoint p0 = fp(last.x, last.y);
            const FixedPoint p3 = fp(first.x, first.y);
            if (p0.y != p3.y) {
                edges.push_back({p0.x, p0.y, p3.x, p3.y});
            }
        }
    }
}

}  // namespace

CoverageBuffer rasterize_vector_path(const VectorPath& path, const VectorRasterOptions& options) {
    const Rect& clip = options.clip_rect;
    if (clip.empty()) {
        return {};
    }
    // A path without content does not restrict anything: the whole clip rectangle is covered.
    if (path.empty()) {
        return full_coverage(clip);
    }
    // no_culling also turns off this shortcut, so that even plain rectangles go through the edge
    // scan.
    if (!options.no_culling) {
        if (const std::optional<Rect> rect = whole_pixel_rectangle(path)) {
            return full_coverage(intersect_rect(*rect, clip));
        }
    }

    std::vector<Group> groups;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        // Only consecutive subpaths are joined. A shape group that returns after another one
        // starts a new entry, and the operation is that of the entry's first subpath.
        if (groups.empty() || path.subpaths[s].shape_group != path.subpaths[groups.back().first].shape_group) {
            groups.push_back({s, s + 1, path.subpaths[s].operation});
        } else {
            groups.back().end = s + 1;
        }
    }
    std::vector<Rect> group_rects;
    group_rects.reserve(groups.size());
    Rect bounds{};
    for (const Group& g : groups) {
        Rect r = intersect_rect(group_pixel_bounds(path, g.first, g.end), clip);
        if (r.empty()) {
            r = Rect{};
        }
        group_rects.push_back(r);
        bounds = unite_rect(bounds, r);
    }
    // A leading subtract starts from full coverage, so the result reaches beyond the shapes to the
    // whole clip rectangle.
    if (groups.front().operation == PathCombineOp::subtract) {
        bounds = clip;
    }
    if (bounds.empty()) {
        return {};
    }
    CoverageBuffer result{bounds, PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8())};
    std::span<std::uint8_t> out = result.pixels.data();
    const std::size_t out_stride = static_cast<std::size_t>(bounds.width);

    std::vector<Edge> edges;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& group = groups[gi];
        const Rect& frame = group_rects[gi];
        PixelBuffer g;
        if (!frame.empty()) {
            edges.clear();
            append_group_edges(path, group, frame, !options.no_culling, edges);
            g = PixelBuffer(frame.width, frame.height, PixelFormat::gray8());
            // The false selects even-odd, so overlapping subpaths of one group cut holes in each
            // other.
            rasterize_edges(edges, frame.width, frame.height, false, g);
        }
        const std::span<const std::uint8_t> gbytes = std::as_const(g).data();
        auto g_at = [&](int cx, int cy) -> int {
            if (!frame.contains(cx, cy)) {
                return 0;
            }
            return gbytes[static_cast<std::size_t>(cy - frame.y) * static_cast<std::size_t>(frame.width) +
                          static_cast<std::size_t>(cx - frame.x)];
        };
        const bool first = gi == 0;
        // The first group sets every pixel, and intersect must clear those outside its frame. For
        // the other operations a coverage of 0 leaves the pixel as it is, so visiting the frame is
        // enough.
        const bool whole_result = first || group.operation == PathCombineOp::intersect;
        const Rect visit = whole_result ? bounds : intersect_rect(bounds, frame);
        if (visit.empty()) {
            continue;
        }
        // Rows and columns are counted from the rectangle's corner, so a clip
        // rectangle reaching the end of the int range cannot overflow.
        for (int iy = 0; iy < visit.height; ++iy) {
            const int cy = visit.y + iy;
            std::uint8_t* row = out.data() + static_cast<std::size_t>(cy - bounds.y) * out_stride;
            for (int ix = 0; ix < visit.width; ++ix) {
                const int cx = visit.x + ix;
                std::uint8_t& l = row[cx - bounds.x];
                const int gv = g_at(cx, cy);
                if (first) {
                    l = static_cast<std::uint8_t>(group.operation == PathCombineOp::subtract ? 255 - gv : gv);
                    continue;
                }
                // The product stands for the shared part of both coverages. With l and gv at 128,
                // m is 64: unite gives 192, subtract 64, exclude 128 and intersect 64.
                const int m = mul_coverage(l, gv);
                switch (group.operation) {
                case PathCombineOp::unite: l = clamp_byte(l + gv - m); break;
                case PathCombineOp::subtract: l = clamp_byte(l - m); break;
                case PathCombineOp::exclude: l = clamp_byte(l + gv - 2 * m); break;
                case PathCombineOp::intersect: l = clamp_byte(m); break;
                }
            }
        }
    }
    trim_coverage(result);
    return result;
}

std::vector<std::pair<double, double>> flatten_subpath_polyline(const PathSubpath& subpath) {
    // Without a cull box every curve is fully subdivided, wherever it lies.
    const std::vector<DPoint> points = raster_detail::subpath_polyline(subpath, nullptr);
    std::vector<std::pair<double, double>> out;
    out.reserve(points.size());
    for (const DPoint& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

bool subpaths_within_raster_range(std::span<const PathSubpath> subpaths) noexcept {
    // NaN fails this comparison and so counts as out of range. Handles are tested like anchors,
    // and an empty list passes.
    const auto inside = [](double v) { return std::abs(v) <= raster_detail::raster_coordinate_limit; };
    for (const PathSubpath& subpath : subpaths) {
        for (const PathAnchor& a : subpath.anchors) {
            if (!inside(a.x) || !inside(a.y) || !inside(a.in_x) || !inside(a.in_y) || !inside(a.out_x) ||
                !inside(a.out_y)) {
                return false;
            }
        }
    }
    return true;
}

bool vector_path_within_raster_range(const VectorPath& path) noexcept {
    return subpaths_within_raster_range(path.subpaths);
}

}  // namespace velmor
