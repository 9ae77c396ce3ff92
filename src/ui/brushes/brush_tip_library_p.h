#pragma once

// Helpers the brush tip library's source files share.

#include <QImage>
#include <QString>

#include "core/edit/brush_tip.h"

namespace velmor::ui::brush_tips {

// Clamped into [low, high]; a NaN takes the fallback.
[[nodiscard]] double clamped(double value, double low, double high, double fallback) noexcept;
// Direction isolates removed, then trimmed.
[[nodiscard]] QString cleaned(const QString& text);
// A stored tip image, refused before decoding when a side exceeds the
// library's cap; null when it cannot be read.
[[nodiscard]] QImage read_tip_image(const QString& path);
// Shrinks the tip to the bounding box of its non-zero pixels; false, and the
// tip unchanged, when there is none.
bool crop_brush_tip_to_content(BrushTip& tip);
[[nodiscard]] bool same_pixels(const BrushTip& a, const BrushTip& b) noexcept;

}  // namespace velmor::ui::brush_tips
