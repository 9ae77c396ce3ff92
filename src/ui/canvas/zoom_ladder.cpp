#include "ui/canvas/zoom_ladder.h"

#include <algorithm>

namespace velmor::ui {

int valid_pixel_grid_min_zoom_percent(int percent) noexcept {
    const bool listed = std::find(kPixelGridMinZoomPercentChoices.begin(), kPixelGridMinZoomPercentChoices.end(),
                                  percent) != kPixelGridMinZoomPercentChoices.end();
    return listed ? percent : 600;
}

}  // namespace velmor::ui
