// The Brush's dab overlay: a translucent picture of the dab a click would
// paint, tinted with the foreground colour, at the brush centre. The image
// is rendered from the dab coverage once per key and reused as the pointer
// moves.

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "core/edit/brush_dab.h"
#include "ui/canvas/canvas_view_transform.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// Draws a translucent dab that follows the pointer and tracks the widget area it covers so that
// area can be repainted. Drawing forgets the last painted rectangle, rebuilds the cached image if
// its key has changed, places it by zoom and view rotation, and records what it covered.
// invalidate_brush_overlay joins that record with the rectangle the present settings would need,
// so a call after a change covers both the old picture and the new one. The cached image, key,
// origin and scale are replaced together and must stay in step.
bool CanvasWidget::brush_overlay_active() const {
    return brush_overlay_shown() && tool_ == CanvasTool::Brush && !paint_stroke_active() && brush_hover_shown_ &&
           !has_transient_read_interaction() && !spacebar_panning_ && !move_commit_job_pending() &&
           document_ != nullptr;
}

QPointF CanvasWidget::brush_overlay_center_widget() const {
    QPointF d = document_position_f(QPointF(brush_centre_point()));
    // From 100% zoom upwards the centre snaps to the middle of a document pixel, so a position of
    // 10.7 is drawn at 10.5 and the overlay moves in whole pixels.
    if (zoom_ >= 1.0) {
        d = QPointF(std::floor(d.x()), std::floor(d.y()));
    }
    return widget_position_f(d + QPointF(0.5, 0.5));
}

QRect CanvasWidget::brush_overlay_widget_rect() const {
    const double size = std::max(brush_size_, 1);
    // A generous half side in widget pixels. Size 100 at softness 100 and zoom 1 gives 25 + 50 + 2
    // = 77, times 1.42 for a turned corner is 109.34, and the margins bring it to 114.34.
    const double r = ((size * brush_softness_ / 400.0 + size * 0.5 + 2.0) * 1.42 + 2.0) * zoom_ + 3.0;
    const QPointF c = brush_overlay_center_widget();
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
}

void CanvasWidget::invalidate_brush_overlay() {
    QRect r = brush_overlay_painted_rect_;
    if (brush_overlay_active()) {
        r = r.united(brush_overlay_widget_rect());
    }
    if (!r.isEmpty()) {
        update(r);
    }
}

void CanvasWidget::draw_brush_dab_overlay(QPainter& painter) {
    // Cleared before the early returns, so a paint that draws no overlay leaves no old rectangle
    // behind to be repainted.
    brush_overlay_painted_rect_ = QRect();
    if (!brush_overlay_active()) {
        return;
    }
    // The local shared pointer must outlive the rendering below, because options.tip is only a raw
    // pointer to the same tip.
    const std::shared_ptr<const ScaledBrushTip> tip =
        has_brush_tip_ ? scaled_brush_tip_for(brush_size_, brush_softness_) : nullptr;
    EditOptions options;
    options.size = brush_size_;
    options.softness = brush_softness_;
    options.roundness = brush_base_roundness_;
    options.angle = brush_base_angle_degrees_;
    options.square_tip = !has_brush_tip_ && brush_shape_ == 1;
    options.tip = tip.get();
    double reach = 0.0;
    if (tip != nullptr && tip->width > 0 && tip->height > 0) {
        // The distance from the tip's origin to its farthest corner, which holds at any angle. An
        // origin at 4 in a tip 10 wide counts as 6 on that axis.
        reach = std::hypot(std::max(tip->origin_x, tip->width - tip->origin_x),
                           std::max(tip->origin_y, tip->height - tip->origin_y));
    } else {
        reach = (brush_size_ / 2) * 1.42;
    }
    const double r = reach + 2.0;
    // Image pixels per document pixel. It never exceeds 1, so zooming in stretches the same image,
    // and the last term keeps the half side near 1024 pixels for huge tips.
    const double s = std::min({zoom_, 1.0, 1024.0 / r});
    QColor colour = primary_color_;
    if (editing_grayscale_target()) {
        // The weights add up to 32, so white stays 255 and the sum needs no clamp; pure red gives
        // 2805 / 32 = 87.
        const int g = (colour.red() * 11 + colour.green() * 16 + colour.blue() * 5) / 32;
        colour = QColor(g, g, g);
    }
    // The key holds what changes the rendered pixels. Opacity and pointer position are missing
    // because they are applied when the image is drawn, and zoom enters only through the scale.
    const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(QString::number(reinterpret_cast<quintptr>(tip.get())), QString::number(brush_size_),
                                 QString::number(brush_softness_), QString::number(brush_base_roundness_),
                                 QString::number(brush_base_angle_degrees_, 'g', 17),
                                 QString::number(options.square_tip ? 1 : 0), QString::number(colour.rgba()),
                                 QString::number(s, 'g', 17), QString::number(tip != nullptr ? tip->width : 0));
    if (key != brush_overlay_key_) {
        const int m = static_cast<int>(std::ceil(r * s));
        // The dab centre falls in the middle pixel q, with a spare pixel on each side. With r =
        // 102 and s = 0.5, m is 51, the side is 105 and q is 52.
        const int side = 2 * m + 3;
        const int q = m + 1;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // Each pixel of a reduced image averages four document positions to soften the stepping.
        // Larger images take one sample to bound the cost.
        const bool supersample = s < 1.0 && side < 1026;
        for (int j = 0; j < side; ++j) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(j));
            for (int i = 0; i < side; ++i) {
                const double u = i - q;
                const double v = j - q;
                double coverage = 0.0;
                if (supersample) {
                    for (const double du : {-0.25, 0.25}) {
                        for (const double dv : {-0.25, 0.25}) {
                            coverage += brush_dab_coverage(std::floor((u + du) / s + 0.5),
                                                           std::floor((v + dv) / s + 0.5), options);
                        }
                    }
                    coverage /= 4.0;
                } else {
                    coverage = brush_dab_coverage(u / s, v / s, options);
                }
                const int a = std::clamp(static_cast<int>(std::lround(coverage * 255.0)), 0, 255);
                // The image format is premultiplied, so each channel is scaled by the alpha: red
                // 200 at alpha 128 is stored as 100.
                row[i] = qRgba(a * colour.red() / 255, a * colour.green() / 255, a * colour.blue() / 255, a);
            }
        }
        brush_overlay_image_ = std::move(image);
        brush_overlay_key_ = key;
        brush_overlay_origin_ = QPointF(q + 0.5, q + 0.5);
        brush_overlay_scale_ = s;
    }
    if (brush_overlay_image_.isNull()) {
        return;
    }
    // Widget pixels per image pixel: 4 at zoom 4 with scale 1, and 1 when the image was rendered
    // at the zoom itself.
    const double k = zoom_ / brush_overlay_scale_;
    const QPointF p = brush_overlay_center_widget();
    const QRectF target(p - brush_overlay_origin_ * k, QSizeF(brush_overlay_image_.size()) * k);
    const double theta = view_rotation();
    if (theta == 0.0) {
        const QRectF document_rect(widget_position_f(QPointF(0.0, 0.0)),
                                   widget_position_f(QPointF(document_->width(), document_->height())));
        const QRectF visible = target.intersected(document_rect);
        if (!(visible.width() > 0.0) || !(visible.height() > 0.0)) {
            return;
        }
        painter.save();
        painter.setClipRect(visible, Qt::IntersectClip);
        painter.setOpacity(brush_overlay_opacity() / 100.0);
        // Smoothing is on only when the size cap made the image coarser than the view needs;
        // otherwise enlarged pixels keep hard edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, std::min(zoom_, 1.0) > brush_overlay_scale_);
        painter.drawImage(target, brush_overlay_image_);
        painter.restore();
        brush_overlay_painted_rect_ = visible.toAlignedRect().adjusted(-2, -2, 2, 2);
        return;
    }
    const QPolygonF outline =
        view_transform().map_document_rect(QRectF(0.0, 0.0, document_->width(), document_->height()));
    QPainterPath clip;
    clip.addPolygon(outline);
    clip.closeSubpath();
    // Qt applies the left factor first, so this turns the picture about the dab centre p and
    // leaves p in place.
    const QTransform turn = QTransform::fromTranslate(-p.x(), -p.y()) * QTransform().rotate(theta) *
                            QTransform::fromTranslate(p.x(), p.y());
    const QRectF visible = turn.mapRect(target).intersected(outline.boundingRect());
    if (!(visible.width() > 0.0) || !(visible.height() > 0.0)) {
        return;
    }
    painter.save();
    // The clip is set before the rotation because the outline is already in widget coordinates;
    // set afterwards, it would be turned a second time.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setOpacity(brush_overlay_opacity() / 100.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(turn, true);
    painter.drawImage(target, brush_overlay_image_);
    painter.restore();
    brush_overlay_painted_rect_ = visible.toAlignedRect().adjusted(-2, -2, 2, 2);
}

}  // namespace velmor::ui
