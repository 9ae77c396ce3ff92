// Path Select picks whole components, Direct Select single anchors,
// segments and handles, of the path edit target and (Direct Select) of the
// other shape layers selected in the layers panel. The press chooses what is
// selected and which drag follows; moves are coalesced into one queued drag
// step; the release finishes a marquee.

#include <QApplication>
#include <QCoreApplication>
#include <QLineF>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_path_paint.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Turns presses, moves and releases into point selections and drags. The press settles the
// selection and stores the drag in path_drag_kind_, which the later handlers follow: 0 is none, 1
// moves the selected points, 2 and 3 pull one of the two handles, 4 is a marquee. Moves only
// record the latest pointer position for a queued step, and the release flushes that step before
// it welds, inserts an anchor or evaluates the marquee. Points of the target live in
// selected_path_points_, those of other layers in extra_path_point_selections_ under their layer
// id.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Whether a Path Select marquee reaches a subpath: an anchor inside, a closed
// outline meeting the rectangle, or an open outline crossing one of its sides.
[[nodiscard]] bool marquee_hits_subpath(const PathSubpath& subpath, const QRectF& rect) {
    for (const PathAnchor& anchor : subpath.anchors) {
        if (rect.contains(QPointF(anchor.x, anchor.y))) {
            return true;
        }
    }
    const QPainterPath outline = subpath_painter_path(subpath);
    // QPainterPath::intersects also counts the enclosed area, so a marquee drawn wholly inside a
    // closed outline hits it. It would treat an open outline as closed too, which is why that one
    // is tested edge by edge below.
    if (subpath.closed) {
        return outline.intersects(rect);
    }
    const std::array<QLineF, 4> sides{
        QLineF(rect.topLeft(), rect.topRight()), QLineF(rect.topRight(), rect.bottomRight()),
        QLineF(rect.bottomRight(), rect.bottomLeft()), QLineF(rect.bottomLeft(), rect.topLeft())};
    // The curves are flattened to polygons first. A point inside is a hit, but a long edge can
    // also pass through the rectangle with both ends outside, so the edges are tested against the
    // four sides too.
    for (const QPolygonF& polygon : outline.toSubpathPolygons(QTransform())) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            if (rect.contains(polygon[i])) {
                return true;
            }
            if (i == 0) {
                continue;
            }
            const QLineF edge(polygon[i - 1], polygon[i]);
            for (const QLineF& side : sides) {
                // A bounded intersection lies on both segments, not merely on their extensions.
                if (edge.intersects(side) == QLineF::BoundedIntersection) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

// The swap can only be on while one of the two arrows is the chosen tool; a request under another
// tool switches it off. The hover target is forgotten on a change, because the other arrow reacts
// to different parts of the path.
void CanvasWidget::set_arrow_swap(bool swap) {
    const bool value = swap && (tool_ == PathSelect || tool_ == DirectSelect);
    if (value == arrow_swap_) {
        return;
    }
    arrow_swap_ = value;
    path_hover_target_ = PathHoverTarget::none;
    apply_arrow_cursor();
    update();
}

void CanvasWidget::apply_arrow_cursor() {
    if (tool_ != PathSelect && tool_ != DirectSelect) {
        return;
    }
    // A running transform has cursors of its own, which take precedence over the arrows.
    if (path_transform_.active) {
        apply_path_transform_cursor(last_widget_position_, path_transform_.modifiers);
        return;
    }
    // Qt's own shapes until the tool cursors are drawn.
    const bool direct = path_edit_tool() == DirectSelect;
    // The cross shows where a Direct Select click would hit a segment. It is left out during a
    // drag, so that passing over a segment doesn't change the cursor.
    if (direct && path_drag_kind_ == 0 && path_edit_target_path() != nullptr && !edit_locked_ &&
        path_hover_target_at(QPointF(last_widget_position_)) == PathHoverTarget::segment) {
        setCursor(Qt::CrossCursor);
    } else {
        setCursor(direct ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

// The chosen tool must itself be an arrow, since path_edit_tool() can also report one while
// another tool borrows the path handlers.
bool CanvasWidget::direct_select_click_adds_point() const {
    return (tool_ == PathSelect || tool_ == DirectSelect) && path_edit_tool() == DirectSelect &&
           path_edit_target_path() != nullptr && !edit_locked_;
}

// Clears what the previous drag left behind, including its snap rectangles, which have to be
// collected anew. All three points start at the press, so the first step begins with no offset.
// path_drag_kind_ is not touched; the caller sets it afterwards.
void CanvasWidget::reset_path_drag_state(QPointF document_point) {
    path_drag_handle_alt_ = false;
    path_drag_duplicate_ = false;
    path_edit_undo_armed_ = false;
    path_weld_candidate_.reset();
    pending_segment_click_.reset();
    path_drag_applied_total_ = QPointF();
    shape_drag_snap_rects_.clear();
    shape_drag_snap_excluded_ids_.clear();
    shape_drag_snap_collected_ = false;
    shape_drag_past_threshold_ = false;
    path_drag_update_queued_ = false;
    path_drag_press_point_ = document_point;
    path_drag_last_point_ = document_point;
    path_drag_current_point_ = document_point;
}

// Returns true when the press is used up, also when it only reports an error. The hits are tried
// in order: handle, whole subpath with Alt, anchor of the target, anchor of another layer, segment
// of the target, segment of another layer, another path, component interior, marquee. Small parts
// come before the larger ones they lie on and would be hard to reach in another order.
bool CanvasWidget::handle_path_edit_press(const QMouseEvent* event, QPointF document_point) {
    const QPointF w = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool left = event->button() == Qt::LeftButton;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Ctrl has to be settled before path_edit_tool() is read below, so that this very press
    // already acts with the swapped arrow.
    if ((tool_ == PathSelect || tool_ == DirectSelect) && left && !path_transform_.active) {
        set_arrow_swap(modifiers.testFlag(Qt::ControlModifier));
    }
    CanvasTool tool = path_edit_tool();
    if ((tool != PathSelect && tool != DirectSelect) || !left) {
        return false;
    }
    if (edit_locked_) {
        show_edit_locked_message();
        return true;
    }
    if (path_transform_.active) {
        return handle_path_transform_press(document_point, w, modifiers);
    }
    drop_point_selection_if_target_changed();
    // Starts the press over once the target has changed, because the pointer to the old target and
    // the hits found on it no longer apply. The flag keeps the second pass from changing the
    // target again, so the recursion ends after one level.
    const auto press_again = [this, event, document_point] {
        path_press_retargeted_ = true;
        const bool consumed = handle_path_edit_press(event, document_point);
        path_press_retargeted_ = false;
        return consumed;
    };
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        // Without a target the press may adopt the path under the pointer. The error appears only
        // if nothing there can be taken.
        if (!path_press_retargeted_ && retarget_path_pick(path_pick_at(w))) {
            clear_path_edit_selection();
            return press_again();
        }
        report_status_error(translated("Select a shape layer or draw a path first"));
        return true;
    }
    // The two arrows select in different units. Direct Select drops a selection made by groups,
    // while Path Select widens loose points to their whole groups.
    if (!selected_path_points_.empty() || !extra_path_point_selections_.empty()) {
        if (tool == DirectSelect && path_selection_by_groups_) {
            selected_path_points_.clear();
            extra_path_point_selections_.clear();
            notify_path_selection_changed();
        } else if (tool == PathSelect && !path_selection_by_groups_) {
            expand_path_selection_to_groups();
        }
    }
    path_selection_by_groups_ = tool == PathSelect;
    reset_path_drag_state(document_point);
    // Copied after the switch of units above, so that finish compares against it and notifies only
    // when this press has picked something different.
    const PathPointSet selection_before = selected_path_points_;
    const ExtraPathPointSelections extra_before = extra_path_point_selections_;
    const auto finish = [&] {
        if (selected_path_points_ != selection_before || extra_path_point_selections_ != extra_before) {
            notify_path_selection_changed();
        }
        update();
        return true;
    };
    const auto clear_both = [this] {
        selected_path_points_.clear();
        extra_path_point_selections_.clear();
    };
    const auto subpath_anchors = [](const VectorPath& path, int s) {
        PathPointSet points;
        for (std::size_t a = 0; a < path.subpaths[static_cast<std::size_t>(s)].anchors.size(); ++a) {
            points.insert(PathPoint{s, static_cast<int>(a)});
        }
        return points;
    };

    // A control handle of a selected anchor.
    if (tool == DirectSelect) {
        PathPoint handle_anchor;
        if (const int side = path_handle_at(w, handle_anchor); side != 0) {
            // The sign of the side tells the handles apart: negative gives kind 2, positive kind
            // 3. The selection stays as it is, so finish isn't needed.
            path_drag_kind_ = side < 0 ? 2 : 3;
            path_drag_anchor_ = handle_anchor;
            path_drag_handle_alt_ = alt;
            update();
            return true;
        }
    }
    // Alt with Direct Select: the whole subpath under the pointer.
    if (tool == DirectSelect && alt) {
        int subpath = path_anchor_at(w).first;
        PathPoint segment;
        double t = 0.0;
        // The segment is only searched when no anchor was hit. If neither is found, the Alt press
        // goes on to the ordinary tests below.
        if (subpath < 0 && path_segment_at(w, segment, t)) {
            subpath = segment.first;
        }
        if (subpath >= 0) {
            if (!shift) {
                clear_both();
            }
            const PathPointSet points = subpath_anchors(*target, subpath);
            selected_path_points_.insert(points.begin(), points.end());
            path_drag_kind_ = 1;
            path_drag_anchor_ = PathPoint{subpath, 0};
            return finish();
        }
    }
    // An anchor of the target.
    if (const std::optional<PathPoint> hit = anchor_hit_in(*target, w)) {
        if (tool == PathSelect) {
            const int group = target->subpaths[static_cast<std::size_t>(hit->first)].shape_group;
            // The whole shape group is pressed, not just the anchor. A false result means that no
            // drag follows; otherwise Alt marks the drag as one that duplicates.
            if (path_select_press_group(*target, group, shift)) {
                path_drag_duplicate_ = alt;
                path_drag_kind_ = 1;
                path_drag_anchor_ = *hit;
            } else {
                path_drag_kind_ = 0;
            }
        } else {
            // Shift toggles the anchor. A plain press on an anchor that is already selected keeps
            // the selection, so that several points can be dragged together.
            if (shift) {
                if (!selected_path_points_.erase(*hit)) {
                    selected_path_points_.insert(*hit);
                }
            } else if (!selected_path_points_.contains(*hit)) {
                selected_path_points_ = {*hit};
                extra_path_point_selections_.clear();
            }
            path_drag_kind_ = 1;
            path_drag_anchor_ = *hit;
        }
        return finish();
    }
    // An anchor or segment of another selected shape layer.
    const auto press_other_layers = [&](bool segments) {
        if (tool != DirectSelect) {
            return false;
        }
        for (const std::uint64_t id : panel_selected_layer_ids_) {
            const Layer* layer = extra_edit_shape_layer(id);
            if (layer == nullptr) {
                continue;
            }
            const VectorPath& path = layer->vector_shape()->path;
            PathPointSet points;
            if (!segments) {
                if (const std::optional<PathPoint> hit = anchor_hit_in(path, w)) {
                    points.insert(*hit);
                }
            } else {
                PathPoint segment;
                double t = 0.0;
                if (segment_hit_in(path, w, segment, t)) {
                    const int n =
                        static_cast<int>(path.subpaths[static_cast<std::size_t>(segment.first)].anchors.size());
                    // A segment is selected through its two end anchors. The modulo wraps the
                    // closing segment: with four anchors, segment 3 gives 3 and 0.
                    points = {segment, PathPoint{segment.first, (segment.second + 1) % n}};
                }
            }
            if (points.empty()) {
                continue;
            }
            // Shift toggles an anchor but only ever adds the ends of a segment. An entry that
            // becomes empty is removed, so that no layer stays listed without points.
            if (shift) {
                PathPointSet& entry = extra_path_point_selections_[id];
                if (!segments && entry.contains(*points.begin())) {
                    entry.erase(*points.begin());
                } else {
                    entry.insert(points.begin(), points.end());
                }
                if (entry.empty()) {
                    extra_path_point_selections_.erase(id);
                }
            } else {
                // If the hit points are all selected already, the selection is kept for a common
                // drag. Otherwise they replace it on the target and on the other layers.
                const auto found = extra_path_point_selections_.find(id);
                const bool all = found != extra_path_point_selections_.end() &&
                                 std::all_of(points.begin(), points.end(),
                                             [&found](const PathPoint& p) { return found->second.contains(p); });
                if (!all) {
                    clear_both();
                    extra_path_point_selections_[id] = points;
                }
            }
            path_drag_kind_ = 1;
            // The pair -1, -1 says that the grabbed point is not an anchor of the target.
            path_drag_anchor_ = PathPoint{-1, -1};
            return true;
        }
        return false;
    };
    if (press_other_layers(false)) {
        return finish();
    }
    // A segment of the target.
    {
        PathPoint segment;
        double t = 0.0;
        if (path_segment_at(w, segment, t)) {
            const auto& anchors = target->subpaths[static_cast<std::size_t>(segment.first)].anchors;
            const PathPoint first = segment;
            const PathPoint second{segment.first, (segment.second + 1) % static_cast<int>(anchors.size())};
            if (tool == PathSelect) {
                const int group = target->subpaths[static_cast<std::size_t>(segment.first)].shape_group;
                if (path_select_press_group(*target, group, shift)) {
                    path_drag_duplicate_ = alt;
                    path_drag_kind_ = 1;
                    path_drag_anchor_ = segment;
                } else {
                    path_drag_kind_ = 0;
                }
                return finish();
            }
            // Shift adds both ends and doesn't prepare a click that inserts an anchor.
            if (shift) {
                selected_path_points_.insert(first);
                selected_path_points_.insert(second);
            } else {
                if (!selected_path_points_.contains(first) || !selected_path_points_.contains(second)) {
                    selected_path_points_ = {first, second};
                    extra_path_point_selections_.clear();
                }
                // It is still open whether this press becomes a click or a drag. The insertion is
                // held back here: handle_path_edit_move drops it once the pointer has moved far
                // enough, and handle_path_edit_release carries it out otherwise.
                if (direct_select_click_adds_point()) {
                    const PathAnchor& a = anchors[static_cast<std::size_t>(first.second)];
                    const PathAnchor& b = anchors[static_cast<std::size_t>(second.second)];
                    // The position from the hit test is refined with the press point in document
                    // coordinates, which decides where on the segment the new anchor goes.
                    const double refined = nearest_segment_t(a, b, t, document_point).first;
                    pending_segment_click_ =
                        PendingSegmentClick{PenHoverHit{PenHoverAction::add_anchor, {-1, -1}, segment, refined}, w};
                }
            }
            path_drag_kind_ = 1;
            path_drag_anchor_ = segment;
            return finish();
        }
    }
    if (press_other_layers(true)) {
        return finish();
    }
    // Another layer or document path under the pointer.
    if (!path_press_retargeted_) {
        // Reached when nothing of the target's anchors or segments was hit. A second pass skips
        // this and goes on to the component or the marquee.
        const PathPick pick = path_pick_at(w);
        if (pick.layer != nullptr || pick.path_id) {
            bool keep_target = false;
            if (tool == PathSelect && pick.path_id) {
                const DocumentPath* picked = nullptr;
                for (const DocumentPath& path : document_->paths()) {
                    if (path.id() == *pick.path_id) {
                        picked = &path;
                    }
                }
                // Path Select stays with the target when the press lies inside one of its
                // components and misses the outline of the picked document path. Otherwise the
                // interior of that other path would take the press away from the component.
                keep_target = picked != nullptr && !document_path_outline_hit(*picked, w) &&
                              shape_group_containing(*target, document_point).has_value();
            }
            if (!keep_target && retarget_path_pick(pick)) {
                clear_path_edit_selection();
                return press_again();
            }
        }
    }
    // Inside a component, with Path Select.
    if (tool == PathSelect) {
        if (const std::optional<int> group = shape_group_containing(*target, document_point)) {
            if (path_select_press_group(*target, *group, shift)) {
                path_drag_duplicate_ = alt;
                path_drag_kind_ = 1;
                // The press fell on the interior, so there is no grabbed anchor to name.
                path_drag_anchor_ = PathPoint{-1, -1};
            } else {
                path_drag_kind_ = 0;
            }
            return finish();
        }
    }
    // A marquee.
    path_drag_kind_ = 4;
    // The corner can differ from the pointer once modifiers constrain it, so both are kept.
    path_marquee_start_ = document_point;
    path_marquee_corner_ = document_point;
    path_marquee_pointer_ = document_point;
    // With Shift the old selection stays, and the release adds to it.
    if (!shift) {
        clear_both();
    }
    return finish();
}

// Uses up the press in each case where it can't go on. Without a target it asks for the topmost
// layer under the pointer to be selected and then looks again, since the request need not produce
// an editable path.
bool CanvasWidget::handle_shape_ctrl_press(const QMouseEvent* event, QPointF document_point) {
    if (edit_locked_) {
        show_edit_locked_message();
        return true;
    }
    if (path_edit_target_path() == nullptr) {
        if (const Layer* layer = topmost_path_pick_layer_at(event->position())) {
            request_layer_selection({layer->id()}, layer->id());
        }
        if (path_edit_target_path() == nullptr) {
            return true;
        }
    }
    // Both are set before the press is passed on, because handle_path_edit_press turns down a
    // press unless path_edit_tool() reports an arrow.
    shape_ctrl_press_ = true;
    set_shape_ctrl_path_select(true);
    return handle_path_edit_press(event, document_point);
}

void CanvasWidget::set_shape_ctrl_path_select(bool on) {
    // Only a shape tool can switch this on. An unchanged value returns early and saves the cursor
    // update and the repaint.
    const bool value = on && shape_tool_active();
    if (value == shape_ctrl_path_select_) {
        return;
    }
    shape_ctrl_path_select_ = value;
    path_hover_target_ = PathHoverTarget::none;
    update_tool_cursor();
    update();
}

// Lets the Move tool drag a vector mask by selecting all its anchors and starting an ordinary
// point drag. False leaves the press to other handling: it needs a plain left press with the mask
// as edit target, and a mask that is linked. A lock or an empty path returns true instead, after
// telling the user.
bool CanvasWidget::handle_move_vector_mask_press(const QMouseEvent& event, QPointF document_position) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (tool_ != Move || event.button() != Qt::LeftButton || edit_target_ != LayerEditTarget::VectorMask ||
        modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    const Layer* layer = vector_mask_target_layer();
    if (layer == nullptr || layer->vector_mask()->unlinked) {
        return false;
    }
    if (edit_locked_) {
        show_edit_locked_message();
        return true;
    }
    if (layer_effectively_locks_position(*layer)) {
        report_status_error(translated("Layer position is locked."));
        return true;
    }
    const VectorPath& path = layer->vector_mask()->path;
    if (path.empty()) {
        report_status_error(
            translated("The vector mask has no path to move yet. Draw one with the Pen or a shape tool."));
        return true;
    }
    clear_path_edit_selection();
    // Taking every anchor of every subpath makes the drag shift the path as a whole, without
    // changing its shape.
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        for (std::size_t a = 0; a < path.subpaths[s].anchors.size(); ++a) {
            selected_path_points_.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
        }
    }
    // Records that the Move tool has borrowed the path selection. The drag state is reset before
    // the kind is set, as in handle_path_edit_press.
    move_tool_path_select_ = true;
    path_selection_by_groups_ = true;
    reset_path_drag_state(document_position);
    path_drag_kind_ = 1;
    path_drag_anchor_ = PathPoint{0, 0};
    notify_path_selection_changed();
    update();
    return true;
}

bool CanvasWidget::handle_path_edit_move(const QMouseEvent* event, QPointF document_point) {
    const CanvasTool tool = path_edit_tool();
    if (tool != PathSelect && tool != DirectSelect) {
        return false;
    }
    if (path_transform_.active) {
        handle_path_transform_move(event, document_point);
        apply_path_transform_cursor(event->position().toPoint(), event->modifiers());
        return true;
    }
    // The hover hint is refreshed only while no button is held. The move counts as handled in
    // either case.
    if (path_drag_kind_ == 0 || !event->buttons().testFlag(Qt::LeftButton)) {
        if (path_drag_kind_ == 0 && event->buttons() == Qt::NoButton) {
            update_path_select_hover_hint(path_hover_target_at(event->position()));
        }
        return true;
    }
    if (path_drag_kind_ == 4) {
        path_marquee_pointer_ = document_point;
        // Only the corner follows the constraint from the modifiers; the line above keeps the
        // pointer as it came.
        path_marquee_corner_ = constrain_marquee_current(document_point, event->modifiers());
        update();
        return true;
    }
    if (pending_segment_click_) {
        const QPointF moved = event->position() - pending_segment_click_->press_point;
        // The distance is the sum of both axes in widget pixels. With a threshold of 10, a move of
        // 6 across and 3 down gives 9 and still counts as a click. Once past it, the insertion is
        // dropped for good and the press becomes a drag, even if the pointer returns.
        if (std::abs(moved.x()) + std::abs(moved.y()) < QApplication::startDragDistance()) {
            return true;
        }
        pending_segment_click_.reset();
    }
    path_drag_current_point_ = document_point;
    path_drag_modifiers_ = event->modifiers();
    // Moves that arrive before the event loop runs the queued call share it. They only overwrite
    // the point and modifiers above, so a slow step doesn't build up a backlog.
    if (!path_drag_update_queued_) {
        path_drag_update_queued_ = true;
        QMetaObject::invokeMethod(this, &CanvasWidget::flush_pending_path_edit_drag, Qt::QueuedConnection);
    }
    return true;
}

bool CanvasWidget::handle_path_edit_release(const QMouseEvent* event) {
    const CanvasTool tool = path_edit_tool();
    if (tool != PathSelect && tool != DirectSelect) {
        return false;
    }
    if (event->button() != Qt::LeftButton) {
        return true;
    }
    if (path_transform_.active) {
        // The transform itself stays active after the release; only the drag of its handle ends.
        path_transform_.drag_handle = TransformHandle::None;
        path_transform_.drag_kind = TransformDragKind::None;
        return true;
    }
    // The last move may still be waiting in the queue. It is applied now, so that the weld works
    // on the final position, and the weld in turn comes before the rasters are finished, because
    // it edits the path again.
    flush_pending_path_edit_drag();
    if (path_drag_kind_ == 1 && path_weld_candidate_) {
        weld_dragged_path_point();
    }
    finish_path_drag_rasters();
    path_weld_candidate_.reset();
    if (pending_segment_click_) {
        // Copied out and cleared together with the drag kind, so that the edit runs with no click
        // or drag pending.
        const PendingSegmentClick click = *pending_segment_click_;
        pending_segment_click_.reset();
        path_drag_kind_ = 0;
        clear_move_snap_guides();
        if (apply_pen_hover_edit(click.hit)) {
            // The new anchor comes right after the start of its segment: splitting segment 2 gives
            // anchor 3. The selection moves to it only if the edit succeeded.
            selected_path_points_ = {PathPoint{click.hit.segment.first, click.hit.segment.second + 1}};
            extra_path_point_selections_.clear();
            notify_path_selection_changed();
        }
        restore_path_drag_effects();
        update();
        return true;
    }
    // Fetched here and not earlier, because a weld above may have replaced the path.
    const VectorPath* target = path_edit_target_path();
    if (path_drag_kind_ == 4 && target != nullptr) {
        path_selection_by_groups_ = tool == PathSelect;
        // Normalised, because a marquee drawn to the left or upwards has a negative size and would
        // contain nothing.
        const QRectF rect = QRectF(path_marquee_start_, path_marquee_corner_).normalized();
        const PathPointSet before = selected_path_points_;
        const ExtraPathPointSelections extra_before = extra_path_point_selections_;
        const auto add_inside = [&rect](const VectorPath& path, PathPointSet& into) {
            for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
                const auto& anchors = path.subpaths[s].anchors;
                for (std::size_t a = 0; a < anchors.size(); ++a) {
                    if (rect.contains(QPointF(anchors[a].x, anchors[a].y))) {
                        into.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
                    }
                }
            }
        };
        if (tool == DirectSelect) {
            add_inside(*target, selected_path_points_);
            for (const std::uint64_t id : panel_selected_layer_ids_) {
                if (const Layer* layer = extra_edit_shape_layer(id)) {
                    // Collected apart first, so that a layer with no anchor in the rectangle gets
                    // no empty entry.
                    PathPointSet inside;
                    add_inside(layer->vector_shape()->path, inside);
                    if (!inside.empty()) {
                        extra_path_point_selections_[id].insert(inside.begin(), inside.end());
                    }
                }
            }
        } else {
            // The groups are found first and selected in a second pass. If a ring consists of two
            // subpaths in one group, touching the outer one selects the anchors of both.
            std::set<int> groups;
            for (const PathSubpath& subpath : target->subpaths) {
                if (marquee_hits_subpath(subpath, rect)) {
                    groups.insert(subpath.shape_group);
                }
            }
            for (std::size_t s = 0; s < target->subpaths.size(); ++s) {
                if (!groups.contains(target->subpaths[s].shape_group)) {
                    continue;
                }
                for (std::size_t a = 0; a < target->subpaths[s].anchors.size(); ++a) {
                    selected_path_points_.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
                }
            }
        }
        if (selected_path_points_ != before || extra_path_point_selections_ != extra_before) {
            notify_path_selection_changed();
        }
    }
    // Cleared for every kind of drag, which also stops draw_path_marquee from painting the
    // rectangle on the next update.
    path_drag_kind_ = 0;
    clear_move_snap_guides();
    restore_path_drag_effects();
    update();
    return true;
}

void CanvasWidget::draw_path_marquee(QPainter& painter) {
    if (path_drag_kind_ != 4) {
        return;
    }
    // The corners are mapped to the screen before the outline is built, so the dashes and the line
    // width don't grow with the zoom.
    const PathScreenMapping mapping = path_screen_mapping();
    QPainterPath outline;
    const QPointF a = mapping.to_screen(path_marquee_start_.x(), path_marquee_start_.y());
    const QPointF c = mapping.to_screen(path_marquee_corner_.x(), path_marquee_corner_.y());
    outline.addRect(QRectF(a, c).normalized());
    painter.save();
    draw_path_outline(painter, outline, kPathBlue, Qt::DashLine);
    painter.restore();
}

}  // namespace velmor::ui
