/*
 * Checks what a main window looks like straight after its constructor: title, size, tabs, timers,
 * settings it has read and the startup phases it went through. Each test sets up its own
 * environment object first and then builds one or more windows, since settings and environment
 * variables take effect during construction. Two tests go on to add sessions and follow the active
 * canvas through tabs, title and edit lock. The working CMYK space, the environment variables and
 * the startup trace are shared by the whole process, so tests that change them put them back.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/color/icc_test_profiles.h"
#include "core/process/startup_trace.h"
#include "support/qt_print.h"
#include "ui/shell/color_preferences.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

// A new window must have no session, no active canvas and no lock, and it must not show itself;
// that is left to the caller.
TEST(MainWindowConstruction, BuildsHiddenWithoutSessions) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmor"));
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(window.session_store().empty());
    EXPECT_EQ(window.active_canvas(), nullptr);
    EXPECT_FALSE(window.has_active_document());
    EXPECT_FALSE(window.unattended_automation());
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    EXPECT_DOUBLE_EQ(window.toolbar_icon_factor(), toolbar_icon_size_factor(stored_toolbar_icon_size()));

    // Without stored geometry: 1280 x 860, clamped to the available screen.
    QSize expected(1280, 860);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Width and height are limited separately. An available area of 1920 by 800 gives an
        // expected size of 1280 by 800.
        expected = expected.boundedTo(screen->availableGeometry().size());
    }
    EXPECT_EQ(window.size(), expected);
}

TEST(MainWindowConstruction, TabsAndSplitterAreNamedAndCentral) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    QTabWidget* tabs = window.document_tabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->objectName(), QStringLiteral("documentTabs"));
    EXPECT_TRUE(tabs->documentMode());
    EXPECT_TRUE(tabs->tabsClosable());
    EXPECT_TRUE(tabs->isMovable());
    EXPECT_TRUE(tabs->acceptDrops());
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_EQ(tabs->tabBar()->objectName(), QStringLiteral("documentTabBar"));
    // With this policy the tab bar emits a signal for a context menu request, so the window can
    // build the menu itself.
    EXPECT_EQ(tabs->tabBar()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(tabs->tabBar()->acceptDrops());

    auto* splitter = qobject_cast<QSplitter*>(window.centralWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->objectName(), QStringLiteral("workspaceSplitter"));
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_EQ(splitter->handleWidth(), 7);
    // The tabs must be the first pane, which places them at the left of anything added to the
    // splitter later.
    EXPECT_EQ(splitter->widget(0), tabs);
}

// Adding a session creates its canvas, puts it in a tab and names the first history state. Whether
// it also becomes active depends on the activation argument; a background session waits until its
// tab is chosen.
TEST(MainWindowConstruction, AddedSessionsBecomeTabsAndTheTitleFollows) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    window.add_document_session(make_test_document(4, 4), QStringLiteral("Poster"), QString(),
                                QStringLiteral("Open"), MainWindow::SessionActivation::activate, {});
    ASSERT_EQ(window.session_store().size(), 1u);
    DocumentSession& first = *window.session_store().sessions().front();
    EXPECT_EQ(window.active_canvas(), first.canvas);
    EXPECT_EQ(window.document_tabs()->count(), 1);
    EXPECT_EQ(window.document_tabs()->widget(0), first.canvas);
    EXPECT_EQ(first.canvas->objectName(), QStringLiteral("canvas"));
    EXPECT_EQ(first.history.current_label, QStringLiteral("Open"));
    // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it unexpanded, so
    // it is part of the expected text.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Poster[*]"));

    // In the background: the active document stays.
    bool created = false;
    // Empty texts test the fallbacks: the history label becomes "New document" and the title later
    // reads "Untitled". The callback records whether the canvas already existed when it was
    // called.
    window.add_document_session(make_test_document(4, 4), QString(), QString(), QString(),
                                MainWindow::SessionActivation::background,
                                [&](DocumentSession& session) { created = session.canvas != nullptr; });
    EXPECT_TRUE(created);
    ASSERT_EQ(window.session_store().size(), 2u);
    DocumentSession& second = *window.session_store().sessions().back();
    EXPECT_EQ(second.history.current_label, QStringLiteral("New document"));
    EXPECT_EQ(window.active_canvas(), first.canvas);
    EXPECT_GT(second.id, first.id);

    // Changing the tab is enough to activate the second document. The title follows without a
    // further call.
    window.document_tabs()->setCurrentIndex(1);
    EXPECT_EQ(window.active_canvas(), second.canvas);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*]"));
}

// The tab widget's current tab and the active document can differ when a document lives outside
// the tabs. Clicking the tab that is already current must then activate its canvas again.
TEST(MainWindowConstruction, ClickingTheCurrentTabBringsItsCanvasBack) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    window.add_document_session(make_test_document(4, 4), QStringLiteral("Tabbed"), QString(), QString(),
                                MainWindow::SessionActivation::activate, {});
    // Fetched now, while the tabbed document is still active. The session added next takes over
    // that role without getting a tab.
    CanvasWidget* tabbed = window.active_canvas();
    // A document shown outside the tabs, as a floating window is, is active.
    DocumentSession& floating = Access::add_session(window, make_test_document(4, 4), true);
    QTabBar* tab_bar = window.document_tabs()->tabBar();

    // Index 0 is already current, so Qt reports no change of tab. The click signal is the only
    // sign that the user wants this canvas back.
    emit tab_bar->tabBarClicked(0);
    EXPECT_EQ(window.active_canvas(), tabbed);
    emit tab_bar->tabBarClicked(0);
    EXPECT_EQ(window.active_canvas(), tabbed);
    // Qt passes -1 for a click beside the tabs. It must change nothing and must not be used as an
    // index.
    emit tab_bar->tabBarClicked(-1);
    EXPECT_EQ(window.active_canvas(), tabbed);

    // While a preview dialog holds the lock only its canvas may be active.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Asks for a different canvas than the one the lock was taken on, so the request is refused
    // and the reason appears in the status bar.
    window.activate_document_canvas(floating.canvas, {});
    EXPECT_EQ(window.active_canvas(), tabbed);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Finish the open dialog before editing the document"));
}

// Sorts the window's own timers into two named repeating ones, which must already run, and the
// single-shot ones, which must exist but stay idle until something starts them.
TEST(MainWindowConstruction, CreatesTheSingleShotTimers) {
    ScopedWindowEnvironment environment;
    MainWindow window;
    std::vector<int> intervals;
    // Direct children only, because timers owned by widgets inside the window would otherwise be
    // counted too.
    for (const QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The theme's idle event repeats from the start.
        if (timer->objectName() == QLatin1String("themeIdleTimer")) {
            EXPECT_FALSE(timer->isSingleShot());
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(timer->interval(), 12000);
            continue;
        }
        // So does the re-reading of the shared recent history.
        if (timer->objectName() == QLatin1String("recentHistoryRefreshTimer")) {
            EXPECT_FALSE(timer->isSingleShot());
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(timer->interval(), 2000);
            continue;
        }
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_FALSE(timer->isActive());
        intervals.push_back(timer->interval());
    }
    // Seven layer-edit timers, the tool-settings save and the palette check.
    std::vector<int> expected = {33, 250, 1000, 33, 250, 1000, 33, 250, 400};
    // Both lists are sorted since the order in which the timers were created does not matter. The
    // comparison still covers the count, so an added or removed single-shot timer fails the test.
    std::sort(intervals.begin(), intervals.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(intervals, expected);
}

// The switch is on unless the variable is, as a whole, a number equal to zero. So 0, -0 and 00
// turn it off, while 0x, a leading space, an empty value or a word leave it on.
TEST(MainWindowConstruction, StrokePatchSwitchFollowsTheEnvironment) {
    ScopedWindowEnvironment environment;
    struct Case {
        std::optional<const char*> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"0", false}, {"-0", false}, {"1", true}, {"no", true},
        {"", true},           {"0x", true}, {" 0", true},  {"00", false},
    };
    for (const Case& c : cases) {
        if (c.value.has_value()) {
            qputenv("VELMOR_STROKE_PATCH_HISTORY", QByteArray(*c.value));
        } else {
            qunsetenv("VELMOR_STROKE_PATCH_HISTORY");
        }
        // Built anew for each row, after the variable was changed, because the test reads the
        // switch as the constructor left it.
        MainWindow window;
        EXPECT_EQ(window.stroke_patch_history_enabled(), c.enabled) << c.value.value_or("(unset)");
    }
    qunsetenv("VELMOR_STROKE_PATCH_HISTORY");
}

TEST(MainWindowConstruction, NoGeglScanIsDeferredOnTheOffscreenPlatform) {
    // The expectation below holds for this platform plugin, so the test stops at once if it runs
    // under another one.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    ScopedWindowEnvironment environment;
    MainWindow window;
    EXPECT_FALSE(window.gegl_scan_deferred());
}

// The option is on when nothing is stored. The first window is gone before the setting is written,
// and the second must pick up the new value while it is built.
TEST(MainWindowConstruction, EscapeCommitsTextFromTheSettings) {
    ScopedWindowEnvironment environment;
    {
        MainWindow window;
        EXPECT_TRUE(Access::escape_commits_text(window));
    }
    app_settings().setValue(QStringLiteral("input/escapeCommitsText"), false);
    MainWindow window;
    EXPECT_FALSE(Access::escape_commits_text(window));
}

// Each row stores different settings, builds a window and looks at the working space that it
// installed. A profile that cannot be read falls back to the bundled one, and the name "formula"
// selects conversion without a profile.
TEST(MainWindowConstruction, InstallsTheStoredCmykWorkingSpace) {
    ScopedWindowEnvironment environment;
    QTemporaryDir folder;
    const QString press = folder.filePath(QStringLiteral("press.icc"));
    {
        const std::vector<std::uint8_t> bytes = test::make_test_cmyk_profile("Press");
        QFile file(press);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ASSERT_FALSE(bundled_cmyk_profile().empty()) << bundled_cmyk_profile_problem().toStdString();
    // In the third row the file does not exist, so the bundled profile is used, but the stored
    // saturation intent and black point compensation must be kept.
    const struct {
        std::optional<CmykWorkingSettings> stored;  // none: nothing stored
        std::string description;                    // empty: the bundled profile
        bool formula;
    } cases[] = {
        {std::nullopt, "", false},
        {CmykWorkingSettings{press, RenderingIntent::perceptual, false}, "Press", false},
        {CmykWorkingSettings{folder.filePath("missing.icc"), RenderingIntent::saturation, true}, "", false},
        {CmykWorkingSettings{QStringLiteral("formula"), RenderingIntent::relative_colorimetric, true}, "", true},
    };
    for (const auto& c : cases) {
        app_settings().clear();
        if (c.stored) {
            set_stored_cmyk_working_settings(*c.stored);
        }
        // Drops the space that the previous row installed, so the one found below comes from this
        // row's window.
        set_working_cmyk_space(nullptr);
        MainWindow window;
        const auto space = working_cmyk_space();
        const CmykWorkingSettings expected = c.stored.value_or(CmykWorkingSettings{});
        const std::string label = expected.profile.toStdString();
        if (c.formula) {
            EXPECT_EQ(space, CmykWorkingSpace::formula()) << label;
            // The formula space has no profile bytes, description or intent to compare, so the
            // remaining checks are skipped.
            continue;
        }
        ASSERT_TRUE(space->has_profile()) << label;
        if (c.description.empty()) {
            EXPECT_EQ(space->profile_bytes(), bundled_cmyk_profile()) << label;
        } else {
            EXPECT_EQ(space->profile_description(), c.description);
        }
        EXPECT_EQ(space->intent(), expected.intent) << label;
        EXPECT_EQ(space->black_point_compensation(), expected.black_point_compensation) << label;
        // A rough check that the profile is really used for converting. Pure red must give almost
        // no cyan and strong magenta and yellow; the limits are wide because the two profiles give
        // different exact values.
        const CmykPercent red = space->cmyk_from_rgb(RgbColor{255, 0, 0});
        EXPECT_LT(red.cyan, 5.0) << label;
        EXPECT_GT(red.magenta, 60.0) << label;
        EXPECT_GT(red.yellow, 60.0) << label;
    }
    // The working space outlives the windows, so it is reset for tests that run later in the same
    // process.
    set_working_cmyk_space(nullptr);
}

// Records one window construction and compares the phase names in order and their nesting depth.
// Adding, renaming or moving a phase in the constructor means changing the expected list here too.
TEST(MainWindowConstruction, PhasesAreTracedInOrderWithoutNesting) {
    ScopedWindowEnvironment environment;
    // Tracing has to be on before the window is built, since the phases are recorded by its
    // constructor.
    startup_trace::initialize(true);
    { MainWindow window; }
    // The events are copied into a local list before tracing is switched off, so the checks do not
    // depend on what the trace keeps afterwards.
    const std::vector<startup_trace::Event> events = startup_trace::events();
    startup_trace::initialize(false);

    std::vector<std::string> names;
    std::vector<std::int32_t> depths;
    for (const startup_trace::Event& event : events) {
        // Keeps phases whose name starts with the three characters "mw." and drops other events.
        // The null test has to come before strncmp, which needs a valid string.
        if (event.kind == startup_trace::EventKind::phase && event.name != nullptr &&
            std::strncmp(event.name, "mw.", 3) == 0) {
            names.emplace_back(event.name);
            depths.push_back(event.depth);
        }
    }
    const std::vector<std::string> expected = {
        "mw.recovery_start",      "mw.filters_codecs", "mw.tabs_start_panel", "mw.input_color_settings",
        "mw.actions",             "mw.actions.defaults_canvas", "mw.actions.menu_bar", "mw.actions.tool_palette",
        "mw.actions.translations_finish",
        "mw.view_recent",         "mw.docks",          "mw.panel_entries_hotkeys",
        "mw.scripts",             "mw.initial_refresh", "mw.geometry_layout", "mw.stylesheet",
        "mw.status_bar",
    };
    EXPECT_EQ(names, expected);
    // The steps of the actions phase run inside it.
    for (std::size_t i = 0; i < depths.size() && i < names.size(); ++i) {
        // Depths are compared with that of the first phase, so an outer phase around them would
        // not matter. mw.actions lacks the final dot and adds 0; mw.actions.menu_bar adds 1.
        EXPECT_EQ(depths[i], depths.front() + (names[i].starts_with("mw.actions.") ? 1 : 0)) << names[i];
    }
}

}  // namespace
}  // namespace velmor::ui
