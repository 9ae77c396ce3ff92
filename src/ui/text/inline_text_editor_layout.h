#pragma once

// How the inline editor describes its text to the renderer, and the caret
// layout document: the editor's text laid out exactly as the renderer lays
// it out, in document units, kept as a child of the editor named
// "velmor.caretLayoutDocument" and rebuilt only when
// "velmor.caretLayoutGeneration" has moved past the generation it was built
// for. The relayout that sizes the widget itself is a main-window command
// (main_window.h). GUI thread only; nothing throws.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>

#include <optional>

#include "core/model/layer_metadata_transforms.h"
#include "core/vector/text_path.h"
#include "ui/text/text_line_geometry.h"
#include "ui/text/text_render_plan.h"
#include "ui/text/text_tool_settings.h"

class QObject;
class QTextDocument;
class QTextEdit;

namespace velmor::ui {

// Everything the renderer takes besides the transform.
struct TextEditorRenderInputs {
    TextToolSettings settings;
    QColor color;
    int point_width = 16;
    QString paragraph_runs;
    QString runs;
    double metric_scale = 1.0;
    double size_display_scale = 1.0;
    std::optional<QRectF> render_local_rect;
};

// The editor's text at `zoom` as renderer inputs. `for_render` (the preview
// and the overflow check) takes the family from the format at the cursor
// and fills the settings' HTML; the layout document takes the family of the
// widget's font and leaves the HTML empty. `fallback_color` stands in for a
// missing text colour.
[[nodiscard]] TextEditorRenderInputs text_editor_render_inputs(const QTextEdit& editor, double zoom,
                                                               const QColor& fallback_color, bool for_render);

// "velmor.textTransformOverride" when it holds six finite numbers.
[[nodiscard]] std::optional<LayerAffineTransform> text_editor_transform_override(const QObject& editor);
// Stores the transform and moves "velmor.documentTextX"/"Y" to floor(t + 0.5).
void set_text_editor_transform_override(QObject& editor, const LayerAffineTransform& transform);
// With a frame, writes its path and range; without one, clears both.
void set_text_editor_path_properties(QObject& editor, const std::optional<TextPathFrame>& frame);

// The font with all its properties, its display family and a solid brush of
// the colour (black when invalid).
[[nodiscard]] QTextCharFormat text_editor_typing_format(const QFont& font, const QColor& color);

// The caret layout document, owned by the editor; `out_zoom` receives the
// editor zoom it was built for (1 when none is stored). Null only when the
// editor has no document.
[[nodiscard]] QTextDocument* text_editor_document_space_layout(const QTextEdit& editor, double& out_zoom);
// Lines of the layout document: vertical columns, area lines, path line or
// the point and box lines, by the editor's kind.
[[nodiscard]] TextLineGeometry text_editor_line_geometry(const QTextEdit& editor, QTextDocument& layout);
[[nodiscard]] VerticalRenderPlan vertical_render_plan_for_editor(const QTextEdit& editor, QTextDocument& layout);
// Where the layout's own anchor of vertical text lies: the top of the first
// column's centre line, after the plan's margin.
[[nodiscard]] QPointF vertical_render_plan_anchor(const VerticalRenderPlan& plan);

// The 13 inputs of the overflow check joined with "|".
[[nodiscard]] QString text_editor_hidden_lines_key(const QTextEdit& editor, double zoom);

// The editor's style sheet: transparent, no frame, the text colour and the
// pixel size.
[[nodiscard]] QString inline_text_editor_style(const QColor& color, int pixel_size);

}  // namespace velmor::ui
