// The context menu of the path edit tools (point edits and commands for the
// anchor or segment under the pointer, the selection's entries, and what the
// window contributes) and the combine operations of selected components.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Looks the text up in the widget's own translation context, so this free function finds the same
// entries as the class. A text without a translation comes back unchanged.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Only into a menu that has items and does not end on a separator.
void add_separator(QMenu& menu) {
    const QList<QAction*> actions = menu.actions();
    if (!actions.isEmpty() && !actions.back()->isSeparator()) {
        menu.addSeparator();
    }
}

// Gives every subpath of the groups the operation; whether any changed.
bool set_group_operation(VectorPath& path, const std::set<int>& groups, PathCombineOp operation) {
    // Works on whole groups: subpaths that share a shape_group are changed together. Subpaths that
    // already have the operation don't count, so a false result tells the callers that there is
    // nothing to apply and they leave the document alone.
    bool changed = false;
    for (PathSubpath& subpath : path.subpaths) {
        if (groups.contains(subpath.shape_group) && subpath.operation != operation) {
            subpath.operation = operation;
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void CanvasWidget::set_path_context_actions_callback(std::function<std::vector<PathContextEntry>()> callback) {
    path_context_actions_callback_ = std::move(callback);
}

// Returns false without opening anything while another path interaction is under way or there is
// no path to edit, and true once the menu has been popped up.
bool CanvasWidget::show_path_context_menu(QPointF widget_point, QPoint global_point) {
    const VectorPath* target = path_edit_target_path();
    if (!path_edit_tool_active() || (shape_tool_active() && shape_drag_.active) || document_ == nullptr ||
        pen_session_active_ || path_transform_.active || target == nullptr) {
        return false;
    }
    // Asked for only after the guard above, so the callback doesn't run for a menu that is
    // refused. An unset callback counts as no contributions.
    const std::vector<PathContextEntry> contributed =
        path_context_actions_callback_ ? path_context_actions_callback_() : std::vector<PathContextEntry>();
    const PenHoverHit hit = pen_hover_hit_raw(widget_point, document_position_f(widget_point), Qt::NoModifier);
    // Has to come before the selection is tested below, since that test decides which entries
    // appear and how they are labelled.
    prune_path_edit_selection(*target);
    const bool points_mode = path_edit_tool() != PathSelect;
    // A negative index means no hit. An anchor wins over a segment, so at most one of the two
    // flags is true.
    const bool anchor_hit = hit.anchor.second >= 0;
    const bool segment_hit = !anchor_hit && hit.segment.first >= 0;
    const bool selected = !selected_path_points_.empty();

    QMenu* menu = open_canvas_context_menu(QStringLiteral("canvasPathContextMenu"));
    install_disabled_reason_tooltips(*menu);
    // The handlers run after this function has returned, so what they need is captured by value.
    // With the widget as context object, the connections end when it is destroyed.
    const auto add = [this, menu](const char* text, const char* name, bool enabled, auto run) {
        QAction* action = menu->addAction(translated(text));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    // With a selection but nothing under the pointer, a point tool still shows these three
    // entries, all disabled. PathSelect needs a hit to show them.
    if (anchor_hit || segment_hit || (selected && points_mode)) {
        // Reuses the hit found when the menu opened and replaces only its action, so the edit
        // applies to the place that was clicked, not to where the pointer is when the entry is
        // chosen.
        const auto edit = [this, hit](PenHoverAction action) {
            PenHoverHit edited = hit;
            edited.action = action;
            apply_pen_hover_edit(edited);
        };
        add("Add Anchor Point", "pathMenuAddAnchorAction", segment_hit, [edit] { edit(PenHoverAction::add_anchor); });
        add("Delete Anchor Point", "pathMenuDeleteAnchorAction", anchor_hit,
            [edit] { edit(PenHoverAction::delete_anchor); });
        add("Convert Point", "pathMenuConvertPointAction", anchor_hit,
            [edit] { edit(PenHoverAction::convert_anchor); });
        add_separator(*menu);
        add_path_point_command_entries(*menu, hit);
    }
    if (selected) {
        add_separator(*menu);
        add(points_mode ? "Delete Selected Points" : "Delete Selected Shapes", "pathMenuDeleteSelectedAction", true,
            [this] { delete_selected_path_anchors(); });
        add(points_mode ? "Deselect Points" : "Deselect Shapes", "pathMenuDeselectAction", true,
            [this] { clear_path_edit_selection(); });
    }
    add_separator(*menu);
    // Tests the tool itself, not the path edit mode: under any other tool the transform entry is
    // shown but disabled.
    const bool own_tool = tool_ == PathSelect || tool_ == DirectSelect;
    add(selected && tool_ == DirectSelect ? "Free Transform Points" : "Free Transform Path",
        "pathMenuFreeTransformAction", own_tool && !target->subpaths.empty(), [this] { begin_path_transform(); });
    // A contributed group begins with a separator before its first shown item; a null action ends it.
    bool group_begun = false;
    // The separator waits for an item that is really shown, so a group whose actions are all
    // hidden leaves no stray line.
    const auto begin_group = [&group_begun, menu] {
        if (!group_begun) {
            add_separator(*menu);
            group_begun = true;
        }
    };
    for (const PathContextEntry& entry : contributed) {
        // An empty title marks a single action or the end of a group; an entry with a title
        // becomes a submenu.
        if (entry.title.isEmpty()) {
            if (entry.action == nullptr) {
                group_begun = false;
            } else if (entry.action->isVisible()) {
                begin_group();
                menu->addAction(entry.action);
            }
            continue;
        }
        // Null actions stand for separators and are kept; hidden actions are dropped.
        std::vector<QAction*> visible;
        for (QAction* action : entry.actions) {
            if (action == nullptr || action->isVisible()) {
                visible.push_back(action);
            }
        }
        // Also true for an empty list, so a submenu with nothing but separators is never created.
        if (std::ranges::none_of(visible, [](QAction* action) { return action != nullptr; })) {
            continue;
        }
        begin_group();
        QMenu* submenu = menu->addMenu(entry.title);
        submenu->setObjectName(entry.object_name);
        install_disabled_reason_tooltips(*submenu);
        bool any_enabled = false;
        // The first disabled action that has a reason supplies the one for the whole submenu.
        QString reason;
        for (QAction* action : visible) {
            if (action == nullptr) {
                add_separator(*submenu);
                continue;
            }
            submenu->addAction(action);
            any_enabled = any_enabled || action->isEnabled();
            const QString own = action->property(kActionDisabledReasonProperty).toString();
            if (reason.isEmpty() && !action->isEnabled() && !own.isEmpty()) {
                reason = own;
            }
        }
        // Leading and doubled separators are already refused by add_separator, but a trailing one
        // can remain: null, A, null, null gives A and one separator, which is removed here.
        if (const QList<QAction*> items = submenu->actions(); !items.isEmpty() && items.back()->isSeparator()) {
            submenu->removeAction(items.back());
        }
        // A submenu with no enabled action is disabled as a whole and shows the collected reason,
        // which may be empty.
        if (!any_enabled) {
            submenu->menuAction()->setEnabled(false);
            submenu->menuAction()->setProperty(kActionDisabledReasonProperty, reason);
        }
    }
    connect(menu, &QMenu::aboutToHide, this, [this] {
        update_tool_cursor();
        update();
    });
    menu->popup(global_point);
    return true;
}

// Returns false if fewer than two groups are selected or editing is locked. True means the request
// was accepted, even if every operation was already set and no edit was applied.
bool CanvasWidget::combine_selected_path_components(PathCombineOp operation, const QString& label) {
    const std::vector<int> groups = path_edit_selected_groups();
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr || groups.size() < 2 || edit_locked_) {
        return false;
    }
    // The selected group that comes first in subpath order keeps its own operation. With subpaths
    // in groups 3, 1, 2 and groups 1 and 2 selected, group 1 is left alone and only group 2
    // changes.
    std::set<int> others(groups.begin(), groups.end());
    for (const PathSubpath& subpath : target->subpaths) {
        if (others.contains(subpath.shape_group)) {
            others.erase(subpath.shape_group);
            break;
        }
    }
    VectorPath copy = *target;
    if (set_group_operation(copy, others, operation)) {
        // Cleared on both sides of the edit, so it starts with the flag off and nothing set during
        // it carries over to the next one.
        path_edit_undo_armed_ = false;
        apply_path_edit(std::move(copy), label, {}, {});
        path_edit_undo_armed_ = false;
    }
    return true;
}

// Unlike combining, this accepts a single group and changes all selected groups, including the
// first in subpath order.
void CanvasWidget::set_selected_subpaths_combine_op(PathCombineOp operation) {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr || selected_path_points_.empty()) {
        return;
    }
    const std::vector<int> groups = path_edit_selected_groups();
    VectorPath copy = *target;
    if (set_group_operation(copy, std::set<int>(groups.begin(), groups.end()), operation)) {
        path_edit_undo_armed_ = false;
        apply_path_edit(std::move(copy), translated("Change shape combine mode"), {}, {});
        path_edit_undo_armed_ = false;
    }
}

}  // namespace velmor::ui
