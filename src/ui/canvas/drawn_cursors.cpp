// Each cursor is two passes of one geometry: the ink outline with the wider
// pen, then the light body with the narrower one.

#include "ui/canvas/drawn_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace velmor::ui {

namespace {

// Ink and body are the dark and light halves of the two passes; the tip colour marks only the
// eyedropper's sampling point.
const QColor kInk(20, 23, 28);
const QColor kBody(245, 248, 252);
const QColor kTip(116, 192, 255);

// Runs `draw` on a transparent square pixmap of `size` pixels and makes it a cursor. The hotspot
// uses the same pixel coordinates as the drawing, so moving a shape means moving its hotspot too.
// `draw` is called before this returns, so it may capture locals by reference.
QCursor painted_cursor(int size, QPoint hotspot, const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents; without this fill the background could show garbage.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter, and with it the painting, before the pixmap goes to
        // the cursor.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        draw(painter);
    }
    return QCursor(pixmap, hotspot.x(), hotspot.y());
}

QPen pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    return QPen(colour, width, Qt::SolidLine, cap, join);
}

QPen round_pen(const QColor& colour, double width) { return pen(colour, width, Qt::RoundCap, Qt::RoundJoin); }

// Draws a triangle with the current pen and brush. `at` is the middle of its base, not its tip,
// and `direction` must have length 1 or the head is scaled. From (0, 0) towards (1, 0) with length
// 3 and half width 2.6, the tip is (3, 0) and the base corners are (0, 2.6) and (0, -2.6).
void draw_arrowhead(QPainter& painter, QPointF at, QPointF direction, double length, double half_width) {
    const QPointF normal(-direction.y(), direction.x());
    painter.drawPolygon(QPolygonF{at + length * direction, at + half_width * normal, at - half_width * normal});
}

// The first vertex, (2.5, 2.5), is the arrow's point, which is why the cursors drawn with this
// polygon have their hotspot at (3, 3).
const QPolygonF& pointer_polygon() {
    static const QPolygonF polygon{QPointF(2.5, 2.5),  QPointF(2.5, 18.5), QPointF(6.5, 14.8), QPointF(9.4, 21.2),
                                   QPointF(12, 20),    QPointF(9.2, 13.8), QPointF(14.5, 13.8)};
    return polygon;
}

// One call does both outline and fill, the pen straddling the edge by 0.8 on each side. It leaves
// the body brush set, so a caller that goes on to draw a hollow shape must clear the brush first.
void draw_pointer_arrow(QPainter& painter) {
    painter.setPen(round_pen(kInk, 1.6));
    painter.setBrush(kBody);
    painter.drawPolygon(pointer_polygon(), Qt::OddEvenFill);
}

// Chooses which of two overlapping squares beside the eyedropper is filled and in front; None
// draws no squares.
enum class Badge : std::uint8_t { None, Foreground, Background };

QCursor build_eyedropper_cursor(Badge badge) {
    return painted_cursor(32, QPoint(5, 27), [badge](QPainter& painter) {
        const QPointF tip(5, 27);
        const QPointF collar(15.6, 16.4);
        const QPointF bulb(20.5, 11.5);
        // At right angles to the shaft, which runs up and to the right from the tip, so the collar
        // is a crosspiece reaching 3 pixels to either side.
        const QPointF along(0.707, 0.707);
        const auto body = [&](const QColor& colour, double shaft, double collar_width, double radius) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(pen(colour, shaft, Qt::RoundCap, Qt::BevelJoin));
            painter.drawLine(tip, collar);
            painter.setPen(pen(colour, collar_width, Qt::RoundCap, Qt::BevelJoin));
            painter.drawLine(collar - 3 * along, collar + 3 * along);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(bulb, radius, radius);
        };
        // Ink has to come first or it would cover the body. The width differences form the rim: (5
        // - 2.6) / 2 leaves 1.2 pixels along the shaft, and 5.5 - 4.3 the same around the bulb.
        body(kInk, 5, 6, 5.5);
        body(kBody, 2.6, 3.2, 4.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTip);
        // The ellipse is centred on (5, 27), the hotspot, and lies over both passes.
        painter.drawEllipse(QRectF(3.1, 25.1, 3.8, 3.8));
        if (badge == Badge::None) {
            return;
        }
        const QRectF first(19.5, 19.5, 7, 7);
        const QRectF second(23.5, 23.5, 7, 7);
        // The squares share the area from 23.5 to 26.5 on both axes. The inactive one is drawn
        // first and hollow, so the filled active one hides its overlapping corner and appears in
        // front.
        const QRectF& active = badge == Badge::Foreground ? first : second;
        const QRectF& inactive = badge == Badge::Foreground ? second : first;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(kInk, 3, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(inactive);
        painter.setPen(pen(kBody, 1.2, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(inactive);
        painter.setPen(pen(kInk, 1.6, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(kBody);
        painter.drawRect(active);
    });
}

// An arc with an arrowhead at each end, in the two passes.
struct ArcArrows {
    // The box of the whole circle the arc is cut from, not of the visible arc.
    QRectF arc_box;
    // Angles follow QPainter::drawArc: 0 is at three o'clock and positive values run
    // counter-clockwise.
    double start_degrees;
    double span_degrees;
    // Base midpoints of the arrowheads; each pairs by index with a unit vector in `directions`.
    std::array<QPointF, 2> heads;
    std::array<QPointF, 2> directions;
    double half_width;
};

void draw_arc_arrows(QPainter& painter, const ArcArrows& arrows) {
    const auto pass = [&](const QColor& colour, double arc_width, double head_pen) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(colour, arc_width, Qt::FlatCap, Qt::BevelJoin));
        // drawArc takes sixteenths of a degree, so 30 degrees becomes 480 and a span of 120
        // becomes 1920.
        painter.drawArc(arrows.arc_box, static_cast<int>(std::lround(arrows.start_degrees * 16)),
                        static_cast<int>(std::lround(arrows.span_degrees * 16)));
        painter.setPen(round_pen(colour, head_pen));
        painter.setBrush(colour);
        for (std::size_t i = 0; i < 2; ++i) {
            draw_arrowhead(painter, arrows.heads[i], arrows.directions[i], 4.8, arrows.half_width);
        }
    };
    // Both differences are 2, so the arc and the heads get the same one-pixel rim. The head
    // polygon is identical in both passes; only its pen width changes.
    pass(kInk, 4, 2.8);
    pass(kBody, 2, 0.8);
}

// The circle has centre (16, 17.5) and radius 8.5. The heads sit at the arc's ends: at 30 degrees
// x is 16 + 8.5 × 0.866 = 23.36 and y is 17.5 - 4.25 = 13.25. A change to the box or the angles
// needs new head positions and directions.
QCursor build_rotate_cursor() {
    return painted_cursor(32, QPoint(16, 16), [](QPainter& painter) {
        draw_arc_arrows(painter, {QRectF(7.5, 9, 17, 17),
                                  30,
                                  120,
                                  {QPointF(23.36121593216773, 13.25), QPointF(8.63878406783227, 13.25)},
                                  {QPointF(0.5, 0.866), QPointF(-0.5, 0.866)},
                                  2.7});
    });
}

// Index 0 bulges up and to the right, and each further index turns it 90 degrees clockwise. The
// circle, centred at (-7.07, 7.07) with radius 10, passes through the origin at 45 degrees, the
// middle of the arc, so the hotspot lies on the arc for all four indices.
QCursor build_corner_rotate_cursor(int index) {
    return painted_cursor(32, QPoint(16, 16), [index](QPainter& painter) {
        // The translation must precede the rotation, so that the turn is about the cursor's centre
        // and not the pixmap's corner.
        painter.translate(16, 16);
        painter.rotate(index * 90.0);
        draw_arc_arrows(painter, {QRectF(-17.0710678, -2.9289322, 20, 20),
                                  3,
                                  84,
                                  {QPointF(2.9152275, 6.5477082), QPointF(-6.5477082, -2.9152275)},
                                  {QPointF(0.0523360, 0.9986295), QPointF(-0.9986295, -0.0523360)},
                                  2.9});
    });
}

QCursor build_transform_gesture_cursor(const QPolygonF& badge) {
    return painted_cursor(32, QPoint(3, 3), [badge](QPainter& painter) {
        draw_pointer_arrow(painter);
        // Clears the brush left by the arrow; otherwise the badge would be filled.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(round_pen(kInk, 3.6));
        painter.drawPolygon(badge);
        painter.setPen(round_pen(kBody, 1.6));
        painter.drawPolygon(badge);
    });
}

// A hollow square-cornered frame in the two passes.
void draw_outlined_rect(QPainter& painter, const QRectF& rect) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(kInk, 3.2, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(rect);
    painter.setPen(pen(kBody, 1.2, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(rect);
}

// Draws the arrow with a dashed selection frame and, inside it, a plus for 1, a minus for 2, a
// cross for 3 and nothing for other values.
QCursor build_load_selection_pointer_cursor(int operation) {
    return painted_cursor(32, QPoint(3, 3), [operation](QPainter& painter) {
        draw_pointer_arrow(painter);
        const QRectF rect(16.5, 16.5, 13, 12);
        draw_outlined_rect(painter, rect);
        QPen ants = pen(kInk, 1.2, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths are in units of the pen width, so each dash and gap is 2.4 pixels. Ink
        // dashes over the light frame give alternating dark and light; flat caps keep the dashes
        // from growing into the gaps.
        ants.setDashPattern({2, 2});
        painter.setPen(ants);
        painter.drawRect(rect);
        // The middle of the frame: 16.5 + 6.5 and 16.5 + 6.
        const QPointF m(23, 22.5);
        const auto sign = [&](const QColor& colour, double width) {
            painter.setPen(pen(colour, width, Qt::RoundCap, Qt::BevelJoin));
            switch (operation) {
                case 1:
                    painter.drawLine(m - QPointF(3, 0), m + QPointF(3, 0));
                    painter.drawLine(m - QPointF(0, 3), m + QPointF(0, 3));
                    break;
                case 2: painter.drawLine(m - QPointF(3, 0), m + QPointF(3, 0)); break;
                case 3:
                    painter.drawLine(m - QPointF(3, 3), m + QPointF(3, 3));
                    painter.drawLine(m + QPointF(-3, 3), m + QPointF(3, -3));
                    break;
                default: break;
            }
        };
        sign(kInk, 3.4);
        sign(kBody, 1.4);
    });
}

// The colours of the usual arrow are swapped here, giving a dark arrow with a light rim.
QCursor build_path_select_cursor() {
    return painted_cursor(32, QPoint(3, 3), [](QPainter& painter) {
        painter.setPen(round_pen(kBody, 1.6));
        painter.setBrush(kInk);
        painter.drawPolygon(pointer_polygon(), Qt::OddEvenFill);
    });
}

QCursor build_direct_select_cursor() {
    return painted_cursor(32, QPoint(3, 3), [](QPainter& painter) {
        draw_pointer_arrow(painter);
        const QRectF anchor(17.5, 17.5, 6, 6);
        draw_outlined_rect(painter, anchor);
    });
}

QCursor build_direct_select_add_cursor() {
    return painted_cursor(32, QPoint(3, 3), [](QPainter& painter) {
        draw_pointer_arrow(painter);
        // Both bars are drawn in ink before either is drawn in the body colour. Finishing one bar
        // at a time would run the second bar's ink across the first one's body at the crossing.
        for (const auto& [colour, width] : {std::pair{kInk, 3.6}, std::pair{kBody, 1.6}}) {
            painter.setPen(pen(colour, width, Qt::SquareCap, Qt::BevelJoin));
            painter.drawLine(QPointF(16.5, 21), QPointF(25.5, 21));
            painter.drawLine(QPointF(21, 16.5), QPointF(21, 25.5));
        }
    });
}

// Calls `draw` twice, first with a wide white pen and then with a thin black one, which leaves a
// black line with a one-pixel white rim. `draw` must leave the pen alone and give the same
// geometry on both calls.
QCursor outlined_type_cursor(QPoint hotspot, const std::function<void(QPainter&)>& draw) {
    return painted_cursor(25, hotspot, [&draw](QPainter& painter) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(Qt::white, 3, Qt::SquareCap, Qt::BevelJoin));
        draw(painter);
        painter.setPen(pen(Qt::black, 1, Qt::SquareCap, Qt::BevelJoin));
        draw(painter);
    });
}

// The stem is at x = 12, the hotspot column of both text cursors, with serifs reaching 3 pixels to
// each side.
void draw_i_beam(QPainter& painter, int top, int bottom) {
    painter.drawLine(12, top, 12, bottom);
    painter.drawLine(9, top, 15, top);
    painter.drawLine(9, bottom, 15, bottom);
}

QCursor build_move_pointer_cursor() {
    return painted_cursor(32, QPoint(3, 3), [](QPainter& painter) {
        draw_pointer_arrow(painter);
        const QPointF m(22.5, 22.5);
        const auto pass = [&](const QColor& colour, double stem, double head_pen) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(pen(colour, stem, Qt::FlatCap, Qt::BevelJoin));
            painter.drawLine(m - QPointF(4.5, 0), m + QPointF(4.5, 0));
            painter.drawLine(m - QPointF(0, 4.5), m + QPointF(0, 4.5));
            painter.setPen(round_pen(colour, head_pen));
            painter.setBrush(colour);
            for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
                // The heads start 3.5 from the centre while the bars reach 4.5, so each head
                // overlaps its bar by one pixel and no gap shows. Its tip is at 6.5.
                draw_arrowhead(painter, m + 3.5 * d, d, 3, 2.6);
            }
        };
        pass(kInk, 3.6, 2.6);
        pass(kBody, 1.6, 0.6);
    });
}

}  // namespace

QCursor eyedropper_cursor() {
    // The cursor is built on the first call, not at program start, because a QPixmap needs a
    // running QGuiApplication. The other cursor functions rely on the same delay.
    static const QCursor cursor = build_eyedropper_cursor(Badge::None);
    return cursor;
}

QCursor eyedropper_target_cursor(bool background) {
    static const std::array<QCursor, 2> cursors{build_eyedropper_cursor(Badge::Foreground),
                                                build_eyedropper_cursor(Badge::Background)};
    return cursors[background ? 1 : 0];
}

QCursor rotate_cursor() {
    static const QCursor cursor = build_rotate_cursor();
    return cursor;
}

// Needs no prior wrapping of the angle into one turn. For 45 degrees the step is -3, whose two low
// bits are 1; 405 degrees gives step 1 and the same cursor.
int corner_rotate_cursor_index(double angle) {
    // std::lround rounds halves away from zero; the two low bits make -1 into 3.
    const long step = std::lround((angle - 315.0) / 90.0);
    return static_cast<int>(static_cast<unsigned long>(step) & 3U);
}

QCursor corner_rotate_cursor(double angle) {
    static const std::array<QCursor, 4> cursors{build_corner_rotate_cursor(0), build_corner_rotate_cursor(1),
                                                build_corner_rotate_cursor(2), build_corner_rotate_cursor(3)};
    return cursors[static_cast<std::size_t>(corner_rotate_cursor_index(angle))];
}

QCursor transform_gesture_cursor(TransformGestureCursor gesture) {
    // The order must match the values of TransformGestureCursor, which index this array.
    static const std::array<QCursor, 3> cursors{
        build_transform_gesture_cursor(
            QPolygonF{QPointF(19.5, 17.5), QPointF(29, 17.5), QPointF(26, 28.5), QPointF(16.5, 28.5)}),
        build_transform_gesture_cursor(
            QPolygonF{QPointF(17, 18.5), QPointF(29, 16.5), QPointF(27, 29), QPointF(19.5, 26.5)}),
        build_transform_gesture_cursor(
            QPolygonF{QPointF(20.5, 17.5), QPointF(25.5, 17.5), QPointF(29.5, 28.5), QPointF(16.5, 28.5)}),
    };
    const int index = static_cast<int>(gesture);
    // A value outside the enum falls back to the Skew cursor instead of reading past the array.
    return cursors[static_cast<std::size_t>(index >= 0 && index < 3 ? index : 0)];
}

QCursor load_selection_pointer_cursor(int operation) {
    static const std::array<QCursor, 4> cursors{
        build_load_selection_pointer_cursor(0), build_load_selection_pointer_cursor(1),
        build_load_selection_pointer_cursor(2), build_load_selection_pointer_cursor(3)};
    return cursors[static_cast<std::size_t>(operation >= 0 && operation <= 3 ? operation : 0)];
}

QCursor path_select_cursor() {
    static const QCursor cursor = build_path_select_cursor();
    return cursor;
}

QCursor direct_select_cursor() {
    static const QCursor cursor = build_direct_select_cursor();
    return cursor;
}

QCursor direct_select_add_cursor() {
    static const QCursor cursor = build_direct_select_add_cursor();
    return cursor;
}

QCursor text_path_cursor() {
    static const QCursor cursor = outlined_type_cursor(QPoint(12, 18), [](QPainter& painter) {
        // The curve stands for the path under the text. Halfway along it is at about (12.1, 18.9),
        // close to the hotspot (12, 18) and below the I-beam's foot at 15.
        QPainterPath curve(QPointF(2, 21));
        curve.cubicTo(QPointF(8, 13), QPointF(16, 25), QPointF(23, 16));
        painter.drawPath(curve);
        draw_i_beam(painter, 3, 15);
    });
    return cursor;
}

QCursor text_area_cursor() {
    static const QCursor cursor = outlined_type_cursor(QPoint(12, 12), [](QPainter& painter) {
        // The circle's centre, (12, 12), is both the hotspot and the middle of the I-beam.
        painter.drawEllipse(QRect(2, 2, 20, 20));
        draw_i_beam(painter, 6, 18);
    });
    return cursor;
}

QCursor move_pointer_cursor() {
    static const QCursor cursor = build_move_pointer_cursor();
    return cursor;
}

}  // namespace velmor::ui
