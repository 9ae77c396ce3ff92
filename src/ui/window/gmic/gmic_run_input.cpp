/*
 * Prepares what a G'MIC filter run works on: it picks and checks the target layer in the window,
 * copies the document's RGB layers into snapshots, and builds a run input from the snapshots an
 * input mode selects. The target check belongs first, since it can prompt to rasterize the layer
 * and so change the document. Snapshots hold their own pixels, so a run input built from them no
 * longer depends on the live layers. Snapshot order matters: the neighbour modes count positions
 * in that list.
 */
#include "ui/window/gmic/gmic_run_input.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"

#include <QCoreApplication>

#include <algorithm>

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Empty buffers fail as well as other colour models, so a layer without pixels never becomes a
// snapshot.
bool rgb_pixels(const PixelBuffer& pixels) {
    return pixels.width() >= 1 && pixels.height() >= 1 && pixels.format().color_model == ColorMode::rgb &&
           pixels.format().channel_count >= 3;
}

}  // namespace

// Walks the tree depth first and appends in document order. A group yields no snapshot itself but
// passes its visibility down, so a visible layer inside a hidden group is recorded as hidden.
void collect_gmic_layer_snapshots(const Document& document, const std::vector<Layer>& layers, bool groups_visible,
                                  std::vector<GmicLayerSnapshot>& snapshots) {
    for (const Layer& layer : layers) {
        const bool visible = groups_visible && layer.visible();
        if (layer.kind() == LayerKind::group) {
            collect_gmic_layer_snapshots(document, layer.children(), visible, snapshots);
            continue;
        }
        if (layer.kind() == LayerKind::adjustment || !rgb_pixels(layer.pixels())) {
            continue;
        }
        GmicLayerSnapshot snapshot;
        snapshot.id = layer.id();
        // One deep copy here; copies of the snapshot made later share it through the pointer.
        snapshot.pixels = std::make_shared<const PixelBuffer>(layer.pixels());
        snapshot.bounds = layer.bounds();
        snapshot.name = layer.name();
        snapshot.visible = visible;
        // Layers that fail this stay in the list as possible filter input and are only flagged.
        // The lock lookup starts from the document's root because this call may hold just one
        // group's children.
        snapshot.editable = editable_rgb_layer_any_depth(&layer) && !layer_is_smart_object(layer) &&
                            !layer_is_text(layer) && !layer_is_vector_shape(layer) &&
                            (layer_effective_lock_flags(document.layers(), layer.id()) & kLayerLockImagePixels) == 0;
        snapshots.push_back(std::move(snapshot));
    }
}

// Reverses the flattened list as a whole, so index 0 is the last layer the walk reached.
std::vector<GmicLayerSnapshot> gmic_layer_snapshots(const Document& document) {
    std::vector<GmicLayerSnapshot> snapshots;
    collect_gmic_layer_snapshots(document, document.layers(), true, snapshots);
    std::reverse(snapshots.begin(), snapshots.end());
    return snapshots;
}

GmicRunInput make_gmic_run_input(const std::vector<GmicLayerSnapshot>& snapshots, std::uint64_t active_layer_id,
                                 const Document& document, const gmic::Filter& filter,
                                 const std::vector<std::string>& values, char mode, FilterSelection selection) {
    GmicRunInput input;
    input.active_layer_id = active_layer_id;
    input.canvas_width = document.width();
    input.canvas_height = document.height();
    input.selection = std::move(selection);

    std::optional<std::size_t> active;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (snapshots[i].id == active_layer_id) {
            active = i;
            break;
        }
    }
    // With the active layer at index 2, '+' takes 2 and 3, and '-' takes 1 and 2. At either end of
    // the list only the active layer remains; writing i + 1 avoids unsigned wraparound at index 0.
    // Without an active layer, '+', '-' and the default choose nothing.
    const auto chosen = [&](std::size_t i) {
        switch (mode) {
        case '*':
            return true;
        case 'v':
            return snapshots[i].visible;
        case 'i':
            return !snapshots[i].visible;
        case '+':
            return active && (i == *active || i == *active + 1);
        case '-':
            return active && (i == *active || i + 1 == *active);
        default:
            return active && i == *active;
        }
    };
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (!chosen(i)) {
            continue;
        }
        // The index counts chosen layers, not snapshots: active snapshot 2 under '-' becomes index
        // 1. It keeps its default when the mode leaves the active layer out.
        if (active && i == *active) {
            input.active_index = input.layers.size();
        }
        input.layers.push_back(snapshots[i]);
    }
    input.combine = mode != '.' && filter.input_mode != '.' && input.layers.size() >= 2;
    input.command = gmic::command_line(filter, values, false);
    input.filter_name = filter.name;
    input.output_format = with_bit_depth(PixelFormat::rgba8(), document.color_state().depth);
    return input;
}

// Parentheses and commas would break the name(...) syntax, so "a,b(1)" gives "name(a_b_1_)". An
// empty name gives "name(Layer)".
std::string gmic_input_name(const std::string& layer_name) {
    std::string name = layer_name.empty() ? std::string("Layer") : layer_name;
    for (char& c : name) {
        if (c == '(' || c == ')' || c == ',') {
            c = '_';
        }
    }
    return "name(" + name + ")";
}

// Returns the active layer's id once it is ready for a filter, otherwise nothing.
std::optional<std::uint64_t> gmic_target_layer(MainWindow& window, const QString& display_text) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        return std::nullopt;
    }
    if (canvas->quick_mask_active()) {
        window.show_status_error(tr("%1 is unavailable in Quick Mask mode").arg(display_text));
        return std::nullopt;
    }
    window.select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    const Layer* layer = active ? std::as_const(window.document()).find_layer(*active) : nullptr;
    if (layer == nullptr || !editable_rgb_layer_any_depth(layer)) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return std::nullopt;
    }
    if (layer_is_smart_object(*layer)) {
        window.show_status_error(tr("Rasterize the Smart Object before using %1").arg(display_text));
        return std::nullopt;
    }
    if (window.layer_id_locks_image_pixels(*active)) {
        window.show_status_error(tr("Layer pixels are locked."));
        return std::nullopt;
    }
    if (!prompt_rasterize_procedural_layer(window, *active, display_text)) {
        return std::nullopt;
    }
    // The prompt may have changed the document, so the layer is looked up again instead of reusing
    // the old pointer. Size is checked only now, when any rasterizing is done.
    if (!window.has_active_document()) {
        return std::nullopt;
    }
    layer = std::as_const(window.document()).find_layer(*active);
    if (layer == nullptr || !editable_rgb_layer_any_depth(layer) || layer->pixels().width() < 1 ||
        layer->pixels().height() < 1) {
        window.show_status_error(tr("Select an editable RGB pixel layer"));
        return std::nullopt;
    }
    return active;
}

}  // namespace velmor::ui
