/*
 * Paints the unencoded and the encoded picture in one zoomable view and lets the user drag the
 * line between them. set_images hands the pictures to two scaling caches, and paint_content draws
 * from these over a checkerboard, clipped to each side of the split. paintEvent lets the base
 * class paint first, then lays the split handle, note, captions and frame on top. The mouse
 * handlers take the events of a split drag for themselves and leave the rest to the base class,
 * which pans.
 */
#include "ui/web_export/web_export_pane.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Reach on each side of the line in widget pixels, so the zone that takes hold is 16 pixels wide
// whatever the zoom.
constexpr double kSplitGrabPixels = 8.0;

[[nodiscard]] int round_half_away(double value) { return static_cast<int>(std::lround(value)); }

[[nodiscard]] QPen handle_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

WebExportPane::WebExportPane(QWidget* parent)
    : ZoomableImagePreview(parent), original_cache_(this), result_cache_(this) {
    setMinimumSize(300, 260);
    setFocusPolicy(Qt::NoFocus);
}

// Either picture may be null. The property and the size are taken before the images are moved
// from, and an image with an unchanged cache key isn't set again, so repeated calls with the same
// picture don't replace the cache's source.
void WebExportPane::set_images(QImage original, QImage result) {
    setProperty("webExportResultKey", result.cacheKey());
    // The original sets the size of the view, so an encoded picture of other dimensions is
    // stretched over the same area and the two halves stay aligned.
    const QSize size = original.isNull() ? result.size() : original.size();
    if (original.cacheKey() != original_cache_.source().cacheKey()) {
        original_cache_.set_source(std::move(original));
    }
    if (result.cacheKey() != result_cache_.source().cacheKey()) {
        result_cache_.set_source(std::move(result));
    }
    // With two null images the former logical size stays, and has_picture goes on answering from
    // it.
    if (size.width() > 0 && size.height() > 0) {
        set_logical_size(size);
    }
    update();
}

bool WebExportPane::has_picture() const {
    const QSize size = logical_size();
    return size.width() > 0 && size.height() > 0;
}

bool WebExportPane::near_split(double x) const {
    return std::abs(x - width() * split_position) <= kSplitGrabPixels;
}

void WebExportPane::mousePressEvent(QMouseEvent* event) {
    // A press close to the line starts a split drag instead of a pan. Only mode 0 has a line to
    // take hold of.
    if (event->button() == Qt::LeftButton && view_mode == 0 && has_picture() && near_split(event->position().x())) {
        dragging_split_ = true;
        event->accept();
        return;
    }
    ZoomableImagePreview::mousePressEvent(event);
}

void WebExportPane::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_split_) {
        // Kept as a fraction so the line holds its relative place when the pane is resized. In a
        // pane 400 wide, x = 300 gives 0.75 and x = 500, outside the pane, is clamped to 1.0.
        split_position = width() > 0 ? std::clamp(event->position().x() / width(), 0.0, 1.0) : 0.5;
        setProperty("webExportSplit", split_position);
        update();
        event->accept();
        return;
    }
    // The base class goes first because the split cursor set below has to win over the one it may
    // choose; during a pan its cursor is left alone.
    ZoomableImagePreview::mouseMoveEvent(event);
    if (!panning() && view_mode == 0 && has_picture() && near_split(event->position().x())) {
        setCursor(Qt::SplitHCursor);
    }
}

void WebExportPane::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends the drag, since only that button starts it.
    if (event->button() == Qt::LeftButton && dragging_split_) {
        dragging_split_ = false;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    ZoomableImagePreview::mouseReleaseEvent(event);
}

void WebExportPane::paintEvent(QPaintEvent* event) {
    ZoomableImagePreview::paintEvent(event);
    const ThemePalette& palette = theme();
    const int w = width();
    const int h = height();
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (view_mode == 0 && has_picture()) {
            // The half pixel puts the line on the middle of a pixel column, which keeps it sharp
            // under antialiasing. At width 400 and split 0.5, x is 200.5 and the one-pixel stroke
            // fills exactly column 200.
            const double x = round_half_away(w * split_position) + 0.5;
            const double cy = h * 0.5;
            // A 3-pixel stroke under a 1-pixel one leaves a border on both sides, so the line
            // stands out on light and dark pictures.
            painter.setPen(handle_pen(palette.resize_handle_border, 3.0));
            painter.drawLine(QPointF(x, 0.0), QPointF(x, h));
            painter.setPen(handle_pen(palette.resize_handle_bg, 1.0));
            painter.drawLine(QPointF(x, 0.0), QPointF(x, h));
            painter.setPen(handle_pen(palette.resize_handle_border, 1.0));
            painter.setBrush(palette.resize_handle_bg);
            painter.drawEllipse(QRectF(x - 11.0, cy - 11.0, 22.0, 22.0));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(handle_pen(palette.resize_handle_border, 1.5));
            const QPointF left[] = {{x - 3.0, cy - 4.0}, {x - 6.0, cy}, {x - 3.0, cy + 4.0}};
            const QPointF right[] = {{x + 3.0, cy - 4.0}, {x + 6.0, cy}, {x + 3.0, cy + 4.0}};
            painter.drawPolyline(left, 3);
            painter.drawPolyline(right, 3);
        }
        if (!note.isEmpty()) {
            painter.setPen(palette.hint_text);
            painter.drawText(QRect(12, 12, w - 24, h - 24), Qt::AlignCenter | Qt::TextWordWrap, note);
        }
        if (view_mode == 0) {
            draw_caption(painter, left_caption, true);
            draw_caption(painter, right_caption, false);
        } else if (view_mode == 1) {
            draw_caption(painter, left_caption, true);
        } else {
            // The encoded picture has the pane to itself here, so its caption moves to the left
            // corner.
            draw_caption(painter, right_caption, true);
        }
    }
    // A new painter without antialiasing keeps the frame crisp. The block above ends the first
    // one, as a widget can have only one active painter. Width and height are reduced by 1 because
    // drawRect paints its right and bottom edge one pixel further out.
    QPainter outline(this);
    outline.setPen(palette.group_box_border);
    outline.setBrush(Qt::NoBrush);
    outline.drawRect(0, 0, w - 1, h - 1);
}

void WebExportPane::draw_caption(QPainter& painter, const QString& text, bool at_left) const {
    if (text.isEmpty()) {
        return;
    }
    const ThemePalette& palette = theme();
    const QFontMetrics metrics = painter.fontMetrics();
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    // The chip is the text width plus 16, so 24 leaves a margin of 8 at the right. In a pane 300
    // wide a text of 60 starts its chip at 216 and ends it at 292.
    const int x = at_left ? 8 : width() - tw - 24;
    QColor fill = palette.status_field_bg;
    fill.setAlpha(225);
    painter.setPen(palette.status_field_border);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(x + 0.5, 8.5, tw + 15.0, th + 5.0), 2.0, 2.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette.status_text);
    painter.drawText(QRect(x, 8, tw + 16, th + 6), Qt::AlignCenter, text);
}

void WebExportPane::paint_backdrop(QPainter& painter) { painter.fillRect(rect(), theme().canvas_backdrop); }

void WebExportPane::paint_content(QPainter& painter, const QRectF& displayed) {
    const QRectF visible = displayed.intersected(QRectF(0.0, 0.0, width(), height()));
    // A note takes the place of the pictures, so neither they nor the checkerboard are painted
    // under it.
    if (visible.isEmpty() || !note.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipRect(visible);
    painter.fillRect(visible, QColor(200, 200, 200));
    // The checkerboard hangs on the picture's corner and so moves with it when panning; rounding
    // to whole pixels keeps its squares sharp.
    const double origin_x = std::floor(displayed.x());
    const double origin_y = std::floor(displayed.y());
    // Starts at the first square in sight, so the work depends on the pane and not on the zoom.
    // With the picture at -100 and the visible part from 0, 100 / 8 gives column 12, which begins
    // at -4.
    const int first_column = std::max(0, static_cast<int>(std::floor((visible.left() - origin_x) / 8.0)));
    const int first_row = std::max(0, static_cast<int>(std::floor((visible.top() - origin_y) / 8.0)));
    const QColor light(240, 240, 240);
    for (int row = first_row; origin_y + row * 8.0 < visible.bottom(); ++row) {
        for (int column = first_column; origin_x + column * 8.0 < visible.right(); ++column) {
            // The indices count from the picture's corner, not from the first visible square, so
            // the colours don't swap while scrolling.
            if ((column + row) % 2 == 0) {
                painter.fillRect(QRectF(origin_x + column * 8.0, origin_y + row * 8.0, 8.0, 8.0), light);
            }
        }
    }
    painter.restore();

    const double ratio = devicePixelRatioF();
    // The target size is in device pixels: 500 wide at a ratio of 1.5 asks for 750, which keeps
    // the picture sharp on scaled screens.
    const QSize target(round_half_away(displayed.width() * ratio), round_half_away(displayed.height() * ratio));
    // Without an encoded picture both halves show the original, so the pane doesn't go blank.
    ScaledImageCache& result = result_cache_.source().isNull() ? original_cache_ : result_cache_;
    if (view_mode == 1) {
        draw_cache(painter, original_cache_, visible, displayed, target);
    } else if (view_mode == 2) {
        draw_cache(painter, result, visible, displayed, target);
    } else {
        // The split is a place in the pane, not in the picture. With the visible part from 100 to
        // 500, a split at 300 gives each side 200 pixels; a split at 50 gives the left side none
        // and the right side everything. Clamping to 0 prevents negative widths.
        const double sx = width() * split_position;
        const QRectF left(visible.x(), visible.y(), std::max(0.0, sx - visible.x()), visible.height());
        const double right_x = std::max(visible.x(), sx);
        const QRectF right(right_x, visible.y(), std::max(0.0, visible.right() - right_x), visible.height());
        draw_cache(painter, original_cache_, left, displayed, target);
        draw_cache(painter, result, right, displayed, target);
    }
    painter.setPen(theme().canvas_document_border);
    painter.setBrush(Qt::NoBrush);
    // Set one pixel outwards so that the border surrounds the picture.
    painter.drawRect(QRectF(displayed.x() - 1.0, displayed.y() - 1.0, displayed.width() + 1.0,
                            displayed.height() + 1.0));
}

void WebExportPane::draw_cache(QPainter& painter, ScaledImageCache& cache, const QRectF& clip,
                               const QRectF& displayed, QSize target) {
    cache.draw(painter, clip, displayed, target, zoom() < 1.0);
}

QCursor WebExportPane::interaction_cursor(bool panning) const {
    return panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
}

}  // namespace velmor::ui
