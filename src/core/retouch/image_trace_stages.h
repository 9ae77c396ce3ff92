#pragma once

// The stages of the image tracer, in the order trace_image runs them. Only
// the tracer and its tests use this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/retouch/image_trace.h"
#include "core/retouch/palette_quantize.h"
#include "core/vector/curve_fitting.h"

namespace velmor::image_trace_detail {

using CancelQuery = std::function<bool()>;

// fn(begin, end) over [0, n) in at most min(machine threads, 8) ranges (fewer
// when `worker_count` is positive and smaller), each range on a thread of its
// own; a single range runs on the calling thread. The first exception of a
// range, in range order, is rethrown after every range has ended.
void parallel_chunks(std::size_t n, std::size_t grain, int worker_count,
                     const std::function<void(std::size_t, std::size_t)>& fn);
// The ranges parallel_chunks would run for `machine_threads`.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> parallel_chunk_ranges(std::size_t n, std::size_t grain,
                                                                                     int worker_count,
                                                                                     int machine_threads);

struct LabelMap {
    int width = 0;
    int height = 0;
    std::vector<std::int32_t> labels;  // palette index per pixel, −1 untraced
    std::vector<RgbColor> palette;
};

[[nodiscard]] PixelBuffer convert_deep_to_rgba8(const PixelBuffer& pixels);
[[nodiscard]] PixelBuffer smooth_pixels_for_trace(const PixelBuffer& pixels, int radius, const CancelQuery& cancel);
void box_blur_axis_alpha_weighted(PixelBuffer& pixels, int radius, bool along_rows);
[[nodiscard]] LabelMap build_label_map(const PixelBuffer& pixels, const ImageTraceOptions& options,
                                       const CancelQuery& cancel, int worker_count, const PixelBuffer* palette_source);
void merge_similar_palette(std::vector<RgbColor>& palette, std::vector<std::uint64_t>& counts,
                           std::uint32_t largest_distance);
// The flat colours of a picture made of at most k (and at most 32) areas of
// flat colour whose edges are anti-aliased blends of them: those colours
// exactly, in key order, however many blends the edges add. None for other
// pictures (photos, gradients, noise).
[[nodiscard]] std::optional<std::vector<RgbColor>> flat_color_palette(const std::vector<PaletteColorCount>& counts,
                                                                      std::size_t k);
[[nodiscard]] std::vector<std::int32_t> assign_colors_exact(const std::vector<PaletteColorCount>& entries,
                                                            const std::vector<RgbColor>& palette,
                                                            const CancelQuery& cancel, int worker_count);

struct Component {
    std::int32_t label = -1;
    std::int64_t size = 0;
};

struct ComponentMap {
    std::vector<std::int32_t> ids;  // −1 untraced
    std::vector<Component> components;
};

struct LabelBounds {
    std::int32_t min_x = 0;
    std::int32_t min_y = 0;
    std::int32_t max_x = -1;  // below 0: the label has no pixels
    std::int32_t max_y = -1;
};

struct Nesting {
    std::vector<std::int32_t> parent;
    std::vector<std::int64_t> enclosing_area;
    std::vector<std::int32_t> depth;
};

struct TracedLoop {
    std::vector<FitPoint> points;
    Rect bounds{};
    std::int32_t component = -1;
    bool is_hole = false;
    std::int32_t seed_x = 0;
    std::int32_t seed_y = 0;
};

// False when cancelled; the labels are then unchanged.
bool apply_majority_filter(LabelMap& map, const CancelQuery& cancel);
void remove_speckles(LabelMap& map, std::int64_t smallest_size, const CancelQuery& cancel);
[[nodiscard]] ComponentMap label_components(const LabelMap& map);
[[nodiscard]] std::vector<LabelBounds> label_bounds(const LabelMap& map);
[[nodiscard]] Nesting compute_nesting(const LabelMap& map, const ComponentMap& components,
                                      const std::vector<TracedLoop>& loops);

// The vertices of a pixel outline with its stair steps (edges no longer than
// `step_limit` whose ends turn opposite ways) replaced by their midpoints.
[[nodiscard]] std::vector<FitPoint> smooth_stair_steps(const std::vector<FitPoint>& points, double step_limit);
[[nodiscard]] bool subpath_is_visible(const PathSubpath& subpath) noexcept;

}  // namespace velmor::image_trace_detail
