// Which layer a gesture is about, the lock queries with their messages, and
// the document-to-widget rectangles used to repaint what a hit touches.
// Reads the bound document only. GUI thread only.

#include <QRectF>

#include <cmath>
#include <functional>

#include "core/model/document.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

namespace {

// A non-group layer passes `hit` at its index in `siblings`, with the lock
// bits it and its groups hold.
using LayerHit = std::function<bool(const Layer& layer, const std::vector<Layer>& siblings, std::size_t index,
                                    unsigned locks)>;

// The walk goes from the last sibling to the first and enters a group where it stands in the list,
// so the first layer accepted is the topmost one. Groups are never passed to `hit`; only their
// lock bits travel down.
const Layer* topmost_layer(const std::vector<Layer>& layers, unsigned inherited_locks, const LayerHit& hit) {
    // The index is compared before it is decremented, so the body sees size - 1 down to 0 and an
    // empty list is never entered, although the type is unsigned.
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        if (!layer.visible() || layer.opacity() <= 0.0f) {
            continue;  // a skipped group hides its subtree
        }
        // The three low lock bits of each enclosing group are joined to the layer's own, so a
        // layer with no flags set still counts as locked inside a locked group.
        const unsigned locks = inherited_locks | (layer.lock_flags() & 7u);
        if (layer.kind() == LayerKind::group) {
            if (const Layer* found = topmost_layer(layer.children(), locks, hit)) {
                return found;
            }
            continue;
        }
        if (hit(layer, layers, i, locks)) {
            return &layer;
        }
    }
    return nullptr;
}

// The move search of one pass: a layer hits by `contains` where its clipping
// base covers the point (`deep` picks the pixel or rectangle coverage).
const Layer* topmost_move_layer(const std::vector<Layer>& layers, unsigned inherited_locks, QPoint point, bool deep,
                                bool skip_position_locked,
                                bool (*contains)(const Layer&, QPoint)) {
    // Coverage is built from this sibling list, and the index given to layer_shows below must
    // refer to the same list. Each group entered by the recursion builds its own.
    MoveClipRunCoverage coverage(layers, point, deep);
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        if (!layer.visible() || layer.opacity() <= 0.0f) {
            continue;
        }
        const unsigned locks = inherited_locks | (layer.lock_flags() & 7u);
        if (layer.kind() == LayerKind::group) {
            if (const Layer* found =
                    topmost_move_layer(layer.children(), locks, point, deep, skip_position_locked, contains)) {
                return found;
            }
            continue;
        }
        // A locked layer is passed over and does not block the search, so the point can reach a
        // layer beneath it.
        if (skip_position_locked && (locks & kLayerLockPosition) != 0) {
            continue;
        }
        // The layer's own test runs first, so clipping coverage is asked only for layers the point
        // already hits.
        if (contains(layer, point) && coverage.layer_shows(i)) {
            return &layer;
        }
    }
    return nullptr;
}

}  // namespace

// The right and bottom edges are outside: in a document 100 wide, x runs from 0 to 99. Without a
// document no point is contained.
bool CanvasWidget::document_contains(QPoint point) const noexcept {
    return document_ != nullptr && point.x() >= 0 && point.y() >= 0 && point.x() < document_->width() &&
           point.y() < document_->height();
}

const Layer* CanvasWidget::topmost_pixel_layer_at(QPoint point, bool test_alpha, bool skip_pixel_locked) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    return topmost_layer(document_->layers(), 0,
                         [&](const Layer& layer, const std::vector<Layer>&, std::size_t, unsigned locks) {
                             // The bits include those of the enclosing groups, so a layer in a
                             // pixel-locked group also lets the point through to the layers below.
                             if (skip_pixel_locked && (locks & kLayerLockImagePixels) != 0) {
                                 return false;
                             }
                             return pixel_layer_contains_document_point(layer, point, test_alpha);
                         });
}

const Layer* CanvasWidget::topmost_text_layer_at(QPoint point) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    return topmost_layer(document_->layers(), 0,
                         [&](const Layer& layer, const std::vector<Layer>&, std::size_t, unsigned) {
                             return type_tool_hits_text_layer(layer, point);
                         });
}

// Three searches run in order of strictness: visible content under the point, then the rectangles
// of the layers from movable_layer_ids, then any layer's rectangle. A point on an empty area
// therefore prefers a layer that would already move over a higher one.
const Layer* CanvasWidget::topmost_move_layer_at(QPoint point, bool skip_position_locked) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    if (const Layer* layer = topmost_move_layer(document_->layers(), 0, point, true, skip_position_locked,
                                                move_layer_contains_document_point)) {
        return layer;
    }
    // This step tests the rectangle alone; it applies neither clipping coverage nor
    // `skip_position_locked`.
    for (const std::uint64_t id : movable_layer_ids()) {
        const Layer* layer = document_->find_layer(id);
        if (layer != nullptr && move_layer_rect_contains_document_point(*layer, point)) {
            return layer;
        }
    }
    return topmost_move_layer(document_->layers(), 0, point, false, skip_position_locked,
                              move_layer_rect_contains_document_point);
}

// Only the strict search runs here, with position-locked layers included, so a point that hits no
// content gives null and never falls back to a rectangle.
const Layer* CanvasWidget::topmost_visible_move_layer_at(QPoint point) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    return topmost_move_layer(document_->layers(), 0, point, true, false, move_layer_contains_document_point);
}

// Having no active pixel layer counts as unlocked.
bool CanvasWidget::active_layer_locks_transparent_pixels() const {
    const Layer* layer = active_pixel_layer();
    return layer != nullptr && (layer->lock_flags() & kLayerLockTransparentPixels) != 0;
}

// The optional id is tested before it is read, and a missing document or active layer counts as
// unlocked.
bool CanvasWidget::active_layer_locks_image_pixels() const {
    return document_ != nullptr && document_->active_layer_id() &&
           velmor::layer_effectively_locks_image_pixels(document_->layers(), *document_->active_layer_id());
}

bool CanvasWidget::active_layer_locks_position() const {
    return document_ != nullptr && document_->active_layer_id() &&
           velmor::layer_effectively_locks_position(document_->layers(), *document_->active_layer_id());
}

// The velmor:: qualifier is needed here and in the other lock queries: inside the class, the plain
// name finds the member, which hides the free function that takes the layer tree.
bool CanvasWidget::layer_effectively_locks_image_pixels(const Layer& layer) const {
    return document_ != nullptr && velmor::layer_effectively_locks_image_pixels(document_->layers(), layer.id());
}

bool CanvasWidget::layer_effectively_locks_position(const Layer& layer) const {
    return document_ != nullptr && velmor::layer_effectively_locks_position(document_->layers(), layer.id());
}

void CanvasWidget::show_layer_pixels_locked_message() const { report_status_error(tr("Layer pixels are locked.")); }

void CanvasWidget::show_layer_position_locked_message() const {
    report_status_error(tr("Layer position is locked."));
}

void CanvasWidget::show_edit_locked_message() const {
    report_status_error(tr("Finish the open dialog before editing the document"));
}

// With bounds starting at (30, 40), document point (35, 42) becomes (5, 2). A point left of or
// above the layer gives negative coordinates, so callers must check the range before using them as
// indexes.
QPoint CanvasWidget::layer_position(const Layer& layer, QPoint point) noexcept {
    return point - QPoint(layer.bounds().x, layer.bounds().y);
}

QRect CanvasWidget::widget_rect_for_document_rect(const QRect& rect) const {
    QRect widget;
    if (view_axis_aligned()) {
        // Whole widget positions of the corner and of the corner one past the
        // bottom right, halves away from zero.
        widget = QRect(widget_position(rect.topLeft()), widget_position(rect.bottomRight() + QPoint(1, 1))).normalized();
    } else {
        // QRect::right() is the last column inside, hence the added one: left 10 and width 5 give
        // right 14 and a size of 5 again. The result is then grown to whole widget pixels so that
        // it still holds the turned rectangle.
        widget = widget_rect_for_document_rect(QRectF(rect.x(), rect.y(), rect.right() - rect.x() + 1,
                                                      rect.bottom() - rect.y() + 1))
                     .toAlignedRect();
    }
    // The margin of two widget pixels on each side makes the result 4 wider and taller, and makes
    // even an empty input non-empty.
    return widget.adjusted(-2, -2, 2, 2);
}

QRectF CanvasWidget::widget_rect_for_document_rect(const QRectF& rect) const {
    return view_transform().widget_bounds_of_document_rect(rect);
}

QRect CanvasWidget::widget_repaint_rect_for_document_rect(const QRect& rect) const {
    // Empty input has to stop here, because the margin added by the conversion would turn it into
    // an area to repaint.
    if (rect.isEmpty()) {
        return QRect();
    }
    QRect widget = widget_rect_for_document_rect(rect);
    const double zoom = zoom_ > 0.0 ? zoom_ : 1.0;
    if (uses_smooth_display_scaling(zoom, false)) {
        // Smooth scaling spreads a changed pixel past its own edges. When magnified, the extra
        // margin is half a document pixel rounded up, so zoom 3 adds 2 and zoom 8 adds 4; below 1
        // it is a fixed 2.
        const int grow = zoom < 1.0 ? 2 : static_cast<int>(std::ceil(zoom / 2.0));
        widget.adjust(-grow, -grow, grow, grow);
    }
    return widget;
}

}  // namespace velmor::ui
