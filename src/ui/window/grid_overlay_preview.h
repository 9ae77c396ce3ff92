#pragma once

// The Units & Grids page's picture of the grid and guide overlay: 218 x 86
// pixels, the grid drawn over a dark and a light half, one guide each way.

#include <QColor>
#include <QImage>
#include <QPixmap>

namespace velmor::ui {

// The picture as an image, so that tests can read its pixels.
[[nodiscard]] QImage grid_overlay_preview_image(const QColor& grid_color, const QColor& guide_color, int grid_style,
                                                int subdivisions);
// grid_style 0 lines, 1 dots.
[[nodiscard]] QPixmap grid_overlay_preview_pixmap(const QColor& grid_color, const QColor& guide_color, int grid_style,
                                                  int subdivisions);

}  // namespace velmor::ui
