#include "ui/canvas/capsule_chain_writer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"
#include "core/retouch/palette_lut.h"
#include "ui/canvas/brush_stroke_compositor.h"
#include "ui/canvas/stroke_blend_rule.h"

namespace velmor::ui {

namespace {

std::atomic<bool> chains_enabled{true};

// A run of columns, both ends included; empty when first > last.
struct Run {
    std::int64_t first = 1;
    std::int64_t last = 0;
};

// The covered run of a hard capsule on row `py`, less the part `visited`
// holds and the inside of `skip`, painted through `paint`; `visited` then holds the union when it is
// one run, else the new run. A covered set on a row is one run (the capsule
// is convex), so its ends are found by walking in from the bounds with the
// exact test, and an end inside `visited` needs no walk.
template <typename Paint>
void paint_new_run(const DiscCapsule& capsule, int py, const PreviousCap* skip, Run& visited, Paint&& paint) {
    std::int64_t left = 0;
    std::int64_t right = 0;
    if (!capsule.hard_row_bounds(py, left, right)) {
        return;
    }
    if (skip != nullptr) {
        // The inside of the previous piece's end cap is visited as well,
        // also when that piece belonged to the previous chain.
        Run inside;
        previous_cap_interior(*skip, py, inside.first, inside.last);
        if (inside.first <= inside.last) {
            if (visited.first > visited.last || visited.last < inside.first - 1 ||
                visited.first > inside.last + 1) {
                if (visited.first > visited.last ||
                    inside.last - inside.first > visited.last - visited.first) {
                    visited = inside;
                }
            } else {
                visited = Run{std::min(visited.first, inside.first), std::max(visited.last, inside.last)};
            }
        }
    }
    const auto covers = [&](std::int64_t column) { return capsule.covers(static_cast<int>(column), py); };
    const bool had = visited.first <= visited.last;
    if (had && left >= visited.first && right <= visited.last) {
        return;
    }
    if (!had || right < visited.first - 1 || left > visited.last + 1) {
        // Nothing visited next to it: the whole run is new.
        while (left <= right && !covers(left)) {
            ++left;
        }
        while (right >= left && !covers(right)) {
            --right;
        }
        if (left > right) {
            return;
        }
        for (std::int64_t column = left; column <= right; ++column) {
            paint(static_cast<int>(column), 1.0f);
        }
        if (had && right >= visited.first - 1 && left <= visited.last + 1) {
            visited = Run{std::min(left, visited.first), std::max(right, visited.last)};
        } else {
            visited = Run{left, right};
        }
        return;
    }
    // The bounds meet the visited run: walk the new ends on either side.
    Run joined = visited;
    bool disjoint = false;
    Run found{};
    if (right > visited.last) {
        std::int64_t end = right;
        while (end > visited.last && !covers(end)) {
            --end;
        }
        if (end > visited.last) {
            // From the visited run outwards the first covered column starts the new part.
            std::int64_t start = std::max(left, visited.last + 1);
            while (start <= end && !covers(start)) {
                ++start;
            }
            for (std::int64_t column = start; column <= end; ++column) {
                paint(static_cast<int>(column), 1.0f);
            }
            if (start == visited.last + 1) {
                joined.last = end;
            } else {
                disjoint = true;
                found = Run{start, end};
            }
        }
    }
    if (left < visited.first) {
        std::int64_t end = left;
        while (end < visited.first && !covers(end)) {
            ++end;
        }
        if (end < visited.first) {
            std::int64_t start = std::min(right, visited.first - 1);
            while (start >= end && !covers(start)) {
                --start;
            }
            for (std::int64_t column = end; column <= start; ++column) {
                paint(static_cast<int>(column), 1.0f);
            }
            if (start == visited.first - 1) {
                joined.first = end;
            } else {
                disjoint = true;
                found = Run{end, start};
            }
        }
    }
    visited = disjoint ? found : joined;
}

}  // namespace

bool brush_capsule_chains_enabled() noexcept { return chains_enabled.load(std::memory_order_relaxed); }

void set_brush_capsule_chains_for_testing(bool enabled) noexcept {
    chains_enabled.store(enabled, std::memory_order_relaxed);
}

bool capsule_chain_accepts(const EditOptions& options) noexcept {
    return options.palette_snap == nullptr || options.palette_snap->lut == nullptr ||
           options.palette_snap->lut->colors.empty();
}

Rect composite_capsule_chain(BrushStrokeCompositor& compositor, Document& document, std::uint64_t layer_id,
                             std::span<const DiscCapsule> capsules,
                             std::span<const std::optional<PreviousCap>> skips, const EditOptions& options,
                             bool erase) {
    if (skips.size() != capsules.size()) {
        throw std::invalid_argument("The capsule chain's end caps do not match its capsules.");
    }
    if (!capsule_chain_accepts(options)) {
        throw std::invalid_argument("A palette stroke is not painted as a capsule chain.");
    }
    Layer* layer = document.find_layer(layer_id);
    if (capsules.empty() || layer == nullptr || layer->kind() != LayerKind::pixel) {
        return Rect{};
    }
    const Layer& view = *layer;
    if (view.pixels().empty()) {
        return Rect{};
    }
    compositor.ensure_layer_snapshot(document, view);
    BrushStrokeLayerSnapshot& snapshot = *compositor.mutable_snapshot();
    StrokePixelMap<float>& map = compositor.coverage_map();
    const Rect bounds = view.bounds();
    Rect area;
    bool any_area = false;
    std::int64_t work = 0;
    for (const DiscCapsule& capsule : capsules) {
        const Rect clip = intersect_rect(capsule.rect(), bounds);
        if (clip.empty()) {
            continue;
        }
        // The bands only read the snapshot: every tile they may write is kept first.
        snapshot.preserve(clip);
        map.reserve_tiles(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
        area = any_area ? unite_rect(area, clip) : clip;
        any_area = true;
        work += static_cast<std::int64_t>(clip.width) * clip.height;
    }
    if (!any_area) {
        return Rect{};
    }
    // The copy on write happens here, on the calling thread.
    PixelBuffer& buffer = layer->pixels();
    std::uint8_t* const base = buffer.data().data();
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t step = bytes_per_pixel(buffer.format());
    const std::uint16_t channels = buffer.format().channel_count;
    const int buffer_width = buffer.width();
    const int buffer_height = buffer.height();
    const float cap = std::min(1.0f, std::max<int>(options.color.a, 1) / 255.0f);
    const EditColor color = options.color;
    const EditColor secondary = options.secondary_color;
    const bool lock = options.lock_transparency;
    const float alpha = color.a / 255.0f;
    const float flow = compositor.stroke_flow();
    if (!(alpha > 0.0f) || !(flow > 0.0f)) {
        return Rect{};
    }
    const bool may_skip = !options.selection_coverage && options.softness <= 0;
    // A hard tip at full flow without a graded selection paints every pixel it
    // covers once at the full cap, after which the gate refuses it: the
    // pieces' covered runs are then all there is to visit, and the pixels
    // inside the previous end cap that the per-piece road passes over are
    // refused by the gate here.
    const bool whole_pixels = may_skip && flow >= 1.0f;

    // Per row of the area, a run of columns an earlier piece of the chain
    // visited already (empty when first > last): with whole pixels a visited
    // pixel's fate is sealed, so only the new part of each piece's run is
    // painted.
    std::vector<Run> visited(whole_pixels ? static_cast<std::size_t>(area.height) : 0);
    // Bands of whole rows: no two threads share a pixel, a coverage slot or
    // a row of the map's touched bits.
    constexpr int kBandRows = 4;
    const int bands = (area.height + kBandRows - 1) / kBandRows;
    std::vector<BandChangedBox> changed(static_cast<std::size_t>(bands));
    const auto paint_bands = [&](int begin, int end) {
        StrokePixelMap<float>::Cursor cursor(map);
        std::vector<float> coverage;
        for (int band = begin; band < end; ++band) {
            const int band_top = area.y + band * kBandRows;
            const int band_bottom = std::min(area.y + area.height, band_top + kBandRows);
            BandChangedBox& c = changed[static_cast<std::size_t>(band)];
            for (std::size_t i = 0; i < capsules.size(); ++i) {
                const DiscCapsule& capsule = capsules[i];
                const Rect rect = capsule.rect();
                const int top = std::max(band_top, rect.y);
                const int bottom = std::min(band_bottom, rect.y + rect.height);
                if (top >= bottom) {
                    continue;
                }
                const PreviousCap* skip = may_skip && !skips.empty() && skips[i] ? &*skips[i] : nullptr;
                for (int py = top; py < bottom; ++py) {
                    const int by = py - bounds.y;
                    if (by < 0 || by >= buffer_height) {
                        continue;
                    }
                    std::uint8_t* const row = base + static_cast<std::size_t>(by) * stride;
                    int entries_tile = INT32_MIN;
                    StrokePixelMap<float>::TileEntries entries;
                    // The per-piece road's checks on one pixel (the pure ones in a
                    // cheaper order: the gate first), then its blend step.
                    const auto paint = [&](int px, float k) {
                        const int bx = px - bounds.x;
                        if (bx < 0 || bx >= buffer_width) {
                            return;
                        }
                        // The default gate: untouched, or stored coverage below the cap.
                        if ((px >> 6) != entries_tile) {
                            entries = map.reserved_tile_entries(px, py);
                            entries_tile = px >> 6;
                        }
                        if ((entries.touched[py & 63] >> (px & 63) & 1u) != 0 &&
                            !(cap - kStrokeCoverageTolerance >
                              entries.values[StrokePixelMap<float>::tile_index(px, py)])) {
                            return;
                        }
                        const float s = edit_selection_coverage(options, px, py);
                        if (!(s > 0.0f)) {
                            return;
                        }
                        // The compositor's blend step: its snapshot tile is kept already.
                        if (lock && channels >= 4 && compositor.original_pixel(px, py).a == 0) {
                            return;
                        }
                        const float weight = clamp_unit(k * s);
                        float total = 0.0f;
                        if (!(weight > 0.0f) || !stroke_blend_total(*cursor(px, py), weight, alpha, flow, total)) {
                            return;
                        }
                        std::uint8_t* const pixel = row + static_cast<std::size_t>(bx) * step;
                        if (!compositor.render_pixel_from_snapshot_target(px, py, pixel, channels, color, secondary,
                                                                          lock, total, erase)) {
                            return;
                        }
                        c.add(px, py);
                    };
                    std::int64_t first = 0;
                    std::int64_t last = 0;
                    if (whole_pixels) {
                        paint_new_run(capsule, py, skip, visited[static_cast<std::size_t>(py - area.y)], paint);
                        continue;
                    }
                    capsule.row(py, skip, first, last, coverage);
                    for (std::int64_t column = first; column < last; ++column) {
                        const float k = coverage[static_cast<std::size_t>(column - first)];
                        if (k > 0.0f) {
                            paint(static_cast<int>(column), k);
                        }
                    }
                }
            }
        }
    };
    constexpr std::int64_t kLeastThreadedPixels = std::int64_t{1} << 20;
    if (work < kLeastThreadedPixels) {
        paint_bands(0, bands);
    } else {
        parallel_for_row_bands(bands, 16, 2, paint_bands);
    }
    return united_band_boxes(changed);
}

}  // namespace velmor::ui
