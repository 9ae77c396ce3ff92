/*
 * Draws the stroke of a vector path as 8-bit coverage within one clip band.
 * combined_stroke_contours supplies the contours, merging closed subpaths of several shape groups
 * into one boundary that a per-thread cache keeps. rasterize_stroke_band then dashes and outlines
 * each contour, scans the edges into a buffer and trims it. Strokes inside or outside the path
 * take two routes: closed contours are outlined at double width and masked with the fill, while
 * open ones are shifted sideways and merged in after the mask.
 */
#include "core/vector/stroke_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <optional>
#include <utility>

#include "core/model/pixel_format.h"
#include "core/vector/fill_boundary.h"
#include "core/vector/path_offset.h"

namespace velmor {
namespace raster_detail {
namespace {

struct CachedBoundary {
    VectorPath path;
    std::vector<StrokeRun> contours;
    std::uint64_t point_count = 0;
};

// total is the sum of point_count over the entries and has to change with each insertion and
// eviction; computations only grows.
struct BoundaryCache {
    std::list<CachedBoundary> entries;  // most recently used first
    std::uint64_t total = 0;
    std::uint64_t computations = 0;
};

BoundaryCache& thread_boundary_cache() {
    thread_local BoundaryCache cache;
    return cache;
}

std::vector<StrokeRun> subpath_runs(const VectorPath& path, const FixedCullBox* box, bool centered) {
    std::vector<StrokeRun> runs;
    runs.reserve(path.subpaths.size());
    for (const PathSubpath& s : path.subpaths) {
        // Open subpaths of one-sided strokes are offset whole, so they are never culled.
        const FixedCullBox* b = (s.closed || centered) ? box : nullptr;
        runs.push_back({subpath_polyline(s, b), s.closed, {}});
    }
    return runs;
}

// Finds the path by full comparison; a hit is spliced to the front without copying the entry. The
// path is the whole key, so the runs are built without a cull box and an entry can serve every
// band. Callers get a copy that later evictions cannot touch.
std::vector<StrokeRun> cached_boundary(const VectorPath& path) {
    BoundaryCache& cache = thread_boundary_cache();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->path == path) {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return cache.entries.front().contours;
        }
    }
    const std::vector<StrokeRun> runs = subpath_runs(path, nullptr, true);
    std::vector<StrokeRun> contours = fill_boundary_contours(path, runs, false);
    ++cache.computations;
    std::uint64_t n = 0;
    for (const StrokeRun& c : contours) {
        n += c.points.size();
    }
    // A boundary over the budget is returned without being stored; otherwise the loop below would
    // empty the cache and the total would still exceed the budget.
    if (n > stroke_boundary_cache_budget) {
        return contours;
    }
    while (!cache.entries.empty() && cache.total + n > stroke_boundary_cache_budget) {
        cache.total -= cache.entries.back().point_count;
        cache.entries.pop_back();
    }
    cache.entries.push_front({path, contours, n});
    cache.total += n;
    return contours;
}

bool axis_parallel_closed(const std::vector<DPoint>& points) noexcept {
    for (std::size_t k = 0; k < points.size(); ++k) {
        const DPoint& a = points[k];
        const DPoint& b = points[(k + 1) % points.size()];
        if (a.x != b.x && a.y != b.y) {
            return false;
        }
    }
    return true;
}

// Halves go up, also below zero: 384 (1.5 pixels) becomes 512, 383 becomes 256 and -384 becomes
// -256.
std::int32_t snap_to_whole_pixel(std::int32_t v) noexcept {
    return static_cast<std::int32_t>(std::floor(static_cast<double>(v) / 256.0 + 0.5) * 256.0);
}

std::int32_t shifted(std::int32_t v, std::int64_t by) noexcept { return static_cast<std::int32_t>(v - by); }

}  // namespace

StrokeBoundaryCacheStats stroke_boundary_cache_stats() noexcept {
    const BoundaryCache& cache = thread_boundary_cache();
    return {cache.computations, cache.entries.size(), cache.total};
}

std::vector<StrokeRun> combined_stroke_contours(const VectorPath& path, const FixedCullBox* box, bool centered,
                                                bool no_culling) {
    bool all_closed = true;
    bool mixed = false;
    for (const PathSubpath& s : path.subpaths) {
        all_closed = all_closed && s.closed;
        mixed = mixed || s.shape_group != path.subpaths.front().shape_group;
    }
    if (mixed) {
        box = nullptr;
    }
    if (!path.subpaths.empty() && !mixed && all_closed &&
        path.subpaths.front().operation == PathCombineOp::intersect) {
        return {};
    }
    // The cached call can ignore centered: with every subpath closed and no box, subpath_runs
    // yields the same runs either way. A mix with an open subpath is not combined and falls
    // through to the plain runs.
    if (mixed && all_closed) {
        if (no_culling) {
            return fill_boundary_contours(path, subpath_runs(path, nullptr, centered), true);
        }
        return cached_boundary(path);
    }
    return subpath_runs(path, box, centered);
}

StrokeBandResult rasterize_stroke_band(const VectorPath& path, const VectorStroke& stroke,
                                       const VectorRasterOptions& options, const CoverageBuffer* fill) {
    const Rect& band = options.clip_rect;
    if (band.empty() || path.empty() || !(stroke.width > 0.0)) {
        return {};
    }
    const bool inside = stroke.alignment == VectorStrokeAlignment::inside;
    const bool outside = stroke.alignment == VectorStrokeAlignment::outside;
    const bool centered = !inside && !outside;
    const double width = stroke.width;
    // A one-sided stroke on a closed contour is drawn on both sides at double width, and the fill
    // later masks one half away. Width 6 gives a body of 12, of which 6 remain.
    const double body_width = centered ? width : 2.0 * width;
    const double half_width = body_width / 2.0;
    // The caps of one-sided dashes keep half the stroke width as their radius, so the half that
    // survives the mask has complete caps.
    const double cap_radius = (!centered && !stroke.dashes.empty()) ? width / 2.0 : half_width;
    std::vector<double> pattern;
    pattern.reserve(stroke.dashes.size());
    for (const double d : stroke.dashes) {
        pattern.push_back(d * width);
    }
    const double dash_offset = stroke.dash_offset * width;

    const OutlineKeep keep_box{static_cast<double>(band.x) - 2.0, static_cast<double>(band.y) - 2.0,
                               static_cast<double>(band.x) + band.width + 2.0,
                               static_cast<double>(band.y) + band.height + 2.0};
    const OutlineKeep* keep = options.no_culling ? nullptr : &keep_box;
    std::optional<FixedCullBox> cull;
    // Dash positions are measured from the start of the contour and snapping tests every side, so
    // both work on the unculled polyline.
    if (stroke.dashes.empty() && !options.snap_to_pixels && !options.no_culling) {
        // The margin covers the furthest reach of a piece: the miter tip, or the corner of a
        // square cap at 1.414 half widths. Half width 5 and limit 4 give 24 pixels. A huge or
        // non-finite margin leaves culling off, which keeps the integer conversion in range.
        const double margin = std::max(1.5, stroke.miter_limit) * half_width + 4.0;
        if (std::isfinite(margin) && margin < 1'000'000.0) {
            const std::int64_t m = static_cast<std::int64_t>(std::ceil(margin));
            cull = FixedCullBox{(band.x - m) * 256, (band.y - m) * 256,
                                (std::int64_t{band.x} + band.width + m) * 256,
                                (std::int64_t{band.y} + band.height + m) * 256};
        }
    }

    const std::vector<StrokeRun> contours =
        combined_stroke_contours(path, cull ? &*cull : nullptr, centered, options.no_culling);

    std::vector<Edge> body;
    std::vector<Edge> side;
    for (const StrokeRun& contour : contours) {
        if (contour.points.size() < 2) {
            continue;
        }
        if (centered || contour.closed) {
            const std::vector<StrokeRun> dashes = apply_dashes(contour.points, contour.closed, pattern, dash_offset);
            const bool snap = options.snap_to_pixels && contour.closed && stroke.dashes.empty() &&
                              stroke.join == VectorStrokeJoin::miter && axis_parallel_closed(contour.points);
            // With a whole body width, opposite edges lie whole pixels apart and round the same
            // way, which keeps the line equally thick all round. A width of 3.4 becomes 3; around
            // x = 10 its edges 8.5 and 11.5 snap to 9 and 12.
            const double hw = snap ? std::floor(body_width + 0.5) / 2.0 : half_width;
            const double cr = snap ? hw : cap_radius;
            const std::size_t first_edge = body.size();
            for (const StrokeRun& run : dashes) {
                append_run_outline(run, hw, cr, stroke.cap, stroke.join, stroke.miter_limit, 0, 0, body, keep);
            }
            if (snap) {
                for (std::size_t i = first_edge; i < body.size(); ++i) {
                    Edge& e = body[i];
                    e = {snap_to_whole_pixel(e.x0), snap_to_whole_pixel(e.y0), snap_to_whole_pixel(e.x1),
                         snap_to_whole_pixel(e.y1)};
                }
            }
            continue;
        }
        const double d = inside ? width / 2.0 : -width / 2.0;
        // Dashes are cut on the original path and shifted afterwards, so their lengths are
        // measured along the path itself. Shifted by half the width and stroked at full width, a
        // run lies on one side of the path and needs no mask.
        for (const StrokeRun& run : apply_dashes(contour.points, false, pattern, dash_offset)) {
            const StrokeRun moved{offset_open_polyline(run.points, d, run.direction), run.closed, run.direction};
            append_run_outline(moved, width / 2.0, width / 2.0, stroke.cap, stroke.join, stroke.miter_limit, 0, 0,
                               side, keep);
        }
    }
    if (body.empty() && side.empty()) {
        return {};
    }

    std::int32_t min_x = std::numeric_limits<std::int32_t>::max();
    std::int32_t min_y = min_x;
    std::int32_t max_x = std::numeric_limits<std::int32_t>::min();
    std::int32_t max_y = max_x;
    for (const std::vector<Edge>* list : {&body, &side}) {
        for (const Edge& e : *list) {
            min_x = std::min({min_x, e.x0, e.x1});
            max_x = std::max({max_x, e.x0, e.x1});
            min_y = std::min({min_y, e.y0, e.y1});
            max_y = std::max({max_y, e.y0, e.y1});
        }
    }
    // The shift rounds down for negative coordinates too, and the last pixel counts: edges from
    // 300 to 700 touch pixels 1 and 2, a width of 2.
    const int left = min_x >> 8;
    const int top = min_y >> 8;
    const Rect outline_rect{left, top, (max_x >> 8) - left + 1, (max_y >> 8) - top + 1};
    const Rect b = intersect_rect(outline_rect, band);
    if (b.empty()) {
        return {};
    }
    const std::int64_t dx = 256 * std::int64_t{b.x};
    const std::int64_t dy = 256 * std::int64_t{b.y};
    for (std::vector<Edge>* list : {&body, &side}) {
        for (Edge& e : *list) {
            e = {shifted(e.x0, dx), shifted(e.y0, dy), shifted(e.x1, dx), shifted(e.y1, dy)};
        }
    }
    PixelBuffer buffer(b.width, b.height, PixelFormat::gray8());
    if (!body.empty()) {
        rasterize_edges(body, b.width, b.height, true, buffer);
    }

    bool clipped = false;
    const std::size_t stride = static_cast<std::size_t>(b.width);
    if (!centered && !body.empty()) {
        CoverageBuffer own_fill;
        // fill must not be read after this block, as it may point to own_fill.
        if (fill == nullptr) {
            own_fill = rasterize_vector_path(path, {band, false, options.no_culling});
            fill = &own_fill;
        }
        const Rect& fb = fill->bounds;
        const std::span<const std::uint8_t> fbytes = fill->pixels.data();
        const std::size_t fstride = fb.empty() ? 0 : static_cast<std::size_t>(fb.width);
        std::span<std::uint8_t> out = buffer.data();
        for (int py = b.y; py < b.y + b.height; ++py) {
            std::uint8_t* row = out.data() + static_cast<std::size_t>(py - b.y) * stride;
            for (int px = b.x; px < b.x + b.width; ++px) {
                // Pixels beyond the fill's bounds count as unfilled: an inside stroke vanishes
                // there and an outside one stays whole.
                int f = 0;
                if (!fb.empty() && fb.contains(px, py)) {
                    f = fbytes[static_cast<std::size_t>(py - fb.y) * fstride + static_cast<std::size_t>(px - fb.x)];
                }
                const int a = inside ? f : 255 - f;
                std::uint8_t& v = row[px - b.x];
                // Divides with rounding to nearest: a mask of 128 on 200 gives 25600 / 255, stored
                // as 100, and a mask of 255 leaves v as it was.
                v = static_cast<std::uint8_t>((a * v + 127) / 255);
            }
        }
        clipped = true;
    }

    if (!side.empty()) {
        if (body.empty()) {
            rasterize_edges(side, b.width, b.height, true, buffer);
        } else {
            PixelBuffer second(b.width, b.height, PixelFormat::gray8());
            rasterize_edges(side, b.width, b.height, true, second);
            std::span<std::uint8_t> out = buffer.data();
            const std::span<const std::uint8_t> extra = std::as_const(second).data();
            for (std::size_t i = 0; i < out.size(); ++i) {
                // Taking the larger value keeps overlap from counting twice: 200 and 100 give 200.
                out[i] = std::max(out[i], extra[i]);
            }
        }
    }

    // The flag is true only if all the coverage went through the fill mask; edges from a shifted
    // open run make it false.
    StrokeBandResult result{{b, std::move(buffer)}, clipped && side.empty()};
    trim_coverage(result.coverage);
    return result;
}

}  // namespace raster_detail

CoverageBuffer rasterize_vector_stroke(const VectorPath& path, const VectorStroke& stroke,
                                       const VectorRasterOptions& options) {
    return raster_detail::rasterize_stroke_band(path, stroke, options, nullptr).coverage;
}

}  // namespace velmor
