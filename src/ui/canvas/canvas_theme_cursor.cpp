// The canvas's tool cursor: what a press of the current tool would do.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>

#include <cmath>

#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/canvas_zoom_trace_p.h"
#include "ui/canvas/cursor_images.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/marquee_handle_cursor_p.h"
#include "ui/canvas/temporary_move_keys_p.h"
#include "ui/canvas/theme_tool_cursor.h"

namespace velmor::ui {
namespace {

// Halves round away from zero, so 3.5 gives 4 and -3.5 gives -4.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

// The tool's move key held exactly; with no key for the role, no modifier at all.
[[nodiscard]] bool move_key_held_exactly(CanvasTool tool, Qt::KeyboardModifiers modifiers) {
    // This branch answers true for a tool without a key when nothing is held, so a caller that
    // wants a key really pressed must also check for NoModifier.
    if (tool_modifier(ToolModifierRole::TemporaryMove, tool) == Qt::NoModifier) {
        return modifiers == Qt::NoModifier;
    }
    return temporary_move_key_held_alone(tool, modifiers);
}

}  // namespace

// For callers without an event at hand. An event handler should pass the event's own modifiers to
// the other overload.
void CanvasWidget::update_tool_cursor() { update_tool_cursor(QGuiApplication::keyboardModifiers()); }

// A chain of tests in which the first match sets or keeps the cursor and returns, so the order is
// the priority: running gestures, handles and rulers, view tools, tools with cursors of their own,
// temporary moves, a theme's cursor, then the built-in ones. A new case must stand above whatever
// it is meant to override.
void CanvasWidget::update_tool_cursor(Qt::KeyboardModifiers modifiers) {
    const ZoomTraceScope trace("tool_cursor", zoom_);
    // The tool that input acts on right now, which need not be the selected tool_; the branches
    // below compare against this one.
    const CanvasTool tool = effective_tool_for_input();
    // A guide drag and a pan keep the cursor of their gesture.
    if (guide_drag_) {
        apply_guide_drag_cursor();
        return;
    }
    if (pan_drag_.active) {
        return;
    }
    // The loupe hides the pointer; the space and resize moves keep their cross.
    if (eyedropper_.loupe_hides_cursor) {
        setCursor(Qt::BlankCursor);
        return;
    }
    if (marquee_space_move_.active || marquee_resize_handle_ != 0 || shape_drag_.space_move ||
        selection_move_.active) {
        return;
    }
    // Sets the flag along with the cursor. Branches that call a helper instead rely on it to set
    // the flag or set it themselves; the blank loupe cursor above leaves the flag as it was.
    const auto show = [this](const QCursor& cursor) {
        setCursor(cursor);
        theme_cursor_shown_ = true;
    };
    // Preview point handles come before any tool cursor.
    if (apply_preview_point_cursor()) {
        theme_cursor_shown_ = true;
        return;
    }
    // Over the rulers the arrow replaces the tool's cursor, except while space pans or a caller is
    // reading a click: those two keep their cursor there.
    if (pointer_over_rulers_ && rulers_visible() && !spacebar_panning_ && !has_transient_read_interaction()) {
        show(QCursor(Qt::ArrowCursor));
        return;
    }
    // During a paint stroke the move cross and the retouch cursors are held back, so pressing a
    // key in mid-stroke does not change the pointer.
    const bool stroke = paint_stroke_active();
    // Tested before the click reading below, so holding space shows the hand even while a caller
    // waits for a click.
    if (spacebar_panning_ || tool == CanvasTool::Hand) {
        apply_hand_cursor(modifiers);
        return;
    }
    if (tool == CanvasTool::RotateView) {
        show(rotate_view_drag_ ? QCursor(Qt::ClosedHandCursor) : rotate_cursor());
        return;
    }
    // A caller reading a click keeps the cursor it gave.
    if (has_transient_read_interaction()) {
        show(transient_read_cursor_);
        return;
    }
    if (tool == CanvasTool::Artboard && has_document()) {
        update_artboard_tool_cursor(last_widget_position_);
        theme_cursor_shown_ = true;
        return;
    }
    if (tool == CanvasTool::Move) {
        apply_move_tool_cursor(last_widget_position_);
        return;
    }
    if (pen_family_tool_active()) {
        // An override, when set, replaces the modifiers passed in.
        apply_pen_cursor(QPointF(last_widget_position_), pen_modifier_override_.value_or(modifiers));
        return;
    }
    if (shape_tool_active() && (shape_ctrl_path_select_ || shape_ctrl_press_ || path_drag_kind_ != 0)) {
        show(path_select_cursor());
        return;
    }
    // A shape's box or points under the pointer keep their handle's cursor when a key changes.
    if (shape_tool_active() && apply_shape_resize_cursor(last_widget_position_)) {
        theme_cursor_shown_ = true;
        return;
    }
    switch (tool) {
        case CanvasTool::PathSelect:
        case CanvasTool::DirectSelect:
            apply_arrow_cursor();
            theme_cursor_shown_ = true;
            return;
        case CanvasTool::Ruler:
            update_ruler_cursor(last_widget_position_);
            theme_cursor_shown_ = true;
            return;
        default:
            break;
    }
    // The override serves the move and retouch tests below. Pick and Type have overrides of their
    // own, and the selection mode, zoom and crop branches read the plain modifiers.
    const Qt::KeyboardModifiers held = cursor_modifier_override_.value_or(modifiers);
    if (tool == CanvasTool::Pick) {
        const bool pick_held =
            pick_modifier_override_.value_or(tool_modifier_held(ToolModifierRole::PickColor, tool, modifiers));
        // The key flips the target: with background picking on, holding it gives false, and with
        // background picking off it gives true.
        show(eyedropper_target_cursor(eyedropper_picks_background_ != pick_held));
        return;
    }
    // The cross shows during a layer drag, after a press that is still pending, or while the key
    // is held. The NoModifier test is needed because move_key_held_exactly also accepts empty
    // modifiers for a tool without a key, which would otherwise show the cross all the time.
    if (tool_has_ctrl_temporary_move(tool) && !stroke &&
        (layer_move_drag_ || paint_layer_pick_pending_ ||
         (held != Qt::NoModifier && move_key_held_exactly(tool, held)))) {
        show(QCursor(Qt::SizeAllCursor));
        return;
    }
    if ((tool == CanvasTool::Clone || tool == CanvasTool::HealingBrush) && !stroke) {
        // Comes before the refusal test: with no source set a press would be refused, yet holding
        // this key is how one gets set, so the forbidden sign must not cover it.
        if (tool_modifier_held(ToolModifierRole::RetouchSource, tool, held)) {
            show(retouch_source_cursor());
            return;
        }
        if (retouch_press_would_refuse()) {
            show(QCursor(Qt::ForbiddenCursor));
            return;
        }
    }
    // Comes before the temporary move, in agreement with selection_temporary_move_available, which
    // refuses a point on a handle.
    if ((tool == CanvasTool::Marquee || tool == CanvasTool::EllipticalMarquee) && active_marquee_shape_) {
        if (const int handle = marquee_resize_handle_at(last_widget_position_); handle != 0) {
            show(QCursor(marquee_handle_cursor_shape(handle)));
            return;
        }
    }
    // Needs the key and a place where a press would start the move. Passing false keeps the edit
    // lock in force, so a locked canvas does not promise a move.
    if (tool_has_selection_temporary_move(tool) &&
        (layer_move_drag_ ||
         (selection_temporary_move_held(held) && selection_temporary_move_available(last_widget_position_, false)))) {
        show(QCursor(Qt::SizeAllCursor));
        return;
    }
    // A theme's cursor for the tool stands in for the tool's own.
    if (const std::optional<QCursor> cursor = theme_tool_cursor(tool)) {
        show(*cursor);
        return;
    }
    // Answers false for tools outside the selection family, and those go on to the switch below.
    if (document_ != nullptr && apply_selection_cursor_for_mode(selection_operation(modifiers))) {
        return;
    }
    switch (tool) {
        case CanvasTool::Type: {
            const TypeToolTarget target = type_tool_target_at(document_position(last_widget_position_));
            // Control over a text layer whose position may change moves it.
            const bool control = type_control_override_.value_or(modifiers.testFlag(Qt::ControlModifier));
            // Path and area targets carry no layer, so Control changes nothing over them. Over a
            // locked text layer the cursor stays that of a text click.
            if (control && target.layer != nullptr && !layer_effectively_locks_position(*target.layer)) {
                show(QCursor(Qt::SizeAllCursor));
                return;
            }
            switch (target.kind) {
                case TypeToolTarget::path:
                case TypeToolTarget::text_on_path:
                    show(text_path_cursor());
                    return;
                case TypeToolTarget::area:
                case TypeToolTarget::area_text:
                    show(text_area_cursor());
                    return;
                default:
                    show(QCursor(Qt::IBeamCursor));
                    return;
            }
        }
        case CanvasTool::TypeMask:
            show(QCursor(Qt::IBeamCursor));
            return;
        case CanvasTool::Zoom:
            apply_zoom_cursor(zoom_tool_zoom_out_active(modifiers));
            return;
        case CanvasTool::Polygon:
        case CanvasTool::CustomShape:
        case CanvasTool::RedEye:
            show(QCursor(Qt::CrossCursor));
            return;
        case CanvasTool::PerspectiveCrop:
            update_perspective_crop_cursor(last_widget_position_);
            return;
        case CanvasTool::Crop:
            // While a crop drag runs neither branch applies, and the cursor it began with stays.
            // The plain cross is for a crop not yet active or a straighten line being drawn.
            if (crop_.active && !crop_drag_active() && !crop_.straighten_line_active) {
                apply_crop_hover_cursor(modifiers);
            } else if (!crop_drag_active()) {
                show(QCursor(Qt::CrossCursor));
            }
            return;
        default:
            break;
    }
    if (tool_uses_brush_footprint_cursor(tool)) {
        if (tool == CanvasTool::Brush && brush_outline_hidden()) {
            show(brush_center_cross_cursor());
            return;
        }
        // Past what a cursor holds the canvas paints the outline itself.
        if (brush_outline_uses_overlay()) {
            show(brush_center_cross_cursor());
            // The overlay is painted by the widget, so it needs an update of its own; the 2 pixel
            // margin takes in the outline's edge.
            if (brush_hover_shown_) {
                update(brush_hover_outline_rect().adjusted(-2, -2, 2, 2));
            }
            return;
        }
        // When the tip's cursor cannot be applied, control falls through to the plain footprint
        // built from the settings below.
        if (tool_paints_with_brush_tip(tool) && has_brush_tip_ && apply_brush_tip_cursor()) {
            theme_cursor_shown_ = true;
            return;
        }
        // What the footprint's look depends on goes into these settings, and the cache is asked
        // with them. A brush property that should alter the cursor has to be added here, or the
        // pointer will not follow it.
        FootprintCursorSettings settings;
        settings.tool = tool;
        settings.brush_size = brush_size();
        settings.softness = brush_softness();
        settings.logical_zoom = zoom();
        settings.view_rotation = view_rotation();
        settings.brush_angle = brush_base_angle_degrees();
        settings.roundness = brush_base_roundness();
        settings.square_tip = brush_shape() == 1;
        show(shared_footprint_cursor_cache().cursor_for(settings));
    } else if (!selection_move_cursor_shown_ && gradient_handle_cursor_ == GradientHandleCursor::NoCursor) {
        // The move cross over a movable selection and a gradient handle's cursor stay while they are shown.
        show(QCursor(Qt::CrossCursor));
    }
}

// Where a click with these modifiers would zoom, the zoom cursor replaces the hand, and Alt
// selects its zoom-out form.
void CanvasWidget::apply_hand_cursor(Qt::KeyboardModifiers modifiers) {
    setCursor(hand_click_zooms(modifiers) ? zoom_tool_cursor(modifiers.testFlag(Qt::AltModifier))
                                          : QCursor(Qt::OpenHandCursor));
    theme_cursor_shown_ = true;
}

void CanvasWidget::apply_zoom_cursor(bool zoom_out) {
    setCursor(zoom_tool_cursor(zoom_out));
    theme_cursor_shown_ = true;
}

// Sets the cursor for the mode it is given and answers true; for other tools it answers false and
// touches neither the cursor nor the flag, so the caller can go on looking.
bool CanvasWidget::apply_selection_cursor_for_mode(SelectionMode mode) {
    const CanvasTool tool = effective_tool_for_input();
    // The strokes of these tools add where the modifiers ask to intersect.
    const SelectionMode no_intersect = mode == SelectionMode::Intersect ? SelectionMode::Add : mode;
    QCursor cursor;
    switch (tool) {
        case CanvasTool::Marquee:
        case CanvasTool::EllipticalMarquee:
        case CanvasTool::Lasso:
        case CanvasTool::MagneticLasso:
        case CanvasTool::PolygonalLasso:
        case CanvasTool::Patch:
        case CanvasTool::ContentAwareMove:
            cursor = selection_tool_cursor(mode);
            break;
        case CanvasTool::ObjectSelection:
            cursor = selection_tool_cursor(no_intersect);
            break;
        case CanvasTool::MagicWand:
            cursor = magic_wand_cursor(mode);
            break;
        case CanvasTool::QuickSelect:
            cursor = quick_select_cursor(no_intersect);
            break;
        case CanvasTool::SelectionBrush:
            cursor = selection_brush_cursor(mode);
            break;
        default:
            return false;
    }
    setCursor(cursor);
    theme_cursor_shown_ = true;
    return true;
}

// Sets the cursor and also returns the action it stands for. With Control held or a path drag
// running the pen would not act, so the direct selection arrow shows and the answer is none,
// without a hit test.
PenHoverAction CanvasWidget::apply_pen_cursor(QPointF widget_position, Qt::KeyboardModifiers modifiers) {
    theme_cursor_shown_ = true;
    if (modifiers.testFlag(Qt::ControlModifier) || path_drag_kind_ != 0) {
        setCursor(direct_select_cursor());
        return PenHoverAction::none;
    }
    PenHoverAction action = PenHoverAction::none;
    // The three anchor tools show their action wherever the pointer is; the other pen tools ask
    // the hit test what lies under it.
    switch (tool_) {
        case CanvasTool::AddAnchor:
            action = PenHoverAction::add_anchor;
            break;
        case CanvasTool::DeleteAnchor:
            action = PenHoverAction::delete_anchor;
            break;
        case CanvasTool::ConvertPoint:
            action = PenHoverAction::convert_anchor;
            break;
        default:
            action = pen_hover_hit(widget_position, document_position_f(widget_position), modifiers).action;
            break;
    }
    setCursor(pen_tool_cursor(action));
    return action;
}

// Predicts whether a Move press here would drag something, without starting it. The tests run from
// the most specific target to the most general: an artboard, the selected pixels, the layer under
// the pointer, then the layers already selected.
bool CanvasWidget::move_press_drags_at(QPoint widget_position) const {
    if (document_ == nullptr || edit_locked_) {
        return false;
    }
    const QPoint document_point = document_position(widget_position);
    if (move_press_drags_artboard_at(widget_position)) {
        return true;
    }
    if (move_press_floats_selection(document_point)) {
        return true;
    }
    // On the box but off the document there is no layer pixel to pick, so the automatic choice is
    // passed over and the movable layers decide.
    const bool box_outside_document =
        move_transform_handle_at(widget_position) == 1 && !document_rect().contains(document_point);
    // With automatic selection on, the layer under the pointer gives the final answer: over an
    // empty spot the result is false even when the active layer could move.
    if (auto_select_layer_ && !box_outside_document) {
        const Layer* target = auto_select_target_layer(topmost_move_layer_at(document_point, true), true);
        std::vector<std::uint64_t> leaves;
        if (target != nullptr) {
            collect_movable_leaf_ids(*target, 0, leaves);
        }
        // A target counts only if it yields at least one movable leaf, so a group with none gives
        // false.
        return !leaves.empty();
    }
    if (!movable_layer_ids().empty()) {
        return true;
    }
    // A document of one layer and no active layer: that layer would move.
    if (!document_->active_layer_id() && document_->layers().size() == 1) {
        std::vector<std::uint64_t> leaves;
        collect_movable_leaf_ids(document_->layers().front(), 0, leaves);
        return !leaves.empty();
    }
    return false;
}

// The order is the priority: a free transform session, then the box's handles, then whatever a
// press would drag, and last the resting pointer.
void CanvasWidget::apply_move_tool_cursor(QPoint widget_position) {
    theme_cursor_shown_ = true;
    if (free_transform_active()) {
        apply_session_transform_cursor(QPointF(widget_position), QGuiApplication::keyboardModifiers());
        return;
    }
    const auto handle = static_cast<TransformHandle>(move_transform_handle_at(widget_position));
    // Inside is let through on purpose: within the box a press moves rather than resizes, so the
    // drag test below chooses the cursor.
    if (handle != TransformHandle::None && handle != TransformHandle::Inside) {
        // If the first helper declines, the handle's cursor is set from the controls' rectangle at
        // an angle of 0. Without a rectangle the current cursor stays.
        if (!apply_move_box_handle_cursor(QPointF(widget_position), QGuiApplication::keyboardModifiers())) {
            if (const std::optional<QRectF> box = move_transform_controls_rect()) {
                set_transform_cursor_at(QPointF(widget_position), handle, *box, 0.0);
            }
        }
        return;
    }
    // A running drag keeps the cross even where the pointer has left everything a new press could
    // move.
    if (layer_move_drag_ || move_press_drags_at(widget_position)) {
        setCursor(Qt::SizeAllCursor);
        return;
    }
    // A theme's Move cursor stands in for the move pointer.
    const std::optional<QCursor> themed = theme_tool_cursor(CanvasTool::Move);
    setCursor(themed ? *themed : move_pointer_cursor());
}

// Refuses when no source has been set or when the edit target is grayscale. Without a document it
// answers false, and the tool keeps its usual cursor.
bool CanvasWidget::retouch_press_would_refuse() const {
    return document_ != nullptr && (!clone_source_.has_value() || editing_grayscale_target());
}

void CanvasWidget::clear_tool_hover_feedback() {
    clear_move_hover_outline();
    pen_hover_index_ = -1;
    set_shape_point_hover(ShapePoint::none);
}

// Handles pointer movement while space is held and no button is down; true means the event is used
// up. With a button down it answers false and leaves the event to the caller.
bool CanvasWidget::space_hand_hover(const QMouseEvent& event) {
    if (!spacebar_panning_ || event.buttons() != Qt::NoButton) {
        return false;
    }
    if (pen_family_tool_active()) {
        (void)handle_pen_move(&event, document_position_f(event.position()));  // its rubber band follows
    }
    // Marks left by the tool before space was pressed would otherwise stay on the canvas under the
    // hand.
    clear_tool_hover_feedback();
    // Kept up to date here too, since update_tool_cursor and restore_tool_hover work from this
    // position rather than from an event.
    last_widget_position_ = rounded(event.position());
    apply_hand_cursor(event.modifiers());
    return true;
}

// Brings hover feedback back by replaying a mouse move at the last known position. It does nothing
// while a button is down or a gesture or pick is running, because the made-up move carries no
// buttons and could be taken for a release.
void CanvasWidget::restore_tool_hover(Qt::KeyboardModifiers modifiers) {
    // Both the remembered position and the real pointer must lie within the widget; the remembered
    // one alone may be stale after the pointer has left.
    if (!isVisible() || !rect().contains(last_widget_position_) || !rect().contains(mapFromGlobal(QCursor::pos())) ||
        QGuiApplication::mouseButtons() != Qt::NoButton || view_gesture_blocked_by_pointer() ||
        eyedropper_.pick_active || transient_read_.pressed) {
        return;
    }
    const QPointF position(last_widget_position_);
    QMouseEvent move(QEvent::MouseMove, position, position, QPointF(mapToGlobal(last_widget_position_)), Qt::NoButton,
                     Qt::NoButton, modifiers, QPointingDevice::primaryPointingDevice());
    // Called directly rather than posted, so the hover state is up to date when this returns and
    // the local event outlives its use.
    mouseMoveEvent(&move);
}

}  // namespace velmor::ui
