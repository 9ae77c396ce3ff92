#pragma once

// Translations between the inline editor widget, its caret layout document
// (the text laid out like the renderer, in document units; see
// inline_text_editor_layout.h) and character positions, plus the dashed
// outline of text boxes. Viewport pixels = layout units × editor zoom −
// scroll-bar values. GUI thread only; nothing throws.

#include <QPointF>
#include <QRect>
#include <Qt>

#include <optional>
#include <vector>

#include "ui/text/text_path_line_plan.h"

class QPainter;
class QPainterPath;
class QTextBlock;
class QTextDocument;
class QTextEdit;

namespace velmor::ui {

// The cursor position plus "velmor.preeditCursor" clamped to the length of
// a non-empty "velmor.preeditText".
[[nodiscard]] int text_editor_caret_position(const QTextEdit& editor);
// The renderer's caret at the caret position, scaled to viewport pixels and
// at least 1 × 1; the editor's own cursor rectangle when the layout has none.
[[nodiscard]] QRect text_editor_viewport_caret_rect(const QTextEdit& editor);
// The renderer's selection in viewport pixels, each piece at least 1 × 1;
// none without a selection or a layout.
[[nodiscard]] std::vector<QRect> text_editor_viewport_selection_rects(const QTextEdit& editor);
// The character position nearest to a point in layout units; for path text
// the point is first taken into line space, and beyond an end of the line
// that end answers.
[[nodiscard]] int text_editor_position_at_local_point(const QTextEdit& editor, const QPointF& point);
// The position under a point in viewport pixels: the local point at the
// layout's scale after the scroll values; the cursor's position without a
// layout.
[[nodiscard]] int text_editor_position_at_viewport_point(const QTextEdit& editor, const QPointF& point);
// The one-line plan of path text at scale 1; none for other text or a path
// without a usable curve.
[[nodiscard]] std::optional<TextPathLinePlan> text_editor_path_line_plan(const QTextEdit& editor,
                                                                         const QTextDocument& layout);
// The block's horizontal alignment as seen (left when unset; leading and
// trailing resolved against its direction): AlignLeft, AlignRight,
// AlignHCenter or AlignJustify.
[[nodiscard]] Qt::Alignment text_block_visual_alignment(const QTextBlock& block);
// Where the anchor of point text sits in its width: 0.5 for a centred first
// paragraph, 1 for a right one (after resolving its direction), else 0.
[[nodiscard]] double text_editor_anchor_alignment_factor(const QTextEdit& editor);
// A near-white 1-pixel line under a blue dashed one (4 on, 3 off).
void draw_text_box_outline(QPainter& painter, const QPainterPath& path);

}  // namespace velmor::ui
