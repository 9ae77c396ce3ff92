// The tool palette of the window: its construction (tool actions in one
// exclusive group, the flyout groups with their cycle commands and letter
// filters, the Zoom slot, the colour commands and the footer), the tool
// change handler every tool choice ends in, the group stepping of letters
// and cycle commands, and the start-up restore of the last tool.

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <functional>

#include "ai/inference.h"
#include "core/process/startup_trace.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_events.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_flyouts_p.h"
#include "ui/tools/tool_icon.h"
#include "ui/tools/tool_palette_filters_p.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/type_menu.h"
#include "ui/window/selection/high_quality_object_selection_model.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// The order is that of the screen mode numbers: the flyout's marker and button use screen_mode()
// as an index into the actions found by these names.
constexpr std::array<const char*, 3> kScreenModeActionNames{
    "viewScreenModeStandardAction", "viewScreenModeFullWithMenusAction", "viewScreenModeFullAction"};

constexpr const char* kContext = "velmor::ui::MainWindow";

// The tables below hold source strings that are only marked for translation. The lookup happens
// here at the time of use, because the tables are static and exist before a translator is
// installed.
[[nodiscard]] QString translated(const char* source) { return QCoreApplication::translate(kContext, source); }

// How a group is stepped: its cycle command, the bare letter while Shift
// cycles, the bare letter while it only returns to the group.
enum class ToolGroupStep : int { Advance = 0, Cycle = 1, Select = 2 };

// One palette slot with its flyout. The first member is the primary tool: the slot shows it at the
// start, and its shortcut is the one the group letter acts through. The order of the members is
// the order of cycling.
struct ToolGroupEntry {
    int section;
    const char* title;
    const char* menu_name;
    const char* button_name;
    // Shorter groups leave the rest of the array at the enum's zero value, which is not an empty
    // marker. Loops must therefore stop at member_count and not at the array's size.
    std::array<CanvasTool, 5> members;
    int member_count;
    const char* cycle_text;
    const char* cycle_object_name;
    // The id under which the cycle command's shortcut is registered, so it is a key and not
    // display text, and it stays untranslated.
    const char* cycle_id;
    // Used twice: alone it steps or returns to the group, and with Shift it is the default key of
    // the cycle command. For the bare letter to work, the primary tool's own shortcut has to be
    // this same letter.
    Qt::Key letter;
};

using T = CanvasTool;

// The Wand group's Object Selection member joins it only where a
// segmentation runtime can run (never in this build on its own).
const std::array<ToolGroupEntry, 18> kToolGroups{{
    {0, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Tools"), "moveToolMenu", "moveToolButton",
     {T::Move, T::Artboard}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Move Tools"),
     "toolCycleMoveAction", "tools.cycle.move", Qt::Key_V},
    {0, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Marquee Tools"), "marqueeToolMenu", "marqueeToolButton",
     {T::Marquee, T::EllipticalMarquee}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Marquee Tools"),
     "toolCycleMarqueeAction", "tools.cycle.marquee", Qt::Key_M},
    {0, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lasso Tools"), "lassoToolMenu", "lassoToolButton",
     {T::Lasso, T::PolygonalLasso, T::MagneticLasso, T::SelectionBrush}, 4,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Lasso Tools"), "toolCycleLassoAction", "tools.cycle.lasso",
     Qt::Key_L},
    {0, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Wand Tools"), "wandToolMenu", "wandToolButton",
     {T::MagicWand, T::QuickSelect}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Wand Tools"),
     "toolCycleWandAction", "tools.cycle.wand", Qt::Key_W},
    {0, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Crop Tools"), "cropToolMenu", "cropToolButton",
     {T::Crop, T::PerspectiveCrop}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Crop Tools"),
     "toolCycleCropAction", "tools.cycle.crop", Qt::Key_C},
    {1, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Brush Tools"), "brushToolMenu", "brushToolButton",
     {T::Brush, T::ColorReplacement}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Brush Tools"),
     "toolCycleBrushAction", "tools.cycle.brush", Qt::Key_B},
    {1, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Eraser Tools"), "eraserToolMenu", "eraserToolButton",
     {T::Eraser, T::BackgroundEraser, T::MagicEraser}, 3,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Eraser Tools"), "toolCycleEraserAction",
     "tools.cycle.eraser", Qt::Key_E},
    {1, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fill Tools"), "gradientToolMenu", "gradientToolButton",
     {T::Gradient, T::Fill}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Fill Tools"),
     "toolCycleFillAction", "tools.cycle.gradient", Qt::Key_G},
    {2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Stamp Tools"), "stampToolMenu", "stampToolButton",
     {T::Clone, T::PatternStamp}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Stamp Tools"),
     "toolCycleStampAction", "tools.cycle.stamp", Qt::Key_S},
    {2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Healing Tools"), "healingToolMenu", "healingToolButton",
     {T::HealingBrush, T::SpotHealing, T::Patch, T::ContentAwareMove, T::RedEye}, 5,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Healing Tools"), "toolCycleHealingAction",
     "tools.cycle.healing", Qt::Key_J},
    {2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Detail Tools"), "detailToolMenu", "detailToolButton",
     {T::Smudge, T::MixerBrush, T::Blur, T::Sharpen}, 4,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Detail Tools"), "toolCycleDetailAction",
     "tools.cycle.detail", Qt::Key_R},
    {2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Toning Tools"), "toneToolMenu", "toneToolButton",
     {T::Dodge, T::Burn, T::Sponge}, 3, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Toning Tools"),
     "toolCycleToningAction", "tools.cycle.tone", Qt::Key_O},
    {3, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pen Tools"), "penToolMenu", "penToolButton",
     {T::Pen, T::AddAnchor, T::DeleteAnchor, T::ConvertPoint}, 4,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Pen Tools"), "toolCyclePenAction", "tools.cycle.pen",
     Qt::Key_P},
    {3, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Path Tools"), "pathSelectToolMenu", "pathSelectToolButton",
     {T::PathSelect, T::DirectSelect}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Path Tools"),
     "toolCyclePathAction", "tools.cycle.path_select", Qt::Key_A},
    {3, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shape Tools"), "shapeToolMenu", "shapeToolButton",
     {T::Rect, T::Ellipse, T::Polygon, T::Line, T::CustomShape}, 5,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Shape Tools"), "toolCycleShapeAction", "tools.cycle.shape",
     Qt::Key_U},
    {3, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Type Tools"), "typeToolMenu", "typeToolButton",
     {T::Type, T::TypeMask}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Type Tools"),
     "toolCycleTypeAction", "tools.cycle.type", Qt::Key_T},
    {4, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pick Tools"), "pickToolMenu", "pickToolButton",
     {T::Pick, T::Ruler}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Pick Tools"),
     "toolCyclePickAction", "tools.cycle.pick", Qt::Key_I},
    {4, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Hand Tools"), "handToolMenu", "handToolButton",
     {T::Hand, T::RotateView}, 2, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Cycle Hand Tools"),
     "toolCycleHandAction", "tools.cycle.hand", Qt::Key_H},
}};

// A full status text for one tool. Words between percent signs, such as %ALT%, are placeholders
// that tool_status_hint has replaced with key names for that tool.
struct ToolHint {
    CanvasTool tool;
    const char* text;
    // Adds the shared sentence about moving the selected pixels, which is kept in one place so
    // that it is translated once.
    bool move_hint;
};

// A tool without a row here gets a text built in tool_status_hint. The array size has to match the
// rows: a larger number would add empty rows with a null text and the enum's zero value as their
// tool.
const std::array<ToolHint, 25> kToolHints{{
    {T::Move,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Move: drag to move, Shift+drag keeps it horizontal or vertical, %ALT%+drag duplicates, and "
                       "%CTRL% held while dragging turns snapping off. %CTRL%+click selects a layer, Shift+click "
                       "toggles it. %CTRL%+drag selects a rectangle, as does a drag on empty space with Auto-Select "
                       "on."),
     false},
    {T::Marquee,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Rectangular Marquee: drag to select. Shift+drag adds, %SUBTRACT_KEY%+drag subtracts, "
                       "Shift+%SUBTRACT_KEY%+drag intersects. With nothing selected, Shift draws a square and "
                       "%SUBTRACT_KEY% draws from the center."),
     true},
    {T::EllipticalMarquee,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Elliptical Marquee: drag to select. Shift+drag adds, %SUBTRACT_KEY%+drag subtracts, "
                       "Shift+%SUBTRACT_KEY%+drag intersects. With nothing selected, Shift draws a circle and "
                       "%SUBTRACT_KEY% draws from the center."),
     true},
    {T::Lasso,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Lasso: drag around the area to select. Shift+drag adds, %SUBTRACT_KEY%+drag subtracts, "
                       "Shift+%SUBTRACT_KEY%+drag intersects. Press %ALT% mid-drag and let go of the button to click "
                       "straight segments until %ALT% is released."),
     true},
    {T::MagneticLasso,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Magnetic Lasso: click an edge and follow it; click to pin a point. Start with Shift+click to "
                       "add, %SUBTRACT_KEY%+click to subtract, Shift+%SUBTRACT_KEY%+click to intersect. Backspace "
                       "removes the last point, Enter closes, Esc cancels."),
     true},
    {T::MagicWand,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Magic Wand: click a color to select it. Shift+click adds, %SUBTRACT_KEY%+click subtracts, "
                       "Shift+%SUBTRACT_KEY%+click intersects."),
     true},
    {T::QuickSelect,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Quick Select: paint over the area to select; later strokes add to it. Shift+drag adds, "
                       "%SUBTRACT_KEY%+drag subtracts."),
     true},
    {T::Pen,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Pen: click to add points, drag for curves. On a path, click a segment to add a point, click a "
                       "point to delete it, %ALT%+click converts it, %CTRL%+drag selects or moves points."),
     false},
    {T::PathSelect,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Path Select: click a shape to select it, drag to move it, %ALT%+drag to duplicate it. "
                       "%CTRL%+T transforms the path, Delete removes the selected shape."),
     false},
    {T::DirectSelect,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Direct Select: click or marquee points, drag points or handles. Shift adds, arrows nudge, "
                       "Delete removes, %CTRL%+T transforms the selected points."),
     false},
    {T::Patch,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Patch: draw around the area to fix, then drag the selection to a clean source area, or press "
                       "Enter to remove the object automatically"),
     false},
    {T::Crop,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Crop: drag the handles to crop or extend the canvas (%ALT% resizes about the center), drag "
                       "inside to lay out a new box, drag outside it to rotate. Enter crops, Esc resets the box."),
     false},
    {T::AddAnchor,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Anchor Point: click a path segment to insert a point."), false},
    {T::DeleteAnchor, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Anchor Point: click a point to remove it."),
     false},
    {T::ConvertPoint,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Convert Point: click a point to switch it between corner and smooth."),
     false},
    {T::ObjectSelection,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Object Selection: drag a box around an object or click it. Shift+drag adds, "
                       "%SUBTRACT_KEY%+drag subtracts."),
     true},
    {T::Artboard,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Artboard: drag on empty space to add an artboard, drag one or its name to move it with its "
                       "content (%ALT% copies it), drag a handle to resize it, click + to add one beside it, "
                       "double-click a name to rename it. Arrows nudge."),
     false},
    {T::PolygonalLasso,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Polygonal Lasso: click to place points. Start with Shift+click to add, %SUBTRACT_KEY%+click "
                       "to subtract, Shift+%SUBTRACT_KEY%+click to intersect. Shift keeps 45 degrees, %ALT%+drag "
                       "draws freehand. Click the start point, double-click or press Enter to close; Backspace "
                       "removes the last point, Esc cancels."),
     true},
    {T::PerspectiveCrop,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Perspective Crop: drag a box or click four corners, then drag the corners or sides onto the "
                       "edges of the area. Drag inside to move it, just outside a corner to rotate it (Shift snaps to "
                       "15 degrees). The arrow marks the top of the result. Enter crops and straightens, Esc clears "
                       "the corners."),
     false},
    {T::RedEye,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Red Eye: click a red pupil, or drag a box around the eye. Pupil Size takes in more of the "
                       "reddish rim, Darken Amount sets how dark the pupil gets."),
     false},
    {T::Ruler,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Ruler: drag to measure, Shift keeps 45 degrees. Drag an end or the line to adjust it, "
                       "%ALT%+drag an end to add a second leg and measure the angle between them. Straighten levels "
                       "the line."),
     false},
    {T::ContentAwareMove,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Content-Aware Move: draw around an object, then drag the selection to its new place. Move "
                       "fills the spot it leaves, Extend keeps the original."),
     false},
    {T::RotateView,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Rotate View: drag to turn the view like a sheet of paper, Shift snaps to 15 degrees. Esc "
                       "turns it upright. Only the view turns; the image is unchanged."),
     false},
    {T::TypeMask,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Type Mask: click or drag a box and type. %CTRL%+Enter makes a selection from the letters; "
                       "Shift adds, %ALT% subtracts, Shift+%ALT% intersects. Esc cancels."),
     false},
    {T::SelectionBrush,
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                       "Selection Brush: paint to select. Shift+drag adds, %SUBTRACT_KEY%+drag subtracts."),
     true},
}};

// The status bar text of a tool, in the interface language, with the keys
// of the active tool modifier style.
[[nodiscard]] QString tool_status_hint(CanvasTool tool) {
    // A row of the table wins over the patterns further down, so a tool that has both shows the
    // text of its row.
    for (const ToolHint& hint : kToolHints) {
        if (hint.tool != tool) {
            continue;
        }
        QString text = translated(hint.text);
        if (hint.move_hint) {
            text += QLatin1Char(' ') + translated(QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                                    "%MOVE_KEY%+drag moves the selected pixels."));
        }
        return resolve_tool_modifier_names(text, tool);
    }
    const QString name = tool_name(tool);
    QString text;
    // These tools share sentences in which %1 is the tool name. QString::arg replaces only
    // numbered places, so placeholders like %ALT% pass through it and are filled in by the last
    // call.
    switch (tool) {
        case T::Brush:
        case T::MixerBrush:
        case T::ColorReplacement:
            text = translated(QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                "%1: Shift+click draws a line, %PICK_KEY%+click picks a color, "
                                                "%ALT%+right-drag changes size and softness."))
                       .arg(name);
            break;
        case T::Clone:
        case T::HealingBrush:
            text = translated(QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                "%1: %SOURCE_KEY%+click sets the source, Shift+click draws a line, "
                                                "%ALT%+right-drag changes size and softness."))
                       .arg(name);
            break;
        case T::Dodge:
        case T::Burn:
        case T::Blur:
        case T::Sharpen: {
            const QString pattern = translated(QT_TRANSLATE_NOOP(
                "velmor::ui::MainWindow",
                "%1: %SWAP_KEY%+drag paints with %2, Shift+click draws a line, %ALT%+right-drag changes size and "
                "softness."));
            // The hint names the tool that painting switches to while the swap key is held; the
            // same tool coming back means that there is no partner to name.
            const CanvasTool swapped = alt_swapped_toning_tool(tool);
            text = swapped == tool ? pattern.arg(name) : pattern.arg(name, tool_name(swapped));
            break;
        }
        default:
            // Tools without a brush footprint have no size or softness to explain, so their name
            // alone is the hint.
            if (!tool_uses_brush_footprint_cursor(tool)) {
                return resolve_tool_modifier_names(name, tool);
            }
            text = translated(QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                                "%1: Shift+click draws a line, %ALT%+right-drag changes size and "
                                                "softness."))
                       .arg(name);
            break;
    }
    return resolve_tool_modifier_names(text, tool);
}

// Commits a free transform or a warp in progress; nothing while the canvas
// has neither.
template <typename Canvas>
void finish_transforms(Canvas& canvas) {
    // Two independent checks instead of an else, so a warp still gets finished when a free
    // transform was committed just before.
    if (canvas.free_transform_active()) {
        canvas.commit_free_transform();
    }
    if (canvas.warp_transform_active()) {
        canvas.finish_warp_transform();
    }
}

// Does nothing for a canvas type that lacks the method. It has to be a template, because `if
// constexpr` drops the call from compilation only where it depends on a template parameter.
template <typename Canvas>
void forget_stroke_connect_point(Canvas& canvas) {
    if constexpr (requires { canvas.forget_stroke_connect_point(); }) {
        canvas.forget_stroke_connect_point();
    }
}

// Steps a group: `members` are the slot's members for cycling.
bool step_tool_group(const QList<QAction*>& members, const QToolButton* button, ToolGroupStep step) {
    // The result tells the caller whether a tool was triggered. An empty list gives false, and the
    // letter filter then lets the key press go its normal way.
    const qsizetype count = members.size();
    if (count == 0) {
        return false;
    }
    qsizetype checked = -1;
    for (qsizetype index = 0; index < count; ++index) {
        if (members[index]->isChecked()) {
            checked = index;
        }
    }
    if (checked >= 0) {
        // A member is active already. Select triggers it again and stays; the other two steps go
        // to the next one and wrap. With four members and the last checked, (3 + 1) % 4 is 0, the
        // first.
        members[step == ToolGroupStep::Select ? checked : (checked + 1) % count]->trigger();
        return true;
    }
    // None of the members is active, so the tool shown on the slot decides. It is missing from the
    // list when it is left out of cycling, and the index is then -1.
    const qsizetype shown = button == nullptr ? -1 : members.indexOf(button->defaultAction());
    if (shown < 0) {
        members.front()->trigger();
    } else {
        // Coming from another group, a bare letter returns to the tool last shown, while the cycle
        // command moves one past it. With Lasso shown, L gives Lasso and Shift+L gives Polygonal
        // Lasso.
        members[step == ToolGroupStep::Advance ? (shown + 1) % count : shown]->trigger();
    }
    return true;
}

// Lets the group letter step the group instead of triggering the primary
// tool; only while the primary tool's shortcut is the letter itself.
class ToolGroupLetterFilter : public QObject {
public:
    // The primary action is the filter's parent, so the filter is deleted together with the action
    // it watches.
    ToolGroupLetterFilter(QAction* primary, QKeySequence letter, std::function<bool()> callback)
        : QObject(primary), letter_(std::move(letter)), callback_(std::move(callback)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A QAction receives its shortcut as an event and triggers itself in response. Swallowing
        // the event here is what keeps the primary tool from being chosen in addition to the step.
        if (event->type() == QEvent::Shortcut) {
            auto* shortcut = static_cast<QShortcutEvent*>(event);
            // The event goes on to the action when the key is ambiguous, when the user has given
            // the primary tool another shortcut, or when the callback had nothing to step. The
            // tool is then chosen like any other.
            if (!shortcut->isAmbiguous() && shortcut->key() == letter_ && callback_ && callback_()) {
                shortcut->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The group's bare letter, compared with the whole key sequence of the event, so a combination
    // with Shift does not match.
    QKeySequence letter_;
    std::function<bool()> callback_;
};

// A tool button with no focus that carries the action; a right press
// activates the tool.
QToolButton* make_plain_tool_button(QWidget* parent, QAction* action, const QString& object_name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(action);
    // The filter is a child of the button, so the raw button pointer captured in its callback
    // stays valid for as long as the filter exists.
    auto* filter = new ToolButtonPressFilter(button);
    filter->on_right_press = [button, action] {
        // Both are checked because trigger() is called from outside the button's own click
        // handling; a disabled button must not start a tool.
        if (button->isEnabled() && action->isEnabled()) {
            action->trigger();
        }
    };
    button->installEventFilter(filter);
    return button;
}

// A right press or a double click opens the button's menu, unless the button is disabled.
void open_menu_on_right_press(QToolButton* button) {
    auto* press = new ToolButtonPressFilter(button);
    // One callback serves both gestures, so they cannot drift apart in what they open or in when
    // they are refused.
    const auto open = [button] {
        if (button->isEnabled()) {
            button->showMenu();
        }
    };
    press->on_right_press = open;
    press->on_double_click = open;
    button->installEventFilter(press);
}

}  // namespace

QToolBar* MainWindow::tool_palette() const { return tool_palette_.data(); }

ToolPaletteLayout* MainWindow::tool_palette_layout() const { return ToolPaletteLayout::of(tool_palette_.data()); }

// Builds the palette in numbered steps whose order matters. The quick mask and screen mode actions
// are looked up by object name, so the builders that make them have to run before this one. Slots
// are added first, the footer and its placement follow, and the stored customization is applied
// once everything it arranges exists.
void MainWindow::build_tool_palette(ActionBuildContext& context) {
    const startup_trace::Scope scope("mw.actions.tool_palette");
    const double factor = toolbar_icon_factor_;

    // 1. The tool bar.
    auto* bar = new QToolBar(tr("Tool Palette"), this);
    bar->setObjectName(QStringLiteral("toolPalette"));
    bar->setOrientation(Qt::Vertical);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setAllowedAreas(Qt::LeftToolBarArea);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int icon = tool_palette_length(20, factor);
    bar->setIconSize(QSize(icon, icon));
    bar->setProperty("toolPaletteCollapsedWidth", tool_palette_collapsed_width(factor));
    bar->setMinimumWidth(tool_palette_collapsed_width_of(bar));
    addToolBar(Qt::LeftToolBarArea, bar);
    tool_palette_ = bar;

    // 2. The action group and the stored choices.
    tool_action_group_ = new QActionGroup(this);
    // Exclusive, so checking one tool unchecks the previous one across all flyouts and the Zoom
    // slot, which joins this same group.
    tool_action_group_->setExclusive(true);
    // Read before the groups are built: each flyout opener is given the open mode while it is
    // made. The customization only takes effect in step 16.
    tool_palette_customization_ = stored_tool_palette_customization();
    tool_flyout_open_mode_ = stored_tool_flyout_open_mode();
    use_shift_for_tool_switch_ = stored_use_shift_for_tool_switch();

    // 3. Customize Tool Palette.
    customize_tool_palette_action_ = new QAction(tr("Customize Tool Palette..."), this);
    bind_action_text(customize_tool_palette_action_, "Customize Tool Palette...");
    customize_tool_palette_action_->setObjectName(QStringLiteral("windowCustomizeToolPaletteAction"));
    customize_tool_palette_action_->setMenuRole(QAction::NoRole);
    customize_tool_palette_action_->setProperty(kWorksWithoutDocumentProperty, true);
    addAction(customize_tool_palette_action_);
    register_hotkey(customize_tool_palette_action_, QStringLiteral("window.customize_tool_palette"), QKeySequence(),
                    QString());
    connect(customize_tool_palette_action_, &QAction::triggered, this,
            [this] { show_tool_palette_customization(0, nullptr); });
    if (context.window_menu != nullptr) {
        // In front of the Window menu's panel entries separator (appended while there is none).
        context.window_menu->insertAction(panel_entries_separator_, customize_tool_palette_action_);
    }

    // 4. The stash and the layout.
    auto* stash = new QWidget(this);
    stash->setObjectName(QStringLiteral("toolPaletteStash"));
    stash->hide();
    // The layout is created before the groups, since each group registers its slot with it.
    // add_tool_action also finds it through the bar when Zoom is added.
    auto* layout = new ToolPaletteLayout(bar, stash);

    // 5. The groups, then Zoom.
    const auto make_tool_action = [this](QActionGroup* group, QMenu* menu, CanvasTool tool) {
        // The window is the parent, not the menu or a button, so the action and its shortcut do
        // not depend on where the palette shows the tool.
        auto* action = new QAction(tool_name(tool), this);
        bind_action_text(action, tool_action_source(tool));
        apply_tool_icon(*action, tool);
        action->setCheckable(true);
        // The tool number travels in the action's data. activate_tool, the tool change handler and
        // the start-up restore all read the tool back from there.
        action->setData(static_cast<int>(tool));
        action->setObjectName(tool_action_object_name(tool));
        action->setProperty("toolPaletteToolId", tool_hotkey_id(tool));
        if (const char* detail = tool_tooltip_detail_source(tool)) {
            action->setProperty("velmor.tooltipDetail", QString::fromUtf8(detail));
        }
        // A zero letter means that the tool has no default key, and it is then registered with an
        // empty sequence so that the user can still assign one.
        const char letter = tool_default_key(tool);
        register_hotkey(action, tool_hotkey_id(tool),
                        letter == 0 ? QKeySequence() : QKeySequence(QString(QLatin1Char(letter))),
                        QStringLiteral("tools"));
        group->addAction(action);
        menu->addAction(action);
        // Qt only delivers a shortcut for an action that belongs to a suitable widget. Adding it
        // to the window keeps the key working while the flyout is closed.
        addAction(action);
        register_tool_action(action);
        return action;
    };

    for (const ToolGroupEntry& entry : kToolGroups) {
        auto* menu = new ToolFlyoutMenu(translated(entry.title), bar);
        menu->setObjectName(QLatin1String(entry.menu_name));
        bind_widget_text(menu, entry.title);
        QList<QAction*> members;
        for (int index = 0; index < entry.member_count; ++index) {
            members.append(make_tool_action(tool_action_group_, menu, entry.members[static_cast<std::size_t>(index)]));
        }
        // Object Selection is left out of the table because its presence is known only at run
        // time. Appended here, it becomes the last member and so the last one reached by cycling.
        if (entry.members.front() == T::MagicWand && ai::segmentation_available()) {
            members.append(make_tool_action(tool_action_group_, menu, T::ObjectSelection));
        }
        // A reference to the first member, used below for the slot's initial tool, the group
        // letter and the Brush check. The row must have at least one member.
        QAction* primary = members.front();
        if (entry.members.front() == T::Move) {
            move_tool_action_ = primary;
        } else if (entry.members.front() == T::Type) {
            type_tool_action_ = primary;
        }

        // The slot button.
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(entry.button_name));
        button->setProperty("toolFlyout", true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // With a delayed popup a click triggers the shown tool, and holding the button opens the
        // flyout.
        button->setPopupMode(QToolButton::DelayedPopup);
        // The default action gives the button its icon, text and checked state, so a slot displays
        // whichever member is set here.
        button->setDefaultAction(primary);
        button->setMenu(menu);
        button->setToolTip(primary->toolTip());
        button->setFocusPolicy(Qt::NoFocus);
        open_menu_on_right_press(button);
        // Opening by click or hold selects the shown tool; a hover only shows the menu.
        connect(menu, &QMenu::aboutToShow, button, [button] {
            // The property distinguishes the two ways of opening. Without this return, moving the
            // pointer across the palette in hover mode would change the active tool.
            if (button->property("toolFlyoutHoverOpening").toBool()) {
                return;
            }
            QAction* shown = button->defaultAction();
            // An active tool is not triggered again, because the handler would run in full, and
            // that includes committing a transform in progress.
            if (shown != nullptr && button->isEnabled() && shown->isEnabled() && !shown->isChecked()) {
                shown->trigger();
            }
        });
        new ToolFlyoutMenuPlacement(menu, button);
        // The menu and the button are both children of the bar, so neither owns the other. The
        // guarded pointer covers a marker that asks after the button has gone.
        const QPointer<QToolButton> guarded(button);
        new ToolFlyoutCurrentMarker(menu, [guarded]() -> QAction* {
            return guarded == nullptr ? nullptr : guarded->defaultAction();
        });
        new ToolFlyoutOpener(button, menu, tool_flyout_open_mode_);
        menu->setStyleSheet(tool_flyout_menu_style(bar->iconSize().width()));
        for (QAction* member : members) {
            // Keeps the slot showing the tool last chosen in its group, whether by click, key or
            // cycle command. The button is the connection's context, so the connection ends with
            // it.
            connect(member, &QAction::triggered, button, [this, button, menu, member] {
                if (ToolPaletteLayout* palette_layout = tool_palette_layout();
                    palette_layout != nullptr && palette_layout->tool_hidden(member)) {
                    return;
                }
                button->setDefaultAction(member);
                // The flyout belongs to the slot and not to a member, so it is set again along
                // with the new action.
                button->setMenu(menu);
                button->setToolTip(member->toolTip());
            });
        }

        // The cycle command.
        auto* cycle = new QAction(translated(entry.cycle_text), this);
        bind_action_text(cycle, entry.cycle_text);
        cycle->setObjectName(QLatin1String(entry.cycle_object_name));
        cycle->setMenuRole(QAction::NoRole);
        // Shift plus the group letter, for example Shift+B for the brush group. This is only the
        // default, as the user can change a registered key.
        const QKeySequence cycle_key(QKeyCombination(Qt::ShiftModifier, entry.letter));
        register_hotkey(cycle, QLatin1String(entry.cycle_id), cycle_key, QStringLiteral("tools"));
        addAction(cycle);
        register_tool_action(cycle);
        menu->addSeparator();
        menu->addAction(cycle);
        // Asked for at each step instead of being fixed now, because the customization can change
        // which tools take part. Without a layout the full list of members is used.
        const auto cycle_members = [this, button, members] {
            ToolPaletteLayout* palette_layout = tool_palette_layout();
            return palette_layout == nullptr ? members : palette_layout->cycle_members(button);
        };
        connect(cycle, &QAction::triggered, button,
                [button, cycle_members] { step_tool_group(cycle_members(), button, ToolGroupStep::Advance); });

        // The bare letter.
        primary->setAutoRepeat(false);
        primary->installEventFilter(new ToolGroupLetterFilter(
            primary, QKeySequence(QKeyCombination(entry.letter)), [this, button, primary, cycle_members] {
                // The preference is read at each key press, so a change works at once. When Shift
                // is not needed, the bare letter cycles; otherwise it only returns to the group's
                // current tool.
                if (!use_shift_for_tool_switch_) {
                    return step_tool_group(cycle_members(), button, ToolGroupStep::Cycle);
                }
                ToolPaletteLayout* palette_layout = tool_palette_layout();
                // A hidden primary tool gives false, which lets the key press through to the
                // action itself: the letter chooses that tool although no slot shows it.
                if (palette_layout != nullptr && palette_layout->tool_hidden(primary)) {
                    return false;
                }
                return step_tool_group(cycle_members(), button, ToolGroupStep::Select);
            }));

        // Each member also gets a plain button of its own, listed in the same order as the
        // actions, and both lists are handed to the layout with the slot.
        QList<QToolButton*> member_buttons;
        for (QAction* member : members) {
            member_buttons.append(make_plain_tool_button(
                bar, member, member_tool_button_object_name(static_cast<CanvasTool>(member->data().toInt()))));
        }
        layout->add_slot(entry.section, button, menu, members, cycle, member_buttons);
        if (entry.members.front() == T::Brush) {
            // Brush is the tool at the start. setChecked does not emit triggered, so no tool
            // change is handled while the window is still being built.
            primary->setChecked(true);
        }
    }
    // Zoom stands alone in the last section, without a flyout, but shares the exclusive group, so
    // choosing it releases the other tools and ends in the same handler.
    add_tool_action(bar, tool_action_group_, tool_name(T::Zoom), T::Zoom, QKeySequence(Qt::Key_Z), 4);

    // 6. Double-clicking Zoom shows actual pixels.
    if (auto* zoom_button = findChild<QToolButton*>(QStringLiteral("zoomToolButton"))) {
        auto* filter = new MouseDoubleClickFilter(zoom_button);
        filter->on_double_click = [this] {
            if (active_canvas_ == nullptr) {
                return;
            }
            // A factor of 1.0 shows one image pixel per screen pixel. The information display is
            // refreshed after it, so that it reads the new zoom.
            active_canvas_->set_view_zoom_centered(1.0);
            refresh_document_info();
            statusBar()->showMessage(tr("Actual Pixels"));
        };
        zoom_button->installEventFilter(filter);
    }

    // 7. Every tool choice ends in the one handler.
    connect(tool_action_group_, &QActionGroup::triggered, this,
            [this](QAction* action) { handle_tool_action_triggered(action); });

    // 8. The Type menu.
    if (context.type_menu != nullptr) {
        build_type_menu(*this, *context.type_menu);
    }

    // 9. The colour commands.
    auto* default_action = new QAction(tr("Default Colors"), this);
    // Both commands are made before the footer because its constructor takes them. What they do is
    // connected in step 13.
    default_action->setObjectName(QStringLiteral("colorDefaultAction"));
    auto* swap_action = new QAction(tr("Swap Colors"), this);
    swap_action->setObjectName(QStringLiteral("colorSwapAction"));
    addAction(default_action);
    addAction(swap_action);
    register_hotkey(default_action, QStringLiteral("color.default"), QKeySequence(Qt::Key_D), QStringLiteral("color"));
    register_hotkey(swap_action, QStringLiteral("color.swap"), QKeySequence(Qt::Key_X), QStringLiteral("color"));

    // 10. The footer.
    auto* footer = new ToolPaletteFooter(default_action, swap_action,
                                         findChild<QAction*>(QStringLiteral("selectQuickMaskAction")), bar);
    footer->set_scale(factor);
    tool_palette_footer_ = footer;
    // Queued: the dialog opens after the double click's events are done.
    connect(footer, &ToolPaletteFooter::quick_mask_double_clicked, this, [this] { quick_mask_options_dialog(); },
            Qt::QueuedConnection);
    // Plain pointers for refresh_color_buttons. The destroyed connections below set them to null,
    // since the swatches go away with the bar while the window may still refresh its colours.
    foreground_color_well_ = footer->foreground_swatch();
    background_color_well_ = footer->background_swatch();
    footer->foreground_swatch()->setToolTip(tr("Foreground color"));
    footer->background_swatch()->setToolTip(tr("Background color"));
    connect(footer->foreground_swatch(), &QObject::destroyed, this, [this] { foreground_color_well_ = nullptr; });
    connect(footer->background_swatch(), &QObject::destroyed, this, [this] { background_color_well_ = nullptr; });

    // 11. The screen mode flyout.
    std::array<QAction*, 3> mode_actions{};
    for (std::size_t index = 0; index < kScreenModeActionNames.size(); ++index) {
        mode_actions[index] = findChild<QAction*>(QLatin1String(kScreenModeActionNames[index]));
    }
    auto* cycle_mode = findChild<QAction*>(QStringLiteral("viewScreenModeCycleAction"));
    // The standard mode and the cycle command are enough for the button; a missing action for
    // another mode only leaves its entry out of the menu.
    if (mode_actions[0] != nullptr && cycle_mode != nullptr) {
        auto* button = new QToolButton(footer);
        button->setObjectName(QStringLiteral("screenModeButton"));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setProperty("toolFlyout", true);
        button->setPopupMode(QToolButton::DelayedPopup);
        screen_mode_button_ = button;
        auto* menu = new ToolFlyoutMenu(button);
        menu->setObjectName(QStringLiteral("screenModeFlyoutMenu"));
        for (QAction* mode : mode_actions) {
            if (mode != nullptr) {
                menu->addAction(mode);
            }
        }
        menu->addSeparator();
        menu->addAction(cycle_mode);
        button->setMenu(menu);
        open_menu_on_right_press(button);
        new ToolFlyoutMenuPlacement(menu, button);
        new ToolFlyoutCurrentMarker(menu, [this, mode_actions]() -> QAction* {
            const auto index = static_cast<std::size_t>(screen_mode());
            // The mode number is checked against the three actions before it is used as an index;
            // any other number gives null, so no entry is marked.
            return index < mode_actions.size() ? mode_actions[index] : nullptr;
        });
        // The mode entries show their icons only in this menu.
        connect(menu, &QMenu::aboutToShow, menu, [mode_actions] {
            for (QAction* mode : mode_actions) {
                if (mode != nullptr) {
                    mode->setIconVisibleInMenu(true);
                }
            }
        });
        connect(menu, &QMenu::aboutToHide, menu, [mode_actions] {
            for (QAction* mode : mode_actions) {
                if (mode != nullptr) {
                    mode->setIconVisibleInMenu(false);
                }
            }
        });
        menu->setStyleSheet(tool_flyout_menu_style(bar->iconSize().width()));
        // A click moves to the next mode, while holding, a right press or a double click opens the
        // list.
        connect(button, &QToolButton::clicked, this, [this] { cycle_screen_mode(); });
        const auto refresh_button = [this, mode_actions] {
            const auto index = static_cast<std::size_t>(screen_mode());
            refresh_screen_mode_button(*this, index < mode_actions.size() ? mode_actions[index] : nullptr);
        };
        // The button's look depends on the current mode and on the language, so it is refreshed
        // when the cycle command reports a change, after a language switch, and once now for the
        // first display.
        connect(cycle_mode, &QAction::changed, button, refresh_button);
        register_retranslation(refresh_button);
        refresh_button();
        footer->set_screen_mode_button(button);
    }

    // 12. The footer's place at the bottom.
    auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    auto* placer = new ToolPaletteFooterPlacer(bar, footer, extension, layout);
    bar->installEventFilter(placer);
    if (extension != nullptr) {
        extension->installEventFilter(placer);
    }
    placer->apply();
    // The layout keeps this callback, and nothing here ties its lifetime to the placer's, so the
    // pointer is guarded.
    const QPointer<ToolPaletteFooterPlacer> guarded_placer(placer);
    layout->on_geometry_changed = [guarded_placer] {
        if (guarded_placer != nullptr) {
            guarded_placer->apply();
        }
    };

    // 13. The wells and the colour commands.
    connect(footer->foreground_swatch(), &QPushButton::clicked, this, [this] { choose_primary_color(); });
    connect(footer->background_swatch(), &QPushButton::clicked, this, [this] { choose_secondary_color(); });
    connect(swap_action, &QAction::triggered, this, [this] { swap_colors(); });
    connect(default_action, &QAction::triggered, this, [this] { default_colors(); });
    // Both commands act on the active canvas and do nothing without one, so they are registered
    // with the commands that need a document.
    register_document_action(default_action);
    register_document_action(swap_action);

    // 14. Expansion.
    if (extension != nullptr) {
        // Qt calls the filter installed last first. For events of the bar that means the
        // reservation, then the lock, and then the footer placer from step 12, so moving these
        // installations changes who sees an event first.
        bar->installEventFilter(new ToolPaletteExpansionLock(bar, extension));
        auto* reservation = new ToolPaletteExpansionReservation(bar, extension);
        bar->installEventFilter(reservation);
        extension->installEventFilter(reservation);
        connect(extension, &QToolButton::toggled, reservation,
                [reservation](bool checked) { reservation->toggled(checked); });
    }

    // 15. The palette's context menu.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QToolBar::customContextMenuRequested, this,
            [this, bar](const QPoint& point) { show_tool_palette_context_menu(bar->mapToGlobal(point)); });

    // 16. The customization.
    layout->apply(tool_palette_customization_);
    apply_tool_palette_footer_rows();
    // The wells were created a moment ago and carry no colours yet; without a canvas this gives
    // them the remembered ones.
    refresh_color_buttons();

    // 17. For the builders that follow.
    context.tool_palette_bar = bar;
    context.color_default = default_action;
    context.color_swap = swap_action;
}

// Makes a tool without a flyout. The set-up of the action matches that of the group members,
// except that the caller supplies the text and key and the tool bar is the action's parent.
QAction* MainWindow::add_tool_action(QToolBar* toolbar, QActionGroup* group, const QString& text, CanvasTool tool,
                                     const QKeySequence& key, int section) {
    auto* action = new QAction(text, toolbar);
    bind_action_text(action, tool_action_source(tool));
    apply_tool_icon(*action, tool);
    action->setCheckable(true);
    action->setData(static_cast<int>(tool));
    action->setObjectName(tool_action_object_name(tool));
    action->setProperty("toolPaletteToolId", tool_hotkey_id(tool));
    if (const char* detail = tool_tooltip_detail_source(tool)) {
        action->setProperty("velmor.tooltipDetail", QString::fromUtf8(detail));
    }
    register_hotkey(action, tool_hotkey_id(tool), key, QStringLiteral("tools"));
    group->addAction(action);
    addAction(action);
    register_tool_action(action);
    QToolButton* button = make_plain_tool_button(toolbar, action, plain_tool_button_object_name(tool));
    // The slot has one member, no menu, no cycle command and no separate member buttons. On a tool
    // bar without a palette layout the button is created but not placed here.
    if (ToolPaletteLayout* layout = ToolPaletteLayout::of(toolbar)) {
        layout->add_slot(section, button, nullptr, {action}, nullptr, {});
    }
    return action;
}

void MainWindow::apply_tool_palette_footer_rows() {
    ToolPaletteFooter* footer = tool_palette_footer();
    if (footer == nullptr) {
        return;
    }
    // The list names what is hidden while the footer is told what is shown, hence the negations.
    // The arguments go in the order colours, quick mask, screen mode; an absent name means shown.
    const QStringList& hidden = tool_palette_customization_.hidden_footer_items;
    footer->set_shown_rows(!hidden.contains(QStringLiteral("colors")), !hidden.contains(QStringLiteral("quick_mask")),
                           !hidden.contains(QStringLiteral("screen_mode")));
}

// ---- Tool switching.

void MainWindow::activate_tool(CanvasTool tool) {
    if (tool_action_group_ == nullptr) {
        return;
    }
    // Goes through trigger(), so a tool chosen by code takes the same path as a click. A tool
    // without an action, such as Object Selection when no runtime is available, leaves the current
    // tool as it is.
    for (QAction* action : tool_action_group_->actions()) {
        if (action->data().toInt() == static_cast<int>(tool)) {
            action->trigger();
            return;
        }
    }
}

// Finishes what the old tool left open, hands the new tool to the canvas, and then updates the
// settings, focus, options bar and status text, which depend on the new tool. It also runs when
// the active tool is chosen again.
void MainWindow::handle_tool_action_triggered(QAction* action) {
    if (action == nullptr) {
        return;
    }
    const auto tool = static_cast<CanvasTool>(action->data().toInt());
    const bool type_tool = tool == T::Type || tool == T::TypeMask;
    CanvasTool previous = current_tool_;
    if (active_canvas_ != nullptr) {
        // Done while current_tool_ and the canvas still have the old tool, so the pending
        // transform is committed under the tool it belongs to.
        finish_transforms(*active_canvas_);
        // Choosing the Type tool again keeps the text being edited open.
        if (!(type_tool && tool == current_tool_)) {
            finish_active_text_editor();
        }
        // Read again, as the canvas is checked again below, because the two finishing calls run
        // code that may change either of them.
        previous = current_tool_;
        current_tool_ = tool;
        if (active_canvas_ != nullptr) {
            active_canvas_->set_tool(tool);
            forget_stroke_connect_point(*active_canvas_);
        }
    } else {
        current_tool_ = tool;
    }
    // Choosing the active tool again is not reported as a change. The id is passed on from its
    // seventh character, which cuts off a prefix as long as "tools.".
    if (tool != previous) {
        fire_theme_event(ThemeSoundEvent::ToolChanged,
                         {{QStringLiteral("tool"), tool_hotkey_id(tool).mid(6)}});
    }
    apply_selection_edge_settings_for_tool(tool);
    // Only these two erasers use the separate brush settings. Magic Eraser counts as a non-eraser
    // here, and every other tool switches the settings back.
    set_eraser_brush_settings_active(tool == T::Eraser || tool == T::BackgroundEraser);
    if (active_canvas_ != nullptr) {
        // With a canvas the whole tool state is saved a little later, so quick switching does not
        // write each time. Without one, only the choice of the tool is saved.
        schedule_save_tool_settings();
        // An open text editor keeps the keyboard when a type tool is chosen. In other cases the
        // canvas takes it, so that its keys work right after a click on the palette.
        const bool keeps_editor = type_tool && active_canvas_->findChild<QTextEdit*>(
                                                   QStringLiteral("inlineTextEditor")) != nullptr;
        if (!keeps_editor) {
            active_canvas_->setFocus(Qt::OtherFocusReason);
        }
    } else {
        save_active_tool_setting();
    }
    refresh_options_bar(*this);
    refresh_document_info();
    statusBar()->showMessage(tool_status_hint(tool));
    // Comes last, so the tool is fully set up whatever the user answers to the offer.
    if (tool == T::ObjectSelection) {
        maybe_offer_high_quality_object_selection_model(*this);
    }
}

void MainWindow::set_use_shift_for_tool_switch(bool value) {
    // The setting is written only if it differs from the stored value, but the member is updated
    // in either case. The group letters read the member at each key press.
    if (value != stored_use_shift_for_tool_switch()) {
        set_stored_use_shift_for_tool_switch(value);
    }
    use_shift_for_tool_switch_ = value;
}

// Checks the stored tool without running the tool change handler, so it has to do by hand the
// parts that matter at the start. An id that matches no action leaves Brush active.
void MainWindow::restore_startup_tool_selection() {
    if (tool_action_group_ == nullptr) {
        return;
    }
    const QString id = app_settings().value(QStringLiteral("tools/activeTool")).toString();
    if (id.isEmpty()) {
        return;
    }
    for (QAction* action : tool_action_group_->actions()) {
        const auto tool = static_cast<CanvasTool>(action->data().toInt());
        if (tool_hotkey_id(tool) != id) {
            continue;
        }
        // Brush was already checked while the palette was built, so there is nothing to change.
        if (tool == T::Brush) {
            return;
        }
        // No canvas exists yet: the tool reaches the first one when it is added.
        action->setChecked(true);
        current_tool_ = tool;
        // The slot normally follows its members through their triggered signals, which stay silent
        // here. The flyout that contains the action is therefore looked up and its button set
        // directly. The screen mode button carries the same property, but its menu does not hold a
        // tool.
        for (QToolButton* button : findChildren<QToolButton*>()) {
            if (button->property("toolFlyout").toBool() && button->menu() != nullptr &&
                button->menu()->actions().contains(action)) {
                QMenu* menu = button->menu();
                button->setDefaultAction(action);
                button->setMenu(menu);
                button->setToolTip(action->toolTip());
            }
        }
        refresh_options_bar(*this);
        return;
    }
}

}  // namespace velmor::ui
