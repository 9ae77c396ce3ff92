/*
 * Computes the rectangles and points of canvas drags in whole pixels. A shape drag and a handle
 * drag each work out left, top, right and bottom separately, then build a QRect from two corner
 * points. Because right and bottom are inclusive, a box w pixels wide ends at left + w - 1, and
 * that - 1 recurs wherever a size becomes an edge. Fractional results go through one rounding
 * helper that saturates at the int limits. No state is kept between calls.
 */
#include "ui/canvas/drag_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/document.h"

namespace velmor::ui {

namespace {

// Halves away from zero, kept inside the int range.
[[nodiscard]] int nearest_int(double value) noexcept {
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined behaviour.
    return static_cast<int>(std::clamp(std::round(value), low, high));
}

}  // namespace

QRect normalized_rect(QPoint a, QPoint b) noexcept {
    // Not QRect(a, b).normalized(): since Qt 6 that treats swapped corners as
    // exclusive and drops the row and column of both corners, so a drag up
    // and to the left would come out two pixels smaller than the same drag
    // down and to the right.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QRect shape_drag_box(QPoint start, QPoint current, MarqueeStyle style, QSize fixed, bool square,
                     bool from_center) noexcept {
    const int sx = start.x();
    const int sy = start.y();
    const int cx = current.x();
    const int cy = current.y();
    const int width = fixed.width();
    const int height = fixed.height();
    // Both terms are raised to at least 1, so a zero in `fixed` can neither divide by zero nor
    // give a ratio of 0.
    const double ratio = static_cast<double>(std::max(width, 1)) / std::max(height, 1);
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (from_center) {
        if (style == MarqueeStyle::FixedSize) {
            // An odd width puts the start on the middle pixel: width 5 at 10 gives 8 to 12. An
            // even width has the extra pixel on the left: width 4 gives 8 to 11.
            left = sx - width / 2;
            top = sy - height / 2;
            right = left + width - 1;
            bottom = top + height - 1;
        } else {
            int dx = std::abs(cx - sx);
            int dy = std::abs(cy - sy);
            if (style == MarqueeStyle::FixedRatio) {
                // The shorter axis grows until the ratio holds. With ratio 2, dx = 10 and dy = 2
                // give 5 > 2, so dy becomes 5 and the box 20 × 10.
                if (static_cast<double>(dx) / std::max(dy, 1) > ratio) {
                    dy = std::max(0, nearest_int(dx / ratio));
                } else {
                    dx = std::max(0, nearest_int(dy * ratio));
                }
            } else if (square) {
                dx = dy = std::min(dx, dy);
            }
            left = sx - dx;
            top = sy - dy;
            right = sx + dx - 1;
            bottom = sy + dy - 1;
        }
    } else if (style == MarqueeStyle::FixedSize) {
        left = sx;
        top = sy;
        right = sx + width - 1;
        bottom = sy + height - 1;
    } else if (style == MarqueeStyle::FixedRatio || square) {
        int ax = std::abs(cx - sx);
        int ay = std::abs(cy - sy);
        if (style == MarqueeStyle::FixedRatio) {
            // At least 1 on both axes keeps the division defined and lets a drag along one axis
            // still open a box.
            ax = std::max(ax, 1);
            ay = std::max(ay, 1);
            // Here the longer axis shrinks instead. With ratio 2, ax = 10 and ay = 4 give 2.5 > 2,
            // so ax becomes 8.
            if (static_cast<double>(ax) / ay > ratio) {
                ax = std::max(1, nearest_int(ay * ratio));
            } else {
                ay = std::max(1, nearest_int(ax / ratio));
            }
        } else {
            ax = ay = std::max(1, std::min(ax, ay));
        }
        // A pointer level with the start counts as right or down, so a click without movement
        // gives a 2 × 2 box.
        const int fx = cx < sx ? sx - ax : sx + ax;
        const int fy = cy < sy ? sy - ay : sy + ay;
        left = std::min(sx, fx);
        right = std::max(sx, fx);
        top = std::min(sy, fy);
        bottom = std::max(sy, fy);
    } else {
        left = std::min(sx, cx);
        right = std::max(sx, cx);
        top = std::min(sy, cy);
        bottom = std::max(sy, cy);
    }
    // A centred drag with dx = 0, or a fixed width of 0, leaves right one below left; this raises
    // it to one pixel.
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect center_anchored_handle_rect(const QRect& rect, bool horizontal, bool vertical, QPoint pointer,
                                  double aspect) noexcept {
    const double width = static_cast<double>(rect.right()) - rect.left() + 1.0;
    const double height = static_cast<double>(rect.bottom()) - rect.top() + 1.0;
    const double cx = rect.left() + width / 2.0;
    const double cy = rect.top() + height / 2.0;

    double hx = horizontal ? std::abs(pointer.x() - cx) : width / 2.0;
    double hy = vertical ? std::abs(pointer.y() - cy) : height / 2.0;
    // Half a pixel is the least half extent; it also keeps `hy` from being a zero divisor below.
    hx = std::max(hx, 0.5);
    hy = std::max(hy, 0.5);

    if (aspect > 0.0) {
        if (horizontal && vertical) {
            if (hx / hy > aspect) {
                hx = aspect * hy;
            } else {
                hy = hx / aspect;
            }
        } else if (horizontal) {
            hy = hx / aspect;
        } else {
            hx = aspect * hy;
        }
    }

    const int w = std::max(1, nearest_int(2.0 * hx));
    const int h = std::max(1, nearest_int(2.0 * hy));
    // The left edge is rounded once and the right follows from it, so the width stays exactly `w`:
    // centre 5 and w = 5 give 2.5, rounded to 3, and a right edge of 7.
    const int left = nearest_int(cx - w / 2.0);
    const int top = nearest_int(cy - h / 2.0);
    // Right and bottom are computed wide so that huge drags saturate instead of wrapping.
    const int right = nearest_int(static_cast<double>(left) + w - 1.0);
    const int bottom = nearest_int(static_cast<double>(top) + h - 1.0);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QPoint clamped_document_point(const Document& document, QPoint point) noexcept {
    // An empty document gets an upper bound of 0, since std::clamp needs its low bound not above
    // its high one.
    const int max_x = std::max(document.width(), 1) - 1;
    const int max_y = std::max(document.height(), 1) - 1;
    return QPoint(std::clamp(point.x(), 0, max_x), std::clamp(point.y(), 0, max_y));
}

}  // namespace velmor::ui
