/*
 * Adds a filter entry to a smart object's stack or edits one, with the result shown on the layer
 * while the settings dialog is open. editable_smart_filter_dialog prepares a working stack and the
 * index of the entry in question; start_preview puts the dialog's settings into a copy of that
 * stack, renders it on a worker and queues the result back to deliver on the GUI thread. Kinds
 * without parameters are committed at once when added, with no dialog. Otherwise the saved pixels
 * go back on the layer before the commit, and RestoreGuard puts the layer back if an exception
 * ends the operation.
 */
#include "ui/window/smart_objects/editable_smart_filter_dialog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/filters/editable_smart_filter_kinds.h"
#include "ui/filters/filter_settings_dialog.h"
#include "ui/filters/remembered_filter_settings.h"
#include "ui/open/smart_object_sources.h"
#include "ui/panels/layer_sub_rows_p.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/localization.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_preview_p.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {

namespace {

using K = SmartFilterKind;
using PreviewState = AsyncPixelPreviewState<FilterPreviewSettings>;

QString tr(const char* text) { return MainWindow::tr(text); }

bool parameterless(K kind) {
    return std::any_of(kParameterlessSmartFilters.begin(), kParameterlessSmartFilters.end(),
                       [kind](const ParameterlessSmartFilter& row) { return row.kind == kind; });
}

// Tries one source of names after another, from the fixed cases to the built-in list, and returns
// an empty string when none of them knows the kind.
QString kind_name(K kind) {
    if (kind == K::smart_sharpen) {
        return tr("Smart Sharpen");
    }
    if (parameterless(kind)) {
        return parameterless_smart_filter_display_name(static_cast<std::uint32_t>(kind));
    }
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(kind)) {
        return table_smart_filter_display_name(*table_row);
    }
    if (const SmartFilterSchema* schema = find_smart_filter_schema(kind)) {
        return translate_data_text(schema->display_name);
    }
    const char* name = builtin_smart_filter_display_name(kind);
    // These names are looked up in the "QObject" translation context, not in the window's as tr()
    // does.
    return name != nullptr ? QCoreApplication::translate("QObject", name) : QString();
}

// Narrows a deeper mask to 8 bits for the preview render. An empty mask has no samples to convert
// and is returned as it is. The committed stack doesn't pass through here, so it keeps its mask's
// depth.
SmartFilterMask eight_bit(const SmartFilterMask& mask) {
    if (mask.pixels.empty() || mask.pixels.format().depth == BitDepth::u8) {
        return mask;
    }
    SmartFilterMask narrow = mask;
    narrow.pixels = convert_pixel_buffer_depth(mask.pixels, BitDepth::u8, SampleKind::coverage);
    return narrow;
}

Rect united(const Rect& a, const Rect& b) { return a.empty() ? b : b.empty() ? a : unite_rect(a, b); }

QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// What the preview handler and its jobs share for one dialog.
struct PreviewContext {
    QPointer<MainWindow> window;
    std::uint64_t layer_id = 0;
    // For an added filter this already holds the new entry, at `index`; previews change copies of
    // it.
    SmartFilterStack working;
    std::size_t index = 0;
    bool adding = false;
    std::shared_ptr<const PixelBuffer> source;
    Rect source_bounds;
    Rect canvas_bounds;
    // What the layer showed before the dialog; put back when the preview is off and when the
    // dialog closes.
    PixelBuffer saved_pixels;
    Rect saved_bounds;
    Rect last_preview;
};

// Finds the layer anew on each call, because the window, its document or the layer may be gone
// when a queued result arrives.
Layer* live_layer(const PreviewContext& context) {
    if (!context.window || !context.window->has_active_document()) {
        return nullptr;
    }
    return context.window->session().document.find_layer(context.layer_id);
}

void show_on_layer(PreviewContext& context, const PixelBuffer& pixels, const Rect& bounds) {
    Layer* layer = live_layer(context);
    if (layer == nullptr) {
        return;
    }
    const Document& document = context.window->session().document;
    layer->set_pixels(convert_pixel_buffer_depth(pixels, document_bit_depth(document), SampleKind::color));
    layer->set_bounds(bounds);
    if (CanvasWidget* canvas = context.window->active_canvas()) {
        canvas->document_changed(qrect(united(context.last_preview, bounds)));
    }
    context.last_preview = bounds;
}

bool same_entry(const SmartFilterEntry& a, const SmartFilterEntry& b) {
    const std::optional<FilterInvocation> left = smart_filter_entry_settings(a);
    const std::optional<FilterInvocation> right = smart_filter_entry_settings(b);
    return a.settings.index() == b.settings.index() && left && right && left->parameters == right->parameters &&
           a.blend_mode == b.blend_mode && std::abs(a.opacity - b.opacity) < 0.0000001;
}

void start_preview(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<PreviewContext>& context,
                   const FilterPreviewSettings& request);

void deliver(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<PreviewContext>& context,
             std::uint64_t generation, const std::shared_ptr<FilterRenderResult>& result,
             const std::shared_ptr<QString>& error) {
    deliver_smart_filter_preview(state, context, generation, *result, *error,
                                 [](PreviewContext& shown, const PixelBuffer& pixels, const Rect& bounds) {
                                     show_on_layer(shown, pixels, bounds);
                                 });
}

void start_preview(const std::shared_ptr<PreviewState>& state, const std::shared_ptr<PreviewContext>& context,
                   const FilterPreviewSettings& request) {
    // Raising the generation makes the number of a job still running out of date, so its result
    // can't replace the saved pixels just shown.
    const auto show_saved = [&] {
        state->pending.reset();
        ++state->generation;
        show_on_layer(*context, context->saved_pixels, context->saved_bounds);
    };
    if (!request.preview_enabled) {
        show_saved();
        return;
    }
    // Starts from the working stack for each request, so settings tried earlier leave no trace.
    SmartFilterStack candidate =
        smart_filter_stack_with_entry_settings(context->working, context->index, request.invocation);
    SmartFilterEntry& entry = candidate.entries[context->index];
    // Without blending in the request the entry keeps its own mode and opacity. A given opacity is
    // held to 0 to 1, so 1.2 becomes 1.0.
    if (request.blending) {
        entry.blend_mode = static_cast<BlendMode>(request.blending->blend_mode);
        entry.opacity = std::clamp(request.blending->opacity, 0.0, 1.0);
    }
    // An unchanged entry shows the saved pixels without a render. This can't hold when adding: the
    // new entry equals itself in the working stack, yet the layer doesn't show it so far.
    if (!context->adding && same_entry(entry, context->working.entries[context->index])) {
        show_saved();
        return;
    }
    candidate.mask = eight_bit(candidate.mask);
    state->running = true;
    const std::uint64_t generation = ++state->generation;
    if (CanvasWidget* canvas = context->window ? context->window->active_canvas() : nullptr) {
        canvas->begin_preview_render();
    }
    auto result = std::make_shared<FilterRenderResult>();
    auto error = std::make_shared<QString>();
    auto stack = std::make_shared<const SmartFilterStack>(std::move(candidate));
    // The worker gets the stack and the source as shared const data and the rectangles by value,
    // so it reads neither the document nor the layer.
    run_tracked_background_worker([state, context, generation, result, error, stack,
                                   source = context->source, source_bounds = context->source_bounds,
                                   canvas_bounds = context->canvas_bounds] {
        try {
            *result = render_smart_filter_stack(*source, source_bounds, canvas_bounds, *stack, nullptr, nullptr);
        } catch (const std::exception& failure) {
            *error = QString::fromUtf8(failure.what());
        } catch (...) {
            // Whatever a kernel throws shows as a failed preview.
            *error = QStringLiteral("unknown error");
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            const auto delivery = [state, context, generation, result, error] {
                deliver(state, context, generation, result, error);
            };
            QMetaObject::invokeMethod(app, delivery, Qt::QueuedConnection);
        }
    });
}

// Puts the whole layer back when the operation is left by an exception.
struct RestoreGuard {
    QPointer<MainWindow> window;
    std::shared_ptr<PreviewState> state;
    // Set while the guard is armed; resetting it lets the destructor leave the layer alone.
    std::optional<Layer> copy;
    ~RestoreGuard() {
        if (!copy) {
            return;
        }
        // Closed first, so that a preview still on its way doesn't overwrite the layer after it is
        // put back.
        close_async_pixel_preview(state);
        if (window && window->has_active_document()) {
            if (Layer* layer = window->session().document.find_layer(copy->id())) {
                *layer = *copy;
                if (CanvasWidget* canvas = window->active_canvas()) {
                    // The guard doesn't know the area of the last preview, so no rectangle is
                    // given.
                    canvas->document_changed();
                }
            }
        }
    }
};

}  // namespace

void editable_smart_filter_dialog(MainWindow& window, std::uint64_t layer_id, SmartFilterKind kind,
                                  std::optional<std::size_t> index) {
    // Adjustment entries have a dialog of their own, opened by edit_adjustment_smart_filter.
    if (!native_smart_filter_kind_supported(kind) || kind == K::adjustment) {
        return;
    }
    // Empty for kinds with a settings dialog other than Smart Sharpen; their name is looked up
    // after the dialog has closed.
    const QString fixed_name = kind == K::smart_sharpen || parameterless(kind) ? kind_name(kind) : QString();
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        return;
    }
    if (window.layer_id_locks_image_pixels(layer_id)) {
        window.show_status_error(QCoreApplication::translate("velmor::ui::MainWindow", "Layer pixels are locked."));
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
    // A null layer leaves `lock` empty and is caught by the first test, before it is dereferenced.
    // The "external" lock is the one that still allows filter edits.
    if (layer == nullptr || !layer_is_smart_object(*layer) || !(lock.empty() || lock == "external")) {
        window.show_status_error(tr("This Smart Object can only preserve its imported filters"));
        return;
    }
    const QString base_folder = smart_object_base_folder(session.file_path);
    const SmartFilterStack* current = layer->smart_filter_stack();
    const QString preserve_only = tr("This Smart Filter can only be preserved, not edited");

    auto context = std::make_shared<PreviewContext>();
    context->window = &window;
    context->layer_id = layer_id;
    context->adding = !index;
    // For each entry of the new stack, its index in the old one, or nothing for the added entry:
    // adding to a stack of two gives {0, 1, nothing}. It stays empty for an edit, which moves no
    // entry.
    std::vector<std::optional<std::uint64_t>> sources;
    bool first_filter = false;
    FilterInvocation invocation;
    const FilterDialogDescription description = editable_smart_filter_dialog_layout(kind);
    if (index) {
        if (current == nullptr || current->support != 0 || *index >= current->entries.size()) {
            window.show_status_error(preserve_only);
            return;
        }
        context->working = *current;
        context->index = *index;
        const std::optional<FilterInvocation> stored = smart_filter_entry_settings(current->entries[*index]);
        // The entry must be of the kind the caller asked for, as the dialog layout was chosen from
        // `kind` and not from the entry.
        if (smart_filter_dialog_kind(current->entries[*index]) != kind || !stored) {
            window.show_status_error(preserve_only);
            return;
        }
        invocation = *stored;
    } else {
        invocation = remembered_filter_settings(description, editable_smart_filter_invocation(kind));
        if (current != nullptr && current->support != 0) {
            window.show_status_error(preserve_only);
            return;
        }
        if (current != nullptr) {
            context->working = *current;
            for (std::size_t i = 0; i < current->entries.size(); ++i) {
                sources.emplace_back(i);
            }
        } else {
            // The object has no stack yet, so one is made with a mask built from the document and
            // the canvas.
            context->working.enabled = true;
            context->working.valid_at_position = true;
            context->working.editable = 1;
            context->working.support = 0;
            context->working.mask = new_smart_filter_stack_mask(document, canvas);
            first_filter = true;
        }
        sources.emplace_back(std::nullopt);
        // Taken before the push below: with two entries present the new one gets index 2.
        context->index = context->working.entries.size();
        const QColor fore = canvas->primary_color();
        const QColor back = canvas->secondary_color();
        std::optional<SmartFilterEntry> entry = make_editable_smart_filter_entry(
            kind, invocation,
            RgbColor{static_cast<std::uint8_t>(fore.red()), static_cast<std::uint8_t>(fore.green()),
                     static_cast<std::uint8_t>(fore.blue())},
            RgbColor{static_cast<std::uint8_t>(back.red()), static_cast<std::uint8_t>(back.green()),
                     static_cast<std::uint8_t>(back.blue())});
        if (!entry) {
            // No identity is known for a new entry of this kind.
            window.show_status_error(QCoreApplication::translate("velmor::ui::ScriptEngineHost",
                                                                 "Filter %1 rejected those parameters.")
                                         .arg(kind_name(kind)));
            return;
        }
        context->working.entries.push_back(std::move(*entry));
        // There is nothing to ask, so the stack is committed here. No preview has started and no
        // lock is held at this point, which leaves nothing to undo.
        if (parameterless(kind)) {
            const QString status = first_filter ? tr("Added %1 as a Smart Filter").arg(fixed_name)
                                                : tr("Added another %1 Smart Filter").arg(fixed_name);
            if (!commit_smart_filter_stack_edit(window, layer_id, context->working, std::move(sources),
                                                tr("Add %1 Smart Filter").arg(fixed_name), status,
                                                SmartFilterCacheEdit::keep)) {
                window.show_status_error(tr("This Smart Filter descriptor cannot be edited safely"));
            }
            return;
        }
    }

    // Goes in with the entry's values and is passed to the dialog by pointer; after the dialog it
    // holds the values that are committed.
    SmartFilterBlendingSettings blending;
    blending.blend_mode = static_cast<std::int32_t>(context->working.entries[context->index].blend_mode);
    blending.opacity = context->working.entries[context->index].opacity;
    std::optional<std::pair<PixelBuffer, Rect>> source =
        render_smart_object_unfiltered_layer_preview(document, *layer, TransformInterpolation::bicubic, base_folder,
                                                     nullptr);
    if (!source) {
        window.show_status_error(tr("Could not render this Smart Object"));
        return;
    }
    context->source = std::make_shared<const PixelBuffer>(std::move(source->first));
    context->source_bounds = source->second;
    context->canvas_bounds = smart_filter_canvas_bounds(document.width(), document.height(), source->second);
    context->saved_pixels = layer->pixels();
    context->saved_bounds = layer->bounds();
    context->last_preview = context->saved_bounds;

    // The state comes in as `held`; a captured copy would keep the state alive through its own
    // handler.
    auto state = make_async_pixel_preview_state<FilterPreviewSettings>(
        [context](const std::shared_ptr<PreviewState>& held, const FilterPreviewSettings& request) {
            start_preview(held, context, request);
        });
    MainWindow::PreviewDialogEditLock edit_lock = window.lock_preview_dialog_edits();
    // Declared after the lock and thus destroyed before it: if an exception passes through, the
    // layer is restored while edits are still locked.
    RestoreGuard guard{&window, state, *layer};
    const auto forward = [state](const FilterPreviewSettings& request) {
        enqueue_async_pixel_preview(state, request, !request.preview_enabled);
    };
    const std::optional<FilterInvocation> accepted =
        request_filter_settings(&window, description, forward, invocation, nullptr, &blending, {}, nullptr);
    close_async_pixel_preview(state);
    // Settings accepted for a new filter are remembered for the next one; editing an existing
    // entry doesn't change them.
    if (!index && accepted) {
        remember_filter_settings(description, *accepted);
    }
    // With the layer gone there is nothing to restore or commit, so the guard is disarmed.
    if (live_layer(*context) == nullptr) {
        guard.copy.reset();
        return;
    }
    // The commit must find the layer as it was, so the preview pixels go first, then the guard is
    // disarmed and the lock released.
    show_on_layer(*context, context->saved_pixels, context->saved_bounds);
    guard.copy.reset();
    edit_lock.release();

    const QString name = fixed_name.isEmpty() ? kind_name(kind) : fixed_name;
    if (!accepted) {
        window.statusBar()->showMessage(tr("Cancelled %1").arg(name));
        return;
    }
    // Built from the working stack again, not from a preview's copy, whose mask may have been
    // narrowed to 8 bits.
    SmartFilterStack committed = smart_filter_stack_with_entry_settings(context->working, context->index, *accepted);
    SmartFilterEntry& entry = committed.entries[context->index];
    entry.blend_mode = static_cast<BlendMode>(blending.blend_mode);
    entry.opacity = std::clamp(blending.opacity, 0.0, 1.0);
    const QString undo_label = index ? tr("Edit %1 Smart Filter").arg(name) : tr("Add %1 Smart Filter").arg(name);
    const QString status = index          ? tr("Updated %1 Smart Filter").arg(name)
                           : first_filter ? tr("Added %1 as a Smart Filter").arg(name)
                                          : tr("Added another %1 Smart Filter").arg(name);
    if (!commit_smart_filter_stack_edit(window, layer_id, std::move(committed), std::move(sources), undo_label, status,
                                        SmartFilterCacheEdit::keep)) {
        window.show_status_error(tr("This Smart Filter descriptor cannot be edited safely"));
    }
}

}  // namespace velmor::ui
