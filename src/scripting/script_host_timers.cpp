// Script timers, include and sounds.

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "formats/file_bytes.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_access_p.h"
#include "scripting/script_host_neighbours.h"
#include "scripting/script_member_barrier.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/wav_buffers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Runs a script's timers from one single-shot QTimer, evaluates included scripts and plays sounds.
// Timers wait in the run's queue: wake_timers arms the QTimer for the earliest due time, and
// serve_timers calls what is due in short passes, then arms it again. A second QTimer ends a run
// that shows no activity for too long while timers wait. Script code called from here can end the
// run, so run_ has to be tested again after such a call.
constexpr int kPausedRetryMs = 25;
constexpr int kProcessingRetryMs = 16;
constexpr std::uint64_t kSoundFileLimit = 10485760;
// Timeouts beyond a QTimer's range are checked again in steps of this length.
constexpr std::int64_t kLongestTimerWaitCheckMs = 86400000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
// How long one pass calls timer callbacks before the event loop turns.
constexpr std::int64_t kTimerPassMs = 8;

}  // namespace

// ---- Timers.

int ScriptEngineHost::scriptSetTimer(const QJSValue& callback, int interval_ms, bool repeat) {
    // Without a run, or with one that is finishing, nothing is queued and the script gets 0.
    if (run_ == nullptr || run_->finishing) {
        return 0;
    }
    if (!callback.isCallable()) {
        throw_js_error(tr("setTimeout/setInterval needs a function."));
        return 0;
    }
    // The limit is tested before an id is taken, so a refused call uses up no id.
    if (run_->timers.full()) {
        throw_js_error(tr("setTimeout/setInterval: a script may have at most %1 timers waiting at a time.")
                           .arg(ScriptTimerQueue::kMaxTimers));
        return 0;
    }
    const int id = run_->next_timer_id++;
    run_->timers.add(id, callback, interval_ms, repeat);
    // The new timer may be due earlier than the one the QTimer is armed for. While script code is
    // running this call returns at once, and a later wake arms the queue.
    wake_timers();
    return id;
}

void ScriptEngineHost::scriptClearTimer(int timer_id) {
    // Clearing an id that is not in the queue does nothing. When a timer did go, the run may have
    // nothing left to wait for, so completion is checked again.
    if (run_ == nullptr || !run_->timers.remove(timer_id)) {
        return;
    }
    schedule_completion_check();
}

void ScriptEngineHost::wake_timers() {
    // The queue cannot be served in these states, so nothing is armed. Whoever ends the pause or
    // the callback has to wake the timers again.
    if (run_ == nullptr || run_->finishing || run_->timers.empty() || run_->paused || run_->evaluating ||
        run_->in_callback) {
        return;
    }
    if (timer_dispatch_ == nullptr) {
        timer_dispatch_ = new QTimer(this);
        timer_dispatch_->setSingleShot(true);
        // A coarse QTimer may be off by about five percent of its interval, which scripts would
        // notice.
        timer_dispatch_->setTimerType(Qt::PreciseTimer);
        connect(timer_dispatch_, &QTimer::timeout, this, &ScriptEngineHost::serve_timers);
    }
    const std::optional<std::int64_t> due = run_->timers.next_due_ns();
    if (!due) {
        return;
    }
    // An overdue timer waits 0. Other waits are rounded up so that the QTimer does not fire before
    // the due time: 1200000 ns becomes (1200000 + 999999) / 1000000 = 2 ms. The cap keeps the
    // value within int; after a capped wait serve_timers finds nothing due and arms the next
    // stretch.
    const std::int64_t wait_ns = std::max<std::int64_t>(*due - run_->timers.now_ns(), 0);
    const int wait_ms = static_cast<int>(std::min<std::int64_t>((wait_ns + kNanosecondsPerMillisecond - 1) /
                                                                    kNanosecondsPerMillisecond,
                                                                kLongestTimerWaitCheckMs));
    // An armed wait is replaced only by a shorter one, so waking with a later due time cannot
    // delay an earlier timer.
    if (!timer_dispatch_->isActive() || timer_dispatch_->remainingTime() > wait_ms) {
        timer_dispatch_->start(wait_ms);
    }
}

void ScriptEngineHost::timers_after_busy(std::int64_t begin_ns) {
    if (run_ == nullptr) {
        return;
    }
    // The span from begin_ns until now is recorded so that serve_timers can drop repeating ticks
    // that fell into it. The wake follows because wakes during the busy time had no effect.
    run_->timers.note_busy(begin_ns, run_->timers.now_ns());
    wake_timers();
}

void ScriptEngineHost::serve_timers() {
    if (run_ == nullptr || run_->finishing || run_->timers.empty()) {
        return;
    }
    // Held timers wait for the end of the pause or of the busy state, which wakes them.
    if (run_->paused) {
        // The flag outlives the pause, so the first pass after it moves the overdue timers on
        // instead of calling them all at once.
        timers_held_paused_ = true;
        return;
    }
    if (run_->evaluating || run_->in_callback) {
        return;
    }
    if (document_processing_wait_active()) {
        // The start is noted once, although the retry comes back here every 16 ms while the wait
        // lasts. A negative value means that no wait is being measured.
        if (timers_processing_since_ns_ < 0) {
            timers_processing_since_ns_ = run_->timers.now_ns();
        }
        timer_dispatch_->start(kProcessingRetryMs);
        return;
    }
    if (timers_processing_since_ns_ >= 0) {
        // The exchange resets the mark while handing over the start, so one wait is entered as
        // busy time once.
        run_->timers.note_busy(std::exchange(timers_processing_since_ns_, -1), run_->timers.now_ns());
    }
    // This reading stays fixed for the pass and decides what counts as left over at its end; the
    // firing time is read anew for each callback.
    const std::int64_t now = run_->timers.now_ns();
    const bool held_paused = std::exchange(timers_held_paused_, false);
    run_->timers.begin_pass(now);
    QElapsedTimer pass;
    pass.start();
    // A callback can end, fail or pause the run, so all of this is tested before the next timer is
    // taken. The time limit only stops further callbacks from starting; one that is under way runs
    // to its end.
    while (run_ != nullptr && !run_->finishing && !run_->failed && !run_->paused && pass.elapsed() < kTimerPassMs) {
        ScriptTimerQueue& timers = run_->timers;
        const std::optional<int> id = timers.take_due();
        if (!id) {
            break;
        }
        // The dereference relies on take_due leaving the timer in the queue under its id.
        ScriptTimerQueue::Timer& timer = *timers.find(*id);
        const std::int64_t interval = std::int64_t{std::max(timer.requested_ms, 0)} * kNanosecondsPerMillisecond;
        // While paused a timer is put off, again and again, by its interval
        // (25 ms at least); it fires at the first of these turns after the pause.
        if (held_paused) {
            // A timer of 10 ms uses a step of 25 ms. Due at 100 ms with now at 160 ms, it moves by
            // (60 / 25 + 1) * 25 = 75 ms to 175 ms. Setting since_ns one step before that keeps
            // the length of the pause out of the elapsed time the callback receives.
            const std::int64_t step = std::int64_t{timer.requested_ms >= 26 ? timer.requested_ms : kPausedRetryMs} *
                                      kNanosecondsPerMillisecond;
            const std::int64_t due = timer.due_ns + ((now - timer.due_ns) / step + 1) * step;
            timer.since_ns = due - step;
            timers.reschedule(*id, due);
            continue;
        }
        // A repeating timer drops the ticks that came while the script was busy.
        if (timer.repeat && interval > 0 && timers.came_due_while_busy(timer.due_ns)) {
            // The next tick stays on the timer's own grid: with an interval of 100 ms, due at 300
            // and now at 650, it moves by (350 / 100 + 1) * 100 = 400 to 700 ms. The condition
            // excludes a zero interval, which would divide by zero here. since_ns is kept, so the
            // next callback is told the whole time since the last one.
            timers.reschedule(*id, timer.due_ns + ((now - timer.due_ns) / interval + 1) * interval);
            continue;
        }
        const std::int64_t fired = timers.now_ns();
        const qint64 elapsed_ms = (fired - timer.since_ns) / kNanosecondsPerMillisecond;
        // The copy keeps the function alive when the queue's entry is removed, either just below
        // or by the callback clearing its own timer.
        const QJSValue callback = timer.callback;
        // The queue is brought up to date before the call, so a repeating callback can clear
        // itself and a one-shot timer no longer counts as waiting while its function runs.
        if (timer.repeat) {
            timer.since_ns = fired;
            // A tick that came late sets the next one an interval after it, without catching up.
            const std::int64_t next = timer.due_ns + interval;
            // With an interval of 100 ms and a due time of 300, firing at 350 sets the next tick
            // to 400, while firing at 450 sets it to 550 because 400 has already passed.
            timers.reschedule(*id, next < fired ? fired + interval : next);
        } else {
            timers.remove(*id);
        }
        call_script_callback(callback, QJSValueList{QJSValue(static_cast<double>(elapsed_ms))});
    }
    if (run_ == nullptr || run_->timers.empty()) {
        return;
    }
    const std::optional<std::int64_t> due = run_->timers.next_due_ns();
    if (due && *due <= now && !run_->paused && !run_->finishing) {
        // What is left of this pass waits for the next turn of the event loop.
        timer_dispatch_->start(0);
        return;
    }
    // Reached when no timer due at the start of the pass remains, or when the run is paused or
    // finishing; in those last two cases wake_timers arms nothing.
    run_->timers.forget_busy();
    wake_timers();
}

void ScriptEngineHost::note_script_activity() {
    if (run_ != nullptr) {
        run_->activity_clock.restart();
    }
}

// Arms one check for what is left of the allowed idle time. A watch already active is left alone
// even after new activity: it then fires early, and check_timer_wait sees the time left and
// watches again.
void ScriptEngineHost::watch_timer_wait() {
    if (run_ == nullptr || run_->finishing) {
        return;
    }
    if (timer_wait_watch_ == nullptr) {
        timer_wait_watch_ = new QTimer(this);
        timer_wait_watch_->setSingleShot(true);
        connect(timer_wait_watch_, &QTimer::timeout, this, &ScriptEngineHost::check_timer_wait);
    }
    if (timer_wait_watch_->isActive()) {
        return;
    }
    // With a timeout of 30000 ms and 12000 ms elapsed the check comes in 18000 ms; an allowance
    // already used up gives 0, not a negative wait.
    const std::int64_t left = watchdog_timeout() - run_->activity_clock.elapsed();
    timer_wait_watch_->start(static_cast<int>(std::clamp<std::int64_t>(left, 0, kLongestTimerWaitCheckMs)));
}

// An empty queue or an open canvas window ends the watch without a verdict, since the run is then
// not waiting for timers alone.
void ScriptEngineHost::check_timer_wait() {
    if (run_ == nullptr || run_->finishing || run_->timers.empty() || has_open_canvas_window()) {
        return;
    }
    // A callback under way has the watchdog; its completion check watches again.
    if (run_->evaluating || run_->in_callback) {
        return;
    }
    // A person looks at a paused run, and waiting for document processing is the editor's work.
    if (run_->paused || document_processing_wait_active()) {
        // Each check that falls into such a wait restarts the clock, so a long pause does not add
        // up to a timeout.
        note_script_activity();
        watch_timer_wait();
        return;
    }
    const std::int64_t timeout = watchdog_timeout();
    if (run_->activity_clock.elapsed() < timeout) {
        watch_timer_wait();
        return;
    }
    run_->failed = true;
    emit_message(MessageKind::Error,
                 tr("Script stopped: no activity for %1 seconds while it waited for timers.").arg(timeout / 1000));
    finish_run();
}

// ---- Include.

bool ScriptEngineHost::scriptIsIncluded() const { return run_ != nullptr && run_->include_depth > 0; }

// An absolute path is returned whether or not the file exists. A relative one is tried in the
// innermost include folder, then the user's script folder, then the bundled one, and the first
// regular file wins. When none has it, the result still names a path in the innermost include
// folder or the current directory, which the caller can show in its error.
QString ScriptEngineHost::resolve_include_path(const QString& path) const {
    const QFileInfo given(path);
    if (given.isAbsolute()) {
        return given.absoluteFilePath();
    }
    const bool has_dirs = run_ != nullptr && !run_->include_dirs.isEmpty();
    QStringList folders;
    if (has_dirs) {
        folders.push_back(run_->include_dirs.back());
    }
    folders.push_back(window_.user_scripts_directory());
    const QString bundled = window_.bundled_scripts_directory();
    if (!bundled.isEmpty()) {
        folders.push_back(bundled);
    }
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), path);
        if (candidate.isFile()) {
            return candidate.absoluteFilePath();
        }
    }
    return QFileInfo(QDir(has_dirs ? run_->include_dirs.back() : QDir::currentPath()), path).absoluteFilePath();
}

QString ScriptEngineHost::apply_user_script_override(const QString& path) const {
    const QString relative = relative_path_under(window_.bundled_scripts_directory(), path);
    if (relative.isEmpty()) {
        return path;
    }
    const QFileInfo user(QDir(window_.user_scripts_directory()), relative);
    return user.isFile() ? user.absoluteFilePath() : path;
}

void ScriptEngineHost::includeScript(const QString& path) {
    if (run_ == nullptr || engine_ == nullptr) {
        return;
    }
    if (script_objects::path_holds_nul(path)) {
        throw_js_error(tr("include: could not read %1").arg(script_objects::shown_path(path)));
        return;
    }
    // A full path names exactly that file: only names given relative may be
    // taken over by the user's copy.
    QString resolved = resolve_include_path(path);
    if (QFileInfo(path).isRelative()) {
        resolved = apply_user_script_override(resolved);
    }
    const formats::FileRead read =
        formats::read_regular_file(to_filesystem_path(resolved), formats::kScriptFileByteLimit);
    if (read.failure == formats::FileReadFailure::too_large) {
        throw_js_error(tr("include: %1 is larger than 256 MB").arg(QDir::toNativeSeparators(resolved)));
        return;
    }
    if (read.failure) {
        throw_js_error(tr("include: could not read %1").arg(QDir::toNativeSeparators(resolved)));
        return;
    }
    QString source = QString::fromUtf8(reinterpret_cast<const char*>(read.bytes.data()),
                                       static_cast<qsizetype>(read.bytes.size()));
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // While this file runs, its own folder is the innermost one, so relative names in nested
    // includes are looked up beside it first. The push and the depth are undone after the
    // evaluation.
    run_->include_dirs.push_back(QFileInfo(resolved).absolutePath());
    ++run_->include_depth;
    QJSValue global = engine_->globalObject();
    // The included file shares the global object and may assign OPTIONS for itself. The value is
    // saved here and put back afterwards, so the including script keeps its own.
    const QJSValue options = global.property(QStringLiteral("OPTIONS"));
    QStringList exception_trace;
    QJSValue value;
    // An engine failure passes unchanged, while lack of memory and other standard exceptions are
    // turned into one, so the code above has a single type to handle for them.
    try {
        value = engine_->evaluate(source, resolved, 1, &exception_trace);
    } catch (const ScriptEngineFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ScriptEngineFailure(script_out_of_memory_message(tr("The script")));
    } catch (const std::exception& error) {
        throw ScriptEngineFailure(tr("Script stopped: %1").arg(QString::fromUtf8(error.what())));
    }
    // The evaluated code may have ended the run or dropped the engine; then there is no include
    // state left to restore.
    if (engine_ == nullptr || run_ == nullptr) {
        return;
    }
    engine_->globalObject().setProperty(QStringLiteral("OPTIONS"), options);
    --run_->include_depth;
    if (!run_->include_dirs.isEmpty()) {
        run_->include_dirs.pop_back();
    }
    // A script can throw something that is not an Error: throw 5 yields a plain number, which
    // isError misses, but the trace is filled. Throwing the value again lets the including script
    // catch it.
    if (value.isError() || !exception_trace.isEmpty()) {
        engine_->throwError(value);
    }
}

// ---- Sounds.

void ScriptEngineHost::play_tone(double frequency_hz, int duration_ms, double volume, const QString& wave) {
    pump_progress_indicator();
    // The name is compared without regard to case, and whatever is not "square" plays as a sine.
    const ToneWave kind =
        wave.compare(QLatin1String("square"), Qt::CaseInsensitive) == 0 ? ToneWave::Square : ToneWave::Sine;
    play_wav_bytes(build_tone_wav(frequency_hz, duration_ms, volume, kind));
}

void ScriptEngineHost::play_sound_file(const QString& path) {
    pump_progress_indicator();
    if (script_objects::path_holds_nul(path)) {
        throw_js_error(tr("playSound: could not read %1").arg(script_objects::shown_path(path)));
        return;
    }
    QString resolved = resolve_include_path(path);
    // Sound names follow the same rules as includes: relative ones can be taken over by the user's
    // copy, full paths cannot.
    if (QFileInfo(path).isRelative()) {
        resolved = apply_user_script_override(resolved);
    }
    const QString shown = QDir::toNativeSeparators(resolved);
    const formats::FileRead read = formats::read_regular_file(to_filesystem_path(resolved), kSoundFileLimit);
    if (read.failure == formats::FileReadFailure::too_large) {
        throw_js_error(tr("playSound: %1 is larger than 10 MB").arg(shown));
        return;
    }
    if (read.failure) {
        throw_js_error(tr("playSound: could not read %1").arg(shown));
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(read.bytes.data()), static_cast<qsizetype>(read.bytes.size()));
    // A wav file starts with RIFF, four bytes of size, then WAVE at offset 8, hence the minimum of
    // 12 bytes. The chunks after that are not examined here.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        throw_js_error(tr("playSound: %1 is not a .wav file").arg(shown));
        return;
    }
    play_wav_bytes(bytes);
}

}  // namespace velmor::ui
