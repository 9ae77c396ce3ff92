// The per-tool constants of the palette: letter, group, icon, tooltip detail
// and the object names derived from the display name.

#include <QCoreApplication>

#include <array>

#include "ui/canvas/canvas_tool.h"

namespace velmor::ui {

namespace {

using G = ToolPaletteGroup;

// One row of kTools. The row does not name its tool; its position does.
struct ToolEntry {
    // Upper-case shortcut letter, or 0 for a tool without one.
    char key;
    ToolPaletteGroup group;
    const char* icon;
    // Read by tool_shows_brush_softness. The rows set to true are the tools of kBrushAdjustTools
    // in canvas_tool.cpp except Quick Select and Selection Brush; the two lists are separate, so a
    // new brush tool has to be entered in both.
    bool softness;
};

// Indexed by the CanvasTool value, so a new tool's row goes at the position of its number, not
// beside its group: Artboard is row 40 although it belongs to the Move group. A missing row would
// compile and leave a zeroed last entry with a null icon. No letter appears twice. A group can
// have no letter, as Detail does, or two, as Hand does with H and R.
constexpr std::array<ToolEntry, kCanvasToolCount> kTools{{
    {'V', G::Move, "tool-move", false},
    {'M', G::Marquee, "tool-marquee", false},
    {0, G::Marquee, "tool-marquee-ellipse", false},
    {'L', G::Lasso, "tool-lasso", false},
    {0, G::Lasso, "tool-magnetic-lasso", false},
    {'W', G::Wand, "tool-wand", false},
    {0, G::Wand, "tool-quick-select", false},
    {'B', G::Brush, "tool-brush", true},
    {'S', G::Stamp, "tool-clone", true},
    {0, G::Detail, "tool-smudge", true},
    {'E', G::Eraser, "tool-eraser", true},
    {'G', G::Fill, "tool-gradient", false},
    {0, G::Shape, "tool-line", true},
    {'U', G::Shape, "tool-rect", true},
    {0, G::Shape, "tool-ellipse", true},
    {0, G::Fill, "tool-fill", false},
    {'I', G::Pick, "tool-eyedropper", false},
    {'T', G::Type, "tool-text", false},
    {'H', G::Hand, "tool-pan", false},
    {'Z', G::ZoomSlot, "tool-zoom", false},
    {'J', G::Healing, "tool-healing", true},
    {'O', G::Toning, "tool-dodge", true},
    {0, G::Toning, "tool-burn", true},
    {0, G::Toning, "tool-sponge", true},
    {0, G::Detail, "tool-blur", true},
    {0, G::Detail, "tool-sharpen", true},
    {0, G::Stamp, "tool-pattern-stamp", true},
    {0, G::Detail, "tool-mixer-brush", true},
    {'P', G::Pen, "tool-pen", false},
    {'A', G::Path, "tool-path-select", false},
    {0, G::Path, "tool-direct-select", false},
    {0, G::Shape, "tool-polygon", false},
    {0, G::Shape, "tool-custom-shape", false},
    {0, G::Healing, "tool-spot-healing", true},
    {0, G::Healing, "tool-patch", false},
    {'C', G::Crop, "tool-crop", false},
    {0, G::Pen, "tool-add-anchor", false},
    {0, G::Pen, "tool-delete-anchor", false},
    {0, G::Pen, "tool-convert-point", false},
    {0, G::Wand, "tool-object-select", false},
    {0, G::Move, "tool-artboard", false},
    {0, G::Lasso, "tool-polygon-lasso", false},
    {0, G::Crop, "tool-perspective-crop", false},
    {0, G::Healing, "tool-red-eye", false},
    {0, G::Pick, "tool-ruler", false},
    {0, G::Healing, "tool-content-aware-move", false},
    {'R', G::Hand, "tool-rotate-view", false},
    {0, G::Type, "tool-type-mask", false},
    {0, G::Brush, "tool-color-replace", true},
    {0, G::Eraser, "tool-background-eraser", true},
    {0, G::Eraser, "tool-magic-eraser", false},
    {0, G::Lasso, "tool-selection-brush", false},
}};

// Indexed by the ToolPaletteGroup value, so the titles follow the enum order. ZoomSlot is 18,
// equal to the array size, and therefore has no entry.
constexpr std::array<const char*, kToolPaletteGroupCount> kGroupTitles{
    "Move Tools",  "Marquee Tools", "Lasso Tools",   "Wand Tools",    "Crop Tools",    "Brush Tools",
    "Eraser Tools", "Fill Tools",   "Stamp Tools",   "Healing Tools", "Detail Tools",  "Toning Tools",
    "Pen Tools",   "Path Tools",    "Shape Tools",   "Type Tools",    "Pick Tools",    "Hand Tools",
};

// Unlike a kTools row, an entry names its tool, so kDetails may be in any order and lists only the
// tools that have a text.
struct Detail {
    CanvasTool tool;
    // Source text for translation: QT_TRANSLATE_NOOP marks it for extraction and leaves it as it
    // is. Markers such as "%CTRL%" and "%SUBTRACT_KEY%" are still in it. Editing the wording
    // changes the lookup key, so existing translations of the old text no longer match.
    const char* text;
};

// Translated in the context "velmor::ui::MainWindow" when the tooltip is built.
constexpr Detail kDetails[] = {
    {CanvasTool::Move,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "%CTRL%+click selects a layer, Shift+click toggles it. %CTRL%+drag selects layers in a "
                       "rectangle; hold Shift before dragging to add. %ALT%+drag duplicates. Shift constrains layer "
                       "movement.")},
    {CanvasTool::Pen,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Click to place points, drag for curves, Shift keeps 45 degrees. On a path: click a segment to "
                       "add a point, click a point to delete it or an open end to continue it, %ALT%+click converts "
                       "it, %CTRL% moves points, %CTRL%+click away ends the path.")},
    {CanvasTool::PathSelect,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Select and move whole shapes. Shift+click adds or removes a shape, %ALT%+drag duplicates it, "
                       "%CTRL% switches to Direct Select. %CTRL%+T transforms the selected shapes.")},
    {CanvasTool::DirectSelect,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Select and drag points and handles. %ALT%+click selects a whole subpath, %ALT%+drag on a "
                       "handle breaks the pair, %CTRL% switches to Path Select. Delete removes the selected points.")},
    {CanvasTool::AddAnchor, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Click a path segment to insert a point.")},
    {CanvasTool::DeleteAnchor, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Click a point to remove it.")},
    {CanvasTool::ConvertPoint,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Click a point to switch it between corner and smooth.")},
    {CanvasTool::Artboard,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Drag on empty space to add an artboard, drag an artboard to move it with its content (%ALT% "
                       "copies it), drag a handle to resize it, click + to add one beside it.")},
    {CanvasTool::PolygonalLasso,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Click to place points, Shift keeps 45 degrees, %ALT%+drag draws freehand. Click the start "
                       "point, double-click or press Enter to close.")},
    {CanvasTool::PerspectiveCrop,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Drag a box or click four corners around a skewed area, then drag the corners or sides onto its "
                       "edges. The arrow marks the top of the result; Enter straightens it into a rectangle.")},
    {CanvasTool::Ruler,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Drag to measure, Shift keeps 45 degrees. Drag an end or the line to adjust it, %ALT%+drag an "
                       "end to measure an angle.")},
    {CanvasTool::RotateView,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Drag to turn the view, Shift snaps to 15 degrees. Esc or Reset View turns it upright. The "
                       "image does not change.")},
    {CanvasTool::TypeMask,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Type, then commit: the letters become a selection and no layer is made. Shift+click adds, "
                       "%ALT%+click subtracts, Shift+%ALT%+click intersects.")},
    {CanvasTool::ColorReplacement,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Paint over a color to replace it with the foreground color. Only pixels close to the color "
                       "under the center of the brush change.")},
    {CanvasTool::BackgroundEraser,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Paint over a color to erase it. Only pixels close to the color under the center of the brush "
                       "are erased.")},
    {CanvasTool::MagicEraser,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Click a color to erase it. Tolerance sets how close a color must be; Contiguous keeps to the "
                       "area connected to the click.")},
    {CanvasTool::SelectionBrush,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Paint to select, as with a brush. A lower Hardness gives a soft, partly selected edge. "
                       "%SUBTRACT_KEY%+drag takes away from the selection.")},
};

// Spreads the sparse kDetails list into a table with a slot for each tool, at compile time, so
// that a lookup is a single index. Pen's text, for instance, lands in slot 28. If a tool were
// listed twice, the later entry would win without a diagnostic.
constexpr std::array<const char*, kCanvasToolCount> kDetailByTool = [] {
    // The braces set each slot to null, which is what the 35 tools without a detail text keep.
    std::array<const char*, kCanvasToolCount> table{};
    for (const Detail& detail : kDetails) {
        table[static_cast<std::size_t>(detail.tool)] = detail.text;
    }
    return table;
}();

// The bounds check shared by the key, group and softness lookups. Null means a value outside
// 0..51; otherwise the pointer refers to the constant table and stays valid for the whole run.
[[nodiscard]] const ToolEntry* entry(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    return value >= 0 && value < kCanvasToolCount ? &kTools[static_cast<std::size_t>(value)] : nullptr;
}

// The display name without spaces and hyphens: the enumerator's spelling.
[[nodiscard]] QString joined_name(CanvasTool tool) {
    // Starts from the untranslated name, so object names are the same in every interface language.
    // Renaming a tool in kToolNames also renames its action and buttons, which breaks code or
    // style sheets that find them by object name. A value outside the tools gives "Tool", so the
    // result is not empty.
    QString name = QString::fromLatin1(tool_action_source(tool));
    name.remove(u' ');
    // Needed for "Content-Aware Move", the one display name with a hyphen, which becomes
    // "ContentAwareMove".
    name.remove(u'-');
    return name;
}

}  // namespace

// The lookup key is the context together with the English name, so both have to match the
// translation files exactly. Without a matching translation Qt returns the English name.
QString tool_name(CanvasTool tool) {
    return QCoreApplication::translate("velmor::ui::MainWindow", tool_action_source(tool));
}

// The result 0 does not tell a tool without a letter from a value outside the tools.
char tool_default_key(CanvasTool tool) noexcept {
    const ToolEntry* found = entry(tool);
    return found != nullptr ? found->key : 0;
}

// ZoomSlot is the answer both for Zoom and for an invalid value, so a caller that has to tell them
// apart must check the tool itself.
ToolPaletteGroup tool_palette_group(CanvasTool tool) noexcept {
    const ToolEntry* found = entry(tool);
    return found != nullptr ? found->group : ToolPaletteGroup::ZoomSlot;
}

// ZoomSlot needs no case of its own: its value 18 fails the upper bound and gives null, so callers
// have to handle null before using the title.
const char* tool_palette_group_title(ToolPaletteGroup group) noexcept {
    const int value = static_cast<int>(group);
    return value >= 0 && value < kToolPaletteGroupCount ? kGroupTitles[static_cast<std::size_t>(value)] : nullptr;
}

const char* tool_icon_name(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    // The lower bound is 1, not 0, because Move's own icon is the fallback: value 0 gives
    // "tool-move" either way. If the icon in row 0 changes, this literal has to change with it.
    return value >= 1 && value < kCanvasToolCount ? kTools[static_cast<std::size_t>(value)].icon : "tool-move";
}

// "Magic Wand" gives "toolMagicWandAction". The name keeps its capital here, unlike in the button
// names below.
QString tool_action_object_name(CanvasTool tool) {
    return QStringLiteral("tool") + joined_name(tool) + QStringLiteral("Action");
}

QString plain_tool_button_object_name(CanvasTool tool) {
    QString name = joined_name(tool);
    // Indexing the first character requires a non-empty name, which joined_name provides through
    // its "Tool" fallback. "Quick Select" arrives as "QuickSelect" and leaves as "quickSelect".
    name[0] = name[0].toLower();
    return name + QStringLiteral("ToolButton");
}

QString member_tool_button_object_name(CanvasTool tool) {
    QString name = plain_tool_button_object_name(tool);
    // Ten is the length of "ToolButton", the suffix that plain_tool_button_object_name appends; if
    // that suffix changes, this count has to follow. "magicWandToolButton" is cut to "magicWand"
    // and becomes "magicWandMemberButton".
    name.chop(10);
    return name + QStringLiteral("MemberButton");
}

// Null has two sources: a value outside the tools, stopped by the range check, and a tool whose
// slot was never filled from kDetails. The caller still has to translate the text and resolve its
// key markers, in that order, because the translation is looked up by the text with the markers in
// it.
const char* tool_tooltip_detail_source(CanvasTool tool) noexcept {
    const int value = static_cast<int>(tool);
    return value >= 0 && value < kCanvasToolCount ? kDetailByTool[static_cast<std::size_t>(value)] : nullptr;
}

bool tool_shows_brush_softness(CanvasTool tool) noexcept {
    const ToolEntry* found = entry(tool);
    // The null test has to come first, since entry gives null for a value outside the tools; such
    // a value yields false.
    return found != nullptr && found->softness;
}

}  // namespace velmor::ui
