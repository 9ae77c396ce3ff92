// What the canvas's gestures act on: the tool, the edit lock, the edit
// target with its channel view, and the Move tool's transform box. The tool
// subsystems' own gestures end through their cancel entries. GUI thread only.

#include "ui/canvas/canvas_edit_target.h"

#include <memory>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// A model other than 1 is treated as having three components.
[[nodiscard]] constexpr std::uint8_t model_bits(std::uint8_t model) noexcept { return model == 1 ? 0x0F : 0x07; }

}  // namespace

QString move_auto_select_target_token(MoveAutoSelectTarget target) {
    return target == MoveAutoSelectTarget::Group ? QStringLiteral("group") : QStringLiteral("layer");
}

MoveAutoSelectTarget move_auto_select_target_from_token(const QString& token) noexcept {
    return token == QLatin1String("group") ? MoveAutoSelectTarget::Group : MoveAutoSelectTarget::Layer;
}

// Winds up the old tool's gestures while tool_ still names it, then switches and prepares the new
// tool. A gesture added to the canvas needs its ending above the assignment.
void CanvasWidget::set_tool(CanvasTool tool) {
    // Choosing the current tool again refreshes the cursor and leaves a running gesture alone.
    if (tool == tool_) {
        unsetCursor();
        refresh_tool_cursor();
        return;
    }
    end_brush_adjust_drag(true);
    cancel_shape_resize_drag();
    // The pending shape is committed, not cancelled like the drags around it, so changing tools
    // keeps the drawn shape.
    commit_pending_pixel_shape();
    finish_path_gestures_on_tool_change(tool_, tool);
    paint_layer_pick_pending_ = false;
    close_canvas_context_menu();
    cancel_selection_brush_stroke();
    selection_brush_.tiles.clear();
    cancel_spot_heal_stroke();
    cancel_red_eye_gesture();
    cancel_patch_tool_drag();
    cancel_polygon_lasso();
    cancel_magnetic_lasso();
    // clear_selection_before_edit is called only for a running stroke and only after its cancel;
    // set_edit_locked keeps the same order.
    if (quick_select_.active) {
        cancel_quick_select_stroke();
        clear_selection_before_edit();
    }
    cancel_shape_drag();
    cancel_move_layer_selection();
    clear_retained_move_caches();
    cancel_gradient_fill_handle_drag();
    finish_gradient_opacity_popup(true);
    clear_gradient_fill_drag_hold();
    cancel_crop_session();
    cancel_perspective_crop_session();
    cancel_artboard_drag();
    cancel_ruler_drag();
    end_color_pick();
    hide_eyedropper_sample_outline();
    // Hover and pick state is reset too, so that nothing the old tool pointed at carries over to
    // the new one.
    move_transform_box_awaits_layer_pick_ = false;
    pen_hover_index_ = -1;
    last_path_hover_hint_ = PenHoverAction::none;
    move_transform_controls_layer_.reset();
    clear_brush_stroke_tracking();
    // Calls above this line see the old tool in tool_, and calls below it see the new one, which
    // the selection mode, cursor and crop session depend on.
    tool_ = tool;
    load_selection_mode_for_tool();
    unsetCursor();
    refresh_tool_cursor();
    update();
    notify_transform_controls_changed();
    begin_default_crop_session();
}

// Cancels gestures in both directions and keeps a copy of the document while locked, if the
// display is up to date. Unlike set_tool, it stores the new state first, so the cancel calls
// already see it.
void CanvasWidget::set_edit_locked(bool locked) {
    if (locked == edit_locked_) {
        return;
    }
    edit_locked_ = locked;
    cancel_shape_resize_drag();
    paint_layer_pick_pending_ = false;
    cancel_move_layer_selection();
    clear_retained_move_caches();
    close_canvas_context_menu();
    // Object selection is cancelled whichever way the lock changes: here on unlocking, and in the
    // locked branch further down on locking.
    if (!locked) {
        cancel_object_select();
    }
    // Dropped on both changes, so a snapshot from an earlier lock cannot survive. A key of 0 goes
    // with having no snapshot.
    locked_document_snapshot_.reset();
    locked_document_snapshot_key_ = 0;
    // The copy is paired with the displayed image, so it is taken only when that image is current
    // and matches the document. Otherwise the snapshot stays empty.
    if (locked && document_ != nullptr && !display_image_dirty_ && render_cache_matches_document()) {
        locked_document_snapshot_ = std::make_shared<const Document>(*document_);
        // QImage changes its cache key when its contents are altered, so this key ties the
        // snapshot to the image as it is now.
        locked_document_snapshot_key_ = static_cast<std::uint64_t>(display_image_.cacheKey());
    }
    if (locked) {
        // A running paint stroke goes on to its end.
        guide_drag_ = false;
        cancel_selection_brush_stroke();
        cancel_spot_heal_stroke();
        cancel_red_eye_gesture();
        cancel_patch_tool_drag();
        cancel_object_select();
        if (quick_select_.active) {
            cancel_quick_select_stroke();
            clear_selection_before_edit();
        }
        cancel_shape_drag();
        cancel_gradient_fill_handle_drag();
        clear_gradient_fill_drag_hold();
        cancel_crop_session();
        cancel_perspective_crop_session();
        cancel_artboard_drag();
        cancel_ruler_drag();
    } else {
        // Locking cancelled the crop session, so unlocking offers to begin the default one again.
        begin_default_crop_session();
    }
    update();
}

void CanvasWidget::set_selection_edits_allowed_while_locked(bool allowed) {
    if (allowed == selection_edits_allowed_while_locked_) {
        return;
    }
    selection_edits_allowed_while_locked_ = allowed;
    // A selection brush stroke is cut short only if the lock is on and its exemption has just been
    // withdrawn; without the lock it may go on. Object selection is cancelled on either change.
    if (!allowed && edit_locked_) {
        cancel_selection_brush_stroke();
    }
    cancel_object_select();
    update();
}

// Picks the view that suits a new target while keeping the user's current view where it still
// fits.
ChannelView CanvasWidget::channel_view_for_target(LayerEditTarget target, ChannelView current) noexcept {
    if (target == LayerEditTarget::DocumentChannel) {
        return ChannelView::composite_rgb();
    }
    if (is_component_edit_target(target)) {
        const ChannelViewTarget component = channel_view_target_for(target);
        const auto bit = static_cast<std::uint8_t>(1u << component.index);
        // The current view survives if it already shows the component. Otherwise that component is
        // shown alone: the magenta plate, index 1, chosen from an RGB view gives model 1 with
        // visible 0x02.
        if (current.model == component.model && (current.visible & bit) != 0) {
            return current;
        }
        return ChannelView{component.model, bit, 0};
    }
    // Clearing the lowest set bit leaves something only if two or more bits were set. Red with
    // blue, 0x05, leaves 0x04 and is kept; blue alone, 0x04, leaves 0 and goes back to 0x07, as
    // does a CMYK view.
    const bool several_rgb = current.model == 0 && (current.visible & (current.visible - 1)) != 0;
    return ChannelView{0, several_rgb ? current.visible : std::uint8_t{0x07}, 0};
}

void CanvasWidget::set_layer_edit_target(LayerEditTarget target) {
    if (target == edit_target_) {
        return;
    }
    // Pending work is settled before edit_target_ changes, while it still names the target that
    // work was begun on.
    commit_pending_pixel_shape();
    cancel_path_transform();
    // Leaving a smart filter mask discards its working state and hides the mask. The revision is
    // raised rather than reset, so a remembered number no longer matches.
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        smart_filter_mask_.pixels = PixelBuffer();
        smart_filter_mask_.owner_id = 0;
        smart_filter_mask_.before_edit.reset();
        smart_filter_mask_.pending_label.clear();
        smart_filter_mask_.dirty_region = QRegion();
        ++smart_filter_mask_.revision;
        mask_display_mode_ = MaskDisplayMode::MaskHidden;
        drop_mask_display_image();
    }
    edit_target_ = target;
    channel_view_ = channel_view_for_target(target, channel_view_);
    // An id of 0 means no channel. For a channel target the id is left alone, since
    // set_document_channel_edit_target stores it.
    if (target != LayerEditTarget::DocumentChannel) {
        edited_channel_id_ = 0;
    }
    // A component is shown in gray. Leaving it does not end that display here;
    // set_component_channel_preview does so when it returns to Content.
    if (is_component_edit_target(target)) {
        mask_display_mode_ = MaskDisplayMode::MaskGrayscale;
        drop_mask_display_image();
    }
    clear_brush_stroke_tracking();
    unsetCursor();
    update();
}

void CanvasWidget::set_document_channel_edit_target(std::uint64_t channel_id, MaskDisplayMode mode) {
    // The channel has to exist in the current document; with an unknown id or no document, editing
    // falls back to Content with the mask display hidden.
    if (document_ != nullptr && document_->find_channel(channel_id) != nullptr) {
        // This must run before edit_target_ is overwritten, or the test could no longer tell that
        // a smart filter mask was being edited.
        if (edit_target_ == LayerEditTarget::SmartFilterMask) {
            clear_smart_filter_mask_edit_target();
        }
        edit_target_ = LayerEditTarget::DocumentChannel;
        channel_view_ = ChannelView::composite_rgb();
        edited_channel_id_ = channel_id;
        // A hidden display would leave the channel being edited out of sight, so that mode is
        // replaced with gray.
        mask_display_mode_ = mode == MaskDisplayMode::MaskHidden ? MaskDisplayMode::MaskGrayscale : mode;
        drop_mask_display_image();
        clear_brush_stroke_tracking();
        unsetCursor();
    } else {
        set_layer_edit_target(LayerEditTarget::Content);
        // Checked separately because set_layer_edit_target returns at once when the target is
        // already Content, leaving the mode as it was.
        if (mask_display_mode_ != MaskDisplayMode::MaskHidden) {
            mask_display_mode_ = MaskDisplayMode::MaskHidden;
            drop_mask_display_image();
        }
    }
    update();
}

void CanvasWidget::set_mask_display_mode(MaskDisplayMode mode) {
    if (mode == mask_display_mode_) {
        return;
    }
    mask_display_mode_ = mode;
    drop_mask_display_image();
    update();
}

void CanvasWidget::invalidate_mask_display() {
    // The cached image is dropped even while hidden, so a later display cannot show old contents;
    // repainting is needed only if the mask is visible now.
    drop_mask_display_image();
    if (mask_display_mode_ != MaskDisplayMode::MaskHidden) {
        update();
    }
}

void CanvasWidget::set_component_channel_preview(LayerEditTarget target) {
    if (is_component_edit_target(target)) {
        set_layer_edit_target(target);
        return;
    }
    // Any target that is not a component, such as a layer mask, ends the preview and leads back to
    // Content.
    set_layer_edit_target(LayerEditTarget::Content);
    if (mask_display_mode_ != MaskDisplayMode::MaskHidden) {
        mask_display_mode_ = MaskDisplayMode::MaskHidden;
        drop_mask_display_image();
        update();
    }
}

void CanvasWidget::set_channel_view(ChannelView view) {
    // Rejects a view with no component, one with bits beyond its model, and one that changes
    // nothing. Visible 0x08 is valid for CMYK but is ignored for RGB, whose mask is 0x07.
    if (view.visible == 0 || (view.visible & ~model_bits(view.model)) != 0 || view == channel_view_) {
        return;
    }
    channel_view_ = view;
    if (is_component_edit_target(edit_target_)) {
        drop_mask_display_image();
    }
    update();
}

LayerEditTarget CanvasWidget::layer_edit_target_for(ChannelViewTarget target) noexcept {
    if (target.composite) {
        return LayerEditTarget::Content;
    }
    // Relies on the enumerators of a model being consecutive and in component order: RGB index 2
    // is 3 + 2, BlueComponent, and CMYK index 3 is 8 + 3, BlackPlate. An index out of range gives
    // Content.
    if (target.model == 0 && target.index <= 2) {
        return static_cast<LayerEditTarget>(static_cast<std::int32_t>(LayerEditTarget::RedComponent) +
                                            static_cast<std::int32_t>(target.index));
    }
    if (target.model == 1 && target.index <= 3) {
        return static_cast<LayerEditTarget>(static_cast<std::int32_t>(LayerEditTarget::CyanPlate) +
                                            static_cast<std::int32_t>(target.index));
    }
    return LayerEditTarget::Content;
}

// Inverse of layer_edit_target_for on the component targets: 9 gives model 1, index 1. The
// literals must stay in step with LayerEditTarget and is_component_edit_target. Other targets give
// the composite entry.
ChannelViewTarget CanvasWidget::channel_view_target_for(LayerEditTarget target) noexcept {
    const auto value = static_cast<std::int32_t>(target);
    if (value >= 3 && value <= 5) {
        return ChannelViewTarget{false, 0, static_cast<std::uint32_t>(value - 3)};
    }
    if (value >= 8 && value <= 11) {
        return ChannelViewTarget{false, 1, static_cast<std::uint32_t>(value - 8)};
    }
    return ChannelViewTarget{};
}

std::optional<std::uint64_t> CanvasWidget::active_document_channel_id() const noexcept {
    if (edit_target_ == LayerEditTarget::DocumentChannel && edited_channel_id_ != 0) {
        return edited_channel_id_;
    }
    return std::nullopt;
}

bool CanvasWidget::editing_document_channel() const { return active_document_channel_const() != nullptr; }

// Looks the channel up by id on each call instead of keeping a pointer, so a channel no longer in
// the document reads as null and editing_document_channel turns false.
const DocumentChannel* CanvasWidget::active_document_channel_const() const {
    const std::optional<std::uint64_t> id = active_document_channel_id();
    return id && document_ != nullptr ? document_->find_channel(*id) : nullptr;
}

bool CanvasWidget::document_channel_is_editable() const {
    const DocumentChannel* channel = active_document_channel_const();
    return channel != nullptr && channel->kind() == DocumentChannelKind::alpha;
}

// Returns null without a document, without an active layer, when its id is not found, or when the
// layer is of another kind, so callers must test the result.
const Layer* CanvasWidget::active_pixel_layer() const {
    if (document_ == nullptr || !document_->active_layer_id()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    return layer != nullptr && layer->kind() == LayerKind::pixel ? layer : nullptr;
}

std::optional<QRect> CanvasWidget::active_layer_document_rect() const {
    const Layer* layer = active_pixel_layer();
    if (layer == nullptr) {
        return std::nullopt;
    }
    const Rect bounds = layer->bounds();
    return QRect(bounds.x, bounds.y, bounds.width, bounds.height);
}

void CanvasWidget::set_show_transform_controls(bool on) {
    show_transform_controls_ = on;
    // Switching the controls off also forgets the layer they were attached to, so switching them
    // on again does not bring back an old choice.
    if (!on) {
        move_transform_controls_layer_.reset();
    }
    update();
    notify_transform_controls_changed();
}

void CanvasWidget::hide_move_transform_box_until_layer_pick() {
    // Returning early keeps listeners from being notified when nothing changed.
    // show_move_transform_box_for_layer_pick undoes this state, and so does a change of tool.
    if (move_transform_box_awaits_layer_pick_) {
        return;
    }
    move_transform_box_awaits_layer_pick_ = true;
    notify_transform_controls_changed();
    update();
}

void CanvasWidget::show_move_transform_box_for_layer_pick() {
    if (!move_transform_box_awaits_layer_pick_) {
        return;
    }
    move_transform_box_awaits_layer_pick_ = false;
    notify_transform_controls_changed();
    update();
}

}  // namespace velmor::ui
