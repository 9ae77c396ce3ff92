// The path component entries of Layer > Shape and their availability: every
// refresh decides which entries a person may use on the target path and its
// selected shapes and says why the others are disabled; the point commands
// edit the selected anchors through the canvas, which records their step.

#include "ui/window/paths/path_component_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/path_components.h"
#include "core/vector/shape_combine.h"
#include "core/vector/shape_component_colors.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_attributes.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_clipboard.h"

namespace velmor::ui {

namespace {

// One row of the entry tables below. The object name is the key by which the refresh finds the
// action again, and some names are repeated there as plain literals, so renaming one means
// changing both places.
struct ComponentEntry {
    const char* text;
    const char* object_name;
    const char* command_id;  // "" for the clipboard entries, which no key reaches
    const char* status_tip;
    bool in_menu;
};

// Position matters: the refresh pairs row 0 with the merge refusal and row 1 with the split
// refusal, and with the options bar buttons in the same order. Row 0 also serves as the sign that
// the entries were already created.
constexpr std::array<ComponentEntry, 2> kShapeEntries = {{
    {"Merge Shapes", "pathMergeShapesAction", "path.merge_shapes",
     "Turn the selected shapes, combined as they show, into one outline you can move and edit", true},
    {"Split Shapes", "pathSplitShapesAction", "path.split_shapes",
     "Break the selected shapes into one shape per separate outline, holes kept with their outline", true},
}};

// A row's position is cast to CanvasWidget::PathPointCommand, so the rows must stay in the order
// of that enum. The size of the table is also the upper bound that run_path_point_command accepts.
constexpr std::array<ComponentEntry, 4> kPointEntries = {{
    {"Break Path at Point", "pathBreakAtPointAction", "path.break_at_point", "Open the path at the selected points",
     true},
    {"Join End Points", "pathJoinEndPointsAction", "path.join_end_points",
     "Join the two selected end points with a straight segment, or close each open path with a selected point", true},
    {"Merge into One Point", "pathMergePointsAction", "path.merge_points",
     "Merge the selected end points, or a row of selected points, into one point at their middle", true},
    {"Delete Segment", "pathDeleteSegmentAction", "path.delete_segment",
     "Delete the selected segments and leave the path open", true},
}};

// These rows are found by object name, not by position. The three clipboard rows have in_menu
// false, so their actions are created without being placed in the menu.
constexpr std::array<ComponentEntry, 6> kSelectionEntries = {{
    {"Color Selected Shapes...", "pathShapesColorAction", "path.shapes_color",
     "Give the selected shapes a fill color of their own", true},
    {"Move Selected Shapes to New Layer", "pathShapesToNewLayerAction", "path.shapes_to_new_layer",
     "Move the selected shapes to a new shape layer above", true},
    {"Copy Selected Shapes to New Layer", "pathShapesCopyToNewLayerAction", "path.shapes_copy_to_new_layer",
     "Copy the selected shapes to a new shape layer above", true},
    {"Cut Shapes", "pathShapesCutAction", "", "Cut the selected shapes", false},
    {"Copy Shapes", "pathShapesCopyAction", "", "Copy the selected shapes", false},
    {"Paste Shapes", "pathShapesPasteAction", "", "Paste the copied shapes into the target path", false},
}};

constexpr const char* kSelectShapesFirst = "Select shapes with Path Select or Direct Select first";

// Creates the action disabled and with an empty reason; it stays that way until
// refresh_path_edit_action_states has looked at the target path and the selection.
QAction* add_component_entry(MainWindow& window, QMenu* menu, const ComponentEntry& entry) {
    QAction* action = add_table_entry(window, entry.in_menu ? menu : nullptr,
                                      {entry.text, entry.object_name, entry.command_id, {}, false, entry.status_tip});
    action->setProperty(kChannelViewBlockedProperty, true);
    action->setProperty(kActionDisabledReasonProperty, QString());
    action->setEnabled(false);
    return action;
}

// The window's object tree holds thousands of objects and the states refresh before every menu opens, so each
// entry is searched for once; one that was deleted is searched for again.
template <typename T>
[[nodiscard]] T* window_child(const MainWindow& window, const char* object_name) {
    // Keyed by window address as well as name, so several windows keep separate entries. If a
    // window dies and another gets its address, the QPointer has become null along with the old
    // child, and the lookup starts afresh instead of returning a dangling pointer. The map has no
    // lock, which is why this must stay on the GUI thread.
    static std::map<std::pair<const MainWindow*, std::string>, QPointer<T>> found;
    QPointer<T>& child = found[{&window, object_name}];
    // Null covers a first request, a deleted object and a name that was not found earlier. A miss
    // is therefore not remembered: an object created later is still found, at the price of a full
    // search on each call until then.
    if (child.isNull()) {
        child = window.findChild<T*>(QLatin1String(object_name));
    }
    return child.data();
}

// Null as long as create_path_component_actions has not run for this window; callers either check
// for it or go through set_state, which ignores null.
[[nodiscard]] QAction* entry_action(const MainWindow& window, const char* object_name) {
    return window_child<QAction>(window, object_name);
}

// Looks the text up under the main window's translation context, since the free functions here
// have no tr() of their own.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// State and reason are written together so that an entry which becomes enabled cannot keep the
// reason from an earlier refresh; pass an empty reason when enabling.
void set_state(QAction* action, bool enabled, const QString& reason) {
    if (action == nullptr) {
        return;
    }
    action->setEnabled(enabled);
    action->setProperty(kActionDisabledReasonProperty, reason);
}

}  // namespace

// Turns an outcome into the reason shown on the disabled color entry; an empty string means the
// recolor is possible. The switch has no default, so compilers that check enum switches can point
// out a newly added outcome, and nothing_selected leaves the switch for the general sentence at
// the end.
QString shape_color_refusal_sentence(ShapeRecolorOutcome code) {
    switch (code) {
        case ShapeRecolorOutcome::recolored:
            return QString();
        case ShapeRecolorOutcome::paints_nothing:
            return window_text("The selected shapes only cut into others and paint nothing of their own");
        case ShapeRecolorOutcome::mixed_part:
            return window_text("Shapes combined with Intersect or Exclude share one color");
        case ShapeRecolorOutcome::inverted_path:
            return window_text("An inverted shape has one color");
        case ShapeRecolorOutcome::nothing_selected:
            break;
    }
    return window_text("Select shapes on a shape layer with Path Select or Direct Select");
}

// A text path does count as a target kind, but the shape commands cannot edit it, so it is turned
// down here together with having no target.
bool path_edit_target_usable(PathEditTargetKind kind) {
    return kind != PathEditTargetKind::none && kind != PathEditTargetKind::text_path;
}

// Lists each shape group once, in the order of first appearance: subpaths with groups 3, 3, 1, 3
// give {3, 1}. Several subpaths may share a group, as an outline and its hole can. An empty path
// gives an empty list.
std::vector<int> all_groups(const VectorPath& path) {
    std::vector<int> out;
    for (const PathSubpath& subpath : path.subpaths) {
        if (std::find(out.begin(), out.end(), subpath.shape_group) == out.end()) {
            out.push_back(subpath.shape_group);
        }
    }
    return out;
}

void create_path_component_actions(MainWindow& window, QMenu* menu) {
    // Makes a second call for the same window harmless: if the first table entry already exists,
    // nothing is added and the menu is not connected twice.
    if (menu == nullptr || entry_action(window, kShapeEntries[0].object_name) != nullptr) {
        return;
    }
    for (const ComponentEntry& entry : kShapeEntries) {
        (void)add_component_entry(window, menu, entry);
    }
    menu->addSeparator();
    for (const ComponentEntry& entry : kPointEntries) {
        (void)add_component_entry(window, menu, entry);
    }
    menu->addSeparator();
    for (const ComponentEntry& entry : kSelectionEntries) {
        (void)add_component_entry(window, menu, entry);
    }
    // The states are brought up to date just before the menu shows. The window is passed as the
    // context object, so the connection ends when the window is destroyed and the captured
    // reference is not used after that.
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window] { refresh_combine_shapes_action_states(window); });
}

// Works out one shared condition, then sets the entries group by group: points, merge and split,
// color, new layer, clipboard. It changes no document data, so it may run as often as needed; the
// commands below call it again after an edit because the selection and the path have changed.
void refresh_path_edit_action_states(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    const Document* document = canvas != nullptr ? canvas->document() : nullptr;
    // Whatever dereferences canvas or document further down depends on this being true, either
    // directly or through a kind or selection that is left empty otherwise.
    const bool ready = document != nullptr && window.has_active_document() && !window.preview_dialog_edit_locked();
    for (std::size_t k = 0; k < kPointEntries.size(); ++k) {
        const auto command = static_cast<CanvasWidget::PathPointCommand>(k);
        // The same sentence explains the disabled entry here and is the status error when
        // run_path_point_command fails, so both places tell the person the same thing.
        const QString requirement = CanvasWidget::path_point_command_requirement(command);
        if (ready) {
            const bool available = canvas->path_point_command_available(command);
            set_state(entry_action(window, kPointEntries[k].object_name), available,
                      available ? QString() : requirement);
        } else {
            // While the preview lock is on, the requirement is still given as the reason; with no
            // canvas at all the reason stays empty.
            set_state(entry_action(window, kPointEntries[k].object_name), false,
                      canvas != nullptr ? requirement : QString());
        }
    }
    // Merge and Split, with the options bar's buttons beside them.
    const std::array<QString, 2> refusals = {ready ? merge_shapes_refusal(window) : QStringLiteral("-"),
                                             ready ? split_shapes_refusal(window) : QStringLiteral("-")};
    // Parallel to refusals and kShapeEntries: index 0 is merge and index 1 is split in all of
    // these arrays.
    const std::array<const char*, 2> buttons = {"vectorMergeShapesButton", "vectorSplitShapesButton"};
    const std::array<const char*, 2> tips = {
        "Merge Shapes: turn the selected shapes, combined as they show, into one outline",
        "Split Shapes: one shape per separate outline"};
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        const QString& refusal = refusals[i];
        // A refusal has three forms. Empty enables the entry; "-" disables it without a reason,
        // because there is no document to talk about or it is locked; any other text disables it
        // and becomes the reason. The "-" must not reach the screen, hence the tests for it here
        // and at the tool tip.
        set_state(entry_action(window, kShapeEntries[i].object_name), refusal.isEmpty(),
                  refusal == QStringLiteral("-") ? QString() : refusal);
        // The options bar button may not exist, in which case only the menu entry is updated. Its
        // tool tip switches between the usual description and the refusal, so the description has
        // to be set again once the button is usable.
        if (QWidget* button = window_child<QWidget>(window, buttons[i])) {
            button->setEnabled(refusal.isEmpty());
            button->setToolTip(refusal.isEmpty() || refusal == QStringLiteral("-") ? window_text(tips[i]) : refusal);
        }
    }

    // When not ready, kind and selection take their empty values, and the checks below then
    // disable the remaining entries without touching the canvas.
    const PathEditTargetKind kind = ready ? canvas->path_edit_target_kind() : PathEditTargetKind::none;
    const std::vector<int> selection = ready ? canvas->path_edit_selected_groups() : std::vector<int>{};
    const bool selected = !selection.empty();
    const bool usable = path_edit_target_usable(kind);

    // Starts as a refusal and is replaced only when a shape layer is the target, shapes are
    // selected and the active layer has vector content. A plain path with selected shapes
    // therefore keeps nothing_selected, whose sentence asks for shapes on a shape layer.
    ShapeRecolorOutcome code = ShapeRecolorOutcome::nothing_selected;
    if (kind == PathEditTargetKind::shape_layer && selected) {
        const Layer* layer = document->active_layer_id() ? document->find_layer(*document->active_layer_id()) : nullptr;
        if (layer != nullptr && layer->vector_shape() != nullptr) {
            const std::vector<std::int32_t> groups(selection.begin(), selection.end());
            code = vector_shape_components_color_refusal(*layer->vector_shape(), std::span<const std::int32_t>(groups));
        }
    }
    // The reason is given only when usable shapes are selected but cannot be recolored; without a
    // selection the entry is disabled with no reason.
    set_state(
        entry_action(window, "pathShapesColorAction"), code == ShapeRecolorOutcome::recolored,
        code != ShapeRecolorOutcome::recolored && selected && usable ? shape_color_refusal_sentence(code) : QString());

    const QString select_first = window_text(kSelectShapesFirst);
    // Both entries need the same thing, selected shapes on a usable target. When that fails for
    // whatever cause, including the preview lock, the reason asks for a selection.
    for (const char* name : {"pathShapesToNewLayerAction", "pathShapesCopyToNewLayerAction"}) {
        set_state(entry_action(window, name), selected && usable, selected && usable ? QString() : select_first);
    }

    // These entries carry no disabled reason, so setEnabled is used directly. The three are
    // created together, so finding the cut action stands for the others. Paste does not depend on
    // the selection, just on what the clipboard holds.
    if (QAction* cut = entry_action(window, "pathShapesCutAction")) {
        const bool active = ready && path_component_clipboard_active(window);
        cut->setEnabled(active);
        if (QAction* copy = entry_action(window, "pathShapesCopyAction")) {
            copy->setEnabled(active);
        }
        if (QAction* paste = entry_action(window, "pathShapesPasteAction")) {
            paste->setEnabled(ready && path_component_clipboard_holds_shapes(window));
        }
    }
}

// Tells whether cut and copy apply to shapes right now: a path tool is in use, its target is
// usable and at least one shape is selected. The preview lock is not part of the answer; the
// refresh adds it through its ready flag.
bool path_component_clipboard_active(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() ||
        (canvas->tool() != CanvasTool::PathSelect && canvas->tool() != CanvasTool::DirectSelect)) {
        return false;
    }
    return path_edit_target_usable(canvas->path_edit_target_kind()) && !canvas->path_edit_selected_groups().empty();
}

// Common gate of the commands. The entry states are as old as the last refresh, so each command
// asks again when it starts. Without a canvas or document it declines silently; under the preview
// lock it also shows the lock message, so callers need not report anything.
bool path_command_may_start(MainWindow& window) {
    if (window.active_canvas() == nullptr || !window.has_active_document()) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return false;
    }
    return true;
}

void run_path_point_command(MainWindow& window, int command) {
    // The range is checked before the cast, because the number is a plain int and must name a row
    // of kPointEntries. The gate comes last, so an invalid number does not bring up the lock
    // message.
    if (command < 0 || command >= static_cast<int>(kPointEntries.size()) || !path_command_may_start(window)) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    const auto which = static_cast<CanvasWidget::PathPointCommand>(command);
    // False means the selected anchors do not fit the command; the panel and thumbnails are then
    // left alone and the requirement is shown instead.
    if (canvas->run_path_point_command(which)) {
        refresh_paths_panel(window);
        window.refresh_layer_thumbnails();
        refresh_path_edit_action_states(window);
    } else {
        window.show_status_error(CanvasWidget::path_point_command_requirement(which));
    }
}

// Prepares a command that edits shapes: gate, refusal, then any pending transform. Callers must
// use the returned canvas and stop without a message on null, since reporting has been done here
// where there is something to say. Pass a null refusal_of when the command judges its input
// itself, as combine_selected_shape_layers does.
CanvasWidget* start_shape_command(MainWindow& window, QString (*refusal_of)(const MainWindow&)) {
    if (!path_command_may_start(window)) {
        return nullptr;
    }
    if (refusal_of != nullptr) {
        // The refusal is asked before the transform is committed, so a refused command leaves a
        // running free transform as it is.
        if (const QString refusal = refusal_of(window); !refusal.isEmpty()) {
            window.show_status_error(
                refusal == QStringLiteral("-") ? window_text("Select a shape layer or a path first") : refusal);
            return nullptr;
        }
    }
    CanvasWidget* canvas = window.active_canvas();
    // The transform has to be finished before the command reads the path, or the command would
    // work on the outline from before it. The canvas is fetched again afterwards, and both canvas
    // and document are checked once more on return.
    if (canvas->free_transform_active()) {
        canvas->commit_free_transform();
        canvas = window.active_canvas();
    }
    return canvas != nullptr && window.has_active_document() ? canvas : nullptr;
}

void refresh_shape_layer_action_states(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    bool enabled = false;
    if (window.has_active_document() && !window.preview_dialog_edit_locked()) {
        const ShapeCombineCandidates candidates =
            combine_shape_candidates(window.document().layers(), window.selected_or_active_layer_ids());
        // Mirrors the two ways combine_selected_shape_layers can work: the chosen layers combine,
        // or at least two shapes are selected inside one path. Change both places together, or the
        // entries will offer something the command refuses.
        enabled = candidates.refusal == kShapeCombineAllowed ||
                  (canvas != nullptr && canvas->path_edit_selected_groups().size() >= 2);
    }
    for (const char* id :
         {"layer.combine_unite", "layer.combine_subtract", "layer.combine_intersect", "layer.combine_exclude"}) {
        if (QAction* action = window.registered_action(QLatin1String(id))) {
            action->setEnabled(enabled);
        }
    }
    refresh_shape_attribute_action_states(window);
}

void refresh_combine_shapes_action_states(MainWindow& window) {
    refresh_shape_layer_action_states(window);
    refresh_path_edit_action_states(window);
}

// Prefers combining whole layers and falls back to the shapes selected on the canvas when the
// layers do not qualify. Only the layer route pushes an undo snapshot here; the fallback hands the
// undo label to the canvas.
void combine_selected_shape_layers(MainWindow& window, PathCombineOp operation) {
    CanvasWidget* canvas = start_shape_command(window, nullptr);
    if (canvas == nullptr) {
        return;
    }
    Document& document = window.document();
    // Collected after start_shape_command, so the candidates reflect a free transform that was
    // just committed.
    const ShapeCombineCandidates candidates =
        combine_shape_candidates(document.layers(), window.selected_or_active_layer_ids());
    const QString label = window_text(std::string(shape_combine_undo_label(operation)).c_str());
    if (candidates.refusal != kShapeCombineAllowed) {
        // The layers do not combine: shapes selected on the canvas combine inside their path instead.
        if (canvas->path_edit_selected_groups().size() >= 2) {
            if (canvas->combine_selected_path_components(operation, label)) {
                refresh_paths_panel(window);
                window.refresh_layer_thumbnails();
                window.statusBar()->showMessage(label);
            }
            return;
        }
        window.show_status_error(window_text(std::string(shape_combine_refusal_message(candidates.refusal)).c_str()));
        return;
    }
    // Taken before the document changes, so that undo brings back the separate layers. It comes
    // after the refusal checks, so a refused request adds no undo step.
    window.push_undo_snapshot(label);
    const std::optional<std::pair<std::uint64_t, std::uint64_t>> combined =
        combine_shape_layers(window.document(), candidates.layer_ids, operation);
    if (!combined) {
        window.show_status_error(window_text("Only editable shape layers can be combined"));
        return;
    }
    window.document().set_active_layer(combined->first);
    (void)canvas->clear_path_edit_selection();
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    window.refresh_document_info();
    // Cleared before the panel is refreshed, so that the refresh already works without the
    // remembered deselected layer.
    if (paths_panel_deselected_layer(window)) {
        set_paths_panel_deselected_layer(window, std::nullopt);
    }
    refresh_paths_panel(window);
    canvas->document_changed();
    // Counts the layers that went in, not the result: three combined layers report 3. Passing it
    // as the last argument of translate fills %n and lets a translation choose the plural form.
    const int count = static_cast<int>(candidates.layer_ids.size());
    window.statusBar()->showMessage(
        QCoreApplication::translate("velmor::ui::MainWindow", "Combined %n shape layer(s)", nullptr, count));
}

// ---- Merging and splitting.

namespace {

constexpr double kMergeTolerance = 0.25;

// The selection, or every shape of the path without one.
[[nodiscard]] std::vector<std::int32_t> chosen_groups(const CanvasWidget& canvas, const VectorPath& path) {
    // An empty selection means the whole path, so the merge and split commands work without
    // selecting anything first. The refusal functions use the same rule, which keeps the entry
    // state and the command in agreement.
    std::vector<int> groups = canvas.path_edit_selected_groups();
    if (groups.empty()) {
        groups = all_groups(path);
    }
    return std::vector<std::int32_t>(groups.begin(), groups.end());
}

// Looks the layer up anew on each call; null when no layer is active or its id is not found. Merge
// and split call it after their undo snapshot instead of holding a layer pointer across that step.
[[nodiscard]] Layer* active_layer_of(MainWindow& window) {
    Document& document = window.document();
    return document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
}

// Why no shape command can take the target: its kind or an empty path.
[[nodiscard]] QString target_refusal(const CanvasWidget& canvas) {
    // An empty answer also guarantees that the target path exists and has at least one subpath.
    // The refusal functions rely on this when they dereference path_edit_target_path() without a
    // check of their own.
    const PathEditTargetKind kind = canvas.path_edit_target_kind();
    if (kind == PathEditTargetKind::text_path) {
        return window_text("A text area keeps one outline");
    }
    if (kind == PathEditTargetKind::none) {
        return window_text("Select a shape layer or a path first");
    }
    const VectorPath* path = canvas.path_edit_target_path();
    if (path == nullptr || path->subpaths.empty()) {
        return window_text("The path has no shapes");
    }
    return QString();
}

// Shapes selected on the canvas take precedence: with even one selected, merging stays inside the
// path, however many layers are chosen.
[[nodiscard]] bool whole_layers_merge(const MainWindow& window, const CanvasWidget& canvas) {
    return canvas.path_edit_selected_groups().empty() &&
           combine_shape_candidates(window.document().layers(), window.selected_or_active_layer_ids()).refusal ==
               kShapeCombineAllowed;
}

// The split answer of the last refresh, for the same path and selected shapes.
struct SplitRefusalMemo {
    const MainWindow* window = nullptr;
    PathEditTargetKind kind = PathEditTargetKind::none;
    VectorPath path;
    std::vector<std::int32_t> groups;
    QString answer;
};

// One entry shared by all windows; the window field keeps one window from receiving another's
// answer. Switching between two windows recomputes it each time.
SplitRefusalMemo& split_memo() {
    static SplitRefusalMemo memo;
    return memo;
}

void refresh_after_shape_edit(MainWindow& window) {
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    refresh_paths_panel(window);
    window.refresh_layer_thumbnails();
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed();
    }
}

}  // namespace

// Returns an empty string when merging is possible, "-" when there is no canvas or document, and
// otherwise a sentence for the person. start_shape_command and the refresh both depend on these
// three forms.
QString merge_shapes_refusal(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return QStringLiteral("-");
    }
    // Asked before the target is examined, because layers that can be united are reason enough to
    // allow the merge whatever the single target path looks like.
    if (whole_layers_merge(window, *canvas)) {
        return QString();
    }
    if (QString refusal = target_refusal(*canvas); !refusal.isEmpty()) {
        return refusal;
    }
    if (canvas->path_edit_target_kind() == PathEditTargetKind::shape_layer) {
        const Document& document = window.document();
        const Layer* layer = document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
        if (layer != nullptr && layer->vector_shape() != nullptr) {
            // With nothing selected this is every group of the path, so a layer with a separately
            // colored part is refused unless that part covers the whole path.
            const std::vector<std::int32_t> groups = chosen_groups(*canvas, *canvas->path_edit_target_path());
            for (const VectorShapePart& part : layer->vector_shape()->parts) {
                const auto inside = [&part](std::int32_t g) {
                    return std::find(part.groups.begin(), part.groups.end(), g) != part.groups.end();
                };
                const bool some = std::any_of(groups.begin(), groups.end(), inside);
                const bool all = std::all_of(groups.begin(), groups.end(), inside);
                // The chosen shapes must lie wholly inside a part or wholly outside it, since one
                // outline cannot keep two colors. For a part with groups {1, 2}, choosing {1} or
                // {3, 4} passes, while {1, 3} is refused: 1 is inside and 3 is not.
                if (some && !all) {
                    return window_text("Shapes with their own colors cannot merge with others");
                }
            }
        }
    }
    return QString();
}

QString split_shapes_refusal(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return QStringLiteral("-");
    }
    if (QString refusal = target_refusal(*canvas); !refusal.isEmpty()) {
        return refusal;
    }
    const VectorPath& path = *canvas->path_edit_target_path();
    const std::vector<std::int32_t> groups = chosen_groups(*canvas, path);
    const PathEditTargetKind kind = canvas->path_edit_target_kind();
    SplitRefusalMemo& memo = split_memo();
    // The path comparison stands last because it can be the longest; a different window, kind or
    // selection settles the matter before it.
    if (memo.window == &window && memo.kind == kind && memo.groups == groups && memo.path == path) {
        return memo.answer;
    }
    // Whether a split is possible is found by performing one and discarding the result. The
    // command computes its own when it runs, so this stays a pure question and leaves the path
    // unchanged.
    memo = SplitRefusalMemo{&window, kind, path, groups,
                            split_path_components(path, groups)
                                ? QString()
                                : window_text("The selected shapes have no separate outlines to split")};
    return memo.answer;
}

// Merges the chosen shapes of one path, or first unites several shape layers and then merges the
// shapes of the resulting layer, all under one undo snapshot. The result goes back through the
// layer content or through the canvas, depending on the target kind.
void merge_selected_path_components(MainWindow& window) {
    CanvasWidget* canvas = start_shape_command(window, merge_shapes_refusal);
    if (canvas == nullptr) {
        return;
    }
    const ShapeCombineCandidates candidates =
        combine_shape_candidates(window.document().layers(), window.selected_or_active_layer_ids());
    const bool whole_layers = canvas->path_edit_selected_groups().empty() && candidates.refusal == kShapeCombineAllowed;
    std::vector<std::int32_t> groups;
    // Reads the target path and selection afresh on every call and also stores the chosen groups
    // in the outer variable. The code after it uses groups as the input of the latest merge, so it
    // must not be filled anywhere else.
    const auto merge_step = [&]() -> std::optional<MergeComponentsResult> {
        const VectorPath* path = canvas->path_edit_target_path();
        if (path == nullptr) {
            return std::nullopt;
        }
        groups = chosen_groups(*canvas, *path);
        return merge_path_components(*path, groups, kMergeTolerance);
    };
    std::optional<MergeComponentsResult> merged = merge_step();
    // The first run doubles as a check before the snapshot: if a single path cannot be merged, no
    // undo step appears. For whole layers its result does not matter, as it is computed again
    // after they are united.
    if (!whole_layers && !merged) {
        return;
    }
    window.push_undo_snapshot(window_text("Merge shapes"));
    if (whole_layers) {
        const std::optional<std::pair<std::uint64_t, std::uint64_t>> combined =
            combine_shape_layers(window.document(), candidates.layer_ids, PathCombineOp::unite);
        if (combined) {
            window.document().set_active_layer(combined->first);
            (void)canvas->clear_path_edit_selection();
            window.refresh_layer_list(false);
            window.refresh_layer_controls();
            if (paths_panel_deselected_layer(window)) {
                set_paths_panel_deselected_layer(window, std::nullopt);
            }
            refresh_paths_panel(window);
        }
        // The selection is empty by now, so after a successful unite this takes in every shape of
        // the new active layer.
        merged = merge_step();
        // The united layer stays as it is when its shapes yield no merge result; the views are
        // still refreshed, because the document has already changed.
        if (!merged) {
            refresh_after_shape_edit(window);
            return;
        }
    }
    // The kind is read first and the selection cleared before the path is replaced, so the canvas
    // does not hold on to group numbers that the merge may remove.
    const PathEditTargetKind kind = canvas->path_edit_target_kind();
    (void)canvas->clear_path_edit_selection();
    if (kind == PathEditTargetKind::shape_layer) {
        Layer* layer = active_layer_of(window);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return;
        }
        // Combining can leave no area, for example when one shape cuts the other away completely.
        // An empty shape layer is not kept; it is removed within the undo step opened above, so
        // one undo restores it.
        if (merged->path.subpaths.empty()) {
            window.remove_layers_in_open_undo_step({layer->id()});
            refresh_after_shape_edit(window);
            window.statusBar()->showMessage(window_text("The shapes left no area; the layer was removed"));
            refresh_path_edit_action_states(window);
            return;
        }
        // Edits a copy and writes it back in one call, so the layer does not pass through a state
        // where its path and the rest of its content disagree.
        VectorShapeContent content = *layer->vector_shape();
        content.path = merged->path;
        drop_live_shape_origination(content, groups);
        write_shape_layer_content(window, *layer, std::move(content));
    } else {
        // Targets other than a shape layer have no fill content to maintain, so the canvas swaps
        // the path itself; it is told which groups the new outline replaces.
        canvas->replace_path_edit_target(merged->path, std::vector<int>(groups.begin(), groups.end()), {});
    }
    if (!merged->selected_groups.empty()) {
        canvas->select_path_groups(std::vector<int>(merged->selected_groups.begin(), merged->selected_groups.end()));
    }
    refresh_after_shape_edit(window);
    // The number of shapes that went in, including those that kept their points: with five chosen
    // and two of them overlapping nothing, the message reads 5 and then 2.
    const QString count = QString::number(groups.size());
    window.statusBar()->showMessage(
        merged->kept_groups.empty()
            ? window_text("Merged %1 shape(s) into one outline").arg(count)
            : window_text("Merged %1 shape(s) into one shape; %2 that overlap nothing kept their points")
                  .arg(count, QString::number(merged->kept_groups.size())));
    // Run again at the end because the selection now names the merged result, which can change
    // which entries apply.
    refresh_path_edit_action_states(window);
}

void split_selected_path_components(MainWindow& window) {
    CanvasWidget* canvas = start_shape_command(window, split_shapes_refusal);
    if (canvas == nullptr) {
        return;
    }
    const VectorPath* path = canvas->path_edit_target_path();
    if (path == nullptr) {
        return;
    }
    const std::vector<std::int32_t> groups = chosen_groups(*canvas, *path);
    // Computed before the snapshot, so a path that does not split adds no undo step. The result
    // carries its own path, and the pointer into the canvas is not used again after this.
    const std::optional<SplitComponentsResult> split = split_path_components(*path, groups);
    if (!split) {
        return;
    }
    window.push_undo_snapshot(window_text("Split shapes"));
    const PathEditTargetKind kind = canvas->path_edit_target_kind();
    (void)canvas->clear_path_edit_selection();
    if (kind == PathEditTargetKind::shape_layer) {
        Layer* layer = active_layer_of(window);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            return;
        }
        VectorShapeContent content = *layer->vector_shape();
        content.path = split->path;
        // The pieces are no longer the live shapes they were made from, so that data is dropped
        // for the groups that were split; the other shapes in the layer keep theirs.
        drop_live_shape_origination(content, split->split_groups);
        // Each new piece paints as the shape it came from.
        for (const auto& [from, to] : split->new_groups) {
            // One pair per call, because a std::map holds a single value for a key: if shape 1
            // yields the new pieces 4 and 5, a joint map would keep just one of them and the other
            // would not get its paint.
            copy_vector_part_groups(content, std::map<std::int32_t, std::int32_t>{{from, to}});
        }
        write_shape_layer_content(window, *layer, std::move(content));
    } else {
        canvas->replace_path_edit_target(split->path,
                                         std::vector<int>(split->split_groups.begin(), split->split_groups.end()), {});
    }
    // The pieces are selected straight away, so they can be moved or colored next; the count in
    // the message is the size of this same list.
    canvas->select_path_groups(std::vector<int>(split->selected_groups.begin(), split->selected_groups.end()));
    refresh_after_shape_edit(window);
    window.statusBar()->showMessage(
        window_text("Split into %1 shape(s)").arg(QString::number(split->selected_groups.size())));
    refresh_path_edit_action_states(window);
}

}  // namespace velmor::ui
