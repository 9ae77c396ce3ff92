// The transparency checkerboard behind the document and the composite of
// document pixels, read from the render cache when it is current. GUI
// thread only.

#include <QColor>
#include <QPainter>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

constexpr int kCheckerCell = 12;
const QColor kCheckerDark(188, 188, 188);
const QColor kCheckerLight(236, 236, 236);

}  // namespace

bool CanvasWidget::render_cache_readable() const {
    return !display_image_dirty_ && render_cache_matches_document() && palette_snap_context() == nullptr;
}

QColor CanvasWidget::compose_document_pixel(QPoint point) const {
    if (!has_document() || !QRect(0, 0, document_->width(), document_->height()).contains(point)) {
        return QColor(Qt::transparent);
    }
    if (render_cache_readable()) {
        return display_image_.pixelColor(point);
    }
    const QImage pixel = qimage_from_document_rect(*document_, QRect(point, QSize(1, 1)), true);
    return pixel.isNull() ? QColor(Qt::transparent) : pixel.pixelColor(0, 0);
}

QImage CanvasWidget::compose_document_rect(QRect rect) const {
    if (!has_document()) {
        return QImage();
    }
    rect = rect.intersected(QRect(0, 0, document_->width(), document_->height()));
    if (rect.isEmpty()) {
        return QImage();
    }
    return render_cache_readable() ? display_image_.copy(rect) : qimage_from_document_rect(*document_, rect, true);
}

void CanvasWidget::draw_checkerboard(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const {
    if (canvas_rect.width() <= 0 || canvas_rect.height() <= 0) {
        return;
    }
    const QRect aligned = canvas_rect.toAlignedRect();
    const QRect area = aligned.intersected(exposed);
    if (area.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipRect(QRectF(area).intersected(canvas_rect), Qt::IntersectClip);
    const int top = area.top() - (area.top() - aligned.top()) % kCheckerCell;
    const int left = area.left() - (area.left() - aligned.left()) % kCheckerCell;
    for (int y = top; y <= area.bottom(); y += kCheckerCell) {
        for (int x = left; x <= area.right(); x += kCheckerCell) {
            const bool dark = ((y - aligned.top()) / kCheckerCell + (x - aligned.left()) / kCheckerCell) % 2 == 0;
            painter.fillRect(QRect(QPoint(x, y), QPoint(x + kCheckerCell - 1, y + kCheckerCell - 1)),
                             dark ? kCheckerDark : kCheckerLight);
        }
    }
    painter.restore();
}

}  // namespace velmor::ui
