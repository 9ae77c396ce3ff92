// The Rectangular and Elliptical Marquee: the drag's rectangle under the
// style and the square and from-centre keys, the hard region or soft mask of
// the shape, the gesture with its undo step, and the resize handles of the
// marquee that made a new selection.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/canvas/marquee_handle_cursor_p.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_alpha.h"

namespace velmor::ui {

namespace {

// Handle numbers of the transform box: corners and edge middles clockwise
// from the top left.
constexpr int kHandleTopLeft = 2;
constexpr int kHandleTop = 3;
constexpr int kHandleTopRight = 4;
constexpr int kHandleRight = 5;
constexpr int kHandleBottomRight = 6;
constexpr int kHandleBottom = 7;
constexpr int kHandleBottomLeft = 8;
constexpr int kHandleLeft = 9;

// Sides in widget pixels. The hit box is 3 pixels larger on each side than the drawn handle, which
// makes it easier to catch.
constexpr double kHandleDrawSide = 8.0;
constexpr double kHandleHitSide = 14.0;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Round half away from zero.
[[nodiscard]] int round_away(double value) { return static_cast<int>(std::round(value)); }

// Both corners belong to the rectangle: left 2 and right 5 give a width of 4.
[[nodiscard]] QRect inclusive_rect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The same rectangle with its right and bottom on the outer pixel boundary: columns 2 to 5 run
// from 2.0 to 6.0. Paths and handles need this, since QRect::right() would fall one pixel short.
[[nodiscard]] QRectF shape_frame(const QRect& rect) {
    return QRectF(rect.left(), rect.top(), rect.width(), rect.height());
}

// The radius a rounded rectangle of the shape uses; 0 for none.
[[nodiscard]] double shape_corner_radius(const MarqueeShape& shape) {
    if (shape.ellipse || shape.corner_radius <= 0) {
        return 0.0;
    }
    // Held to half of the shorter side, so that opposite corners cannot overlap: a radius of 30 on
    // 40 by 20 pixels becomes 10.
    return std::min({static_cast<double>(shape.corner_radius), shape.rect.width() / 2.0, shape.rect.height() / 2.0});
}

// The eight handle centres of a document rectangle in widget pixels, in the
// order 2..9.
template <typename Map>
[[nodiscard]] std::array<QPointF, 8> handle_centres(const QRect& rect, Map map) {
    const QRectF r = shape_frame(rect);
    const double mx = r.left() + r.width() / 2.0;
    const double my = r.top() + r.height() / 2.0;
    // The order must match the handle constants, because marquee_resize_handle_at turns index i
    // into handle i + 2.
    return {map(QPointF(r.left(), r.top())),     map(QPointF(mx, r.top())),    map(QPointF(r.right(), r.top())),
            map(QPointF(r.right(), my)),         map(QPointF(r.right(), r.bottom())), map(QPointF(mx, r.bottom())),
            map(QPointF(r.left(), r.bottom())), map(QPointF(r.left(), my))};
}

[[nodiscard]] bool is_corner_handle(int handle) noexcept {
    return handle == kHandleTopLeft || handle == kHandleTopRight || handle == kHandleBottomRight ||
           handle == kHandleBottomLeft;
}

}  // namespace

// Opposite handles share a cursor. Left and right have no case of their own and take the
// horizontal default.
Qt::CursorShape marquee_handle_cursor_shape(int handle) {
    switch (handle) {
        case kHandleTopLeft:
        case kHandleBottomRight: return Qt::SizeFDiagCursor;
        case kHandleTopRight:
        case kHandleBottomLeft: return Qt::SizeBDiagCursor;
        case kHandleTop:
        case kHandleBottom: return Qt::SizeVerCursor;
        default: return Qt::SizeHorCursor;
    }
}

// ---- Shapes.

MarqueeShape CanvasWidget::current_marquee_shape(const QRect& rect) const {
    // Copies the tool settings into the shape, so a finished marquee can be resized later with the
    // settings it was made with.
    MarqueeShape shape;
    shape.rect = rect;
    shape.ellipse = tool_ == CanvasTool::EllipticalMarquee;
    shape.corner_radius = shape.ellipse ? 0 : marquee_corner_radius_;
    shape.feather = selection_feather_radius_;
    shape.antialias = selection_antialias_;
    return shape;
}

// Turns the two drag points into a pixel rectangle under the style, the square key and the centre
// key. The result is at least one pixel in each direction. A rectangular marquee is also cut to
// the canvas, while an ellipse keeps its full frame, as cutting the frame would change the curve.
QRect CanvasWidget::marquee_selection_rect(QPoint start, QPoint current) const {
    const int dx = current.x() - start.x();
    const int dy = current.y() - start.y();
    const int fixed_width = marquee_fixed_size_.width();
    const int fixed_height = marquee_fixed_size_.height();
    const double ratio = static_cast<double>(std::max(fixed_width, 1)) / std::max(fixed_height, 1);
    const bool rectangular = tool_ != CanvasTool::EllipticalMarquee;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (marquee_from_center_) {
        if (marquee_style_ == MarqueeStyle::FixedSize) {
            // An odd size is centred on the start pixel: width 5 runs from 2 before to 2 after. An
            // even size has the extra pixel on the left: width 4 runs from 2 before to 1 after.
            left = start.x() - fixed_width / 2;
            top = start.y() - fixed_height / 2;
            right = left + fixed_width - 1;
            bottom = top + fixed_height - 1;
        } else {
            int d = std::abs(dx);
            int e = std::abs(dy);
            if (marquee_style_ == MarqueeStyle::FixedRatio) {
                // The rectangle grows to enclose the drag.
                if (static_cast<double>(d) / std::max(e, 1) > ratio) {
                    // With a ratio of 2, half extents of 30 by 10 are too wide, so the height
                    // grows to 15; 10 by 10 is too tall, so the width grows to 20.
                    e = std::max(0, round_away(d / ratio));
                } else {
                    d = std::max(0, round_away(e * ratio));
                }
            } else if (marquee_square_) {
                d = e = std::min(d, e);
            }
            // The start point is treated as a pixel boundary with d pixels on each side, giving a
            // width of 2d. A zero extent puts right before left, which the limits further down
            // turn into one pixel.
            left = start.x() - d;
            top = start.y() - e;
            right = start.x() + d - 1;
            bottom = start.y() + e - 1;
        }
    } else if (marquee_style_ == MarqueeStyle::FixedRatio) {
        // The rectangle fits inside the drag.
        int a = std::max(std::abs(dx), 1);
        int b = std::max(std::abs(dy), 1);
        if (static_cast<double>(a) / b > ratio) {
            // Here the longer side shrinks: with a ratio of 2, a drag of 30 by 10 becomes 20 by
            // 10, and 10 by 10 becomes 10 by 5.
            a = std::max(1, round_away(b * ratio));
        } else {
            b = std::max(1, round_away(a / ratio));
        }
        // a x b pixels, placed like the square constraint's side, so the ratio holds exactly.
        left = dx < 0 ? start.x() - a : start.x();
        top = dy < 0 ? start.y() - b : start.y();
        right = left + a - 1;
        bottom = top + b - 1;
    } else if (marquee_style_ == MarqueeStyle::FixedSize) {
        left = start.x();
        top = start.y();
        right = start.x() + fixed_width - 1;
        bottom = start.y() + fixed_height - 1;
    } else if (marquee_square_) {
        QPoint s = start;
        if (rectangular && document_ != nullptr) {
            // The upper limit is the width itself and not the last column, because the start acts
            // as a boundary: a square dragged left from the right edge must still include the last
            // column.
            s = QPoint(std::clamp(s.x(), 0, document_->width()), std::clamp(s.y(), 0, document_->height()));
        }
        const int side = std::max(1, std::min(std::abs(dx), std::abs(dy)));
        // Dragging left or up puts the square before the start: from 50 with a side of 12 it
        // covers 38 to 49, while dragging right covers 50 to 61.
        left = dx < 0 ? s.x() - side : s.x();
        top = dy < 0 ? s.y() - side : s.y();
        right = left + side - 1;
        bottom = top + side - 1;
    } else {
        // Without constraints both end pixels count, so a drag from 10 to 14 is 5 pixels wide and
        // a drag that has not moved is one pixel.
        left = std::min(start.x(), current.x());
        right = std::max(start.x(), current.x());
        top = std::min(start.y(), current.y());
        bottom = std::max(start.y(), current.y());
    }
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    QRect rect = inclusive_rect(left, top, right, bottom);
    if (rectangular && document_ != nullptr && document_->width() > 0 && document_->height() > 0) {
        const QRect canvas(0, 0, document_->width(), document_->height());
        const QRect clipped = rect.intersected(canvas);
        // A rectangle wholly off the canvas becomes one pixel at the canvas edge, so callers with
        // a document of nonzero size do not get an empty rectangle.
        if (clipped.isEmpty()) {
            return QRect(std::clamp(left, 0, document_->width() - 1), std::clamp(top, 0, document_->height() - 1), 1,
                         1);
        }
        rect = clipped;
    }
    return rect;
}

// Applies the same limit as shape_corner_radius, but to the tool's current settings and the given
// rectangle, and gives 0 for tools other than the rectangular marquee.
double CanvasWidget::marquee_effective_corner_radius(const QRect& rect) const {
    if (tool_ != CanvasTool::Marquee || marquee_corner_radius_ <= 0) {
        return 0.0;
    }
    return std::min({static_cast<double>(marquee_corner_radius_), rect.width() / 2.0, rect.height() / 2.0});
}

QRegion CanvasWidget::marquee_selection_region(QPoint start, QPoint current) const {
    return marquee_shape_region(current_marquee_shape(marquee_selection_rect(start, current)));
}

// Gives the hard-edged form of a shape, without feather or antialiasing. It also serves soft
// shapes during the drag, where building a mask on each move would cost more.
QRegion CanvasWidget::marquee_shape_region(const MarqueeShape& shape) const {
    if (document_ == nullptr) {
        return QRegion();
    }
    QRegion region;
    const double radius = ui::shape_corner_radius(shape);
    if (shape.ellipse) {
        region = QRegion(shape.rect, QRegion::Ellipse);
    } else if (radius > 0.0) {
        QPainterPath path;
        path.addRoundedRect(shape_frame(shape.rect), radius, radius, Qt::AbsoluteSize);
        // The curved outline is flattened to a polygon and its points rounded to whole pixels,
        // since a QRegion cannot hold fractions.
        region = QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
    } else {
        region = QRegion(shape.rect);
    }
    // Ellipses arrive here with their full frame, so this is where the part outside the canvas is
    // removed.
    return region.intersected(document_rect());
}

QImage CanvasWidget::marquee_selection_mask(QPoint start, QPoint current, QRect& bounds) const {
    return marquee_shape_mask(current_marquee_shape(marquee_selection_rect(start, current)), bounds);
}

// Renders the shape as an alpha mask and sets bounds to the document area the mask covers. Without
// a document, or when the padded shape misses the canvas, it returns a null image and empty
// bounds.
QImage CanvasWidget::marquee_shape_mask(const MarqueeShape& shape, QRect& bounds) const {
    bounds = QRect();
    if (document_ == nullptr) {
        return QImage();
    }
    const int pad = feather_mask_padding(shape.feather);
    // The padding gives the feather room to fade out, and the cut to the document limits the size
    // of the mask.
    bounds = shape.rect.adjusted(-pad, -pad, pad, pad).intersected(document_rect());
    if (bounds.isEmpty()) {
        bounds = QRect();
        return QImage();
    }
    const bool feathered = shape.feather > 0;
    QPainterPath path;
    const double radius = ui::shape_corner_radius(shape);
    // Feathered shapes are drawn antialiased whatever the setting. A plain rectangle has its edges
    // on pixel boundaries, so the antialias setting is not consulted for it.
    bool antialias = feathered;
    if (shape.ellipse) {
        path.addEllipse(shape_frame(shape.rect));
        antialias = feathered || shape.antialias;
    } else if (radius > 0.0) {
        path.addRoundedRect(shape_frame(shape.rect), radius, radius, Qt::AbsoluteSize);
        antialias = feathered || shape.antialias;
    } else {
        path.addRect(shape_frame(shape.rect));
    }
    return shape_mask_from_path(path, bounds, shape.feather, antialias);
}

// A plain rectangle without feather and a hard ellipse are handled as regions. A rounded rectangle
// takes the mask path even with antialiasing off, and is then drawn with hard edges.
bool CanvasWidget::marquee_shape_needs_mask(const MarqueeShape& shape) noexcept {
    return shape.feather > 0 || (shape.ellipse && shape.antialias) ||
           (!shape.ellipse && ui::shape_corner_radius(shape) > 0);
}

// Sets the shape as the selection outright, without combining it with the earlier one; the resize
// drag uses it to redraw its shape at each step.
void CanvasWidget::apply_marquee_shape(const MarqueeShape& shape) {
    if (marquee_shape_needs_mask(shape)) {
        QRect bounds;
        QImage mask = marquee_shape_mask(shape, bounds);
        // The region is derived before the next call, which moves the mask away.
        QRegion region = region_from_alpha_mask(mask, bounds, 1);
        set_selection_from_mask(std::move(region), bounds, std::move(mask));
    } else {
        set_selection_from_region(marquee_shape_region(shape));
    }
    if (has_selection()) {
        active_marquee_shape_ = shape;
    }
}

// ---- The drag.

void CanvasWidget::update_selection_square_constraint(Qt::KeyboardModifiers modifiers) {
    // Shift held at the press over an existing selection already chose how to combine, so it must
    // not also force a square. It does so after being released once and pressed again; the release
    // is noted here.
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        square_key_released_ = true;
        marquee_square_ = false;
        return;
    }
    // If Shift was not claimed by the press, it constrains at once.
    marquee_square_ = square_key_at_press_ ? square_key_released_ : true;
}

void CanvasWidget::update_marquee_from_center(Qt::KeyboardModifiers modifiers) {
    // Follows the same rule as the square key: a subtract key claimed at the press draws from the
    // centre only after it has been released and pressed again.
    if (!tool_modifier_held(ToolModifierRole::SelectionSubtract, tool_, modifiers)) {
        center_key_released_ = true;
        marquee_from_center_ = false;
        return;
    }
    marquee_from_center_ = center_key_at_press_ ? center_key_released_ : true;
}

// Tries three meanings in order: a resize handle, moving the selection, then a new marquee.
// Handles come first because their inner halves overlap the selected area and would otherwise
// start a move.
void CanvasWidget::press_marquee_tool(const QMouseEvent& event, QPoint document_point) {
    if (event.button() != Qt::LeftButton) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const QPoint widget_point = event.position().toPoint();
    if (const int handle = marquee_resize_handle_at(widget_point); handle != 0 && active_marquee_shape_) {
        marquee_resize_handle_ = handle;
        marquee_resize_start_rect_ = active_marquee_shape_->rect;
        marquee_resize_rect_ = marquee_resize_start_rect_;
        marquee_resize_last_point_ = document_point;
        marquee_space_move_.active = false;
        set_selection_edges_visible(true);
        marquee_press_widget_position_ = widget_point;
        // The resize reads its shape from this snapshot, so update_marquee_resize_drag does
        // nothing without it. The same snapshot serves the undo entry and cancelling.
        capture_selection_before_edit();
        gesture_selection_operation_ = SelectionMode::New;
        setCursor(marquee_handle_cursor_shape(handle));
        update();
        return;
    }
    if (press_selection_move(event, document_point)) {
        return;
    }
    marquee_drag_active_ = true;
    marquee_space_move_.active = false;
    set_selection_edges_visible(true);
    marquee_press_widget_position_ = widget_point;
    const bool selected = has_selection();
    // A modifier counts as claimed only when there is a selection to combine with. With nothing
    // selected, Shift can make a square straight away.
    square_key_at_press_ = modifiers.testFlag(Qt::ShiftModifier) && selected;
    square_key_released_ = false;
    marquee_square_ = false;
    center_key_at_press_ = tool_modifier_held(ToolModifierRole::SelectionSubtract, tool_, modifiers) && selected;
    center_key_released_ = false;
    update_marquee_from_center(modifiers);
    marquee_drag_start_ = document_point;
    marquee_drag_current_ = document_point;
    capture_selection_before_edit();
    gesture_selection_operation_ = selection_operation(modifiers);
    // Only a new selection is shown live. For the other operations the selection stays as it was
    // until the release combines the finished shape.
    if (gesture_selection_operation_ == SelectionMode::New) {
        combine_selection_from_region(marquee_selection_region(document_point, document_point));
    }
    refresh_info_display();
    update();
}

// Measures travel from the point where the space move began and uses the rectangle stored then.
// Each delta is therefore a total and not a step, and rounding does not add up.
QPoint CanvasWidget::marquee_space_move_delta(QPoint widget_point) const {
    const QPoint travel = document_position(widget_point) - marquee_space_move_.anchor;
    return snapped_rect_delta(marquee_selection_rect(marquee_space_move_.start, marquee_space_move_.current), travel);
}

void CanvasWidget::move_marquee_drag(const QMouseEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (marquee_resize_handle_ != 0) {
        // Remembered so that marquee_modifier_key can recompute the rectangle when a key changes
        // while the pointer rests.
        marquee_resize_last_point_ = document_position(event.position().toPoint());
        update_marquee_resize_drag(marquee_resize_last_point_, modifiers);
        return;
    }
    if (marquee_space_move_.active) {
        const QPoint delta = marquee_space_move_delta(event.position().toPoint());
        marquee_drag_start_ = marquee_space_move_.start + delta;
        marquee_drag_current_ = marquee_space_move_.current + delta;
    } else {
        // Both constraints are brought up to date before the rectangle is rebuilt, since
        // marquee_selection_rect reads them from members.
        update_selection_square_constraint(modifiers);
        update_marquee_from_center(modifiers);
        marquee_drag_current_ =
            snapped_marquee_current_point(marquee_drag_start_, document_position(event.position().toPoint()));
    }
    // The live selection uses the hard region even for soft shapes; the mask comes at the release.
    if (gesture_selection_operation_ == SelectionMode::New) {
        combine_selection_from_region(marquee_selection_region(marquee_drag_start_, marquee_drag_current_));
    }
    refresh_info_display();
    update();
}

void CanvasWidget::refresh_active_marquee_selection() {
    if (!marquee_drag_active_) {
        return;
    }
    if (gesture_selection_operation_ == SelectionMode::New) {
        combine_selection_from_region(marquee_selection_region(marquee_drag_start_, marquee_drag_current_));
    }
    emit_info_for_widget_position(last_widget_position_);
    update();
}

// Ends the drag either as a click, which deselects or keeps the earlier selection, or as a shape
// combined under the gesture's operation. Both ways record history and then drop the snapshot.
void CanvasWidget::release_marquee_drag(const QMouseEvent& event) {
    marquee_drag_active_ = false;
    const QPoint widget_point = event.position().toPoint();
    // Read before the flag is cleared, because both the click test and the final position depend
    // on it.
    const bool space_move = marquee_space_move_.active;
    marquee_space_move_.active = false;
    // A short press is a click: with a drag distance of 10, a movement of 3 and 4 pixels counts as
    // 7 and is one. A fixed-size marquee is exempt because a single click places it.
    const bool click = !space_move && marquee_style_ != MarqueeStyle::FixedSize &&
                       (widget_point - marquee_press_widget_position_).manhattanLength() <
                           QApplication::startDragDistance();
    const QString label =
        translated(tool_ == CanvasTool::EllipticalMarquee ? "Elliptical Marquee" : "Rectangular Marquee");
    if (click) {
        // Undoes the one-pixel selection that the press made in New mode. After that New clears
        // the selection, while the other operations keep what was there.
        restore_selection_before_edit();
        if (gesture_selection_operation_ == SelectionMode::New) {
            clear_selection();
        }
        record_selection_history(translated("Deselect"), selection_snapshot_before_edit(), false);
        clear_selection_before_edit();
        marquee_from_center_ = false;
        update();
        return;
    }
    if (space_move) {
        // Clearing the active flag left the stored start, current and anchor points in place, so
        // the last delta can still be computed from them.
        const QPoint delta = marquee_space_move_delta(widget_point);
        marquee_drag_start_ = marquee_space_move_.start + delta;
        marquee_drag_current_ = marquee_space_move_.current + delta;
    } else {
        update_selection_square_constraint(event.modifiers());
        update_marquee_from_center(event.modifiers());
        marquee_drag_current_ = snapped_marquee_current_point(marquee_drag_start_, document_position(widget_point));
    }
    const MarqueeShape shape =
        current_marquee_shape(marquee_selection_rect(marquee_drag_start_, marquee_drag_current_));
    // The soft edge appears here for the first time, as the drag itself used the hard region.
    if (marquee_shape_needs_mask(shape)) {
        QRect bounds;
        QImage mask = marquee_shape_mask(shape, bounds);
        combine_selection_from_mask(bounds, std::move(mask));
    } else {
        combine_selection_from_region(marquee_shape_region(shape));
    }
    // Only a new selection matches the shape exactly; a combined one has no single rectangle that
    // handles could resize.
    if (gesture_selection_operation_ == SelectionMode::New && has_selection()) {
        active_marquee_shape_ = shape;
    }
    // The history entry needs the snapshot, so it has to be recorded before the snapshot is
    // cleared.
    record_selection_history(label, selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    marquee_from_center_ = false;
    refresh_info_display();
    update();
}

// Applies a modifier key pressed or released during a drag or resize without waiting for the
// pointer to move. Returns true when the key was used. Key repeats, and keys pressed during a
// space move, are left to the caller.
bool CanvasWidget::marquee_modifier_key(const QKeyEvent& event, bool pressed) {
    if ((!marquee_drag_active_ && marquee_resize_handle_ == 0) || event.isAutoRepeat() ||
        marquee_space_move_.active) {
        return false;
    }
    Qt::KeyboardModifier flag = Qt::NoModifier;
    if (event.key() == Qt::Key_Shift) {
        flag = Qt::ShiftModifier;
    } else if (event.key() == tool_modifier_key(ToolModifierRole::SelectionSubtract, tool_)) {
        flag = tool_modifier(ToolModifierRole::SelectionSubtract, tool_);
    } else if (marquee_resize_handle_ != 0 && event.key() == Qt::Key_Alt) {
        // Alt has a fixed meaning only while resizing, where it keeps the centre in place.
        flag = Qt::AltModifier;
    } else {
        return false;
    }
    // Qt may report the modifiers without the change this very key makes, so the key's own flag is
    // set by hand from pressed.
    Qt::KeyboardModifiers modifiers = event.modifiers();
    modifiers.setFlag(flag, pressed);
    if (marquee_resize_handle_ != 0) {
        update_marquee_resize_drag(marquee_resize_last_point_, modifiers);
        return true;
    }
    update_selection_square_constraint(modifiers);
    update_marquee_from_center(modifiers);
    refresh_active_marquee_selection();
    return true;
}

// Abandons a drag or a resize and puts back the selection from before it. The snapshot is cleared
// only after it has been restored.
void CanvasWidget::cancel_marquee_gestures() {
    if (!marquee_drag_active_ && marquee_resize_handle_ == 0) {
        return;
    }
    marquee_drag_active_ = false;
    marquee_resize_handle_ = 0;
    marquee_from_center_ = false;
    marquee_space_move_.active = false;
    restore_selection_before_edit();
    clear_selection_before_edit();
    update();
}

// ---- Resizing the active marquee.

std::optional<QRect> CanvasWidget::resizable_marquee_rect() const {
    // Handles exist only between gestures, for a marquee shape that still has a selection and
    // while one of the marquee tools is active. A drag or resize in progress gives none, nor does
    // quick mask mode.
    if ((tool_ != CanvasTool::Marquee && tool_ != CanvasTool::EllipticalMarquee) || !active_marquee_shape_ ||
        quick_mask_.active || selection_region_.isEmpty() || marquee_drag_active_ || marquee_resize_handle_ != 0) {
        return std::nullopt;
    }
    return active_marquee_shape_->rect;
}

// Returns the number of the handle under the pointer, or 0. The boxes are laid out in widget
// pixels, so their size does not depend on the zoom.
int CanvasWidget::marquee_resize_handle_at(QPoint widget_point) const {
    const std::optional<QRect> rect = resizable_marquee_rect();
    if (!rect) {
        return 0;
    }
    const std::array<QPointF, 8> centres =
        handle_centres(*rect, [this](QPointF p) { return widget_position_f(p); });
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const QRectF box(centres[i].x() - kHandleHitSide / 2.0, centres[i].y() - kHandleHitSide / 2.0, kHandleHitSide,
                         kHandleHitSide);
        // The first match wins, so on a marquee so small that the boxes overlap, the top left
        // corner takes precedence.
        if (box.contains(QPointF(widget_point))) {
            return kHandleTopLeft + static_cast<int>(i);
        }
    }
    return 0;
}

void CanvasWidget::draw_marquee_resize_handles(QPainter& painter) const {
    const std::optional<QRect> rect = resizable_marquee_rect();
    if (!rect || !selection_edges_drawn()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(10, 14, 20), 1.0));
    painter.setBrush(QColor(245, 248, 252));
    for (const QPointF& centre : handle_centres(*rect, [this](QPointF p) { return widget_position_f(p); })) {
        // The half pixel puts the one-pixel pen on pixel centres. A handle centred at 100 runs
        // from 96.5 to 103.5, and its outline covers 96 to 104, the full 8 pixels.
        painter.drawRect(QRectF(std::round(centre.x() - kHandleDrawSide / 2.0) + 0.5,
                                std::round(centre.y() - kHandleDrawSide / 2.0) + 0.5, kHandleDrawSide - 1.0,
                                kHandleDrawSide - 1.0));
    }
    painter.restore();
}

// Computes the resized rectangle for the pointer and modifiers and applies it. It works from the
// rectangle at the start of the resize and not from the last result, so edges can flip back and
// rounding does not add up.
void CanvasWidget::update_marquee_resize_drag(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    if (marquee_resize_handle_ == 0 || !selection_before_edit_.marquee_shape) {
        return;
    }
    if (marquee_space_move_.active) {
        const QPoint delta =
            snapped_rect_delta(marquee_space_move_.current_rect, document_point - marquee_space_move_.anchor);
        // The start rectangle moves along with the shown one, so that resizing goes on from the
        // new place once the space move ends.
        marquee_resize_start_rect_ = marquee_space_move_.start_rect.translated(delta);
        apply_marquee_resize_rect(marquee_space_move_.current_rect.translated(delta));
        return;
    }
    const MarqueeShape& shape = *selection_before_edit_.marquee_shape;
    const int handle = marquee_resize_handle_;
    QPoint p = document_point;
    const bool clip = document_ != nullptr && !shape.ellipse;
    if (clip) {
        // The pointer stands for an edge, so the full width is allowed: on a canvas 100 wide, x
        // 100 puts the right edge just after column 99.
        p = QPoint(std::clamp(p.x(), 0, document_->width()), std::clamp(p.y(), 0, document_->height()));
    }
    const QRect start = marquee_resize_start_rect_;
    const bool moves_left = handle == kHandleTopLeft || handle == kHandleBottomLeft || handle == kHandleLeft;
    const bool moves_right = handle == kHandleTopRight || handle == kHandleRight || handle == kHandleBottomRight;
    const bool moves_top = handle == kHandleTopLeft || handle == kHandleTop || handle == kHandleTopRight;
    const bool moves_bottom = handle == kHandleBottomRight || handle == kHandleBottom || handle == kHandleBottomLeft;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool corner = is_corner_handle(handle);
    QRect result;
    // Alt is tested before Shift alone; with both held on a corner, the start ratio is passed on,
    // and otherwise 0 stands for no fixed ratio.
    if (modifiers.testFlag(Qt::AltModifier)) {
        const double ratio =
            shift && corner && start.height() > 0 ? static_cast<double>(start.width()) / start.height() : 0.0;
        result = center_anchored_handle_rect(start, moves_left || moves_right, moves_top || moves_bottom, p, ratio);
    } else if (shift && corner) {
        // The opposite corner stays fixed. It is given as a boundary, hence the plus one on the
        // right and bottom.
        const QPoint anchor(moves_left ? start.right() + 1 : start.left(),
                            moves_top ? start.bottom() + 1 : start.top());
        int w = std::max(1, std::abs(p.x() - anchor.x()));
        int h = std::max(1, std::abs(p.y() - anchor.y()));
        const double ratio = static_cast<double>(start.width()) / std::max(start.height(), 1);
        // The side that is too long for the ratio shrinks: from a start of 40 by 20, a pointer 30
        // by 30 from the anchor gives 30 by 15, and one 50 by 10 away gives 20 by 10.
        if (static_cast<double>(w) / h > ratio) {
            w = std::max(1, round_away(h * ratio));
        } else {
            h = std::max(1, round_away(w / ratio));
        }
        // Placing the rectangle on the pointer's side of the anchor lets it flip when the pointer
        // crosses over.
        const int left = p.x() < anchor.x() ? anchor.x() - w : anchor.x();
        const int top = p.y() < anchor.y() ? anchor.y() - h : anchor.y();
        result = QRect(left, top, w, h);
    } else {
        // Left and top edges sit on pixel boundaries, right and bottom ones
        // one past the last pixel; an edge dragged past its opposite flips.
        int left = start.left();
        int right = start.right() + 1;
        int top = start.top();
        int bottom = start.bottom() + 1;
        if (moves_left) {
            left = p.x();
        }
        if (moves_right) {
            right = p.x();
        }
        if (moves_top) {
            top = p.y();
        }
        if (moves_bottom) {
            bottom = p.y();
        }
        // With columns 10 to 19 and the left handle dragged to 25, left is 25 and right is 20. The
        // swap gives 20 to 25, which is columns 20 to 24.
        if (left > right) {
            std::swap(left, right);
        }
        if (top > bottom) {
            std::swap(top, bottom);
        }
        // An edge dropped exactly on its opposite would leave nothing, so one pixel is kept.
        result = QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
    }
    if (clip) {
        // Cutting comes after the ratio and may break it at the canvas edge. A rectangle with no
        // part on the canvas is kept as it is, because an empty one could not be resized further.
        const QRect clipped = result.intersected(document_rect());
        if (!clipped.isEmpty()) {
            result = clipped;
        }
    }
    apply_marquee_resize_rect(result);
}

// Takes the shape from the snapshot and changes only its rectangle, so radius, feather and
// antialiasing stay as they were at the press, whatever the tool settings say now.
void CanvasWidget::apply_marquee_resize_rect(const QRect& rect) {
    marquee_resize_rect_ = rect;
    if (!selection_before_edit_.marquee_shape) {
        return;
    }
    MarqueeShape shape = *selection_before_edit_.marquee_shape;
    shape.rect = rect;
    apply_marquee_shape(shape);
    // Kept even when the shape selects nothing, so that the drag can go on.
    active_marquee_shape_ = shape;
    update();
}

void CanvasWidget::release_marquee_resize(const QMouseEvent& event) {
    marquee_resize_last_point_ = document_position(event.position().toPoint());
    // The last update must run while the handle number is still set, since it returns at once when
    // that is 0.
    update_marquee_resize_drag(marquee_resize_last_point_, event.modifiers());
    record_selection_history(translated("Resize Selection"), selection_snapshot_before_edit(), false);
    marquee_resize_handle_ = 0;
    marquee_space_move_.active = false;
    clear_selection_before_edit();
    refresh_info_display();
    // Drops the resize cursor set at the press before the tool's own cursor is chosen again.
    unsetCursor();
    update_tool_cursor();
    update();
}

}  // namespace velmor::ui
