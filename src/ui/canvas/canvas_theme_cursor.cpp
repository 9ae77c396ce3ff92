// The canvas's tool cursor: what a press of the current tool would do.

#include <QGuiApplication>

#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/canvas_zoom_trace_p.h"
#include "ui/canvas/cursor_images.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/shell/theme_script_service.h"

namespace velmor::ui {
namespace {

bool selection_cursor_tool(CanvasTool tool) {
    switch (tool) {
        case CanvasTool::Marquee:
        case CanvasTool::EllipticalMarquee:
        case CanvasTool::Lasso:
        case CanvasTool::MagneticLasso:
        case CanvasTool::PolygonalLasso:
        case CanvasTool::Patch:
        case CanvasTool::ContentAwareMove:
        case CanvasTool::ObjectSelection:
        case CanvasTool::MagicWand:
            return true;
        default:
            return false;
    }
}

// The tool's move modifier held exactly (Control not with Alt, Alt not with Control).
bool temporary_move_modifier_held(CanvasTool tool, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifier key = tool_modifier(ToolModifierRole::TemporaryMove, tool);
    if (key == Qt::NoModifier) return true;
    if ((modifiers & key) != key) return false;
    return key == Qt::AltModifier ? !(modifiers & Qt::ControlModifier) : !(modifiers & Qt::AltModifier);
}

}  // namespace

void CanvasWidget::update_tool_cursor() { update_tool_cursor(QGuiApplication::keyboardModifiers()); }

void CanvasWidget::update_tool_cursor(Qt::KeyboardModifiers modifiers) {
    const ZoomTraceScope trace("tool_cursor", zoom_);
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
    const auto show = [this](const QCursor& cursor) {
        setCursor(cursor);
        theme_cursor_shown_ = true;
    };
    // Preview point handles come before any tool cursor.
    if (apply_preview_point_cursor()) {
        theme_cursor_shown_ = true;
        return;
    }
    const bool stroke = paint_stroke_active();
    if (spacebar_panning_ || tool == CanvasTool::Hand) {
        if (hand_click_zooms(modifiers)) {
            show(zoom_tool_cursor(modifiers.testFlag(Qt::AltModifier)));
        } else {
            show(QCursor(Qt::OpenHandCursor));
        }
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
    switch (tool) {
        case CanvasTool::PathSelect:
        case CanvasTool::DirectSelect:
            apply_arrow_cursor();
            theme_cursor_shown_ = true;
            return;
        default:
            break;
    }
    if (tool_has_ctrl_temporary_move(tool) && !stroke && modifiers != Qt::NoModifier &&
        temporary_move_modifier_held(tool, modifiers)) {
        show(QCursor(Qt::SizeAllCursor));
        return;
    }
    if ((tool == CanvasTool::Clone || tool == CanvasTool::HealingBrush) && !stroke &&
        tool_modifier_held(ToolModifierRole::RetouchSource, tool, modifiers)) {
        show(retouch_source_cursor());
        return;
    }
    // A theme's cursor for the tool stands in for the tool's own.
    if (const std::optional<QCursor> cursor = theme_tool_cursor(tool)) {
        show(*cursor);
        return;
    }
    switch (tool) {
        case CanvasTool::Zoom:
            show(zoom_tool_cursor(zoom_tool_zoom_out_active(modifiers)));
            return;
        case CanvasTool::Polygon:
        case CanvasTool::CustomShape:
        case CanvasTool::RedEye:
            show(QCursor(Qt::CrossCursor));
            return;
        case CanvasTool::AddAnchor:
            show(pen_tool_cursor(PenHoverAction::add_anchor));
            return;
        case CanvasTool::DeleteAnchor:
            show(pen_tool_cursor(PenHoverAction::delete_anchor));
            return;
        case CanvasTool::ConvertPoint:
            show(pen_tool_cursor(PenHoverAction::convert_anchor));
            return;
        case CanvasTool::Pick: {
            const bool held = tool_modifier_held(ToolModifierRole::PickColor, tool, modifiers);
            show(eyedropper_target_cursor(eyedropper_picks_background_ != held));
            return;
        }
        default:
            break;
    }
    if (selection_cursor_tool(tool) && document_ != nullptr) {
        SelectionMode mode = selection_operation(modifiers);
        if (tool == CanvasTool::ObjectSelection && mode == SelectionMode::Intersect) mode = SelectionMode::Add;
        show(tool == CanvasTool::MagicWand ? magic_wand_cursor(mode) : selection_tool_cursor(mode));
    } else if (tool == CanvasTool::QuickSelect && document_ != nullptr) {
        // The stroke adds where the modifiers ask to intersect.
        const SelectionMode mode = selection_operation(modifiers);
        show(quick_select_cursor(mode == SelectionMode::Intersect ? SelectionMode::Add : mode));
    } else if (tool == CanvasTool::SelectionBrush && document_ != nullptr) {
        show(selection_brush_cursor(selection_operation(modifiers)));
    } else if (tool_uses_brush_footprint_cursor(tool)) {
        if (tool == CanvasTool::Brush && brush_outline_hidden()) {
            show(brush_center_cross_cursor());
            return;
        }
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
    } else if (theme_cursor_shown_) {
        // Only a cursor put up here is taken down; the others belong to their gestures.
        unsetCursor();
        theme_cursor_shown_ = false;
    }
}

}  // namespace velmor::ui
