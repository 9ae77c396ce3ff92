// The canvas's own scroll bars, which mirror the pan, and the clipping of
// child widgets to the view content rectangle.

#include <QScrollBar>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Marks a child that clip_child_to_view() has registered. reclip_children_to_view() picks children
// by this flag, so a widget without it keeps whatever mask it has.
constexpr char kClippedChildProperty[] = "velmor.viewClippedChild";
// Holds the child's optional shape as a QRegion in the child's own coordinates. No valid value
// means the child's full rectangle is used.
constexpr char kClipShapeProperty[] = "velmor.viewClipShape";

// The pan limit's margin: a tenth of the smaller of box and widget, at least 1.
[[nodiscard]] double pan_margin(double box, double widget) { return std::max(std::min(box, widget) * 0.1, 1.0); }

// The clamp comes before the cast because converting a double outside the int range is undefined
// behaviour.
[[nodiscard]] int rounded(double value) {
    return static_cast<int>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

}  // namespace

void CanvasWidget::sync_scroll_bars() {
    if (horizontal_scroll_bar_ == nullptr || vertical_scroll_bar_ == nullptr) {
        return;
    }
    // While this is set, handle_scroll_bar_value_changed() returns at once. Without it the
    // whole-pixel bar values written below could be fed back into pan_ and cost it its fraction.
    syncing_scroll_bars_ = true;
    const int bar_width = std::max(vertical_scroll_bar_->sizeHint().width(), 1);
    const int bar_height = std::max(horizontal_scroll_bar_->sizeHint().height(), 1);
    const int w = width();
    const int h = height();
    // Each bar stops short of the other, which leaves the bottom right corner free. In an 800 by
    // 600 widget with 16 pixel bars, the horizontal one gets 784 by 16 at (0, 584).
    horizontal_scroll_bar_->setGeometry(0, h - bar_height, std::max(w - bar_width, 0), bar_height);
    vertical_scroll_bar_->setGeometry(w - bar_width, 0, bar_width, std::max(h - bar_height, 0));
    const bool shown = has_document() && document_->width() > 0 && document_->height() > 0 && w >= 1 && h >= 1;
    horizontal_scroll_bar_->setVisible(shown);
    vertical_scroll_bar_->setVisible(shown);
    if (shown) {
        const CanvasViewTransform transform = view_transform();
        const QSizeF extent = transform.extent();
        const QPointF origin = transform.bounds_origin();
        // Value 0 puts the box at its rightmost (lowest) allowed place, the maximum at its leftmost.
        const auto sync = [](QScrollBar& bar, double box, double edge, int widget) {
            // For a box of 1000 in a widget of 500 the margin is 50 and the maximum is 1000 - 50 +
            // 450 = 1400. A box edge at 450 gives value 0, an edge at -950 gives 1400. The outer
            // max keeps a tiny box from producing a negative range.
            const double margin = pan_margin(box, widget);
            const int maximum = std::max(rounded(box - margin + (widget - margin)), 0);
            bar.setRange(0, maximum);
            bar.setPageStep(widget);
            bar.setSingleStep(20);
            bar.setValue(std::clamp(rounded((widget - margin) - edge), 0, maximum));
        };
        sync(*horizontal_scroll_bar_, extent.width(), pan_.x() + origin.x(), w);
        sync(*vertical_scroll_bar_, extent.height(), pan_.y() + origin.y(), h);
    }
    horizontal_scroll_bar_->raise();
    vertical_scroll_bar_->raise();
    syncing_scroll_bars_ = false;
    // Runs after the bars have their geometry and visibility, and also when they are hidden, so
    // the child masks follow the current view rectangle.
    reclip_children_to_view();
}

// Inverts the mapping of sync_scroll_bars(): pan is widget minus margin, minus value, minus
// origin. With box 1000, widget 500 and origin 0, value 1400 gives a pan of -950. The margin must
// come from the same pan_margin() or the view would jump when a bar is touched.
void CanvasWidget::handle_scroll_bar_value_changed(Qt::Orientation orientation, int value) {
    if (syncing_scroll_bars_ || !has_document() || document_->width() <= 0 || document_->height() <= 0) {
        return;
    }
    // Comes before the transform and pan_ are read, so the new pan is not worked out from a zoom
    // still in progress.
    finish_zoom_animation();
    const CanvasViewTransform transform = view_transform();
    const QSizeF extent = transform.extent();
    const QPointF origin = transform.bounds_origin();
    QPointF pan = pan_;
    if (orientation == Qt::Horizontal) {
        if (width() < 1 || extent.width() <= 0.0) {
            return;
        }
        pan.setX((width() - pan_margin(extent.width(), width())) - value - origin.x());
    } else {
        if (height() < 1 || extent.height() <= 0.0) {
            return;
        }
        pan.setY((height() - pan_margin(extent.height(), height())) - value - origin.y());
    }
    if (pan == pan_) {
        return;
    }
    pan_ = pan;
    constrain_pan();
    update();
    notify_view_changed();
}

bool CanvasWidget::scroll_bar_at(QPoint widget_point) const {
    // isHidden() reports an explicit hide, so the answer does not depend on whether the window
    // itself is on screen. The geometry is in this widget's coordinates, like the point.
    if (horizontal_scroll_bar_ != nullptr && !horizontal_scroll_bar_->isHidden() &&
        horizontal_scroll_bar_->geometry().contains(widget_point)) {
        return true;
    }
    return vertical_scroll_bar_ != nullptr && !vertical_scroll_bar_->isHidden() &&
           vertical_scroll_bar_->geometry().contains(widget_point);
}

// Accepts direct children only, because apply_view_clip() converts the view rectangle with the
// child's pos(), which is relative to its parent. A further call for the same child replaces its
// shape.
void CanvasWidget::clip_child_to_view(QWidget* child, std::optional<QRegion> shape) {
    if (child == nullptr || child->parentWidget() != this) {
        return;
    }
    if (!child->property(kClippedChildProperty).toBool()) {
        child->setProperty(kClippedChildProperty, true);
        child->installEventFilter(this);
    }
    if (shape.has_value() && !shape->isEmpty()) {
        child->setProperty(kClipShapeProperty, QVariant::fromValue(*shape));
    } else {
        // An invalid QVariant removes the dynamic property, so an earlier shape does not linger.
        // An empty region therefore means no shape, not a hidden child.
        child->setProperty(kClipShapeProperty, QVariant());
    }
    apply_view_clip(child);
}

void CanvasWidget::apply_view_clip(QWidget* child) {
    if (child == nullptr) {
        return;
    }
    const QVariant stored = child->property(kClipShapeProperty);
    const bool has_shape = stored.isValid() && stored.canConvert<QRegion>();
    const QRegion shape = has_shape ? stored.value<QRegion>() : QRegion(0, 0, child->width(), child->height());
    // Moves the view into child coordinates, where masks are expressed: a view starting at (20,
    // 20) starts at (15, -10) for a child at (5, 30).
    const QRect view = view_content_rect().toAlignedRect().translated(-child->pos());
    // Dropping the mask is right only without a shape. A shaped child needs its mask even when it
    // lies wholly inside the view.
    if (!has_shape && view.contains(QRect(0, 0, child->width(), child->height()))) {
        child->clearMask();
        return;
    }
    const QRegion clipped = shape.intersected(view);
    // A region of one pixel outside the child hides it entirely; an empty mask would show it all.
    child->setMask(clipped.isEmpty() ? QRegion(-1, -1, 1, 1) : clipped);
}

void CanvasWidget::reclip_children_to_view() {
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && child->property(kClippedChildProperty).toBool()) {
            apply_view_clip(child);
        }
    }
}

}  // namespace velmor::ui
