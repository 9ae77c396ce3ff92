/*
 * Turns a smart object's contents into layer pixels in three stages: decode the source, draw it
 * through placement and warp, run the smart-filter stack. The preview struct carries unfiltered
 * and filtered pixels side by side because installing needs both: the filtered ones become the
 * layer's pixels, the unfiltered ones go into the smart-filter record. Refreshing chains render
 * and install for one layer, and the document-wide pass does that for the whole layer tree with
 * one shared source cache. Rendering takes the document as const; changes to it wait until install
 * has passed its checks.
 */
#include "ui/smart_objects/smart_object_previews.h"

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "core/model/bit_depth.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_layer_preview.h"
#include "core/vector/text_warp_meshes.h"
#include "core/vector/warp_mesh.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "formats/psd/filter_effects_block.h"
#include "ui/open/smart_object_sources.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

// An "external" lock still renders, because its contents can be read from the linked file; a layer
// with another lock reason keeps the pixels it has.
bool renders_for_lock(const Layer& layer) {
    const std::string reason = smart_object_lock_reason(layer);
    return reason.empty() || reason == "external";
}

bool warp_has_points(const std::optional<SmartObjectWarp>& warp) { return warp && !warp->x.empty(); }

// A placement far larger than the canvas must not take the machine's memory:
// the area is checked before it is drawn, and a failed allocation draws none.
template <typename Draw>
std::optional<TransformedImage> drawn_within_budget(const Rect& area, Draw&& draw) {
    // Widened to 64 bits before multiplying: 30000 x 20000 pixels at 4 bytes each is
    // 2,400,000,000, which no longer fits a 32-bit int.
    const std::int64_t bytes = std::int64_t{area.width} * area.height * 4;
    const std::int64_t budget = script_memory_budget_bytes();
    // A budget of zero or less switches the check off, leaving only the allocation failures
    // handled below.
    if (budget > 0 && bytes > budget) {
        return std::nullopt;
    }
    try {
        TransformedImage drawn = draw();
        // QImage reports a failed allocation as a null image instead of throwing, so both this
        // test and the catch are needed.
        if (drawn.image.isNull()) {
            return std::nullopt;
        }
        return drawn;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The area handed to the filters and to the authored record: the canvas, grown to hold contents
// that stick out of it. An 800 x 600 canvas with bounds of 300 x 200 at (-100, 50) gives 900 x 600
// at (-100, 0).
Rect canvas_with(const Document& document, const Rect& bounds) {
    const Rect canvas = Rect::from_size(document.width(), document.height());
    return bounds.empty() ? canvas : unite_rect(canvas, bounds);
}

// Starts a preview in its unfiltered state, where the filtered pixels equal the raw ones. The 0 x
// 0 filter result marks that no stack has run; smart_filter_layer_preview_for_save tests for it.
SmartObjectLayerPreview preview_from(PixelBuffer pixels, Rect bounds) {
    SmartObjectLayerPreview preview;
    // The copy has to come before the move below, which empties the parameter.
    preview.filtered_pixels = pixels;
    preview.filtered_bounds = bounds;
    preview.pixels = std::move(pixels);
    preview.bounds = bounds;
    preview.filter_result.pixels = PixelBuffer(0, 0, PixelFormat::rgb8());
    return preview;
}

// Runs the stack over the raw pixels and replaces just the filtered half of the preview, so the
// input stays available for authoring the record. A null stack passes the preview through
// unchanged. A filter that throws a standard exception gives no preview at all, not an unfiltered
// one.
std::optional<SmartObjectLayerPreview> filtered(SmartObjectLayerPreview preview, const SmartFilterStack* stack,
                                                const Document& document) {
    if (stack == nullptr) {
        return preview;
    }
    try {
        const FilterRenderResult result = render_smart_filter_stack(
            preview.pixels, preview.bounds, canvas_with(document, preview.bounds), *stack, nullptr,
            &preview.filter_result);
        preview.filtered_pixels = result.pixels;
        preview.filtered_bounds = result.bounds;
        return preview;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<SmartObjectLayerPreview> image_preview(const QImage& image, const SmartObjectPlacement& placement,
                                                     const std::optional<SmartObjectWarp>& warp,
                                                     TransformInterpolation interpolation,
                                                     const Document& document) {
    const std::optional<TransformedImage> drawn =
        render_smart_object_pixels(image, placement, warp, interpolation, smart_object_render_clip(document));
    if (!drawn) {
        return std::nullopt;
    }
    return preview_from(pixels_from_image_rgba(drawn->image), drawn->rect);
}

// Depth first, so a group's children are refreshed before the group's own entry is looked at. A
// failing layer does not stop the walk. Each refresh authors its filter record anew, so layers
// without an existing record can be refreshed too.
void walk_rerender(Document& document, std::vector<Layer>& layers, TransformInterpolation interpolation,
                   const QString& base_folder, SmartObjectSourceRenderCache& cache, QString& problem) {
    for (Layer& layer : layers) {
        // Only groups are asked for their mutable children, which counts as a change.
        if (!std::as_const(layer).children().empty()) {
            walk_rerender(document, layer.children(), interpolation, base_folder, cache, problem);
        }
        if (!layer_is_smart_object(layer) || !renders_for_lock(layer)) {
            continue;
        }
        // The tests run in this order because the refresh must happen for each layer, even after a
        // problem is known. Only the first failing "external" layer sets the text; other failures
        // stay silent.
        if (!refresh_smart_object_layer_preview(document, layer, interpolation, true, base_folder, &cache) &&
            problem.isEmpty() && smart_object_lock_reason(layer) == "external") {
            problem = linked_smart_object_problem_text(document, layer, base_folder);
        }
    }
}

}  // namespace

// The size grows by two margins since the origin moves out by one: an 800 x 600 canvas gives 2800
// x 2600 at (-1000, -1000).
Rect smart_object_render_clip(const Document& document) {
    return {-kSmartObjectRenderMargin, -kSmartObjectRenderMargin, document.width() + 2 * kSmartObjectRenderMargin,
            document.height() + 2 * kSmartObjectRenderMargin};
}

std::optional<TransformedImage> render_smart_object_pixels(const QImage& image, const SmartObjectPlacement& placement,
                                                           TransformInterpolation interpolation,
                                                           const std::optional<Rect>& clip) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    // Eight numbers, x then y, for the corners in the order top left, top right, bottom right,
    // bottom left of the image.
    const SmartObjectQuad& quad = smart_object_render_quad(placement);
    const double w = image.width();
    const double h = image.height();
    QTransform transform;
    // True when the third corner equals second plus fourth minus first. Corners (10, 20), (110,
    // 20), (110, 70), (10, 70) pass: 110 + 10 - 10 = 110 and 20 + 70 - 20 = 70. A 200 x 100 image
    // then gets scale 0.5 on both axes and offset (10, 20), so its corner (200, 100) lands on
    // (110, 70). The comparison is exact; corners off by a rounding error take the general path
    // below.
    if (quad[4] == quad[2] + quad[6] - quad[0] && quad[5] == quad[3] + quad[7] - quad[1]) {
        // A parallelogram maps affinely; built directly, its edges stay exact.
        transform = QTransform((quad[2] - quad[0]) / w, (quad[3] - quad[1]) / w, (quad[6] - quad[0]) / h,
                               (quad[7] - quad[1]) / h, quad[0], quad[1]);
        // A quad collapsed to a line or a point has no inverse to sample the image through.
        if (!transform.isInvertible()) {
            return std::nullopt;
        }
    } else {
        const QPolygonF from{QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
        const QPolygonF to{QPointF(quad[0], quad[1]), QPointF(quad[2], quad[3]), QPointF(quad[4], quad[5]),
                           QPointF(quad[6], quad[7])};
        if (!QTransform::quadToQuad(from, to, transform)) {
            return std::nullopt;
        }
    }
    Rect area = transformed_target_rect(image, transform);
    // Clipping comes before the budget check, so a huge placement is charged only for the part
    // near the canvas. Without a clip the whole target area counts.
    if (clip) {
        area = intersect_rect(area, *clip);
        if (area.empty()) {
            return std::nullopt;
        }
    }
    return drawn_within_budget(area, [&] { return resample_transformed_rgba8(image, transform, interpolation, clip); });
}

std::optional<TransformedImage> render_smart_object_pixels(const QImage& image, const SmartObjectPlacement& placement,
                                                           const std::optional<SmartObjectWarp>& warp,
                                                           TransformInterpolation interpolation,
                                                           const std::optional<Rect>& clip) {
    // The plain overload does its own image checks, so a warp without points can be handed over
    // before the ones below.
    if (!warp_has_points(warp)) {
        return render_smart_object_pixels(image, placement, interpolation, clip);
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    const WarpMeshGrid mesh{warp->u_order, warp->v_order, warp->x, warp->y};
    // The warp bends the contents inside the affine corners, even when the
    // placement also has perspective ones.
    const std::optional<WarpSurfaceGrid> surface =
        build_warp_surface_grid(mesh, placement.transform, image.width(), image.height(), 4.0, 128);
    if (!surface) {
        return std::nullopt;
    }
    const std::optional<Rect> area = warped_target_rect(*surface, clip);
    if (!area) {
        return std::nullopt;
    }
    return drawn_within_budget(*area, [&] { return resample_warped_rgba8(image, *surface, interpolation, clip); });
}

// Finds the layer's placement, looks up its source in the document's store, obtains a decoded
// image and draws it clipped to the render area. Cache entries are keyed by source uuid alone, yet
// hold images converted for this document and files resolved from this base folder, so a cache
// must not be shared between documents or folders.
std::optional<std::pair<PixelBuffer, Rect>> render_smart_object_unfiltered_layer_preview(
    const Document& document, const Layer& layer, TransformInterpolation interpolation, const QString& base_folder,
    SmartObjectSourceRenderCache* cache) {
    if (!layer_is_smart_object(layer) || !renders_for_lock(layer)) {
        return std::nullopt;
    }
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) {
        return std::nullopt;
    }
    const SmartObjectSource* stored = document.metadata().smart_object_store.find(placement->source_uuid);
    if (stored == nullptr) {
        return std::nullopt;
    }
    SmartObjectSourceRenderCache::Entry local;
    // Binds to the map's own entry, so what is filled in below stays for the next layer with this
    // source. Without a cache the same code fills the local entry, which lasts for this call.
    SmartObjectSourceRenderCache::Entry& entry = cache != nullptr ? cache->entries[placement->source_uuid] : local;
    const SmartObjectSource* source = stored;
    if (stored->kind == 1) {
        if (!entry.linked_file_checked) {
            // Set before the lookup, so a missing file is searched for once per cache; later
            // layers with the same source fail at the test below without touching the disk.
            entry.linked_file_checked = true;
            if (const std::optional<QString> path = resolve_smart_object_external_path(*stored, base_folder)) {
                entry.linked_file = load_smart_object_file_probe(*path);
            }
        }
        if (!entry.linked_file) {
            return std::nullopt;
        }
        source = &*entry.linked_file;
    }
    // Only a successful decode is kept. After a failure the image stays empty and the next layer
    // with this source tries again.
    if (!entry.image) {
        const std::optional<QImage> decoded = decode_smart_object_source_image(*source);
        if (!decoded) {
            return std::nullopt;
        }
        entry.image = smart_object_image_for_document(*decoded, document);
    }
    QImage image = *entry.image;
    const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
    // Vector contents are drawn afresh for this placement, so the result replaces the local image
    // and never enters the cache, where layers with other placements would pick it up. If that
    // drawing fails, the decoded image is used. Warped layers always bend the decoded image.
    if (!warp_has_points(warp) && smart_object_contents_are_vector(*source)) {
        if (const std::optional<QImage> vector = render_smart_object_vector_contents(*source, *placement)) {
            image = smart_object_image_for_document(*vector, document);
        }
    }
    const std::optional<TransformedImage> drawn =
        render_smart_object_pixels(image, *placement, warp, interpolation, smart_object_render_clip(document));
    if (!drawn) {
        return std::nullopt;
    }
    return std::pair{pixels_from_image_rgba(drawn->image), drawn->rect};
}

std::optional<SmartObjectLayerPreview> render_smart_object_layer_preview(
    const Document& document, const Layer& layer, TransformInterpolation interpolation, const SmartFilterStack* stack,
    const QString& base_folder, SmartObjectSourceRenderCache* cache) {
    std::optional<std::pair<PixelBuffer, Rect>> unfiltered =
        render_smart_object_unfiltered_layer_preview(document, layer, interpolation, base_folder, cache);
    if (!unfiltered) {
        return std::nullopt;
    }
    // A given stack wins over the layer's own, which lets refresh substitute one with a converted
    // mask. Passing null therefore does not switch filtering off for a layer that has a stack.
    return filtered(preview_from(std::move(unfiltered->first), unfiltered->second),
                    stack != nullptr ? stack : layer.smart_filter_stack(), document);
}

// Draws an image supplied by the caller, without consulting a layer, the source store or a cache.
// Placement, warp and stack all come from the arguments, so contents can be previewed before they
// belong to a layer.
std::optional<SmartObjectLayerPreview> render_smart_object_image_preview(
    const QImage& image, const SmartObjectPlacement& placement, const std::optional<SmartObjectWarp>& warp,
    TransformInterpolation interpolation, const SmartFilterStack* stack, const Document& document) {
    std::optional<SmartObjectLayerPreview> preview = image_preview(
        smart_object_image_for_document(image, document), placement, warp, interpolation, document);
    if (!preview) {
        return std::nullopt;
    }
    return filtered(std::move(*preview), stack, document);
}

// Pairs the stack's output before its mask with the final layer pixels. Gives null when no stack
// has run or when the layer is not four-channel RGB, and the caller then stores that null as the
// saved preview.
std::shared_ptr<const SmartFilterLayerPreview> smart_filter_layer_preview_for_save(
    const SmartObjectLayerPreview& preview, const PixelBuffer& layer_pixels) {
    const PixelFormat format = layer_pixels.format();
    if (preview.filter_result.pixels.empty() || format.color_model != ColorMode::rgb || format.channel_count != 4) {
        return nullptr;
    }
    auto saved = std::make_shared<SmartFilterLayerPreview>();
    saved->filter_result_pixels = preview.filter_result.pixels;
    saved->filter_result_bounds = preview.filter_result.bounds;
    saved->layer_pixels = layer_pixels;
    saved->layer_bounds = preview.filtered_bounds;
    return saved;
}

bool install_smart_object_layer_preview(Document& document, Layer& layer, SmartObjectLayerPreview preview, bool author,
                                        const SmartFilterMask* mask) {
    // Record changes go into a copy of the store, so each early return below leaves the document
    // untouched. Keep steps that can return false above the point where the copy is moved back.
    SmartFilterEffectsStore store = document.metadata().smart_filter_effects_store;
    const SmartFilterStack* stack = layer.smart_filter_stack();
    if (stack != nullptr) {
        // The filter record is keyed by the placed uuid, so a filtered layer without one cannot be
        // installed.
        const std::string placed = smart_object_placed_uuid(layer);
        if (placed.empty()) {
            return false;
        }
        // The record takes the unfiltered pixels and their bounds. The mask argument, when given,
        // stands in for the stack's mask in the record only.
        if (author) {
            std::optional<SmartFilterEffectsRecord> record = psd::author_filter_effects_record(
                placed, canvas_with(document, preview.bounds), preview.pixels, preview.bounds,
                mask != nullptr ? *mask : stack->mask);
            if (!record || !store.upsert_authored(std::move(*record))) {
                return false;
            }
        } else {
            // Without authoring, the existing record is kept as it is, but it must be the only one
            // for this uuid, with its header read and its data decodable.
            const SmartFilterEffectsRecord* record = store.find_unique(placed);
            if (record == nullptr || !record->header_read || !record->decodable) {
                return false;
            }
        }
    }
    document.metadata().smart_filter_effects_store = std::move(store);
    // Previews are rendered in 8 bits; the layer has to match the document's depth.
    layer.set_pixels(convert_pixel_buffer_depth(preview.filtered_pixels, document_bit_depth(document),
                                                SampleKind::color));
    layer.set_bounds(preview.filtered_bounds);
    if (stack != nullptr) {
        // Runs after set_pixels because the saved preview holds the layer's pixels at document
        // depth. The copy is taken from the layer's own stack, so its mask keeps its original
        // depth even when a narrowed one was rendered. The stack pointer is read after the pixel
        // and bounds setters, so those must not replace the stack.
        SmartFilterStack copy = *stack;
        copy.saved_preview = smart_filter_layer_preview_for_save(preview, layer.pixels());
        layer.set_smart_filter_stack(std::move(copy));
    }
    layer.metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
    return true;
}

// Renders with an 8-bit filter mask and installs the result, returning false if either step fails.
// A deeper mask is accepted only if narrowing it to 8 bits and widening it back reproduces it
// exactly; one sample between two 8-bit levels is enough to refuse the layer, since rendering
// would lose mask detail.
bool refresh_smart_object_layer_preview(Document& document, Layer& layer, TransformInterpolation interpolation,
                                        bool author, const QString& base_folder,
                                        SmartObjectSourceRenderCache* cache) {
    std::optional<SmartFilterStack> eight_bit_stack;
    if (const SmartFilterStack* stack = layer.smart_filter_stack();
        stack != nullptr && !stack->mask.pixels.empty() && stack->mask.pixels.format().depth != BitDepth::u8) {
        const PixelBuffer narrow = convert_pixel_buffer_depth(stack->mask.pixels, BitDepth::u8, SampleKind::coverage);
        const PixelBuffer back =
            convert_pixel_buffer_depth(narrow, stack->mask.pixels.format().depth, SampleKind::coverage);
        if (back.format() != stack->mask.pixels.format() || back.width() != stack->mask.pixels.width() ||
            back.height() != stack->mask.pixels.height() ||
            !std::ranges::equal(back.data(), stack->mask.pixels.data())) {
            return false;
        }
        // Copies the whole stack and swaps only the mask. It must outlive both calls below, which
        // receive pointers into it.
        eight_bit_stack = *stack;
        eight_bit_stack->mask.pixels = narrow;
    }
    // Null makes the renderer fall back to the layer's own stack, whose mask is then empty or
    // already 8-bit.
    const SmartFilterStack* render_stack = eight_bit_stack ? &*eight_bit_stack : nullptr;
    std::optional<SmartObjectLayerPreview> preview =
        render_smart_object_layer_preview(document, layer, interpolation, render_stack, base_folder, cache);
    if (!preview) {
        return false;
    }
    return install_smart_object_layer_preview(document, layer, std::move(*preview), author,
                                              eight_bit_stack ? &eight_bit_stack->mask : nullptr);
}

std::optional<SmartObjectWarp> rescaled_warp_for_replaced_contents(const std::optional<SmartObjectWarp>& warp,
                                                                   const SmartObjectPlacement& before, double width,
                                                                   double height) {
    if (!warp) {
        return std::nullopt;
    }
    // Old contents of 200 x 100 replaced by 400 x 300 scale the warp by 2 and 3. An old side below
    // 1 counts as 1, which avoids dividing by zero.
    SmartObjectWarp scaled = scaled_smart_object_warp(*warp, width / std::max(before.width, 1.0),
                                                      height / std::max(before.height, 1.0));
    // The mesh is rebuilt from the style at the scaled size, and its columns and rows become the u
    // and v orders that drawing reads back. If no mesh can be generated, the scaled points stay in
    // place.
    if (scaled.generated) {
        if (std::optional<WarpMeshGrid> mesh =
                generate_style_warp_mesh(scaled.style, scaled.value, scaled.rotate == "Vrtc",
                                         scaled.right - scaled.left, scaled.bottom - scaled.top)) {
            scaled.u_order = mesh->columns;
            scaled.v_order = mesh->rows;
            scaled.x = std::move(mesh->x);
            scaled.y = std::move(mesh->y);
        }
    }
    return scaled;
}

// The cache lives for this one pass, so layers sharing a source decode it once, while the next
// call reads linked files again and sees their changes.
QString rerender_document_smart_object_previews(Document& document, TransformInterpolation interpolation,
                                                const QString& base_folder) {
    SmartObjectSourceRenderCache cache;
    cache.entries.max_load_factor(1.0f);
    QString problem;
    walk_rerender(document, document.layers(), interpolation, base_folder, cache, problem);
    return problem;
}

}  // namespace velmor::ui
