// Pen-family clicks on an existing path: what a click at the pointer would do,
// adding, deleting and converting one anchor, deleting the selected anchors,
// and the hint of the hovered kind of target.

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Does not limit t, so callers must pass a value from 0 to 1 to stay between the two points.
[[nodiscard]] QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

// The point indices fit the path.
[[nodiscard]] bool fits(const VectorPath& path, PathPoint point) {
    return point.first >= 0 && point.first < static_cast<int>(path.subpaths.size()) && point.second >= 0 &&
           point.second < static_cast<int>(path.subpaths[static_cast<std::size_t>(point.first)].anchors.size());
}

// Removes the anchors in descending order, then every subpath of fewer than
// two anchors; the groups of the visited subpaths, once each in the order met.
std::vector<int> remove_anchors(VectorPath& path, const PathPointSet& points) {
    std::vector<int> groups;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        // Indices that no longer fit the path are skipped and not treated as an error.
        if (!fits(path, *it)) {
            continue;
        }
        PathSubpath& subpath = path.subpaths[static_cast<std::size_t>(it->first)];
        if (std::ranges::find(groups, subpath.shape_group) == groups.end()) {
            groups.push_back(subpath.shape_group);
        }
        // Going from the highest index down keeps the remaining ones valid: for anchors 1 and 3,
        // removing 3 first leaves 1 in place. Short subpaths are erased only after the loop, for
        // the same reason.
        subpath.anchors.erase(subpath.anchors.begin() + it->second);
    }
    std::erase_if(path.subpaths, [](const PathSubpath& s) { return s.anchors.size() < 2; });
    return groups;
}

}  // namespace

CanvasWidget::PenHoverHit CanvasWidget::pen_hover_hit_raw(QPointF widget_point, QPointF document_point,
                                                          Qt::KeyboardModifiers modifiers) const {
    PenHoverHit hit;
    // While a path is being drawn, existing anchors and segments are ignored; closing is the only
    // hit that can be reported.
    if (pen_session_active_) {
        if (pen_points_.size() >= 3) {
            const PathAnchor& first = pen_points_.front();
            const double distance = std::hypot(document_point.x() - first.x, document_point.y() - first.y) * zoom_;
            if (distance <= 8.0) {
                hit.action = PenHoverAction::close_path;
            }
        }
        return hit;
    }
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return hit;
    }
    // Anchors are tested before segments because an anchor lies on its own segments and could
    // otherwise not be picked.
    if (const std::optional<PathPoint> anchor = anchor_hit_in(*target, widget_point)) {
        hit.anchor = *anchor;
        hit.action = modifiers.testFlag(Qt::AltModifier) ? PenHoverAction::convert_anchor
                                                         : PenHoverAction::delete_anchor;
        return hit;
    }
    // The call also fills in the segment and the position along it, which apply_pen_hover_edit
    // uses to split the curve.
    if (segment_hit_in(*target, widget_point, hit.segment, hit.t)) {
        hit.action = PenHoverAction::add_anchor;
    }
    return hit;
}

CanvasWidget::PenHoverHit CanvasWidget::pen_hover_hit(QPointF widget_point, QPointF document_point,
                                                      Qt::KeyboardModifiers modifiers) const {
    // The filter runs first, so over an open end the hit is a deletion when auto add/delete is on
    // and none when it is off. Both become a continuation below, in line with what
    // handle_pen_press does with a plain click.
    PenHoverHit hit = filter_pen_hit(pen_hover_hit_raw(widget_point, document_point, modifiers), pen_edit_mode());
    if (tool_ == Pen && !pen_session_active_ && !modifiers.testFlag(Qt::AltModifier) &&
        (hit.action == PenHoverAction::none || hit.action == PenHoverAction::delete_anchor) &&
        pen_open_endpoint_at(widget_point)) {
        hit.action = PenHoverAction::continue_path;
    }
    return hit;
}

// Carries out a hit on a copy of the target path and hands the copy to apply_path_edit. It returns
// false, with nothing changed, when there is no target, the indices do not fit or the action is
// not an edit of one anchor.
bool CanvasWidget::apply_pen_hover_edit(const PenHoverHit& hit) {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return false;
    }
    VectorPath path = *target;
    switch (hit.action) {
        case PenHoverAction::add_anchor: {
            const auto [s, i] = hit.segment;
            if (!fits(path, {s, i})) {
                return false;
            }
            auto& anchors = path.subpaths[static_cast<std::size_t>(s)].anchors;
            const std::size_t n = anchors.size();
            // The index wraps around, so in a closed subpath of four anchors the segment after
            // anchor 3 leads back to anchor 0.
            const std::size_t next = (static_cast<std::size_t>(i) + 1) % n;
            if (!path.subpaths[static_cast<std::size_t>(s)].closed && next == 0) {
                return false;  // an open subpath has no segment after its last anchor
            }
            PathAnchor& a = anchors[static_cast<std::size_t>(i)];
            PathAnchor& b = anchors[next];
            // Keeps the new anchor off the ends of the segment: a hit at 0.01 is moved to 0.05, so
            // it never lands on an existing anchor's parameter.
            const double t = std::clamp(hit.t, 0.05, 0.95);
            const QPointF p0(a.x, a.y), p1(a.out_x, a.out_y), p2(b.in_x, b.in_y), p3(b.x, b.y);
            // De Casteljau subdivision splits the cubic without changing its shape. With x values
            // 0, 4, 8, 12 and t 0.5, the first step gives 2, 6, 10, the second 4 and 8, and the
            // new anchor sits at 6 with its handles at 4 and 8.
            const QPointF q0 = lerp(p0, p1, t), q1 = lerp(p1, p2, t), q2 = lerp(p2, p3, t);
            const QPointF r0 = lerp(q0, q1, t), r1 = lerp(q1, q2, t);
            const QPointF at = lerp(r0, r1, t);
            // The neighbours' handles are shortened to 2 and 10 in that example. This must happen
            // before the insert, which can move the anchors in memory and invalidate both
            // references.
            a.out_x = q0.x();
            a.out_y = q0.y();
            b.in_x = q2.x();
            b.in_y = q2.y();
            anchors.insert(anchors.begin() + i + 1, PathAnchor{at.x(), at.y(), r0.x(), r0.y(), r1.x(), r1.y(), true});
            const int group = path.subpaths[static_cast<std::size_t>(s)].shape_group;
            path_edit_undo_armed_ = false;
            apply_path_edit(std::move(path), translated("Add anchor"), {group}, {});
            return true;
        }
        case PenHoverAction::delete_anchor: {
            if (!fits(path, hit.anchor)) {
                return false;
            }
            path_edit_undo_armed_ = false;
            // The group is read before the erase, since the subpath itself may be removed a few
            // lines further down.
            const int group = path.subpaths[static_cast<std::size_t>(hit.anchor.first)].shape_group;
            auto& subpaths = path.subpaths;
            auto& anchors = subpaths[static_cast<std::size_t>(hit.anchor.first)].anchors;
            anchors.erase(anchors.begin() + hit.anchor.second);
            // A subpath left with a single anchor has no segment any more and is removed whole.
            if (anchors.size() < 2) {
                subpaths.erase(subpaths.begin() + hit.anchor.first);
            }
            // The selection holds anchor indices, which may point at other anchors once one has
            // been removed.
            selected_path_points_.clear();
            apply_path_edit(std::move(path), translated("Delete anchor"), {group}, {});
            return true;
        }
        case PenHoverAction::convert_anchor: {
            if (!fits(path, hit.anchor)) {
                return false;
            }
            path_edit_undo_armed_ = false;
            PathSubpath& subpath = path.subpaths[static_cast<std::size_t>(hit.anchor.first)];
            const std::size_t n = subpath.anchors.size();
            const auto a = static_cast<std::size_t>(hit.anchor.second);
            PathAnchor& anchor = subpath.anchors[a];
            const bool has_handles =
                anchor.in_x != anchor.x || anchor.in_y != anchor.y || anchor.out_x != anchor.x || anchor.out_y != anchor.y;
            // A smooth anchor, or a corner with a handle pulled out, becomes a plain corner with
            // both handles on the anchor. Only an anchor with no handles at all is turned into a
            // smooth one.
            if (anchor.smooth || has_handles) {
                anchor.smooth = false;
                anchor.in_x = anchor.out_x = anchor.x;
                anchor.in_y = anchor.out_y = anchor.y;
            } else {
                const PathAnchor& previous = subpath.anchors[(a + n - 1) % n];
                const PathAnchor& next = subpath.anchors[(a + 1) % n];
                // The handles run parallel to the line between the two neighbours, each a sixth of
                // its length. With neighbours at x 0 and 12 and the anchor at 5, they land at 3
                // and 7.
                const double wx = (next.x - previous.x) / 6.0;
                const double wy = (next.y - previous.y) / 6.0;
                anchor.smooth = true;
                anchor.in_x = anchor.x - wx;
                anchor.in_y = anchor.y - wy;
                anchor.out_x = anchor.x + wx;
                anchor.out_y = anchor.y + wy;
            }
            const int group = subpath.shape_group;
            apply_path_edit(std::move(path), translated("Convert point"), {group}, {});
            return true;
        }
        default:
            return false;
    }
}

void CanvasWidget::delete_selected_path_anchors() {
    // Both selections are pruned against the current paths before use; the target is then fetched
    // anew for the edit.
    if (const VectorPath* target = path_edit_target_path()) {
        prune_path_edit_selection(*target);
    }
    prune_extra_path_selection();
    std::vector<std::uint64_t> emptied;
    const VectorPath* target = path_edit_target_path();
    if (target != nullptr && !selected_path_points_.empty()) {
        path_edit_undo_armed_ = false;
        const Layer* layer = path_edit_target_layer();
        // Comparing addresses makes sure that the target is this layer's own shape path. Only then
        // may an emptied path be reported as an emptied shape layer; a vector mask left without
        // subpaths is not.
        const bool shape_target = edit_target_ != LayerEditTarget::VectorMask && layer != nullptr &&
                                  layer->vector_shape() != nullptr && &layer->vector_shape()->path == target;
        VectorPath path = *target;
        const std::vector<int> groups = remove_anchors(path, selected_path_points_);
        selected_path_points_.clear();
        if (path.subpaths.empty() && shape_target) {
            emptied.push_back(layer->id());
        }
        // The path is written even when no subpath is left; what becomes of an emptied shape layer
        // is up to the callback at the end.
        apply_path_edit(std::move(path), translated("Delete anchors"), groups, {});
    } else if (extra_path_point_selections_.empty()) {
        return;
    } else {
        path_edit_undo_armed_ = false;
    }
    // The other selected shape layers get the same deletion, each on a copy of its own path.
    // Layers without selected points, or that no longer qualify for editing, are passed over.
    for (const auto& [id, points] : extra_path_point_selections_) {
        if (points.empty() || extra_edit_shape_layer(id) == nullptr || document_ == nullptr) {
            continue;
        }
        Layer* layer = document_->find_layer(id);
        VectorPath path = layer->vector_shape()->path;
        const std::vector<int> groups = remove_anchors(path, points);
        if (path.subpaths.empty()) {
            emptied.push_back(id);
        }
        arm_path_edit_undo(translated("Delete anchors"));
        write_shape_layer_path(*layer, std::move(path), groups, {}, std::nullopt);
    }
    // Cleared only after the loop, which iterates over this container.
    extra_path_point_selections_.clear();
    notify_path_selection_changed();
    // Runs after all paths are written and the selections cleared, so a handler that removes the
    // layers does not disturb the loop. The callback is copied first in case the handler replaces
    // it.
    if (!emptied.empty() && shape_layers_emptied_callback_) {
        const auto callback = shape_layers_emptied_callback_;
        callback(std::move(emptied));
    }
    path_edit_undo_armed_ = false;
    update();
}

void CanvasWidget::update_path_hover_hint(PenHoverAction action) {
    const PenHoverAction previous = last_path_hover_hint_;
    // The action is stored even when it is none, so leaving an anchor and coming back shows its
    // hint again, while moving about over the same kind of target does not repeat it.
    last_path_hover_hint_ = action;
    if (action == PenHoverAction::none || action == previous || !status_callback_) {
        return;
    }
    const char* text = nullptr;
    switch (action) {
        case PenHoverAction::add_anchor:
            text = "Click to add a point here. %CTRL%-drag moves the segment.";
            break;
        case PenHoverAction::delete_anchor:
            // Only the Pen mentions Alt here, because filter_pen_hit turns a conversion into a
            // deletion for the Delete Anchor tool.
            text = tool_ == Pen ? "Click to delete this point. %CTRL%-drag moves it. %ALT%+click converts it between "
                                  "corner and smooth."
                                : "Click to delete this point. %CTRL%-drag moves it.";
            break;
        case PenHoverAction::convert_anchor:
            text = "Click to convert this point between corner and smooth";
            break;
        case PenHoverAction::close_path:
            text = "Click to close the path";
            break;
        case PenHoverAction::continue_path:
            text = "Click to continue the path from this end point";
            break;
        default:
            return;
    }
    // The text is translated with its placeholders still in it, as the lookup goes by the source
    // string; the modifier names are put in afterwards.
    status_callback_(resolve_modifier_names(translated(text)));
}

}  // namespace velmor::ui
