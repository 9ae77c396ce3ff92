#pragma once

// The deep-zoom picture of document pixels: every pixel replicated into its
// screen cell at device resolution, with the pixel grid on the cell edges.
// A plain function of its arguments; any thread (it fans its rows out over
// the worker pool itself).

#include <QImage>
#include <QPoint>

#include <vector>

namespace velmor::ui {

// A premultiplied ARGB raster in device pixels of the cells between the first
// and last column and row edges (widget coordinates, scaled by `device_ratio`
// and rounded half away from zero). `image` holds the document pixels of the
// cells, its (0, 0) being document pixel `first_pixel`. With `grid`, the first
// device column and row of every cell but those of document column and row 0
// are grid lines: the pixel over grey 224, lightened when dark, darkened when
// light, opaque. With `grid` and `grid_only`, other pixels are transparent.
// `origin` receives the device position of the first cell. Null when an axis
// has fewer than two edges, the image is smaller than the cells, the ratio is
// not positive or the raster would be empty.
[[nodiscard]] QImage deep_zoom_raster(const QImage& image, QPoint first_pixel, const std::vector<int>& column_edges,
                                      const std::vector<int>& row_edges, double device_ratio, bool grid,
                                      QPoint* origin, bool grid_only);

// One grid pixel's colour for a premultiplied ARGB document pixel.
[[nodiscard]] unsigned int deep_zoom_grid_pixel(unsigned int premultiplied_argb) noexcept;

}  // namespace velmor::ui
