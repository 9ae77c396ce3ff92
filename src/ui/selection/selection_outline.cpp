/*
 * Turns a selection into closed outline loops, and loops into painter paths. The region tracers
 * write the selection into a byte mask with a margin of one zero byte on each side, run the core
 * tracer on it and shift the loops back by the origin of the traced area; a single rectangle skips
 * the mask. The path builders drop loops outside the clip and sort the rest by on-screen perimeter
 * into two paths. Nothing is kept between calls. Loops from the device tracer already include zoom
 * and offset, so these must not be applied to them again.
 */
#include "ui/selection/selection_outline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/selection/mask_outline.h"

namespace velmor::ui {

namespace {

// Compared after scaling and strictly below: a one-pixel loop has perimeter 4, so it is small at
// zoom 1.5 (6) but not at zoom 2 (8).
constexpr double kSmallLoopPerimeter = 8.0;

OutlineLoop to_outline_loop(const MaskLoop& loop) {
    OutlineLoop out;
    out.polygon.reserve(static_cast<qsizetype>(loop.points.size()));
    for (const FitPoint& p : loop.points) {
        out.polygon.append(QPointF(p.x, p.y));
    }
    out.bounds = QRect(loop.bounds.x, loop.bounds.y, loop.bounds.width, loop.bounds.height);
    return out;
}

std::vector<OutlineLoop> translated_loops(const std::vector<MaskLoop>& loops, QPoint by) {
    std::vector<OutlineLoop> out;
    out.reserve(loops.size());
    for (const MaskLoop& loop : loops) {
        OutlineLoop converted = to_outline_loop(loop);
        // Polygon and bounds must move together, because the path builders cull by bounds but draw
        // the polygon.
        converted.polygon.translate(by);
        converted.bounds.translate(by);
        out.push_back(std::move(converted));
    }
    return out;
}

// Sum of |dx| + |dy| over the edges, the closing edge included.
double manhattan_perimeter(const QPolygonF& polygon) {
    double sum = 0.0;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        // The modulo adds the edge from the last point back to the unrepeated first one. A 3 x 2
        // rectangle gives 3 + 2 + 3 + 2 = 10; with no points the loop body, and so the modulo by
        // zero, is not reached.
        const QPointF b = polygon[(i + 1) % n];
        sum += std::abs(b.x() - a.x()) + std::abs(b.y() - a.y());
    }
    return sum;
}

}  // namespace

std::vector<OutlineLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height, std::size_t stride) {
    return translated_loops(velmor::trace_mask_outlines(mask, width, height, stride), QPoint());
}

std::vector<OutlineLoop> trace_selection_outlines(const QRegion& region) {
    std::vector<OutlineLoop> loops;
    if (region.isEmpty()) {
        return loops;
    }
    if (region.rectCount() == 1) {
        const QRect r = *region.begin();
        OutlineLoop loop;
        // QRect's right and bottom are the last pixels inside, so 1 is added to reach the pixel
        // corners: a 4 x 1 rectangle at (2, 3) runs from (2, 3) to (6, 4).
        loop.polygon = QPolygonF({QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.top()),
                                  QPointF(r.right() + 1, r.bottom() + 1), QPointF(r.left(), r.bottom() + 1)});
        loop.bounds = r;
        loops.push_back(std::move(loop));
        return loops;
    }
    const QRect b = region.boundingRect();
    // The 2 extra columns and rows are the zero margin. Bounds of 4 x 3 give a stride of 6 and 30
    // bytes, while the tracer is told the inner size.
    const std::size_t stride = static_cast<std::size_t>(b.width()) + 2;
    std::vector<std::uint8_t> mask(stride * (static_cast<std::size_t>(b.height()) + 2), 0);
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The + 1 here and in the column below skips the margin, so the top-left pixel of the
            // bounds lands at row 1, column 1.
            std::uint8_t* row = mask.data() + static_cast<std::size_t>(y - b.top() + 1) * stride;
            std::memset(row + (r.left() - b.left() + 1), 1, static_cast<std::size_t>(r.width()));
        }
    }
    return translated_loops(velmor::trace_mask_outlines(mask.data(), b.width(), b.height(), stride), b.topLeft());
}

std::vector<OutlineLoop> trace_device_selection_outlines(const QRegion& region, double zoom, QPointF offset,
                                                         const QRectF& clip) {
    std::vector<OutlineLoop> loops;
    // Written as a negated comparison so that a NaN zoom is rejected too.
    if (!(zoom > 0.0) || region.isEmpty()) {
        return loops;
    }
    const QRect b = region.boundingRect();
    const QRectF device(b.left() * zoom + offset.x(), b.top() * zoom + offset.y(), b.width() * zoom,
                        b.height() * zoom);
    // Limiting the image to the clip keeps its size independent of the zoom. A selection that runs
    // past it is closed along the cut, and the margin of 2 keeps that artificial edge outside the
    // visible clip.
    const QRect area = device.intersected(clip.adjusted(-2.0, -2.0, 2.0, 2.0)).toAlignedRect();
    if (!area.isEmpty()) {
        QImage image(area.size(), QImage::Format_Grayscale8);
        if (!image.isNull()) {
            // A new QImage holds uninitialised pixels, and the painter touches just the covered
            // ones.
            image.fill(0);
            {
                // The inner scope ends the painter before the scan lines are read.
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(Qt::NoPen);
                // Painter transforms apply to points in reverse order of these calls: scale, then
                // offset, then the shift to the image origin. With zoom 0.25, offset 10 and area
                // left 30, document x 100 lands at 25 + 10 - 30 = 5.
                painter.translate(-area.left(), -area.top());
                painter.translate(offset);
                painter.scale(zoom, zoom);
                // All rectangles are filled as one path, so a device pixel shared by neighbours
                // gets their joint coverage. Separate fills would blend: two halves would give 75
                // percent instead of full.
                QPainterPath path;
                path.setFillRule(Qt::WindingFill);
                path.addRegion(region);
                painter.fillPath(path, Qt::white);
            }
            const std::size_t stride = static_cast<std::size_t>(area.width()) + 2;
            std::vector<std::uint8_t> mask(stride * (static_cast<std::size_t>(area.height()) + 2), 0);
            for (int y = 0; y < area.height(); ++y) {
                const uchar* in = image.constScanLine(y);
                std::uint8_t* out = mask.data() + static_cast<std::size_t>(y + 1) * stride + 1;
                for (int x = 0; x < area.width(); ++x) {
                    // The top bit is the half-coverage test: 127 becomes 0, 128 becomes 1.
                    out[x] = static_cast<std::uint8_t>(in[x] >> 7);
                }
            }
            loops = translated_loops(velmor::trace_mask_outlines(mask.data(), area.width(), area.height(), stride),
                                     area.topLeft());
        }
    }
    // Reached when no pixel got half coverage, when the area is empty or when the image could not
    // be allocated. The single box stands for the bounds of the whole region, however many specks
    // it holds.
    if (loops.empty()) {
        const QRectF visible = device.intersected(clip);
        if ((visible.width() > 0.0 && visible.height() > 0.0) || clip.contains(device.center())) {
            const int fx = static_cast<int>(std::floor(device.left()));
            const int fy = static_cast<int>(std::floor(device.top()));
            // The minimum of 1 keeps the box visible: a device width of 0.3 at left 10.7 gives a
            // box from 10 to 11.
            const int w = std::max(1, static_cast<int>(std::ceil(device.width())));
            const int h = std::max(1, static_cast<int>(std::ceil(device.height())));
            OutlineLoop box;
            box.polygon = QPolygonF({QPointF(fx, fy), QPointF(fx + w, fy), QPointF(fx + w, fy + h), QPointF(fx, fy + h)});
            box.bounds = QRect(fx, fy, w, h);
            loops.push_back(std::move(box));
        }
    }
    return loops;
}

SelectionOutlineScreenPaths build_selection_outline_screen_paths(const std::vector<OutlineLoop>& loops, double zoom,
                                                                 QPointF offset, const QRectF& clip) {
    SelectionOutlineScreenPaths paths;
    if (!(zoom > 0.0) || loops.empty()) {
        return paths;
    }
    for (const OutlineLoop& loop : loops) {
        if (loop.polygon.size() <= 2) {
            continue;
        }
        const QRectF screen(loop.bounds.left() * zoom + offset.x(), loop.bounds.top() * zoom + offset.y(),
                            loop.bounds.width() * zoom, loop.bounds.height() * zoom);
        if (!screen.intersects(clip)) {
            continue;
        }
        QPainterPath& path =
            manhattan_perimeter(loop.polygon) * zoom < kSmallLoopPerimeter ? paths.small_outline : paths.outline;
        path.moveTo(loop.polygon.first() * zoom + offset);
        for (qsizetype i = 1; i < loop.polygon.size(); ++i) {
            path.lineTo(loop.polygon[i] * zoom + offset);
        }
        // Draws the last edge, since the polygon does not repeat its first point.
        path.closeSubpath();
    }
    return paths;
}

SelectionOutlineScreenPaths build_selection_outline_screen_paths(const std::vector<OutlineLoop>& loops,
                                                                 const QTransform& transform, const QRectF& clip) {
    SelectionOutlineScreenPaths paths;
    // The length that a horizontal unit step has after mapping, so rotation does not change it: a
    // quarter turn at scale 2 has m11 = 0 and m12 = 2, giving 2.
    const double scale = std::hypot(transform.m11(), transform.m12());
    if (loops.empty() || !(scale > 0.0)) {
        return paths;
    }
    for (const OutlineLoop& loop : loops) {
        if (loop.polygon.size() <= 2) {
            continue;
        }
        // For a rotated view this is the upright box around the mapped bounds, so a loop near a
        // corner of the clip may be kept without touching it.
        if (!transform.mapRect(QRectF(loop.bounds)).intersects(clip)) {
            continue;
        }
        QPainterPath& path =
            manhattan_perimeter(loop.polygon) * scale < kSmallLoopPerimeter ? paths.small_outline : paths.outline;
        path.addPolygon(transform.map(loop.polygon));
        path.closeSubpath();
    }
    return paths;
}

}  // namespace velmor::ui
