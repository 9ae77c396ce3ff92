/*
 * Runs a recipe of one or more filters on the active layer, either chosen in the gallery dialog or
 * handed in ready-made. The command captures the layer's pixels, bounds and selection first, and
 * then takes one of two ways: a Smart Object gets the recipe as added smart filter entries, other
 * layers get newly computed pixels and one undo step. While the gallery is open, one shared state
 * object links the dialog's callbacks, the background preview jobs and the canvas; previews
 * replace the layer's pixels for a time, and they are put back before the accepted recipe is
 * applied. Dialogs run events, so session and layer are found again by id after each of them.
 */
#include "ui/menus/filter_gallery_command.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "core/retouch/palette_lut.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/filter_progress.h"
#include "filters/kernels/smart_filter_stack_render.h"
#include "filters/kernels/trim_transparent_border.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/latest_cancellable_pixel_preview.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/menus/filter_gallery_dialog.h"
#include "ui/menus/filter_menus.h"
#include "ui/menus/last_filter.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/shell/localization.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {

namespace {

// Counts existing and new entries together: 60 existing and 4 new ones still fit, 60 and 5 do not.
constexpr std::size_t kSmartFilterLimit = 64;

// Lets the free functions here look up their texts in MainWindow's translation context.
QString tr(const char* text) { return MainWindow::tr(text); }

QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// A missing layer arrives here as null, so the helper has to be asked first; only when it agrees
// is the layer read. Layers with 32-bit float pixels are turned away on top of that.
bool gallery_editable(const Layer* layer) {
    return editable_rgb_layer_any_depth(layer) && layer->pixels().format().depth != BitDepth::f32;
}

// Works in place on finished pixels. The buffer counts from its own corner while the selection is
// in document coordinates, so each part is shifted: with the output at 20, 10, a part at 25, 12
// starts at 5, 2 in the buffer.
void snap_to_palette(PixelBuffer& output, const Rect& output_rect, const FilterSelection& selection,
                     const PaletteSnapContext& context) {
    const PixelFormat format = output.format();
    // The address arithmetic below takes one byte per channel, so deeper formats are left as they
    // are, and so are formats with fewer than three channels.
    if (output.empty() || format.depth != BitDepth::u8 || format.channel_count < 3) {
        return;
    }
    const std::size_t pixel_bytes = format.channel_count;
    std::uint8_t* bytes = output.data().data();
    const auto snap_rows = [&](const QRect& area) {
        // QRect's bottom and right belong to the rectangle, hence <= in both loops. An empty
        // rectangle has its bottom above its top and runs no row.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Rows lie one after another without padding: in a buffer 10 pixels wide with 4
            // channels, row 2 starts at byte 80.
            std::uint8_t* row =
                bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(output.width()) * pixel_bytes;
            for (int x = area.left(); x <= area.right(); ++x) {
                snap_pixel_to_palette(row + static_cast<std::size_t>(x) * pixel_bytes, format.channel_count, context);
            }
        }
    };
    const QRect whole(0, 0, output.width(), output.height());
    // An empty region stands for no selection, so the whole output is snapped.
    if (selection.region.isEmpty()) {
        snap_rows(whole);
        return;
    }
    // Clipped twice: to the area the output covers in the document, and after the shift to the
    // buffer itself, so no write can land outside it.
    for (const QRect& part : selection.region.intersected(qrect(output_rect))) {
        snap_rows(part.translated(-output_rect.x, -output_rect.y).intersected(whole));
    }
}


using GalleryPreviewState = LatestCancellablePixelPreviewState<FilterRecipe>;

// What the gallery's callbacks and the canvas preview jobs share for one run:
// the values captured when the command started and what the layer shows now.
// GUI thread, except the captured values, which the jobs and the render
// override only read.
struct GalleryCanvas {
    // Both pointers turn null when their object is destroyed, which can happen while a preview job
    // is still running. GUI code tests them before each use.
    QPointer<MainWindow> window;
    QPointer<CanvasWidget> canvas;
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    Rect layer_bounds;
    // The layer's own pixels from before the first preview: the input of the renders and the state
    // that is restored. It is const, so jobs can read it while the GUI changes the layer.
    std::shared_ptr<const PixelBuffer> source;
    FilterSelection selection;
    std::shared_ptr<const FilterRegistry> registry;
    Rect document_rect;
    bool smart_object = false;
    // The Smart Object's filter stack at the start, empty if it had none; the mask below is used
    // only in that case.
    std::optional<SmartFilterStack> existing;
    SmartFilterMask mask;
    // The Smart Object's content without its filters. run_gallery fills it before the dialog
    // opens; for other layers it stays null.
    std::shared_ptr<const PixelBuffer> unfiltered;
    Rect unfiltered_rect;
    // True if a recipe that fills the canvas may extend the layer beyond its present bounds.
    bool grow = false;
    // Has shared ownership of its own, as a job and its finishing step hold it besides this
    // struct.
    std::shared_ptr<GalleryPreviewState> scheduler = std::make_shared<GalleryPreviewState>();
    // Where the layer's pixels lie now, preview or not. The next repaint needs it to cover the
    // area being left.
    Rect shown_bounds;
    // True while the layer holds its own pixels. It lets the restore be called from many places
    // without repainting each time.
    bool unfiltered_shown = true;
};

// Resolves the ids anew on each call and gives null when the window, the session or the layer is
// gone, so a late preview has nothing to write to.
Layer* gallery_layer(const GalleryCanvas& shared) {
    DocumentSession* session = shared.window ? shared.window->session_with_id(shared.session_id) : nullptr;
    return session != nullptr ? session->document.find_layer(shared.layer_id) : nullptr;
}

// Puts the layer's own pixels back when a preview replaced them.
void restore_gallery_layer(GalleryCanvas& shared) {
    if (shared.unfiltered_shown) {
        shared.shown_bounds = shared.layer_bounds;
        return;
    }
    Layer* layer = gallery_layer(shared);
    if (layer == nullptr) {
        return;
    }
    // Must be computed before shown_bounds is overwritten, or the area covered only by the preview
    // would keep stale pixels on the canvas.
    const QRect damaged = qrect(unite_rect(shared.shown_bounds, shared.layer_bounds));
    set_layer_pixels_preserving_origin(*layer, *shared.source, shared.layer_bounds);
    shared.shown_bounds = shared.layer_bounds;
    shared.unfiltered_shown = true;
    if (shared.canvas) {
        shared.canvas->document_changed(damaged);
    }
}

// Takes the pixels by value and moves them into the layer; a caller that still needs its buffer
// passes a copy.
void show_gallery_render(GalleryCanvas& shared, PixelBuffer pixels, Rect rect) {
    Layer* layer = gallery_layer(shared);
    if (layer == nullptr) {
        return;
    }
    const QRect damaged = qrect(unite_rect(shared.shown_bounds, rect));
    set_layer_pixels_with_bounds(*layer, std::move(pixels), rect);
    shared.shown_bounds = rect;
    // From here on the layer holds a preview, and the next restore has real work to do.
    shared.unfiltered_shown = false;
    if (shared.canvas) {
        shared.canvas->document_changed(damaged);
    }
}

// Filled by the worker and read on the GUI thread only after the worker has queued the finishing
// step, so the two do not touch it at the same time and no lock is needed.
struct GalleryPreviewOutcome {
    PixelBuffer pixels{0, 0, PixelFormat::rgb8()};
    Rect rect;
    // Empty means no error, so each failure must set some text; otherwise the empty pixels would
    // be shown as a result.
    QString error;
    bool cancelled = false;
};

// Starts on the GUI thread, computes on a worker and ends on the GUI thread again. The finishing
// step holds the shared state, so the state outlives the gallery if a job is still running when
// the dialog closes.
void start_gallery_preview(const std::shared_ptr<GalleryCanvas>& shared, GalleryPreviewState::Work work) {
    const std::shared_ptr<GalleryPreviewState> state = shared->scheduler;
    state->running = true;
    auto outcome = std::make_shared<GalleryPreviewOutcome>();
    outcome->rect = shared->layer_bounds;
    // Paired with end_preview_render in the finishing step, which therefore has to run on each way
    // out, cancelled or failed ones included.
    if (shared->canvas) {
        shared->canvas->begin_preview_render();
    }
    const std::uint64_t generation = work.generation;
    const auto finish = [shared, state, generation, outcome] {
        if (shared->window && shared->canvas) {
            shared->canvas->end_preview_render();
        }
        // The display step is handed over as a callback together with the generation and the
        // cancelled flag, so that an outdated render need not reach the layer.
        finish_latest_cancellable_pixel_preview<FilterRecipe>(state, generation, outcome->cancelled, [&] {
            if (!shared->window) {
                return;
            }
            if (!outcome->error.isEmpty()) {
                shared->window->show_status_error(tr("Filter preview failed: %1").arg(outcome->error));
            } else {
                show_gallery_render(*shared, std::move(outcome->pixels), outcome->rect);
            }
        });
    };
    try {
        run_tracked_background_worker([shared, state, generation, outcome, finish,
                                       recipe = std::move(work.request)] {
            // Ties the render to its request, so that a newer request or a cancel can stop it in
            // the middle through FilterCancelled.
            const FilterProgress progress = latest_cancellable_pixel_preview_progress(state, generation);
            try {
                outcome->pixels = build_filter_preview_pixels(*shared->source, shared->selection,
                                                              shared->layer_bounds, *shared->registry, recipe,
                                                              &progress, &outcome->rect);
            } catch (const FilterCancelled&) {
                outcome->cancelled = true;
            } catch (const std::exception& error) {
                outcome->error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome->error = QStringLiteral("unknown error");
            }
            // Widgets and the document may not be touched from a worker, so the finishing step is
            // queued to the application object's thread. Without an application object there is no
            // event loop left to run it.
            if (QCoreApplication* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, finish, Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // No thread: this request is dropped, the layer keeps what it shows.
        outcome->cancelled = true;
        // Called directly, as this is still the GUI thread. It ends the render display begun
        // above, and the cancelled flag keeps the empty outcome off the layer.
        finish();
    }
}

// Decides on each change in the gallery who draws on the canvas: nobody, the gallery's exact
// render, or a background job from here.
void gallery_live_preview(const std::shared_ptr<GalleryCanvas>& shared, const VisualFilterGalleryPreview& preview) {
    if (!preview.live || !preview.recipe) {
        // Cancel first, then restore; the other way round, a render still under way could put a
        // preview back on the restored layer.
        cancel_latest_cancellable_pixel_preview(shared->scheduler);
        restore_gallery_layer(*shared);
        return;
    }
    // A Smart Object gets no job here, since its picture comes from the whole filter stack through
    // the render override. If the recipe cannot become smart filters, the canvas goes back to the
    // layer's own look.
    if (shared->smart_object) {
        if (!smart_filter_stack_with_recipe(shared->existing, shared->mask, *preview.recipe, *shared->registry)) {
            cancel_latest_cancellable_pixel_preview(shared->scheduler);
            restore_gallery_layer(*shared);
        }
        return;
    }
    // This recipe needs the enlarged source, which the override prepares. A plain job would show
    // the effect cut off at the layer's bounds, so a running one is stopped.
    if (shared->grow && filter_recipe_fills_entire_canvas(*shared->registry, *preview.recipe)) {
        cancel_latest_cancellable_pixel_preview(shared->scheduler);
        return;
    }
    submit_latest_cancellable_pixel_preview(shared->scheduler, *preview.recipe);
}

// Any thread: reads only what was captured at the start.
std::optional<FilterRenderResult> gallery_render_override(const GalleryCanvas& shared, const FilterRecipe& recipe,
                                                          const FilterProgress* progress) {
    // Returning nothing means there is no override for this recipe. The full stack is built here,
    // so the filters the object already has are part of the picture too.
    if (shared.smart_object) {
        const std::optional<SmartFilterStack> stack =
            smart_filter_stack_with_recipe(shared.existing, shared.mask, recipe, *shared.registry);
        if (!stack || !shared.unfiltered) {
            return std::nullopt;
        }
        // Covers the document plus any content beyond its edge: with a document of 800 by 600 and
        // content at -50, 0, 200, 100 the area is -50, 0, 850, 600. Empty content is left out of
        // the union.
        Rect area = shared.document_rect;
        if (shared.unfiltered_rect.width > 0 && shared.unfiltered_rect.height > 0) {
            area = unite_rect(area, shared.unfiltered_rect);
        }
        return render_smart_filter_stack(*shared.unfiltered, shared.unfiltered_rect, area, *stack, progress, nullptr);
    }
    if (!shared.grow || !filter_recipe_fills_entire_canvas(*shared.registry, recipe)) {
        return std::nullopt;
    }
    std::optional<FilterRenderResult> grown =
        make_canvas_filling_filter_source(*shared.source, shared.layer_bounds, shared.document_rect);
    if (!grown) {
        return std::nullopt;
    }
    Rect rect = grown->bounds;
    PixelBuffer pixels =
        build_filter_preview_pixels(grown->pixels, shared.selection, grown->bounds, *shared.registry, recipe, progress,
                                    &rect);
    // Drops the transparent margin of the enlarged result. It changes pixels and rectangle
    // together, so both are returned only after this call.
    rect = trim_transparent_border(pixels, rect, shared.layer_bounds);
    return FilterRenderResult{std::move(pixels), rect};
}

// Closes the canvas preview and gives the layer its pixels back however the
// gallery is left.
struct GalleryCanvasEnd {
    std::shared_ptr<GalleryCanvas> shared;
    // Closing the scheduler comes first, so that no job can draw over the layer once its pixels
    // are back.
    ~GalleryCanvasEnd() {
        if (shared) {
            close_latest_cancellable_pixel_preview(shared->scheduler);
            restore_gallery_layer(*shared);
        }
    }
};

// The gallery on the active layer: the recipe the user accepted, or nothing
// when the run ends here (its message already shown).
std::optional<FilterRecipe> run_gallery(MainWindow& window, DocumentSession& session, const Layer& layer,
                                        const std::shared_ptr<GalleryCanvas>& shared) {
    CanvasWidget* canvas = session.canvas;
    // Rendered once, before the dialog opens, because the override runs on other threads and may
    // read only captured values. The folder of the document's file goes along; it is empty for a
    // document not yet saved.
    if (shared->smart_object) {
        const QString base_folder =
            session.file_path.isEmpty() ? QString() : QFileInfo(session.file_path).absolutePath();
        std::optional<std::pair<PixelBuffer, Rect>> unfiltered = render_smart_object_unfiltered_layer_preview(
            session.document, layer,
            canvas != nullptr ? canvas->transform_interpolation() : TransformInterpolation::bicubic_automatic,
            base_folder, nullptr);
        if (!unfiltered) {
            window.show_status_error(tr("Could not render this Smart Object"));
            return std::nullopt;
        }
        shared->unfiltered = std::make_shared<const PixelBuffer>(std::move(unfiltered->first));
        shared->unfiltered_rect = unfiltered->second;
    }
    // The shared state owns the scheduler, and the scheduler keeps this callback. A strong pointer
    // here would close a circle and neither would ever be freed.
    std::weak_ptr<GalleryCanvas> weak = shared;
    shared->scheduler->start = [weak](GalleryPreviewState::Work work) {
        if (const std::shared_ptr<GalleryCanvas> held = weak.lock()) {
            start_gallery_preview(held, std::move(work));
        }
    };
    const auto to_rgb = [](const QColor& color) {
        return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                        static_cast<std::uint8_t>(color.blue())};
    };
    // Black on white when the session has no canvas to ask.
    const RgbColor foreground = canvas != nullptr ? to_rgb(canvas->primary_color()) : RgbColor{0, 0, 0};
    const RgbColor background = canvas != nullptr ? to_rgb(canvas->secondary_color()) : RgbColor{255, 255, 255};
    GalleryTargetContext target;
    if (shared->smart_object) {
        target.kind = 1;
        // Uses the same function that builds the stack to be committed, so the gallery's answer
        // agrees with what happens when the recipe is applied.
        target.recipe_fits_smart_filters = [shared](const FilterRecipe& recipe) {
            return smart_filter_stack_with_recipe(shared->existing, shared->mask, recipe, *shared->registry)
                .has_value();
        };
    }
    // Declared before the gallery is opened, so the layer gets its pixels back on a return as well
    // as on an exception. When the caller gets the recipe, no preview is left on the layer.
    GalleryCanvasEnd end{shared};
    // Three callbacks do the work: the first reacts to changes of the recipe, the second renders
    // the special cases and the third puts an exact result on the canvas.
    const VisualFilterGalleryResult result = request_visual_filter_gallery(
        &window, *shared->source, shared->layer_bounds, shared->selection, window.filter_registry(), foreground,
        background, [shared](const VisualFilterGalleryPreview& preview) { gallery_live_preview(shared, preview); },
        nullptr,
        [shared](const FilterRecipe& recipe, const FilterProgress* progress) {
            return gallery_render_override(*shared, recipe, progress);
        },
        [shared](const VisualFilterGalleryExactPreview& preview) {
            if (!preview.live || !preview.result) {
                restore_gallery_layer(*shared);
                return;
            }
            // The preview is const and stays with the gallery, so its pixels are copied here and
            // not moved.
            show_gallery_render(*shared, preview.result->pixels, preview.result->bounds);
        },
        std::move(target));
    if (result.status == VisualFilterGalleryStatus::Cancelled) {
        window.statusBar()->showMessage(tr("Cancelled Filter Gallery"));
        return std::nullopt;
    }
    // The dialog was not cancelled but left no recipe to apply, which gets a message of its own.
    if (result.status != VisualFilterGalleryStatus::ApplyRecipe || !result.recipe) {
        window.statusBar()->showMessage(tr("No visual filter applied"));
        return std::nullopt;
    }
    return result.recipe;
}

// Everything after the guards; `given` null opens the gallery. Throws what
// the gallery, the registry or the commit throws.
void apply_recipe(MainWindow& window, const FilterRecipe* given) {
    const QString command = tr("Filter Gallery");
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    if (canvas->quick_mask_active()) {
        window.show_status_error(tr("Filters are unavailable in Quick Mask mode"));
        return;
    }
    const LayerEditTarget target = canvas->layer_edit_target();
    if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
        window.show_status_error(tr("Filters are unavailable while viewing a document channel"));
        return;
    }
    // The session is found through the canvas that passed the checks above, so both belong to the
    // same document.
    DocumentSession* session = window.session_for_canvas(canvas);
    if (session == nullptr) {
        return;
    }
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = std::as_const(session->document).active_layer_id();
    if (!active) {
        window.show_select_layer_first(command);
        return;
    }
    const std::uint64_t layer_id = *active;
    const std::int64_t session_id = session->id;
    // Tested before the rasterize question, so that a layer the gallery cannot edit is refused
    // without one, and again after it, as the answer may have changed the layer.
    if (!gallery_editable(std::as_const(session->document).find_layer(layer_id))) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    const bool offer_convert = smart_filter_mask_document_editing_supported(session->document.width(),
                                                                            session->document.height());
    if (!prompt_rasterize_procedural_layer(window, layer_id, command, offer_convert)) {
        return;
    }
    session = window.session_with_id(session_id);
    const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
    if (!gallery_editable(layer)) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return;
    }
    const Document& document = session->document;
    const bool smart_object = layer_is_smart_object(*layer);
    // Asked only after the prompt, because the prompt can offer a conversion and the layer may be
    // a Smart Object just since then.
    if (smart_object) {
        const std::string lock = smart_object_lock_reason(*layer);
        const SmartFilterStack* stack = layer->smart_filter_stack();
        if (!(lock.empty() || lock == "external") || (stack != nullptr && stack->support != 0)) {
            window.show_status_error(tr("This Smart Object can only preserve its imported filters"));
            return;
        }
        if (!editable_smart_filter_size_allowed(document.width(), document.height())) {
            window.show_status_error(tr("Editable Smart Filters currently support documents up to 64 megapixels"));
            return;
        }
    }
    if (window.layer_id_locks_image_pixels(layer_id)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return;
    }

    const Rect layer_bounds = layer->bounds();
    // A copy and not a reference: previews will overwrite the layer's pixels, while this stays the
    // input of the final render and the reference for the comparison at the end.
    const PixelBuffer source = layer->pixels();
    canvas = session->canvas;
    const FilterSelection selection =
        canvas != nullptr && canvas->has_selection() ? filter_selection(*canvas) : FilterSelection{};
    std::optional<SmartFilterStack> existing;
    SmartFilterMask mask;
    if (smart_object) {
        if (const SmartFilterStack* stack = layer->smart_filter_stack()) {
            existing = *stack;
        }
        // Made from the document and the canvas, and used only if the object has no stack yet; an
        // existing stack keeps its own mask.
        mask = new_smart_filter_stack_mask(document, canvas);
    }
    const Rect document_rect{0, 0, document.width(), document.height()};
    // Needs an alpha channel, unlocked transparency and a layer that does not cover the document.
    // On 800 by 600, a layer at 10, 10, 100, 100 unites to 0, 0, 800, 600 and may grow; one at
    // -10, -10, 900, 700 stays the same in the union and need not.
    const bool grow = source.format().channel_count >= 4 && !window.layer_id_locks_transparent_pixels(layer_id) &&
                      unite_rect(layer_bounds, document_rect) != layer_bounds;
    // Held until the command ends: the gallery and the progress dialog run events.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();

    std::optional<FilterRecipe> chosen;
    if (given != nullptr) {
        // A ready-made recipe skips the gallery and its previews but goes through the same steps
        // after that.
        chosen = *given;
    } else {
        auto shared = std::make_shared<GalleryCanvas>();
        shared->window = &window;
        shared->canvas = canvas;
        shared->session_id = session_id;
        shared->layer_id = layer_id;
        shared->layer_bounds = layer_bounds;
        shared->source = std::make_shared<const PixelBuffer>(source);
        shared->selection = selection;
        // A copy of its own, since jobs on other threads read it while the window's registry
        // belongs to the GUI thread.
        shared->registry = std::make_shared<const FilterRegistry>(window.filter_registry());
        shared->document_rect = document_rect;
        shared->smart_object = smart_object;
        shared->existing = existing;
        shared->mask = mask;
        shared->grow = grow;
        shared->shown_bounds = layer_bounds;
        chosen = run_gallery(window, *session, *layer, shared);
        if (!chosen) {
            return;
        }
        // The gallery has run events, so the pointers from before it are not used again; the layer
        // may be gone.
        session = window.session_with_id(session_id);
        if (session == nullptr || session->document.find_layer(layer_id) == nullptr) {
            return;
        }
        canvas = session->canvas;
    }
    const FilterRecipe& recipe = *chosen;

    const FilterRegistry& registry = window.filter_registry();
    if (!registry.supports(recipe)) {
        // Reaches the message box of visual_filter_gallery_dialog, with nothing changed in the
        // document.
        throw std::invalid_argument("Unsupported visual filter recipe");
    }
    // Two entries, one disabled and one with opacity 0, count as nothing to do, and so does an
    // empty recipe. This saves a compute whose result would equal its input.
    const bool any_active = std::any_of(recipe.entries.begin(), recipe.entries.end(), [](const FilterRecipeEntry& e) {
        return e.enabled && e.opacity > 0.0;
    });
    if (!any_active) {
        window.statusBar()->showMessage(tr("No visual filter applied"));
        return;
    }
    // One entry gives the run that filter's name, several get the general one. The label is used
    // for the progress text, the undo step, the messages and the Last Filter record.
    const FilterDefinition* only =
        recipe.entries.size() == 1 ? registry.find(recipe.entries.front().invocation.filter_id) : nullptr;
    const QString label = only != nullptr ? filter_display_name(*only) : tr("Filter Stack");
    LastFilter record;
    record.kind = LastFilter::Kind::FilterGallery;
    record.display_name = label;
    record.recipe = recipe;
    // Stored before the layer is worked on, so a run that is cancelled further down is recorded
    // too.
    store_last_filter(window, std::move(record));

    bool rasterize = false;
    if (smart_object) {
        if (std::optional<SmartFilterStack> stack = smart_filter_stack_with_recipe(existing, mask, recipe, registry)) {
            // Tells the commit where each entry of the new stack comes from: an index into the old
            // stack or nothing for a new one. Two old entries and three new ones give 0, 1, then
            // three empty values. This relies on new entries being appended at the end.
            std::vector<std::optional<std::uint64_t>> sources;
            const std::size_t kept = existing ? existing->entries.size() : 0;
            for (std::size_t i = 0; i < stack->entries.size(); ++i) {
                sources.push_back(i < kept ? std::optional<std::uint64_t>(i) : std::nullopt);
            }
            lock.release();
            if (!commit_smart_filter_stack_edit(window, layer_id, std::move(*stack), std::move(sources),
                                                tr("Add Smart Filter Stack"),
                                                tr("Added %1 as editable Smart Filters").arg(label),
                                                SmartFilterCacheEdit::keep)) {
                window.show_status_error(tr("This Smart Filter descriptor cannot be edited safely"));
            }
            // The smart filter way ends here whether or not the commit succeeded; there is no fall
            // back to rasterizing.
            return;
        }
        // Reached when the recipe could not become a stack, be it for an effect without a mapping
        // or for the limit of entries. Cancel is the default button.
        if (show_warning_message(&window, tr("Rasterize Smart Object?"),
                                 tr("This Look includes effects without an editable Photoshop Smart Filter mapping. "
                                    "Rasterize the Smart Object and apply the complete Look destructively?"),
                                 QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
                                 QStringLiteral("filterGalleryRasterizeMessageBox")) != QMessageBox::Yes) {
            window.statusBar()->showMessage(tr("Cancelled Filter Gallery"));
            return;
        }
        rasterize = true;
    }

    PixelBuffer output(0, 0, PixelFormat::rgb8());
    // Starts as the layer's bounds; the render gets its address and may change it.
    Rect output_rect = layer_bounds;
    {
        CanvasProcessingScope processing(canvas);
        QProgressDialog progress(tr("Applying %1...").arg(label), tr("Cancel"), 0, 100, &window);
        progress.setObjectName(QStringLiteral("filterGalleryProgressDialog"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        remember_dialog_position(progress);
        progress.setValue(0);
        const PaletteSnapContext* snap = canvas != nullptr ? canvas->palette_snap_context() : nullptr;
        // Events run during the compute and can destroy the canvas; the QPointer turns null then
        // and the tick does nothing.
        QPointer<CanvasWidget> ticking(canvas);
        try {
            run_filter_compute_with_progress(
                progress, [label](const QString& stage) { return tr("Applying %1...\n%2").arg(label, stage); },
                [ticking] {
                    if (ticking != nullptr) {
                        ticking->tick_processing_operation();
                    }
                },
                [&](FilterProgress& reporter) {
                    std::optional<FilterRenderResult> grown;
                    // Both conditions count: the layer may grow and the recipe fills the canvas.
                    // If no enlarged source comes back, the layer's own pixels are filtered within
                    // its bounds.
                    if (grow && filter_recipe_fills_entire_canvas(registry, recipe)) {
                        grown = make_canvas_filling_filter_source(source, layer_bounds, document_rect);
                    }
                    if (grown) {
                        output_rect = grown->bounds;
                        output = build_filter_preview_pixels(grown->pixels, selection, grown->bounds, registry, recipe,
                                                             &reporter, &output_rect);
                        output_rect = trim_transparent_border(output, output_rect, layer_bounds);
                    } else {
                        output = build_filter_preview_pixels(source, selection, layer_bounds, registry, recipe,
                                                             &reporter, &output_rect);
                    }
                    // The last step on purpose: filters mix new colours, so snapping earlier would
                    // not keep the result on the palette. It also needs the trimmed rectangle,
                    // which by now fits the trimmed pixels.
                    if (snap != nullptr) {
                        snap_to_palette(output, output_rect, selection, *snap);
                    }
                });
        } catch (const FilterCancelled&) {
            // Nothing has to be restored, as the compute wrote only to a local buffer and the
            // gallery's previews are already off the layer.
            window.statusBar()->showMessage(tr("Cancelled %1").arg(label));
            return;
        }
        progress.setValue(100);
    }
    lock.release();
    // The rectangle is compared first because it is cheap; equal bounds alone prove nothing, so
    // the pixels decide.
    if (output_rect == layer_bounds && pixel_buffers_equal(output, source)) {
        window.statusBar()->showMessage(tr("%1 made no changes").arg(label));
        return;
    }
    session = window.session_with_id(session_id);
    if (session == nullptr || session->document.find_layer(layer_id) == nullptr) {
        return;
    }
    // Taken before the smart object data is stripped and the pixels are replaced, so one undo
    // brings back both. The layer is looked up afresh afterwards.
    window.push_undo_snapshot(*session, tr("Filter: %1").arg(label), 0);
    Layer* changed = session->document.find_layer(layer_id);
    if (changed == nullptr) {
        return;
    }
    if (rasterize) {
        strip_layer_smart_object_data(session->document, *changed);
    }
    // Covers the old and the new area, so that parts the layer no longer reaches are redrawn as
    // well.
    const QRect damaged = qrect(unite_rect(layer_bounds, output_rect));
    set_layer_pixels_with_bounds(*changed, std::move(output), output_rect);
    // Only rasterizing turns the layer into another kind, which the list and the controls have to
    // show.
    if (rasterize) {
        window.refresh_layer_list(false);
        window.refresh_layer_controls();
    }
    if (session->canvas != nullptr) {
        session->canvas->document_changed(damaged);
    }
    window.refresh_layer_thumbnails();
    window.statusBar()->showMessage(rasterize ? tr("Rasterized Smart Object and applied %1").arg(label)
                                              : tr("Applied %1").arg(label));
}

}  // namespace

// Builds a new stack and leaves its arguments alone, so worker threads can call it with captured
// values. An empty return means the recipe cannot be added as smart filters: an entry has no
// mapping, there are no entries, the limit is passed or the existing stack is not editable.
std::optional<SmartFilterStack> smart_filter_stack_with_recipe(const std::optional<SmartFilterStack>& existing,
                                                               const SmartFilterMask& mask, const FilterRecipe& recipe,
                                                               const FilterRegistry& registry) {
    std::optional<std::vector<SmartFilterEntry>> entries = smart_filter_entries_from_recipe(recipe, registry);
    if (!entries || entries->empty()) {
        return std::nullopt;
    }
    const std::size_t kept = existing ? existing->entries.size() : 0;
    if (kept + entries->size() > kSmartFilterLimit) {
        return std::nullopt;
    }
    SmartFilterStack stack;
    if (existing) {
        // Such a stack can only be kept as it is, so nothing may be appended to it.
        if (existing->support != 0) {
            return std::nullopt;
        }
        stack = *existing;
    } else {
        // A first stack starts enabled, with the given mask. The mask argument is ignored in the
        // other branch.
        stack.enabled = true;
        stack.valid_at_position = true;
        stack.mask = mask;
        stack.editable = 1;
        stack.support = 0;
    }
    // Appending keeps the old entries at their old indexes, which apply_recipe counts on when it
    // tells the commit where each entry came from.
    stack.entries.insert(stack.entries.end(), entries->begin(), entries->end());
    return stack;
}

// The way in for both uses: a null recipe opens the gallery, any other is applied directly. Errors
// from the whole run end here in one message box.
void visual_filter_gallery_dialog(MainWindow& window, const FilterRecipe* recipe) {
    if (!window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    // The run stores a new Last Filter record and runs events, either of which could change what
    // the caller's pointer refers to. From here on only the copy is used.
    const std::optional<FilterRecipe> copy = recipe != nullptr ? std::optional<FilterRecipe>(*recipe) : std::nullopt;
    try {
        apply_recipe(window, copy ? &*copy : nullptr);
    } catch (const std::exception& error) {
        show_critical_message(&window, tr("Filter failed"), translate_data_text(error.what()),
                              QStringLiteral("filterFailedMessageBox"));
    }
}

}  // namespace velmor::ui
