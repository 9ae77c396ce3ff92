/*
 * Turns a box and a guide kind into line segments and a painter path, without drawing anything.
 * crop_overlay_guides chooses the kind and works straight from the box's edges, leaving grids and
 * the spiral to helpers that append to the same CropGuides. The spiral is first laid out in a
 * golden rectangle of height 1 and then stretched onto the box.
 */
#include "ui/canvas/crop_overlay_guides.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace velmor::ui {

namespace {

constexpr double kPhi = 1.618033988749895;
// The two fractions add up to 1, so the golden lines lie symmetrically about the middle of the
// box.
constexpr double kGoldenSmall = 0.38196601125010515;
constexpr double kGoldenLarge = 0.6180339887498948;
constexpr int kSpiralSteps = 10;
constexpr int kArcPoints = 25;
// 25 points leave 24 steps, and 24 * 3.75 = 90 degrees, so each arc ends where the next begins.
constexpr double kArcStepDegrees = 3.75;
constexpr double kPi = 3.14159265358979323846;

// Kinds as the canvas numbers them.
enum Kind : int { kNone = 0, kThirds, kGrid, kDiagonal, kTriangle, kGoldenRatio, kGoldenSpiral };

// Group i pairs the i-th inner vertical with the i-th inner horizontal. With 9 columns and 6 rows
// there are 8 groups: five hold two lines, the last three only a vertical.
void add_grid(CropGuides& guides, const QRectF& b, int columns, int rows) {
    for (int i = 1; i < std::max(columns, rows); ++i) {
        std::vector<QLineF> group;
        if (i < columns) {
            const double x = b.left() + b.width() * i / columns;
            group.emplace_back(x, b.top(), x, b.bottom());
        }
        if (i < rows) {
            const double y = b.top() + b.height() * i / rows;
            group.emplace_back(b.left(), y, b.right(), y);
        }
        guides.groups.push_back(std::move(group));
    }
}

// Projects p onto the line through s and e. A line of no length would divide by zero, so s is
// returned instead.
[[nodiscard]] QPointF foot_on(QPointF s, QPointF e, QPointF p) {
    const QPointF d = e - s;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    if (length2 <= 0.0) {
        return s;
    }
    const double t = ((p.x() - s.x()) * d.x() + (p.y() - s.y()) * d.y()) / length2;
    return s + t * d;
}

void add_spiral(CropGuides& guides, const QRectF& b, int orientation) {
    // Mirroring acts on the 0 to 1 fractions before the axes are assigned, so it follows the
    // golden rectangle's long and short sides, whichever way the box lies.
    const auto to_box = [&b, orientation](double gx, double gy) {
        double u = gx / kPhi;
        double v = gy;
        if ((orientation & 1) != 0) {
            u = 1.0 - u;
        }
        if ((orientation & 2) != 0) {
            v = 1.0 - v;
        }
        // The golden rectangle's long side along the box's long side.
        return b.width() >= b.height() ? QPointF(b.left() + u * b.width(), b.top() + v * b.height())
                                       : QPointF(b.left() + v * b.width(), b.top() + u * b.height());
    };
    double x = 0.0;
    double y = 0.0;
    double w = kPhi;
    double h = 1.0;
    std::vector<QLineF> cuts;
    QPainterPath path;
    // x, y, w and h hold the rectangle still uncut. Each step takes a square off its left, top,
    // right or bottom in turn, with sides 1, 0.618, 0.382 and so on. The cut and the arc's centre
    // must be computed before the rectangle shrinks.
    for (int k = 0; k < kSpiralSteps; ++k) {
        double s = 0.0;
        QPointF centre;
        switch (k % 4) {
            case 0:
                s = h;
                cuts.emplace_back(to_box(x + s, y), to_box(x + s, y + s));
                centre = QPointF(x + s, y + s);
                x += s;
                w -= s;
                break;
            case 1:
                s = w;
                cuts.emplace_back(to_box(x, y + s), to_box(x + s, y + s));
                centre = QPointF(x, y + s);
                y += s;
                h -= s;
                break;
            case 2:
                s = h;
                cuts.emplace_back(to_box(x + w - s, y), to_box(x + w - s, y + s));
                centre = QPointF(x + w - s, y);
                w -= s;
                break;
            default:
                s = w;
                cuts.emplace_back(to_box(x, y + h - s), to_box(x + s, y + h - s));
                centre = QPointF(x + w, y + h - s);
                h -= s;
                break;
        }
        for (int j = 0; j < kArcPoints; ++j) {
            const double a = (180.0 + 90.0 * k + j * kArcStepDegrees) * kPi / 180.0;
            const QPointF p = to_box(centre.x() + s * std::cos(a), centre.y() + s * std::sin(a));
            // Only the very first point starts a subpath, which keeps the ten arcs one continuous
            // curve.
            if (k == 0 && j == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
    }
    guides.groups.push_back(std::move(cuts));
    guides.path = path;
}

}  // namespace

CropGuides crop_overlay_guides(int kind, int orientation, const QRectF& box) {
    CropGuides guides;
    const double x = box.left();
    const double y = box.top();
    const double w = box.width();
    const double h = box.height();
    switch (kind) {
        case kThirds:
            add_grid(guides, box, 3, 3);
            break;
        case kGrid: {
            const auto cells = [](double ratio) {
                // The short side gets 6 cells and the long side as many of about that size: 600 by
                // 400 gives lround(6 * 1.5) = 9. From a ratio of 8 on the count stays at 48, which
                // also stands in when the short side is zero.
                return std::clamp(static_cast<int>(std::lround(6.0 * ratio)), 6, 48);
            };
            if (w >= h) {
                add_grid(guides, box, h > 0.0 ? cells(w / h) : 48, 6);
            } else {
                add_grid(guides, box, 6, w > 0.0 ? cells(h / w) : 48);
            }
            break;
        }
        case kDiagonal:
            guides.lines = {QLineF(x, y, x + w, y + h), QLineF(x + w, y, x, y + h)};
            break;
        case kTriangle: {
            const bool mirrored = (orientation & 1) != 0;
            const QPointF s = mirrored ? QPointF(x + w, y) : QPointF(x, y);
            const QPointF e = mirrored ? QPointF(x, y + h) : QPointF(x + w, y + h);
            const QPointF other_top(e.x(), s.y());
            const QPointF other_bottom(s.x(), e.y());
            // The diagonal plus a perpendicular onto it from each remaining corner. In an
            // unmirrored 400 by 300 box at the origin, the top right corner gives t = 160000 /
            // 250000 = 0.64 and the foot (256, 192).
            guides.lines = {QLineF(s, e), QLineF(other_top, foot_on(s, e, other_top)),
                            QLineF(other_bottom, foot_on(s, e, other_bottom))};
            break;
        }
        case kGoldenRatio:
            for (const double f : {kGoldenSmall, kGoldenLarge}) {
                guides.groups.push_back(
                    {QLineF(x + f * w, y, x + f * w, y + h), QLineF(x, y + f * h, x + w, y + f * h)});
            }
            break;
        case kGoldenSpiral:
            add_spiral(guides, box, orientation);
            break;
        // kNone and unknown numbers yield empty guides.
        default:
            break;
    }
    return guides;
}

}  // namespace velmor::ui
