// The path component entries of Layer > Shape and their availability: every
// refresh decides which entries a person may use on the target path and its
// selected shapes and says why the others are disabled; the point commands
// edit the selected anchors through the canvas, which records their step.

#include "ui/paths/path_component_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_combine.h"
#include "core/vector/shape_component_colors.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/paths/main_window_paths.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {

namespace {

// One row of the tables below. `object_name` is the key by which the refresh code finds the action
// again, so it has to be unique within the window.
struct ComponentEntry {
    const char* text;
    const char* object_name;
    const char* command_id;  // "" for the clipboard entries, which no key reaches
    const char* status_tip;
    bool in_menu;
};

// The refresh code addresses these rows by index, and the first one also serves as the sign that
// the actions already exist.
constexpr std::array<ComponentEntry, 2> kShapeEntries = {{
    {"Merge Shapes", "pathMergeShapesAction", "path.merge_shapes",
     "Turn the selected shapes, combined as they show, into one outline you can move and edit", true},
    {"Split Shapes", "pathSplitShapesAction", "path.split_shapes",
     "Break the selected shapes into one shape per separate outline, holes kept with their outline", true},
}};

// A row's index is cast to `CanvasWidget::PathPointCommand`, so the order has to follow that enum:
// "Merge into One Point" stands for the value 2. Inserting or moving a row alone would tie entries
// to the wrong commands.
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

// These rows are looked up by object name, spelled out again in the refresh code. A name changed
// only here would go unnoticed there, because a missing action is skipped.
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

// Kept as source text and translated at each use, so it follows the current language.
constexpr const char* kSelectShapesFirst = "Select shapes with Path Select or Direct Select first";

QAction* add_component_entry(MainWindow& window, QMenu* menu, const ComponentEntry& entry) {
    // A null menu still creates the action, which is how the clipboard entries exist without being
    // listed in this menu.
    QAction* action = add_table_entry(window, entry.in_menu ? menu : nullptr,
                                      {entry.text, entry.object_name, entry.command_id, {}, false, entry.status_tip});
    action->setProperty(kChannelViewBlockedProperty, true);
    action->setProperty(kActionDisabledReasonProperty, QString());
    // Entries start disabled and without a reason; the next refresh sets their real state.
    action->setEnabled(false);
    return action;
}

// Returns null until the actions have been created, which callers have to allow for.
[[nodiscard]] QAction* entry_action(const MainWindow& window, const char* object_name) {
    return window.findChild<QAction*>(QLatin1String(object_name));
}

// Looks texts up under the main window's translation context; a text with no translation there
// comes back unchanged.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Writes the state and the reason together, so that an entry which becomes available does not keep
// an old reason.
void set_state(QAction* action, bool enabled, const QString& reason) {
    if (action == nullptr) {
        return;
    }
    action->setEnabled(enabled);
    action->setProperty(kActionDisabledReasonProperty, reason);
}

[[nodiscard]] QString color_refusal_sentence(ShapeRecolorOutcome code) {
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
            // Leaves the switch for the general sentence below, which also covers a code with no
            // case of its own.
            break;
    }
    return window_text("Select shapes on a shape layer with Path Select or Direct Select");
}

// A text path can be the target, but its shapes are not open to these commands.
[[nodiscard]] bool usable_kind(PathEditTargetKind kind) {
    return kind != PathEditTargetKind::none && kind != PathEditTargetKind::text_path;
}

}  // namespace

// Lists each shape group once, in order of first appearance: subpaths in groups 3, 1, 3, 2 give 3,
// 1, 2. An empty path gives an empty list.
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
    // A second call finds the first entry and returns, so neither the actions nor the connection
    // below are doubled.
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
    // Refreshes just before the menu opens, so the entries match the current selection. With the
    // window as context object, the connection ends when the window is destroyed and the captured
    // reference is not used afterwards.
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window] { refresh_combine_shapes_action_states(window); });
}

// Recomputes the state of every path entry from the canvas, the target path and the selected
// shapes. It changes no document data, so it can run after any edit or selection change.
void refresh_path_edit_action_states(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    const Document* document = canvas != nullptr ? canvas->document() : nullptr;
    // `ready` implies a canvas and a document, so the code below uses both pointers without a test
    // of its own wherever `ready` holds.
    const bool ready = document != nullptr && window.has_active_document() && !window.preview_dialog_edit_locked();
    for (std::size_t k = 0; k < kPointEntries.size(); ++k) {
        const auto command = static_cast<CanvasWidget::PathPointCommand>(k);
        const QString requirement = CanvasWidget::path_point_command_requirement(command);
        if (ready) {
            const bool available = canvas->path_point_command_available(command);
            set_state(entry_action(window, kPointEntries[k].object_name), available,
                      available ? QString() : requirement);
        } else {
            // With a canvas but no way to edit, the entry still names what it needs; without a
            // canvas it gives no reason.
            set_state(entry_action(window, kPointEntries[k].object_name), false,
                      canvas != nullptr ? requirement : QString());
        }
    }
    // Merging and splitting shapes are not built: they stay disabled without a reason.
    set_state(entry_action(window, kShapeEntries[0].object_name), false, QString());
    set_state(entry_action(window, kShapeEntries[1].object_name), false, QString());

    // When editing is not possible the target is `none` and the selection empty, which disables
    // the shape entries below without touching the canvas.
    const PathEditTargetKind kind = ready ? canvas->path_edit_target_kind() : PathEditTargetKind::none;
    const std::vector<int> selection = ready ? canvas->path_edit_selected_groups() : std::vector<int>{};
    const bool selected = !selection.empty();
    const bool usable = usable_kind(kind);

    // Stays at `nothing_selected` unless a shape layer is the target and has selected shapes; only
    // then is the shape itself asked.
    ShapeRecolorOutcome code = ShapeRecolorOutcome::nothing_selected;
    if (kind == PathEditTargetKind::shape_layer && selected) {
        // The active layer id is optional and the lookup may find nothing, so both are tested
        // before the shape is read.
        const Layer* layer = document->active_layer_id() ? document->find_layer(*document->active_layer_id()) : nullptr;
        if (layer != nullptr && layer->vector_shape() != nullptr) {
            // The check takes a span of `std::int32_t`, so the canvas's `int` groups are copied
            // into a vector that lives through the call.
            const std::vector<std::int32_t> groups(selection.begin(), selection.end());
            code = vector_shape_components_color_refusal(*layer->vector_shape(), std::span<const std::int32_t>(groups));
        }
    }
    // A reason appears only when shapes are selected on a usable target. Selected shapes that only
    // cut give the sentence about painting nothing; with no selection the entry is disabled
    // without one.
    set_state(entry_action(window, "pathShapesColorAction"), code == ShapeRecolorOutcome::recolored,
              code != ShapeRecolorOutcome::recolored && selected && usable ? color_refusal_sentence(code) : QString());

    const QString select_first = window_text(kSelectShapesFirst);
    // Moving and copying to a new layer have the same condition. Unlike the color entry, they give
    // a reason when nothing is selected.
    for (const char* name : {"pathShapesToNewLayerAction", "pathShapesCopyToNewLayerAction"}) {
        set_state(entry_action(window, name), selected && usable, selected && usable ? QString() : select_first);
    }

    if (QAction* cut = entry_action(window, "pathShapesCutAction")) {
        // The clipboard test does not look at the preview dialog lock; `ready` adds it.
        const bool active = ready && path_component_clipboard_active(window);
        cut->setEnabled(active);
        if (QAction* copy = entry_action(window, "pathShapesCopyAction")) {
            copy->setEnabled(active);
        }
        // No shapes are ever copied until the shape clipboard exists.
        if (QAction* paste = entry_action(window, "pathShapesPasteAction")) {
            paste->setEnabled(false);
        }
    }
    // The options bar's buttons follow Merge and Split.
    for (const char* name : {"vectorMergeShapesButton", "vectorSplitShapesButton"}) {
        if (QWidget* button = window.findChild<QWidget*>(QLatin1String(name))) {
            button->setEnabled(false);
        }
    }
}

// Beyond a usable target and a selection, this asks for one of the two path selection tools, so
// that cut and copy refer to shapes only while such a tool is active.
bool path_component_clipboard_active(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() ||
        (canvas->tool() != CanvasTool::PathSelect && canvas->tool() != CanvasTool::DirectSelect)) {
        return false;
    }
    return usable_kind(canvas->path_edit_target_kind()) && !canvas->path_edit_selected_groups().empty();
}

// The common gate for commands that edit paths. True means that a canvas and a document exist at
// that moment, so callers may use the canvas without a null test. A missing document is refused
// silently, a preview dialog lock with its message.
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
    // The range is tested before the cast to the enum: with four entries, -1 and 4 are both turned
    // away.
    if (command < 0 || command >= static_cast<int>(kPointEntries.size()) || !path_command_may_start(window)) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    const auto which = static_cast<CanvasWidget::PathPointCommand>(command);
    // The panel, thumbnails and entries are refreshed only after a real change; otherwise the
    // status bar says what the command needs.
    if (canvas->run_path_point_command(which)) {
        refresh_paths_panel(window);
        window.refresh_layer_thumbnails();
        refresh_path_edit_action_states(window);
    } else {
        window.show_status_error(CanvasWidget::path_point_command_requirement(which));
    }
}

// Enables the four combine commands when the chosen layers can be combined or at least two shapes
// are selected on the canvas, the same two routes that `combine_selected_shape_layers` takes.
void refresh_combine_shapes_action_states(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    bool enabled = false;
    if (window.has_active_document() && !window.preview_dialog_edit_locked()) {
        const ShapeCombineCandidates candidates =
            combine_shape_candidates(window.document().layers(), window.selected_or_active_layer_ids());
        enabled = candidates.refusal == kShapeCombineAllowed ||
                  (canvas != nullptr && canvas->path_edit_selected_groups().size() >= 2);
    }
    for (const char* id :
         {"layer.combine_unite", "layer.combine_subtract", "layer.combine_intersect", "layer.combine_exclude"}) {
        if (QAction* action = window.registered_action(QLatin1String(id))) {
            action->setEnabled(enabled);
        }
    }
    // Ends with the path entries, so this one call updates both groups; the menu relies on that
    // when it opens.
    refresh_path_edit_action_states(window);
}

// Combines whole shape layers when the layer selection allows it, and otherwise the shapes
// selected within one path. The layers are tried first, so selected shapes matter only after the
// layers are refused.
void combine_selected_shape_layers(MainWindow& window, PathCombineOp operation) {
    if (!path_command_may_start(window)) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    // A pending transform is committed first, so that the candidates and the undo snapshot see the
    // final geometry. The canvas and document are then fetched and tested again, because the
    // earlier checks came before the commit.
    if (canvas->free_transform_active()) {
        canvas->commit_free_transform();
        canvas = window.active_canvas();
        if (canvas == nullptr || !window.has_active_document()) {
            return;
        }
    }
    Document& document = window.document();
    const ShapeCombineCandidates candidates =
        combine_shape_candidates(document.layers(), window.selected_or_active_layer_ids());
    // The temporary string lives until the end of the full expression, so the pointer from
    // `c_str()` stays valid during the translation.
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
    // Taken before the layers are changed, so that undo brings the separate layers back.
    window.push_undo_snapshot(label);
    const std::optional<std::pair<std::uint64_t, std::uint64_t>> combined =
        combine_shape_layers(window.document(), candidates.layer_ids, operation);
    if (!combined) {
        window.show_status_error(window_text("Only editable shape layers can be combined"));
        return;
    }
    // The first id of the returned pair becomes the active layer. The path selection is then
    // cleared, because it was made before the layers were combined.
    window.document().set_active_layer(combined->first);
    (void)canvas->clear_path_edit_selection();
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    window.refresh_document_info();
    // The mark is cleared before the panel is refreshed, so that the refresh already works without
    // it.
    if (paths_panel_deselected_layer(window)) {
        set_paths_panel_deselected_layer(window, std::nullopt);
    }
    refresh_paths_panel(window);
    canvas->document_changed();
    // Counts the layers that went in, not the one that results: three combined layers report 3. Qt
    // puts the number in place of %n and uses it to choose the plural form.
    const int count = static_cast<int>(candidates.layer_ids.size());
    window.statusBar()->showMessage(
        QCoreApplication::translate("velmor::ui::MainWindow", "Combined %n shape layer(s)", nullptr, count));
}

}  // namespace velmor::ui
