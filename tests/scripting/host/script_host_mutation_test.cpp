/*
 * Checks how a script's changes to documents become undo steps, modified marks and pending
 * refreshes. Two documents are opened for each test, and the probe's handler calls the fixture's
 * change, which prepares, writes and reports one pixel inside one API call while the script is
 * being evaluated. Undo counts are compared with a count taken beforehand, so steps from opening a
 * document do not matter. What belongs to a run is read before wait_idle, what must outlive it
 * afterwards.
 */
#include "scripting/script_engine_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "scripting/host/script_host_fixture.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::ScopedEnv;

struct ScriptUndoSteps : HostFixture {
    ScriptUndoSteps() {
        first = add_document(QStringLiteral("first.png"));
        second = add_document(QStringLiteral("second.png"));
    }

    // Counts the states that can be undone to. The current state is not among them; its label is
    // in current_label.
    [[nodiscard]] std::size_t undo_count(std::int64_t id) {
        return window.session_with_id(id)->history.undo_states.size();
    }

    std::int64_t first = 0;
    std::int64_t second = 0;
};

TEST_F(ScriptUndoSteps, OneStepPerDocumentPerRunHoweverManyChanges) {
    const std::size_t first_before = undo_count(first);
    const std::size_t second_before = undo_count(second);
    int calls = 0;
    // The first document changes 1000 times and the second at calls 100, 200 and so on up to 1000,
    // ten times in all, yet each gains one step.
    on_probe = [&] {
        change(first, static_cast<std::uint8_t>(++calls));
        if (calls % 100 == 0) {
            change(second, static_cast<std::uint8_t>(calls / 100));
        }
    };
    ASSERT_TRUE(run("for (var i = 0; i < 1000; ++i) probe.trigger();", "Paint"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(calls, 1000);
    EXPECT_EQ(undo_count(first), first_before + 1);
    EXPECT_EQ(undo_count(second), second_before + 1);
    for (const std::int64_t id : {first, second}) {
        DocumentSession* session = window.session_with_id(id);
        EXPECT_EQ(session->history.current_label, "Script: Paint");
        EXPECT_TRUE(window.session_is_modified(*session));
    }
    // The last write is 1000, which wraps to 232 in a byte.
    EXPECT_EQ(window.session_with_id(first)->document.find_layer(test_support::kLayer)->pixels().pixel(1, 1)[0],
              static_cast<std::uint8_t>(1000 % 256));

    // A second run opens a new step.
    ASSERT_TRUE(run("probe.trigger();", "Paint"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(undo_count(first), first_before + 2);
}

TEST_F(ScriptUndoSteps, OutsideARunEveryChangeIsItsOwnStep) {
    const std::size_t before = undo_count(first);
    change(first, 1);
    change(first, 2);
    EXPECT_EQ(undo_count(first), before + 2);
    EXPECT_EQ(window.session_with_id(first)->history.current_label, "Script");
}

TEST_F(ScriptUndoSteps, AStepKeepsOnlyWhatChangedOnceItsChangesAreOver) {
    const DocumentSession& session = *window.session_with_id(first);
    // Outside a run: when the call ends.
    change(first, 1);
    EXPECT_FALSE(session.history.undo_states.back().omitted.empty());
    EXPECT_EQ(session.history.retained_bytes(session.document), 4u) << "one RGBA pixel";

    // In a run: only when the run ends, since later changes join the step.
    bool whole_during_run = false;
    // Each trigger overwrites the flag, so it tells whether the step was still whole at the run's
    // last change.
    on_probe = [&] {
        change(first, 2);
        whole_during_run = session.history.undo_states.back().omitted.empty();
    };
    ASSERT_TRUE(run("probe.trigger(); probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(whole_during_run);
    EXPECT_FALSE(session.history.undo_states.back().omitted.empty());
    // One pixel of 4 bytes for the step made outside the run and one for the run's step, which
    // changed that pixel twice.
    EXPECT_EQ(session.history.retained_bytes(session.document), 8u);
}

TEST_F(ScriptUndoSteps, WithUndoOffChangesOnlyMarkTheDocument) {
    const std::size_t before = undo_count(first);
    on_probe = [&] {
        host.set_undo_enabled(false);
        change(first, 9);
        change(first, 10);
    };
    ASSERT_TRUE(run("probe.trigger();"));
    // Has to come before wait_idle, after which there is no run left to read.
    EXPECT_TRUE(host.run()->undo_step_sessions.empty());
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(undo_count(first), before);
    EXPECT_TRUE(window.session_is_modified(*window.session_with_id(first)));
    EXPECT_TRUE(host.undo_enabled());  // the setting ends with the run
}

TEST_F(ScriptUndoSteps, AnInterruptedRunRefusesToPrepare) {
    // Starts as true, so a handler that never ran would fail the test.
    bool prepared = true;
    on_probe = [&] {
        host.interrupt_from_any_thread();
        prepared = host.prepare_mutation(first);
    };
    EXPECT_FALSE(run("probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    // The interrupt is cleared first, so that the refusal below is due to the unknown session
    // alone.
    host.clear_external_interrupt();
    EXPECT_FALSE(prepared);
    EXPECT_FALSE(host.prepare_mutation(987654));  // no such session
}

TEST_F(ScriptUndoSteps, SlowModeMakesEveryChangeAStepOfItsOwn) {
    window.show();
    ASSERT_TRUE(host.slow_mode_available());
    host.set_slow_mode(true);
    const std::size_t before = undo_count(first);
    on_probe = [&] { change(first, 5); };
    ASSERT_TRUE(run("for (var i = 0; i < 3; ++i) probe.trigger();", "Slow"));
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(undo_count(first), before + 3);
    // Each undo state carries the label it had while current. Entry `before` is the state ahead of
    // the first step, so step 1 is found at before + 1 and step 3 is still the current one.
    const auto& states = window.session_with_id(first)->history.undo_states;
    EXPECT_EQ(states[before + 1].label, "Script: Slow (step 1)");
    EXPECT_EQ(states[before + 2].label, "Script: Slow (step 2)");
    EXPECT_EQ(window.session_with_id(first)->history.current_label, "Script: Slow (step 3)");
    host.set_slow_mode(false);
}

TEST_F(ScriptUndoSteps, SlowModeIsRefusedWithoutAVisibleWindow) {
    on_probe = [&] { host.set_slow_mode(true); };
    ASSERT_TRUE(run("try { probe.trigger(); } catch (e) { console.log(e.message); }"));
    ASSERT_TRUE(wait_idle());
    ASSERT_FALSE(texts(ScriptEngineHost::MessageKind::Info).empty());
    EXPECT_EQ(texts(ScriptEngineHost::MessageKind::Info).back(), "Slow mode requires a visible Velmor workspace.");
    EXPECT_FALSE(host.slow_mode());
}

TEST_F(ScriptUndoSteps, RefreshesAreBatchedPerDocument) {
    on_probe = [&] {
        host.begin_api_call();
        ASSERT_TRUE(host.prepare_mutation(first));
        host.note_pixels_changed(first, QRect(0, 0, 2, 2), false);
        host.note_pixels_changed(first, QRect(4, 4, 2, 2), true);
        ASSERT_TRUE(host.prepare_mutation(second));
        // An empty rectangle asks for a full refresh, and a region reported later no longer
        // counts. The first document keeps its two separate squares instead.
        host.note_pixels_changed(second, QRect(), false);
        host.note_pixels_changed(second, QRect(1, 1, 3, 3), true);
        host.end_api_call();
        const auto& pending = host.pending_refreshes();
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_FALSE(pending.at(first).full);
        EXPECT_EQ(pending.at(first).region, QRegion(0, 0, 2, 2) + QRegion(4, 4, 2, 2));
        EXPECT_TRUE(pending.at(second).full);
        EXPECT_TRUE(pending.at(second).region.isEmpty());
    };
    ASSERT_TRUE(run("probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(host.pending_refreshes().empty());
}

TEST_F(ScriptUndoSteps, StoppingWithUndoTakesTheRunsStepsBack) {
    window.show();
    host.set_slow_mode(true);
    const std::size_t before = undo_count(first);
    on_probe = [&] { change(first, 7); };
    // The interval keeps the run alive after its source has ended, so that it can be stopped. Slow
    // mode gives it three steps to take back instead of one.
    ASSERT_TRUE(run("for (var i = 0; i < 3; ++i) probe.trigger(); setInterval(function () {}, 1000);"));
    ASSERT_EQ(undo_count(first), before + 3);
    host.run()->undo_on_stop = true;
    host.stop_active_run();
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_EQ(undo_count(first), before);
    host.set_slow_mode(false);
}

TEST_F(ScriptUndoSteps, APauseWithEditsStartsANewStep) {
    const std::size_t before = undo_count(first);
    on_probe = [&] { change(first, 3); };
    ASSERT_TRUE(run("probe.trigger(); setInterval(function () {}, 1000);"));
    // The run still waits on its interval, so the changes made below from outside the script join
    // its step.
    ScriptEngineHost::ScriptRun* active = host.run();
    ASSERT_NE(active, nullptr);
    // A pause without edits keeps the step.
    active->pause_snapshot = host.pause_history_state();
    host.finish_manual_pause();
    change(first, 4);
    EXPECT_EQ(undo_count(first), before + 1);
    // A pause in which the person edited opens a new one.
    active->pause_snapshot = host.pause_history_state();
    window.push_undo_snapshot(*window.session_with_id(first), "Brush", 0);
    host.finish_manual_pause();
    change(first, 5);
    // One step from the run, one from the brush snapshot and one opened by the change after the
    // pause.
    EXPECT_EQ(undo_count(first), before + 3);
    host.stop_active_run();
}

}  // namespace
}  // namespace velmor::ui
