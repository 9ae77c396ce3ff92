// The Perspective Crop tool's session: four corners placed by clicks or one
// rectangle drag, kept clockwise with the side that becomes the top first;
// corners, sides and the whole quadrilateral dragged and turned without ever
// folding it; the shade, grid, outline, top marker and handles drawn over
// the image. The canvas never crops: the commit hands the corners out.

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using Quad = CanvasWidget::PerspectiveCropQuad;

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Parts are numbered 0 to 3 for the corners, 4 for the inside, 5 to 8 for the sides and 9 for
// turning, with -1 for none. Side i joins corners i and (i + 1) % 4. The drag and cursor code
// compare against these ranges, so the order matters.
constexpr int kInside = 4;
constexpr int kFirstSide = 5;
constexpr int kRotate = 9;
const QColor kDark(10, 14, 20);
const QColor kLight(245, 248, 252);

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

// Clockwise on screen, starting at the corner nearest the top left.
[[nodiscard]] Quad upright_quad(Quad q) {
    double s = 0.0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& a = q[static_cast<std::size_t>(i)];
        const QPointF& b = q[static_cast<std::size_t>((i + 1) % 4)];
        // Sums twice the signed area. With y pointing down a positive sum is clockwise on screen:
        // (0, 0), (10, 0), (10, 10), (0, 10) gives 200.
        s += a.x() * b.y() - b.x() * a.y();
    }
    if (s < 0.0) {
        // Swapping the second and fourth corner reverses the direction and leaves the other two in
        // place.
        std::swap(q[1], q[3]);
    }
    std::size_t first = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        // The smallest x + y counts as nearest the top left; on a tie the earlier corner stays.
        if (q[i].x() + q[i].y() < q[first].x() + q[first].y()) {
            first = i;
        }
    }
    // Rotating keeps the cyclic order, so the corners stay clockwise while the chosen one comes
    // first.
    std::rotate(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(first), q.end());
    return q;
}

// Corners not placed yet stay at (0, 0), so the result means something only with four of them.
[[nodiscard]] Quad quad_of(const std::vector<QPointF>& corners) {
    Quad quad{};
    std::copy_n(corners.begin(), std::min<std::size_t>(4, corners.size()), quad.begin());
    return quad;
}

// Corners and sides are numbered in the order they are stored, so a part number can index the
// corners directly.
[[nodiscard]] int part_for_handle(Handle handle) {
    switch (handle) {
        case Handle::Inside:
            return kInside;
        case Handle::TopLeft:
            return 0;
        case Handle::TopRight:
            return 1;
        case Handle::BottomRight:
            return 2;
        case Handle::BottomLeft:
            return 3;
        case Handle::Top:
            return kFirstSide;
        case Handle::Right:
            return kFirstSide + 1;
        case Handle::Bottom:
            return kFirstSide + 2;
        case Handle::Left:
            return kFirstSide + 3;
        case Handle::Rotate:
            return kRotate;
        default:
            return -1;
    }
}

// Both tables follow the part numbers: kSideHandles is indexed with the part minus kFirstSide.
constexpr Handle kCornerHandles[] = {Handle::TopLeft, Handle::TopRight, Handle::BottomRight, Handle::BottomLeft};
constexpr Handle kSideHandles[] = {Handle::Top, Handle::Right, Handle::Bottom, Handle::Left};

[[nodiscard]] QPointF mean_of(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) / 4.0; }

}  // namespace

// Also true while corners are still being placed or a rectangle is being dragged, when there is no
// quadrilateral to commit yet.
bool CanvasWidget::perspective_crop_session_pending() const noexcept {
    return !perspective_crop_.corners.empty() || perspective_crop_.rect_drag_pending;
}

std::optional<CanvasWidget::PerspectiveCropQuad> CanvasWidget::perspective_crop_quad() const {
    if (!perspective_crop_session_active()) {
        return std::nullopt;
    }
    return quad_of(perspective_crop_.corners);
}

// Replaces whatever was placed or under way, including a drag. It is refused while another tool is
// chosen, without a document, when editing is locked, or for corners without a winding. The
// corners are put in order first, so the top may differ from the side the caller listed first.
bool CanvasWidget::set_perspective_crop_quad(const PerspectiveCropQuad& quad) {
    if (tool_ != CanvasTool::PerspectiveCrop || document_ == nullptr || edit_locked_ ||
        transform_quad_winding(quad) == 0) {
        return false;
    }
    const Quad upright = upright_quad(quad);
    perspective_crop_.corners.assign(upright.begin(), upright.end());
    perspective_crop_.rect_drag_pending = false;
    perspective_crop_.drag_part = -1;
    update_tool_cursor();
    update();
    notify_crop_session_changed();
    return true;
}

void CanvasWidget::set_perspective_crop_commit_requested_callback(std::function<void(PerspectiveCropQuad)> callback) {
    perspective_crop_.commit_requested_callback = std::move(callback);
}

void CanvasWidget::set_perspective_crop_show_grid(bool show) {
    if (show == perspective_crop_show_grid_) {
        return;
    }
    perspective_crop_show_grid_ = show;
    if (perspective_crop_session_active()) {
        update();
    }
}

CanvasWidget::PerspectiveCropQuad CanvasWidget::perspective_crop_widget_quad() const {
    Quad quad{};
    for (std::size_t i = 0; i < std::min<std::size_t>(4, perspective_crop_.corners.size()); ++i) {
        quad[i] = widget_position_f(perspective_crop_.corners[i]);
    }
    return quad;
}

// Hit testing is done on the widget positions of the corners, where the handles are drawn.
int CanvasWidget::perspective_crop_part_at(QPoint widget_point) const {
    if (!perspective_crop_session_active()) {
        return -1;
    }
    return part_for_handle(quad_handle_at(perspective_crop_widget_quad(), std::nullopt, QPointF(widget_point)));
}

void CanvasWidget::turn_perspective_crop_top() {
    if (!perspective_crop_session_active()) {
        return;
    }
    // Rotating through reverse iterators moves the last corner to the front: A B C D becomes D A B
    // C. The top was A–B and is now D–A, the former left side. The clockwise order is kept, and
    // four calls come back to the start.
    std::rotate(perspective_crop_.corners.rbegin(), perspective_crop_.corners.rbegin() + 1,
                perspective_crop_.corners.rend());
    update();
    notify_crop_session_changed();
}

void CanvasWidget::commit_perspective_crop_session() {
    if (!perspective_crop_session_active()) {
        report_status_message(translated("Nothing to crop: place four corners first"));
        return;
    }
    if (perspective_crop_.commit_requested_callback) {
        // Called through a copy, which survives if the callback is replaced during the call. The
        // corners are not cleared here, so the session lasts until something else ends it.
        const auto callback = perspective_crop_.commit_requested_callback;
        callback(quad_of(perspective_crop_.corners));
    }
}

void CanvasWidget::cancel_perspective_crop_session() {
    if (!perspective_crop_session_pending()) {
        return;
    }
    // Read before the corners are cleared; only the loss of a complete quadrilateral is worth a
    // message.
    const bool complete = perspective_crop_session_active();
    perspective_crop_.corners.clear();
    perspective_crop_.rect_drag_pending = false;
    perspective_crop_.drag_part = -1;
    update_tool_cursor();
    update();
    if (complete) {
        report_status_message(translated("Perspective crop cancelled"));
    }
    notify_crop_session_changed();
}

// A press means one of three things. With a complete quadrilateral it grabs the part under the
// pointer, or does nothing outside all of them. With no corner yet it starts what may be a
// rectangle drag or a first click, which the release decides. With one to three corners it places
// the next.
void CanvasWidget::handle_perspective_crop_press(const QMouseEvent* event) {
    PerspectiveCropState& s = perspective_crop_;
    const QPointF d = document_position_f(event->position());
    if (perspective_crop_session_active()) {
        const QPoint w = rounded(event->position());
        const int part = perspective_crop_part_at(w);
        if (part < 0) {
            return;
        }
        s.drag_part = part;
        s.press_document_pos = d;
        // Each move is worked out from the corners as they were at the press, so rounding does not
        // pile up and returning the pointer restores the shape.
        s.start_corners = quad_of(s.corners);
        if (part == kRotate) {
            // The centre is fixed for the whole turn, together with the pointer's angle around it.
            s.rotate_center = mean_of(s.start_corners);
            s.rotate_start_angle =
                std::atan2(d.y() - s.rotate_center.y(), d.x() - s.rotate_center.x()) * kDegreesPerRadian;
        }
        update_perspective_crop_cursor(w);
        return;
    }
    if (s.corners.empty()) {
        // No corner is stored yet; finish_perspective_crop_mouse_release turns this into one
        // corner or four.
        s.rect_drag_pending = true;
        s.press_widget_pos = rounded(event->position());
        s.rect_anchor = d;
        s.pointer = d;
        update();
        return;
    }
    s.corners.push_back(d);
    s.pointer = d;
    if (s.corners.size() == 4) {
        const Quad quad = quad_of(s.corners);
        if (transform_quad_winding(quad) == 0) {
            // Only the fourth corner is taken back, so the three before it stay and another click
            // can complete the shape.
            s.corners.pop_back();
            report_status_error(translated("The corners must form a convex shape"));
        } else {
            const Quad upright = upright_quad(quad);
            s.corners.assign(upright.begin(), upright.end());
        }
    }
    update_tool_cursor();
    update();
    notify_crop_session_changed();
}

void CanvasWidget::update_perspective_crop_drag(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    PerspectiveCropState& s = perspective_crop_;
    s.pointer = document_point;
    // While corners are being placed only the pointer is remembered, for the rubber band of the
    // overlay.
    if (s.rect_drag_pending || (s.drag_part < 0 && s.corners.size() < 4)) {
        update();
        return;
    }
    if (s.drag_part < 0 || s.corners.size() != 4) {
        return;
    }
    Quad next = s.start_corners;
    if (s.drag_part == kRotate) {
        const QPointF c = s.rotate_center;
        // The turn since the press. atan2 can jump by 360 degrees, which is the same turn and also
        // a whole number of 15 degree steps.
        double angle = std::atan2(document_point.y() - c.y(), document_point.x() - c.x()) * kDegreesPerRadian -
                       s.rotate_start_angle;
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            // Shift snaps the amount turned, not the final direction: 37 degrees is 2.47 steps and
            // becomes 30.
            angle = static_cast<double>(std::lround(angle / 15.0)) * 15.0;
        }
        QTransform turn;
        turn.translate(c.x(), c.y());
        turn.rotate(angle);
        turn.translate(-c.x(), -c.y());
        for (QPointF& corner : next) {
            corner = turn.map(corner);
        }
    } else {
        const QPointF delta = document_point - s.press_document_pos;
        if (s.drag_part == kInside) {
            // Moving or turning the whole quadrilateral cannot change its winding, so only corner
            // and side drags are tested below.
            for (QPointF& corner : next) {
                corner += delta;
            }
        } else {
            if (s.drag_part >= kFirstSide) {
                const int i = s.drag_part - kFirstSide;
                // A side takes both its ends along: part 8, the left side, moves corners 3 and 0.
                next[static_cast<std::size_t>(i)] += delta;
                next[static_cast<std::size_t>((i + 1) % 4)] += delta;
            } else {
                next[static_cast<std::size_t>(s.drag_part)] += delta;
            }
            // A drag never folds the quadrilateral or makes it concave.
            if (transform_quad_winding(next) != transform_quad_winding(s.start_corners)) {
                return;
            }
        }
    }
    s.corners.assign(next.begin(), next.end());
    update();
}

void CanvasWidget::finish_perspective_crop_mouse_release(const QMouseEvent* event) {
    PerspectiveCropState& s = perspective_crop_;
    const QPointF d = document_position_f(event->position());
    if (s.rect_drag_pending) {
        s.rect_drag_pending = false;
        const QPoint release = rounded(event->position());
        // Below the platform's drag distance it was a click: the first corner goes to where the
        // button went down, not to where it was released.
        if ((release - s.press_widget_pos).manhattanLength() < QApplication::startDragDistance()) {
            s.corners = {s.rect_anchor};
            s.pointer = d;
        } else {
            const QRectF r = QRectF(s.rect_anchor, d).normalized();
            // Normalizing makes these corners clockwise from the top left whichever way the drag
            // went, so upright_quad is not needed.
            s.corners = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        }
        update_tool_cursor();
        update();
        notify_crop_session_changed();
        return;
    }
    if (s.drag_part >= 0) {
        // Applied before drag_part is cleared, as a move without a grabbed part is ignored. This
        // takes in the final position and the modifiers held at release.
        update_perspective_crop_drag(d, event->modifiers());
        s.drag_part = -1;
        // With the drag over, the cursor is chosen from what now lies under the pointer.
        update_perspective_crop_cursor(rounded(event->position()));
        update();
        notify_crop_session_changed();
    }
}

// During a drag the grabbed part decides the cursor, even if the pointer has left its handle;
// otherwise the part under the pointer does.
void CanvasWidget::update_perspective_crop_cursor(QPoint widget_point) {
    const PerspectiveCropState& s = perspective_crop_;
    theme_cursor_shown_ = true;
    const int part = s.drag_part >= 0                    ? s.drag_part
                     : perspective_crop_session_active() ? perspective_crop_part_at(widget_point)
                                                         : -1;
    const Quad widget = perspective_crop_widget_quad();
    if (part == kInside) {
        setCursor(Qt::SizeAllCursor);
    } else if (part >= 0 && part < 4) {
        setCursor(transform_gesture_cursor(TransformGestureCursor::Distort));
    } else if (part >= kFirstSide && part < kRotate) {
        const double direction =
            transform_quad_handle_direction(widget, kSideHandles[static_cast<std::size_t>(part - kFirstSide)]);
        set_transform_cursor_for_handle(Handle::Right, direction - view_rotation());
    } else if (part == kRotate) {
        // The turn cursor takes its direction from the corner nearest the pointer.
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < 4; ++i) {
            if (QLineF(widget[i], QPointF(widget_point)).length() <
                QLineF(widget[nearest], QPointF(widget_point)).length()) {
                nearest = i;
            }
        }
        setCursor(corner_rotate_cursor(transform_quad_handle_direction(widget, kCornerHandles[nearest])));
    } else {
        setCursor(Qt::CrossCursor);
    }
}

// Draws in widget coordinates, so lines and handles keep their size at any zoom. A dragged
// rectangle and a complete quadrilateral get the shade, grid and closed outline; one to three
// corners get an open line to the pointer.
void CanvasWidget::draw_perspective_crop_overlay(QPainter& painter) const {
    const PerspectiveCropState& s = perspective_crop_;
    if (tool_ != CanvasTool::PerspectiveCrop || !perspective_crop_session_pending()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF outline;
    if (s.rect_drag_pending) {
        const QRectF r = QRectF(widget_position_f(s.rect_anchor), widget_position_f(s.pointer)).normalized();
        outline << r.topLeft() << r.topRight() << r.bottomRight() << r.bottomLeft();
    } else {
        for (const QPointF& corner : s.corners) {
            outline << widget_position_f(corner);
        }
    }
    QPen dashed(theme().canvas_layer_selection_border, 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    if (s.rect_drag_pending || s.corners.size() == 4) {
        const CropOverlayOptions& options = crop_overlay_options_;
        if (options.show_cropped_area && options.shield_enabled && options.shield_opacity > 0) {
            QColor shade = options.shield_color;
            // Percent to alpha: 75 gives 191. Values above 100 are capped at 255.
            shade.setAlpha(std::min(255, static_cast<int>(std::lround(options.shield_opacity * 255.0 / 100.0))));
            QPainterPath area;
            area.addRect(QRectF(rect()));
            QPainterPath inside;
            inside.addPolygon(outline);
            // Only what lies outside the outline is darkened; the part to be kept stays as it is.
            inside.closeSubpath();
            painter.fillPath(area.subtracted(inside), shade);
        }
        QTransform map;
        // Maps the unit square onto the outline in perspective, so lines evenly spaced in the
        // square converge with the sides. If no such mapping exists the grid is left out.
        if (perspective_crop_show_grid_ && QTransform::squareToQuad(outline, map)) {
            double longest = 0.0;
            for (int i = 0; i < 4; ++i) {
                longest = std::max(longest, QLineF(outline[i], outline[(i + 1) % 4]).length());
            }
            // About one cell for every 40 widget pixels of the longest side: 300 pixels give 7
            // cells, 60 are raised to 2 and 1000 are held to 12.
            const int cells = std::clamp(static_cast<int>(longest / 40.0), 2, 12);
            std::vector<QLineF> lines;
            for (int i = 1; i < cells; ++i) {
                const double t = static_cast<double>(i) / cells;
                lines.emplace_back(map.map(QPointF(t, 0.0)), map.map(QPointF(t, 1.0)));
                lines.emplace_back(map.map(QPointF(0.0, t)), map.map(QPointF(1.0, t)));
            }
            QPen shadow(QColor(10, 14, 20, 110), 1.0);
            shadow.setCosmetic(true);
            painter.setPen(shadow);
            for (const QLineF& line : lines) {
                // The dark copy goes first, one pixel down and right, so that the light lines lie
                // on top and stand out from bright areas too.
                painter.drawLine(line.translated(1.0, 1.0));
            }
            QPen light(QColor(245, 248, 252, 110), 1.0);
            light.setCosmetic(true);
            painter.setPen(light);
            for (const QLineF& line : lines) {
                painter.drawLine(line);
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashed);
        painter.drawPolygon(outline);
        if (!s.rect_drag_pending) {
            draw_perspective_crop_up_marker(painter, outline);
        }
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(dashed);
        QPolygonF band = outline;
        // The last point is the pointer, which shows the side the next click would add.
        band << widget_position_f(s.pointer);
        painter.drawPolyline(band);
    }
    if (!s.rect_drag_pending) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(kDark, 1.0));
        painter.setBrush(kLight);
        QPolygonF handles = outline;
        // A complete shape also gets a handle in the middle of each side. Sizes are read from
        // `outline`, as `handles` grows in the loop.
        if (outline.size() == 4) {
            for (int i = 0; i < 4; ++i) {
                handles << (outline[i] + outline[(i + 1) % 4]) / 2.0;
            }
        }
        for (const QPointF& p : handles) {
            painter.drawRect(QRectF(p - QPointF(4.0, 4.0), QSizeF(8.0, 8.0)));
        }
    }
    painter.restore();
}

void CanvasWidget::draw_perspective_crop_up_marker(QPainter& painter, const QPolygonF& polygon) const {
    if (polygon.size() != 4) {
        return;
    }
    const QPointF p0 = polygon[0];
    const QPointF p1 = polygon[1];
    const QPointF d = p1 - p0;
    const double length = std::hypot(d.x(), d.y());
    // A top side shorter than a pixel has no usable direction, and the divisions by its length
    // need one.
    if (length < 1.0) {
        return;
    }
    const QPointF m = (p0 + p1) / 2.0;
    const QPointF c = (polygon[0] + polygon[1] + polygon[2] + polygon[3]) / 4.0;
    // One of the two unit normals of the top side, flipped if it points towards the centre so that
    // the arrow stands outside. For a top from (0, 0) to (100, 0) and centre (50, 30) it is (0,
    // -1): the stem runs from (50, -10) to (50, -16) and the tip is at (50, -26).
    QPointF n = QPointF(d.y(), -d.x()) / length;
    if (QPointF::dotProduct(m - c, n) < 0.0) {
        n = -n;
    }
    const QPointF u = d / length;
    const QPointF b = m + 16.0 * n;
    const QLineF stem(m + 10.0 * n, b);
    const QPolygonF arrow{m + 26.0 * n, b + 7.0 * u, b - 7.0 * u};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The light line of width 2 is drawn over this dark one of width 4, which leaves a dark rim of
    // one pixel on either side.
    painter.setPen(QPen(kDark, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(p0, p1);
    painter.setPen(QPen(kLight, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(p0, p1);
    painter.setPen(QPen(kDark, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(stem);
    painter.setBrush(kLight);
    painter.drawPolygon(arrow);
    // The light stem goes on after the filled arrow head, and the head's thin dark edge last, so
    // that the stem does not cover it.
    painter.setPen(QPen(kLight, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(stem);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kDark, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPolygon(arrow);
    painter.restore();
}

}  // namespace velmor::ui
