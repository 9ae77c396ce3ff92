// The write step of saves and exports: where it runs, the delayed progress
// dialog and its texts, the document-processing wait and thrown errors.

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/session/save_progress.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// Runs run_save_write with small write steps that report progress, and observes which thread ran
// them, whether the progress dialog exists and whether the document-processing wait is held. The
// second argument allows a worker thread and the third asks for progress; without progress, or in
// an unattended window, the step stays on the calling thread. The dialog is looked up by object
// name among the window's children, so null means it was never made or is already gone. Tests that
// change the delay set the environment variable before building the window.
[[nodiscard]] QProgressDialog* progress_dialog(MainWindow& window) {
    return window.findChild<QProgressDialog*>(QStringLiteral("saveProgressDialog"));
}

TEST(SaveWrite, WithoutProgressOrUnattendedTheStepRunsHereAndHoldsNoWait) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const bool unattended : {false, true}) {
        MainWindowTestAccess::set_unattended(window, unattended);
        // Each pass has one reason for running here: progress is off in an attended window, then
        // progress is on but the window is unattended.
        const bool show_progress = unattended;
        std::thread::id ran_on;
        // Starts as true so that a step that never ran would fail the check below.
        bool waiting = true;
        window.run_save_write(QStringLiteral("/tmp/a.psd"), true, show_progress, [&](SaveProgress& progress) {
            ran_on = std::this_thread::get_id();
            waiting = window.document_processing_wait_active();
            progress.report(1, 2, SaveProgress::Kind::layers, QString());
        });
        EXPECT_EQ(ran_on, std::this_thread::get_id()) << unattended;
        EXPECT_FALSE(waiting) << unattended;
        EXPECT_EQ(progress_dialog(window), nullptr);
    }
}

TEST(SaveWrite, OnTheGuiThreadEachReportUpdatesTheDialogAfterTheDelay) {
    const test::ScopedEnv delay("VELMOR_SAVE_PROGRESS_DELAY_MS", "0");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    struct Report {
        int done;
        int total;
        SaveProgress::Kind kind;
        QString label;
        QString text;
        int maximum;
        int value;
    };
    // For layers the total includes a final writing step: 1 of 3 reads "layer 1 of 2", and 3 of 3
    // reads "Writing". A negative count means compositing and shows as 0, and a total of 0 gives
    // the general text. Pages have no extra step, so 2 of 7 stays 2 of 7.
    const Report reports[] = {
        {-1, 5, SaveProgress::Kind::layers, QString(), QStringLiteral("Compositing the image..."), 5, 0},
        {1, 3, SaveProgress::Kind::layers, QString(), QStringLiteral("Saving layer 1 of 2..."), 3, 1},
        {2, 3, SaveProgress::Kind::layers, QStringLiteral("Sky"), QStringLiteral("Saving layer 2 of 2: Sky"), 3, 2},
        {3, 3, SaveProgress::Kind::layers, QString(), QStringLiteral("Writing big file.psd..."), 3, 3},
        {0, 0, SaveProgress::Kind::layers, QString(), QStringLiteral("Saving big file.psd..."), 0, 0},
        {2, 7, SaveProgress::Kind::pages, QString(), QStringLiteral("Writing page 2 of 7..."), 7, 2},
    };
    window.run_save_write(QStringLiteral("/tmp/big file.psd"), false, true, [&](SaveProgress& progress) {
        EXPECT_TRUE(window.document_processing_wait_active());
        for (const Report& report : reports) {
            progress.report(report.done, report.total, report.kind, report.label);
            QProgressDialog* dialog = progress_dialog(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->labelText(), report.text);
            EXPECT_EQ(dialog->maximum(), report.maximum);
            // QProgressDialog holds -1 until progress is set, which counts as 0 here.
            EXPECT_EQ(dialog->value() < 0 ? 0 : dialog->value(), report.value) << report.text.toStdString();
        }
    });
    EXPECT_EQ(progress_dialog(window), nullptr);
    EXPECT_FALSE(window.document_processing_wait_active());
}

TEST(SaveWrite, ADelayThatIsNoNumberStaysAtFourHundredMilliseconds) {
    // If either text were read as 0, the dialog would appear at the first report, as in the test
    // above. The report comes right away, well inside 400 milliseconds, so no dialog may exist.
    for (const char* value : {"soon", ""}) {
        const test::ScopedEnv delay("VELMOR_SAVE_PROGRESS_DELAY_MS", value);
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        window.run_save_write(QStringLiteral("/tmp/a.png"), false, true, [&](SaveProgress& progress) {
            progress.report(1, 2, SaveProgress::Kind::layers, QString());
            EXPECT_EQ(progress_dialog(window), nullptr) << value;
        });
    }
}

TEST(SaveWrite, OnAWorkerTheGuiThreadPumpsAndAThrownErrorArrivesAfterTheCleanUp) {
    // A negative number is still a number: the dialog must show within the 150 millisecond step,
    // so the 400 millisecond default can't be in use.
    const test::ScopedEnv delay("VELMOR_SAVE_PROGRESS_DELAY_MS", "-5");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    bool saw_dialog = false;
    bool saw_wait = false;
    // The timer belongs to the calling thread and fires only if run_save_write handles events
    // while the worker is busy, so both flags also prove the pumping.
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        saw_dialog = saw_dialog || progress_dialog(window) != nullptr;
        saw_wait = saw_wait || window.document_processing_wait_active();
    });
    watcher.start();
    // Starts as the caller's own id, so the final comparison fails if the step never runs.
    std::thread::id ran_on = std::this_thread::get_id();
    try {
        window.run_save_write(QStringLiteral("/tmp/a.psd"), true, true, [&](SaveProgress& progress) {
            ran_on = std::this_thread::get_id();
            progress.report(1, 2, SaveProgress::Kind::layers, QString());
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Thrown on the worker, the error must reach the caller with its type and text. The
            // checks in the handler then show that the dialog and the wait ended before it
            // arrived.
            throw std::runtime_error("disk full");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
        EXPECT_EQ(progress_dialog(window), nullptr);
        EXPECT_FALSE(window.document_processing_wait_active());
    }
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(saw_dialog);
    EXPECT_TRUE(saw_wait);
}

TEST(SaveWrite, AShortWriteOnAWorkerShowsNoDialog) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    bool saw_dialog = false;
    QTimer watcher;
    watcher.setInterval(2);
    QObject::connect(&watcher, &QTimer::timeout, [&] { saw_dialog = saw_dialog || progress_dialog(window) != nullptr; });
    watcher.start();
    window.run_save_write(QStringLiteral("/tmp/a.psd"), true, true, [](SaveProgress& progress) {
        progress.report(1, 2, SaveProgress::Kind::layers, QString());
        // Long enough for the 2 millisecond timer to look many times, yet far below the default
        // delay, which this test leaves in place.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    EXPECT_FALSE(saw_dialog);
}

}  // namespace
}  // namespace velmor::ui
