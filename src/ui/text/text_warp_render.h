#pragma once

// Text layers drawn through their stored placement and warp. A transform's
// vertical scale is folded into the font size, so scaled text is laid out
// again at its new size instead of stretched; what is left of the transform
// places the render. Warped text is rendered flat (supersampled), trimmed to
// its ink and bent through the warp mesh over its warp box. Functions of
// their arguments on the calling thread; failures are empty results.

#include <QString>
#include <QTransform>

#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/text_warp.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

struct PlacedTextPixels {
    PixelBuffer pixels;  // 8-bit RGBA
    Rect bounds;         // in document pixels, the buffer's size
    TextLayoutMetrics metrics;  // of the unwarped render for warped text
};

// Run text and paragraph-run text with their sizes, leadings, shifts and
// indents multiplied by `ratio`; unchanged for a ratio within 0.0001 of 1,
// not finite, or blank text.
[[nodiscard]] QString scale_text_run_sizes(const QString& runs, double ratio);
[[nodiscard]] QString scale_paragraph_run_lengths(const QString& paragraph_runs, double ratio);

// The residual transform after the vertical scale became the font size; the
// layer's text metadata and "velmor.text.transform" follow when the size
// changes. Unchanged (nothing written) when the size stays.
[[nodiscard]] QTransform fold_text_transform_scale_into_font_size(Layer& layer, const QTransform& transform);

[[nodiscard]] std::optional<PlacedTextPixels> render_text_layer_pixels_through_transform(
    const Layer& layer, const QTransform& transform, bool allow_box);

// `warp_out`, when given, receives the warp with its box and first baseline.
[[nodiscard]] std::optional<PlacedTextPixels> render_warped_text_pixels_for_layer(
    const LayerTextRenderInputs& inputs, TextWarp warp, const QTransform& transform, TextWarp* warp_out);

// Where inline editing of the layer sits, so its warped preview lands on the
// layer's pixels.
[[nodiscard]] QTransform warped_text_session_transform(const Layer& layer);

// True when the layer's pixels, bounds and layout metrics were replaced.
bool rerender_text_layer_through_stored_transform(Layer& layer);

// After a canvas transform: plain text that was only moved is drawn again
// through the translation at its layout size, so its bounds move exactly as
// far as the text did (as the Move tool moves them); any other text goes
// through rerender_text_layer_through_stored_transform.
bool rerender_text_layer_after_canvas_transform(Layer& layer);

// The layer re-rendered under the warp (the identity warp removes it), its
// warp, placement and raster status written; false, the layer untouched,
// when it cannot be rendered.
bool apply_text_warp_to_layer(Layer& layer, const TextWarp& warp);

}  // namespace velmor::ui
