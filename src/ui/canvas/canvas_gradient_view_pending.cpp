// When a gradient view preview is shown, refreshed, held and dropped; the
// commit whose render lands later, kept on screen by its preview; and the
// drag line kept on screen until a new gradient fill layer shows.

#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using Kind = CanvasWidget::GradientViewPreviewKind;

// Held until the layer's render settles or the layer changes again.
void hold_at_revisions(CanvasWidget::GradientFillViewPreview& preview, const Layer& layer) {
    // The revisions are those at the time of the call, so it belongs after the change has reached
    // the layer; a later bump makes the next document change drop the preview.
    preview.held = true;
    preview.held_render_revision = layer.render_revision();
    preview.held_content_revision = layer.content_revision();
}

}  // namespace

void CanvasWidget::clear_gradient_fill_view_preview() {
    gradient_view_preview_.reset();
    update();
}

// Tells whether the preview is to be drawn and, on the way, rebuilds or drops it, so the call can
// change state. A preview that is neither held nor waiting for a commit is simply kept.
bool CanvasWidget::gradient_fill_view_preview_drawn() {
    if (!gradient_view_preview_) {
        return false;
    }
    GradientFillViewPreview& preview = *gradient_view_preview_;
    // A preview standing in for a pending commit does not expire when rendering settles, because
    // the layer does not have the gradient yet. It is rebuilt only when the view or the widget
    // size has changed.
    if (preview.for_pending_commit) {
        const QTransform transform = view_transform().to_widget();
        if (preview.view_transform == transform && preview.widget_size == size()) {
            return true;
        }
        // Copied because the rebuild writes the member that preview refers to. The hold flags and
        // revisions are put back from the copy afterwards; if the rebuild fails, the old preview
        // is stamped with the current view and size so that the test above passes next time.
        const GradientFillViewPreview kept = preview;
        if (show_gradient_view_preview(kept.layer_id, kept.gradient, kept.fill_rect, Kind::FillEdit)) {
            gradient_view_preview_->held = true;
            gradient_view_preview_->for_pending_commit = true;
            gradient_view_preview_->held_render_revision = kept.held_render_revision;
            gradient_view_preview_->held_content_revision = kept.held_content_revision;
        } else if (gradient_view_preview_) {
            // Not retried on every paint.
            gradient_view_preview_->view_transform = transform;
            gradient_view_preview_->widget_size = size();
        }
        return gradient_view_preview_.has_value();
    }
    // Once rendering has settled and no operation is running, the layer's own render can take
    // over. Dropping the preview earlier would briefly show the old gradient.
    if (preview.held && render_settled() && !processing_operation_active()) {
        gradient_view_preview_.reset();
        return false;
    }
    return true;
}

void CanvasWidget::note_document_changed_for_gradient_view_preview() {
    // Both are dropped on each document change, ahead of the early returns, even if the preview
    // itself survives.
    gradient_view_source_.reset();
    gradient_view_selection_.clear();
    if (!gradient_view_preview_) {
        return;
    }
    const GradientFillViewPreview& preview = *gradient_view_preview_;
    // finish_gradient_fill_pending_commit decides what becomes of this preview, so unrelated
    // changes in the meantime must not remove it.
    if (preview.for_pending_commit) {
        return;
    }
    // While a handle is dragged on a layer whose earlier commit is still pending, the change may
    // be that commit arriving. The live drag preview is newer and stays.
    if (gradient_handle_drag_ && gradient_handle_drag_->layer_id == preview.layer_id && gradient_pending_commit_ &&
        !gradient_pending_commit_->new_layer && gradient_pending_commit_->layer_id == preview.layer_id &&
        !preview.held) {
        return;
    }
    // Unchanged revisions mean the change was elsewhere: a preview held at render revision 7
    // survives an edit to another layer and goes once its own layer reports 8.
    if (preview.held && document_ != nullptr) {
        const Layer* layer = document_->find_layer(preview.layer_id);
        if (layer != nullptr && layer->render_revision() == preview.held_render_revision &&
            layer->content_revision() == preview.held_content_revision) {
            return;
        }
    }
    gradient_view_preview_.reset();
    update();
}

// Returns whether a preview was made for the drag. On false the drag fields are not stamped, and
// the caller has to deal with a preview left from an earlier position.
bool CanvasWidget::show_gradient_drag_view_preview(QPoint start, QPoint end) {
    if (document_ == nullptr || !document_->active_layer_id() || start == end) {
        return false;
    }
    const std::uint64_t layer_id = *document_->active_layer_id();
    const Rect whole{0, 0, document_->width(), document_->height()};
    bool shown = false;
    // A drag on a layer mask passes an empty gradient and relies on the kind and the two points
    // instead.
    if (edit_target_ == LayerEditTarget::LayerMask && editing_layer_mask()) {
        shown = show_gradient_view_preview(layer_id, LayerStyleGradient{}, whole, Kind::MaskDrag, start, end);
    } else {
        const LayerStyleGradient gradient = gradient_fill_from_drag(
            resolved_gradient(), gradient_method_, gradient_reverse_, whole, start.x(), start.y(), end.x(), end.y());
        if (!gradient_drag_makes_fill_layer()) {
            shown = show_gradient_view_preview(layer_id, gradient, whole, Kind::PixelDrag, start, end);
        } else {
            // A drag that makes a fill gets a preview only over a vector shape layer whose vector
            // content and pixels are both unlocked; for other layers shown stays false.
            const Layer* layer = document_->find_layer(layer_id);
            if (layer != nullptr && layer->vector_shape() != nullptr && vector_lock_reason(*layer).empty() &&
                !layer_effectively_locks_image_pixels(*layer)) {
                shown = show_gradient_view_preview(layer_id, gradient, whole, Kind::FillDrag, start, end);
            }
        }
    }
    if (shown) {
        // Records the inputs of this preview. refresh_gradient_drag_view_preview compares them to
        // tell whether it is still current, so a new input has to be added in both places.
        GradientFillViewPreview& preview = *gradient_view_preview_;
        preview.from_drag = true;
        preview.drag_start = start;
        preview.drag_end = end;
        preview.edit_target = edit_target_;
        preview.mask_display = mask_display_mode_;
    }
    return shown;
}

// Brings the preview in line with the current drag: builds it, leaves it alone if nothing changed,
// or removes it when the drag is over or back at its start point.
void CanvasWidget::refresh_gradient_drag_view_preview() {
    const bool dragging =
        shape_drag_.active && shape_drag_.tool == CanvasTool::Gradient && shape_drag_.start != shape_drag_.current;
    if (dragging) {
        const QPoint start = shape_drag_.start;
        const QPoint end = shape_drag_.current;
        if (gradient_view_preview_ && gradient_view_preview_->from_drag) {
            const GradientFillViewPreview& shown = *gradient_view_preview_;
            // Skips the work when points, view, size, edit target and mask display are the same.
            // An active quick mask rules out the shortcut, so the preview is then rebuilt on each
            // call.
            if (shown.drag_start == start && shown.drag_end == end &&
                shown.view_transform == view_transform().to_widget() && shown.widget_size == size() &&
                shown.edit_target == edit_target_ && shown.mask_display == mask_display_mode_ && !quick_mask_.active) {
                return;
            }
        }
        // Read before the attempt, which may replace the preview. If the drag had one and can no
        // longer get one, it is removed and the pending commit's preview, which it may have
        // covered, returns; a preview that was not from the drag is left alone.
        const bool had_drag_preview = gradient_drag_view_preview_shown();
        if (!show_gradient_drag_view_preview(start, end) && had_drag_preview) {
            gradient_view_preview_.reset();
            update();
            restore_gradient_fill_pending_preview();
        }
        return;
    }
    // A held preview is spared here because it waits for the render and not for the drag.
    if (gradient_view_preview_ && gradient_view_preview_->from_drag && !gradient_view_preview_->held) {
        gradient_view_preview_.reset();
        update();
        restore_gradient_fill_pending_preview();
    }
}

void CanvasWidget::hold_gradient_drag_view_preview() {
    if (!gradient_drag_view_preview_shown()) {
        return;
    }
    GradientFillViewPreview& preview = *gradient_view_preview_;
    const Layer* layer = document_ != nullptr ? document_->find_layer(preview.layer_id) : nullptr;
    if (layer == nullptr) {
        gradient_view_preview_.reset();
        update();
        return;
    }
    hold_at_revisions(preview, *layer);
    // Cut loose from the drag, or the next refresh without an active drag could treat it as a
    // leftover drag preview.
    preview.from_drag = false;
}

// Keeps the current preview on screen for a gradient that the layer has received. A preview of a
// different layer is cleared instead of being redrawn.
void CanvasWidget::hold_gradient_fill_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                                   Rect fill_rect) {
    if (!gradient_view_preview_) {
        return;
    }
    if (gradient_view_preview_->layer_id != layer_id) {
        clear_gradient_fill_view_preview();
        return;
    }
    // The preview may show a slightly different gradient, such as an earlier drag position, so it
    // is redrawn with the final one before being held. The copy supplies the drag points while the
    // member is replaced.
    if (!(gradient_view_preview_->gradient == gradient)) {
        const GradientFillViewPreview shown = *gradient_view_preview_;
        const Kind kind = shown.from_drag ? Kind::FillDrag : Kind::FillEdit;
        if (!show_gradient_view_preview(layer_id, gradient, fill_rect, kind, shown.drag_start, shown.drag_end)) {
            clear_gradient_fill_view_preview();
            return;
        }
    }
    const Layer* layer = document_ != nullptr ? document_->find_layer(layer_id) : nullptr;
    if (layer == nullptr) {
        clear_gradient_fill_view_preview();
        return;
    }
    hold_at_revisions(*gradient_view_preview_, *layer);
    gradient_view_preview_->from_drag = false;
    // The held preview now covers the wait, so the separately kept drag line is no longer needed.
    clear_gradient_fill_drag_hold();
}

// ---- Pending commits.

bool CanvasWidget::begin_gradient_fill_pending_commit(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                                      Rect fill_rect) {
    // A preview already showing this gradient on this layer is reused without rendering. If none
    // can be shown the method returns false and records no pending commit.
    const bool same = gradient_view_preview_ && gradient_view_preview_->layer_id == layer_id &&
                      gradient_view_preview_->gradient == gradient;
    if (!same && !show_gradient_fill_view_preview(layer_id, gradient, fill_rect)) {
        return false;
    }
    GradientFillViewPreview& preview = *gradient_view_preview_;
    // No revisions are noted yet, since the layer has not changed;
    // finish_gradient_fill_pending_commit takes them once it has.
    preview.held = true;
    preview.for_pending_commit = true;
    preview.from_drag = false;
    gradient_pending_commit_ = GradientFillPendingCommit{layer_id, gradient, fill_rect, false};
    clear_gradient_fill_drag_hold();
    update();
    return true;
}

void CanvasWidget::begin_gradient_fill_pending_new_layer() {
    // The new layer has no id yet, so the entry carries 0 and only its last flag matters. The kept
    // drag line bridges the wait here, not a preview.
    gradient_pending_commit_ = GradientFillPendingCommit{0, LayerStyleGradient{}, Rect{}, true};
}

void CanvasWidget::finish_gradient_fill_pending_commit(bool committed) {
    if (!gradient_pending_commit_) {
        return;
    }
    // Taken out and reset first: settle_gradient_fill_drag_hold keeps waiting as long as a
    // new-layer commit is pending, so with the entry still in place an unneeded drag line would
    // stay.
    const GradientFillPendingCommit pending = std::move(*gradient_pending_commit_);
    gradient_pending_commit_.reset();
    if (pending.new_layer) {
        if (committed) {
            settle_gradient_fill_drag_hold();
        } else {
            clear_gradient_fill_drag_hold();
        }
        return;
    }
    // Another preview, for example from a newer drag, may have taken over meanwhile; it does not
    // belong to this commit and is left alone.
    if (!gradient_view_preview_ || !gradient_view_preview_->for_pending_commit) {
        return;
    }
    const Layer* layer = document_ != nullptr ? document_->find_layer(pending.layer_id) : nullptr;
    // The layer now has the gradient but its render may lag. The preview becomes an ordinary held
    // one, which goes when rendering settles or the layer changes again. A failed commit or a
    // missing layer clears it at once.
    if (committed && layer != nullptr) {
        hold_at_revisions(*gradient_view_preview_, *layer);
        gradient_view_preview_->for_pending_commit = false;
        update();
        return;
    }
    clear_gradient_fill_view_preview();
}

// Brings back the preview of a commit that is still waiting after a drag preview had replaced it.
// Nothing happens for a new-layer commit, or if that preview is already there.
void CanvasWidget::restore_gradient_fill_pending_preview() {
    if (!gradient_pending_commit_ || gradient_pending_commit_->new_layer ||
        (gradient_view_preview_ && gradient_view_preview_->for_pending_commit)) {
        return;
    }
    const GradientFillPendingCommit pending = *gradient_pending_commit_;
    if (show_gradient_fill_view_preview(pending.layer_id, pending.gradient, pending.fill_rect)) {
        gradient_view_preview_->held = true;
        gradient_view_preview_->for_pending_commit = true;
        return;
    }
    // With no preview to stand in for it, the change would be invisible until it lands, so the
    // owner is asked to complete it now.
    flush_gradient_fill_pending_commit();
}

void CanvasWidget::set_gradient_fill_pending_flush_callback(std::function<void()> callback) {
    gradient_pending_flush_callback_ = std::move(callback);
}

// Does not clear the pending entry itself; that happens in finish_gradient_fill_pending_commit.
void CanvasWidget::flush_gradient_fill_pending_commit() {
    if (gradient_pending_commit_ && gradient_pending_flush_callback_) {
        // A copy: the owner may replace the callback while completing.
        const std::function<void()> flush = gradient_pending_flush_callback_;
        flush();
    }
}

// ---- The drag line kept until a new fill layer shows.

void CanvasWidget::begin_gradient_fill_drag_hold(QPoint start, QPoint end) {
    // Starting from a fresh value drops the captured layer and the change flag of an earlier drag.
    gradient_drag_hold_ = GradientDragHold{};
    gradient_drag_hold_.start = start;
    gradient_drag_hold_.end = end;
    gradient_drag_hold_.shown = true;
}

void CanvasWidget::note_document_changed_for_gradient_drag_hold() {
    GradientDragHold& hold = gradient_drag_hold_;
    if (!hold.shown) {
        return;
    }
    // Until a layer is captured there are no revisions to compare, so the change is just
    // remembered for settle_gradient_fill_drag_hold. After the capture, a missing layer or a
    // changed revision ends the hold.
    if (!hold.captured) {
        hold.document_changed = true;
        return;
    }
    const Layer* layer = document_ != nullptr ? document_->find_layer(hold.layer_id) : nullptr;
    if (layer == nullptr || layer->render_revision() != hold.render_revision ||
        layer->content_revision() != hold.content_revision) {
        clear_gradient_fill_drag_hold();
    }
}

void CanvasWidget::settle_gradient_fill_drag_hold() {
    GradientDragHold& hold = gradient_drag_hold_;
    // A document change since the drag is read as the new layer having arrived, and the active
    // layer is captured as that layer. Without a change the line stays only while a new-layer
    // commit is pending; in the remaining cases it is cleared.
    if (hold.shown && hold.document_changed) {
        const Layer* layer = document_ != nullptr && document_->active_layer_id()
                                 ? document_->find_layer(*document_->active_layer_id())
                                 : nullptr;
        if (layer != nullptr && gradient_drag_makes_fill_layer()) {
            hold.captured = true;
            hold.layer_id = layer->id();
            hold.render_revision = layer->render_revision();
            hold.content_revision = layer->content_revision();
            return;
        }
    } else if (hold.shown && gradient_pending_commit_ && gradient_pending_commit_->new_layer) {
        return;
    }
    clear_gradient_fill_drag_hold();
}

void CanvasWidget::clear_gradient_fill_drag_hold() {
    // Read before the reset, so that a repaint is requested only if a line was visible.
    const bool was_shown = gradient_drag_hold_.shown;
    gradient_drag_hold_ = GradientDragHold{};
    if (was_shown) {
        update();
    }
}

bool CanvasWidget::gradient_fill_drag_hold_drawn() {
    const GradientDragHold& hold = gradient_drag_hold_;
    if (!hold.shown) {
        return false;
    }
    // Stays until the new layer is known, rendering has settled and no operation is running, so
    // there is no gap between the drag line and the rendered fill.
    if (!hold.captured || !render_settled() || processing_operation_active()) {
        return true;
    }
    clear_gradient_fill_drag_hold();
    return false;
}

}  // namespace velmor::ui
