/*
 * Merges the visible pixels of the chosen pixel layers into one new layer, and for a cut also
 * clears them from their sources. Both commands get their ids from command_ids, which first ends a
 * running transform or text edit, then collect the pixels and hand them to add_copied_layer.
 * Collecting has to come before clearing, or the cut would copy what it had just erased. The undo
 * snapshot is taken after the last refusal, so a command that finds nothing to do adds no undo
 * step.
 */
#include "ui/window/layers/layer_via_copy.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/layers/layer_clipboard.h"
#include "ui/window/main_window.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {
namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// The bounds are in document coordinates and match the area the pixels were taken from. The id
// list is never empty in a collected copy, which add_copied_layer relies on when it calls back().
struct LayerCopyPixels {
    PixelBuffer pixels;
    Rect bounds;
    std::vector<std::uint64_t> source_layer_ids;  // bottom first, parents before children
};

// Children are visited whether or not their parent was kept, so a chosen layer inside an unchosen
// folder is found. A chosen folder adds nothing itself, as only pixel layers are kept.
void walk_stack_order(const std::vector<Layer>& layers, const std::set<std::uint64_t>& ids,
                      std::vector<const Layer*>& kept) {
    for (const Layer& layer : layers) {
        if (ids.contains(layer.id()) && layer.visible() && layer.kind() == LayerKind::pixel) {
            kept.push_back(&layer);
        }
        walk_stack_order(layer.children(), ids, kept);
    }
}

// Gives no result in three cases: no chosen layer is a visible pixel layer, the area lies outside
// the canvas, or the merged pixels have nothing visible in them.
std::optional<LayerCopyPixels> collect_layer_copy_pixels(const Document& document,
                                                         const std::vector<std::uint64_t>& ids,
                                                         const CanvasWidget& canvas) {
    std::vector<const Layer*> kept;
    walk_stack_order(document.layers(), std::set<std::uint64_t>(ids.begin(), ids.end()), kept);
    if (kept.empty()) {
        return std::nullopt;
    }
    const std::optional<QRect> selection = canvas.selected_document_rect();
    Rect area;
    if (selection) {
        area = Rect{selection->x(), selection->y(), selection->width(), selection->height()};
    } else {
        // Starts from the first layer's bounds instead of an empty rectangle, so the union covers
        // just the kept layers.
        area = kept.front()->bounds();
        for (const Layer* layer : kept) {
            area = unite_rect(area, layer->bounds());
        }
    }
    // Cuts the area to the canvas: bounds from x = -10 with width 50 become x = 0 with width 40 in
    // a document at least 40 wide.
    area = intersect_rect(area, Rect{0, 0, document.width(), document.height()});
    if (area.empty()) {
        return std::nullopt;
    }
    // The coverage is asked for exactly the clipped area, so it lines up with the pixels. An empty
    // buffer stands for no selection.
    const PixelBuffer coverage =
        selection ? canvas.selection_coverage_buffer(QRect(area.x, area.y, area.width, area.height)) : PixelBuffer();
    LayerCopyPixels copy;
    copy.pixels = copy_pixels_from_layers(document, kept, area, coverage);
    if (!has_visible_pixels(copy.pixels)) {
        return std::nullopt;
    }
    copy.bounds = area;
    for (const Layer* layer : kept) {
        copy.source_layer_ids.push_back(layer->id());
    }
    return copy;
}

// Changes the document only; the caller must have pushed the undo snapshot already. The changed
// rectangle is separate from the copy's bounds because a cut can also alter pixels outside them.
void add_copied_layer(MainWindow& window, const LayerCopyPixels& copy, const std::string& name, Rect changed,
                      const QString& message) {
    Document& document = window.document();
    Layer layer(document.allocate_layer_id(), name, copy.pixels);
    layer.set_bounds(Rect{copy.bounds.x, copy.bounds.y, copy.pixels.width(), copy.pixels.height()});
    // The id is saved here because the layer is moved away on the next line.
    const std::uint64_t id = layer.id();
    // The ids run from the bottom up, so the last one is the top-most source and the new layer
    // goes right above it.
    insert_layer_after_anchor(document, std::move(layer), copy.source_layer_ids.back());
    document.set_active_layer(id);
    window.refresh_layer_list();
    // The list has to be refreshed first, or it would have no row for the new layer to select.
    window.select_layers_in_layer_list({id}, id, false);
    window.refresh_layer_controls();
    window.active_canvas()->document_changed(QRect(changed.x, changed.y, changed.width, changed.height));
    window.statusBar()->showMessage(message);
}

// The ids of the command, or nothing after the "select a layer first" error.
std::optional<std::vector<std::uint64_t>> command_ids(MainWindow& window, const QString& title) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return std::nullopt;
    }
    // Ending the transform and the text edit first puts their results into the pixels about to be
    // read. Both can change the window's state, so the document and canvas are checked again
    // afterwards.
    commit_running_free_transform(window);
    window.finish_active_text_editor();
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return std::nullopt;
    }
    window.select_only_layer_if_none_active();
    std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    if (ids.empty()) {
        window.show_select_layer_first(title);
        return std::nullopt;
    }
    return ids;
}

}  // namespace

void layer_via_copy(MainWindow& window) {
    const std::optional<std::vector<std::uint64_t>> ids = command_ids(window, text("Layer via Copy"));
    if (!ids) {
        return;
    }
    // Without a selection there is nothing to cut out, so the layers are duplicated whole and are
    // not merged into one pixel layer.
    if (!window.active_canvas()->selected_document_rect()) {
        (void)window.duplicate_layers(*ids);
        return;
    }
    const std::optional<LayerCopyPixels> copy =
        collect_layer_copy_pixels(window.document(), *ids, *window.active_canvas());
    if (!copy) {
        window.statusBar()->showMessage(text("Nothing visible to copy to a new layer"));
        return;
    }
    window.push_undo_snapshot(text("Layer via copy"));
    std::string name = text("Layer Via Copy").toStdString();
    // A single source lends its name to the copy, made unique against the names in the tree;
    // several merged sources get the fixed name. The lookup can be dereferenced because the id was
    // just collected from this document.
    if (copy->source_layer_ids.size() == 1) {
        std::set<std::string> names;
        collect_layer_names(window.document().layers(), names);
        name = next_duplicate_name(window.document().find_layer(copy->source_layer_ids.front())->name(), names);
    }
    add_copied_layer(window, *copy, name, copy->bounds, text("Copied selection to a new layer"));
}

void layer_via_cut(MainWindow& window) {
    const std::optional<std::vector<std::uint64_t>> ids = command_ids(window, text("Layer via Cut"));
    if (!ids) {
        return;
    }
    CanvasWidget& canvas = *window.active_canvas();
    const std::optional<LayerCopyPixels> copy = collect_layer_copy_pixels(window.document(), *ids, canvas);
    if (!copy) {
        window.statusBar()->showMessage(text("Nothing visible to cut to a new layer"));
        return;
    }
    // Only layers that contributed pixels are checked, so a locked but hidden layer in the
    // selection doesn't block the cut. One locked contributor refuses it before anything changes.
    for (const std::uint64_t id : copy->source_layer_ids) {
        if (window.layer_id_locks_image_pixels(id)) {
            window.show_status_error(text("Layer pixels are locked."));
            return;
        }
    }
    for (const std::uint64_t id : copy->source_layer_ids) {
        if (layer_pixels_are_procedural(*window.document().find_layer(id))) {
            window.show_status_error(text("Rasterize Text, Smart Object, and Shape layers before editing their pixels"));
            return;
        }
    }
    window.push_undo_snapshot(text("Layer via cut"));
    const std::optional<QRect> selection = canvas.selected_document_rect();
    // Starts with the copied area, where the new layer appears, and grows with each cleared part:
    // {0, 0, 40, 20} joined with {30, 10, 30, 30} gives {0, 0, 60, 40}.
    Rect changed = copy->bounds;
    Document& document = window.document();
    for (const std::uint64_t id : copy->source_layer_ids) {
        Layer* layer = document.find_layer(id);
        if (layer == nullptr || layer->kind() != LayerKind::pixel || !layer->visible()) {
            continue;
        }
        // With a selection each layer is cleared over the same copied area; without one, each is
        // cleared over its own bounds. The coverage is then requested for that same rectangle.
        const Rect area = selection ? copy->bounds : layer->bounds();
        const PixelBuffer coverage =
            selection ? canvas.selection_coverage_buffer(QRect(area.x, area.y, area.width, area.height))
                      : PixelBuffer();
        const Rect cleared = clear_selected_pixels(*layer, area, coverage, canvas.secondary_color());
        // An empty result means the layer had nothing to clear there, so it must not stretch the
        // repaint area.
        if (!cleared.empty()) {
            changed = unite_rect(changed, cleared);
        }
    }
    add_copied_layer(window, *copy, text("Layer Via Cut").toStdString(), changed, text("Cut selection to a new layer"));
}

}  // namespace velmor::ui
