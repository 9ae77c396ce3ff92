/*
 * Checks how applying a theme is timed and reported. The outermost scope sets the wait cursor and,
 * while tracing is on, collects the phases marked inside it, prints them to standard error when it
 * closes and adds a second report once the event loop is idle. The tests therefore start capturing
 * before a scope opens and run an event loop before they read the text. The trace switch and the
 * last report are shared by the whole process, so the fixture turns the switch off after each
 * test. The environment variable is tested in child processes, each with its own first read.
 */
#include "ui/shell/theme_apply_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>


#include "support/stderr_capture.h"

namespace velmor::ui {
namespace {

using test::StderrCapture;

// Runs a real event loop, which blocks between events as the editor's does.
void run_event_loop_briefly() {
    QEventLoop loop;
    // The timer is what ends `exec()`. For 30 ms the loop can handle the events left by the scopes
    // and then wait, which the idle report depends on.
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

class ThemeApplyTrace : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so a failure does not leave tracing on for
    // the next test.
    void TearDown() override { set_theme_apply_trace_enabled_for_testing(false); }
};

TEST_F(ThemeApplyTrace, OutermostScopeReportsItsPhasesEndingInRest) {
    set_theme_apply_trace_enabled_for_testing(true);
    StderrCapture capture;
    {
        ThemeApplyScope outer("built-in scheme");
        // With no override cursor the comparison falls back to the arrow, so the check fails
        // normally instead of reading through a null pointer.
        EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr ? QGuiApplication::overrideCursor()->shape()
                                                               : Qt::ArrowCursor,
                  Qt::WaitCursor);
        theme_apply_phase("Qt color scheme");
        {
            // A nested scope is not reported under its own name, but a phase marked inside it goes
            // to the outer scope's list. Closing it must not take away the wait cursor, which
            // belongs to the outer scope.
            ThemeApplyScope inner("inner");
            theme_apply_phase("palette");
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    run_event_loop_briefly();
    // Read after the event loop has run, because the idle report is written from there and not
    // when the scope closes.
    const QString text = capture.text();

    const QList<ThemeApplyPhase> phases = last_theme_apply_phases();
    // Two phases were marked; the third, `rest`, is added for the time between the last mark and
    // the end of the scope.
    ASSERT_EQ(phases.size(), 3);
    EXPECT_EQ(phases[0].name, QStringLiteral("Qt color scheme"));
    EXPECT_EQ(phases[1].name, QStringLiteral("palette"));
    EXPECT_EQ(phases[2].name, QStringLiteral("rest"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[theme-trace] built-in scheme: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" ms (platform offscreen, style "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", Qt scheme 0)\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("inner")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  Qt color scheme    ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  events during apply: Polish ")));
    EXPECT_TRUE(text.contains(QStringLiteral(" FontChange ")));
    EXPECT_TRUE(text.contains(QStringLiteral("[theme-trace] back to idle after ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  events after apply: Polish ")));
    // One prefix for the report of the application and one for the idle line. A third would mean
    // that the inner scope had reported too.
    EXPECT_EQ(text.count(QStringLiteral("[theme-trace] ")), 2);
}

TEST_F(ThemeApplyTrace, TwoApplicationsBeforeIdlePrintTwoIdleLines) {
    set_theme_apply_trace_enabled_for_testing(true);
    StderrCapture capture;
    { ThemeApplyScope first("first"); }
    { ThemeApplyScope second("second"); }
    run_event_loop_briefly();
    const QString text = capture.text();
    EXPECT_EQ(text.count(QStringLiteral("back to idle after")), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("events after apply")), 2) << text.toStdString();
}

TEST_F(ThemeApplyTrace, UntracedScopesMarkNothingAndKeepTheLastReport) {
    set_theme_apply_trace_enabled_for_testing(true);
    {
        ThemeApplyScope traced("traced");
        theme_apply_phase("palette");
    }
    // From here on nothing may replace the stored report, which holds `palette` and `rest`.
    set_theme_apply_trace_enabled_for_testing(false);
    StderrCapture capture;
    {
        ThemeApplyScope quiet("quiet");
        theme_apply_phase("other");
        // The wait cursor does not depend on tracing.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    // With no scope open, the mark has nothing to belong to and must be ignored.
    theme_apply_phase("outside");
    run_event_loop_briefly();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const QList<ThemeApplyPhase> phases = last_theme_apply_phases();
    ASSERT_EQ(phases.size(), 2);
    EXPECT_EQ(phases[0].name, QStringLiteral("palette"));
    EXPECT_FALSE(capture.text().contains(QStringLiteral("quiet")));
}

// Run by the test below in a child process of its own, where the variable is
// read for the first time; on its own it checks that the override wins.
TEST(ThemeApplyTraceVariable, MatchesTheExpectationGiven) {
    const QString expected = qEnvironmentVariable("VELMOR_TEST_EXPECTED_TRACE");
    if (expected.isEmpty()) {
        set_theme_apply_trace_enabled_for_testing(true);
        EXPECT_TRUE(theme_apply_trace_enabled());
        set_theme_apply_trace_enabled_for_testing(false);
        EXPECT_FALSE(theme_apply_trace_enabled());
        return;
    }
    // No override has been set in the child, since the filter runs this test alone, so the answer
    // comes from the environment variable.
    EXPECT_EQ(theme_apply_trace_enabled(), expected == QLatin1String("1"));
}

TEST(ThemeApplyTraceVariable, OnlyANonZeroIntegerTurnsTheTraceOn) {
    struct Case {
        const char* value;
        bool enabled;
    };
    // `1x` is off because the whole text must be a number, and `-3` is on because any integer
    // other than 0 counts.
    for (const Case c : {Case{"0", false}, Case{"yes", false}, Case{"1", true}, Case{"2", true}, Case{"", false},
                         Case{"1x", false}, Case{"-3", true}}) {
        QProcess child;
        // Starting from this process's environment keeps what the child needs to run, such as the
        // choice of Qt platform.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMOR_THEME_TRACE"), QString::fromLatin1(c.value));
        environment.insert(QStringLiteral("VELMOR_TEST_EXPECTED_TRACE"), c.enabled ? QStringLiteral("1") : QStringLiteral("0"));
        child.setProcessEnvironment(environment);
        // The test program starts itself, with a filter naming the other test, so the child does
        // not start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ThemeApplyTraceVariable.MatchesTheExpectationGiven")});
        ASSERT_TRUE(child.waitForFinished(30000));
        // A Google Test program exits with a nonzero code when a test fails, which brings the
        // child's verdict back here.
        EXPECT_EQ(child.exitCode(), 0) << c.value << "\n" << child.readAll().toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui
