// The mouse press: each stage, in a fixed order, either takes the press and
// ends the handler or passes it on; a tool sees only what view gestures,
// menus, handles and the refusals before it left over.

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/temporary_move_keys_p.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Routes a mouse press through view gestures, running sessions, handles and refusals to the tool
// that should act on it. The small helpers sort tools into groups that mousePressEvent consults;
// what passes goes to press_tool_action, which switches on the effective tool. Paint cases share
// an order there: refuse, open the edit, arm the history, begin the stroke, place the first dab,
// report the changed area. The Move tool has its own chain of choices in press_move_tool. Fill,
// Magic Eraser and Magic Wand run inside a processing operation and check afterwards that document
// and active layer are still the same.
[[nodiscard]] bool among(CanvasTool tool, std::initializer_list<CanvasTool> tools) noexcept {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

// Halves round away from zero, so (2.5, -2.5) becomes (3, -3). A bare cast would cut towards zero
// and shift negative positions differently from positive ones.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

// The tools that quick mask and a smart-filter mask target refuse.
[[nodiscard]] bool refused_on_mask_targets(CanvasTool tool) noexcept {
    // Brush, Eraser, Fill, Gradient and the shape tools are not listed, so they still work on
    // these targets.
    return among(tool, {Move,
                        Marquee,
                        EllipticalMarquee,
                        Lasso,
                        MagneticLasso,
                        MagicWand,
                        QuickSelect,
                        Clone,
                        Smudge,
                        Type,
                        HealingBrush,
                        Dodge,
                        Burn,
                        Sponge,
                        Blur,
                        Sharpen,
                        PatternStamp,
                        MixerBrush,
                        Pen,
                        PathSelect,
                        DirectSelect,
                        SpotHealing,
                        Patch,
                        Crop,
                        AddAnchor,
                        DeleteAnchor,
                        ConvertPoint,
                        ObjectSelection,
                        PolygonalLasso,
                        PerspectiveCrop,
                        RedEye,
                        ContentAwareMove,
                        TypeMask,
                        ColorReplacement,
                        BackgroundEraser,
                        MagicEraser,
                        SelectionBrush});
}

// The tools that refuse while a document channel is viewed.
[[nodiscard]] bool refused_on_document_channels(CanvasTool tool) noexcept {
    // Shorter than the mask list: marquee, lasso and pen tools are absent, so their presses still
    // go through while a channel is viewed.
    return among(tool, {Move,
                        Clone,
                        Smudge,
                        Type,
                        HealingBrush,
                        Dodge,
                        Burn,
                        Sponge,
                        Blur,
                        Sharpen,
                        PatternStamp,
                        MixerBrush,
                        SpotHealing,
                        Patch,
                        Crop,
                        PerspectiveCrop,
                        RedEye,
                        ContentAwareMove,
                        TypeMask,
                        ColorReplacement,
                        BackgroundEraser,
                        MagicEraser});
}

// Tools whose press works outside the document, for any button.
[[nodiscard]] bool works_outside_document(CanvasTool tool) noexcept {
    // Move and Gradient are left out because mousePressEvent lets them through outside the
    // document for the left button alone.
    return among(tool, {Marquee,
                        EllipticalMarquee,
                        Lasso,
                        MagneticLasso,
                        QuickSelect,
                        Line,
                        Rect,
                        Ellipse,
                        Type,
                        Zoom,
                        Polygon,
                        CustomShape,
                        Patch,
                        Crop,
                        ObjectSelection,
                        PolygonalLasso,
                        ContentAwareMove,
                        TypeMask,
                        SelectionBrush,
                        PerspectiveCrop,
                        Artboard,
                        Ruler});
}

// Painting tools whose left press works outside the document: a stroke may start beyond the edge.
[[nodiscard]] bool paints_from_outside_document(CanvasTool tool) noexcept {
    return among(tool, {Brush, Clone, Smudge, Eraser, HealingBrush, Dodge, Burn, Sponge, Blur, Sharpen, PatternStamp,
                        MixerBrush, SpotHealing, ColorReplacement, BackgroundEraser});
}

// Component targets count as document channels here, so both kinds meet the same refusals.
[[nodiscard]] bool viewing_document_channel(LayerEditTarget target) noexcept {
    return target == LayerEditTarget::DocumentChannel || is_component_edit_target(target);
}

// Twenty timer ticks a second for a Brush stroke with build-up on.
constexpr int kAirbrushIntervalMs = 50;

// Free functions and lambdas share this fixed context, so their messages are looked up under the
// widget's class name.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

}  // namespace

// Either key turns a hand click into a zoom. The press handler then reads Alt for the direction,
// so with both held the view zooms out.
bool CanvasWidget::hand_click_zooms(Qt::KeyboardModifiers modifiers) noexcept {
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier);
}

// Keeps the press position together with the pan at that moment, so the drag has a fixed origin to
// measure from.
void CanvasWidget::begin_pan(QPointF widget_position) {
    pan_drag_ = PanDrag{true, widget_position, pan_};
    setCursor(Qt::ClosedHandCursor);
}

// Settles work left over from before, reads the event into locals, then tries the stages from top
// to bottom. Moving a stage changes who wins a press: the edit lock stands ahead of the warp,
// transform and guide handles, and colour picking ahead of the channel refusal, so colours can
// still be sampled from a viewed channel.
void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    // A processing operation lets queued events run, so a press can arrive in the middle of one.
    // It is accepted and dropped, so no second edit starts inside the first.
    if (processing_wait_) {
        event->accept();
        return;
    }
    // A move still waiting belongs to the time before this press, so it is applied before any
    // state changes.
    flush_pending_drag_move();
    // A background gradient commit completes before anything else reads the document.
    if (gradient_pending_commit_ && (gradient_pending_commit_->new_layer || event->button() != Qt::LeftButton)) {
        flush_gradient_fill_pending_commit();
    }
    // A left press leaves a pending commit that adds no new layer as it was; the other
    // combinations were flushed just above.
    clear_gradient_fill_drag_hold();
    finish_zoom_animation();
    // A press from a real mouse drops the last pen sample, so the values of an earlier pen stroke
    // don't carry over into it.
    if (!tablet_synthesised_) {
        pen_sample_.reset();
    }
    if (press_preview_point_handle(*event)) {
        event->accept();
        return;
    }
    const QPointF position = event->position();
    const QPoint point = rounded(position);
    // Mapped after the zoom animation has been finished, so the document point fits the view that
    // the rest of the handler works with.
    const QPoint document_point = document_position(point);
    const Qt::MouseButton button = event->button();
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool left = button == Qt::LeftButton;
    event->accept();

    pressed_since_scroll_began_ = true;
    // Taking focus commits an open text editor; the Type tools then start nothing.
    text_editor_open_at_press_ =
        findChild<QWidget*>(QStringLiteral("inlineTextEditor"), Qt::FindDirectChildrenOnly) != nullptr;
    // Has to follow the search for the editor: once focus has moved, the editor may be gone and
    // the flag would read false.
    setFocus(Qt::MouseFocusReason);
    last_widget_position_ = point;
    emit_info_for_widget_position(point);
    // Any new press cancels a context menu that an earlier right press had armed.
    context_menu_pending_ = false;

    // View, menu and pen gestures.
    if (brush_adjust_.active && !buttons.testFlag(Qt::RightButton)) {
        end_brush_adjust_drag(true);
    }
    // buttons() already includes the button just pressed, so equality with RightButton means that
    // no other button is down.
    if (button == Qt::RightButton && modifiers.testFlag(Qt::AltModifier) && !brush_adjust_.active &&
        buttons == Qt::RightButton && document_ != nullptr && !pointer_gesture_active() && !spacebar_panning_ &&
        tool_supports_brush_adjust_drag(tool_)) {
        begin_brush_adjust_drag(point, false);
        return;
    }
    // Stands before the general right-button branch, which would otherwise take the press and arm
    // the canvas context menu over the ruler.
    if (button == Qt::RightButton && widget_position_in_ruler(point)) {
        show_ruler_unit_menu(rounded(event->globalPosition()));
        return;
    }
    if (button == Qt::RightButton) {
        // A right press never reaches a tool; alone it opens the context menu on release.
        if (buttons == Qt::RightButton && document_ != nullptr && !spacebar_panning_ && !tablet_synthesised_ &&
            !pointer_gesture_active() && !modifiers.testFlag(Qt::AltModifier)) {
            context_menu_pending_ = true;
            context_menu_press_position_ = point;
        }
        return;
    }
    // Reads the buttons held, not just the one pressed, so a left press made while the middle
    // button is down pans as well and can't become a zoom click.
    if (spacebar_panning_ || tool_ == Hand || buttons.testFlag(Qt::MiddleButton)) {
        if (left && !buttons.testFlag(Qt::MiddleButton) && hand_click_zooms(modifiers)) {
            // Nothing zooms yet: the press just arms the click and stores its direction.
            hand_click_zoom_armed_ = true;
            hand_click_zoom_out_ = modifiers.testFlag(Qt::AltModifier);
            return;
        }
        begin_pan(position);
        return;
    }
    if (left && tool_ == RotateView && document_ != nullptr) {
        begin_rotate_view_drag(position);
        return;
    }
    // While a transient read is on, it owns the canvas. A left press inside the document starts a
    // gesture; other presses that get this far are swallowed, so no tool acts during the read.
    if (has_transient_read_interaction()) {
        if (left && document_contains(document_point)) {
            transient_read_.pressed = true;
            transient_read_.last_widget_position = point;
            grabMouse();
            CanvasReadGesture gesture;
            gesture.document_position = document_point;
            gesture.global_position = rounded(event->globalPosition());
            gesture.modifiers = static_cast<std::uint32_t>(modifiers.toInt());
            gesture.phase = 0;
            // Copied before the call, because the receiver may end the read and clear
            // transient_read_ while it runs.
            const auto callback = transient_read_.callback;
            callback(gesture);
        }
        return;
    }
    // Zoom passes a locked canvas freely. Other tools need a left press that a selection tool may
    // make, and even then not on a ruler, on a guide or with the temporary move key held where a
    // move could start, since those presses would change more than the selection.
    if (edit_locked_ && tool_ != Zoom) {
        if (!left || !selection_tool_passes_edit_lock() || over_ruler_bars(point) ||
            guide_at_widget_position(point) >= 0 ||
            (selection_temporary_move_held(modifiers) && selection_temporary_move_available(point, true))) {
            show_edit_locked_message();
            return;
        }
        // These tools choose by image content, so the callback is told before they sample. Marquee
        // and the plain lassos select by geometry and skip it.
        if (selection_sampling_callback_ && among(tool_, {MagneticLasso, MagicWand, QuickSelect, ObjectSelection})) {
            selection_sampling_callback_();
        }
    }

    // A running Warp takes the press on its mesh points; elsewhere nothing starts.
    if (left && warp_.active) {
        (void)begin_warp_handle_drag(position);
        return;
    }
    // A running Free Transform takes the press on its box; elsewhere nothing starts.
    if (left && free_transform_active() && !free_transform_session().move_float_mode) {
        // A session in move_float_mode doesn't enter this branch, so its press goes on to the
        // stages below.
        const TransformHandle handle = transform_handle_at(position, TransformHitZones::Full);
        if (handle != TransformHandle::None &&
            begin_free_transform_handle_drag(handle, document_position_f(position), modifiers)) {
            // The cursor of the drag kind comes first; when there is none, the handle and the
            // angle of the box decide.
            if (!apply_transform_gesture_cursor(free_transform_session().drag_kind)) {
                set_transform_cursor_for_handle(handle, free_transform_session().angle);
            }
        }
        return;
    }
    // Handles.
    if (left && widget_position_in_ruler(point)) {
        begin_new_guide_drag(point);
        return;
    }

    // The tool gate.
    const CanvasTool effective = effective_tool_for_input();
    // The refusals test the effective tool, not the chosen one, so a temporary switch is judged by
    // what the press would really do.
    if (left && quick_mask_.active && refused_on_mask_targets(effective)) {
        report_status_error(translated("This tool is unavailable in Quick Mask mode"));
        return;
    }
    if (left && edit_target_ == LayerEditTarget::SmartFilterMask && refused_on_mask_targets(effective)) {
        report_status_error(translated("This tool is unavailable while editing a Smart Filter mask"));
        return;
    }
    if (left) {
        // Guides are taken with the Move tool or with Ctrl. Index 0 is a real guide, which is why
        // a miss is -1 and the test below is for zero or more.
        const int guide =
            (tool_ == Move || modifiers.testFlag(Qt::ControlModifier)) ? guide_at_widget_position(point) : -1;
        if (guide >= 0) {
            begin_guide_drag(guide, point);
            return;
        }
        // Reached by left presses that take no guide, so the guide selection is dropped even when
        // a later stage refuses the press.
        clear_guide_selection();
    }
    // Handles come before colour picking, so a press with the picking key on a gradient handle
    // moves the handle.
    if (left && document_ != nullptr && gradient_handles_enabled() && press_gradient_fill_handle(*event)) {
        return;
    }
    if (left && (tool_ == Pick || (tool_uses_alt_left_for_color_pick(tool_) &&
                                   tool_modifier_held(ToolModifierRole::PickColor, tool_, modifiers)))) {
        // The background can be the target with the Pick tool alone. A painting tool that picks
        // through its held key passes false here.
        set_color_pick_target_background(tool_ == Pick && eyedropper_target_is_background(modifiers));
        begin_color_pick(point, event->globalPosition().toPoint());
        return;
    }
    if (left && viewing_document_channel(edit_target_) && refused_on_document_channels(effective)) {
        report_status_error(translated("This tool is unavailable while viewing a document channel"));
        return;
    }
    // Temporary moves: the tool's move key turns the drag into a move.
    if (left && tool_has_ctrl_temporary_move(tool_) && !stroke_running_ &&
        temporary_move_key_held_alone(tool_, modifiers)) {
        // Begins ahead of the test for the document's bounds, so a temporary move may start
        // outside the document.
        begin_paint_temporary_move(*event, document_point);
        return;
    }
    if (left && selection_temporary_move_held(modifiers) && selection_temporary_move_available(point, false)) {
        // Asked again because the refusal above looks at the tool: Marquee passes it, yet moving
        // selected pixels would change a channel that is only being viewed.
        if (viewing_document_channel(edit_target_)) {
            report_status_error(translated("This tool is unavailable while viewing a document channel"));
            return;
        }
        begin_selection_temporary_move(*event, document_point);
        return;
    }
    if (!document_contains(document_point)) {
        // Four ways to go on outside the document: a tool that works there with any button, a left
        // press while a polygonal lasso is open, Move or Gradient with the left button, and a
        // stroke that starts beyond the edge.
        const bool goes_on = works_outside_document(effective) || (left && polygon_lasso_.active) ||
                             (left && among(effective, {Move, Gradient})) ||
                             (left && paints_from_outside_document(effective));
        if (!goes_on) {
            // A press dropped outside the document also takes the transform controls off their
            // layer.
            move_transform_controls_layer_.reset();
            return;
        }
    }
    press_tool_action(effective, *event, document_point);
}

// Gives the end of the last stroke when this press should be joined to it by a straight line. It
// takes a left press with Shift, a stored anchor, a tool that supports it, and the same Alt state
// as the stroke that left the anchor. After a plain stroke, a Shift press whose Alt swaps the
// action gets nothing and starts afresh, so a line doesn't mix the two actions.
std::optional<QPointF> CanvasWidget::stroke_connect_anchor_for_press(const QMouseEvent& event, CanvasTool tool) const {
    if (event.button() != Qt::LeftButton || !event.modifiers().testFlag(Qt::ShiftModifier) || !stroke_connect_anchor_ ||
        !tool_supports_shift_click_stroke_connect(tool) ||
        press_alt_swaps(event.modifiers()) != stroke_connect_alt_swapped_) {
        return std::nullopt;
    }
    return stroke_connect_anchor_;
}

// Returns true when the press was used up, which includes refusals and edits that could not open,
// and false when the tool does not take it. mousePressEvent ignores the result and has already
// accepted the event.
bool CanvasWidget::press_tool_action(CanvasTool effective, const QMouseEvent& event, QPoint document_point) {
    const bool gray = editing_grayscale_target();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Returns true so that a case can report and leave in one statement, with the refusal counted
    // as a handled press.
    const auto refuse_with = [this](const QString& text) {
        report_status_error(text);
        return true;
    };
    // Takes an untranslated literal; text with filled-in names goes straight to refuse_with.
    const auto refuse = [&refuse_with](const char* text) { return refuse_with(translated(text)); };
    // A press on an artboard paints on one of its layers. When it has none and the
    // active layer (the artboard itself, say) takes no paint, the step opens before
    // the layer it adds.
    const auto begin_artboard_edit = [this](std::optional<std::uint64_t> artboard, const QString& label) {
        // The pending shape is committed first, so it comes before the new step. After the layer
        // is added the check runs again, now against that layer, and a false result makes the
        // caller stop before painting.
        if (artboard && !can_begin_pixel_edit(false)) {
            commit_pending_pixel_shape();
            notify_before_edit(label, 0);
            add_paint_layer_on_artboard(artboard);
            return document_ != nullptr && can_begin_pixel_edit(true);
        }
        if (!begin_edit(label)) {
            return false;
        }
        // Runs after begin_edit, so a layer added here belongs to the same step as the paint and
        // is undone with it.
        add_paint_layer_on_artboard(artboard);
        return true;
    };
    // An open polygonal lasso takes the press under any tool, a temporary one included.
    if (polygon_lasso_.active && event.button() == Qt::LeftButton && document_ != nullptr) {
        return press_lasso_tool(event, document_point);
    }
    switch (effective) {
        case Clone:
        case HealingBrush: {
            const bool clone = effective == Clone;
            if (gray) {
                return refuse(clone ? "Clone is unavailable while editing a grayscale channel"
                                    : "Healing is unavailable while editing a grayscale channel");
            }
            // Setting the source returns before any edit opens, so it leaves no history step.
            if (tool_modifier_held(ToolModifierRole::RetouchSource, effective, modifiers)) {
                set_clone_source(document_point);
                return true;
            }
            if (!clone_source_) {
                return refuse_with(resolve_tool_modifier_names(
                    clone ? translated("%SOURCE_KEY%-click to set a clone source")
                          : translated("%SOURCE_KEY%-click to set a healing source"),
                    effective));
            }
            // Settled before the edit opens, because begin_artboard_edit needs to know which
            // artboard may have to gain a layer.
            const std::optional<std::uint64_t> artboard = retarget_paint_to_clicked_artboard(document_point);
            if (!begin_artboard_edit(artboard, clone ? translated("Clone stamp") : translated("Healing brush"))) {
                return true;
            }
            // Comes after the edit is open and before the first dab, so the stroke history starts
            // from untouched pixels.
            arm_paint_stroke_history();
            begin_clone_stroke_source(effective, document_point);
            clear_brush_stroke_tracking();
            // Clone, and healing in Replace mode, skip this, as they have no healing pass at the
            // end that would need the earlier pixels.
            if (!clone && healing_mode_ != HealingMode::Replace && active_pixel_layer() != nullptr &&
                document_->active_layer_id()) {
                // The finish heals over the layer as it was before the stroke.
                const Layer& layer = *document_->find_layer(*document_->active_layer_id());
                healing_stroke_active_ = true;
                healing_before_pixels_ = layer.pixels();
                healing_before_bounds_ = layer.bounds();
                healing_dirty_rect_ = QRect();
            }
            // Asked before begin_paint_stroke, so the answer still refers to the previous stroke
            // and not to this one.
            const std::optional<QPointF> anchor = stroke_connect_anchor_for_press(event, effective);
            begin_paint_stroke(event, effective, document_point, QPointF(document_point));
            const QRect changed =
                anchor ? clone_brush_segment(rounded(*anchor), document_point) : clone_brush_at(document_point);
            if (!changed.isEmpty()) {
                active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
            }
            return true;
        }
        case Dodge:
        case Burn:
        case Sponge:
        case Blur:
        case Sharpen:
        case ColorReplacement:
        case BackgroundEraser: {
            if (gray) {
                if (effective == BackgroundEraser) {
                    return refuse_with(translated("%1 is unavailable while editing a mask or channel")
                                           .arg(translated("Background Eraser")));
                }
                return refuse(effective == ColorReplacement
                                  ? "Color Replacement is unavailable while editing a mask or channel"
                                  : "Local adjustment brushes are unavailable while editing a grayscale channel");
            }
            CanvasTool used = effective;
            // The held key swaps the toning tool for this stroke, and the step is then named after
            // the tool really used.
            if (tool_modifier_held(ToolModifierRole::ToningSwap, effective, modifiers)) {
                used = alt_swapped_toning_tool(effective);
            }
            const char* label = used == Dodge          ? "Dodge"
                                : used == Burn         ? "Burn"
                                : used == Sponge       ? "Sponge"
                                : used == Blur         ? "Blur brush"
                                : used == Sharpen      ? "Sharpen brush"
                                : used == ColorReplacement ? "Color replacement"
                                                           : "Background Eraser";
            if (!begin_edit(translated(label))) {
                return true;
            }
            // The alpha channel joins before the stroke keeps tiles, so undo restores the layer without it.
            const QRect gained_alpha = used == BackgroundEraser ? prepare_background_eraser_layer() : QRect();
            arm_paint_stroke_history();
            clear_brush_stroke_tracking();
            // begin_paint_stroke below still gets the effective tool, so this flag is what tells
            // the rest of the stroke about the swap.
            stroke_alt_swapped_ = used != effective;
            if (document_ != nullptr && document_->active_layer_id() && active_pixel_layer() != nullptr) {
                // Taken before the first dab, so the compositor holds the layer as it was when the
                // stroke began.
                stroke_compositor_.ensure_layer_snapshot(*document_,
                                                         *document_->find_layer(*document_->active_layer_id()));
            }
            const std::optional<QPointF> anchor = stroke_connect_anchor_for_press(event, effective);
            begin_paint_stroke(event, effective, document_point, QPointF(document_point));
            // Without an anchor both ends are the press point, so the segment shrinks to a single
            // dab.
            QRect changed = local_adjustment_brush_segment(anchor ? rounded(*anchor) : document_point, document_point);
            // For the other tools gained_alpha is null and changed stays as it is. When the layer
            // has gained alpha, the area grows to cover both: a dab of 5 by 5 inside a gained area
            // of 100 by 100 reports the full 100 by 100.
            changed = gained_alpha.isNull() ? changed : gained_alpha.united(changed);
            if (!changed.isEmpty()) {
                active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
            }
            return true;
        }
        case SpotHealing:
            if (gray) {
                return refuse("Spot healing is unavailable while editing a grayscale channel");
            }
            if (!can_begin_pixel_edit(true)) {
                return true;
            }
            // The stroke samples this snapshot, taken before anything is healed. A null image
            // means there is nothing to sample, and the press ends.
            spot_heal_source_ = retouch_source_snapshot();
            if (spot_heal_source_.isNull()) {
                return true;
            }
            // Brings the source to one layout, with bytes in the order red, green, blue, alpha,
            // whatever format the snapshot came in.
            if (spot_heal_source_.format() != QImage::Format_RGBA8888) {
                spot_heal_source_ = spot_heal_source_.convertToFormat(QImage::Format_RGBA8888);
            }
            begin_axis_constrained_stroke(QPointF(document_point));
            {
                // The braces keep this variable inside the case: C++ rejects a switch that can
                // jump to a later label past an initialised variable in the same scope.
                const std::optional<QPointF> anchor = stroke_connect_anchor_for_press(event, effective);
                begin_spot_heal_stroke(document_point, anchor);
            }
            emit_info_for_widget_position(rounded(event.position()));
            update();
            return true;
        case RedEye:
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            begin_red_eye_gesture(document_point);
            emit_info_for_widget_position(rounded(event.position()));
            return true;
        case Fill: {
            const std::optional<std::uint64_t> artboard = retarget_paint_to_clicked_artboard(document_point);
            if (!begin_artboard_edit(artboard, translated("Fill"))) {
                return true;
            }
            // A smart filter mask is filled without the processing display; other targets show it.
            const bool processing = edit_target_ != LayerEditTarget::SmartFilterMask;
            run_processing_press(processing, [this, document_point] { return flood_fill(document_point); });
            return true;
        }
        case MagicEraser:
            if (gray) {
                return refuse_with(
                    translated("%1 is unavailable while editing a mask or channel").arg(translated("Magic Eraser")));
            }
            if (!begin_edit(translated("Magic Eraser"))) {
                return true;
            }
            run_processing_press(true, [this, document_point] {
                return magic_erase_pixels(document_point, magic_eraser_options_, secondary_color_);
            });
            return true;
        case MagicWand:
            // The wand first offers the press to the selection, so pressing where a selection can
            // be dragged moves it and runs no new search.
            if (press_selection_move(event, document_point)) {
                return true;
            }
            press_magic_wand(event, document_point);
            return true;
        case Brush:
        case Eraser:
        case PatternStamp:
        case Smudge:
        case MixerBrush: {
            if (gray && effective == Smudge) {
                return refuse("Smudge is unavailable while editing a grayscale channel");
            }
            if (gray && effective == MixerBrush) {
                return refuse("Mixer Brush is unavailable while editing a grayscale channel");
            }
            // Tried before the edit opens, so a stamp without a pattern leaves no empty step in
            // the history.
            if (effective == PatternStamp && !begin_pattern_stamp_stroke(document_point)) {
                return refuse("Choose a pattern before painting");
            }
            const char* label = effective == Brush          ? "Brush stroke"
                                : effective == MixerBrush   ? "Mixer Brush stroke"
                                : effective == Smudge       ? "Smudge"
                                : effective == PatternStamp ? "Pattern stamp"
                                                            : "Erase";
            const std::optional<std::uint64_t> artboard = retarget_paint_to_clicked_artboard(document_point);
            if (!begin_artboard_edit(artboard, translated(label))) {
                return true;
            }
            arm_paint_stroke_history();
            clear_brush_stroke_tracking();
            if (effective == Smudge) {
                // Smudge starts from a fresh state, so colour carried by an earlier stroke does
                // not leak into this one. It leaves the case early because it has no dab at the
                // press and no smoothing start.
                smudge_state_ = SmudgeState{};
                const std::optional<QPointF> anchor = stroke_connect_anchor_for_press(event, effective);
                begin_paint_stroke(event, effective, document_point, QPointF(document_point));
                reset_brush_smoothing();
                // A Smudge press places no dab; a connecting press smudges from the last end.
                if (anchor) {
                    const QRect changed = smudge_brush_segment(rounded(*anchor), document_point);
                    if (!changed.isEmpty()) {
                        active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
                    }
                }
                return true;
            }
            // Set before the mixer setup and the first dab, so both run with the swap already
            // known.
            stroke_alt_swapped_ = press_alt_swaps(modifiers);
            if (effective == MixerBrush) {
                begin_mixer_brush_stroke();
            }
            const bool eraser = effective == Eraser;
            const QPointF stroke_position = stroke_position_f(event.position());
            const std::optional<QPointF> anchor = stroke_connect_anchor_for_press(event, effective);
            // A one-pixel brush strokes between whole pixels; larger ones between floating positions.
            const bool one_pixel = effective_brush_input().size == 1;
            const QPointF start = one_pixel ? QPointF(document_point) : stroke_position;
            begin_paint_stroke(event, effective, document_point, start);
            // Clears the smoothing of the last stroke for all sizes; a one-pixel brush then goes
            // without, while larger ones start again from the press.
            reset_brush_smoothing();
            if (!one_pixel) {
                begin_brush_smoothing(start);
            }
            QRect changed;
            if (anchor) {
                // Shift-click: a straight line from the last stroke's end, with a dab at the press.
                changed = one_pixel ? draw_brush_segment(rounded(*anchor), document_point, eraser, true)
                                    : draw_brush_segment(*anchor, stroke_position, eraser, true);
            } else {
                changed = draw_brush_at(document_point, eraser);
            }
            if (!changed.isEmpty()) {
                active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
            }
            // With build-up on, the timer keeps firing while the pointer rests, so paint can
            // gather without movement. The other tools of this case never start it here.
            if (effective == Brush && brush_build_up_) {
                airbrush_timer_.start(kAirbrushIntervalMs, this);
            }
            return true;
        }
        case Type:
        case TypeMask:
            return press_type_tool(event, document_point);
        case Move:
            return press_move_tool(event, document_point);
        case Zoom:
            press_zoom_tool(event, document_point);
            return true;
        case Pen:
        case AddAnchor:
        case DeleteAnchor:
        case ConvertPoint:
            // Paths take the unrounded position, since anchors may lie between pixels.
            return handle_pen_press(&event, document_position_f(event.position()));
        case PathSelect:
        case DirectSelect:
            return handle_path_edit_press(&event, document_position_f(event.position()));
        case Marquee:
        case EllipticalMarquee:
            press_marquee_tool(event, document_point);
            return true;
        case Crop:
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            // An open crop session takes the press on its own box; without one, the press begins
            // to drag out a new frame.
            if (crop_.active) {
                handle_crop_session_press(&event);
            } else {
                begin_crop_drag_out(&event, document_point);
            }
            return true;
        case PerspectiveCrop:
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            handle_perspective_crop_press(&event);
            return true;
        case Artboard:
            return handle_artboard_press(&event);
        case Ruler:
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            handle_ruler_press(&event);
            return true;
        case Patch:
        case ContentAwareMove: {
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            if (gray) {
                return refuse(effective == Patch
                                  ? "Patch is unavailable while editing a grayscale channel"
                                  : "Content-Aware Move is unavailable while editing a grayscale channel");
            }
            // A press inside the selection drags it; elsewhere, or combining, it draws the selection.
            if (selection_operation(modifiers) == SelectionMode::New && has_selection() &&
                selection_region_.contains(document_point)) {
                // Returns true even if the drag cannot begin, so a failed press inside the
                // selection doesn't fall through and draw over it.
                if (can_begin_pixel_edit(true) && begin_patch_tool_drag(document_point)) {
                    emit_info_for_widget_position(rounded(event.position()));
                    update();
                }
                return true;
            }
            return press_lasso_tool(event, document_point);
        }
        case Lasso:
        case PolygonalLasso:
            return press_lasso_tool(event, document_point);
        case MagneticLasso:
            // A running trace keeps its presses. Without this test, a click inside an existing
            // selection would move that selection and not add to the trace.
            if (!magnetic_lasso_active() && press_selection_move(event, document_point)) {
                return true;
            }
            return press_magnetic_lasso(event, document_point);
        case QuickSelect: {
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            set_selection_edges_visible(true);
            // Captured before the stroke touches the selection, so the state to return to is the
            // one from before the press.
            capture_selection_before_edit();
            const SelectionMode operation = selection_operation(modifiers);
            // A stroke grows a region: intersecting with it would keep only the stroke.
            gesture_selection_operation_ = operation == SelectionMode::Intersect ? SelectionMode::Add : operation;
            begin_quick_select_stroke(document_point);
            refresh_info_display();
            update();
            return true;
        }
        case ObjectSelection:
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            begin_object_select(rounded(event.position()), document_point, modifiers);
            refresh_info_display();
            update();
            return true;
        case SelectionBrush: {
            if (event.button() != Qt::LeftButton || document_ == nullptr) {
                return false;
            }
            if (!selection_edges_visible()) {
                set_selection_edges_visible(true);
                update();
            }
            track_brush_hover_position(rounded(event.position()));
            begin_selection_brush_stroke(document_point, modifiers);
            refresh_info_display();
            update_tool_cursor();
            return true;
        }
        case Line:
        case Rect:
        case Ellipse:
        case Polygon:
        case CustomShape:
        case Gradient:
            // Ctrl with a shape tool goes to the path handling of shapes. Gradient shares this
            // case but has no such use for Ctrl, so it goes on to press_shape_tool.
            if (effective != Gradient && modifiers.testFlag(Qt::ControlModifier)) {
                return handle_shape_ctrl_press(&event, document_position_f(event.position()));
            }
            return press_shape_tool(event, effective, document_point);
        // Tools without an action of their own end here, for example Pick with an extra mouse
        // button; its left press was taken by mousePressEvent.
        default:
            return false;
    }
}

// Decides what a Move press grabs. Vector masks and artboards come first, then Ctrl picking,
// transform handles, selected pixels and Shift picking. What is left becomes a layer drag: the
// layers are collected, filtered by position lock and given to begin_move_drag with the ids to
// duplicate. Each step returns once it takes the press, so the later ones can rely on the earlier
// ones having declined.
bool CanvasWidget::press_move_tool(const QMouseEvent& event, QPoint document_point) {
    if (handle_move_vector_mask_press(event, document_position_f(event.position()))) {
        return true;
    }
    if (handle_artboard_label_press(&event) || handle_move_tool_artboard_press(&event)) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool left = event.button() == Qt::LeftButton;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const QPoint point = rounded(event.position());
    // Two lookups with different jobs: hit serves the message about a locked layer further down,
    // while pick is what gets selected. pick can be a group, and Shift or Ctrl changes how it is
    // resolved.
    const Layer* hit = topmost_move_layer_at(document_point, false);
    const Layer* pick = auto_select_target_layer(topmost_move_layer_at(document_point, true), !shift && !control);
    // 0 none, 1 the inside of the box, 2 and above its corner, edge and rotation handles.
    const int handle = move_transform_handle_at(point);
    if (left) {
        show_move_transform_box_for_layer_pick();
    }
    // Ctrl picks layers except on a handle that resizes, where the press has to reach the
    // transform below.
    if (control && !move_transform_handle_resizes(handle)) {
        begin_move_layer_selection(event, pick, true);
        return true;
    }
    if (handle >= 2) {
        begin_move_tool_free_transform(event, handle);
        return true;
    }
    // Alt is kept out because it asks for a duplicate of whole layers, which is settled near the
    // end.
    if (!modifiers.testFlag(Qt::AltModifier) && move_press_floats_selection(document_point)) {
        begin_move_selected_pixels_drag(document_position_f(event.position()), modifiers);
        return true;
    }
    // Shift over an empty spot has no layer to pick and carries on as an ordinary press.
    if (shift && pick != nullptr) {
        begin_move_layer_selection(event, pick, false);
        return true;
    }
    std::vector<std::uint64_t> layers;
    std::optional<std::uint64_t> candidate;
    // Two cases move what is already selected: auto-select is off, or the press is inside the box
    // but beyond the document, where no layer lies underneath.
    if (!auto_select_layer_ || (handle == 1 && !document_contains(document_point))) {
        select_only_layer_if_none_active();
        layers = movable_layer_ids();
    } else if (pick == nullptr) {
        // With auto-select on and nothing under the pointer, the press begins a layer selection
        // that has no starting layer.
        begin_move_layer_selection(event, nullptr, true);
        return true;
    } else {
        const std::uint64_t id = pick->id();
        bool found = false;
        if (!selected_layer_ids_.empty()) {
            // A group is looked up among the selected ids themselves, other layers among the
            // movable ones, so a layer can count as found without its own id being selected.
            const std::vector<std::uint64_t> among_ids =
                pick->kind() == LayerKind::group ? selected_layer_ids_ : movable_layer_ids();
            found = std::find(among_ids.begin(), among_ids.end(), id) != among_ids.end();
            // With 4 and 7 selected, a press on 7 goes to the layer selection gesture, which has
            // yet to choose between the two. With 7 alone selected the lists match, and the press
            // goes straight on to the drag.
            if (found && selected_layer_ids_ != std::vector<std::uint64_t>{id}) {
                begin_move_layer_selection(event, pick, false);
                return true;
            }
        }
        if (found) {
            layers = movable_layer_ids();
            // The transform controls follow a single layer. A picked group with several movable
            // layers gets no candidate, and its controls are settled below.
            if (layers.size() == 1) {
                candidate = id;
            }
        } else {
            // A layer outside the selection becomes the whole selection. The layers to move are
            // then built from its id and not read back, so the drag does not depend on when the
            // request takes effect.
            request_layer_selection({id}, id);
            // The picked layer's movable leaves and those of the layers linked to it.
            layers.clear();
            if (document_ != nullptr) {
                // The linked ids are reduced to their roots before the walk, so a layer and the
                // group that holds it are not gathered separately.
                for (const std::uint64_t root : root_drop_layer_ids(
                         document_->layers(), with_linked_layer_ids(document_->layers(), {id}))) {
                    if (const Layer* layer = document_->find_layer(root)) {
                        collect_movable_leaf_ids(*layer, 0, layers);
                    }
                }
            }
            candidate = id;
        }
        if (candidate) {
            if (show_transform_controls_) {
                set_move_transform_controls_layer(candidate);
            }
        } else if (move_transform_controls_layer_ && handle == 0) {
            set_move_transform_controls_layer(std::nullopt);
            return true;
        } else if (show_transform_controls_ && handle != 1) {
            set_move_transform_controls_layer(std::nullopt);
        }
    }
    // A layer whose position is locked does not move with the others.
    if (document_ != nullptr) {
        std::erase_if(layers, [this](std::uint64_t id) {
            const Layer* layer = document_->find_layer(id);
            // An id that no longer has a layer is dropped as well, so begin_move_drag gets
            // existing layers.
            return layer == nullptr || layer_effectively_locks_position(*layer);
        });
    }
    // Also reached when the lock filter removed the last entry, which is why the lock of the layer
    // under the pointer picks the message.
    if (layers.empty()) {
        report_status_error(hit != nullptr && layer_effectively_locks_position(*hit)
                                ? translated("Layer position is locked.")
                                : translated("Click an editable layer to move"));
        return true;
    }
    // Alt-drag duplicates the picked layer, else the selection, when the drag starts.
    std::vector<std::uint64_t> duplicates;
    // Without a receiver for duplicates the list stays empty, and Alt-drag is a plain move.
    if (modifiers.testFlag(Qt::AltModifier) && move_duplicate_requested_callback_) {
        // With 3 and 4 selected, Alt over unselected layer 9 duplicates 9 when auto-select is on,
        // and 3 and 4 when it is off. With no selection at all, the active layer is used.
        if (pick != nullptr && std::find(selected_layer_ids_.begin(), selected_layer_ids_.end(), pick->id()) ==
                                   selected_layer_ids_.end() && auto_select_layer_) {
            duplicates = {pick->id()};
        } else if (!selected_layer_ids_.empty()) {
            duplicates = selected_layer_ids_;
        } else if (document_ != nullptr && document_->active_layer_id()) {
            duplicates = {*document_->active_layer_id()};
        }
    }
    begin_move_drag(layers, document_point, point, duplicates);
    return true;
}

// Runs an operation that returns its changed area, with or without the processing display, and
// reports that area as one edit. The caller opens the edit first.
void CanvasWidget::run_processing_press(bool show_processing, const std::function<QRect()>& operation) {
    // Kept for comparison alone and not dereferenced, since the document may be gone by the time
    // the operation ends.
    const Document* document = document_;
    const std::optional<std::uint64_t> layer_id =
        document_ != nullptr ? document_->active_layer_id() : std::optional<std::uint64_t>();
    // The destructor ends the processing on every way out, the early return and an exception
    // included. It is built before the report, so processing ends after the report is made. With
    // active false it does nothing.
    struct EndProcessing {
        CanvasWidget& canvas;
        bool active;
        ~EndProcessing() {
            if (active) {
                canvas.end_processing_operation();
            }
        }
    } end{*this, show_processing};
    if (show_processing) {
        begin_processing_operation(QString(), -1);
    }
    const QRect changed = operation();
    if (show_processing) {
        // May let events run once more, so the check of the target has to follow it and not
        // precede it.
        tick_processing_operation();
    }
    // The processing operation lets queued events run: a document closed or
    // a layer chosen meanwhile must not receive this change.
    if (!processing_press_target_unchanged(document, layer_id)) {
        return;
    }
    if (!changed.isEmpty()) {
        active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::Edit);
    }
}

// True when the same document is still open with the same active layer. Having had no layer before
// and after counts as unchanged, but having no document never does.
bool CanvasWidget::processing_press_target_unchanged(const Document* document,
                                                     std::optional<std::uint64_t> layer_id) const {
    return document_ == document && document_ != nullptr && document_->active_layer_id() == layer_id;
}

// Does not go through run_processing_press, because the result is a selection and not an area of
// changed pixels: it takes a snapshot, selects, and records the difference in the history.
void CanvasWidget::press_magic_wand(const QMouseEvent& event, QPoint document_point) {
    const Document* document = document_;
    const std::optional<std::uint64_t> layer_id =
        document_ != nullptr ? document_->active_layer_id() : std::optional<std::uint64_t>();
    // Taken before processing begins, ahead of any event that could run meanwhile and alter the
    // selection.
    const SelectionSnapshot before = capture_selection_snapshot();
    const SelectionMode operation = selection_operation(event.modifiers());
    begin_processing_operation(QString(), -1);
    {
        // The inner block ends the processing before the history is written, also when the
        // selection throws.
        struct EndProcessing {
            CanvasWidget& canvas;
            ~EndProcessing() { canvas.end_processing_operation(); }
        } end{*this};
        magic_wand_select(document_point, operation);
    }
    // If the document or layer changed meanwhile, the snapshot belongs to another state, and
    // recording it would put a foreign selection into the current history.
    if (!processing_press_target_unchanged(document, layer_id)) {
        return;
    }
    record_selection_history(translated("Magic Wand"), before, false);
}

}  // namespace velmor::ui
