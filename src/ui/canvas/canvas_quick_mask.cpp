// The quick mask: the selection as an editable gray image tinted over the
// document. Turning it on copies the selection's coverage into the image
// (inverted for the selected-areas polarity), turning it off makes the image
// the selection; edits on it are selection-history steps.

#include <algorithm>
#include <cstdint>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/quick_mask_trace.h"

namespace velmor::ui {

namespace {

// Replaces each byte v by 255 - v in place, so 0 becomes 255 and 200 becomes 55. Running it twice
// gives the old bytes back, so switching the polarity there and back loses nothing.
void invert_gray(PixelBuffer& pixels) {
    for (std::uint8_t& value : pixels.mutable_bytes()) {
        value = static_cast<std::uint8_t>(255 - value);
    }
}

}  // namespace

void CanvasWidget::set_quick_mask_active(bool active) {
    if (document_ == nullptr || active == quick_mask_.active) {
        return;
    }
    if (active) {
        // Done before the selection is read and before the active flag changes, so a pending shape
        // is settled while the mode is still off.
        commit_pending_pixel_shape();
        if (edit_target_ == LayerEditTarget::SmartFilterMask) {
            clear_smart_filter_mask_edit_target();
        }
        quick_mask_.pixels = selection_as_grayscale();
        // With this polarity a fully selected pixel, coverage 255, is stored as 0; otherwise the
        // coverage is stored as it is.
        if (quick_mask_.selected_areas) {
            invert_gray(quick_mask_.pixels);
        }
        // Saved before black and white replace them. Turning the mode off writes these two values
        // back over whatever the colours are by then.
        quick_mask_.saved_primary = primary_color_;
        quick_mask_.saved_secondary = secondary_color_;
        primary_color_ = QColor(Qt::black);
        secondary_color_ = QColor(Qt::white);
        quick_mask_.active = true;
        ++quick_mask_.revision;
        // With nothing pending and an empty snapshot, finish_quick_mask_edit returns at once until
        // an edit on this mask sets the flag again.
        quick_mask_.edit_pending = false;
        quick_mask_.edit_snapshot = SelectionSnapshot();
        quick_mask_.pending_label.clear();
        quick_mask_.dirty_region = QRegion();
        set_layer_edit_target(LayerEditTarget::Content);
        quick_mask_trace(QStringLiteral("Quick Mask on"));
    } else {
        // A pending edit becomes its history step while the mask is still on. In that case the
        // changed callback runs twice: once from here with the mode still active, and once at the
        // end.
        finish_quick_mask_edit();
        // Read as coverage whatever its polarity.
        const PixelBuffer coverage = selection_as_grayscale();
        // The coverage is already held in a local, so the flag can be cleared here and the mask's
        // pixels dropped below without losing it.
        quick_mask_.active = false;
        apply_grayscale_to_selection(coverage);
        quick_mask_.pixels = PixelBuffer();
        primary_color_ = quick_mask_.saved_primary;
        secondary_color_ = quick_mask_.saved_secondary;
        quick_mask_.edit_pending = false;
        quick_mask_.edit_snapshot = SelectionSnapshot();
        quick_mask_.pending_label.clear();
        quick_mask_.dirty_region = QRegion();
        quick_mask_trace(QStringLiteral("Quick Mask off"));
    }
    drop_mask_display_image();
    invalidate_selection_outline();
    refresh_info_display();
    update_tool_cursor();
    update();
    if (quick_mask_changed_callback_) {
        quick_mask_changed_callback_();
    }
}

void CanvasWidget::set_quick_mask_selected_areas(bool selected_areas) {
    if (selected_areas == quick_mask_.selected_areas) {
        return;
    }
    // While the mode is off only the flag is stored; set_quick_mask_active reads it when it next
    // fills the mask.
    if (!quick_mask_.active) {
        quick_mask_.selected_areas = selected_areas;
        return;
    }
    commit_pending_pixel_shape();
    // Must come before the inversion, so the pending edit's step is closed with the pixels in the
    // polarity they were painted in.
    finish_quick_mask_edit();
    invert_gray(quick_mask_.pixels);
    ++quick_mask_.revision;
    drop_mask_display_image();
    quick_mask_.selected_areas = selected_areas;
    update();
    if (quick_mask_changed_callback_) {
        quick_mask_changed_callback_();
    }
}

// An invalid colour keeps the present tint. Alpha is forced to 255 because the strength is kept
// apart as a percentage, clamped so that 140 becomes 100. The comparison comes after this, so a
// request that ends in the same values repaints nothing.
void CanvasWidget::set_quick_mask_overlay(const QColor& color, int opacity) {
    QColor tint = color.isValid() ? color : quick_mask_.overlay_color;
    tint.setAlpha(255);
    opacity = std::clamp(opacity, 0, 100);
    if (tint == quick_mask_.overlay_color && opacity == quick_mask_.overlay_opacity) {
        return;
    }
    quick_mask_.overlay_color = tint;
    quick_mask_.overlay_opacity = opacity;
    if (quick_mask_.active) {
        drop_mask_display_image();
        update();
    }
}

void CanvasWidget::finish_quick_mask_edit() {
    if (!quick_mask_.edit_pending) {
        return;
    }
    // The snapshot and label are taken out and the pending state reset before anything is called,
    // so a nested call finds nothing pending and cannot record the same edit twice.
    const SelectionSnapshot before = quick_mask_.edit_snapshot;
    const QString label = quick_mask_.pending_label;
    quick_mask_.edit_pending = false;
    quick_mask_.edit_snapshot = SelectionSnapshot();
    quick_mask_.pending_label.clear();
    quick_mask_.dirty_region = QRegion();
    record_selection_history(label, before, false);
    if (quick_mask_changed_callback_) {
        quick_mask_changed_callback_();
    }
}

// Returns the document rectangle, or a null one when nothing was filled. The edit is begun as the
// last of the three conditions, so a call refused for want of a document or an active mask opens
// none.
QRect CanvasWidget::fill_quick_mask(const QColor& color, const QString& label) {
    if (document_ == nullptr || !quick_mask_.active || !begin_edit(label)) {
        return QRect();
    }
    // The selection does not limit a fill of the quick mask.
    const int value = std::clamp((30 * color.red() + 59 * color.green() + 11 * color.blue()) / 100, 0, 255);
    // The weights add up to 100, so white gives 255 and black 0; pure red gives 30 * 255 / 100 =
    // 76 after integer division.
    quick_mask_.pixels.clear(static_cast<std::uint8_t>(value));
    const QRect changed = document_rect();
    active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::Edit);
    return changed;
}

}  // namespace velmor::ui
