/*
 * Answers questions about a canvas tool from compile-time data: its stored id and English name,
 * which of Ctrl and Alt triggers a temporary behaviour, and which canvas behaviours it takes part
 * in. The tool's enum value is both the row index in the name table and the bit position in the
 * group masks, so enum order, table rows and tool count have to agree. Modifier queries without a
 * style argument read the active style and pass it to the three-argument tool_modifier, where the
 * key is chosen. No mutable state is kept here.
 */
#include "ui/canvas/canvas_tool.h"

#include <array>
#include <string_view>
#include <utility>

namespace velmor::ui {

namespace {

// Both members refer to string literals, which is what lets the lookups below hand out pointers
// and raw-data strings without copying.
struct ToolNames {
    std::u16string_view id;
    const char* display_name;
};

// Rows stand in CanvasTool order and carry no tool value, so a row out of place gives two tools
// each other's names. A missing row still compiles: the last entries would then have an empty id
// and a null display_name.
constexpr std::array<ToolNames, kCanvasToolCount> kToolNames{{
    {u"tools.move", "Move"},
    {u"tools.marquee", "Marquee"},
    {u"tools.elliptical_marquee", "Elliptical Marquee"},
    {u"tools.lasso", "Lasso"},
    {u"tools.magnetic_lasso", "Magnetic Lasso"},
    {u"tools.magic_wand", "Magic Wand"},
    {u"tools.quick_select", "Quick Select"},
    {u"tools.brush", "Brush"},
    {u"tools.clone", "Clone"},
    {u"tools.smudge", "Smudge"},
    {u"tools.eraser", "Eraser"},
    {u"tools.gradient", "Gradient"},
    {u"tools.line", "Line"},
    {u"tools.rect", "Rect"},
    {u"tools.ellipse", "Ellipse"},
    {u"tools.fill", "Fill"},
    {u"tools.eyedropper", "Pick"},
    {u"tools.type", "Type"},
    {u"tools.hand", "Hand"},
    {u"tools.zoom", "Zoom"},
    {u"tools.healing", "Healing Brush"},
    {u"tools.dodge", "Dodge"},
    {u"tools.burn", "Burn"},
    {u"tools.sponge", "Sponge"},
    {u"tools.blur", "Blur"},
    {u"tools.sharpen", "Sharpen"},
    {u"tools.pattern_stamp", "Pattern Stamp"},
    {u"tools.mixer_brush", "Mixer Brush"},
    {u"tools.pen", "Pen"},
    {u"tools.path_select", "Path Select"},
    {u"tools.direct_select", "Direct Select"},
    {u"tools.polygon", "Polygon"},
    {u"tools.custom_shape", "Custom Shape"},
    {u"tools.spot_healing", "Spot Healing"},
    {u"tools.patch", "Patch"},
    {u"tools.crop", "Crop"},
    {u"tools.add_anchor", "Add Anchor"},
    {u"tools.delete_anchor", "Delete Anchor"},
    {u"tools.convert_point", "Convert Point"},
    {u"tools.object_select", "Object Selection"},
    {u"tools.artboard", "Artboard"},
    {u"tools.polygonal_lasso", "Polygonal Lasso"},
    {u"tools.perspective_crop", "Perspective Crop"},
    {u"tools.red_eye", "Red Eye"},
    {u"tools.ruler", "Ruler"},
    {u"tools.content_aware_move", "Content-Aware Move"},
    {u"tools.rotate_view", "Rotate View"},
    {u"tools.type_mask", "Type Mask"},
    {u"tools.color_replacement", "Color Replacement"},
    {u"tools.background_eraser", "Background Eraser"},
    {u"tools.magic_eraser", "Magic Eraser"},
    {u"tools.selection_brush", "Selection Brush"},
}};

constexpr std::u16string_view kUnknownToolId = u"tools.unknown";

// Returns null for a value outside 0..51, and each caller supplies its own fallback. The signed
// check comes before the cast to size_t, which would turn -1 into a huge index.
[[nodiscard]] const ToolNames* tool_names(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    if (value < 0 || value >= kCanvasToolCount) {
        return nullptr;
    }
    return &kToolNames[static_cast<std::size_t>(value)];
}

// fromRawData wraps the characters without copying them, so text has to view storage that outlives
// the QString and its shared copies. Pass only views of literals, as tool_hotkey_id does. The cast
// relies on QChar having the size and layout of char16_t.
[[nodiscard]] QString static_text(std::u16string_view text) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString tool_hotkey_id(CanvasTool tool) {
    const ToolNames* names = tool_names(tool);
    return static_text(names != nullptr ? names->id : kUnknownToolId);
}

const char* tool_action_source(CanvasTool tool) noexcept {
    const ToolNames* names = tool_names(tool);
    return names != nullptr ? names->display_name : "Tool";
}

namespace {

using Mask = unsigned long long;

// The highest tool, Selection Brush, uses bit 51, so the masks have room up to bit 63; a tool
// numbered 64 or more would need another type. There is no range check, so use it with named
// enumerators and test runtime values through in_group.
constexpr Mask bit(CanvasTool tool) noexcept { return Mask{1} << static_cast<int>(tool); }

// Wider than is_selection_tool in the header: Patch, Content-Aware Move and Selection Brush are
// added, making eleven tools. A change to one set does not reach the other.
constexpr Mask kSelectionTools = bit(CanvasTool::Marquee) | bit(CanvasTool::EllipticalMarquee) |
                                 bit(CanvasTool::Lasso) | bit(CanvasTool::MagneticLasso) |
                                 bit(CanvasTool::MagicWand) | bit(CanvasTool::QuickSelect) | bit(CanvasTool::Patch) |
                                 bit(CanvasTool::ObjectSelection) | bit(CanvasTool::PolygonalLasso) |
                                 bit(CanvasTool::ContentAwareMove) | bit(CanvasTool::SelectionBrush);
constexpr Mask kGimpPickTools = bit(CanvasTool::Brush) | bit(CanvasTool::Eraser) | bit(CanvasTool::Fill);
constexpr Mask kKritaPickTools =
    bit(CanvasTool::Brush) | bit(CanvasTool::Smudge) | bit(CanvasTool::Eraser) | bit(CanvasTool::MixerBrush);
// The same four tools that alt_swapped_toning_tool pairs up. Sponge has no partner and is left
// out.
constexpr Mask kToningTools =
    bit(CanvasTool::Dodge) | bit(CanvasTool::Burn) | bit(CanvasTool::Blur) | bit(CanvasTool::Sharpen);
constexpr Mask kSourceTools = bit(CanvasTool::Clone) | bit(CanvasTool::HealingBrush);

// A value outside the tools is in no group.
constexpr bool in_group(CanvasTool tool, Mask group) noexcept {
    // The range is tested first because shifting by a negative count or by 64 and more is
    // undefined.
    const int value = static_cast<int>(tool);
    return value >= 0 && value < kCanvasToolCount && (group & (Mask{1} << value)) != 0;
}

constexpr Mask kColorPickAltTools = bit(CanvasTool::Brush) | bit(CanvasTool::Smudge) | bit(CanvasTool::Eraser) |
                                    bit(CanvasTool::Gradient) | bit(CanvasTool::Line) | bit(CanvasTool::Fill) |
                                    bit(CanvasTool::PatternStamp) | bit(CanvasTool::MixerBrush) |
                                    bit(CanvasTool::ColorReplacement) | bit(CanvasTool::BackgroundEraser) |
                                    bit(CanvasTool::MagicEraser);
// Brush, Clone, Smudge, Eraser, the healing and toning tools, Pattern Stamp,
// Mixer Brush, Color Replacement and Background Eraser.
constexpr Mask kTipShapeTools = bit(CanvasTool::Brush) | bit(CanvasTool::Clone) | bit(CanvasTool::Smudge) |
                                bit(CanvasTool::Eraser) | bit(CanvasTool::HealingBrush) | bit(CanvasTool::Dodge) |
                                bit(CanvasTool::Burn) | bit(CanvasTool::Sponge) | bit(CanvasTool::Blur) |
                                bit(CanvasTool::Sharpen) | bit(CanvasTool::PatternStamp) | bit(CanvasTool::MixerBrush) |
                                bit(CanvasTool::ColorReplacement) | bit(CanvasTool::BackgroundEraser);
// Spot Healing shows the footprint but is not in the tip shape group, hence the separate mask.
constexpr Mask kFootprintTools = kTipShapeTools | bit(CanvasTool::SpotHealing);
constexpr Mask kOwnOutlineTools = bit(CanvasTool::QuickSelect) | bit(CanvasTool::SelectionBrush);
// Built from the two masks above, so a tool added to either also gains the adjust drag.
constexpr Mask kBrushAdjustTools = kFootprintTools | kOwnOutlineTools | bit(CanvasTool::Line) |
                                   bit(CanvasTool::Rect) | bit(CanvasTool::Ellipse);
constexpr Mask kTipStampTools = bit(CanvasTool::Brush) | bit(CanvasTool::Eraser) | bit(CanvasTool::PatternStamp) |
                                bit(CanvasTool::MixerBrush) | bit(CanvasTool::ColorReplacement) |
                                bit(CanvasTool::BackgroundEraser);

constexpr Qt::KeyboardModifier ctrl_if(bool ctrl) noexcept { return ctrl ? Qt::ControlModifier : Qt::AltModifier; }

}  // namespace

// Gives Ctrl or Alt, never a combination. In a style that is neither Gimp nor Krita each role is
// on Alt except TemporaryMove, which is on Ctrl. The tool matters only for PickColor and
// TemporaryMove; for example, WheelZoom gives the same key for every tool.
Qt::KeyboardModifier tool_modifier(ToolModifierRole role, CanvasTool tool, ToolModifierStyle style) noexcept {
    const bool gimp = style == ToolModifierStyle::Gimp;
    const bool krita = style == ToolModifierStyle::Krita;
    // Shared by PickColor and TemporaryMove so that the two stay on opposite keys where picking is
    // on Ctrl. Brush under Gimp picks with Ctrl and moves with Alt; Smudge is only in the Krita
    // group, so under Gimp it picks with Alt and moves with Ctrl.
    const auto pick_is_ctrl = [&] {
        return (gimp && in_group(tool, kGimpPickTools)) || (krita && in_group(tool, kKritaPickTools));
    };
    switch (role) {
        case ToolModifierRole::ZoomOut:
        case ToolModifierRole::RetouchSource: return ctrl_if(gimp || krita);
        case ToolModifierRole::WheelZoom:
        case ToolModifierRole::ToningSwap:
        case ToolModifierRole::SelectionSubtract: return ctrl_if(gimp);
        case ToolModifierRole::PickColor: return ctrl_if(pick_is_ctrl());
        case ToolModifierRole::TemporaryMove: {
            // Avoids the key the tool already uses.
            const bool alt = pick_is_ctrl() || ((gimp || krita) && in_group(tool, kSourceTools)) ||
                             (gimp && in_group(tool, kSelectionTools | kToningTools));
            // Clone under Krita sets its source with Ctrl, so alt is true and the move goes to
            // Alt. Marquee moves with Alt under Gimp, where Ctrl subtracts, but with Ctrl under
            // Krita, where Alt subtracts.
            return ctrl_if(!alt);
        }
    }
    // Reached only by a role value outside the enumerators, since each case returns.
    return Qt::AltModifier;
}

Qt::KeyboardModifier tool_modifier(ToolModifierRole role, CanvasTool tool) noexcept {
    return tool_modifier(role, tool, active_tool_modifier_style());
}

Qt::Key tool_modifier_key(ToolModifierRole role, CanvasTool tool) noexcept {
    return tool_modifier(role, tool) == Qt::ControlModifier ? Qt::Key_Control : Qt::Key_Alt;
}

// Tests only the role's own flag, so further modifiers do not matter: Ctrl+Shift still counts as
// held for a role on Ctrl.
bool tool_modifier_held(ToolModifierRole role, CanvasTool tool, Qt::KeyboardModifiers modifiers) noexcept {
    return modifiers.testFlag(tool_modifier(role, tool));
}

bool tool_has_ctrl_tool_modifier(CanvasTool tool) noexcept {
    if (active_tool_modifier_style() == ToolModifierStyle::Velmor) {
        return false;
    }
    // A temporary move pushed to Alt means that Ctrl already serves the tool. Zoom is named
    // separately because its ZoomOut role is on Ctrl under Gimp and Krita, yet tool_modifier does
    // not move its TemporaryMove role away.
    return tool == CanvasTool::Zoom || tool_modifier(ToolModifierRole::TemporaryMove, tool) == Qt::AltModifier;
}

bool tool_has_selection_temporary_move(CanvasTool tool) noexcept { return in_group(tool, kSelectionTools); }

bool tool_uses_alt_left_for_color_pick(CanvasTool tool) noexcept { return in_group(tool, kColorPickAltTools); }
bool tool_supports_brush_adjust_drag(CanvasTool tool) noexcept { return in_group(tool, kBrushAdjustTools); }
bool tool_uses_brush_footprint_cursor(CanvasTool tool) noexcept { return in_group(tool, kFootprintTools); }
bool tool_has_own_brush_outline(CanvasTool tool) noexcept { return in_group(tool, kOwnOutlineTools); }
bool tool_stroke_uses_tip_shape(CanvasTool tool) noexcept { return in_group(tool, kTipShapeTools); }
// Does not look at the style: Brush is included even under Gimp, where tool_modifier puts its
// TemporaryMove role on Alt.
bool tool_has_ctrl_temporary_move(CanvasTool tool) noexcept {
    return in_group(tool, kFootprintTools | bit(CanvasTool::MagicEraser));
}
bool tool_paints_with_brush_tip(CanvasTool tool) noexcept { return in_group(tool, kTipStampTools); }

// Checks neither the keyboard nor the style; the caller decides when the swap applies. Applying it
// twice gives back the first tool, and Sponge or a value outside the tools comes back unchanged.
CanvasTool alt_swapped_toning_tool(CanvasTool tool) noexcept {
    switch (tool) {
        case CanvasTool::Dodge:
            return CanvasTool::Burn;
        case CanvasTool::Burn:
            return CanvasTool::Dodge;
        case CanvasTool::Blur:
            return CanvasTool::Sharpen;
        case CanvasTool::Sharpen:
            return CanvasTool::Blur;
        default:
            return tool;
    }
}

// Works in two passes: role placeholders become "%CTRL%" or "%ALT%" under the active style, then
// resolve_modifier_names handles those. For Selection Brush "%SUBTRACT_KEY%+drag" becomes
// "%CTRL%+drag" under Gimp and "%ALT%+drag" under Krita. WheelZoom has no placeholder.
QString resolve_tool_modifier_names(QString text, CanvasTool tool) {
    struct Placeholder {
        const char* text;
        ToolModifierRole role;
    };
    static constexpr Placeholder kPlaceholders[] = {
        {"%ZOOM_OUT_KEY%", ToolModifierRole::ZoomOut},         {"%PICK_KEY%", ToolModifierRole::PickColor},
        {"%SOURCE_KEY%", ToolModifierRole::RetouchSource},     {"%SWAP_KEY%", ToolModifierRole::ToningSwap},
        {"%SUBTRACT_KEY%", ToolModifierRole::SelectionSubtract}, {"%MOVE_KEY%", ToolModifierRole::TemporaryMove},
    };
    for (const Placeholder& placeholder : kPlaceholders) {
        text.replace(QLatin1String(placeholder.text),
                     tool_modifier(placeholder.role, tool) == Qt::ControlModifier ? QStringLiteral("%CTRL%")
                                                                                   : QStringLiteral("%ALT%"));
    }
    return resolve_modifier_names(std::move(text));
}

}  // namespace velmor::ui
