#pragma once

// The outline of a brush tip's coverage image: a dark one-pixel edge with a
// white halo on both sides, for the tip cursor and the painted hover outline.

#include <QImage>

namespace velmor::ui {

// The grayscale coverage `stamp` scaled to at least 3 × 3 pixels (w × h,
// aspect ignored); null when no pixel is above coverage 39. The result is
// two pixels larger on each axis.
[[nodiscard]] QImage build_tip_outline_image(const QImage& stamp, int width, int height);

}  // namespace velmor::ui
