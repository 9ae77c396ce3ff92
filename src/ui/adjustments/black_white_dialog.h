#pragma once

// The Black & White settings dialog: six weight rows with hue chips and
// influence meters, the tint rows, and a strip of preset tiles rendered from
// the source picture. Blocks until closed: the edited record on OK, nothing
// on Cancel or when the window runs unattended. GUI thread only.

#include <QImage>

#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "core/model/pixel_buffer.h"
#include "ui/adjustments/adjustment_dialog_frame.h"

class QWidget;

namespace velmor::ui {

// `source` (may be null) is what the tiles and the meters show.
[[nodiscard]] std::optional<BlackWhiteAdjustment> request_black_white_settings(
    QWidget* parent, const AdjustmentPreview<BlackWhiteAdjustment>& on_preview, BlackWhiteAdjustment initial,
    const PixelBuffer* source);

// At most 64 × 48, laid over white; a colour chart for a missing or gray source.
[[nodiscard]] QImage black_white_source_thumbnail(const PixelBuffer* source);
// An RGB888 picture rendered through the settings.
[[nodiscard]] QImage black_white_thumbnail(const QImage& source, const BlackWhiteAdjustment& settings);

}  // namespace velmor::ui
