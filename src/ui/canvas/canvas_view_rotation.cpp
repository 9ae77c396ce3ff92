// The rotate-view drag with its 15° snapping, the compass drawn during it,
// and the upright overlay frame: overlay code computes unturned geometry and
// the painter turns it about the widget position of document (0, 0).

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Close to the centre the direction is too unstable to use: at 6 pixels, one pixel sideways
// already turns the angle by about 9.5 degrees.
constexpr double kDeadRadius = 6.0;
constexpr double kSnapDegrees = 15.0;

// Widget y grows downwards, so a growing angle means a clockwise turn on screen.
[[nodiscard]] double angle_of(QPointF v) { return std::atan2(v.y(), v.x()) * 180.0 / std::numbers::pi; }

}  // namespace

void CanvasWidget::begin_rotate_view_drag(QPointF widget_point) {
    rotate_view_drag_ = true;
    // The centre and the starting rotation are fixed for the whole drag. Every update measures
    // from them, and a cancel returns to this rotation.
    rotate_view_.centre = view_content_rect().center();
    rotate_view_.start_rotation = rotation_degrees_;
    const QPointF v = widget_point - rotate_view_.centre;
    // A press inside the dead zone has no usable angle, so the start angle is left for
    // update_rotate_view_drag() to fill in.
    rotate_view_.angle_valid = std::hypot(v.x(), v.y()) >= kDeadRadius;
    rotate_view_.start_angle = rotate_view_.angle_valid ? angle_of(v) : 0.0;
    setCursor(Qt::ClosedHandCursor);
    update();
}

void CanvasWidget::update_rotate_view_drag(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    if (!rotate_view_drag_) {
        return;
    }
    const QPointF v = widget_point - rotate_view_.centre;
    if (std::hypot(v.x(), v.y()) < kDeadRadius) {
        return;  // the angle is undefined at the centre
    }
    if (!rotate_view_.angle_valid) {
        // The first move past the dead zone only fixes the start, so the view never jumps.
        rotate_view_.angle_valid = true;
        rotate_view_.start_angle = angle_of(v);
        return;
    }
    // The rotation is worked out from the drag's start rather than from the last move, so rounding
    // does not build up and releasing Shift returns to the free angle. From rotation 10, a pointer
    // swing of 30 degrees gives 40, or 45 with Shift. A swing from 170 to -170 yields -340 instead
    // of 20, which is the same direction.
    double rotation = rotate_view_.start_rotation + (angle_of(v) - rotate_view_.start_angle);
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        rotation = std::round(rotation / kSnapDegrees) * kSnapDegrees;
    }
    set_view_rotation(rotation);
    update();
}

void CanvasWidget::end_rotate_view_drag(bool cancel) {
    if (!rotate_view_drag_) {
        return;
    }
    rotate_view_drag_ = false;
    // A normal end needs no commit step, since each move has already applied its rotation.
    if (cancel) {
        set_view_rotation(rotate_view_.start_rotation);
    }
    unsetCursor();
    update_tool_cursor();
    update();
}

void CanvasWidget::draw_rotate_view_compass(QPainter& painter) const {
    if (!rotate_view_drag_) {
        return;
    }
    const ThemePalette& colors = theme();
    const QPointF centre = rotate_view_.centre;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colors.canvas_hud_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(colors.canvas_hud_bg);
    painter.drawEllipse(QRectF(centre.x() - 34.0, centre.y() - 34.0, 68.0, 68.0));
    // This is the document's upward direction as seen in the widget. It carries the zoom, so it is
    // rescaled to 28 pixels to keep the needle inside the disc of radius 34; a zero length falls
    // back to straight up.
    QPointF up = view_transform().map_vector_to_widget(QPointF(0.0, -1.0));
    const double length = std::hypot(up.x(), up.y());
    up = length > 0.0 ? up * (28.0 / length) : QPointF(0.0, -28.0);
    painter.setPen(QPen(colors.canvas_hud_text, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre - up);
    painter.setPen(QPen(colors.accent, 3.0, Qt::SolidLine, Qt::RoundCap));
    // The accent half marks the document's top and is drawn last, so it covers the other half
    // where they meet.
    painter.drawLine(centre, centre + up);
    const QString label = QString::number(static_cast<int>(std::round(rotation_degrees_))) + QChar(0x00B0);
    const QFontMetrics metrics(painter.font());
    const int tw = metrics.horizontalAdvance(label);
    const int th = metrics.height();
    const QRectF box(centre.x() - tw / 2.0 - 6.0, centre.y() + 40.0, tw + 12.0, th + 4.0);
    painter.setPen(QPen(colors.canvas_hud_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(colors.canvas_hud_bg);
    painter.drawRoundedRect(box, 4.0, 4.0);
    painter.setPen(colors.canvas_hud_text);
    painter.drawText(box, Qt::AlignCenter, label);
    painter.restore();
}

// Opens the upright frame for overlay drawing. Only the outermost scope turns the painter, since
// nested ones would turn it again. The depth also rises without a painter, which makes
// upright_overlay_point() return its input unchanged. In an unturned view the scope does nothing,
// and the destructor relies on the same stored decision to keep the count balanced.
CanvasWidget::UprightOverlayScope::UprightOverlayScope(CanvasWidget& canvas, QPainter* painter)
    : canvas_(canvas), active_(canvas.rotation_degrees_ != 0.0) {
    if (!active_) {
        return;
    }
    if (painter != nullptr && canvas_.upright_overlay_depth_ == 0) {
        painter_ = painter;
        painter_->save();
        // Passing true combines the turn with the painter's existing transform instead of
        // replacing it.
        painter_->setTransform(canvas_.upright_overlay_to_widget(), true);
    }
    ++canvas_.upright_overlay_depth_;
}

CanvasWidget::UprightOverlayScope::~UprightOverlayScope() {
    if (!active_) {
        return;
    }
    --canvas_.upright_overlay_depth_;
    if (painter_ != nullptr) {
        painter_->restore();
    }
}

QTransform CanvasWidget::upright_overlay_to_widget() const {
    if (rotation_degrees_ == 0.0) {
        return QTransform();
    }
    const QTransform turn = CanvasViewTransform(1.0, QPointF(), rotation_degrees_, QSizeF(-1.0, -1.0)).to_widget();
    // QTransform products apply from left to right: move the pan point to the origin, turn, then
    // move it back.
    return QTransform::fromTranslate(-pan_.x(), -pan_.y()) * turn * QTransform::fromTranslate(pan_.x(), pan_.y());
}

QPointF CanvasWidget::upright_overlay_point(QPointF widget_point) const {
    // Inside a scope, points are taken to be in the upright frame already, and turning them again
    // would misplace them.
    if (rotation_degrees_ == 0.0 || upright_overlay_depth_ > 0) {
        return widget_point;
    }
    const CanvasViewTransform turn(1.0, QPointF(), rotation_degrees_, QSizeF(-1.0, -1.0));
    // With rotation 90 and pan (100, 50), the widget point (100, 60) lies 10 below the pivot and
    // becomes (110, 50), 10 to its right.
    return turn.map_vector_to_document(widget_point - pan_) + pan_;
}

QPoint CanvasWidget::upright_overlay_point(QPoint widget_point) const {
    const QPointF p = upright_overlay_point(QPointF(widget_point));
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

QRect CanvasWidget::overlay_exposed_rect(const QRect& exposed) const {
    if (rotation_degrees_ == 0.0 || upright_overlay_depth_ == 0) {
        return exposed;
    }
    // The inverse turn of a rectangle is tilted, so its bounding box is used, with one extra pixel
    // on each side for rounding. The result may cover more than was exposed, but not less.
    const QRectF mapped = upright_overlay_to_widget().inverted().mapRect(QRectF(exposed));
    return mapped.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRect CanvasWidget::overlay_view_rect() const { return overlay_exposed_rect(QRect(0, 0, width(), height())); }

}  // namespace velmor::ui
