// The modal shape appearance run: edited copies computed on the GUI thread,
// their pixels rendered on a tracked background worker and landed only while
// the request is the newest, the layers and the pattern store put back on
// Cancel, and the accepted result landed as one undo step.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/vector/shape_layer_raster.h"
#include "ui/appearance/shape_appearance_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/adjustment_records_p.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// Compared with <= against whole milliseconds, so the wait after OK goes on at 59999 and gives up
// once 60000 have passed.
constexpr int kAcceptWaitLimitMs = 59999;
constexpr int kAcceptWaitSliceMs = 50;

// Looks the text up under the MainWindow context, because a free function has no tr() of its own
// and the strings belong to that class's translations.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

using PreviewState = AsyncPixelPreviewState<ShapeAppearanceSettings>;
using LayerList = std::vector<Layer>;

// What the function objects of one run share; used on the GUI thread, except
// `generation`, which the render workers read.
struct ModalRun {
    // The dialog and the wait after OK both run the event loop, so window and canvas can be
    // destroyed in the middle of a run; these pointers then read null instead of dangling.
    QPointer<MainWindow> window;
    QPointer<CanvasWidget> canvas;
    std::int64_t session_id = 0;
    // The layers as they stood when the run began, never written afterwards. Cancel copies them
    // back, compute_edited starts from them, and workers hold their own reference to compare
    // against.
    std::shared_ptr<const LayerList> before_layers;
    PatternStore patterns_before;
    std::shared_ptr<const LayerList> latest;  // the newest landed preview; null until one lands
    // Set when the newest request ended without a complete render and cleared when a new request
    // starts. If it is still set at OK, the result is rendered once more before it lands.
    bool preview_failed = false;
    std::shared_ptr<PreviewState> preview;
    // The cancel counter for workers, separate from the generation inside `preview`. A worker
    // stops when this one no longer has the value its request read; the one in `preview` decides
    // whether a finished result may still land.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);

    // The run's document, wherever its canvas now is; null once it closed.
    [[nodiscard]] DocumentSession* session() const {
        // Goes by id instead of keeping a pointer, so a document closed during the run gives null
        // here.
        return window != nullptr ? window->session_with_id(session_id) : nullptr;
    }
    [[nodiscard]] bool canvas_active() const {
        return window != nullptr && canvas != nullptr && window->active_canvas() == canvas;
    }

    // Puts the layers and the pattern store back as they were before the run. Does nothing when
    // the document has closed or is no longer shown by the run's canvas.
    void restore_before() {
        DocumentSession* held = session();
        if (held == nullptr || held->canvas != canvas || canvas == nullptr) {
            return;
        }
        // The whole store is replaced, which also drops the patterns that landed previews brought
        // in.
        held->document.metadata().pattern_store = patterns_before;
        for (const Layer& layer : *before_layers) {
            // Matched by id, not by position; a layer that has left the document in the meantime
            // is skipped.
            if (Layer* target = held->document.find_layer(layer.id())) {
                *target = layer;
            }
        }
        canvas->document_changed();
        // The thumbnails shown belong to the document in front, so they are refreshed only while
        // that is the run's own.
        if (canvas_active()) {
            window->refresh_layer_thumbnails();
        }
    }

    // Edited copies of the layers before the run, without pixels; the document
    // keeps the patterns before the run plus those the copies adopt.
    [[nodiscard]] std::shared_ptr<LayerList> compute_edited(const ShapeAppearanceSettings& settings) {
        // Each call starts from the layers before the run and never from an earlier preview, so
        // edits do not pile up: a width dragged from 3 to 5 and then to 8 is computed as 3 to 8.
        auto copies = std::make_shared<LayerList>(*before_layers);
        DocumentSession* held = session();
        if (held == nullptr) {
            return copies;
        }
        Document& document = held->document;
        // The store as it stands on entry may hold patterns from a landed preview. It is passed
        // along as the fallback source while the document's store is rebuilt from the one before
        // the run.
        const PatternStore fallback = document.metadata().pattern_store;
        document.metadata().pattern_store = patterns_before;
        for (Layer& copy : *copies) {
            const ShapeAppearanceSettings current = shape_appearance_settings(copy);
            // The recorded edits are replayed onto this layer's own appearance, so targets with
            // different settings keep whatever the edits did not touch.
            const ShapeAppearanceSettings result = shape_appearance_result_for(copy, current, settings);
            VectorShapeContent content = assemble_shape_appearance(*copy.vector_shape(), result);
            ensure_vector_fill_patterns(document, content, window->pattern_library(), &fallback);
            // render_changed and the final landing recognise an edited copy by its vector_shape()
            // pointer, so content that came out equal is not set again; doing so would cause a
            // needless render.
            if (!shape_vector_appearance_equal(*copy.vector_shape(), content)) {
                copy.set_vector_shape(std::move(content));
            }
        }
        return copies;
    }
};

// Renders the copies whose vector content differs from the layer before the
// run, while the generation holds; false when it moved on or a render threw.
bool render_changed(LayerList& layers, const LayerList& before, Rect rect, const PatternStore* store,
                    const std::atomic<std::uint64_t>& generation, std::uint64_t value) {
    for (std::size_t index = 0; index < layers.size(); ++index) {
        // Checked between layers only, since a raster already begun is not interrupted. With three
        // layers and a cancel during the second, the second is finished and the third is never
        // started.
        if (generation.load() != value) {
            return false;
        }
        if (index < before.size() && layers[index].vector_shape() != before[index].vector_shape()) {
            // A throwing raster becomes a false result, so the failure reaches land_preview
            // through its `complete` argument instead of escaping from the worker.
            try {
                update_vector_shape_raster(layers[index], rect, store);
            } catch (const std::exception&) {
                return false;
            }
        }
    }
    return true;
}

// The end of one preview request on the GUI thread, reached through the queued call of its worker
// or directly when no worker could start. The bookkeeping at the top and the start of the next
// request happen for stale and failed results too; only the landing in between is conditional.
void land_preview(const std::shared_ptr<ModalRun>& run, std::uint64_t serial, bool complete,
                  const std::shared_ptr<LayerList>& rendered, const std::shared_ptr<const PatternStore>& patterns) {
    const std::shared_ptr<PreviewState>& preview = run->preview;
    preview->running = false;
    // Balances the begin_processing_operation of request_preview, so it must run even for a result
    // that is thrown away.
    if (run->canvas != nullptr) {
        run->canvas->end_processing_operation();
    }
    DocumentSession* held = run->session();
    // A result lands only while the run's canvas is in front, its document is open, the preview
    // has not been closed and no newer request was made. For example, a result with serial 4 is
    // dropped once the generation is 5.
    if (run->canvas_active() && held != nullptr && !preview->closed && preview->generation == serial) {
        run->preview_failed = !complete;
        if (complete) {
            // `latest` gets its own copy of the list, which OK can land later without rendering
            // again.
            run->latest = std::make_shared<const LayerList>(*rendered);
            // The store goes in together with the layers, because their new contents may name
            // patterns that only this store holds.
            held->document.metadata().pattern_store = *patterns;
            for (const Layer& layer : *rendered) {
                if (Layer* target = held->document.find_layer(layer.id())) {
                    *target = layer;
                }
            }
            run->canvas->document_changed();
            run->window->refresh_layer_thumbnails();
        }
    }
    // Comes last, after `running` was cleared, so that a value which arrived during this render
    // gets its turn.
    start_pending_preview(preview);
}

// Starts one preview: the edited contents are computed here on the GUI thread, their pixels on a
// worker, and land_preview takes the result. Runs when the preview state asks for it.
void request_preview(const std::shared_ptr<ModalRun>& run, const ShapeAppearanceSettings& settings) {
    DocumentSession* held = run->session();
    if (held == nullptr || run->canvas == nullptr) {
        return;
    }
    Document& document = held->document;
    // compute_edited leaves the patterns it adopted in the document's store. That store is copied
    // for the worker and the former one put back, so the document takes on new patterns only if
    // this preview lands.
    PatternStore saved = document.metadata().pattern_store;
    std::shared_ptr<LayerList> edited = run->compute_edited(settings);
    auto patterns = std::make_shared<const PatternStore>(document.metadata().pattern_store);
    document.metadata().pattern_store = std::move(saved);

    const std::shared_ptr<PreviewState>& preview = run->preview;
    // The serial identifies the newest request to land_preview, while `value` is the cancel count
    // the worker compares with. A new request raises the first only; ending the run raises the
    // second and so stops the worker.
    const std::uint64_t serial = ++preview->generation;
    const std::uint64_t value = run->generation->load();
    preview->running = true;
    run->preview_failed = false;
    run->canvas->begin_processing_operation(translated("Updating shapes..."), -1);

    const Rect rect = Rect::from_size(document.width(), document.height());
    // Made here, so that the worker never holds the last reference to the run.
    std::function<void(bool)> deliver = [run, serial, edited, patterns](bool complete) {
        land_preview(run, serial, complete, edited, patterns);
    };
    try {
        run_tracked_background_worker([deliver = std::move(deliver), edited, patterns, rect, value,
                                       before = run->before_layers, generation = run->generation]() mutable {
            // From here until the queued call arrives the worker alone touches `edited`. `before`
            // and `patterns` are const and the rest was captured by value, so the document itself
            // is not read off the GUI thread.
            const bool complete = render_changed(*edited, *before, rect, patterns.get(), *generation, value);
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // Queued to the application object, so `deliver` runs in the GUI thread's event
                // loop and not on the worker.
                QMetaObject::invokeMethod(
                    app, [deliver = std::move(deliver), complete] { deliver(complete); }, Qt::QueuedConnection);
            }
        });
    } catch (const std::exception&) {
        // No worker could start: the request ends as a failed render.
        land_preview(run, serial, false, edited, patterns);
    }
}

// Cancels the previews and puts the layers back when the run is left by an exception.
struct PreviewRestoreGuard {
    // Null once the normal path has restored the layers itself; the destructor then does nothing.
    std::shared_ptr<ModalRun> run;
    ~PreviewRestoreGuard() {
        if (run == nullptr) {
            return;
        }
        // Workers are stopped and the preview closed before the layers go back, so that a late
        // result cannot land on top of the restored ones.
        ++*run->generation;
        close_async_pixel_preview(run->preview);
        run->restore_before();
    }
};

// Decides whether OK makes an undo step, by value and not by pointer: a copy whose content was
// replaced with an equal one counts as unchanged.
[[nodiscard]] bool appearance_changed(const Layer& before, const Layer& after) {
    if (!shape_appearance_equal(shape_appearance_settings(before), shape_appearance_settings(after))) {
        return true;
    }
    const VectorShapeContent* a = before.vector_shape();
    const VectorShapeContent* b = after.vector_shape();
    if (a == nullptr || b == nullptr) {
        // Both null means no change; only one null means content appeared or went away.
        return a != b;
    }
    if (!(a->path == b->path) || a->parts.size() != b->parts.size()) {
        return true;
    }
    // The part counts are equal at this point, so one index serves both lists. This catches
    // differences in single parts that the layer-wide settings compared above may not show.
    for (std::size_t index = 0; index < a->parts.size(); ++index) {
        if (!(a->parts[index].fill == b->parts[index].fill) || !(a->parts[index].stroke == b->parts[index].stroke)) {
            return true;
        }
    }
    return false;
}

// Does nothing when the window has no options bar or the bar has no vector paint options. Called
// after the dialog for OK and Cancel alike.
void rebuild_vector_stroke_dash_combo(const MainWindow& window) {
    if (OptionsBar* bar = options_bar_of(window)) {
        if (VectorPaintOptions* paint = vector_paint_options_of(*bar)) {
            paint->rebuild_dash_combo();
        }
    }
}

}  // namespace

// Refusals come first, then pending edits are finished, the targets are copied, and the dialog
// runs under the edit lock. On both outcomes the document is first put back to its state before
// the run; only then is an accepted result landed on it as one step.
bool edit_active_shape_appearance_modal(MainWindow& window, bool /*all_targets*/,
                                        const ShapeAppearanceModalDialog& run_dialog, bool options_bar_targets) {
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return false;
    }
    if (window.refuse_layer_dialog_during_transform()) {
        return false;
    }
    const QString no_target = translated("Select an unlocked, editable shape layer");
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        window.show_status_error(no_target);
        return false;
    }
    // Has to happen before the targets are copied and the pattern store is saved: the pending
    // edits then belong to the state that Cancel returns to, and not to this run's undo step.
    finish_pending_shape_appearance_edit(window);
    window.finish_pending_layer_opacity_edit();
    window.finish_pending_layer_fill_opacity_edit();
    window.finish_pending_layer_blend_edit();

    const std::vector<std::uint64_t> targets =
        options_bar_targets ? options_bar_shape_layer_ids(window) : editable_selected_shape_layer_ids(window);
    if (targets.empty()) {
        window.show_status_error(no_target);
        return false;
    }
    // Kept so that the layer list can be given the same selection again after the result has
    // landed.
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();

    auto run = std::make_shared<ModalRun>();
    run->window = &window;
    run->canvas = canvas;
    run->session_id = window.session().id;
    run->patterns_before = window.document().metadata().pattern_store;
    AppearanceDialogContext<ShapeAppearanceSettings> context;
    auto before = std::make_shared<LayerList>();
    for (const std::uint64_t id : targets) {
        const Layer* layer = std::as_const(window.document()).find_layer(id);
        // Guarantees vector content in each entry of `before`, which compute_edited dereferences
        // without a check.
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            continue;
        }
        before->push_back(*layer);
        context.layer_settings.push_back(shape_appearance_settings(*layer));
        context.layer_names.push_back(QString::fromStdString(layer->name()));
    }
    // Past this point the list has a first entry, which the dialog needs for its starting
    // settings. Nothing has been locked or previewed yet, so there is nothing to put back.
    if (before->empty()) {
        return false;
    }
    run->before_layers = std::move(before);
    // Counts the whole selection, skipped layers included: with five layers selected and two of
    // them locked, this is 5 beside three entries in `layer_settings`.
    context.selected_count = window.selected_or_active_layer_ids().size();
    context.summary_note = translated("Locked layers and layers without editable shapes are skipped.");

    // The run owns the preview state, which owns the callback below. A strong reference in there
    // would close a cycle and the run would never be freed.
    const std::weak_ptr<ModalRun> weak = run;
    run->preview = make_async_pixel_preview_state<ShapeAppearanceSettings>(
        [weak](const std::shared_ptr<PreviewState>& /*state*/, const ShapeAppearanceSettings& settings) {
            if (std::shared_ptr<ModalRun> held = weak.lock()) {
                request_preview(held, settings);
            }
        });
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Declared after the lock and therefore destroyed before it: when an exception leaves this
    // function, the layers are put back while edits are still locked.
    PreviewRestoreGuard guard{run};

    const CanvasRgbColors colors = canvas_rgb_colors(canvas);
    ShapeAppearanceSettings defaults;
    defaults.fill.kind = VectorFillKind::solid;
    defaults.fill.color = colors.primary;
    defaults.stroke.enabled = false;
    defaults.stroke.width = 3.0;
    defaults.stroke.alignment = VectorStrokeAlignment::inside;

    const std::function<void(const ShapeAppearanceSettings&)> preview_callback =
        [weak](const ShapeAppearanceSettings& settings) {
            std::shared_ptr<ModalRun> held = weak.lock();
            if (held == nullptr) {
                return;
            }
            if (!settings.preview) {
                ++*held->generation;
                ++held->preview->generation;
                held->restore_before();
            }
            enqueue_async_pixel_preview(held->preview, settings, false);
        };

    std::optional<ShapeAppearanceSettings> result;
    // A caller's own dialog starts from the first target's settings; the built-in one below gets
    // the context with the settings of all targets as well.
    if (run_dialog) {
        result = run_dialog(context.layer_settings.front(), preview_callback);
    } else {
        ShapeAppearanceShapeSource shapes;
        QPointer<MainWindow> owner(&window);
        shapes.library = [owner]() -> const CustomShapeLibrary* {
            return owner != nullptr ? &custom_shape_library_with_bundled(*owner) : nullptr;
        };
        shapes.open_manager = [owner](QWidget* parent) {
            if (owner != nullptr) {
                open_custom_shape_manager(*owner, parent);
            }
        };
        result = request_shape_appearance_settings(&window, preview_callback, context.layer_settings.front(), defaults,
                                                   &window.gradient_library(), &window.pattern_library(),
                                                   &window.document().metadata().pattern_store, colors.primary,
                                                   colors.secondary, window.dialog_field_units(), &context, shapes);
    }
    rebuild_vector_stroke_dash_combo(window);
    const bool accepted = result.has_value();

    const std::shared_ptr<PreviewState>& preview = run->preview;
    if (accepted) {
        // Gives a preview that is still rendering or queued the chance to land, so that OK can use
        // its pixels instead of rendering again on the GUI thread.
        QElapsedTimer clock;
        clock.start();
        QTimer wake;  // the longest one wait for an event lasts
        // WaitForMoreEvents blocks until something happens. The repeating timer makes that at most
        // about 50 ms, so the time limit is checked even when no other event comes.
        wake.start(kAcceptWaitSliceMs);
        while ((preview->running || preview->pending) && clock.elapsed() <= kAcceptWaitLimitMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // Read before the preview is closed below. Another render is needed when the wait ran out,
    // when no preview ever landed, or when the newest one failed.
    const bool final_needed = preview->running || preview->pending || run->latest == nullptr || run->preview_failed;
    ++*run->generation;
    close_async_pixel_preview(preview);

    // Looked up only now, because the document may have closed during the dialog or the wait.
    DocumentSession* session = run->session();
    // Settings without recorded edits would change nothing, so they are not rendered.
    if (accepted && final_needed && result->edits != nullptr && !result->edits->items.empty() && session != nullptr) {
        // Unlike in request_preview, the adopted patterns stay in the document's store here;
        // `patterns_after` picks them up below.
        std::shared_ptr<LayerList> edited = run->compute_edited(*result);
        const Document& document = session->document;
        // Runs on the GUI thread with the counter's own current value, so the check for
        // cancellation does not cut it short.
        render_changed(*edited, *run->before_layers, Rect::from_size(document.width(), document.height()),
                       &document.metadata().pattern_store, *run->generation, run->generation->load());
        run->latest = std::move(edited);
    }
    // Must be copied before restore_before, which puts the old store back and would lose the
    // patterns the accepted fills name.
    PatternStore patterns_after = session != nullptr ? session->document.metadata().pattern_store : PatternStore{};
    // Also done on OK: the undo snapshot taken below must hold the layers before the run, not the
    // last preview.
    run->restore_before();
    guard.run = nullptr;

    if (!accepted) {
        lock.release();
        window.statusBar()->showMessage(translated("Cancelled shape appearance"));
        window.refresh_layer_controls();
        return false;
    }
    session = run->session();
    if (session != nullptr && run->latest != nullptr) {
        const LayerList& before_layers = *run->before_layers;
        LayerList landed = *run->latest;
        bool changed = false;
        for (std::size_t index = 0; index < landed.size() && index < before_layers.size(); ++index) {
            changed = changed || appearance_changed(before_layers[index], landed[index]);
        }
        // When the values end where they began, say a width taken from 3 to 5 and back to 3, no
        // undo step is made and the document stays as restored.
        if (changed) {
            for (std::size_t index = 0; index < landed.size() && index < before_layers.size(); ++index) {
                // Only copies with replaced content are marked. Previews land without these marks,
                // so they are added here, before the copies go into the document.
                if (landed[index].vector_shape() != before_layers[index].vector_shape()) {
                    mark_layer_vector_block_dirty(landed[index]);
                    landed[index].metadata()["velmor.vector.raster_status"] = "velmor_raster";
                }
            }
            // Taken while the document still holds the state before the run; undo returns to
            // exactly that. The session is looked up again afterwards instead of reusing the
            // pointer.
            window.push_undo_snapshot(*session, translated("Shape appearance"), 0);
            session = run->session();
        }
        if (changed && session != nullptr) {
            session->document.metadata().pattern_store = std::move(patterns_after);
            for (const Layer& layer : landed) {
                if (Layer* target = session->document.find_layer(layer.id())) {
                    *target = layer;
                }
            }
            if (session->canvas != nullptr) {
                session->canvas->document_changed();
            }
        }
    }
    lock.release();
    // These lists and panels show the document in front, so they are left alone when the user's
    // view has moved to another one.
    if (run->canvas_active()) {
        window.refresh_layer_list(false, {});
        // The layer active before the run, or the first target when there was none. With an empty
        // selection it is also selected on its own.
        const std::uint64_t current = active.value_or(targets.front());
        window.select_layers_in_layer_list(selected.empty() ? std::vector<std::uint64_t>{current} : selected, current,
                                           false);
        window.refresh_layer_controls();
        refresh_options_bar(window);
        refresh_paths_panel(window);
    }
    // Tells that the dialog was accepted, even when nothing changed and no step was made.
    return true;
}

}  // namespace velmor::ui
