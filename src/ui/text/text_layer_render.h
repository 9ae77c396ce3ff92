#pragma once

// The ways the rest of the program turns a text layer's metadata into
// output: its pixels rendered from the metadata alone, its glyphs drawn as
// vectors into any painter in document pixels (with the reason in words when
// a layer is refused or drawn with substitute fonts), and the placement and
// width calibration that put freshly rendered text of an imported PSD type
// layer where the file had it. Nothing throws for bad metadata; refusals are
// empty results or a reason. Runs on the calling thread.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "core/model/layer_metadata_transforms.h"
#include "ui/text/text_pixel_render.h"
#include "ui/text/text_tool_settings.h"

class QPainter;

namespace velmor {
class Layer;
}

namespace velmor::ui {

inline constexpr const char* kSubstituteFontNote = "text uses a substitute font: ";

// Nothing for a layer without readable text (not a text layer, blank text,
// protected geometry); a render without pixels is returned as it is.
[[nodiscard]] std::optional<RenderedTextPixels> render_text_layer_from_metadata(const Layer& layer);

// A text layer (or one marked as text whose pixels are empty) gets its text
// drawn from the metadata as pixels, placed at its former top-left corner
// (the origin when it had no bounds). False when such a layer cannot be
// drawn; other layers are left alone and give true.
[[nodiscard]] bool replace_text_layer_with_pixels(Layer& layer);

// Draws the text into `painter`, whose coordinates are document pixels; the
// painter's state is saved and restored, and untouched when this returns
// false. `reason` (may be null) is emptied, then names why a layer was
// refused or which fonts were substituted when it was drawn.
[[nodiscard]] bool draw_text_layer_to_painter(const Layer& layer, QPainter& painter, bool require_installed_fonts,
                                              std::string* reason);

// Rotated or scaled PSD point text: a transform that puts the rendered
// pixels' visible ink at the file's bounding box; nothing for box text or
// when a rectangle, the transform or an offset is missing or not finite.
[[nodiscard]] std::optional<LayerAffineTransform> psd_point_text_local_bounds_transform_for_pixels(
    const Layer& layer, const RenderedTextPixels& pixels, bool box_text, double anchor_factor);
// Rotated, scaled or sheared PSD point text placed so that the render's ink
// fills the box of ink the layer's stored pixels show (pure scaling on whole
// pixels); nothing for box text, without a PSD placement or without ink.
[[nodiscard]] std::optional<LayerAffineTransform> psd_point_text_document_bounds_transform_for_pixels(
    const Layer& layer, const RenderedTextPixels& pixels, bool box_text, double anchor_factor);

// 0.5 for a centred first paragraph, 1 for a right-aligned one (as seen on
// screen, so a right-to-left "left" is 1), else 0.
[[nodiscard]] double layer_anchor_alignment_factor(const Layer& layer);

// The width scale (0.66..0.99) whose rendering of box text best matches the
// row bands of the layer's stored pixels; nothing when the text already fits
// or no candidate is clearly better. Renders up to 35 times.
[[nodiscard]] std::optional<double> calibrated_box_text_metric_scale(
    const Layer& layer, const TextToolSettings& settings, const QColor& color, int point_width,
    const QString& paragraph_runs, const QString& runs, const std::optional<QRectF>& frame, double size_scale);

// A PSD point or box text layer with a missing family keeps its stored
// pixels when it is transformed.
[[nodiscard]] bool text_transform_keeps_missing_font_pixels(const Layer& layer);

// Each name in double quotes, separated by ", ".
[[nodiscard]] std::string quoted_font_list(const QStringList& families);

}  // namespace velmor::ui
