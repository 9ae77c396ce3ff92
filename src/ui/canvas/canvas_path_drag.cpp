// One step of a Path or Direct Select drag: the selected anchors (or whole
// components) of the target and of other selected shape layers move, or one
// control point of an anchor does. Steps run at most once per event-loop
// pass with the newest pointer point; a step that moves nothing writes
// nothing. The first step of an Alt-drag duplicates the components.

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// The context is spelled out because a free function has no tr() of its own; the lookup finds only
// texts filed under exactly this string.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// The shape groups of the subpaths holding selected anchors, each once, in the order met.
[[nodiscard]] std::vector<int> groups_of(const VectorPath& path, const PathPointSet& points) {
    std::vector<int> groups;
    for (const PathPoint& point : points) {
        // Only the subpath index is checked here. A point whose anchor index is out of range still
        // contributes its group, while move_selected skips such a point.
        if (point.first < 0 || point.first >= static_cast<int>(path.subpaths.size())) {
            continue;
        }
        const int group = path.subpaths[static_cast<std::size_t>(point.first)].shape_group;
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
            groups.push_back(group);
        }
    }
    return groups;
}

// Moves every selected anchor that exists; the count moved.
std::size_t move_selected(VectorPath& path, const PathPointSet& points, QPointF by) {
    std::size_t moved = 0;
    for (const PathPoint& point : points) {
        if (point.first < 0 || point.first >= static_cast<int>(path.subpaths.size())) {
            continue;
        }
        auto& anchors = path.subpaths[static_cast<std::size_t>(point.first)].anchors;
        if (point.second < 0 || point.second >= static_cast<int>(anchors.size())) {
            continue;
        }
        move_path_anchor(anchors[static_cast<std::size_t>(point.second)], by.x(), by.y());
        // Counted only once both indexes have passed, so a caller can compare the result with
        // path_anchor_count and learn whether the whole path moved.
        ++moved;
    }
    return moved;
}

}  // namespace

// Runs the step that is waiting, if there is one, with the stored pointer point and modifiers, so
// the newest position is not lost. The flag is cleared first, so a second call does nothing. Kind
// 4, the marquee, has no step to run here.
void CanvasWidget::flush_pending_path_edit_drag() {
    if (!path_drag_update_queued_) {
        return;
    }
    path_drag_update_queued_ = false;
    if (path_drag_kind_ >= 1 && path_drag_kind_ <= 3) {
        update_path_edit_drag(path_drag_current_point_, path_drag_modifiers_);
    }
}

// With Shift the marquee becomes a square whose side is the shorter of the two distances, while
// each axis keeps its own direction. From a start of (10, 10) and a pointer at (40, -10), d is
// (30, -20), size is 20 and the corner returned is (30, -10).
QPointF CanvasWidget::constrain_marquee_current(QPointF point, Qt::KeyboardModifiers modifiers) const {
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        return point;
    }
    const QPointF d = point - path_marquee_start_;
    const double size = std::min(std::abs(d.x()), std::abs(d.y()));
    return path_marquee_start_ + QPointF(std::copysign(size, d.x()), std::copysign(size, d.y()));
}

// Drops points whose subpath or anchor index no longer exists in the path. The subpath index is
// tested before it is used to reach the anchors, so the order of the conditions matters. Listeners
// hear of it only if the size changed.
void CanvasWidget::prune_path_edit_selection(const VectorPath& path) {
    const std::size_t before = selected_path_points_.size();
    std::erase_if(selected_path_points_, [&path](const PathPoint& p) {
        return p.first < 0 || p.second < 0 || p.first >= static_cast<int>(path.subpaths.size()) ||
               p.second >= static_cast<int>(path.subpaths[static_cast<std::size_t>(p.first)].anchors.size());
    });
    if (selected_path_points_.size() != before) {
        notify_path_selection_changed();
    }
}

// Appends a copy of each component that holds a selected anchor and moves the selection onto the
// copies. The drag step that follows therefore moves the copies, and the originals stay where they
// were.
void CanvasWidget::duplicate_dragged_groups() {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return;
    }
    std::set<int> groups;
    for (const PathPoint& point : selected_path_points_) {
        if (point.first >= 0 && point.first < static_cast<int>(target->subpaths.size())) {
            groups.insert(target->subpaths[static_cast<std::size_t>(point.first)].shape_group);
        }
    }
    if (groups.empty()) {
        return;
    }
    VectorPath copy = *target;
    // Read once before anything is appended and then counted up by hand, so each copied group gets
    // a number of its own. With groups 1 and 3 selected, next at 4 and a subpath of group 3 met
    // first, 3 becomes 4 and 1 becomes 5.
    int next = copy.next_shape_group();
    std::map<int, int> copies;
    PathPointSet selection;
    const std::size_t count = target->subpaths.size();
    for (std::size_t s = 0; s < count; ++s) {
        const int group = target->subpaths[s].shape_group;
        if (!groups.contains(group)) {
            continue;
        }
        // Subpaths that share a source group must share the new one too, or a component made of
        // several subpaths would fall apart. Only the first subpath of a group uses up a number.
        const auto [entry, fresh] = copies.try_emplace(group, next);
        if (fresh) {
            ++next;
        }
        PathSubpath duplicate = target->subpaths[s];
        duplicate.shape_group = entry->second;
        // Taken before the push_back, so it is the index the duplicate is about to get. The new
        // selection covers all anchors of the duplicate, even if only one was selected in the
        // source.
        const int index = static_cast<int>(copy.subpaths.size());
        for (std::size_t a = 0; a < duplicate.anchors.size(); ++a) {
            selection.insert(PathPoint{index, static_cast<int>(a)});
        }
        copy.subpaths.push_back(std::move(duplicate));
    }
    std::vector<int> touched;
    for (const auto& [source, copied] : copies) {
        touched.push_back(copied);
    }
    apply_path_edit(std::move(copy), translated("Duplicate shape"), touched, copies);
    // Replaced after the edit is applied, since these indexes point at subpaths that exist only in
    // the new path. Selections on other layers are dropped, so the rest of this drag moves just
    // the copies.
    selected_path_points_ = std::move(selection);
    extra_path_point_selections_.clear();
    notify_path_selection_changed();
}

// Runs one step in stages: make the Alt copies if due, work out the movement w since the previous
// step, write the other selected layers, then write the target. Early exits also return true, so
// the result does not tell whether anything moved.
bool CanvasWidget::update_path_edit_drag(QPointF document_point, Qt::KeyboardModifiers modifiers) {
    path_drag_update_queued_ = false;
    const CanvasTool tool = path_edit_tool();
    if (path_edit_target_path() == nullptr) {
        return true;
    }
    if (path_drag_duplicate_ && path_drag_kind_ == 1) {
        // Cleared before the call so that later steps of the same drag make no further copies. The
        // target is asked for again afterwards because the duplication has applied an edit.
        path_drag_duplicate_ = false;
        duplicate_dragged_groups();
        if (path_edit_target_path() == nullptr) {
            return true;
        }
    }
    QPointF w;
    bool weld_hint_due = false;
    if (path_drag_kind_ == 1) {
        // An anchor drag is measured from the press point, not from the previous step, so snapping
        // and constraining see the full movement and their corrections do not add up from step to
        // step.
        QPointF total = document_point - path_drag_press_point_;
        if (tool == PathSelect) {
            total = snapped_shape_drag_total(*path_edit_target_path(), total, modifiers);
        } else if (modifiers.testFlag(Qt::ShiftModifier)) {
            total = constrain_to_45_degrees(total);
        }
        // The previous candidate is kept so the step can tell a new weld target from one already
        // shown. That limits the repaint and the status hint to the moments when it changes.
        const std::optional<PathPoint> previous_candidate = path_weld_candidate_;
        path_weld_candidate_.reset();
        const VectorPath& path = *path_edit_target_path();
        // Welding is offered only when a single anchor is dragged with Direct Select, nothing is
        // selected on other layers and Alt is up.
        if (tool == DirectSelect && selected_path_points_.size() == 1 && extra_path_point_selections_.empty() &&
            !modifiers.testFlag(Qt::AltModifier)) {
            const auto [ds, da] = *selected_path_points_.begin();
            if (ds >= 0 && ds < static_cast<int>(path.subpaths.size()) && da >= 0 &&
                da < static_cast<int>(path.subpaths[static_cast<std::size_t>(ds)].anchors.size())) {
                const PathAnchor& dragged =
                    path.subpaths[static_cast<std::size_t>(ds)].anchors[static_cast<std::size_t>(da)];
                // Where the anchor would be without welding: the path already contains the applied
                // total, so that is taken off and the new total put on. An anchor pulled from 100
                // to 150 by a raw total of 47 has an applied total of 50; at a raw total of 30 it
                // gives p = 130 and comes free.
                const QPointF p = QPointF(dragged.x, dragged.y) + total - path_drag_applied_total_;
                // The reach is 8 screen pixels expressed in document units: 4 units at zoom 2, 16
                // at zoom 0.5. The lower bound keeps a zoom of zero from dividing by zero.
                double radius = 8.0 / std::max(zoom_, 0.000001);
                QPointF landing;
                for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
                    const auto& anchors = path.subpaths[s].anchors;
                    for (std::size_t a = 0; a < anchors.size(); ++a) {
                        const PathPoint candidate{static_cast<int>(s), static_cast<int>(a)};
                        const double distance = std::hypot(anchors[a].x - p.x(), anchors[a].y - p.y());
                        // The dragged anchor would otherwise find itself. Each hit shrinks the
                        // radius to its own distance, so the nearest anchor wins, and at equal
                        // distance the later one.
                        if (candidate != PathPoint{ds, da} && distance <= radius) {
                            path_weld_candidate_ = candidate;
                            radius = distance;
                            landing = QPointF(anchors[a].x, anchors[a].y);
                        }
                    }
                }
                if (path_weld_candidate_) {
                    // Shifts the total so that the anchor lands exactly on the candidate.
                    total += landing - p;
                }
            }
        }
        // This comes before the test for an empty movement, because the ring may have to appear or
        // vanish although no anchor moves.
        if (path_weld_candidate_ && path_weld_candidate_ != previous_candidate) {
            weld_hint_due = true;
            update();
        } else if (!path_weld_candidate_ && previous_candidate) {
            update();
        }
        // Only the difference from what was applied before is written. The new total is stored
        // right after and must match what the path then contains, or the next step would start
        // from a wrong place.
        w = total - path_drag_applied_total_;
        if (w.isNull()) {
            return true;
        }
        path_drag_applied_total_ = total;
    } else if (path_drag_kind_ == 2 || path_drag_kind_ == 3) {
        // Handle drags add up small differences from the last pointer point; they are neither
        // snapped nor constrained here.
        w = document_point - path_drag_last_point_;
        if (w.isNull()) {
            return true;
        }
    } else {
        return true;
    }
    path_drag_last_point_ = document_point;
    prune_path_edit_selection(*path_edit_target_path());
    prune_extra_path_selection();
    const QString label =
        tool == PathSelect && path_drag_kind_ == 1 ? translated("Move shape") : translated("Edit path");

    if (path_drag_kind_ == 1) {
        // Loops over a copy of the selections, so a change to the member during the writes cannot
        // invalidate the iteration.
        for (const auto& [id, points] : ExtraPathPointSelections(extra_path_point_selections_)) {
            const Layer* layer = extra_edit_shape_layer(id);
            if (layer == nullptr || points.empty()) {
                continue;
            }
            VectorPath path = layer->vector_shape()->path;
            const std::size_t moved = move_selected(path, points, w);
            const std::vector<int> groups = groups_of(path, points);
            arm_path_edit_undo(label);
            Layer* writable = mutable_layer(layer);
            if (writable == nullptr) {
                continue;
            }
            // If every anchor of the layer's path moved, the step is a pure translation, and the
            // offset is passed along with the path; otherwise none is given.
            const bool whole = moved == path_anchor_count(path);
            write_shape_layer_path(*writable, std::move(path), groups, {},
                                   whole ? std::optional<QPointF>(w) : std::nullopt);
        }
        if (selected_path_points_.empty()) {
            update();
            return true;
        }
    }
    // Asked for again after the writes to the other layers instead of keeping a pointer across
    // them.
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return true;
    }
    VectorPath copy = *target;
    std::vector<int> groups;
    if (path_drag_kind_ == 1) {
        const std::size_t moved = move_selected(copy, selected_path_points_, w);
        groups = groups_of(copy, selected_path_points_);
        if (moved == path_anchor_count(copy)) {
            // Set only for the apply_path_edit call below and reset straight after it, so a later
            // edit cannot mistake itself for a whole translation.
            path_drag_whole_translation_ = w;
        }
    } else {
        const auto [s, a] = path_drag_anchor_;
        if (s < 0 || s >= static_cast<int>(copy.subpaths.size()) || a < 0 ||
            a >= static_cast<int>(copy.subpaths[static_cast<std::size_t>(s)].anchors.size())) {
            return true;
        }
        PathAnchor& anchor = copy.subpaths[static_cast<std::size_t>(s)].anchors[static_cast<std::size_t>(a)];
        // A handle drag with this flag turns the anchor into a corner. The smooth branch below is
        // then skipped and the opposite handle stays put.
        if (path_drag_handle_alt_) {
            anchor.smooth = false;
        }
        // Kind 2 drags the incoming handle, kind 3 the outgoing one. The references let the same
        // arithmetic serve both: h is the dragged handle, o the opposite one.
        const bool incoming = path_drag_kind_ == 2;
        double& hx = incoming ? anchor.in_x : anchor.out_x;
        double& hy = incoming ? anchor.in_y : anchor.out_y;
        double& ox = incoming ? anchor.out_x : anchor.in_x;
        double& oy = incoming ? anchor.out_y : anchor.in_y;
        hx += w.x();
        hy += w.y();
        // On a smooth anchor the opposite handle is turned to stay in line but keeps its length.
        // With the anchor at (0, 0), the dragged handle at (3, 4) and an opposite length of 10,
        // the opposite handle goes to (-6, -8). A dragged handle lying on the anchor has no
        // direction, so the other is left alone.
        if (anchor.smooth) {
            const double length = std::hypot(anchor.x - hx, anchor.y - hy);
            if (length > 1e-9) {
                const double other = std::hypot(ox - anchor.x, oy - anchor.y);
                ox = anchor.x + (anchor.x - hx) / length * other;
                oy = anchor.y + (anchor.y - hy) / length * other;
            }
        }
        groups.push_back(copy.subpaths[static_cast<std::size_t>(s)].shape_group);
    }
    apply_path_edit(std::move(copy), label, groups, {});
    path_drag_whole_translation_.reset();
    if (weld_hint_due && status_callback_) {
        // The hint is worked out from the path as it is after the edit, so the target is fetched
        // once more.
        if (const VectorPath* edited = path_edit_target_path()) {
            status_callback_(path_weld_hint(*edited));
        }
    }
    return true;
}

// Turns the raw total of a Path Select drag into the one to apply. Before the start distance is
// passed the shapes already follow the pointer, only without snapping.
QPointF CanvasWidget::snapped_shape_drag_total(const VectorPath& path, QPointF total, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const QPointF unconstrained = total;
    if (shift && !total.isNull()) {
        total = constrain_to_45_degrees(total);
    }
    if (!shape_drag_past_threshold_) {
        // Uses the unconstrained movement in screen pixels, summed over both axes: (3, 2) at zoom
        // 2 counts as 10. Once passed, the flag stays set here, so returning to the start does not
        // turn snapping off again.
        if ((std::abs(unconstrained.x()) + std::abs(unconstrained.y())) * zoom_ >= QApplication::startDragDistance()) {
            shape_drag_past_threshold_ = true;
        } else {
            clear_move_snap_guides();
            return total;
        }
    }
    // With Shift, snapping is allowed only when the movement lies on one axis. The zero axis is
    // then kept and the other may snap; on a diagonal, a snap would pull the shapes off the
    // constrained direction.
    if (view_aids_.snap_enabled && document_ != nullptr && (!shift || total.x() == 0.0 || total.y() == 0.0)) {
        if (!shape_drag_snap_collected_) {
            collect_shape_drag_snap_sources(path);
        }
        return snap_whole_shape_drag(shape_drag_snap_rects_, shape_drag_snap_excluded_ids_, total,
                                     shift && total.x() == 0.0, shift && total.y() == 0.0,
                                     move_tool_drag_skips_snap(modifiers));
    }
    clear_move_snap_guides();
    return total;
}

// Gathers the rectangles to snap and the layers left out of the snap search, once per drag as long
// as the collected flag stays set. The total applied so far is passed along because the paths
// already include it.
void CanvasWidget::collect_shape_drag_snap_sources(const VectorPath& path) {
    shape_drag_snap_rects_.clear();
    shape_drag_snap_excluded_ids_.clear();
    shape_drag_snap_collected_ = true;
    bool ok =
        append_selected_shape_bounds(path, selected_path_points_, path_drag_applied_total_, shape_drag_snap_rects_);
    if (edit_target_ != LayerEditTarget::VectorMask && !active_document_path_) {
        if (resolved_target_kind() == PathEditTargetKind::text_path && document_ != nullptr &&
            document_->active_layer_id()) {
            shape_drag_snap_excluded_ids_.push_back(*document_->active_layer_id());
        } else if (const Layer* layer = path_edit_target_layer()) {
            shape_drag_snap_excluded_ids_.push_back(layer->id());
        }
    }
    for (const auto& [id, points] : extra_path_point_selections_) {
        const Layer* layer = extra_edit_shape_layer(id);
        if (layer == nullptr || points.empty()) {
            continue;
        }
        // After the first failure no more rectangles are added, yet the layer ids are still
        // collected. A failure anywhere empties the whole list below, so the shapes never snap by
        // only some of their bounds.
        ok = ok && append_selected_shape_bounds(layer->vector_shape()->path, points, path_drag_applied_total_,
                                                shape_drag_snap_rects_);
        shape_drag_snap_excluded_ids_.push_back(id);
    }
    if (!ok) {
        shape_drag_snap_rects_.clear();
    }
}

// Snaps the rectangles as one body and returns the offset to use. With keep_x, offset (0, 20) and
// a snapped delta of (3, 18), the result is (0, 18), and the horizontal guide's moving rectangle
// is shifted by (-3, 0) to match.
QPointF CanvasWidget::snap_whole_shape_drag(const std::vector<QRectF>& moving,
                                            const std::vector<std::uint64_t>& excluded, QPointF offset, bool keep_x,
                                            bool keep_y, bool exact_only) {
    const RectsSnapResult snapped = snapped_rects_delta_with_matches(moving, excluded, offset, false, exact_only);
    const QPointF result(keep_x ? offset.x() : snapped.delta.x(), keep_y ? offset.y() : snapped.delta.y());
    // A kept axis moves the shapes off the snapped place: their side of the line follows.
    const QPointF shift = result - snapped.delta;
    const auto tied = [&shift](SnapMatch match) {
        if (match.valid) {
            match.moving_rect.translate(shift);
        }
        return match;
    };
    // A kept axis did not snap, so it gets an empty match, which also wipes a guide left from an
    // earlier step.
    vertical_snap_guide_ = keep_x ? SnapMatch{} : tied(snapped.x);
    horizontal_snap_guide_ = keep_y ? SnapMatch{} : tied(snapped.y);
    update_move_snap_guides_region();
    return result;
}

// Measures a whole group by building a selection of all its anchors and reusing the drag's bounds
// helper with no applied offset. An unknown group gives an empty selection; failed or missing
// bounds give nullopt.
std::optional<QRectF> CanvasWidget::shape_group_snap_bounds(const VectorPath& path, int group) const {
    PathPointSet all;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        if (path.subpaths[s].shape_group != group) {
            continue;
        }
        for (std::size_t a = 0; a < path.subpaths[s].anchors.size(); ++a) {
            all.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
        }
    }
    std::vector<QRectF> rects;
    if (!append_selected_shape_bounds(path, all, QPointF(), rects) || rects.empty()) {
        return std::nullopt;
    }
    return rects.front();
}

// Reapplies a changed modifier at the last pointer position, so pressing or releasing Shift shows
// without a mouse move. Handle drags, kinds 2 and 3, are not refreshed.
void CanvasWidget::refresh_path_drag_for_modifiers(Qt::KeyboardModifiers modifiers) {
    if (path_drag_kind_ == 4) {
        path_marquee_corner_ = constrain_marquee_current(path_marquee_pointer_, modifiers);
        update();
    } else if (path_drag_kind_ == 1) {
        path_drag_modifiers_ = modifiers;
        update_path_edit_drag(path_drag_current_point_, modifiers);
    }
}

}  // namespace velmor::ui
