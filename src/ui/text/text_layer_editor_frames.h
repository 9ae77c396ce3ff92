#pragma once

// Where the text of a layer sits when it is opened in the inline editor:
// the PSD frame a file gave it, where its visible pixels begin, whether the
// editor uses the PSD box, and how far its ink spills out of its box. Pure
// functions of a layer and of rectangles; rectangles are in document pixels
// unless called local. Nothing here throws; unreadable values give nothing.

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Normalized, when every edge is finite and both sides are positive.
[[nodiscard]] std::optional<QRectF> valid_text_local_rect(const QRectF& rect);
// `a` overhangs `b` by more than half a pixel on some side.
[[nodiscard]] bool rect_extends_beyond(const QRectF& a, const QRectF& b);
// The rectangle of the key (left top right bottom, text-local) mapped
// through "velmor.psd.text.transform".
[[nodiscard]] std::optional<QRectF> transformed_psd_text_metadata_rect(const Layer& layer, const char* key);
// The top-left of the layer's visible pixels.
[[nodiscard]] std::optional<QPointF> layer_source_visible_anchor(const Layer& layer);
// The PSD box and its ink together, relative to the box's top-left.
[[nodiscard]] std::optional<QRectF> psd_box_text_editor_render_local_rect(const Layer& layer);
// The box united with the ink of the program's own render when that ink
// spills out of the box; nothing when it stays inside.
[[nodiscard]] std::optional<QRectF> velmor_box_text_editor_render_local_rect(const Layer& layer, int width,
                                                                             int height);
[[nodiscard]] bool layer_should_edit_with_psd_text_frame(const Layer& layer, bool box_flow);
[[nodiscard]] bool layer_has_non_translation_text_transform(const Layer& layer);
// The layer's text warp exists and is not the identity.
[[nodiscard]] bool layer_has_active_text_warp(const Layer& layer);
[[nodiscard]] bool qtransform_has_non_translation_linear_part(const QTransform& transform);

}  // namespace velmor::ui
