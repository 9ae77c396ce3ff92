#pragma once

// The canvas tools. The numeric value is what a tool's palette action carries
// and what the canvas compares; the id ("tools.move" …) is the persistent
// form, stored in settings and used as the tool's command id. The order is
// fixed and is neither alphabetical nor the palette's.

#include <QString>

#include <Qt>

#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

enum class CanvasTool : int {
    Move = 0,
    Marquee = 1,
    EllipticalMarquee = 2,
    Lasso = 3,
    MagneticLasso = 4,
    MagicWand = 5,
    QuickSelect = 6,
    Brush = 7,
    Clone = 8,
    Smudge = 9,
    Eraser = 10,
    Gradient = 11,
    Line = 12,
    Rect = 13,
    Ellipse = 14,
    Fill = 15,
    Pick = 16,
    Type = 17,
    Hand = 18,
    Zoom = 19,
    HealingBrush = 20,
    Dodge = 21,
    Burn = 22,
    Sponge = 23,
    Blur = 24,
    Sharpen = 25,
    PatternStamp = 26,
    MixerBrush = 27,
    Pen = 28,
    PathSelect = 29,
    DirectSelect = 30,
    Polygon = 31,
    CustomShape = 32,
    SpotHealing = 33,
    Patch = 34,
    Crop = 35,
    AddAnchor = 36,
    DeleteAnchor = 37,
    ConvertPoint = 38,
    ObjectSelection = 39,
    Artboard = 40,
    PolygonalLasso = 41,
    PerspectiveCrop = 42,
    RedEye = 43,
    Ruler = 44,
    ContentAwareMove = 45,
    RotateView = 46,
    TypeMask = 47,
    ColorReplacement = 48,
    BackgroundEraser = 49,
    MagicEraser = 50,
    SelectionBrush = 51,
};

inline constexpr int kCanvasToolCount = 52;

// The tool's id; "tools.unknown" for a value outside 0..51. The string
// refers to a static literal: no copy, no allocation.
[[nodiscard]] QString tool_hotkey_id(CanvasTool tool);

// The eight selection tools (Marquee, Elliptical Marquee, Lasso, Magnetic
// Lasso, Magic Wand, Quick Select, Object Selection, Polygonal Lasso): the
// tools a filter preview lets work on its edit-locked canvas.
[[nodiscard]] constexpr bool is_selection_tool(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    return (value >= 1 && value <= 6) || tool == CanvasTool::ObjectSelection || tool == CanvasTool::PolygonalLasso;
}

// The untranslated display name ("Move", "Content-Aware Move" …), the source
// text of the tool's translated name; "Tool" for a value outside 0..51.
[[nodiscard]] const char* tool_action_source(CanvasTool tool) noexcept;

// Which modifier a tool holds for a temporary behaviour; the hotkey layout's
// style decides (Ctrl or Alt).
enum class ToolModifierRole : int {
    ZoomOut = 0,
    WheelZoom = 1,
    PickColor = 2,
    RetouchSource = 3,
    ToningSwap = 4,
    SelectionSubtract = 5,
    TemporaryMove = 6,
};

[[nodiscard]] Qt::KeyboardModifier tool_modifier(ToolModifierRole role, CanvasTool tool,
                                                 ToolModifierStyle style) noexcept;
// Under the active style.
[[nodiscard]] Qt::KeyboardModifier tool_modifier(ToolModifierRole role, CanvasTool tool) noexcept;
[[nodiscard]] Qt::Key tool_modifier_key(ToolModifierRole role, CanvasTool tool) noexcept;
[[nodiscard]] bool tool_modifier_held(ToolModifierRole role, CanvasTool tool,
                                      Qt::KeyboardModifiers modifiers) noexcept;
[[nodiscard]] bool tool_has_ctrl_tool_modifier(CanvasTool tool) noexcept;
[[nodiscard]] bool tool_has_selection_temporary_move(CanvasTool tool) noexcept;
// Which canvas behaviours a tool has; false for values outside the tools.
// Alt with the left button samples a colour.
[[nodiscard]] bool tool_uses_alt_left_for_color_pick(CanvasTool tool) noexcept;
// The drag that changes brush size and softness.
[[nodiscard]] bool tool_supports_brush_adjust_drag(CanvasTool tool) noexcept;
// The cursor shows the brush footprint.
[[nodiscard]] bool tool_uses_brush_footprint_cursor(CanvasTool tool) noexcept;
// Quick Select and Selection Brush draw their own outline.
[[nodiscard]] bool tool_has_own_brush_outline(CanvasTool tool) noexcept;
// Strokes follow the brush tip's shape and direction.
[[nodiscard]] bool tool_stroke_uses_tip_shape(CanvasTool tool) noexcept;
// Holding Ctrl moves temporarily: the footprint tools and Magic Eraser.
[[nodiscard]] bool tool_has_ctrl_temporary_move(CanvasTool tool) noexcept;
// The stroke stamps the brush tip.
[[nodiscard]] bool tool_paints_with_brush_tip(CanvasTool tool) noexcept;
// Dodge and Burn, Blur and Sharpen swap under Alt; other tools stay.
[[nodiscard]] CanvasTool alt_swapped_toning_tool(CanvasTool tool) noexcept;
// Replaces "%ZOOM_OUT_KEY%", "%PICK_KEY%" … with the key names of the tool.
[[nodiscard]] QString resolve_tool_modifier_names(QString text, CanvasTool tool);

// ---- The catalogue: what the palette, the hotkeys and the options bar know
// of each tool. Every lookup is a constant table indexed by the value.

// The palette's flyout groups in palette order; Zoom has a slot of its own.
enum class ToolPaletteGroup : int {
    Move = 0,
    Marquee = 1,
    Lasso = 2,
    Wand = 3,
    Crop = 4,
    Brush = 5,
    Eraser = 6,
    Fill = 7,
    Stamp = 8,
    Healing = 9,
    Detail = 10,
    Toning = 11,
    Pen = 12,
    Path = 13,
    Shape = 14,
    Type = 15,
    Pick = 16,
    Hand = 17,
    ZoomSlot = 18,
};

inline constexpr int kToolPaletteGroupCount = 18;

// The display name translated in the context "velmor::ui::MainWindow";
// the translated "Tool" outside 0..51.
[[nodiscard]] QString tool_name(CanvasTool tool);
// The default shortcut letter, or 0 when the tool has none (also outside 0..51).
[[nodiscard]] char tool_default_key(CanvasTool tool) noexcept;
// The group whose flyout holds the tool; ZoomSlot for Zoom and for values
// outside 0..51.
[[nodiscard]] ToolPaletteGroup tool_palette_group(CanvasTool tool) noexcept;
// The untranslated menu title of a group ("Move Tools" …); null for ZoomSlot
// and values outside the groups.
[[nodiscard]] const char* tool_palette_group_title(ToolPaletteGroup group) noexcept;
// The name of the tool's themed icon ("tool-move" …); "tool-move" for values
// outside 1..51.
[[nodiscard]] const char* tool_icon_name(CanvasTool tool) noexcept;
// "tool" + the display name without spaces and hyphens + "Action";
// "toolToolAction" outside 0..51.
[[nodiscard]] QString tool_action_object_name(CanvasTool tool);
// The display name without spaces and hyphens, first letter lower-cased, +
// "ToolButton"; "toolToolButton" outside 0..51.
[[nodiscard]] QString plain_tool_button_object_name(CanvasTool tool);
// The plain button name with "ToolButton" replaced by "MemberButton".
[[nodiscard]] QString member_tool_button_object_name(CanvasTool tool);
// The untranslated second tooltip line of the 17 tools that explain their
// modifier keys; null for every other value.
[[nodiscard]] const char* tool_tooltip_detail_source(CanvasTool tool) noexcept;
// The 18 tools that show a brush softness control.
[[nodiscard]] bool tool_shows_brush_softness(CanvasTool tool) noexcept;

}  // namespace velmor::ui
