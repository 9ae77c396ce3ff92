// Theme packages with scripts in the real main window: the trust prompt
// answered Allow and Deny, the Theme menu of script commands on their keys,
// a panel background in the window's sheet, a tool cursor on the canvas, the
// splash over the window, the idle event, and a scheme switch re-styling
// every top-level window in the window's six phases.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "scripting/theme_script_host.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/shell/theme_apply_scope.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_script_trust.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window_style_sheet.h"

namespace velmor::ui {
namespace {

// Runs theme packages through a real main window and checks what the user would meet: prompt,
// menu, keys, cursors, splash and styling. The fixture points the themes folder at a temporary
// one, write_package() fills it, and activate() loads a package by its id and gives it to the
// ThemeManager. Where a prompt is expected, its answer has to be queued before activate(). Effects
// arrive through the event loop, so the tests poll with wait_for() before they look. The script
// below is shared by several tests and uses commands, a background, a cursor, a splash and an
// event handler at once.
const char kLanternScript[] = R"JS(
velmor.theme.addCommand({id: "hello", title: "Say Hello", hotkey: "ctrl+alt+shift+f7"}, function () {
    velmor.theme.showStatus("hello from the lantern", 3000);
});
velmor.theme.addCommand({id: "bye", title: "Say Bye"}, function () {});
velmor.theme.setPanelBackground("layers", "images/panel.png", "center", 0.5);
velmor.theme.setToolCursor("brush", "images/cursor.png", 3, 4);
velmor.theme.showSplash("images/splash.png", 4000);
velmor.theme.on("idle", function () { velmor.theme.log("idle heard"); });
)JS";

// The theme manager, the script host, its factory and the environment variable are shared by the
// whole process, so what the constructor sets up the destructor has to undo. The tests never
// create the host themselves; they pick it up through existing() after a theme has been activated.
class ThemeScriptWindow : public ::testing::Test {
protected:
    ThemeScriptWindow() : themes_dir_(themes_.path().toUtf8()), env_("VELMOR_THEMES_DIR", themes_dir_.constData()) {
        ThemeScriptHost::register_factory();
    }
    // The order matters: the scheme goes back to Dark while the host still exists, then the host
    // is deleted, and the factory is cleared last. In a test that made no host, existing() gives
    // null and the delete does nothing. The window is already gone, because the harness is local
    // to the test body.
    ~ThemeScriptWindow() override {
        ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
        set_theme_apply_trace_enabled_for_testing(false);
        delete ThemeScriptHost::existing();
        ThemeScriptService::set_factory(nullptr);
    }

    // A package folder under the themes folder; its id is the folder name.
    void write_package(const QString& id, const QByteArray& main_js, const QJsonObject& extra = {}) {
        const QDir root(QDir(themes_.path()).filePath(id));
        QJsonObject manifest = QJsonDocument::fromJson(test::kMinimalThemeJson).object();
        // The name differs from the folder id on purpose, so a check can tell which of the two is
        // used: the menu title takes the name, while stored trust and action ids take the folder
        // id.
        manifest.insert(QStringLiteral("name"), QStringLiteral("Lantern Light"));
        // Extra members replace those of the minimal manifest when the keys are equal.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            manifest.insert(it.key(), it.value());
        }
        test::write_package_file(root, QStringLiteral("theme.json"), QJsonDocument(manifest).toJson());
        test::write_package_file(root, QStringLiteral("images/panel.png"), test::png_bytes(8, 8, QColor(250, 0, 0)));
        test::write_package_file(root, QStringLiteral("images/cursor.png"), test::png_bytes(16, 16));
        test::write_package_file(root, QStringLiteral("images/splash.png"), test::png_bytes(120, 60));
        if (!main_js.isEmpty()) {
            test::write_package_file(root, QStringLiteral("scripts/main.js"), main_js);
        }
    }

    // A failed ASSERT leaves only this helper. The calling test goes on with the old theme and
    // usually fails at its next wait.
    static void activate(const QString& id) {
        const ThemeLoadResult loaded = load_theme_by_id(id);
        ASSERT_TRUE(loaded.theme.has_value()) << loaded.error.toStdString();
        ThemeManager::instance().set_custom_theme(id, *loaded.theme, false);
    }

    // Answers the trust prompt with the named button.
    static void answer_prompt(test::DialogAnswerer& answers, const QString& button) {
        // The button name is captured by value, because the handler runs after this function has
        // returned, when the prompt appears.
        answers.expect(QStringLiteral("themeScriptTrustPrompt"), [button](QWidget& prompt) {
            auto* clicked = prompt.findChild<QAbstractButton*>(button);
            ASSERT_NE(clicked, nullptr);
            clicked->click();
        });
    }

    // Events are processed while it waits, so timers, prompts and queued signals go on working. It
    // returns false when the time runs out, which is why callers wrap it in ASSERT_TRUE.
    static bool wait_for(const std::function<bool()>& done, int ms = 5000) {
        return QTest::qWaitFor(done, ms);
    }

    // The declaration order is needed: each member is initialised from the one before it.
    // Destruction runs the other way, so env_ goes first, while the string it was given and the
    // folder still exist.
    QTemporaryDir themes_;
    QByteArray themes_dir_;
    test::ScopedEnv env_;
};

TEST_F(ThemeScriptWindow, AllowedScriptsAddCommandsOnKeysABackgroundACursorAndASplash) {
    // The id contains a space so that the escaping in the action ids below is tested too.
    write_package(QStringLiteral("Sea Glass"), kLanternScript);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answer_prompt(answers, QStringLiteral("themeScriptTrustAllowButton"));
    activate(QStringLiteral("Sea Glass"));
    // Two waits, because answering the prompt and starting the scripts are separate steps: the
    // host may not be running yet when the click returns.
    ASSERT_TRUE(wait_for([&] { return answers.all_answered(); }));
    auto* prompt_host = ThemeScriptHost::existing();
    ASSERT_NE(prompt_host, nullptr);
    ASSERT_TRUE(wait_for([&] { return prompt_host->running(); }));

    // The allow is stored for the scripts' exact bytes.
    ASSERT_NE(prompt_host->assets(), nullptr);
    // Looked up with the folder id and the digest of the loaded scripts. A changed script gives
    // another digest, so this answer would not cover it.
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("Sea Glass"), theme_scripts_digest(*prompt_host->assets())),
              ThemeScriptTrust::Allowed);

    auto* menu = window.findChild<QMenu*>(QStringLiteral("themeMenu"));
    ASSERT_NE(menu, nullptr);
    // The menu itself is found without waiting; its two commands come later, once the scripts have
    // run.
    ASSERT_TRUE(wait_for([&] { return menu->actions().size() == 2; }));
    EXPECT_TRUE(menu->menuAction()->isVisible());
    EXPECT_EQ(menu->menuAction()->objectName(), QStringLiteral("themeMenuAction"));
    // No menu title in theme.json: the theme's name.
    EXPECT_EQ(menu->title(), QStringLiteral("Lantern Light"));
    EXPECT_EQ(window.menuBar()->actions().back(), menu->menuAction());
    // The actions stand in the order of the addCommand calls in the script.
    QAction* hello = menu->actions().at(0);
    QAction* bye = menu->actions().at(1);
    EXPECT_EQ(hello->objectName(), QStringLiteral("themeCommand.hello"));
    EXPECT_EQ(hello->text(), QStringLiteral("Say Hello"));
    EXPECT_EQ(bye->objectName(), QStringLiteral("themeCommand.bye"));
    EXPECT_EQ(hello->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F7));
    EXPECT_TRUE(bye->shortcut().isEmpty());
    // The id is "theme.", the percent-encoded package id, a dot and the command id, so the space
    // in Sea Glass becomes %20.
    EXPECT_EQ(window.registered_action(QStringLiteral("theme.Sea%20Glass.hello")), hello);
    EXPECT_EQ(window.registered_action(QStringLiteral("theme.Sea%20Glass.bye")), bye);

    // The command on its key.
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // This text is written only by the function of the hello command, so seeing it proves that the
    // key went through the action into the script.
    ASSERT_TRUE(
        wait_for([&] { return window.statusBar()->currentMessage() == QStringLiteral("hello from the lantern"); }));

    // The panel background is in the window's sheet, behind the Layers panel.
    ASSERT_TRUE(wait_for(
        [&] { return window.styleSheet().contains(QStringLiteral("QWidget#layersPanel { background-image: url(")); }));
    // The background rules have to come last, since a later rule wins over an equally specific one
    // before it.
    EXPECT_TRUE(window.styleSheet().endsWith(theme_panel_background_stylesheet()));

    // The splash shows centred over the window; a click closes it.
    auto* splash = window.findChild<QLabel*>(QStringLiteral("themeSplash"));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(120, 60));
    // The splash is a window of its own, although it is found as a child of the main window. Its
    // position is therefore in screen coordinates, and the centre has to be mapped.
    EXPECT_EQ(splash->pos(), window.mapToGlobal(QPoint((window.width() - 120) / 2, (window.height() - 60) / 2)));
    // The QPointer turns null only when the label is destroyed, so the click must delete the
    // splash and not merely hide it.
    QPointer<QLabel> guard(splash);
    QTest::mouseClick(splash, Qt::LeftButton);
    EXPECT_TRUE(wait_for([&] { return guard.isNull(); }));

    // The brush's cursor on a canvas.
    harness.add_blank_document(64, 64);
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    // The script sets a cursor for the brush alone, so Move has to keep its built-in pointer while
    // the theme is active.
    canvas->set_tool(CanvasTool::Move);
    EXPECT_EQ(canvas->cursor().hotSpot(), move_pointer_cursor().hotSpot()) << "the Move tool's own pointer";
    EXPECT_EQ(canvas->cursor().pixmap().size(), move_pointer_cursor().pixmap().size());
    canvas->set_tool(CanvasTool::Brush);
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(canvas->cursor().hotSpot(), QPoint(3, 4));
    // The theme's cursor is 16 pixels wide. The check further down for at least 17 relies on this
    // to tell the brush's own footprint from it.
    EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(16, 16));

    // Back to a built-in scheme: commands, cursor and background go.
    ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
    ASSERT_TRUE(wait_for([&] { return !menu->menuAction()->isVisible(); }));
    EXPECT_TRUE(menu->actions().isEmpty());
    // The command must leave the window's registry as well as the menu, or its id would still lead
    // to an action of a theme that is gone.
    EXPECT_EQ(window.registered_action(QStringLiteral("theme.Sea%20Glass.hello")), nullptr);
    // The brush's own footprint (17 pixels a side at least) comes back.
    ASSERT_TRUE(wait_for([&] { return canvas->cursor().pixmap().width() >= 17; }));
    ASSERT_TRUE(wait_for(
        [&] { return !window.styleSheet().contains(QStringLiteral("QWidget#layersPanel { background-image")); }));
}

TEST_F(ThemeScriptWindow, DeniedScriptsStayOffButTheDeclaredCursorHolds) {
    // The eraser cursor is declared in theme.json and needs no script, so it can show that a
    // refusal stops the scripts only.
    const QJsonObject cursors =
        QJsonDocument::fromJson(R"({"eraser": {"image": "images/cursor.png", "hotX": 8, "hotY": 9}})").object();
    write_package(QStringLiteral("Lantern"), kLanternScript, {{QStringLiteral("cursors"), cursors}});
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(32, 32);
    test::DialogAnswerer answers;
    answer_prompt(answers, QStringLiteral("themeScriptTrustDenyButton"));
    activate(QStringLiteral("Lantern"));
    ASSERT_TRUE(wait_for([&] { return answers.all_answered(); }));
    ThemeScriptHost* host = ThemeScriptHost::existing();
    ASSERT_NE(host, nullptr);
    // A refusal also settles the question, so trust_pending() turns false although nothing runs.
    ASSERT_TRUE(wait_for([&] { return !host->trust_pending(); }));
    EXPECT_FALSE(host->running());
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("Lantern"), theme_scripts_digest(*host->assets())),
              ThemeScriptTrust::Denied);
    // There is no event to wait for when something should not happen, so a short fixed wait gives
    // a wrong menu or splash time to appear.
    QTest::qWait(20);
    auto* menu = window.findChild<QMenu*>(QStringLiteral("themeMenu"));
    ASSERT_NE(menu, nullptr);
    // The menu object exists even without commands; only its entry in the menu bar is hidden.
    EXPECT_FALSE(menu->menuAction()->isVisible());
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("themeSplash")), nullptr);

    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    // The hot spot (8, 9) comes from the manifest, and the eraser is the only tool it names, so
    // the brush below must not show it.
    canvas->set_tool(CanvasTool::Eraser);
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(canvas->cursor().hotSpot(), QPoint(8, 9));
    canvas->set_tool(CanvasTool::Brush);
    EXPECT_NE(canvas->cursor().hotSpot(), QPoint(8, 9));  // the brush's own footprint

    // Applied again: the stored refusal asks nobody.
    activate(QStringLiteral("Lantern"));
    QTest::qWait(50);
    // Still the single answer from the first activation. The handler was queued for one prompt,
    // and a second one should not appear.
    EXPECT_EQ(answers.answered().size(), 1u);
    EXPECT_FALSE(host->running());
}

TEST_F(ThemeScriptWindow, AnUnattendedWindowNeverAsksAndTheScriptsStayOff) {
    write_package(QStringLiteral("Lantern"), kLanternScript);
    test::WindowHarness harness;
    // Has to be set before the theme is activated, since activating is what leads to the question.
    harness.window().set_unattended_automation(true);
    activate(QStringLiteral("Lantern"));
    QTest::qWait(100);
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("themeScriptTrustPrompt")), nullptr);
    ThemeScriptHost* host = ThemeScriptHost::existing();
    ASSERT_NE(host, nullptr);
    // The question stays open, unlike after a Deny, where trust_pending() becomes false.
    EXPECT_TRUE(host->trust_pending());
    EXPECT_FALSE(host->running());
}

TEST_F(ThemeScriptWindow, TheIdleEventComesOnlyOnTheStartScreenWithAPackage) {
    write_package(QStringLiteral("Lantern"), kLanternScript);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answer_prompt(answers, QStringLiteral("themeScriptTrustAllowButton"));
    activate(QStringLiteral("Lantern"));
    // The host is there as soon as the theme is set, before the prompt has been answered; only
    // running() has to be waited for.
    ThemeScriptHost* host = ThemeScriptHost::existing();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(wait_for([&] { return host->running(); }));
    auto* idle = window.findChild<QTimer*>(QStringLiteral("themeIdleTimer"));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->interval(), 12000);
    EXPECT_TRUE(idle->isActive());
    // Counts the log lines the script's idle handler writes, so an event counts only once it has
    // reached the script.
    const auto heard = [host] { return host->log_lines_for_testing().count(QStringLiteral("idle heard")); };

    // The real interval of 12 seconds is checked above and then shortened to 10 ms to keep the
    // test quick. Two events are asked for to show that the timer repeats.
    idle->setInterval(10);
    ASSERT_TRUE(wait_for([&] { return heard() >= 2; }));
    // A document hides the start screen: no more idle events.
    harness.add_blank_document(16, 16);
    // An event already on its way may still arrive after the document opens, so the count is taken
    // after a short pause. The 80 ms that follow would hold about eight more events if the timer
    // still fired.
    QTest::qWait(20);
    const auto with_document = heard();
    QTest::qWait(80);
    EXPECT_EQ(heard(), with_document);
}

TEST_F(ThemeScriptWindow, ALargeSplashIsScaledToSeventyPercentOfTheWindowAndCentred) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Without this the window's minimum size could stop the resize to 1000x800. The window system
    // may still refuse it, so the checks below have a second branch.
    window.setMinimumSize(0, 0);
    window.resize(1000, 800);
    QTest::qWait(10);
    QImage picture(4000, 3000, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 90));
    // Called on the window directly, so no package, trust or script takes part in this test.
    window.show_theme_splash(picture, 5000);
    auto* splash = window.findChild<QLabel*>(QStringLiteral("themeSplash"));
    ASSERT_NE(splash, nullptr);
    if (window.size() == QSize(1000, 800)) {
        // 70 percent of 1000x800 is 700x560. The 4000x3000 picture has the shape 4:3, so the width
        // limits it and the height becomes 525. Centring gives (1000 - 700) / 2 = 150 and (800 -
        // 525) / 2 = 137 in whole numbers.
        EXPECT_EQ(splash->size(), QSize(700, 525));
        EXPECT_EQ(splash->pos(), window.mapToGlobal(QPoint(150, 137)));
    } else {
        // The window could not be made that small: the same rule at its size.
        const QSize largest(static_cast<int>(std::lround(window.width() * 0.7)),
                            static_cast<int>(std::lround(window.height() * 0.7)));
        const QSize expected = picture.size().scaled(largest, Qt::KeepAspectRatio);
        EXPECT_EQ(splash->size(), expected);
        EXPECT_EQ(splash->pos(), window.mapToGlobal(QPoint((window.width() - expected.width()) / 2,
                                                           (window.height() - expected.height()) / 2)));
    }
    // The splash must not take the keyboard focus, so that typing still goes to the window beneath
    // it.
    EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // A second splash replaces the first.
    window.show_theme_splash(picture, 5000);
    // The pause lets the deletion of the first label run, otherwise both could still be found.
    QTest::qWait(10);
    EXPECT_EQ(window.findChildren<QLabel*>(QStringLiteral("themeSplash")).size(), 1);
    // Nothing shows for a null picture.
    window.findChild<QLabel*>(QStringLiteral("themeSplash"))->close();
    // Closing deletes the label through the event loop. Without the pause the last check could
    // find the closed splash and not tell whether the null picture had made one.
    QTest::qWait(10);
    window.show_theme_splash(QImage(), 5000);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("themeSplash")), nullptr);
}

TEST_F(ThemeScriptWindow, ASchemeSwitchRestylesEveryTopLevelWindowInSixPhases) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // A window without a parent, which the main window cannot reach through its own children. It
    // can only change if the switch visits every top-level window.
    QWidget loose;
    // @window_bg is a placeholder filled from the current scheme, so the finished sheet differs
    // between Dark and Light.
    set_themed_style(loose, QStringLiteral("QWidget { background-color: @window_bg; }"));
    loose.show();
    // Both sheets are kept from before the switch. The comparison only means something if the
    // scheme at the start is not already Light.
    const QString dark_loose = loose.styleSheet();
    const QString dark_window = window.styleSheet();

    // The trace has to be on before the switch, as the phases are recorded while the scheme is
    // applied.
    set_theme_apply_trace_enabled_for_testing(true);
    ThemeManager::instance().set_preference(ColorSchemePreference::Light, false);
    QStringList names;
    for (const ThemeApplyPhase& phase : last_theme_apply_phases()) {
        names.append(phase.name);
    }
    // The whole list is compared, order included, so a phase that is added, renamed or moved has
    // to be changed here too.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Qt color scheme"), QStringLiteral("palette"),
                                  QStringLiteral("signal handlers before the window"),
                                  QStringLiteral("window stylesheet"), QStringLiteral("themed child stylesheets"),
                                  QStringLiteral("other top-level windows"), QStringLiteral("thumbnails and panels"),
                                  QStringLiteral("canvas repaint requests"), QStringLiteral("rest")}));
    EXPECT_NE(loose.styleSheet(), dark_loose);
    EXPECT_NE(window.styleSheet(), dark_window);
    // Being different is not enough: the window's sheet must equal what is built afresh for the
    // new scheme at the window's own icon factor.
    EXPECT_EQ(window.styleSheet(), main_window_style_sheet(window.toolbar_icon_factor()));
}

}  // namespace
}  // namespace velmor::ui
