/*
 * Pins the lookup tables and small rules behind the tools: keys, palette groups, icons, object
 * names, tooltips, brush steps and brush presets. Most tests walk plain integers through tool_of()
 * and compare what the free functions return, including for numbers that belong to no tool, where
 * a fallback is expected. The tooltip test builds its own QAction, and the last test applies a
 * preset to a bare CanvasWidget, so no main window is needed. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <cstring>

#include "support/qt_print.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/brush_size_step.h"
#include "ui/shell/memory_budgets.h"
#include "ui/tools/brush_presets.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {
namespace {

// Casts without a range check on purpose of the callers: they pass numbers such as 52 and -1,
// which name no tool, to reach the fallback branches.
[[nodiscard]] CanvasTool tool_of(int value) { return static_cast<CanvasTool>(value); }

// Tools are given by number, so inserting or reordering enumerators makes a row fail even if the
// tables were changed along with them.
TEST(ToolCatalogue, ConstantsAtTheirValues) {
    struct Case {
        int value;
        // 0 means that the tool has no default key of its own.
        char key;
        ToolPaletteGroup group;
        const char* icon;
        const char* action;
        const char* plain_button;
        const char* member_button;
    };
    // The object names are built from the tool's name: "Move" gives toolMoveAction, moveToolButton
    // and moveMemberButton. The last row, 52, lies just past the last tool and shows the
    // fallbacks: the generic name "Tool" yields toolToolAction, with the Move icon and the
    // ZoomSlot group.
    const Case cases[] = {
        {0, 'V', ToolPaletteGroup::Move, "tool-move", "toolMoveAction", "moveToolButton", "moveMemberButton"},
        {2, 0, ToolPaletteGroup::Marquee, "tool-marquee-ellipse", "toolEllipticalMarqueeAction",
         "ellipticalMarqueeToolButton", "ellipticalMarqueeMemberButton"},
        {5, 'W', ToolPaletteGroup::Wand, "tool-wand", "toolMagicWandAction", "magicWandToolButton",
         "magicWandMemberButton"},
        {16, 'I', ToolPaletteGroup::Pick, "tool-eyedropper", "toolPickAction", "pickToolButton", "pickMemberButton"},
        {17, 'T', ToolPaletteGroup::Type, "tool-text", "toolTypeAction", "typeToolButton", "typeMemberButton"},
        {18, 'H', ToolPaletteGroup::Hand, "tool-pan", "toolHandAction", "handToolButton", "handMemberButton"},
        {19, 'Z', ToolPaletteGroup::ZoomSlot, "tool-zoom", "toolZoomAction", "zoomToolButton", "zoomMemberButton"},
        {39, 0, ToolPaletteGroup::Wand, "tool-object-select", "toolObjectSelectionAction",
         "objectSelectionToolButton", "objectSelectionMemberButton"},
        {40, 0, ToolPaletteGroup::Move, "tool-artboard", "toolArtboardAction", "artboardToolButton",
         "artboardMemberButton"},
        {41, 0, ToolPaletteGroup::Lasso, "tool-polygon-lasso", "toolPolygonalLassoAction",
         "polygonalLassoToolButton", "polygonalLassoMemberButton"},
        {45, 0, ToolPaletteGroup::Healing, "tool-content-aware-move", "toolContentAwareMoveAction",
         "contentAwareMoveToolButton", "contentAwareMoveMemberButton"},
        {46, 'R', ToolPaletteGroup::Hand, "tool-rotate-view", "toolRotateViewAction", "rotateViewToolButton",
         "rotateViewMemberButton"},
        {48, 0, ToolPaletteGroup::Brush, "tool-color-replace", "toolColorReplacementAction",
         "colorReplacementToolButton", "colorReplacementMemberButton"},
        {51, 0, ToolPaletteGroup::Lasso, "tool-selection-brush", "toolSelectionBrushAction",
         "selectionBrushToolButton", "selectionBrushMemberButton"},
        {52, 0, ToolPaletteGroup::ZoomSlot, "tool-move", "toolToolAction", "toolToolButton", "toolMemberButton"},
    };
    for (const Case& c : cases) {
        const CanvasTool tool = tool_of(c.value);
        EXPECT_EQ(tool_default_key(tool), c.key) << c.value;
        EXPECT_EQ(tool_palette_group(tool), c.group) << c.value;
        // Icon names are C strings, so they are compared by content; a plain equality check would
        // compare the pointers.
        EXPECT_STREQ(tool_icon_name(tool), c.icon) << c.value;
        EXPECT_EQ(tool_action_object_name(tool), QString::fromLatin1(c.action)) << c.value;
        EXPECT_EQ(plain_tool_button_object_name(tool), QString::fromLatin1(c.plain_button)) << c.value;
        EXPECT_EQ(member_tool_button_object_name(tool), QString::fromLatin1(c.member_button)) << c.value;
    }
    // The hotkey id does not follow the display name: tool 16 is called "Pick" but keeps the id
    // "tools.eyedropper". Deriving one from the other would break this pair.
    EXPECT_EQ(tool_hotkey_id(tool_of(16)), QStringLiteral("tools.eyedropper"));
    EXPECT_EQ(tool_hotkey_id(tool_of(51)), QStringLiteral("tools.selection_brush"));
    EXPECT_EQ(tool_hotkey_id(tool_of(52)), QStringLiteral("tools.unknown"));
    EXPECT_EQ(tool_name(tool_of(16)), QStringLiteral("Pick"));
    EXPECT_EQ(tool_name(tool_of(52)), QStringLiteral("Tool"));
}

// Sorts every tool into its group and counts members and default keys there, so moving a tool to
// another group changes two of the totals.
TEST(ToolCatalogue, GroupsHoldThePalettesMembers) {
    // One slot more than the group count, because a group's number may equal
    // kToolPaletteGroupCount; the checks and the loop below include that value too.
    int members[kToolPaletteGroupCount + 1] = {};
    int letters[kToolPaletteGroupCount + 1] = {};
    for (int value = 0; value < kCanvasToolCount; ++value) {
        const int group = static_cast<int>(tool_palette_group(tool_of(value)));
        // These two stop the test before the group is used as an array index, so a bad value
        // cannot write outside the arrays.
        ASSERT_GE(group, 0);
        ASSERT_LE(group, kToolPaletteGroupCount);
        ++members[group];
        letters[group] += tool_default_key(tool_of(value)) != 0 ? 1 : 0;
    }
    // One number for each group in enum order, 19 in all. They add up to 52, the number of tools,
    // so a new tool needs its group's number raised here.
    const int expected[] = {2, 2, 4, 3, 2, 2, 3, 2, 2, 5, 4, 3, 4, 2, 5, 2, 2, 2, 1};
    for (int group = 0; group <= kToolPaletteGroupCount; ++group) {
        EXPECT_EQ(members[group], expected[group]) << group;
    }
    // Every group has its primary letter; only the Hand group has two (H and R)
    // and the Detail group none.
    EXPECT_EQ(letters[static_cast<int>(ToolPaletteGroup::Hand)], 2);
    EXPECT_EQ(letters[static_cast<int>(ToolPaletteGroup::Detail)], 0);
    EXPECT_STREQ(tool_palette_group_title(ToolPaletteGroup::Fill), "Fill Tools");
    EXPECT_STREQ(tool_palette_group_title(ToolPaletteGroup::Toning), "Toning Tools");
    // This group has no title, and the function says so with a null pointer, which callers must
    // check before using the text.
    EXPECT_EQ(tool_palette_group_title(ToolPaletteGroup::ZoomSlot), nullptr);
}

// Counts the tools that have a detail text; the others return null. Adding or removing a text
// means changing the 17.
TEST(ToolCatalogue, SeventeenToolsCarryADetailLine) {
    int with_detail = 0;
    // Runs past the last tool, so a number beyond it that returned a text would push the count
    // over 17.
    for (int value = 0; value <= 60; ++value) {
        with_detail += tool_tooltip_detail_source(tool_of(value)) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(with_detail, 17);
    EXPECT_EQ(tool_tooltip_detail_source(CanvasTool::Brush), nullptr);
    EXPECT_STREQ(tool_tooltip_detail_source(CanvasTool::DeleteAnchor), "Click a point to remove it.");
}

// Sets up an action by hand with data, id, detail and shortcut, then has the tooltip built and
// takes it apart again. Everything must be set before refresh_action_tooltip(), since the tooltip
// is read straight after that call.
TEST(ToolCatalogue, TooltipsResolveEveryPlaceholder) {
    struct Case {
        CanvasTool tool;
        const char* shortcut;
        // True for a tool with a detail text, which goes on a second line below the name.
        bool two_lines;
    };
    const Case cases[] = {
        {CanvasTool::SelectionBrush, "", true},
        {CanvasTool::Move, "V", true},
        {CanvasTool::Brush, "B", false},
        {CanvasTool::Burn, "", false},
    };
    for (const Case& c : cases) {
        QAction action(QString::fromLatin1(tool_action_source(c.tool)));
        action.setData(static_cast<int>(c.tool));
        action.setProperty("toolPaletteToolId", tool_hotkey_id(c.tool));
        // Without a detail the property stays unset. Brush takes this path, and its tooltip must
        // then have no line break.
        if (const char* detail = tool_tooltip_detail_source(c.tool)) {
            action.setProperty("velmor.tooltipDetail", QString::fromLatin1(detail));
        }
        action.setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
        refresh_action_tooltip(&action);
        const QString tooltip = action.toolTip();
        const QString first = tooltip.section(u'\n', 0, 0);
        const QString name = QString::fromLatin1(tool_action_source(c.tool));
        // The first line is the name alone, or the name with its shortcut in brackets, so Move
        // with V has to end in "(V)".
        EXPECT_EQ(first, *c.shortcut ? QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(c.shortcut)) : name);
        EXPECT_EQ(tooltip.contains(u'\n'), c.two_lines) << tooltip.toStdString();
        // A percent sign left in the text would be a placeholder such as %1 that was not filled
        // in.
        EXPECT_FALSE(tooltip.contains(u'%')) << tooltip.toStdString();
    }
}

// Checks the total first and then single tools, because a total of 18 would still hold if one tool
// gained the softness control while another lost it.
TEST(ToolCatalogue, SoftnessShowsForTheEighteenBrushTools) {
    int count = 0;
    for (int value = 0; value < 60; ++value) {
        count += tool_shows_brush_softness(tool_of(value)) ? 1 : 0;
    }
    EXPECT_EQ(count, 18);
    for (const int value : {12, 13, 14, 48, 49, 33, 27}) {
        EXPECT_TRUE(tool_shows_brush_softness(tool_of(value))) << value;
    }
    // 52 and -1 lie outside the tool range and must read as false; the other numbers are real
    // tools that show no softness.
    for (const int value : {31, 32, 47, 50, 51, 52, -1}) {
        EXPECT_FALSE(tool_shows_brush_softness(tool_of(value))) << value;
    }
}

// Covers two stepping rules: the size step grows with the size, while hardness moves between fixed
// stops.
TEST(BrushSteps, ProportionalSizeAndSteppedHardness) {
    struct SizeCase {
        int size, direction;
        bool coarse;
        int step;
    };
    // The step is an amount without a sign. Fine steps fit 10 percent, rounded: 25 gives 3 and
    // leads to 28, and from 28 down the step is again 3, back to 25. Coarse steps fit 30 percent:
    // 100 goes up by 30 but down by 23, as 30 percent of the resulting 77 is 23. Small sizes still
    // move, by 1 when fine, and by 2 for a coarse step from 1.
    const SizeCase sizes[] = {{25, 1, false, 3}, {28, -1, false, 3}, {100, 1, true, 30}, {100, -1, true, 23},
                              {1, 1, true, 2},   {5, 1, false, 1},   {10, -1, false, 1}, {4, 1, false, 1}};
    for (const SizeCase& c : sizes) {
        EXPECT_EQ(proportional_brush_step(c.size, c.direction, c.coarse), c.step) << c.size << " " << c.direction;
    }
    struct HardnessCase {
        int hardness, direction, next;
    };
    // The stops are 0, 25, 50, 75 and 100. 30 goes up to 50 or down to 25, and a value already on
    // a stop moves to the next one. Input outside the range counts as the nearer end first, so -5
    // goes up to 25 and 130 goes down to 75. At the ends the value stays, and direction 0 acts
    // like up.
    const HardnessCase hardness[] = {{30, 1, 50}, {30, -1, 25}, {100, 1, 100}, {0, -1, 0}, {-5, 1, 25},
                                     {130, -1, 75}, {0, 0, 25}, {25, -1, 0}, {75, 1, 100}, {50, -1, 25}};
    for (const HardnessCase& c : hardness) {
        EXPECT_EQ(stepped_brush_hardness(c.hardness, c.direction), c.next) << c.hardness << " " << c.direction;
    }
}

// Compares the built-in list by position, so the order of the presets is fixed here along with
// their values.
TEST(BrushPresets, SixBuiltInsAndTheirLookup) {
    struct Case {
        const char* id;
        int size, opacity, flow, softness;
        bool airbrush;
    };
    const Case cases[] = {{"soft_round", 12, 100, 100, 75, false}, {"hard_round", 25, 100, 100, 0, false},
                          {"square", 25, 100, 100, 0, false},      {"pencil", 4, 100, 100, 0, false},
                          {"ink", 12, 92, 100, 20, false},         {"airbrush", 56, 100, 12, 100, true}};
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(builtin_brush_presets().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const BrushPreset& preset = builtin_brush_presets()[i];
        EXPECT_EQ(preset.id, QString::fromLatin1(cases[i].id));
        EXPECT_EQ(preset.size, cases[i].size);
        EXPECT_EQ(preset.opacity, cases[i].opacity);
        EXPECT_EQ(preset.flow, cases[i].flow);
        EXPECT_EQ(preset.softness, cases[i].softness);
        EXPECT_EQ(preset.airbrush, cases[i].airbrush);
    }
    EXPECT_EQ(builtin_brush_presets()[2].tip_id, QStringLiteral("builtin.square"));
    // "round" is another name for hard_round. The lookup is case-sensitive, so "Hard_Round" finds
    // nothing and comes back as an empty optional.
    EXPECT_EQ(find_brush_preset(u"round")->id, QStringLiteral("hard_round"));
    EXPECT_FALSE(find_brush_preset(u"Hard_Round").has_value());
    EXPECT_FALSE(find_brush_preset(u"").has_value());
    // Turns the other name into the stored id and leaves a real id such as "ink" as it is.
    EXPECT_EQ(canonical_brush_preset_id(u"round"), QStringLiteral("hard_round"));
    EXPECT_EQ(canonical_brush_preset_id(u"ink"), QStringLiteral("ink"));
    EXPECT_EQ(default_startup_brush_preset_id(), QStringLiteral("hard_round"));
}

// Size, softness and build-up are first moved away from the preset's values, so 25, 0 and off
// afterwards must come from applying it. Build-up ends off in line with the airbrush flag, which
// is false for hard_round.
TEST(BrushPresets, ApplyingAPresetSetsTheCanvasBrush) {
    CanvasWidget canvas;
    canvas.set_brush_build_up(true);
    canvas.set_brush_size(300);
    canvas.set_brush_softness(75);
    apply_brush_preset(canvas, *find_brush_preset(default_startup_brush_preset_id()));
    EXPECT_EQ(canvas.brush_size(), 25);
    EXPECT_EQ(canvas.brush_opacity(), 100);
    EXPECT_EQ(canvas.brush_flow(), 100);
    EXPECT_EQ(canvas.brush_softness(), 0);
    EXPECT_FALSE(canvas.brush_build_up());
}

}  // namespace
}  // namespace velmor::ui
