// The transparency checkerboard behind the document and the composite of
// document pixels, read from the render cache when it is current. GUI
// thread only.

#include <QColor>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/deep_zoom_raster.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

// The side of one square in painter units. It is not multiplied by the zoom, so the squares stay
// the same size while the document grows or shrinks.
constexpr int kCheckerCell = 12;
const QColor kCheckerDark(188, 188, 188);
const QColor kCheckerLight(236, 236, 236);

}  // namespace

// The display image may stand in for the document only when it is clean, fits the current
// document, and no palette snap context exists. Otherwise the two readers below compose the pixels
// anew.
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
    // Composes a rectangle of a single pixel, so a stale cache does not force a full redraw for
    // one colour.
    const QImage pixel = qimage_from_document_rect(*document_, QRect(point, QSize(1, 1)), true);
    return pixel.isNull() ? QColor(Qt::transparent) : pixel.pixelColor(0, 0);
}

QImage CanvasWidget::compose_document_rect(QRect rect) const {
    if (!has_document()) {
        return QImage();
    }
    // The result covers just the part on the canvas, so it can be smaller than asked for and start
    // elsewhere. A request at (-5, -5) sized 10 by 10 yields a 5 by 5 image that begins at
    // document pixel (0, 0).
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
    // Rounds outwards to whole units, so a partly covered edge still gets squares. The clip set
    // below uses the unrounded rectangle and cuts off what sticks out.
    const QRect aligned = canvas_rect.toAlignedRect();
    const QRect area = aligned.intersected(exposed);
    if (area.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipRect(QRectF(area).intersected(canvas_rect), Qt::IntersectClip);
    // Steps back to the start of the square that holds the exposed edge, so the pattern hangs on
    // the canvas corner and a partial repaint meets its surroundings. With the canvas at 5 and the
    // exposed area from 40, 35 % 12 = 11 leads to 29, which is 5 plus two squares.
    const int top = area.top() - (area.top() - aligned.top()) % kCheckerCell;
    const int left = area.left() - (area.left() - aligned.left()) % kCheckerCell;
    for (int y = top; y <= area.bottom(); y += kCheckerCell) {
        for (int x = left; x <= area.right(); x += kCheckerCell) {
            // The column and row numbers are counted from the canvas corner, and an even sum is
            // dark. The corner square is dark and its direct neighbours are light.
            const bool dark = ((y - aligned.top()) / kCheckerCell + (x - aligned.left()) / kCheckerCell) % 2 == 0;
            painter.fillRect(QRect(QPoint(x, y), QPoint(x + kCheckerCell - 1, y + kCheckerCell - 1)),
                             dark ? kCheckerDark : kCheckerLight);
        }
    }
    painter.restore();
}

// Treats the image as starting at the document's origin, and draws pixels and grid together.
void CanvasWidget::draw_deep_zoom_image(QPainter& painter, const QImage& image, const QRect& exposed) const {
    if (has_document() && !image.isNull() && deep_zoom_pixels_active()) {
        draw_deep_zoom_pixels(painter, image, QRect(0, 0, image.width(), image.height()), exposed, false);
    }
}

void CanvasWidget::draw_deep_zoom_pixels(QPainter& painter, const QImage& image, const QRect& image_rect,
                                         const QRect& exposed, bool grid_only) const {
    // The image must match its rectangle pixel for pixel, since columns are later copied by their
    // offset from its left edge. The zoom has to be above zero because it divides below.
    if (image.isNull() || !image_rect.isValid() || image.size() != image_rect.size() || !(zoom_ > 0.0) ||
        (grid_only && !pixel_grid_drawn())) {
        return;
    }
    const QPoint top_left = widget_position(image_rect.topLeft());
    // The corner of a QRect is inclusive, so the pixel after it is mapped and one unit is taken
    // off. If that next pixel starts at x = 8, the last covered unit is 7.
    const QPoint bottom_right = widget_position(image_rect.bottomRight() + QPoint(1, 1)) - QPoint(1, 1);
    const QRect clip = QRect(top_left, bottom_right).intersected(exposed);
    if (clip.isEmpty()) {
        return;
    }
    // One cell more on each side, so a partly visible cell is whole.
    const auto visible = [this](int low, int high, double pan, int first_cell, int last_edge) {
        // Turns widget units back into document cells. With zoom 10, no pan and a range from 25 to
        // 44, first is 2 - 1 = 1 and last is 5 + 1 = 6. The last value is the edge after the final
        // cell, and both are held within the image.
        const int first = static_cast<int>(std::floor((low - pan) / zoom_)) - 1;
        const int last = static_cast<int>(std::ceil((high + 1 - pan) / zoom_)) + 1;
        return std::pair(std::clamp(first, first_cell, last_edge), std::clamp(last, first_cell, last_edge));
    };
    const auto [first_x, last_x] =
        visible(clip.left(), clip.right(), pan_.x(), image_rect.left(), image_rect.right() + 1);
    const auto [first_y, last_y] =
        visible(clip.top(), clip.bottom(), pan_.y(), image_rect.top(), image_rect.bottom() + 1);
    if (last_x <= first_x || last_y <= first_y) {
        return;
    }
    std::vector<int> column_edges;
    // There is one more edge than there are cells, hence the + 1 here and the inclusive end of the
    // loop. Taking each edge from widget_position() gives neighbouring cells a shared border,
    // without gaps or overlaps from rounding.
    column_edges.reserve(static_cast<std::size_t>(last_x - first_x + 1));
    for (int i = first_x; i <= last_x; ++i) {
        column_edges.push_back(widget_position(QPoint(i, 0)).x());
    }
    std::vector<int> row_edges;
    row_edges.reserve(static_cast<std::size_t>(last_y - first_y + 1));
    for (int j = first_y; j <= last_y; ++j) {
        row_edges.push_back(widget_position(QPoint(0, j)).y());
    }
    const QPaintDevice* device = painter.device();
    const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    // Cells are document positions, while copy() counts from the image's own corner. With the
    // image at 100 and cells from 103 to edge 107, columns 3 to 6 are taken.
    const QImage part = image.copy(QRect(QPoint(first_x - image_rect.left(), first_y - image_rect.top()),
                                         QPoint(last_x - image_rect.left() - 1, last_y - image_rect.top() - 1)));
    QPoint origin;
    QImage raster = deep_zoom_raster(part, QPoint(first_x, first_y), column_edges, row_edges, ratio,
                                     pixel_grid_drawn(), &origin, grid_only);
    if (raster.isNull()) {
        return;
    }
    // The raster is made in device pixels. Marking it with the ratio and dividing the origin by it
    // puts it back on the same device pixels: at ratio 2, an origin of 30 is drawn at 15.
    raster.setDevicePixelRatio(ratio);
    painter.save();
    // The clip already includes the exposed area and takes the place of any clip set before;
    // restore() brings the old one back. Smoothing is turned off so that the cell edges stay
    // sharp.
    painter.setClipRect(clip, Qt::ReplaceClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(origin.x() / ratio, origin.y() / ratio), raster);
    painter.restore();
}

}  // namespace velmor::ui
