// Colour, alignment and new layers for the shapes selected with the path
// tools. Each command checks the target and the selection again, since a
// script or a key may run it without its entry's refresh, and records one
// whole-document step before it changes anything.

#include "ui/window/paths/path_component_layer_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/vector/path_components.h"
#include "core/vector/shape_component_colors.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/canvas/canvas_path_tools.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/layer_alignment_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_clipboard.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Kept as the source text and translated at each use by window_text, so one constant serves the
// three places that refuse for this reason.
constexpr const char* kShapeLayerShapesFirst = "Select shapes on a shape layer with Path Select or Direct Select";

// Names MainWindow's context explicitly, because a free function has no tr() of its own and the
// lookup finds a text only under the context it was filed with.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Null when no layer is active or the active id finds no layer. The pointer leads into the
// document's own layers, so fetch it again after push_undo_snapshot instead of keeping it across
// the call.
[[nodiscard]] Layer* active_layer_of(MainWindow& window) {
    Document& document = window.document();
    return document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
}

// The canvas reports groups as int while the core functions take std::int32_t; copying element by
// element does not rely on the two being the same type.
[[nodiscard]] std::vector<std::int32_t> as_groups(const std::vector<int>& groups) {
    return std::vector<std::int32_t>(groups.begin(), groups.end());
}

[[nodiscard]] bool path_tool_active(const CanvasWidget& canvas) {
    return canvas.tool() == CanvasTool::PathSelect || canvas.tool() == CanvasTool::DirectSelect;
}

// The new layer for the shapes: a copy of the source shape layer holding only them, else a "Shape %1" layer with
// the current shape appearance.
[[nodiscard]] Layer new_layer_for_shapes(MainWindow& window, PathEditTargetKind kind, const std::vector<int>& groups,
                                         VectorPath shapes) {
    // Any other target, such as a document path, leaves `source` null and takes the plain new
    // layer at the end; so does a clone that could not be made.
    const Layer* source = kind == PathEditTargetKind::shape_layer ? active_layer_of(window) : nullptr;
    if (source != nullptr && source->vector_shape() != nullptr) {
        if (std::optional<Layer> clone = clone_layer_tree_with_document_ids(window.document(), *source)) {
            // Link group and name are set anew instead of being kept from the source, so the copy
            // is a separate layer with a name not yet in use.
            clone->set_link_group(0);
            clone->set_name(unused_duplicate_layer_name(window, source->name()));
            // Takes the groups out of the source's whole shape content, not out of `shapes`, which
            // is a bare path; `shapes` is used only when no clone is made.
            VectorShapeContent content = vector_shape_content_for_groups(*source->vector_shape(), as_groups(groups));
            make_first_component_paint(content.path);
            write_shape_layer_content(window, *clone, std::move(content));
            // The explicit move is needed: `*clone` is not a local variable but the inside of an
            // optional, so a plain return would copy the whole layer.
            return std::move(*clone);
        }
    }
    make_first_component_paint(shapes);
    return shape_layer_from_subpaths(window, std::move(shapes.subpaths));
}

// The offset that brings `box` to the edge of `reference`.
[[nodiscard]] std::pair<double, double> align_offset(AlignEdge edge, const VectorPathBounds& reference,
                                                     const VectorPathBounds& box) {
    // Only one axis moves per edge. The centre cases halve the difference of the two sums: for a
    // reference from 0 to 100 and a box from 10 to 30, hcenter gives (0 + 100 - 10 - 30) * 0.5 =
    // 30, which puts the box at 40 to 60, centred on 50.
    switch (edge) {
        case AlignEdge::left:
            return {reference.min_x - box.min_x, 0.0};
        case AlignEdge::hcenter:
            return {(reference.min_x + reference.max_x - box.min_x - box.max_x) * 0.5, 0.0};
        case AlignEdge::right:
            return {reference.max_x - box.max_x, 0.0};
        case AlignEdge::top:
            return {0.0, reference.min_y - box.min_y};
        case AlignEdge::vcenter:
            return {0.0, (reference.min_y + reference.max_y - box.min_y - box.max_y) * 0.5};
        case AlignEdge::bottom:
            return {0.0, reference.max_y - box.max_y};
    }
    // Reached only with a value outside the enumerators; the zero offset then means no move.
    return {0.0, 0.0};
}

}  // namespace

void color_selected_path_components(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // The entry's state may date from an earlier selection, so it is brought up to date before its
    // enabled flag and reason are read below.
    refresh_path_edit_action_states(window);
    // Looked up by object name. A missing entry is no refusal: the command goes on and relies on
    // the checks of the layer and the groups below.
    const QAction* entry = window.findChild<QAction*>(QStringLiteral("pathShapesColorAction"));
    if (entry != nullptr && !entry->isEnabled()) {
        const QString reason = entry->property(kActionDisabledReasonProperty).toString();
        window.show_status_error(reason.isEmpty() ? window_text(kShapeLayerShapesFirst) : reason);
        return;
    }
    const Layer* layer = active_layer_of(window);
    const std::vector<int> groups = canvas->path_edit_selected_groups();
    if (layer == nullptr || layer->vector_shape() == nullptr || groups.empty()) {
        window.show_status_error(window_text(kShapeLayerShapesFirst));
        return;
    }
    // This reference is used only before the dialog opens. The colour is copied out of it, and
    // set_selected_path_components_color finds the layer again once the dialog has closed.
    const VectorShapeContent& content = *layer->vector_shape();
    RgbColor initial = content.fill.color;
    // Only the first selected group decides the starting colour, even when the others differ. A
    // group listed in no part keeps the layer's own fill colour set above.
    const auto part = std::ranges::find_if(content.parts, [first = groups.front()](const VectorShapePart& p) {
        return std::ranges::find(p.groups, first) != p.groups.end();
    });
    if (part != content.parts.end()) {
        initial = part->fill.color;
    }
    const std::optional<QColor> chosen =
        request_velmor_color(&window, QColor(initial.r, initial.g, initial.b), window_text("Shape Color"));
    // A cancelled dialog gives no colour, so the function ends without a change or an undo step.
    if (chosen) {
        (void)set_selected_path_components_color(window, *chosen);
    }
}

// Works without the dialog too, so it repeats the checks on canvas, target and layer. Every
// refusal comes before the undo snapshot, and so a refused call leaves no empty step in the
// history.
bool set_selected_path_components_color(MainWindow& window, const QColor& color) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document() ||
        canvas->path_edit_target_kind() != PathEditTargetKind::shape_layer) {
        window.show_status_error(window_text(kShapeLayerShapesFirst));
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return false;
    }
    Layer* layer = active_layer_of(window);
    if (layer == nullptr || layer->vector_shape() == nullptr) {
        window.show_status_error(window_text(kShapeLayerShapesFirst));
        return false;
    }
    const std::vector<std::int32_t> groups = as_groups(canvas->path_edit_selected_groups());
    // Recolours a copy: the layer itself must stay untouched until the outcome is known and the
    // undo snapshot has recorded its old state.
    VectorShapeContent content = *layer->vector_shape();
    // Only the three colour channels are carried over; an alpha in `color` is dropped.
    const QColor rgb = color.toRgb();
    const RgbColor paint{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                         static_cast<std::uint8_t>(rgb.blue())};
    const std::array<double, 2> reference = layer_effects_reference_point(*layer);
    const ShapeRecolorOutcome code =
        recolor_vector_shape_components(content, groups, paint, reference[0], reference[1]);
    // Any outcome but `recolored` ends here with its own sentence, and the edited copy is thrown
    // away.
    if (code != ShapeRecolorOutcome::recolored) {
        window.show_status_error(shape_color_refusal_sentence(code));
        return false;
    }
    window.push_undo_snapshot(window_text("Shape color"));
    // The snapshot may have moved the layers; find the layer again.
    layer = active_layer_of(window);
    if (layer == nullptr) {
        return false;
    }
    write_shape_layer_content(window, *layer, std::move(content));
    window.refresh_layer_thumbnails();
    window.refresh_layer_controls();
    window.statusBar()->showMessage(window_text("Colored %1 shape(s)").arg(QString::number(groups.size())));
    return true;
}

void selected_path_components_to_new_layer(MainWindow& window, bool copy) {
    if (!path_command_may_start(window)) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    // Groups and target kind are read before start_shape_command so that a missing selection is
    // reported without committing a running free transform.
    const std::vector<int> groups = canvas->path_edit_selected_groups();
    const PathEditTargetKind kind = canvas->path_edit_target_kind();
    if (groups.empty() || !path_edit_target_usable(kind) || canvas->path_edit_target_path() == nullptr) {
        window.show_status_error(window_text("Select shapes with Path Select or Direct Select first"));
        return;
    }
    // Commits a running free transform, which can change the path, so the canvas and its target
    // path are asked for again and the shapes are taken from the path as it stands afterwards.
    canvas = start_shape_command(window, nullptr);
    if (canvas == nullptr || canvas->path_edit_target_path() == nullptr) {
        return;
    }
    // Taken by value before the snapshot, since the target pointer may no longer hold once the
    // snapshot has been pushed.
    VectorPath shapes = path_components(*canvas->path_edit_target_path(), as_groups(groups));
    window.push_undo_snapshot(window_text(copy ? "Copy shapes to new layer" : "Move shapes to new layer"));
    Document& document = window.document();
    // Remembered before the shapes are removed, so the new layer goes next to the layer that was
    // active at the start.
    const std::optional<std::uint64_t> anchor_before = document.active_layer_id();
    // Must come before the removal below: the new layer is cloned from the source layer, which has
    // to hold the shapes still.
    Layer layer = new_layer_for_shapes(window, kind, groups, std::move(shapes));
    if (!copy) {
        // Joins the step pushed above, so a single undo brings the shapes back and takes the new
        // layer away.
        remove_path_components_in_open_undo_step(window, groups);
    }
    // Group numbers are read from the new layer itself, as they need not match those of the source
    // path, and before `layer` is moved into the document.
    const std::vector<int> new_groups =
        layer.vector_shape() != nullptr ? all_groups(layer.vector_shape()->path) : std::vector<int>{};
    std::optional<std::uint64_t> anchor = anchor_before;
    // If the removal took the remembered layer away as well, the layer active now serves as the
    // anchor.
    if (!anchor || document.find_layer(*anchor) == nullptr) {
        anchor = document.active_layer_id();
    }
    // Saved first, because `layer` is moved from in the next call.
    const std::uint64_t id = layer.id();
    insert_layer_after_anchor(document, std::move(layer), anchor);
    document.set_active_layer(id);
    window.refresh_layer_list(false);
    window.refresh_layer_controls();
    // The new layer has just become active, so the panel's record of a deselected layer is dropped
    // before the panel is refreshed.
    if (paths_panel_deselected_layer(window)) {
        set_paths_panel_deselected_layer(window, std::nullopt);
    }
    refresh_paths_panel(window);
    // The canvas has to take in the new active layer before the selection is set, since
    // `new_groups` are numbers in that layer's path.
    canvas->document_changed();
    canvas->select_path_groups(new_groups);
    const QString count = QString::number(groups.size());
    window.statusBar()->showMessage(copy ? window_text("Copied %1 shape(s) to a new layer").arg(count)
                                         : window_text("Moved %1 shape(s) to a new layer").arg(count));
    refresh_path_edit_action_states(window);
}

// A single selected shape is not enough, as it would have no other shape to line up with; the
// answer is then false and the command falls to the layers.
bool path_components_alignable(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    return canvas != nullptr && window.has_active_document() && path_tool_active(*canvas) &&
           path_edit_target_usable(canvas->path_edit_target_kind()) && canvas->path_edit_target_path() != nullptr &&
           canvas->path_edit_selected_groups().size() >= 2;
}

bool align_selected_path_components(MainWindow& window, AlignEdge edge) {
    if (!path_components_alignable(window)) {
        return false;
    }
    CanvasWidget* canvas = window.active_canvas();
    const std::vector<int> groups = canvas->path_edit_selected_groups();
    // A reference into the document, good only until the undo snapshot; the edit is therefore made
    // in the copy `moved`.
    const VectorPath& path = *canvas->path_edit_target_path();
    std::vector<std::pair<int, VectorPathBounds>> boxes;
    for (const int group : groups) {
        // Each group is measured alone to get a box per shape. A group without bounds is left out
        // and so neither widens the reference nor moves.
        const std::array<std::int32_t, 1> one{group};
        if (const std::optional<VectorPathBounds> box = path_components(path, one).bounds()) {
            boxes.emplace_back(group, *box);
        }
    }
    if (boxes.empty()) {
        return false;
    }
    // The first box starts the union, which needs no artificial extremes that way; the check above
    // makes sure there is one.
    VectorPathBounds reference = boxes.front().second;
    if (align_to_canvas(window)) {
        reference = VectorPathBounds{0.0, 0.0, static_cast<double>(window.document().width()),
                                     static_cast<double>(window.document().height())};
    } else {
        // Without the canvas as reference, the shapes align to the box around all of them. Boxes
        // from 10 to 30 and 50 to 90 give 10 to 90; hcenter then moves the first by 30 and the
        // second by -20, so both are centred on 50.
        for (const auto& [group, box] : boxes) {
            reference.min_x = std::min(reference.min_x, box.min_x);
            reference.min_y = std::min(reference.min_y, box.min_y);
            reference.max_x = std::max(reference.max_x, box.max_x);
            reference.max_y = std::max(reference.max_y, box.max_y);
        }
    }
    VectorPath moved = path;
    bool any = false;
    for (const auto& [group, box] : boxes) {
        const auto [dx, dy] = align_offset(edge, reference, box);
        // A NaN offset counts as a move, so a damaged box is never reported aligned.
        if (dx == 0.0 && dy == 0.0) {
            continue;
        }
        any = true;
        for (PathSubpath& subpath : moved.subpaths) {
            // Several subpaths can share a group number; moving all of them by one offset keeps
            // the shape whole.
            if (subpath.shape_group != group) {
                continue;
            }
            for (PathAnchor& anchor : subpath.anchors) {
                move_path_anchor(anchor, dx, dy);
            }
        }
    }
    // Answered with true and without an undo step: the shapes took the command, so the layers must
    // not be aligned in their place.
    if (!any) {
        window.statusBar()->showMessage(window_text("The selected shapes are already aligned"));
        return true;
    }
    // Checked only now because nothing before this point changes the document. True again keeps
    // the caller from aligning layers while the dialog holds editing.
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return true;
    }
    // From here on `path` may refer to storage that is gone; only `moved` and `groups`, both own
    // copies, are used.
    window.push_undo_snapshot(window_text("Align shapes"));
    canvas->replace_path_edit_target(std::move(moved), {}, {});
    // Selects the same groups again after the path was replaced, so a second alignment can follow
    // at once.
    canvas->select_path_groups(groups);
    refresh_paths_panel(window);
    window.refresh_layer_thumbnails();
    window.statusBar()->showMessage(window_text("Aligned %1 shape(s)").arg(QString::number(groups.size())));
    return true;
}

}  // namespace velmor::ui
