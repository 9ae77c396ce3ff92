#pragma once

// The interface's vocabulary for turning a document into pictures:
// thumbnails, exports, clipboard images, the canvas and its dirty regions,
// live previews, isolated layers and the content outside the canvas.
//
// Every function takes the document by const reference and leaves it
// unchanged: an edit in progress is described for one render as overrides
// that hide a layer, move it or swap its pixels. `preserve_alpha` true gives
// RGBA8888 with straight alpha, false RGB888 with the document over white.
// Nothing to draw gives a null image or an empty patch list, never an error;
// ids the document lacks are ignored in hidden lists and match nothing
// elsewhere. Any thread may call these functions; pixel buffers named by
// overrides must stay alive and unchanged until the call returns.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document_neighbours.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/render_bounds.h"
#include "ui/render/document_render_schedule.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

// A layer drawn with other pixels at other bounds for one render; the
// caller keeps the pixels alive for the call.
struct LayerPixelsOverride {
    std::uint64_t layer_id = 0;
    Rect bounds{};
    const PixelBuffer* pixels = nullptr;
};

// A layer drawn as if its pixels occupied the rectangle (a move preview).
using LayerBoundsPair = std::pair<std::uint64_t, Rect>;

[[nodiscard]] QImage qimage_from_document(const Document& document, bool preserve_alpha);
[[nodiscard]] QImage qimage_from_document_rect(const Document& document, const QRect& rect, bool preserve_alpha);
[[nodiscard]] QImage qimage_from_document_rect_with_layer_bounds(const Document& document, const QRect& rect,
                                                                 bool preserve_alpha,
                                                                 const std::vector<LayerBoundsPair>& layer_bounds);
[[nodiscard]] QImage qimage_from_document_rect_with_layer_bounds(const Document& document, const QRect& rect,
                                                                 bool preserve_alpha, std::uint64_t layer_id,
                                                                 Rect bounds);
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patches_from_document_region(
    const Document& document, const QRegion& region, bool preserve_alpha, const StrokePatchWindows& windows);
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_bounds(
    const Document& document, const QRegion& region, bool preserve_alpha,
    const std::vector<LayerBoundsPair>& layer_bounds);
[[nodiscard]] QImage qimage_from_document_rect_with_layer_pixels(const Document& document, const QRect& rect,
                                                                 bool preserve_alpha, std::uint64_t layer_id,
                                                                 const PixelBuffer& pixels, Rect bounds);
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_pixels(
    const Document& document, const QRegion& region, bool preserve_alpha, std::uint64_t layer_id,
    const PixelBuffer& pixels, Rect bounds);
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_with_layer_pixel_overrides(
    const Document& document, const QRegion& region, bool preserve_alpha,
    const std::vector<LayerPixelsOverride>& overrides);
[[nodiscard]] QImage qimage_from_document_rect_with_hidden_layers(const Document& document, const QRect& rect,
                                                                  bool preserve_alpha,
                                                                  const std::vector<std::uint64_t>& hidden_ids);

// The banded forms intersect the rectangle with the document first and
// render the intersection in bands on a per-call pool.
[[nodiscard]] QImage qimage_from_document_rect_with_hidden_layers_banded(const Document& document, const QRect& rect,
                                                                         bool preserve_alpha,
                                                                         const std::vector<std::uint64_t>& hidden_ids);
// Hidden entries come first, so a hidden layer that is also moved stays hidden.
[[nodiscard]] QImage qimage_from_document_rect_with_hidden_layers_and_layer_bounds_banded(
    const Document& document, const QRect& rect, bool preserve_alpha, const std::vector<std::uint64_t>& hidden_ids,
    const std::vector<LayerBoundsPair>& layer_bounds);
// At most one patch: the intersection and its image.
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patch_from_document_rect_with_layer_pixels_banded(
    const Document& document, const QRect& rect, bool preserve_alpha, std::uint64_t layer_id,
    const PixelBuffer& pixels, Rect bounds);

// The layer alone (made visible; its children keep their own visibility)
// over transparency, RGBA8888 at the document's size and 300 ppi.
[[nodiscard]] QImage render_layer_isolated(const Document& document, const Layer& layer);
// The layers alone, the first at the bottom, in a scratch 8-bit RGBA
// document of the source's size with its global light.
[[nodiscard]] QImage render_layers_isolated(const Document& document, std::vector<Layer> layers);

// Content of the rectangle (not intersected with the canvas, so layer
// pixels beyond its edges are drawn) over transparency, without hidden
// layers; no flattening, no dots per metre.
[[nodiscard]] QImage render_pasteboard_patch(const Document& document, const QRect& rect,
                                             const std::vector<std::uint64_t>& hidden_ids);

// The bounds of what the group really shows inside `rect`; the rectangle
// itself when it is empty or nothing in it is visible.
[[nodiscard]] Rect group_visible_alpha_bounds(const Layer& group, Rect rect, const PatternStore& patterns);

// Where a linked mask lies when its layer is drawn at `bounds`: moved with
// the layer; nothing without such a layer, mask or link.
[[nodiscard]] std::optional<Rect> linked_mask_bounds_for_layer_bounds_override(const Document& document,
                                                                               std::uint64_t layer_id, Rect bounds);

// Overrides that hide the listed layers the document has.
[[nodiscard]] render_detail::LayerBoundsOverrides hidden_layer_overrides(const Document& document,
                                                                         const std::vector<std::uint64_t>& hidden_ids);

}  // namespace velmor::ui
