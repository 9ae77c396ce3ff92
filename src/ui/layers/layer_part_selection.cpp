// Loading a layer's content or raster mask as the selection from its row's thumbnail.

#include "ui/layers/layer_part_selection.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

}  // namespace

// For a pixel layer's content, or a mask that exists, this picks a label and a load function and
// runs them as one selection command; operation 1 adds, 2 subtracts, 3 intersects and 0 replaces
// without a status message.
void load_layer_part_selection(MainWindow& window, std::uint64_t id, LayerCtrlClickTarget target, int operation) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    const Layer* layer = window.document().find_layer(id);
    if (layer == nullptr) {
        return;
    }
    QString label;
    std::function<void()> load;
    if (target == LayerCtrlClickTarget::Content) {
        // Other layer kinds go straight to the canvas, outside run_selection_command, so neither
        // the label nor the operation plays a part.
        if (layer->kind() != LayerKind::pixel) {
            canvas->select_layer_opaque_pixels(id);  // refuses with its own message
            return;
        }
        label = text("Load Layer Transparency");
        load = [canvas, id] { canvas->select_layer_opaque_pixels(id); };
    } else if (target == LayerCtrlClickTarget::Mask) {
        if (!layer->mask()) {
            canvas->select_layer_mask_pixels(id);  // answers that there is no mask
            return;
        }
        label = text("Load layer mask selection");
        load = [canvas, id] { canvas->select_layer_mask_pixels(id); };
    } else {
        return;
    }
    // The callback holds load by reference, so it has to run before this function returns.
    canvas->run_selection_command(label, [canvas, &load, operation] {
        if (operation == 0) {
            load();
            return;
        }
        // The old selection has to be read before load() changes it. The loaded coverage is then
        // read back, combined with the old one and applied, so the canvas ends with the
        // combination and not with the bare layer shape.
        const PixelBuffer before = canvas->selection_as_grayscale();
        load();
        PixelBuffer combined = canvas->selection_as_grayscale();
        combine_selection_coverage(combined, operation, before);
        canvas->apply_grayscale_to_selection(combined);
    });
    canvas->update();
    if (operation == 3) {
        window.statusBar()->showMessage(text("Intersected with the selection"));
    } else if (operation == 2) {
        window.statusBar()->showMessage(text("Subtracted from the selection"));
    } else if (operation == 1) {
        window.statusBar()->showMessage(text("Added to the selection"));
    }
}

}  // namespace velmor::ui
