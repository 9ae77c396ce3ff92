// The Magnetic Lasso: the live segment from the last anchor to the pointer
// follows image edges found by the live wire, anchors drop by themselves as
// the path grows, and the closed outline becomes the selection as one
// history entry.

#include <QMouseEvent>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"

namespace velmor::ui {

namespace {

// Handed to the engine with the width and contrast in each set_params call, so the three places
// that build the parameters agree.
constexpr int kMagneticNodeBudget = 600000;

[[nodiscard]] PointI32 to_engine(QPoint point) noexcept { return PointI32{point.x(), point.y()}; }

[[nodiscard]] QList<QPoint> to_points(const std::vector<PointI32>& path) {
    QList<QPoint> points;
    points.reserve(static_cast<qsizetype>(path.size()));
    for (const PointI32& p : path) {
        points.push_back(QPoint(p.x, p.y));
    }
    return points;
}

}  // namespace

// A change during a trace goes to the engine at once; otherwise start_magnetic_lasso passes the
// stored value on. The frequency needs no such step, because cool_magnetic_live_path reads it on
// each move.
void CanvasWidget::set_magnetic_lasso_width(int width) noexcept {
    magnetic_lasso_width_ = std::clamp(width, 1, 256);
    if (magnetic_.active) {
        magnetic_.engine.set_params({magnetic_lasso_width_, magnetic_lasso_edge_contrast_, kMagneticNodeBudget});
    }
}

void CanvasWidget::set_magnetic_lasso_edge_contrast(int contrast) noexcept {
    magnetic_lasso_edge_contrast_ = std::clamp(contrast, 1, 100);
    if (magnetic_.active) {
        magnetic_.engine.set_params({magnetic_lasso_width_, magnetic_lasso_edge_contrast_, kMagneticNodeBudget});
    }
}

void CanvasWidget::set_magnetic_lasso_frequency(int frequency) noexcept {
    magnetic_lasso_frequency_ = std::clamp(frequency, 0, 100);
}

int CanvasWidget::magnetic_lasso_anchor_count() const noexcept {
    return static_cast<int>(magnetic_.anchors.size());
}

// Begins a trace at the snapped point. The composite is taken once and kept for the whole trace.
// If it is null or not RGBA8888, the method returns with the lasso still inactive.
void CanvasWidget::start_magnetic_lasso(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    wait_for_move_commit_job();
    ensure_render_cache();
    QImage image = current_composite();
    if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
        return;
    }
    magnetic_.image = std::move(image);
    // The engine receives a raw pointer, so it is taken from the member image, which lives as long
    // as the trace, and not from the local one.
    magnetic_.engine.set_image(magnetic_.image.constBits(), magnetic_.image.width(), magnetic_.image.height(),
                               static_cast<long>(magnetic_.image.bytesPerLine()));
    magnetic_.engine.set_params({magnetic_lasso_width_, magnetic_lasso_edge_contrast_, kMagneticNodeBudget});
    magnetic_.active = true;
    set_selection_edges_visible(true);
    gesture_selection_operation_ = selection_operation(modifiers);
    // Snapping asks the engine, so it has to come after the image and the parameters are set.
    const QPoint start = magnetic_snap(document_point);
    magnetic_.anchors = {start};
    // Each entry is the position in fixed_path of the anchor with the same number, which lets
    // pop_magnetic_anchor cut the path back. The first anchor is point 0.
    magnetic_.anchor_indices = {0};
    magnetic_.fixed_path = {start};
    magnetic_.live_path.clear();
    magnetic_.engine.set_anchor(to_engine(start));
    update();
}

QPoint CanvasWidget::magnetic_snap(QPoint point) const {
    const PointI32 snapped = magnetic_.engine.snap(to_engine(point));
    return QPoint(snapped.x, snapped.y);
}

// Rebuilds the live segment from the engine's current anchor to the point, so set_anchor must have
// been called for the latest anchor first.
void CanvasWidget::extract_magnetic_live_path(QPoint point, bool snap) {
    if (snap) {
        point = magnetic_snap(point);
    }
    magnetic_.live_path = to_points(magnetic_.engine.path_to(to_engine(point)));
}

// Gives the spacing in screen pixels, falling as the frequency rises: 0 gives 48, 50 gives 28 and
// 100 gives 8.
int CanvasWidget::magnetic_anchor_spacing() const noexcept { return 48 - magnetic_lasso_frequency_ * 40 / 100; }

// Turns the older part of a long live segment into fixed path and drops an anchor there, leaving
// the part near the pointer free to change.
void CanvasWidget::cool_magnetic_live_path() {
    // Dividing by the zoom turns screen pixels into path points: a spacing of 28 gives 14 at zoom
    // 2. The lower limit on the zoom avoids a division by zero.
    int n = static_cast<int>(std::lround(magnetic_anchor_spacing() / std::max(zoom_, 0.01)));
    if (n < 3) {
        n = 2;
    }
    // An anchor drops only while more than twice the spacing is live. With n at 28 and 58 live
    // points, points 1 to 28 become fixed and 30 remain, so the loop stops.
    while (magnetic_.live_path.size() > 2 * n + 1) {
        // Starts at 1 because point 0 is the last anchor, which fixed_path already ends with.
        for (int i = 1; i <= n; ++i) {
            magnetic_.fixed_path.push_back(magnetic_.live_path[i]);
        }
        magnetic_.anchors.push_back(magnetic_.live_path[n]);
        magnetic_.anchor_indices.push_back(static_cast<int>(magnetic_.fixed_path.size()) - 1);
        // Removes n points and not n + 1, so that the new anchor stays as the first live point.
        magnetic_.live_path.remove(0, n);
        magnetic_.engine.set_anchor(to_engine(magnetic_.live_path.front()));
    }
}

// Fixes the whole live segment and makes its end the new anchor. A segment of fewer than two
// points holds nothing beyond the old anchor, so it adds none.
void CanvasWidget::add_magnetic_anchor() {
    if (magnetic_.live_path.size() < 2) {
        return;
    }
    for (qsizetype i = 1; i < magnetic_.live_path.size(); ++i) {
        magnetic_.fixed_path.push_back(magnetic_.live_path[i]);
    }
    magnetic_.anchors.push_back(magnetic_.fixed_path.back());
    magnetic_.anchor_indices.push_back(static_cast<int>(magnetic_.fixed_path.size()) - 1);
    magnetic_.live_path.clear();
    magnetic_.engine.set_anchor(to_engine(magnetic_.fixed_path.back()));
}

bool CanvasWidget::magnetic_lasso_active() const noexcept { return magnetic_.active; }

// Takes back the last anchor and the path leading to it; with just the first anchor left, the
// whole trace is cancelled.
void CanvasWidget::pop_magnetic_anchor() {
    if (!magnetic_.active) {
        return;
    }
    if (magnetic_.anchors.size() <= 1) {
        cancel_magnetic_lasso();
        return;
    }
    magnetic_.anchors.pop_back();
    magnetic_.anchor_indices.pop_back();
    // Runs after the pop, so back() is the anchor before. With indices 0, 28 and 56, the popped
    // list ends in 28 and the path keeps 29 points.
    magnetic_.fixed_path.resize(static_cast<qsizetype>(magnetic_.anchor_indices.back()) + 1);
    magnetic_.engine.set_anchor(to_engine(magnetic_.fixed_path.back()));
    magnetic_.live_path.clear();
    if (document_ != nullptr) {
        extract_magnetic_live_path(clamped_document_point(*document_, document_position(last_widget_position_)), true);
    }
    update();
}

void CanvasWidget::cancel_magnetic_lasso() {
    if (!magnetic_.active) {
        return;
    }
    magnetic_.active = false;
    magnetic_.anchors.clear();
    magnetic_.anchor_indices.clear();
    magnetic_.fixed_path.clear();
    magnetic_.live_path.clear();
    // The engine lets go of its pixel pointer before the image that owns the pixels is dropped.
    magnetic_.engine.set_image(nullptr, 0, 0, 0);
    magnetic_.image = QImage();
    update();
}

// Builds the outline from the fixed path and the live segment, adds a traced closing edge if close
// is set and the ends are apart, then combines it with the selection. Two points or fewer end the
// trace without touching the selection.
void CanvasWidget::finish_magnetic_lasso(bool close) {
    if (!magnetic_.active) {
        return;
    }
    QList<QPoint> points = magnetic_.fixed_path;
    for (qsizetype i = 1; i < magnetic_.live_path.size(); ++i) {
        points.push_back(magnetic_.live_path[i]);
    }
    if (close && points.size() >= 2 && (points.back() - points.front()).manhattanLength() >= 3) {
        magnetic_.engine.set_anchor(to_engine(points.back()));
        const QList<QPoint> closing = to_points(magnetic_.engine.path_to(to_engine(points.front())));
        // A closing edge that runs back along the traced outline would fold it: close straight instead.
        QSet<std::uint64_t> marked;
        const auto cell_key = [](int cx, int cy) {
            // Both halves pass through a 32-bit unsigned type, so that a negative cell number
            // cannot spread its sign bits over the other half of the key.
            return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
        };
        for (const QPoint& p : points) {
            // Cells are 4 by 4 pixels. Looking in the 3 by 3 block of cells around a closing point
            // finds outline points up to 4 to 7 pixels away on each axis.
            marked.insert(cell_key(p.x() >> 2, p.y() >> 2));
        }
        const qsizetype size = closing.size();
        // The ends of the closing edge touch the outline by nature, so up to 8 points at each end
        // are left out. For 40 points, k is 8 and points 8 to 31 are examined.
        const qsizetype k = std::min<qsizetype>(size / 4, 8);
        qsizetype examined = 0;
        qsizetype near_outline = 0;
        for (qsizetype i = k; i <= size - k - 1; ++i) {
            ++examined;
            const int cx = closing[i].x() >> 2;
            const int cy = closing[i].y() >> 2;
            bool hit = false;
            for (int dy = -1; dy <= 1 && !hit; ++dy) {
                for (int dx = -1; dx <= 1 && !hit; ++dx) {
                    hit = marked.contains(cell_key(cx + dx, cy + dy));
                }
            }
            near_outline += hit ? 1 : 0;
        }
        // The traced edge is used when at most half of the examined points lie near the outline,
        // such as 12 of 24. Otherwise nothing is added and the polygon closes with a straight
        // line.
        if (size >= 3 && near_outline * 2 <= examined) {
            for (qsizetype i = 1; i + 1 < size; ++i) {
                points.push_back(closing[i]);
            }
        }
    }
    // Clears the paths and the engine, so it must come after the outline has been copied into
    // points.
    cancel_magnetic_lasso();
    if (document_ == nullptr || points.size() <= 2) {
        return;
    }
    capture_selection_before_edit();
    QPolygonF smooth;
    smooth.reserve(points.size());
    for (const QPoint& p : points) {
        smooth.push_back(QPointF(p));
    }
    // Two passes average each point with its neighbours, weighted 1, 2, 1, reading from a copy so
    // that no pass sees its own results. The indices wrap around because the outline is closed.
    // Shorter outlines stay as they are.
    if (smooth.size() >= 8) {
        for (int pass = 0; pass < 2; ++pass) {
            const QPolygonF before = smooth;
            const qsizetype n = before.size();
            for (qsizetype i = 0; i < n; ++i) {
                smooth[i] = (before[(i + n - 1) % n] + 2.0 * before[i] + before[(i + 1) % n]) / 4.0;
            }
        }
    }
    combine_selection_from_lasso(QPolygon(points), smooth);
    record_selection_history(tr("Magnetic Lasso"), selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    update();
}

bool CanvasWidget::press_magnetic_lasso(const QMouseEvent& event, QPoint document_point) {
    if (event.button() != Qt::LeftButton || document_ == nullptr) {
        return false;
    }
    const QPoint point = clamped_document_point(*document_, document_point);
    if (!magnetic_.active) {
        start_magnetic_lasso(point, event.modifiers());
    } else {
        const QPoint press = event.position().toPoint();
        // Measured in widget pixels, so the 9-pixel reach around the first anchor feels the same
        // at any zoom.
        const bool at_start = (press - widget_position(magnetic_.anchors.front())).manhattanLength() <= 9;
        if (at_start && magnetic_.fixed_path.size() + magnetic_.live_path.size() >= 3) {
            finish_magnetic_lasso(true);
        } else {
            // A click fixes the anchor at the exact point, without the snapping that pointer moves
            // use.
            extract_magnetic_live_path(point, false);
            add_magnetic_anchor();
        }
    }
    refresh_info_display();
    update();
    return true;
}

void CanvasWidget::move_magnetic_lasso(const QMouseEvent& event) {
    if (document_ == nullptr) {
        return;
    }
    clear_move_hover_outline();
    extract_magnetic_live_path(clamped_document_point(*document_, document_position(event.position().toPoint())), true);
    cool_magnetic_live_path();
    update();
}

}  // namespace velmor::ui
