/*
 * Runs a filter's settings dialog while the canvas shows the result live, by writing preview
 * pixels into the real layer and putting the saved pixels back at the end. Each settings change
 * goes through a shared preview state to render, which starts a background job. The job posts
 * finish to the GUI thread, where the pixels reach the layer if they are still current, and then a
 * waiting request starts. A generation counter in the shared state marks outdated results. The
 * caller receives only the chosen settings, so applying them is a separate step.
 */
#include "ui/menus/filter_settings_run.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "filters/kernels/trim_transparent_border.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/filter_settings_dialog.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/layers/preview_layer_restore.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using PreviewState = AsyncPixelPreviewState<FilterPreviewSettings>;

QRect qrect(Rect r) { return {r.x, r.y, r.width, r.height}; }

// What the render function, the jobs and the selection timer share for one
// dialog; GUI thread, except what the jobs copy.
struct CanvasPreview {
    // A queued finish can arrive after the window has been destroyed, so the pointer is tested
    // before each use.
    QPointer<MainWindow> window;
    // The session is found by id every time. If it has been closed in the meantime, the lookup
    // gives null and the preview draws nothing.
    std::int64_t session_id = 0;
    FilterCanvasPreviewInputs inputs;
    // Shared ownership keeps the registry alive for a job that outlasts the dialog.
    std::shared_ptr<const FilterRegistry> registry;
    Rect last_rect;  // where the layer last lay on the canvas
};

// Returns null when the window, session or layer is gone. The canvas is written only once a
// session is found, so callers initialise it to null, and it may still be null when a layer is
// returned.
Layer* preview_layer(const CanvasPreview& preview, CanvasWidget** canvas) {
    DocumentSession* session = preview.window ? preview.window->session_with_id(preview.session_id) : nullptr;
    if (session == nullptr) {
        return nullptr;
    }
    *canvas = session->canvas;
    return session->document.find_layer(preview.inputs.layer_id);
}

void show_on_layer(CanvasPreview& preview, PixelBuffer pixels, Rect bounds) {
    CanvasWidget* canvas = nullptr;
    Layer* layer = preview_layer(preview, &canvas);
    if (layer == nullptr) {
        return;
    }
    set_layer_pixels_with_bounds(*layer, std::move(pixels), bounds);
    // The repaint has to cover the old place as well as the new one, or the edge of a larger
    // earlier preview would stay on screen. If the last preview lay at (-10, -10) with size 120 x
    // 120 and the new one is 100 x 100 at (0, 0), the whole 120 x 120 area is repainted.
    const Rect changed = unite_rect(preview.last_rect, bounds);
    preview.last_rect = bounds;
    if (canvas != nullptr) {
        canvas->document_changed(qrect(changed));
    }
}

void show_saved(CanvasPreview& preview) {
    CanvasWidget* canvas = nullptr;
    Layer* layer = preview_layer(preview, &canvas);
    if (layer == nullptr) {
        return;
    }
    // The saved pixels are passed without moving them out, because the layer may be restored many
    // times in one dialog. inputs.saved must not be null.
    set_layer_pixels_preserving_origin(*layer, *preview.inputs.saved, preview.inputs.saved_bounds);
    const Rect changed = unite_rect(preview.last_rect, preview.inputs.saved_bounds);
    preview.last_rect = preview.inputs.saved_bounds;
    if (canvas != nullptr) {
        canvas->document_changed(qrect(changed));
    }
}

// Filled by the worker and read on the GUI thread only after the queued call, so the two sides
// don't touch it at the same time. finish treats a non-empty error as a failure and then ignores
// the pixels.
struct JobOutcome {
    PixelBuffer pixels;
    Rect rect;
    QString error;
};

// Declared early because render and finish call each other.
void render(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<CanvasPreview>& preview,
            const FilterPreviewSettings& settings);

void finish(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<CanvasPreview>& preview,
            std::uint64_t generation, const std::shared_ptr<JobOutcome>& outcome) {
    // This and end_preview_render come before any check, since an outdated or closed preview must
    // also release the running flag and balance the begin call made in render.
    state->running = false;
    CanvasWidget* canvas = preview->window ? preview->window->active_canvas() : nullptr;
    if (canvas != nullptr) {
        canvas->end_preview_render();
    }
    // Only the newest generation may draw. If job 5 is still running when the preview is switched
    // off, the counter goes to 6 and job 5's pixels are dropped here.
    if (!state->closed && generation == state->generation && preview->window) {
        if (!outcome->error.isEmpty()) {
            preview->window->show_status_error(MainWindow::tr("Filter preview failed: %1").arg(outcome->error));
        } else {
            show_on_layer(*preview, std::move(outcome->pixels), outcome->rect);
        }
    }
    if (!state->closed && state->pending && state->start) {
        // The request is moved into a local and the slot emptied before render runs. render takes
        // its settings by reference and may reset the slot itself, which would destroy them while
        // in use.
        FilterPreviewSettings next = std::move(*state->pending);
        state->pending.reset();
        render(state, preview, next);
    }
}

void render(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<CanvasPreview>& preview,
            const FilterPreviewSettings& settings) {
    if (!settings.preview_enabled) {
        // A waiting request is dropped too, or finish would start it and draw a preview after it
        // was switched off.
        state->pending.reset();
        ++state->generation;  // a running job's result no longer counts
        show_saved(*preview);
        return;
    }
    state->running = true;
    const std::uint64_t generation = ++state->generation;
    if (CanvasWidget* canvas = preview->window ? preview->window->active_canvas() : nullptr) {
        canvas->begin_preview_render();
    }
    auto outcome = std::make_shared<JobOutcome>();
    // The job takes its own copy of the selection because the selection timer may replace the one
    // in the shared inputs meanwhile. Source pixels and registry are held by shared pointers. The
    // worker only passes the preview object on to finish and doesn't read it.
    const auto job = [state, preview, generation, outcome, settings, selection = preview->inputs.selection,
                      source = preview->inputs.source, source_rect = preview->inputs.source_rect,
                      saved_bounds = preview->inputs.saved_bounds, canvas_filled = preview->inputs.canvas_filled,
                      registry = preview->registry] {
        try {
            // Starts as the source area; the builder gets a pointer to it and can report a
            // different one. The rectangle must keep matching the pixels, since show_on_layer
            // places them by it.
            outcome->rect = source_rect;
            outcome->pixels = build_filter_preview_pixels(*source, selection, source_rect, *registry, settings, nullptr,
                                                          &outcome->rect);
            if (canvas_filled) {
                outcome->rect = trim_transparent_border(outcome->pixels, outcome->rect, saved_bounds);
            }
        } catch (const std::exception& error) {
            outcome->error = QString::fromUtf8(error.what());
        } catch (...) {
            // Whatever a kernel throws shows as a failed preview.
            outcome->error = QStringLiteral("unknown error");
        }
        // The application object lives on the GUI thread, so a queued call on it brings finish
        // there. During shutdown there may be no application left, and then the result is
        // discarded.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [state, preview, generation, outcome] { finish(state, preview, generation, outcome); },
                Qt::QueuedConnection);
        }
    };
    try {
        run_tracked_background_worker(job);
    } catch (const std::exception&) {
        // No worker could start: the request is dropped and the next one may run.
        state->running = false;
        // finish will not run for this job, so the begin call above is balanced here.
        if (CanvasWidget* canvas = preview->window ? preview->window->active_canvas() : nullptr) {
            canvas->end_preview_render();
        }
    }
}

// Clears the window's preview selection session on every way out.
struct SessionSlot {
    MainWindow& window;
    QTimer& timer;
    // Runs after the edit lock is gone, because the lock is declared later and so destroyed first.
    // The action states are thus computed for the unlocked window. The timer stops first, as its
    // handler uses locals of the dialog function.
    ~SessionSlot() {
        timer.stop();
        window.set_preview_selection_session(nullptr);
        window.update_document_action_state();
    }
};

}  // namespace

// Compares the whole id exactly, including case. The array size has to equal the number of
// entries: a spare slot would be an empty view, and an empty id would then match.
bool filter_applies_without_settings_dialog(const std::string& id) {
    static constexpr std::array<std::string_view, 11> kWithoutDialog{
        "velmor.filters.invert",        "velmor.filters.blur",          "velmor.filters.blur_more",
        "velmor.filters.average",       "velmor.filters.sharpen_edges", "velmor.filters.sharpen_more",
        "velmor.filters.solarize",      "velmor.filters.find_edges",    "velmor.filters.auto_tone",
        "velmor.filters.auto_contrast", "velmor.filters.auto_color"};
    return std::find(kWithoutDialog.begin(), kWithoutDialog.end(), id) != kWithoutDialog.end();
}

std::optional<FilterInvocation> run_filter_settings_dialog(
    MainWindow& window, std::shared_ptr<const FilterRegistry> registry, const FilterDialogDescription& description,
    const FilterInvocation& initial, const FilterCanvasPreviewInputs& inputs,
    const std::function<QString(const FilterInvocation&)>& notice) {
    const Layer* layer = std::as_const(window.document()).find_layer(inputs.layer_id);
    if (layer == nullptr) {
        return std::nullopt;
    }
    auto preview = std::make_shared<CanvasPreview>();
    preview->window = &window;
    preview->session_id = window.session().id;
    preview->inputs = inputs;
    preview->registry = std::move(registry);
    // Starting from the saved bounds makes the first preview also repaint the place where the
    // unfiltered layer lay.
    preview->last_rect = inputs.saved_bounds;

    // The callback receives the state as an argument. Capturing it would make the state own itself
    // through its callback, and it would never be freed.
    auto state = make_async_pixel_preview_state<FilterPreviewSettings>(
        [preview](const std::shared_ptr<PreviewState>& held, const FilterPreviewSettings& request) {
            render(held, preview, request);
        });

    FilterDialogSelectionLink link;
    QTimer selection_timer;
    selection_timer.setSingleShot(true);
    // Each start() begins the wait again, so a burst of changes leads to one update. Changes at 0,
    // 50 and 100 ms give a single timeout at about 220 ms.
    selection_timer.setInterval(120);
    QObject::connect(&selection_timer, &QTimer::timeout, &window, [&window, &selection_timer, &link, preview] {
        CanvasWidget* canvas = window.active_canvas();
        if (canvas == nullptr) {
            return;
        }
        // The selection is still being drawn, so the timer is armed again and the check repeats
        // 120 ms later.
        if (canvas->pointer_gesture_active() || canvas->magnetic_lasso_active()) {
            selection_timer.start();
            return;
        }
        preview->inputs.selection = canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
        // The callback is empty unless the dialog has set it.
        if (link.on_selection_changed) {
            link.on_selection_changed(preview->inputs.selection);
        }
    });
    // Selection tools sample the unfiltered layer; the dialog asks for a new
    // preview once the selection has settled.
    MainWindow::PreviewSelectionSession selection_session;
    selection_session.selection_sampling = [state, &selection_timer] {
        FilterPreviewSettings off;
        off.preview_enabled = false;
        enqueue_async_pixel_preview(state, off, true);
        selection_timer.start();
    };
    window.set_preview_selection_session(&selection_session);
    // The window now holds a pointer to a local object, so this guard must exist from here on to
    // clear it, also when an exception leaves the function.
    SessionSlot slot{window, selection_timer};

    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // Created before the dialog can request a preview, while the layer still has its original
    // content.
    PreviewLayerRestoreGuard<FilterPreviewSettings> guard{&window, preview->session_id, state, *layer};

    FilterDialogPreviewSource source;
    source.pixels = inputs.source.get();
    source.area = inputs.source_rect;
    source.selection = inputs.selection;
    source.registry = preview->registry.get();
    source.shared_pixels = inputs.source;

    const std::optional<FilterInvocation> chosen = request_filter_settings(
        &window, description,
        [state](const FilterPreviewSettings& settings) {
            enqueue_async_pixel_preview(state, settings, !settings.preview_enabled);
        },
        initial, &source, nullptr, notice, &link);
    selection_timer.stop();
    // The job may still be running. Closing the state makes a late finish skip drawing, so it
    // can't overwrite the pixels restored on the next line.
    close_async_pixel_preview(state);
    show_saved(*preview);
    // The layer is already restored, so the guard's copy is given up before the guard is
    // destroyed.
    guard.copy.reset();
    lock.release();
    return chosen;
}

}  // namespace velmor::ui
