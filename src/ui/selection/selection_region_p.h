#pragma once

#include <QRect>
#include <QRegion>

namespace velmor::ui {

// The pixels of the region within `width` pixels of its edge (a pixel with a
// 4-neighbour outside), clipped to bounds; empty for a width below 1.
[[nodiscard]] QRegion inside_band(const QRegion& region, int width, QRect bounds);

}  // namespace velmor::ui
