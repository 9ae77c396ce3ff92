// The crop box over the image: the shield or the backdrop outside it, the
// composition guides inside it, its dashed frame and, except while a new box
// is dragged out, its eight handles. Drawn in the upright overlay frame.

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/crop_overlay_guides.h"

namespace velmor::ui {

namespace {

// Boxes smaller than this on screen show no guides.
constexpr double kMinimumGuideBox = 24.0;

// The line moved one pixel along its normal, the side whose y is not negative.
[[nodiscard]] QLineF shadow_of(const QLineF& line) {
    const QPointF d = line.p2() - line.p1();
    QPointF offset;
    // Vertical lines shift right and horizontal ones down by exactly one pixel. A zero-length line
    // also falls into this first case, so the division by the length below never sees 0.
    if (d.x() == 0.0) {
        offset = QPointF(1.0, 0.0);
    } else if (d.y() == 0.0) {
        offset = QPointF(0.0, 1.0);
    } else {
        const double length = std::hypot(d.x(), d.y());
        // For d = (3, 4) the length is 5 and the offset (-0.8, 0.6). For the same line drawn
        // backwards, d = (-3, -4) gives (0.8, -0.6), which the flip turns into (-0.8, 0.6) again,
        // so the shadow does not depend on the order of the end points.
        offset = QPointF(-d.y(), d.x()) / length;
        if (offset.y() < 0.0) {
            offset = -offset;
        }
    }
    return line.translated(offset);
}

[[nodiscard]] QPen overlay_pen(const QColor& colour, double width) {
    QPen pen(colour, width);
    // A cosmetic pen keeps its width in device pixels whatever transform the painter carries.
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

void CanvasWidget::draw_crop_overlay(QPainter& painter) {
    if (tool_ != CanvasTool::Crop || document_ == nullptr || !(crop_.active || crop_.drag_out_active)) {
        return;
    }
    // A box being dragged out takes the place of the session's stored box and is always upright,
    // so the stored angle must not be applied to it.
    const QRect r = crop_.drag_out_active ? crop_drag_rect(crop_.drag_out_start, crop_.drag_out_current) : crop_.rect;
    const double angle = crop_.drag_out_active ? 0.0 : crop_.angle;
    // QRect's right and bottom are inclusive: a box one pixel wide has right == left and is drawn,
    // while an empty one has right == left - 1 and stops here.
    if (r.right() < r.left() || r.bottom() < r.top()) {
        return;
    }
    // The + 1.0 turns inclusive pixel indices into outer edges: columns 10 to 19 become a span
    // from 10 to 20, ten pixels wide.
    const QRectF box(r.left(), r.top(), r.right() - r.left() + 1.0, r.bottom() - r.top() + 1.0);
    const QRectF b = widget_rect_for_document_rect(box);
    QTransform frame;
    // The frame's origin is the box centre, so the rotation turns the box about its middle. The
    // translation has to come first; after the rotation it would run along the turned axes.
    // Everything in local coordinates is therefore measured from that centre.
    frame.translate(b.center().x(), b.center().y());
    frame.rotate(angle);
    const QRectF local(-b.width() / 2.0, -b.height() / 2.0, b.width(), b.height());

    const CropOverlayOptions& options = crop_overlay_options_;
    std::optional<QColor> outside;
    if (!options.show_cropped_area) {
        outside = backdrop_color();
    } else if (options.shield_enabled && options.shield_opacity >= 1) {
        QColor colour = options.shield_color;
        // Percent becomes an alpha of 0 to 255: an opacity of 50 gives 127.5, rounded to 128.
        colour.setAlpha(std::min(255, static_cast<int>(std::lround(options.shield_opacity * 255.0 / 100.0))));
        outside = colour;
    }
    if (outside) {
        QPainterPath area;
        area.addRect(QRectF(overlay_view_rect()));
        QPainterPath inside;
        inside.addPolygon(frame.map(QPolygonF(local)));
        inside.closeSubpath();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*outside);
        painter.drawPath(area.subtracted(inside));
        painter.restore();
    }

    const bool dragging = crop_drag_active() || crop_.straighten_line_active;
    const CropOverlay kind = crop_overlay_.overlay;
    if (kind != CropOverlay::None && (!crop_overlay_.only_while_dragging || dragging) &&
        b.width() >= kMinimumGuideBox && b.height() >= kMinimumGuideBox) {
        const CropGuides guides = crop_overlay_guides(static_cast<int>(kind), crop_overlay_.quarter_turns, local);
        const QPen shadow = overlay_pen(QColor(10, 14, 20, 110), 1.0);
        const QPen guide = overlay_pen(QColor(245, 248, 252, 110), 1.0);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, angle != 0.0);
        // Passing true combines the frame with the transform the painter already has instead of
        // replacing it.
        painter.setTransform(frame, true);
        painter.setBrush(Qt::NoBrush);
        // Each group draws all its shadows before its lines, so a shadow cannot darken a
        // neighbouring line of the same group.
        for (const std::vector<QLineF>& group : guides.groups) {
            painter.setPen(shadow);
            for (const QLineF& line : group) {
                painter.drawLine(shadow_of(line));
            }
            painter.setPen(guide);
            for (const QLineF& line : group) {
                painter.drawLine(line);
            }
        }
        if (!guides.lines.empty() || !guides.path.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipRect(local, Qt::IntersectClip);
            painter.setPen(shadow);
            for (const QLineF& line : guides.lines) {
                painter.drawLine(shadow_of(line));
            }
            // A curve has no single normal to shift along, so its shadow is a wider stroke under
            // the same path, showing half a pixel on both sides of the guide.
            painter.setPen(overlay_pen(QColor(10, 14, 20, 110), 2.0));
            painter.drawPath(guides.path);
            painter.setPen(guide);
            for (const QLineF& line : guides.lines) {
                painter.drawLine(line);
            }
            painter.drawPath(guides.path);
        }
        painter.restore();
    }

    draw_transform_frame(painter, box, angle, false);
    if (!crop_.drag_out_active) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, angle != 0.0);
        draw_transform_handle_squares(painter, box, angle, false);
        painter.restore();
    }
}

}  // namespace velmor::ui
