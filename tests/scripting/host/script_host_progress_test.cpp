/*
 * Checks what a person or a connector sees and controls while a script runs: pausing, the stop
 * confirmation, the panel of a running script and drawing windows that hold a run open. Tests that
 * pause show the window and switch connector automation on first, then act from timers or from
 * their own event loop while the run waits. Dialogs are found by object name below the main
 * window. A run kept alive by an interval or an open window has to be stopped or released by its
 * test.
 */
#include "scripting/script_engine_host.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <vector>

#include "scripting/host/script_host_fixture.h"
#include "scripting/script_host_neighbours.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::ScopedEnv;
using Kind = ScriptEngineHost::MessageKind;

// Records each paused_changed signal in order, so a test can check the sequence as well as the
// final state.
struct ScriptProgress : HostFixture {
    ScriptProgress() {
        QObject::connect(&host, &ScriptEngineHost::paused_changed,
                         [this](bool paused) { pause_signals.push_back(paused); });
    }

    // Visible connector automation, the one case in which a run may pause.
    void drive_as_connector() {
        window.show();
        host.set_connector_automation(true);
    }

    [[nodiscard]] QDialog* dialog(const char* name) const {
        return window.findChild<QDialog*>(QString::fromLatin1(name));
    }

    std::vector<bool> pause_signals;
};

TEST_F(ScriptProgress, APausedRunWaitsAtItsNextApiBoundaryUntilResumed) {
    drive_as_connector();
    // The timer is armed before the run starts, because run does not return while the script
    // waits. The host's waiting must therefore turn the event loop, or the resume would never
    // come.
    QTimer::singleShot(120, &host, [this] { host.set_paused(false); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(run("__velmor_ui.paused = true; velmor.setResult(__velmor_ui.paused);"));
    EXPECT_GE(clock.elapsed(), 100);
    ASSERT_TRUE(wait_idle());
    // Reading the property is the API call at which the run waits, so it already answers the state
    // after the resume.
    EXPECT_EQ(host.result(), QJsonValue(false));
    // The pause is signalled twice before the resume, so a listener has to accept a repeated
    // value.
    EXPECT_EQ(pause_signals, (std::vector<bool>{true, true, false}));
    host.set_connector_automation(false);
}

TEST_F(ScriptProgress, AResumeIsRefusedWhileAManualEditIsUnderWay) {
    drive_as_connector();
    bool refused_still_paused = false;
    QString status;
    // The attempt at 60 ms falls inside an edit lock and is refused. The one at 150 ms comes after
    // the lock has ended; without it the run would stay paused.
    QTimer::singleShot(60, &host, [&] {
        window.begin_preview_dialog_edit_lock();
        host.set_paused(false);
        refused_still_paused = host.paused();
        status = window.statusBar()->currentMessage();
        window.end_preview_dialog_edit_lock();
    });
    QTimer::singleShot(150, &host, [this] { host.set_paused(false); });
    ASSERT_TRUE(run("__velmor_ui.paused = true; velmor.setResult(1);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(refused_still_paused);
    EXPECT_EQ(status, "Finish the current manual edit before resuming automation.");
    EXPECT_FALSE(host.paused());
    host.set_connector_automation(false);
}

TEST_F(ScriptProgress, TimersArePostponedWhileTheRunIsPaused) {
    drive_as_connector();
    bool fired_while_paused = false;
    on_probe = [&] { fired_while_paused = fired_while_paused || host.paused(); };
    ASSERT_TRUE(run("setTimeout(function () { probe.trigger(); }, 0);"));
    host.set_paused(true);
    QElapsedTimer clock;
    clock.start();
    // A timer of 0 ms would be due at the first turn of the loop, so 120 ms of turning shows that
    // the pause holds it back.
    while (clock.elapsed() < 120) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_NE(host.run(), nullptr);
    host.set_paused(false);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(fired_while_paused);
    host.set_connector_automation(false);
}

TEST_F(ScriptProgress, StopConfirmationOffersUndoOnlyWhenTheRunMadeSteps) {
    const std::int64_t id = add_document("doc.png");
    ASSERT_TRUE(run("setInterval(function () {}, 1000);"));
    host.confirm_stop_from_panel();
    QDialog* confirm = dialog("scriptStopConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    auto* box = confirm->findChild<QCheckBox*>("scriptStopUndoCheckBox");
    ASSERT_NE(box, nullptr);
    // isHidden looks at the box's own state. isVisible would be false in any case, because the
    // main window is not shown here.
    EXPECT_TRUE(box->isHidden());
    // A second request only raises the open dialog.
    host.confirm_stop_from_panel();
    EXPECT_EQ(window.findChildren<QDialog*>("scriptStopConfirmDialog").size(), 1);
    confirm->reject();
    QCoreApplication::processEvents();
    EXPECT_NE(host.run(), nullptr);

    // The script itself changed nothing; this change arrives while its run is active and gives it
    // the one step that the checked box then takes back.
    change(id, 1);
    const std::size_t steps = window.session_with_id(id)->history.undo_states.size();
    host.confirm_stop_from_panel();
    confirm = dialog("scriptStopConfirmDialog");
    ASSERT_NE(confirm, nullptr);
    box = confirm->findChild<QCheckBox*>("scriptStopUndoCheckBox");
    EXPECT_FALSE(box->isHidden());
    box->setChecked(true);
    confirm->accept();
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_EQ(texts(Kind::Warning).back(), "Script stopped.");
    EXPECT_EQ(window.session_with_id(id)->history.undo_states.size(), steps - 1);
}

TEST_F(ScriptProgress, TheRunningScriptPanelShowsAfterTheBusyDelay) {
    ScopedEnv delay("VELMOR_SCRIPT_BUSY_DELAY_MS", "0");
    bool shown = false;
    QString title;
    // The panel is examined from inside the run, since it is hidden again once the run is over.
    // The title is copied for the same reason.
    on_probe = [&] {
        QDialog* panel = dialog("scriptStopPanel");
        shown = panel != nullptr && panel->isVisible();
        if (panel != nullptr) {
            title = panel->findChild<QLabel*>("scriptStopPanelTitle")->text();
        }
    };
    ASSERT_TRUE(run("console.log('working'); probe.trigger();", "Busy"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "Running script: Busy - 0s");
    ASSERT_TRUE(wait_idle());
    ASSERT_NE(dialog("scriptStopPanel"), nullptr);
    EXPECT_FALSE(dialog("scriptStopPanel")->isVisible());
}

TEST_F(ScriptProgress, UnattendedRunsNeverShowThePanel) {
    ScopedEnv delay("VELMOR_SCRIPT_BUSY_DELAY_MS", "0");
    ASSERT_TRUE(run("console.log('working');", "Busy", true));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(dialog("scriptStopPanel"), nullptr);
}

TEST_F(ScriptProgress, ConnectorRunsFeedTheConnectorAndCountAStopAsFailure) {
    host.set_connector_automation(true);
    int progress_calls = 0;
    host.set_connector_progress_callback([&] { ++progress_calls; });
    ASSERT_TRUE(run("console.log('a'); velmor.setResult(1); setInterval(function () {}, 1000);", "agent",
                    true));
    // The log line and the result both come before the interval starts waiting, hence at least two
    // calls.
    EXPECT_GE(progress_calls, 2);
    EXPECT_EQ(dialog("scriptStopPanel"), nullptr);
    host.stop_active_run();
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_TRUE(host.last_run_failed());
    host.set_connector_progress_callback({});
    host.set_connector_automation(false);
}

TEST_F(ScriptProgress, AnOpenDrawingWindowKeepsTheRunAliveUntilItCloses) {
    std::vector<ScriptCanvasWindow*> windows;
    // Each trigger hands a new window to the host, which becomes its parent. The test keeps plain
    // pointers and uses each one only until it has closed that window.
    on_probe = [&] {
        auto* canvas_window = new ScriptCanvasWindow(host, ScriptCanvasOptions{});
        host.adopt_canvas_window(canvas_window);
        windows.push_back(canvas_window);
    };
    ASSERT_TRUE(run("probe.trigger(); probe.trigger();"));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->parent(), &host);
    QCoreApplication::processEvents();
    EXPECT_NE(host.run(), nullptr);
    windows[0]->close();  // the window tells the host itself
    QCoreApplication::processEvents();
    EXPECT_NE(host.run(), nullptr);  // the second window still holds the run
    windows[1]->close();
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(host.last_run_failed());
}

}  // namespace
}  // namespace velmor::ui
