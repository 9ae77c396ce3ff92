/*
 * Creates fill layers painted with a solid colour, gradient or pattern, and turns a canvas drag
 * into a new or changed gradient layer. The commands check that a canvas and document are there,
 * assemble a VectorFill and hand it to create_fill_layer, which builds the layer, takes the undo
 * snapshot and inserts it above the anchor. A gradient that can be rendered in the background goes
 * to the bake queue instead, and its undo step is taken when it lands. Pointers into the document
 * are looked up again after a snapshot or a landing, since either may change the layers.
 */
#include "ui/window/layers/fill_layer_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/color/gradient_tool.h"
#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/vector/gradient_fill_draft.h"
#include "core/vector/shape_layer_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/paths/paths_panel.h"
#include "ui/presets/pattern_library.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/localization.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP entries of the menu table, or their
// texts would not be found.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// QColor reports each channel as 0 to 255, so the casts lose nothing; alpha is dropped.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

[[nodiscard]] VectorFill solid_fill(const QColor& color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = rgb_of(color);
    return fill;
}

// The path a new fill layer takes: the Paths panel's selected path while the
// canvas targets it.
[[nodiscard]] VectorPath targeted_panel_path(const MainWindow& window, const Document& document) {
    // An empty path is the answer in every case where no usable path is targeted, and
    // build_fill_layer stores it as it is.
    const CanvasWidget* canvas = window.active_canvas();
    const PathsPanel* panel = paths_panel(window);
    if (canvas == nullptr || panel == nullptr || !canvas->panel_path_targeted()) {
        return {};
    }
    const std::optional<PathsPanel::Row> row = panel->selected_row();
    // Id 0 is treated like no selection, so it never reaches the document lookup.
    if (!row.has_value() || row->id == 0) {
        return {};
    }
    const DocumentPath* path = document.find_path(row->id);
    // A row whose path has gone from the document and a path without content both end as the empty
    // path. The result is a copy, so later edits in the panel do not reach the layer.
    return path != nullptr && !path->path().empty() ? path->path() : VectorPath{};
}

// The selection's coverage over its bounds cut to the canvas; none without
// a selection on the canvas.
[[nodiscard]] std::optional<LayerMask> selection_bounds_mask(const MainWindow& window, const Document& document) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return std::nullopt;
    }
    // On an 800 x 600 canvas, a selection box at x = -50 and 200 wide is cut to x = 0 and 150
    // wide.
    const QRect bounds =
        canvas->selected_document_region().boundingRect().intersected(QRect(0, 0, document.width(), document.height()));
    // A selection lying wholly off the canvas counts as none, so the fill layer then gets no mask
    // rather than an empty one.
    if (bounds.isEmpty()) {
        return std::nullopt;
    }
    LayerMask mask;
    mask.bounds = to_core_rect(bounds);
    // The coverage is brought to the document's bit depth first, so that the mask matches the
    // document it is added to.
    mask.pixels = coverage_at_document_depth(document, selection_mask_pixels(*canvas, bounds));
    // The pixels cover only the bounds; 0 is the value for everything outside them, which keeps
    // the paint inside the selection.
    mask.default_color = 0;
    mask.density = 255;
    mask.feather = 0.0;
    return mask;
}

// The first selected id, or the active layer's when nothing is selected. Without either there is
// no anchor, and the insertion is passed nullopt.
[[nodiscard]] std::optional<std::uint64_t> insertion_anchor(const MainWindow& window) {
    const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    return ids.empty() ? std::nullopt : std::optional<std::uint64_t>(ids.front());
}

// Takes no undo snapshot itself: the caller must have pushed one before, or the insertion could
// not be undone as its own step.
void insert_fill_layer(MainWindow& window, Layer layer, std::optional<std::uint64_t> anchor) {
    Document& document = window.document();
    // Id and name are read before the layer is moved into the document, because `layer` must not
    // be used afterwards.
    const std::uint64_t id = layer.id();
    const QString name = QString::fromStdString(layer.name());
    insert_layer_after_anchor(document, std::move(layer), anchor);
    document.set_active_layer(id);
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
    window.statusBar()->showMessage(translated("Created fill layer %1.").arg(name));
}

// The commands below dereference the active canvas and the document without further tests once
// this has answered true.
[[nodiscard]] bool ready(const MainWindow& window) {
    return window.active_canvas() != nullptr && window.has_active_document();
}

// The preview layer of the Solid Color dialog, kept out of the undo history.
void preview_solid_color(MainWindow& window, const QColor& color, const QString& name,
                         std::optional<std::uint64_t>& preview_id, std::optional<std::uint64_t> restore_id) {
    if (!ready(window)) {
        return;
    }
    Document& document = window.document();
    // The first call adds a layer and stores its id in `preview_id`; later calls find that layer
    // and replace only its fill, so path and mask stay as first built.
    if (preview_id.has_value()) {
        if (Layer* layer = document.find_layer(*preview_id); layer != nullptr && layer->vector_shape() != nullptr) {
            VectorShapeContent content = *layer->vector_shape();
            content.fill = solid_fill(color);
            layer->set_vector_shape(std::move(content));
            update_vector_shape_raster(*layer, canvas_rect(document), &document.metadata().pattern_store);
            window.active_canvas()->document_changed();
            return;
        }
        // The preview layer is gone or no longer a vector shape, so its id is forgotten and a new
        // one is built below.
        preview_id.reset();
    }
    Layer layer = build_fill_layer(window, solid_fill(color), name, true);
    preview_id = layer.id();
    document.add_layer(std::move(layer));
    // The layer that was active before the dialog stays the active one, provided it still exists,
    // so the preview does not take its place.
    if (restore_id.has_value() && document.find_layer(*restore_id) != nullptr) {
        document.set_active_layer(*restore_id);
    }
    window.active_canvas()->document_changed();
}

}  // namespace

// The layer gets its id from the document but is not inserted; that is left to the caller. It
// starts with a 0 x 0 pixel buffer, and without `render` it stays that way until the caller or a
// worker renders it.
Layer build_fill_layer(MainWindow& window, const VectorFill& fill, const QString& name, bool render) {
    Document& document = window.document();
    Layer layer(document.allocate_layer_id(), plain_utf8(name), PixelBuffer(0, 0, PixelFormat::rgb8()));
    VectorShapeContent content;
    content.fill = fill;
    content.stroke.enabled = false;
    content.path = targeted_panel_path(window, document);
    // Has to come before the render, which is given only the document's pattern store and not the
    // window's library.
    ensure_vector_fill_patterns(document, content, window.pattern_library(), nullptr);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    if (std::optional<LayerMask> mask = selection_bounds_mask(window, document)) {
        layer.set_mask(std::move(*mask));
    }
    if (render) {
        update_vector_shape_raster(layer, canvas_rect(document), &document.metadata().pattern_store);
    }
    return layer;
}

// Counts up from 1 and takes the first free name: with "Color Fill 1" and "Color Fill 3" present
// the answer is "Color Fill 2". `pattern` must contain "%1", since the candidates differ only by
// the number put there.
QString unique_fill_layer_name(const MainWindow& window, const QString& pattern) {
    std::set<std::string> names;
    collect_layer_names(window.document().layers(), names);
    for (int n = 1;; ++n) {
        // Compared in the plain_utf8 form because build_fill_layer names the layer through the
        // same conversion.
        std::string candidate = plain_utf8(pattern.arg(n));
        if (!names.contains(candidate)) {
            return QString::fromStdString(candidate);
        }
    }
}

void create_fill_layer(MainWindow& window, const VectorFill& fill, const QString& name, const QString& undo_label,
                       float opacity, bool background) {
    if (!ready(window)) {
        return;
    }
    // Read before anything is inserted, while the selection is still the one the user made.
    const std::optional<std::uint64_t> anchor = insertion_anchor(window);
    // An opacity of 1.5 becomes 1.0 and -0.2 becomes 0.0.
    const float clamped = std::clamp(opacity, 0.0f, 1.0f);
    if (background) {
        // Built without rendering, because the question whether a worker can take it needs the
        // finished layer, and rendering here would be the very wait the worker avoids.
        Layer layer = build_fill_layer(window, fill, name, false);
        layer.set_opacity(clamped);
        if (gradient_fill_bake_runs_in_background(window, layer)) {
            auto bake = std::make_shared<PendingGradientFillBake>();
            // Id and message are taken from the layer before it is moved into the record further
            // down.
            bake->layer_id = layer.id();
            bake->creates_layer = true;
            bake->anchor = anchor;
            bake->undo_label = undo_label;
            bake->status_message = translated("Created fill layer %1.").arg(QString::fromStdString(layer.name()));
            bake->layer = std::move(layer);
            // Puts the canvas into its pending state before the bake is queued. No undo snapshot
            // is pushed on this path; land_new_layer does it when the rendered layer is inserted.
            window.active_canvas()->begin_gradient_fill_pending_new_layer();
            start_gradient_fill_bake(window, std::move(bake));
            return;
        }
        // No worker for this one, so it is rendered and inserted at once as an ordinary undo step.
        window.push_undo_snapshot(undo_label);
        const Document& document = window.document();
        update_vector_shape_raster(layer, canvas_rect(document), &document.metadata().pattern_store);
        insert_fill_layer(window, std::move(layer), anchor);
        return;
    }
    // The snapshot comes first, so it holds the document as it was before build_fill_layer draws a
    // layer id from it.
    window.push_undo_snapshot(undo_label);
    Layer layer = build_fill_layer(window, fill, name, true);
    layer.set_opacity(clamped);
    insert_fill_layer(window, std::move(layer), anchor);
}

void create_fill_layer_with_appearance(MainWindow& window, const VectorFill& fill, const QString& name) {
    // While another preview dialog holds the edit lock nothing is created; the user gets the lock
    // message instead.
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    if (window.refuse_layer_dialog_during_transform()) {
        return;
    }
    // Never in the background: the appearance editor opened below works on the active layer, so
    // the new layer must already be in the document by then.
    create_fill_layer(window, fill, name, translated("New fill layer"), 1.0f, false);
    CanvasWidget* canvas = window.active_canvas();
    // The tool is switched only when it is a different one, so an already active Gradient tool is
    // not activated again.
    if (fill.kind == VectorFillKind::gradient && canvas != nullptr && canvas->tool() != CanvasTool::Gradient) {
        window.activate_tool(CanvasTool::Gradient);
    }
    (void)window.edit_active_shape_appearance();
}

void new_gradient_fill_layer(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    const CanvasWidget& canvas = *window.active_canvas();
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    GradientDefinition& definition = fill.gradient.definition;
    // Runs from the primary colour at 0 to the secondary colour at 1, with full alpha at both
    // ends.
    definition.color_stops = {GradientColorStop{0.0f, rgb_of(canvas.primary_color()), 0.5f},
                              GradientColorStop{1.0f, rgb_of(canvas.secondary_color()), 0.5f}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    create_fill_layer_with_appearance(window, fill, unique_fill_layer_name(window, translated("Gradient Fill %1")));
}

void new_pattern_fill_layer(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    const PatternStore& store = window.document().metadata().pattern_store;
    // The first pattern in the document's own store is preferred; the library's first entry serves
    // only when that store is empty. With neither, the command reports an error and creates
    // nothing.
    if (!store.empty()) {
        fill.pattern_id = store.patterns.front().id;
        fill.pattern_name = store.patterns.front().name;
    } else if (const auto& entries = window.pattern_library().entries(); !entries.empty()) {
        fill.pattern_id = entries.front().pattern_id.toStdString();
        fill.pattern_name = entries.front().name.toStdString();
    } else {
        window.show_status_error(translated("No patterns are available."));
        return;
    }
    create_fill_layer_with_appearance(window, fill, unique_fill_layer_name(window, translated("Pattern Fill %1")));
}

// The preview is a real layer in the document while the dialog is open. It is removed on every way
// out, and only then does create_fill_layer add the final layer, so the undo history sees one step
// and none of the preview colours.
void new_solid_color_fill_layer(MainWindow& window) {
    if (!ready(window)) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    const std::optional<std::uint64_t> restore_id = window.document().active_layer_id();
    std::optional<std::uint64_t> preview_id;
    // Chosen before the preview layer exists. The preview uses this name too, and once it is
    // removed the name is free again for the final layer.
    const QString name = unique_fill_layer_name(window, translated("Color Fill %1"));
    const QColor initial = window.active_canvas()->primary_color();
    // Held for as long as the preview layer is in the document, so that commands honouring the
    // lock do not edit around it.
    MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    const auto preview = [&window, &name, &preview_id, restore_id](const QColor& color) {
        preview_solid_color(window, color, name, preview_id, restore_id);
    };
    std::optional<QColor> chosen;
    // An exception is kept here until the preview layer is removed and the lock released, then
    // thrown on.
    std::exception_ptr failure;
    try {
        // Shows the starting colour on the canvas before the dialog reports any change.
        preview(initial);
        chosen = request_velmor_color(&window, initial, translated("New Fill Layer"), preview);
    } catch (...) {
        failure = std::current_exception();
    }
    // The document is tested again because the dialog ran an event loop in between; without one
    // there is nothing left to clean up.
    if (preview_id.has_value() && window.has_active_document()) {
        Document& document = window.document();
        const bool removed = document.remove_layer(*preview_id);
        if (restore_id.has_value() && document.find_layer(*restore_id) != nullptr) {
            document.set_active_layer(*restore_id);
        }
        // The canvas is told only when a layer was really removed.
        if (CanvasWidget* canvas = window.active_canvas(); canvas != nullptr && removed) {
            canvas->document_changed();
        }
    }
    preview_id.reset();
    // Released before the rethrow and before the final layer is created, as the lock covers only
    // the preview.
    lock.release();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!chosen.has_value()) {
        window.statusBar()->showMessage(translated("Cancelled fill layer"));
        return;
    }
    create_fill_layer(window, solid_fill(*chosen), name, translated("New fill layer"), 1.0f, false);
}

void edit_active_fill_layer_settings(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    const std::vector<std::uint64_t> ids = editable_selected_shape_layer_ids(window);
    const Document& document = window.document();
    // The test for an empty list is needed because std::all_of answers true for an empty range.
    const bool all_fill_layers = !ids.empty() && std::all_of(ids.begin(), ids.end(), [&document](std::uint64_t id) {
        const Layer* layer = document.find_layer(id);
        return layer != nullptr && layer_is_fill_layer(*layer);
    });
    if (!all_fill_layers) {
        window.show_status_error(translated("Select a fill layer to edit its settings"));
        return;
    }
    (void)window.edit_active_shape_appearance();
}

void populate_new_fill_layer_menu(MainWindow& window, QMenu* menu, const QString& prefix) {
    if (menu == nullptr) {
        return;
    }
    // `text` is the untranslated source string: it is translated for the first display and also
    // passed on to bind_action_text.
    struct Entry {
        const char* text;
        FillLayerMenuIcon icon;
        const char* suffix;
        void (*command)(MainWindow&);
    };
    static constexpr std::array<Entry, 3> kEntries{{
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Solid Color..."), FillLayerMenuIcon::solid_color,
         "SolidColorFill", &new_solid_color_fill_layer},
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Gradient..."), FillLayerMenuIcon::gradient, "GradientFill",
         &new_gradient_fill_layer},
        {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "&Pattern..."), FillLayerMenuIcon::pattern, "PatternFill",
         &new_pattern_fill_layer},
    }};
    center_menu_icons(menu);
    for (const Entry& entry : kEntries) {
        QAction* action = menu->addAction(fill_layer_menu_icon(entry.icon), translated(entry.text));
        keep_menu_action_icon(action);
        bind_action_text(action, entry.text);
        // A prefix "layerMenu" gives the gradient entry the name "layerMenuGradientFillAction".
        // Without a prefix the actions stay unnamed and are not registered as document actions.
        if (!prefix.isEmpty()) {
            action->setObjectName(prefix + QLatin1String(entry.suffix) + QLatin1String("Action"));
            window.register_document_action(action);
        }
        // With the window as context object, the connection ends when the window is destroyed. The
        // command pointer is copied into the handler, so nothing refers to the loop variable.
        QObject::connect(action, &QAction::triggered, &window, [&window, command = entry.command] { command(window); });
    }
}

void handle_gradient_fill_drawn(MainWindow& window, QPoint start, QPoint end) {
    // A drag that ends where it began has no direction to lay a gradient along, so it is ignored.
    if (!ready(window) || start == end) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    CanvasWidget& canvas = *window.active_canvas();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    std::shared_ptr<PendingGradientFillBake> tail;
    // Waiting bakes may stay queued only when all of them are edits of the active layer; this drag
    // is then chained behind the tail. In any other case they are landed first, waiting for the
    // workers, so that the drag acts on a settled document.
    if (gradient_fill_bake_pending(window)) {
        tail = active.has_value() ? gradient_fill_bake_queue_tail(window, *active) : nullptr;
        if (!tail) {
            land_gradient_fill_bakes(window, true);
        }
    }
    // Document and layer are looked up only now, because the landing above may have changed both.
    Document& document = window.document();
    const Rect whole = canvas_rect(document);
    const LayerStyleGradient dragged =
        gradient_fill_from_drag(canvas.resolved_gradient(), canvas.gradient_method(), canvas.gradient_reverse(), whole,
                                start.x(), start.y(), end.x(), end.y());
    Layer* layer = active.has_value() ? document.find_layer(*active) : nullptr;
    // Only a shape with a single gradient fill is redrawn. One with parts, or with another kind of
    // paint, is left alone and gets a new gradient layer above it.
    const bool redraw = layer != nullptr && layer_is_vector_shape(*layer) && layer->vector_shape()->parts.empty() &&
                        layer->vector_shape()->fill.kind == VectorFillKind::gradient;
    if (!redraw) {
        VectorFill fill;
        fill.kind = VectorFillKind::gradient;
        fill.gradient = dragged;
        // The tool's opacity is a percentage: 75 becomes 0.75. For a redraw it is not applied, and
        // the layer keeps its own opacity.
        create_fill_layer(window, fill, unique_fill_layer_name(window, translated("Gradient Fill %1")),
                          translated("New Gradient Fill"), static_cast<float>(canvas.gradient_opacity()) / 100.0f,
                          true);
        return;
    }
    // Checked before any bake is queued or snapshot pushed, so a locked layer leaves no trace in
    // the undo history.
    if (!vector_lock_reason(*layer).empty() || window.layer_id_locks_image_pixels(layer->id())) {
        window.show_status_error(translated("Unlock the Gradient Fill layer to change its gradient"));
        return;
    }
    const std::uint64_t id = layer->id();
    // With bakes waiting, the newest content is in the last queued record and not yet in the
    // document, so this edit builds on that record.
    const Layer& newest = tail && tail->layer.vector_shape() != nullptr ? tail->layer : *layer;
    VectorShapeContent content = *newest.vector_shape();
    content.fill.gradient = dragged;
    const QString message = translated("Changed the gradient of %1.").arg(QString::fromStdString(layer->name()));
    // The canvas is asked second because the call changes its state; it must not enter the pending
    // state for a layer that no worker will render. When it refuses, the foreground path below is
    // used.
    if (gradient_fill_bake_runs_in_background(window, *layer) &&
        canvas.begin_gradient_fill_pending_commit(id, content.fill.gradient,
                                                  gradient_fill_alignment_bounds(*layer, whole))) {
        auto bake = std::make_shared<PendingGradientFillBake>();
        bake->layer_id = id;
        bake->gradient = dragged;
        // Recorded so that the landing can tell whether the layer was changed in the meantime, in
        // which case the worker's pixels no longer fit.
        bake->render_revision = layer->render_revision();
        bake->content_revision = layer->content_revision();
        bake->undo_label = translated("Edit Gradient Fill");
        bake->status_message = message;
        bake->layer = newest;
        bake->layer.set_vector_shape(std::move(content));
        start_gradient_fill_bake(window, std::move(bake));
        return;
    }
    // Older bakes must land before this edit; otherwise they would land later and put an older
    // gradient over it.
    land_gradient_fill_bakes(window, true);
    window.push_undo_snapshot(translated("Edit Gradient Fill"));
    // Landing and snapshot may have replaced or removed the layer, so the earlier pointer is not
    // used any more.
    layer = window.document().find_layer(id);
    if (layer == nullptr) {
        return;
    }
    layer->set_vector_shape(std::move(content));
    update_vector_shape_raster(*layer, whole, &window.document().metadata().pattern_store);
    mark_layer_vector_block_dirty(*layer);
    if (canvas.gradient_drag_view_preview_shown()) {
        // The gradient is read back from the layer because `content` was moved into it above.
        canvas.hold_gradient_fill_view_preview(id, layer->vector_shape()->fill.gradient,
                                               gradient_fill_alignment_bounds(*layer, whole));
    }
    canvas.document_changed();
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    window.statusBar()->showMessage(message);
}

}  // namespace velmor::ui
