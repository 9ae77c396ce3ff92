// The image tracer's driver, its range runner, outline tracing, curve fitting
// with the anchor budget and layer assembly.

#include "core/retouch/image_trace.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <map>

#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "core/retouch/image_trace_stages.h"
#include "core/retouch/palette_lut.h"
#include "core/selection/mask_outline.h"

namespace velmor {

// Exponential scale: every 25 points halve the tolerance, so 0 gives 4.0, 50 gives 1.0 and 100
// gives 0.25. Values outside 0–100 are clamped first.
double image_trace_fit_tolerance(int paths) noexcept {
    const int p = std::clamp(paths, 0, 100);
    return 4.0 * std::exp2(-4.0 * p / 100.0);
}

// Falls linearly from 120 at 0 through 75 at 50 to 30 at 100.
double image_trace_corner_angle(int corners) noexcept { return 120.0 - 0.9 * std::clamp(corners, 0, 100); }

// The result is the square of 3p, so it grows quadratically: 10 gives 900 and 100 gives 90000.
int image_trace_merge_distance(int merge_colors) noexcept {
    const int p = std::clamp(merge_colors, 0, 100);
    return 9 * p * p;
}

namespace image_trace_detail {

// Splits [0, n) into contiguous, ordered ranges that cover it exactly once. The number of ranges
// is the smallest of n / grain, the machine's threads (1 to 8), a positive worker_count and the
// blocking fan-out limit. A worker_count of 0 or less sets no limit of its own.
std::vector<std::pair<std::size_t, std::size_t>> parallel_chunk_ranges(std::size_t n, std::size_t grain,
                                                                       int worker_count, int machine_threads) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (n == 0) {
        return ranges;
    }
    // Rounding down keeps small inputs on one thread: 31 items at grain 16 make one chunk, 32 make
    // two. A grain of 0 counts as 1.
    const std::size_t chunks = std::max<std::size_t>(1, n / std::max<std::size_t>(1, grain));
    const std::size_t machine = static_cast<std::size_t>(std::clamp(machine_threads, 1, 8));
    std::size_t w = std::min(chunks, machine);
    if (worker_count > 0 && static_cast<std::size_t>(worker_count) < w) {
        w = static_cast<std::size_t>(worker_count);
    }
    w = static_cast<std::size_t>(std::max(1, max_blocking_fanout_workers(static_cast<int>(w))));
    if (w <= 1) {
        ranges.emplace_back(0, n);
        return ranges;
    }
    // Rounding up can use up the items before all workers have a range. With n = 5 and w = 4 the
    // size is 2, giving 0–2, 2–4 and 4–5; the k * size < n test then stops the loop before an
    // empty fourth range.
    const std::size_t size = (n + w - 1) / w;
    for (std::size_t k = 0; k < w && k * size < n; ++k) {
        ranges.emplace_back(k * size, std::min((k + 1) * size, n));
    }
    return ranges;
}

// Callers get their work in disjoint ranges, so fn may write to per-index slots without locking
// but must not touch shared state. A single range runs on the calling thread, and n = 0 never
// calls fn.
void parallel_chunks(std::size_t n, std::size_t grain, int worker_count,
                     const std::function<void(std::size_t, std::size_t)>& fn) {
    const auto ranges = parallel_chunk_ranges(n, grain, worker_count, hardware_worker_threads());
    if (ranges.size() <= 1) {
        for (const auto& [begin, end] : ranges) {
            fn(begin, end);
        }
        return;
    }
    std::vector<std::future<void>> tasks;
    tasks.reserve(ranges.size());
    std::exception_ptr failure;
    for (const auto& [begin, end] : ranges) {
        try {
            // The task refers to fn by reference, so it has to end before this function returns;
            // the bounds are copied into it.
            tasks.push_back(start_band_thread([&fn, begin = begin, end = end] { fn(begin, end); }));
        } catch (...) {
            // When a thread can't be started, no more are tried, but those already running still
            // have to be collected together with the stored exception.
            failure = std::current_exception();
            break;
        }
    }
    collect_band_threads(tasks, failure, [] {});
}

// Flattens the pixel staircase of a closed loop before curve fitting. An edge is a step when it is
// short and the outline turns opposite ways at its two ends; the vertices of steps move to edge
// midpoints. Corners that turn the same way, like those of a one-pixel square, stay. Loops of
// fewer than four points come back unchanged.
std::vector<FitPoint> smooth_stair_steps(const std::vector<FitPoint>& p, double step_limit) {
    const std::size_t n = p.size();
    if (n < 4) {
        return p;
    }
    auto at = [&](std::size_t k, int offset) -> const FitPoint& {
        // Adding n before the modulo keeps the unsigned sum from wrapping: k = 0 with offset -1
        // gives n - 1.
        return p[(k + n + static_cast<std::size_t>(offset + static_cast<int>(n))) % n];
    };
    std::vector<double> turn(n);
    for (std::size_t k = 0; k < n; ++k) {
        const FitPoint& a = at(k, -1);
        const FitPoint& b = p[k];
        const FitPoint& c = at(k, 1);
        // Cross product of the incoming and outgoing edge: its sign is the turning direction, and
        // it is zero on a straight run.
        turn[k] = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    }
    std::vector<bool> step(n);
    for (std::size_t k = 0; k < n; ++k) {
        const FitPoint& a = p[k];
        const FitPoint& b = p[(k + 1) % n];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // step[k] describes the edge from point k to point k + 1. A straight vertex makes the
        // product zero, so the long flat parts of an outline are not steps; the lower length limit
        // leaves out repeated points.
        step[k] = length > 1e-9 && length <= step_limit && turn[k] * turn[(k + 1) % n] < 0.0;
    }
    auto midpoint = [&](std::size_t edge) {
        const FitPoint& a = p[edge];
        const FitPoint& b = p[(edge + 1) % n];
        return FitPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    };
    std::vector<FitPoint> out;
    out.reserve(n);
    // New positions are computed from p, not from out, so a vertex moved earlier doesn't influence
    // the next one.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t before = (k + n - 1) % n;
        FitPoint moved = p[k];
        if (step[before] && step[k]) {
            const FitPoint m0 = midpoint(before);
            const FitPoint m1 = midpoint(k);
            // Between two steps the vertex goes to the mean of both midpoints. On the stair (0,0),
            // (1,0), (1,1), (2,1) with all three edges as steps, (1,0) becomes (0.75, 0.25) and
            // (1,1) becomes (1.25, 0.75), both on the line y = x - 0.5.
            moved = {(m0.x + m1.x) / 2.0, (m0.y + m1.y) / 2.0};
        } else if (step[k]) {
            // Both ends of an isolated step land on the same midpoint, so the step shrinks to one
            // point.
            moved = midpoint(k);
        } else if (step[before]) {
            moved = midpoint(before);
        }
        // Exact comparison is enough here, because the two ends of an isolated step get their
        // midpoint from the same calculation.
        if (out.empty() || out.back().x != moved.x || out.back().y != moved.y) {
            out.push_back(moved);
        }
    }
    // The loop is closed implicitly, so a last point equal to the first would be a duplicate too;
    // this happens when an isolated step spans the seam.
    if (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y) {
        out.pop_back();
    }
    return out;
}

// Tells whether a closed subpath can enclose an area. Two anchors do so only if a handle leaves
// its anchor; otherwise the outline runs along a line and back.
bool subpath_is_visible(const PathSubpath& subpath) noexcept {
    if (subpath.anchors.size() > 2) {
        return true;
    }
    if (subpath.anchors.size() < 2) {
        return false;
    }
    for (const PathAnchor& a : subpath.anchors) {
        if (a.in_x != a.x || a.in_y != a.y || a.out_x != a.x || a.out_y != a.y) {
            return true;
        }
    }
    return false;
}

namespace {

// One layer of the overlapping method: all components that share a nesting depth and a palette
// label, with the sum of their pixels as the area.
struct LayerDef {
    std::int32_t depth = 0;
    std::int32_t label = 0;
    std::int64_t area = 0;
};

// One outline waiting to be fitted. The fitted result is kept at the same index in a parallel
// LoopFit vector, so the two must stay in step.
struct FitJob {
    std::vector<FitPoint> points;
    bool is_hole = false;
    // Index into the result's layers, which therefore must not be removed or reordered until all
    // jobs are assembled.
    std::size_t layer = 0;
    // Set only by the abutting method, where the area is added during assembly; -1 means that the
    // layer already has its area.
    std::int32_t component = -1;
};

struct LoopFit {
    std::vector<FitPoint> points;  // kept for refits under an anchor budget
    PathSubpath subpath;
};

// A mask with a one-cell zero border around w x h cells.
struct BorderedMask {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> cells;

    BorderedMask(int width, int height)
        : w(width), h(height), cells(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(height + 2), 0) {}
    // Accepts x from -1 to w and y from -1 to h, so the eight neighbours of an inner cell can be
    // read without bounds checks.
    std::uint8_t& at(int x, int y) { return cells[static_cast<std::size_t>(y + 1) * (w + 2) + x + 1]; }
    std::vector<MaskLoop> trace() const { return trace_mask_outlines(cells.data(), w, h, w + 2); }
};

// Component id of a pixel, or -1 outside the image, so callers can probe next to an edge.
std::int32_t id_at(const ComponentMap& components, int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return -1;
    }
    return components.ids[static_cast<std::size_t>(y) * width + x];
}

// Traces each label in a mask cut to its bounding box and finds the component that owns each loop.
// Workers write only to their own label's list, and the lists are joined in label order, so the
// order doesn't depend on the worker count. After a cancel the result is incomplete, and the
// caller has to check for that.
std::vector<TracedLoop> trace_label_outlines(const LabelMap& map, const ComponentMap& components,
                                             const std::vector<LabelBounds>& bounds, const CancelQuery& cancel,
                                             int worker_count) {
    std::vector<std::vector<TracedLoop>> per_label(map.palette.size());
    parallel_chunks(map.palette.size(), 1, worker_count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t label = begin; label < end; ++label) {
            if (cancel()) {
                return;
            }
            const LabelBounds& b = bounds[label];
            // A negative max_x marks a label that has no pixels.
            if (b.max_x < 0) {
                continue;
            }
            BorderedMask mask(b.max_x - b.min_x + 1, b.max_y - b.min_y + 1);
            for (int j = 0; j < mask.h; ++j) {
                const std::int32_t* row = map.labels.data() + static_cast<std::size_t>(b.min_y + j) * map.width;
                for (int i = 0; i < mask.w; ++i) {
                    mask.at(i, j) = row[b.min_x + i] == static_cast<std::int32_t>(label) ? 1 : 0;
                }
            }
            for (MaskLoop& loop : mask.trace()) {
                TracedLoop traced;
                traced.points = std::move(loop.points);
                // The mask was cut to the label's box, so its corner is added to get back to image
                // coordinates.
                for (FitPoint& p : traced.points) {
                    p.x += b.min_x;
                    p.y += b.min_y;
                }
                traced.bounds = {loop.bounds.x + b.min_x, loop.bounds.y + b.min_y, loop.bounds.width,
                                 loop.bounds.height};
                // The winding carries the kind of loop: negative signed area means a hole.
                traced.is_hole = loop_signed_area(traced.points) < 0.0;
                const int x0 = traced.points.empty() ? 0 : static_cast<int>(traced.points.front().x);
                const int y0 = traced.points.empty() ? 0 : static_cast<int>(traced.points.front().y);
                if (traced.is_hole) {
                    traced.seed_x = x0;
                    traced.seed_y = y0;
                    // For a hole, the pixel at the first point is taken as lying inside it, and
                    // the one above as belonging to the surrounding component. For an outer loop
                    // the first pixel itself is the owner's.
                    traced.component = id_at(components, map.width, map.height, x0, y0 - 1);
                } else {
                    traced.component = id_at(components, map.width, map.height, x0, y0);
                }
                per_label[label].push_back(std::move(traced));
            }
        }
    });
    std::vector<TracedLoop> joined;
    for (auto& loops : per_label) {
        std::move(loops.begin(), loops.end(), std::back_inserter(joined));
    }
    return joined;
}

// How many pixels a layer grows beneath those above it; a looser fit strays further from the
// outline and needs more overlap. Tolerance 0.25 gives 2 passes, 1.5 gives 3 and 4.0 gives 4.
int growth_passes(double tolerance) {
    const double u = std::ceil(tolerance);
    if (u < 1.0) {
        return 2;
    }
    if (u < 3.0) {
        return static_cast<int>(u) + 1;
    }
    return 4;
}

// Breaks ties by colour rather than by label number. Both labels must be valid palette indices.
bool key_less(const LabelMap& map, std::int32_t a, std::int32_t b) {
    return palette_color_key(map.palette[static_cast<std::size_t>(a)]) <
           palette_color_key(map.palette[static_cast<std::size_t>(b)]);
}

// Returns false when cancelled after the fan-out.
bool build_overlapping_layers(const LabelMap& map, const ComponentMap& components, const Nesting& nesting,
                              const std::vector<LabelBounds>& bounds, double tolerance, const CancelQuery& cancel,
                              int worker_count, ImageTraceResult& result, std::vector<FitJob>& jobs) {
    // Components are first grouped into layers and ranked, then each layer is masked, grown under
    // higher ranks and traced as a separate task.
    std::vector<LayerDef> defs;
    std::vector<std::size_t> def_of(components.components.size());
    for (std::size_t c = 0; c < components.components.size(); ++c) {
        const Component& component = components.components[c];
        const std::int32_t depth = nesting.depth[c];
        auto it = std::find_if(defs.begin(), defs.end(),
                               [&](const LayerDef& d) { return d.depth == depth && d.label == component.label; });
        if (it == defs.end()) {
            defs.push_back({depth, component.label, 0});
            it = defs.end() - 1;
        }
        it->area += component.size;
        def_of[c] = static_cast<std::size_t>(it - defs.begin());
    }
    std::vector<std::size_t> order(defs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Shallow layers come first, larger ones before smaller at the same depth. The final sort in
    // trace_labelled uses the same keys, so it keeps this order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (defs[a].depth != defs[b].depth) {
            return defs[a].depth < defs[b].depth;
        }
        if (defs[a].area != defs[b].area) {
            return defs[a].area > defs[b].area;
        }
        return key_less(map, defs[a].label, defs[b].label);
    });
    // The inverse of order: order maps a rank to its definition, rank maps a definition to its
    // rank.
    std::vector<std::int32_t> rank(defs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rank[order[i]] = static_cast<std::int32_t>(i);
    }
    // The rank of each pixel's layer, -1 where the pixel has no component. Workers only read it.
    std::vector<std::int32_t> layer_of(map.labels.size(), -1);
    for (std::size_t p = 0; p < layer_of.size(); ++p) {
        const std::int32_t id = components.ids[p];
        if (id != -1) {
            layer_of[p] = rank[def_of[static_cast<std::size_t>(id)]];
        }
    }
    // Layers are added in rank order to make the index in result.layers equal to the rank; the
    // jobs below rely on that.
    for (const std::size_t d : order) {
        result.layers.push_back(
            {map.palette[static_cast<std::size_t>(defs[d].label)], VectorPath{}, defs[d].area, defs[d].depth});
    }
    const int g = growth_passes(tolerance);
    std::vector<std::vector<FitJob>> per_layer(order.size());
    parallel_chunks(order.size(), 1, worker_count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (cancel()) {
                return;
            }
            // These bounds cover the label at every depth, so the box may be larger than this
            // layer needs but never too small.
            const LabelBounds& b = bounds[static_cast<std::size_t>(defs[order[i]].label)];
            if (b.max_x < 0) {
                continue;
            }
            // The box is widened by the growth distance to leave room for it, and clipped to the
            // image.
            const int x0 = std::max(b.min_x - g, 0);
            const int y0 = std::max(b.min_y - g, 0);
            const int x1 = std::min(b.max_x + g, map.width - 1);
            const int y1 = std::min(b.max_y + g, map.height - 1);
            BorderedMask mask(x1 - x0 + 1, y1 - y0 + 1);
            const auto layer = static_cast<std::int32_t>(i);
            auto layer_at = [&](int x, int y) {
                return layer_of[static_cast<std::size_t>(y0 + y) * map.width + x0 + x];
            };
            for (int y = 0; y < mask.h; ++y) {
                for (int x = 0; x < mask.w; ++x) {
                    mask.at(x, y) = layer_at(x, y) == layer ? 1 : 0;
                }
            }
            for (int pass = 0; pass < g; ++pass) {
                // Each pass reads a copy and so grows by one pixel at most. Reading the mask being
                // written would let a single pass run on along the scan direction.
                BorderedMask before = mask;
                for (int y = 0; y < mask.h; ++y) {
                    for (int x = 0; x < mask.w; ++x) {
                        // Growth enters only pixels of a higher rank, which cover it when layers
                        // are painted in order. Lower layers and pixels without a component (-1)
                        // are left alone, so the visible border there doesn't move.
                        if (before.at(x, y) != 0 || layer_at(x, y) <= layer) {
                            continue;
                        }
                        bool touches = false;
                        for (int dy = -1; dy <= 1 && !touches; ++dy) {
                            for (int dx = -1; dx <= 1 && !touches; ++dx) {
                                touches = (dx != 0 || dy != 0) && before.at(x + dx, y + dy) != 0;
                            }
                        }
                        if (touches) {
                            mask.at(x, y) = 1;
                        }
                    }
                }
            }
            for (MaskLoop& loop : mask.trace()) {
                const bool hole = loop_signed_area(loop.points) < 0.0;
                if (hole && !loop.points.empty()) {
                    const int a = static_cast<int>(loop.points.front().x);
                    const int bb = static_cast<int>(loop.points.front().y);
                    // A hole filled by a higher layer is dropped, leaving this layer solid beneath
                    // it. Holes that show a lower layer or no component are kept. The test uses
                    // mask coordinates, so it must come before the shift to image coordinates.
                    if (a < mask.w && bb < mask.h && layer_at(a, bb) > layer) {
                        continue;
                    }
                }
                for (FitPoint& p : loop.points) {
                    p.x += x0;
                    p.y += y0;
                }
                per_layer[i].push_back({std::move(loop.points), hole, i, -1});
            }
        }
    });
    // Joining by rank keeps the job order independent of thread timing.
    for (auto& list : per_layer) {
        std::move(list.begin(), list.end(), std::back_inserter(jobs));
    }
    // Workers return early on a cancel, so the jobs may be incomplete and have to be discarded.
    return !cancel();
}

// Makes one layer per label, created when its first loop appears, with shapes that are not grown.
// Depth stays 0, and the area is filled in during assembly. Points are moved out of loops, which
// leaves them unusable for later stages.
void build_abutting_layers(const LabelMap& map, const ComponentMap& components, std::vector<TracedLoop>& loops,
                           ImageTraceResult& result, std::vector<FitJob>& jobs) {
    std::map<std::int32_t, std::size_t> layer_of_label;
    for (TracedLoop& loop : loops) {
        if (loop.component == -1) {
            continue;
        }
        const std::int32_t label = components.components[static_cast<std::size_t>(loop.component)].label;
        auto it = layer_of_label.find(label);
        if (it == layer_of_label.end()) {
            result.layers.push_back({map.palette[static_cast<std::size_t>(label)], VectorPath{}, 0, 0});
            it = layer_of_label.emplace(label, result.layers.size() - 1).first;
        }
        jobs.push_back({std::move(loop.points), loop.is_hole, it->second, loop.component});
    }
}

// Invisible subpaths are left out here as they are in assembly, so the count compared with the
// budget matches the final one.
std::uint64_t visible_anchor_count(const std::vector<LoopFit>& fits) {
    std::uint64_t count = 0;
    for (const LoopFit& fit : fits) {
        if (subpath_is_visible(fit.subpath)) {
            count += fit.subpath.anchors.size();
        }
    }
    return count;
}

// Runs fit_one for each index, at least 16 to a chunk where work is split, and asks for a cancel
// every 64 fits. fit_one may write only to its own entry. Callers must check for a cancel
// afterwards, as entries may be left unfitted.
void fit_all(std::vector<LoopFit>& fits, const std::function<void(std::size_t)>& fit_one, const CancelQuery& cancel,
             int worker_count) {
    parallel_chunks(fits.size(), 16, worker_count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % 64 == 0 && cancel()) {
                return;
            }
            fit_one(i);
        }
    });
}

// The trace from labelling on, of 8-bit pixels already smoothed.
ImageTraceResult trace_labelled(const PixelBuffer& pixels, const ImageTraceOptions& options, const CancelQuery& cancel,
                                int worker_count, const PixelBuffer* palette_source) {
    LabelMap map = build_label_map(pixels, options, cancel, worker_count, palette_source);
    // Early exits return this result with the palette size but no layers; a cancel after outline
    // tracing returns an entirely empty one.
    ImageTraceResult labelled;
    labelled.palette_size = map.palette.size();
    if (map.palette.empty() || cancel()) {
        return labelled;
    }
    if (options.smoothing >= 1 && map.width >= 3 && map.height >= 3) {
        if (!apply_majority_filter(map, cancel) || cancel()) {
            return labelled;
        }
    }
    if (options.noise >= 2) {
        remove_speckles(map, std::min(options.noise, 100), cancel);
        if (cancel()) {
            return labelled;
        }
    }
    // Components and bounds describe the final labels, so both steps that rewrite labels have to
    // come before this.
    const ComponentMap components = label_components(map);
    if (components.components.empty()) {
        return labelled;
    }
    const std::vector<LabelBounds> bounds = label_bounds(map);
    std::vector<TracedLoop> loops = trace_label_outlines(map, components, bounds, cancel, worker_count);
    if (cancel()) {
        return {};
    }
    const bool overlapping = options.method == 1;
    Nesting nesting;
    if (overlapping) {
        // Nesting is derived from the traced loops, so it has to run while they still hold their
        // points.
        nesting = compute_nesting(map, components, loops);
        if (cancel()) {
            return {};
        }
    }
    PathFitOptions fit;
    fit.tolerance = image_trace_fit_tolerance(options.paths);
    fit.corner_angle = image_trace_corner_angle(options.corners);
    fit.key_point_tangents = true;
    fit.straighten_flat_segments = options.snap_curves_to_lines;
    fit.max_iterations = 8;
    // Steps up to three times the tolerance are smoothed, within limits: paths 0 gives 6, 50 gives
    // 3 and 100 gives 1.5. The lower limit still covers a one-pixel step and a pixel diagonal of
    // about 1.41.
    const double step_limit = std::clamp(3.0 * fit.tolerance, 1.5, 6.0);

    ImageTraceResult result;
    result.palette_size = labelled.palette_size;
    std::vector<FitJob> jobs;
    if (overlapping) {
        if (!build_overlapping_layers(map, components, nesting, bounds, fit.tolerance, cancel, worker_count, result,
                                      jobs)) {
            return {};
        }
    } else {
        build_abutting_layers(map, components, loops, result, jobs);
    }
    loops.clear();

    const bool budget = options.max_anchors > 0;
    std::vector<LoopFit> fits(jobs.size());
    fit_all(
        fits,
        [&](std::size_t i) {
            std::vector<FitPoint> points = smooth_stair_steps(jobs[i].points, step_limit);
            fits[i].subpath = fit_closed_loop(points, fit);
            // Refits start from the smoothed points, so these are kept only when there is a
            // budget; the move must follow the fit that reads them.
            if (budget) {
                fits[i].points = std::move(points);
            }
        },
        cancel, worker_count);
    if (cancel()) {
        return {};
    }
    // Over budget, all larger loops are refitted with a tolerance that grows by half each round up
    // to 16. The loop ends once the count fits or the tolerance can't grow, so the budget is a
    // goal that may still be exceeded.
    if (budget && visible_anchor_count(fits) > static_cast<std::uint64_t>(options.max_anchors)) {
        double tolerance = fit.tolerance;
        for (int passes = 0;;) {
            // Starting at 0.25, the rounds use 0.375, 0.5625 and so on, reaching 14.4 in the tenth
            // and the cap of 16 in the eleventh.
            const double looser = std::min(16.0, 1.5 * tolerance);
            if (looser == tolerance) {
                break;
            }
            PathFitOptions refit = fit;
            refit.tolerance = looser;
            fit_all(
                fits,
                [&](std::size_t i) {
                    LoopFit& f = fits[i];
                    // Loops of four anchors or fewer are already simple and keep their first,
                    // closest fit.
                    if (f.points.empty() || f.subpath.anchors.size() <= 4) {
                        return;
                    }
                    PathSubpath candidate = fit_closed_loop(f.points, refit);
                    // A refit is taken only if it saves anchors and still encloses an area, so the
                    // total never rises and no shape disappears.
                    if (candidate.anchors.size() < f.subpath.anchors.size() && subpath_is_visible(candidate)) {
                        f.subpath = std::move(candidate);
                    }
                },
                cancel, worker_count);
            if (cancel()) {
                return {};
            }
            const std::uint64_t count = visible_anchor_count(fits);
            tolerance = looser;
            if (passes > 10) {
                break;
            }
            ++passes;
            if (count <= static_cast<std::uint64_t>(options.max_anchors)) {
                break;
            }
        }
    }

    // A component with holes has several jobs; this flag adds its pixels to the layer just once.
    std::vector<bool> counted(components.components.size(), false);
    std::vector<bool> filled(result.layers.size(), false);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        ImageTraceLayer& layer = result.layers[jobs[i].layer];
        const std::int32_t component = jobs[i].component;
        // The area is added before the visibility test, so a component counts even if its outline
        // is dropped.
        if (component != -1 && !counted[static_cast<std::size_t>(component)]) {
            counted[static_cast<std::size_t>(component)] = true;
            layer.area += components.components[static_cast<std::size_t>(component)].size;
        }
        PathSubpath& subpath = fits[i].subpath;
        if (!subpath_is_visible(subpath)) {
            continue;
        }
        subpath.operation = jobs[i].is_hole ? PathCombineOp::subtract : PathCombineOp::unite;
        subpath.shape_group = layer.path.next_shape_group();
        // The anchors have to be counted before the subpath is moved into the layer.
        result.anchor_count += subpath.anchors.size();
        layer.path.subpaths.push_back(std::move(subpath));
        filled[jobs[i].layer] = true;
    }
    // Layers without any visible subpath are removed only now, since the jobs refer to layers by
    // index.
    std::vector<ImageTraceLayer> kept;
    for (std::size_t i = 0; i < result.layers.size(); ++i) {
        if (filled[i]) {
            kept.push_back(std::move(result.layers[i]));
        }
    }
    // The abutting method needs this sort: its layers were created in loop order and their areas
    // are known only now. All have depth 0, so the largest comes first and equal areas are ordered
    // by colour.
    std::stable_sort(kept.begin(), kept.end(), [](const ImageTraceLayer& a, const ImageTraceLayer& b) {
        if (a.depth != b.depth) {
            return a.depth < b.depth;
        }
        if (a.area != b.area) {
            return a.area > b.area;
        }
        return palette_color_key(a.color) < palette_color_key(b.color);
    });
    result.layers = std::move(kept);
    return result;
}

}  // namespace
}  // namespace image_trace_detail

// Brings the inputs to 8 bits, smooths them if asked and hands over to trace_labelled. Deep inputs
// are converted into local buffers and passed to a second call of this function, which then takes
// the 8-bit route. Empty pixels or an unsupported channel count give an empty result.
ImageTraceResult trace_image(const PixelBuffer& pixels, const ImageTraceOptions& options,
                             const std::function<bool()>& cancel, int worker_count, const PixelBuffer* palette_source) {
    using namespace image_trace_detail;
    // Calling an empty std::function would throw, so a missing callback is turned into "not
    // cancelled" for all stages.
    const CancelQuery stage_cancel = [&cancel] { return cancel && cancel(); };
    // The separate palette image is ignored if it is the traced image itself, if mode is 2, or if
    // it is empty or has other than 1 to 4 channels; the trace then goes on without it.
    if (palette_source == &pixels || options.mode == 2 ||
        (palette_source != nullptr && (palette_source->empty() || palette_source->format().channel_count == 0 ||
                                       palette_source->format().channel_count > 4))) {
        palette_source = nullptr;
    }
    if (pixels.empty() || pixels.format().channel_count == 0 || pixels.format().channel_count > 4) {
        return {};
    }
    if (pixels.format().depth != BitDepth::u8) {
        const PixelBuffer converted = convert_deep_to_rgba8(pixels);
        if (palette_source != nullptr && palette_source->format().depth != BitDepth::u8) {
            const PixelBuffer source = convert_deep_to_rgba8(*palette_source);
            return trace_image(converted, options, cancel, worker_count, &source);
        }
        return trace_image(converted, options, cancel, worker_count, palette_source);
    }
    // Reached only with 8-bit pixels, so just the palette image is left to convert.
    if (palette_source != nullptr && palette_source->format().depth != BitDepth::u8) {
        const PixelBuffer source = convert_deep_to_rgba8(*palette_source);
        return trace_image(pixels, options, cancel, worker_count, &source);
    }
    if (options.smoothing >= 1) {
        const int radius = std::min(options.smoothing, 10);
        const PixelBuffer smoothed = smooth_pixels_for_trace(pixels, radius, stage_cancel);
        if (stage_cancel()) {
            return {};
        }
        if (palette_source == nullptr) {
            return trace_labelled(smoothed, options, stage_cancel, worker_count, nullptr);
        }
        // The palette image is smoothed with the same radius, so that its colours are blended to
        // the same degree as those of the traced pixels.
        const PixelBuffer smoothed_source = smooth_pixels_for_trace(*palette_source, radius, stage_cancel);
        if (stage_cancel()) {
            return {};
        }
        return trace_labelled(smoothed, options, stage_cancel, worker_count, &smoothed_source);
    }
    return trace_labelled(pixels, options, stage_cancel, worker_count, palette_source);
}

}  // namespace velmor
