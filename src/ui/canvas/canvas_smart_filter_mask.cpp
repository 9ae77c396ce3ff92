// The smart filter mask edit target: a canvas-size gray copy of a smart
// object's shared filter mask, painted like any mask, with each finished edit
// offered to the committed hook.

#include <utility>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// The size is compared with the document as it is now, so a bound mask stops being valid as soon
// as the canvas has other dimensions, even though nobody unbound it.
bool CanvasWidget::smart_filter_mask_pixels_are_valid(const PixelBuffer& pixels) const {
    return document_ != nullptr && pixels.format() == PixelFormat::gray8() && pixels.width() == document_->width() &&
           pixels.height() == document_->height() && !pixels.empty();
}

// Worked out afresh on each call, because the edit target alone proves little: the owner layer may
// have been deleted or the canvas resized since the mask was bound.
bool CanvasWidget::editing_smart_filter_mask() const {
    return document_ != nullptr && edit_target_ == LayerEditTarget::SmartFilterMask &&
           smart_filter_mask_.owner_id != 0 && smart_filter_mask_pixels_are_valid(smart_filter_mask_.pixels) &&
           document_->find_layer(smart_filter_mask_.owner_id) != nullptr;
}

std::optional<std::uint64_t> CanvasWidget::smart_filter_mask_owner_id() const {
    return editing_smart_filter_mask() ? std::optional(smart_filter_mask_.owner_id) : std::nullopt;
}

// Every check runs before any state is touched, so a false return leaves the previous binding, its
// pixels and an open edit as they were.
bool CanvasWidget::set_smart_filter_mask_edit_target(std::uint64_t owner_id, PixelBuffer pixels, MaskDisplayMode mode) {
    if (document_ == nullptr || owner_id == 0 || quick_mask_.active || document_->find_layer(owner_id) == nullptr ||
        !smart_filter_mask_pixels_are_valid(pixels)) {
        return false;
    }
    // Must come before the new pixels are stored: cancelling moves the old snapshot back into the
    // pixel buffer and would otherwise overwrite the mask just bound.
    cancel_smart_filter_mask_edit();
    smart_filter_mask_.owner_id = owner_id;
    smart_filter_mask_.pixels = std::move(pixels);
    // Moves on even when the same owner is bound again, since the pixels may differ.
    ++smart_filter_mask_.revision;
    smart_filter_mask_.before_edit.reset();
    smart_filter_mask_.pending_label.clear();
    smart_filter_mask_.dirty_region = QRegion();
    edit_target_ = LayerEditTarget::SmartFilterMask;
    edited_channel_id_ = 0;
    mask_display_mode_ = mode;
    drop_mask_display_image();
    clear_brush_stroke_tracking();
    update_tool_cursor();
    update();
    return true;
}

// Keeps the display mode in use if a smart filter mask is already the target, and starts with the
// overlay otherwise. An open edit is rolled back as in any rebind.
bool CanvasWidget::resync_smart_filter_mask_edit_target(std::uint64_t owner_id, PixelBuffer pixels) {
    const MaskDisplayMode mode =
        edit_target_ == LayerEditTarget::SmartFilterMask ? mask_display_mode_ : MaskDisplayMode::MaskOverlay;
    return set_smart_filter_mask_edit_target(owner_id, std::move(pixels), mode);
}

void CanvasWidget::clear_smart_filter_mask_edit_target() {
    // Leftover pixels or an owner id still need clearing after the edit target has moved
    // elsewhere, so all three must be absent to return early.
    if (edit_target_ != LayerEditTarget::SmartFilterMask && smart_filter_mask_.owner_id == 0 &&
        smart_filter_mask_.pixels.empty()) {
        return;
    }
    cancel_smart_filter_mask_edit();
    clear_brush_stroke_tracking();
    // Resetting the struct also resets the counter, so the next value is carried across to keep
    // revisions from repeating. With an edit open at revision 7, the cancel makes it 8 and 9
    // survives the reset.
    const std::uint64_t revision = smart_filter_mask_.revision + 1;
    smart_filter_mask_ = SmartFilterMaskState{};
    smart_filter_mask_.revision = revision;
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        edit_target_ = LayerEditTarget::Content;
    }
    mask_display_mode_ = MaskDisplayMode::MaskHidden;
    drop_mask_display_image();
    update_tool_cursor();
    update();
}

// The snapshot doubles as the sign that an edit is open. Cancelling puts it back and never calls
// the committed hook.
void CanvasWidget::cancel_smart_filter_mask_edit() {
    if (!smart_filter_mask_.before_edit) {
        return;
    }
    smart_filter_mask_.pixels = std::move(*smart_filter_mask_.before_edit);
    smart_filter_mask_.before_edit.reset();
    smart_filter_mask_.pending_label.clear();
    smart_filter_mask_.dirty_region = QRegion();
    ++smart_filter_mask_.revision;
    drop_mask_display_image();
    update();
}

void CanvasWidget::finish_smart_filter_mask_edit() {
    if (!smart_filter_mask_.before_edit) {
        return;
    }
    // Out of the edit before the hook runs: the hook may rebind the target.
    PixelBuffer before = std::move(*smart_filter_mask_.before_edit);
    // Remembered so that the check after the hook can tell whether the same owner is still bound.
    const std::uint64_t owner = smart_filter_mask_.owner_id;
    const QString label = std::exchange(smart_filter_mask_.pending_label, QString());
    // A copy, so the hook's pixels stay intact if it rebinds the target and replaces the live
    // buffer while running.
    const PixelBuffer after = smart_filter_mask_.pixels;
    const QRegion dirty = std::exchange(smart_filter_mask_.dirty_region, QRegion());
    smart_filter_mask_.before_edit.reset();
    // An edit that touched nothing counts as accepted: the hook is not called and no rollback
    // follows.
    bool accepted = dirty.isEmpty();
    // If the document, the owner layer or the hook is absent, accepted stays false and the edit is
    // rolled back below.
    if (!accepted && document_ != nullptr && document_->find_layer(owner) != nullptr &&
        smart_filter_mask_committed_hook_) {
        accepted = smart_filter_mask_committed_hook_(owner, label, after, dirty);
    }
    // Restores only while the same owner is bound; after a rebind to another owner, the old
    // snapshot would overwrite that owner's mask.
    if (!accepted && edit_target_ == LayerEditTarget::SmartFilterMask && smart_filter_mask_.owner_id == owner) {
        smart_filter_mask_.pixels = std::move(before);
        ++smart_filter_mask_.revision;
        drop_mask_display_image();
        update();
    }
}

QRect CanvasWidget::fill_smart_filter_mask(const QColor& color, const QString& label) {
    if (!editing_smart_filter_mask() || !begin_edit(label)) {
        return QRect();
    }
    const QRect changed = fill_active_layer_mask(color);
    active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::Edit);
    return changed;
}

QRect CanvasWidget::invert_smart_filter_mask(const QString& label) {
    if (!editing_smart_filter_mask() || !begin_edit(label)) {
        return QRect();
    }
    // The edit is opened before the first byte changes. A value of 200 becomes 55, and inverting
    // twice gives back the original.
    for (std::uint8_t& value : smart_filter_mask_.pixels.mutable_bytes()) {
        value = static_cast<std::uint8_t>(255 - value);
    }
    // No byte equals its own inverse, because 255 is odd, so the whole canvas really is the
    // changed area.
    const QRect changed = document_rect();
    active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::Edit);
    return changed;
}

}  // namespace velmor::ui
