#pragma once

// Comparing what a canvas shows with a flatten: the largest difference of
// two images in any channel, and a transform preview's base with its patches
// drawn over it.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>

#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"

namespace velmor::test {

// 256 when the sizes differ.
[[nodiscard]] inline int largest_channel_difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    }
    return largest;
}

// The transform base with the preview patches over it, as the screen shows them.
[[nodiscard]] inline QImage transform_preview_composed(const ui::CanvasWidget& canvas) {
    QImage shown = canvas.transform_base_image().convertToFormat(QImage::Format_RGBA8888);
    for (const ui::RenderedDocumentPatch& patch : canvas.transform_preview_patches()) {
        const QImage image = patch.image.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                shown.setPixelColor(patch.rect.x() + x, patch.rect.y() + y, image.pixelColor(x, y));
            }
        }
    }
    return shown;
}

}  // namespace velmor::test
