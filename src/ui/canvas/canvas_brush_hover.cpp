// The brush outline at the pointer: small outlines ride in the cursor, large
// ones (past what a cursor holds) are painted by the canvas at the hover
// position, with partial repaints as the pointer moves.

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/canvas/brush_tip_outline.h"
#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Longest outline side, in pixels, carried by the cursor. The canvas paints outlines from 156 up,
// and apply_brush_tip_cursor shrinks its outline to this length.
constexpr int kLargestCursorOutline = 155;
constexpr double kPi = 3.14159265358979323846;

[[nodiscard]] int rounded_side(double v) { return std::max(static_cast<int>(std::lround(v)), 3); }

// The bounds of a w × h rectangle turned by `degrees`.
[[nodiscard]] QSize turned_bounds(QSize size, double degrees) {
    const double a = degrees * kPi / 180.0;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    // The small subtraction stops floating point residue from adding a pixel. A 100 by 40 size
    // turned 90 degrees gives a width a hair over 40, which would otherwise round up to 41.
    return QSize(static_cast<int>(std::ceil(size.width() * c + size.height() * s - 1e-6)),
                 static_cast<int>(std::ceil(size.width() * s + size.height() * c - 1e-6)));
}

}  // namespace

// Scales the stamp, collects the inside pixels that touch the outside, and draws them as a dark
// line with a white fringe. The result is two pixels larger each way than the scaled stamp, and is
// null when the stamp is null or no pixel passes the threshold.
QImage build_tip_outline_image(const QImage& stamp, int width, int height) {
    if (stamp.isNull()) {
        return QImage();
    }
    const QImage scaled =
        stamp.convertToFormat(QImage::Format_Grayscale8)
            .scaled(std::max(width, 3), std::max(height, 3), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int w = scaled.width();
    const int h = scaled.height();
    const auto inside = [&scaled, w, h](int x, int y) {
        // The range tests come first so that the pixel read stays in the image. Values of 40 and
        // up count as inside, which leaves the faint fringe of a soft tip out of the outline.
        return x >= 0 && y >= 0 && x < w && y < h && scaled.constScanLine(y)[x] > 39;
    };
    std::vector<QPoint> edge;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!inside(x, y)) {
                continue;
            }
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (border || !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)) {
                // Points are shifted by one for the margin of the output. An edge pixel at x 0 is
                // stored at 1, so its left neighbour at 0 can be written without a bounds check.
                edge.emplace_back(x + 1, y + 1);
            }
        }
    }
    if (edge.empty()) {
        return QImage();
    }
    QImage out(w + 2, h + 2, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRgb dark = qRgba(25, 25, 25, 255);
    for (const QPoint& p : edge) {
        for (const QPoint& n : {p + QPoint(-1, 0), p + QPoint(1, 0), p + QPoint(0, -1), p + QPoint(0, 1)}) {
            reinterpret_cast<QRgb*>(out.scanLine(n.y()))[n.x()] = white;
        }
    }
    // Dark goes on last because neighbours of an edge pixel are often edge pixels too; the white
    // pass would otherwise wipe out parts of the line.
    for (const QPoint& p : edge) {
        reinterpret_cast<QRgb*>(out.scanLine(p.y()))[p.x()] = dark;
    }
    return out;
}

int CanvasWidget::active_outline_brush_size() const noexcept {
    switch (tool_) {
        case CanvasTool::QuickSelect:
            return quick_select_size_;
        case CanvasTool::SelectionBrush:
            return selection_brush_size_;
        default:
            return brush_size_;
    }
}

// Puts the tools on one softness scale: a selection brush of hardness 80 reports 20.
int CanvasWidget::active_outline_brush_softness() const noexcept {
    switch (tool_) {
        case CanvasTool::QuickSelect:
            return 0;
        case CanvasTool::SelectionBrush:
            return 100 - selection_brush_hardness_;
        default:
            return brush_softness_;
    }
}

bool CanvasWidget::retouch_source_tool_active() const noexcept {
    return tool_ == CanvasTool::Clone || tool_ == CanvasTool::HealingBrush;
}

// Gives the size before turning. A usable scaled tip supplies its own width and height; otherwise
// the result is a square with the brush diameter as its side. Neither side falls below 3 pixels.
QSize CanvasWidget::brush_outline_display_size() {
    if (has_brush_tip_ && tool_paints_with_brush_tip(tool_)) {
        const std::shared_ptr<const ScaledBrushTip> tip = scaled_brush_tip_for(brush_size_, brush_softness_);
        if (tip != nullptr && tip->width > 0 && tip->height > 0 && !tip->mask.empty()) {
            return QSize(rounded_side(tip->width * zoom_), rounded_side(tip->height * zoom_));
        }
    }
    const int side = rounded_side(active_outline_brush_size() * zoom_);
    return QSize(side, side);
}

double CanvasWidget::brush_tip_outline_turn_degrees() const { return brush_base_angle_degrees_ + view_rotation(); }

// Decides whether turning can enlarge the bounds. A flattened round brush is drawn turned as well
// but is not counted, since its long axis equals the diameter and it stays within the unturned
// square.
bool CanvasWidget::brush_outline_turns() const {
    return tool_paints_with_brush_tip(tool_) && (has_brush_tip_ || brush_shape_ == 1);
}

QSize CanvasWidget::brush_outline_screen_size() {
    const QSize size = brush_outline_display_size();
    const double turn = brush_tip_outline_turn_degrees();
    // A 100 by 100 square turned 45 degrees needs 142 by 142, so a turn alone can move an outline
    // from the cursor to the canvas.
    return brush_outline_turns() && turn != 0.0 ? turned_bounds(size, turn) : size;
}

bool CanvasWidget::brush_outline_uses_overlay() {
    if (!tool_has_own_brush_outline(tool_) && !tool_uses_brush_footprint_cursor(tool_)) {
        return false;
    }
    if (brush_outline_hidden() || has_transient_read_interaction()) {
        return false;
    }
    // With a retouch source tool, a press that would be refused selects the overlay whatever the
    // brush size, which is why this test precedes the size checks.
    if (retouch_source_tool_active() && !paint_stroke_active() && retouch_press_would_refuse()) {
        return true;
    }
    if (active_outline_brush_size() < 2) {
        return false;
    }
    const QSize size = brush_outline_screen_size();
    return std::max(size.width(), size.height()) >= kLargestCursorOutline + 1;
}

// Half the turned size plus 4 pixels of margin on each side. A 50 by 50 outline reaches 29 pixels
// from the centre each way.
QRect CanvasWidget::brush_hover_outline_rect() {
    const QSize size = brush_outline_screen_size();
    const int hw = size.width() / 2;
    const int hh = size.height() / 2;
    const QPoint p = brush_hover_position_;
    return QRect(QPoint(p.x() - hw - 4, p.y() - hh - 4), QPoint(p.x() + hw + 4, p.y() + hh + 4));
}

// Repaints the caller's old area, the area last painted and the current one together, so a change
// of size or tool leaves no stale ring behind.
void CanvasWidget::invalidate_brush_hover_outline(const QRect& previous) {
    QRect r = previous.united(brush_hover_outline_painted_rect_);
    if (brush_hover_shown_ && brush_outline_uses_overlay()) {
        r = r.united(brush_hover_outline_rect());
    }
    if (!r.isEmpty()) {
        update(r.adjusted(-2, -2, 2, 2));
    }
}

void CanvasWidget::track_brush_hover_position(QPoint point) {
    if (!tool_has_own_brush_outline(tool_) && !tool_uses_brush_footprint_cursor(tool_)) {
        brush_hover_shown_ = false;
        return;
    }
    // The old areas must be read before the hover position changes, because the outline rectangle
    // is computed from that position.
    const bool painted_before = brush_hover_shown_ && brush_outline_uses_overlay();
    const QRect outline_before =
        (painted_before ? brush_hover_outline_rect() : QRect()).united(brush_hover_outline_painted_rect_);
    const QRect clone_before = clone_overlay_last_rect_;
    const QRect dab_before = brush_overlay_painted_rect_;
    brush_hover_position_ = point;
    brush_hover_shown_ = true;
    if (brush_outline_uses_overlay()) {
        // One update covers both old and new places. If the outline no longer uses the overlay,
        // the branch below still erases what was painted before.
        update(outline_before.united(brush_hover_outline_rect()).adjusted(-2, -2, 2, 2));
    } else if (!outline_before.isEmpty()) {
        update(outline_before.adjusted(-2, -2, 2, 2));
    }
    // The clone and dab overlays are handled alike: their new areas are asked for after the move,
    // and an overlay that is no longer active has its last area cleared.
    if (clone_overlay_active()) {
        update(clone_before.united(clone_overlay_widget_rect()));
    } else if (!clone_before.isEmpty()) {
        update(clone_before);
    }
    if (brush_overlay_active()) {
        update(dab_before.united(brush_overlay_widget_rect()));
    } else if (!dab_before.isEmpty()) {
        update(dab_before);
    }
}

void CanvasWidget::draw_brush_hover_outline(QPainter& painter) {
    // Cleared before the early return, so a skipped draw records that nothing is on screen. The
    // real area is stored only at the end.
    brush_hover_outline_painted_rect_ = QRect();
    if (!brush_hover_shown_ || !brush_outline_uses_overlay() || brush_adjust_.active || spacebar_panning_ ||
        move_commit_job_pending() || over_ruler_bars(brush_hover_position_)) {
        return;
    }
    const QPoint p = brush_hover_position_;
    const double turn = brush_tip_outline_turn_degrees();
    painter.save();
    bool drawn = false;
    if (has_brush_tip_ && tool_paints_with_brush_tip(tool_)) {
        const QSize size = brush_outline_display_size();
        const std::shared_ptr<const ScaledBrushTip> tip = scaled_brush_tip_for(brush_size_, brush_softness_);
        // The outline is rebuilt only when the tip, its screen size, the brush size or the
        // softness changes. The turn is left out of the key because the painter applies it when
        // drawing.
        const QString key =
            QStringLiteral("%1:%2x%3:%4:%5")
                .arg(QString::number(reinterpret_cast<quintptr>(tip.get())), QString::number(size.width()),
                     QString::number(size.height()), QString::number(brush_size_), QString::number(brush_softness_));
        if (key != brush_tip_outline_key_) {
            brush_tip_outline_image_ = build_tip_outline_image(brush_tip_stamp_image(brush_size_, brush_softness_),
                                                               size.width(), size.height());
            brush_tip_outline_key_ = key;
        }
        if (!brush_tip_outline_image_.isNull()) {
            const QImage& image = brush_tip_outline_image_;
            painter.setRenderHint(QPainter::Antialiasing, false);
            if (turn != 0.0) {
                // Moving the origin to the hover point first makes the image, centred on zero,
                // turn about the pointer.
                painter.translate(p);
                painter.rotate(turn);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QPoint(-image.width() / 2, -image.height() / 2), image);
            } else {
                painter.drawImage(QPoint(p.x() - image.width() / 2, p.y() - image.height() / 2), image);
            }
            drawn = true;
        }
    }
    // Rings serve brushes without a tip, and also tips whose outline image came out null.
    if (!drawn) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        const double r = std::max(active_outline_brush_size() * zoom_ / 2.0, 2.0);
        const bool square = brush_shape_ == 1 && tool_paints_with_brush_tip(tool_);
        const bool ellipse = !square && brush_base_roundness_ <= 98 && tool_stroke_uses_tip_shape(tool_);
        const auto ring = [&](double rho) {
            if (square || ellipse) {
                painter.save();
                painter.translate(p);
                painter.rotate(turn);
                if (square) {
                    painter.drawRect(QRectF(-rho, -rho, 2 * rho, 2 * rho));
                } else {
                    // Roundness is a percentage of the long axis: 40 with a half width of 50 gives
                    // a half height of 20. The floor of 0.5 keeps a very flat ellipse visible.
                    const double rv = std::max(brush_base_roundness_ * rho / 100.0, 0.5);
                    painter.drawEllipse(QRectF(-rho, -rv, 2 * rho, 2 * rv));
                }
                painter.restore();
            } else {
                painter.drawEllipse(QPointF(p), rho, rho);
            }
        };
        const bool eraser = tool_ == CanvasTool::Eraser;
        const QColor dark(25, 25, 25);
        const QColor light(255, 255, 255);
        // Two rings one pixel apart in opposite tones form the outline. The eraser swaps them,
        // with light outside.
        painter.setPen(QPen(eraser ? light : dark, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        ring(r);
        painter.setPen(QPen(eraser ? dark : light, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        ring(std::max(r - 1.0, 1.0));
        // -1 means no dashed ring, as for a fully hard brush, Quick Select and the eraser.
        int softness = -1;
        if (tool_ == CanvasTool::SelectionBrush) {
            softness = selection_brush_hardness_ < 100 ? 100 - selection_brush_hardness_ : -1;
        } else if (tool_ != CanvasTool::QuickSelect && !eraser && brush_softness_ > 0) {
            softness = brush_softness_;
        }
        if (softness >= 0) {
            painter.setPen(QPen(QColor(105, 150, 210, 175), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
            // The dashed ring marks where softening begins: radius 100 at softness 30 puts it at
            // 70. It sits at least one pixel inside the rim, but its radius does not drop below 1.
            ring(std::max(r - std::max(std::min(softness, 100) * r / 100.0, 1.0), 1.0));
        }
    }
    if (!brush_center_cross_cursor_shown(cursor())) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The tip branch may have left the painter moved and turned, while the cross is placed in
        // widget coordinates.
        painter.resetTransform();
        paint_brush_center_cross(painter, p);
    }
    painter.restore();
    brush_hover_outline_painted_rect_ = brush_hover_outline_rect();
}

// Builds a cursor from the tip outline. It returns false, leaving the cursor as it was, when there
// is no stamp or no outline to show.
bool CanvasWidget::apply_brush_tip_cursor() {
    const QImage stamp = brush_tip_stamp_image(brush_size_, brush_softness_);
    if (stamp.isNull()) {
        return false;
    }
    const double sw = std::max(stamp.width() * zoom_, 3.0);
    const double sh = std::max(stamp.height() * zoom_, 3.0);
    // One factor for both sides keeps the proportions, and small tips are not enlarged. A 310 by
    // 155 tip gets 0.5 and becomes 155 by 78.
    const double f = std::min(kLargestCursorOutline / std::max(sw, sh), 1.0);
    const QImage outline =
        build_tip_outline_image(stamp, static_cast<int>(std::lround(sw * f)), static_cast<int>(std::lround(sh * f)));
    if (outline.isNull()) {
        return false;
    }
    const double turn = brush_tip_outline_turn_degrees();
    const QSize bounds = turn != 0.0 ? turned_bounds(outline.size(), turn) : outline.size();
    const int s = std::max(bounds.width(), bounds.height());
    // The pixmap is a square with some room around the outline: 9 gives 17, 100 gives 107, and
    // anything above 160 gives 168.
    const int side = s < 10 ? 17 : (s <= 160 ? s + 7 : 168);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    const int m = side / 2;
    {
        // The inner scope ends the painter before the pixmap is handed to the cursor.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (turn != 0.0) {
            painter.save();
            painter.translate(m, m);
            painter.rotate(turn);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QPoint(-outline.width() / 2, -outline.height() / 2), outline);
            painter.restore();
        } else {
            painter.drawImage(QPoint(m - outline.width() / 2, m - outline.height() / 2), outline);
        }
        paint_brush_center_cross(painter, QPoint(m, m));
    }
    // The hot spot is the same point the outline and cross are centred on, so the outline
    // surrounds the place where the brush acts.
    setCursor(QCursor(pixmap, m, m));
    return true;
}

}  // namespace velmor::ui
