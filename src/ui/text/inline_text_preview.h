#pragma once

// The live preview of the inline text editor: whether a text layer needs a
// preview layer of its own, the preview clock of the typing throttle, the
// text rendered sharply through a transform or resampled through it, and
// the caret and selection the editor widget draws over the preview (viewport
// pixels in "velmor.previewCaretRect" and "velmor.previewSelectionRects").
// The preview layer itself is placed by the main window
// (MainWindow::update_text_editor_preview). GUI thread only; nothing throws.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_tool_settings.h"

class QObject;
class QTextEdit;

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Rendered text pixels placed in the document: `rect` has the whole-pixel
// origin and the buffer's size; only the sharp renderer gives metrics.
struct TransformedTextPixels {
    PixelBuffer pixels;
    Rect rect;
    std::optional<TextLayoutMetrics> metrics;
};

// Opacity or fill opacity off 1 by more than 0.001, a blend mode other than
// normal, a switched-on style with an effect, or a text transform beyond a
// translation.
[[nodiscard]] bool layer_requires_text_editor_preview(const Layer& layer);

// Milliseconds of one process-wide monotonic clock started on first use.
[[nodiscard]] std::int64_t text_preview_clock_ms();

// The 8-bit RGBA pixels painted smoothly through the transform into the
// whole-pixel bounding box of their image (at least 1 × 1).
[[nodiscard]] TransformedTextPixels apply_text_transform_to_pixels(const PixelBuffer& pixels,
                                                                   const QTransform& transform);

// The editor's text rendered straight through `render_transform`, so that
// turned and scaled text stays sharp; none where resampling must serve:
// box text or a counted offset without an area or a path, an identity
// `check_transform` with a whole-pixel start, PSD-placed text without the
// editor's own transform, or an empty render.
[[nodiscard]] std::optional<TransformedTextPixels> render_crisp_transformed_text_for_editor(
    const QTextEdit& editor, bool psd_transform, bool box, bool offset_counts, const TextToolSettings& settings,
    const QColor& color, int box_width, const QString& paragraph_runs, const QString& runs,
    const QTransform& check_transform, const QTransform& render_transform);

// The same from copied editor state, for any thread: `psd_placed` is PSD-placed
// text without the editor's own transform.
[[nodiscard]] std::optional<TransformedTextPixels> render_crisp_transformed_text(
    bool psd_placed, bool box, bool offset_counts, const TextToolSettings& settings, const QColor& color,
    int box_width, const QString& paragraph_runs, const QString& runs, const std::optional<QRectF>& render_local_rect,
    double metric_scale, const QTransform& check_transform, const QTransform& render_transform);

// Recomputes the preview caret bar and selection rectangles from the caret
// layout document while the preview paints the text, else clears both; the
// zoom is the caret layout's own.
void update_text_editor_preview_caret(QTextEdit& editor, double zoom);
void clear_text_editor_preview_overlays(QObject& editor);

// The editor's transform override, else the layer's canonical text
// transform (a null layer has none), else none.
[[nodiscard]] std::optional<QTransform> text_transform_for_editor_or_layer(const QObject& editor, const Layer* layer);

}  // namespace velmor::ui
