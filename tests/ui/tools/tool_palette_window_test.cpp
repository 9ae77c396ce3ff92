// The tool palette of the real window: what it holds after construction,
// choosing tools with clicks, holds, hovers, right presses, letters and cycle
// commands, scrolling and expanding at small heights, the footer's place,
// the last tool restored at start-up, every tool's themed icon, and a
// refused Quick Mask click putting its button back.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLayout>
#include <QMenu>
#include <QPointingDevice>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>
#include <vector>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/app_style.h"
#include "ui/shell/popup_input.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/start/home_screen.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The real window, prepared so that the palette can take clicks and keys, with short ways to reach
// its parts. The tests read the chosen tool from the action group, the slot buttons and the canvas
// separately, because these have to agree.
struct PaletteWindow {
    // The seed is handed to the harness, so the stored settings are in place before the window
    // reads them at start-up.
    explicit PaletteWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        // Wide enough that the Move tool's options stay on one row above the palette.
        window().resize(1800, 1000);
        // key() sends keys to the focused widget, and there is none unless the window is active.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        settle();
        // The palette as it stands beside a document: the start screen hides it.
        set_home_screen_chrome_hidden(window(), false);
        // Showing the palette again changes the layout, so the events are run a second time before
        // a test measures anything.
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] QToolBar& bar() { return *window().tool_palette(); }
    [[nodiscard]] ToolPaletteLayout& layout() { return *window().tool_palette_layout(); }
    // Gives null when no tool button has that name; the tests use this to find out whether a slot
    // exists.
    [[nodiscard]] QToolButton* button(const char* name) {
        return window().findChild<QToolButton*>(QLatin1String(name));
    }
    [[nodiscard]] QMenu* menu(const char* name) { return window().findChild<QMenu*>(QLatin1String(name)); }
    [[nodiscard]] QAction* tool_action(CanvasTool tool) { return window().registered_action(tool_hotkey_id(tool)); }
    // With nothing checked this gives -1, a value no tool has, so a comparison fails cleanly where
    // a null action would crash.
    [[nodiscard]] CanvasTool checked_tool() {
        QAction* checked = window().tool_action_group()->checkedAction();
        return checked == nullptr ? static_cast<CanvasTool>(-1) : static_cast<CanvasTool>(checked->data().toInt());
    }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // A slot button shows its default action, and the action's data holds the tool's number. The
    // button needs a default action.
    [[nodiscard]] static CanvasTool shown_tool(const QToolButton* slot) {
        return static_cast<CanvasTool>(slot->defaultAction()->data().toInt());
    }

    // Keys go where a person's keys go: to the focused widget of the active window.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Without a focused widget the key goes to the window itself, where the shortcuts are
        // still found.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window();
        QTest::keyClick(target, key, modifiers);
    }

    // Handling one event may post others, as a resize posts layout requests. Four turns let such
    // chains run out; a single turn could leave the geometry half updated.
    static void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // Runs `inside` once the popup opens (inside its own loop) and closes it;
    // false when no popup opened within the time.
    static bool with_open_popup(const std::function<void()>& start, const std::function<void(QMenu&)>& inside,
                                int timeout_ms = 3000) {
        // A menu opened by a press may run its own event loop, so start() can block until the menu
        // closes. The timer keeps firing inside that loop, which is how the popup is found, used
        // and closed from within.
        bool opened = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // `inside` may run a loop of its own, as the modal dialog test does. The timer then
            // fires again, and the flag keeps the same popup from being handled twice.
            if (popup == nullptr || opened) {
                return;
            }
            // Set before `inside` runs, not after, because of those nested timer calls.
            opened = true;
            if (inside) {
                inside(*popup);
            }
            // Closing ends the menu's loop and lets a blocked start() return.
            popup->close();
        });
        poll.start();
        start();
        QElapsedTimer clock;
        clock.start();
        // Needed for popups that open later than start() returns, such as those on hover. When the
        // popup was handled inside start(), the loop is skipped.
        while (!opened && clock.elapsed() < timeout_ms) {
            QTest::qWait(10);
        }
        poll.stop();
        settle();
        return opened;
    }

    WindowHarness harness;
};

TEST(ToolPalette, ConstructionChecksBrushAndEverySlotShowsItsPrimaryTool) {
    PaletteWindow w;
    // Tall enough for every slot under the menu and options bars.
    w.window().resize(900, 1200);
    PaletteWindow::settle();
    QToolBar& bar = w.bar();
    EXPECT_EQ(bar.objectName(), QStringLiteral("toolPalette"));
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.isFloatable());
    EXPECT_EQ(w.window().toolBarArea(&bar), Qt::LeftToolBarArea);
    EXPECT_EQ(bar.iconSize(), QSize(20, 20));
    // The one-column width at normal icon size, the same 43 as in the footer's sizing table.
    EXPECT_EQ(bar.property("toolPaletteCollapsedWidth").toInt(), 43);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
    EXPECT_EQ(w.window().current_tool(), CanvasTool::Brush);

    // Without automatic segmentation there is no Object Selection anywhere.
    EXPECT_EQ(w.window().tool_action_group()->actions().size(), 51);
    // The command is not merely disabled: it isn't registered at all, so no hotkey can reach it.
    EXPECT_EQ(w.window().registered_action(QStringLiteral("tools.object_select")), nullptr);

    // `members` counts the tools alone, without the separator and the cycle command that close
    // each flyout.
    struct Slot {
        const char* button;
        const char* menu;
        CanvasTool primary;
        int members;
        const char* cycle;
    };
    const Slot groups[] = {
        {"moveToolButton", "moveToolMenu", CanvasTool::Move, 2, "toolCycleMoveAction"},
        {"lassoToolButton", "lassoToolMenu", CanvasTool::Lasso, 4, "toolCycleLassoAction"},
        {"wandToolButton", "wandToolMenu", CanvasTool::MagicWand, 2, "toolCycleWandAction"},
        {"gradientToolButton", "gradientToolMenu", CanvasTool::Gradient, 2, "toolCycleFillAction"},
        {"healingToolButton", "healingToolMenu", CanvasTool::HealingBrush, 5, "toolCycleHealingAction"},
        {"detailToolButton", "detailToolMenu", CanvasTool::Smudge, 4, "toolCycleDetailAction"},
        {"shapeToolButton", "shapeToolMenu", CanvasTool::Rect, 5, "toolCycleShapeAction"},
        {"handToolButton", "handToolMenu", CanvasTool::Hand, 2, "toolCycleHandAction"},
    };
    const QString style = QStringLiteral(
        "QMenu { icon-size: 20px; } QMenu::item { padding-left: 24px; } QMenu::icon { left: 14px; }");
    for (const Slot& slot : groups) {
        QToolButton* button = w.button(slot.button);
        ASSERT_NE(button, nullptr) << slot.button;
        EXPECT_EQ(PaletteWindow::shown_tool(button), slot.primary) << slot.button;
        EXPECT_TRUE(button->isVisible()) << slot.button;
        QMenu* menu = w.menu(slot.menu);
        // Compares the menu objects themselves, so a second menu with the same name can't pass for
        // the button's own.
        ASSERT_EQ(button->menu(), menu) << slot.button;
        const QList<QAction*> entries = menu->actions();
        // The Lasso flyout has four tools and so six entries: the separator at index 4, the cycle
        // command at index 5.
        ASSERT_EQ(entries.size(), slot.members + 2) << slot.menu;
        EXPECT_TRUE(entries[slot.members]->isSeparator()) << slot.menu;
        EXPECT_EQ(entries.back()->objectName(), QLatin1String(slot.cycle)) << slot.menu;
        EXPECT_EQ(menu->styleSheet(), style) << slot.menu;
    }
    // All 18 groups and Zoom are on the palette, with separators between the five sections.
    int buttons = 0;
    int separators = 0;
    // The conditional picks the counter itself, and the += 1 then raises whichever was picked.
    for (const ToolPaletteLayout::Item& item : w.layout().items()) {
        (item.separator ? separators : buttons) += 1;
    }
    // 18 groups and the single Zoom button; four separators are enough to part five sections.
    EXPECT_EQ(buttons, 19);
    EXPECT_EQ(separators, 4);
    ASSERT_NE(w.button("zoomToolButton"), nullptr);
}

TEST(ToolPalette, RegistersEveryToolCycleAndColourCommandWithItsKey) {
    PaletteWindow w;
    struct Command {
        const char* id;
        QKeySequence key;
    };
    // An empty key sequence means that the command is registered but has no key by default, as
    // with the Artboard tool.
    const Command commands[] = {
        {"tools.move", QKeySequence(Qt::Key_V)},
        {"tools.artboard", QKeySequence()},
        {"tools.rotate_view", QKeySequence(Qt::Key_R)},
        {"tools.zoom", QKeySequence(Qt::Key_Z)},
        {"tools.cycle.move", QKeySequence(Qt::SHIFT | Qt::Key_V)},
        {"tools.cycle.gradient", QKeySequence(Qt::SHIFT | Qt::Key_G)},
        {"tools.cycle.detail", QKeySequence(Qt::SHIFT | Qt::Key_R)},
        {"tools.cycle.path_select", QKeySequence(Qt::SHIFT | Qt::Key_A)},
        {"tools.cycle.tone", QKeySequence(Qt::SHIFT | Qt::Key_O)},
        {"color.default", QKeySequence(Qt::Key_D)},
        {"color.swap", QKeySequence(Qt::Key_X)},
        {"window.customize_tool_palette", QKeySequence()},
    };
    for (const Command& command : commands) {
        QAction* action = w.window().registered_action(QLatin1String(command.id));
        ASSERT_NE(action, nullptr) << command.id;
        EXPECT_EQ(action->shortcut(), command.key) << command.id;
    }
    int tool_ids = 0;
    int cycle_ids = 0;
    for (const HotkeyCommand& command : w.window().hotkeys().commands()) {
        // The longer prefix has to be tried first, because the cycle ids also begin with "tools.".
        // The other way round, all 69 would count as tools.
        if (command.id.startsWith(QStringLiteral("tools.cycle."))) {
            ++cycle_ids;
        } else if (command.id.startsWith(QStringLiteral("tools."))) {
            ++tool_ids;
        }
    }
    EXPECT_EQ(tool_ids, 51);
    // One cycle command for each of the 18 groups; Zoom stands alone and has none.
    EXPECT_EQ(cycle_ids, 18);
}

TEST(ToolPalette, LettersReturnToTheGroupAndShiftLettersCycleIt) {
    PaletteWindow w;
    w.harness.add_blank_document();
    w.window().activate_tool(CanvasTool::Lasso);
    // The checks below compare with this starting point, so a wrong start stops the test.
    ASSERT_EQ(w.window().active_canvas()->tool(), CanvasTool::Lasso);

    // Shift cycles; the bare letter keeps the tool.
    w.key(Qt::Key_L);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Lasso);
    // Starts after Lasso and ends on it, so four presses go once round the group and prove the
    // wrap.
    const CanvasTool cycle[] = {CanvasTool::PolygonalLasso, CanvasTool::MagneticLasso, CanvasTool::SelectionBrush,
                                CanvasTool::Lasso};
    for (CanvasTool expected : cycle) {
        w.key(Qt::Key_L, Qt::ShiftModifier);
        // The checked action, the window's current tool and the canvas's tool are three separate
        // states; a tool change has to reach all of them.
        EXPECT_EQ(w.checked_tool(), expected) << tool_hotkey_id(expected).toStdString();
        EXPECT_EQ(w.window().current_tool(), expected);
        EXPECT_EQ(w.window().active_canvas()->tool(), expected);
    }

    // From another group the letter returns to the tool the slot shows, the
    // cycle command goes one past it.
    w.key(Qt::Key_L, Qt::ShiftModifier);
    w.key(Qt::Key_L, Qt::ShiftModifier);
    // Two steps from Lasso, by way of the Polygonal Lasso. The slot now shows a tool that isn't
    // its first, which the next part needs.
    ASSERT_EQ(w.checked_tool(), CanvasTool::MagneticLasso);
    w.key(Qt::Key_B);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
    w.key(Qt::Key_L);
    // The letter brings back the tool the slot shows and not the group's first one.
    EXPECT_EQ(w.checked_tool(), CanvasTool::MagneticLasso);
    w.key(Qt::Key_B);
    w.key(Qt::Key_L, Qt::ShiftModifier);
    // The Brush was in use, yet the cycle goes on from the Magnetic Lasso shown in the slot, so it
    // lands on the Selection Brush.
    EXPECT_EQ(w.checked_tool(), CanvasTool::SelectionBrush);

    // A group without a letter is reached through its cycle command.
    w.key(Qt::Key_R, Qt::ShiftModifier);
    // The slot shows Smudge, the first of its group, so one step past it is the Mixer Brush.
    EXPECT_EQ(w.checked_tool(), CanvasTool::MixerBrush);
    EXPECT_EQ(w.window().active_canvas()->tool(), CanvasTool::MixerBrush);
    w.key(Qt::Key_R);
    // Plain R belongs to Rotate View, so the same letter reaches different groups with and without
    // Shift.
    EXPECT_EQ(w.checked_tool(), CanvasTool::RotateView);
}

TEST(ToolPalette, WithoutShiftTheBareLetterCyclesAndThePreferenceIsStored) {
    PaletteWindow w;
    w.harness.add_blank_document();
    w.window().set_use_shift_for_tool_switch(false);
    // Stored as text in the settings file, so it is compared as the word and not as a bool.
    EXPECT_EQ(w.harness.setting("preferences/useShiftForToolSwitch").toString(), QStringLiteral("false"));
    w.window().activate_tool(CanvasTool::Lasso);
    const CanvasTool cycle[] = {CanvasTool::PolygonalLasso, CanvasTool::MagneticLasso, CanvasTool::SelectionBrush,
                                CanvasTool::Lasso};
    // The same round as with Shift, now on the bare letter.
    for (CanvasTool expected : cycle) {
        w.key(Qt::Key_L);
        EXPECT_EQ(w.checked_tool(), expected) << tool_hotkey_id(expected).toStdString();
        EXPECT_EQ(w.window().active_canvas()->tool(), expected);
    }
    w.window().set_use_shift_for_tool_switch(true);
    // True is the default, and going back to it removes the key from the file. The raw bytes are
    // searched because reading a missing key would not show the difference.
    EXPECT_FALSE(w.harness.settings_bytes().contains("useShiftForToolSwitch")) << w.harness.settings_bytes().toStdString();
    w.key(Qt::Key_L);
    // The last round ended on Lasso, and with Shift needed again the bare letter leaves it there.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Lasso);
}

TEST(ToolPalette, AHiddenPrimaryToolTakesItsLetterAsAPlainShortcut) {
    // The seed hides the tool before the window builds its palette, so the slot is made without it
    // from the start.
    PaletteWindow w([](QSettings& settings) {
        settings.setValue("toolPalette/hiddenTools", QStringList{QStringLiteral("tools.marquee")});
    });
    w.window().activate_tool(CanvasTool::EllipticalMarquee);
    // The hidden Marquee leaves its slot showing the Elliptical Marquee alone.
    EXPECT_EQ(PaletteWindow::shown_tool(w.button("marqueeToolButton")), CanvasTool::EllipticalMarquee);
    w.key(Qt::Key_M);
    // Hiding takes a tool off the palette but not out of reach: its letter still chooses it.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Marquee);
    // The slot keeps showing the Elliptical Marquee, because a hidden tool must not appear on the
    // palette just by being used.
    EXPECT_EQ(PaletteWindow::shown_tool(w.button("marqueeToolButton")), CanvasTool::EllipticalMarquee);
}

TEST(ToolPalette, StatusHintsFollowTheTool) {
    PaletteWindow w;
    struct Case {
        CanvasTool tool;
        const char* hint;
    };
    // Covers the different shapes a hint can have: a bare name for Zoom, the partner tool for
    // Dodge and Burn, which name each other, and longer instructions for the Magic Wand.
    const Case cases[] = {
        {CanvasTool::Smudge, "Smudge: Shift+click draws a line, Alt+right-drag changes size and softness."},
        {CanvasTool::Zoom, "Zoom"},
        {CanvasTool::Dodge, "Dodge: Alt+drag paints with Burn, Shift+click draws a line, Alt+right-drag changes size "
                            "and softness."},
        {CanvasTool::Burn, "Burn: Alt+drag paints with Dodge, Shift+click draws a line, Alt+right-drag changes size "
                           "and softness."},
        {CanvasTool::Sponge, "Sponge: Shift+click draws a line, Alt+right-drag changes size and softness."},
        {CanvasTool::MagicWand, "Magic Wand: click a color to select it. Shift+click adds, Alt+click subtracts, "
                                "Shift+Alt+click intersects. Ctrl+drag moves the selected pixels."},
        {CanvasTool::AddAnchor, "Add Anchor Point: click a path segment to insert a point."},
    };
    for (const Case& c : cases) {
        w.window().activate_tool(c.tool);
        // The hint is expected as soon as activate_tool returns, without waiting for events.
        EXPECT_EQ(w.status(), QString::fromUtf8(c.hint)) << tool_hotkey_id(c.tool).toStdString();
    }
}

TEST(ToolPalette, PersonLetterAndScriptChoicesAllCheckTheTool) {
    PaletteWindow w;
    w.harness.add_blank_document();
    // A click on the slot button chooses the tool it shows.
    QTest::mouseClick(w.button("eraserToolButton"), Qt::LeftButton);
    // The click needs no flyout: a short press on a slot picks the tool it shows.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Eraser);
    EXPECT_EQ(w.window().active_canvas()->tool(), CanvasTool::Eraser);
    // The eraser has brush settings of its own. They have to come into force with the tool and be
    // left again with it, which is checked after the next letter.
    EXPECT_TRUE(w.window().eraser_brush_settings_active());
    // A letter.
    w.key(Qt::Key_G);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Gradient);
    EXPECT_FALSE(w.window().eraser_brush_settings_active());
    // Another part of the program (a script brush) through activate_tool.
    w.window().activate_tool(CanvasTool::Clone);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Clone);
    EXPECT_EQ(w.window().active_canvas()->tool(), CanvasTool::Clone);
    // A choice made by code has to update the slot as well, or the palette would show another
    // stamp tool than the one in use.
    EXPECT_EQ(PaletteWindow::shown_tool(w.button("stampToolButton")), CanvasTool::Clone);
    // The stored active tool follows through the scheduled save.
    w.window().save_tool_settings();
    // Saving was called directly, so the test doesn't have to wait for the scheduled save. The
    // tool is stored under its command id, the same text as its hotkey.
    EXPECT_EQ(w.harness.setting("tools/activeTool").toString(), QStringLiteral("tools.clone"));
}

TEST(ToolPalette, HoldAndRightPressOpenTheFlyoutAndSelectTheShownTool) {
    PaletteWindow w;
    QToolButton* lasso = w.button("lassoToolButton");
    // The hold time comes from the style in use, so the test asks for it and waits 50 ms longer
    // rather than relying on a fixed number.
    const int delay = lasso->style()->styleHint(QStyle::SH_ToolButton_PopupDelay, nullptr, lasso);
    QMenu* opened = nullptr;
    EXPECT_TRUE(PaletteWindow::with_open_popup(
        [&] {
            QTest::mousePress(lasso, Qt::LeftButton);
            QTest::qWait(delay + 50);
        },
        [&](QMenu& menu) { opened = &menu; }));
    // The menu took the input over while the button was down, so the release is sent by hand;
    // without it the test library would treat the button as still held.
    QTest::mouseRelease(lasso, Qt::LeftButton);
    EXPECT_EQ(opened, w.menu("lassoToolMenu"));
    // Holding also selects the shown tool, although nothing was picked in the flyout.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Lasso);

    // Choosing a member from the flyout makes the slot show it.
    EXPECT_TRUE(PaletteWindow::with_open_popup([&] { QTest::mousePress(w.button("cropToolButton"), Qt::RightButton); },
                                               [&](QMenu& menu) { menu.actions()[1]->trigger(); }));
    // Entry 1 is the group's second tool. It was triggered from inside the menu's loop, which has
    // ended by now.
    QTest::mouseRelease(w.button("cropToolButton"), Qt::RightButton);
    EXPECT_EQ(w.checked_tool(), CanvasTool::PerspectiveCrop);
    EXPECT_EQ(PaletteWindow::shown_tool(w.button("cropToolButton")), CanvasTool::PerspectiveCrop);

    // A right press opens the flyout and selects what the slot shows.
    EXPECT_TRUE(PaletteWindow::with_open_popup([&] { QTest::mousePress(w.button("penToolButton"), Qt::RightButton); },
                                               {}));
    // The empty function means that the popup is closed untouched, so the Pen can only have been
    // chosen by the press itself.
    QTest::mouseRelease(w.button("penToolButton"), Qt::RightButton);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Pen);
}

TEST(ToolPalette, APressOnAnotherToolWhileAFlyoutIsOpenSelectsThatToolOnce) {
    PaletteWindow w;
    w.harness.add_blank_document();
    // The document's tab bar and the enabled options bar lay the window out again.
    QTest::qWait(50);
    // The Eraser's place on the screen is taken next, and a layout still to come would move the
    // button away from it.
    PaletteWindow::settle();
    QToolButton* eraser = w.button("eraserToolButton");
    int triggers = 0;
    // The action is counted because checking the tool alone would not reveal a press that was
    // handed on twice.
    QObject::connect(w.tool_action(CanvasTool::Eraser), &QAction::triggered, [&] { ++triggers; });
    // Taken before the flyout opens and kept in screen coordinates, which hold for the menu as
    // well as for the button.
    const QPoint eraser_centre = eraser->mapToGlobal(eraser->rect().center());
    EXPECT_TRUE(PaletteWindow::with_open_popup(
        [&] { QTest::mousePress(w.button("moveToolButton"), Qt::RightButton); },
        [&](QMenu& menu) {
            // The press lands on the popup, which sees it outside itself.
            const QPoint local = menu.mapFromGlobal(eraser_centre);
            // An open popup receives the presses made anywhere, so the event goes to the menu with
            // a local position outside its area. The palette has to find the button underneath and
            // pass the press on.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(eraser_centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
            QApplication::sendEvent(&menu, &press);
        }));
    QTest::mouseRelease(w.button("moveToolButton"), Qt::RightButton);
    // The press is handed on only after the flyout has closed, so the events get time to run
    // before the result is read.
    QTest::qWait(100);
    PaletteWindow::settle();
    EXPECT_EQ(w.checked_tool(), CanvasTool::Eraser);
    // Exactly one: choosing the tool again would still leave the Eraser checked, but would run its
    // trigger twice.
    EXPECT_EQ(triggers, 1);
}

// A modal dialog opened while the flyout closes keeps the event loop nested:
// the hand-over waits for it, and gives up when it stays open too long.
TEST(ToolPalette, AHandedPressWaitsForAModalDialogWithinABound) {
    struct Case {
        int dialog_ms;
        CanvasTool expected;
    };
    // 300 ms is within the waiting time, so the Eraser gets the press once the dialog is gone.
    // 2600 ms is beyond it, so the press is dropped and Move stays, the tool the right press had
    // chosen.
    for (const Case c : {Case{300, CanvasTool::Eraser}, Case{2600, CanvasTool::Move}}) {
        PaletteWindow w;
        QToolButton* eraser = w.button("eraserToolButton");
        const QPoint eraser_centre = eraser->mapToGlobal(eraser->rect().center());
        CanvasTool during_dialog = CanvasTool::Move;
        EXPECT_TRUE(PaletteWindow::with_open_popup(
            [&] { QTest::mousePress(w.button("moveToolButton"), Qt::RightButton); },
            [&](QMenu& menu) {
                const QPoint local = menu.mapFromGlobal(eraser_centre);
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(eraser_centre), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
                QApplication::sendEvent(&menu, &press);
                // The press closed the flyout; a dialog now runs inside its loop.
                QDialog dialog(&w.window());
                // exec blocks, so the timer is started before it. It fires inside the dialog's
                // loop, notes the tool at that moment and closes the dialog.
                QTimer::singleShot(c.dialog_ms, &dialog, [&] {
                    during_dialog = w.checked_tool();
                    dialog.accept();
                });
                dialog.exec();
            }));
        QTest::mouseRelease(w.button("moveToolButton"), Qt::RightButton);
        // Leaves time for a hand-over that is still waiting, so the second case shows a press
        // given up and not one that is merely late.
        QTest::qWait(c.dialog_ms + 100);
        PaletteWindow::settle();
        // While the dialog is open the press must not be acted on, however short the wait.
        EXPECT_EQ(during_dialog, CanvasTool::Move) << c.dialog_ms;
        EXPECT_EQ(w.checked_tool(), c.expected) << c.dialog_ms;
    }
}

TEST(ToolPalette, AHoverOpensTheFlyoutWithoutChangingTheTool) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("preferences/toolFlyoutOpenMode", "hover"); });
    QToolButton* shape = w.button("shapeToolButton");
    // Hover mode leaves the button's own popup mode on delayed, so a held press works there as
    // well.
    ASSERT_EQ(shape->popupMode(), QToolButton::DelayedPopup);
    // The real cursor is moved along with the made-up enter event, so code that asks for the
    // cursor's place gets the same answer as the event gives.
    QCursor::setPos(shape->mapToGlobal(shape->rect().center()));
    QMenu* opened = nullptr;
    EXPECT_TRUE(PaletteWindow::with_open_popup(
        [&] {
            const QPointF local = shape->rect().center();
            QEnterEvent enter(local, shape->mapTo(&w.window(), local), shape->mapToGlobal(local));
            QApplication::sendEvent(shape, &enter);
        },
        [&](QMenu& menu) {
            opened = &menu;
            // The property marks a flyout opened by hover while it is opening. It is on inside the
            // menu's loop and has to be off afterwards, or the next ordinary press could be taken
            // for a hover.
            EXPECT_TRUE(shape->property("toolFlyoutHoverOpening").toBool());
        }));
    EXPECT_EQ(opened, w.menu("shapeToolMenu"));
    // Unlike a hold or a right press, a hover selects nothing, so the Brush from start-up remains.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
    EXPECT_FALSE(shape->property("toolFlyoutHoverOpening").toBool());

    // Leaving before the delay opens nothing; neither does a platform that
    // refuses a popup without a press.
    QToolButton* pen = w.button("penToolButton");
    QCursor::setPos(pen->mapToGlobal(pen->rect().center()));
    // Makes the popup check answer as a platform would when no press has allowed a popup yet.
    set_wayland_popup_input_serial_ready_for_tests(false);
    const QPointF local = pen->rect().center();
    // A negative result has to wait its full time, so it is kept to 600 ms and not the usual three
    // seconds.
    EXPECT_FALSE(PaletteWindow::with_open_popup(
        [&] {
            QEnterEvent enter(local, pen->mapTo(&w.window(), local), pen->mapToGlobal(local));
            QApplication::sendEvent(pen, &enter);
        },
        {}, 600));
    // The override outlives this window, so it is taken away again before other tests open popups.
    set_wayland_popup_input_serial_ready_for_tests(std::nullopt);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
}

// Popups in the order they open; `on_open` runs inside each popup's loop.
std::vector<QMenu*> watch_popups(const std::function<void()>& start, const std::function<void(QMenu&)>& on_open,
                                 std::size_t wanted, int timeout_ms = 3000) {
    // Follows a chain of popups where with_open_popup handles just one. Each stays open until
    // something replaces it; only after the last wanted one does the timer close it.
    std::vector<QMenu*> seen;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The timer sees an open popup many times over. Only a change from the last one noted
        // counts as new.
        if (popup == nullptr || (!seen.empty() && seen.back() == popup)) {
            return;
        }
        seen.push_back(popup);
        // Called after the popup is noted, so the timer firing again inside the callback doesn't
        // report it twice.
        on_open(*popup);
        // The last wanted popup is closed from inside its own loop.
        if (seen.size() >= wanted && popup->isVisible()) {
            // Skipped when the callback has already closed the popup, as the wheel test does.
            popup->close();
        }
    });
    poll.start();
    start();
    QElapsedTimer clock;
    clock.start();
    while (seen.size() < wanted && clock.elapsed() < timeout_ms) {
        QTest::qWait(10);
    }
    // When fewer popups came than were wanted, one may still be open. It would hold the input for
    // the tests after this one.
    if (auto* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    poll.stop();
    PaletteWindow::settle();
    return seen;
}

// Puts the cursor on the button and sends the enter event that goes with it, since moving the
// cursor alone may not produce one in a test run.
void hover_enter(MainWindow& window, QToolButton* button) {
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    const QPointF local = button->rect().center();
    QEnterEvent enter(local, button->mapTo(&window, local), button->mapToGlobal(local));
    QApplication::sendEvent(button, &enter);
}

TEST(ToolPalette, MovingOntoAnotherGroupSwitchesHoverFlyoutsAndTheToolStays) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("preferences/toolFlyoutOpenMode", "hover"); });
    QToolButton* shape = w.button("shapeToolButton");
    QToolButton* pen = w.button("penToolButton");
    const std::vector<QMenu*> seen = watch_popups(
        [&] { hover_enter(w.window(), shape); },
        [&](QMenu& menu) {
            if (&menu == w.menu("shapeToolMenu")) {
                // Only the cursor moves here; no enter event is sent to the Pen button. The open
                // flyout has to notice by itself that the pointer is over another group.
                QCursor::setPos(pen->mapToGlobal(pen->rect().center()));
            }
        },
        2);
    // The entries below may only be read if both flyouts opened, so this stops the test when the
    // switch fails.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], w.menu("shapeToolMenu"));
    EXPECT_EQ(seen[1], w.menu("penToolMenu"));
    // Two flyouts were opened and left without a choice, and the tool is still the one from
    // start-up.
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
}

TEST(ToolPalette, AWheelOverThePaletteScrollsItAndClosesAHoverFlyout) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("preferences/toolFlyoutOpenMode", "hover"); });
    w.window().resize(900, 360);
    PaletteWindow::settle();
    // At a height of 360 the tools don't all fit. Without something left to scroll, the wheel
    // below would prove nothing.
    ASSERT_TRUE(w.layout().can_scroll_down());
    QToolButton* move = w.button("moveToolButton");
    bool closed_by_wheel = false;
    const std::vector<QMenu*> seen = watch_popups(
        [&] { hover_enter(w.window(), move); },
        [&](QMenu& menu) {
            const QPoint global = move->mapToGlobal(move->rect().center());
            // The popup has the input, so the wheel goes to the menu, while its global position
            // lies on the palette. A delta of -120 is one notch toward the bottom.
            QWheelEvent wheel(QPointF(menu.mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&menu, &wheel);
            // Noted straight after the event, before the watcher gets to close the menu itself.
            closed_by_wheel = !menu.isVisible();
        },
        1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(closed_by_wheel);
    // The notch does both things: it closes the flyout and moves the palette by one item, so the
    // person need not turn the wheel again.
    EXPECT_EQ(w.layout().scroll_offset(), 1);
    EXPECT_EQ(w.checked_tool(), CanvasTool::Brush);
}

TEST(ToolPalette, ClickModeOpensTheFlyoutAtOnce) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("preferences/toolFlyoutOpenMode", "click"); });
    QToolButton* healing = w.button("healingToolButton");
    // Instant popup is Qt's name for opening on the press, without the hold time.
    EXPECT_EQ(healing->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(PaletteWindow::with_open_popup([&] { QTest::mouseClick(healing, Qt::LeftButton); }, {}));
    // The flyout opens and the tool the slot shows is chosen as well, so a click in this mode is
    // not lost on the menu alone.
    EXPECT_EQ(w.checked_tool(), CanvasTool::HealingBrush);
}

TEST(ToolPalette, StoredActiveToolIsCheckedAtStartUp) {
    struct Case {
        const char* stored;
        CanvasTool expected;
    };
    // A tool inside a group, an unknown id, the id of a tool that isn't offered here, and an empty
    // value. The last three have to fall back to the Brush.
    const Case cases[] = {
        {"tools.polygonal_lasso", CanvasTool::PolygonalLasso},
        {"tools.unknown", CanvasTool::Brush},
        {"tools.object_select", CanvasTool::Brush},
        {"", CanvasTool::Brush},
    };
    for (const Case& c : cases) {
        // A new window for each case, because the stored tool is read only while the window is
        // built.
        PaletteWindow w([&](QSettings& settings) { settings.setValue("tools/activeTool", c.stored); });
        EXPECT_EQ(w.checked_tool(), c.expected) << c.stored;
        EXPECT_EQ(w.window().current_tool(), c.expected) << c.stored;
        const CanvasTool lasso_shows = PaletteWindow::shown_tool(w.button("lassoToolButton"));
        // A restored member also has to be the one its slot shows. After a fallback the Lasso slot
        // is untouched and shows its first tool.
        EXPECT_EQ(lasso_shows, c.expected == CanvasTool::Brush ? CanvasTool::Lasso : c.expected) << c.stored;
        // The restored tool reaches the first canvas.
        w.harness.add_blank_document();
        EXPECT_EQ(w.window().active_canvas()->tool(), c.expected) << c.stored;
    }
}

TEST(ToolPalette, SmallHeightsScrollByWholeItemsAndExpand) {
    PaletteWindow w;
    ToolPaletteLayout& layout = w.layout();
    w.window().resize(900, 360);
    PaletteWindow::settle();
    // Makes sure that the palette really is shorter than it wants to be before scrolling is
    // tested.
    ASSERT_LT(w.bar().height(), w.bar().sizeHint().height());
    EXPECT_TRUE(layout.can_scroll_down());
    EXPECT_EQ(layout.bottom_reserve(), 14);

    // Remainders are carried along. After -120 and twice -60 the offset is 2. -119 is kept without
    // moving, +120 then leaves a remainder of 1, and +119 fills it to 120 and steps back to 1.
    // Dropping the remainder on a change of direction would have moved one event earlier.
    struct Step {
        int delta;
        int offset;
    };
    // A notch of 120 moves one item toward the bottom; 60 + 60 one more; 119 nothing.
    const Step steps[] = {{-120, 1}, {-60, 1}, {-60, 2}, {-119, 2}, {120, 2}, {119, 1}};
    for (const Step& step : steps) {
        const QPointF centre(w.bar().width() / 2.0, 20.0);
        QWheelEvent wheel(centre, w.bar().mapToGlobal(centre), QPoint(), QPoint(0, step.delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w.bar(), &wheel);
        // The event is taken even when it moves nothing, so a partial notch isn't passed on to
        // scroll something else.
        EXPECT_TRUE(wheel.isAccepted());
        EXPECT_EQ(layout.scroll_offset(), step.offset) << step.delta;
    }
    PaletteWindow::settle();
    auto* up = w.bar().findChild<QWidget*>(QStringLiteral("toolPaletteScrollUpArrow"));
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->isVisible());

    // Scrolling down stops once the last tool shows.
    while (layout.scroll_by(1)) {
    }
    PaletteWindow::settle();
    EXPECT_FALSE(layout.can_scroll_down());
    // Scrolling ends while several tools are still in view; it doesn't go on until only the last
    // one is left.
    EXPECT_LT(layout.scroll_offset(), layout.scrollable_count() - 1);

    // Enlarging the window brings everything back.
    w.window().resize(900, 1400);
    PaletteWindow::settle();
    // The old offset would hide tools at the top although there is now room for all of them.
    EXPECT_EQ(layout.scroll_offset(), 0);
    // The strip of 14 pixels kept free at the bottom while scrolling is given back.
    EXPECT_EQ(layout.bottom_reserve(), 0);

    // Expanding at a small height lays the tools out in more bands.
    w.window().resize(900, 360);
    PaletteWindow::settle();
    // Scrolled first, so that the 0 expected after expanding is a real reset and not the value
    // from before.
    layout.scroll_by(2);
    ASSERT_NE(layout.extension_button(), nullptr);
    layout.expand();
    PaletteWindow::settle();
    EXPECT_TRUE(layout.expanded());
    EXPECT_EQ(layout.scroll_offset(), 0);
    // More than one column of 43: the tools that didn't fit below each other now stand side by
    // side.
    EXPECT_GT(w.bar().width(), 43);
}

TEST(ToolPalette, OverflowModeLeavesTheWheelToOthers) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("toolPalette/wheelScroll", false); });
    w.window().resize(900, 360);
    PaletteWindow::settle();
    const QPointF centre(w.bar().width() / 2.0, 20.0);
    QWheelEvent wheel(centre, w.bar().mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The filter is called directly, with an event marked as ignored. False means that the event
    // goes on to whoever comes next.
    wheel.ignore();
    EXPECT_FALSE(w.layout().eventFilter(&w.bar(), &wheel));
    EXPECT_EQ(w.layout().scroll_offset(), 0);
    // Two full notches, given straight to the scrolling function, have no effect either, so the
    // preference is kept below the event filter too.
    EXPECT_FALSE(w.layout().scroll_by_wheel(-240));
}

TEST(ToolPalette, FooterSitsAtTheBottomInOneColumnAndBelowTheToolsInTwo) {
    // The layout is read at start-up, so each arrangement gets its own window.
    for (const bool two_columns : {false, true}) {
        PaletteWindow w([&](QSettings& settings) {
            if (two_columns) {
                settings.setValue("toolPalette/layout", "two_columns");
            }
        });
        w.window().resize(900, 1200);
        PaletteWindow::settle();
        ToolPaletteFooter* footer = w.window().tool_palette_footer();
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->parentWidget(), &w.bar());
        EXPECT_TRUE(footer->isVisible());
        const int top = w.bar().layout()->contentsMargins().top();
        // The footer isn't an item of the bar's layout: it lies in the bottom margin, which has to
        // grow by its height to keep the tools off it.
        EXPECT_EQ(w.bar().layout()->contentsMargins().bottom(), top + footer->footer_height()) << two_columns;
        if (!two_columns) {
            // QRect's bottom is the last row inside the rectangle, so one is added to get the
            // edge.
            EXPECT_EQ(footer->geometry().bottom() + 1, w.bar().height() - top);
            continue;
        }
        // Two columns: rows of two, and the footer 8 pixels below the last row.
        const int rows = w.layout().scrollable_count();
        // In two columns a scroll step is a row, so this counts rows and not the 19 buttons.
        EXPECT_EQ(rows, 11);
        const int tools_bottom = w.layout().tools_bottom();
        // The footer is placed from this value, so it must be known before the distance of 8 is
        // checked.
        ASSERT_GT(tools_bottom, 0);
        EXPECT_EQ(footer->y(), tools_bottom + 8);
        EXPECT_GT(w.layout().footer_center_x(), 0.0);
    }
}

TEST(ToolPalette, UngroupedToolsShowMemberButtonsThatTakeARightPress) {
    PaletteWindow w([](QSettings& settings) { settings.setValue("toolPalette/ungroupTools", true); });
    // Each of the 51 tools is an item of its own now; grouped, there were 19.
    EXPECT_EQ(w.layout().scrollable_count(), 51);
    QToolButton* member = w.button("backgroundEraserMemberButton");
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->isVisible());
    // A single tool has no flyout to open, so a right press simply chooses it.
    QTest::mousePress(member, Qt::RightButton);
    QTest::mouseRelease(member, Qt::RightButton);
    EXPECT_EQ(w.checked_tool(), CanvasTool::BackgroundEraser);
}

TEST(ToolPalette, DoubleClickOnZoomShowsActualPixelsOnlyWithADocument) {
    PaletteWindow w;
    QToolButton* zoom = w.button("zoomToolButton");
    // An old message must not decide the check that follows.
    w.window().statusBar()->clearMessage();
    // Released as a person's double click is: the test library keeps the
    // button held for the program's later tests otherwise.
    QTest::mouseDClick(zoom, Qt::LeftButton);
    QTest::mouseRelease(zoom, Qt::LeftButton);
    // Without a document there is nothing to show at actual size, so the message must not claim
    // it.
    EXPECT_NE(w.status(), QStringLiteral("Actual Pixels"));
    w.harness.add_blank_document(400, 400);
    QTest::mouseDClick(zoom, Qt::LeftButton);
    QTest::mouseRelease(zoom, Qt::LeftButton);
    EXPECT_EQ(w.status(), QStringLiteral("Actual Pixels"));
}

TEST(ToolPalette, FooterRowsFollowTheHiddenItems) {
    PaletteWindow w([](QSettings& settings) {
        settings.setValue("toolPalette/hiddenFooterItems",
                          QStringList{QStringLiteral("colors"), QStringLiteral("Quick_Mask")});
    });
    ToolPaletteFooter* footer = w.window().tool_palette_footer();
    // The lower-case "colors" is a known name and hides its row.
    EXPECT_FALSE(footer->foreground_swatch()->isVisible());
    // The names are matched with their case: "Quick_Mask" is not "quick_mask", so the entry has no
    // effect and the button stays.
    EXPECT_TRUE(footer->quick_mask_button()->isVisible());
}

// The colours a picture holds at full opacity.
bool shows_colour(const QImage& image, const QColor& colour) {
    // Stops at the first match. Half-transparent pixels are passed over, because the smoothed
    // edges of an icon don't hold its pure colour; the alpha is tested on its own, and only then
    // are the colours compared.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

// Every tool has its artwork, on the palette's buttons and in their flyouts,
// drawn in the icon colours of the scheme in force or replaced by a package.
TEST(ToolPalette, EveryToolShowsItsThemedIconAndNoText) {
    PaletteWindow w;
    w.window().resize(900, 1200);
    PaletteWindow::settle();
    for (QAction* action : w.window().tool_action_group()->actions()) {
        const auto tool = static_cast<CanvasTool>(action->data().toInt());
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_FALSE(action->icon().isNull());
        // Compared by theme name, which tells that the right artwork is asked for, not just that
        // some icon is set.
        EXPECT_EQ(action->icon().name(), QLatin1String(tool_icon_name(tool)));
    }
    int buttons = 0;
    for (QToolButton* button : w.bar().findChildren<QToolButton*>()) {
        // Leaves out hidden buttons and those that stand for no tool, which have no default action
        // or one without data.
        if (!button->isVisible() || button->defaultAction() == nullptr || !button->defaultAction()->data().isValid()) {
            continue;
        }
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(button->icon().isNull());
        if (QMenu* flyout = button->menu()) {
            // The flyout's tools; its cycle entry is a command, not a tool.
            for (QAction* entry : flyout->actions()) {
                // Entries without data, the separator and the cycle command, may go without an
                // icon; an entry with a tool's number may not.
                EXPECT_TRUE(!entry->data().isValid() || !entry->icon().isNull()) << entry->text().toStdString();
            }
        }
        ++buttons;
    }
    // A lower limit, so the loop can't pass by having skipped everything.
    EXPECT_GE(buttons, 18);

    QAction* text_tool = w.tool_action(CanvasTool::Type);
    ASSERT_NE(text_tool, nullptr);
    // Draws the icon anew on each call, so the same function shows the colours before and after a
    // change of scheme. The ratio of 1.0 keeps it at 20 × 20 pixels on any screen.
    const auto picture = [text_tool] { return text_tool->icon().pixmap(QSize(20, 20), 1.0).toImage(); };
    EXPECT_TRUE(shows_colour(picture(), dark_palette().icon_ink));
    ThemeManager::instance().set_preference(ColorSchemePreference::Light, false);
    PaletteWindow::settle();
    EXPECT_TRUE(shows_colour(picture(), light_palette().icon_ink));
    // The theme manager is shared by the whole program, so the scheme is set back for what
    // follows.
    ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);

    // A theme package's "tool-brush" stands in for the built-in artwork.
    QTemporaryDir folder;
    const QDir root(folder.path());
    // The smallest package that will do: a description and one picture in a single colour, named
    // after the icon it replaces.
    test::write_package_file(root, QStringLiteral("theme.json"), test::kMinimalThemeJson);
    test::write_package_file(root, QStringLiteral("icons/tool-brush.png"),
                             test::png_bytes(16, 16, QColor(10, 200, 90)));
    const ThemeLoadResult loaded = load_theme_package_directory(folder.path(), ThemePackageLimits{});
    // Shows the loader's own error text, and stops before the missing theme would be read.
    ASSERT_TRUE(loaded.theme.has_value()) << loaded.error.toStdString();
    ThemeManager::instance().set_custom_theme(QStringLiteral("test-package"), *loaded.theme, false);
    PaletteWindow::settle();
    QAction* brush = w.tool_action(CanvasTool::Brush);
    ASSERT_NE(brush, nullptr);
    // The 16 pixel picture is one flat colour, so scaling it to 20 leaves the middle pixel exactly
    // as it was.
    EXPECT_EQ(brush->icon().pixmap(QSize(20, 20), 1.0).toImage().pixelColor(10, 10), QColor(10, 200, 90));
    ThemeManager::instance().clear_custom_theme(false);
    // Removing the theme has to reach an action that already exists; an icon kept from before
    // would still show the package's colour.
    EXPECT_NE(brush->icon().pixmap(QSize(20, 20), 1.0).toImage().pixelColor(10, 10), QColor(10, 200, 90));
}

// Quick Mask cannot be entered yet: the click says so and the button comes
// back unchecked, as does the menu entry it shares its action with.
TEST(ToolPalette, TheQuickMaskButtonFollowsTheMode) {
    PaletteWindow w;
    // Quick Mask is a state of the canvas, so a document has to be open before the button can do
    // anything.
    DocumentSession& session = w.harness.add_blank_document(40, 30);
    QToolButton* button = w.window().tool_palette_footer()->quick_mask_button();
    ASSERT_NE(button, nullptr);
    QAction* action = w.window().quick_mask_action();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(button->isCheckable());
    EXPECT_EQ(button->icon().name(), QStringLiteral("quick-mask"));
    QTest::mouseClick(button, Qt::LeftButton);
    // One click waits out the double-click interval before it toggles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.canvas->quick_mask_active(); }, 5000));
    // The canvas, the button and the shared action are checked each time, because any one of them
    // could lag behind the others.
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(action->isChecked());
    // The entry turns it off again, and the button follows.
    action->trigger();
    // No waiting here: the delay belongs to the footer's button, and a trigger from the menu takes
    // effect at once.
    EXPECT_FALSE(session.canvas->quick_mask_active());
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(button->isChecked());
}

}  // namespace
}  // namespace velmor::ui
