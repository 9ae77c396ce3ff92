#pragma once

// The anti-aliased fill of a vector path as an 8-bit coverage plane, and the
// exact-integer machinery (curve flattener, scanline coverage accumulator)
// that the stroke rasteriser and the boundary tracer share.
//
// Coordinates are canvas pixels; pixel (px, py) covers [px, px + 1) ×
// [py, py + 1). Points are rounded onto a grid of 1/256 pixel and everything
// after that is integer arithmetic, so results are identical on every machine
// and do not depend on the order in which edges are visited. Coordinates are
// first limited to ±raster_coordinate_limit pixels (NaN counts as 0), so no
// input, however large or non-finite, leaves the integer range.
//
// Every function is pure: it reads its arguments, allocates its own buffers
// and touches no shared state; any number of threads may rasterise at once.
// Nothing here throws apart from allocation failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/vector_path.h"

namespace velmor {

// A canvas rectangle and an 8-bit gray plane of exactly its size; 255 is fully
// covered, pixels outside `bounds` are uncovered. An empty `bounds` covers
// nothing and then holds the default empty buffer.
struct CoverageBuffer {
    Rect bounds{};
    PixelBuffer pixels;
};

struct VectorRasterOptions {
    Rect clip_rect{};             // nothing outside it is produced
    bool snap_to_pixels = false;  // read by the stroke rasteriser only
    bool no_culling = false;      // no rectangle shortcut, no cull boxes, no caching
};

// The path's fill within `clip_rect`, trimmed to its covered pixels. Shape
// groups are filled even-odd and combined by their operations. A path without
// any anchor covers the whole clip rectangle.
[[nodiscard]] CoverageBuffer rasterize_vector_path(const VectorPath& path,
                                                   const VectorRasterOptions& options);

// Every anchor and control point is finite and within
// ±raster_detail::raster_coordinate_limit, so the rasteriser draws the
// geometry as it is instead of limiting it. Callers that make geometry from
// parameters or transforms test it before they render it.
[[nodiscard]] bool subpaths_within_raster_range(std::span<const PathSubpath> subpaths) noexcept;
[[nodiscard]] bool vector_path_within_raster_range(const VectorPath& path) noexcept;

// The subpath flattened into a polyline on the 1/256-pixel grid (no cull box).
[[nodiscard]] std::vector<std::pair<double, double>> flatten_subpath_polyline(const PathSubpath& subpath);

namespace raster_detail {

// Largest coordinate magnitude, in pixels, that reaches the fixed-point grid:
// half the reach of 32 bits at 1/256 pixel, so that a coordinate measured
// from any other representable pixel still fits 32 bits.
inline constexpr double raster_coordinate_limit = 4'000'000.0;

// v limited to ±raster_coordinate_limit, NaN as 0.
[[nodiscard]] double clamp_raster_coordinate(double v) noexcept;
// round(v × 256) of the limited v, halves away from zero.
[[nodiscard]] std::int32_t to_fixed(double v) noexcept;

struct FixedPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};

// A directed segment; its direction gives the sign of its winding.
struct Edge {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    friend bool operator==(const Edge&, const Edge&) = default;
};

struct FixedCullBox {
    std::int64_t min_x = 0;
    std::int64_t min_y = 0;
    std::int64_t max_x = 0;
    std::int64_t max_y = 0;
};

struct DPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const DPoint&, const DPoint&) = default;
};

// The subpath as a polyline of grid points; curve parts wholly outside `box`
// become chords. Consecutive duplicates are dropped, and a closed subpath does
// not repeat its first point at the end.
[[nodiscard]] std::vector<DPoint> subpath_polyline(const PathSubpath& subpath, const FixedCullBox* box);

// Appends the flattened pieces of one cubic (at most 256).
void flatten_cubic(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, std::vector<Edge>& edges,
                   const FixedCullBox* box);
void flatten_cubic_recursive(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, int depth,
                             std::vector<Edge>& edges, const FixedCullBox* box);

// The subdivision depth for a flatness above 8 (1/32 pixel): 1 to 8.
[[nodiscard]] int flatten_depth(std::int64_t flatness) noexcept;
[[nodiscard]] std::int64_t cubic_flatness(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) noexcept;

// Writes every pixel of `out` (gray8, width × height) from the edges, given in
// the buffer's own fixed-point frame. `nonzero` selects the non-zero rule
// saturating at full coverage, otherwise even-odd.
void rasterize_edges(std::span<const Edge> edges, int width, int height, bool nonzero, PixelBuffer& out);

// `rect` fully covered; an empty rect gives an empty buffer.
[[nodiscard]] CoverageBuffer full_coverage(const Rect& rect);

// The pixel box of every anchor point and control point of subpaths
// [first, end), one pixel larger than the covered span; empty without anchors.
[[nodiscard]] Rect group_pixel_bounds(const VectorPath& path, std::size_t first, std::size_t end);

// Shrinks the buffer to its non-zero pixels (empty when none).
void trim_coverage(CoverageBuffer& coverage);

}  // namespace raster_detail
}  // namespace velmor
