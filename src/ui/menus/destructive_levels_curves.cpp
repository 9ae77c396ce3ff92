// Image > Adjustments > Levels and Curves, and Filter > Camera Raw Filter:
// the active pixel layer changed in place. While the dialog is open the layer shows a preview computed on a
// worker from its unadjusted pixels; OK computes the result again under a
// progress dialog and records it as one undo step.

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <memory>
#include <utility>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "filters/filter_progress.h"
#include "ui/adjustments/adjustment_pixels.h"
#include "ui/adjustments/curves_canvas_hooks.h"
#include "ui/adjustments/curves_dialog.h"
#include "ui/adjustments/curves_histograms.h"
#include "ui/adjustments/levels_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/image_commands.h"
#include "ui/raw/camera_raw_filter_dialog.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QRect qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// The levels are sanitized before the question is asked, so the answer is about the sanitized
// record and not about the raw values of the dialog. False makes the preview show the unadjusted
// pixels and makes the commit skip its computation.
bool levels_settings_have_effect(LevelsAdjustment levels) {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::levels;
    settings.levels = sanitized_levels_adjustment(levels);
    return adjustment_has_effect(settings);
}

// Curves are judged exactly as given, with no sanitizing step. Preview and commit share this test,
// so they agree on which settings count as a change.
bool curves_settings_have_effect(const CurvesAdjustment& curves) {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::curves;
    settings.curves = curves;
    return adjustment_has_effect(settings);
}

// Levels puts back the layer's pixels, Curves the whole layer value.
struct Unadjusted {
    // Ids instead of pointers: each use goes through layer_of, which gives null once the session
    // or the layer is gone.
    std::int64_t session_id = 0;
    std::uint64_t id = 0;
    Rect bounds;
    // Shared and const because the restore hook, the preview source, the colour sampler and the
    // commit all read this one buffer. Copying the struct into a closure therefore copies no
    // pixels, and no reader may write through it.
    std::shared_ptr<const PixelBuffer> pixels;
    // Also the switch in put_back: when set, the whole layer value is assigned, otherwise only the
    // pixels at `bounds` are written.
    std::shared_ptr<const Layer> layer;  // Curves only
};

// The layer of the command's own document, found again by ids: the document
// may have been closed while events ran.
Layer* layer_of(MainWindow& window, std::int64_t session_id, std::uint64_t id) {
    // Null for a closed session as well as for a missing layer. Look the layer up again after
    // anything that may run events instead of keeping the pointer.
    DocumentSession* session = window.session_with_id(session_id);
    return session != nullptr ? session->document.find_layer(id) : nullptr;
}

// Records no undo step and does nothing when the layer is gone. It runs after the dialog on OK as
// well as on cancel, because the commit has to start from the unadjusted layer.
void put_back(MainWindow& window, const Unadjusted& unadjusted) {
    Layer* layer = layer_of(window, unadjusted.session_id, unadjusted.id);
    if (layer == nullptr) {
        return;
    }
    if (unadjusted.layer) {
        *layer = *unadjusted.layer;
    } else {
        set_layer_pixels_preserving_origin(*layer, *unadjusted.pixels, unadjusted.bounds);
    }
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed(qrect(unadjusted.bounds));
    }
}

// Puts the saved layer back when the command leaves before its tear-down.
class RestoreGuard {
public:
    // `saved` is a copy of the layer, so the guard must be built before the first preview is
    // shown; built later it would preserve adjusted pixels.
    RestoreGuard(MainWindow& window, std::int64_t session_id, std::shared_ptr<DestructiveAdjustmentPreviewState> state,
                 Layer saved)
        : window_(&window), session_id_(session_id), state_(std::move(state)), saved_(std::move(saved)) {}
    RestoreGuard(const RestoreGuard&) = delete;
    RestoreGuard& operator=(const RestoreGuard&) = delete;
    ~RestoreGuard() {
        if (!armed_) {
            return;
        }
        // The preview is closed before the layer is written, because a result shown afterwards
        // would replace the restored pixels.
        close_async_pixel_preview(state_);
        if (window_ == nullptr) {
            return;
        }
        if (Layer* layer = layer_of(*window_, session_id_, saved_.id()); layer != nullptr) {
            *layer = saved_;
            if (window_ != nullptr && window_->active_canvas() != nullptr) {
                window_->active_canvas()->document_changed();
            }
        }
    }
    // Call this once the layer has been put back by other means. A guard still armed at the end of
    // a successful command would overwrite the committed pixels with the saved layer.
    void disarm() noexcept { armed_ = false; }

private:
    // Turns null if the window is destroyed while the dialog runs events, and the destructor then
    // leaves the layer alone.
    QPointer<MainWindow> window_;
    std::int64_t session_id_;
    std::shared_ptr<DestructiveAdjustmentPreviewState> state_;
    Layer saved_;
    bool armed_ = true;
};

// Pairs the begin and end of a processing operation on the canvas, also when an exception or an
// early return leaves the scope. A canvas deleted in between has turned the QPointer null and gets
// no end call.
class ProcessingGuard {
public:
    explicit ProcessingGuard(CanvasWidget* canvas) : canvas_(canvas) {
        if (canvas_ != nullptr) {
            canvas_->begin_processing_operation(QString(), -1);
        }
    }
    ProcessingGuard(const ProcessingGuard&) = delete;
    ProcessingGuard& operator=(const ProcessingGuard&) = delete;
    ~ProcessingGuard() { end(); }
    // Clears the pointer after ending, so an explicit call followed by the destructor ends the
    // operation once.
    void end() {
        if (canvas_ != nullptr) {
            canvas_->end_processing_operation();
        }
        canvas_ = nullptr;
    }

private:
    QPointer<CanvasWidget> canvas_;
};

// The guards of every destructive command on the active layer: a document,
// no dialog holding the edit lock, an editable RGB pixel layer (rasterized
// after asking when procedural) that is no smart object and whose pixels are
// not locked. The layer's id, or nothing after the refusal was shown.
std::optional<std::uint64_t> destructive_target_layer(MainWindow& window, const QString& name) {
    if (!window.has_active_document()) {
        return std::nullopt;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return std::nullopt;
    }
    Document& document = window.document();
    // Comes before the active id is read, so that a document with a single layer and no active one
    // can still give a target.
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = std::as_const(document).active_layer_id();
    if (!active) {
        window.show_select_layer_first(name);
        return std::nullopt;
    }
    const std::uint64_t id = *active;
    const QString not_editable = MainWindow::tr("Select an editable RGB pixel layer");
    // This pointer is good only up to the rasterize prompt, which may change the layer. The check
    // after the prompt looks the layer up again by id.
    const Layer* layer = std::as_const(document).find_layer(id);
    if (!editable_rgb_layer_any_depth(layer)) {
        window.show_status_error(not_editable);
        return std::nullopt;
    }
    if (layer_is_smart_object(*layer)) {
        window.show_status_error(
            MainWindow::tr("Rasterize the Smart Object before applying destructive filters or adjustments"));
        return std::nullopt;
    }
    if (window.layer_id_locks_image_pixels(id)) {
        window.show_status_error(MainWindow::tr("Layer pixels are locked."));
        return std::nullopt;
    }
    // Asked last, after every refusal that needs no answer: nobody is asked to rasterize a layer
    // that would then be turned down for its pixel lock.
    if (!prompt_rasterize_procedural_layer(window, id, name)) {
        return std::nullopt;
    }
    if (!editable_rgb_layer_any_depth(std::as_const(window.document()).find_layer(id))) {
        window.show_status_error(not_editable);
        return std::nullopt;
    }
    return id;
}

// The steps shared by Levels and Curves. `apply` runs the adjustment on a
// buffer at the layer bounds under the selection with an optional progress;
// `dialog` runs the settings dialog with the preview, the unadjusted pixels
// and the canvas hooks.
template <typename T, typename Effect, typename Apply, typename Dialog>
void run_destructive_adjustment_steps(MainWindow& window, const QString& name, const QString& cancelled,
                                      bool whole_layer, Effect have_effect, Apply apply, Dialog dialog) {
    // Runs before anything is copied or locked. A refusal has already been shown by then, so the
    // return is silent.
    const std::optional<std::uint64_t> checked = destructive_target_layer(window, name);
    if (!checked) {
        return;
    }
    const std::uint64_t id = *checked;
    Document& document = window.document();
    const std::int64_t session_id = window.session().id;
    const Layer* layer = std::as_const(document).find_layer(id);

    Unadjusted unadjusted;
    unadjusted.session_id = session_id;
    unadjusted.id = id;
    // Read once and used for every later write. Previews, restoring and commit all place their
    // pixels at this same origin.
    unadjusted.bounds = layer->bounds();
    if (whole_layer) {
        unadjusted.layer = std::make_shared<const Layer>(*layer);
    }
    unadjusted.pixels = std::make_shared<const PixelBuffer>(layer->pixels());
    CanvasWidget* canvas = window.active_canvas();
    // Captured once, before the dialog opens, and used by previews and commit alike. Without a
    // selection it is a default FilterSelection.
    const FilterSelection selection =
        canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
    const Rect bounds = unadjusted.bounds;

    // The hooks capture this guarded pointer and not the reference, because they run from events
    // and could otherwise reach a window that has been destroyed.
    QPointer<MainWindow> guarded(&window);
    DestructiveAdjustmentPreviewHooks hooks;
    // Each preview starts from this buffer and not from the shown layer, so adjustments do not
    // pile up: going from a shift of 10 to one of 20 gives 20 on the original, not 30.
    hooks.source = unadjusted.pixels;
    hooks.restore_source = [guarded, unadjusted] {
        if (guarded != nullptr) {
            put_back(*guarded, unadjusted);
        }
    };
    // The layer is looked up at every delivery, so a result that arrives after the document was
    // closed is dropped. The bounds are the captured ones, which match the size of the source
    // buffer.
    hooks.show_preview = [guarded, session_id, id, bounds](PixelBuffer pixels) {
        if (guarded == nullptr) {
            return;
        }
        if (Layer* shown = layer_of(*guarded, session_id, id); shown != nullptr) {
            set_layer_pixels_preserving_origin(*shown, std::move(pixels), bounds);
            if (CanvasWidget* on = guarded->active_canvas()) {
                on->document_changed(qrect(bounds));
            }
        }
    };
    hooks.set_busy = [guarded](bool busy) {
        CanvasWidget* on = guarded != nullptr ? guarded->active_canvas() : nullptr;
        if (on == nullptr) {
            return;
        }
        if (busy) {
            on->begin_preview_render();
        } else {
            on->end_preview_render();
        }
    };
    const auto state = make_destructive_adjustment_preview_state(std::move(hooks));
    // Two cases lead to the plain source: preview switched off, and settings without effect. For
    // example, preview on with neutral settings sets show_source and queues no computation.
    const AdjustmentPreview<T> preview = [state, bounds, selection, have_effect, apply](bool on, const T& settings) {
        DestructiveAdjustmentPreviewRequest request;
        if (on && have_effect(settings)) {
            // Everything is captured by value because the closure runs later on a worker, when the
            // settings passed to this call may be gone. The null progress means a preview reports
            // no stages.
            request.compute = [bounds, selection, settings, apply](PixelBuffer& buffer) {
                apply(buffer, bounds, selection, settings, nullptr);
            };
        } else {
            request.show_source = true;
        }
        // Read into a local first: the request is moved in the next call, and the order in which
        // function arguments are initialized is not fixed.
        const bool immediate = request.show_source;
        enqueue_async_pixel_preview(state, std::move(request), immediate);
    };

    // Taken only after destructive_target_layer, which refuses a command while the edit lock is
    // held.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Declared after the lock and therefore destroyed before it, so that on an early exit the
    // layer is restored while other edits are still kept out. `*layer` is still unadjusted at this
    // point.
    RestoreGuard restore(window, session_id, state, *layer);
    const std::shared_ptr<const PixelBuffer> source = unadjusted.pixels;
    // The sampler renders a single pixel of the document with the unadjusted pixels standing in
    // for those of the layer. A preview on the canvas thus does not change the colour that is
    // picked. No document or a null image gives an invalid QColor.
    const CurvesDialogHooks canvas_hooks =
        curves_canvas_hooks(canvas, [guarded, id, source, bounds](QPoint point) -> QColor {
            if (guarded == nullptr || !guarded->has_active_document()) {
                return {};
            }
            const QImage image = qimage_from_document_rect_with_layer_pixels(
                std::as_const(*guarded).document(), QRect(point, QSize(1, 1)), true, id, *source, bounds);
            return image.isNull() ? QColor() : image.pixelColor(0, 0);
        });
    const std::optional<T> accepted = dialog(&window, preview, *unadjusted.pixels, canvas_hooks);

    // The preview has to be closed before put_back, for the same reason as in RestoreGuard. This
    // happens for OK and cancel alike.
    close_async_pixel_preview(state);
    // The document may have gone while the dialog ran. The guard is still armed here; its
    // destructor finds no layer and writes nothing.
    if (layer_of(window, session_id, id) == nullptr) {
        return;
    }
    // Needed on OK too: the undo snapshot taken further down must hold the unadjusted pixels, not
    // the last preview.
    put_back(window, unadjusted);
    restore.disarm();
    if (!accepted) {
        window.statusBar()->showMessage(cancelled);
        return;
    }
    // The edit lock stays held through the commit: the progress dialog runs
    // events, and nothing else may change the layer meanwhile.
    PixelBuffer working = *unadjusted.pixels;
    // Settings without effect skip the computation, leave `working` equal to the source and end in
    // the "made no changes" message below.
    if (have_effect(*accepted)) {
        ProcessingGuard processing(window.active_canvas());
        QProgressDialog progress(MainWindow::tr("Applying %1...").arg(name), MainWindow::tr("Cancel"), 0, 100,
                                 &window);
        progress.setObjectName(QStringLiteral("adjustmentProgressDialog"));
        // Updating a window-modal progress dialog processes events. This is why the session and
        // the layer are looked up again after the computation.
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        remember_dialog_position(progress);
        progress.setValue(0);
        try {
            // The compute closure captures locals by reference, `working` among them, so this call
            // must not return before the computation has ended. The reporter passed to `apply` is
            // what sets this run apart from a preview.
            run_filter_compute_with_progress(
                progress,
                [name](const QString& stage) { return MainWindow::tr("Applying %1...\n%2").arg(name, stage); },
                [guarded] {
                    if (guarded != nullptr && guarded->active_canvas() != nullptr) {
                        guarded->active_canvas()->tick_processing_operation();
                    }
                },
                [&](FilterProgress& reporter) { apply(working, bounds, selection, *accepted, &reporter); });
        } catch (const FilterCancelled&) {
            // The computation wrote only to `working`, which is dropped here, so no undo step
            // exists at this point. The pixel-only commands write the saved pixels once more and
            // repaint.
            if (!whole_layer) {
                put_back(window, unadjusted);
            }
            window.statusBar()->showMessage(cancelled);
            return;
        }
        progress.setValue(100);
        progress.close();
        processing.end();
    }
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr || session->document.find_layer(id) == nullptr) {
        return;  // closed or gone meanwhile: nothing to record against
    }
    // Settings with an effect can still change nothing, for instance when the selection does not
    // touch the layer. Comparing the buffers keeps an empty step out of the history.
    if (pixel_buffers_equal(working, *unadjusted.pixels)) {
        window.statusBar()->showMessage(MainWindow::tr("%1 made no changes").arg(name));
        return;
    }
    // The snapshot comes before the write so that undo returns to the unadjusted pixels. The
    // target is looked up after it, so no layer pointer is held across the call.
    window.push_undo_snapshot(*session, name, 0);
    Layer* target = session->document.find_layer(id);
    set_layer_pixels_preserving_origin(*target, std::move(working), bounds);
    // The canvas of the command's own session is repainted, which need not be the active one.
    if (CanvasWidget* on = session->canvas) {
        on->document_changed(qrect(bounds));
    }
    window.refresh_layer_thumbnails();
    window.statusBar()->showMessage(MainWindow::tr("Applied %1").arg(name));
}

// A menu slot lets no exception out: a failure (the guards have put the
// unadjusted layer back by then) is shown in the "Filter failed" box.
template <typename T, typename... Args>
void run_destructive_adjustment(MainWindow& window, Args&&... args) {
    // By the time the handler runs, the stack has unwound: the edit lock is released and the
    // progress dialog is gone before the message box opens. Failed allocations are caught here
    // too, since std::bad_alloc is a std::exception.
    try {
        run_destructive_adjustment_steps<T>(window, std::forward<Args>(args)...);
    } catch (const std::exception& error) {
        show_critical_message(&window, MainWindow::tr("Filter failed"), translate_data_text(error.what()),
                              QStringLiteral("filterFailedMessageBox"));
    }
}

}  // namespace

// Opens on default levels each time, with histograms counted from the unadjusted pixels. The
// `false` selects restoring by pixels only.
void levels_dialog(MainWindow& window) {
    const auto apply = [](PixelBuffer& buffer, Rect bounds, const FilterSelection& selection,
                          const LevelsAdjustment& levels, const FilterProgress* progress) {
        apply_levels_to_pixels(buffer, bounds, selection, levels, progress);
    };
    const auto dialog = [](QWidget* parent, const AdjustmentPreview<LevelsAdjustment>& preview,
                           const PixelBuffer& pixels, const CurvesDialogHooks& hooks) {
        return request_levels_settings(parent, preview, LevelsAdjustment{},
                                       curves_histograms_from_pixels(&pixels, {}), hooks);
    };
    run_destructive_adjustment<LevelsAdjustment>(window, MainWindow::tr("Levels"), MainWindow::tr("Cancelled Levels"),
                                                 false, levels_settings_have_effect, apply, dialog);
}

// Same frame as Levels, but the `true` keeps the whole layer value, which put_back then assigns.
void curves_dialog(MainWindow& window) {
    const auto apply = [](PixelBuffer& buffer, Rect bounds, const FilterSelection& selection,
                          const CurvesAdjustment& curves, const FilterProgress* progress) {
        apply_curves_to_pixels(buffer, bounds, selection, curves, progress);
    };
    const auto dialog = [](QWidget* parent, const AdjustmentPreview<CurvesAdjustment>& preview,
                           const PixelBuffer& pixels, const CurvesDialogHooks& hooks) {
        return request_curves_settings(parent, preview, CurvesAdjustment{},
                                       curves_histograms_from_pixels(&pixels, {}), hooks);
    };
    run_destructive_adjustment<CurvesAdjustment>(window, MainWindow::tr("Curves"), MainWindow::tr("Cancelled Curves"),
                                                 true, curves_settings_have_effect, apply, dialog);
}

// Runs any other kind through the same steps, with AdjustmentSettings as the record. The title
// doubles as undo label and as the name in the progress and status texts.
void direct_adjustment_dialog(MainWindow& window, const QString& title, const DirectAdjustmentKindDialog& dialog) {
    const auto apply = [](PixelBuffer& buffer, Rect bounds, const FilterSelection& selection,
                          const AdjustmentSettings& settings, const FilterProgress* progress) {
        apply_adjustment_settings_to_pixels(buffer, bounds, selection, settings, progress);
    };
    const auto have_effect = [](const AdjustmentSettings& settings) { return adjustment_has_effect(settings); };
    // Capturing `dialog` by reference is enough because the frame finishes before this function
    // returns. The parent argument is dropped, so a dialog that needs a parent has to bring its
    // own.
    const auto run = [&dialog](QWidget*, const AdjustmentPreview<AdjustmentSettings>& preview,
                               const PixelBuffer& pixels, const CurvesDialogHooks& hooks) {
        return dialog(preview, pixels, hooks);
    };
    run_destructive_adjustment<AdjustmentSettings>(window, title, MainWindow::tr("Cancelled %1").arg(title), false,
                                                   have_effect, apply, run);
}

// Does not use the shared steps: the dialog works on a copy and returns finished pixels, and the
// layer is not written here before the commit. There is thus nothing to put back on cancel.
void camera_raw_filter_dialog(MainWindow& window) {
    const QString name = MainWindow::tr("Camera Raw Filter");
    const std::optional<std::uint64_t> target = destructive_target_layer(window, name);
    if (!target) {
        return;
    }
    const std::uint64_t id = *target;
    const std::int64_t session_id = window.session().id;
    const Layer* layer = std::as_const(window.document()).find_layer(id);
    CameraRawFilterRequest request;
    request.pixels = std::make_shared<const PixelBuffer>(layer->pixels());
    request.bounds = layer->bounds();
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && canvas->has_selection()) {
        request.selection = filter_selection(*canvas);
    }
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    const std::optional<CameraRawFilterOutcome> outcome = run_camera_raw_filter_dialog(&window, request);
    lock.release();
    if (!outcome) {
        window.statusBar()->showMessage(MainWindow::tr("Cancelled %1").arg(name));
        return;
    }
    DocumentSession* session = window.session_with_id(session_id);
    // Checked before the snapshot, so that a closed document, a missing layer or an outcome
    // without pixels leaves no undo step behind.
    if (session == nullptr || session->document.find_layer(id) == nullptr || !outcome->pixels) {
        return;
    }
    window.push_undo_snapshot(*session, name, 0);
    Layer* written = session->document.find_layer(id);
    if (written == nullptr) {
        return;
    }
    // Written at the bounds the dialog was given, not at bounds read again after it closed.
    set_layer_pixels_preserving_origin(*written, *outcome->pixels, request.bounds);
    if (CanvasWidget* on = session->canvas) {
        on->document_changed(qrect(request.bounds));
    }
    window.refresh_layer_thumbnails();
    window.statusBar()->showMessage(MainWindow::tr("Applied %1").arg(name));
}

}  // namespace velmor::ui
