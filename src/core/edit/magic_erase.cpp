/*
 * Erases the pixels that match the colour at a clicked point, with an optional soft edge. A flood
 * over either the layer itself or a supplied sample image yields a mask; a second pass turns that
 * mask, the fade band and the selection coverage into one float per pixel of a work rectangle.
 * Only when some value is positive is the layer given alpha if needed and written, by a banded
 * alpha-only writer or a general per-pixel one. Both writers read the same row-major value array,
 * sized to the work rectangle, and return the area that changed.
 */
#include "core/edit/magic_erase.h"

#include <algorithm>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/edit_target_p.h"
#include "core/edit/flood_fill.h"
#include "core/edit/magic_erase_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

using Index = std::size_t;

// The passes run in bands, so the caller's tick comes once after each, on the
// calling thread.
void tick(const EditOptions& options) {
    if (options.tick) {
        options.tick();
    }
}

// Room for the soft edge of a contiguous erase, which reaches at most one pixel beyond the match.
[[nodiscard]] Rect grown_by_one(Rect r) noexcept { return Rect{r.x - 1, r.y - 1, r.width + 2, r.height + 2}; }

constexpr int kMaxBands = 16;
constexpr int kMinBandRows = 16;

// The selection callables come from the caller and need not be safe to call
// from several threads, so with them a pass stays on the calling thread.
template <typename Fn>
void for_row_bands(int rows, const EditOptions& options, Fn&& fn) {
    if (options.selection_coverage || options.selection_contains) {
        fn(0, rows);
        return;
    }
    parallel_for_row_bands(rows, kMaxBands, kMinBandRows, fn);
}

}  // namespace

// Handles the formats and options the alpha-only writer does not, by passing each positive value
// to write_pixel as an erase. The work rectangle must lie inside bounds, as buffer coordinates are
// taken relative to it, and only pixels that write_pixel reports as changed enter the result.
Rect magic_erase_write_scalar(PixelBuffer& buffer, Rect bounds, Rect work, const float* values,
                              const EditOptions& options) {
    Rect changed;
    for (int py = work.y; py < work.y + work.height; ++py) {
        const float* row = values + static_cast<Index>(py - work.y) * static_cast<Index>(work.width);
        for (int px = work.x; px < work.x + work.width; ++px) {
            const float v = row[px - work.x];
            if (v > 0.0F && write_pixel(buffer, buffer.pixel(px - bounds.x, py - bounds.y), options, true, v)) {
                changed = unite_rect(changed, Rect{px, py, 1, 1});
            }
        }
    }
    return changed;
}

// The fast writer touches nothing but the fourth byte of a pixel, so it is limited to four 8-bit
// channels with unlocked transparency and no palette snapping.
bool magic_erase_alpha8_applies(const PixelBuffer& buffer, const EditOptions& options) noexcept {
    const PixelFormat format = buffer.format();
    return format.depth == BitDepth::u8 && format.channel_count == 4 && !options.lock_transparency &&
           !palette_snap_active(options.palette_snap);
}

// Lowers alpha in place, leaving the colour bytes alone. Bands cover separate rows, so they can
// share the base pointer and the value array without locking.
Rect magic_erase_write_alpha8(PixelBuffer& buffer, Rect bounds, Rect work, const float* values,
                              const EditOptions& options) {
    if (work.empty()) {
        return {};
    }
    // Mutable rows are taken once here: a copy-on-write buffer must not be
    // asked for them from several bands.
    std::uint8_t* base = buffer.pixel(work.x - bounds.x, work.y - bounds.y);
    const std::size_t stride = buffer.stride_bytes();
    // The same float steps as write_pixel_blend's erase, so the bytes agree.
    const float strength = static_cast<float>(std::max<int>(options.color.a, 1));
    const int rows = work.height;
    const auto band = [&](int begin, int end) {
        Rect changed;
        for (int r = begin; r < end; ++r) {
            std::uint8_t* pixel = base + static_cast<std::size_t>(r) * stride;
            const float* row = values + static_cast<Index>(r) * static_cast<Index>(work.width);
            int first = -1;
            int last = -1;
            for (int i = 0; i < work.width; ++i, pixel += 4) {
                const float v = row[i];
                // Written as a negated test so that NaN is skipped along with zero and negative
                // values.
                if (!(v > 0.0F)) {
                    continue;
                }
                // At strength 255 a value of 0.5 gives h = 0.5 and takes alpha 200 to 100; a value
                // of 1 takes it to 0.
                const float h = std::min(v, 1.0F) * strength / 255.0F;
                const auto a = static_cast<std::uint8_t>(clamp_byte((1.0F - h) * static_cast<float>(pixel[3])));
                if (a != pixel[3]) {
                    pixel[3] = a;
                    first = first < 0 ? i : first;
                    last = i;
                }
            }
            // One rectangle per row, from the first to the last changed pixel; unchanged pixels
            // between them are included.
            if (first >= 0) {
                changed = unite_rect(changed, Rect{work.x + first, work.y + r, last - first + 1, 1});
            }
        }
        return changed;
    };
    const int bands = row_band_count(rows, kMaxBands, kMinBandRows);
    if (bands <= 1) {
        return band(0, rows);
    }
    // Each band stores its result in its own slot, and the slots are united only after the tasks
    // have run.
    std::vector<Rect> band_changed(static_cast<Index>(bands));
    run_worker_tasks(bands, [&](int b) {
        // Neighbouring bands share the same boundary formula, so no row is missed or done twice:
        // 100 rows in 3 bands split at 33 and 66. The product is formed in long long to avoid
        // overflow.
        const int begin = static_cast<int>(static_cast<long long>(rows) * b / bands);
        const int end = static_cast<int>(static_cast<long long>(rows) * (b + 1) / bands);
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        band_changed[static_cast<Index>(b)] = band(begin, end);
    });
    Rect changed;
    for (const Rect& r : band_changed) {
        changed = unite_rect(changed, r);
    }
    return changed;
}

Rect magic_erase(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                 const EditOptions& options, bool anti_alias, const FloodSampleImage* sample) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return {};
    }
    const Rect canvas = canvas_rect(document);
    if (!canvas.contains(x, y) || !flood_point_selected(options, x, y) || layer->pixels().empty()) {
        return {};
    }
    const Layer& view = *layer;  // reads must not move the layer's revisions
    const PixelFormat format = view.pixels().format();
    // A sample without pixels counts as no sample, and the flood then reads the layer itself.
    const bool sampled = sample != nullptr && sample->pixels != nullptr;
    const Rect selected_canvas = options.selection_bounds ? intersect_rect(canvas, *options.selection_bounds) : canvas;
    FloodSource source;
    Rect region;
    if (sampled) {
        source.sample = sample;
        source.format = PixelFormat::rgba8();
        region = selected_canvas;
    } else {
        source.buffer = &view.pixels();
        source.bounds = view.bounds();
        source.format = format;
        // Without four channels, or with transparency locked, the flood stays within the layer's
        // bounds; otherwise it may run across the selected canvas, including canvas outside the
        // layer.
        const bool restricted = format.channel_count < 4 || options.lock_transparency;
        region = restricted ? view.bounds() : selected_canvas;
        if (restricted && source.pixel(x, y) == nullptr) {
            return {};
        }
    }
    if (!region.contains(x, y)) {
        return {};
    }
    const bool skip_transparent = !sampled && options.lock_transparency && format.channel_count >= 4;
    const FloodColorTest test(source, x, y, options.tolerance, skip_transparent);
    // With transparency locked, a fully transparent starting pixel ends the erase; deep formats
    // keep their seed as floats, hence the two tests.
    if (skip_transparent && (test.deep ? test.seed_deep[3] <= 0.0F : test.seed[3] == 0)) {
        return {};
    }
    std::uint64_t counter = 0;
    const FloodRegion flood = collect_flood_region(region, x, y, options, test, counter);
    if (flood.filled.empty()) {
        return {};
    }
    Rect work = flood.filled;
    if (anti_alias) {
        // In a contiguous erase a faded pixel must touch a match, so one extra ring is enough.
        // Otherwise close colours anywhere in the region may fade, and all of it has to be
        // visited.
        work = options.contiguous ? intersect_rect(grown_by_one(flood.filled), region) : region;
    }
    // The flood may extend past the layer, but erasing never grows it; this also keeps the
    // writers' buffer coordinates valid.
    work = intersect_rect(work, view.bounds());
    if (work.empty()) {
        return {};
    }
    // Answers 0 outside the flooded region, so the neighbour test below can probe past its edges
    // without an index check.
    const auto mask_at = [&flood](int px, int py) -> std::uint8_t {
        if (!flood.region.contains(px, py)) {
            return 0;
        }
        return flood.mask[static_cast<Index>(py - flood.region.y) * static_cast<Index>(flood.region.width) +
                          static_cast<Index>(px - flood.region.x)];
    };
    // Diagonal neighbours count as touching.
    const auto touches_match = [&mask_at](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && mask_at(px + dx, py + dy) == 1) {
                    return true;
                }
            }
        }
        return false;
    };
    const double t = test.tolerance;
    std::vector<float> values(static_cast<Index>(work.width) * static_cast<Index>(work.height), 0.0F);
    // One char per row lets bands write their flags concurrently; vector<bool> packs flags into
    // shared words, and those writes would race.
    std::vector<char> row_any(static_cast<Index>(work.height), 0);
    for_row_bands(work.height, options, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const int py = work.y + r;
            float* row = values.data() + static_cast<Index>(r) * static_cast<Index>(work.width);
            bool any_in_row = false;
            for (int px = work.x; px < work.x + work.width; ++px) {
                float u = 0.0F;
                if (mask_at(px, py) == 1) {
                    u = 1.0F;
                } else if (anti_alias && t > 0.0 && flood_point_selected(options, px, py)) {
                    // The band fades from full erasing at the tolerance edge (2t) to none at 2.5t.
                    const double d = test.distance(px, py);
                    if (d > 2.0 * t && d < 2.5 * t && (!options.contiguous || touches_match(px, py))) {
                        // With t = 10 the band lies between 20 and 25, and a distance of 22 gives
                        // (25 - 22) / 5 = 0.6.
                        u = static_cast<float>((2.5 * t - d) / (0.5 * t));
                    }
                }
                if (u > 0.0F) {
                    // Partial selection scales the erase, and zero coverage leaves the row flag
                    // unset.
                    const float v = u * edit_selection_coverage(options, px, py);
                    row[px - work.x] = v;
                    any_in_row = any_in_row || v > 0.0F;
                }
            }
            row_any[static_cast<Index>(r)] = any_in_row ? 1 : 0;
        }
    });
    tick(options);
    // Stops before the first mutable access to the pixels, so an erase with no effect adds no
    // alpha channel.
    if (std::find(row_any.begin(), row_any.end(), 1) == row_any.end()) {
        return {};
    }
    if (!options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    // Buffer and bounds are fetched after the alpha step, so the choice of writer below sees the
    // format that step leaves behind.
    PixelBuffer& buffer = layer->pixels();
    const Rect bounds = layer->bounds();
    const Rect changed = magic_erase_alpha8_applies(buffer, options)
                             ? magic_erase_write_alpha8(buffer, bounds, work, values.data(), options)
                             : magic_erase_write_scalar(buffer, bounds, work, values.data(), options);
    tick(options);
    return changed;
}

}  // namespace velmor
