// The freehand Lasso and the Polygonal Lasso: the traced outline becomes a
// hard region or a soft mask combined with the selection from before the
// gesture, as one history entry.

#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/mask_region.h"

namespace velmor::ui {

namespace {

// Points outside the canvas slide to the nearest edge pixel: on a canvas 100 wide starting at 0, x
// = 250 becomes 99. The inner std::max covers an empty canvas, where QRect::right() is left() - 1
// and std::clamp would get a lower bound above its upper one, which is undefined.
[[nodiscard]] QPoint clamped_to(const QRect& canvas, QPoint point) {
    return QPoint(std::clamp(point.x(), canvas.left(), std::max(canvas.left(), canvas.right())),
                  std::clamp(point.y(), canvas.top(), std::max(canvas.top(), canvas.bottom())));
}

// Drops a point equal to the one before it, so a pointer resting on one pixel adds nothing. A
// later return to an earlier point is kept.
void append_unless_last(QList<QPoint>& points, QPoint point) {
    if (points.isEmpty() || points.back() != point) {
        points.push_back(point);
    }
}

}  // namespace

// ---- Polygon to selection.

QImage CanvasWidget::lasso_selection_mask(const QPolygonF& polygon, QRect& bounds) const {
    // Cleared first so that each early return pairs the null image with an empty rectangle; the
    // real area is stored once it is known to be non-empty.
    bounds = QRect();
    if (document_ == nullptr || polygon.size() <= 2) {
        return QImage();
    }
    const int feather = selection_feather_radius();
    const int pad = feather_mask_padding(feather);
    const QRectF box = polygon.boundingRect();
    // QRect built from two corners includes both, hence the - 1 on the far side: a box from 2.0 to
    // 5.0 covers pixels 2 to 4, and one ending at 5.2 reaches pixel 5.
    const QRect whole(QPoint(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top()))),
                      QPoint(static_cast<int>(std::ceil(box.right())) - 1,
                             static_cast<int>(std::ceil(box.bottom())) - 1));
    // The padding goes on before the clip, so a feathered edge has room outside the outline but
    // not beyond the document.
    const QRect area = whole.adjusted(-pad, -pad, pad, pad).intersected(document_rect());
    if (area.isEmpty()) {
        return QImage();
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    // A loop that crosses itself in the same direction stays filled; the path's default odd-even
    // rule would punch a hole there. The hard region in combine_selection_from_lasso uses the same
    // rule.
    path.setFillRule(Qt::WindingFill);
    bounds = area;
    return shape_mask_from_path(path, area, feather, feather > 0 || selection_antialias_);
}

// Feathering or antialiasing sends the smooth outline through a mask; with both off, the integer
// outline becomes a hard region. Neither route takes a snapshot or records history, so the caller
// must do both around this call.
void CanvasWidget::combine_selection_from_lasso(const QPolygon& polygon, const QPolygonF& smooth) {
    if (document_ == nullptr) {
        return;
    }
    if (selection_feather_radius() > 0 || selection_antialias_) {
        QRect bounds;
        QImage mask = lasso_selection_mask(smooth, bounds);
        combine_selection_from_mask(bounds, std::move(mask));
        return;
    }
    combine_selection_from_region(QRegion(polygon, Qt::WindingFill).intersected(document_rect()));
}

void CanvasWidget::combine_selection_from_lasso(const QPolygon& polygon) {
    combine_selection_from_lasso(polygon, QPolygonF(polygon));
}

// ---- Freehand lasso.

bool CanvasWidget::press_lasso_tool(const QMouseEvent& event, QPoint document_point) {
    if (event.button() != Qt::LeftButton || document_ == nullptr) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // An outline in progress is handled before press_selection_move, so a click inside the
    // existing selection places a vertex instead of dragging that selection.
    if (polygon_lasso_.active) {
        if (polygon_lasso_start_hit(event.position().toPoint())) {
            finish_polygon_lasso();
            return true;
        }
        add_polygon_lasso_vertex(polygon_lasso_target(document_point, modifiers));
        polygon_lasso_.button_down = true;
        // Cleared on each press so that release_polygon_lasso adds a closing vertex just when this
        // press went on to draw freehand.
        polygon_lasso_.freehand_drawn = false;
        update();
        return true;
    }
    if (press_selection_move(event, document_point)) {
        return true;
    }
    if (tool_ == CanvasTool::PolygonalLasso) {
        // The operation is fixed by the modifiers of the first press. Later clicks leave it alone,
        // so holding Shift to snap a vertex does not change how the outline combines.
        gesture_selection_operation_ = selection_operation(modifiers);
        start_polygon_lasso(QPolygon({document_point}), false);
        refresh_info_display();
        return true;
    }
    lasso_.active = true;
    // Alt at the press already counts towards the operation. These two flags let the release tell
    // that Alt apart from one pressed again during the drag.
    lasso_.alt_at_press = modifiers.testFlag(Qt::AltModifier);
    lasso_.alt_released = false;
    set_selection_edges_visible(true);
    lasso_.points = {clamped_to(document_rect(), document_point)};
    // The snapshot must exist before the restore below. release_lasso_drag uses it to undo a tiny
    // or degenerate drag and passes it to the history entry.
    capture_selection_before_edit();
    gesture_selection_operation_ = selection_operation(modifiers);
    restore_selection_before_edit();
    refresh_info_display();
    update();
    return true;
}

void CanvasWidget::move_lasso_drag(const QMouseEvent& event) {
    if (document_ == nullptr) {
        return;
    }
    // Once seen up, Alt counts as released for the rest of the drag, even if it goes down again.
    if (!event.modifiers().testFlag(Qt::AltModifier)) {
        lasso_.alt_released = true;
    }
    append_unless_last(lasso_.points, clamped_to(document_rect(), document_position(event.position().toPoint())));
    update();
    refresh_info_display();
}

void CanvasWidget::release_lasso_drag(const QMouseEvent& event) {
    lasso_.active = false;
    if (document_ == nullptr) {
        lasso_.points.clear();
        clear_selection_before_edit();
        return;
    }
    const QPoint release = clamped_to(document_rect(), document_position(event.position().toPoint()));
    // Alt held at release carries the trace on as a polygonal outline, but just for the Lasso
    // tool. Alt held from press to release ends the drag normally; Alt pressed midway, or released
    // and pressed again, continues it.
    if (tool_ == CanvasTool::Lasso && event.modifiers().testFlag(Qt::AltModifier) &&
        (!lasso_.alt_at_press || lasso_.alt_released)) {
        append_unless_last(lasso_.points, release);
        // finish_polygon_lasso captures its own snapshot, so this one is dropped. The operation
        // chosen at the press stays in force.
        clear_selection_before_edit();
        start_polygon_lasso(QPolygon(lasso_.points), true);
        lasso_.points.clear();
        return;
    }
    const QRect extent = QPolygon(lasso_.points).boundingRect();
    // The bounding rectangle counts pixels, so - 1 turns it into a distance: x from 10 to 14 is 5
    // wide but 4 apart, or 8 screen pixels at zoom 2. With a start drag distance of 10 that is
    // still a click.
    const double screen_extent = zoom_ * (std::max(extent.width(), extent.height()) - 1);
    if (QApplication::startDragDistance() > screen_extent) {
        // A scribble too small to see is a click.
        restore_selection_before_edit();
        // A click deselects in New mode; in other modes the restored selection stays.
        if (gesture_selection_operation_ == SelectionMode::New) {
            clear_selection();
        }
        record_selection_history(tr("Deselect"), selection_snapshot_before_edit(), false);
        clear_selection_before_edit();
        lasso_.points.clear();
        refresh_info_display();
        update();
        return;
    }
    append_unless_last(lasso_.points, release);
    // Fewer than three points enclose no area, so the earlier selection is put back.
    if (lasso_.points.size() >= 3) {
        combine_selection_from_lasso(QPolygon(lasso_.points));
    } else {
        restore_selection_before_edit();
    }
    const bool patch = tool_ == CanvasTool::Patch;
    const bool moving = tool_ == CanvasTool::ContentAwareMove;
    record_selection_history(patch    ? tr("Patch Selection")
                             : moving ? tr("Content-Aware Move Selection")
                                      : tr("Lasso"),
                             selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    // Measured before the points are cleared, because the object pass below still needs the extent
    // of the trace.
    const QRect outline = QPolygon(lasso_.points).boundingRect();
    const bool outline_closed = lasso_.points.size() >= 3;
    lasso_.points.clear();
    // The hint for the drag to come; content-aware move first narrows the
    // outline to the object inside it.
    QString hint;
    if (patch) {
        hint = patch_tool_mode() == PatchToolMode::Source
                   ? tr("Drag the selection to a clean area to sample from, or press Enter to remove the object "
                        "automatically")
                   : tr("Drag the selection to where the copy should go");
    } else if (moving) {
        // Stays true when the object pass does not run, so the hint then depends on
        // has_selection() alone. A failed pass suppresses it.
        bool passed = true;
        if (content_aware_move_object_selection() && gesture_selection_operation_ == SelectionMode::New &&
            has_selection() && outline_closed) {
            passed = content_aware_move_object_pass(outline);
        }
        if (passed && has_selection()) {
            hint = content_aware_move_mode() == 0 ? tr("Drag the selection to where the object should go")
                                                  : tr("Drag the selection to where the copy should go");
        }
    }
    if (!hint.isEmpty() && status_callback_) {
        status_callback_(hint);
    }
    refresh_info_display();
    update();
}

// While a freehand drag is active this just records the release. A polygon continued from the
// Lasso ends here, unless the button is down; then release_polygon_lasso finishes it.
void CanvasWidget::lasso_alt_released() {
    if (lasso_.active) {
        lasso_.alt_released = true;
        return;
    }
    if (polygon_lasso_.active && polygon_lasso_.from_lasso && !polygon_lasso_.button_down) {
        finish_polygon_lasso();
    }
}

// ---- Polygonal lasso.

void CanvasWidget::start_polygon_lasso(const QPolygon& polygon, bool from_lasso) {
    if (polygon.isEmpty()) {
        return;
    }
    polygon_lasso_ = PolygonLassoState();
    polygon_lasso_.active = true;
    polygon_lasso_.from_lasso = from_lasso;
    set_selection_edges_visible(true);
    polygon_lasso_.vertices = QList<QPoint>(polygon.begin(), polygon.end());
    // Each group entry is the index of the last vertex of one undoable step. A trace of 40 points
    // gives {0, 39}, so a single pop removes the whole trace down to its first point.
    polygon_lasso_.groups = {0};
    if (polygon.size() > 1) {
        polygon_lasso_.groups.push_back(static_cast<int>(polygon.size()) - 1);
    }
    polygon_lasso_.rubber_end = polygon.back();
    update();
}

QPoint CanvasWidget::polygon_lasso_target(QPoint document_point, Qt::KeyboardModifiers modifiers) const {
    if (!modifiers.testFlag(Qt::ShiftModifier) || polygon_lasso_.vertices.isEmpty()) {
        return document_point;
    }
    // 0.414 is tan 22.5°: the snap changes direction halfway between the 45° steps.
    const QPoint a = polygon_lasso_.vertices.back();
    const int dx = document_point.x() - a.x();
    const int dy = document_point.y() - a.y();
    // Widened to long long so that multiplying by 1000 cannot overflow int on long distances.
    const long long h = std::abs(dx);
    const long long v = std::abs(dy);
    if (h * 414 >= v * 1000) {
        return QPoint(document_point.x(), a.y());
    }
    if (v * 414 >= h * 1000) {
        return QPoint(a.x(), document_point.y());
    }
    // On a diagonal both axes get the mean of the two distances, rounded up at a half, with their
    // own signs: an offset of (100, -50) becomes (75, -75).
    const int d = static_cast<int>((h + v + 1) / 2);
    return a + QPoint(dx < 0 ? -d : d, dy < 0 ? -d : d);
}

void CanvasWidget::update_polygon_lasso_rubber_band(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    if (!polygon_lasso_.active) {
        return;
    }
    polygon_lasso_.rubber_end = polygon_lasso_target(document_point, modifiers);
    update();
}

QPoint CanvasWidget::add_polygon_lasso_vertex(QPoint point) {
    append_unless_last(polygon_lasso_.vertices, point);
    const int last = static_cast<int>(polygon_lasso_.vertices.size()) - 1;
    // Tested apart from the append: a freehand stretch may already have stored this point without
    // closing its step. A repeated click on the last vertex adds neither a vertex nor a step.
    if (polygon_lasso_.groups.isEmpty() || polygon_lasso_.groups.back() != last) {
        polygon_lasso_.groups.push_back(last);
    }
    polygon_lasso_.rubber_end = point;
    return point;
}

bool CanvasWidget::polygon_lasso_start_hit(QPoint widget_point) const {
    if (!polygon_lasso_.active || polygon_lasso_.vertices.size() < 3) {
        return false;
    }
    // Measured in widget pixels, so the target keeps its size at any zoom: an offset of (4, 5)
    // hits, (5, 5) does not.
    return (widget_point - widget_position(polygon_lasso_.vertices.front())).manhattanLength() < 10;
}

void CanvasWidget::move_polygon_lasso(const QMouseEvent& event) {
    const QPoint point = document_position(event.position().toPoint());
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Freehand points go into vertices without a group entry; release_polygon_lasso closes the
    // stretch as one step.
    const auto freehand = [this, point] {
        append_unless_last(polygon_lasso_.vertices, point);
        polygon_lasso_.freehand_drawn = true;
        polygon_lasso_.rubber_end = point;
        update();
    };
    if (polygon_lasso_.from_lasso) {
        if (polygon_lasso_.button_down) {
            freehand();
        } else if (alt) {
            update_polygon_lasso_rubber_band(point, modifiers);
        } else {
            // With neither Alt nor the button held, a continued Lasso outline ends on the next
            // move, even if lasso_alt_released was not called.
            finish_polygon_lasso();
        }
    } else if (polygon_lasso_.button_down && alt) {
        freehand();
    } else {
        update_polygon_lasso_rubber_band(point, modifiers);
    }
    refresh_info_display();
}

void CanvasWidget::release_polygon_lasso(const QMouseEvent& event) {
    if (polygon_lasso_.button_down && polygon_lasso_.freehand_drawn) {
        // The freehand stretch closes as one step.
        add_polygon_lasso_vertex(document_position(event.position().toPoint()));
    }
    polygon_lasso_.button_down = false;
    polygon_lasso_.freehand_drawn = false;
    if (polygon_lasso_.from_lasso && !event.modifiers().testFlag(Qt::AltModifier)) {
        finish_polygon_lasso();
    }
    update();
}

void CanvasWidget::pop_polygon_lasso_vertex() {
    if (!polygon_lasso_.active) {
        return;
    }
    // The first group is the starting vertex, so popping it ends the outline.
    if (polygon_lasso_.groups.size() <= 1) {
        cancel_polygon_lasso();
        return;
    }
    polygon_lasso_.groups.pop_back();
    // The groups hold indices, hence + 1 for the size: {0, 39, 40} pops to {0, 39} and keeps 40
    // vertices.
    polygon_lasso_.vertices.resize(static_cast<qsizetype>(polygon_lasso_.groups.back()) + 1);
    polygon_lasso_.rubber_end = document_position(last_widget_position_);
    update();
}

void CanvasWidget::cancel_polygon_lasso() {
    if (!polygon_lasso_.active) {
        return;
    }
    polygon_lasso_ = PolygonLassoState();
    update();
}

void CanvasWidget::finish_polygon_lasso() {
    if (!polygon_lasso_.active) {
        return;
    }
    // Copied out first, because cancel_polygon_lasso resets the state that holds them.
    const QPolygon vertices(polygon_lasso_.vertices);
    const bool from_lasso = polygon_lasso_.from_lasso;
    cancel_polygon_lasso();
    if (document_ == nullptr || vertices.size() <= 2) {
        return;
    }
    // Placing vertices leaves the selection alone, so the snapshot can wait until here. It must
    // precede the combine and be cleared after the history entry has read it.
    capture_selection_before_edit();
    combine_selection_from_lasso(vertices);
    record_selection_history(from_lasso ? tr("Lasso") : tr("Polygonal Lasso"), selection_snapshot_before_edit(),
                             false);
    clear_selection_before_edit();
    refresh_info_display();
    update();
}

}  // namespace velmor::ui
