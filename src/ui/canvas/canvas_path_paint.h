#pragma once

// The glyphs of the path overlays, in widget pixels at every zoom.

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace velmor::ui {

inline const QColor kPathBlue{0x1E, 0x88, 0xFF};
inline const QColor kPathGlyphHalo{0x14, 0x18, 0x1E};

// A one-device-pixel outline, offset half a pixel onto the pixel grid.
void draw_path_outline(QPainter& painter, const QPainterPath& path, const QColor& color, Qt::PenStyle style);
// A control-handle line over a dark halo.
void draw_handle_line(QPainter& painter, QPointF from, QPointF to, const QColor& color);
// A control-point knob: a white circle with a coloured disc.
void draw_knob_glyph(QPainter& painter, QPointF point, const QColor& color);
// An 8 × 8 anchor square, filled or hollow.
void draw_anchor_glyph(QPainter& painter, QPointF point, bool filled, const QColor& color);

}  // namespace velmor::ui
