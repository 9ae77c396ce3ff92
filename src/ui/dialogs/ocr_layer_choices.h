#pragma once

// What recognized text becomes: how text layers are made and how the lines
// are grouped into layers. Plain values, any thread.

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::ui {

// "none" (the clipboard), "visible", "replace" (a paper layer hides the
// original), "hidden".
enum class OcrLayerMode : std::int32_t { none = 0, visible = 1, replace = 2, hidden = 3 };
// "blocks", "lines".
enum class OcrGrouping : std::int32_t { blocks = 0, lines = 1 };

[[nodiscard]] QString ocr_layer_mode_token(OcrLayerMode mode);
// Exact, case-sensitive tokens only.
[[nodiscard]] std::optional<OcrLayerMode> ocr_layer_mode_from_token(const QString& token);
[[nodiscard]] QString ocr_grouping_token(OcrGrouping grouping);
[[nodiscard]] std::optional<OcrGrouping> ocr_grouping_from_token(const QString& token);

}  // namespace velmor::ui
