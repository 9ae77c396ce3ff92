// The mouse press: each stage, in a fixed order, either takes the press and
// ends the handler or passes it on; a tool sees only what view gestures,
// menus, handles and the refusals before it left over.

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

[[nodiscard]] bool among(CanvasTool tool, std::initializer_list<CanvasTool> tools) noexcept {
    return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

[[nodiscard]] QPoint rounded(QPointF p) { return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y()))); }

// The tools that quick mask and a smart-filter mask target refuse.
[[nodiscard]] bool refused_on_mask_targets(CanvasTool tool) noexcept {
    return among(tool, {Move,         Marquee,      EllipticalMarquee, Lasso,           MagneticLasso,   MagicWand,
                        QuickSelect,  Clone,        Smudge,            Type,            HealingBrush,    Dodge,
                        Burn,         Sponge,       Blur,              Sharpen,         PatternStamp,    MixerBrush,
                        Pen,          PathSelect,   DirectSelect,      SpotHealing,     Patch,           Crop,
                        AddAnchor,    DeleteAnchor, ConvertPoint,      ObjectSelection, PolygonalLasso,  PerspectiveCrop,
                        RedEye,       ContentAwareMove, TypeMask,      ColorReplacement, BackgroundEraser, MagicEraser,
                        SelectionBrush});
}

// The tools that refuse while a document channel is viewed.
[[nodiscard]] bool refused_on_document_channels(CanvasTool tool) noexcept {
    return among(tool, {Move,         Clone,           Smudge,           Type,          HealingBrush,    Dodge,
                        Burn,         Sponge,          Blur,             Sharpen,       PatternStamp,    MixerBrush,
                        SpotHealing,  Patch,           Crop,             PerspectiveCrop, RedEye,        ContentAwareMove,
                        TypeMask,     ColorReplacement, BackgroundEraser, MagicEraser});
}

// Tools whose press works outside the document, for any button.
[[nodiscard]] bool works_outside_document(CanvasTool tool) noexcept {
    return among(tool, {Marquee, EllipticalMarquee, Lasso, MagneticLasso, QuickSelect, Line, Rect, Ellipse, Type, Zoom,
                        Polygon, CustomShape, Patch, Crop, ObjectSelection, PolygonalLasso, ContentAwareMove, TypeMask,
                        SelectionBrush});
}

// Painting tools whose left press works outside the document: a stroke may start beyond the edge.
[[nodiscard]] bool paints_from_outside_document(CanvasTool tool) noexcept {
    return among(tool, {Brush, Clone, Smudge, Eraser, HealingBrush, Dodge, Burn, Sponge, Blur, Sharpen, PatternStamp,
                        MixerBrush, SpotHealing, ColorReplacement, BackgroundEraser});
}

[[nodiscard]] bool viewing_document_channel(LayerEditTarget target) noexcept {
    return target == LayerEditTarget::DocumentChannel || is_component_edit_target(target);
}

// The shape tools' mode that paints pixels instead of making shape layers.
constexpr int kPixelShapeMode = 2;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

}  // namespace

bool CanvasWidget::hand_click_zooms(Qt::KeyboardModifiers modifiers) const noexcept {
    Q_UNUSED(modifiers);
    return false;  // the Hand tool's zoom clicks come with the hand and zoom gestures
}

void CanvasWidget::begin_pan(QPointF widget_position) {
    pan_drag_ = PanDrag{true, widget_position, pan_};
    setCursor(Qt::ClosedHandCursor);
}

void CanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (processing_wait_) {
        event->accept();
        return;
    }
    finish_zoom_animation();
    if (!tablet_synthesised_) {
        pen_sample_.reset();
    }
    const QPointF position = event->position();
    const QPoint point = rounded(position);
    const QPoint document_point = document_position(point);
    const Qt::MouseButton button = event->button();
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool left = button == Qt::LeftButton;
    event->accept();

    pressed_since_scroll_began_ = true;
    setFocus(Qt::MouseFocusReason);
    last_widget_position_ = point;
    emit_info_for_widget_position(point);
    context_menu_pending_ = false;

    // View, menu and pen gestures.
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
    if (spacebar_panning_ || tool_ == Hand || buttons.testFlag(Qt::MiddleButton)) {
        if (left && !buttons.testFlag(Qt::MiddleButton) && hand_click_zooms(modifiers)) {
            hand_click_zoom_armed_ = true;
            hand_click_zoom_out_ = modifiers.testFlag(Qt::AltModifier);
            return;
        }
        begin_pan(position);
        return;
    }
    if (left && tool_ == RotateView && document_ != nullptr) {
        return;  // the rotate-view drag starts here once view rotation takes input
    }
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
            const auto callback = transient_read_.callback;
            callback(gesture);
        }
        return;
    }
    if (edit_locked_ && tool_ != Zoom) {
        if (!left || !selection_tool_passes_edit_lock() || over_ruler_bars(point)) {
            show_edit_locked_message();
            return;
        }
        if (selection_sampling_callback_ && among(tool_, {MagneticLasso, MagicWand, QuickSelect, ObjectSelection})) {
            selection_sampling_callback_();
        }
    }

    // Handles.
    if (left && widget_position_in_ruler(point)) {
        return;  // a new guide is dragged out of the ruler once guides take input
    }

    // The tool gate.
    const CanvasTool effective = effective_tool_for_input();
    if (left && quick_mask_.active && refused_on_mask_targets(effective)) {
        report_status_error(translated("This tool is unavailable in Quick Mask mode"));
        return;
    }
    if (left && edit_target_ == LayerEditTarget::SmartFilterMask && refused_on_mask_targets(effective)) {
        report_status_error(translated("This tool is unavailable while editing a Smart Filter mask"));
        return;
    }
    if (left) {
        guide_selection_index_ = -1;
    }
    if (left && (tool_ == Pick || (tool_uses_alt_left_for_color_pick(tool_) &&
                                   tool_modifier_held(ToolModifierRole::PickColor, tool_, modifiers)))) {
        return;  // the colour pick owns this press
    }
    if (left && viewing_document_channel(edit_target_) && refused_on_document_channels(effective)) {
        report_status_error(translated("This tool is unavailable while viewing a document channel"));
        return;
    }
    if (!document_contains(document_point)) {
        const bool goes_on = works_outside_document(effective) ||
                             (left && among(effective, {Move, Gradient})) ||
                             (left && paints_from_outside_document(effective));
        if (!goes_on) {
            move_transform_controls_layer_.reset();
            return;
        }
    }
    press_tool_action(effective, *event, document_point);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    last_widget_position_ = rounded(position);
    pointer_moved_ = true;
    pointer_over_rulers_ = over_ruler_bars(last_widget_position_);
    if (pan_drag_.active) {
        const QPointF pan = pan_drag_.start_pan + (position - pan_drag_.start_position);
        if (pan != pan_) {
            pan_ = pan;
            constrain_pan();
            update();
            notify_view_changed();
        }
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

bool CanvasWidget::admit_tool_edit(const QString& label) {
    // The tool's own gesture takes the snapshot when it starts; until it
    // exists the press only probes, so that no undo step stands without an edit.
    return can_begin_edit(label);
}

bool CanvasWidget::press_tool_action(CanvasTool effective, const QMouseEvent& event, QPoint document_point) {
    const bool gray = editing_grayscale_target();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const auto refuse_with = [this](const QString& text) {
        report_status_error(text);
        return true;
    };
    const auto refuse = [&refuse_with](const char* text) { return refuse_with(translated(text)); };
    switch (effective) {
        case Clone:
        case HealingBrush: {
            const bool clone = effective == Clone;
            if (gray) {
                return refuse(clone ? "Clone is unavailable while editing a grayscale channel"
                                    : "Healing is unavailable while editing a grayscale channel");
            }
            if (tool_modifier_held(ToolModifierRole::RetouchSource, effective, modifiers)) {
                return true;  // sets the source once retouching takes input
            }
            // No source has been set on this canvas.
            report_status_error(resolve_tool_modifier_names(
                clone ? translated("%SOURCE_KEY%-click to set a clone source")
                      : translated("%SOURCE_KEY%-click to set a healing source"),
                effective));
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
            if (!admit_tool_edit(translated(label))) {
                return true;
            }
            return false;
        }
        case SpotHealing:
            if (gray) {
                return refuse("Spot healing is unavailable while editing a grayscale channel");
            }
            (void)can_begin_pixel_edit(true);
            return false;
        case Fill:
            return admit_tool_edit(translated("Fill")) ? false : true;
        case MagicEraser:
            if (gray) {
                return refuse_with(
                    translated("%1 is unavailable while editing a mask or channel").arg(translated("Magic Eraser")));
            }
            return admit_tool_edit(translated("Magic Eraser")) ? false : true;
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
            if (effective == PatternStamp && !pattern_stamp_pattern_.has_value()) {
                return refuse("Choose a pattern before painting");
            }
            const char* label = effective == Brush          ? "Brush stroke"
                                : effective == MixerBrush   ? "Mixer Brush stroke"
                                : effective == Smudge       ? "Smudge"
                                : effective == PatternStamp ? "Pattern stamp"
                                                            : "Erase";
            if (!among(effective, {Brush, Eraser})) {
                return admit_tool_edit(translated(label)) ? false : true;
            }
            if (!begin_edit(translated(label))) {
                return true;
            }
            arm_paint_stroke_history();
            clear_brush_stroke_tracking();
            reset_brush_smoothing();
            const bool eraser = effective == Eraser;
            stroke_running_ = true;
            // A one-pixel brush paints whole pixels; larger ones follow the floating position.
            if (effective_brush_input().size > 1) {
                begin_brush_smoothing(stroke_position_f(event.position()));
            }
            const QRect changed = draw_brush_at(document_point, eraser);
            if (!changed.isEmpty()) {
                active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
            }
            return true;
        }
        case Line:
        case Rect:
        case Ellipse:
        case Polygon:
        case CustomShape:
        case Gradient:
            if (effective == Gradient && gradient_drag_makes_fill_layer()) {
                return false;
            }
            // Polygon and Custom Shape draw shape layers unless they paint pixels: no pixel edit to admit.
            if (among(effective, {Polygon, CustomShape}) && vector_tool_mode_ != kPixelShapeMode &&
                !quick_mask_.active && edit_target_ == LayerEditTarget::Content) {
                return false;
            }
            return admit_tool_edit(translated(effective == Gradient ? "Gradient" : "Shape")) ? false : true;
        default:
            return false;
    }
}

}  // namespace velmor::ui
