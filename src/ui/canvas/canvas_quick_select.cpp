// Quick Select: a brush stroke painted over an object grows, at the release,
// into the region that belongs with it by colour, combined with the
// selection under the gesture's operation as one history entry.

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/selection/quick_select.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/mask_region.h"

namespace velmor::ui {

namespace {

// The stroke's coverage of the document as width × height bytes.
[[nodiscard]] std::vector<std::uint8_t> packed_rows(const QImage& mask) {
    // QImage pads each scan line to a multiple of four bytes, so a gray image 10 pixels wide has
    // 12 bytes per row. Copying only the width drops the padding and puts pixel (x, y) at y *
    // width + x.
    const auto width = static_cast<std::size_t>(mask.width());
    std::vector<std::uint8_t> bytes(width * static_cast<std::size_t>(mask.height()));
    for (int y = 0; y < mask.height(); ++y) {
        std::copy_n(mask.constScanLine(y), width, bytes.data() + static_cast<std::size_t>(y) * width);
    }
    return bytes;
}

// Each run becomes a rectangle one pixel high. Its last x is inclusive, so a run from 4 to 9 is 6
// wide. QRegion::setRects does not sort or merge what it gets, so the runs have to arrive ordered
// by row, then by x, without overlaps.
[[nodiscard]] QRegion region_from_runs(const std::vector<QuickSelectRun>& runs) {
    QList<QRect> rects;
    rects.reserve(static_cast<qsizetype>(runs.size()));
    for (const QuickSelectRun& run : runs) {
        rects.push_back(QRect(run.x_first, run.y, run.x_last - run.x_first + 1, 1));
    }
    QRegion region;
    region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return region;
}

}  // namespace

void CanvasWidget::set_quick_select_size(int size) {
    // Clamped before the comparison, so asking for 600 while the size is already 512 changes
    // nothing.
    const int clamped = std::clamp(size, 1, 512);
    if (clamped == quick_select_size_) {
        return;
    }
    quick_select_size_ = clamped;
    update_tool_cursor();
    update();  // the old brush outline goes
}

// The whole state is replaced, so no mask, points or dirty rectangle of an earlier stroke carry
// over. Stamping a segment from the point to itself makes a plain click leave one dab of the
// brush.
void CanvasWidget::begin_quick_select_stroke(QPoint document_point) {
    quick_select_ = QuickSelectStrokeState();
    quick_select_.active = true;
    quick_select_.points = {QPointF(document_point)};
    quick_select_.last_point = document_point;
    stamp_quick_select_segment(document_point, document_point);
}

// Adds one segment of the stroke to the stroke mask. The mask has the document's size and is made
// at the first stamp; if that allocation fails it stays null, and finish_quick_select_stroke then
// gives the stroke up.
void CanvasWidget::stamp_quick_select_segment(QPoint from, QPoint to) {
    if (document_ == nullptr) {
        return;
    }
    const QSize size(document_->width(), document_->height());
    if (quick_select_.stroke_mask.isNull()) {
        quick_select_.stroke_mask = QImage(size, QImage::Format_Grayscale8);
        if (quick_select_.stroke_mask.isNull()) {
            return;
        }
        quick_select_.stroke_mask.fill(0);
    }
    const int s = std::max(1, quick_select_size_);
    // The segment's box grown by half the brush and two spare pixels. With size 20, a segment from
    // x 100 to 130 reaches from 88 to 142.
    const QRect reach(QPoint(std::min(from.x(), to.x()) - s / 2 - 2, std::min(from.y(), to.y()) - s / 2 - 2),
                      QPoint(std::max(from.x(), to.x()) + s / 2 + 2, std::max(from.y(), to.y()) + s / 2 + 2));
    // Gathered without clipping, so it may extend past the document; finish_quick_select_stroke
    // cuts it to the canvas.
    quick_select_.dirty_rect = quick_select_.dirty_rect.isNull() ? reach : quick_select_.dirty_rect.united(reach);
    const QRect area = reach.intersected(QRect(QPoint(0, 0), size));
    if (area.isEmpty()) {
        return;
    }
    // Painted hard into a small ARGB patch, then merged: the mask itself stays 8-bit gray.
    QImage patch(area.size(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    {
        QPainter painter(&patch);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Shifts the painter so that the segment can be drawn in document coordinates although the
        // patch starts at the area's corner.
        painter.translate(-area.topLeft());
        // The half pixel moves each end from the pixel's corner to its centre.
        const QPointF a = QPointF(from) + QPointF(0.5, 0.5);
        const QPointF b = QPointF(to) + QPointF(0.5, 0.5);
        // A segment without length is drawn as a filled disc of the brush's diameter, the others
        // as a line with round caps, so successive segments join without notches.
        if (from == to) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(a, s / 2.0, s / 2.0);
        } else {
            painter.setPen(QPen(Qt::white, s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(a, b);
        }
    }
    // Marks both end pixels outright, so even a one-pixel brush, whose shape may cover no pixel
    // when drawn without antialiasing, leaves a seed where the pointer was.
    for (const QPoint& end : {from, to}) {
        if (area.contains(end)) {
            patch.setPixel(end - area.topLeft(), qRgba(255, 255, 255, 255));
        }
    }
    for (int y = 0; y < area.height(); ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(patch.constScanLine(y));
        std::uint8_t* target = quick_select_.stroke_mask.scanLine(area.y() + y) + area.x();
        for (int x = 0; x < area.width(); ++x) {
            // Pixels are only ever set here, not cleared, so segments that overlap add up to one
            // mask.
            if (qAlpha(source[x]) != 0) {
                target[x] = 255;
            }
        }
    }
}

void CanvasWidget::extend_quick_select_stroke(QPoint document_point) {
    if (!quick_select_.active || document_point == quick_select_.last_point) {
        return;
    }
    // Stamped before last_point moves on. The other way round each segment would have no length,
    // and a fast drag would leave separate dabs with gaps between them.
    stamp_quick_select_segment(quick_select_.last_point, document_point);
    quick_select_.last_point = document_point;
    quick_select_.points.push_back(QPointF(document_point));
    update();
}

void CanvasWidget::cancel_quick_select_stroke() {
    quick_select_ = QuickSelectStrokeState();
}

// Turns the painted stroke into a selection: the stroke mask becomes the seeds, the present
// selection the prior mask, and the region that quick_select_segment grows from them is combined
// under the gesture's operation. Once the stroke was active, each way out drops both the stroke
// state and the selection saved before the gesture.
void CanvasWidget::finish_quick_select_stroke() {
    if (!quick_select_.active) {
        return;
    }
    // Cleared before the long work, so a second call returns at once and the stroke overlay is no
    // longer drawn.
    quick_select_.active = false;
    if (document_ == nullptr || quick_select_.stroke_mask.isNull()) {
        cancel_quick_select_stroke();
        clear_selection_before_edit();
        return;
    }
    const QImage source =
        selection_tool_source_image(quick_select_sample_all_layers_, tr("Select a pixel layer before using Quick Select"));
    // The segmentation gets the raw bytes and the row stride, so an image in another pixel layout
    // cannot be passed on.
    if (source.isNull() || source.format() != QImage::Format_RGBA8888) {
        cancel_quick_select_stroke();
        clear_selection_before_edit();
        update();
        return;
    }
    // Begun after the early returns above; both paths below, with an empty result and with a
    // region, have to end it.
    begin_processing_operation(QString(), -1);
    const int width = source.width();
    const int height = source.height();
    const QRect canvas(0, 0, width, height);
    // QImage::copy returns exactly the requested rectangle and fills what lies outside the image
    // with zero, so the seeds have one byte for each source pixel.
    const std::vector<std::uint8_t> seeds = packed_rows(quick_select_.stroke_mask.copy(canvas));
    const SelectionMode operation = gesture_selection_operation_;
    std::vector<std::uint8_t> prior;
    // For a new selection, or when nothing is selected, the prior mask stays empty and the
    // segmentation receives a null pointer.
    if (operation != SelectionMode::New && has_selection()) {
        prior.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        const QRect mask_rect = selection_mask_rect_.intersected(canvas);
        // The soft mask is read only when its size agrees with its rectangle, since the rectangle
        // turns document positions into mask rows and columns. Otherwise the region's rectangles
        // are used.
        const bool soft = !selection_mask_.isNull() && selection_mask_rect_.isValid() &&
                          selection_mask_.size() == selection_mask_rect_.size();
        if (soft) {
            for (int y = mask_rect.top(); y <= mask_rect.bottom(); ++y) {
                const std::uint8_t* row = selection_mask_.constScanLine(y - selection_mask_rect_.y());
                std::uint8_t* out = prior.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                for (int x = mask_rect.left(); x <= mask_rect.right(); ++x) {
                    out[x] = static_cast<std::uint8_t>(row[x - selection_mask_rect_.x()] >> 7);
                }
            }
        } else {
            for (const QRect& rect : selection_region_) {
                const QRect inside = rect.intersected(canvas);
                for (int y = inside.top(); y <= inside.bottom(); ++y) {
                    std::fill_n(prior.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(inside.left()),
                                inside.width(), std::uint8_t{255});
                }
            }
        }
    }
    QuickSelectParams params;
    // Half the brush size, rounded down but at least 1: size 25 gives 12 and size 1 gives 1.
    params.brush_radius = std::max(1, quick_select_size_ / 2);
    params.subtract = operation == SelectionMode::Subtract;
    params.enhance_edge = quick_select_enhance_edge_;
    params.edge_weight = 8.0;
    params.spread_percent = 50;
    params.background_samples = 1200;
    params.min_margin = 32;
    // A constant seed, so it adds no variation from one stroke to the next.
    params.seed = 0x9e3779b9U;
    const QRect stroke_rect = quick_select_.dirty_rect.intersected(canvas);
    const QuickSelectResult result =
        quick_select_segment(source.constBits(), width, height, source.bytesPerLine(),
                             prior.empty() ? nullptr : prior.data(), seeds.data(),
                             Rect{stroke_rect.x(), stroke_rect.y(), stroke_rect.width(), stroke_rect.height()}, params);
    // Nothing below reads the stroke state; the seeds and the stroke rectangle are locals.
    cancel_quick_select_stroke();
    // Nothing was grown, so the selection from before the gesture comes back. The snapshot is
    // needed for both the restore and the history entry, which is why it is cleared last.
    if (result.runs.empty()) {
        end_processing_operation();
        restore_selection_before_edit();
        record_selection_history(tr("Quick Select"), selection_snapshot_before_edit(), false);
        clear_selection_before_edit();
        update();
        return;
    }
    const QRegion region = region_from_runs(result.runs);
    long long count = 0;
    for (const QuickSelectRun& run : result.runs) {
        // Counts the grown region itself, before it is combined with the old selection or
        // feathered, so the status text can differ from the change in the selection's size.
        count += run.x_last - run.x_first + 1;
    }
    const int feather = selection_feather_radius();
    const QRect bounds(result.bounds.x, result.bounds.y, result.bounds.width, result.bounds.height);
    const int pad = feather_mask_padding(feather);
    // Leaves room around the region for the blur to spread, cut at the canvas edges.
    const QRect area = bounds.adjusted(-pad, -pad, pad, pad).intersected(canvas);
    if (feather < 1 || area.isEmpty()) {
        combine_selection_from_region(region);
    } else {
        QImage mask(area.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        // Where the region starts inside the padded area. With a padding of 8, bounds starting at
        // x 20 give an area from 12 and an offset of 8; bounds starting at x 5 give an area from 0
        // and an offset of 5.
        const QPoint at = bounds.topLeft() - area.topLeft();
        for (int y = 0; y < bounds.height(); ++y) {
            // The result's mask holds only the bounds, packed by their width, so each row is
            // copied to its shifted place in the larger image.
            std::copy_n(result.mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bounds.width()),
                        bounds.width(), mask.scanLine(y + at.y()) + at.x());
        }
        combine_selection_from_mask(area, feather_blur_mask(std::move(mask), feather));
    }
    end_processing_operation();
    show_status(operation == SelectionMode::Subtract ? tr("Quick Select removed %1 px").arg(count)
                                                     : tr("Quick Select selected %1 px").arg(count));
    record_selection_history(tr("Quick Select"), selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    if (operation == SelectionMode::New && has_selection()) {
        set_selection_mode(SelectionMode::Add);  // the next stroke adds
    }
    update();
}

// Previews the stroke from its list of points and not from the mask, so the band stays smooth at
// any zoom.
void CanvasWidget::draw_quick_select_stroke_overlay(QPainter& painter) const {
    if (!quick_select_.active || quick_select_.points.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The brush size on screen, at least 3 pixels: size 4 at zoom 0.25 would be 1 and is drawn as
    // 3.
    const double width = std::max(3.0, quick_select_size_ * zoom_);
    const QColor colour(90, 170, 255, 70);
    // A single point has no line to draw, so the click is shown as a disc of the same width.
    if (quick_select_.points.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QPointF centre = widget_position_f(quick_select_.points.front() + QPointF(0.5, 0.5));
        painter.drawEllipse(centre, width / 2.0, width / 2.0);
    } else {
        QPolygonF line;
        line.reserve(quick_select_.points.size());
        for (const QPointF& point : quick_select_.points) {
            line.push_back(widget_position_f(point + QPointF(0.5, 0.5)));
        }
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // Drawn as one polyline, so the translucent colour does not grow darker where segments
        // meet.
        painter.drawPolyline(line);
    }
    painter.restore();
}

QCursor CanvasWidget::quick_select_cursor(SelectionMode mode) const {
    const double scaled = quick_select_size_ * zoom_;
    // Rounds to the nearest whole number with halves going away from zero, so 12.5 becomes 13.
    const int a = static_cast<int>(scaled < 0 ? std::ceil(scaled - 0.5) : std::floor(scaled + 0.5));
    // The pixmap is 21 pixels wide for small brushes and at most 160 for large ones: a scaled size
    // of 200 counts as 155, plus 5 for the margin.
    const int side = a < 16 ? 21 : std::min(a, 155) + 5;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    // The circle's diameter is held between 3 and the pixmap less its margin. A scaled size of 200
    // gives 155, so the radius is 77 around the centre at 80.
    const int d = std::min(std::max(a, 3), side - 5);
    const int r = std::max(2, d / 2);
    const int m = side / 2;
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(25, 25, 25), 1));
        painter.drawEllipse(QRect(QPoint(m - r, m - r), QPoint(m + r - 1, m + r - 1)));
        // A white circle one pixel inside the dark one keeps the outline visible on both light and
        // dark images.
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(QRect(QPoint(m - r + 1, m - r + 1), QPoint(m + r - 2, m + r - 2)));
        if (mode != SelectionMode::New) {
            paint_selection_mode_badge(painter, mode, QPointF(m, m));
        } else {
            paint_brush_center_cross(painter, QPoint(m, m));
        }
    }
    // The hot spot is the circle's centre, so the brush acts around the point that the cursor
    // shows.
    return QCursor(pixmap, m, m);
}

}  // namespace velmor::ui
