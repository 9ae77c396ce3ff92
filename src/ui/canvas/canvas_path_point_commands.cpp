// Point commands of the path tools (break, join, merge, delete segment) on
// the selected points or on the anchor or segment under the pointer, and the
// weld that joins or merges a dragged end point with the anchor it was
// dropped on. The geometry is the core's; this decides which points it gets.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;
using Command = CanvasWidget::PathPointCommand;

// Turns a command and the current point selection into a planned edit, then applies it.
// plan_path_point_command changes nothing and is the one judge: the availability query, the menu
// entries and the run all ask it, so they follow the same rules. A run writes the new path first
// and then takes over the plan's selection, whose indices belong to that path. The weld works
// alike, with plan_path_weld shared by the hint during the drag and the edit on release.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// The texts stay untranslated literals here; QT_TRANSLATE_NOOP only marks them for extraction, in
// the same context that translated looks them up in.
struct CommandTexts {
    Command command;
    const char* label;
    const char* menu_text;
    const char* object_name;
    const char* requirement;
};

// The context menu lists the commands in this order.
constexpr CommandTexts kCommands[] = {
    {Command::break_at_point, QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Break path"),
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Break Path at Point"), "pathMenuBreakAtPointAction",
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget",
                       "Select a point with Direct Select (inside an open path, or any "
                       "point of a closed one), or right-click a point")},
    {Command::join_end_points, QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Join end points"),
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Join End Points"), "pathMenuJoinEndPointsAction",
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget",
                       "Select two end points to join, or a point of an open path to close it, with Direct Select")},
    {Command::merge_points, QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Merge points"),
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Merge into One Point"), "pathMenuMergePointsAction",
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget",
                       "Select two end points, or neighbouring points of one path, with "
                       "Direct Select, or right-click a segment")},
    {Command::delete_segment, QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Delete segment"),
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Delete Segment"), "pathMenuDeleteSegmentAction",
     QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget",
                       "Shift+click a segment with Direct Select to select it, or "
                       "right-click it")},
};

// Null for a command without a row; the run then refuses and the requirement text is empty.
[[nodiscard]] const CommandTexts* texts_of(Command command) {
    for (const CommandTexts& texts : kCommands) {
        if (texts.command == command) {
            return &texts;
        }
    }
    return nullptr;
}

// Both signs are checked before the casts to size_t, where a negative index would turn into a huge
// one.
[[nodiscard]] bool fits(const VectorPath& path, PathPoint point) {
    return point.first >= 0 && point.first < static_cast<int>(path.subpaths.size()) && point.second >= 0 &&
           point.second < static_cast<int>(path.subpaths[static_cast<std::size_t>(point.first)].anchors.size());
}

// Whether b is the anchor after a on subpath s (no wrap on an open subpath).
[[nodiscard]] bool next_of(const PathSubpath& subpath, int a, int b) {
    // With four anchors, 0 comes after 3 on a closed subpath but not on an open one.
    const int n = static_cast<int>(subpath.anchors.size());
    return b == (a + 1) % n && (a + 1 < n || subpath.closed);
}

}  // namespace

std::optional<PathPointEditResult> CanvasWidget::plan_path_point_command(PathPointCommand command,
                                                                         const PenHoverHit* hit) const {
    const VectorPath* target = path_edit_target_path();
    // An empty plan means that the command is unavailable. A locked edit, a running pen session or
    // transform and a text path rule out point edits altogether.
    if (target == nullptr || document_ == nullptr || edit_locked_ || pen_session_active_ || path_transform_.active ||
        path_edit_target_kind() == PathEditTargetKind::text_path) {
        return std::nullopt;
    }
    PathPointSet points;
    // A Path Select selection stands for whole components, so its points don't count here. Points
    // recorded for another target are ignored as well, and single points that no longer fit the
    // path are dropped.
    if (path_edit_tool() != PathSelect &&
        !(path_selection_owner_ && *path_selection_owner_ != path_edit_target_owner_key())) {
        for (const PathPoint& point : selected_path_points_) {
            if (fits(*target, point)) {
                points.insert(point);
            }
        }
    }
    // An anchor takes precedence over a segment, so at most one flag is set. A negative index
    // marks the part that was not hit.
    const bool anchor_hit = hit != nullptr && hit->anchor.second >= 0;
    const bool segment_hit = hit != nullptr && !anchor_hit && hit->segment.first >= 0;
    switch (command) {
        case PathPointCommand::break_at_point:
            // The anchor under the pointer replaces the selection for this command rather than
            // adding to it.
            return break_path_at_points(*target, anchor_hit ? PathPointSet{hit->anchor} : points);
        case PathPointCommand::join_end_points:
            // Two points are tried as a join first. If that is refused, the same points go on to
            // close the open subpaths they lie on. The hit plays no part in joining.
            if (points.size() == 2) {
                if (auto joined = join_path_end_points(*target, *points.begin(), *std::next(points.begin()), false)) {
                    return joined;
                }
            }
            return close_open_subpaths(*target, points);
        case PathPointCommand::merge_points:
            // The two ends of the segment are merged. On a subpath of four anchors, segment 3
            // gives anchors 3 and 0. The checks before it keep the index inside the path and the
            // modulo from dividing by zero.
            if (segment_hit) {
                const auto [s, i] = hit->segment;
                if (s >= static_cast<int>(target->subpaths.size())) {
                    return std::nullopt;
                }
                const int n = static_cast<int>(target->subpaths[static_cast<std::size_t>(s)].anchors.size());
                if (n == 0) {
                    return std::nullopt;
                }
                return merge_path_points(*target, {{s, i}, {s, (i + 1) % n}});
            }
            return merge_path_points(*target, points);
        case PathPointCommand::delete_segment:
            if (segment_hit) {
                return delete_path_segments(*target, {hit->segment});
            }
            return delete_path_segments(*target, path_segments_between_points(*target, points));
    }
    return std::nullopt;
}

// Works out the full edit and throws it away, so it costs as much as planning the command.
bool CanvasWidget::path_point_command_available(PathPointCommand command) const {
    return plan_path_point_command(command, nullptr).has_value();
}

QString CanvasWidget::path_point_command_requirement(PathPointCommand command) {
    const CommandTexts* texts = texts_of(command);
    return texts != nullptr ? translated(texts->requirement) : QString();
}

bool CanvasWidget::run_path_point_command(PathPointCommand command) { return run_path_point_command(command, nullptr); }

bool CanvasWidget::run_path_point_command(PathPointCommand command, const PenHoverHit* hit) {
    // Planned anew on every run, because the path or the selection may have changed since the
    // command was offered.
    std::optional<PathPointEditResult> plan = plan_path_point_command(command, hit);
    const CommandTexts* texts = texts_of(command);
    if (!plan || texts == nullptr) {
        return false;
    }
    // The layer id is noted before the edit, while the plan still holds its path; the path is
    // moved out below.
    std::optional<std::uint64_t> emptied;
    if (path_edit_target_kind() == PathEditTargetKind::shape_layer && plan->path.subpaths.empty()) {
        if (const Layer* layer = path_edit_target_layer()) {
            emptied = layer->id();
        }
    }
    // Cleared before and after the edit, so that no armed state carries over from an earlier edit
    // into this one, or from this one into the next.
    path_edit_undo_armed_ = false;
    apply_path_edit(std::move(plan->path), translated(texts->label), plan->changed_groups, {});
    // The plan's points index the new path, so they may only be set once it is applied. An emptied
    // shape layer has no points left to select.
    selected_path_points_ = emptied ? PathPointSet() : std::move(plan->selection);
    extra_path_point_selections_.clear();
    notify_path_selection_changed();
    if (emptied && shape_layers_emptied_callback_) {
        // The local copy keeps the callable alive even if the call replaces the member.
        const auto callback = shape_layers_emptied_callback_;
        callback({*emptied});
    }
    path_edit_undo_armed_ = false;
    update();
    return true;
}

void CanvasWidget::add_path_point_command_entries(QMenu& menu, const PenHoverHit& hit) {
    for (const CommandTexts& texts : kCommands) {
        QAction* action = menu.addAction(translated(texts.menu_text));
        action->setObjectName(QString::fromLatin1(texts.object_name));
        // Each entry is planned against the same hit that its action will use. A disabled one
        // carries its requirement text as the reason.
        const bool enabled = plan_path_point_command(texts.command, &hit).has_value();
        action->setEnabled(enabled);
        if (!enabled) {
            action->setProperty(kActionDisabledReasonProperty, translated(texts.requirement));
        }
        const Command command = texts.command;
        // The hit is captured by value, because the reference may be gone when the action fires.
        connect(action, &QAction::triggered, this, [this, command, hit] { run_path_point_command(command, &hit); });
    }
}

// Kind 1 joins two end points, kind 2 merges two neighbours of one subpath, and an empty plan
// means no weld. It needs exactly one selected point, the dragged one, besides the candidate it
// was dropped on.
CanvasWidget::PathWeldPlan CanvasWidget::plan_path_weld(const VectorPath& path) const {
    if (!path_weld_candidate_ || selected_path_points_.size() != 1) {
        return {};
    }
    const auto [s, i] = *selected_path_points_.begin();
    const auto [t, j] = *path_weld_candidate_;
    // The join goes first, so a pair that could be both joined and merged is joined.
    if (auto joined = join_path_end_points(path, {s, i}, {t, j}, true)) {
        return {1, std::move(joined)};
    }
    if (s == t && s >= 0 && s < static_cast<int>(path.subpaths.size())) {
        const PathSubpath& subpath = path.subpaths[static_cast<std::size_t>(s)];
        const std::size_t n = subpath.anchors.size();
        const bool neighbours = next_of(subpath, i, j) || next_of(subpath, j, i);
        // A merge takes one anchor away, and a closed subpath must keep three, an open one two. A
        // closed triangle or an open line of two anchors is therefore refused.
        if (neighbours && n > (subpath.closed ? 3u : 2u)) {
            if (auto merged = merge_path_points(path, {{s, i}, {s, j}})) {
                return {2, std::move(merged)};
            }
        }
    }
    return {};
}

// The release handler calls this after flushing the last drag step, so the plan sees the path as
// it was dropped.
void CanvasWidget::weld_dragged_path_point() {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr || path_edit_target_kind() == PathEditTargetKind::text_path) {
        return;
    }
    PathWeldPlan plan = plan_path_weld(*target);
    if (plan.kind == 0 || !plan.result) {
        return;
    }
    apply_path_edit(std::move(plan.result->path), translated("Edit path"), plan.result->changed_groups, {});
    selected_path_points_ = std::move(plan.result->selection);
    notify_path_selection_changed();
    if (status_callback_) {
        status_callback_(plan.kind == 1 ? translated("Joined the end points") : translated("Merged the points"));
    }
}

// Asks the same plan as the release, so the hint names the weld that letting go would make. The
// default text covers a snap that leads to no weld.
QString CanvasWidget::path_weld_hint(const VectorPath& path) const {
    const char* text = nullptr;
    switch (plan_path_weld(path).kind) {
        case 2:
            text = "Release to merge the points. Hold %ALT% to place the point freely.";
            break;
        case 1:
            text = "Release to join the end points. Hold %ALT% to place the point freely.";
            break;
        default:
            text =
                "Snapped to a point. Only end points or neighbouring points become one point. Hold %ALT% to place "
                "the point freely.";
            break;
    }
    // The placeholder is resolved after translation, because the lookup needs the literal text.
    return resolve_modifier_names(translated(text));
}

}  // namespace velmor::ui
