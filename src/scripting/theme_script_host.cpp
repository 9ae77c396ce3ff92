/*
 * Runs a theme's script in its own QJSEngine and bounds the time, memory and processor share it
 * may use. theme_changed() swaps the package and restart() consults the stored trust decision;
 * start() then builds the engine, evaluates the prelude and runs the package's scripts/main.js.
 * Later events, commands and timers enter through three functions the prelude returned, each by
 * way of guarded_call(), which brackets the run with begin_call() and after_call(). The watchdog
 * may interrupt the engine in the middle of a run, so creating, deleting and interrupting it
 * happen under engine_mutex_. stop() takes everything down again and can be called when nothing
 * runs.
 */
#include "scripting/theme_script_host.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>

#include "scripting/script_member_barrier.h"
#include "scripting/script_watchdog.h"
#include "scripting/theme_script_bridge.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_script_trust.h"

namespace velmor::ui {

namespace {

constexpr std::int64_t kMebibyte = 1LL << 20;
// Window and budget work together: script calls that ended within the last 3000 ms may add up to
// 1000 ms. Eleven calls of 100 ms in that span make 1100 and turn the scripts off, though none of
// them was long by itself.
constexpr std::int64_t kBusyWindowMs = 3000;
constexpr std::int64_t kBusyBudgetMs = 1000;
constexpr int kTurnOffTimeouts = 3;
constexpr std::int64_t kErrorStatusGapMs = 3000;
constexpr int kErrorStatusMs = 6000;
constexpr int kLogLines = 200;
constexpr int kMaxTimers = 16;
constexpr int kMenuTitleChars = 40;
constexpr int kSplashSide = 2048;

// Only marked for translation here; queue_turn_off() translates it when the scripts are stopped.
// The context must stay the same as in scripts_tr(), or the lookup finds no translation.
const char kTimeReason[] = QT_TRANSLATE_NOOP("ThemeScripts", "the theme's scripts kept running too long and were turned off");
const char kBusyReason[] =
    QT_TRANSLATE_NOOP("ThemeScripts", "the theme's scripts used too much processor time and were turned off");

[[nodiscard]] QString scripts_tr(const char* text) {
    return QCoreApplication::translate("ThemeScripts", text);
}

// Globals whose reach the watchdog cannot bound: promise reactions run from
// the event loop after the call returned, and buffers allocate outside the
// script heap's accounting.
constexpr const char* kRemovedGlobals[] = {
    "Promise",    "ArrayBuffer", "SharedArrayBuffer", "DataView",     "Atomics",      "Int8Array",
    "Uint8Array", "Uint8ClampedArray", "Int16Array",  "Uint16Array",  "Int32Array",   "Uint32Array",
    "Float32Array", "Float64Array", "BigInt64Array",  "BigUint64Array",
};

// The scripts reach the bridge only through these closures.
const char kPrelude[] = R"JS((function (bridge) {
"use strict";
var bridgeGlobals = {};
// Built-ins that make or fill a whole array or string run as one step, where
// the time stop cannot reach them: their lengths are capped instead.
(function () {
    var cap = 1048576;
    var NativeArray = Array;
    function tooLong() {
        return new RangeError("theme scripts may ask for at most " + cap + " array elements or characters");
    }
    function wholeNumber(value, fallback) {
        if (value === undefined) return fallback;
        var n = Number(value);
        if (n !== n) return 0;
        return n < 0 ? Math.ceil(n) : Math.floor(n);
    }
    function relative(value, length, fallback) {
        var n = wholeNumber(value, fallback);
        return n < 0 ? Math.max(length + n, 0) : Math.min(n, length);
    }
    function define(target, name, value) {
        Object.defineProperty(target, name, { value: value, writable: true, configurable: true, enumerable: false });
    }
    function wrap(target, name, check) {
        var native = target[name];
        define(target, name, {
            [name]: function () {
                check.apply(this, arguments);
                return native.apply(this, arguments);
            }
        }[name]);
    }
    var CappedArray = function Array() {
        if (arguments.length === 1 && typeof arguments[0] === "number" && arguments[0] > cap) throw tooLong();
        return NativeArray.apply(null, arguments);
    };
    Object.getOwnPropertyNames(NativeArray).forEach(function (key) {
        if (key !== "prototype" && key !== "length" && key !== "name")
            define(CappedArray, key, NativeArray[key]);
    });
    Object.defineProperty(CappedArray, "prototype", { value: NativeArray.prototype });
    define(NativeArray.prototype, "constructor", CappedArray);
    wrap(NativeArray.prototype, "fill", function (value, start, end) {
        var length = Math.min(Math.max(wholeNumber(Object(this).length, 0), 0), 9007199254740991);
        if (relative(end, length, length) - relative(start, length, 0) > cap) throw tooLong();
    });
    wrap(CappedArray, "from", function (source) {
        if (source !== null && source !== undefined && wholeNumber(Object(source).length, 0) > cap) throw tooLong();
    });
    wrap(String.prototype, "repeat", function (count) {
        if (String(this).length * wholeNumber(count, 0) > cap) throw tooLong();
    });
    ["padStart", "padEnd"].forEach(function (name) {
        wrap(String.prototype, name, function (length) {
            if (wholeNumber(length, 0) > cap) throw tooLong();
        });
    });
    bridgeGlobals.Array = CappedArray;
})();
var handlers = Object.create(null);
var commandFunctions = Object.create(null);
function plainCopy(value) {
    if (value === undefined || value === null) return {};
    var copy = JSON.parse(JSON.stringify(value));
    return copy === null || typeof copy !== "object" ? {} : copy;
}
function textOrEmpty(value) { return value ? String(value) : ""; }
function numberOrZero(value) { var n = Number(value); return isFinite(n) ? n : 0; }
var timerFunctions = Object.create(null);
function joined(args) {
    var parts = [];
    for (var i = 0; i < args.length; ++i) parts.push(String(args[i]));
    return parts.join(" ");
}
function startTimer(fn, ms, repeat) {
    if (typeof fn !== "function")
        throw new TypeError("setTimeout/setInterval: the first argument must be a function");
    var id = bridge.startTimer(typeof ms === "number" ? ms : 0, repeat);
    if (!(id > 0)) throw new Error("Too many theme timers (16 at most)");
    timerFunctions[id] = fn;
    return id;
}
function clearTimer(id) {
    if (typeof timerFunctions[id] === "function") {
        delete timerFunctions[id];
        bridge.stopTimer(Number(id));
    }
}
function logLine() { bridge.log(joined(arguments)); }
var theme = Object.freeze({
    get id() { return bridge.themeId(); },
    get name() { return bridge.themeName(); },
    on: function (name, fn) {
        if (typeof fn !== "function") throw new TypeError("velmor.theme.on(name, fn): fn must be a function");
        name = String(name);
        if (!bridge.isEvent(name)) throw new Error("Unknown theme event \"" + name + "\"");
        (handlers[name] = handlers[name] || []).push(fn);
        bridge.listen(name);
    },
    playSound: function (path) { return bridge.playSound(String(path)); },
    startLoop: function (loop, intro) { return bridge.startLoop(String(loop), textOrEmpty(intro)); },
    stopLoop: function (outro) { return bridge.stopLoop(textOrEmpty(outro)); },
    playEffect: function (effect, options) {
        var request = effect !== null && typeof effect === "object" ? plainCopy(effect) : plainCopy(options);
        if (typeof effect === "string") request.name = effect;
        return bridge.playEffect(request);
    },
    showStatus: function (text, ms) { bridge.showStatus(String(text), ms === undefined ? 4000 : Number(ms)); },
    addCommand: function (command, fn) {
        if (typeof fn !== "function") throw new TypeError("velmor.theme.addCommand(command, fn): fn must be a function");
        var copy = plainCopy(command);
        var id = textOrEmpty(copy.id);
        var title = copy.title ? String(copy.title) : id;
        if (!bridge.addCommand(id, title, textOrEmpty(copy.hotkey)))
            throw new Error("velmor.theme.addCommand: refused \"" + id + "\" (bad id, a duplicate, or more than 32 commands)");
        commandFunctions[id] = fn;
    },
    setToolCursor: function (tool, image, hotX, hotY) {
        return bridge.setToolCursor(String(tool), textOrEmpty(image), numberOrZero(hotX), numberOrZero(hotY));
    },
    showSplash: function (image, ms) { return bridge.showSplash(String(image), ms === undefined ? 2500 : Number(ms)); },
    setPanelBackground: function (panel, image, mode, opacity) {
        return bridge.setPanelBackground(String(panel), textOrEmpty(image), mode ? String(mode) : "tile",
                                         opacity === undefined ? 0.3 : Number(opacity));
    },
    log: logLine
});
return {
    globals: {
        velmor: Object.freeze({ theme: theme }),
        setTimeout: function (fn, ms) { return startTimer(fn, ms, false); },
        setInterval: function (fn, ms) { return startTimer(fn, ms, true); },
        clearTimeout: clearTimer,
        clearInterval: clearTimer,
        console: Object.freeze({ log: logLine, info: logLine, warn: logLine, error: logLine }),
        Array: bridgeGlobals.Array
    },
    dispatch: function (name, details) {
        var list = (handlers[name] || []).slice();
        for (var i = 0; i < list.length; ++i) {
            try { list[i](details); } catch (e) { bridge.reportError(name + ": " + String(e)); }
        }
    },
    command: function (id) {
        var fn = commandFunctions[id];
        if (typeof fn === "function") fn();
    },
    timer: function (id, repeat) {
        var fn = timerFunctions[id];
        if (!repeat) delete timerFunctions[id];
        if (typeof fn === "function") fn();
    }
};
}))JS";

[[nodiscard]] QString event_id_text(ThemeSoundEvent event) {
    const std::string_view id = theme_sound_event_id(event);
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

// Works in whole mebibytes, so growth shows in steps of 1 MiB. -1 means the figure could not be
// read, and the memory check then stops nothing.
[[nodiscard]] std::int64_t resident_bytes() {
    const std::int64_t mb = current_process_memory_mb();
    return mb < 0 ? -1 : mb * kMebibyte;
}

}  // namespace

ThemeScriptHost& ThemeScriptHost::instance() {
    if (ThemeScriptHost* host = existing()) {
        return *host;
    }
    // The application object is the parent, so Qt deletes the host along with it.
    auto* host = new ThemeScriptHost(QCoreApplication::instance());
    host->register_instance();
    return *host;
}

// The cast yields null both when no service exists and when the registered one is of another
// class.
ThemeScriptHost* ThemeScriptHost::existing() {
    return qobject_cast<ThemeScriptHost*>(ThemeScriptService::existing());
}

void ThemeScriptHost::register_factory() {
    ThemeScriptService::set_factory([]() -> ThemeScriptService* { return &instance(); });
}

ThemeScriptHost::ThemeScriptHost(QObject* parent) : ThemeScriptService(parent) {
    clock_.start();
    call_clock_.start();
}

ThemeScriptHost::~ThemeScriptHost() {
    // stop() still uses the watchdog to disarm it, so the watchdog goes second. It is reset by
    // hand while the mutex and counters its callbacks use are still alive, whatever order the
    // members are declared in.
    stop({});
    watchdog_.reset();
}

void ThemeScriptHost::theme_changed(const QString& theme_id, std::shared_ptr<const ThemeAssets> package) {
    stop({});
    // When an engine was running, stop() has already emptied the list and scheduled the notice.
    // This flag covers only commands left without an engine, so the notice is not scheduled twice.
    const bool had_commands = !commands_.empty();
    commands_.clear();
    const LookCleared cleared = clear_look();
    trust_pending_ = false;
    theme_id_ = package != nullptr ? theme_id : QString();
    assets_ = std::move(package);
    // A package's own cursors and backgrounds hold even when its scripts may not run.
    apply_declarative_hooks();
    if (had_commands) {
        schedule("commands");
    }
    // Scheduled after the new package's own hooks have been applied, though the old look was
    // cleared before the package was swapped.
    if (cleared.cursors) {
        schedule("cursors");
    }
    if (cleared.panels) {
        schedule("panels");
    }
    restart();
}

void ThemeScriptHost::restart() {
    stop({});
    if (assets_ == nullptr || !assets_->has_scripts()) {
        return;
    }
    if (!commands_.empty()) {
        commands_.clear();
        schedule("commands");
    }
    // The decision is looked up by theme id and a digest of the scripts, the same pair that
    // set_trust() stores. An undecided theme only raises the question, and its script waits until
    // set_trust() allows it.
    switch (stored_theme_script_trust(theme_id_, theme_scripts_digest(*assets_))) {
    case ThemeScriptTrust::Undecided:
        trust_pending_ = true;
        emit trust_needed(theme_id_, theme_name());
        break;
    case ThemeScriptTrust::Allowed:
        start();
        break;
    case ThemeScriptTrust::Denied:
        break;
    }
}

void ThemeScriptHost::set_trust(const QString& theme_id, bool allow) {
    // The answer may arrive after the user has moved to another theme; it is then dropped without
    // being stored.
    if (assets_ == nullptr || theme_id != theme_id_) {
        return;
    }
    store_theme_script_trust(theme_id, theme_scripts_digest(*assets_), allow);
    trust_pending_ = false;
    // A running engine is left alone, so a repeated yes does not run main.js a second time.
    if (allow && engine_ == nullptr) {
        start();
    }
    emit trust_changed(theme_id);
}

void ThemeScriptHost::start() {
    if (assets_ == nullptr || !assets_->has_scripts()) {
        return;
    }
    // Each start begins with clean counts, so the timeouts and busy time of an earlier run do not
    // count against this one.
    timeout_count_ = 0;
    busy_calls_.clear();
    busy_total_ms_ = 0;
    listened_events_.clear();
    // Built once and kept across restarts. Its callbacks hold no engine pointer;
    // interrupt_engine() reads the current one under the lock each time.
    if (watchdog_ == nullptr) {
        watchdog_ = std::make_unique<ScriptWatchdog>([this] { interrupt_engine(); });
        watchdog_->set_memory_limit(
            [this] {
                // Compares the memory of the whole process with its figure at the start of the
                // call: 300 MiB then and 420 MiB now is a growth of 120 MiB. The start value is -1
                // between calls, which switches the check off.
                const std::int64_t start = call_start_resident_.load();
                const std::int64_t now = start < 0 ? -1 : resident_bytes();
                return now >= 0 && now - start > memory_growth_limit_.load();
            },
            [this] {
                // Set before the interrupt, so that after_call() finds the cause in place once it
                // sees the interruption.
                memory_stopped_ = true;
                interrupt_engine();
            });
    }
    {
        // Deleting and clearing under one lock means interrupt_engine() meets either a whole
        // engine or null, never a dangling pointer.
        std::lock_guard lock(engine_mutex_);
        delete engine_;
        engine_ = nullptr;
    }
    // Asked before the engine is constructed. On refusal engine_ is still null, so stop() skips
    // its engine part and logs the reason.
    const ScriptEngineRoom room;
    if (!room.available()) {
        stop(QStringLiteral("the editor has no address space left to start the theme's script"));
        return;
    }
    {
        std::lock_guard lock(engine_mutex_);
        engine_ = new QJSEngine();
    }
    QJSValue global = engine_->globalObject();
    // Done before any script text runs, the prelude included.
    for (const char* name : kRemovedGlobals) {
        global.deleteProperty(QString::fromLatin1(name));
    }
    bridge_.reset(new_script_object<ThemeScriptBridge>(*this));
    // The bridge has no QObject parent, so newQObject() would otherwise hand it to the JavaScript
    // garbage collector, which could delete an object that bridge_ also owns.
    QJSEngine::setObjectOwnership(bridge_.get(), QJSEngine::CppOwnership);

    // The prelude evaluates to a function, and calling that with the bridge returns an object
    // holding the globals and the three entry points. The bridge is never set as a global itself,
    // so it stays inside the closures. The watchdog is not armed for these two steps.
    QJSValue result = engine_->evaluate(QString::fromLatin1(kPrelude), QStringLiteral("theme-prelude.js"), 1);
    if (!result.isError()) {
        result = result.call({engine_->newQObject(bridge_.get())});
    }
    if (result.isError() || !result.isObject()) {
        note(QStringLiteral("Error: theme prelude: ") + result.toString());
        stop({});
        return;
    }
    const QJSValue globals = result.property(QStringLiteral("globals"));
    // Array is replaced by the capped version, so new Array(2000000) throws a RangeError, being
    // over the limit of 1048576 elements.
    for (const char* name :
         {"velmor", "setTimeout", "setInterval", "clearTimeout", "clearInterval", "console", "Array"}) {
        const QString key = QString::fromLatin1(name);
        global.setProperty(key, globals.property(key));
    }
    dispatch_function_ = result.property(QStringLiteral("dispatch"));
    command_function_ = result.property(QStringLiteral("command"));
    timer_function_ = result.property(QStringLiteral("timer"));
    // First run of the theme's own code, after the globals it needs are in place. Its calls to
    // on(), addCommand() and setTimeout() fill the lists that later calls draw on. A package
    // without this file gives an empty source, which runs and does nothing.
    guarded_evaluate(QString::fromUtf8(assets_->files.value(QStringLiteral("scripts/main.js"))),
                     QStringLiteral("scripts/main.js"));
}

void ThemeScriptHost::stop_loop() {
    if (loop_timer_ != nullptr) {
        loop_timer_->stop();
    }
    // Without a loop from the script, stop_wav_loop() is not called at all, so stopping the
    // scripts leaves other playback alone.
    if (loop_playing_) {
        loop_playing_ = false;
        stop_wav_loop();
    }
}

// The order matters: timers first so that none calls in again, then the watchdog, the function
// values, the engine and last the bridge. An empty reason stops quietly; any other text is logged
// as an error.
void ThemeScriptHost::stop(const QString& reason) {
    stop_loop();
    for (QTimer* timer : std::as_const(timers_)) {
        timer->stop();
        timer->deleteLater();
    }
    timers_.clear();
    if (engine_ != nullptr) {
        if (watchdog_ != nullptr) {
            watchdog_->disarm();
        }
        // These values belong to the engine, so they are released while it still exists.
        dispatch_function_ = QJSValue();
        command_function_ = QJSValue();
        timer_function_ = QJSValue();
        {
            std::lock_guard lock(engine_mutex_);
            delete engine_;
            engine_ = nullptr;
        }
        // The engine holds a wrapper around the bridge, so the bridge outlives it.
        bridge_.reset();
        if (!commands_.empty()) {
            commands_.clear();
            schedule("commands");
        }
    }
    listened_events_.clear();
    if (!reason.isEmpty()) {
        note(QStringLiteral("Error: ") + reason);
    }
}

void ThemeScriptHost::dispatch(ThemeSoundEvent event, const QVariantMap& details) {
    // The manifest's splash needs no script and no trust decision, so it is handled before the
    // check for listeners. A missing duration counts as 2500 ms, and the result is kept between
    // 500 and 6000.
    if (event == ThemeSoundEvent::Startup && assets_ != nullptr) {
        const QJsonObject splash = assets_->manifest.value(QStringLiteral("splash")).toObject();
        const QString path = splash.value(QStringLiteral("image")).toString();
        if (!path.isEmpty()) {
            const QImage image = theme_package_image(*assets_, path, kSplashSide);
            if (!image.isNull()) {
                last_splash_ms_ = now_ms();
                emit splash_requested(image, std::clamp(splash.value(QStringLiteral("ms")).toInt(2500), 500, 6000));
            }
        }
    }
    if (!listens(event)) {
        return;
    }
    // guarded_call() refuses to nest, so an event sent straight on from here would be lost.
    if (in_call_) {
        // Raised from code a call reaches: the scripts hear it after the call.
        QTimer::singleShot(0, this, [this, event, details] {
            // Asked again because the engine may have been stopped, or replaced by one that does
            // not listen, before the event loop got here.
            if (listens(event)) {
                dispatch_to_scripts(event, details);
            }
        });
        return;
    }
    dispatch_to_scripts(event, details);
}

// Needs a live engine, which listens() has confirmed for both callers. The details are converted
// once, so all handlers of an event receive the same object and see each other's changes to it.
void ThemeScriptHost::dispatch_to_scripts(ThemeSoundEvent event, const QVariantMap& details) {
    guarded_call(dispatch_function_, {QJSValue(event_id_text(event)), engine_->toScriptValue(details)});
}

bool ThemeScriptHost::listens(ThemeSoundEvent event) const {
    return engine_ != nullptr && listened_events_.contains(event_id_text(event));
}

void ThemeScriptHost::run_command(const QString& id) {
    if (engine_ != nullptr) {
        // An id the prelude does not know is ignored there.
        guarded_call(command_function_, {QJSValue(id)});
    }
}

QString ThemeScriptHost::theme_name() const {
    if (assets_ == nullptr) {
        return {};
    }
    const QString name = assets_->manifest.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? theme_id_ : name;
}

QString ThemeScriptHost::menu_title() const {
    if (assets_ == nullptr) {
        return {};
    }
    QString title = assets_->manifest.value(QStringLiteral("menuTitle")).toString().trimmed();
    // A title made only of spaces counts as missing, since it was trimmed first; the theme's name,
    // or failing that its id, takes its place.
    if (title.isEmpty()) {
        title = theme_name();
    }
    return title.left(kMenuTitleChars);
}

void ThemeScriptHost::listen(const QString& event_id) {
    // One entry per name is enough, as the prelude keeps the list of handlers and runs them all
    // from a single dispatch.
    if (!listened_events_.contains(event_id)) {
        listened_events_.append(event_id);
    }
}

int ThemeScriptHost::start_timer(int ms, bool repeat) {
    if (timers_.size() >= kMaxTimers) {
        // Zero means refused; the prelude turns it into an exception.
        return 0;
    }
    const int id = next_timer_id_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeat);
    // Repeating timers wait at least 30 ms, so setInterval(fn, 5) fires every 30. A single shot
    // may be 0, and both end at 86400000 ms, one day.
    timer->setInterval(std::clamp(ms, repeat ? 30 : 0, 86400000));
    connect(timer, &QTimer::timeout, this, [this, id, repeat] {
        if (engine_ == nullptr) {
            return;
        }
        // The slot is freed before the script runs, so a callback can start its successor even
        // when all 16 were taken.
        if (!repeat) {
            if (QTimer* done = timers_.take(id)) {
                done->deleteLater();
            }
        }
        guarded_call(timer_function_, {QJSValue(id), QJSValue(repeat)});
    });
    timers_.insert(id, timer);
    timer->start();
    return id;
}

void ThemeScriptHost::stop_timer(int id) {
    if (QTimer* timer = timers_.take(id)) {
        timer->stop();
        // A callback may clear its own interval, which leads here while the timer is still
        // emitting timeout. Deleting it at once would pull it from under that signal, so the
        // deletion waits for the event loop.
        timer->deleteLater();
    }
}

QString ThemeScriptHost::evaluate_for_testing(const QString& source) {
    if (engine_ == nullptr) {
        return QStringLiteral("Error: not running");
    }
    const QJSValue result = guarded_evaluate(source, QStringLiteral("test.js"));
    return result.isError() ? QStringLiteral("Error: ") + result.toString() : result.toString();
}

// ---- Time, memory, processor and rate limits ----

void ThemeScriptHost::begin_call(int limit_ms) {
    // From here until after_call() clears it, further guarded calls are refused and dispatch()
    // queues its events.
    in_call_ = true;
    {
        // A deadline that fired after the previous call ended must not stop this one.
        std::lock_guard lock(engine_mutex_);
        interrupted_ = false;
        memory_stopped_ = false;
        engine_->setInterrupted(false);
    }
    call_start_resident_ = resident_bytes();
    call_clock_.restart();
    // Armed last, once the flags are clear and the memory baseline and clock are set, so a limit
    // that fires judges this call and not the one before.
    watchdog_->arm(limit_ms);
}

QJSValue ThemeScriptHost::guarded_evaluate(const QString& source, const QString& file_name) {
    if (engine_ == nullptr || in_call_) {
        return {};
    }
    // A whole source file gets twice the time of a single handler, command or timer call.
    begin_call(2 * call_limit_ms_);
    const QJSValue result = engine_->evaluate(source, file_name, 1);
    after_call(result);
    return result;
}

QJSValue ThemeScriptHost::guarded_call(QJSValue function, const QJSValueList& arguments) {
    // A refused call gives an undefined value, the same as a function that returns nothing. The
    // callable test covers functions that stop() has reset.
    if (engine_ == nullptr || in_call_ || !function.isCallable()) {
        return {};
    }
    begin_call(call_limit_ms_);
    const QJSValue result = function.call(arguments);
    after_call(result);
    return result;
}

void ThemeScriptHost::after_call(const QJSValue& result) {
    // Disarmed before anything else, so that the bookkeeping below does not count towards the
    // limit.
    watchdog_->disarm();
    const std::int64_t duration = call_clock_.elapsed();
    call_start_resident_ = -1;
    bool was_interrupted = false;
    {
        std::lock_guard lock(engine_mutex_);
        // Read and cleared under the lock that interrupt_engine() takes to set it. An engine left
        // interrupted would abort its next run as well.
        was_interrupted = interrupted_.exchange(false);
        if (engine_ != nullptr) {
            engine_->setInterrupted(false);
        }
    }
    const bool over_memory = memory_stopped_.exchange(false);
    in_call_ = false;
    // An interrupted run may also return an error value, so this case is tested first and one stop
    // gives one message.
    if (was_interrupted) {
        ++timeout_count_;
        if (over_memory) {
            note(QStringLiteral("Error: ") + scripts_tr("a theme script used too much memory and was stopped"));
            if (engine_ != nullptr) {
                // Collects what the stopped script left behind before the next call takes its
                // memory baseline.
                engine_->collectGarbage();
            }
        } else {
            note(QStringLiteral("Error: ") + scripts_tr("a theme script ran longer than %1 ms and was stopped").arg(call_limit_ms_));
        }
        // Tested for equality so that the turn-off is queued once. Stops for memory count as well
        // as those for time, and the count returns to zero only in start().
        if (timeout_count_ == kTurnOffTimeouts) {
            queue_turn_off(kTimeReason);
        }
    } else if (result.isError()) {
        note(QStringLiteral("Error: ") + result.toString());
    }
    // Every finished call is charged, whether it succeeded, failed or was interrupted.
    if (over_busy_budget(duration)) {
        queue_turn_off(kBusyReason);
    }
}

bool ThemeScriptHost::over_busy_budget(std::int64_t duration_ms) {
    const std::int64_t now = now_ms();
    busy_calls_.emplace_back(now, duration_ms);
    busy_total_ms_ += duration_ms;
    // Entries carry the time their call ended. One that ended at 1000 still counts at 3999 and
    // drops out at 4000, taking its duration off the total. A total of exactly 1000 ms is still
    // within budget.
    while (!busy_calls_.empty() && now - busy_calls_.front().first >= kBusyWindowMs) {
        busy_total_ms_ -= busy_calls_.front().second;
        busy_calls_.pop_front();
    }
    if (busy_total_ms_ <= kBusyBudgetMs) {
        return false;
    }
    // Forgetting the calls keeps the same ones from reporting the overrun again.
    busy_calls_.clear();
    busy_total_ms_ = 0;
    return true;
}

void ThemeScriptHost::queue_turn_off(const char* reason) {
    // stop() deletes the engine, yet the caller of after_call() still holds a result that belongs
    // to it, so the stop waits for the event loop. If two turn-offs are queued, the second finds
    // no engine and logs nothing.
    QTimer::singleShot(0, this, [this, reason] {
        if (engine_ != nullptr) {
            stop(scripts_tr(reason));
        }
    });
}

void ThemeScriptHost::interrupt_engine() {
    // The lock keeps the engine from being deleted between the test and the interrupt.
    // setInterrupted() may be called from another thread, which is how a script in an endless loop
    // can be reached.
    std::lock_guard lock(engine_mutex_);
    if (engine_ != nullptr) {
        interrupted_ = true;
        engine_->setInterrupted(true);
    }
}

bool ThemeScriptHost::allow(RateLimit& limit) {
    const std::int64_t now = now_ms();
    // With three calls allowed per 1000 ms and grants at 0, 100 and 200, a request at 900 is
    // refused. At 1000 the first grant drops out and one more fits. Refused requests are not
    // recorded, so asking again does not lengthen the wait.
    while (!limit.times.empty() && now - limit.times.front() >= limit.window_ms) {
        limit.times.pop_front();
    }
    if (static_cast<int>(limit.times.size()) >= limit.max_calls) {
        return false;
    }
    limit.times.push_back(now);
    return true;
}

void ThemeScriptHost::note(const QString& text) {
    log_lines_.append(text);
    while (log_lines_.size() > kLogLines) {
        log_lines_.removeFirst();
    }
    // Plain lines end here and stay in the log, which keeps the newest 200. Only the prefix marks
    // an error, so callers reporting one must begin with exactly this text.
    if (!text.startsWith(QLatin1String("Error: "))) {
        return;
    }
    qWarning("Theme script: %s", text.toLocal8Bit().constData());
    const std::int64_t now = now_ms();
    // Errors that follow within three seconds still reach the log and the warning output, but not
    // the status line.
    if (now - last_error_status_ms_ >= kErrorStatusGapMs) {
        last_error_status_ms_ = now;
        // Drops the seven characters of the prefix, which the translated text replaces, and shows
        // at most 160 of the rest.
        emit status_requested(scripts_tr("Theme script error: %1").arg(text.mid(7).left(160)), kErrorStatusMs);
    }
}

}  // namespace velmor::ui
