#pragma once

// The pixels of a smart object layer: its contents drawn through the
// placement (optionally bent by a warp) and passed through its smart-filter
// stack, and installing them in the layer. Nothing here shows a message or
// throws; failures are empty values or false and leave the document as it
// was. Runs on the caller's thread; `render_smart_object_pixels` may run on
// worker threads too.

#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/model/document.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "filters/filter_types.h"
#include "ui/render/transform_resamplers.h"

namespace velmor::ui {

struct SmartObjectLayerPreview {
    PixelBuffer pixels;  // 8-bit RGBA, before smart filters
    Rect bounds;
    PixelBuffer filtered_pixels;
    Rect filtered_bounds;
    FilterRenderResult filter_result;  // the stack's output before its mask
};

// Decoded contents shared by the layers of one re-render; never invalidated
// while it lives. One thread only.
struct SmartObjectSourceRenderCache {
    struct Entry {
        bool linked_file_checked = false;
        std::optional<SmartObjectSource> linked_file;
        std::optional<QImage> image;
    };
    std::unordered_map<std::string, Entry> entries;
};

// Margin around the canvas that placed contents are drawn into: layer
// effects around the canvas read that far outside it.
inline constexpr int kSmartObjectRenderMargin = 1000;

// The canvas grown by the render margin.
[[nodiscard]] Rect smart_object_render_clip(const Document& document);

// The image drawn through the placement's render quad; none for an empty
// image, corners without a projective mapping, nothing inside `clip`, or a
// result larger than the memory budget. A warp whose mesh has points bends
// the contents over the placement's affine corners (none when its surface
// cannot be built); one without points draws as no warp.
[[nodiscard]] std::optional<TransformedImage> render_smart_object_pixels(const QImage& image,
                                                                         const SmartObjectPlacement& placement,
                                                                         TransformInterpolation interpolation,
                                                                         const std::optional<Rect>& clip = {});
[[nodiscard]] std::optional<TransformedImage> render_smart_object_pixels(const QImage& image,
                                                                         const SmartObjectPlacement& placement,
                                                                         const std::optional<SmartObjectWarp>& warp,
                                                                         TransformInterpolation interpolation,
                                                                         const std::optional<Rect>& clip = {});

// Only layers locked for no reason or "external" give a preview.
[[nodiscard]] std::optional<std::pair<PixelBuffer, Rect>> render_smart_object_unfiltered_layer_preview(
    const Document& document, const Layer& layer, TransformInterpolation interpolation, const QString& base_folder,
    SmartObjectSourceRenderCache* cache);
// `stack` null: the layer's own.
[[nodiscard]] std::optional<SmartObjectLayerPreview> render_smart_object_layer_preview(
    const Document& document, const Layer& layer, TransformInterpolation interpolation, const SmartFilterStack* stack,
    const QString& base_folder, SmartObjectSourceRenderCache* cache);
// `stack` null: no filtering.
[[nodiscard]] std::optional<SmartObjectLayerPreview> render_smart_object_image_preview(
    const QImage& image, const SmartObjectPlacement& placement, const std::optional<SmartObjectWarp>& warp,
    TransformInterpolation interpolation, const SmartFilterStack* stack, const Document& document);

[[nodiscard]] std::shared_ptr<const SmartFilterLayerPreview> smart_filter_layer_preview_for_save(
    const SmartObjectLayerPreview& preview, const PixelBuffer& layer_pixels);

// Writes the preview into the layer (pixels at the document's depth, bounds,
// the stack's saved preview, the document's cached smart-filter record);
// `author` authors that record anew, otherwise one authored record must exist.
bool install_smart_object_layer_preview(Document& document, Layer& layer, SmartObjectLayerPreview preview, bool author,
                                        const SmartFilterMask* mask);
bool refresh_smart_object_layer_preview(Document& document, Layer& layer, TransformInterpolation interpolation,
                                        bool author, const QString& base_folder, SmartObjectSourceRenderCache* cache);

// The warp scaled to contents of another size (`before` is the placement
// before the change); a warp generated from its style is generated again.
[[nodiscard]] std::optional<SmartObjectWarp> rescaled_warp_for_replaced_contents(
    const std::optional<SmartObjectWarp>& warp, const SmartObjectPlacement& before, double width, double height);

// Re-renders every smart object layer locked for no reason or "external",
// children first, sharing decodes; returns the problem of the first linked
// layer that failed, or empty.
[[nodiscard]] QString rerender_document_smart_object_previews(Document& document,
                                                              TransformInterpolation interpolation,
                                                              const QString& base_folder);

}  // namespace velmor::ui
