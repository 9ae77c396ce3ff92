/*
 * Drives a script host through whole runs and checks results, messages, timers, stops and the
 * watchdog. A test starts a source with run(), lets the event loop finish it with wait_idle(),
 * then reads the host's result and the messages the fixture collected by kind. run() returns false
 * when the start is refused or the first evaluation fails; an error in a later timer callback
 * shows up in last_run_failed() instead. The result outlives its run, so it is read after the host
 * is idle, and the next run resets it.
 */
#include "scripting/script_engine_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "scripting/host/script_host_fixture.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::ScopedEnv;
using Kind = ScriptEngineHost::MessageKind;

using ScriptRunLifecycle = HostFixture;

TEST_F(ScriptRunLifecycle, ArgumentsAreParsedInOrderAndLaterKeysWin) {
    // Each entry splits at its first '=', so "c=d=e" gives c the value "d=e", and "b" without one
    // gets an empty string. "=x" and "" have no key and are dropped, and the second a replaces the
    // first.
    ASSERT_TRUE(run("velmor.setResult(velmor.args);", "args.js", false,
                    {"a=1", "b", "=x", "", "a=2", "c=d=e"}));
    ASSERT_TRUE(wait_idle());
    const QJsonObject expected{{"a", "2"}, {"b", ""}, {"c", "d=e"}};
    EXPECT_EQ(host.result(), QJsonValue(expected));
}

TEST_F(ScriptRunLifecycle, ARunWithoutTimersFinishesInTheCompletionCheck) {
    EXPECT_TRUE(run("var x = 1;"));
    EXPECT_NE(host.run(), nullptr);  // finished by the zero-delay check, not by run_source
    // The count goes up once at the start of a run and once at its end, hence 1 here and 2 after
    // the wait.
    EXPECT_EQ(run_state_changes, 1);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(run_state_changes, 2);
    EXPECT_FALSE(host.last_run_failed());
    EXPECT_EQ(host.engine(), nullptr);
}

TEST_F(ScriptRunLifecycle, AnEmptyNameRunsAsUntitledScript) {
    EXPECT_FALSE(run("throw new Error('boom');", QString()));
    ASSERT_TRUE(wait_idle());
    ASSERT_FALSE(texts(Kind::Error).empty());
    EXPECT_EQ(texts(Kind::Error).back(), "Error: boom (Untitled Script:1)");
    EXPECT_TRUE(host.last_run_failed());
}

TEST_F(ScriptRunLifecycle, AnIntervalKeepsTheRunAliveUntilItIsCleared) {
    // The callback counts n to 3 and then clears its own interval; with no timer left the run can
    // finish, which is why wait_idle() returns below.
    ASSERT_TRUE(run("var n = 0; var id = setInterval(function (ms) {"
                    "  n += 1; if (n === 3) { clearInterval(id); velmor.setResult(n); } }, 5);"));
    EXPECT_FALSE(run("var y = 2;"));  // refused while the first is alive
    EXPECT_EQ(texts(Kind::Error).back(), "A script is already running: test.js");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(3));
    // Still two changes, start and end of the first run: the refused one neither counted as a
    // start nor marked the active run as failed.
    EXPECT_EQ(run_state_changes, 2);
    EXPECT_FALSE(host.last_run_failed());
}

TEST_F(ScriptRunLifecycle, TimerIdsCountFromOneInEveryRun) {
    // The three kinds of timer draw from one id counter. The interval is cleared because it would
    // otherwise keep the run alive and wait_idle() would not see it end.
    const QString source = QStringLiteral(
        "var f = function () {};"
        "var ids = [setTimeout(f, 0), setTimeout(f), setInterval(f, 10), requestAnimationFrame(f)];"
        "clearInterval(ids[2]); velmor.setResult(ids);");
    ASSERT_TRUE(run(source));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(QJsonArray{1, 2, 3, 4}));
    ASSERT_TRUE(run(source));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(QJsonArray{1, 2, 3, 4}));
}

TEST_F(ScriptRunLifecycle, ATimerCallbackGetsTheElapsedTimeAndItsErrorsFailTheRun) {
    // The bound of 30 for a delay of 40 ms leaves room for a timer that fires slightly early. The
    // second timer would keep the run going, so reaching idle shows that the thrown error ended
    // the run despite it.
    ASSERT_TRUE(run("setTimeout(function (ms) { velmor.setResult(ms >= 30); throw new Error('late'); }, 40);"
                    "setInterval(function () {}, 1000);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(true));
    EXPECT_TRUE(host.last_run_failed());
    EXPECT_EQ(texts(Kind::Error).back(), "Error: late (test.js:1)");
}

TEST_F(ScriptRunLifecycle, ErrorTextsCarryFileAndLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath("y.js");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("// 1\n// 2\n// 3\n// 4\n// 5\n// 6\nthrow new TypeError('seventh');\n");
    file.close();

    struct Case {
        QString source;
        QString expected;
    };
    const std::vector<Case> cases{
        {QString(), "TypeError: seventh (y.js:7)"},
        {"throw { toString: function () { return 'no file'; }, lineNumber: 3 };", "no file (line 3)"},
        {"throw 'bare';", "bare"},
    };
    for (const Case& c : cases) {
        if (c.source.isEmpty()) {
            EXPECT_FALSE(host.run_file(path, {}, false));
        } else {
            EXPECT_FALSE(run(c.source));
        }
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(texts(Kind::Error).back(), c.expected);
    }
}

TEST_F(ScriptRunLifecycle, AnUnreadableFileStartsNoRun) {
    EXPECT_FALSE(host.run_file("/nonexistent/velmor/x.js", {}, false));
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_EQ(texts(Kind::Error).back(),
              "Could not read script file: " + QDir::toNativeSeparators("/nonexistent/velmor/x.js"));
}

TEST_F(ScriptRunLifecycle, ConsoleFormatsEachArgument) {
    ASSERT_TRUE(run("console.log('s', 42, null, {x: 1}, undefined); console.warn('w'); console.error('e');"));
    ASSERT_TRUE(wait_idle());
    // One console call makes one message: its arguments are joined with spaces, objects are
    // written as JSON, and undefined stays a word.
    ASSERT_EQ(texts(Kind::Info).size(), 1u);
    EXPECT_EQ(texts(Kind::Info)[0], "s 42 null {\"x\":1} undefined");
    EXPECT_EQ(texts(Kind::Warning).back(), "w");
    EXPECT_EQ(texts(Kind::Error).back(), "e");
}

TEST_F(ScriptRunLifecycle, TheConsoleBufferKeepsTheLast500MessagesAcrossRuns) {
    ASSERT_TRUE(run("for (var i = 1; i <= 499; ++i) console.log('m' + i);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.messages().size(), 499);
    // 499 messages plus these two make 501, one over the limit, so m1 is dropped and m2 becomes
    // the front.
    ASSERT_TRUE(run("console.log('m500'); console.log('m501');"));
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(host.messages().size(), 500);
    EXPECT_EQ(host.messages().front(), "m2");
    EXPECT_EQ(host.messages().back(), "m501");
}

TEST_F(ScriptRunLifecycle, SetResultRefusesTooLargeTextsAndStoresUndefinedAsNull) {
    ASSERT_TRUE(run("velmor.setResult({k: [1, 'two']});"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(QJsonObject{{"k", QJsonArray{1, "two"}}}));

    // The refused call throws inside the script and leaves the earlier 7 in place; since the
    // script catches the error, the run itself still succeeds.
    ASSERT_TRUE(run("velmor.setResult(7);"
                    "try { velmor.setResult('x'.repeat(5000000)); } catch (e) { console.log(e.message); }"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Info).back(), "The script result is too large. Save large data to a file.");
    EXPECT_EQ(host.result(), QJsonValue(7));

    ASSERT_TRUE(run("velmor.setResult(undefined);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(host.result().isNull());

    // A new run starts with Null.
    ASSERT_TRUE(run("var z = 0;"));
    EXPECT_TRUE(host.result().isNull());
    ASSERT_TRUE(wait_idle());
}

TEST_F(ScriptRunLifecycle, TheWatchdogStopsALoopWithoutActivity) {
    ScopedEnv timeout("VELMOR_SCRIPT_TIMEOUT_MS", "300");
    EXPECT_FALSE(run("while (true) {}"));
    ASSERT_TRUE(wait_idle());
    // The limit is printed in whole seconds, rounded down: 300 ms reads as 0 here, and 1500 ms
    // reads as 1 in the callback test.
    EXPECT_EQ(texts(Kind::Error).back(), "Script stopped: no activity for 0 seconds (a stuck loop?).");
    EXPECT_TRUE(host.last_run_failed());
    // The interrupt flag was cleared: the next run works.
    EXPECT_TRUE(run("velmor.setResult(1);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(1));
}

TEST_F(ScriptRunLifecycle, TheWatchdogSparesALoopThatCallsTheHost) {
    ScopedEnv timeout("VELMOR_SCRIPT_TIMEOUT_MS", "300");
    // The loop lasts 700 ms, more than twice the limit of 300 ms. It survives because its calls to
    // setResult count as activity.
    EXPECT_TRUE(run("var start = Date.now(); while (Date.now() - start < 700) { velmor.setResult(1); }"));
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(host.last_run_failed());
}

TEST_F(ScriptRunLifecycle, TheWatchdogStopsAStuckTimerCallback) {
    ScopedEnv timeout("VELMOR_SCRIPT_TIMEOUT_MS", "1500");
    // The first evaluation only schedules the callback, so run() succeeds; the loop gets stuck
    // later, from the event loop, and is reported with a text of its own.
    ASSERT_TRUE(run("setTimeout(function () { while (true) {} }, 0);"));
    ASSERT_TRUE(wait_idle(10000));
    EXPECT_EQ(texts(Kind::Error).back(),
              "Script stopped: a callback showed no activity for 1 seconds (a stuck loop?).");
    EXPECT_TRUE(host.last_run_failed());
}

// Array fill keeps its meaning however the host carries it out.
TEST_F(ScriptRunLifecycle, ArrayFillKeepsItsMeaning) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Negative bounds count from the end: fill(0, 1, -1) on five elements covers indexes 1 to 3.
    // NaN becomes 0 and 2.7 is cut to 2. The long array is filled from index 1, so its hole at
    // index 0 is written as null by JSON.
    const Case cases[] = {
        {"[1, 2, 3, 4, 5].fill(0)", "[0,0,0,0,0]"},
        {"[1, 2, 3, 4, 5].fill(0, 1, -1)", "[1,0,0,0,5]"},
        {"[1, 2, 3, 4, 5].fill(0, -2)", "[1,2,3,0,0]"},
        {"[1, 2, 3].fill(0, 2, 1)", "[1,2,3]"},
        {"[1, 2, 3].fill(0, NaN, 2.7)", "[0,0,3]"},
        {"[1, 2, 3].fill(0, -Infinity, Infinity)", "[0,0,0]"},
        {"[1, 2, 3].fill()", "[null,null,null]"},
        {"Array.prototype.fill.call({length: 2}, 'a')", "{\"0\":\"a\",\"1\":\"a\",\"length\":2}"},
        {"Array.prototype.fill.length", "1"},
        {"(function () { var a = new Array(2500001).fill(3, 1); return [a.length, a[0], a[1], a[1048577], a[2500000]]; })()",
         "[2500001,null,3,3,3]"},
        {"Array.from(new Int8Array(3).fill(4))", "[4,4,4]"},
        {"(function () { try { Array.prototype.fill.call(null, 1); } catch (e) { return e instanceof TypeError; } })()",
         "true"},
    };
    for (const Case& c : cases) {
        // Comparing JSON text lets one table cover arrays, plain objects, numbers and booleans.
        ASSERT_TRUE(run(QStringLiteral("velmor.setResult(JSON.stringify(%1));").arg(QLatin1String(c.expression))))
            << c.expression << ": " << (texts(Kind::Error).empty() ? std::string() : texts(Kind::Error).back().toStdString());
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(host.result(), QJsonValue(QLatin1String(c.expected))) << c.expression;
    }
}

TEST_F(ScriptRunLifecycle, AnotherThreadCanStopTheRun) {
    // run() blocks this thread inside the endless loop, so the stop has to come from another one.
    // The pause gives the loop time to start.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        host.interrupt_from_any_thread();
    });
    EXPECT_FALSE(run("while (true) {}"));
    stopper.join();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Error).back(), "Script stopped.");

    // Until cleared, the request stops the next run at once.
    EXPECT_FALSE(run("velmor.setResult(1);"));
    ASSERT_TRUE(wait_idle());
    // Null shows that the setResult(1) call never took effect.
    EXPECT_TRUE(host.result().isNull());
    host.clear_external_interrupt();
    EXPECT_TRUE(run("velmor.setResult(2);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(2));
}

TEST_F(ScriptRunLifecycle, StoppingAWaitingRunFinishesItAtOnce) {
    ASSERT_TRUE(run("setInterval(function () {}, 1000);"));
    ASSERT_NE(host.run(), nullptr);
    // The run is waiting for its timer rather than evaluating, so it ends inside this call and no
    // wait_idle() is needed before the checks.
    host.stop_active_run();
    EXPECT_EQ(host.run(), nullptr);
    EXPECT_EQ(texts(Kind::Warning).back(), "Script stopped.");
    EXPECT_FALSE(host.last_run_failed());  // only the connector counts a stop as failure
}

TEST_F(ScriptRunLifecycle, ErrorMessagesReachTheStatusBar) {
    EXPECT_EQ(window.script_engine_host(), &host);
    ASSERT_TRUE(run("console.log('quiet');"));
    ASSERT_TRUE(wait_idle());
    // Info messages stay out of the status bar; the error below does reach it.
    EXPECT_NE(window.statusBar()->currentMessage(), "quiet");
    EXPECT_FALSE(run("throw new Error('shown');"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(window.statusBar()->currentMessage(), "Error: shown (test.js:1)");
}

// The program registers the factory; a window then makes the script engine
// as its host where the window layer asks first (the activity strip).
TEST(ScriptHostFactory, TheWindowLayerGetsTheScriptEngineAsItsHost) {
    test_support::ScopedWindowFolders folders;
    register_script_engine_host_factory();
    MainWindow window;
    // The existing_ getter reports what is there and creates nothing. The plain getter on the next
    // line makes the host, and later calls return that same object, which the window owns as its
    // parent.
    EXPECT_EQ(window.existing_script_run_control(), nullptr);
    ScriptRunControl* control = window.script_run_control();
    auto* host = qobject_cast<ScriptEngineHost*>(control);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->parent(), &window);
    EXPECT_EQ(window.script_run_control(), control);
    EXPECT_EQ(window.script_engine_host(), host);
    EXPECT_EQ(window.existing_script_engine_host(), host);
    EXPECT_FALSE(control->run_active());
    // The interval keeps the run alive after run_source returns, so run_active() can be seen as
    // true until the stop.
    ASSERT_TRUE(host->run_source(QStringLiteral("setInterval(function () {}, 1000);"), {}));
    EXPECT_TRUE(control->run_active());
    host->stop_active_run();
    EXPECT_FALSE(control->run_active());
}

TEST_F(ScriptRunLifecycle, ElapsedTextTable) {
    // Milliseconds are cut, not rounded, so 59999 is still 59s. Minutes do not roll over into
    // hours: 3725000 ms is 3725 s, or 62 times 60 plus 5. Seconds after a minute part have two
    // digits.
    const std::vector<std::pair<std::int64_t, QString>> cases{
        {0, "0s"}, {59999, "59s"}, {60000, "1m 00s"}, {61000, "1m 01s"}, {3725000, "62m 05s"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(ScriptEngineHost::elapsed_text(ms), text) << ms;
    }
}

TEST_F(ScriptRunLifecycle, WatchdogTimeoutReadsTheEnvironment) {
    // Zero, negative and unreadable values fall back to 120000 ms. The number's prefix chooses its
    // base, so "0x10" is 16.
    const std::vector<std::pair<QByteArray, std::int64_t>> cases{
        {"0", 120000}, {"-5", 120000}, {"soon", 120000}, {"500", 500}, {"0x10", 16}};
    for (const auto& [value, expected] : cases) {
        ScopedEnv env("VELMOR_SCRIPT_TIMEOUT_MS", value);
        EXPECT_EQ(ScriptEngineHost::watchdog_timeout(), expected) << value.constData();
    }
}

TEST_F(ScriptRunLifecycle, PausingWithoutVisibleAutomationIsAScriptError) {
    // The refused assignment throws, and reading the property afterwards shows that it kept its
    // old value.
    ASSERT_TRUE(run("try { __velmor_ui.paused = true; } catch (e) { console.log(e.message); }"
                    "velmor.setResult(__velmor_ui.paused);"));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Info).back(), "Pausing requires visible MCP or command-line automation.");
    EXPECT_EQ(host.result(), QJsonValue(false));
}

TEST_F(ScriptRunLifecycle, AScriptCannotDestroyTheHost) {
    QPointer<ScriptEngineHost> guard(&host);
    ASSERT_TRUE(run("var message = ''; try { __velmor_host.destroy(); } catch (e) { message = e.message; }"
                    "velmor.setResult(message);"));
    ASSERT_TRUE(wait_idle());
    // A deletion may be merely queued, so pending deferred deletes are delivered before the guard
    // is checked; QPointer turns null once its object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(host.result().toString().isEmpty());
}

}  // namespace
}  // namespace velmor::ui
