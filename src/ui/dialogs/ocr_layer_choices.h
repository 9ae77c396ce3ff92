#pragma once

// What recognized text becomes: how text layers are made and how the lines
// are grouped into layers. Plain values, any thread.

#include <cstdint>

namespace velmor::ui {

// "none" (the clipboard), "visible", "replace" (a paper layer hides the
// original), "hidden".
enum class OcrLayerMode : std::int32_t { none = 0, visible = 1, replace = 2, hidden = 3 };
// "blocks", "lines".
enum class OcrGrouping : std::int32_t { blocks = 0, lines = 1 };

}  // namespace velmor::ui
