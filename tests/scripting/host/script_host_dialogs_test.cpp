/*
 * Checks how the host's dialog calls answer when nobody is there, and how the watchdog behaves
 * around a modal dialog. A test stores a callback in on_probe, and the script's probe.trigger()
 * calls it, so the host is exercised from inside a running evaluation. What the callback saw is
 * kept in variables and checked after the run.
 */
#include "scripting/script_engine_host.h"

#include <gtest/gtest.h>

#include "scripting/host/script_host_fixture.h"
#include "scripting/script_watchdog.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using Kind = ScriptEngineHost::MessageKind;

struct ScriptDialogs : HostFixture {
    // Calls every dialog once from inside a run; the test would hang if one
    // of them opened a modal dialog.
    void ask_everything() {
        // This only stores the callback, so it must be called before run().
        on_probe = [this] {
            host.show_alert("hello");
            bool accepted = false;
            prompt = host.show_prompt("Name?", "fallback", &accepted);
            prompt_accepted = accepted;
            folder = host.choose_folder("Pick");
            open_file = host.choose_open_file("", "");
            save_file = host.choose_save_file("", "");
        };
    }

    QString prompt;
    bool prompt_accepted = false;
    // The paths start as "x" so that an empty value afterwards proves the dialog call returned
    // one.
    QString folder = "x";
    QString open_file = "x";
    QString save_file = "x";
};

TEST_F(ScriptDialogs, AnUnattendedRunAnswersAtOnce) {
    ask_everything();
    ASSERT_TRUE(run("probe.trigger();", "ask.js", true));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Info).back(), "[alert] hello");
    EXPECT_EQ(prompt, "fallback");
    EXPECT_TRUE(prompt_accepted);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_TRUE(open_file.isEmpty());
    EXPECT_TRUE(save_file.isEmpty());
}

TEST_F(ScriptDialogs, TheUnattendedWindowAnswersAtOnceForAnyRun) {
    window.set_unattended_automation(true);
    ask_everything();
    // This run is not marked unattended itself; the window's flag alone makes the dialogs answer.
    ASSERT_TRUE(run("probe.trigger();"));
    EXPECT_TRUE(window.unattended_automation());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Info).back(), "[alert] hello");
    EXPECT_EQ(prompt, "fallback");
}

TEST_F(ScriptDialogs, TheWindowIsUnattendedWhileAnUnattendedRunIsActive) {
    EXPECT_FALSE(window.unattended_automation());
    bool during = false;
    on_probe = [&] { during = window.unattended_automation(); };
    ASSERT_TRUE(run("probe.trigger();", "cli.js", true));
    EXPECT_TRUE(during);
    ASSERT_TRUE(wait_idle());
    // The run's own flag reaches the window only for as long as the run is active.
    EXPECT_FALSE(window.unattended_automation());
}

TEST_F(ScriptDialogs, TheModalPauseDisarmsAndRearmsTheWatchdog) {
    bool armed_inside = true;
    bool armed_after = false;
    on_probe = [&] {
        {
            // The inner scope ends the pause before the second reading, which must find the
            // watchdog armed again.
            ScriptEngineHost::ModalWatchdogPause pause(host);
            armed_inside = host.watchdog()->armed();
        }
        armed_after = host.watchdog()->armed();
    };
    ASSERT_TRUE(run("probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(armed_inside);
    EXPECT_TRUE(armed_after);

    // Outside an evaluation the guard does nothing.
    { ScriptEngineHost::ModalWatchdogPause idle(host); }
    EXPECT_FALSE(host.watchdog()->armed());
}

}  // namespace
}  // namespace velmor::ui
