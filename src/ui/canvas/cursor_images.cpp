// The canvas's own cursor images.

#include "ui/canvas/cursor_images.h"

#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/canvas/canvas_marks.h"

namespace velmor::ui {
namespace {

// Halo and ink are used as a pair: the wide white stroke beneath keeps the black one visible on
// dark pixels.
const QColor kHalo(255, 255, 255);
const QColor kInk(0, 0, 0);
const QColor kDark(20, 23, 28);
const QColor kLight(245, 248, 252);
const QColor kWandDark(18, 20, 24);
const QColor kWandBlue(80, 170, 255);

// The side is in device pixels, while painting uses logical units: 64 pixels at ratio 2 still span
// 32 units. A new pixmap's content is undefined, hence the fill.
QPixmap blank_pixmap(int side, qreal ratio = 1.0) {
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    return QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

// Lines drawn twice: a wide outer colour, then a narrow inner one.
template <std::size_t N>
void two_tone_lines(QPainter& painter, const std::array<QLineF, N>& lines, const QPen& outer, const QPen& inner) {
    // The outer pass covers all lines before the inner one starts; drawn line by line, the second
    // line's wide stroke would cut through the first line's core where they cross.
    for (const QPen& p : {outer, inner}) {
        painter.setPen(p);
        for (const QLineF& line : lines) painter.drawLine(line);
    }
}

void paint_crosshair(QPainter& painter) {
    // This point is also the hot spot of the cursors built on the crosshair, so the two must move
    // together.
    const QPointF c(10, 10);
    two_tone_lines(painter, std::array{QLineF(c - QPointF(9, 0), c + QPointF(9, 0)),
                                       QLineF(c - QPointF(0, 9), c + QPointF(0, 9))},
                   pen(kHalo, 3.5), pen(kInk, 1.5));
}

QPixmap crosshair_pixmap(qreal ratio = 1.0) {
    QPixmap pixmap = blank_pixmap(static_cast<int>(32 * ratio), ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_crosshair(painter);
    return pixmap;
}

QCursor crosshair_cursor_with_pen_badge(PenHoverAction action, qreal ratio = 1.0) {
    QPixmap pixmap = crosshair_pixmap(ratio);
    {
        // The inner block ends the painter before the pixmap is handed to the cursor. The badge at
        // (23, 23) clears the crosshair, whose arms end at 19.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_pen_action_badge(painter, action, QPointF(23, 23));
    }
    return QCursor(pixmap, 10, 10);
}

// Keeps an out-of-range mode inside the four-entry cursor tables.
int mode_index(SelectionMode mode) { return std::clamp(static_cast<int>(mode), 0, 3); }

long long round_half_away(double value) { return std::llround(value); }

}  // namespace

// Adding and deleting borrow the selection badges for Add and Subtract; the other marks are drawn
// here between save and restore, so the caller's pen and brush survive.
void paint_pen_action_badge(QPainter& painter, PenHoverAction action, QPointF centre) {
    switch (action) {
        case PenHoverAction::none:
            return;
        case PenHoverAction::add_anchor:
            paint_selection_mode_badge(painter, SelectionMode::Add, centre);
            return;
        case PenHoverAction::delete_anchor:
            paint_selection_mode_badge(painter, SelectionMode::Subtract, centre);
            return;
        case PenHoverAction::convert_anchor:
        case PenHoverAction::close_path: {
            painter.save();
            painter.setBrush(Qt::NoBrush);
            for (const QPen& p : {pen(kHalo, 3.5), pen(kInk, 1.5)}) {
                painter.setPen(p);
                if (action == PenHoverAction::convert_anchor) {
                    // y grows downwards, so these three points form an open chevron pointing up.
                    painter.drawPolyline(std::array{centre + QPointF(-3, 3), centre + QPointF(0, -3),
                                                    centre + QPointF(3, 3)}
                                             .data(),
                                         3);
                } else {
                    painter.drawEllipse(QRectF(centre - QPointF(2.8, 2.8), QSizeF(5.6, 5.6)));
                }
            }
            painter.restore();
            return;
        }
        case PenHoverAction::continue_path:
            painter.save();
            // One pass is enough here: the pen straddles the edge of the filled square, leaving a
            // dark core of 2.5 units inside a light rim.
            painter.setPen(pen(kHalo, 2.5));
            painter.setBrush(kInk);
            painter.drawRect(QRectF(centre - QPointF(2.5, 2.5), QSizeF(5, 5)));
            painter.restore();
            return;
    }
}

QCursor pen_tool_cursor(PenHoverAction action) {
    // Built once, on the first call, which must come after the application object exists because
    // pixmaps need it. The table index is the enum's number, so the actions must stay numbered 0
    // to 5.
    static const std::array<QCursor, 6> cursors = [] {
        std::array<QCursor, 6> built;
        for (int i = 0; i < 6; ++i) built[i] = crosshair_cursor_with_pen_badge(static_cast<PenHoverAction>(i));
        return built;
    }();
    return cursors[std::clamp(static_cast<int>(action), 0, 5)];
}

QCursor selection_tool_cursor(SelectionMode mode) {
    // Indexed by the mode's number, in step with the cast that picks each badge below.
    static const std::array<QCursor, 4> cursors = [] {
        std::array<QCursor, 4> built;
        for (int i = 0; i < 4; ++i) {
            QPixmap pixmap = crosshair_pixmap();
            {
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                paint_selection_mode_badge(painter, static_cast<SelectionMode>(i), QPointF(23, 23));
            }
            built[i] = QCursor(pixmap, 10, 10);
        }
        return built;
    }();
    return cursors[mode_index(mode)];
}

QCursor magic_wand_cursor(SelectionMode mode) {
    static const std::array<QCursor, 4> cursors = [] {
        std::array<QCursor, 4> built;
        for (int i = 0; i < 4; ++i) {
            QPixmap pixmap = blank_pixmap(32);
            {
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                two_tone_lines(painter, std::array{QLineF(9, 9, 21, 21)}, pen(kWandDark, 4.2), pen(kLight, 2.1));
                // The four strokes stop 1.5 units short of (6, 6), the hot spot, so the pixel
                // being picked stays in view.
                two_tone_lines(painter,
                               std::array{QLineF(1, 6, 4.5, 6), QLineF(7.5, 6, 11, 6), QLineF(6, 1, 6, 4.5),
                                          QLineF(6, 7.5, 6, 11)},
                               pen(kWandDark, 3.0), pen(kWandBlue, 1.4));
                painter.setPen(pen(kWandBlue, 1.5));
                for (const QLineF& line : {QLineF(17, 4, 17, 8), QLineF(15, 6, 19, 6), QLineF(21, 10, 21, 13),
                                           QLineF(19.5, 11.5, 22.5, 11.5)}) {
                    painter.drawLine(line);
                }
                // The badge sits at the lower left, off the wand's stick, which runs down to the
                // right.
                paint_selection_mode_badge(painter, static_cast<SelectionMode>(i), QPointF(10, 25));
            }
            built[i] = QCursor(pixmap, 6, 6);
        }
        return built;
    }();
    return cursors[mode_index(mode)];
}

QCursor zoom_tool_cursor(bool zoom_out) {
    QPixmap pixmap = blank_pixmap(24);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The dark pass draws the whole glass before the light one, so the light lines stay
        // unbroken where handle and lens meet.
        for (const QPen& p : {pen(kDark, 3.0, Qt::SquareCap), pen(kLight, 1.6, Qt::SquareCap)}) {
            painter.setPen(p);
            painter.drawEllipse(QRectF(QPointF(4, 4), QPointF(14, 14)));
            painter.drawLine(QLineF(13, 13, 21, 21));
            painter.drawLine(QLineF(7, 10, 13, 10));
            // The horizontal bar alone is the minus; this stroke makes it a plus. Both are centred
            // on (10, 10), the hot spot.
            if (!zoom_out) painter.drawLine(QLineF(10, 7, 10, 13));
        }
    }
    return QCursor(pixmap, 10, 10);
}

QCursor retouch_source_cursor() {
    static const QCursor cursor = [] {
        // An odd side has a middle pixel: 12.5 is the centre of pixel 12, where the hot spot lies.
        // The cross arms stop 2 units short of it to leave the source point visible.
        QPixmap pixmap = blank_pixmap(25);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            QColor outer = kDark;
            outer.setAlpha(220);
            for (const QPen& p : {pen(outer, 3.0), pen(kLight, 1.4)}) {
                painter.setPen(p);
                painter.drawEllipse(QRectF(6.5, 6.5, 12, 12));
                for (const QLineF& line : {QLineF(2.5, 12.5, 10.5, 12.5), QLineF(14.5, 12.5, 22.5, 12.5),
                                           QLineF(12.5, 2.5, 12.5, 10.5), QLineF(12.5, 14.5, 12.5, 22.5)}) {
                    painter.drawLine(line);
                }
            }
        }
        return QCursor(pixmap, 12, 12);
    }();
    return cursor;
}

QCursor gradient_stop_cursor(bool add, int scale) {
    // Entries 0 and 1 add, 2 and 3 delete, and the odd ones are drawn at twice the pixel density.
    // Deleting at scale 2 picks 2 + 1 = 3; larger scales share the same images.
    static const std::array<QCursor, 4> cursors = [] {
        std::array<QCursor, 4> built;
        for (int i = 0; i < 4; ++i) {
            const bool adds = i < 2;
            built[i] = crosshair_cursor_with_pen_badge(adds ? PenHoverAction::add_anchor : PenHoverAction::delete_anchor,
                                                       i % 2 == 0 ? 1.0 : 2.0);
        }
        return built;
    }();
    return cursors[(add ? 0 : 2) + (scale > 1 ? 1 : 0)];
}

// Must round the same way as build_footprint_cursor, or the outline would not fit its pixmap.
int footprint_cursor_pixmap_side(const FootprintCursorSettings& settings) {
    if (settings.brush_size <= 1) {
        const long long s = std::max<long long>(round_half_away(settings.logical_zoom), 3);
        // Small squares share a 17 pixel image. From 10 on the side grows with the zoom: 16 gives
        // 23, and the limit of 1022 gives 1029.
        if (round_half_away(settings.logical_zoom) < 10) return 17;
        return static_cast<int>(std::min<long long>(s, 1022) + 7);
    }
    const long long d = std::max<long long>(round_half_away(settings.brush_size * settings.logical_zoom), 3);
    // The reported outline size can only enlarge the pixmap. A brush of 20 at zoom 1.5 has d = 30
    // and, with no larger outline, a side of 35. The steps join up: 12 gives 17, and 1024 or more
    // gives 1029.
    const long long m = std::max({d, static_cast<long long>(settings.outline_screen_size.width()),
                                  static_cast<long long>(settings.outline_screen_size.height())});
    if (m < 12) return 17;
    if (m < 1024) return static_cast<int>(m + 5);
    return 1029;
}

QCursor build_footprint_cursor(const FootprintCursorSettings& settings) {
    const bool eraser = settings.tool == CanvasTool::Eraser;
    const QColor dark(25, 25, 25);
    // The eraser swaps the two colours, which sets it apart from the painting tools.
    const QColor outer = eraser ? QColor(Qt::white) : dark;
    const QColor inner = eraser ? dark : QColor(Qt::white);
    const int side = footprint_cursor_pixmap_side(settings);
    const int c = side / 2;
    QPixmap pixmap = blank_pixmap(side);
    {
        QPainter painter(&pixmap);
        if (settings.brush_size <= 1) {
            const int s = static_cast<int>(std::min<long long>(
                std::max<long long>(round_half_away(settings.logical_zoom), 3), 1022));
            // Without antialiasing the one-pixel pens land on whole pixels, so the square's edges
            // stay sharp.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setBrush(Qt::NoBrush);
            // A 1-pixel pen outlines a rectangle one pixel larger than its size.
            const QRect square(c - s / 2, c - s / 2, s, s);
            painter.setPen(QPen(outer, 1));
            painter.drawRect(square.adjusted(0, 0, -1, -1));
            painter.setPen(QPen(inner, 1));
            // Lies one pixel inside the outer square on every side: for s = 16 the outlines span
            // 16 and 14 pixels.
            painter.drawRect(square.adjusted(1, 1, -2, -2));
        } else {
            const double d = std::max<double>(round_half_away(settings.brush_size * settings.logical_zoom), 3);
            const double m = std::max({d, double(settings.outline_screen_size.width()),
                                       double(settings.outline_screen_size.height())});
            // m is never below d, so the radius follows d and stops at 512. The smallest d, 3,
            // would give 1.5; raising it to 2 leaves the inner outline at r - 1 a radius of 1.
            const double r = std::max(std::min(std::clamp(m, 12.0, 1024.0), d) / 2.0, 2.0);
            const double turn = settings.brush_angle + settings.view_rotation;
            const bool square = settings.square_tip && tool_paints_with_brush_tip(settings.tool);
            // A square tip takes precedence over roundness, and a roundness of 99 or more is drawn
            // as a plain circle.
            const bool ellipse = !square && settings.roundness <= 98 && tool_stroke_uses_tip_shape(settings.tool);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.translate(QPointF(c, c));
            const auto outline = [&](double radius, const QPen& p) {
                painter.setPen(p);
                // Limits the rotation to one outline; otherwise the second call would turn on top
                // of the first.
                painter.save();
                if (square) {
                    // Positive angles turn clockwise in QPainter, so the minus sign makes a
                    // positive turn run counterclockwise.
                    painter.rotate(-turn);
                    painter.drawRect(QRectF(-radius, -radius, 2 * radius, 2 * radius));
                } else if (ellipse) {
                    painter.rotate(-turn);
                    // The floor keeps a very flat tip from collapsing into a line.
                    const double ry = std::max(radius * settings.roundness / 100.0, 0.5);
                    painter.drawEllipse(QPointF(0, 0), radius, ry);
                } else {
                    painter.drawEllipse(QPointF(0, 0), radius, radius);
                }
                painter.restore();
            };
            outline(r, QPen(outer, 1));
            outline(r - 1, QPen(inner, 1));
            if (settings.softness > 0 && !eraser) {
                // With r = 15 and a softness of 50, 7.5 rounds to an inset of 8 and the ring has
                // radius 7. The ring is a circle whatever the tip's shape.
                const double inset = std::max<double>(round_half_away(settings.softness * r / 100.0), 1);
                const double ring = std::max(r - inset, 1.0);
                QPen dashed(QColor(105, 150, 210, 175), 1, Qt::DashLine);
                painter.setPen(dashed);
                painter.drawEllipse(QPointF(0, 0), ring, ring);
            }
            // The centre cross is placed in pixmap coordinates, so the shift to the middle has to
            // go first.
            painter.resetTransform();
        }
        paint_brush_center_cross(painter, QPoint(c, c));
    }
    return QCursor(pixmap, c, c);
}

// Remembers just the last cursor, rebuilding it when a setting differs. The key must name every
// setting the drawing reads; one left out would let an outdated image be returned. The reference
// points into the cache, so a later call with other settings changes what it shows.
const QCursor& FootprintCursorCache::cursor_for(const FootprintCursorSettings& settings) {
    const Key key{settings.tool,
                  settings.brush_size,
                  settings.softness,
                  settings.outline_screen_size,
                  footprint_cursor_pixmap_side(settings),
                  settings.square_tip,
                  settings.view_rotation,
                  settings.brush_angle,
                  settings.roundness,
                  settings.logical_zoom};
    if (key_ && *key_ == key) return cursor_;
    cursor_ = build_footprint_cursor(settings);
    // Stored after the build, so a build that throws leaves the old key and cursor matching.
    key_ = key;
    ++draws_;
    return cursor_;
}

FootprintCursorCache& shared_footprint_cursor_cache() {
    // One instance serves the whole program, so callers alternating between different settings
    // make it redraw each time.
    static FootprintCursorCache cache;
    return cache;
}

}  // namespace velmor::ui
