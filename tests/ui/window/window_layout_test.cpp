// The window's arrangement kept between runs: the panel layout written at
// close and read at the next construction, Reset Panels, the column width
// rules, the window geometry, the Window menu's panel entries and the panel
// header menu, and the screen modes' hint and Escape.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/window/start/home_screen.h"

namespace velmor::ui {
namespace {

using test::ScopedEnv;
using test::WindowHarness;

// The tests read this splitter as two parts: index 0 is the canvas side and index 1 the panel
// column. The cast gives null for a central widget of another type, so every use depends on the
// window keeping a QSplitter there.
QSplitter* workspace(MainWindow& window) { return qobject_cast<QSplitter*>(window.centralWidget()); }

// A seed that stores the window's normal geometry.
test::WindowHarness::SettingsSeed stored_geometry(QRect rectangle) {
    // The rectangle is captured by value because the seed runs after this function has returned.
    return [rectangle](QSettings& settings) { settings.setValue("window/normalGeometry", rectangle); };
}

// A failed ASSERT here returns from this helper only, and the calling test goes on. Focus is given
// only to a widget in an active window, hence the order: activate, wait, set the focus, then poll
// until the canvas really has it.
void focus_canvas(MainWindow& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(window.active_canvas(), nullptr);
    window.active_canvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.active_canvas()->hasFocus(); }));
}

// The window settles its column after the show.
void settle() {
    // A handler run in one pass can post more work, such as a layout request, for the next. Three
    // passes let such a chain finish without a timed wait.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

TEST(PanelLayout, OffscreenRunsPersistOnlyWithTheVariableSetToOne) {
    // The table fixes how the value is read. "01" counts as one, so a comparison with the exact
    // text "1" would fail; "1 " does not count, so trimming the text first would fail too. Unset,
    // "0" and "yes" all mean that nothing is kept.
    const struct {
        const char* value;
        bool persists;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}, {"01", true}, {"1 ", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value != nullptr ? each.value : "(unset)");
        // The variable has to be in place before the harness builds its window, since the layout
        // is read during construction. Being declared first, it is also restored last, after the
        // window has gone.
        const ScopedEnv env("VELMOR_PANEL_LAYOUT", each.value);
        WindowHarness harness([](QSettings& settings) {
            settings.setValue("window/panelLayoutVersion", 5);
            settings.setValue("window/hiddenPanels", QStringList{"historyDock"});
        });
        // The reading half: the seed hides the History panel, so the panel is still visible
        // exactly when the stored layout was ignored.
        EXPECT_EQ(harness.window().panel_column()->panel_visible("historyDock"), !each.persists);
        harness.window().panel_column()->set_panel_visible("infoDock", false);
        harness.window().close();
        // The writing half: the Info panel was hidden after construction, so its name can reach
        // the stored list only through the close. A run that does not persist must leave the list
        // without it.
        EXPECT_EQ(harness.setting("window/hiddenPanels").toStringList().contains("infoDock"), each.persists);
    }
}

TEST(PanelLayout, TheLayoutWrittenAtCloseComesBackAtTheNextConstruction) {
    const ScopedEnv env("VELMOR_PANEL_LAYOUT", "1");
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    {
        MainWindow& window = harness.window();
        PanelColumn* column = window.panel_column();
        // Every step here departs from the default, so no later check can pass on an unread
        // layout. The order matters for the sections: taking Channels out to place 0 gives
        // Channels, Color, Layers, Properties, Info, History, Assets, and moving History to place
        // 1 then gives the order expected from the second window.
        column->set_panel_expanded("historyDock", true);
        column->set_panel_expanded("layersDock", false);
        column->set_panel_visible("infoDock", false);
        column->bring_to_front("pathsDock");
        column->separate_panel("channelsDock", 0);
        column->move_section("historyDock", 1);
        column->set_titles_visible(false);
        window.set_right_dock_stack_width(333);
        window.findChild<QToolBar*>("toolPalette")->hide();
        window.close();
    }
    EXPECT_EQ(harness.setting("window/panelLayoutVersion").toInt(), 5);
    // Only sections with more than one tab have an entry here. Channels now stands alone and is
    // named neither in this list nor in the groups below, while Layers and Paths remain a group
    // with Paths in front.
    EXPECT_EQ(harness.setting("window/frontPanels").toStringList(), QStringList({"colorDock", "pathsDock"}));
    EXPECT_EQ(harness.setting("window/panelGroups").toStringList(),
              QStringList({"colorDock,paletteDock", "layersDock,pathsDock"}));
    EXPECT_EQ(harness.setting("window/panelColumnWidth").toInt(), 333);
    EXPECT_TRUE(harness.setting("window/hiddenPanels").toStringList().contains("toolPalette"));
    EXPECT_TRUE(harness.setting("window/normalGeometry").toRect().isValid());

    // The second window is built directly while the harness is still alive, so it reads the
    // settings just as the first window's close left them, with no seed in between.
    auto next = std::make_unique<MainWindow>();
    next->show();
    (void)QTest::qWaitForWindowExposed(next.get());
    settle();
    // The read layout as it stands behind the start screen.
    set_home_screen_chrome_hidden(*next, false);
    // The column's width is real only once the chrome is shown and laid out, so the events have to
    // run before the width check at the end.
    settle();
    PanelColumn* column = next->panel_column();
    EXPECT_EQ(column->section_order(), QStringList({"channelsDock", "historyDock", "colorDock", "layersDock",
                                                    "propertiesDock", "infoDock", "assetsDock"}));
    EXPECT_EQ(column->tab_groups(), QList<QStringList>({{"colorDock", "paletteDock"}, {"layersDock", "pathsDock"}}));
    EXPECT_TRUE(column->panel_in_front("pathsDock"));
    EXPECT_FALSE(column->panel_expanded("layersDock"));
    EXPECT_TRUE(column->panel_expanded("historyDock"));
    EXPECT_FALSE(column->panel_visible("infoDock"));
    // A version 5 layout shows the assets panel unless the hidden list names it. This holds only
    // if the close also wrote down a panel that was hidden by default and never touched in this
    // test.
    EXPECT_FALSE(column->panel_visible("assetsDock"));
    EXPECT_FALSE(column->titles_visible());
    EXPECT_FALSE(next->findChild<QAction*>("windowShowPanelTitlesAction")->isChecked());
    EXPECT_FALSE(next->findChild<QToolBar*>("toolPalette")->isVisible());
    EXPECT_EQ(column->width(), 333);
}

// Every case stores the same two settings, titles off and Channels as the front panel, and differs
// only in the version number. Whatever else differs in the outcome therefore comes from the rules
// for that version.
TEST(PanelLayout, StoredVersionsAreReadByTheirOwnRules) {
    const ScopedEnv env("VELMOR_PANEL_LAYOUT", "1");
    const QStringList default_order{"colorDock", "layersDock", "propertiesDock", "infoDock", "historyDock",
                                    "assetsDock"};
    // Only sections with several tabs appear in the groups column. In versions 2 and 3 Color and
    // Palette are sections of their own, so they stand separately in the order and their pair is
    // missing from the groups.
    const struct {
        int version;  // 0: none stored
        QStringList order;
        QList<QStringList> groups;
        bool assets_visible;
        bool color_expanded;
    } cases[] = {
        // No, an old or a later layout: only the titles setting applies.
        {0, default_order, {{"colorDock", "paletteDock"}, {"layersDock", "channelsDock", "pathsDock"}}, false, true},
        {1, default_order, {{"colorDock", "paletteDock"}, {"layersDock", "channelsDock", "pathsDock"}}, false, true},
        {6, default_order, {{"colorDock", "paletteDock"}, {"layersDock", "channelsDock", "pathsDock"}}, false, true},
        // Versions 2 and 3: the one group, the old order; version 2 moves the collapsed colour panel.
        {3,
         {"layersDock", "historyDock", "propertiesDock", "infoDock", "colorDock", "paletteDock", "assetsDock"},
         {{"layersDock", "channelsDock", "pathsDock"}},
         false,
         true},
        {2,
         {"layersDock", "historyDock", "propertiesDock", "infoDock", "colorDock", "paletteDock", "assetsDock"},
         {{"layersDock", "channelsDock", "pathsDock"}},
         false,
         false},
        // Version 4 keeps the assets panel hidden; version 5 shows it unless named.
        {4, default_order, {{"colorDock", "paletteDock"}, {"layersDock", "channelsDock", "pathsDock"}}, false, true},
        {5, default_order, {{"colorDock", "paletteDock"}, {"layersDock", "channelsDock", "pathsDock"}}, true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.version);
        WindowHarness harness([&each](QSettings& settings) {
            // Version 0 writes no version key at all, so this case has stored settings but nothing
            // that says how to read them.
            if (each.version != 0) {
                settings.setValue("window/panelLayoutVersion", each.version);
            }
            settings.setValue("window/showPanelTitles", false);
            settings.setValue("window/frontPanel", "channelsDock");
        });
        PanelColumn* column = harness.window().panel_column();
        // The titles setting is outside the version rules: it is false in every case, even where
        // the rest of the layout is ignored.
        EXPECT_FALSE(column->titles_visible());
        EXPECT_EQ(column->section_order(), each.order);
        EXPECT_EQ(column->tab_groups(), each.groups);
        EXPECT_EQ(column->panel_visible("assetsDock"), each.assets_visible);
        EXPECT_EQ(column->panel_expanded("colorDock"), each.color_expanded);
        // An empty front list falls back to the single front panel.
        EXPECT_EQ(column->panel_in_front("channelsDock"), each.version >= 2 && each.version <= 5);
    }
}

// The stored widths lie on either side of the allowed range, so both limits are tested on the path
// that reads the settings rather than on the setter.
TEST(PanelLayout, StoredColumnWidthsAreClamped) {
    const ScopedEnv env("VELMOR_PANEL_LAYOUT", "1");
    for (const int stored : {50, 2000}) {
        SCOPED_TRACE(stored);
        WindowHarness harness([stored](QSettings& settings) {
            settings.setValue("window/panelLayoutVersion", 5);
            settings.setValue("window/panelColumnWidth", stored);
        });
        harness.add_blank_document();  // the start screen hides the chrome
        settle();
        MainWindow& window = harness.window();
        // The column is at least 120 wide and leaves 260 of the window's width to the rest. In a
        // window 1280 wide, a stored 2000 would become 1020. The upper limit is taken from the
        // actual window, as its width depends on the screen.
        EXPECT_EQ(window.panel_column()->width(), stored == 50 ? 120 : window.width() - 260);
    }
}

TEST(PanelLayout, ResetPanelsGivesBackTheDefaultArrangement) {
    const ScopedEnv env("VELMOR_PANEL_LAYOUT", "1");
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    PanelColumn* column = window.panel_column();
    // The defaults are taken from the untouched column instead of being written out, so this test
    // holds even if the default arrangement changes.
    const QStringList order = column->section_order();
    const QList<QStringList> groups = column->tab_groups();
    // The merge alters both the section order and the tab groups in one step, so the reset has to
    // rebuild both.
    column->merge_section("historyDock", "layersDock", -1);
    column->set_panel_visible("infoDock", false);
    // The assets panel is hidden by default. Showing it makes sure that the reset also hides
    // panels and does not simply show all of them.
    column->set_panel_visible("assetsDock", true);
    column->set_titles_visible(false);
    window.set_right_dock_stack_width(400);
    window.findChild<QToolBar*>("Options")->hide();
    harness.trigger("window.reset_panels");
    EXPECT_EQ(column->section_order(), order);
    EXPECT_EQ(column->tab_groups(), groups);
    EXPECT_TRUE(column->panel_visible("infoDock"));
    EXPECT_FALSE(column->panel_visible("assetsDock"));
    EXPECT_TRUE(column->titles_visible());
    EXPECT_TRUE(column->panel_in_front("layersDock"));
    // isHidden() looks at the toolbar's own state, whereas isVisible() would also depend on every
    // parent being shown.
    EXPECT_FALSE(window.findChild<QToolBar*>("Options")->isHidden());
    window.close();
    // After a reset the close writes no column width, so the next window is free to take its
    // default. The test asks for the key itself, because a missing value read with toInt() would
    // look like a stored 0.
    EXPECT_FALSE(QSettings(ui::app_settings_file_path(), QSettings::IniFormat).contains("window/panelColumnWidth"));
    EXPECT_EQ(harness.setting("window/panelLayoutVersion").toInt(), 5);
}

TEST(ColumnWidth, ScriptWidthsAreClampedToTheWindow) {
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    // With a window of 1000 the upper limit is 1000 - 260 = 740, so 900 becomes 740, 50 becomes
    // 120 and 400 stays. With a window of 300 the upper limit would be 40, below the minimum of
    // 120; the minimum wins, and both requests give 120.
    const struct {
        int window_width;
        int requested;
        int applied;
    } cases[] = {{1000, 50, 120}, {1000, 900, 740}, {1000, 400, 400}, {300, 900, 120}, {300, 50, 120}};
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.window_width << " " << each.requested);
        // resize() cannot go below a widget's minimum size, so the minimum is cleared before each
        // resize; otherwise the 300 wide cases might never get their width.
        window.setMinimumSize(0, 0);
        window.resize(each.window_width, 600);
        settle();
        window.set_right_dock_stack_width(each.requested);
        settle();
        const QList<int> sizes = workspace(window)->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_GE(sizes[0], 0);
        // The expected widths are worked out from the requested window width. If the window ends
        // up with another width they do not apply, and only the check that the canvas side is not
        // negative remains.
        if (window.width() == each.window_width) {
            EXPECT_EQ(sizes[1], each.applied);
        }
    }
}

TEST(ColumnWidth, DraggingNearTheDefaultSnapsBack) {
    const ScopedEnv env("VELMOR_PANEL_LAYOUT", "1");
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    settle();
    QSplitter* splitter = workspace(window);
    // The default width is measured, not assumed. Both drags are offsets from it: 6 is close
    // enough to snap back and 11 is not, so the snapping distance lies somewhere between them.
    const int fallback = window.panel_column()->width();
    ASSERT_GE(fallback, 280);
    const auto drag_to = [&](int width) {
        // The two sizes add up to the splitter's width without its handle. With any other sum the
        // splitter would spread the difference over both parts, and the column would miss the
        // requested width.
        splitter->setSizes({splitter->width() - splitter->handleWidth() - width, width});
        // setSizes() does not emit splitterMoved, which comes only from moving the handle. The
        // window's handler is therefore called by hand, as a drag would cause it to be.
        window.handle_right_column_moved();
        settle();
    };
    drag_to(fallback + 6);
    EXPECT_EQ(window.panel_column()->width(), fallback);
    drag_to(fallback + 11);
    EXPECT_EQ(window.panel_column()->width(), fallback + 11);
    window.close();
    // A width that did not snap back counts as chosen by the user and is written at close. This
    // needs the layout variable set at the top of the test.
    EXPECT_EQ(harness.setting("window/panelColumnWidth").toInt(), fallback + 11);
}

TEST(WindowGeometry, WithoutAStoredGeometryTheWindowIsTheDefaultSizeOnScreen) {
    for (const bool stored_zero_width : {false, true}) {
        SCOPED_TRACE(stored_zero_width);
        WindowHarness harness(
            [stored_zero_width](QSettings& settings) {
                if (stored_zero_width) {
                    // A rectangle with no width is not a valid geometry. The window must treat it
                    // like a missing one, so both passes expect the same default size.
                    settings.setValue("window/normalGeometry", QRect(10, 10, 0, 500));
                }
            },
            false);
        MainWindow& window = harness.window();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(window.width(), std::min(1280, available.width()));
        // The default of 1280 by 860 is cut down to the screen, but the screen's height is never
        // taken as less than 400. With 600 available the window is 600 high; with 300 available it
        // is 400 high.
        EXPECT_EQ(window.height(), std::min(860, std::max(available.height(), 400)));
    }
}

TEST(WindowGeometry, TheFirstShowAsksNoMoreHeightThanTheColumnNeedsOnceLaidOut) {
    // The harness leaves the window unshown here, so that the show() below is the first one and
    // the size hint can be read right after it.
    WindowHarness harness(false);
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    window.show();
    const int first = window.minimumSizeHint().height();
    EXPECT_LE(first, available) << "the Layers panel's rows count no lines from before the show";
    EXPECT_LE(window.height(), available);
    // The wait lets posted layout work run. The hint must be the same afterwards: a height that
    // was right only after the events had run would already have made the first show too tall.
    QTest::qWait(50);
    EXPECT_EQ(window.minimumSizeHint().height(), first);
    EXPECT_LE(window.height(), available);
}

// The layout variable is not set for the geometry tests: the window's place and size are expected
// to be read and written without it.
TEST(WindowGeometry, AStoredGeometryIsHeldInsideTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    WindowHarness harness(stored_geometry(QRect(500, 400, 3000, 2000)), false);
    MainWindow& window = harness.window();
    EXPECT_LE(window.width(), available.width());
    EXPECT_LE(window.height(), std::max(available.height(), 400));
    EXPECT_GE(window.frameGeometry().left(), available.left());
    // QRect::right() is left + width - 1, so the window's right edge is worked out in the same
    // way. A window at 0 with a width of 800 ends at 799.
    EXPECT_LE(window.frameGeometry().left() + window.width() - 1, available.right());

    // A smaller stored window keeps its size.
    WindowHarness small(stored_geometry(QRect(20, 30, 500, 380)), false);
    // The height of 380 is below the 400 used in the limit above. That figure bounds the screen
    // height the window is held to and does not force a small window to grow.
    EXPECT_EQ(small.window().size(), QSize(500, 380));
    small.window().close();
    EXPECT_EQ(small.setting("window/normalGeometry").toRect().size(), QSize(500, 380));
    EXPECT_FALSE(small.setting("window/maximized").toBool());
}

TEST(WindowGeometry, TheMenuBarsEmptyPartMovesAndMaximisesTheWindow) {
    WindowHarness harness(stored_geometry(QRect(40, 40, 700, 500)));
    MainWindow& window = harness.window();
    QMenuBar* bar = window.menuBar();
    // The point lies 4 pixels from the bar's right end, past the last title. The two assertions
    // below confirm that it is empty and that the first title's centre is not, as the rest of the
    // test relies on both.
    const QPoint empty(bar->width() - 4, bar->height() / 2);
    ASSERT_EQ(bar->actionAt(empty), nullptr);
    ASSERT_NE(bar->actionAt(bar->actionGeometry(bar->actions().front()).center()), nullptr);
    const QPoint start = window.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, empty);
    // Offscreen windows cannot be moved by the platform: the window follows the pointer.
    QTest::mouseMove(bar, empty + QPoint(-30, 20));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, empty + QPoint(-30, 20));
    // The window moves by the same offset as the pointer, here 30 to the left and 20 down, so a
    // window at (40, 40) would end at (10, 60).
    EXPECT_EQ(window.pos(), start + QPoint(-30, 20));
    // A press on a menu title moves nothing.
    const QPoint title = bar->actionGeometry(bar->actions().front()).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, title);
    QTest::mouseMove(bar, title + QPoint(40, 0));
    // Pressing a title may open its menu. An open popup would take the mouse events that follow,
    // so it is closed before the double-clicks on the bar.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    EXPECT_EQ(window.pos(), start + QPoint(-30, 20));

    // The same double-click maximises the window and then restores it. The state change can arrive
    // through later events, so each result is polled.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, empty);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    QTest::mouseDClick(bar, Qt::LeftButton, {}, empty);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
}

TEST(WindowGeometry, ThePlatformFrameLeavesTheCursorAloneThroughStateChangesAndMenuBarEvents) {
    WindowHarness harness(stored_geometry(QRect(40, 40, 700, 500)));
    MainWindow& window = harness.window();
    QMenuBar* bar = window.menuBar();
    // The window sets no edge-resize cursor of its own, so it takes down none of another's.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The override cursor belongs to the whole application. The guard takes it down even when an
    // ASSERT leaves the test early, so it cannot reach the tests that follow.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
    // A resize and a style change of the menu bar are two more moments at which a window with its
    // own frame might adjust the cursor, after the two state changes above.
    bar->resize(bar->width() - 10, bar->height());
    QEvent style(QEvent::StyleChange);
    QApplication::sendEvent(bar, &style);
    // Override cursors form a stack, and the one set here is expected to be its only entry. Had
    // the window restored a cursor it never set, the stack would be empty and this pointer null.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

TEST(WindowPanelEntries, F7HidesAndShowsTheLayersPanel) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The function keys act as shortcuts, which fire only while their window is active.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PanelColumn* column = window.panel_column();
    QAction* layers = window.findChild<QAction*>("windowPanelLayersAction");
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(window.findChild<QAction*>("windowPanelInfoAction")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(window.findChild<QAction*>("windowPanelColorAction")->shortcut(), QKeySequence(Qt::Key_F6));
    // F7 hides the panel only when it is both visible and in front; otherwise it brings the panel
    // forward. Without this starting state the first key press would test something else.
    ASSERT_TRUE(column->panel_visible("layersDock") && column->panel_in_front("layersDock"));
    QTest::keyClick(&window, Qt::Key_F7);
    EXPECT_FALSE(column->panel_visible("layersDock"));
    EXPECT_FALSE(layers->isChecked());
    // Channels shares a section with Layers, so the group is collapsed here through another of its
    // tabs. The next F7 must open the section as well as show the panel.
    column->set_panel_expanded("channelsDock", false);
    QTest::keyClick(&window, Qt::Key_F7);
    EXPECT_TRUE(column->panel_visible("layersDock"));
    EXPECT_TRUE(column->panel_in_front("layersDock"));
    EXPECT_TRUE(column->panel_expanded("layersDock"));
    EXPECT_TRUE(layers->isChecked());

    // A panel behind the front tab comes to the front instead of hiding.
    window.findChild<QAction*>("windowPanelChannelsAction")->trigger();
    EXPECT_TRUE(column->panel_in_front("channelsDock"));
    // A panel counts as visible while it has its place in the column, even when another tab of its
    // group covers it.
    EXPECT_TRUE(column->panel_visible("layersDock"));
}

// Window > History from the menu shows the History panel, open and in front,
// and the entry's check follows the panel however it was shown or hidden.
TEST(WindowPanelEntries, WindowHistoryShowsTheHistoryPanelAndItsCheckFollows) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    PanelColumn* column = window.panel_column();
    auto* menu = window.menuBar()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    QAction* history = window.findChild<QAction*>("windowPanelHistoryAction");
    ASSERT_NE(history, nullptr);
    auto* panel = window.findChild<QWidget*>("historyPanel");
    ASSERT_NE(panel, nullptr);
    // Emitting the signal by hand lets the window prepare the menu as it would before opening,
    // without a popup that would have to be closed again.
    emit menu->aboutToShow();
    EXPECT_EQ(history->isChecked(), column->panel_visible("historyDock"));

    column->set_panel_visible("historyDock", false);
    // The panel is both hidden and collapsed, so the first trigger below has to undo both.
    column->set_panel_expanded("historyDock", false);
    EXPECT_FALSE(history->isChecked());
    // The entry works as a toggle: the first trigger shows the hidden panel, the second hides it
    // as it is then in front, and the third shows it again. The last pass proves that hiding
    // through the menu can be undone through the menu.
    for (const bool expected : {true, false, true}) {
        emit menu->aboutToShow();
        // The menu is prepared again on each pass and must still hold the very same action object,
        // since the window's other users keep a pointer to it.
        ASSERT_TRUE(menu->actions().contains(history));
        history->trigger();
        EXPECT_EQ(column->panel_visible("historyDock"), expected);
        EXPECT_EQ(history->isChecked(), expected);
        // The column's own record is not enough here: isVisible() is true only when the panel
        // widget and all its parents are shown.
        EXPECT_EQ(panel->isVisible(), expected);
        if (expected) {
            EXPECT_TRUE(column->panel_in_front("historyDock"));
            EXPECT_TRUE(column->panel_expanded("historyDock"));
        }
    }
    // Shown another way (the layout), the entry is checked all the same.
    column->set_panel_visible("historyDock", false);
    column->set_panel_visible("historyDock", true);
    EXPECT_TRUE(history->isChecked());
}

TEST(WindowPanelEntries, TheWindowMenuListsThePanelsByText) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    auto* menu = window.menuBar()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(menu, nullptr);
    window.panel_column()->set_panel_visible("historyDock", false);
    emit menu->aboutToShow();
    QStringList names;
    for (QAction* action : menu->actions()) {
        // Only panel entries carry this property. For the other actions the missing value turns
        // into an empty string, which leaves them out.
        if (!action->property("velmor.windowPanelId").toString().isEmpty()) {
            names.push_back(action->text());
            // The assets panel starts hidden.
            EXPECT_EQ(action->isChecked(), action->text() != "History" && action->text() != "Assets")
                << action->text().toStdString();
            EXPECT_EQ(action->property("velmor.commandSearchKind").toInt(), 2);
        }
    }
    // The entries are sorted by their text and not by their place in the column, so moving
    // sections does not reorder the menu.
    EXPECT_EQ(names, QStringList({"Assets", "Channels", "Color", "History", "Info", "Layers", "Palette", "Paths",
                                  "Properties"}));
    // After the entries: the toolbar toggles, then the two layout commands, before the documents.
    const QList<QAction*> actions = menu->actions();
    const qsizetype reset = actions.indexOf(window.findChild<QAction*>("windowResetPanelsAction"));
    const qsizetype titles = actions.indexOf(window.findChild<QAction*>("windowShowPanelTitlesAction"));
    const qsizetype toolbar = actions.indexOf(window.findChild<QToolBar*>("toolPalette")->toggleViewAction());
    const qsizetype properties = actions.indexOf(window.findChild<QAction*>("windowPanelPropertiesAction"));
    EXPECT_LT(properties, toolbar);
    EXPECT_LT(toolbar, titles);
    // The two layout commands must be direct neighbours, while the checks above fix only the
    // relative order of the entries.
    EXPECT_EQ(titles + 1, reset);

    window.findChild<QAction*>("windowShowPanelTitlesAction")->trigger();
    EXPECT_FALSE(window.panel_column()->titles_visible());
}

TEST(WindowPanelEntries, TheHeaderMenuCollapsesAndClosesPanelsAndGroups) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    PanelColumn* column = window.panel_column();
    // The header menu runs its own event loop, so the emit that opens it does not return until it
    // is closed. The choice is therefore queued before the emit: the zero timer fires inside that
    // loop, finds the open popup and acts on it. Calling this after the emit would leave the menu
    // waiting.
    const auto choose = [](const char* name) {
        QTimer::singleShot(0, [name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->objectName(), "panelHeaderMenu");
            // The shared tail follows the two header entries.
            bool tail = false;
            for (QAction* action : menu->actions()) {
                tail = tail || action->objectName() == QLatin1String("windowResetPanelsAction");
            }
            EXPECT_TRUE(tail);
            bool found = false;
            for (QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String(name)) {
                    found = true;
                    action->trigger();
                }
            }
            EXPECT_TRUE(found) << name;
            // Triggering an action from code does not close its menu. Without this call the menu's
            // loop would go on and the emit would not return.
            menu->close();
        });
    };
    // The title label's parent is the header row, which raises the menu request. The signal is
    // emitted on it directly, so no real mouse press is needed.
    QWidget* row = column->title_label("historyDock")->parentWidget();
    const bool expanded = column->panel_expanded("historyDock");
    choose("panelHeaderCollapseAction");
    emit row->customContextMenuRequested(QPoint(10, 5));
    EXPECT_EQ(column->panel_expanded("historyDock"), !expanded);
    choose("panelHeaderCloseAction");
    emit row->customContextMenuRequested(QPoint(10, 5));
    EXPECT_FALSE(column->panel_visible("historyDock"));
    // From the tab bar the group closes as a whole.
    QTabBar* bar = column->tab_bar("layersDock");
    choose("panelHeaderCloseAction");
    // The request comes from the first tab only, yet all three panels of the group must be closed
    // afterwards.
    emit bar->customContextMenuRequested(bar->tabRect(0).center());
    const std::pair<const char*, const char*> group[] = {
        {"layersDock", "windowPanelLayersAction"},
        {"channelsDock", "windowPanelChannelsAction"},
        {"pathsDock", "windowPanelPathsAction"}};
    auto* menu = window.menuBar()->findChild<QMenu*>("windowMenu");
    emit menu->aboutToShow();
    for (const auto& [id, entry] : group) {
        EXPECT_FALSE(column->panel_visible(id)) << id;
        EXPECT_FALSE(window.findChild<QAction*>(entry)->isChecked()) << id;
    }
}

TEST(ScreenModeHint, FullScreenTellsHowToLeaveAndEscapeLeaves) {
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Each press of F moves on by one mode: from Standard to Full Screen with Menus, and at the
    // second press to Full Screen.
    QTest::keyClick(&window, Qt::Key_F);
    ASSERT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreenWithMenus);
    auto* hint = window.findChild<QWidget*>("screenModeHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->accessibleName(), "Press Esc to exit full screen");
    QTest::keyClick(&window, Qt::Key_F);
    ASSERT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreen);
    // The same hint widget is used for both modes and only its text changes, so the pointer found
    // above is still the right one.
    EXPECT_EQ(hint->accessibleName(), "Press F or Esc to exit full screen");
    EXPECT_FALSE(window.findChild<QAction*>("viewHidePanelsAction")->isEnabled());
    // The menu bar is hidden, yet the commands' keys still work.
    QTest::keyClick(&window, Qt::Key_F7);
    // The panel's own state changes although Full Screen does not show the column, so the change
    // is there when the column comes back.
    EXPECT_FALSE(window.panel_column()->panel_visible("layersDock"));

    // Shift+Escape and an auto-repeated Escape stay.
    QTest::keyClick(&window, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreen);
    // keyClick() cannot produce a repeated key, so the event is built by hand; its last argument
    // marks it as an auto-repeat. A held Escape must not leave the mode through its repeats.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeated);
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreen);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::Standard);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.panel_column()->isVisible());
    // A shortcut needs its action on a visible widget, so with the menu bar hidden the window can
    // carry the actions itself. Back in Standard the menu bar serves them again, and the window
    // must have given them up.
    EXPECT_FALSE(window.actions().contains(window.findChild<QAction*>("windowPanelLayersAction")));
}

TEST(ScreenModeHint, LeavingFullScreenByThePlatformReturnsToStandardLater) {
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    window.set_screen_mode(MainWindow::ScreenMode::FullScreen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    // The platform's own control, right after the entry.
    window.showNormal();
    QCoreApplication::processEvents();
    // The window has already left full screen, but the mode must not follow at once. A state
    // change so soon after the entry is not taken as final; only one that lasts brings the mode
    // back to Standard, within the 4 seconds allowed below.
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.screen_mode() == MainWindow::ScreenMode::Standard; }, 4000));
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.panel_column()->isVisible());
    EXPECT_TRUE(window.findChild<QAction*>("viewScreenModeStandardAction")->isChecked());
}

TEST(ScreenModeHint, HidePanelsInFullScreenWithMenusKeepsTheColumnWidth) {
    WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the chrome
    MainWindow& window = harness.window();
    window.set_right_dock_stack_width(333);
    settle();
    window.set_screen_mode(MainWindow::ScreenMode::FullScreenWithMenus);
    settle();
    // In this mode Hide Panels takes away the column and the tool palette, while the menu bar and
    // the status bar stay.
    window.set_panels_hidden(true);
    EXPECT_FALSE(window.panel_column()->isVisible());
    EXPECT_FALSE(window.findChild<QToolBar*>("toolPalette")->isVisible());
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(window.statusBar()->isVisible());
    window.set_panels_hidden(false);
    settle();
    EXPECT_TRUE(window.panel_column()->isVisible());
    // Hiding the column gives its space to the canvas. The width set before the mode change has to
    // be remembered through the hiding and not replaced by the default.
    EXPECT_EQ(window.panel_column()->width(), 333);
    // Full Screen itself hides the bars; Hide Panels does nothing there.
    window.set_screen_mode(MainWindow::ScreenMode::FullScreen);
    window.set_panels_hidden(true);
    // The request is dropped and not kept for later, so leaving Full Screen cannot bring up a
    // window with its panels unexpectedly hidden.
    EXPECT_FALSE(window.panels_hidden());
}

TEST(ScreenModeHint, SavingInFullScreenKeepsTheGeometryFromBefore) {
    WindowHarness harness(stored_geometry(QRect(20, 30, 600, 400)));
    harness.add_blank_document();  // the start screen hides the chrome
    settle();
    MainWindow& window = harness.window();
    // The comparison uses the geometry the window reports after the document was added, as the
    // seeded rectangle may have been adjusted by then.
    const QRect before = window.normalGeometry();
    window.set_screen_mode(MainWindow::ScreenMode::FullScreen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    window.close();
    EXPECT_EQ(harness.setting("window/normalGeometry").toRect(), before);
    // Full screen is not stored as maximised; the next window would otherwise open maximised
    // although the user never asked for that.
    EXPECT_FALSE(harness.setting("window/maximized").toBool());
}

TEST(ColumnWidth, TheLayersPanelFloorFollowsItsLayout) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    settle();
    // The column as it stands beside a document: the start screen hides it.
    set_home_screen_chrome_hidden(window, false);
    settle();
    auto* panel = window.findChild<QWidget*>("layersPanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->layout(), nullptr);
    const int before = panel->minimumHeight();
    auto* tall = new QWidget(panel);
    // The added widget alone asks for 200 more than the panel's old floor. With a floor of 150 it
    // asks for 350, and the new floor must be above that, because the panel's other rows still
    // need their room.
    tall->setMinimumHeight(before + 200);
    panel->layout()->addWidget(tall);
    // A child created after its parent was shown starts hidden, and a layout leaves hidden widgets
    // out of its minimum size.
    tall->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->minimumHeight() > before + 200; }));
    EXPECT_GE(panel->minimumHeight(), panel->layout()->minimumSize().height());
    settle();
    const int screen = window.screen()->availableGeometry().height();
    // The higher floor must not push the window past the screen unless the window's own minimum
    // height already demands it.
    EXPECT_LE(window.height(), std::max({screen, window.minimumHeight()}));
    // A shorter layout lowers the floor again.
    delete tall;
    // Deleting the widget also takes it out of the layout. The floor must come down again, so it
    // cannot be a value that only ever grows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->minimumHeight() <= before; }));
}

TEST(WindowPanelEntries, TheToolbarAreaMenuOffersTheWindowMenusEntries) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    auto* window_menu = window.menuBar()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(window_menu, nullptr);
    emit window_menu->aboutToShow();
    QList<QAction*> entries;
    for (QAction* action : window_menu->actions()) {
        if (!action->property("velmor.windowPanelId").toString().isEmpty() ||
            action->objectName() == QLatin1String("windowBrushTipsAction") ||
            action->objectName() == QLatin1String("windowBrushSettingsAction")) {
            entries.push_back(action);
        }
    }
    // The nine panels and the two brush entries make eleven.
    ASSERT_EQ(entries.size(), 11);
    // createPopupMenu() hands its menu over to the caller, so the test owns it and deletes it.
    std::unique_ptr<QMenu> menu(window.createPopupMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "toolbarPanelMenu");
    const QList<QAction*> shown = menu->actions();
    ASSERT_GE(shown.size(), entries.size() + 6);
    // This compares pointers, not texts: the popup must offer the Window menu's own actions in the
    // same order, so that checks and enabled states agree in both places.
    EXPECT_EQ(shown.mid(0, entries.size()), entries);
    EXPECT_TRUE(shown[entries.size()]->isSeparator());
    EXPECT_EQ(shown[entries.size() + 1], window.findChild<QToolBar*>("toolPalette")->toggleViewAction());
    EXPECT_EQ(shown[shown.size() - 2], window.findChild<QAction*>("windowShowPanelTitlesAction"));
    EXPECT_EQ(shown.back(), window.findChild<QAction*>("windowResetPanelsAction"));
}

TEST(WindowPanelEntries, BrushTipsOpensTheTipsWindowWithATipTool) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* tips = window.findChild<QAction*>("windowBrushTipsAction");
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->text(), "Brush Tips");
    EXPECT_EQ(tips->property("velmor.commandSearchKind").toInt(), 2);
    EXPECT_EQ(window.registered_action("window.brush_tips"), tips);
    // Between Brush Dynamics and Effects and Channels in the Window menu.
    auto* menu = window.menuBar()->findChild<QMenu*>("windowMenu");
    emit menu->aboutToShow();
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actions.indexOf(tips) - 1, actions.indexOf(window.findChild<QAction*>("windowBrushSettingsAction")));
    EXPECT_EQ(actions.indexOf(tips) + 1, actions.indexOf(window.findChild<QAction*>("windowPanelChannelsAction")));
    // Without a document there is nothing to paint on, and the entry is disabled until one is
    // added below.
    EXPECT_FALSE(tips->isEnabled());

    harness.add_blank_document();
    ASSERT_TRUE(tips->isEnabled());
    // Move does not paint with a tip, so opening the tips window from it has to switch to the
    // Brush.
    window.activate_tool(CanvasTool::Move);
    tips->trigger();
    auto* tips_window = window.findChild<QWidget*>("brushTipsWindow");
    // The tips window may not exist yet when the entry is triggered, so the lookup is repeated
    // inside the wait and the pointer is refreshed for the steps below.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        tips_window = window.findChild<QWidget*>("brushTipsWindow");
        return tips_window != nullptr && tips_window->isVisible();
    }));
    EXPECT_EQ(window.current_tool(), CanvasTool::Brush);
    // A tool that paints with a tip stays.
    tips_window->hide();
    window.activate_tool(CanvasTool::Eraser);
    tips->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tips_window->isVisible(); }));
    EXPECT_EQ(window.current_tool(), CanvasTool::Eraser);
}

TEST(ScreenModeKeys, TheModesCarryIconsAndTheScreenModeButtonFollows) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    for (const char* name :
         {"viewScreenModeStandardAction", "viewScreenModeFullWithMenusAction", "viewScreenModeFullAction"}) {
        auto* action = window.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << name;
    }
    // The tool palette's button, when it has one.
    auto* button = new QToolButton(&window);
    // The window finds the button by this object name, so the name has to be set before the mode
    // changes.
    button->setObjectName("screenModeButton");
    window.set_screen_mode(MainWindow::ScreenMode::FullScreenWithMenus);
    const auto* full = window.findChild<QAction*>("viewScreenModeFullWithMenusAction");
    // Copies of one icon share a cache key, while an icon built separately has its own even if it
    // looks the same. Equal keys show that the button carries the action's icon.
    EXPECT_EQ(button->icon().cacheKey(), full->icon().cacheKey());
    EXPECT_EQ(button->toolTip(),
              "Screen Mode: Full Screen with Menus (F)\nClick for the next mode. Hold or right-click to choose one.");
    window.set_screen_mode(MainWindow::ScreenMode::Standard);
    EXPECT_TRUE(button->toolTip().startsWith("Screen Mode: Standard (F)\n"));
}

TEST(ScreenModeKeys, EscapeOnTheCanvasLeavesFullScreenFirst) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(8, 8, 11)));
    // The layer is made active so that an Escape handled by the canvas would have a selection to
    // lose.
    document.set_active_layer(document.layers().back().id());
    harness.add_document(std::move(document));
    focus_canvas(window);
    const std::optional<std::uint64_t> active = window.session().document.active_layer_id();
    ASSERT_TRUE(active.has_value());
    window.set_screen_mode(MainWindow::ScreenMode::FullScreen);
    // Entering full screen can move the focus, so the canvas takes it again before the keys are
    // sent.
    focus_canvas(window);
    QTest::keyClick(window.active_canvas(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::FullScreen);
    QTest::keyClick(window.active_canvas(), Qt::Key_Escape);
    EXPECT_EQ(window.screen_mode(), MainWindow::ScreenMode::Standard);
    // The Escape left full screen only; the layer stays selected.
    EXPECT_EQ(window.session().document.active_layer_id(), active);
}

TEST(ScreenModeKeys, YieldingCommandKeysFollowTheFocusedWidget) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* button = new QToolButton(window.panel_column());
    button->setFocusPolicy(Qt::StrongFocus);
    button->show();
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
    // On the start screen the window's widgets keep their keys.
    QTest::keyClick(button, Qt::Key_Tab);
    // Here Tab keeps its ordinary meaning of moving the focus, and the command that hides the
    // panels must not run.
    EXPECT_FALSE(window.panels_hidden());
    harness.add_blank_document();
    window.activateWindow();
    // Adding the document can take the focus away from the button, so it is given back before the
    // same key is tried again.
    button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
    // With a document a button gives the key to the command.
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(window.panels_hidden());
    // The text field below lives in the column, and a widget inside a hidden parent cannot receive
    // the focus.
    window.set_panels_hidden(false);

    // A keypad key matches its command's key and stays with a text field.
    auto* field = new QLineEdit(QStringLiteral("abc"), window.panel_column());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    // The cursor starts behind "abc", at 3. It reaches 0 only if the field itself handled Home; a
    // command taking the key would have left it where it was.
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Home, Qt::KeypadModifier);
    EXPECT_EQ(field->cursorPosition(), 0);
}

}  // namespace
}  // namespace velmor::ui
