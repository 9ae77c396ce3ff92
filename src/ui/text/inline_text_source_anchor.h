#pragma once

// Placing an opened text layer's editor on the ink the layer already shows:
// the editor's text rendered as the commit would render it, the offset of
// that render's ink, and the placement by a PSD file's bounds. GUI thread
// only, like the editor; nothing throws, missing inputs leave the editor as
// it is.

#include <QColor>

#include <optional>

#include "ui/text/text_pixel_render.h"

class QTextEdit;

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Nothing for blank text, and for box text or text in a PSD frame unless
// `allow_framed` and the editor has a render rectangle.
[[nodiscard]] std::optional<RenderedTextPixels> render_text_editor_pixels_for_source_anchor(
    const QTextEdit& editor, double zoom, const QColor& fallback_color, bool allow_framed);
// "velmor.sourceInkOffset" (snapped onto a source baseline within 1.5
// pixels) and "velmor.sourceFirstBaseline" from the render.
void capture_text_editor_source_ink_offset(QTextEdit& editor, const RenderedTextPixels& rendered);
// The transform that puts the render's ink where the layer's PSD bounds
// have it; false when the layer gives none.
[[nodiscard]] bool update_text_editor_transform_from_psd_local_bounds(QTextEdit& editor, const Layer& layer,
                                                                      const RenderedTextPixels& rendered, bool box);

}  // namespace velmor::ui
