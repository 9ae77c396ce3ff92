// The Ruler's measuring line: dragged out, its ends or the whole line moved,
// a protractor arm pulled from an end with Alt, drawn over the canvas. The
// window measures it for the options bar through the ruler hook.

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <utility>
#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/gradient_handles.h"
#include "ui/canvas/ruler_part_p.h"

namespace velmor::ui {
namespace {

// Both reaches are in widget pixels, because hit testing runs on mapped points; a handle is as
// easy to grab at any zoom.
constexpr double kEndReach = 6.0;
constexpr double kBodyReach = 4.0;
constexpr double kArcRadius = 18.0;
constexpr double kDegreesPerRadian = 57.29577951308232;

[[nodiscard]] double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

[[nodiscard]] QPointF rounded_point(QPointF p) { return QPointF(std::round(p.x()), std::round(p.y())); }

// Drags use floor, so a pointer anywhere inside a document pixel gives that pixel's top left
// corner: 12.7 becomes 12 and -0.3 becomes -1. Lines passed to set_ruler_line are rounded instead.
[[nodiscard]] QPointF floored_point(QPointF p) { return QPointF(std::floor(p.x()), std::floor(p.y())); }

}  // namespace

// Returns 0 for nothing, 1 for the start, 2 for the end, 3 for the protractor end and 4 for a
// body; drag_part uses the same codes. Ends are tested before bodies because each end also lies on
// its own segment and would otherwise be taken for it.
int ruler_part_at(const RulerLine& widget_line, QPointF point) {
    const RulerLine& l = widget_line;
    if (l.protractor_end && distance(point, *l.protractor_end) <= kEndReach) {
        return 3;
    }
    if (distance(point, l.end) <= kEndReach) {
        return 2;
    }
    if (distance(point, l.start) <= kEndReach) {
        return 1;
    }
    if (distance_to_segment(point, l.start, l.end) <= kBodyReach ||
        (l.protractor_end && distance_to_segment(point, l.start, *l.protractor_end) <= kBodyReach)) {
        return 4;
    }
    return 0;
}

// The line is stored in document coordinates, so it is mapped to the widget before the test.
int CanvasWidget::ruler_part_at(QPoint widget_point) const {
    if (!ruler_.line) {
        return 0;
    }
    const RulerLine& line = *ruler_.line;
    RulerLine on_screen{widget_position_f(line.start), widget_position_f(line.end), std::nullopt};
    if (line.protractor_end) {
        on_screen.protractor_end = widget_position_f(*line.protractor_end);
    }
    // The ui:: prefix is needed: inside the class the plain name finds this member and hides the
    // free function.
    return ui::ruler_part_at(on_screen, QPointF(widget_point));
}

void CanvasWidget::notify_ruler_changed() {
    if (ruler_.ruler_changed_callback) {
        // A copy is called, so a callback that replaces or clears the hook does not destroy the
        // function while it is running.
        const auto callback = ruler_.ruler_changed_callback;
        callback();
    }
}

// A drag in progress is cancelled first; left alive, its next move or its cancelling would
// overwrite the new line.
void CanvasWidget::set_ruler_line(const RulerLine& line) {
    cancel_ruler_drag();
    const RulerLine whole{rounded_point(line.start), rounded_point(line.end),
                          line.protractor_end ? std::optional(rounded_point(*line.protractor_end)) : std::nullopt};
    // Tested after rounding, so a very short line clears the ruler: x 10.2 and x 9.8 at the same y
    // both become 10.
    if (whole.start == whole.end) {
        ruler_.line.reset();
    } else {
        ruler_.line = whole;
    }
    update();
    notify_ruler_changed();
}

void CanvasWidget::clear_ruler_line() {
    cancel_ruler_drag();
    // Tested after the cancel, which may have put back the line from before the drag; that one is
    // cleared too.
    if (ruler_.line.has_value()) {
        ruler_.line.reset();
        update();
        notify_ruler_changed();
    }
}

void CanvasWidget::cancel_ruler_drag() {
    if (ruler_.drag_part == 0) {
        return;
    }
    // Zeroed before the callback runs, so a callback that comes back into this method returns at
    // once.
    ruler_.drag_part = 0;
    // Puts back the line as it was at the press and empties the saved copy. If the drag began with
    // no line, the ruler ends with none.
    ruler_.line = std::exchange(ruler_.line_at_press, std::nullopt);
    update();
    notify_ruler_changed();
}

// The hit test uses the widget position, while the stored points use the floored document
// position. Every press starts a drag, since a miss begins a new line.
void CanvasWidget::handle_ruler_press(const QMouseEvent* event) {
    const QPointF p = floored_point(document_position_f(event->position()));
    const int part = ruler_part_at(rounded(event->position()));
    // Saved before the Alt branch can swap the ends, so cancelling undoes the swap as well as the
    // movement.
    ruler_.line_at_press = ruler_.line;
    ruler_.press_point = p;
    int drag = part;
    // Alt adds an arm only when there is none yet and the press is on an end of the line;
    // otherwise it is an ordinary press.
    if (event->modifiers().testFlag(Qt::AltModifier) && ruler_.line && !ruler_.line->protractor_end &&
        (part == 1 || part == 2)) {
        // The pressed end becomes the vertex; the new arm is dragged out from it.
        if (part == 2) {
            // Both arms are measured and drawn from start, so the vertex has to be there.
            std::swap(ruler_.line->start, ruler_.line->end);
        }
        // The arm begins with no length at the vertex. If it is never pulled out,
        // finish_ruler_drag removes it again.
        ruler_.line->protractor_end = ruler_.line->start;
        drag = 3;
    } else if (part == 0) {
        // Replaces any earlier line together with its arm. A click without movement leaves both
        // ends equal, and finish_ruler_drag then clears the ruler.
        ruler_.line = RulerLine{p, p, std::nullopt};
        drag = 2;
    }
    ruler_.drag_part = drag;
    setCursor(drag == 4 ? Qt::SizeAllCursor : Qt::CrossCursor);
    update();
    notify_ruler_changed();
}

void CanvasWidget::update_ruler_drag(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    if (ruler_.drag_part == 0 || !ruler_.line) {
        return;
    }
    const QPointF q = floored_point(document_point);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    RulerLine& line = *ruler_.line;
    switch (ruler_.drag_part) {
        // Shift constrains the dragged point against the other end of its arm. Moving the start
        // also moves the vertex of a protractor, since the second arm shares it.
        case 1:
            line.start = shift ? constrain_ruler_point(line.end, q) : q;
            break;
        case 2:
            line.end = shift ? constrain_ruler_point(line.start, q) : q;
            break;
        case 3:
            line.protractor_end = shift ? constrain_ruler_point(line.start, q) : q;
            break;
        case 4:
            // Always from the line of the press, so a long drag gathers no rounding.
            if (ruler_.line_at_press) {
                const QPointF delta = q - ruler_.press_point;
                // The press line is restored before the offset is added. Pressed at x 10 and moved
                // to 13, then 15, the line shifts by 3 and then by 5 in all, not by 8.
                line = *ruler_.line_at_press;
                line.start += delta;
                line.end += delta;
                if (line.protractor_end) {
                    *line.protractor_end += delta;
                }
            }
            break;
        default:
            break;
    }
    update();
    notify_ruler_changed();
}

void CanvasWidget::finish_ruler_drag(const QMouseEvent* event) {
    // The release position is applied while drag_part is still set; once that is zero the update
    // would return without doing anything.
    update_ruler_drag(document_position_f(event->position()), event->modifiers());
    ruler_.drag_part = 0;
    ruler_.line_at_press.reset();
    if (ruler_.line) {
        // An absent arm does not compare equal to a point, so this only removes one lying exactly
        // on the vertex. A line whose own ends meet is dropped whole, with its arm.
        if (ruler_.line->protractor_end == ruler_.line->start) {
            ruler_.line->protractor_end.reset();
        }
        if (ruler_.line->end == ruler_.line->start) {
            ruler_.line.reset();
        }
    }
    // The drag is over and the line is final, so this picks the cursor from what now lies under
    // the pointer.
    update_ruler_cursor(rounded(event->position()));
    update();
    notify_ruler_changed();
}

void CanvasWidget::update_ruler_cursor(QPoint widget_point) {
    const int part = ruler_.drag_part != 0 ? ruler_.drag_part : ruler_part_at(widget_point);
    setCursor(part == 4 ? Qt::SizeAllCursor : Qt::CrossCursor);
}

// Points are mapped to the widget first, so line widths, ticks and the arc keep their size on
// screen at every zoom.
void CanvasWidget::draw_ruler_overlay(QPainter& painter) const {
    if (tool_ != CanvasTool::Ruler || !ruler_.line) {
        return;
    }
    const RulerLine& line = *ruler_.line;
    const QPointF a = widget_position_f(line.start);
    const QPointF b = widget_position_f(line.end);
    const std::optional<QPointF> c =
        line.protractor_end ? std::optional(widget_position_f(*line.protractor_end)) : std::nullopt;
    // Five pixels each way across the arm from a.
    const auto tick = [&a](QPointF at, QPointF arm_end) {
        const QPointF d = arm_end - a;
        const double length = std::hypot(d.x(), d.y());
        // The arm's direction turned by 90 degrees and scaled to 5: an arm 30 pixels to the right
        // gives (0, 5), an upright tick 10 long. An arm without length has no direction, so an
        // upright tick is used and the division by zero avoided.
        const QPointF n = length > 0.0 ? QPointF(-d.y(), d.x()) * (5.0 / length) : QPointF(0.0, 5.0);
        return QLineF(at - n, at + n);
    };
    std::vector<QLineF> lines{QLineF(a, b), tick(b, b)};
    if (c) {
        lines.push_back(QLineF(a, *c));
        lines.push_back(tick(*c, *c));
    }
    lines.push_back(tick(a, b));
    int arc_start = 0;
    int arc_span = 0;
    if (c) {
        // Widget y grows downwards but drawArc counts angles counter-clockwise, hence the minus on
        // y.
        const double start = std::atan2(-(b.y() - a.y()), b.x() - a.x()) * kDegreesPerRadian;
        double span = std::atan2(-(c->y() - a.y()), c->x() - a.x()) * kDegreesPerRadian - start;
        // Brings the span into -180 to 180, so the arc takes the shorter way round. Arms at 170
        // and -170 degrees differ by -340, which becomes 20.
        while (span > 180.0) {
            span -= 360.0;
        }
        while (span <= -180.0) {
            span += 360.0;
        }
        // drawArc takes sixteenths of a degree: 45 degrees is 720.
        arc_start = static_cast<int>(std::lround(start * 16.0));
        arc_span = static_cast<int>(std::lround(span * 16.0));
    }
    const QRectF arc_box(a - QPointF(kArcRadius, kArcRadius), QSizeF(2.0 * kArcRadius, 2.0 * kArcRadius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The wide dark pass goes under the narrow light one, so the line shows on light and dark
    // pictures. All segments are drawn with one pen before the next, or the dark edge of a later
    // segment would cut across a light one.
    const QPen passes[] = {QPen(QColor(10, 14, 20), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin),
                           QPen(QColor(245, 248, 252), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin)};
    for (const QPen& pen : passes) {
        painter.setPen(pen);
        for (const QLineF& segment : lines) {
            painter.drawLine(segment);
        }
        if (c) {
            painter.drawArc(arc_box, arc_start, arc_span);
        }
    }
    painter.restore();
}

// Turns the layer by running a whole free transform without the user: select it, begin, turn the
// quad about its centre, commit. True means done or nothing to do; false means another transform
// was active or this one was refused.
bool CanvasWidget::straighten_layer(std::uint64_t layer_id, double degrees) {
    if (document_ == nullptr || free_transform_active() || warp_transform_active() || path_transform_active()) {
        return false;
    }
    // So small an angle counts as success and leaves no undo step.
    if (std::abs(degrees) < 0.01) {
        return true;
    }
    // The transform's undo step carries this command's name.
    std::function<void(const QString&)> previous = before_edit_callback_;
    before_edit_callback_ = [previous](const QString&) {
        if (previous) {
            previous(QStringLiteral("Straighten Layer"));
        }
    };
    // The selection and the float flag are changed only for the length of the transform. They are
    // put back below whether it was committed, cancelled or never begun.
    const std::vector<std::uint64_t> selected = selected_layer_ids_;
    const bool suppressed = suppress_selection_float_;
    suppress_selection_float_ = true;
    set_selected_layer_ids({layer_id});
    bool done = false;
    if (begin_free_transform()) {
        const TransformQuad quad = free_transform_quad();
        QPointF centre;
        for (const QPointF& corner : quad) {
            // The mean of the four corners: (0, 0), (100, 0), (100, 40) and (0, 40) give (50, 20).
            centre += corner / 4.0;
        }
        QTransform turn;
        // QTransform applies the last call first: the centre goes to the origin, the turn is made
        // there, and the centre is moved back.
        turn.translate(centre.x(), centre.y());
        // With y downwards a positive rotate is clockwise on screen, so the minus makes positive
        // degrees turn the layer counter-clockwise.
        turn.rotate(-degrees);
        turn.translate(-centre.x(), -centre.y());
        TransformQuad turned{};
        for (std::size_t i = 0; i < quad.size(); ++i) {
            turned[i] = turn.map(quad[i]);
        }
        if (set_free_transform_quad(turned)) {
            commit_free_transform();
            done = true;
        } else {
            // A refused quad must still end the transform, or it would stay active after the
            // selection is put back.
            cancel_free_transform();
        }
    }
    suppress_selection_float_ = suppressed;
    set_selected_layer_ids(selected);
    before_edit_callback_ = std::move(previous);
    return done;
}

void CanvasWidget::set_ruler_changed_callback(std::function<void()> callback) {
    // The old hook is released before the new one is stored.
    ruler_.ruler_changed_callback = nullptr;
    ruler_.ruler_changed_callback = std::move(callback);
}

}  // namespace velmor::ui
