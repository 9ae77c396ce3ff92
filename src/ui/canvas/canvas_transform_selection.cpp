// Transform Selection: a Free Transform session that carries no pixels. It
// captures the selection when it begins, the overlay draws the captured
// outline through the session map, and the commit resamples the selection's
// 8-bit coverage through that map, so a feathered edge stays soft. One
// selection history step. GUI thread only.

#include <QCoreApplication>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/transform_resamplers.h"
#include "ui/selection/selection_outline.h"

namespace velmor::ui {

namespace {

// Runs a transform whose subject is the selection itself. begin_transform_selection refuses in
// states it cannot share, then fills the shared free_transform_ session with targets_selection
// set. commit_transform_selection takes coverage and map from that session, clears it, and only
// then installs the resampled selection and records it. A commit without a document, without a
// change, or with a selection that is no longer the captured one ends as a cancel and leaves the
// selection alone.
constexpr const char* kFinishTransformFirst = "Finish the transform first: press Enter to apply it or Esc to cancel it";

}  // namespace

bool CanvasWidget::begin_transform_selection() {
    if (free_transform_.active) {
        if (free_transform_.targets_selection) {
            // Beginning twice keeps the running session and its edits, and still counts as
            // success.
            return true;
        }
        if (document_ != nullptr) {
            report_status_error(tr(kFinishTransformFirst));
        }
        return false;
    }
    if (document_ == nullptr) {
        return false;
    }
    if (warp_.active || path_transform_.active) {
        report_status_error(tr(kFinishTransformFirst));
        return false;
    }
    if (quick_mask_.active) {
        report_status_error(tr("Transform Selection is unavailable in Quick Mask mode"));
        return false;
    }
    // Only the part inside the document sets the box: a selection spanning x from -10 to 20 starts
    // with a box from 0 to 20. One wholly outside leaves bounds empty and is refused below.
    const QRect bounds = selection_region_.boundingRect().intersected(document_rect());
    if (selection_region_.isEmpty() || bounds.isEmpty()) {
        report_status_error(tr("Make a selection to transform"));
        return false;
    }
    reset_free_transform_session_state();
    FreeTransformSession& s = free_transform_;
    s.active = true;
    s.targets_selection = true;
    s.selection_region = selection_region_;
    s.selection_mask_key = selection_mask_.cacheKey();
    // The part selected at least half is what the marching ants show.
    const QRegion& outline = selection_outline_region();
    s.selection_outlines = trace_selection_outlines(outline.isEmpty() ? selection_region_ : outline);
    set_move_transform_controls_layer(std::nullopt);
    s.source_rect = QRectF(bounds);
    s.rect = s.source_rect;
    s.drag_start_rect = s.source_rect;
    s.drag_start_point = QPointF();
    s.angle = 0.0;
    s.drag_start_angle = 0.0;
    apply_arrow_cursor();
    update();
    notify_transform_controls_changed();
    if (status_callback_) {
        status_callback_(tr("Drag handles to transform the selection. Enter applies, Esc cancels."));
    }
    return true;
}

void CanvasWidget::commit_transform_selection() {
    if (!free_transform_.active || !free_transform_.targets_selection) {
        return;
    }
    const bool changed = transform_session_has_changes();
    // Asked while the session still exists; the answer also picks the status text after the reset
    // at the end.
    const bool current = transform_selection_source_is_current();
    if (document_ != nullptr && changed && current) {
        const QRect bounds = free_transform_.source_rect.toAlignedRect();
        const PixelBuffer coverage = selection_coverage_buffer(bounds);
        // Qt applies the left factor first: buffer pixel (0, 0) of a box at (40, 30) goes to
        // document point (40, 30) and then through the session's map.
        const QTransform map = QTransform::fromTranslate(bounds.x(), bounds.y()) * transform_session_delta();
        const TransformedMask moved = resample_transformed_gray8(coverage, 0, map, transform_interpolation_);
        // Taken before the new selection is installed, because it is the old state that the
        // history step needs. Map and coverage are already locals, so the session can be cleared
        // next.
        const SelectionSnapshot before = capture_selection_snapshot();
        reset_free_transform_session_state();
        // An empty result clears the selection, and that too is recorded as a history step.
        if (moved.pixels.empty() || moved.rect.width < 1 || moved.rect.height < 1) {
            set_selection_from_region(QRegion());
        } else {
            set_selection_from_coverage(QRect(moved.rect.x, moved.rect.y, moved.rect.width, moved.rect.height),
                                        moved.pixels);
        }
        set_selection_edges_visible(true);
        record_selection_history(tr("Transform Selection"), before, false);
        update_tool_cursor();
        update();
        if (status_callback_) {
            status_callback_(tr("Transformed selection"));
        }
        notify_transform_controls_changed();
        return;
    }
    reset_free_transform_session_state();
    update_tool_cursor();
    update();
    if (status_callback_) {
        status_callback_(current ? tr("Transform Selection cancelled")
                                 : tr("The selection changed, so Transform Selection was cancelled"));
    }
    notify_transform_controls_changed();
}

}  // namespace velmor::ui
