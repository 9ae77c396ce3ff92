// Which modifier each tool holds for its temporary behaviours, per layout style.

#include <gtest/gtest.h>

#include "ui/canvas/canvas_tool.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {
namespace {

// Checks which modifier key a tool's temporary behaviours use under each layout style, and how
// that choice reaches key lookups, held-key tests and hint text. The table test passes the style
// as an argument, while the other tests go through calls that read a shared active style. Those
// tests set it through a scoped guard, which puts the earlier style back on leaving the scope, so
// one test's style does not leak into the next.
class ActiveStyle {
public:
    // The initialiser list runs before the body, so the old style is saved before it is
    // overwritten.
    explicit ActiveStyle(ToolModifierStyle style) : previous_(active_tool_modifier_style()) {
        set_active_tool_modifier_style(style);
    }
    ~ActiveStyle() { set_active_tool_modifier_style(previous_); }
    // A copy would restore the style a second time, perhaps after another guard had set its own.
    ActiveStyle(const ActiveStyle&) = delete;
    ActiveStyle& operator=(const ActiveStyle&) = delete;

private:
    ToolModifierStyle previous_;
};

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
using R = ToolModifierRole;
using T = CanvasTool;
using S = ToolModifierStyle;

TEST(ToolModifierKeys, Table) {
    struct Case {
        R role;
        T tool;
        S style;
        Qt::KeyboardModifier expected;
    };
    // Where a tool has another role listed beside TemporaryMove for the same style, the two take
    // opposite keys: Smudge in Gimp picks with Alt and moves with Ctrl, and in Krita the reverse.
    // The last three rows cast raw numbers to pin the fallback: role 7 gives Alt even for Brush in
    // Gimp, whose PickColor is Ctrl, and tool -1 still gives Ctrl for TemporaryMove.
    const Case cases[] = {
        {R::ZoomOut, T::Zoom, S::Velmor, Alt},          {R::ZoomOut, T::Zoom, S::Gimp, Ctrl},
        {R::ZoomOut, T::Zoom, S::Krita, Ctrl},          {R::WheelZoom, T::Hand, S::Gimp, Ctrl},
        {R::WheelZoom, T::Hand, S::Krita, Alt},         {R::PickColor, T::Brush, S::Gimp, Ctrl},
        {R::PickColor, T::Fill, S::Gimp, Ctrl},         {R::PickColor, T::Smudge, S::Gimp, Alt},
        {R::PickColor, T::Smudge, S::Krita, Ctrl},      {R::PickColor, T::Fill, S::Krita, Alt},
        {R::PickColor, T::MixerBrush, S::Krita, Ctrl},  {R::PickColor, T::Brush, S::Velmor, Alt},
        {R::RetouchSource, T::Clone, S::Velmor, Alt},   {R::RetouchSource, T::Clone, S::Krita, Ctrl},
        {R::ToningSwap, T::Dodge, S::Gimp, Ctrl},       {R::ToningSwap, T::Dodge, S::Krita, Alt},
        {R::SelectionSubtract, T::Marquee, S::Gimp, Ctrl}, {R::SelectionSubtract, T::Marquee, S::Krita, Alt},
        {R::TemporaryMove, T::Brush, S::Velmor, Ctrl},  {R::TemporaryMove, T::Clone, S::Velmor, Ctrl},
        {R::TemporaryMove, T::Brush, S::Gimp, Alt},     {R::TemporaryMove, T::Smudge, S::Gimp, Ctrl},
        {R::TemporaryMove, T::Marquee, S::Gimp, Alt},   {R::TemporaryMove, T::SelectionBrush, S::Gimp, Alt},
        {R::TemporaryMove, T::Sharpen, S::Gimp, Alt},   {R::TemporaryMove, T::HealingBrush, S::Gimp, Alt},
        {R::TemporaryMove, T::Smudge, S::Krita, Alt},   {R::TemporaryMove, T::Marquee, S::Krita, Ctrl},
        {R::TemporaryMove, T::Clone, S::Krita, Alt},    {R::TemporaryMove, T::Dodge, S::Krita, Ctrl},
        {static_cast<R>(7), T::Brush, S::Gimp, Alt},    {R::PickColor, static_cast<T>(52), S::Gimp, Alt},
        {R::TemporaryMove, static_cast<T>(-1), S::Gimp, Ctrl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool_modifier(c.role, c.tool, c.style), c.expected)
            << static_cast<int>(c.role) << " " << static_cast<int>(c.tool) << " " << static_cast<int>(c.style);
    }
}

TEST(ToolModifierKeys, StandardStyleIsAltExceptTemporaryMove) {
    ActiveStyle style(S::Velmor);
    for (int tool = 0; tool < kCanvasToolCount; ++tool) {
        // Roles are walked by number, 0 to 6, with 6 standing for TemporaryMove; a role added or
        // reordered means changing both this bound and the comparison below.
        for (int role = 0; role <= 6; ++role) {
            EXPECT_EQ(tool_modifier(static_cast<R>(role), static_cast<T>(tool)),
                      role == 6 ? Qt::ControlModifier : Qt::AltModifier);
        }
        // False for every tool although TemporaryMove is on Ctrl here, so that role does not count
        // towards this predicate.
        EXPECT_FALSE(tool_has_ctrl_tool_modifier(static_cast<T>(tool)));
    }
    EXPECT_EQ(tool_modifier_key(R::ZoomOut, T::Zoom), Qt::Key_Alt);
}

TEST(ToolModifierKeys, ActiveStylePredicates) {
    ActiveStyle style(S::Gimp);
    EXPECT_EQ(tool_modifier_key(R::ZoomOut, T::Zoom), Qt::Key_Control);
    // The extra Shift shows that the role's modifier only has to be among those held, not be the
    // only one.
    EXPECT_TRUE(tool_modifier_held(R::PickColor, T::Brush, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(tool_modifier_held(R::PickColor, T::Brush, Qt::AltModifier));
    EXPECT_TRUE(tool_has_ctrl_tool_modifier(T::Zoom));
    EXPECT_TRUE(tool_has_ctrl_tool_modifier(T::Lasso));
    EXPECT_TRUE(tool_has_ctrl_tool_modifier(T::Blur));
    EXPECT_FALSE(tool_has_ctrl_tool_modifier(T::Smudge));
    // Switching directly is fine while the guard lives: it still restores the style saved at its
    // construction, not Gimp.
    set_active_tool_modifier_style(S::Krita);
    EXPECT_TRUE(tool_has_ctrl_tool_modifier(T::Smudge));
    EXPECT_FALSE(tool_has_ctrl_tool_modifier(T::Lasso));
    int selection = 0;
    for (int tool = 0; tool < kCanvasToolCount; ++tool) {
        selection += tool_has_selection_temporary_move(static_cast<T>(tool)) ? 1 : 0;
    }
    // A tool that gains or loses the selection-style temporary move changes this total.
    EXPECT_EQ(selection, 11);
    EXPECT_TRUE(tool_has_selection_temporary_move(T::ContentAwareMove));
}

TEST(ToolModifierKeys, HintPlaceholdersResolveToKeyNames) {
    // The first two placeholders follow the style, while %CTRL% names the Ctrl key in both. With
    // the names Ctrl and Alt, Gimp gives "Ctrl: pick, Alt: move, Ctrl" and Velmor "Alt: pick,
    // Ctrl: move, Ctrl".
    const QString hint = QStringLiteral("%PICK_KEY%: pick, %MOVE_KEY%: move, %CTRL%");
    const QString ctrl = ctrl_key_name();
    const QString alt = alt_key_name();
    {
        ActiveStyle style(S::Gimp);
        EXPECT_EQ(resolve_tool_modifier_names(hint, T::Brush),
                  QStringLiteral("%1: pick, %2: move, %1").arg(ctrl, alt));
    }
    {
        ActiveStyle style(S::Velmor);
        EXPECT_EQ(resolve_tool_modifier_names(hint, T::Brush),
                  QStringLiteral("%1: pick, %2: move, %2").arg(alt, ctrl));
        EXPECT_EQ(resolve_tool_modifier_names(QStringLiteral("plain"), T::Brush), QStringLiteral("plain"));
    }
#ifdef Q_OS_MACOS
    // Qt maps ControlModifier to the Command key on macOS, so the shown name differs there.
    EXPECT_EQ(ctrl, QStringLiteral("Command"));
#else
    EXPECT_EQ(ctrl, QStringLiteral("Ctrl"));
    EXPECT_EQ(alt, QStringLiteral("Alt"));
#endif
}

}  // namespace
}  // namespace velmor::ui
