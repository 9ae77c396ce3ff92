/*
 * Renders linear interpolations of gradient positions into fast rgba8 drafts, exact 16- and 32-bit
 * rasters into a shared cache, and measures the boxes that aligned gradients span. A draft looks
 * up a per-thread colour table, samples positions at every fourth output pixel, then interpolates
 * between those samples and copies table colours, with both passes split into row bands. The deep
 * path evaluates position, colour and coverage for each pixel and keeps the result under the cache
 * mutex. The alignment functions rasterise a path or stroke only to read its bounds.
 */
#include "core/vector/gradient_fill_draft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/stroke_rasterizer.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

constexpr int kTableSize = 4096;
constexpr double kFeatherThreshold = 0.05;
// Each 65,536 units of cost permit one more band, up to 16. A 512 × 512 pass costs 262,144 and
// gets at most 4, and anything under one unit runs on the calling thread.
constexpr long long kBandCostUnit = 65'536;

// Bands of ⌈n / k⌉ rows, the calling thread taking the first.
template <typename Fn>
void run_row_bands(int n, long long cost, Fn&& fn) {
    if (n <= 0) {
        return;
    }
    int w = hardware_worker_threads();
    if (w < 2) {
        w = 1;
    }
    int cap = max_blocking_fanout_workers(std::min(w, 16));
    const int budget = current_blocking_fanout_budget();
    // A negative budget sets no limit. A budget of 0 brings k to 0, so the whole range runs inline
    // below.
    if (budget >= 0) {
        cap = std::min(cap, budget);
    }
    const long long by_cost = cost < kBandCostUnit ? 1 : std::min<long long>(cost / kBandCostUnit, 16);
    // The smallest limit wins: at least 16 rows per band, the worker cap, and the cost.
    const int k = static_cast<int>(std::min<long long>({std::max(n / 16, 1), cap, by_cost}));
    if (k <= 1) {
        fn(0, n);
        return;
    }
    // Rounding up makes the last band the short one: 1000 rows with k = 6 give b = 167, five full
    // bands and a last one of 165 rows. The bands never overlap, so fn may write its own rows
    // without locking.
    const int b = (n + k - 1) / k;
    const int bands = (n + b - 1) / b;
    run_worker_tasks(bands, [&](int i) {
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        fn(i * b, std::min((i + 1) * b, n));
    });
}

// The gradient with the settings that move it but do not colour it fixed.
LayerStyleGradient table_key(const LayerStyleGradient& g) {
    // Gradients that differ only in the fields reset here share one table, so dragging the angle,
    // scale or offset does not rebuild 4,096 colours. A setting that affects colour or opacity
    // must stay in the key, or stale colours would be reused.
    LayerStyleGradient key = g;
    key.angle_degrees = 0.0f;
    key.scale = 1.0f;
    key.align_with_layer = false;
    key.offset_x_percent = 0.0f;
    key.offset_y_percent = 0.0f;
    return key;
}

struct DraftTable {
    std::optional<LayerStyleGradient> key;
    std::vector<std::array<std::uint8_t, 4>> entries;
};

// Returns the calling thread's table, rebuilding it when the key differs. The reference stays
// bound to that thread's storage, and the next call there with another gradient overwrites its
// entries, so a caller must finish reading before asking again.
const std::vector<std::array<std::uint8_t, 4>>& draft_table_for(const LayerStyleGradient& g) {
    thread_local DraftTable table;
    LayerStyleGradient key = table_key(g);
    if (table.entries.size() == kTableSize && table.key && *table.key == key) {
        return table.entries;
    }
    // The key is dropped before the entries change and set again only after the last one is
    // written. If something throws in between, the next call finds no key and rebuilds instead of
    // using a half-filled table.
    table.key.reset();
    table.entries.resize(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        // Dividing by 4095 puts entry 0 exactly at position 0 and entry 4095 exactly at 1,
        // matching the scaling in draft_table_index.
        const float t = static_cast<float>(i) / static_cast<float>(kTableSize - 1);
        const RgbColor c = gradient_color(g, t, true, false);
        const float opacity = gradient_stop_opacity(g, t, true);
        // Opacity is rounded to the nearest byte: 0.5 gives 127.5 and is stored as 128.
        const long a = std::lround(std::clamp(opacity * 255.0f, 0.0f, 255.0f));
        table.entries[static_cast<std::size_t>(i)] = {c.r, c.g, c.b, static_cast<std::uint8_t>(a)};
    }
    table.key = std::move(key);
    return table.entries;
}

// The condition shared by drafts and deep rasters. The deep path additionally tests for a drawn
// stroke and, when a path is in effect, for alignment with the layer.
bool plain_gradient_fill(const VectorShapeContent& c) noexcept {
    return c.parts.empty() && c.fill.kind == VectorFillKind::gradient && !c.path_inverted &&
           c.feather <= kFeatherThreshold && c.density == 255 && c.stroke.fill_enabled;
}

bool whole_area(const VectorShapeContent& c) noexcept { return c.path.empty() || c.path_disabled; }

// The deep cache: rasters by (revision, bounds, depth), oldest first in `order`.
using DeepKey = std::tuple<std::uint64_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// `map` and `order` hold the same keys, and `bytes` is the sum of the stored rasters' sizes. The
// methods do not lock, so callers hold `mutex`. Eviction drops only the cache's reference; a
// raster still held by a caller stays alive.
struct DeepCache {
    std::mutex mutex;
    std::map<DeepKey, std::shared_ptr<const PixelBuffer>> map;
    std::list<DeepKey> order;
    std::size_t bytes = 0;
    std::size_t byte_limit = gradient_draft_detail::kDeepCacheDefaultByteLimit;

    // Needs a non-empty `order`. The size is subtracted before the map entry is erased, because
    // the raster may be gone afterwards.
    void evict_oldest() {
        const auto it = map.find(order.front());
        bytes -= it->second->byte_size();
        map.erase(it);
        order.pop_front();
    }
    void trim_to(std::size_t limit) {
        while (!order.empty() && bytes > limit) {
            evict_oldest();
        }
    }
    void clear() {
        map.clear();
        order.clear();
        bytes = 0;
    }
};

DeepCache& deep_cache() {
    static DeepCache cache;
    return cache;
}

}  // namespace

namespace gradient_draft_detail {

// Rounds to the nearest entry: t = 0.5 gives v = 2048 and entry 2048. The negated test also sends
// NaN to 0, and both range tests come before the cast because converting an out-of-range float to
// int is undefined.
int draft_table_index(float t) noexcept {
    const float v = t * static_cast<float>(kTableSize - 1) + 0.5f;
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= static_cast<float>(kTableSize - 1)) {
        return kTableSize - 1;
    }
    return static_cast<int>(v);
}

DeepCacheStats deep_cache_stats() {
    DeepCache& cache = deep_cache();
    const std::lock_guard lock(cache.mutex);
    return {cache.map.size(), cache.bytes};
}

std::size_t set_deep_cache_byte_limit(std::size_t bytes) {
    DeepCache& cache = deep_cache();
    const std::lock_guard lock(cache.mutex);
    const std::size_t old = cache.byte_limit;
    cache.byte_limit = bytes;
    cache.trim_to(bytes);
    return old;
}

void clear_deep_cache() {
    DeepCache& cache = deep_cache();
    const std::lock_guard lock(cache.mutex);
    cache.clear();
}

}  // namespace gradient_draft_detail

bool gradient_fill_draft_supported(const Layer& layer, Rect rect) {
    const VectorShapeContent* c = layer.vector_shape();
    if (c == nullptr || !plain_gradient_fill(*c) || !whole_area(*c) || rect.empty()) {
        return false;
    }
    // Widening before the multiplication keeps large rectangles from overflowing int. An area of
    // 1024 × 1024 is just enough.
    return static_cast<long long>(rect.width) * rect.height >= kGradientDraftMinPixels;
}

bool update_gradient_fill_draft_raster(Layer& layer, Rect rect, Rect box) {
    if (!gradient_fill_draft_supported(layer, rect)) {
        return false;
    }
    // The draft is rendered into a local buffer first, so an allocation failure there leaves the
    // layer's pixels and bounds as they were.
    PixelBuffer draft;
    render_gradient_fill_draft(layer.vector_shape()->fill.gradient, box, rect.x, rect.y, 1, rect.width, rect.height,
                               draft);
    layer.set_pixels(std::move(draft));
    layer.set_bounds(rect);
    return true;
}

void render_gradient_fill_draft(const LayerStyleGradient& gradient, Rect box, int origin_x, int origin_y, int step,
                                int width, int height, PixelBuffer& out) {
    if (width <= 0 || height <= 0) {
        out = PixelBuffer();
        return;
    }
    const int s = step < 2 ? 1 : step;
    // Samples the middle of each step: with step 4, output pixel 0 reads canvas position origin +
    // 2. With step 1 the offset is 0.
    const int h = s / 2;
    // Fetched before the fan-out, so that the bands running on other threads read this thread's
    // table through the captured reference rather than building their own.
    const std::vector<std::array<std::uint8_t, 4>>& table = draft_table_for(gradient);

    // Positions are taken in 64 bits so that large steps and origins cannot
    // overflow before they are narrowed to the canvas coordinates they name.
    const auto coord = [](long long v) {
        return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    // Grid point k lies at output pixel 4k, and each cell needs the point to its right and the one
    // below. A width of 9 has cells 0 to 2 and needs points 0 to 3, which is 9 / 4 + 2 = 4.
    const int gw = width / 4 + 2;
    const int gh = height / 4 + 2;
    std::vector<float> grid(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh));
    // The factor 40 weighs a grid point as 40 units of band cost, against 1 for a pixel of the
    // second pass.
    run_row_bands(gh, static_cast<long long>(gw) * gh * 40, [&](int first, int end) {
        for (int j = first; j < end; ++j) {
            const int y = coord(origin_y + 4LL * j * s + h);
            float* row = grid.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(gw);
            for (int k = 0; k < gw; ++k) {
                row[k] = gradient_position(gradient, box, coord(origin_x + 4LL * k * s + h), y,
                                           GradientSpanBasis::chord);
            }
        }
    });

    if (out.width() != width || out.height() != height || out.format() != PixelFormat::rgba8() || out.empty()) {
        out = PixelBuffer(width, height, PixelFormat::rgba8());
    }
    std::uint8_t* const base = out.data().data();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    run_row_bands(height, static_cast<long long>(width) * height, [&](int first, int end) {
        for (int py = first; py < end; ++py) {
            const int j = py / 4;
            // The fraction of the way down the cell: row 6 lies in cell row 1 with e = 0.5,
            // halfway between its upper and lower grid points.
            const float e = static_cast<float>(py % 4) * 0.25f;
            const float* g0 = grid.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(gw);
            const float* g1 = g0 + gw;
            std::uint8_t* row = base + static_cast<std::size_t>(py) * stride;
            const int y = coord(origin_y + static_cast<long long>(s) * py + h);
            for (int k = 0; 4 * k < width; ++k) {
                const float left = g0[k] + (g1[k] - g0[k]) * e;
                const float right = g0[k + 1] + (g1[k + 1] - g0[k + 1]) * e;
                const float slope = (right - left) * 0.25f;
                const float hi = std::max({g0[k], g0[k + 1], g1[k], g1[k + 1]});
                const float lo = std::min({g0[k], g0[k + 1], g1[k], g1[k + 1]});
                // Interpolation fails where the position jumps. Between corners at 0.98 and 0.02
                // it would pass through 0.5 and show colours from the middle of the gradient, so a
                // cell spanning more than 0.25 computes each pixel's position directly.
                const bool exact = hi - lo > 0.25f;
                const int last = std::min(4 * k + 4, width);
                for (int px = 4 * k; px < last; ++px) {
                    const float t = exact ? gradient_position(gradient, box, coord(origin_x + static_cast<long long>(s) * px + h), y,
                                                              GradientSpanBasis::chord)
                                          : left + static_cast<float>(px - 4 * k) * slope;
                    const std::array<std::uint8_t, 4>& c =
                        table[static_cast<std::size_t>(gradient_draft_detail::draft_table_index(t))];
                    std::copy(c.begin(), c.end(), row + static_cast<std::size_t>(px) * 4);
                }
            }
        }
    });
}

std::shared_ptr<const PixelBuffer> deep_gradient_fill_raster(const Layer& layer, BitDepth depth) {
    const VectorShapeContent* c = layer.vector_shape();
    const Rect bounds = layer.bounds();
    if (c == nullptr || depth == BitDepth::u8 || bounds.empty() || !plain_gradient_fill(*c) ||
        raster_detail::stroke_is_drawn(*c)) {
        return nullptr;
    }
    const bool whole = whole_area(*c);
    if (!whole && !c->fill.gradient.align_with_layer) {
        return nullptr;
    }
    // Within one set of bounds and one depth, the cache notices a change to the layer only through
    // its content revision.
    const DeepKey key{layer.content_revision(), bounds.x, bounds.y, bounds.width, bounds.height,
                      static_cast<std::int32_t>(depth)};
    DeepCache& cache = deep_cache();
    {
        const std::lock_guard lock(cache.mutex);
        if (const auto it = cache.map.find(key); it != cache.map.end()) {
            return it->second;
        }
    }

    const VectorRasterOptions options{bounds, false, false};
    // An empty path makes the rasteriser cover all of `bounds`, which is how a disabled path is
    // handled too.
    const CoverageBuffer coverage = rasterize_vector_path(whole ? VectorPath{} : c->path, options);
    if (coverage.bounds != bounds) {
        return nullptr;
    }
    // Without a mask box the gradient spans `bounds`. That also holds for a shape, since its
    // coverage was just found to span exactly `bounds`.
    const Rect box = raster_detail::fill_layer_mask_bounds(layer, *c, bounds).value_or(bounds);
    const DeepDomain domain = deep_domain_for(depth);
    auto buffer = std::make_shared<PixelBuffer>(bounds.width, bounds.height,
                                                with_bit_depth(PixelFormat::rgba8(), depth));
    const LayerStyleGradient& g = c->fill.gradient;
    const std::size_t cov_bpp = coverage.pixels.empty() ? 1 : bytes_per_pixel(coverage.pixels.format());
    const bool full_cover = coverage.pixels.empty();
    std::vector<float> row(static_cast<std::size_t>(bounds.width) * 4);
    for (int i = 0; i < bounds.height; ++i) {
        const std::uint8_t* cov = full_cover ? nullptr : coverage.pixels.row(i).data();
        for (int j = 0; j < bounds.width; ++j) {
            const float t = gradient_position(g, box, bounds.x + j, bounds.y + i, GradientSpanBasis::chord);
            const std::array<double, 3> rgb = gradient_color_precise(g, t, true, depth == BitDepth::f32, false);
            const float coverage_byte = full_cover ? 255.0f : static_cast<float>(cov[static_cast<std::size_t>(j) * cov_bpp]);
            float* px = row.data() + static_cast<std::size_t>(j) * 4;
            px[0] = static_cast<float>(rgb[0]);
            px[1] = static_cast<float>(rgb[1]);
            px[2] = static_cast<float>(rgb[2]);
            // Alpha is on a scale of 0 to 255: opacity 0.5 under coverage 128 gives 64.
            px[3] = gradient_stop_opacity(g, t, true) * coverage_byte;
        }
        store_rgba_row(*buffer, i, 0, bounds.width, domain, row);
    }

    std::shared_ptr<const PixelBuffer> result = std::move(buffer);
    const std::lock_guard lock(cache.mutex);
    // Another thread may have stored the same raster during the render. Returning that one lets
    // callers share a single buffer and keeps the key from entering `order` twice.
    if (const auto it = cache.map.find(key); it != cache.map.end()) {
        return it->second;
    }
    const std::size_t size = result->byte_size();
    // This also keeps the unsigned subtraction in the trim below from wrapping.
    if (size > cache.byte_limit) {
        return result;
    }
    if (cache.map.size() >= gradient_draft_detail::kDeepCacheMaxEntries) {
        cache.clear();
    }
    // Makes room before inserting: with a 512 MiB limit and a 100 MiB raster, the oldest entries
    // leave until at most 412 MiB remain.
    cache.trim_to(cache.byte_limit - size);
    cache.map.emplace(key, result);
    cache.order.push_back(key);
    cache.bytes += size;
    return result;
}

// The mask box takes precedence, then the covered box of an active, non-inverted path. Empty
// coverage falls back to `rect`.
Rect gradient_fill_alignment_bounds(const Layer& layer, Rect rect) {
    const VectorShapeContent* c = layer.vector_shape();
    if (c == nullptr || c->fill.kind != VectorFillKind::gradient || !c->fill.gradient.align_with_layer) {
        return rect;
    }
    if (const std::optional<Rect> mask_box = raster_detail::fill_layer_mask_bounds(layer, *c, rect)) {
        return *mask_box;
    }
    if (!c->path_disabled && !c->path_inverted && !c->path.empty()) {
        const CoverageBuffer coverage =
            rasterize_vector_path(c->path, {raster_detail::shape_bake_domain(*c, rect), false, false});
        if (!coverage.bounds.empty()) {
            return coverage.bounds;
        }
    }
    return rect;
}

Rect gradient_stroke_alignment_bounds(const Layer& layer, Rect rect) {
    const VectorShapeContent* c = layer.vector_shape();
    if (c == nullptr || !c->parts.empty() || !raster_detail::stroke_is_drawn(*c) ||
        c->stroke.paint.kind != VectorFillKind::gradient || !c->stroke.paint.gradient.align_with_layer) {
        return rect;
    }
    // The stroke is rasterised within the shape's coverage domain, and only its bounds are used. A
    // band without coverage falls back to `rect`.
    const Rect clip = vector_shape_coverage_domain(*c, rect);
    const VectorRasterOptions options{clip, raster_detail::stroke_snaps_to_pixels(&layer), false};
    const raster_detail::StrokeBandResult band = raster_detail::rasterize_stroke_band(c->path, c->stroke, options, nullptr);
    return band.coverage.bounds.empty() ? rect : band.coverage.bounds;
}

}  // namespace velmor
