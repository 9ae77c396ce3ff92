/*
 * Carries one script run at a time from source text to reported outcome. run_source takes an
 * engine, binds it, evaluates under a watchdog thread that can interrupt it, and then leaves the
 * end to a completion check from the event loop. That check waits for timers and open script
 * windows; finish_run then tears the run down, announces it and keeps the engine for the next run
 * if it is still fit. `run_` marks the active run, and `engine_mutex_` guards swaps of `engine_`
 * against the threads that set its interrupt flag.
 */
#include "scripting/script_engine_host.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "formats/file_bytes.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_host_access_p.h"
#include "scripting/script_host_neighbours.h"
#include "scripting/script_engine_reset.h"
#include "scripting/script_error_text.h"
#include "scripting/script_member_barrier.h"
#include "scripting/script_watchdog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/path_conversion.h"
#include "ui/text/text_glyph_runs.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {

namespace {

// Counts messages, not characters; the oldest go first.
constexpr int kMessageBufferLimit = 500;
// Compared with QString::size(), so it counts UTF-16 units: 4194304 units take 8 MiB in memory.
constexpr qsizetype kResultTextLimit = 4194304;
constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;
// Past this growth of the process during a run, its engine is not reused.
constexpr std::int64_t kReuseGrowthLimit = 64 * kMebibyte;
// Past this growth, or after this many runs, the engine put back collects
// what the runs left; a collection walks the whole engine, which costs more
// than a small run itself.
constexpr std::int64_t kCollectionGrowth = 8 * kMebibyte;
// Counts reused engines since the last collection, whatever caused that collection.
constexpr int kRunsBetweenCollections = 32;

// The variable being set is enough; its value does not matter, not even an empty one.
[[nodiscard]] bool headless() { return qEnvironmentVariableIsSet("VELMOR_HEADLESS"); }

// Whether no value lies more than `levels` below this one; looks no deeper.
[[nodiscard]] bool json_within_depth(const QJsonValue& value, int levels) {
    if (!value.isArray() && !value.isObject()) {
        return true;
    }
    // An empty container still fits at the last level because nothing lies below it. With levels =
    // 1, [[]] passes, while [[1]] fails: the inner array is reached with 0 levels left and holds a
    // value.
    if (levels == 0) {
        return value.isArray() ? value.toArray().isEmpty() : value.toObject().isEmpty();
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [levels](const QJsonValue& item) { return json_within_depth(item, levels - 1); });
    }
    const QJsonObject object = value.toObject();
    return std::all_of(object.begin(), object.end(),
                       [levels](const QJsonValue& item) { return json_within_depth(item, levels - 1); });
}

}  // namespace

ScriptEngineHost::ScriptEngineHost(MainWindow& window)
    : ScriptRunControl(&window), window_(window), result_(QJsonValue::Null) {}

// The order matters. Windows and timers of a run go while the engine still exists, since windows
// hold script callbacks. The watchdog thread lives until the last line, so the engine is cleared
// under the lock and its actions then find a null pointer.
ScriptEngineHost::~ScriptEngineHost() {
    delete activity_strip_.data();
    if (run_ != nullptr) {
        teardown_run_resources();
        run_.reset();
    }
    engine_reset_.reset();
    {
        std::lock_guard lock(engine_mutex_);
        engine_.reset();
    }
    idle_engine_.reset();
    watchdog_.reset();
}

McpActivity* ScriptEngineHost::activity_strip() const noexcept { return activity_strip_.data(); }

// ---- Running.

bool ScriptEngineHost::run_file(const QString& path, const QStringList& arguments, bool unattended) {
    // The read is bounded by the script byte limit, and any failure ends here with one message,
    // before a run exists; `last_run_failed_` keeps its earlier value.
    const formats::FileRead read = formats::read_regular_file(to_filesystem_path(path), formats::kScriptFileByteLimit);
    if (read.failure) {
        emit_message(MessageKind::Error, tr("Could not read script file: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    QString source = QString::fromUtf8(reinterpret_cast<const char*>(read.bytes.data()),
                                       static_cast<qsizetype>(read.bytes.size()));
    // With line ends reduced to \n, a source line quoted by report_error carries no trailing \r.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    RunOptions options;
    options.name = QFileInfo(path).fileName();
    options.path = path;
    options.arguments = arguments;
    options.unattended = unattended;
    return run_source(source, options);
}

// Starts a watched stretch of script work. The memory figures stored here are the baseline that
// the watchdog thread compares its samples with, so they must be in place before arm().
void ScriptEngineHost::arm_watchdog(std::int64_t timeout_ms) {
    // Callbacks that follow each other closely share one reading: the
    // watchdog samples no more often.
    if (!memory_read_clock_.isValid() || memory_read_clock_.elapsed() >= ScriptWatchdog::kMemorySampleMs) {
        const ProcessMemoryUse now = current_process_memory_use();
        memory_at_arm_resident_.store(now.resident);
        memory_at_arm_mapped_.store(now.mapped);
        memory_read_clock_.start();
    }
    memory_exceeded_ = false;
    // Disarmed until now: the watchdog thread does not sample meanwhile.
    value_growth_.rebase();
    watchdog_->arm(timeout_ms);
}

void ScriptEngineHost::start_watchdog() {
    // Both actions run on the watchdog thread and only flag the engine.
    watchdog_ = std::make_unique<ScriptWatchdog>([this] {
        // The GUI thread moves engines in and out of `engine_` under this lock; without it the
        // flag could be set on an engine being destroyed.
        std::lock_guard lock(engine_mutex_);
        if (engine_ != nullptr) {
            engine_->setInterrupted(true);
        }
    });
    // The line and the figures are kept as the limit finds them: by the time
    // the run reports the stop, the engine has given much of the memory back.
    watchdog_->set_memory_limit(
        [this] {
            const ProcessMemoryUse now = current_process_memory_use();
            // Growth while the editor itself is working is passed on as such, so that the tracker
            // can tell it from growth of script values.
            const bool editor_working = editor_spans_open_.load(std::memory_order_acquire) > 0;
            value_growth_.sample(now.resident, editor_spans_.load(std::memory_order_acquire), editor_working);
            values_grown_.store(value_growth_.grown(), std::memory_order_relaxed);
            // The process-wide limits are asked first; the growth of script values counts only if
            // they found nothing, so the trip names one cause.
            ScriptMemoryTrip trip = script_memory_trip(
                ProcessMemoryUse{memory_at_arm_resident_.load(), memory_at_arm_mapped_.load()}, now);
            if (trip.cause == ScriptMemoryTrip::Cause::none && value_growth_.grown() > script_value_limit_bytes()) {
                trip = {ScriptMemoryTrip::Cause::values, value_growth_.grown(), script_value_limit_bytes()};
            }
            if (trip.cause == ScriptMemoryTrip::Cause::none) {
                return false;
            }
            // Written before the release store of the flag: a thread that reads the flag with
            // acquire and finds it set also sees the complete figures.
            memory_trip_ = trip;
            memory_exceeded_.store(true, std::memory_order_release);
            return true;
        },
        [this] {
            std::lock_guard lock(engine_mutex_);
            if (engine_ != nullptr) {
                engine_->setInterrupted(true);
            }
        });
}

bool ScriptEngineHost::run_source(const QString& source, const RunOptions& options) {
    // A refused second run leaves the active run and `last_run_failed_` untouched, as that flag
    // belongs to the run before.
    if (run_ != nullptr) {
        emit_message(MessageKind::Error, tr("A script is already running: %1").arg(run_->name));
        return false;
    }
    if (watchdog_ == nullptr) {
        try {
            start_watchdog();
        } catch (const std::system_error& error) {
            // No run goes without its watchdog.
            emit_message(MessageKind::Error,
                         tr("The script could not start: its watchdog thread could not be started (%1).")
                             .arg(QString::fromUtf8(error.code().message())));
            last_run_failed_ = true;
            return false;
        }
    }
    // Shapes still pending on any open canvas are committed first, so the script meets them as
    // pixels and not as an unfinished edit.
    for (const auto& session : window_.session_store().sessions()) {
        if (session->canvas != nullptr) {
            session->canvas->commit_pending_pixel_shape();
        }
    }

    // The previous run's engine is back or gone by now, so a new one has its room.
    std::unique_ptr<BoundEngine> bound = take_bound_engine();
    if (bound == nullptr) {
        emit_message(MessageKind::Error,
                     tr("The script could not start: out of memory: the editor used %1 MB of its %2 MB address "
                        "space.")
                         .arg(current_address_space_bytes() / kMebibyte)
                         .arg(address_space_limit_bytes() / kMebibyte));
        last_run_failed_ = true;
        return false;
    }
    run_ = std::make_unique<ScriptRun>();
    const QString name = options.name.isEmpty() ? tr("Untitled Script") : options.name;
    run_->name = without_direction_isolates(name);
    run_->path = options.path;
    run_->source = source;
    run_->unattended = options.unattended;
    // Splits at the first equals sign: "size=10" gives size and 10, "a=b=c" gives a and "b=c", and
    // "fast" gives fast with an empty text. An entry such as "=5" has no key and is skipped; a
    // repeated key keeps its last value.
    for (const QString& entry : options.arguments) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? entry : entry.left(equals);
        if (key.isEmpty()) {
            continue;
        }
        run_->arguments[key] = equals < 0 ? QString() : entry.mid(equals + 1);
    }
    // The script's own folder is its include directory; a run from unsaved source has no such
    // entry.
    if (!options.path.isEmpty()) {
        run_->include_dirs.push_back(QFileInfo(options.path).absolutePath());
    }
    run_->busy_clock.start();
    run_->run_clock.start();
    run_->activity_clock.start();
    // The watchdog's arming below shares this reading.
    const ProcessMemoryUse at_start = current_process_memory_use();
    run_->resident_at_start = at_start.resident;
    memory_at_arm_resident_.store(at_start.resident);
    memory_at_arm_mapped_.store(at_start.mapped);
    memory_read_clock_.start();
    value_growth_.restart();
    values_grown_.store(0, std::memory_order_relaxed);
    result_ = QJsonValue(QJsonValue::Null);

    {
        // The engine becomes visible to the other threads here. An interrupt asked for before it
        // existed was remembered in `external_interrupt_` and is carried over, so the request is
        // not lost between runs.
        std::lock_guard lock(engine_mutex_);
        engine_ = std::move(bound->engine);
        engine_reset_ = std::move(bound->reset);
        install_bindings(options);
        engine_->setInterrupted(external_interrupt_);
    }
    bound.reset();
    emit run_state_changed();

    // While this is set, check_run_completion leaves the run alone, even if the script's own calls
    // let events through.
    run_->evaluating = true;
    // Started again so that the time spent on bindings and on listeners of the signal is not
    // charged to the script.
    run_->busy_clock.start();
    run_->run_clock.start();

    // The strip with its stop action is for a visible window with an unattended script. Connector
    // runs and headless sessions go without it.
    if (run_->unattended && !connector_automation_ && window_.isVisible() && !headless()) {
        if (activity_strip_ == nullptr) {
            activity_strip_ = new McpActivity(window_, [this] { stop_active_run(); }, true);
        }
        activity_strip_->set_connected(tr("Script"));
        activity_strip_->set_operation(run_->name, true);
    }

    const std::int64_t timeout = watchdog_timeout();
    const std::int64_t busy_begin = run_->timers.now_ns();
    arm_watchdog(timeout);
    bool threw = false;
    QJSValue value;
    std::exception_ptr escaped;
    try {
        // While this scope lives, script member calls pass through enter_script_member; it ends
        // with the try block, also when an exception leaves it.
        const ScriptMemberEntryScope member_pump(&ScriptEngineHost::enter_script_member, this);
        // Strict global code keeps its declarations to itself when evaluated
        // the removable way: it runs as plain global code, and its engine
        // is not reused.
        if (ScriptEngineReset::strict_source(source)) {
            // A thrown value that is not an Error object is recognised by its stack.
            QStringList exception_trace;
            value = engine_->evaluate(source, options.path.isEmpty() ? run_->name : options.path, 1,
                                      &exception_trace);
            // An Error object shows itself as the value; something like `throw 5` yields a plain
            // number and is known by its non-empty trace.
            threw = value.isError() || !exception_trace.isEmpty();
        } else {
            const ScriptEngineReset::Outcome outcome = engine_reset_->evaluate(source);
            threw = outcome.threw;
            value = outcome.value;
        }
    } catch (...) {
        // Held rather than handled here, so that the watchdog is disarmed and `evaluating` cleared
        // first, whichever way the evaluation ended.
        escaped = std::current_exception();
    }
    watchdog_->disarm();
    run_->evaluating = false;
    note_script_activity();

    if (escaped) {
        conclude_escaped_evaluation(escaped);
    } else {
        conclude_evaluation(threw, value,
                            tr("Script stopped: no activity for %1 seconds (a stuck loop?).").arg(timeout / 1000));
    }
    timers_after_busy(busy_begin);
    // Copied while the run is certain to be there. The return value speaks for the evaluation;
    // timers and windows may still fail the run later.
    const bool failed = run_->failed;
    schedule_completion_check();
    return !failed;
}

QString ScriptEngineHost::active_run_name() const { return run_ != nullptr ? run_->name : QString(); }

QString ScriptEngineHost::active_run_path() const { return run_ != nullptr ? run_->path : QString(); }

// The window's automation flag counts even when no run is active; otherwise the run's own option
// decides.
bool ScriptEngineHost::unattended_run() const {
    if (window_.unattended_automation_flag()) {
        return true;
    }
    return run_ != nullptr && run_->unattended;
}

// ---- Messages and errors.

void ScriptEngineHost::emit_message(MessageKind kind, const QString& text) {
    // The buffer keeps the newest 500 texts without their kind. Listeners of the signal get each
    // message with its kind, whatever the buffer has dropped.
    messages_.push_back(text);
    while (messages_.size() > kMessageBufferLimit) {
        messages_.pop_front();
    }
    emit message_emitted(static_cast<int>(kind), text);
}

// Kind 1 is a warning and 2 an error; any other number is taken as information.
void ScriptEngineHost::consoleEmit(int kind, const QString& text) {
    pump_progress_indicator();
    const MessageKind message_kind =
        kind == 1 ? MessageKind::Warning : (kind == 2 ? MessageKind::Error : MessageKind::Info);
    emit_message(message_kind, text);
}

void ScriptEngineHost::throw_js_error(const QString& message) {
    if (engine_ != nullptr) {
        // This only marks the error in the engine; the C++ caller goes on running and must return
        // by itself, as scriptSetResult does.
        engine_->throwError(QJSValue::GenericError, without_direction_isolates(message));
    }
}

void ScriptEngineHost::report_error(const QJSValue& error) {
    QString text = script_text(error).value_or(tr("A value nested too deeply to show was thrown."));
    // A missing property reads as undefined, which counts as no file name.
    const QJSValue file_value = error.property(QStringLiteral("fileName"));
    QString file_name =
        file_value.isUndefined() || file_value.isNull() ? QString() : script_text(file_value).value_or(QString());
    int line = script_int(error.property(QStringLiteral("lineNumber"))).value_or(0);
    // An error the host raised from a bootstrap function (setTimeout, the
    // brush calls) belongs to the script line that called it.
    if (file_name.contains(QLatin1String("velmor-bootstrap"))) {
        const QString stack = script_text(error.property(QStringLiteral("stack"))).value_or(QString());
        for (const QStringView frame : QStringView(stack).split(QLatin1Char('\n'))) {
            const qsizetype at = frame.indexOf(QLatin1Char('@'));
            const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
            if (at < 0 || colon <= at || frame.mid(at + 1, colon - at - 1).contains(QLatin1String("velmor-bootstrap"))) {
                continue;
            }
            bool ok = false;
            const int frame_line = frame.mid(colon + 1).toInt(&ok);
            if (ok) {
                file_name = frame.mid(at + 1, colon - at - 1).toString();
                line = frame_line;
                break;
            }
        }
    }
    // The main script runs as eval code: its errors belong to the run's file.
    QStringView source_line;
    if (run_ != nullptr && (file_name == QLatin1String(ScriptEngineReset::kMainScriptFileName) ||
                            (!run_->path.isEmpty() && QUrl(file_name).toLocalFile() == run_->path))) {
        file_name = run_->path.isEmpty() ? run_->name : run_->path;
        if (line > 0) {
            qsizetype start = 0;
            for (int n = 1; n < line && start >= 0; ++n) {
                start = run_->source.indexOf(QLatin1Char('\n'), start);
                start = start < 0 ? -1 : start + 1;
            }
            if (start >= 0) {
                const qsizetype end = run_->source.indexOf(QLatin1Char('\n'), start);
                // A view into the run's source, not a copy, so the run must stay alive until the
                // text is built below. The last line has no line end and runs to the end of the
                // source.
                source_line = QStringView(run_->source).mid(start, end < 0 ? -1 : end - start);
            }
        }
    }
    text = script_error_text(text, source_line);
    // The engine keeps file names as URLs.
    if (file_name.startsWith(QStringLiteral("file://"))) {
        file_name = QUrl(file_name).toLocalFile();
    } else if (file_name.startsWith(QStringLiteral("file:"))) {
        // Cuts the five characters of "file:" from a name that is no full file URL, which leaves a
        // relative name.
        file_name = file_name.mid(5);
    }
    if (!file_name.isEmpty()) {
        text += QStringLiteral(" (%1:%2)").arg(QFileInfo(file_name).fileName()).arg(line);
    } else if (line > 0) {
        text += tr(" (line %1)").arg(line);
    }
    emit_message(MessageKind::Error, text);
}

// ---- Result.

void ScriptEngineHost::scriptSetResult(const QString& json) {
    pump_progress_indicator();
    if (json.size() > kResultTextLimit) {
        throw_js_error(tr("The script result is too large. Save large data to a file."));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Clients read replies with parsers of bounded depth, Qt's and Python's
    // among them: the result keeps to the depth allowed for script values.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1 ||
        !json_within_depth(document.array().at(0), kScriptValueMaxDepth)) {
        throw_js_error(tr("The script result must be JSON serializable."));
        return;
    }
    result_ = document.array().at(0);
}

// ---- Connector.

void ScriptEngineHost::set_connector_progress_callback(std::function<void()> callback) {
    connector_progress_ = nullptr;
    connector_progress_ = std::move(callback);
}

// ---- Completion and finishing.

void ScriptEngineHost::schedule_completion_check() {
    if (completion_check_scheduled_) {
        return;
    }
    completion_check_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so a check that leads to another request can schedule it.
        completion_check_scheduled_ = false;
        check_run_completion();
    });
}

void ScriptEngineHost::check_run_completion() {
    // A run inside evaluation or a callback still has script code on the stack, so its engine and
    // windows must not be torn down now.
    if (run_ == nullptr || run_->evaluating || run_->in_callback || run_->finishing) {
        return;
    }
    // A run waiting for its timers shows its text in the panels meanwhile.
    close_text_panel_batch();
    // Comes before the windows and timers are looked at: a failed run ends at once, even with a
    // window open or timers waiting.
    if (run_->failed) {
        finish_run();
        return;
    }
    if (has_open_canvas_window()) {
        return;
    }
    if (!run_->timers.empty()) {
        watch_timer_wait();
        return;
    }
    finish_run();
}

// Ends the active run in a fixed order: resources, temporary documents, the run itself, the
// announcement, the engine, and last any undo asked for on stop. The `finishing` flag stops a
// nested call, since closing windows and documents can lead back here.
void ScriptEngineHost::finish_run() {
    if (run_ == nullptr || run_->finishing) {
        return;
    }
    run_->finishing = true;
    set_paused(false);
    // Set before the signal, so that listeners asking for the outcome get this run's.
    last_run_failed_ = run_->failed;
    if (stop_confirmation_ != nullptr) {
        stop_confirmation_->close();
    }
    // Copied now because the run is gone by the time the steps are undone.
    std::map<std::int64_t, unsigned> undo_copy;
    if (run_->undo_on_stop) {
        undo_copy = run_->undo_steps;
    }
    teardown_run_resources();
    // The set is taken out of the run first: close_session erases ids from the run's set, which
    // would otherwise disturb this loop.
    const std::set<std::int64_t> temporary = std::exchange(run_->temporary_sessions, {});
    for (const std::int64_t id : temporary) {
        close_session(id);
    }
    close_text_panel_batch();
    run_glyph_outlines_.reset();
    give_persons_tool_back();
    flush_pending_refresh();
    if (activity_strip_ != nullptr) {
        activity_strip_->set_disconnected();
    }
    // The engine gives the memory of a run's last values back only some runs
    // later: after a run that grew the process much, a new engine returns it
    // at once, as the next run's memory limits expect.
    const std::int64_t resident = current_process_memory_use().resident;
    const std::int64_t resident_at_start = run_->resident_at_start;
    // A negative start figure means no reading, and growth then cannot be judged; the run counts
    // as spent only if it ran out of memory.
    const bool engine_spent =
        run_->out_of_memory || (resident_at_start >= 0 && resident - resident_at_start > kReuseGrowthLimit);
    run_.reset();
    finish_open_undo_steps();
    // Given back after the announcement, so whoever answers for the run does
    // not wait for it.
    auto finished = std::make_unique<BoundEngine>();
    {
        // Taken away under the lock; from here on an interrupt from another thread finds no engine
        // to flag.
        std::lock_guard lock(engine_mutex_);
        finished->engine = std::move(engine_);
    }
    finished->reset = std::move(engine_reset_);
    // A promise's reactions and a connected signal's calls would come after
    // the run: such an engine goes now, with them.
    const bool reusable = finished->engine != nullptr && finished->reset != nullptr && !engine_damaged_ &&
                          !engine_spent && finished->reset->reusable();
    emit run_state_changed();
    engine_damaged_ = false;
    // A listener of the signal may have started a new run already. Then this engine is not kept
    // and goes below.
    if (reusable && idle_engine_ == nullptr && run_ == nullptr) {
        idle_engine_ = std::move(finished);
        idle_engine_dirty_ = true;
        // The counter comes last and is raised only when the figures give no reason to collect.
        // After small runs alone, the 32nd one kept triggers the collection and sets the count
        // back to 0.
        idle_engine_collect_ = resident < 0 || resident_at_start < 0 ||
                               resident - resident_at_start > kCollectionGrowth ||
                               ++runs_since_collection_ >= kRunsBetweenCollections;
        if (idle_engine_collect_) {
            runs_since_collection_ = 0;
        }
        // Preparing the kept engine waits for the event loop, so the end of this run is not held
        // up by it.
        QTimer::singleShot(0, this, [this] { prepare_engine(); });
    }
    finished.reset();
    // Documents are looked up again by id because the script or a listener may have closed some.
    // The steps are capped by the history left: 5 recorded steps with 3 states remaining undo 3.
    for (const auto& [id, count] : undo_copy) {
        DocumentSession* session = window_.session_with_id(id);
        if (session == nullptr) {
            continue;
        }
        const std::size_t n = std::min<std::size_t>(count, session->history.undo_states.size());
        window_.activate_document_session(*session);
        for (std::size_t i = 0; i < n; ++i) {
            window_.undo();
        }
    }
}

// Stops the progress display and the timers and removes the script windows. The first two steps
// also apply without a run; the run object itself stays for the caller to drop.
void ScriptEngineHost::teardown_run_resources() {
    end_progress_indicator();
    if (timer_wait_watch_ != nullptr) {
        timer_wait_watch_->stop();
    }
    if (run_ == nullptr) {
        return;
    }
    if (timer_dispatch_ != nullptr) {
        timer_dispatch_->stop();
    }
    timers_held_paused_ = false;
    timers_processing_since_ns_ = -1;
    run_->timers.clear();
    for (const QPointer<ScriptCanvasWindow>& canvas_window : run_->canvas_windows) {
        if (canvas_window != nullptr) {
            // Release comes before delete: it drops the callbacks, so closing the dialog neither
            // runs script code nor calls back into the host. Windows already gone show as null
            // pointers.
            canvas_window->release_script_state();
            delete canvas_window.data();
        }
    }
    run_->canvas_windows.clear();
}

// ---- Sessions and windows.

bool ScriptEngineHost::close_session(std::int64_t session_id) {
    // The progress display must leave the canvas before the document takes the canvas away.
    if (run_ != nullptr && run_->busy_indicator_shown && run_->busy_canvas != nullptr &&
        run_->busy_canvas == session_canvas(session_id)) {
        end_progress_indicator();
    }
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    // Read before closing, as the session must not be touched once it is closed.
    const std::int64_t return_id = session->return_session_id;
    const bool temporary = session->temporary;
    const std::int64_t active_id = active_session_id();
    window_.set_session_saved(*session);
    if (!window_.close_document_session(*session, MainWindow::CloseConfirmation::confirmed)) {
        return false;
    }
    if (temporary) {
        if (run_ != nullptr) {
            run_->temporary_sessions.erase(session_id);
        }
        if (active_id == session_id) {
            activate_session(return_id);
        }
    }
    return true;
}

void ScriptEngineHost::activate_session(std::int64_t session_id) {
    if (DocumentSession* session = window_.session_with_id(session_id)) {
        window_.activate_document_session(*session);
    }
}

CanvasWidget* ScriptEngineHost::session_canvas(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    return session != nullptr ? session->canvas : nullptr;
}

// Gives 0 when the active canvas belongs to no session.
std::int64_t ScriptEngineHost::active_session_id() const {
    const DocumentSession* session = window_.session_for_canvas(window_.active_canvas());
    return session != nullptr ? session->id : 0;
}

bool ScriptEngineHost::has_open_canvas_window() const {
    if (run_ == nullptr) {
        return false;
    }
    return std::any_of(run_->canvas_windows.cbegin(), run_->canvas_windows.cend(),
                       [](const QPointer<ScriptCanvasWindow>& w) { return w != nullptr && w->is_open(); });
}

// The host becomes the parent and C++ the owner, so the engine's garbage collector does not delete
// a window the script no longer refers to. Without an active run the window is not adopted and
// stays with the caller.
void ScriptEngineHost::adopt_canvas_window(ScriptCanvasWindow* canvas_window) {
    if (run_ == nullptr || canvas_window == nullptr) {
        return;
    }
    canvas_window->setParent(this);
    QJSEngine::setObjectOwnership(canvas_window, QJSEngine::CppOwnership);
    run_->canvas_windows.push_back(canvas_window);
}

// The check is deferred, so the window is not deleted while it is still handling its own close.
void ScriptEngineHost::canvas_window_closed(ScriptCanvasWindow* /*window*/) { schedule_completion_check(); }

QImage ScriptEngineHost::active_canvas_window_image() const {
    if (run_ == nullptr) {
        return {};
    }
    // Searched from the newest, so the last opened window that is still visible wins. The deep
    // copy stays valid when the script draws on or the window goes.
    for (auto it = run_->canvas_windows.crbegin(); it != run_->canvas_windows.crend(); ++it) {
        if (*it != nullptr && (*it)->is_open()) {
            return (*it)->surface().copy();
        }
    }
    return {};
}

// ---- Engine interrupt flag.

bool ScriptEngineHost::engine_interrupted() const {
    return engine_ != nullptr && engine_->isInterrupted();
}

void ScriptEngineHost::clear_engine_interrupt() {
    if (engine_ != nullptr) {
        engine_->setInterrupted(false);
    }
}

// Flags the current engine alone, and nothing is remembered if there is none;
// interrupt_from_any_thread also covers engines bound later.
void ScriptEngineHost::set_engine_interrupt() {
    std::lock_guard lock(engine_mutex_);
    if (engine_ != nullptr) {
        engine_->setInterrupted(true);
    }
}

void ScriptEngineHost::interrupt_from_any_thread() {
    std::lock_guard lock(engine_mutex_);
    // Stays set until clear_external_interrupt; clearing the engine's own flag does not touch it.
    external_interrupt_ = true;
    if (engine_ != nullptr) {
        engine_->setInterrupted(true);
    }
}

void ScriptEngineHost::clear_external_interrupt() {
    std::lock_guard lock(engine_mutex_);
    external_interrupt_ = false;
}

bool ScriptEngineHost::external_interrupt_requested() const {
    std::lock_guard lock(engine_mutex_);
    return external_interrupt_;
}

// Joins the three ways a stop can be on its way: asked of the run, flagged in the engine, or
// requested from another thread.
bool ScriptEngineHost::run_stop_pending() const {
    return (run_ != nullptr && run_->stop_requested) || engine_interrupted() || external_interrupt_requested();
}

}  // namespace velmor::ui
