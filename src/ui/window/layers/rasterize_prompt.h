#pragma once

// The question a pixel-editing command asks before it changes a text or shape
// layer, whose pixels are re-created from their content on the next edit.
// GUI thread only.

#include <cstdint>

class QString;

namespace velmor::ui {

class MainWindow;

// True when the caller may go on editing the pixels of the layer: at once
// for any other layer; for a text or shape layer once the user chose
// "Rasterize" in "rasterizeOrConvertMessageBox" and the layer was rasterized,
// or, with `offer_convert`, "Convert To Smart Object" and the layer found
// under its id is a smart object. False, with a status message, when the
// layer is gone, its pixels are locked, the window is the connector's
// unattended workspace or the user cancelled. `command_name` is the calling
// command's translated name.
[[nodiscard]] bool prompt_rasterize_procedural_layer(MainWindow& window, std::uint64_t layer_id,
                                                     const QString& command_name, bool offer_convert = false);

}  // namespace velmor::ui
