/*
 * Runs a G'MIC filter to its end and writes the outcome into a document, either for the window
 * (apply_gmic_filter) or for a script (apply_gmic_filter_to_layer). Both build a GmicRunInput from
 * layer snapshots, render it on a worker thread while the interface thread keeps passing events,
 * and then write through write_gmic_render. Because events run during the wait, pointers to a
 * session or layer taken before it must not be used after it; the code goes back to the ids. The
 * window path ends in commit_gmic_render, which takes the undo snapshot before the first write and
 * reports the outcome.
 */
#include "ui/window/gmic/gmic_apply.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "filters/gmic/gmic_catalog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/gmic/gmic_display_text.h"
#include "ui/gmic/gmic_library.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <thread>

namespace velmor::ui {

namespace {

// Free functions have no tr of their own, so the lookup names the main window's context; strings
// here must be translated under that context to be found.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// The count n picks the plural form and replaces %n; %1 and %2 stay in the text for later arg
// calls.
QString tr_n(const char* text, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, n);
}

// Compares without regard to ASCII case and without the locale. "BACKGROUND" matches, while
// "Background 2" fails at once because it has 12 characters instead of 10.
bool ascii_background(const std::string& name) {
    if (name.size() != 10) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != "background"[i]) {
            return false;
        }
    }
    return true;
}

QRect qrect(Rect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// The worker of one run: started at construction, joined (after a cancel
// request when still running) at destruction at the latest.
class GmicRenderThread {
public:
    // The thread reads the caller's input by reference, so the input must outlive this object. The
    // thread is started in the constructor body, after the members it uses have been built.
    explicit GmicRenderThread(const GmicRunInput& input) : future_(promise_.get_future()) {
        thread_ = std::thread([this, &input] {
            result_ = render_gmic_filter(input, &control_);
            promise_.set_value();
        });
    }
    // The thread must be joined before the members it writes to go away. Asking for a cancel first
    // keeps the join short when the owner leaves early, for instance through an exception.
    ~GmicRenderThread() {
        control_.cancel.exchange(true);
        join();
    }
    GmicRenderThread(const GmicRenderThread&) = delete;
    GmicRenderThread& operator=(const GmicRenderThread&) = delete;

    gmic::RunControl& control() noexcept { return control_; }
    // Waits up to 15 ms for the worker, which paces the polling loops so that they do not spin.
    bool ready() { return future_.wait_for(std::chrono::milliseconds(15)) == std::future_status::ready; }
    // Joins first, so the result is completely written before it is moved out. It can be taken
    // once; the object then holds a moved-from result.
    GmicRenderResult take() {
        join();
        return std::move(result_);
    }

private:
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Used by both threads: progress comes out of the render and the cancel request goes in.
    gmic::RunControl control_;
    std::promise<void> promise_;
    std::future<void> future_;
    GmicRenderResult result_;
    std::thread thread_;
};

// Asks for availability before touching the library, so a null answer means either no G'MIC
// support or an unknown id.
const gmic::Filter* find_filter(const std::string& id) {
    if (!gmic_filters_available()) {
        return nullptr;
    }
    return gmic_library().catalog.find(id);
}

}  // namespace

void wait_for_gmic_run(QWidget* parent, CanvasWidget* canvas, const QString& display_text,
                       gmic::RunControl& control, const std::function<bool()>& ready,
                       const GmicKeepGoing& keep_going) {
    // Event handling below can destroy the canvas, so it is held by a guarded pointer and tested
    // before each use. The begin call here is paired with the end call after the loop.
    QPointer<CanvasWidget> guarded = canvas;
    if (guarded) {
        guarded->begin_processing_operation(QString(), -1);
    }
    QPointer<QProgressDialog> dialog = new QProgressDialog(tr("Applying %1...").arg(display_text), tr("Cancel"), 0,
                                                           100, parent);
    dialog->setObjectName(QStringLiteral("gmicProgressDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(1000);
    // With these two left on, Qt would reset or hide the dialog by itself at its maximum. The loop
    // alone decides when the dialog ends.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    remember_dialog_position(*dialog);
    // The dialog's own timer only runs while values arrive; a busy bar gets none.
    QElapsedTimer since_start;
    since_start.start();
    while (!ready()) {
        // User input waits until the dialog shows: it is modal from then on.
        const bool shown = dialog && dialog->isVisible();
        // Leaving out user input keeps clicks and keys from reaching the window before the modal
        // dialog covers it. They stay queued until the dialog is visible.
        QCoreApplication::processEvents(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 30);
        if (guarded) {
            guarded->tick_processing_operation();
        }
        if (dialog && !dialog->isVisible() && since_start.elapsed() >= dialog->minimumDuration()) {
            dialog->show();
        }
        if (dialog) {
            // A negative value means that the progress is unknown, and the range 0 to 0 turns the
            // bar into a busy indicator. Known values are rounded and held to 0 to 99, so 99.7
            // shows as 99 and the bar does not look finished while the worker still runs.
            const float progress = control.progress.load();
            if (progress >= 0.0f) {
                dialog->setRange(0, 100);
                dialog->setValue(std::clamp(static_cast<int>(std::lround(progress)), 0, 99));
            } else {
                dialog->setRange(0, 0);
            }
        }
        // For a modal dialog setValue passes events itself, so the pointer is tested again here. A
        // destroyed dialog counts as a cancel. The loop goes on after the request, because the
        // worker must come to its end before its result may be read.
        if (!dialog || dialog->wasCanceled()) {
            control.cancel.exchange(true);
        } else if (keep_going && !keep_going()) {
            control.cancel.exchange(true);
        }
    }
    if (dialog) {
        // The reset stops the dialog's own timer, and the pointer test above covers a parent that
        // has already deleted the dialog.
        dialog->reset();
        delete dialog.data();
    }
    if (guarded) {
        guarded->end_processing_operation();
    }
}

GmicRenderResult render_gmic_with_progress(MainWindow& window, const QString& display_text,
                                           const GmicRunInput& input, const GmicKeepGoing& keep_going) {
    // The worker reads input until it is joined, which happens in take, or in the destructor if
    // the wait throws. Either way that is before this function returns to the owner of input.
    GmicRenderThread worker(input);
    wait_for_gmic_run(&window, window.active_canvas(), display_text, worker.control(),
                      [&worker] { return worker.ready(); }, keep_going);
    return worker.take();
}

// The tests run from the specific to the general: layer choice, locked layers, memory, then the
// engine's own text. The last sentence is the fallback for a failure that set none of them.
QString gmic_failure_text(const GmicRenderResult& result, const QString& display_text) {
    if (result.no_matching_layers) {
        return tr("No layer matches the chosen input layers.");
    }
    if (result.no_editable_layers) {
        return tr("None of the chosen layers can be changed. Locked, text, shape and Smart Object layers stay as "
                  "they are.");
    }
    if (result.memory_needed_mb > 0) {
        return tr("%1 needs about %2 MB of memory for these layers, more than this computer can spare. Use fewer "
                  "input layers or a smaller image.")
            .arg(display_text, QString::number(result.memory_needed_mb));
    }
    if (!result.error.empty()) {
        return QString::fromStdString(result.error);
    }
    return tr("The filter returned no image.");
}

std::vector<std::uint64_t> insert_gmic_new_layers(Document& document, const std::vector<GmicNewLayer>& layers) {
    std::vector<std::uint64_t> ids;
    // Remembers for each anchor the layer last placed under it. Records of different anchors may
    // therefore be mixed in the list without disturbing each other's order.
    std::map<std::uint64_t, std::uint64_t> last_below;
    for (const GmicNewLayer& record : layers) {
        const std::uint64_t id = document.allocate_layer_id();
        Layer layer(id, record.name, record.pixels);
        // The size comes from the pixel buffer and not from the record, so bounds and pixels
        // agree.
        layer.set_bounds({record.bounds.x, record.bounds.y, record.pixels.width(), record.pixels.height()});
        layer.set_blend_mode(record.blend_mode);
        layer.set_opacity(record.opacity);
        layer.set_visible(record.visible);
        // Both branches give the same order from top to bottom. Records 1, 2, 3 for a normal
        // anchor A end as A, 1, 2, 3, each going under the one before. Over a background anchor
        // each goes directly onto it and pushes the earlier ones up, which ends as 1, 2, 3,
        // background.
        const Layer* anchor = std::as_const(document).find_layer(record.anchor_id);
        if (anchor != nullptr && ascii_background(anchor->name())) {
            insert_layer_after_anchor(document, std::move(layer), record.anchor_id);
        } else {
            // Stays empty for the first record whose anchor is gone from the document; later
            // records with the same anchor id then go below that first one.
            std::optional<std::uint64_t> below;
            if (const auto found = last_below.find(record.anchor_id); found != last_below.end()) {
                below = found->second;
            } else if (anchor != nullptr) {
                below = record.anchor_id;
            }
            insert_layer_below_anchor(document, std::move(layer), below);
            last_below[record.anchor_id] = id;
        }
        ids.push_back(id);
    }
    return ids;
}

std::size_t write_gmic_render(Document& document, GmicRenderResult& result) {
    // Moves the pixels out of the result, so a result can be written once. Ids and bounds stay
    // readable afterwards.
    for (GmicLayerResult& layer_result : result.layers) {
        if (Layer* layer = document.find_layer(layer_result.layer_id); layer != nullptr) {
            set_layer_pixels_with_bounds(*layer, std::move(layer_result.pixels), layer_result.bounds);
        }
    }
    return insert_gmic_new_layers(document, result.new_layers).size();
}

bool commit_gmic_render(MainWindow& window, std::int64_t session_id, std::uint64_t layer_id,
                        const QString& display_text, GmicRenderResult& result) {
    // A cancel is reported before any failure, since a cancelled run may also lack an image.
    if (result.cancelled) {
        window.statusBar()->showMessage(tr("Cancelled %1").arg(display_text));
        return false;
    }
    // An unsuitable layer choice gets a line in the status bar and no message box. A memory
    // shortage goes on to the box below.
    if ((result.no_matching_layers || result.no_editable_layers) && result.memory_needed_mb == 0) {
        window.show_status_error(gmic_failure_text(result, display_text));
        return false;
    }
    if (!result.ok) {
        // Both texts go into a single arg call, so a percent sign followed by a digit in the
        // failure text is not taken for a placeholder.
        show_critical_message(&window, tr("G'MIC Filter Library"),
                              tr("%1 could not be applied.\n\n%2").arg(display_text,
                                                                       gmic_failure_text(result, display_text)),
                              QStringLiteral("gmicErrorMessageBox"));
        return false;
    }
    // Leaves before the undo snapshot, so a run without effect adds no step to the history. It
    // still counts as success.
    if (result.layers.empty() && result.new_layers.empty()) {
        window.statusBar()->showMessage(tr("%1 made no changes").arg(display_text));
        return true;
    }
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    // Must come before the first write, because the snapshot has to hold the document as it was.
    window.push_undo_snapshot(*session, tr("Filter: %1").arg(display_text), 0);
    const GmicLayerResult* main = &result.layers.front();
    for (const GmicLayerResult& layer_result : result.layers) {
        if (layer_result.layer_id == layer_id) {
            main = &layer_result;
            break;
        }
    }
    const int new_width = main != nullptr ? main->bounds.width : 0;
    const int new_height = main != nullptr ? main->bounds.height : 0;
    const bool resized = main != nullptr && (main->bounds.width != main->previous_bounds.width ||
                                             main->bounds.height != main->previous_bounds.height);
    // Old and new areas are both repainted. A layer that shrinks from 100 x 100 to 50 x 50 pixels
    // would otherwise leave its old edge on the canvas.
    QRect dirty;
    for (const GmicLayerResult& layer_result : result.layers) {
        dirty = dirty.united(qrect(layer_result.previous_bounds)).united(qrect(layer_result.bounds));
    }
    const int n = static_cast<int>(result.layers.size());
    const std::size_t k = write_gmic_render(session->document, result);
    // New layers change the layer list, so the panels are rebuilt and the whole canvas is
    // repainted; without them the changed rectangle is enough. The filtered layer is made active
    // again if it still exists.
    if (k > 0) {
        if (session->document.find_layer(layer_id) != nullptr) {
            session->document.set_active_layer(layer_id);
        }
        window.refresh_layer_list();
        window.refresh_layer_controls();
        if (session->canvas != nullptr) {
            session->canvas->document_changed();
        }
    } else if (session->canvas != nullptr) {
        session->canvas->document_changed(dirty);
    }
    // A filter may bring colours an indexed document's palette does not hold.
    window.schedule_palette_compliance_check();
    QString message;
    if (n < 2) {
        if (k > 0) {
            message = tr("Applied %1 (new layers: %2)").arg(display_text).arg(k);
        } else if (resized) {
            // Reached with exactly one changed layer: there are no new ones, and an empty result
            // has already returned.
            message = tr("Applied %1. The layer is now %2 x %3 pixels.")
                          .arg(display_text)
                          .arg(new_width)
                          .arg(new_height);
        } else {
            message = tr("Applied %1").arg(display_text);
        }
    } else if (k > 0) {
        message = tr_n("Applied %1 to %n layer(s) (new layers: %2)", n).arg(display_text).arg(k);
    } else {
        message = tr_n("Applied %1 to %n layer(s)", n).arg(display_text);
    }
    window.statusBar()->showMessage(message);
    return true;
}

bool apply_gmic_filter(MainWindow& window, const std::string& filter_id, const std::vector<std::string>& values,
                       char mode) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    const gmic::Filter* filter = find_filter(filter_id);
    if (filter == nullptr) {
        window.show_status_error(tr("This G'MIC filter is not available"));
        return false;
    }
    const QString display_text = gmic_display_text(filter->id, filter->name);
    const std::optional<std::uint64_t> target = gmic_target_layer(window, display_text);
    // The document and canvas are tested again after the target has been chosen, since the lines
    // below read both without a test.
    if (!target || !window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    // The id is noted before the wait, so the result goes to the session it was made from or
    // nowhere.
    const std::int64_t session_id = window.session().id;
    const Document& document = window.document();
    GmicRunInput input = make_gmic_run_input(gmic_layer_snapshots(document), *target, document, *filter, values,
                                             mode == 0 ? filter->input_mode : mode,
                                             filter_selection(*window.active_canvas()));
    GmicRenderResult result;
    {
        // No edit reaches the document and no tab switch happens while the filter runs.
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        result = render_gmic_with_progress(window, display_text, input, {});
    }
    return commit_gmic_render(window, session_id, *target, display_text, result);
}

GmicApplyOutcome apply_gmic_filter_to_layer(MainWindow& window, const GmicLayerRun& run, QString* error_text,
                                            std::size_t* new_layer_count) {
    // The error text is optional, so each refusal goes through here to test the pointer once.
    const auto fail = [&](const QString& text) {
        if (error_text != nullptr) {
            *error_text = text;
        }
        return GmicApplyOutcome::failed;
    };
    const gmic::Filter* filter = find_filter(run.filter_id);
    if (filter == nullptr) {
        return fail(tr("This G'MIC filter is not available"));
    }
    const QString display_text = gmic_display_text(filter->id, filter->name);
    DocumentSession* session = window.session_with_id(run.session_id);
    const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(run.layer_id) : nullptr;
    // A layer without at least one pixel in both directions is refused with the same text as a
    // missing one.
    if (layer == nullptr || !editable_rgb_layer_any_depth(layer) || layer->pixels().width() < 1 ||
        layer->pixels().height() < 1) {
        return fail(tr("Select an editable RGB pixel layer"));
    }
    if (layer_is_smart_object(*layer)) {
        return fail(tr("Rasterize the Smart Object before using %1").arg(display_text));
    }
    if (layer_is_text(*layer) || layer_is_vector_shape(*layer)) {
        return fail(tr("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
    }
    if ((layer_effective_lock_flags(session->document.layers(), run.layer_id) & kLayerLockImagePixels) != 0) {
        return fail(tr("Layer pixels are locked."));
    }
    CanvasWidget* canvas = session->canvas;
    // A session may have no canvas. Quick Mask is then not in question, and the run below gets a
    // default selection.
    if (canvas != nullptr && canvas->quick_mask_active()) {
        return fail(tr("%1 is unavailable in Quick Mask mode").arg(display_text));
    }
    GmicRunInput input = make_gmic_run_input(gmic_layer_snapshots(session->document), run.layer_id,
                                             session->document, *filter, run.values,
                                             run.mode == 0 ? filter->input_mode : run.mode,
                                             canvas != nullptr ? filter_selection(*canvas) : FilterSelection{});
    // Cleared because the wait below passes events that may remove the session or the layer. Code
    // after it has to look them up again by id.
    session = nullptr;
    layer = nullptr;
    GmicRenderResult result;
    {
        const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
        if (run.show_progress && window.active_canvas() != nullptr) {
            result = render_gmic_with_progress(window, display_text, input, run.keep_going);
        } else {
            // The silent variant shows no dialog and holds user input back for the whole run. A
            // refusal from keep_going requests a cancel, and the loop still waits for the worker
            // to finish.
            GmicRenderThread worker(input);
            while (!worker.ready()) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 30);
                if (run.keep_going && !run.keep_going()) {
                    worker.control().cancel.exchange(true);
                }
            }
            result = worker.take();
        }
    }
    if (result.cancelled) {
        return GmicApplyOutcome::cancelled;
    }
    if (!result.ok) {
        return fail(gmic_failure_text(result, display_text));
    }
    if (result.layers.empty() && result.new_layers.empty()) {
        return GmicApplyOutcome::unchanged;
    }
    // The wait processed events: the session or the layer may be gone.
    const auto target_exists = [&] {
        DocumentSession* current = window.session_with_id(run.session_id);
        return current != nullptr && std::as_const(current->document).find_layer(run.layer_id) != nullptr;
    };
    if (!target_exists()) {
        return fail(tr("Select an editable RGB pixel layer"));
    }
    // The callback is outside code and may change the session or its layers itself, which is why
    // the target is looked up once more after it.
    if (run.before_write && !run.before_write()) {
        return GmicApplyOutcome::failed;
    }
    if (!target_exists()) {
        return fail(tr("Select an editable RGB pixel layer"));
    }
    const std::size_t added = write_gmic_render(window.session_with_id(run.session_id)->document, result);
    if (new_layer_count != nullptr) {
        *new_layer_count = added;
    }
    window.schedule_palette_compliance_check();
    return GmicApplyOutcome::applied;
}

}  // namespace velmor::ui
