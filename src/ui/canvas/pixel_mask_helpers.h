#pragma once

// Small pixel operations that many commands repeat: new pixels placed on a
// layer at an origin, the canvas selection as an 8-bit mask, pixels cut down
// to the selection, coverage brought to the document's depth, solid fills
// and smart-filter masks made document-sized. Masks are gray 8-bit: 0
// outside, 255 inside. The functions taking a canvas run on the GUI thread;
// the others on any thread. Buffer sizes come from the arguments: a negative
// size throws the pixel buffer's own error.

#include <QColor>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {
class Document;
class Layer;
struct SmartFilterMask;
}  // namespace velmor

namespace velmor::ui {

class CanvasWidget;

// Masks larger than this many pixels (width × height) are not edited in the document.
inline constexpr std::int64_t kSmartFilterMaskDocumentEditingPixels = std::int64_t{64} << 20;

// Gives the pixels to the layer and sets its bounds to the rectangle's x and
// y with the pixels' size; the rectangle's own size is not used. Two names
// for one operation.
void set_layer_pixels_preserving_origin(Layer& layer, PixelBuffer pixels, Rect rect);
void set_layer_pixels_with_bounds(Layer& layer, PixelBuffer pixels, Rect rect);

// A gray 8-bit buffer of the rectangle's size (document pixels) holding the
// canvas selection inside it: its coverage when it has partly selected
// pixels, otherwise 255 inside the selected region. 0 everywhere without a
// selection; an empty rectangle gives an empty buffer.
[[nodiscard]] PixelBuffer selection_mask_pixels(const CanvasWidget& canvas, const QRect& rect);

// An RGBA 8-bit copy of 8-bit pixels placed at (rect.x, rect.y) whose alpha is
// cleared where the selection mask is below 128 and kept elsewhere: a hard
// cut, not a blend (gray and RGB pixels gain an opaque alpha). Empty pixels
// and pixels of other depths come back unchanged. The feathered road for
// pixels painted through a soft selection is
// `pixels_scaled_by_selection_coverage` (canvas_widget.h).
[[nodiscard]] PixelBuffer pixels_limited_to_selection(const CanvasWidget& canvas, const PixelBuffer& pixels, Rect rect);

// The coverage unchanged when it is empty or at the document's depth,
// otherwise converted to that depth as coverage.
[[nodiscard]] PixelBuffer coverage_at_document_depth(const Document& document, PixelBuffer coverage);

// A new buffer of that size and format filled with the colour. Deep colour
// buffers receive it as display-encoded values; formats of one or two
// channels receive the colour's gray value and alpha.
[[nodiscard]] PixelBuffer make_solid_pixels(int width, int height, const QColor& color, PixelFormat format);

// Both sides positive and at most 64 Mi pixels together.
[[nodiscard]] bool smart_filter_mask_document_editing_supported(int width, int height) noexcept;

// A gray 8-bit mask of the document's size: the mask's pixels at its
// rectangle (clipped to the document) over 255 for a reveal-all mask (one
// extended with white), else over the mask's outside value. Nothing for an
// unsupported document size or pixels that are empty, not gray 8-bit or not
// the rectangle's size.
[[nodiscard]] std::optional<PixelBuffer> materialize_smart_filter_mask(const SmartFilterMask& mask, int width,
                                                                      int height);

}  // namespace velmor::ui
