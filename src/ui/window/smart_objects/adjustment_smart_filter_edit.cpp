/*
 * Runs the adjustment dialog for one entry of a layer's filter stack and commits what the user
 * accepts. edit_adjustment_smart_filter checks the entry, renders the contents without filters
 * into a shared EditContext and opens the dialog. Changes made there reach render_request through
 * the async preview state; it renders the derived stack on a worker and queues the result back to
 * the GUI thread, where deliver hands it on to the layer. When the dialog returns, the preview is
 * closed and the initial pixels go back before the commit.
 */
#include "ui/window/smart_objects/adjustment_smart_filter_edit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/adjustment_layer_editing.h"
#include "ui/window/layers/preview_layer_restore.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_preview_p.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {

namespace {

using Request = std::optional<AdjustmentSettings>;
using PreviewState = AsyncPixelPreviewState<Request>;

QString tr(const char* text) { return MainWindow::tr(text); }

Rect united(const Rect& a, const Rect& b) { return a.empty() ? b : b.empty() ? a : unite_rect(a, b); }

QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// What the preview handler and its jobs share for one edit.
struct EditContext {
    // Turns null when the window is destroyed, as a job or a queued delivery can hold this context
    // longer than the window lives.
    QPointer<MainWindow> window;
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    // The stack as it was when the dialog opened. Previews and the commit derive from it, so
    // successive changes replace one another instead of adding up.
    SmartFilterStack initial;
    std::size_t index = 0;
    AdjustmentSmartFilter initial_entry;
    std::shared_ptr<const PixelBuffer> unfiltered;
    Rect unfiltered_bounds;
    Rect canvas_bounds;
    PixelBuffer initial_pixels;
    Rect initial_bounds;
    Rect last_preview;
};

DocumentSession* live_session(const EditContext& context) {
    return context.window ? context.window->session_with_id(context.session_id) : nullptr;
}

void show_on_layer(EditContext& context, const PixelBuffer& pixels, const Rect& bounds) {
    DocumentSession* session = live_session(context);
    Layer* layer = session != nullptr ? session->document.find_layer(context.layer_id) : nullptr;
    if (layer == nullptr) {
        return;
    }
    // The render's depth can differ from the document's, and the layer has to hold samples of the
    // document's depth.
    layer->set_pixels(convert_pixel_buffer_depth(pixels, document_bit_depth(session->document), SampleKind::color));
    layer->set_bounds(bounds);
    if (session->canvas != nullptr) {
        // With the last preview at x 0 to 100 and the new one at 20 to 60, the union is 0 to 100,
        // so the strips on both sides are redrawn too.
        session->canvas->document_changed(qrect(united(context.last_preview, bounds)));
    }
    context.last_preview = bounds;
}

void restore(EditContext& context) { show_on_layer(context, context.initial_pixels, context.initial_bounds); }

// Swaps the settings of one entry and leaves its other fields and the other entries alone. `index`
// isn't checked here; the caller has tested it against the stack before filling the context.
SmartFilterStack derived_stack(const EditContext& context, const AdjustmentSettings& settings) {
    SmartFilterStack stack = context.initial;
    AdjustmentSmartFilter adjustment;
    adjustment.kind = settings.kind;
    adjustment.settings = settings;
    stack.entries[context.index].settings = std::move(adjustment);
    return stack;
}

// Wraps the settings the way derived_stack does and compares them with the entry at opening, so
// moving a slider away and back counts as no change.
bool unchanged(const EditContext& context, const AdjustmentSettings& settings) {
    AdjustmentSmartFilter asked;
    asked.kind = settings.kind;
    asked.settings = settings;
    return asked == context.initial_entry;
}

void render_request(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<EditContext>& context,
                    const Request& request);

void deliver(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<EditContext>& context,
             std::uint64_t generation, const std::shared_ptr<FilterRenderResult>& result,
             const std::shared_ptr<QString>& error) {
    deliver_smart_filter_preview(state, context, generation, *result, *error,
                                 [](EditContext& shown, const PixelBuffer& pixels, const Rect& bounds) {
                                     show_on_layer(shown, pixels, bounds);
                                 });
}

void render_request(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<EditContext>& context,
                    const Request& request) {
    // No request, or one equal to the opening settings, needs no render, because the initial
    // pixels are already the answer. The waiting request is dropped as well, or it could bring
    // back a preview afterwards.
    if (!request || unchanged(*context, *request)) {
        state->pending.reset();
        ++state->generation;  // a running job's result no longer counts
        restore(*context);
        return;
    }
    state->running = true;
    // If this job gets number 5 and a later request or restore raises the counter to 6, its result
    // can be told from the current one.
    const std::uint64_t generation = ++state->generation;
    if (CanvasWidget* canvas = context->window ? context->window->active_canvas() : nullptr) {
        canvas->begin_preview_render();
    }
    auto result = std::make_shared<FilterRenderResult>();
    auto error = std::make_shared<QString>();
    auto stack = std::make_shared<const SmartFilterStack>(derived_stack(*context, *request));
    // The job works from its own captures; `state` and `context` are merely carried along for the
    // delivery, since their fields belong to the GUI thread.
    const auto job = [state, context, generation, result, error, stack, source = context->unfiltered,
                      source_bounds = context->unfiltered_bounds, canvas_bounds = context->canvas_bounds] {
        try {
            *result = render_smart_filter_stack(*source, source_bounds, canvas_bounds, *stack, nullptr, nullptr);
        } catch (const std::exception& failure) {
            *error = QString::fromUtf8(failure.what());
        } catch (...) {
            // Whatever the render throws shows as a failed preview.
            *error = QStringLiteral("unknown error");
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            const auto delivery = [state, context, generation, result, error] {
                deliver(state, context, generation, result, error);
            };
            // Queued, so the delivery runs in the application's event loop and not on this worker,
            // where widgets must not be touched.
            QMetaObject::invokeMethod(app, delivery, Qt::QueuedConnection);
        }
    };
    try {
        run_tracked_background_worker(job);
    } catch (const std::exception&) {
        // No worker could start: the request is dropped, the next one may run.
        state->running = false;
        // Balances begin_preview_render above; the job didn't run, so no delivery follows.
        if (CanvasWidget* canvas = context->window ? context->window->active_canvas() : nullptr) {
            canvas->end_preview_render();
        }
    }
}

}  // namespace

void edit_adjustment_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    if (window.layer_id_locks_image_pixels(layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return;
    }
    DocumentSession& session = window.session();
    const Document& document = session.document;
    if (!editable_smart_filter_size_allowed(document.width(), document.height())) {
        window.show_status_error(tr("Editable Smart Filters currently support documents up to 64 megapixels"));
        return;
    }
    const Layer* layer = document.find_layer(layer_id);
    const std::string lock = layer != nullptr ? smart_object_lock_reason(*layer) : std::string();
    const SmartFilterStack* stack = layer != nullptr ? layer->smart_filter_stack() : nullptr;
    const AdjustmentSmartFilter* adjustment =
        stack != nullptr && index < stack->entries.size()
            ? std::get_if<AdjustmentSmartFilter>(&stack->entries[index].settings)
            : nullptr;
    // The pointer test comes first, because the later operands dereference `layer` and `stack`. A
    // null `adjustment` covers a missing layer, no stack, an index past the end and an entry of
    // another type.
    if (adjustment == nullptr || !layer_is_smart_object(*layer) || !(lock.empty() || lock == "external") ||
        stack->support != 0 || stack->entries[index].kind != SmartFilterKind::adjustment) {
        window.show_status_error(tr("This Smart Filter can only be preserved, not edited"));
        return;
    }
    const QString name = localized_adjustment_display_name(adjustment->settings.kind);
    if (adjustment->settings.kind == AdjustmentKind::invert) {
        window.statusBar()->showMessage(tr("Invert has no settings to edit"));
        return;
    }

    auto context = std::make_shared<EditContext>();
    context->window = &window;
    context->session_id = session.id;
    context->layer_id = layer_id;
    context->initial = *stack;
    context->index = index;
    context->initial_entry = *adjustment;
    // Rendered once, without the stack, as the source of the previews; the layer's own pixels
    // already have the filters applied.
    std::optional<std::pair<PixelBuffer, Rect>> source = render_smart_object_unfiltered_layer_preview(
        document, *layer, TransformInterpolation::bicubic, smart_object_base_folder(session.file_path), nullptr);
    if (!source) {
        window.show_status_error(tr("Could not render this Smart Object"));
        return;
    }
    context->unfiltered = std::make_shared<const PixelBuffer>(std::move(source->first));
    context->unfiltered_bounds = source->second;
    context->canvas_bounds = smart_filter_canvas_bounds(document.width(), document.height(), source->second);
    context->initial_pixels = layer->pixels();
    context->initial_bounds = layer->bounds();
    context->last_preview = context->initial_bounds;

    // The handler takes the state as an argument, since capturing it would make the state own
    // itself and never be freed.
    auto state = make_async_pixel_preview_state<Request>(
        [context](const std::shared_ptr<PreviewState>& held, const Request& request) {
            render_request(held, context, request);
        });
    MainWindow::PreviewDialogEditLock edit_lock = window.lock_preview_dialog_edits();
    PreviewLayerRestoreGuard<Request> guard{&window, session.id, state, *layer};
    const std::optional<AdjustmentSettings> accepted = request_adjustment_settings(
        window, context->initial_entry.settings,
        [state](const Request& request) { enqueue_async_pixel_preview(state, request, !request.has_value()); },
        std::nullopt);
    // The order matters: closing the preview first keeps a late result from painting over the
    // restored pixels, and the guard is disarmed once they are back. The lock goes before the
    // commit.
    close_async_pixel_preview(state);
    restore(*context);
    guard.copy.reset();
    edit_lock.release();

    if (!accepted) {
        window.statusBar()->showMessage(tr("Cancelled %1").arg(name));
        return;
    }
    // Accepting the opening values leaves the stack and the undo history as they were.
    if (unchanged(*context, *accepted)) {
        window.statusBar()->showMessage(tr("%1 made no changes").arg(name));
        return;
    }
    if (!commit_smart_filter_stack_edit(window, layer_id, derived_stack(*context, *accepted), {},
                                        tr("Edit %1 Smart Filter").arg(name), tr("Updated %1 Smart Filter").arg(name),
                                        SmartFilterCacheEdit::keep)) {
        window.show_status_error(tr("This Smart Filter descriptor cannot be edited safely"));
    }
}

}  // namespace velmor::ui
