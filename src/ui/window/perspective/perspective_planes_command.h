#pragma once

// Filter > Perspective Planes...: the active layer edited in the Perspective
// Planes workspace, its planes kept with the document session for the next
// run, and an accepted result written into the layer or a new "Perspective"
// layer above it as one undo step. The layer input, the sample context and
// the writing of results also serve scripts, which drive the same engines
// without the dialog. GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor::ui {

class MainWindow;

struct PerspectiveLayerInput {
    PixelBuffer pixels;  // 8-bit RGBA
    Rect bounds;
    bool replace_allowed = false;
};

// Nothing without a document; every other outcome is told on the status bar.
void perspective_planes_dialog(MainWindow& window);

// Empty for a missing layer, one that is not an editable RGB layer, a smart
// object or 32-bit pixels.
[[nodiscard]] std::optional<PerspectiveLayerInput> perspective_layer_input(const MainWindow& window,
                                                                           std::uint64_t layer_id);
// The layers below the layer, then those above it, each flattened to 8-bit
// RGBA of the document's size, or an empty buffer when nothing shows.
[[nodiscard]] std::pair<PixelBuffer, PixelBuffer> perspective_sample_context(const MainWindow& window,
                                                                             std::uint64_t layer_id);
// The id of the layer written, when something was.
std::optional<std::uint64_t> apply_perspective_edits(MainWindow& window, std::uint64_t layer_id,
                                                     const std::optional<std::pair<PixelBuffer, Rect>>& edits,
                                                     const PixelBuffer* remaining_layer, bool replace_layer,
                                                     const QString& undo_label, bool push_undo);

namespace perspective_detail {

// 8-bit input as RGBA: gray g gives (g, g, g, 255), gray and alpha (g, g, g, a).
[[nodiscard]] PixelBuffer rgba8_from(const PixelBuffer& pixels);

}  // namespace perspective_detail

}  // namespace velmor::ui
