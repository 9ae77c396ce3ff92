#pragma once

// The small marks the canvas draws by the pointer: the selection-mode badge
// beside selection cursors, the brush-centre cross and its cursor, and the
// heads-up pill that shows a value while it is dragged. GUI thread only.

#include <QColor>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "ui/selection/selection_mode.h"

namespace velmor::ui {

// The colours of the canvas's heads-up boxes (processing box, pill).
[[nodiscard]] QColor canvas_hud_background();
[[nodiscard]] QColor canvas_hud_border();
[[nodiscard]] QColor canvas_hud_text();
[[nodiscard]] QColor canvas_hud_spinner();

// A plus, a minus or a cross in white under black; nothing for New.
void paint_selection_mode_badge(QPainter& painter, SelectionMode mode, QPointF centre);
// An 11-pixel cross with a dark halo, pixel-aligned at the centre.
void paint_brush_center_cross(QPainter& painter, QPoint centre);
// The one shared cursor of that cross (17 × 17, hot spot in the middle).
[[nodiscard]] const QCursor& brush_center_cross_cursor();
// The cursor is that shared cursor (a copy of its pixmap does not count).
[[nodiscard]] bool brush_center_cross_cursor_shown(const QCursor& cursor);
// The text's advance + 12 by the font's height + 6.
[[nodiscard]] QSize canvas_hud_pill_size(const QFontMetrics& metrics, const QString& text);
void paint_canvas_hud_pill(QPainter& painter, const QRect& rect, const QString& text);

}  // namespace velmor::ui
