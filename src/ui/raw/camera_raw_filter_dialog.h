#pragma once

// The Camera Raw Filter dialog: develops an RGB layer's pixels with white
// balance, exposure, tone and colour settings while a quick preview of a
// reduced copy is refined to full resolution in the background. GUI thread.

#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/retouch/photo_develop.h"
#include "ui/filters/filter_selection.h"

class QWidget;

namespace velmor::ui {

struct CameraRawFilterRequest {
    std::shared_ptr<const PixelBuffer> pixels;
    Rect bounds;
    FilterSelection selection;
    PhotoDevelopParams params;
};

struct CameraRawFilterOutcome {
    PhotoDevelopParams params;
    // The whole layer developed inside the selection; none when the settings
    // change nothing.
    std::shared_ptr<const PixelBuffer> pixels;
};

// The preset zoom factors of the raw dialogs' zoom box.
inline constexpr std::array<double, 11> kPreviewZoomPresets = {0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0,
                                                               2.0,   3.0,  4.0,       8.0, 16.0};

// "%1%" in the regional number format: no decimals within 0.05 of a whole
// percentage, else one (0.125 → "12.5%").
[[nodiscard]] QString format_zoom_percent(double zoom);

// A value only when OK was pressed and the develop finished; none without
// pixels, on Cancel, or when the window runs unattended.
[[nodiscard]] std::optional<CameraRawFilterOutcome> run_camera_raw_filter_dialog(QWidget* parent,
                                                                                 const CameraRawFilterRequest& request);

}  // namespace velmor::ui
