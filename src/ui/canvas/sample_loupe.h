// The eyedropper's sample square and the geometry of its magnifier ring.

#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

class QPainter;

namespace velmor::ui {

struct SampleLoupeGeometry {
    QPointF center;          // widget pixels
    bool displaced = false;  // the centre is more than half a pixel off the pointer
    // The 128 × 128 square around the centre.
    [[nodiscard]] QRectF bounds() const;
};

struct SampleLoupeContent {
    QImage image;
    QRect view_rect;     // document pixels the lens shows
    QRect visible_rect;  // the same within the document
    QRect sample_rect;   // the sampled square within the document
    QColor current_color;
    QColor previous_color;
    QColor backdrop;
};

// A square of more than one pixel at least 4 widget pixels wide.
[[nodiscard]] bool eyedropper_sample_outline_visible(int size, double zoom);
// The size × size square around `p` (one pixel below 2), within the document.
[[nodiscard]] QRect eyedropper_sample_rect(QPoint p, int size, QSize document);
// The side of the lens in document pixels: 9 for sizes 1 and 3, size + 6 from 5.
[[nodiscard]] int sample_loupe_view_pixels(int size);
[[nodiscard]] QRect sample_loupe_view_rect(QPoint p, int size);
// Keeps the ring inside the viewport; the middle of one narrower than the ring.
[[nodiscard]] SampleLoupeGeometry sample_loupe_geometry(QPointF pointer, QRectF viewport);
void paint_sample_loupe(QPainter& painter, const SampleLoupeGeometry& geometry, const SampleLoupeContent& content,
                        QPointF pointer);

}  // namespace velmor::ui
