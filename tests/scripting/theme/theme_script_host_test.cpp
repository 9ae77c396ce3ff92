// The theme script host on real packages written to disk: trust gates every
// start, the engine's global lacks what the watchdog cannot bound, and each
// time, memory, processor and rate limit holds at and past its bound.

#include "scripting/theme_script_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include "support/qt_print.h"
#include "support/recording_sound_output.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_script_trust.h"

namespace velmor::ui {
namespace {

// These texts are compared with whole log lines, so they carry the "Error: " prefix and must match
// the host's wording exactly.
const QString kTimeOut = QStringLiteral("Error: a theme script ran longer than 250 ms and was stopped");
const QString kTooMuchMemory = QStringLiteral("Error: a theme script used too much memory and was stopped");
const QString kTimeTurnOff = QStringLiteral("Error: the theme's scripts kept running too long and were turned off");
const QString kBusyTurnOff =
    QStringLiteral("Error: the theme's scripts used too much processor time and were turned off");

// A handler body that keeps the processor busy for the given milliseconds.
[[nodiscard]] QString busy_for(int ms) {
    // The loop watches the clock instead of counting rounds, so it lasts about as long on a fast
    // machine as on a slow one. It ends without a value, so callers append an expression when they
    // want an answer.
    return QStringLiteral("var t = Date.now(); while (Date.now() - t < %1) {}").arg(ms);
}

// Gives each test temporary settings and package folders and records the prompts and status texts
// the host emits. The host is a single shared instance, so TearDown destroys it and the next
// fixture obtains a new one through instance().
class ThemeScriptHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        ASSERT_TRUE(packages.isValid());
        // Trust decisions are stored from here on under a temporary folder, so one test's answers
        // do not reach another.
        set_app_settings_root(settings.path());
        // The handlers capture this fixture, so their connections are kept and cut in TearDown
        // before its vectors go away.
        connections.push_back(QObject::connect(&host, &ThemeScriptHost::trust_needed, [this](const QString& id, const QString& name) {
            prompts.emplace_back(id, name);
        }));
        connections.push_back(QObject::connect(&host, &ThemeScriptHost::status_requested, [this](const QString& text, int ms) {
            statuses.emplace_back(text, ms);
        }));
    }
    void TearDown() override {
        // Cutting the connections before the host is deleted keeps anything emitted during its
        // destruction out of the recorded lists.
        for (const auto& connection : connections) {
            QObject::disconnect(connection);
        }
        // Each test meets a fresh host: no log, rate limit or status gap carries over.
        delete &host;
        // Events still queued are run before the settings root is reset, so they meet the
        // temporary settings.
        settle();
        set_app_settings_root(QString());
    }

    // Writes a package folder holding theme.json and the scripts, and loads it.
    std::shared_ptr<const ThemeAssets> package(const QString& name, const QByteArray& main_js,
                                               const QJsonObject& extra = {},
                                               const QString& main_path = QStringLiteral("scripts/main.js")) {
        // The folder depends on the name alone: a second call with the same name overwrites its
        // files, which is how tests change a script in place.
        const QDir root(packages.filePath(name));
        QJsonObject manifest = QJsonDocument::fromJson(test::kMinimalThemeJson).object();
        manifest.insert(QStringLiteral("name"), name);
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // Extra entries go in last and therefore replace any of the same key, the name
            // included.
            manifest.insert(it.key(), it.value());
        }
        test::write_package_file(root, QStringLiteral("theme.json"), QJsonDocument(manifest).toJson());
        test::write_package_file(root, main_path, main_js);
        test::write_package_file(root, QStringLiteral("sounds/click.wav"), test::wav_bytes());
        test::write_package_file(root, QStringLiteral("sounds/blip.wav"), test::wav_bytes(1, 22050, 16, 882));
        test::write_package_file(root, QStringLiteral("images/splash.png"), test::png_bytes(64, 32));
        const ThemeLoadResult result = load_theme_package_directory(root.absolutePath(), ThemePackageLimits{});
        // An ASSERT macro cannot be used in a function that returns a value, so a failed load is
        // recorded here and passed on as a null pointer.
        EXPECT_TRUE(result.theme.has_value()) << result.error.toStdString();
        return result.theme ? result.theme->assets : nullptr;
    }

    // Applies a package whose scripts the person already allowed.
    void run_allowed(const QString& name, const QString& main_js, const QJsonObject& extra = {}) {
        auto assets = package(name, main_js.toUtf8(), extra);
        ASSERT_NE(assets, nullptr);
        // Trust is tied to the digest of the assets just loaded and has to be stored before
        // theme_changed, which then finds it and starts the scripts without a prompt.
        store_theme_script_trust(name, theme_scripts_digest(*assets), true);
        host.theme_changed(name, assets);
        // An early return here leaves only this helper, so the log is printed to explain why a
        // script did not start.
        ASSERT_TRUE(host.running()) << host.log_lines_for_testing().join(u'\n').toStdString();
    }

    // Looks for a whole line that is equal to the text, not for a part of one.
    [[nodiscard]] bool logged(const QString& line) const { return host.log_lines_for_testing().contains(line); }

    // Runs several rounds because handling one event can queue another. It does not wait for
    // timers that are not yet due.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir settings;
    QTemporaryDir packages;
    // Bound while the fixture is being constructed, which is before SetUp points the settings at
    // the temporary folder.
    ThemeScriptHost& host = ThemeScriptHost::instance();
    std::vector<QMetaObject::Connection> connections;
    std::vector<std::pair<QString, QString>> prompts;
    std::vector<std::pair<QString, int>> statuses;
};

TEST_F(ThemeScriptHostTest, ScriptsRunOnlyOnceAllowedForTheirExactBytes) {
    auto first = package(QStringLiteral("mossy"), "velmor.theme.on('undo', function () {});");
    host.theme_changed(QStringLiteral("mossy"), first);
    // Unknown scripts lead to exactly one prompt, and nothing runs until it is answered.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], std::make_pair(QStringLiteral("mossy"), QStringLiteral("mossy")));
    EXPECT_TRUE(host.trust_pending());
    EXPECT_FALSE(host.running());

    // An answer for a theme other than the one waiting must not start it.
    host.set_trust(QStringLiteral("other"), true);
    EXPECT_FALSE(host.running());
    host.set_trust(QStringLiteral("mossy"), true);
    EXPECT_TRUE(host.running());
    EXPECT_FALSE(host.trust_pending());
    EXPECT_TRUE(host.listens(ThemeSoundEvent::Undo));

    // Re-applying the same bytes asks nobody; a changed script asks again.
    host.theme_changed(QStringLiteral("mossy"), first);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(host.running());
    // The same name with different script bytes yields another digest, so the earlier permission
    // does not carry over.
    auto changed = package(QStringLiteral("mossy"), "velmor.theme.on('redo', function () {});");
    host.theme_changed(QStringLiteral("mossy"), changed);
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(host.running());
    host.set_trust(QStringLiteral("mossy"), false);
    EXPECT_FALSE(host.running());
    // The refusal is remembered as well: the same bytes neither prompt again nor run.
    host.theme_changed(QStringLiteral("mossy"), changed);
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(host.running());

    // Script files without "scripts/main.js" start nothing and ask nothing.
    auto no_main = package(QStringLiteral("quiet"), "velmor.theme.log('x');", {}, QStringLiteral("scripts/other.js"));
    host.theme_changed(QStringLiteral("quiet"), no_main);
    // The count stays at 2 from the earlier prompts, so this package added none.
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(host.running());
}

TEST_F(ThemeScriptHostTest, TheGlobalHoldsNothingTheWatchdogCannotBound) {
    // An empty main script still starts an engine, which leaves the global just as the host set it
    // up.
    run_allowed(QStringLiteral("sandbox"), QString());
    // Answers are the result turned into text, and a thrown error reads "Error: " followed by the
    // error's own text. Using typeof on a missing name gives "undefined" instead of throwing; the
    // rows that use a missing name directly show the ReferenceError.
    const struct {
        const char* source;
        const char* answer;
    } cases[] = {
        {"typeof Promise", "undefined"},
        {"typeof ArrayBuffer", "undefined"},
        {"typeof SharedArrayBuffer", "undefined"},
        {"typeof DataView", "undefined"},
        {"typeof Atomics", "undefined"},
        {"[Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,"
         " Float32Array, Float64Array].length",
         "Error: ReferenceError: Int8Array is not defined"},
        {"typeof Uint8ClampedArray + typeof Float64Array", "undefinedundefined"},
        {"Promise.resolve().then(function () { for (;;); })", "Error: ReferenceError: Promise is not defined"},
        {"typeof Qt + typeof qsTr + typeof print", "undefinedundefinedundefined"},
        {"typeof velmor.theme.on + typeof setTimeout + typeof console.warn", "functionfunctionfunction"},
        {"Object.isFrozen(velmor) && Object.isFrozen(velmor.theme)", "true"},
        {"velmor.theme.id + '/' + velmor.theme.name", "sandbox/sandbox"},
        {"typeof JSON.parse + typeof Math.max", "functionfunction"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.evaluate_for_testing(QString::fromLatin1(c.source)), QString::fromLatin1(c.answer)) << c.source;
    }
    // Qt 6.4 refuses async functions, the other way to a promise; re-checked on every upgrade.
    EXPECT_TRUE(host.evaluate_for_testing(QStringLiteral("(async function () {})()")).startsWith(u"Error: "));
    // Lets anything the rows may have queued run before the check that the host is still up.
    settle();
    EXPECT_TRUE(host.running());
}

TEST_F(ThemeScriptHostTest, ATopLevelGetsTwiceTheCallLimitAndLongerIsStopped) {
    run_allowed(QStringLiteral("slow"), QStringLiteral("velmor.theme.log('started');"));
    // Drops anything reported at start-up, so that the count below covers this test's calls only.
    statuses.clear();
    // 400 ms is past the 250 ms limit of a handler call but within the 500 ms that a top level
    // gets, so the script finishes and its last expression is the answer.
    EXPECT_EQ(host.evaluate_for_testing(busy_for(400) + QStringLiteral("; 'done'")), QStringLiteral("done"));
    EXPECT_FALSE(logged(kTimeOut));

    QElapsedTimer clock;
    clock.start();
    // 600 ms is past the doubled limit, so the loop is cut off and 'done' is not reached.
    EXPECT_TRUE(host.evaluate_for_testing(busy_for(600) + QStringLiteral("; 'done'")).startsWith(u"Error: "));
    // An uninterrupted loop would take at least 600 ms, so a shorter time proves it was stopped
    // midway.
    EXPECT_LT(clock.elapsed(), 590);
    EXPECT_TRUE(logged(kTimeOut));
    ASSERT_EQ(statuses.size(), 1u);
    // The text names 250 ms even though this top level was allowed twice that.
    EXPECT_EQ(statuses[0].first, QStringLiteral("Theme script error: a theme script ran longer than 250 ms and was stopped"));
    EXPECT_EQ(statuses[0].second, 6000);
}

TEST_F(ThemeScriptHostTest, BuiltInsThatMakeWholeArraysOrStringsRefuseMoreThanAMebiElement) {
    run_allowed(QStringLiteral("big"), QString());
    // The bound is 1048576, and some rows pass it only just: new Array(1048577) by one, and
    // 'ab'.repeat(524289) with 1048578 characters. The latter shows that the length of the result
    // counts and not the number of repeats.
    const char* const refused[] = {
        "Array(1 << 25)",
        "new Array(1048577)",
        "Array(1 << 25).fill(0)",
        "[].constructor(1 << 25)",
        "var a = []; a.length = 1 << 25; a.fill(0)",
        "Array.prototype.fill.call({length: 2e6}, 0)",
        "Array.from({length: 2e6})",
        "'x'.repeat(2e6)",
        "'ab'.repeat(524289)",
        "''.padStart(2e6)",
        "''.padEnd(2e6, 'y')",
    };
    for (const char* source : refused) {
        QElapsedTimer clock;
        clock.start();
        const QString answer = host.evaluate_for_testing(QString::fromLatin1(source));
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Error: RangeError: theme scripts may ask for at most 1048576")))
            << source << " " << answer.toStdString();
        // The refusal has to come ahead of the work, well before the time limit would have stopped
        // the call.
        EXPECT_LT(clock.elapsed(), 250) << source;
    }
    // The bound itself is still allowed, and ordinary use is unchanged. In the mixed row, 3 + '12'
    // + 1 + true gives "3121true"; fill(0, 1) turns 1, 2, 3 into "100" and doubling gives "246".
    // The rows on constructor and Object.keys check that Array keeps its identity and that no
    // extra enumerable names appear on the prototypes.
    const struct {
        const char* source;
        const char* answer;
    } allowed[] = {
        {"Array(1048576).length", "1048576"},
        {"Array(1048576).fill(7)[1048575]", "7"},
        {"'x'.repeat(1048576).length", "1048576"},
        {"''.padStart(1048576).length + ''.padEnd(3, 'ab')", "1048576aba"},
        {"Array.from({length: 1048576}).length", "1048576"},
        {"Array(3).length + Array(1, 2).join('') + Array.of(4).length + Array.isArray([])", "3121true"},
        {"[1, 2, 3].fill(0, 1).join('') + [1, 2, 3].map(function (v) { return v * 2; }).join('')", "100246"},
        {"[] instanceof Array && [].constructor === Array && Array.prototype.constructor === Array", "true"},
        {"Object.keys(Array.prototype).length + Object.keys(String.prototype).length", "0"},
        {"Array.from('abc').join('-') + Array.from(new Set([1, 1, 2])).length", "a-b-c2"},
    };
    for (const auto& c : allowed) {
        EXPECT_EQ(host.evaluate_for_testing(QString::fromLatin1(c.source)), QString::fromLatin1(c.answer)) << c.source;
    }
    // None of the refusals counts as an interrupted call, so the scripts stay on after all the
    // rows.
    settle();
    EXPECT_TRUE(host.running());
}

TEST_F(ThemeScriptHostTest, TheThirdInterruptedCallTurnsTheScriptsOff) {
    run_allowed(QStringLiteral("frozen"), QStringLiteral("velmor.theme.on('undo', function () { for (;;) {} });"));
    // Each dispatch runs into the endless handler and is stopped. The first two stops leave the
    // host running and the third turns it off, hence i < 3.
    for (int i = 1; i <= 3; ++i) {
        host.dispatch(ThemeSoundEvent::Undo, {});
        settle();
        EXPECT_EQ(host.log_lines_for_testing().count(kTimeOut), i);
        EXPECT_EQ(host.running(), i < 3) << i;
    }
    EXPECT_TRUE(logged(kTimeTurnOff));
    // Turned off, the package stays and re-applying it starts it afresh.
    EXPECT_EQ(host.theme_id(), QStringLiteral("frozen"));
    // The permission stored by run_allowed still fits the unchanged package, so no prompt stands
    // in the way of the new start.
    host.restart();
    EXPECT_TRUE(host.running());
}

TEST_F(ThemeScriptHostTest, TheSixthBusyCallWithinTheWindowTurnsTheScriptsOffForProcessorTime) {
    // 190 ms calls leave room for timing overhead: five stay under 1000 ms, six do not.
    run_allowed(QStringLiteral("busy"), QStringLiteral("velmor.theme.on('idle', function () { %1 });").arg(busy_for(190)));
    // Five calls use about 950 ms and the sixth brings the sum to about 1140 ms, past the 1000 ms
    // allowed.
    for (int i = 1; i <= 6; ++i) {
        host.dispatch(ThemeSoundEvent::Idle, {});
        settle();
        EXPECT_EQ(host.running(), i < 6) << i;
    }
    EXPECT_TRUE(logged(kBusyTurnOff));
    // At 190 ms each call stays below the 250 ms limit, so the sum alone caused the turn-off.
    EXPECT_FALSE(logged(kTimeOut));
}

TEST_F(ThemeScriptHostTest, ACallThatGrowsResidentMemoryPastTheLimitIsStoppedAndCounted) {
    // Pins the real limit, because the rest of the test runs with a lower one.
    EXPECT_EQ(ThemeScriptHost::kCallMemoryGrowthBytes, 256LL << 20);
    // The engine allocates too slowly to add 256 MiB within one 250 ms call
    // on a loaded machine; a lower bound shows the same stop.
    host.set_call_memory_growth_for_testing(32LL << 20);
    // The piece has 65536 characters, and repeated 16 times it makes 1048576, exactly what the
    // built-in bound permits, so memory growth ends the loop and not a RangeError. The array is
    // global and outlives the stopped call; the redo handler lets it go.
    run_allowed(QStringLiteral("hungry"),
                QStringLiteral("var kept = [], piece = 'x'.repeat(1 << 16);"
                               "velmor.theme.on('undo', function () {"
                               "  for (;;) kept.push(piece.repeat(16));"
                               "});"
                               "velmor.theme.on('redo', function () { kept = []; });"));
    host.dispatch(ThemeSoundEvent::Undo, {});
    settle();
    EXPECT_TRUE(logged(kTooMuchMemory)) << host.log_lines_for_testing().join(u'\n').toStdString();
    // Tells the two kinds of stop apart: this one came from memory and not from the clock.
    EXPECT_FALSE(logged(kTimeOut));
    EXPECT_TRUE(host.running());
    // The scripts stay usable after one stop, and a normal call can release what the stopped one
    // had gathered.
    host.dispatch(ThemeSoundEvent::Redo, {});
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("kept.length")), QStringLiteral("0"));
    // Counted with the time-outs: two more stops turn the scripts off.
    host.dispatch(ThemeSoundEvent::Undo, {});
    // Empties the array between the two stops, so the last call starts its growth from nothing
    // again.
    host.dispatch(ThemeSoundEvent::Redo, {});
    host.dispatch(ThemeSoundEvent::Undo, {});
    settle();
    EXPECT_FALSE(host.running());
    // Memory stops end in the same turn-off message as time-outs, as both share one count.
    EXPECT_TRUE(logged(kTimeTurnOff));
}

TEST_F(ThemeScriptHostTest, ADeadlineFiringAfterACallEndedLeavesTheNextCallAlone) {
    run_allowed(QStringLiteral("racy"), QStringLiteral("var n = 0;"));
    // Imitates a watchdog that fires when no call is running. The interrupt must not linger and
    // abort the call that follows.
    host.interrupt_for_testing();
    // The answer "1" shows that the call ran to its end, and that it ran once.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("++n")), QStringLiteral("1"));
    EXPECT_FALSE(logged(kTimeOut));
}

TEST_F(ThemeScriptHostTest, AnEventRaisedDuringACallReachesTheScriptsAfterIt) {
    run_allowed(QStringLiteral("echo"), QStringLiteral("var heard = [];"
                                                       "velmor.theme.on('undo', function (d) { heard.push(d.count); });"));
    // showStatus emits this signal while the script is still inside its call, so the dispatch
    // below happens in the middle of that call.
    const auto raise = QObject::connect(&host, &ThemeScriptHost::status_requested, [this] {
        host.dispatch(ThemeSoundEvent::Undo, {{QStringLiteral("count"), 7}});
    });
    // The handler has not run by the time the same call reads the length: the event is held back
    // and does not enter the engine a second time.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("velmor.theme.showStatus('hi'); heard.length")), QStringLiteral("0"));
    // Disconnected before the events are run, so no later status text can raise another event.
    QObject::disconnect(raise);
    settle();
    // A single 7 shows that the event arrived once and kept its count.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("heard.join(',')")), QStringLiteral("7"));
}

TEST_F(ThemeScriptHostTest, ReapplyingAThemeEndsItsTimersAndHandlers) {
    // Sixteen timers fill the allowance exactly, and their period of 100000 ms keeps them from
    // firing during the test.
    const QString script = QStringLiteral("var fired = 0;"
                                          "for (var i = 0; i < 16; ++i) setInterval(function () { ++fired; }, 100000);"
                                          "velmor.theme.on('undo', function () {});");
    run_allowed(QStringLiteral("clock"), script);
    EXPECT_EQ(host.live_timers_for_testing(), 16);
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("setTimeout(function () {}, 5)")),
              QStringLiteral("Error: Error: Too many theme timers (16 at most)"));
    // All 16 timers are still live here, yet the answer is the TypeError, so the argument is
    // checked before the count.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("setTimeout(5, 5)")),
              QStringLiteral("Error: TypeError: setTimeout/setInterval: the first argument must be a function"));
    // Clearing 1 ends one live timer, and the unknown 999 is ignored without an error, which
    // leaves 15.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("clearInterval(1); clearInterval(999); 'ok'")), QStringLiteral("ok"));
    EXPECT_EQ(host.live_timers_for_testing(), 15);

    // Rewriting the package with the same script keeps its digest, so the stored permission still
    // holds.
    host.theme_changed(QStringLiteral("clock"), host.assets() ? package(QStringLiteral("clock"), script.toUtf8()) : nullptr);
    EXPECT_TRUE(host.running());
    // Had the 15 old timers survived, the new script could not have set all of its own; 16 means
    // that they ended first.
    EXPECT_EQ(host.live_timers_for_testing(), 16);
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("fired")), QStringLiteral("0"));
    // Changing to no theme at all also has to clear the timers and the handlers.
    host.theme_changed({}, nullptr);
    EXPECT_EQ(host.live_timers_for_testing(), 0);
    EXPECT_FALSE(host.listens(ThemeSoundEvent::Undo));
}

TEST_F(ThemeScriptHostTest, OneShotTimersRunOnceThroughTheGuard) {
    run_allowed(QStringLiteral("tick"), QStringLiteral("var ticks = 0; setTimeout(function () { ++ticks; }, 0);"));
    // Stops early once the timer has gone and gives up after 20 rounds, so a timer that does not
    // fire fails the checks below instead of hanging.
    for (int i = 0; i < 20 && host.live_timers_for_testing() > 0; ++i) {
        settle();
    }
    // Extra rounds give a one-shot timer that wrongly repeats the chance to push ticks past 1.
    settle();
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("ticks")), QStringLiteral("1"));
    EXPECT_EQ(host.live_timers_for_testing(), 0);
}

TEST_F(ThemeScriptHostTest, StatusTextsAreRateLimitedAndCut) {
    run_allowed(QStringLiteral("chatty"), QString());
    statuses.clear();
    // Two of the six calls are dropped silently, and the script still reaches 'ok'. Of those
    // shown, the text is cut from 300 to 200 characters and the time from 50000 to 10000 ms.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("for (var i = 0; i < 6; ++i) velmor.theme.showStatus('x'.repeat(300), 50000); 'ok'")),
              QStringLiteral("ok"));
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0].first, QString(200, QLatin1Char('x')));
    EXPECT_EQ(statuses[0].second, 10000);
}

TEST_F(ThemeScriptHostTest, HandlerErrorsAreLoggedWithoutFloodingTheStatusBar) {
    // The throwing handler is registered ahead of the counting one, so the count shows whether an
    // error stops the handlers behind it.
    run_allowed(QStringLiteral("faulty"), QStringLiteral("var after = 0;"
                                                         "velmor.theme.on('undo', function () { throw new Error('boom'); });"
                                                         "velmor.theme.on('undo', function () { ++after; });"));
    statuses.clear();
    host.dispatch(ThemeSoundEvent::Undo, {});
    host.dispatch(ThemeSoundEvent::Undo, {});
    // Both failures are in the log, while the status bar check below finds only one message.
    EXPECT_EQ(host.log_lines_for_testing().count(QStringLiteral("Error: undo: Error: boom")), 2);
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("after")), QStringLiteral("2"));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].first, QStringLiteral("Theme script error: undo: Error: boom"));
    // Event names are matched with their case, so 'Undo' is unknown although 'undo' is valid.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("velmor.theme.on('Undo', function () {})")),
              QStringLiteral("Error: Error: Unknown theme event \"Undo\""));

    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("for (var i = 0; i < 201; ++i) console.log('line', i); 'ok'")),
              QStringLiteral("ok"));
    EXPECT_EQ(host.log_lines_for_testing().size(), 200);
    EXPECT_EQ(host.log_lines_for_testing().first(), QStringLiteral("line 1"));
    EXPECT_EQ(host.log_lines_for_testing().last(), QStringLiteral("line 200"));
}

TEST_F(ThemeScriptHostTest, CommandsAreCheckedAndAnnouncedOnce) {
    run_allowed(QStringLiteral("menus"), QString());
    int announced = 0;
    const auto counting = QObject::connect(&host, &ThemeScriptHost::commands_changed, [&announced] { ++announced; });
    // The rows share one engine and build on each other: 'wave' and 'seq' are accepted, c0 to c29
    // bring the total to 32, and 'c33' is then one too many. Refused rows take up no place.
    const struct {
        const char* source;
        const char* answer;
    } cases[] = {
        {"velmor.theme.addCommand({id: 'wave', title: '  Wave hello  ', hotkey: 'ctrl+shift+w'}, function () {})",
         "undefined"},
        {"velmor.theme.addCommand({id: 'two keys', title: 'x'}, function () {})",
         "Error: Error: velmor.theme.addCommand: refused \"two keys\" (bad id, a duplicate, or more than 32 commands)"},
        {"velmor.theme.addCommand({id: 'wave', title: 'again'}, function () {})",
         "Error: Error: velmor.theme.addCommand: refused \"wave\" (bad id, a duplicate, or more than 32 commands)"},
        {"velmor.theme.addCommand({id: 'blank', title: '   '}, function () {})",
         "Error: Error: velmor.theme.addCommand: refused \"blank\" (bad id, a duplicate, or more than 32 commands)"},
        {"velmor.theme.addCommand({id: 'x'}, 5)",
         "Error: TypeError: velmor.theme.addCommand(command, fn): fn must be a function"},
        {"var ran = 0; velmor.theme.addCommand({id: 'seq', hotkey: 'Ctrl+K, Ctrl+D'}, function () { ++ran; })",
         "undefined"},
        {"for (var i = 0; i < 30; ++i) velmor.theme.addCommand({id: 'c' + i}, function () {}); 'ok'", "ok"},
        {"velmor.theme.addCommand({id: 'c33'}, function () {})",
         "Error: Error: velmor.theme.addCommand: refused \"c33\" (bad id, a duplicate, or more than 32 commands)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.evaluate_for_testing(QString::fromLatin1(c.source)), QString::fromLatin1(c.answer)) << c.source;
    }
    ASSERT_EQ(host.commands().size(), 32u);
    // Titles are trimmed, and the hotkey comes back in the usual spelling whatever case the script
    // used.
    EXPECT_EQ(host.commands()[0].title, QStringLiteral("Wave hello"));
    EXPECT_EQ(host.commands()[0].hotkey, QStringLiteral("Ctrl+Shift+W"));
    EXPECT_EQ(host.commands()[1].id, QStringLiteral("seq"));
    // Without a title the id stands in for it, whereas a title of spaces only was refused above.
    EXPECT_EQ(host.commands()[1].title, QStringLiteral("seq"));
    // A sequence of two key strokes is dropped with a log line, but the command itself is kept.
    EXPECT_TRUE(host.commands()[1].hotkey.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("addCommand(seq): hotkey \"Ctrl+K, Ctrl+D\" is not a key (ignored)")));
    settle();
    // All 32 additions lead to a single signal, which is checked only after the events have run.
    EXPECT_EQ(announced, 1);
    host.run_command(QStringLiteral("seq"));
    // An unknown id is ignored, so the counter below stays at 1.
    host.run_command(QStringLiteral("missing"));
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("ran")), QStringLiteral("1"));
    QObject::disconnect(counting);
}

TEST_F(ThemeScriptHostTest, SoundsLoopsAndSplashesHoldTheirBounds) {
    test::RecordingSoundOutput sounds;
    std::vector<int> splashes;
    const auto splash = QObject::connect(&host, &ThemeScriptHost::splash_requested,
                                         [&splashes](const QImage& image, int ms) {
                                             // The size matches the PNG that package writes, so
                                             // the image shown is the one from the package.
                                             EXPECT_EQ(image.size(), QSize(64, 32));
                                             splashes.push_back(ms);
                                         });
    // The declared 90000 ms is far beyond what a splash may last; the end of the test shows it cut
    // to 6000.
    run_allowed(QStringLiteral("noisy"), QString(),
                QJsonObject{{QStringLiteral("splash"), QJsonObject{{QStringLiteral("image"), QStringLiteral("images/splash.png")},
                                                                   {QStringLiteral("ms"), 90000}}}});
    // The refused paths step out of the package, start at the root, use a backslash or name a
    // drive. Four plays in a row pass and the fifth is over the rate. As a loop, blip.wav is
    // refused when given first but accepted as the second sound, and a second splash straight
    // after the first is turned down.
    const struct {
        const char* source;
        const char* answer;
    } cases[] = {
        {"['../x.wav', '/sounds/click.wav', 'sounds\\\\click.wav', 'c:sounds/click.wav'].map(velmor.theme.playSound).join()",
         "false,false,false,false"},
        {"[1, 2, 3, 4, 5].map(function () { return velmor.theme.playSound('sounds/click.wav'); }).join()",
         "true,true,true,true,false"},
        {"velmor.theme.startLoop('sounds/blip.wav')", "false"},
        {"velmor.theme.startLoop('sounds/click.wav', 'sounds/blip.wav')", "true"},
        {"velmor.theme.stopLoop('sounds/missing.wav')", "false"},
        {"velmor.theme.showSplash('images/splash.png', 100)", "true"},
        {"velmor.theme.showSplash('images/splash.png', 100)", "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.evaluate_for_testing(QString::fromLatin1(c.source)), QString::fromLatin1(c.answer)) << c.source;
    }
    // Neither the refused paths nor the fifth play reached the output.
    EXPECT_EQ(sounds.played.size(), 4);
    EXPECT_TRUE(sounds.looping.isEmpty());
    EXPECT_GE(sounds.loop_stops, 1);
    // The script asked for 100 ms and the splash was raised to 500.
    EXPECT_EQ(splashes, std::vector<int>{500});

    // The declared start-up splash shows even for denied scripts, and holds back the next one.
    store_theme_script_trust(QStringLiteral("noisy"), theme_scripts_digest(*host.assets()), false);
    // Starting again makes the host read the refusal stored just above, so no script runs and the
    // splash that follows comes from the manifest.
    host.restart();
    EXPECT_FALSE(host.running());
    host.dispatch(ThemeSoundEvent::Startup, {});
    EXPECT_EQ(splashes, (std::vector<int>{500, 6000}));
    QObject::disconnect(splash);
}

}  // namespace
}  // namespace velmor::ui
