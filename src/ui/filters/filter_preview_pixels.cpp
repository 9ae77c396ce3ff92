/*
 * Runs a filter or a recipe on a layer's pixels and mixes the outcome back through the canvas
 * selection. Both build_filter_preview_pixels overloads wrap their registry calls in three
 * callables for filter_under_selection, which picks between a render that may grow, an in-place
 * run on a crop and one on the whole buffer. Areas and selections are in document pixels, so they
 * are shifted by the area's origin before they address a buffer. No state is kept between calls,
 * and source buffers are only read.
 */
#include "ui/filters/filter_preview_pixels.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "core/model/layer_bounds.h"
#include "ui/adjustments/adjustment_pixels.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QRect qrect_of_rect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// Copies `source` into `target` at (x, y), clipped to `target`; callers pass
// buffers that fit, which debug builds check.
void blit_buffer(PixelBuffer& target, const PixelBuffer& source, int x, int y) {
    assert(target.format() == source.format());
    assert(x >= 0 && y >= 0 && x + source.width() <= target.width() && y + source.height() <= target.height());
    // The asserts are gone in builds with NDEBUG, so a format mismatch is caught again here: the
    // copy below uses one pixel size for both buffers.
    if (target.format() != source.format() || source.empty() || target.empty()) {
        return;
    }
    const Rect clipped =
        intersect_rect({x, y, source.width(), source.height()}, {0, 0, target.width(), target.height()});
    if (clipped.width <= 0 || clipped.height <= 0) {
        return;
    }
    const std::size_t size = bytes_per_pixel(target.format());
    const std::size_t bytes = static_cast<std::size_t>(clipped.width) * size;
    // Bytes of a source row that lie left of the target. With x = -3 and four bytes per pixel,
    // clipped.x is 0 and the copy starts 12 bytes into the row.
    const std::size_t skip = static_cast<std::size_t>(clipped.x - x) * size;
    for (int row = 0; row < clipped.height; ++row) {
        const std::uint8_t* from = source.row(clipped.y - y + row).data() + skip;
        std::uint8_t* to = target.row(clipped.y + row).data() + static_cast<std::size_t>(clipped.x) * size;
        std::memcpy(to, from, bytes);
    }
}

// The steps shared by the invocation and the recipe: `render` runs without
// a selection, `support` and `apply` with one.
template <typename Render, typename Support, typename Apply>
PixelBuffer filter_under_selection(const PixelBuffer& source, const FilterSelection& selection, Rect area,
                                   Rect* out, Render render, Support support, Apply apply) {
    if (out != nullptr) {
        *out = area;
    }
    const QRect area_rect = qrect_of_rect(area);
    // An empty region stands for no selection at all, so the whole source is filtered and `out`
    // takes the rendered bounds in place of the area.
    if (selection.region.isEmpty()) {
        FilterRenderResult rendered = render();
        if (out != nullptr) {
            *out = rendered.bounds;
        }
        return std::move(rendered.pixels);
    }
    const QRegion local = selection.region.intersected(area_rect);
    // When a selection exists but does not meet the layer, nothing may change, so the filter is
    // not run.
    if (local.isEmpty() || source.empty()) {
        return source;
    }
    PixelBuffer result = source;
    bool done = false;
    // With a known reach, only the selection's box plus that margin has to be filtered. A 10 by 10
    // box at (50, 50) with a reach of 5 gives a 20 by 20 crop at (45, 45), cut to the area.
    // Without a reach, or when the crop is the whole area, the filter runs on the full buffer
    // below.
    if (const std::optional<int> reach = support(); reach.has_value()) {
        const QRect grown = local.boundingRect().adjusted(-*reach, -*reach, *reach, *reach);
        const QRect crop = grown.intersected(area_rect);
        if (!crop.isEmpty() && crop != area_rect) {
            const int x = crop.x() - area.x;
            const int y = crop.y() - area.y;
            PixelBuffer part = copy_buffer_rect(source, {x, y, crop.width(), crop.height()});
            apply(part);
            blit_buffer(result, part, x, y);
            done = true;
        }
    }
    if (!done) {
        apply(result);
    }
    // The filter also changed pixels around the selection, so those come back from `source` before
    // coverage is mixed in. Both steps need the unfiltered pixels, hence the work on a copy.
    restore_pixels_outside_selection(result, source, selection.region, area);
    blend_by_selection_coverage(result, source, area_rect, selection);
    return result;
}

}  // namespace

// The result can be smaller than `rect`: {-2, 0, 10, 4} on a 100 by 100 buffer gives 8 by 4
// pixels, starting at column 0.
PixelBuffer copy_buffer_rect(const PixelBuffer& source, Rect rect) {
    const Rect clipped = intersect_rect(rect, {0, 0, source.width(), source.height()});
    if (clipped.width <= 0 || clipped.height <= 0 || source.empty()) {
        return PixelBuffer{};
    }
    PixelBuffer part(clipped.width, clipped.height, source.format());
    const std::size_t size = bytes_per_pixel(source.format());
    const std::size_t bytes = static_cast<std::size_t>(clipped.width) * size;
    for (int row = 0; row < clipped.height; ++row) {
        const std::uint8_t* from = source.row(clipped.y + row).data() + static_cast<std::size_t>(clipped.x) * size;
        std::memcpy(part.row(row).data(), from, bytes);
    }
    return part;
}

PixelBuffer build_filter_preview_pixels(const PixelBuffer& source, const FilterSelection& selection, Rect area,
                                        const FilterRegistry& registry, const FilterPreviewSettings& settings,
                                        const FilterProgress* progress, Rect* out) {
    if (!settings.preview_enabled) {
        if (out != nullptr) {
            *out = area;
        }
        return source;
    }
    const FilterInvocation& invocation = settings.invocation;
    return filter_under_selection(
        source, selection, area, out, [&] { return registry.render(invocation, source, area, true, progress); },
        [&] { return registry.translation_invariant_support(invocation); },
        [&](PixelBuffer& pixels) { registry.apply(invocation, pixels, progress); });
}

PixelBuffer build_filter_preview_pixels(const PixelBuffer& source, const FilterSelection& selection, Rect area,
                                        const FilterRegistry& registry, const FilterRecipe& recipe,
                                        const FilterProgress* progress, Rect* out) {
    return filter_under_selection(
        source, selection, area, out, [&] { return registry.render(recipe, source, area, true, progress); },
        [&] { return registry.translation_invariant_support(recipe); },
        [&](PixelBuffer& pixels) { registry.apply(recipe, pixels, progress); });
}

bool filter_recipe_fills_entire_canvas(const FilterRegistry& registry, const FilterRecipe& recipe) {
    return std::any_of(recipe.entries.begin(), recipe.entries.end(), [&](const FilterRecipeEntry& entry) {
        // The negated comparison makes a NaN opacity count as no opacity too.
        if (!entry.enabled || !(entry.opacity > 0.0)) {
            return false;
        }
        // An id the registry does not know counts as not filling the canvas.
        const FilterDefinition* definition = registry.find(entry.invocation.filter_id);
        return definition != nullptr && definition->catalog.fills_canvas;
    });
}

std::optional<FilterRenderResult> make_canvas_filling_filter_source(const PixelBuffer& source, Rect source_rect,
                                                                    Rect canvas_rect) {
    if (source.format().channel_count < 4 || source_rect.width <= 0 || source_rect.height <= 0 ||
        canvas_rect.width <= 0 || canvas_rect.height <= 0) {
        return std::nullopt;
    }
    // The union keeps parts of the layer that overhang the canvas. A source at {-20, 0, 50, 50} on
    // a canvas {0, 0, 100, 80} grows to {-20, 0, 120, 80}, with the old pixels at (0, 0) of the
    // new buffer.
    const Rect united = unite_rect(source_rect, canvas_rect);
    if (united == source_rect) {
        return std::nullopt;
    }
    FilterRenderResult grown{PixelBuffer(united.width, united.height, source.format()), united};
    std::fill(grown.pixels.data().begin(), grown.pixels.data().end(), std::uint8_t{0});
    blit_buffer(grown.pixels, source, source_rect.x - united.x, source_rect.y - united.y);
    return grown;
}

bool pixel_buffers_equal(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height() ||
        a.byte_size() != b.byte_size()) {
        return false;
    }
    const auto left = a.data();
    const auto right = b.data();
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

// The old render bounds must be read before pixels and bounds are replaced; otherwise the place
// the layer leaves would be missing from the repaint area.
Rect replace_with_filter_result(Layer& layer, FilterRenderResult result) {
    const Rect before = layer_render_bounds(layer);
    layer.pixels() = std::move(result.pixels);
    layer.set_bounds(result.bounds);
    return unite_rect(before, layer_render_bounds(layer));
}

bool editable_rgb_layer_any_depth(const Layer* layer) {
    return layer != nullptr && layer->kind() == LayerKind::pixel && layer->pixels().format().channel_count >= 3;
}

// The depth is read only after the first test has ruled out a null layer.
bool editable_rgb8_layer(const Layer* layer) {
    return editable_rgb_layer_any_depth(layer) && layer->pixels().format().depth == BitDepth::u8;
}

}  // namespace velmor::ui
