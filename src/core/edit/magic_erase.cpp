#include "core/edit/magic_erase.h"

#include <algorithm>
#include <vector>

#include "core/edit/edit_target_p.h"
#include "core/edit/flood_fill.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor {

namespace {

using Index = std::size_t;

void advance(std::uint64_t& counter, const EditOptions& options) {
    if ((++counter) % 4096 == 0 && options.tick) {
        options.tick();
    }
}

[[nodiscard]] Rect grown_by_one(Rect r) noexcept { return Rect{r.x - 1, r.y - 1, r.width + 2, r.height + 2}; }

}  // namespace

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
        work = options.contiguous ? intersect_rect(grown_by_one(flood.filled), region) : region;
    }
    work = intersect_rect(work, view.bounds());
    if (work.empty()) {
        return {};
    }
    const auto mask_at = [&flood](int px, int py) -> std::uint8_t {
        if (!flood.region.contains(px, py)) {
            return 0;
        }
        return flood.mask[static_cast<Index>(py - flood.region.y) * static_cast<Index>(flood.region.width) +
                          static_cast<Index>(px - flood.region.x)];
    };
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
    bool any = false;
    for (int py = work.y; py < work.y + work.height; ++py) {
        for (int px = work.x; px < work.x + work.width; ++px) {
            advance(counter, options);
            float u = 0.0F;
            if (mask_at(px, py) == 1) {
                u = 1.0F;
            } else if (anti_alias && t > 0.0 && flood_point_selected(options, px, py)) {
                // The band fades from full erasing at the tolerance edge (2t) to none at 2.5t.
                const double d = test.distance(px, py);
                if (d > 2.0 * t && d < 2.5 * t && (!options.contiguous || touches_match(px, py))) {
                    u = static_cast<float>((2.5 * t - d) / (0.5 * t));
                }
            }
            if (u > 0.0F) {
                const float v = u * edit_selection_coverage(options, px, py);
                values[static_cast<Index>(py - work.y) * static_cast<Index>(work.width) +
                       static_cast<Index>(px - work.x)] = v;
                any = any || v > 0.0F;
            }
        }
    }
    if (!any) {
        return {};
    }
    if (!options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    PixelBuffer& buffer = layer->pixels();
    const Rect bounds = layer->bounds();
    Rect changed;
    for (int py = work.y; py < work.y + work.height; ++py) {
        for (int px = work.x; px < work.x + work.width; ++px) {
            advance(counter, options);
            const float v = values[static_cast<Index>(py - work.y) * static_cast<Index>(work.width) +
                                   static_cast<Index>(px - work.x)];
            if (v > 0.0F && write_pixel(buffer, buffer.pixel(px - bounds.x, py - bounds.y), options, true, v)) {
                changed = unite_rect(changed, Rect{px, py, 1, 1});
            }
        }
    }
    return changed;
}

}  // namespace velmor
