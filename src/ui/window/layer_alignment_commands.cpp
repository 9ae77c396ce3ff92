// Layer > Align and Distribute on the selected layers (else the active one):
// the canvas finds the units and moves them as one undo step; the window
// refuses while something else holds the document and reports the result.

#include "ui/window/layer_alignment_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>
#include <QVariant>

#include <array>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/path_component_layer_commands.h"

namespace velmor::ui {

namespace {

// Name of a dynamic property on the window, which keeps the Align To choice for as long as the
// window lives. Until it is set, reading it gives an invalid QVariant, which converts to false,
// meaning Selection.
constexpr char kAlignToCanvasProperty[] = "velmor.alignToCanvas";

// Indexed by the align edge and the distribute mode.
constexpr std::array<const char*, 6> kAlignCommandIds{
    "layer.align_left", "layer.align_horizontal_centers", "layer.align_right",
    "layer.align_top",  "layer.align_vertical_centers",   "layer.align_bottom"};
constexpr std::array<const char*, 8> kDistributeCommandIds{"layer.distribute_left",
                                                           "layer.distribute_horizontal_centers",
                                                           "layer.distribute_right",
                                                           "layer.distribute_top",
                                                           "layer.distribute_vertical_centers",
                                                           "layer.distribute_bottom",
                                                           "layer.distribute_horizontal_spacing",
                                                           "layer.distribute_vertical_spacing"};

// A count passed as n fills in %n and picks the plural form; the default of -1 leaves the text
// without a number. The context must stay the same as in the QT_TRANSLATE_NOOP marks below, or the
// translations are not found.
[[nodiscard]] QString window_text(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, n);
}

// Repaints, rebuilds the rows and keeps a multiple selection selected.
void refresh_after_alignment(MainWindow& window, CanvasWidget& canvas, const QRegion& dirty) {
    canvas.document_changed_effect_bounds(dirty);
    // Selection and active layer are read before the list is rebuilt, so that they can be put back
    // on the new rows.
    const std::vector<std::uint64_t> selected = canvas.selected_layer_ids();
    const std::optional<std::uint64_t> active = window.document().active_layer_id();
    window.refresh_layer_list(false, {});
    if (selected.size() > 1) {
        // front() is within bounds because more than one layer is selected here; it stands in when
        // the document has no active layer.
        window.select_layers_in_layer_list(selected, active.value_or(selected.front()), false);
    }
    window.refresh_layer_controls();
}

// Too few units is an error; nothing moved a plain message; else the refresh and the count.
void report_alignment(MainWindow& window, CanvasWidget& canvas, const CanvasWidget::AlignmentResult& result, int needed,
                      const char* too_few, const char* unmoved, const char* moved) {
    // Units are tested before moves, so that a person with too little selected is told what to
    // select. Distributing with two units against a need of three gives the error, while four
    // units with no moves gives the "already" message.
    if (result.units < needed) {
        window.show_status_error(window_text(too_few));
        return;
    }
    if (result.moves == 0) {
        window.statusBar()->showMessage(window_text(unmoved));
        return;
    }
    refresh_after_alignment(window, canvas, result.dirty);
    window.statusBar()->showMessage(window_text(moved, result.moves));
}

}  // namespace

// Besides refusing, this establishes what the commands rely on: after a false result the active
// canvas is not null, and align_selected_layers and distribute_selected_layers dereference it
// without a test of their own.
bool refuse_layer_alignment_command(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return true;
    }
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return true;
    }
    if (window.refuse_layer_dialog_during_transform()) {
        return true;
    }
    if (canvas->pointer_gesture_active()) {
        window.show_status_error(window_text("Finish the current drag before aligning layers"));
        return true;
    }
    // While a channel or a component is being edited the layers are not the target, so moving them
    // would change something other than what the person is working on.
    const LayerEditTarget target = canvas->layer_edit_target();
    if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
        window.show_status_error(window_text("Return to the layer view to align layers"));
        return true;
    }
    return false;
}

// The refusal comes first and cuts the condition short, so path components are not moved either
// when alignment is refused. Once align_selected_path_components returns true, the layers stay
// untouched and nothing is reported from here.
void align_selected_layers(MainWindow& window, AlignEdge edge) {
    // Two or more shapes selected with a path tool align among themselves instead.
    if (!refuse_layer_alignment_command(window) && !align_selected_path_components(window, edge)) {
        CanvasWidget& canvas = *window.active_canvas();
        report_alignment(window, canvas, canvas.align_layers(edge, align_to_canvas(window), {}, true), 1,
                         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select a movable layer to align"),
                         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "The selected layers are already aligned"),
                         QT_TRANSLATE_N_NOOP("velmor::ui::MainWindow", "Aligned %n layer(s)"));
    }
}

// Unlike aligning, this has no branch for path components and works on layers only. The minimum of
// three passed below must agree with the limit in refresh_layer_alignment_action_states.
void distribute_selected_layers(MainWindow& window, DistributeMode mode) {
    if (!refuse_layer_alignment_command(window)) {
        CanvasWidget& canvas = *window.active_canvas();
        report_alignment(window, canvas, canvas.distribute_layers(mode, {}, true), 3,
                         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select at least three layers to distribute"),
                         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "The selected layers are already distributed"),
                         QT_TRANSLATE_N_NOOP("velmor::ui::MainWindow", "Distributed %n layer(s)"));
    }
}

void set_align_to_canvas(MainWindow& window, bool to_canvas) {
    window.setProperty(kAlignToCanvasProperty, to_canvas);
    // Index 1 is the Canvas action and index 0 the Selection action. They are exclusive, so
    // checking one clears the other, and one that is already checked is left alone.
    QAction* shown = window.align_to_actions()[to_canvas ? 1 : 0];
    if (shown != nullptr && !shown->isChecked()) {
        shown->setChecked(true);
    }
}

bool align_to_canvas(const MainWindow& window) { return window.property(kAlignToCanvasProperty).toBool(); }

// Looks at the document, the preview lock and the number of units. Drags, transforms and the edit
// target are left to refuse_layer_alignment_command, so an enabled action can still be refused
// when it runs.
void refresh_layer_alignment_action_states(MainWindow& window) {
    int count = 0;
    bool usable = false;
    CanvasWidget* canvas = window.active_canvas();
    if (window.has_active_document() && canvas != nullptr && !window.preview_dialog_edit_locked()) {
        count = canvas->alignment_unit_count({});
        usable = true;
    }
    // Path components are asked about only once a document and a canvas are known to be there.
    const bool shapes = usable && path_components_alignable(window);
    for (std::size_t i = 0; i < kAlignCommandIds.size(); ++i) {
        if (QAction* action = window.registered_action(QLatin1String(kAlignCommandIds[i]))) {
            // Selected shapes are enough by themselves: with no movable unit but alignable shapes,
            // the align actions are enabled and the distribute actions stay disabled.
            action->setEnabled(usable && (count >= 1 || shapes));
        }
    }
    for (std::size_t i = 0; i < kDistributeCommandIds.size(); ++i) {
        if (QAction* action = window.registered_action(QLatin1String(kDistributeCommandIds[i]))) {
            action->setEnabled(usable && count >= 3);
        }
    }
}

}  // namespace velmor::ui
