#pragma once

// The small pictures of a Layers panel row and the texts beside them: the
// content thumbnail (drawn glyphs for artboards, folders, text and
// adjustment layers, sampled pixels for the rest), the layer-mask and
// vector-mask thumbnails, the content tooltip and the details line. They read
// the layer only. GUI thread only.

#include <QPixmap>
#include <QString>

#include <optional>

#include "core/model/rect.h"

namespace velmor {
class Layer;
struct LayerVectorMask;
}  // namespace velmor

namespace velmor::ui {

// On the "layerRowDetails" label: whether its row was built clipped.
inline constexpr char kLayerRowDetailsClippedProperty[] = "layerRowDetailsClipped";

// The long side in pixels of a thumbnail of the document (or the crop) at
// `size`: the aspect ratio kept, each side at least 1; size × size when the
// extent is not given.
[[nodiscard]] QSize layer_thumbnail_extent(int width, int height, int size);

// `width` or `height` below 1: the document size is not given and the layer's
// own pixels fill the picture. `crop`, when set and not empty, replaces the
// document rectangle. `show_font_warning` allows the missing-font mark of a
// text layer.
[[nodiscard]] QPixmap layer_content_thumbnail(const Layer& layer, int width, int height,
                                              const std::optional<Rect>& crop, bool show_font_warning, int size);
// The mask's grey levels at the mask's place in the document; a null layer
// mask gives a null pixmap.
[[nodiscard]] QPixmap layer_mask_thumbnail(const Layer& layer, int width, int height,
                                           const std::optional<Rect>& crop, int size);
// White where the vector mask shows the layer, lifted towards white by a
// lower density; black without a usable raster or document size.
[[nodiscard]] QPixmap layer_vector_mask_thumbnail(const LayerVectorMask& mask, int width, int height,
                                                  const std::optional<Rect>& crop, int size);

// Plain text (the caller hands it to a tooltip as such).
[[nodiscard]] QString layer_content_thumbnail_tooltip(const Layer& layer, bool mention_font_problems);
// "Normal  50%", then "  mask" and "  clipped" where they apply.
[[nodiscard]] QString layer_row_details_text(const Layer& layer, bool clipped);

// A tooltip text that Qt would take for markup is handed over escaped, so it
// shows every character as typed; other texts pass unchanged.
[[nodiscard]] QString tooltip_shown_as_typed(const QString& text);

}  // namespace velmor::ui
