/*
 * Fills and clears whatever the active canvas is editing. A plain fill or clear tries the quick
 * mask, then the Smart Filter mask, then a layer mask or document channel, and only then the
 * pixels of the selected layers; the first that applies takes the whole command. The fill dialog
 * only gathers settings and hands them to the same routines that the direct commands use. Layer
 * edits push their undo snapshot before the document is written, and the content-aware fill puts
 * the old layer back first to keep that order. After the dialog and after the content-aware
 * computation the canvas is fetched again and the document compared, since either may have changed
 * meanwhile.
 */
#include "ui/window/fill_commands.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/edit/artboards.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/rect_fill.h"
#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_processing_scope.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/pattern_library.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/fill_dialog.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// A clear covering at least this many pixels shows the busy dialog: 500 by 500 does, 499 by 500
// does not.
constexpr std::int64_t kClearBusyPixels = 250000;

// These are free functions, but their strings are looked up in the MainWindow translation context.
// Another context name would leave them untranslated unless the catalogues changed with it.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The colour-component previews and a document channel that is not an alpha
// channel take no edits.
bool refuses_read_only_target(MainWindow& window, const CanvasWidget& canvas) {
    // Component targets are refused outright, while for a document channel the canvas is asked
    // whether it can be edited. Layer content and layer masks pass.
    const LayerEditTarget target = canvas.layer_edit_target();
    if (is_component_edit_target(target) ||
        (target == LayerEditTarget::DocumentChannel && !canvas_access::document_channel_is_editable(canvas))) {
        window.show_status_error(window_text("This channel is read-only"));
        return true;
    }
    return false;
}

// Text, smart object and shape layers hold pixels drawn from other data.
bool fillable(const MainWindow& window, const Layer& layer) {
    return layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) &&
           !window.layer_id_locks_image_pixels(layer.id());
}

// A grayscale target (document channel or layer mask) written inside the
// selection as one step.
void edit_grayscale_target(MainWindow& window, CanvasWidget& canvas, bool channel, const QString& label,
                           const QString& done, const std::function<QRect()>& edit) {
    // Stays alive to the end of the function, so it spans the snapshot, the edit and the
    // refreshes.
    CanvasProcessingScope processing(&canvas);
    // Taken before the edit runs, so that the step holds the old values.
    window.push_undo_snapshot(label);
    const QRect changed = edit();
    // An invalid rectangle means the edit changed nothing, so there is nothing to repaint or
    // announce.
    if (!changed.isValid()) {
        return;
    }
    // The two targets are shown in different places: a channel change goes to the channel panel, a
    // mask change to the canvas and the layer thumbnails.
    if (channel) {
        canvas.grayscale_target_changed(changed, DocumentChangeReason::Edit);
        refresh_channel_panel(window);
    } else {
        canvas.document_changed(changed);
        window.refresh_layer_thumbnails();
    }
    window.refresh_document_info();
    window.statusBar()->showMessage(done);
}

// The selected layers (else the active one) whose image pixels are not
// locked; reports and answers nothing when there are none.
std::optional<std::vector<std::uint64_t>> unlocked_target_layers(MainWindow& window, const QString& command) {
    // Runs before the ids are read, so that a selection it makes counts for this command.
    window.select_only_layer_if_none_active();
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    if (ids.empty()) {
        window.show_status_error(window_text("%1: select a layer first").arg(command));
        return std::nullopt;
    }
    std::vector<std::uint64_t> unlocked;
    // Locked layers drop out without a message as long as one unlocked layer is left: three
    // selected layers with one locked give two ids. The error below is for the case where all are
    // locked.
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(unlocked),
                 [&](std::uint64_t id) { return !window.layer_id_locks_image_pixels(id); });
    if (unlocked.empty()) {
        window.show_status_error(window_text("Layer pixels are locked."));
        return std::nullopt;
    }
    return unlocked;
}

// The common starting point for fill and clear. Both then set the transparency lock for each layer
// before using the options, and fill also replaces the colour and the blend settings.
EditOptions menu_edit_options(const CanvasWidget& canvas, const QColor& primary) {
    return edit_options(primary, canvas.secondary_color(), canvas.brush_size(), 100, canvas.brush_softness(), false,
                        false, canvas);
}

// The quick mask and an edited Smart Filter mask take fills on the canvas,
// which records their history; true when one of them took this one.
bool fill_canvas_mask_target(MainWindow& window, CanvasWidget& canvas, const QColor& color,
                             const QString& quick_mask_label, const QString& smart_filter_label,
                             const QString& smart_filter_done) {
    // Tested first, so the quick mask wins if a Smart Filter mask is being edited as well.
    if (canvas.quick_mask_active()) {
        CanvasProcessingScope processing(&canvas);
        // The changed area is deliberately ignored. Even a fill that changed nothing has used up
        // the command and must not fall through to the layer pixels.
        static_cast<void>(canvas.fill_quick_mask(color, quick_mask_label));
        return true;
    }
    if (canvas.editing_smart_filter_mask()) {
        CanvasProcessingScope processing(&canvas);
        // The message depends on a valid changed area, but the return value does not, for the same
        // reason as above.
        if (canvas.fill_smart_filter_mask(color, smart_filter_label).isValid()) {
            window.statusBar()->showMessage(smart_filter_done);
        }
        return true;
    }
    return false;
}

}  // namespace

// Without a `blend` the fill follows the canvas's own fill settings; with one, opacity, mode,
// pattern and transparency come from the caller. Each refusal happens before the snapshot, so a
// refused fill leaves no undo step.
void fill_active_layer_with_color(MainWindow& window, const QColor& color, const QString& label,
                                  const std::optional<FillCommandBlend>& blend, double intensity) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    if (fill_canvas_mask_target(window, *canvas, color, label, label, window_text("Filled Smart Filter mask"))) {
        return;
    }
    if (refuses_read_only_target(window, *canvas)) {
        return;
    }
    const LayerEditTarget target = canvas->layer_edit_target();
    if (target == LayerEditTarget::LayerMask || target == LayerEditTarget::DocumentChannel) {
        const std::optional<std::uint64_t> active = window.document().active_layer_id();
        // A layer mask obeys the pixel lock of its layer. A document channel belongs to no layer,
        // so the lock is not consulted for it.
        if (target == LayerEditTarget::LayerMask && active && window.layer_id_locks_image_pixels(*active)) {
            window.show_status_error(window_text("Layer pixels are locked."));
            return;
        }
        const bool channel = target == LayerEditTarget::DocumentChannel;
        edit_grayscale_target(window, *canvas, channel, label,
                              channel ? window_text("Filled channel") : window_text("Filled layer mask"),
                              [&] { return canvas->fill_active_layer_mask(color); });
        return;
    }
    // An opacity of zero would change nothing, so the command ends here silently, before any
    // message about the layers.
    const int opacity = blend ? blend->opacity_percent : canvas->fill_opacity();
    if (opacity <= 0) {
        return;
    }
    const std::optional<std::vector<std::uint64_t>> ids = unlocked_target_layers(window, window_text("Fill"));
    if (!ids) {
        return;
    }
    Document& document = window.document();
    std::vector<std::uint64_t> targets;
    // In a mixed selection the layers that cannot be filled are skipped and the others are filled.
    // The error below appears only when none is left.
    for (std::uint64_t id : *ids) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && fillable(window, *layer)) {
            targets.push_back(id);
        }
    }
    if (targets.empty()) {
        window.show_status_error(
            window_text("Text, Smart Object, and Shape pixels cannot be filled. Rasterize the layer first."));
        return;
    }
    CanvasProcessingScope processing(canvas);
    window.push_undo_snapshot(label);
    EditOptions options = menu_edit_options(*canvas, color);
    options.color = edit_color(color);
    options.color_gain = color_intensity_gain(intensity);
    if (blend) {
        // Converts percent to a byte: 100 gives 255, and 50 gives 127.5, which lround takes to
        // 128.
        const long byte = std::lround(std::clamp(blend->opacity_percent, 0, 100) * 255.0 / 100.0);
        options.color.a = static_cast<std::uint8_t>(std::clamp(byte, 1L, 255L));
        options.paint_mode = blend->paint_mode;
        options.softness = 0;
        if (!blend->pattern.empty()) {
            // Only a pointer is stored. The pattern stays in the caller's `blend`, which outlives
            // this call, so the options must not be kept beyond it.
            options.fill_pattern = &blend->pattern;
        }
    } else {
        // The fill settings of the canvas are applied only on this branch, so they cannot override
        // values chosen in the dialog.
        apply_fill_settings(options, *canvas);
    }
    // With no selection the fill covers the whole canvas, not just the bounds of the layer.
    const Rect area = options.selection_bounds.value_or(canvas_rect(document));
    Rect changed;
    for (std::uint64_t id : targets) {
        // Looked up again by id, because the pointers found above date from before the snapshot
        // was pushed.
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer->kind() != LayerKind::pixel) {
            continue;
        }
        // Set anew for each layer, since one options object serves them all. Either the layer's
        // own lock or the caller's request is enough to preserve transparency.
        options.lock_transparency = layer_locks_transparent_pixels(*layer) || (blend && blend->preserve_transparency);
        // The changed areas are joined, so the canvas is told once, with one rectangle, however
        // many layers were filled.
        changed = unite_rect(changed, fill_rect(document, id, area, options));
    }
    if (!changed.empty()) {
        canvas->document_changed(to_qrect(changed));
    }
}

void fill_active_layer(MainWindow& window) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Passing no blend is what makes this command use the canvas's current fill settings.
        fill_active_layer_with_color(window, canvas->primary_color(), window_text("Fill"), std::nullopt,
                                     canvas->primary_color_intensity());
    }
}

void fill_active_layer_with_background(MainWindow& window) {
    if (CanvasWidget* canvas = window.active_canvas()) {
        // The same route with the secondary colour, taking that colour's own intensity along.
        fill_active_layer_with_color(window, canvas->secondary_color(), window_text("Fill background"), std::nullopt,
                                     canvas->secondary_color_intensity());
    }
}

// The canvas computes the fill by writing into the active layer. This function then takes the
// result out, restores the layer, pushes the snapshot and puts the result back, either into the
// same layer or as a new layer after it. `mode` and `opacity_percent` matter only for the new
// layer.
void content_aware_fill_selection(MainWindow& window, bool new_layer, BlendMode mode, int opacity_percent) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // Read before the computation and reused afterwards to place the new layer, so the region is
    // the one the user had selected at the start.
    const std::optional<QRect> selected = canvas->selected_document_rect();
    if (!canvas->has_selection() || !selected) {
        window.show_status_error(window_text("Content-Aware fill needs a selection: select the area to fill first"));
        return;
    }
    if (!window.require_target_layer(window_text("Content-Aware Fill")) || !canvas->can_begin_pixel_edit(true)) {
        return;
    }
    Document* document = &window.document();
    const std::optional<std::uint64_t> active = document->active_layer_id();
    const Layer* found = active ? document->find_layer(*active) : nullptr;
    // Groups and other kinds without pixels of their own are turned away before the wait cursor
    // appears.
    if (found == nullptr || found->kind() != LayerKind::pixel) {
        window.show_status_error(window_text("Select an editable pixel layer first"));
        return;
    }
    const std::uint64_t layer_id = *active;
    DocumentSession* session = window.session_for_canvas(canvas);
    // The id is kept instead of the pointer, so the session can be recognised later without
    // touching one that may be gone. Zero stands for no session.
    const std::int64_t session_id = session != nullptr ? session->id : 0;
    // A full copy of the layer, needed to undo the canvas's direct write before the snapshot is
    // taken.
    const Layer before = *found;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const CanvasWidget::RemoveObjectResult filled =
        canvas->remove_object_in_selection(CanvasWidget::RemoveObjectOptions{});
    // Restored before the result is examined, so that the early returns below do not leave the
    // wait cursor on.
    QGuiApplication::restoreOverrideCursor();
    if (!filled.ok) {
        return;
    }
    canvas = window.active_canvas();
    session = canvas != nullptr ? window.session_for_canvas(canvas) : nullptr;
    // The result is used only if the same session is still in front with the same document. The id
    // is compared as well as the address, because a new document could have been given the address
    // of a closed one.
    if (session == nullptr || session->id != session_id || !window.has_active_document() ||
        &window.document() != document) {
        return;
    }
    Layer* edited = document->find_layer(layer_id);
    if (edited == nullptr) {
        return;
    }
    const std::int64_t patches = filled.patches;
    // At this point the document holds the filled layer. The result is set aside here and the old
    // layer is put back, so the snapshot below records the state before the fill.
    Layer after = *edited;
    *edited = before;
    // Covers both versions of the layer, so the repaint is large enough if the fill changed its
    // bounds.
    const Rect dirty = unite_rect(before.bounds(), after.bounds());
    window.push_undo_snapshot(window_text("Content-Aware Fill"));
    // Fetched again after the snapshot instead of relying on the earlier pointer.
    edited = document->find_layer(layer_id);
    if (!new_layer) {
        *edited = std::move(after);
        canvas->document_changed(to_qrect(dirty));
        window.statusBar()->showMessage(
            window_text("Filled the selection with content-aware fill (%1 patches)").arg(patches));
        return;
    }
    // Pixels outside the canvas are cut off: a selection from x -20 to 80 on a 100 pixel wide
    // canvas gives a region from 0 to 80.
    const Rect region = intersect_rect(Rect{selected->x(), selected->y(), selected->width(), selected->height()},
                                       canvas_rect(*document));
    if (region.empty()) {
        canvas->document_changed(to_qrect(dirty));
        return;
    }
    // An 8-bit copy of the selection's strength at each pixel. Partly selected edges are therefore
    // passed to the copy as partial coverage instead of being cut hard.
    PixelBuffer coverage(region.width, region.height, PixelFormat::gray8());
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            *coverage.pixel(x, y) = canvas->selection_alpha_at(QPoint(region.x + x, region.y + y));
        }
    }
    // The pixels come from the filled copy `after`, not from the document, where the source layer
    // is already back in its old state.
    Layer fill(document->allocate_layer_id(), window_text("Content-Aware Fill").toStdString(),
               copy_pixels_from_layers(*document, {&after}, region, coverage));
    // The copied buffer starts at its own origin, so it is moved to where the region lies in the
    // document.
    fill.set_bounds(Rect{region.x, region.y, fill.pixels().width(), fill.pixels().height()});
    // A mode that the document's bit depth does not support falls back to normal.
    fill.set_blend_mode(blend_mode_supported_at_depth(mode, document->color_state().depth) ? mode : BlendMode::normal);
    // The percentage is held between 1 and 100 and turned into a fraction: 40 gives 0.4, and 0
    // gives 0.01.
    fill.set_opacity(static_cast<float>(std::clamp(opacity_percent, 1, 100)) / 100.0f);
    // Read before the layer is moved into the document, because `fill` should not be used after
    // that.
    const std::uint64_t fill_id = fill.id();
    insert_layer_after_anchor(*document, std::move(fill), layer_id);
    document->set_active_layer(fill_id);
    window.refresh_layer_list();
    window.refresh_layer_controls();
    canvas->document_changed(to_qrect(dirty));
    window.statusBar()->showMessage(
        window_text("Filled the selection with content-aware fill on a new layer (%1 patches)").arg(patches));
}

// Targets are checked before the dialog opens, so the user is not asked for settings that no layer
// could take. The fill routine repeats the checks on what is current once the dialog has closed.
void edit_fill_dialog(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    if (refuses_read_only_target(window, *canvas)) {
        return;
    }
    // True only when the fill would reach layer pixels. The dialog is then told about patterns
    // and, with a selection, about content-aware fill; mask and channel targets get neither.
    const bool layer_pixels = !canvas->quick_mask_active() && !canvas->editing_smart_filter_mask() &&
                              canvas->layer_edit_target() == LayerEditTarget::Content;
    if (layer_pixels) {
        const std::optional<std::vector<std::uint64_t>> ids = unlocked_target_layers(window, window_text("Fill"));
        if (!ids) {
            return;
        }
        // One fillable layer is enough to open the dialog.
        const bool any = std::any_of(ids->begin(), ids->end(), [&](std::uint64_t id) {
            const Layer* layer = window.document().find_layer(id);
            return layer != nullptr && fillable(window, *layer);
        });
        if (!any) {
            window.show_status_error(
                window_text("Text, Smart Object, and Shape pixels cannot be filled. Rasterize the layer first."));
            return;
        }
    }
    const Document* document = &window.document();
    const PatternLibrary& library = window.pattern_library();
    const std::optional<FillDialogSettings> settings =
        request_fill_settings(&window, canvas->primary_color(), canvas->secondary_color(),
                              layer_pixels && canvas->has_selection(), FillPatternSource{&library, layer_pixels});
    // The dialog may have been open for a while, so the canvas is fetched again, and the settings
    // are dropped if another document is now in front.
    canvas = window.active_canvas();
    if (!settings || canvas == nullptr || !window.has_active_document() || &window.document() != document) {
        return;
    }
    // The pattern is left empty here, and only the pattern case fills it in.
    const FillCommandBlend plain_blend{settings->opacity, settings->mode, settings->preserve_transparency, {}};
    switch (settings->contents) {
        case FillContents::content_aware:
            // The content-aware routine takes a plain blend mode, so paint modes of any other kind
            // become normal.
            content_aware_fill_selection(
                window, settings->content_aware_new_layer,
                settings->mode.kind == PaintModeKind::blend ? settings->mode.blend_mode : BlendMode::normal,
                settings->opacity);
            return;
        case FillContents::pattern: {
            // The target is tested again because it may differ from the one the dialog was opened
            // for. A pattern is fetched only for layer pixels; otherwise the message below
            // appears.
            const bool still_pixels = canvas->layer_edit_target() == LayerEditTarget::Content &&
                                      !canvas->quick_mask_active() && !canvas->editing_smart_filter_mask();
            const std::optional<PatternResource> pattern =
                still_pixels ? library.resource(settings->pattern_id) : std::nullopt;
            if (!pattern || pattern->pixels.empty()) {
                window.show_status_error(window_text("Choose a pattern to fill with"));
                return;
            }
            // The pixels are put into a local blend that lives through the call, as the fill keeps
            // only a pointer to them.
            FillCommandBlend blend = plain_blend;
            blend.pattern = pattern->pixels;
            fill_active_layer_with_color(window, QColor(0, 0, 0), window_text("Fill"), blend, 0.0);
            return;
        }
        default:
            break;
    }
    // Intensity belongs to the canvas's two current colours. Other contents have none and pass
    // 0.0.
    const double intensity = settings->contents == FillContents::foreground   ? canvas->primary_color_intensity()
                             : settings->contents == FillContents::background ? canvas->secondary_color_intensity()
                                                                              : 0.0;
    fill_active_layer_with_color(window,
                                 fill_contents_color(*settings, canvas->primary_color(), canvas->secondary_color()),
                                 window_text("Fill"), plain_blend, intensity);
}

namespace {

// First stage of a clear: a layer whose pixels overlap the area. The bounds are those of the whole
// layer, not the overlap.
struct ClearCandidate {
    std::uint64_t layer_id = 0;
    Rect bounds;
    bool preserve_transparency = false;
};

// Second stage: a candidate for which an actual change was worked out, with the area of that
// change.
struct ClearTarget {
    std::uint64_t layer_id = 0;
    Rect change_bounds;
    bool preserve_transparency = false;
};

// Widened before the multiplication, because 50000 by 50000 is 2.5 billion and does not fit in 32
// bits. An empty or negative size counts as 0.
std::int64_t area_of(Rect r) { return r.width > 0 && r.height > 0 ? static_cast<std::int64_t>(r.width) * r.height : 0; }

// Shown for large clears; only painted by the one event pass after it opens.
std::unique_ptr<QProgressDialog> open_clear_busy_dialog(MainWindow& window) {
    // A minimum and maximum of 0 make Qt show a busy bar without a percentage, as the clear
    // reports no progress.
    auto dialog = std::make_unique<QProgressDialog>(window_text("Clearing..."), QString(), 0, 0, &window);
    dialog->setObjectName(QStringLiteral("clearProgressDialog"));
    dialog->setWindowTitle(window_text("Clearing"));
    dialog->setWindowModality(Qt::WindowModal);
    // Without this, Qt would wait for its default delay before showing the dialog.
    dialog->setMinimumDuration(0);
    dialog->setCancelButton(nullptr);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    remember_dialog_position(*dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The clear itself runs on this thread without returning to the event loop, so the dialog has
    // to be painted now. User input is left out, so a key or click cannot start another command
    // here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return dialog;
}

void report_deleted(MainWindow& window, std::size_t count, bool artboards) {
    const int n = static_cast<int>(count);
    QString text;
    if (artboards) {
        text = n == 1 ? window_text("Deleted artboard") : window_text("Deleted %1 artboards").arg(n);
    } else {
        text = n == 1 ? window_text("Deleted layer") : window_text("Deleted %1 layers").arg(n);
    }
    window.statusBar()->showMessage(text);
}

}  // namespace

// Pixel layers are emptied, while text, smart object, shape and artboard layers can only be
// removed whole, and only without a selection or an open text editor. One command may do both.
// Everything to be changed is worked out first, so the snapshot is pushed only when there is a
// change to record.
void clear_active_layer(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // A transform in progress is cancelled before anything else, so that the clear works on the
    // layer and not on a pending preview.
    if (canvas->warp_transform_active()) {
        canvas->cancel_warp_transform();
    } else if (canvas->free_transform_active()) {
        canvas->cancel_free_transform();
    }
    // Clearing these masks means filling them with black, so they share the route of the fill
    // command.
    if (fill_canvas_mask_target(window, *canvas, Qt::black, window_text("Clear Quick Mask"),
                                window_text("Clear Smart Filter mask"), window_text("Cleared Smart Filter mask"))) {
        return;
    }
    if (refuses_read_only_target(window, *canvas)) {
        return;
    }
    const LayerEditTarget target = canvas->layer_edit_target();
    if (target == LayerEditTarget::LayerMask || target == LayerEditTarget::DocumentChannel) {
        const std::optional<std::uint64_t> active = window.document().active_layer_id();
        if (target == LayerEditTarget::LayerMask && active && window.layer_id_locks_image_pixels(*active)) {
            window.show_status_error(window_text("Layer pixels are locked."));
            return;
        }
        const bool channel = target == LayerEditTarget::DocumentChannel;
        edit_grayscale_target(window, *canvas, channel,
                              channel ? window_text("Clear channel") : window_text("Clear layer mask"),
                              channel ? window_text("Cleared channel") : window_text("Cleared layer mask"),
                              [&] { return canvas->clear_active_layer_mask(); });
        return;
    }
    const std::optional<std::vector<std::uint64_t>> ids = unlocked_target_layers(window, window_text("Clear"));
    if (!ids) {
        return;
    }
    Document& document = window.document();
    // Layers that cannot be emptied but may be removed. They are collected even when removal is
    // not allowed, because the messages at the end depend on them.
    std::vector<std::uint64_t> delete_candidates;
    bool only_artboards = true;
    for (std::uint64_t id : *ids) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && (layer_pixels_are_procedural(*layer) || layer_is_artboard(*layer))) {
            delete_candidates.push_back(id);
            only_artboards = only_artboards && layer_is_artboard(*layer);
        }
    }
    // While text is being edited on the canvas, the command neither removes layers nor complains
    // about them.
    const bool inline_editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")) != nullptr;
    std::vector<std::uint64_t> drop;
    std::set<std::uint64_t> dropped_artboards;
    // With a selection present, `drop` stays empty: the user marked an area, so no whole layer is
    // removed.
    if (!inline_editor && !canvas->has_selection()) {
        drop = root_drop_layer_ids(document.layers(), delete_candidates);
        for (std::uint64_t id : drop) {
            const Layer* layer = document.find_layer(id);
            if (layer != nullptr && layer_is_artboard(*layer)) {
                dropped_artboards.insert(id);
            }
        }
    }
    CanvasProcessingScope processing(canvas);
    EditOptions options = menu_edit_options(*canvas, canvas->primary_color());
    std::vector<ClearCandidate> candidates;
    std::int64_t total = 0;
    for (std::uint64_t id : *ids) {
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer->kind() != LayerKind::pixel || layer_pixels_are_procedural(*layer)) {
            continue;
        }
        // A layer inside an artboard that is about to be removed goes with it, so clearing its
        // pixels first would be wasted work.
        const Layer* owner = artboard_owning_layer(document, id);
        if (owner != nullptr && dropped_artboards.contains(owner->id())) {
            continue;
        }
        // Used only to measure how much is covered; the candidate below keeps the full layer
        // bounds.
        Rect rect = intersect_rect(layer->bounds(), canvas_rect(document));
        if (options.selection_bounds) {
            rect = intersect_rect(rect, *options.selection_bounds);
        }
        if (rect.empty()) {
            continue;
        }
        std::int64_t covered = 0;
        if (options.selection_rects.empty()) {
            covered = area_of(rect);
        } else {
            // A selection made of several rectangles is measured piece by piece. For two 10 by 10
            // squares at opposite corners of a 100 by 100 area this gives 200, where the bounding
            // rectangle would give 10000.
            for (const Rect& part : options.selection_rects) {
                covered += area_of(intersect_rect(rect, part));
            }
        }
        total += covered;
        // A layer lying in a gap between the selected pieces overlaps the bounding rectangle but
        // covers 0 pixels, and is left out.
        if (covered >= 1) {
            candidates.push_back({id, layer->bounds(), layer_locks_transparent_pixels(*layer)});
        }
    }
    std::unique_ptr<QProgressDialog> busy;
    // The sum over all layers decides, so several medium layers can bring up the dialog together.
    if (total >= kClearBusyPixels) {
        busy = open_clear_busy_dialog(window);
    }
    std::vector<ClearTarget> targets;
    for (const ClearCandidate& candidate : candidates) {
        options.lock_transparency = candidate.preserve_transparency;
        // Asks which area would change before anything is written. Layers with an empty answer are
        // dropped, so a clear without effect pushes no snapshot.
        const Rect bounds = clear_rect_change_bounds(document, candidate.layer_id, candidate.bounds, options);
        if (!bounds.empty()) {
            targets.push_back({candidate.layer_id, bounds, candidate.preserve_transparency});
        }
    }
    if (!targets.empty()) {
        window.push_undo_snapshot(window_text("Clear"));
        Rect changed;
        for (const ClearTarget& t : targets) {
            // Set again for each layer, because the previous loop left the value of its last
            // candidate in the shared options.
            options.lock_transparency = t.preserve_transparency;
            changed = unite_rect(changed, clear_rect(document, t.layer_id, t.change_bounds, options));
        }
        if (drop.empty()) {
            if (!changed.empty()) {
                canvas->document_changed(to_qrect(changed));
            }
        } else {
            // Removed directly under the snapshot pushed above, so a single undo brings back both
            // the cleared pixels and the removed layers.
            for (std::uint64_t id : drop) {
                document.remove_layer(id);
            }
            window.refresh_layer_list();
            window.refresh_layer_controls();
            // Called without a rectangle, because the removed layers may have reached beyond the
            // cleared area.
            canvas->document_changed();
        }
    } else if (!drop.empty()) {
        const std::size_t count = drop.size();
        // The artboard wording is used only if every removed layer is an artboard; one text layer
        // among them makes it "layers".
        const bool artboards = dropped_artboards.size() == count;
        window.delete_layers(drop);
        report_deleted(window, count, artboards);
    } else if (delete_candidates.empty()) {
        window.statusBar()->showMessage(window_text("Nothing to clear"));
    } else if (!inline_editor && only_artboards) {
        window.show_status_error(
            window_text("Artboards can't be cleared. Deselect first, then Delete removes the artboard."));
    } else if (!inline_editor) {
        window.show_status_error(window_text(
            "Text and smart object layers can't be cleared. Deselect first, then Delete removes the layer."));
    }
    // One more event pass lets the closing be processed before the function returns, again without
    // user input.
    if (busy) {
        busy->close();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

}  // namespace velmor::ui
