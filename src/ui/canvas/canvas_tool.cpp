#include "ui/canvas/canvas_tool.h"

#include <array>
#include <string_view>

namespace velmor::ui {

namespace {

struct ToolNames {
    std::u16string_view id;
    const char* display_name;
};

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

[[nodiscard]] const ToolNames* tool_names(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    if (value < 0 || value >= kCanvasToolCount) {
        return nullptr;
    }
    return &kToolNames[static_cast<std::size_t>(value)];
}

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

}  // namespace velmor::ui
