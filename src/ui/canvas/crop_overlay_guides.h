#pragma once

// The composition guides drawn inside the crop box: rule of thirds, a grid
// of about square cells, diagonals, the triangle, golden ratio lines and the
// golden spiral, in the box's own coordinates. Pure; any thread.

#include <QLineF>
#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace velmor::ui {

struct CropGuides {
    // Drawn with a one-pixel shadow; antialiased only when the box is turned.
    std::vector<std::vector<QLineF>> groups;
    // Antialiased and clipped to the box.
    std::vector<QLineF> lines;
    QPainterPath path;
};

// `kind` is a CanvasWidget::CropOverlay value; bit 0 of `orientation`
// mirrors the triangle and the spiral across, bit 1 the spiral down.
[[nodiscard]] CropGuides crop_overlay_guides(int kind, int orientation, const QRectF& box);

}  // namespace velmor::ui
