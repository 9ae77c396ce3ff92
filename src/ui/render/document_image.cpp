/*
 * Renders a document, or a rectangle or region of it, to images, with temporary changes to layers
 * passed along as a list of overrides. The public functions build that list from hidden ids, moved
 * bounds or replacement pixels, then hand it to the rectangle, region, banded or deep renderer.
 * The banded paths clip the rectangle to the canvas here first, while the other paths pass it on
 * as given. Isolated layers take another route: they are moved into a scratch document that is
 * then rendered like any other. The override lists are locals holding borrowed pixel pointers, so
 * they must live until the render call returns.
 */
#include "ui/render/document_image.h"

#include <algorithm>
#include <unordered_set>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "render/render_tree.h"
#include "ui/render/deep_rect_renderer.h"
#include "ui/render/document_rect_renderer.h"

namespace velmor::ui {

namespace {

using render_detail::LayerBoundsOverride;
using render_detail::LayerBoundsOverrides;

// An empty list becomes null, so a call whose ids all turned out to be unknown renders exactly
// like one without overrides. The pointer refers to the caller's own list, so never pass a
// temporary.
[[nodiscard]] const LayerBoundsOverrides* list_or_null(const LayerBoundsOverrides& overrides) noexcept {
    return overrides.empty() ? nullptr : &overrides;
}

// A negative width or height counts as 0, which makes the rectangle empty and any intersection
// with it empty too.
[[nodiscard]] QRect whole_document(const Document& document) {
    return QRect(0, 0, std::max(document.width(), 0), std::max(document.height(), 0));
}

// Adds to the end of `out` and leaves earlier entries in place, so a caller can combine these with
// hidden-layer entries.
void append_layer_bounds(LayerBoundsOverrides& out, const Document& document,
                         const std::vector<LayerBoundsPair>& layer_bounds) {
    for (const auto& [id, bounds] : layer_bounds) {
        LayerBoundsOverride entry;
        entry.layer_id = id;
        entry.bounds = bounds;
        // The mask position is worked out from where the layer lies now, so it has to be computed
        // against the unchanged document. It is empty for an unlinked mask, which then gets no new
        // position.
        entry.mask_bounds = linked_mask_bounds_for_layer_bounds_override(document, id, bounds);
        out.push_back(entry);
    }
}

// Stores the pointer and not the pixels, so the buffer must outlive the returned entry. Unlike a
// bounds override, it sets no mask bounds.
[[nodiscard]] LayerBoundsOverride pixels_override(std::uint64_t layer_id, const PixelBuffer* pixels, Rect bounds) {
    LayerBoundsOverride entry;
    entry.layer_id = layer_id;
    entry.bounds = bounds;
    entry.pixels = pixels;
    return entry;
}

// The clipped banded render of the rectangle, null when it misses the document.
[[nodiscard]] QImage banded_render(const Document& document, const QRect& rect, bool preserve_alpha,
                                   const LayerBoundsOverrides& overrides, QRect* clipped_out = nullptr) {
    // Normalizing first turns a rectangle dragged from right to left into one with positive size.
    // For a 100 by 80 document, a 50 by 50 rectangle at -10,-10 is clipped to 0,0 with size 40 by
    // 40.
    const QRect clipped = rect.normalized().intersected(whole_document(document));
    // Written before the empty test, so the caller gets the clipped rectangle even when the image
    // is null.
    if (clipped_out != nullptr) {
        *clipped_out = clipped;
    }
    if (clipped.isEmpty()) {
        return {};
    }
    return render_document_rect_banded(document, clipped, preserve_alpha, overrides);
}

// Whether the ids of the subtree are non-zero and unique among `seen`.
[[nodiscard]] bool collect_unique_ids(const Layer& layer, std::unordered_set<std::uint64_t>& seen) {
    // A zero id is refused before it is inserted. On failure the ids gathered so far stay in
    // `seen`, so callers that want to go on must pass a copy.
    if (layer.id() == 0 || !seen.insert(layer.id()).second) {
        return false;
    }
    return std::all_of(layer.children().begin(), layer.children().end(),
                       [&](const Layer& child) { return collect_unique_ids(child, seen); });
}

// Installs a fresh raster view context on the calling thread for its lifetime.
class RasterViewContextScope {
public:
    // The old pointer is saved in the initializer list, before the body overwrites it; the
    // destructor needs it to restore the outer context.
    RasterViewContextScope() noexcept : previous_(render_detail::raster_view_context) {
        render_detail::raster_view_context = &context_;
    }
    ~RasterViewContextScope() { render_detail::raster_view_context = previous_; }
    // A copy would restore the pointer a second time, possibly after another scope had been
    // installed, so copying is disabled.
    RasterViewContextScope(const RasterViewContextScope&) = delete;
    RasterViewContextScope& operator=(const RasterViewContextScope&) = delete;

private:
    // The thread's pointer refers to this member, so the context is valid exactly as long as the
    // scope object lives.
    render_detail::RasterViewContext context_;
    const render_detail::RasterViewContext* previous_;
};

}  // namespace

// Builds one entry for each listed id that is found, in the order given. A repeated id gives a
// repeated entry.
LayerBoundsOverrides hidden_layer_overrides(const Document& document, const std::vector<std::uint64_t>& hidden_ids) {
    LayerBoundsOverrides overrides;
    for (const std::uint64_t id : hidden_ids) {
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        LayerBoundsOverride entry;
        entry.layer_id = id;
        // The entry keeps the layer where it already is: an adjustment uses its own bounds, other
        // kinds the bounds of their pixels. What hides the layer is the visibility flag below.
        entry.bounds = layer->kind() == LayerKind::adjustment ? layer->bounds() : layer_pixel_bounds(*layer);
        entry.visible = false;
        overrides.push_back(entry);
    }
    return overrides;
}

std::optional<Rect> linked_mask_bounds_for_layer_bounds_override(const Document& document, std::uint64_t layer_id,
                                                                 Rect bounds) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !layer->mask() || !layer_mask_linked(*layer)) {
        return std::nullopt;
    }
    const Rect pixel_bounds = layer_pixel_bounds(*layer);
    const Rect mask = layer->mask()->bounds;
    // The mask moves by the same offset as the layer and keeps its size, even if `bounds` has
    // another size. With pixels at 10,10, a mask at 30,20 and new bounds at 50,10, the mask goes
    // to 30 + 50 - 10 = 70 and 20 + 10 - 10 = 20.
    return Rect{mask.x + bounds.x - pixel_bounds.x, mask.y + bounds.y - pixel_bounds.y, mask.width, mask.height};
}

QImage qimage_from_document(const Document& document, bool preserve_alpha) {
    return render_document_rect(document, whole_document(document), preserve_alpha, nullptr, kNoStrokePatchWindows);
}

QImage qimage_from_document_rect(const Document& document, const QRect& rect, bool preserve_alpha) {
    return render_document_rect(document, rect, preserve_alpha, nullptr, kNoStrokePatchWindows);
}

QImage qimage_from_document_rect_with_layer_bounds(const Document& document, const QRect& rect, bool preserve_alpha,
                                                   const std::vector<LayerBoundsPair>& layer_bounds) {
    LayerBoundsOverrides overrides;
    append_layer_bounds(overrides, document, layer_bounds);
    return render_document_rect(document, rect, preserve_alpha, list_or_null(overrides), kNoStrokePatchWindows);
}

QImage qimage_from_document_rect_with_layer_bounds(const Document& document, const QRect& rect, bool preserve_alpha,
                                                   std::uint64_t layer_id, Rect bounds) {
    // Wraps the single pair in a list, so one layer and many layers follow the same path.
    return qimage_from_document_rect_with_layer_bounds(document, rect, preserve_alpha, {{layer_id, bounds}});
}

// The one function here that forwards stroke windows from its caller; the others pass
// `kNoStrokePatchWindows`.
std::vector<RenderedDocumentPatch> qimage_patches_from_document_region(const Document& document,
                                                                       const QRegion& region, bool preserve_alpha,
                                                                       const StrokePatchWindows& windows) {
    return render_document_region(document, region, preserve_alpha, nullptr, windows);
}

std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_bounds(
    const Document& document, const QRegion& region, bool preserve_alpha,
    const std::vector<LayerBoundsPair>& layer_bounds) {
    LayerBoundsOverrides overrides;
    append_layer_bounds(overrides, document, layer_bounds);
    return render_document_region(document, region, preserve_alpha, list_or_null(overrides), kNoStrokePatchWindows);
}

QImage qimage_from_document_rect_with_layer_pixels(const Document& document, const QRect& rect, bool preserve_alpha,
                                                   std::uint64_t layer_id, const PixelBuffer& pixels, Rect bounds) {
    // The list always has one entry, so its address is passed without the null conversion used
    // elsewhere.
    const LayerBoundsOverrides overrides{pixels_override(layer_id, &pixels, bounds)};
    return render_document_rect(document, rect, preserve_alpha, &overrides, kNoStrokePatchWindows);
}

std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_pixels(
    const Document& document, const QRegion& region, bool preserve_alpha, std::uint64_t layer_id,
    const PixelBuffer& pixels, Rect bounds) {
    const LayerBoundsOverrides overrides{pixels_override(layer_id, &pixels, bounds)};
    return render_document_region(document, region, preserve_alpha, &overrides, kNoStrokePatchWindows);
}

std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_pixel_overrides(
    const Document& document, const QRegion& region, bool preserve_alpha,
    const std::vector<LayerPixelsOverride>& requested) {
    LayerBoundsOverrides overrides;
    overrides.reserve(requested.size());
    for (const LayerPixelsOverride& override_entry : requested) {
        overrides.push_back(pixels_override(override_entry.layer_id, override_entry.pixels, override_entry.bounds));
    }
    return render_document_region(document, region, preserve_alpha, list_or_null(overrides), kNoStrokePatchWindows);
}

QImage qimage_from_document_rect_with_hidden_layers(const Document& document, const QRect& rect, bool preserve_alpha,
                                                    const std::vector<std::uint64_t>& hidden_ids) {
    const LayerBoundsOverrides overrides = hidden_layer_overrides(document, hidden_ids);
    return render_document_rect(document, rect, preserve_alpha, list_or_null(overrides), kNoStrokePatchWindows);
}

QImage qimage_from_document_rect_with_hidden_layers_banded(const Document& document, const QRect& rect,
                                                           bool preserve_alpha,
                                                           const std::vector<std::uint64_t>& hidden_ids) {
    // Clipping comes before the overrides are built, so a rectangle off the canvas costs no layer
    // lookups.
    const QRect clipped = rect.normalized().intersected(whole_document(document));
    if (clipped.isEmpty()) {
        return {};
    }
    return render_document_rect_banded(document, clipped, preserve_alpha, hidden_layer_overrides(document, hidden_ids));
}

QImage qimage_from_document_rect_with_hidden_layers_and_layer_bounds_banded(
    const Document& document, const QRect& rect, bool preserve_alpha, const std::vector<std::uint64_t>& hidden_ids,
    const std::vector<LayerBoundsPair>& layer_bounds) {
    const QRect clipped = rect.normalized().intersected(whole_document(document));
    if (clipped.isEmpty()) {
        return {};
    }
    LayerBoundsOverrides overrides = hidden_layer_overrides(document, hidden_ids);
    append_layer_bounds(overrides, document, layer_bounds);
    return render_document_rect_banded(document, clipped, preserve_alpha, overrides);
}

std::vector<RenderedDocumentPatch> qimage_patch_from_document_rect_with_layer_pixels_banded(
    const Document& document, const QRect& rect, bool preserve_alpha, std::uint64_t layer_id,
    const PixelBuffer& pixels, Rect bounds) {
    const LayerBoundsOverrides overrides{pixels_override(layer_id, &pixels, bounds)};
    QRect clipped;
    QImage image = banded_render(document, rect, preserve_alpha, overrides, &clipped);
    // A null image covers both a rectangle that misses the document and a render that gave
    // nothing. Either way the result is an empty list and not a patch with a null image.
    if (image.isNull()) {
        return {};
    }
    // The patch carries the clipped rectangle, because that is the area the image covers; the
    // requested one may be larger.
    return {RenderedDocumentPatch{clipped, std::move(image)}};
}

// Takes the layers by value and moves them into the scratch document, so callers can give up their
// copies.
QImage render_layers_isolated(const Document& document, std::vector<Layer> layers) {
    Document scratch(document.width(), document.height(), PixelFormat::rgba8());
    // Layer styles can take their light from the document, so without this they could look
    // different from the source.
    scratch.set_global_light(document.metadata().global_light);
    std::unordered_set<std::uint64_t> seen;
    for (Layer& layer : layers) {
        // Works on a copy so that a refused layer leaves no ids behind. If layer 5 is followed by
        // a group 7 that contains another 5, the copy gains 7 and then fails; `seen` stays at 5,
        // and a later layer 7 can still be added normally.
        std::unordered_set<std::uint64_t> ids = seen;
        if (collect_unique_ids(layer, ids)) {
            seen = std::move(ids);
            scratch.add_layer(std::move(layer));
        } else {
            // The same layer twice (or an id of 0) is still drawn; the scratch
            // document only refuses to hold it as a tree.
            scratch.layers().push_back(std::move(layer));
        }
    }
    return qimage_from_document(scratch, true);
}

QImage render_layer_isolated(const Document& document, const Layer& layer) {
    Layer copy = layer;
    copy.set_visible(true);
    std::vector<Layer> layers;
    // Pushed with a move because a braced initializer list would copy the layer, with its pixels
    // and children, once more.
    layers.push_back(std::move(copy));
    return render_layers_isolated(document, std::move(layers));
}

QImage render_pasteboard_patch(const Document& document, const QRect& rect,
                               const std::vector<std::uint64_t>& hidden_ids) {
    const LayerBoundsOverrides overrides = hidden_layer_overrides(document, hidden_ids);
    const LayerBoundsOverrides* list = list_or_null(overrides);
    // Taken over without normalizing or clipping, so coordinates may be negative or lie beyond the
    // canvas.
    const Rect area{rect.x(), rect.y(), rect.width(), rect.height()};
    // Documents that are not 8 bits per channel go to the deep renderer, which also receives an
    // empty area; the checks below serve the 8-bit path.
    if (document.color_state().depth != BitDepth::u8) {
        return render_document_rect_deep(document, area, true, list, kNoStrokePatchWindows);
    }
    if (area.empty()) {
        return {};
    }
    QImage image(area.width, area.height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    // A new QImage has undefined contents, and compositing blends over what is there, so it must
    // be cleared first.
    image.fill(Qt::transparent);
    composite_document_into(image, true, document, area, list, nullptr, nullptr);
    return image;
}

Rect group_visible_alpha_bounds(const Layer& group, Rect rect, const PatternStore& patterns) {
    if (rect.empty()) {
        return rect;
    }
    // The silhouette is a render of its own and may run inside another one on this thread. The
    // scope gives it a separate context and puts the outer one back on return.
    const RasterViewContextScope nested_render;
    const PixelBuffer silhouette = render_detail::group_silhouette_rgb8(group, rect, &patterns);
    const std::optional<Rect> visible = layer_visible_alpha_bounds(silhouette, rect);
    return visible ? *visible : rect;
}

}  // namespace velmor::ui
