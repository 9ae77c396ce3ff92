// The spot healing brush: the stroke paints a coverage mask over the
// blemish; at its end a source map is chosen from the stroke's surroundings
// and the painted area is healed in one undo step.

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/spot_heal_source_map.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// A stroke collects two things: an 8-bit coverage mask the size of the document, which decides
// what is healed, and a list of points, which feeds only the overlay. Beginning clears both, each
// new pointer position adds one segment, and finishing moves the results into locals, clears the
// stroke through the cancel method, and only then looks for a source and edits the layer.
// Finishing also needs spot_heal_source_ to hold an RGBA8888 image, which beginning a stroke
// neither sets nor clears.
[[nodiscard]] int round_half_away(double v) noexcept { return static_cast<int>(std::lround(v)); }

}  // namespace

void CanvasWidget::begin_spot_heal_stroke(QPoint point, std::optional<QPointF> from) {
    spot_heal_active_ = true;
    spot_heal_mask_ = QImage();
    spot_heal_bounds_ = QRect();
    spot_heal_points_.clear();
    // With a start given, the stroke opens as a segment joined to it, and both ends enter the
    // list. Without one, the list holds a single point, which the overlay draws as a disc.
    if (from) {
        const QPoint start(round_half_away(from->x()), round_half_away(from->y()));
        spot_heal_points_.emplace_back(start);
        stamp_spot_heal_segment(start, point);
    } else {
        stamp_spot_heal_segment(point, point);
    }
    spot_heal_points_.emplace_back(point);
    spot_heal_last_point_ = point;
}

void CanvasWidget::stamp_spot_heal_segment(QPoint a, QPoint b) {
    if (document_ == nullptr) {
        return;
    }
    // The mask is allocated at the first stamp; if allocation fails it stays null and finishing
    // gives up.
    if (spot_heal_mask_.isNull()) {
        spot_heal_mask_ = QImage(document_->width(), document_->height(), QImage::Format_Grayscale8);
        if (spot_heal_mask_.isNull()) {
            return;
        }
        spot_heal_mask_.fill(0);
    }
    // The radius is half the size in whole pixels and at least 1: size 25 gives 12, size 1 gives
    // 1.
    const int r = std::max(std::max(brush_size(), 1) / 2, 1);
    const int softness = brush_softness();
    // Two spare pixels surround the radius, and clipping to the document keeps the row and column
    // indices below inside the mask.
    const QRect box = QRect(QPoint(std::min(a.x(), b.x()) - r - 2, std::min(a.y(), b.y()) - r - 2),
                            QPoint(std::max(a.x(), b.x()) + r + 2, std::max(a.y(), b.y()) + r + 2))
                          .intersected(QRect(0, 0, document_->width(), document_->height()));
    if (box.isEmpty()) {
        return;
    }
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        uchar* row = spot_heal_mask_.scanLine(y);
        for (int x = box.left(); x <= box.right(); ++x) {
            double d2 = 0.0;
            if (length2 > 0.0) {
                // The nearest point of the segment gives the distance, so the stamp has round
                // ends. For a = (0,0), b = (10,0) and pixel (13,4), t is 1.3 clamped to 1, the
                // offset is (3,4) and d2 is 25.
                const double t = std::clamp(((x - a.x()) * dx + (y - a.y()) * dy) / length2, 0.0, 1.0);
                const double ex = x - (a.x() + t * dx);
                const double ey = y - (a.y() + t * dy);
                d2 = ex * ex + ey * ey;
            } else {
                d2 = static_cast<double>(x - a.x()) * (x - a.x()) + static_cast<double>(y - a.y()) * (y - a.y());
            }
            const float coverage = brush_coverage(d2, r, softness);
            if (coverage > 0.0f) {
                const auto value = static_cast<uchar>(std::clamp(round_half_away(coverage * 255.0), 0, 255));
                // Taking the maximum keeps overlapping segments from building up coverage where
                // they join or cross.
                row[x] = std::max(row[x], value);
            }
        }
    }
    spot_heal_bounds_ = spot_heal_bounds_.isNull() ? box : spot_heal_bounds_.united(box);
}

void CanvasWidget::extend_spot_heal_stroke(QPoint point) {
    if (!spot_heal_active_ || point == spot_heal_last_point_) {
        return;
    }
    stamp_spot_heal_segment(spot_heal_last_point_, point);
    spot_heal_last_point_ = point;
    spot_heal_points_.emplace_back(point);
    update();
}

void CanvasWidget::finish_spot_heal_stroke() {
    if (!spot_heal_active_) {
        return;
    }
    spot_heal_active_ = false;
    // These copies must come before the cancel call, which empties the members. Clearing first
    // means that no early return below leaves stroke state behind.
    const QImage sample = spot_heal_source_;
    const QImage stroke = spot_heal_mask_;
    const QRect painted = spot_heal_bounds_;
    cancel_spot_heal_stroke();
    if (document_ == nullptr || stroke.isNull() || sample.isNull() || sample.format() != QImage::Format_RGBA8888) {
        return;
    }
    const QRect r = painted.intersected(QRect(0, 0, document_->width(), document_->height()));
    if (r.isEmpty()) {
        return;
    }
    // The mask is packed with no gap between rows, while QImage pads its scan lines, hence the
    // copy row by row.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height()));
    for (int y = 0; y < r.height(); ++y) {
        std::copy_n(stroke.constScanLine(r.y() + y) + r.x(), r.width(),
                    mask.begin() + static_cast<std::ptrdiff_t>(y) * r.width());
    }
    const SpotHealSourceMap map =
        spot_heal_source_map(mask.data(), velmor::Rect{r.x(), r.y(), r.width(), r.height()}, document_->width(),
                             document_->height(), 2, 0, nullptr, velmor::Rect{});
    // This is settled before begin_edit, so a stroke without a usable source opens no edit.
    if (!map.found) {
        report_status_error(QCoreApplication::translate(
            "velmor::ui::CanvasWidget", "Spot healing needs unpainted pixels around the stroke to sample"));
        update();
        return;
    }
    if (!begin_edit(QCoreApplication::translate("velmor::ui::CanvasWidget", "Spot healing"))) {
        update();
        return;
    }
    if (active_pixel_layer() != nullptr && document_->active_layer_id()) {
        if (Layer* layer = document_->find_layer(*document_->active_layer_id())) {
            (void)heal_mask_from_surroundings(r, mask, sample, map, *layer, true, 0);
        }
    }
}

void CanvasWidget::cancel_spot_heal_stroke() {
    spot_heal_active_ = false;
    spot_heal_mask_ = QImage();
    spot_heal_bounds_ = QRect();
    spot_heal_points_.clear();
    spot_heal_source_ = QImage();
}

void CanvasWidget::draw_spot_heal_stroke_overlay(QPainter& painter) const {
    if (!spot_heal_active_ || spot_heal_points_.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The overlay follows the brush size on screen but never gets thinner than 3: size 20 at zoom
    // 0.1 would give 2.
    const double width = std::max(std::max(brush_size(), 1) * zoom(), 3.0);
    const QColor colour(90, 170, 255, 70);
    if (spot_heal_points_.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(widget_position_f(spot_heal_points_.front() + QPointF(0.5, 0.5)), width / 2.0, width / 2.0);
    } else {
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(spot_heal_points_.size()));
        for (const QPointF& p : spot_heal_points_) {
            // Half a pixel moves each point from its pixel's corner to its centre.
            line << widget_position_f(p + QPointF(0.5, 0.5));
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A single polyline keeps the translucent colour from doubling at the joints, as separate
        // lines would.
        painter.drawPolyline(line);
    }
    painter.restore();
}

}  // namespace velmor::ui
