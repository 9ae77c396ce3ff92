#pragma once

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"
#include "ui/canvas/filter_selection.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
class Document;
class Layer;
namespace gmic {
struct Filter;
}
}  // namespace velmor

// What a G'MIC filter run reads: read-only snapshots of the document's pixel
// layers and the run input a worker thread takes. Snapshots share the
// layers' pixel storage (copy on write), so taking one copies no pixels and a
// later edit of a layer never reaches a running filter. Interface thread.
namespace velmor::ui {

class MainWindow;

struct GmicLayerSnapshot {
    std::uint64_t id = 0;
    std::shared_ptr<const PixelBuffer> pixels;
    Rect bounds;
    std::string name;
    // The layer and every group around it are visible.
    bool visible = true;
    // The filter may write the layer's pixels.
    bool editable = false;
};

struct GmicRunInput {
    // All chosen layers in one run in the canvas frame; else one run per layer.
    bool combine = false;
    // Below 1 for a reduced preview run.
    double scale = 1.0;
    // Topmost first.
    std::vector<GmicLayerSnapshot> layers;
    std::optional<std::size_t> active_index;
    std::uint64_t active_layer_id = 0;
    std::int32_t canvas_width = 0;
    std::int32_t canvas_height = 0;
    FilterSelection selection;
    std::string command;
    std::string filter_name;
    PixelFormat output_format = PixelFormat::rgba8();
};

// Appends a snapshot of every RGB pixel, text, shape or smart-object layer of
// the list and of the groups below it, bottom first; groups_visible says
// whether every group around the list is visible.
void collect_gmic_layer_snapshots(const Document& document, const std::vector<Layer>& layers, bool groups_visible,
                                  std::vector<GmicLayerSnapshot>& snapshots);
// Every snapshot of the document, topmost first.
[[nodiscard]] std::vector<GmicLayerSnapshot> gmic_layer_snapshots(const Document& document);

// Chooses the input layers by the mode character (. + - * v i; anything else
// chooses like .) and builds the filter's full-size command line.
[[nodiscard]] GmicRunInput make_gmic_run_input(const std::vector<GmicLayerSnapshot>& snapshots,
                                               std::uint64_t active_layer_id, const Document& document,
                                               const gmic::Filter& filter, const std::vector<std::string>& values,
                                               char mode, FilterSelection selection);

// The image name a layer enters the interpreter with: "name(...)" holding the
// layer name ("Layer" when empty) with "(", ")" and "," replaced, so that a
// layer name can never read back as a position, mode or opacity item.
[[nodiscard]] std::string gmic_input_name(const std::string& layer_name);

// The active layer when a G'MIC filter may write it; otherwise none, after a
// status-bar message (or the rasterize question's answer). display_text names
// the filter in the messages.
[[nodiscard]] std::optional<std::uint64_t> gmic_target_layer(MainWindow& window, const QString& display_text);

}  // namespace velmor::ui
