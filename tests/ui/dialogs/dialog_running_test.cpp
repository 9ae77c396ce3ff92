// Running dialogs at the real window: a person's dialogs show, an unattended
// window's never do, and the three exempt dialogs follow their own rule.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// A dialog with an OK/Cancel row, as the interface builds them.
struct ProbeDialog {
    explicit ProbeDialog(QWidget* parent, const QString& name) : dialog(parent) {
        dialog.setObjectName(name);
        auto* layout = new QVBoxLayout(&dialog);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        // The button box merely emits accepted and rejected. Without these two connections a click
        // on OK or Cancel would leave the dialog open and exec_dialog() waiting.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }
    QDialog dialog;
    QDialogButtonBox* buttons = nullptr;
};

// An answer for DialogAnswerer that skips the buttons. The cast is unchecked, so it suits dialogs
// alone.
void accept_dialog(QWidget& widget) { static_cast<QDialog&>(widget).done(QDialog::Accepted); }

// The plain case the other tests depart from: a real click on OK travels through the button box to
// accept() and comes back as the result of exec_dialog().
TEST(DialogRunning, AttendedDialogShowsAndAnswers) {
    WindowHarness harness;
    ProbeDialog probe(&harness.window(), QStringLiteral("kitProbeDialog"));
    DialogAnswerer answerer;
    answerer.expect("kitProbeDialog", [](QWidget& widget) {
        auto* ok = widget.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(exec_dialog(probe.dialog), QDialog::Accepted);
    EXPECT_TRUE(answerer.all_answered());
    // Evened on the way in.
    EXPECT_TRUE(probe.buttons->button(QDialogButtonBox::Ok)->property("velmor.equalizedButtonWidth").isValid());
    // Shown and never moved: nothing remembered.
    EXPECT_FALSE(harness.settings_bytes().contains("dialogPositions"));
}

TEST(DialogRunning, UnattendedDialogIsSkippedUntouched) {
    WindowHarness harness;
    harness.window().set_unattended_automation(true);
    ProbeDialog probe(&harness.window(), QStringLiteral("kitProbeDialog"));
    bool shown = false;
    // With an interval of 0 the timer fires on each pass of the event loop, so even a brief
    // showing inside exec_dialog() would be seen. The flag is or-ed and stays set once it is true.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || probe.dialog.isVisible(); });
    watch.start(0);
    EXPECT_EQ(exec_dialog(probe.dialog), QDialog::Rejected);
    // Runs the event loop for a while, so the watch gets to fire even when exec_dialog() returned
    // without running a loop, and a late showing would be caught too.
    QTest::qWait(20);
    EXPECT_FALSE(shown);
    // The skip comes before the position memory is installed, so the dialog is left without that
    // property.
    EXPECT_FALSE(probe.dialog.property("velmor.dialogPositionMemoryInstalled").isValid());
    EXPECT_FALSE(harness.settings_bytes().contains("dialogPositions"));
    // A dialog with no main window above it runs all the same.
    ProbeDialog loose(nullptr, QStringLiteral("kitLooseDialog"));
    DialogAnswerer answerer;
    answerer.expect("kitLooseDialog", accept_dialog);
    EXPECT_EQ(exec_dialog(loose.dialog), QDialog::Accepted);
}

// Every row runs in an unattended window, so an Accepted result can come only from the exemption.
// The preferences dialog appears three times to switch one condition at a time, and the last row
// shows that an ordinary name gains nothing from a visible window.
TEST(DialogRunning, ExemptDialogsRunOnlyInAVisibleWindowWithoutHeadless) {
    struct Case {
        const char* name;
        bool shown;
        bool headless;
        int expected;
    };
    const Case cases[] = {
        {"aiSetupDialog", true, false, QDialog::Accepted},
        {"velmorSplashScreen", true, false, QDialog::Accepted},
        {"velmorPreferencesDialog", true, false, QDialog::Accepted},
        {"velmorPreferencesDialog", true, true, QDialog::Rejected},
        {"velmorPreferencesDialog", false, false, QDialog::Rejected},
        {"kitProbeDialog", true, false, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.shown ? " shown" : " hidden") + (c.headless ? " headless" : ""));
        // Filled for the headless rows alone. It is declared before the harness, so the variable
        // is in place when the window is built and is put back after the window has gone.
        std::optional<test::ScopedEnv> headless;
        if (c.headless) {
            headless.emplace("VELMOR_HEADLESS", "");  // mere presence counts
        }
        WindowHarness harness(c.shown);
        harness.window().set_unattended_automation(true);
        ProbeDialog probe(&harness.window(), QString::fromLatin1(c.name));
        DialogAnswerer answerer;
        // Registered for the Rejected rows as well: a dialog shown by mistake would be accepted,
        // and the result would then differ from the expected one.
        answerer.expect(QString::fromLatin1(c.name), accept_dialog);
        EXPECT_EQ(exec_dialog(probe.dialog), c.expected);
    }
}

TEST(DialogRunning, AnAgentsRunIsUnattendedAndAManualPauseIsNot) {
    WindowHarness harness(true, true);
    test::FakeScriptRunControl* run = harness.run_control();
    ASSERT_NE(run, nullptr);
    ProbeDialog probe(&harness.window(), QStringLiteral("kitProbeDialog"));
    DialogAnswerer answerer;
    answerer.expect("kitProbeDialog", accept_dialog);

    run->active = true;
    run->unattended = true;  // the agent's script
    EXPECT_EQ(exec_dialog(probe.dialog), QDialog::Rejected);
    // The answer is still waiting, which proves the dialog was not shown. The second run below
    // uses it up.
    EXPECT_FALSE(answerer.all_answered());

    // active and unattended stay set. The pause and manual flags on top of them are what make the
    // same run count as attended.
    run->pause = true;
    run->manual = true;  // the person edits meanwhile
    EXPECT_EQ(exec_dialog(probe.dialog), QDialog::Accepted);
    EXPECT_TRUE(answerer.all_answered());
}

TEST(DialogRunning, ADialogDeletedWhileItRunsAnswersRejected) {
    WindowHarness harness;
    // On the heap, unlike the other probes, because the callback deletes it while exec_dialog() is
    // still running.
    auto* dialog = new QDialog(&harness.window());
    dialog->setObjectName(QStringLiteral("kitDoomedDialog"));
    DialogAnswerer answerer;
    answerer.expect("kitDoomedDialog", [](QWidget& widget) {
        // 7 is neither Rejected (0) nor Accepted (1). Getting Rejected back shows that the result
        // set before the deletion is not passed on.
        static_cast<QDialog&>(widget).done(7);
        delete &widget;
    });
    EXPECT_EQ(exec_dialog(*dialog), QDialog::Rejected);
}

TEST(DialogRunning, NonModalDialogClosesWithTheDialogThatOpenedIt) {
    WindowHarness harness;
    // The owner is declared first because it is the child's parent; the child is then destroyed
    // before it.
    ProbeDialog owner(&harness.window(), QStringLiteral("kitOwnerDialog"));
    ProbeDialog child(&owner.dialog, QStringLiteral("kitChildDialog"));
    // Matches neither dialog code, so a child run that did not return would show up in the last
    // check.
    int child_result = -1;
    DialogAnswerer answerer;
    // The child's loop runs nested inside the owner's. Accepting the owner from the child's
    // callback has to end the child first, with Rejected, before this lambda can return and the
    // owner's own call can finish.
    answerer.expect("kitOwnerDialog", [&](QWidget&) { child_result = run_non_modal_dialog(child.dialog); });
    answerer.expect("kitChildDialog", [&](QWidget&) {
        EXPECT_FALSE(child.dialog.isModal());
        owner.dialog.accept();
    });
    EXPECT_EQ(exec_dialog(owner.dialog), QDialog::Accepted);
    EXPECT_EQ(child_result, QDialog::Rejected);
}

TEST(DialogRunning, UnwindingEndsOnlyTheInnermostLoopAndKeepsTheFirstException) {
    // No non-modal loop is running yet, so there is nothing to end and the call reports false.
    EXPECT_FALSE(unwind_non_modal_dialog_loop(std::make_exception_ptr(std::runtime_error("none"))));
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("kitUnwoundDialog"));
    // Queued now but fired from inside the loop that run_non_modal_dialog() starts below. Both
    // calls happen before that loop has returned, so both find it and report true, yet the first
    // exception is the one that surfaces.
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(unwind_non_modal_dialog_loop(std::make_exception_ptr(std::runtime_error("first"))));
        EXPECT_TRUE(unwind_non_modal_dialog_loop(std::make_exception_ptr(std::runtime_error("second"))));
    });
    try {
        (void)run_non_modal_dialog(dialog);
        ADD_FAILURE() << "no exception surfaced";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
}

}  // namespace
}  // namespace velmor::ui
