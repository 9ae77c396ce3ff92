// Script timers, include and sounds.

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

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

constexpr int kPausedRetryMs = 25;
constexpr int kProcessingRetryMs = 16;
constexpr std::uint64_t kSoundFileLimit = 10485760;
// Timeouts beyond a QTimer's range are checked again in steps of this length.
constexpr std::int64_t kLongestTimerWaitCheckMs = 86400000;

}  // namespace

// ---- Timers.

int ScriptEngineHost::scriptSetTimer(const QJSValue& callback, int interval_ms, bool repeat) {
    if (run_ == nullptr || run_->finishing) {
        return 0;
    }
    if (!callback.isCallable()) {
        throw_js_error(tr("setTimeout/setInterval needs a function."));
        return 0;
    }
    const int id = run_->next_timer_id++;
    auto* timer = new QTimer(this);
    timer->setInterval(std::max(interval_ms, 0));
    timer->setSingleShot(!repeat);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    connect(timer, &QTimer::timeout, this,
            [this, id, repeat, callback, since, interval_ms] { handle_timer(id, repeat, callback, since, interval_ms); });
    run_->timers[id] = timer;
    timer->start();
    return id;
}

void ScriptEngineHost::scriptClearTimer(int timer_id) {
    if (run_ == nullptr) {
        return;
    }
    const auto found = run_->timers.find(timer_id);
    if (found == run_->timers.end()) {
        return;
    }
    QTimer* timer = found->second;
    timer->stop();
    timer->deleteLater();
    run_->timers.erase(found);
    schedule_completion_check();
}

void ScriptEngineHost::handle_timer(int timer_id, bool repeat, QJSValue callback,
                                    std::shared_ptr<QElapsedTimer> since, int requested_ms) {
    if (run_ == nullptr || run_->finishing) {
        return;
    }
    const auto found = run_->timers.find(timer_id);
    if (found == run_->timers.end()) {
        return;
    }
    QTimer* timer = found->second;
    if (run_->paused) {
        timer->start(requested_ms >= 26 ? requested_ms : kPausedRetryMs);
        since->restart();
        return;
    }
    const int wanted = std::max(requested_ms, 0);
    if (timer->interval() != wanted) {
        timer->setInterval(wanted);
    }
    if (run_->evaluating || run_->in_callback) {
        if (!repeat) {
            timer->start(0);
        }
        return;
    }
    if (document_processing_wait_active()) {
        if (!repeat) {
            timer->start(kProcessingRetryMs);
        }
        return;
    }
    if (!repeat) {
        timer->deleteLater();
        run_->timers.erase(found);
    }
    const qint64 elapsed = since->restart();
    call_script_callback(callback, QJSValueList{QJSValue(static_cast<double>(elapsed))});
}

void ScriptEngineHost::note_script_activity() {
    if (run_ != nullptr) {
        run_->activity_clock.restart();
    }
}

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
    const std::int64_t left = watchdog_timeout() - run_->activity_clock.elapsed();
    timer_wait_watch_->start(static_cast<int>(std::clamp<std::int64_t>(left, 0, kLongestTimerWaitCheckMs)));
}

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
    run_->include_dirs.push_back(QFileInfo(resolved).absolutePath());
    ++run_->include_depth;
    QJSValue global = engine_->globalObject();
    const QJSValue options = global.property(QStringLiteral("OPTIONS"));
    QStringList exception_trace;
    QJSValue value;
    try {
        value = engine_->evaluate(source, resolved, 1, &exception_trace);
    } catch (const ScriptEngineFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ScriptEngineFailure(script_out_of_memory_message(tr("The script")));
    } catch (const std::exception& error) {
        throw ScriptEngineFailure(tr("Script stopped: %1").arg(QString::fromUtf8(error.what())));
    }
    if (engine_ == nullptr || run_ == nullptr) {
        return;
    }
    engine_->globalObject().setProperty(QStringLiteral("OPTIONS"), options);
    --run_->include_depth;
    if (!run_->include_dirs.isEmpty()) {
        run_->include_dirs.pop_back();
    }
    if (value.isError() || !exception_trace.isEmpty()) {
        engine_->throwError(value);
    }
}

// ---- Sounds.

void ScriptEngineHost::play_tone(double frequency_hz, int duration_ms, double volume, const QString& wave) {
    pump_progress_indicator();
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
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        throw_js_error(tr("playSound: %1 is not a .wav file").arg(shown));
        return;
    }
    play_wav_bytes(bytes);
}

}  // namespace velmor::ui
