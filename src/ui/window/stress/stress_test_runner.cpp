/*
 * Drives the main window through a series of timed steps and gathers the outcome in one report.
 * run() notes the machine, opens a progress dialog and calls the phases in order; a phase brackets
 * its work with begin_step and finish_step, which read the clock and the canvas's counters at both
 * ends and append one result. The work between them goes in as synthetic mouse and key events or
 * as direct edits of the document. settle() waits for the renderer, so that its work lands in the
 * step that caused it. Cancelling is noticed at step boundaries and turns the later steps away.
 */
#include "ui/window/stress/stress_test_runner.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QProgressDialog>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSysInfo>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "core/model/bit_depth.h"
#include "core/model/deep_editing_override.h"
#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/canvas/shape_tool_settings.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/layers/layer_content.h"
#include "ui/menus/document_commands.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Looks the text up in MainWindow's translation context, so the translations have to list these
// strings under that class.
[[nodiscard]] QString tr(const char* text) { return MainWindow::tr(text); }

// Nanoseconds since the first call in the process, not a time of day: just the difference between
// two readings has a meaning. The static's initialiser starts the clock once.
[[nodiscard]] std::int64_t now_ns() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

// The growth of one counter. A value that shrank is taken as a counter that started over, as on a
// new canvas, and then the whole new value counts: 40 to 55 gives 15, but 40 to 3 gives 3, not a
// negative or wrapped number.
template <typename T>
[[nodiscard]] T counter_delta(T before, T after) {
    return after >= before ? after - before : after;
}

}  // namespace

// b is the reading before the step, a the one after it; swapped, a growing counter would report
// its old total. A counter added to the record stays at its default in the results until it gets a
// line here.
RenderCacheDiagnostics stress_diag_deltas(const RenderCacheDiagnostics& b, const RenderCacheDiagnostics& a) {
    RenderCacheDiagnostics d;
    d.full_refreshes = counter_delta(b.full_refreshes, a.full_refreshes);
    d.partial_patches = counter_delta(b.partial_patches, a.partial_patches);
    d.move_precommit_patches = counter_delta(b.move_precommit_patches, a.move_precommit_patches);
    d.move_deferred_commits = counter_delta(b.move_deferred_commits, a.move_deferred_commits);
    d.forced_refreshes = counter_delta(b.forced_refreshes, a.forced_refreshes);
    d.dirty_region_batches = counter_delta(b.dirty_region_batches, a.dirty_region_batches);
    d.dirty_region_rects = counter_delta(b.dirty_region_rects, a.dirty_region_rects);
    d.dirty_region_pixels = counter_delta(b.dirty_region_pixels, a.dirty_region_pixels);
    d.move_preview_patch_reuses = counter_delta(b.move_preview_patch_reuses, a.move_preview_patch_reuses);
    d.processing_overlays_shown = counter_delta(b.processing_overlays_shown, a.processing_overlays_shown);
    d.processing_overlay_frames = counter_delta(b.processing_overlay_frames, a.processing_overlay_frames);
    d.move_proxy_previews = counter_delta(b.move_proxy_previews, a.move_proxy_previews);
    d.move_scaled_previews = counter_delta(b.move_scaled_previews, a.move_scaled_previews);
    d.move_preview_cache_reuses = counter_delta(b.move_preview_cache_reuses, a.move_preview_cache_reuses);
    d.move_outline_previews = counter_delta(b.move_outline_previews, a.move_outline_previews);
    d.transform_proxy_previews = counter_delta(b.transform_proxy_previews, a.transform_proxy_previews);
    d.transform_scaled_bases = counter_delta(b.transform_scaled_bases, a.transform_scaled_bases);
    return d;
}

namespace {

// A run leaves the process as it found it: the deep-editing override, the
// tool and its brush, the text options and the foreground colour come back
// on every way out of run.
class ProcessStateGuard {
public:
    // Everything is read here, so the guard has to be built before the run touches the tool, the
    // brush or the override. Without a canvas the window's stored brush and foreground are what
    // comes back.
    explicit ProcessStateGuard(MainWindow& window) : window_(window) {
        deep_editing_ = deep_editing_override();
        tool_ = window.current_tool();
        brush_ = window.active_stored_brush_settings();
        foreground_ = window.active_foreground();
        // The live canvas overrides the stored size, opacity, softness and colour, so the values
        // that return are those the canvas was really painting with.
        if (CanvasWidget* canvas = window.active_canvas()) {
            seed_ = canvas->brush_dynamics_test_seed();
            tip_ = canvas->brush_tip();
            tip_id_ = canvas->brush_tip_id();
            brush_.size = canvas->brush_size();
            brush_.opacity = canvas->brush_opacity();
            brush_.softness = canvas->brush_softness();
            foreground_ = canvas->primary_color();
        }
        // A missing widget leaves the optional empty, and restore() then skips that setting
        // instead of writing a default.
        if (auto* family = window.findChild<QFontComboBox*>(QStringLiteral("textFontCombo"))) {
            family_ = family->currentFont();
        }
        if (auto* size = window.findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"))) {
            text_size_ = size->value();
        }
    }
    // A copy would put the same state back a second time when it was destroyed.
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

    ~ProcessStateGuard() {
        try {
            restore();
        } catch (...) {
            // A destructor on the way out of an exception must not throw.
        }
    }

private:
    void restore() {
        set_deep_editing_override(deep_editing_);
        // The stored brush settings were read while this tool was current, so the tool returns
        // before they are written back below.
        if (window_.current_tool() != tool_) {
            window_.activate_tool(tool_);
        }
        if (auto* family = window_.findChild<QFontComboBox*>(QStringLiteral("textFontCombo")); family && family_) {
            family->setCurrentFont(*family_);
        }
        if (auto* size = window_.findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin")); size && text_size_) {
            size->setValue(*text_size_);
        }
        // The stored settings are written first and then pushed to the canvas; tip, seed and
        // colour follow the push, so it cannot have the last word on them.
        window_.active_stored_brush_settings() = brush_;
        if (CanvasWidget* canvas = window_.active_canvas()) {
            window_.apply_active_brush_settings_to_canvas();
            if (tip_ != nullptr) {
                canvas->set_brush_tip(tip_, tip_id_);
            }
            canvas->set_brush_dynamics_test_seed(seed_);
            window_.apply_foreground_color(foreground_);
            window_.stash_active_colors();
            window_.refresh_color_buttons();
        }
    }

    MainWindow& window_;
    // Empty is a state of its own here: no override was set, and restore() brings exactly that
    // back.
    std::optional<bool> deep_editing_;
    CanvasTool tool_ = CanvasTool::Brush;
    MainWindow::StoredBrushSettings brush_;
    QColor foreground_;
    std::optional<std::uint32_t> seed_;
    std::shared_ptr<const BrushTip> tip_;
    QString tip_id_;
    std::optional<QFont> family_;
    std::optional<double> text_size_;
};

// The colour of an 8-bit cell at the buffer's depth: 16 bits scale by 257,
// 32 bits hold linear light.
void store_sample(std::uint8_t* at, BitDepth depth, int value) {
    // The factor 257 maps the 8-bit range onto the whole 16-bit one: 255 becomes 65535 and 128
    // becomes 32896. A factor of 256 would stop at 65280, short of full white.
    switch (depth) {
    case BitDepth::u8: *at = static_cast<std::uint8_t>(value); return;
    case BitDepth::u16: {
        const auto wide = static_cast<std::uint16_t>(value * 257);
        // Copied as bytes, because a byte pointer into a pixel row promises no alignment for a
        // wider type.
        std::memcpy(at, &wide, sizeof wide);
        return;
    }
    case BitDepth::f32: {
        // The table's entry is divided by 255 to bring it to the 0 to 1 range of the float
        // samples.
        const float linear = linear_from_u8_table()[static_cast<std::size_t>(value)] / 255.0f;
        std::memcpy(at, &linear, sizeof linear);
        return;
    }
    }
}

// Alpha is coverage, not light, so at 32 bits it bypasses the linear table: 128 is stored as 128 /
// 255, about 0.502. At 8 and 16 bits alpha and colour are stored alike.
void store_alpha(std::uint8_t* at, BitDepth depth, int value) {
    if (depth == BitDepth::f32) {
        const float alpha = static_cast<float>(value) / 255.0f;
        std::memcpy(at, &alpha, sizeof alpha);
        return;
    }
    store_sample(at, depth, value);
}

// Tests the sample at its own depth. Narrowed to 8 bits first, a 16-bit alpha of 1 or a float
// alpha of 0.001 would count as empty, and tighten_layer_to_opaque would crop away faint edges.
[[nodiscard]] bool alpha_nonzero(const std::uint8_t* at, BitDepth depth) {
    switch (depth) {
    case BitDepth::u8: return *at != 0;
    case BitDepth::u16: {
        std::uint16_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value != 0;
    }
    case BitDepth::f32: {
        float value = 0.0f;
        std::memcpy(&value, at, sizeof value);
        return value != 0.0f;
    }
    }
    return false;
}

// Case matters: 'H' and 'h' give different colours, while 'B' and 'g' share one. A character
// without an entry gives none, and append_sprite_cells leaves its cell unpainted.
[[nodiscard]] std::optional<QColor> sprite_colour(char c) {
    switch (c) {
    case 'B': return QColor(0x28, 0x24, 0x22);
    case 'C': return QColor(0x98, 0x54, 0x2E);
    case 'D': return QColor(0xC4, 0x3E, 0x4A);
    case 'F': return QColor(0xEC, 0xC8, 0xAA);
    case 'H': return QColor(0x60, 0x42, 0x2C);
    case 'L': return QColor(0xD2, 0x76, 0x28);
    case 'O': return QColor(0xE2, 0x82, 0x2C);
    case 'P': return QColor(0x34, 0x38, 0x42);
    case 'S': return QColor(0x46, 0x6E, 0xB4);
    case 'W': return QColor(0xF2, 0xEE, 0xE4);
    case 'Y': return QColor(0xE8, 0xCA, 0x40);
    case 'g': return QColor(0x28, 0x24, 0x22);
    case 'h': return QColor(0x26, 0x20, 0x22);
    default: return std::nullopt;
    }
}

// Searches one level of siblings and does not go into folders, so a nested layer gives -1 just
// like an unknown id.
[[nodiscard]] int layer_index(const std::vector<Layer>& layers, std::uint64_t id) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id() == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Made on first use and kept for the life of the process. run() reads it twice: to decide whether
// the built phases run, and to call the phases it holds.
std::vector<StressTestPhase>& test_phases() {
    static std::vector<StressTestPhase> phases;
    return phases;
}

}  // namespace

// The list stays in force for later runs in the same process; passing an empty vector brings the
// built phases back.
void set_stress_test_phases_for_testing(std::vector<StressTestPhase> phases) { test_phases() = std::move(phases); }

// Fills in what the options alone decide and leaves the window untouched; the machine's details
// and the times wait for run().
StressTestRunner::StressTestRunner(MainWindow& window, StressTestOptions options, QString output_dir)
    : window_(window), options_(std::move(options)), output_dir_(std::move(output_dir)) {
    canvas_px_ = stress_preset_canvas_size(options_.preset);
    report_.preset = stress_preset_token(options_.preset);
    report_.bit_depth = options_.bit_depth;
    report_.canvas_px = canvas_px_;
    report_.interactive = options_.interactive;
}

// A folder counts as one plus everything below it, so a folder with two pixel layers gives 3.
std::int32_t StressTestRunner::count_layers(const std::vector<Layer>& layers) {
    std::int32_t count = 0;
    for (const Layer& layer : layers) {
        count += 1 + count_layers(layer.children());
    }
    return count;
}

// Meant for one call per runner: the steps, the warnings, the step number and the cancel flag
// build up in members that nothing here resets.
StressReport StressTestRunner::run() {
    // Declared first, so its snapshot predates every change below and it is destroyed last, after
    // the watchdog and the dialog are gone.
    const ProcessStateGuard restore_on_exit(window_);
    report_.timestamp_utc = QDateTime::currentDateTimeUtc();
    report_.app_version = QStringLiteral("1.55");
    report_.build_type = QStringLiteral("release");
    report_.qt_version = QString::fromLatin1(qVersion());
    report_.os = QSysInfo::prettyProductName();
    report_.cpu_name = stress_cpu_name();
    report_.logical_cores = QThread::idealThreadCount();
    report_.ram_mb = total_physical_ram_mb();
    report_.offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    // Without a screen the sizes keep their -1 and the pixel ratio its 1.0.
    if (QScreen* screen = window_.screen()) {
        report_.screen_size = {screen->size().width(), screen->size().height()};
        report_.device_pixel_ratio = screen->devicePixelRatio();
        report_.hdr = query_screen_hdr(screen);
    }
    report_.baseline_tag = QString::fromLatin1(kBaselineTag);
    // Switched on before phase_setup converts the document to the deeper format; the guard above
    // already holds the earlier value.
    if (options_.bit_depth == 16 || options_.bit_depth == 32) {
        set_deep_editing_override(true);
    }
    // The total starts after the machine was queried, so those queries are not in it. The first
    // settling and the opening of the dialog are, which makes the total larger than the sum of the
    // steps.
    const std::int64_t run_started = now_ns();
    QCoreApplication::processEvents();
    // Finishes rendering still pending for the document open now, which would otherwise run into
    // the first step's time. A timeout here leaves no warning, because begin_step clears the flag.
    if (window_.active_canvas() != nullptr) {
        settle();
    }

    auto progress = std::make_unique<QProgressDialog>(tr("Preparing stress test..."), tr("Cancel"), 0,
                                                      kTotalStepCount, &window_);
    progress->setObjectName(QStringLiteral("stressTestProgressDialog"));
    progress->setWindowTitle(tr("Profiling Stress Test"));
    progress->setWindowModality(Qt::WindowModal);
    // Shown at once; by default QProgressDialog holds itself back for a few seconds.
    progress->setMinimumDuration(0);
    progress->setMinimumWidth(420);
    // finish_step sets the value to the maximum on the last step, at which the dialog would by
    // default reset and hide itself while the run still uses it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    remember_dialog_position(*progress);
    progress->setValue(0);
    // begin_step, finish_step and the phases' progress go through this borrowed pointer while the
    // unique_ptr keeps the ownership. It has to be null before the dialog is destroyed, on the
    // normal way out and on a throw alike.
    progress_dialog_ = progress.get();
    // A modal dialog opened by a step runs an event loop of its own and holds the step's code
    // inside it. The timer still fires in that loop, which gives watchdog_tick() its chance to end
    // it. The timer is local to run(), so the captured pointer does not outlive the call.
    QTimer watchdog;
    watchdog.setInterval(250);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { watchdog_tick(); });
    watchdog.start();
    try {
        // Also runs ahead of a test's own phases: it makes the stress document they work on, and
        // it adds a step to the results.
        phase_setup();
        // Read after setup, because the canvas measured here belongs to the document that setup
        // has just made.
        report_.window_size = {window_.geometry().width(), window_.geometry().height()};
        if (CanvasWidget* canvas = window_.active_canvas()) {
            report_.canvas_viewport = {canvas->width(), canvas->height()};
        }
        // A test's own phases stand in for the built ones.
        if (test_phases().empty()) {
            phase_paint_hardware();
            phase_text();
            phase_atmosphere();
            phase_filters();
            phase_adjustments();
            phase_move_matrix();
            phase_interact();
            phase_history();
            phase_io();
            phase_arcade_vector();
            phase_arcade_filters();
            phase_smart_and_warp();
            phase_vector_io();
            phase_composite();
        }
        // Empty in an ordinary run, so the loop then does nothing.
        for (const StressTestPhase& phase : test_phases()) {
            phase(*this);
        }
    } catch (...) {
        progress_dialog_ = nullptr;
        throw;
    }
    // The watchdog stops first, then the borrowed pointer is cleared, and then the dialog goes, so
    // no tick or step code meets a dialog half torn down.
    watchdog.stop();
    progress_dialog_ = nullptr;
    progress->close();
    progress.reset();

    const int ran = static_cast<int>(report_.steps.size());
    // A cancelled run is short by nature, so it gets its own warning in place of the count
    // mismatch.
    if (cancelled_) {
        report_.warnings.append(QStringLiteral("Cancelled by user after step %1 of %2").arg(ran).arg(kTotalStepCount));
    } else if (ran != kTotalStepCount) {
        report_.warnings.append(QStringLiteral("Step count mismatch: ran %1, expected %2 (update kTotalStepCount)")
                                    .arg(ran)
                                    .arg(kTotalStepCount));
    }
    report_.total_ms = static_cast<double>(now_ns() - run_started) / 1'000'000.0;
    // A run cancelled before its first step has no document; that is no failure.
    report_.final_layer_count = window_.has_active_document() ? count_layers(window_.document().layers()) : 0;
    report_.peak_working_set_mb = peak_process_memory_mb();
    report_.working_set_end_mb = current_process_memory_mb();
    const StressRating rating = stress_rating(report_.steps);
    report_.score = rating.score;
    report_.geomean_ratio = rating.geomean_ratio;
    report_.cancelled = cancelled_;
    // A step that timed out or a wrong step count leaves a warning and no more; cancelling, or a
    // modal dialog the watchdog had to dismiss, clears success.
    report_.success = !cancelled_ && !modal_dialog_dismissed_;
    return report_;
}

// Handles one dialog per tick, so nested ones go one after another. A dialog may stand for up to a
// timer interval, 250 ms, before it is seen, and that wait is part of the step's time.
void StressTestRunner::watchdog_tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // Progress dialogs are left alone. The run's own is modal too, and without this test the first
    // tick would dismiss it.
    if (modal == nullptr || qobject_cast<QProgressDialog*>(modal) != nullptr) {
        return;
    }
    modal_dialog_dismissed_ = true;
    report_.warnings.append(QStringLiteral("Step %1 opened modal dialog \"%2\" (%3); dismissed")
                                .arg(current_step_id_, modal->windowTitle(), modal->objectName()));
    // reject() ends a dialog's exec() with the rejected result, so the command that opened it gets
    // a cancel and control returns to the step. Other modal widgets have no such result and are
    // closed.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

// Waits until the canvas has nothing left to render or process, handling events in slices of about
// 5 ms so that queued work can arrive. It returns early when there is no canvas, and it gives up
// after kSettleTimeoutMs.
void StressTestRunner::settle() {
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // repaint() paints at once instead of queueing, so a render that this paint asks for is under
    // way before the first check below.
    canvas->repaint();
    QElapsedTimer waited;
    waited.start();
    while (true) {
        // Fetched anew on each turn, because the events handled below may close or replace the
        // document and its canvas.
        canvas = window_.active_canvas();
        if (canvas == nullptr) {
            return;
        }
        if (canvas->render_settled() && !canvas->processing_operation_active()) {
            break;
        }
        // Still waits at 29999 ms and gives up at 30000.
        if (waited.elapsed() > kSettleTimeoutMs - 1) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The second paint brings the finished render to the screen inside the step's time. An
    // unsettled render raises the flag instead, which finish_step turns into a warning.
    if (canvas->render_settled()) {
        canvas->repaint();
    } else {
        step_timed_out_ = true;
    }
}

// Opens a step and tells the caller whether to do its work. On false no step is open and no result
// will be added, so the phase should skip the work, as phase_setup does.
bool StressTestRunner::begin_step(const QString& id, const QString& label, const QString& category,
                                  double megapixels) {
    // Raised before the cancel test, so the number stays the step's place in the series even when
    // steps are turned away.
    ++step_number_;
    if (cancelled_) {
        return false;
    }
    if (progress_dialog_ != nullptr) {
        progress_dialog_->setLabelText(
            tr("Step %1 of %2: %3").arg(step_number_).arg(kTotalStepCount).arg(label));
        // Shows the steps already done: step 12 sets 11 here, and finish_step sets 12.
        progress_dialog_->setValue(step_number_ - 1);
        // Lets a click on Cancel arrive before the step opens, at no cost to its time.
        QCoreApplication::processEvents();
        if (progress_dialog_ != nullptr && progress_dialog_->wasCanceled()) {
            cancelled_ = true;
            return false;
        }
    }
    StressStepResult result;
    result.id = id;
    result.label = label;
    result.category = category;
    result.megapixels = megapixels;
    result.baseline_ms = stress_step_baseline(id);
    pending_ = std::move(result);
    step_open_ = true;
    // Settling between steps may have left the flag set; the new step must not inherit that.
    step_timed_out_ = false;
    step_inputs_ = 0;
    current_step_id_ = id;
    CanvasWidget* canvas = window_.active_canvas();
    // Without a canvas, as when no document is open before the first step, the counters are
    // compared with an empty record.
    step_before_ = canvas != nullptr ? canvas->render_cache_diagnostics() : RenderCacheDiagnostics{};
    // The clock is read last, so none of the preparation above is timed.
    step_started_ns_ = now_ns();
    return true;
}

// Closes the open step: takes the time, the counter growth and the inputs, and moves the result
// into the report. Any settling the step should be charged for has to happen before this call.
void StressTestRunner::finish_step(bool trim_undo) {
    // Read ahead of everything else, so the bookkeeping below is not charged to the step.
    const double ms = static_cast<double>(now_ns() - step_started_ns_) / 1'000'000.0;
    // A call without an open step adds nothing, so an unmatched finish cannot record the same step
    // twice.
    if (!step_open_) {
        return;
    }
    step_open_ = false;
    // The step may have replaced the canvas since begin_step; counter_delta copes with counters
    // that started over.
    CanvasWidget* canvas = window_.active_canvas();
    const RenderCacheDiagnostics after = canvas != nullptr ? canvas->render_cache_diagnostics()
                                                           : RenderCacheDiagnostics{};
    StressStepResult& result = pending_;
    result.ms = ms;
    result.diag = stress_diag_deltas(step_before_, after);
    result.inputs = step_inputs_;
    result.timed_out = step_timed_out_;
    if (result.timed_out) {
        report_.warnings.append(
            QStringLiteral("Step %1 did not settle within %2 ms").arg(result.id).arg(kSettleTimeoutMs));
    }
    report_.steps.push_back(std::move(pending_));
    // A moved-from record keeps unspecified strings, so the next step starts from fresh defaults.
    pending_ = {};
    // Done after the clock was read, so the trimming is not timed. A phase that still needs its
    // undo states passes false.
    if (trim_undo && window_.has_active_document()) {
        window_.session().history.trim_undo(2);
    }
    if (progress_dialog_ != nullptr) {
        progress_dialog_->setValue(step_number_);
        // A click during the step does not throw it away: the result is already stored, and the
        // next begin_step refuses.
        if (progress_dialog_->wasCanceled()) {
            cancelled_ = true;
        }
    }
    window_.statusBar()->showMessage(tr("Running stress test... (%1)").arg(report_.steps.size()), 0);
}

// A timed step that also counts the canvas's paint events. The filter goes on before begin_step,
// so installing it is not timed, and it comes off again when the step is refused, which leaves the
// caller nothing to undo.
bool StressTestRunner::begin_counted_step(const QString& id, const QString& label, const QString& category,
                                          double megapixels) {
    paint_counter_ = std::make_unique<PaintCounterFilter>();
    counted_canvas_ = window_.active_canvas();
    if (counted_canvas_ != nullptr) {
        counted_canvas_->installEventFilter(paint_counter_.get());
    }
    if (begin_step(id, label, category, megapixels)) {
        return true;
    }
    end_paint_count();
    return false;
}

void StressTestRunner::finish_counted_step(bool trim_undo) {
    // finish_step may add nothing. Comparing the sizes keeps the paint count from being written
    // into the previous step's result.
    const std::size_t before = report_.steps.size();
    finish_step(trim_undo);
    // Taken before end_paint_count destroys the filter that holds it.
    const std::int32_t paints = paint_counter_ != nullptr ? paint_counter_->paint_events : 0;
    end_paint_count();
    if (report_.steps.size() == before + 1) {
        StressStepResult& result = report_.steps.back();
        result.frames = paints;
        // 30 paints in 500 ms give 30 / 0.5 = 60 frames per second. With no paints or no
        // measurable time fps keeps its -1, not measured.
        if (result.ms > 0.0 && paints > 0) {
            result.fps = paints / (result.ms / 1000.0);
        }
    }
}

// Works on the canvas that got the filter, which need not be the active one any more, and takes
// the filter off before destroying it. With nothing installed it just resets the two members.
void StressTestRunner::end_paint_count() {
    if (counted_canvas_ != nullptr && paint_counter_ != nullptr) {
        counted_canvas_->removeEventFilter(paint_counter_.get());
    }
    counted_canvas_ = nullptr;
    paint_counter_.reset();
}

void StressTestRunner::phase_setup() {
    // A side of 2048 gives about 4.19 megapixels. The first factor is widened to double, so the
    // product cannot overflow an int.
    const double megapixels = static_cast<double>(canvas_px_) * canvas_px_ / 1'000'000.0;
    if (!begin_step(QStringLiteral("01_create_document"), QStringLiteral("Create document + first composite"),
                    QStringLiteral("setup"), megapixels)) {
        return;
    }
    reset_document(window_, canvas_px_, canvas_px_, QColor(58, 56, 60), tr("Stress test"), 72.0, QString(),
                   std::nullopt);
    // Inside the timed step, so at 16 and 32 bits the step also carries the conversion and one
    // more settling.
    apply_bit_depth();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->fit_to_view();
    }
    QCoreApplication::processEvents();
    // The step ends when the first full picture is done, not when the document merely exists.
    settle();
    finish_step();
}

// Depths other than 16 and 32 leave the document as reset_document made it. The conversion works
// on the document directly, so the window's actions and the canvas are told about it by hand.
void StressTestRunner::apply_bit_depth() {
    if (options_.bit_depth != 16 && options_.bit_depth != 32) {
        return;
    }
    convert_document_depth(window_.document(), options_.bit_depth == 32 ? BitDepth::f32 : BitDepth::u16);
    window_.refresh_bit_depth_actions();
    window_.update_document_action_state();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->document_changed();
    }
    settle();
}

// ---- Input simulation.

void StressTestRunner::send_mouse(QEvent::Type type, QPoint widget_point, Qt::MouseButton button,
                                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const QPointF local(widget_point);
    const QPointF global(canvas->mapToGlobal(widget_point));
    // Sent, not posted: the handler has finished when sendEvent returns, so the event can live on
    // the stack and its handling falls inside the step.
    QMouseEvent event(type, local, global, button, buttons, modifiers, QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(canvas, &event);
    ++step_inputs_;
    // Handles queued work such as paints after each event. Without this Qt could merge the updates
    // of a whole drag into one paint, and the step would no longer measure interactive drawing.
    QCoreApplication::processEvents();
}

void StressTestRunner::send_key(int key, Qt::KeyboardModifiers modifiers) {
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), false, 1);
    QCoreApplication::sendEvent(canvas, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), false, 1);
    QCoreApplication::sendEvent(canvas, &release);
    // A press and its release count as one input, whereas each mouse event counts by itself.
    ++step_inputs_;
    QCoreApplication::processEvents();
}

// Maps a document point to the canvas widget. When it falls outside the view, the view is fitted
// to the document and the point mapped again, so a drag can change the zoom on its way. Without a
// canvas the result is (0, 0).
QPoint StressTestRunner::doc_to_widget(QPoint document_point) {
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return {};
    }
    const QPoint first = canvas->widget_position_for_document_point(document_point);
    // One pixel larger each way, so points on the far edges still pass: on a canvas 800 wide x =
    // 800 is accepted and 801 refits the view.
    if (QRect(0, 0, canvas->width() + 1, canvas->height() + 1).contains(first)) {
        return first;
    }
    canvas->fit_to_view();
    QCoreApplication::processEvents();
    canvas = window_.active_canvas();
    return canvas != nullptr ? canvas->widget_position_for_document_point(document_point) : QPoint();
}

void StressTestRunner::deliver_move(QPoint document_point) {
    const QPoint widget_point = doc_to_widget(document_point);
    if (window_.active_canvas() == nullptr) {
        return;
    }
    // By Qt's convention a move names no causing button; the held left button in the button state
    // is what makes it a drag.
    send_mouse(QEvent::MouseMove, widget_point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
}

// Presses at the first point, makes the given number of moves per segment and releases at the last
// point. Three points at 4 steps give 8 moves, 10 inputs in all. Fewer than two points send
// nothing, and zero steps go straight from press to release.
void StressTestRunner::drag_path(const std::vector<QPoint>& points, int steps) {
    if (points.size() < 2) {
        return;
    }
    send_mouse(QEvent::MouseButtonPress, doc_to_widget(points.front()), Qt::LeftButton, Qt::LeftButton,
               Qt::NoModifier);
    if (steps > 0) {
        for (std::size_t k = 1; k < points.size(); ++k) {
            const QPoint a = points[k - 1];
            const QPoint b = points[k];
            const int dx = b.x() - a.x();
            const int dy = b.y() - a.y();
            // Starts at 1, since the pointer already stands on the segment's start, and ends
            // exactly on its end point. From x = 10 to 20 in 4 steps the moves go to 13, 15, 18
            // and 20, because lround takes halves away from zero.
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                // Each point is mapped as it is sent, because the view may have changed since the
                // previous one.
                deliver_move(QPoint(a.x() + static_cast<int>(std::lround(t * dx)),
                                    a.y() + static_cast<int>(std::lround(t * dy))));
            }
        }
    }
    send_mouse(QEvent::MouseButtonRelease, doc_to_widget(points.back()), Qt::LeftButton, Qt::NoButton,
               Qt::NoModifier);
}

// Draws small shapes zoomed in. Widget points are whole pixels, so at zoom 0.25 one of them spans
// 4 document pixels and a small shape's corners would land in the wrong place.
void StressTestRunner::shape_drag(QPoint from, QPoint to) {
    const int span = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    CanvasWidget* canvas = window_.active_canvas();
    // The longer side is measured in view pixels: 40 document pixels at zoom 0.25 make 10, below
    // 18, so the view zooms in; at zoom 1 they make 40 and the drag runs as it is.
    if (canvas != nullptr && span > 0 && canvas->zoom() * span < 18.0) {
        // A margin of one span on each side leaves the shape about a third of the box.
        // normalized() is there for drags that run up or to the left.
        const QRect box = QRect(from, to).normalized().adjusted(-span, -span, span, span);
        canvas->zoom_to_document_rect(box);
        QCoreApplication::processEvents();
        drag_path({from, to}, 4);
        // The view ends up fitted to the document, not at the zoom it had before.
        if (CanvasWidget* after = window_.active_canvas()) {
            after->fit_to_view();
        }
        QCoreApplication::processEvents();
        return;
    }
    drag_path({from, to}, 4);
}

void StressTestRunner::draw_shape(CanvasTool tool, const QRect& rect, const QColor& color, int corner_radius) {
    window_.activate_tool(tool);
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // The mode is the one setting put back at the end. Fill, corner radius and primary colour stay
    // as set for whatever is drawn next.
    const int remembered = canvas->vector_tool_mode();
    canvas->set_vector_tool_mode(2);
    canvas->set_fill_shapes(true);
    // The shape tool's own fill paint would win over the primary colour the shape is drawn in.
    ShapePixelStyle style = canvas->shape_pixel_style();
    if (style.fill_paint) {
        style.fill_paint.reset();
        canvas->set_shape_pixel_style(style);
    }
    canvas->set_shape_corner_radius(std::max(0, corner_radius));
    canvas->set_primary_color(color);
    // The drag ends on the last pixel inside the rectangle: x = 10 and width 5 end at 14.
    drag_path({rect.topLeft(), QPoint(rect.x() + rect.width() - 1, rect.y() + rect.height() - 1)}, 4);
    if (CanvasWidget* after = window_.active_canvas()) {
        after->set_vector_tool_mode(remembered);
    }
}

// Replaces the panel's selection with the rows whose stored id is in the list; ids without a row
// are passed over. The list's signals stay on, so what listens to the selection follows.
void StressTestRunner::select_layer_rows(const std::vector<std::uint64_t>& ids) {
    QListWidget* list = window_.layer_list();
    if (list == nullptr) {
        return;
    }
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item == nullptr) {
            continue;
        }
        const auto id = item->data(Qt::UserRole).toULongLong();
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            item->setSelected(true);
        }
    }
    QCoreApplication::processEvents();
}

// The first id becomes the active layer and the whole set the canvas's selection, so the order of
// the ids matters at its front.
void StressTestRunner::select_move_targets(const std::vector<std::uint64_t>& ids) {
    if (ids.empty()) {
        return;
    }
    window_.document().set_active_layer(ids.front());
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_selected_layer_ids(ids);
    }
    window_.refresh_layer_list(false, {});
    QCoreApplication::processEvents();
    // The list's refresh hands the canvas the panel's one selected row; the
    // Move tool must carry every target.
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_selected_layer_ids(ids);
    }
}

// Makes a layer active with no row left selected from before. An id of 0, which the helpers below
// return when they made nothing, is ignored.
void StressTestRunner::activate_layer_for_insert(std::uint64_t id) {
    if (id == 0 || window_.document().find_layer(id) == nullptr) {
        return;
    }
    if (QListWidget* list = window_.layer_list()) {
        // The list must not announce an empty selection while the old layer is still active. The
        // earlier blocked state is put back rather than plain false, so a block set by a caller
        // survives.
        const bool was_blocked = list->blockSignals(true);
        list->clearSelection();
        list->blockSignals(was_blocked);
    }
    window_.document().set_active_layer(id);
    window_.refresh_layer_list(false, {});
    QCoreApplication::processEvents();
}

// ---- Layer and content helpers.

std::uint64_t StressTestRunner::add_named_layer(const QString& name) {
    // The new layer is found as the active one, so this relies on add_layer activating what it
    // adds.
    window_.add_layer(nullptr, false);
    const std::optional<std::uint64_t> active = window_.document().active_layer_id();
    if (!active) {
        return 0;
    }
    if (Layer* layer = window_.document().find_layer(*active)) {
        layer->set_name(name.toStdString());
    }
    return *active;
}

void StressTestRunner::rename_active_layer_to(const QString& name) {
    const std::optional<std::uint64_t> active = window_.document().active_layer_id();
    if (!active) {
        return;
    }
    // Written straight to the layer, with no undo state and no refresh of the panel here.
    if (Layer* layer = window_.document().find_layer(*active)) {
        layer->set_name(name.toStdString());
    }
}

// Types a text layer through the window's inline editor: size and colour first, then open, fill,
// commit. Returns the layer active after the commit, or 0 with a warning when no editor opened.
std::uint64_t StressTestRunner::add_text_layer(QPoint point, const QString& text, int size, const QColor& color) {
    if (auto* spin = window_.findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"))) {
        // Quietly: the size is for the new text, not for the text layer still active.
        const QSignalBlocker quiet(spin);
        // The size comes in pixels and the spin box holds points, so the document does the
        // conversion. Requests below 4 pixels are raised to 4, and the result to at least 1 point.
        spin->setValue(std::max(1.0, text_pixels_to_points(std::max(size, 4), window_.document())));
    }
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_primary_color(color);
    }
    window_.add_text_at(point, QRect(), true);
    QCoreApplication::processEvents();
    QTextEdit* editor = nullptr;
    if (CanvasWidget* canvas = window_.active_canvas()) {
        // Found by object name among the canvas's children; if the editor's name changed, each
        // call would end in the warning below.
        editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    }
    if (editor == nullptr) {
        report_.warnings.append(QStringLiteral("Text editor did not open at %1,%2").arg(point.x()).arg(point.y()));
        return 0;
    }
    editor->setPlainText(text);
    // The editor shows small text at 8 screen pixels at least; the exact size
    // on the characters keeps the committed text at the size asked for.
    window_.apply_text_size_to_editor(*editor, std::nullopt);
    QCoreApplication::processEvents();
    window_.finish_active_text_editor();
    QCoreApplication::processEvents();
    return window_.document().active_layer_id().value_or(0);
}

void StressTestRunner::set_monospace_text_family() {
    auto* combo = window_.findChild<QFontComboBox*>(QStringLiteral("textFontCombo"));
    if (combo == nullptr) {
        return;
    }
    const QStringList families = font_families_without_foundries(QFontDatabase::families());
    // The first installed name wins, whatever the order of the machine's own list: with Menlo and
    // Courier New present, Courier New is taken. With none of them the family stays as it is, so
    // text steps can differ between machines.
    for (const char* candidate : {"Consolas", "Courier New", "DejaVu Sans Mono", "Menlo", "Monaco", "Courier"}) {
        if (families.contains(QLatin1String(candidate), Qt::CaseSensitive)) {
            combo->setCurrentFont(QFont(QLatin1String(candidate)));
            return;
        }
    }
}

// Puts the layers into a new folder through the window's own command and checks that it really
// came about. Returns the folder's id, or 0 with a warning.
std::uint64_t StressTestRunner::group_layers_into_folder(std::vector<std::uint64_t> ids, const QString& name) {
    // Drops the zeros left by layers that could not be made, so one failed layer does not spoil
    // the folder.
    std::erase(ids, std::uint64_t{0});
    if (ids.empty()) {
        report_.warnings.append(QStringLiteral("Folder %1 had no members").arg(name));
        return 0;
    }
    const std::vector<Layer>& top = window_.document().layers();
    // Highest index first: ids at positions 2, 7 and 4 are handed over as 7, 4, 2. Ids not found
    // at the top level have index -1 and come last.
    std::sort(ids.begin(), ids.end(),
              [&top](std::uint64_t a, std::uint64_t b) { return layer_index(top, a) > layer_index(top, b); });
    const std::optional<std::uint64_t> before = window_.document().active_layer_id();
    // Nested layers are counted too, so members moved into the folder still count and the folder
    // alone adds one: 12 before, 13 after.
    const std::int32_t layers_before = count_layers(window_.document().layers());
    window_.create_layer_folder_from_layers(ids);
    const std::optional<std::uint64_t> after = window_.document().active_layer_id();
    const Layer* folder = after ? window_.document().find_layer(*after) : nullptr;
    // A refused command leaves some other layer active; that one keeps its name.
    const bool made = folder != nullptr && folder->kind() == LayerKind::group && after != before &&
                      count_layers(window_.document().layers()) == layers_before + 1;
    if (made) {
        rename_active_layer_to(name);
    } else {
        report_.warnings.append(QStringLiteral("Folder %1 could not be created").arg(name));
    }
    QCoreApplication::processEvents();
    return made ? *after : 0;
}

void StressTestRunner::move_layer_into_folder(std::uint64_t layer_id, std::uint64_t folder_id, const QString& label) {
    if (layer_id == 0 || folder_id == 0) {
        return;
    }
    // Taken before the tree changes, so undo brings the old arrangement back.
    window_.push_undo_snapshot(label);
    Document& document = window_.document();
    std::optional<Layer> taken = take_layer_from_tree(document.layers(), layer_id);
    if (!taken) {
        return;
    }
    // Looked up after the removal, because taking a layer out can shift its siblings in memory and
    // leave an earlier pointer on the wrong one.
    Layer* folder = document.find_layer(folder_id);
    if (folder != nullptr && folder->kind() == LayerKind::group) {
        folder->add_child(std::move(*taken));
        document.set_active_layer(layer_id);
        window_.refresh_layer_list(false, {});
        window_.refresh_layer_controls();
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->document_changed();
        }
        QCoreApplication::processEvents();
        return;
    }
    // The layer is already out of the tree. Without a usable folder, for example one that lay
    // inside the layer taken, it is added to the document again instead of being lost with the
    // local.
    document.add_layer(std::move(*taken));
}

void StressTestRunner::set_layer_blend_mode(BlendMode mode) {
    auto* combo = window_.findChild<QComboBox*>(QStringLiteral("layerBlendModeCombo"));
    if (combo == nullptr) {
        return;
    }
    // Found by the mode stored with each item, so the order of the rows does not matter; a mode
    // the combo does not offer changes nothing.
    const int index = combo->findData(static_cast<int>(mode), Qt::UserRole);
    if (index < 0) {
        return;
    }
    window_.set_active_layer_blend(index);
    // Closed at once, so the edit is not still pending when the next command starts.
    window_.finish_pending_layer_blend_edit();
}

void StressTestRunner::set_layer_style_direct(std::uint64_t layer_id, const LayerStyle& style, const QString& label) {
    if (window_.document().find_layer(layer_id) == nullptr) {
        return;
    }
    window_.push_undo_snapshot(label);
    // The first lookup just keeps an unknown id from leaving an undo state behind. The layer is
    // fetched again after the snapshot, in case that moved it.
    Layer* layer = window_.document().find_layer(layer_id);
    if (layer == nullptr) {
        return;
    }
    // Effects can reach past the pixels, so the area is measured before and after the change and
    // the union repainted. If a shadow spanned x 90 to 210 and the new style needs 100 to 200, the
    // old fringe is still cleared.
    const Rect old_bounds = layer_render_bounds(*layer);
    clear_layer_psd_style_source(*layer);
    layer->layer_style() = style;
    const Rect new_bounds = layer_render_bounds(*layer);
    const QRect dirty = QRect(old_bounds.x, old_bounds.y, old_bounds.width, old_bounds.height)
                            .united(QRect(new_bounds.x, new_bounds.y, new_bounds.width, new_bounds.height));
    window_.refresh_layer_list(false, {});
    window_.refresh_layer_controls();
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->document_changed(dirty);
    }
}

// Writes the cells straight into the layer's pixels in one undo state. Colour and alpha are
// replaced, not blended, so where cells overlap the later one wins. Cells are in document
// coordinates; parts outside the layer's bounds are cut off.
void StressTestRunner::paint_cells_direct(std::uint64_t layer_id, const StressCellList& cells, const QString& label) {
    if (cells.empty()) {
        return;
    }
    window_.push_undo_snapshot(label);
    Layer* layer = window_.document().find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return;
    }
    const Rect bounds = layer->bounds();
    const QRect layer_rect(bounds.x, bounds.y, bounds.width, bounds.height);
    for (const auto& [rect, colour] : cells) {
        const QRect part = rect.intersected(layer_rect);
        if (part.isEmpty()) {
            continue;
        }
        PixelBuffer& pixels = layer->pixels();
        const PixelFormat format = pixels.format();
        // The byte distance between channels: at 16 bits it is 2, so red, green, blue and alpha
        // sit at bytes 0, 2, 4 and 6 of a pixel.
        const std::size_t sample = bytes_per_channel(format.depth);
        const bool alpha = format.channel_count >= 4;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                // Subtracting the bounds' corner turns a document position into one inside the
                // buffer; the intersection above keeps it in range.
                std::uint8_t* at = pixels.pixel(x - bounds.x, y - bounds.y);
                store_sample(at, format.depth, colour.red());
                store_sample(at + sample, format.depth, colour.green());
                store_sample(at + 2 * sample, format.depth, colour.blue());
                if (alpha) {
                    store_alpha(at + 3 * sample, format.depth, colour.alpha());
                }
            }
        }
        if (CanvasWidget* canvas = window_.active_canvas()) {
            // Reported cell by cell, so the canvas gets many small dirty rectangles instead of one
            // that spans them all.
            canvas->document_changed(part);
        }
    }
    window_.refresh_layer_thumbnails();
}

// Turns rows of letters into coloured squares. The origin counts in cells and the offset in
// pixels: with cell size 4, origin (3, 2) and offset (10, 10), the second letter of the first row
// lands at x = 10 + 4 × 4 = 26, y = 10 + 4 × 2 = 18.
void StressTestRunner::append_sprite_cells(StressCellList& cells, const char* const* rows, int row_count,
                                           QPoint origin, int cell_size, QPoint offset, bool mirror) {
    for (int j = 0; j < row_count; ++j) {
        const char* row = rows[j];
        const int length = static_cast<int>(std::strlen(row));
        for (int i = 0; i < length; ++i) {
            // Mirroring reads the row from its end while the positions still run left to right; in
            // a row of 8 the first square takes the letter at index 7.
            const std::optional<QColor> colour = sprite_colour(mirror ? row[length - 1 - i] : row[i]);
            if (!colour) {
                continue;
            }
            cells.emplace_back(QRect(offset.x() + cell_size * (origin.x() + i), offset.y() + cell_size * (origin.y() + j),
                                     cell_size, cell_size),
                               *colour);
        }
    }
}

// Crops a pixel layer to the smallest box around its nonzero alpha and shifts its bounds to match,
// so nothing moves on the canvas. It takes no undo state of its own.
void StressTestRunner::tighten_layer_to_opaque(std::uint64_t layer_id) {
    Layer* layer = window_.document().find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return;
    }
    const PixelBuffer& source = std::as_const(*layer).pixels();
    const PixelFormat format = source.format();
    if (format.channel_count < 4 || source.empty()) {
        return;
    }
    const std::size_t sample = bytes_per_channel(format.depth);
    const int width = source.width();
    const int height = source.height();
    // An inside-out box: the first pixel found sets all four sides, and a max_x still at -1 means
    // there was none.
    int min_x = width;
    int min_y = height;
    int max_x = -1;
    int max_y = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (alpha_nonzero(source.pixel(x, y) + 3 * sample, format.depth)) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    // A wholly transparent layer keeps its size, since an empty box has none to give; one that
    // already fits is not copied.
    if (max_x < 0 || (min_x == 0 && min_y == 0 && max_x == width - 1 && max_y == height - 1)) {
        return;
    }
    // Both ends are inclusive: columns 10 to 14 make 5.
    const int box_width = max_x - min_x + 1;
    const int box_height = max_y - min_y + 1;
    PixelBuffer tight(box_width, box_height, format);
    const std::size_t row_bytes = static_cast<std::size_t>(box_width) * bytes_per_pixel(format);
    for (int y = 0; y < box_height; ++y) {
        // Row by row, because the source's rows are wider than the box.
        std::memcpy(tight.pixel(0, y), source.pixel(min_x, min_y + y), row_bytes);
    }
    const Rect bounds = layer->bounds();
    // The new buffer is complete by now, since this call replaces the one source refers to. A
    // layer at x = 100 whose content starts in column 10 ends up at x = 110.
    set_layer_pixels_with_bounds(*layer, std::move(tight),
                                 Rect{bounds.x + min_x, bounds.y + min_y, box_width, box_height});
}

// Prepares the gradient tool and draws nothing itself. The tool is activated first, so whatever
// that does to the canvas's settings comes before the ones made here. The method is cast
// unchecked, so it has to be a valid GradientMethod number.
void StressTestRunner::set_gradient(int method, std::vector<GradientStop> stops, int opacity, bool reverse) {
    window_.activate_tool(CanvasTool::Gradient);
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    canvas->set_gradient_method(static_cast<GradientMethod>(method));
    canvas->set_gradient_reverse(reverse);
    canvas->set_gradient_opacity(opacity);
    canvas->set_gradient_stops(std::move(stops));
}

void StressTestRunner::set_linear_gradient(std::vector<GradientStop> stops, int opacity, bool reverse) {
    set_gradient(0, std::move(stops), opacity, reverse);
}

void StressTestRunner::set_radial_gradient(std::vector<GradientStop> stops, int opacity, bool reverse) {
    set_gradient(1, std::move(stops), opacity, reverse);
}

}  // namespace velmor::ui
