// The shape and Gradient drags: their settings, the box a drag
// makes, the keys that square, centre and reposition it, and what
// the release hands out (a shape for the window) or draws (pixels).

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Carries a shape or gradient drag from press to release and turns it into pixels, a pending shape
// or a callback. The press records in shape_drag_ the tool and whether it paints pixels; moves
// update the end points and modifier flags. The release works from a copy of the drag, computes
// its box and leaves through one of several exits. When it paints directly, the tests for an empty
// result come before begin_edit, and the changed area is reported last.
constexpr int kMaximumFixedSide = 30000;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// The tools whose box follows the style, fixed size and modifiers in shape_drag_rect. Polygon is
// not one of them, because its drag gives a centre and a radius.
[[nodiscard]] bool boxed_tool(CanvasTool tool) noexcept {
    return tool == Rect || tool == Ellipse || tool == CustomShape;
}

[[nodiscard]] bool squares_with_shift(CanvasTool tool) noexcept {
    return tool == Rect || tool == Ellipse || tool == Polygon || tool == CustomShape;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

}  // namespace

// ---- Settings.

void CanvasWidget::set_fill_shapes(bool fill) {
    // Turns on exactly one of fill and stroke. Having both or neither takes set_shape_pixel_style.
    shape_pixel_style_.fill = fill;
    shape_pixel_style_.stroke = !fill;
}

void CanvasWidget::set_shape_pixel_style(const ShapePixelStyle& style) {
    if (style == shape_pixel_style_) {
        return;
    }
    shape_pixel_style_ = style;
    if (shape_drag_.active) {
        update();
    }
}

void CanvasWidget::set_shape_corner_radius(int radius) {
    shape_corner_radius_ = std::max(0, radius);
    if (shape_drag_.active && shape_drag_.tool == Rect) {
        update();
    }
}

void CanvasWidget::set_vector_tool_mode(int mode) {
    if (mode < 0 || mode > static_cast<int>(VectorToolMode::Pixels) || mode == vector_tool_mode_) {
        return;
    }
    // The pending shape is committed while the old mode still holds; the mode changes only
    // afterwards.
    commit_pending_pixel_shape();
    vector_tool_mode_ = mode;
    update();
}

void CanvasWidget::set_shape_style(MarqueeStyle style) { shape_style_ = static_cast<int>(style); }

void CanvasWidget::set_shape_fixed_size(int width, int height) {
    shape_fixed_size_ = QSize(std::clamp(width, 1, kMaximumFixedSide), std::clamp(height, 1, kMaximumFixedSide));
}

void CanvasWidget::set_vector_shape_drawn_callback(
    std::function<void(LiveShapeKind, QRectF, QPointF, QPointF)> callback) {
    vector_shape_drawn_callback_ = std::move(callback);
}

void CanvasWidget::set_shape_create_requested_callback(std::function<void(CanvasTool, QPointF)> callback) {
    shape_create_requested_callback_ = std::move(callback);
}

// ---- Geometry.

QRect CanvasWidget::shape_drag_rect(QPoint start, QPoint current) const {
    // The square and centre flags come from shape_drag_ and not from the arguments, so a caller
    // needs the drag's flags still in place to get the same box as during the drag.
    if (!boxed_tool(tool_)) {
        return normalized_rect(start, current);
    }
    return shape_drag_box(start, current, static_cast<MarqueeStyle>(shape_style_), shape_fixed_size_,
                          shape_drag_.square, shape_drag_.from_center);
}

bool CanvasWidget::shape_drag_takes_vector_road(CanvasTool tool) const {
    // Polygons and custom shapes leave through their own commits, not the shape drawn callback.
    const bool own_commit = tool == Polygon || tool == CustomShape;
    if (!own_commit && tool != Line && tool != Rect && tool != Ellipse) {
        return false;
    }
    // Without a receiver, lines, rectangles and ellipses are drawn as pixels instead. Polygon and
    // CustomShape do not need that callback.
    if (vector_tool_mode_ == static_cast<int>(VectorToolMode::Pixels) || quick_mask_.active ||
        (!own_commit && !vector_shape_drawn_callback_)) {
        return false;
    }
    if (edit_target_ == LayerEditTarget::Content) {
        return true;
    }
    // A vector mask counts as a target only if the active layer really has one; otherwise the drag
    // paints pixels.
    if (edit_target_ == LayerEditTarget::VectorMask && document_ != nullptr && document_->active_layer_id()) {
        const Layer* layer = document_->find_layer(*document_->active_layer_id());
        return layer != nullptr && layer->vector_mask() != nullptr;
    }
    return false;
}

// ---- Press, move, keys, release.

bool CanvasWidget::press_shape_tool(const QMouseEvent& event, CanvasTool tool, QPoint document_point) {
    // False leaves the press to the caller. From here on the press is consumed, even when the edit
    // is refused and no drag starts.
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    if (tool != Gradient && !shape_drag_.active) {
        // The pending shape's box first; a press elsewhere commits it, then
        // the box or points of the shape edit target come before a new drag.
        if (has_pending_pixel_shape() && press_shape_resize_handle(event)) {
            return true;
        }
        commit_pending_pixel_shape();
        if (press_shape_resize_handle(event)) {
            return true;
        }
    }
    // Still needed after the block above, which a gradient, or a press during an active drag,
    // skips.
    commit_pending_pixel_shape();
    const bool fill_layer = tool == Gradient && gradient_drag_makes_fill_layer();
    const bool vector = shape_drag_takes_vector_road(tool);
    if (!fill_layer && !vector) {
        // The undo step is armed at the release, once something will change.
        if (!can_begin_edit(translated(tool == Gradient ? "Gradient" : "Shape"))) {
            return true;
        }
    }
    // Starting from a fresh ShapeDrag keeps flags such as space_move from leaking in from an
    // earlier drag. active must be set before the modifiers are refreshed, since that call returns
    // at once for an inactive drag.
    shape_drag_ = ShapeDrag{};
    shape_drag_.active = true;
    shape_drag_.tool = tool;
    shape_drag_.pixels = !fill_layer && !vector;
    shape_drag_.start = document_point;
    shape_drag_.current = document_point;
    refresh_shape_drag_modifiers(event.modifiers());
    update();
    return true;
}

void CanvasWidget::refresh_shape_drag_modifiers(Qt::KeyboardModifiers modifiers) {
    // While Space moves the shape the modifiers are frozen, so pressing or releasing Shift or Alt
    // then does not reshape the box.
    if (!shape_drag_.active || shape_drag_.space_move) {
        return;
    }
    const bool square = modifiers.testFlag(Qt::ShiftModifier) && squares_with_shift(shape_drag_.tool);
    const bool center = modifiers.testFlag(Qt::AltModifier) && boxed_tool(shape_drag_.tool);
    if (square != shape_drag_.square || center != shape_drag_.from_center) {
        shape_drag_.square = square;
        shape_drag_.from_center = center;
        update();
    }
}

void CanvasWidget::move_shape_drag(const QMouseEvent& event) {
    const QPointF position = document_position_f(event.position());
    if (shape_drag_.space_move) {
        // Space moves the whole shape by the pointer's whole-pixel movement.
        const QPoint delta = rounded(position - shape_drag_.space_anchor);
        shape_drag_.start += delta;
        shape_drag_.current += delta;
        // The anchor advances by the rounded step only, which saves the fraction for the next
        // event. From an anchor at 10.0, a pointer at 10.4 moves nothing; at 10.8 it moves 1 and
        // the anchor becomes 11.0. Taking the pointer's own position as the anchor would lose slow
        // movements.
        shape_drag_.space_anchor += QPointF(delta);
    } else {
        shape_drag_.current = document_position(rounded(event.position()));
        refresh_shape_drag_modifiers(event.modifiers());
    }
    update();
}

void CanvasWidget::begin_pending_shape_from_drag(const ShapeDrag& drag, QRectF rect) {
    // A click makes no pending shape, unless the fixed size gives the box.
    const bool moved = drag.current != drag.start;
    const bool fixed = shape_style_ == static_cast<int>(MarqueeStyle::FixedSize);
    if (drag.tool == Polygon) {
        // The press point is the centre and the drag length the radius: a drag by (3, 4) gives a
        // radius of 5 and a box of 10 by 10 around the start. A fixed size has no effect here.
        const QPointF d = QPointF(drag.current - drag.start);
        const double r = std::hypot(d.x(), d.y());
        if (r >= 1.0) {
            const QPointF c(drag.start);
            begin_pending_pixel_shape(Polygon, QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r),
                                      polygon_drag_angle(c, QPointF(drag.current)));
        }
        return;
    }
    if (!moved && !fixed) {
        return;
    }
    if (drag.tool == CustomShape) {
        if (custom_shape_path_ != nullptr && !custom_shape_path_->empty() && rect.width() >= 1.0 &&
            rect.height() >= 1.0) {
            begin_pending_pixel_shape(CustomShape, rect, 0.0);
        }
        return;
    }
    // box.width() counts both end columns: left 10 and right 14 make 5. The rect passed in
    // measures 4 for the same box under the Normal style.
    const QRect box = shape_drag_rect(drag.start, drag.current);
    begin_pending_pixel_shape(drag.tool, QRectF(box.left(), box.top(), box.width(), box.height()), 0.0);
}

void CanvasWidget::cancel_shape_drag() {
    if (!shape_drag_.active) {
        return;
    }
    shape_drag_ = ShapeDrag{};
    refresh_tool_cursor();
    update();
}

void CanvasWidget::release_shape_drag(const QMouseEvent& event) {
    // After a Space move both ends already sit where the last move put them. Taking the pointer's
    // position now would pull one end away and change the shape's size.
    if (!shape_drag_.space_move) {
        shape_drag_.current = document_position(rounded(event.position()));
        refresh_shape_drag_modifiers(event.modifiers());
    }
    // Later steps read this copy, because shape_drag_ is made inactive below and cleared on
    // return.
    const ShapeDrag drag = shape_drag_;
    const QRect box = boxed_tool(drag.tool) ? shape_drag_rect(drag.start, drag.current)
                                            : normalized_rect(drag.start, drag.current);
    if (drag.tool == Gradient) {
        refresh_gradient_drag_view_preview();
    }
    // The modifiers stay readable for the polygon's angle until the release ends.
    shape_drag_.active = false;
    // The destructor clears the drag on whichever return is taken, so the exits below need no
    // cleanup of their own. Until then shape_drag_rect can still read the square and centre flags.
    struct ClearDrag {
        ShapeDrag& drag;
        ~ClearDrag() { drag = ShapeDrag{}; }
    } const clear{shape_drag_};
    refresh_tool_cursor();
    update();

    if (drag.tool == Gradient && !drag.pixels) {
        if (drag.current != drag.start && gradient_fill_drawn_callback_) {
            // The drag line stays until the new gradient shows.
            begin_gradient_fill_drag_hold(drag.start, drag.current);
            // Calling through a copy lets the receiver replace the stored callback while it runs,
            // without destroying the function being executed.
            const auto callback = gradient_fill_drawn_callback_;
            callback(drag.start, drag.current);
            settle_gradient_fill_drag_hold();
        }
        return;
    }
    // Under Normal the size is the distance between the end pixels; the other styles count both
    // ends. A box from 10 to 19 is 9 wide under Normal and 10 with a fixed size.
    const bool exact = boxed_tool(drag.tool) && shape_style_ != static_cast<int>(MarqueeStyle::Normal);
    const int extra = exact ? 1 : 0;
    const QRectF rect(box.left(), box.top(), box.right() - box.left() + extra, box.bottom() - box.top() + extra);
    // A click asks for exact dimensions; a fixed size already gives a box's.
    const bool click =
        drag.current == drag.start && shape_create_requested_callback_ &&
        (drag.tool == Polygon || drag.tool == CustomShape ||
         ((drag.tool == Rect || drag.tool == Ellipse) && shape_style_ != static_cast<int>(MarqueeStyle::FixedSize)));
    if (!drag.pixels && click) {
        const auto callback = shape_create_requested_callback_;
        callback(drag.tool, QPointF(drag.start));
        return;
    }
    if (!drag.pixels && drag.tool == Polygon) {
        commit_polygon_drag(QPointF(drag.start), QPointF(drag.current));
        return;
    }
    if (!drag.pixels && drag.tool == CustomShape) {
        commit_custom_shape_drag(rect);
        return;
    }
    if (!drag.pixels) {
        if (!vector_shape_drawn_callback_) {
            return;
        }
        // Ellipse can be the fallback here: gradients, polygons and custom shapes that do not
        // paint pixels have returned above.
        const LiveShapeKind kind = drag.tool == Line   ? LiveShapeKind::line
                                   : drag.tool == Rect ? LiveShapeKind::rectangle
                                                       : LiveShapeKind::ellipse;
        const auto callback = vector_shape_drawn_callback_;
        callback(kind, rect, QPointF(drag.start), QPointF(drag.current));
        return;
    }
    if (drag.tool != Line && drag.tool != Gradient && tool_keeps_pixel_shapes_pending()) {
        begin_pending_shape_from_drag(drag, rect);
        return;
    }
    if (document_ == nullptr) {
        return;
    }
    VectorPath outline;
    QRect working = box;
    if (drag.tool == Polygon) {
        PathSubpath subpath = polygon_drag_subpath(QPointF(drag.start), QPointF(drag.current));
        // Fewer than three anchors enclose no area.
        if (subpath.anchors.size() < 3) {
            return;
        }
        outline.subpaths.push_back(std::move(subpath));
        const QPoint d = drag.current - drag.start;
        const int r = static_cast<int>(std::ceil(std::hypot(d.x(), d.y())));
        // The box around the polygon's circle, with a spare pixel on each side. A drag by (3, 4)
        // has r = 5 and covers start - 6 to start + 5, because QRect includes its last column.
        working = QRect(QPoint(drag.start.x() - r - 1, drag.start.y() - r - 1),
                        QPoint(drag.start.x() + r, drag.start.y() + r));
    } else if (drag.tool == CustomShape) {
        outline = custom_shape_in_rect(rect);
        if (outline.empty() || rect.width() < 1.0 || rect.height() < 1.0) {
            return;
        }
    }
    // Nothing armed when nothing can change: no step that changed nothing.
    const bool gradient = drag.tool == Gradient;
    if ((gradient && gradient_opacity_ <= 0) || (!gradient && brush_opacity_ <= 0)) {
        return;
    }
    int reach = brush_size_;
    // The wider of brush and stroke decides the margin: a brush of 10 with a stroke of 12.5 gives
    // a reach of 13 and a margin of 4 + 26 = 30 pixels.
    if (shape_pixel_style_.stroke_style) {
        reach = std::max(reach, static_cast<int>(std::ceil(shape_pixel_style_.stroke_style->width)));
    }
    const int grow = 4 + 2 * std::max(reach, 0);
    const QRect expected = working.adjusted(-grow, -grow, grow, grow).intersected(document_rect());
    // A gradient goes on even if its drag box misses the canvas, since it also colours pixels
    // outside that box.
    if (!gradient && expected.isEmpty()) {
        return;
    }
    if (!begin_edit(translated(gradient ? "Gradient" : "Shape"))) {
        return;
    }
    QRect changed;
    const bool processing = edit_target_ != LayerEditTarget::SmartFilterMask;
    // Begin and end must stay paired on the same flag, with the drawing between them, because the
    // drawing code may tick the operation.
    if (processing) {
        begin_processing_operation(QString(), -1);
    }
    switch (drag.tool) {
        case Line:
            changed = draw_line(drag.start, drag.current, false);
            break;
        case Rect:
            changed = draw_rectangle(box.topLeft(), box.bottomRight(), false);
            break;
        case Ellipse:
            changed = draw_ellipse(box.topLeft(), box.bottomRight(), false);
            break;
        case Polygon:
        case CustomShape:
            changed = draw_shape_path_pixels(outline, false);
            break;
        default:
            changed = draw_gradient(drag.start, drag.current);
            hold_gradient_drag_view_preview();
            break;
    }
    if (processing) {
        tick_processing_operation();
        end_processing_operation();
    }
    // The expected area is reported along with what the drawing returned. If both are empty, as
    // for a gradient dragged off the canvas, the whole document is reported.
    const QRect region = changed.united(expected);
    active_edit_target_changed_impl(QRegion(region.isEmpty() ? document_rect() : region),
                                    DocumentChangeReason::Edit);
    update();
}

}  // namespace velmor::ui
