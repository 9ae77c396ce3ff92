#pragma once

// Animations asked of the image service: the prompt texts, the sprite-sheet
// grid and its request size, the cutting of a returned sheet into frames,
// and the layer names that carry each frame's delay. Pure functions.

#include "ui/openai/image_service_requests.h"

#include <QList>
#include <QSize>
#include <QString>

namespace velmor::ui::openai {

// Panels are read left to right, then top to bottom.
struct SheetLayout {
    int columns = 0;
    int rows = 0;
};

// The frame count is clamped to 2..16. The prompt texts are fixed English.
[[nodiscard]] QString animation_prompt(const QString& motion, int frames, bool has_start_image, int reference_count);
[[nodiscard]] QString sheet_animation_prompt(const QString& motion, SheetLayout layout, bool has_start_image,
                                             int reference_count);
[[nodiscard]] SheetLayout sheet_layout(int frames);
[[nodiscard]] QSize sheet_request_size(SheetLayout layout, int frame_side);
// Every panel of the grid, scaled to the frame size when it has no negative side.
[[nodiscard]] QList<GifFrame> sheet_frames(const QImage& sheet, SheetLayout layout, int delay_ms, QSize frame_size);
// "Frame %1" and the delay token, such as "Frame 1 0.1s"; `index` counts from 1.
[[nodiscard]] QString animation_frame_layer_name(int index, int delay_ms);

}  // namespace velmor::ui::openai
