#pragma once

// The anti-aliased coverage of a path's stroke inside one target rectangle
// (the band): width, alignment (inside, center, outside), caps, joins, miter
// limit and dashes. Callers that render a large layer in strips or tiles call
// it once per rectangle, possibly on several threads; each call only does the
// work that reaches its rectangle (plus margins).
//
// Centred strokes are outlined as a union of small pieces and scanned under
// the non-zero rule. Inside and outside strokes of closed outlines are drawn
// centred at double width and multiplied by the fill coverage or its
// complement; open subpaths of such strokes are moved to one side first. A
// path made of several shape groups of closed subpaths is stroked along the
// boundary of its combined fill.
//
// The only state that outlives a call is a per-thread cache of those combined
// boundaries (2,000,000 points per thread, most recently used first), keyed by
// path equality; bands of one path may be rasterised on several threads at
// once, each thread keeping its own cache. Nothing here throws apart from
// allocation failure; empty or degenerate input gives an empty result.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/vector/fill_rasterizer.h"
#include "core/vector/stroke_outline.h"
#include "core/vector/vector_content.h"

namespace velmor {

// The stroke's coverage within `options.clip_rect`, trimmed to its covered
// pixels.
[[nodiscard]] CoverageBuffer rasterize_vector_stroke(const VectorPath& path, const VectorStroke& stroke,
                                                     const VectorRasterOptions& options);

namespace raster_detail {

struct StrokeBandResult {
    CoverageBuffer coverage;
    // The coverage was multiplied by the fill coverage and holds no offset
    // open-path strokes.
    bool clipped_to_fill = false;
};

// The band rasteriser. `fill`, when given, must be the fill coverage of the
// same path for the same band as rasterize_vector_path computes it (it may be
// trimmed); it is read only for inside and outside strokes, which otherwise
// rasterise the fill themselves.
[[nodiscard]] StrokeBandResult rasterize_stroke_band(const VectorPath& path, const VectorStroke& stroke,
                                                     const VectorRasterOptions& options, const CoverageBuffer* fill);

// The contours to stroke: one run per subpath, none for a single shape group
// of closed subpaths that intersects with nothing, or the boundary of the
// combined fill of several shape groups of closed subpaths (cached per thread
// unless `no_culling`). `box`, when given, lets curve flattening skip parts far
// from the band; it is ignored for paths of several shape groups.
[[nodiscard]] std::vector<StrokeRun> combined_stroke_contours(const VectorPath& path, const FixedCullBox* box,
                                                              bool centered, bool no_culling);

// The calling thread's boundary cache: how often a boundary was computed for
// the cache (hits excluded), how many entries it holds and their point total.
struct StrokeBoundaryCacheStats {
    std::uint64_t computations = 0;
    std::size_t entries = 0;
    std::uint64_t points = 0;
};
[[nodiscard]] StrokeBoundaryCacheStats stroke_boundary_cache_stats() noexcept;

// Points the per-thread boundary cache holds at most.
inline constexpr std::uint64_t stroke_boundary_cache_budget = 2'000'000;

}  // namespace raster_detail
}  // namespace velmor
