// The one road of a built-in filter chosen from the menus: guards, the
// rasterize question, the settings dialog with its live canvas preview (or a
// smart filter on a smart object), the compute under a progress dialog, one
// undo step and the Last Filter record.

#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/filter_progress.h"
#include "filters/kernels/deep_filter_support.h"
#include "filters/kernels/trim_transparent_border.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/filter_dialog_description.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/remembered_filter_settings.h"
#include "ui/menus/filter_menus.h"
#include "ui/menus/filter_settings_run.h"
#include "ui/menus/last_filter.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"
#include "ui/window/smart_objects/editable_smart_filter_dialog.h"

namespace velmor::ui {

namespace {

// QColor's integer channels lie in 0..255, so the casts lose nothing. The alpha is dropped, as
// filter colours are plain RGB.
RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

// Uses the form with width and height because QRect's right and bottom are inclusive: a Rect of 0,
// 0, 100, 50 becomes a QRect whose right is 99 and bottom 49.
QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// A parameter value is a variant. A filter without "mode", or one whose "mode" holds something
// other than text, gives false here instead of an exception.
bool follows_path(const FilterInvocation& invocation) {
    const auto found = invocation.parameters.find("mode");
    const auto* text = found != invocation.parameters.end() ? std::get_if<std::string>(&found->second) : nullptr;
    return text != nullptr && *text == "follow_path";
}

}  // namespace

// With a null invocation the settings come from the filter's defaults or its dialog; with one
// given, its parameters are used and no settings dialog opens. The guards run first and leave the
// pixels alone. Questions and dialogs run events, so the session and layer are kept as ids and
// looked up again after each of them.
void MainWindow::apply_filter(const QString& id, const FilterInvocation* invocation) {
    if (!has_active_document()) {
        return;
    }
    // Another preview dialog or compute already holds the document, so a second run must not start
    // on top of it.
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const std::string key = id.toStdString();
    // Held through the run: a rescan replaces the window's GEGL registry, not this one.
    const std::shared_ptr<const FilterRegistry> gegl_registry = gegl_filter_registry_for(*this, id);
    // Only a reference is taken. For a GEGL filter it stays valid because the shared pointer above
    // lives to the end of the function; otherwise it refers to the window's own registry.
    const FilterRegistry& registry = gegl_registry != nullptr ? *gegl_registry : filter_registry_;
    // May be null for an unknown id. The guards below allow for that and use the raw id as the
    // name; the error itself is raised inside the try block.
    const FilterDefinition* definition = registry.find(key);
    const QString name = definition != nullptr ? filter_display_name(*definition) : id;
    CanvasWidget* canvas = active_canvas_;
    if (canvas != nullptr && canvas->quick_mask_active()) {
        show_status_error(tr("Filters are unavailable in Quick Mask mode"));
        return;
    }
    // Without a canvas there is no edit target to check, and the run goes on with the window's
    // colours and no selection.
    if (canvas != nullptr) {
        const LayerEditTarget target = canvas->layer_edit_target();
        if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
            show_status_error(tr("Filters are unavailable while viewing a document channel"));
            return;
        }
    }
    // Must come before the active id is read, as it may be what makes a layer active.
    select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = std::as_const(document()).active_layer_id();
    if (!active) {
        show_select_layer_first(definition != nullptr ? name : tr("Filter"));
        return;
    }
    const std::uint64_t layer_id = *active;
    const std::int64_t session_id = session().id;
    const Layer* layer = std::as_const(document()).find_layer(layer_id);
    // Text layers hold pixels too; the rasterize question below is theirs.
    if (layer == nullptr || (layer->kind() != LayerKind::pixel && layer->kind() != LayerKind::text) ||
        layer->pixels().format().channel_count < 3) {
        show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    // Asked by filter and bit depth before any question or dialog, so the user does not choose
    // settings for a filter that cannot run.
    if (deep_filter_support(key, layer->pixels().format().depth) == DeepFilterSupport::unavailable) {
        show_status_error(tr("This filter is not available in 32-bit documents"));
        return;
    }
    if (layer_id_locks_image_pixels(layer_id)) {
        show_status_error(tr("Layer pixels are locked."));
        return;
    }
    if (definition != nullptr) {
        // Converting to a Smart Object is offered only if the filter has a native smart filter
        // kind and the document's size is supported; otherwise the prompt would offer a way that
        // ends in a refusal.
        const bool offer_convert = native_smart_filter_kind_for(key).has_value() &&
                                   smart_filter_mask_document_editing_supported(document().width(),
                                                                                document().height());
        if (!prompt_rasterize_procedural_layer(*this, layer_id, name, offer_convert)) {
            return;
        }
        // The prompt runs events and may have changed the layer, so the old pointer is not used
        // again. The layer, or the whole document, can be gone by now.
        layer = has_active_document() ? std::as_const(document()).find_layer(layer_id) : nullptr;
        if (layer == nullptr) {
            return;
        }
    }
    bool rasterize = false;
    if (layer_is_smart_object(*layer)) {
        const std::string lock = smart_object_lock_reason(*layer);
        const SmartFilterStack* stack = layer->smart_filter_stack();
        // An empty lock reason and "external" both pass. A stack whose support is not 0 is
        // refused, since it can be kept but not edited.
        if (!(lock.empty() || lock == "external") || (stack != nullptr && stack->support != 0)) {
            show_status_error(tr("This Smart Object can only preserve its imported filters"));
            return;
        }
        // With a native kind the smart filter dialog takes over the whole job, and nothing below
        // runs: no pixels are computed here and no undo step is made here.
        if (const std::optional<SmartFilterKind> kind = native_smart_filter_kind_for(key)) {
            editable_smart_filter_dialog(*this, layer_id, *kind, std::nullopt);
            return;
        }
        if (definition == nullptr || is_adjustment_only_filter(*definition)) {
            show_status_error(tr("This filter is not currently editable as a Smart Filter"));
            return;
        }
        // Cancel is the default button, so pressing Enter keeps the Smart Object.
        if (show_warning_message(this, tr("Rasterize Smart Object?"),
                                 tr("%1 has no editable Photoshop Smart Filter mapping. Rasterize the Smart Object "
                                    "and apply the filter destructively?")
                                     .arg(name),
                                 QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                                 QStringLiteral("filterRasterizeMessageBox")) != QMessageBox::Yes) {
            statusBar()->showMessage(tr("Cancelled %1").arg(name));
            return;
        }
        // Only notes the consent. The smart object data is removed after the compute and the undo
        // snapshot, so cancelling the progress dialog leaves the Smart Object whole.
        rasterize = true;
    }

    try {
        if (definition == nullptr) {
            throw std::invalid_argument("Unknown filter identifier");
        }
        FilterDialogDescription description = filter_dialog_description_for(*definition);
        add_gegl_filter_credit(*this, id, description);
        FilterCanvasPreviewInputs inputs;
        inputs.layer_id = layer_id;
        inputs.selection = canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
        // A full copy of the pixels as they are before the run. It is the filter's input, the
        // state that a cancel puts back and the reference for finding out whether anything
        // changed.
        inputs.saved = std::make_shared<const PixelBuffer>(layer->pixels());
        inputs.saved_bounds = layer->bounds();
        inputs.source = inputs.saved;
        inputs.source_rect = inputs.saved_bounds;
        // Some filters paint the whole canvas and not just the layer's rectangle. They get a
        // larger source if transparent pixels are not locked; when no such source is returned, the
        // layer's own pixels stay the input.
        if (definition->catalog.fills_canvas && !layer_id_locks_transparent_pixels(layer_id)) {
            const Rect canvas_rect{0, 0, document().width(), document().height()};
            if (std::optional<FilterRenderResult> grown =
                    make_canvas_filling_filter_source(*inputs.saved, inputs.saved_bounds, canvas_rect)) {
                inputs.source = std::make_shared<const PixelBuffer>(std::move(grown->pixels));
                inputs.source_rect = grown->bounds;
                inputs.canvas_filled = true;
            }
        }
        // The area the layer covered before the run. Repaints use its union with the new area:
        // from 10, 10, 100, 100 to 0, 0, 50, 50 they cover 0, 0, 110, 110, so pixels the layer
        // gives up are redrawn too.
        Rect last_rect = inputs.saved_bounds;
        const RgbColor foreground = rgb_of(canvas != nullptr ? canvas->primary_color() : active_foreground_);
        const RgbColor background = rgb_of(canvas != nullptr ? canvas->secondary_color() : active_background_);
        const FilterInvocation defaults = registry.default_invocation(key, foreground, background);
        // No path is offered to Flame here, so Follow Path has nothing to follow.
        const bool flame = key == "velmor.filters.flame";
        // Stays an empty function for other filters. For Flame it returns an empty string when
        // there is nothing to say.
        std::function<QString(const FilterInvocation&)> notice;
        if (flame) {
            notice = [](const FilterInvocation& shown) {
                return follows_path(shown) ? tr("Follow Path needs a path. Select one in the Paths panel (or make one "
                                                "with Make Work Path from Selection), then choose Flame again.")
                                           : QString();
            };
        }

        FilterInvocation chosen;
        // A repeated filter keeps its parameters but takes today's colours and the default guide
        // paths: one stored with a red foreground runs blue if the foreground is blue now.
        if (invocation != nullptr) {
            chosen = *invocation;
            chosen.foreground = foreground;
            chosen.background = background;
            chosen.guide_paths = defaults.guide_paths;
        } else if (filter_applies_without_settings_dialog(key) || definition->catalog.parameters.empty()) {
            chosen = defaults;
        } else {
            // The dialog gets shared ownership of a registry. The GEGL one is already shared; the
            // built-in one is a member of the window, so a copy is made.
            const std::optional<FilterInvocation> accepted = run_filter_settings_dialog(
                *this,
                gegl_registry != nullptr ? gegl_registry : std::make_shared<const FilterRegistry>(filter_registry_),
                description, remembered_filter_settings(description, defaults), inputs, notice);
            if (!accepted) {
                statusBar()->showMessage(tr("Cancelled %1").arg(name));
                return;
            }
            // Stored before the session is checked, so the accepted settings are kept even if the
            // document has gone in the meantime.
            remember_filter_settings(description, *accepted);
            chosen = *accepted;
            DocumentSession* session = session_with_id(session_id);
            if (session == nullptr || session->document.find_layer(layer_id) == nullptr) {
                return;
            }
            // The selection may have changed while the dialog was open.
            canvas = session->canvas;
            inputs.selection =
                canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
        }
        // The dialog's notice only informs. This check stops the run, and it also covers a given
        // invocation, which never went through the dialog.
        if (flame && chosen.guide_paths.empty() && follows_path(chosen)) {
            show_status_error(tr("Follow Path needs a selected path"));
            return;
        }

        // Held through the compute: the progress dialog runs events, and
        // nothing else may edit the document meanwhile.
        PreviewDialogEditLock lock = lock_preview_dialog_edits();
        PixelBuffer result(0, 0, PixelFormat::rgb8());
        // Starts as the area of the source; the compute gets its address and may change it, so
        // read it only afterwards.
        Rect result_rect = inputs.source_rect;
        {
            // The block ends the processing display and destroys the progress dialog before the
            // result is stored.
            CanvasProcessingScope processing(canvas);
            QProgressDialog progress(tr("Applying %1...").arg(name), tr("Cancel"), 0, 100, this);
            progress.setObjectName(QStringLiteral("filterProgressDialog"));
            progress.setWindowModality(Qt::WindowModal);
            // In milliseconds: a filter that is done within a second does not flash a dialog.
            progress.setMinimumDuration(1000);
            remember_dialog_position(progress);
            progress.setValue(0);
            // The canvas can be destroyed while the progress dialog runs events. The QPointer then
            // turns null and the tick is skipped.
            QPointer<CanvasWidget> ticking(canvas);
            FilterPreviewSettings settings;
            settings.preview_enabled = true;
            settings.invocation = chosen;
            try {
                // Takes three callbacks: the label for a stage, the tick that keeps the canvas
                // display moving, and the compute itself. A cancel arrives as the FilterCancelled
                // exception caught below.
                run_filter_compute_with_progress(
                    progress, [name](const QString& stage) { return tr("Applying %1...\n%2").arg(name, stage); },
                    [ticking] {
                        if (ticking != nullptr) {
                            ticking->tick_processing_operation();
                        }
                    },
                    [&](FilterProgress& reporter) {
                        result = build_filter_preview_pixels(*inputs.source, inputs.selection, inputs.source_rect,
                                                             registry, settings, &reporter, &result_rect);
                        // A canvas-filling source gives a result with wide margins. Cutting off
                        // the transparent ones keeps the layer from growing to canvas size when
                        // the filter painted only part of it.
                        if (inputs.canvas_filled) {
                            result_rect = trim_transparent_border(result, result_rect, inputs.saved_bounds);
                        }
                    });
            } catch (const FilterCancelled&) {
                // Looked up by id, since the document may have been closed during the compute.
                // Only a layer that still exists gets its saved pixels back and is repainted.
                DocumentSession* session = session_with_id(session_id);
                if (Layer* target = session != nullptr ? session->document.find_layer(layer_id) : nullptr) {
                    set_layer_pixels_preserving_origin(*target, *inputs.saved, inputs.saved_bounds);
                    if (session->canvas != nullptr) {
                        session->canvas->document_changed(qrect(unite_rect(last_rect, inputs.saved_bounds)));
                    }
                }
                statusBar()->showMessage(tr("Cancelled %1").arg(name));
                return;
            }
            progress.setValue(100);
        }
        // The compute is over; the undo step and the write to the layer run without the lock.
        lock.release();
        // Every completed run is remembered, Image > Adjustments > Invert's too.
        LastFilter record;
        record.kind = LastFilter::Kind::Filter;
        record.display_name = name;
        record.invocation = chosen;
        store_last_filter(*this, std::move(record));
        DocumentSession* session = session_with_id(session_id);
        if (session == nullptr || session->document.find_layer(layer_id) == nullptr) {
            return;  // closed or gone meanwhile: nothing to record against
        }
        // Both halves are needed: equal pixels at another position are still a change. Returning
        // here avoids an undo step that would do nothing.
        if (pixel_buffers_equal(result, *inputs.saved) && result_rect == inputs.saved_bounds) {
            statusBar()->showMessage(tr("%1 made no changes").arg(name));
            return;
        }
        // The snapshot has to come before the first change, so that undo brings back the old
        // pixels and, after rasterizing, the smart object data. The layer is looked up again after
        // it.
        push_undo_snapshot(*session, tr("Filter: %1").arg(name), 0);
        Layer* target = session->document.find_layer(layer_id);
        if (target == nullptr) {
            return;
        }
        if (rasterize) {
            strip_layer_smart_object_data(session->document, *target);
        }
        // The pixels are moved out of result, which must not be read after this; result_rect is
        // still good for the repaint.
        set_layer_pixels_with_bounds(*target, std::move(result), result_rect);
        // Rasterizing changes what kind of layer this is, so the list and controls need a refresh;
        // a plain filter run changes only the thumbnail.
        if (rasterize) {
            refresh_layer_list(false);
            refresh_layer_controls();
        }
        if (session->canvas != nullptr) {
            session->canvas->document_changed(qrect(unite_rect(last_rect, result_rect)));
        }
        refresh_layer_thumbnails();
        statusBar()->showMessage(rasterize ? tr("Rasterized Smart Object and applied %1").arg(name)
                                           : tr("Applied %1").arg(name));
    } catch (const std::exception& error) {
        // Unwinding has already destroyed the progress dialog and the lock by now, as both live
        // inside the try block. The layer is repainted before the message box opens.
        DocumentSession* session = session_with_id(session_id);
        if (Layer* target = session != nullptr ? session->document.find_layer(layer_id) : nullptr) {
            if (session->canvas != nullptr) {
                session->canvas->document_changed(qrect(target->bounds()));
            }
        }
        show_critical_message(this, tr("Filter failed"), translate_data_text(error.what()),
                              QStringLiteral("filterFailedMessageBox"));
    }
}

}  // namespace velmor::ui
