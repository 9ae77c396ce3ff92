#pragma once

// The state of one inline text edit lives on the editor widget itself as
// dynamic properties named "velmor.…"; these are the typed readers every
// part of the editor goes through. A property that was never written, or was
// written as an invalid QVariant, is absent and the reader answers its
// fallback. Readers never throw and never write back what they read. GUI
// thread only, like the editor.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <optional>

#include "core/vector/text_path.h"
#include "core/vector/vector_path.h"
#include "ui/text/text_tool_settings.h"

class QObject;
class QTextDocument;
class QTextEdit;

namespace velmor::ui {

// Raw property reads: a value that is absent or does not convert gives the fallback.
[[nodiscard]] bool text_editor_bool(const QObject& editor, const char* name, bool fallback = false);
[[nodiscard]] std::optional<int> text_editor_int(const QObject& editor, const char* name);
[[nodiscard]] std::optional<double> text_editor_real(const QObject& editor, const char* name);
[[nodiscard]] QString text_editor_string(const QObject& editor, const char* name);
// Writes an invalid value, which is how a property is cleared.
void clear_text_editor_property(QObject& editor, const char* name);

// "velmor.documentTextWidth"/"Height", at least 16; "velmor.documentTextSize", at least 1.
[[nodiscard]] int text_editor_box_width(const QObject& editor);
[[nodiscard]] int text_editor_box_height(const QObject& editor);
[[nodiscard]] int text_editor_text_size(const QObject& editor);
// "velmor.documentTextX"/"Y", 0 when absent.
[[nodiscard]] int text_editor_document_x(const QObject& editor);
[[nodiscard]] int text_editor_document_y(const QObject& editor);
// "velmor.documentTextFlow" compared with "box" without regard to case.
[[nodiscard]] bool text_editor_flow_is_box(const QObject& editor);
// "velmor.documentTextAntiAlias" clamped to 0..16, 3 when absent.
[[nodiscard]] int text_editor_anti_alias(const QObject& editor);
// "velmor.documentTextColor" when it holds a valid colour.
[[nodiscard]] std::optional<QColor> text_editor_color(const QObject& editor);

// "velmor.textLayoutMode" is exactly "photoshop".
[[nodiscard]] bool text_editor_uses_photoshop_layout(const QObject& editor);
// "velmor.documentTextOrientation" is exactly "vertical".
[[nodiscard]] bool text_editor_is_vertical(const QObject& editor);
// "velmor.textSizeDisplayScale"; 1 unless finite and above 0.01.
[[nodiscard]] double text_editor_size_display_scale(const QObject& editor);
// "velmor.textMetricScale" clamped to 0.5..1.5; 1 when absent or not finite.
[[nodiscard]] double text_editor_metric_scale(const QObject& editor);
// "velmor.textRenderLocalRect" normalized, when finite with positive width and height.
[[nodiscard]] std::optional<QRectF> text_editor_render_local_rect(const QObject& editor);
// "velmor.documentTextArea" when it parses as one valid closed area contour.
[[nodiscard]] std::optional<VectorPath> text_editor_area(const QObject& editor);
// "velmor.documentTextPath" when it parses as a valid text path and the
// editor is not vertical, with "velmor.documentTextPathRange" normalized for
// the path (the full range when the range does not parse).
[[nodiscard]] std::optional<TextPathFrame> text_editor_path(const QObject& editor);
// Sets or clears the area; sets path and range only when the editor has a path.
void apply_text_editor_contour(TextToolSettings& settings, const QObject& editor);

// The character format at the cursor; with a selection, that of the first
// selected character.
[[nodiscard]] QTextCharFormat text_editor_reference_format(const QTextEdit& editor);
// A copy of the editor's document with every format; a pending input-method
// composition ("velmor.preeditText") inserted at the cursor in the current
// character format; every font size divided by `zoom` (kept when zoom <= 0).
[[nodiscard]] std::unique_ptr<QTextDocument> document_from_editor_in_document_units(const QTextEdit& editor,
                                                                                    double zoom);

}  // namespace velmor::ui
