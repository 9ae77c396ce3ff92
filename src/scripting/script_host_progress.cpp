// Watchdog timeout, stopping, pausing, the progress pump with its busy
// indicator and running-script panel, and calling script callbacks.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJSEngine>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "scripting/script_engine_host.h"
#include "scripting/script_host_access_p.h"
#include "scripting/script_host_neighbours.h"
#include "scripting/script_engine_reset.h"
#include "scripting/script_member_barrier.h"
#include "scripting/script_watchdog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {

namespace {

// Keeps the editor answering while a script runs, and brings a run to its end. Script members and
// clock reads reach pump_when_due, which at intervals refreshes the view, shows a busy indicator
// and may block in wait_while_paused. A callback runs under the watchdog, and its outcome goes to
// conclude_evaluation or conclude_escaped_evaluation. A stop only sets flags on the shared run_
// and interrupts the engine while script code is on the stack; otherwise it finishes the run
// directly. Handling events can end the run, so run_ is tested again after such calls.
constexpr std::int64_t kDefaultTimeoutMs = 120000;
constexpr std::int64_t kDefaultBusyDelayMs = 500;
constexpr std::int64_t kPanelUpdateMs = 50;
constexpr std::int64_t kViewRefreshMs = 50;
constexpr int kDetailWidthPx = 340;
constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;

// A whole number in decimal or with a 0x / 0 base prefix, as the environment gives it.
[[nodiscard]] std::optional<std::int64_t> environment_integer(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = qEnvironmentVariable(name).trimmed().toLongLong(&ok, 0);
    // Text that does not parse, such as "2s", counts as not set, so callers fall back to their
    // default.
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

[[nodiscard]] bool headless() { return qEnvironmentVariableIsSet("VELMOR_HEADLESS"); }

// The modal panel shown while a script runs long; it only goes away when the
// host hides it.
class ScriptStopPanel : public QDialog {
public:
    ScriptStopPanel(QWidget* parent, std::function<void()> stop) : QDialog(parent), stop_(std::move(stop)) {
        setObjectName(QStringLiteral("scriptStopPanel"));
        setWindowTitle(ScriptEngineHost::tr("Running Script"));
        setWindowModality(Qt::ApplicationModal);
        // CustomizeWindowHint is needed for the close button to be left out of the title bar.
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint &
                       ~Qt::WindowContextHelpButtonHint);
        setMinimumWidth(380);
        auto* row = new QHBoxLayout(this);
        auto* texts = new QVBoxLayout;
        title_ = new QLabel(this);
        title_->setObjectName(QStringLiteral("scriptStopPanelTitle"));
        detail_ = new QLabel(this);
        detail_->setObjectName(QStringLiteral("scriptStopPanelDetail"));
        texts->addWidget(title_);
        texts->addWidget(detail_);
        row->addLayout(texts, 1);
        row->addSpacing(12);
        auto* button = new QPushButton(ScriptEngineHost::tr("Stop..."), this);
        button->setObjectName(QStringLiteral("scriptStopPanelButton"));
        button->setIcon(script_stop_icon());
        button->setIconSize(QSize(18, 18));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] {
            if (stop_) {
                stop_();
            }
        });
    }

    void set_texts(const QString& title, const QString& detail) {
        title_->setText(title);
        // A script's message can be any length; cutting it to a fixed width keeps the panel from
        // growing and shrinking with each update.
        detail_->setText(QFontMetrics(detail_->font()).elidedText(detail, Qt::ElideRight, kDetailWidthPx));
    }

protected:
    // The window system can still ask for a close without the button, so the event is refused as
    // well.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

public:
    // QDialog calls this for the Escape key; the default would hide the panel while the script
    // still runs.
    void reject() override {}

private:
    std::function<void()> stop_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

}  // namespace

// Zero, negative and unreadable values all give the default of 120000 ms, so the variable cannot
// switch the timeout off.
std::int64_t ScriptEngineHost::watchdog_timeout() {
    const std::optional<std::int64_t> value = environment_integer("VELMOR_SCRIPT_TIMEOUT_MS");
    return value.has_value() && *value > 0 ? *value : kDefaultTimeoutMs;
}

// Fractions of a second are dropped: 59999 ms gives "59s", and 125000 ms is 125 seconds, shown as
// "2m 05s".
QString ScriptEngineHost::elapsed_text(std::int64_t milliseconds) {
    const std::int64_t seconds = milliseconds / 1000;
    if (milliseconds < 60000) {
        return tr("%1s").arg(seconds);
    }
    return tr("%1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- Stopping.

void ScriptEngineHost::stop_active_run() {
    if (run_ == nullptr) {
        return;
    }
    // Set before the pause is lifted, because set_paused refuses to resume during an unfinished
    // manual edit unless a stop is requested.
    run_->stop_requested = true;
    set_paused(false);
    // Lifting the pause emits paused_changed, and a listener may have ended the run.
    if (run_ == nullptr) {
        return;
    }
    // An evaluation already ended by the same stop (a cancel interrupts the
    // engine from its own thread first) has said so.
    const bool ended = run_->failed && !run_->evaluating && !run_->in_callback;
    // Comes after ended is worked out; set earlier, this flag could make the stop look already
    // reported and drop the warning below.
    if (connector_automation_) {
        run_->failed = true;
    }
    // Script code is on the stack, so the run cannot be finished here. The interrupt makes the
    // engine return, and conclude_evaluation then reports the stop.
    if (run_->evaluating || run_->in_callback) {
        set_engine_interrupt();
        return;
    }
    if (!ended) {
        emit_message(MessageKind::Warning, tr("Script stopped."));
    }
    finish_run();
}

void ScriptEngineHost::confirm_stop_from_panel() {
    if (run_ == nullptr || run_->finishing) {
        return;
    }
    // A second press of Stop brings the open question forward instead of stacking another dialog.
    if (stop_confirmation_ != nullptr) {
        stop_confirmation_->raise();
        stop_confirmation_->activateWindow();
        return;
    }
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("scriptStopConfirmDialog"));
    dialog->setWindowTitle(tr("Stop Script"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(tr("Stop \"%1\"?").arg(run_->name), dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* undo_box = new QCheckBox(tr("Undo the changes it made"), dialog);
    undo_box->setObjectName(QStringLiteral("scriptStopUndoCheckBox"));
    undo_box->setChecked(false);
    // The choice is offered only when the run records undo steps and has made at least one.
    undo_box->setVisible(run_->undo_enabled && !run_->undo_step_sessions.empty());
    layout->addWidget(undo_box);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* stop_button = buttons->addButton(tr("Stop Script"), QDialogButtonBox::AcceptRole);
    stop_button->setObjectName(QStringLiteral("scriptStopConfirmButton"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, undo_box] {
        // The dialog is opened with show, which does not block, so the run may have ended before
        // the answer came.
        if (run_ == nullptr || run_->finishing) {
            return;
        }
        // The undo conditions are tested again because they were last read when the dialog opened.
        // The flag must be set before stop_active_run, which may finish the run at once.
        run_->undo_on_stop = undo_box->isChecked() && run_->undo_enabled && !run_->undo_step_sessions.empty();
        stop_active_run();
    });
    stop_confirmation_ = dialog;
    dialog->show();
}

// ---- Pausing.

bool ScriptEngineHost::paused() const noexcept { return run_ != nullptr && run_->paused; }

// True once a person may edit: the run is paused and the script is either held in
// wait_while_paused or has nothing on the stack. Between the pause request and that point the
// script can still be working, and this stays false.
bool ScriptEngineHost::manual_edit_pause() const noexcept {
    return run_ != nullptr && run_->paused &&
           (waiting_while_paused_ || (!run_->evaluating && !run_->in_callback && api_depth_ == 0));
}

bool ScriptEngineHost::activity_strip_shows_operation() const {
    return activity_strip_ != nullptr && activity_strip_->operation_running();
}

// Pausing takes effect in two steps. The flag is set here, while running script code is held only
// when it next reaches wait_while_paused. Resuming can be refused, so callers must not assume the
// state changed; paused_changed tells the outcome.
void ScriptEngineHost::set_paused(bool paused) {
    if (paused) {
        // Without a visible window, or for a run started by neither the connector nor a
        // command-line operation, the request becomes a script error.
        const bool allowed = run_ != nullptr && window_.isVisible() && !headless() &&
                             (connector_automation_ || activity_strip_shows_operation());
        if (!allowed) {
            throw_js_error(tr("Pausing requires visible MCP or command-line automation."));
            return;
        }
    }
    if (run_ == nullptr || paused == run_->paused) {
        return;
    }
    if (paused) {
        run_->paused = true;
        // Timers that come due while paused are put off.
        timers_held_paused_ = true;
        // With no script code running nothing will reach wait_while_paused, so the snapshot is
        // taken now. Otherwise the wait takes it.
        if (manual_edit_pause() && !run_->pause_snapshot.has_value()) {
            begin_manual_pause();
        }
        emit paused_changed(true);
        return;
    }
    // Resuming in the middle of a manual edit would mix it with the script's work, so the pause
    // stays and true is signalled again for listeners that show the state. A requested stop skips
    // this test.
    if (!run_->stop_requested && manual_edit_pause() && manual_edit_in_progress()) {
        if (QStatusBar* bar = window_.statusBar()) {
            bar->showMessage(tr("Finish the current manual edit before resuming automation."), 5000);
        }
        emit paused_changed(true);
        return;
    }
    finish_manual_pause();
    run_->paused = false;
    // Only the timers that came due during the pause are put off once more.
    const std::optional<std::int64_t> due = run_->timers.next_due_ns();
    // With the clock at 100, a timer due at 90 is held once more, while one due at 150 leaves the
    // flag false and runs at its normal time.
    timers_held_paused_ = due.has_value() && *due <= run_->timers.now_ns();
    wake_timers();
    emit paused_changed(false);
}

// Runs at most once per pause: a snapshot already present is kept, since a later one would include
// what was edited meanwhile.
void ScriptEngineHost::begin_manual_pause() {
    if (run_ == nullptr || run_->pause_snapshot.has_value()) {
        return;
    }
    // The view is brought up to date before the snapshot, so the person edits what the script
    // really left. The refresh can end the run, hence the test after it.
    refresh_script_view(true);
    if (run_ != nullptr) {
        run_->pause_snapshot = pause_history_state();
    }
}

void ScriptEngineHost::wait_while_paused() {
    // Waiting is allowed only at the outermost level: not inside another wait, not within a host
    // call still in progress (api_depth_), and not once the engine is interrupted, when the script
    // must unwind.
    if (run_ == nullptr || !run_->paused || waiting_while_paused_ || api_depth_ != 0 || engine_ == nullptr ||
        engine_->isInterrupted()) {
        return;
    }
    const bool was_waiting = waiting_while_paused_;
    waiting_while_paused_ = true;
    // What a person makes meanwhile is not the script's.
    begin_editor_span();
    // Restores the flag and closes the editor span on every way out, exceptions included.
    struct Restore {
        ScriptEngineHost& host;
        bool value;
        ~Restore() {
            host.waiting_while_paused_ = value;
            host.end_editor_span();
        }
    } restore{*this, was_waiting};
    begin_manual_pause();
    // Setting waiting_while_paused_ has just made manual_edit_pause true, so the signal is sent
    // again for listeners that ask it.
    emit paused_changed(true);
    // Lets pump_when_due notice that a pause took place during its pump.
    ++pause_waits_;
    while (run_ != nullptr && run_->paused && !run_->stop_requested && engine_ != nullptr &&
           !engine_->isInterrupted()) {
        // Called on each turn, so that a long pause is not taken for a stuck script.
        keep_alive_for_ui();
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &ScriptEngineHost::paused_changed, &loop, &QEventLoop::quit);
        // The end of the run and an interrupt are only polled, so the loop wakes every 20 ms. A
        // resume quits it at once through paused_changed.
        timer.start(20);
        loop.exec();
    }
    finish_manual_pause();
    keep_alive_for_ui();
}

// ---- Progress.

void ScriptEngineHost::pump_when_due() {
    if (run_ == nullptr || !(run_->evaluating || run_->in_callback)) {
        return;
    }
    // Called very often, so most calls end here. A clock not yet started lets the first call
    // through.
    if (run_->pump_clock.isValid() && run_->pump_clock.elapsed() < kPumpIntervalMs) {
        return;
    }
    // Keeping the window, its Stop buttons and the agent's cancel answering
    // is no activity of the script's own: a loop that only reads the editor
    // or the clock is still stopped by the watchdog. A pause taken meanwhile
    // is activity, as the pause loop counts it.
    const std::int64_t activity = watchdog_ != nullptr ? watchdog_->last_activity_ms() : 0;
    // The pump notes activity itself, so both clocks are copied before it and put back after it.
    const QElapsedTimer since_activity = run_->activity_clock;
    const std::uint64_t pauses = pause_waits_;
    pump_progress_indicator();
    // With the run gone there is nothing to put back; after a pause the newer activity times must
    // stand.
    if (run_ == nullptr || pauses != pause_waits_) {
        return;
    }
    if (watchdog_ != nullptr) {
        watchdog_->restore_activity(activity);
    }
    run_->activity_clock = since_activity;
}

// A script that loops on the clock alone calls no other member, so each read gives the pump a
// chance.
void ScriptEngineHost::scriptClockRead() { pump_when_due(); }

// Entry hook installed by call_script_callback for the length of a call; host must be the
// ScriptEngineHost passed there.
void ScriptEngineHost::enter_script_member(void* host, QObject& object) {
    auto& self = *static_cast<ScriptEngineHost*>(host);
    // Repeats the interval test of pump_when_due to skip the engine lookup on the frequent calls.
    if (self.run_ != nullptr && self.run_->pump_clock.isValid() && self.run_->pump_clock.elapsed() < kPumpIntervalMs) {
        return;
    }
    // Objects that belong to another engine do not drive this run's pump.
    if (qjsEngine(&object) == self.engine_.get()) {
        self.pump_when_due();
    }
}

void ScriptEngineHost::pump_progress_indicator() {
    if (run_ == nullptr) {
        return;
    }
    // Restarted before any work, so script members entered while events are handled find the
    // interval not yet over and do not pump again.
    run_->pump_clock.start();
    note_script_activity();
    keep_alive_for_ui();
    // Connector runs report through their own callback, and command-line runs through the activity
    // strip; both return before the busy indicator below. Each path ends in wait_while_paused,
    // which makes the pump the place where a pause takes hold.
    if (connector_automation_ && connector_progress_) {
        refresh_script_view(false);
        connector_progress_();
        wait_while_paused();
        return;
    }
    if (activity_strip_shows_operation()) {
        // Events are handled only after a refresh really happened, so the 50 ms limit of
        // refresh_script_view bounds this cost too.
        if (refresh_script_view(false)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 8);
        }
        wait_while_paused();
        return;
    }
    if (window_.unattended_automation_flag() || run_->unattended) {
        return;
    }
    if (!run_->busy_clock.isValid() || !(run_->evaluating || run_->in_callback)) {
        return;
    }
    std::int64_t delay = kDefaultBusyDelayMs;
    if (const auto value = environment_integer("VELMOR_SCRIPT_BUSY_DELAY_MS")) {
        // A negative setting counts as 0, which shows the indicator at the first pump.
        delay = std::max<std::int64_t>(*value, 0);
    }
    const std::int64_t now = run_->busy_clock.elapsed();
    if (now < delay) {
        return;
    }
    if (run_->busy_indicator_shown) {
        if (now - run_->last_status_update_ms < kPanelUpdateMs) {
            return;
        }
        run_->last_status_update_ms = now;
    } else {
        run_->last_status_update_ms = now;
        run_->busy_indicator_shown = true;
        if (CanvasWidget* canvas = session_canvas(active_session_id())) {
            // Remembered on the run because the active session may change before
            // end_progress_indicator has to release this same canvas.
            run_->busy_canvas = canvas;
            canvas->begin_processing_operation(tr("Running script: %1...").arg(run_->name), 0);
            script_host_access::tick_processing_operation(*canvas);
        }
        // Without a canvas window there is nowhere to show the operation or stop it, so the modal
        // panel takes over.
        if (!has_open_canvas_window()) {
            show_busy_panel();
        }
    }
    // The cast holds because show_busy_panel stores nothing but a ScriptStopPanel here.
    if (auto* panel = static_cast<ScriptStopPanel*>(stop_panel_.data()); panel != nullptr && panel->isVisible()) {
        panel->set_texts(tr("Running script: %1 - %2").arg(run_->name, elapsed_text(run_->run_clock.elapsed())),
                         messages_.isEmpty() ? QString() : messages_.back());
    }
    // Delivers clicks on Stop, among others, with a limit of 16 ms so that the script keeps most
    // of the time.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    wait_while_paused();
}

void ScriptEngineHost::show_busy_panel() {
    // Created once and then reused; later runs only show and hide it.
    if (stop_panel_ == nullptr) {
        stop_panel_ = new ScriptStopPanel(&window_, [this] { confirm_stop_from_panel(); });
    }
    stop_panel_->show();
}

// Must be called while run_ is still set, because the canvas to release is kept there. Calling it
// again is harmless, as the state is reset at the end.
void ScriptEngineHost::end_progress_indicator() {
    if (run_ == nullptr) {
        return;
    }
    if (run_->busy_indicator_shown && run_->busy_canvas != nullptr) {
        run_->busy_canvas->end_processing_operation();
    }
    if (stop_panel_ != nullptr) {
        stop_panel_->hide();
    }
    run_->busy_indicator_shown = false;
    run_->busy_canvas = nullptr;
    run_->last_status_update_ms = 0;
}

// Answers whether a refresh was made. Unless forced, it does nothing within 50 ms of the last:
// after one at 100 ms, a call at 130 is skipped and one at 150 goes ahead.
bool ScriptEngineHost::refresh_script_view(bool force) {
    if (run_ == nullptr || refreshing_view_ || !window_.isVisible()) {
        return false;
    }
    const std::int64_t now = run_->run_clock.isValid() ? run_->run_clock.elapsed() : 0;
    if (!force && now - run_->last_view_refresh_ms < kViewRefreshMs) {
        return false;
    }
    run_->last_view_refresh_ms = now;
    // Delivering events below can lead back here; the flag stops that nested refresh.
    refreshing_view_ = true;
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{refreshing_view_};
    // A window that paints nothing shows no panel either.
    if (window_.updatesEnabled()) {
        close_text_panel_batch();
    }
    flush_pending_refresh();
    // Layout comes first so the canvas is painted at its final size; the update requests
    // afterwards paint the other widgets. Only these two event types are sent, so no user input is
    // handled here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (CanvasWidget* canvas = session_canvas(active_session_id())) {
        canvas->repaint();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return true;
}

// ---- Memory.

QString ScriptEngineHost::resident_memory_refusal(std::int64_t bytes) const {
    const std::int64_t budget = script_heap_limit_bytes();
    const std::int64_t resident_mb = current_process_memory_mb();
    // When the memory use cannot be read it counts as zero, and only the request itself is held
    // against the budget.
    const std::int64_t resident = resident_mb > 0 ? resident_mb * kMebibyte : 0;
    // Written as a subtraction because resident + bytes could overflow. With a budget of 1000 and
    // 900 in use, 100 more passes and 101 is refused.
    if (bytes <= 0 || (bytes <= budget && resident <= budget - bytes)) {
        return {};
    }
    // Rounded up, so a request of one byte over 1 MB is reported as 2 MB and never as 0.
    const std::int64_t needed_mb = (bytes + kMebibyte - 1) / kMebibyte;
    return tr("Out of memory: this needs %1 MB, which would take the editor past the limit of %2 MB for "
              "scripts.")
        .arg(needed_mb)
        .arg(budget / kMebibyte);
}

QString ScriptEngineHost::script_memory_refusal(std::int64_t bytes) const {
    if (QString refusal = resident_memory_refusal(bytes); !refusal.isEmpty()) {
        return refusal;
    }
    // Under an address-space cap the mapped size is what runs out first.
    const std::int64_t limit = address_space_limit_bytes();
    const std::int64_t mapped = current_address_space_bytes();
    // No cap, or a mapped size that cannot be read, leaves the resident check above as the only
    // one.
    if (bytes <= 0 || limit <= 0 || mapped < 0) {
        return {};
    }
    // The reserve is held back from scripts, so a request can be refused before the cap itself is
    // reached.
    const std::int64_t usable = limit - script_address_space_reserve_bytes();
    if (bytes <= usable - mapped) {
        return {};
    }
    return tr("Out of memory: this needs %1 MB, and the editor has %2 MB of its %3 MB address space left.")
        .arg((bytes + kMebibyte - 1) / kMebibyte)
        .arg(std::max<std::int64_t>(usable - mapped, 0) / kMebibyte)
        .arg(limit / kMebibyte);
}

QString ScriptEngineHost::scriptMemoryRefusal(double bytes) const {
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // sizes.
    if (!(bytes > 0)) {
        return {};
    }
    const double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    // Converting a double beyond the integer range is undefined, so huge requests are capped at
    // about half of it. That also leaves room for the rounding up below.
    const std::int64_t needed = bytes >= largest ? static_cast<std::int64_t>(largest) : static_cast<std::int64_t>(bytes);
    // An array buffer is one of the script's own values.
    const std::int64_t limit = script_value_limit_bytes();
    // With a limit of 100 and 80 already grown, 20 more passes and 21 is refused.
    if (needed > limit - values_grown_.load(std::memory_order_relaxed)) {
        return tr("Out of memory: this needs %1 MB, which would take the script's own values past the limit of "
                  "%2 MB for them.")
            .arg((needed + kMebibyte - 1) / kMebibyte)
            .arg(limit / kMebibyte);
    }
    return script_memory_refusal(needed);
}

QString ScriptEngineHost::image_file_memory_refusal(const QString& path, std::int64_t bytes_per_pixel) const {
    const std::int64_t file_bytes = QFileInfo(path).size();
    // Past the side limit the reader refuses the image itself, with a
    // message that says why.
    const auto needed = [&](QSize size) {
        if (size.isValid() && size.width() <= kImageReaderMaxSide && size.height() <= kImageReaderMaxSide) {
            // Width is widened before multiplying, as the product can exceed an int. An image of
            // 4000 × 3000 at 4 bytes per pixel needs 48000000 bytes, and the file size is used
            // instead if that is larger.
            return std::max(file_bytes, std::int64_t{size.width()} * size.height() * bytes_per_pixel);
        }
        return file_bytes;
    };
    // A PNG's header chunk gives the most the full checks below can count:
    // when that fits, so does what they count, and the walk over every chunk
    // of a large file is left to the open, which reads the file anyway.
    if (const QSize header = png_header_size(path);
        header.isValid() && script_memory_refusal(needed(header)).isEmpty()) {
        return {};
    }
    return script_memory_refusal(needed(announced_image_size(path)));
}

// On refusal the script error is already raised when this returns false; the caller should leave
// without allocating.
bool ScriptEngineHost::check_script_memory(std::int64_t bytes) {
    const QString refusal = script_memory_refusal(bytes);
    if (!refusal.isEmpty()) {
        throw_js_error(refusal);
    }
    return refusal.isEmpty();
}

// ---- Callbacks.

bool ScriptEngineHost::script_callback_ready() const {
    // Callbacks never nest: one is refused while script code runs, during a pause, while the run
    // is finishing, or while a document processing wait is active.
    return run_ != nullptr && !run_->finishing && engine_ != nullptr && !run_->evaluating && !run_->in_callback &&
           !run_->paused && !document_processing_wait_active();
}

bool ScriptEngineHost::call_script_callback(const QJSValue& function, const QJSValueList& arguments) {
    if (!script_callback_ready() || !function.isCallable() || engine_reset_ == nullptr) {
        return false;
    }
    // Makes pump_when_due work during the call and makes stop_active_run interrupt the engine
    // instead of finishing the run under it.
    run_->in_callback = true;
    // The busy delay is counted for each callback, so a short one shows no indicator however long
    // the run has lasted.
    run_->busy_clock.restart();
    const std::int64_t busy_begin = run_->timers.now_ns();
    const std::int64_t timeout = watchdog_timeout();
    if (watchdog_ != nullptr) {
        arm_watchdog(timeout);
    }
    ScriptEngineReset::Outcome outcome;
    std::exception_ptr escaped;
    // The exception is held until the watchdog is disarmed and in_callback is cleared; letting it
    // pass would leave both set.
    try {
        const ScriptMemberEntryScope member_pump(&ScriptEngineHost::enter_script_member, this);
        outcome = engine_reset_->call(function, arguments);
    } catch (...) {
        escaped = std::current_exception();
    }
    if (watchdog_ != nullptr) {
        watchdog_->disarm();
    }
    // Events handled during the call may have ended the run, leaving nothing to conclude.
    if (run_ == nullptr) {
        return false;
    }
    // Must precede conclude_evaluation, which treats a pending pause as a manual one only when no
    // script code is on the stack.
    run_->in_callback = false;
    bool ok = false;
    if (escaped) {
        conclude_escaped_evaluation(escaped);
    } else {
        ok = conclude_evaluation(
            outcome.threw, outcome.value,
            tr("Script stopped: a callback showed no activity for %1 seconds (a stuck loop?).").arg(timeout / 1000));
    }
    schedule_completion_check();
    // Tells the timers when the callback began, so the time it took can be allowed for.
    timers_after_busy(busy_begin);
    return ok;
}

void ScriptEngineHost::conclude_escaped_evaluation(const std::exception_ptr& escaped) {
    end_progress_indicator();
    run_->failed = true;
    // The exception left the engine's frames without their cleanup: no
    // script code may run in it again.
    engine_damaged_ = true;
    clear_engine_interrupt();
    QString message;
    try {
        // Thrown again only to sort it by type. The specific handlers come before std::exception,
        // which would otherwise catch std::bad_alloc first.
        std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
        message = script_out_of_memory_message(tr("The script"));
    } catch (const ScriptEngineFailure& failure) {
        message = failure.message();
    } catch (const std::exception& error) {
        message = tr("Script stopped: %1").arg(QString::fromUtf8(error.what()));
    } catch (...) {
        message = tr("Script stopped.");
    }
    emit_message(MessageKind::Error, message);
}

// Returns true only when the script neither threw nor was interrupted. The caller clears the
// evaluating or in_callback flag first.
bool ScriptEngineHost::conclude_evaluation(bool threw, const QJSValue& value, const QString& stuck_message) {
    // A pause requested late in the evaluation may never have reached wait_while_paused, so its
    // snapshot is taken here.
    if (run_->paused && (waiting_while_paused_ || (!run_->evaluating && !run_->in_callback && api_depth_ == 0))) {
        begin_manual_pause();
        emit paused_changed(true);
    }
    end_progress_indicator();
    // Tested before threw, so a stop or timeout gets its own message and is not reported as a
    // script error. The interrupt is cleared because an interrupted engine refuses to run further
    // code.
    if (engine_interrupted()) {
        run_->failed = true;
        clear_engine_interrupt();
        bool external = false;
        {
            std::lock_guard lock(engine_mutex_);
            external = external_interrupt_;
        }
        QString message = stuck_message;
        // A stop by request wins over memory, and memory over the stuck message, which remains
        // when neither explains the interrupt.
        if (run_->stop_requested || external) {
            message = tr("Script stopped.");
        } else if (memory_exceeded_.load(std::memory_order_acquire)) {
            run_->out_of_memory = true;
            switch (memory_trip_.cause) {
            case ScriptMemoryTrip::Cause::address_space:
                message = tr("Script stopped: out of memory: the editor used %1 MB of its %2 MB address space.");
                break;
            case ScriptMemoryTrip::Cause::values:
                message = tr("Script stopped: out of memory: the script's own values took %1 MB, past the limit "
                             "of %2 MB for them.");
                break;
            default:
                message = tr("Script stopped: out of memory: the editor's memory use reached %1 MB, past the "
                             "limit of %2 MB for scripts.");
                break;
            }
            // Each of the three texts takes the used amount first and the limit second, so this
            // line serves them all.
            message = message.arg(memory_trip_.used_bytes / kMebibyte).arg(memory_trip_.limit_bytes / kMebibyte);
        }
        emit_message(MessageKind::Error, message);
        return false;
    }
    if (threw) {
        run_->failed = true;
        report_error(value);
        return false;
    }
    return true;
}

}  // namespace velmor::ui
