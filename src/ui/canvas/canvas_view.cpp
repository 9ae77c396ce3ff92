// The canvas's view: the point mappings of the view transform, and every
// operation that sets the zoom and the pan.

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_fuzzy_compare_p.h"
#include "ui/canvas/canvas_zoom_trace_p.h"

namespace velmor::ui {

namespace {

// Keeps the zoom, pan and rotation that place the document in the widget. Mappings go through
// view_transform, built afresh from the current members, so a point to be held still must be
// mapped before a member changes. A typical setter ends a running zoom animation, changes zoom_
// and pan_, lets constrain_pan keep part of the document in reach, and calls notify_view_changed.
// zoom_ is in widget units per document pixel, while limits and the view_zoom functions count
// device pixels; devicePixelRatioF converts between them.
constexpr double kMinDeviceZoom = 0.0001;
constexpr double kMaxDeviceZoom = 128.0;
constexpr double kZoomTolerance = 0.0001;
constexpr double kTopRulerHeight = 24.0;
constexpr double kLeftRulerWidth = 32.0;

// Floor or round into the int range; NaN gives 0.
[[nodiscard]] int clamped_int(double value) noexcept {
    // NaN is the one value unequal to itself. It must be caught here because clamping does not
    // remove it, and converting NaN or an out-of-range double to int is undefined.
    if (!(value == value)) {
        return 0;
    }
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, kMin, kMax));
}

[[nodiscard]] double round_half_away(double value) noexcept { return std::round(value); }

}  // namespace

// ---- The view transform and the point mappings.

CanvasViewTransform CanvasWidget::view_transform() const {
    const QSizeF size = document_ != nullptr ? QSizeF(document_->width(), document_->height()) : QSizeF(-1.0, -1.0);
    // While an upright overlay is open the view is treated as unrotated, yet rotation_degrees_
    // keeps its value for afterwards.
    return CanvasViewTransform(zoom_, pan_, upright_overlay_depth_ > 0 ? 0.0 : rotation_degrees_, size);
}

bool CanvasWidget::view_axis_aligned() const noexcept {
    return upright_overlay_depth_ > 0 || rotation_degrees_ == 0.0;
}

// Device pixels per document pixel: a zoom of 0.5 at ratio 2 gives 1.0, one screen pixel for each
// document pixel.
double CanvasWidget::view_zoom() const { return zoom_ * devicePixelRatioF(); }

void CanvasWidget::set_view_rotation(double degrees) {
    finish_zoom_animation();
    // The crop box's turn of the view stays on top of the user's rotation.
    const double rotation = CanvasViewTransform::normalized_angle(degrees + crop_.view_turn);
    if (rotation == rotation_degrees_) {
        return;
    }
    // Without a document area there is no point to hold still, so only the angle is stored.
    if (!has_document() || document_->width() <= 0 || document_->height() <= 0) {
        rotation_degrees_ = rotation;
        update();
        notify_view_changed();
        return;
    }
    // The document point under the centre of the view stays there.
    const QPointF centre = view_content_rect().center();
    // Mapped with the old angle; after rotation_degrees_ changes, the same call would give another
    // point.
    const QPointF d = view_transform().map_to_document(centre);
    rotation_degrees_ = rotation;
    pan_ = view_transform().pan_placing(d, centre);
    constrain_pan();
    update_tool_cursor();
    update();
    notify_view_changed();
}

// Gives the document pixel under a widget point, and may return one outside the document. Rotated
// views simply floor the mapped point. Upright views also have to agree with pixels drawn as whole
// blocks at deep zoom.
QPoint CanvasWidget::document_position(QPoint widget_point) const {
    if (!view_axis_aligned()) {
        const QPointF d = view_transform().map_to_document(QPointF(widget_point));
        return QPoint(clamped_int(std::floor(d.x())), clamped_int(std::floor(d.y())));
    }
    const double zoom = zoom_ > 0.0 ? zoom_ : 1.0;
    const bool blocks = document_ != nullptr && deep_zoom_pixels_active();
    // Division alone can miss by a pixel because block edges are rounded. With zoom 10.4 and pan
    // 0, coordinate 10 gives floor(0.96) = 0, but pixel 1 is drawn from round(10.4) = 10, so the
    // second loop moves n to 1. The first loop corrects the opposite case, where the block found
    // starts after the point.
    const auto axis = [&](double coordinate, double pan, int size) {
        double n = std::floor((coordinate - pan) / zoom);
        if (!blocks || !std::isfinite(n)) {
            return clamped_int(n);
        }
        // The pixel whose drawn block [round(n·zoom + pan), round((n + 1)·zoom + pan)) holds the point.
        if (n > 0) {
            double k = n;
            while (k >= 1 && coordinate < round_half_away(k * zoom + pan)) {
                k -= 1;
            }
            n = k >= 1 ? k : 0;
        }
        // Stops at size, so a point right of the last block yields size, an index outside the
        // document.
        while (n < size && coordinate >= round_half_away((n + 1) * zoom + pan)) {
            n += 1;
        }
        return clamped_int(n);
    };
    const int width = document_ != nullptr ? document_->width() : 0;
    const int height = document_ != nullptr ? document_->height() : 0;
    return QPoint(axis(widget_point.x(), pan_.x(), width), axis(widget_point.y(), pan_.y(), height));
}

QPointF CanvasWidget::document_position_f(QPointF widget_point) const {
    return view_transform().map_to_document(widget_point);
}

QPointF CanvasWidget::stroke_position_f(QPointF widget_point) const {
    // Stroke coordinates put whole numbers at pixel centres: the centre of pixel 3 is 3.5 in the
    // document and 3 here. widget_position_for_stroke_point adds the half back.
    return document_position_f(widget_point) - QPointF(0.5, 0.5);
}

QPoint CanvasWidget::widget_position(QPoint document_point) const {
    const QPointF w = view_transform().map_to_widget(QPointF(document_point));
    return QPoint(clamped_int(round_half_away(w.x())), clamped_int(round_half_away(w.y())));
}

QPoint CanvasWidget::widget_position_for_document_point(QPoint document_point) const {
    return widget_position(document_point);
}

QPointF CanvasWidget::widget_position_f(QPointF document_point) const {
    return view_transform().map_to_widget(document_point);
}

QPointF CanvasWidget::widget_position_for_stroke_point(QPointF stroke_point) const {
    return widget_position_f(stroke_point + QPointF(0.5, 0.5));
}

// ---- Zoom, pan and fit.

namespace {

// Callers divide by the document's size and centre in the widget's, so zero in either is refused
// first.
[[nodiscard]] bool usable(const Document* document, const QWidget& widget) {
    return document != nullptr && document->width() > 0 && document->height() > 0 && widget.width() >= 1 &&
           widget.height() >= 1;
}

}  // namespace

// The area left between rulers and scroll bars. The bars' room comes from their size hints and is
// kept whether or not they are showing, so fitting does not depend on that. An 800 x 600 widget
// with rulers and 16 unit bars gives (32, 24) and 752 x 560. Each side is at least 1, which avoids
// division trouble in tiny widgets.
QRectF CanvasWidget::view_content_rect() const {
    const double ox = view_aids_.rulers_visible ? kLeftRulerWidth : 0.0;
    const double oy = view_aids_.rulers_visible ? kTopRulerHeight : 0.0;
    double bar_width = 0.0;
    double bar_height = 0.0;
    if (horizontal_scroll_bar_ != nullptr && vertical_scroll_bar_ != nullptr && has_document() &&
        document_->width() > 0 && document_->height() > 0) {
        bar_width = std::max(vertical_scroll_bar_->sizeHint().width(), 1);
        bar_height = std::max(horizontal_scroll_bar_->sizeHint().height(), 1);
    }
    return QRectF(ox, oy, std::max(width() - ox - bar_width, 1.0), std::max(height() - oy - bar_height, 1.0));
}

double CanvasWidget::clamp_logical_zoom(double zoom) const {
    const double r = std::max(devicePixelRatioF(), 0.01);
    // The limits hold in device pixels, so at ratio 2 the largest logical zoom is 64.
    return std::clamp(zoom * r, kMinDeviceZoom, kMaxDeviceZoom) / r;
}

// Works on the box around the possibly rotated document, whose top left is pan_ plus
// bounds_origin. Returns true only if the pan was changed; repainting and notifying are left to
// the caller.
bool CanvasWidget::constrain_pan() {
    if (!usable(document_, *this)) {
        return false;
    }
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QPointF origin = transform.bounds_origin();
    double left = pan_.x() + origin.x();
    double top = pan_.y() + origin.y();
    const auto limit = [](double edge, double box, double widget) {
        if (!(box > 0.0) || !std::isfinite(edge)) {
            return edge;
        }
        // A tenth of the shorter of box and widget must stay in view, and at least 1. A box of
        // 1000 in a widget of 800 has margin 80, so its left edge may lie between -920 and 720.
        const double margin = std::max(std::min(box, widget) * 0.1, 1.0);
        return edge < margin - box ? margin - box : std::min(edge, widget - margin);
    };
    left = limit(left, extent.width(), width());
    top = limit(top, extent.height(), height());
    const QPointF pan(left - origin.x(), top - origin.y());
    if (fuzzy_equal(pan, pan_)) {
        return false;
    }
    pan_ = pan;
    return true;
}

void CanvasWidget::set_zoom(double zoom) {
    finish_zoom_animation();
    zoom = clamp_logical_zoom(zoom);
    // Written as a negated comparison so that a NaN zoom returns here as well. The pan is not
    // adjusted to the new zoom beyond constrain_pan, so callers wanting a fixed centre must place
    // it themselves.
    if (!(std::abs(zoom - zoom_) >= kZoomTolerance)) {
        return;
    }
    zoom_ = zoom;
    constrain_pan();
    update_tool_cursor();
    update();
    notify_view_changed();
}

void CanvasWidget::set_view_zoom(double device_zoom) { set_zoom(device_zoom / std::max(devicePixelRatioF(), 0.01)); }

void CanvasWidget::set_zoom_centered(double zoom) {
    finish_zoom_animation();
    zoom = clamp_logical_zoom(zoom);
    if (document_ == nullptr || document_->width() <= 0 || document_->height() <= 0) {
        set_zoom(zoom);
        return;
    }
    const ZoomTraceScope trace("zoom_step", zoom_);
    const QRectF content = view_content_rect();
    const QPointF centre = content.center();
    QPointF d = view_transform().map_to_document(centre);
    // The view's centre may lie beside the document; holding the nearest document point brings the
    // artwork back to the middle.
    d = QPointF(std::clamp(d.x(), 0.0, static_cast<double>(document_->width())),
                std::clamp(d.y(), 0.0, static_cast<double>(document_->height())));
    const double old_zoom = zoom_;
    const QPointF old_pan = pan_;
    zoom_ = zoom;
    pan_ = view_transform().pan_placing(d, centre);
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QPointF origin = transform.bounds_origin();
    // A box smaller than the view is centred; a larger one covers it edge to edge.
    const auto place = [](double edge, double box, double start, double length) {
        if (box <= length) {
            return start + (length - box) / 2.0;
        }
        return std::clamp(edge, start + length - box, start);
    };
    pan_ = QPointF(place(pan_.x() + origin.x(), extent.width(), content.x(), content.width()) - origin.x(),
                   place(pan_.y() + origin.y(), extent.height(), content.y(), content.height()) - origin.y());
    constrain_pan();
    const QPointF moved = pan_ - old_pan;
    // Both are tested because at a zoom limit the zoom can stay the same while the document is
    // still recentred.
    if (std::abs(zoom_ - old_zoom) < kZoomTolerance && std::abs(moved.x()) + std::abs(moved.y()) < 0.01) {
        return;
    }
    update_tool_cursor();
    update();
    notify_view_changed();
}

void CanvasWidget::set_view_zoom_centered(double device_zoom) {
    set_zoom_centered(device_zoom / std::max(devicePixelRatioF(), 0.01));
}

void CanvasWidget::zoom_at_widget_point(QPointF widget_point, double factor) {
    const ZoomTraceScope trace("zoom_step", zoom_);
    // Rejects zero, negative, infinite and NaN factors, which have no meaningful zoom.
    if (!std::isfinite(factor) || !(factor > 0.0)) {
        return;
    }
    finish_zoom_animation();
    const QPointF d = view_transform().map_to_document(widget_point);
    const double zoom = clamp_logical_zoom(zoom_ * factor);
    // Returning before the pan is touched keeps repeated steps at a zoom limit from shifting the
    // view.
    if (std::abs(zoom - zoom_) < kZoomTolerance) {
        return;
    }
    zoom_ = zoom;
    pan_ = view_transform().pan_placing(d, widget_point);
    constrain_pan();
    update_tool_cursor();
    update();
    notify_view_changed();
}

// Largest zoom at which the turned document fits with 10 units free on each side, or 0.0 if there
// is nothing to fit. For 1000 x 500 in a content area of 752 x 560 the ratios are 0.732 and 1.08,
// and the smaller wins.
double CanvasWidget::fit_logical_zoom() const {
    if (!usable(document_, *this)) {
        return 0.0;
    }
    // The effective rotation counts even while an upright overlay is open.
    const QSizeF turned = CanvasViewTransform(1.0, QPointF(), rotation_degrees_,
                                              QSizeF(document_->width(), document_->height()))
                              .extent();
    const QRectF content = view_content_rect();
    return clamp_logical_zoom(std::min(std::max(content.width() - 20.0, 1.0) / turned.width(),
                                       std::max(content.height() - 20.0, 1.0) / turned.height()));
}

// Uses the current zoom_, so that must be set first. The pan places the document's origin, not the
// corner of its turned box, hence the subtraction of bounds_origin.
void CanvasWidget::center_document_box() {
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QRectF content = view_content_rect();
    pan_ = QPointF((content.width() - extent.width()) / 2.0 + content.x(),
                   (content.height() - extent.height()) / 2.0 + content.y()) -
           transform.bounds_origin();
}

void CanvasWidget::fit_to_view() {
    finish_zoom_animation();
    if (!usable(document_, *this)) {
        return;
    }
    zoom_ = fit_logical_zoom();
    center_document_box();
    constrain_pan();
    update();
    notify_view_changed();
}

void CanvasWidget::fit_to_view_without_enlarging() {
    finish_zoom_animation();
    fit_to_view();
    const double r = std::max(devicePixelRatioF(), 0.01);
    // A small document would have been enlarged by the fit, so it goes back to one device pixel
    // per document pixel. set_zoom does not centre, which is why centring follows.
    if (document_ != nullptr && zoom_ * r > 1.0) {
        set_zoom(1.0 / r);
        center_document_in_view();
    }
}

void CanvasWidget::center_document_in_view() {
    finish_zoom_animation();
    if (!usable(document_, *this)) {
        return;
    }
    center_document_box();
    constrain_pan();
    update();
    notify_view_changed();
}

void CanvasWidget::fill_to_view() {
    finish_zoom_animation();
    if (!usable(document_, *this)) {
        return;
    }
    const QSizeF turned = CanvasViewTransform(1.0, QPointF(), rotation_degrees_,
                                              QSizeF(document_->width(), document_->height()))
                              .extent();
    const QRectF content = view_content_rect();
    // The larger ratio covers the whole content area and lets the other axis overflow: 1000 x 500
    // in 752 x 560 gives 1.12, making the document 1120 wide.
    zoom_ = clamp_logical_zoom(std::max(content.width() / turned.width(), content.height() / turned.height()));
    center_document_box();
    constrain_pan();
    update();
    notify_view_changed();
}

bool CanvasWidget::zoom_to_document_rect(const QRect& rect) {
    finish_zoom_animation();
    return zoom_to_document_rect(QRectF(rect.normalized()), 10.0);
}

bool CanvasWidget::zoom_to_document_rect(const QRectF& rect, double margin) {
    if (!usable(document_, *this)) {
        return false;
    }
    const QRectF r = rect.normalized() & QRectF(0.0, 0.0, document_->width(), document_->height());
    // The rectangle is already cut to the document, so one outside it ends here. A single pixel is
    // refused too, but a strip of 1 x 50 is accepted because only one side is that small.
    if (!(r.width() > 0.0) || !(r.height() > 0.0) || (r.width() <= 1.0 && r.height() <= 1.0)) {
        return false;
    }
    margin = std::isfinite(margin) ? std::max(margin, 0.0) : 10.0;
    const QRectF content = view_content_rect();
    const double aw = std::max(content.width() - 2.0 * margin, 1.0);
    const double ah = std::max(content.height() - 2.0 * margin, 1.0);
    if (!view_axis_aligned()) {
        // Bounds at zoom 1 give the turned rectangle's size, which is what has to fit.
        const QRectF b =
            CanvasViewTransform(1.0, QPointF(), rotation_degrees_, QSizeF(document_->width(), document_->height()))
                .widget_bounds_of_document_rect(r);
        zoom_ = clamp_logical_zoom(std::min(aw / std::max(b.width(), 1.0), ah / std::max(b.height(), 1.0)));
        pan_ = view_transform().pan_placing(r.center(), content.center());
    } else {
        zoom_ = clamp_logical_zoom(std::min(aw / std::max(r.width(), 1.0), ah / std::max(r.height(), 1.0)));
        // Centres the scaled rectangle, then takes off its own scaled offset. With content x 32
        // and width 752, a rectangle at x 100, 50 wide, at zoom 14.64 gives 10 + 32 - 1464 =
        // -1422, so its left edge lands at 42.
        pan_ = QPointF((content.width() - r.width() * zoom_) / 2.0 + content.x() - r.x() * zoom_,
                       (content.height() - r.height() * zoom_) / 2.0 + content.y() - r.y() * zoom_);
    }
    constrain_pan();
    update_tool_cursor();
    update();
    notify_view_changed();
    return true;
}

QPointF CanvasWidget::view_center_document_point() const {
    return view_transform().map_to_document(view_content_rect().center());
}

void CanvasWidget::center_view_on_document_point(QPointF document_point, std::optional<double> device_zoom) {
    finish_zoom_animation();
    if (!usable(document_, *this)) {
        return;
    }
    // A missing or non-finite zoom leaves the current one in place.
    if (device_zoom.has_value() && std::isfinite(*device_zoom)) {
        zoom_ = std::clamp(*device_zoom, kMinDeviceZoom, kMaxDeviceZoom) / std::max(devicePixelRatioF(), 0.01);
    }
    const QPointF d(std::clamp(document_point.x(), 0.0, static_cast<double>(document_->width())),
                    std::clamp(document_point.y(), 0.0, static_cast<double>(document_->height())));
    // Infinite coordinates were clamped to an edge above, but NaN passes through std::clamp and
    // would spoil the pan.
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) {
        return;
    }
    pan_ = view_transform().pan_placing(d, view_content_rect().center());
    constrain_pan();
    update_tool_cursor();
    update();
    notify_view_changed();
}

void CanvasWidget::scroll_view(ViewScroll scroll) {
    finish_zoom_animation();
    if (!usable(document_, *this)) {
        return;
    }
    const QRectF content = view_content_rect();
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QPointF origin = transform.bounds_origin();
    const double cx = content.x();
    const double cy = content.y();
    const double cw = content.width();
    const double ch = content.height();
    const double ew = extent.width();
    const double eh = extent.height();
    double left = pan_.x() + origin.x();
    double top = pan_.y() + origin.y();
    // An axis on which the document fits has nowhere to scroll and keeps its position.
    const bool horizontal = ew > cw;
    const bool vertical = eh > ch;
    switch (scroll) {
        case ViewScroll::TopLeft:
            left = horizontal ? cx : left;
            top = vertical ? cy : top;
            break;
        case ViewScroll::BottomRight:
            left = horizontal ? cx + cw - ew : left;
            top = vertical ? cy + ch - eh : top;
            break;
        case ViewScroll::PageUp:
            // Moves by one content height but stops at the document's top. With content from 24,
            // height 560, a top of -1000 becomes -440 and a top of -300 becomes 24. The outer max
            // keeps a box already lower than that from being pulled back up. The other page cases
            // mirror this.
            top = vertical ? std::max(top, std::min(cy, top + ch)) : top;
            break;
        case ViewScroll::PageDown:
            top = vertical ? std::min(top, std::max(cy + ch - eh, top - ch)) : top;
            break;
        case ViewScroll::PageLeft:
            left = horizontal ? std::max(left, std::min(cx, left + cw)) : left;
            break;
        case ViewScroll::PageRight:
            left = horizontal ? std::min(left, std::max(cx + cw - ew, left - cw)) : left;
            break;
    }
    const QPointF old_pan = pan_;
    pan_ = QPointF(left - origin.x(), top - origin.y());
    constrain_pan();
    // The old value is restored exactly, so rounding noise at a limit does not add up and nobody
    // is notified.
    if (fuzzy_equal(pan_, old_pan)) {
        pan_ = old_pan;
        return;
    }
    update_tool_cursor();
    update();
    notify_view_changed();
}

// Changes only pan_ and returns whether it did; constraining, repainting and notifying stay with
// the caller.
bool CanvasWidget::keep_view_centered_across_resize(QSize old_size) {
    if (!usable(document_, *this) || old_size.width() <= 0 || old_size.height() <= 0) {
        return false;
    }
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QPointF origin = transform.bounds_origin();
    const QRectF content = view_content_rect();
    const auto axis = [](double edge, double box, double start, double length, double widget, double old_widget) {
        double rel = edge - start;
        const double old_length = length - widget + old_widget;
        // A box larger than the old view counts as centred, so it is centred once it fits. When
        // the length grows from 752 to 952, a centred box of 400 moves from 176 to 276, and a box
        // that still does not fit shifts by half the growth, 100.
        const bool was_centred = box > old_length || std::abs(rel - (old_length - box) / 2.0) < 1.0;
        if (box <= length && was_centred) {
            rel = (length - box) / 2.0;
        } else {
            rel += (length - old_length) / 2.0;
        }
        return start + rel;
    };
    const QPointF pan(axis(pan_.x() + origin.x(), extent.width(), content.x(), content.width(), width(),
                           old_size.width()) -
                          origin.x(),
                      axis(pan_.y() + origin.y(), extent.height(), content.y(), content.height(), height(),
                           old_size.height()) -
                          origin.y());
    if (fuzzy_equal(pan, pan_)) {
        return false;
    }
    pan_ = pan;
    return true;
}

void CanvasWidget::shift_view_for_document_offset(QPoint offset) {
    if (offset.isNull()) {
        return;
    }
    // Keeps the artwork still on screen when document coordinates shift. At zoom 2 an offset of
    // (10, 0) lowers the pan by 20, so point x + 10 is drawn where x was. Mapping it as a vector
    // applies the rotation but not the pan.
    pan_ -= view_transform().map_vector_to_widget(QPointF(offset));
    constrain_pan();
    update();
    notify_view_changed();
}

// The shared last step of a view change. The callback runs after the size is stored and the scroll
// bars are synchronised, so a listener finds both up to date.
void CanvasWidget::notify_view_changed() {
    const ZoomTraceScope trace("view_changed", zoom_);
    last_view_size_ = size();
    sync_scroll_bars();
    schedule_warp_preview_view_refresh();
    if (view_changed_callback_) {
        view_changed_callback_();
    }
}

}  // namespace velmor::ui
