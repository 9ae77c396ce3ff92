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
#include "ui/canvas/filter_selection.h"
#include "ui/raw/raw_dialog_parts.h"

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

// A value only when OK was pressed and the develop finished; none without
// pixels, on Cancel, or when the window runs unattended.
[[nodiscard]] std::optional<CameraRawFilterOutcome> run_camera_raw_filter_dialog(QWidget* parent,
                                                                                 const CameraRawFilterRequest& request);

}  // namespace velmor::ui
