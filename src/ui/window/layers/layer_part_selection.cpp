// Loading a layer's content, raster mask, Smart Filter mask or vector mask as the selection from its row's
// thumbnail.

#include "ui/window/layers/layer_part_selection.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// The mask's coverage as an 8-bit gray plane of the document's size, 0 where
// the path covers nothing.
PixelBuffer vector_mask_coverage(const LayerVectorMask& mask, int width, int height) {
    // The plane spans the whole document while the coverage comes with its own bounds, so the
    // loops shift by the bounds' origin: with bounds at x 30, y 10, coverage pixel (0, 0) lands at
    // (30, 10) of the plane.
    PixelBuffer plane(width, height, PixelFormat::gray8());
    const CoverageBuffer coverage = rasterize_vector_mask_coverage(mask, Rect{0, 0, width, height});
    if (coverage.pixels.empty()) {
        return plane;
    }
    for (int y = 0; y < coverage.bounds.height; ++y) {
        const int target_y = coverage.bounds.y + y;
        // Coverage outside the document is dropped; without this test and the one on x, the write
        // would leave the plane.
        if (target_y < 0 || target_y >= height) {
            continue;
        }
        for (int x = 0; x < coverage.bounds.width; ++x) {
            const int target_x = coverage.bounds.x + x;
            if (target_x >= 0 && target_x < width) {
                plane.row(target_y)[target_x] = coverage.pixels.row(y)[x];
            }
        }
    }
    return plane;
}

}  // namespace

// First settles what to load and stores it in `load`, then runs that inside one selection command.
// A branch with nothing to load returns before run_selection_command, so no command is opened for
// it here.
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
    QString message;
    std::function<void()> load;
    if (target == LayerCtrlClickTarget::Content) {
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
    } else if (target == LayerCtrlClickTarget::SmartFilterMask) {
        const int width = window.document().width();
        const int height = window.document().height();
        // Built at document size before the command starts, so a layer without a Smart Filter
        // stack, or whose mask yields no buffer, returns with the selection untouched.
        std::optional<PixelBuffer> mask =
            layer->smart_filter_stack() != nullptr
                ? materialize_smart_filter_mask(layer->smart_filter_stack()->mask, width, height)
                : std::nullopt;
        if (!mask) {
            return;
        }
        label = text("Load Smart Filter mask selection");
        message = text("Loaded the Smart Filter mask as a selection");
        // The closure takes over the buffer, because `mask` ends with this branch while the load
        // runs later.
        load = [canvas, pixels = std::move(*mask)] { canvas->apply_grayscale_to_selection(pixels); };
    } else if (target == LayerCtrlClickTarget::VectorMask) {
        if (layer->vector_mask() == nullptr) {
            return;
        }
        label = text("Load vector mask selection");
        message = text("Loaded the vector mask as a selection");
        load = [canvas, pixels = vector_mask_coverage(*layer->vector_mask(), window.document().width(),
                                                      window.document().height())] {
            canvas->apply_grayscale_to_selection(pixels);
        };
    } else {
        return;
    }
    // `load` is captured by reference, so the callback has to run before this function returns.
    canvas->run_selection_command(label, [canvas, &load, operation] {
        if (operation == 0) {
            load();
            return;
        }
        // The earlier coverage must be read before load() changes the selection; read afterwards,
        // it would be the loaded part combined with itself. The combination is written into
        // `combined`, which then becomes the selection.
        const PixelBuffer before = canvas->selection_as_grayscale();
        load();
        PixelBuffer combined = canvas->selection_as_grayscale();
        combine_selection_coverage(combined, operation, before);
        canvas->apply_grayscale_to_selection(combined);
    });
    canvas->update();
    // Operation 1 adds, 2 subtracts and 3 intersects. A plain load (0) reaches the last branch,
    // where `message` is filled only for Smart Filter and vector masks, so content and layer mask
    // loads write nothing here.
    if (operation == 3) {
        window.statusBar()->showMessage(text("Intersected with the selection"));
    } else if (operation == 2) {
        window.statusBar()->showMessage(text("Subtracted from the selection"));
    } else if (operation == 1) {
        window.statusBar()->showMessage(text("Added to the selection"));
    } else if (!message.isEmpty()) {
        window.statusBar()->showMessage(message);
    }
}

}  // namespace velmor::ui
