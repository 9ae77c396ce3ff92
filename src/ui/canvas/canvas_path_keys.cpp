// Keys of the path edit tools (Escape, Backspace and Delete, the arrows),
// the selected shape groups the rest of the window reads, selecting whole
// groups, and the hover hints of Path and Direct Select.

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// A run of nudges closer together than this is one undo step.
constexpr qint64 kNudgeRunMs = 800;

// Moves the selected anchors that exist; the groups of their subpaths, each once.
std::vector<int> nudge_points(VectorPath& path, const PathPointSet& points, QPointF by) {
    std::vector<int> groups;
    for (const PathPoint& point : points) {
        if (point.first < 0 || point.first >= static_cast<int>(path.subpaths.size())) {
            // Unlike the drag's groups_of, a subpath counts here only when one of its anchors
            // really moved, since both index checks come before the group is recorded.
            continue;
        }
        PathSubpath& subpath = path.subpaths[static_cast<std::size_t>(point.first)];
        if (point.second < 0 || point.second >= static_cast<int>(subpath.anchors.size())) {
            continue;
        }
        move_path_anchor(subpath.anchors[static_cast<std::size_t>(point.second)], by.x(), by.y());
        if (std::ranges::find(groups, subpath.shape_group) == groups.end()) {
            groups.push_back(subpath.shape_group);
        }
    }
    return groups;
}

}  // namespace

// Returns true when the key was used up. The order decides who gets it: a running shape drag keeps
// it, then an active path transform, then the anchor selection, and last the dismissal of a
// displayed path.
bool CanvasWidget::handle_path_edit_key(QKeyEvent* event) {
    if (!path_edit_tool_active() || (shape_tool_active() && shape_drag_.active)) {
        return false;
    }
    // Must come before the selection is looked at, or the key could act on points chosen in
    // another path.
    drop_point_selection_if_target_changed();
    if (path_transform_.active) {
        return handle_path_transform_key(event);
    }
    const int key = event->key();
    const bool escape = key == Qt::Key_Escape;
    const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    // The pen tools take only Escape and the delete keys from here. Their arrow keys skip this
    // block and end as not handled.
    if (path_edit_has_selection() && (!pen_family_tool_active() || escape || erase)) {
        if (escape) {
            clear_path_edit_selection();
            return true;
        }
        if (erase) {
            delete_selected_path_anchors();
            return true;
        }
        QPointF direction;
        switch (key) {
            case Qt::Key_Left:
                direction = {-1, 0};
                break;
            case Qt::Key_Right:
                direction = {1, 0};
                break;
            case Qt::Key_Up:
                direction = {0, -1};
                break;
            case Qt::Key_Down:
                direction = {0, 1};
                break;
            default:
                return false;
        }
        if (const VectorPath* target = path_edit_target_path()) {
            prune_path_edit_selection(*target);
        }
        prune_extra_path_selection();
        // Pruning may have removed the last point. The arrow key is still used up, so it does not
        // go on to do something else while a path selection was being nudged.
        if (!path_edit_has_selection()) {
            return true;
        }
        const QPointF step = direction * (event->modifiers().testFlag(Qt::ShiftModifier) ? 10.0 : 1.0);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The gap is measured from the previous nudge, not from the first of the run. Presses at
        // 0, 700 and 1400 ms form one run; another at 2300 ms comes 900 ms later, so the undo flag
        // is released and a new step begins.
        if (now - last_nudge_time_ > kNudgeRunMs) {
            path_edit_undo_armed_ = false;
        }
        last_nudge_time_ = now;
        const QString label = translated("Nudge anchors");
        // The target and the other selected layers are handled separately, because points may be
        // selected in only one of them. They share the label and the undo flag reset above.
        if (const VectorPath* target = path_edit_target_path(); target != nullptr && !selected_path_points_.empty()) {
            VectorPath copy = *target;
            const std::vector<int> groups = nudge_points(copy, selected_path_points_, step);
            apply_path_edit(std::move(copy), label, groups, {});
        }
        // A copy is iterated so that writing a layer cannot disturb the loop. The undo step is
        // armed before the layer is made writable and changed.
        for (const auto& [id, points] : ExtraPathPointSelections(extra_path_point_selections_)) {
            const Layer* layer = extra_edit_shape_layer(id);
            if (layer == nullptr || points.empty()) {
                continue;
            }
            VectorPath copy = layer->vector_shape()->path;
            const std::vector<int> groups = nudge_points(copy, points, step);
            arm_path_edit_undo(label);
            if (Layer* writable = mutable_layer(layer)) {
                write_shape_layer_path(*writable, std::move(copy), groups, {}, std::nullopt);
            }
        }
        update();
        return true;
    }
    // Reached by Escape only when no anchors are selected, so the first press clears the selection
    // and a second can dismiss the path. Guide drags, warps and free transforms keep Escape for
    // themselves.
    if (escape && panel_path_targeted_ && path_display_dismiss_callback_ && !guide_drag_ && !warp_.active &&
        !free_transform_active()) {
        // Called through a copy, so the function object stays alive even if the call replaces or
        // clears the member.
        const auto callback = path_display_dismiss_callback_;
        callback();
        return true;
    }
    return false;
}

bool CanvasWidget::path_edit_has_selection() const { return path_edit_selected_anchor_count() > 0; }

int CanvasWidget::path_edit_selected_anchor_count() const {
    // Points of the target count only while there is a target; those on other layers count
    // regardless. The indexes are not checked, so a caller that needs existing anchors must prune
    // first, as the arrow keys do.
    std::size_t count = path_edit_target_path() != nullptr ? selected_path_points_.size() : 0;
    for (const auto& [id, points] : extra_path_point_selections_) {
        count += points.size();
    }
    return static_cast<int>(count);
}

// Reports the groups in the target path alone, sorted and without repeats; selections on other
// layers are not included. If the selection belongs to a different owner than the current target,
// the result is empty, since its indexes would name unrelated subpaths.
std::vector<int> CanvasWidget::path_edit_selected_groups() const {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr || selected_path_points_.empty() ||
        (path_selection_owner_ && *path_selection_owner_ != path_edit_target_owner_key())) {
        return {};
    }
    std::vector<int> groups;
    for (const PathPoint& point : selected_path_points_) {
        if (point.first >= 0 && point.first < static_cast<int>(target->subpaths.size())) {
            groups.push_back(target->subpaths[static_cast<std::size_t>(point.first)].shape_group);
        }
    }
    std::ranges::sort(groups);
    // unique drops only neighbouring repeats, so the sort has to come first: 3, 1, 3 becomes 1, 3,
    // 3 and then 1, 3.
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

// Replaces the selection with all anchors of the given groups. An empty list therefore clears it,
// and numbers not found in the path are ignored. Without a target the old selection stays.
void CanvasWidget::select_path_groups(const std::vector<int>& groups) {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return;
    }
    selected_path_points_.clear();
    extra_path_point_selections_.clear();
    for (std::size_t s = 0; s < target->subpaths.size(); ++s) {
        if (std::ranges::find(groups, target->subpaths[s].shape_group) == groups.end()) {
            continue;
        }
        for (std::size_t a = 0; a < target->subpaths[s].anchors.size(); ++a) {
            selected_path_points_.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
        }
    }
    notify_path_selection_changed();
    update();
}

void CanvasWidget::update_path_select_hover_hint(PathHoverTarget target) {
    const PathHoverTarget previous = path_hover_target_;
    // Stored before the early return, also for none. Leaving an anchor and coming back thus shows
    // the hint again, while moving about on the same kind of target does not repeat it.
    path_hover_target_ = target;
    if (target == PathHoverTarget::none || target == previous || !status_callback_) {
        return;
    }
    if (path_edit_tool() == PathSelect) {
        status_callback_(
            resolve_modifier_names(translated("Click to select the shape, drag to move it. %CTRL%+T transforms it.")));
        return;
    }
    const char* text = nullptr;
    switch (target) {
        case PathHoverTarget::anchor:
            text =
                "Drag to move the point; drop an end point on another to join them. Shift+click adds to the "
                "selection. Right-click for Break, Join and Merge.";
            break;
        case PathHoverTarget::handle:
            text = "Drag the handle to reshape the curve";
            break;
        case PathHoverTarget::segment:
            // The text follows what a click would do, so it has to change together with
            // direct_select_click_adds_point.
            text = direct_select_click_adds_point()
                       ? "Click to add a point, drag to reshape, Shift+click to select the segment"
                       : "Drag to move the segment, or the whole selection when its points are selected";
            break;
        default:
            return;
    }
    status_callback_(translated(text));
}

}  // namespace velmor::ui
