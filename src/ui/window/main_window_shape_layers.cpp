/*
 * Turns drawn outlines into vector shape layers, extends the active one, or appends them to a
 * document path. A finished drag enters at commit_live_shape, which picks the vector mask, a path
 * or a shape layer; the last two turn the combine index into a path operation and put the new
 * subpaths under one group number. Shape layers are first rendered on a copy or a loose layer and
 * only then take their undo step, after which the document objects are looked up again. Path
 * targeting and the Shift flag live in a child object of the window, found by name and made at the
 * first write.
 */
#include "ui/window/main_window_shape_layers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "core/edit/artboards.h"
#include "core/edit/edit_target.h"
#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/pattern_store.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/stroke_dash_presets.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

// The constructor and the lookup must use the same name, and no other direct child of the window
// may carry it.
constexpr char kStateName[] = "velmorShapeCommandState";
constexpr char kLibraryName[] = "velmorCustomShapeLibrary";

// Free functions have no tr() of their own, so the texts are looked up under the MainWindow
// context.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] bool is_shape_tool(CanvasTool tool) noexcept {
    return tool == CanvasTool::Line || tool == CanvasTool::Rect || tool == CanvasTool::Ellipse ||
           tool == CanvasTool::Polygon || tool == CanvasTool::CustomShape;
}

// The window fields of the path targeting and the Shift flag of the shape
// drags, kept beside the window.
class ShapeCommandState : public QObject {
public:
    // The parent owns the object and deletes it. The name set here is what find_state searches
    // for.
    explicit ShapeCommandState(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kStateName)); }

    // An id and not a pointer, so it may outlast its path. add_subpaths_to_work_path looks it up
    // before use and falls back to the work path when it finds nothing.
    std::optional<std::uint64_t> targeted_path;
    std::optional<std::uint64_t> deselected_layer;
    // QPointer resets itself when the canvas is destroyed, so a later canvas at the same address
    // is not mistaken for this one.
    QPointer<CanvasWidget> shift_canvas;  // the canvas whose current drag began with Shift

    // Shift is sampled at the left press only: pressing or releasing it in mid-drag changes
    // nothing, and the flag stays set after the release until the next left press on the same
    // canvas.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* canvas = qobject_cast<CanvasWidget*>(watched);
            // Valid only because the event type was checked above; the pointer is not used for
            // other events.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (canvas != nullptr && mouse->button() == Qt::LeftButton) {
                const bool shifted = is_shape_tool(canvas->tool()) && mouse->modifiers().testFlag(Qt::ShiftModifier);
                if (shifted) {
                    shift_canvas = canvas;
                } else if (shift_canvas == canvas) {
                    // Only the canvas that set the flag clears it. A plain press on a second
                    // canvas leaves the first one's flag alone.
                    shift_canvas = nullptr;
                }
            }
        }
        // The filter only watches. Returning true would keep the press from the canvas and no drag
        // would start.
        return false;
    }
};

// Null until something has been written. Readers use this instead of state(), so a query on a
// const window creates nothing.
[[nodiscard]] ShapeCommandState* find_state(const MainWindow& window) {
    return window.findChild<ShapeCommandState*>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
}

[[nodiscard]] ShapeCommandState& state(MainWindow& window) {
    if (ShapeCommandState* found = find_state(window)) {
        return *found;
    }
    // Not a leak: the window becomes the parent, and the next find_state call returns this object.
    return *new ShapeCommandState(&window);
}

// Null when the window has no options bar or the bar has no paint options; callers then use
// default settings.
[[nodiscard]] const VectorPaintOptions* paint_options(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
}

// Effects can paint outside the layer's own bounds, so repaint areas are taken from this larger
// rectangle.
[[nodiscard]] QRect effect_bounds(const Layer& layer) {
    const Rect rect = layer_bounds_with_effects(layer, layer.bounds());
    return {rect.x, rect.y, rect.width, rect.height};
}

[[nodiscard]] std::set<std::string> layer_names(const Document& document) {
    std::set<std::string> names;
    collect_layer_names(document.layers(), names);
    return names;
}

[[nodiscard]] std::string free_layer_name(const Document& document, const QString& pattern) {
    const std::set<std::string> names = layer_names(document);
    for (int n = 1;; ++n) {
        std::string name = pattern.arg(n).toStdString();
        if (!names.contains(name)) {
            return name;
        }
    }
}

// Accepts null, so the result of find_layer can be passed straight in. An empty lock reason means
// the vector content may be changed.
[[nodiscard]] bool is_editable_shape_layer(const Layer* layer) {
    return layer != nullptr && layer_is_vector_shape(*layer) && vector_lock_reason(*layer).empty();
}

// Looks in the store itself, then in `source`, then in the user's library, then among the bundled
// patterns, and stops at the first hit. If none has the pattern, the store stays as it was.
void adopt_missing_pattern(PatternStore& store, const VectorFill& paint, const PatternLibrary& library,
                           const PatternStore* source) {
    if (paint.kind != VectorFillKind::pattern || paint.pattern_id.empty()) {
        return;
    }
    // An entry without pixels counts as missing, so it does not stop the search for a drawable
    // one.
    if (const PatternResource* held = store.find(paint.pattern_id); held != nullptr && !held->pixels.empty()) {
        return;
    }
    if (source != nullptr) {
        if (const PatternResource* found = source->find(paint.pattern_id); found != nullptr && !found->pixels.empty()) {
            store.adopt(*found);
            return;
        }
    }
    if (std::optional<PatternResource> found = library.resource(QString::fromStdString(paint.pattern_id))) {
        store.adopt(*found);
        return;
    }
    if (std::optional<PatternResource> found = bundled_pattern_resource(paint.pattern_id)) {
        store.adopt(*found);
    }
}

// The patterns the document would hold after `ensure_vector_fill_patterns`.
[[nodiscard]] PatternStore patterns_for(const Document& document, const VectorShapeContent& content,
                                        const PatternLibrary& library, const PatternStore* source) {
    // Works on a copy, so the caller decides when the document changes.
    // create_or_extend_shape_layer renders with the copy and stores it only after the render
    // succeeded.
    PatternStore store = document.metadata().pattern_store;
    adopt_missing_pattern(store, content.fill, library, source);
    adopt_missing_pattern(store, content.stroke.paint, library, source);
    // Parts carry their own fill and stroke, which may use patterns that the layer-wide paints do
    // not.
    for (const VectorShapePart& part : content.parts) {
        adopt_missing_pattern(store, part.fill, library, source);
        adopt_missing_pattern(store, part.stroke.paint, library, source);
    }
    return store;
}

// Indexes 0 and 1 both end in unite. The difference between them is made earlier: for shape
// layers, 0 starts a new layer and never reaches this function.
[[nodiscard]] PathCombineOp extend_operation(int index) {
    switch (index) {
    case 2:
        return PathCombineOp::subtract;
    case 3:
        return PathCombineOp::intersect;
    case 4:
        return PathCombineOp::exclude;
    default:
        return PathCombineOp::unite;
    }
}

// A new shape goes to the artboard it is drawn on. Drawn off the artboard of
// the layer it would go above and on no other, it goes to the top level just
// above that artboard, where it shows instead of being clipped away.
void insert_new_shape_layer(Document& document, Layer layer, std::optional<std::uint64_t> anchor) {
    const Rect bounds = layer.bounds();
    // There is no owner without an anchor or when the anchor lies outside any artboard; the layer
    // then simply goes in after the anchor.
    const Layer* owner = anchor ? artboard_owning_layer(document, *anchor) : nullptr;
    if (owner != nullptr && !bounds.empty()) {
        // The centre of the bounds decides, not the overlap: a shape at x 100 with width 50 is
        // tested at x 125, even if most of its edge lies on another board.
        const Layer* under = artboard_at(document, bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        if (under == nullptr) {
            const std::uint64_t board = owner->id();
            std::vector<Layer>& top = document.layers();
            const auto at = std::find_if(top.begin(), top.end(), [board](const Layer& each) { return each.id() == board; });
            // Later entries lie above earlier ones, so top-level layers A, board, B become A,
            // board, new, B. If the board is not found at the top level, the layer is appended at
            // the end.
            top.insert(at == top.end() ? top.end() : at + 1, std::move(layer));
            return;
        }
        if (under != owner) {
            // Drawn on a different artboard than the anchor's, so that artboard replaces the
            // anchor. On the same board the anchor stays, which keeps the shape next to the layer
            // it was started from.
            anchor = under->id();
        }
    }
    insert_layer_after_anchor(document, std::move(layer), anchor);
}

void show_status(MainWindow& window, const QString& text) {
    if (QStatusBar* bar = window.statusBar()) {
        bar->showMessage(text);
    }
}

// The reason the render failed, for the status bar.
[[nodiscard]] QString render_failure(const std::exception& error) {
    return translated("Could not draw the shape: %1").arg(QString::fromUtf8(error.what()));
}

// Keeps the other entries in order and puts `params` under `group`.
[[nodiscard]] std::vector<LiveShapeParams> with_live_shape(std::vector<LiveShapeParams> shapes, LiveShapeParams params,
                                                           std::int32_t group) {
    // Keeps at most one entry per group. The replacement goes to the end, so groups 1, 2, 3 with a
    // new shape for 2 come out as 1, 3, 2.
    std::erase_if(shapes, [group](const LiveShapeParams& shape) { return shape.group == group; });
    params.group = group;
    populate_live_shape_box_corners(params);
    shapes.push_back(std::move(params));
    return shapes;
}

// The subpaths as the path's next shape group with the operation, and the
// live shape remembered under it; the group.
std::int32_t append_group(DocumentPath& path, std::vector<PathSubpath> subpaths, PathCombineOp operation,
                          std::optional<LiveShapeParams> live_shape) {
    // The geometry is copied, extended and handed back whole through set_path. The subpaths'
    // incoming group numbers are overwritten, so an outline of several subpaths becomes one group
    // with one operation.
    VectorPath geometry = path.path();
    const std::int32_t group = geometry.next_shape_group();
    for (PathSubpath& subpath : subpaths) {
        subpath.shape_group = group;
        subpath.operation = operation;
        geometry.subpaths.push_back(std::move(subpath));
    }
    path.set_path(std::move(geometry));
    // Stored under the same group number as the outline, which is the only link between the
    // parameters and their subpaths.
    if (live_shape) {
        path.set_live_shapes(with_live_shape(path.live_shapes(), std::move(*live_shape), group));
    }
    return group;
}

// Does nothing unless a shape tool is current and the canvas is editing exactly this geometry.
// Group numbers mean something only within one path, so selecting `group` while another path is
// shown could pick an unrelated shape.
void select_new_group(MainWindow& window, const DocumentPath& path, std::int32_t group) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !is_shape_tool(window.current_tool()) || canvas->path_edit_target_path() == nullptr ||
        *canvas->path_edit_target_path() != path.path()) {
        return;
    }
    canvas->path_select_press_group(path.path(), group, false);
    canvas->notify_path_selection_changed();
    canvas->update();
}

}  // namespace

// A drag begun with Shift on the active canvas gives 1 whatever the options bar says, so a bar
// setting of 3 (intersect) still unites. Without the flag the bar's index counts, or 0 when there
// is no bar.
int effective_vector_combine_index(const MainWindow& window) {
    if (window.has_active_document()) {
        const ShapeCommandState* held = find_state(window);
        CanvasWidget* canvas = window.active_canvas();
        if (held != nullptr && canvas != nullptr && held->shift_canvas == canvas) {
            return 1;
        }
    }
    const VectorPaintOptions* options = paint_options(window);
    return options != nullptr ? options->settings().combine_index : 0;
}

// The order of the steps matters, because later ones overwrite earlier ones: the basic stroke
// values, the dash preset, the stroke style, and last the alignment of a line.
VectorShapeContent shape_appearance_content_from(const VectorPaintSettings& settings,
                                                 const ShapePixelOptions* pixel_options, bool line) {
    VectorShapeContent content;
    content.fill = settings.fill;
    content.stroke.enabled = settings.stroke_enabled;
    content.stroke.width = settings.stroke_width;
    content.stroke.alignment = pixel_options != nullptr && pixel_options->stroke_alignment
                                   ? *pixel_options->stroke_alignment
                                   : VectorStrokeAlignment::inside;
    content.stroke.paint = settings.stroke_paint;
    apply_stroke_dash_preset(content.stroke, settings.dash_preset);
    if (settings.new_shape_stroke) {
        // Comes after the dash preset, so the style's values win where both write the same stroke
        // property.
        apply_stroke_style_preset(content.stroke, stroke_style_preset_from(*settings.new_shape_stroke, QString()));
    }
    // Set last so that neither the general alignment nor a stroke style decides it. Lines have
    // their own option and default to center, where other shapes default to inside.
    if (line) {
        content.stroke.alignment = pixel_options != nullptr && pixel_options->line_stroke_alignment
                                       ? *pixel_options->line_stroke_alignment
                                       : VectorStrokeAlignment::center;
    }
    return content;
}

VectorShapeContent current_shape_appearance_content(const MainWindow& window, bool line) {
    const VectorPaintOptions* options = paint_options(window);
    return shape_appearance_content_from(options != nullptr ? options->settings() : VectorPaintSettings{},
                                         find_shape_pixel_options(window), line);
}

// Writes to the document at once and takes no undo step. `source` may be null; the library and the
// bundled patterns are then the only places searched.
void ensure_vector_fill_patterns(Document& document, const VectorShapeContent& content, const PatternLibrary& library,
                                 const PatternStore* source) {
    document.metadata().pattern_store = patterns_for(document, content, library, source);
}

// Extends the active layer when the combine index is not 0 and that layer is an editable shape
// layer, and makes a new layer in all other cases. Choosing subtract with a pixel layer active
// therefore still creates a shape.
void create_or_extend_shape_layer(MainWindow& window, std::vector<PathSubpath> subpaths,
                                  std::optional<LiveShapeParams> live_shape, const QString& name_pattern,
                                  std::string custom_shape_id) {
    if (subpaths.empty() || !window.has_active_document()) {
        return;
    }
    Document& document = window.document();
    const Rect canvas = canvas_rect(document);
    const int index = effective_vector_combine_index(window);
    CanvasWidget* view = window.active_canvas();

    const Layer* active = document.active_layer_id() ? document.find_layer(*document.active_layer_id()) : nullptr;
    if (index != 0 && is_editable_shape_layer(active)) {
        const PathCombineOp operation = extend_operation(index);
        // May run twice, before and after the undo step, so it must leave the captured subpaths
        // and live shape intact. It takes its source as a parameter because the layer can differ
        // on the second run.
        const auto extended_copy = [&](const Layer& source) {
            Layer copy = source;
            VectorShapeContent content = *copy.vector_shape();
            // With a further group added, the outline is no longer just the custom shape that the
            // id names.
            content.custom_shape_id.clear();
            const std::int32_t group = content.path.next_shape_group();
            // A cutting operation has to act on each existing part, so they all list the new
            // group; a united shape becomes a part of its own. With parts {1} and {2} and new
            // group 3, subtract gives {1,3} and {2,3}, while unite gives {1}, {2} and {3}. A layer
            // without parts keeps its single fill and stroke and needs neither.
            if (operation != PathCombineOp::unite) {
                for (VectorShapePart& part : content.parts) {
                    part.groups.push_back(group);
                }
            } else if (!content.parts.empty()) {
                VectorShapePart part;
                part.groups = {group};
                // The new part takes the paints of the layer it joins, not those in the options
                // bar.
                part.fill = content.fill;
                part.stroke = content.stroke;
                part.effects_reference_point = layer_effects_reference_point(copy);
                content.parts.push_back(std::move(part));
            }
            // Iterates by value on purpose: the move below empties only the loop's copy, and a
            // second run still finds the full outline.
            for (PathSubpath subpath : subpaths) {
                subpath.shape_group = group;
                subpath.operation = operation;
                content.path.subpaths.push_back(std::move(subpath));
            }
            if (live_shape) {
                LiveShapeParams shape = *live_shape;
                shape.group = group;
                content.live_shapes.push_back(std::move(shape));
            }
            copy.set_vector_shape(std::move(content));
            copy.metadata()["velmor.vector.raster_status"] = "velmor_raster";
            mark_layer_vector_block_dirty(copy);
            update_vector_shape_raster(copy, canvas, &window.document().metadata().pattern_store);
            return copy;
        };
        // Rendered on a copy first: a failed render changes nothing and records no step.
        const std::uint64_t id = active->id();
        // Compared after the undo step to tell whether the prepared copy is still based on the
        // current layer.
        const std::uint64_t seen = active->render_revision();
        std::optional<Layer> extended;
        try {
            extended = extended_copy(*active);
        } catch (const std::exception& error) {
            window.show_status_error(render_failure(error));
            return;
        }
        window.push_undo_snapshot(translated("Edit shape"));
        // `active` is not used past the undo step, because that step can change the document. The
        // layer is found again by id, and the edit is dropped if it is gone.
        Layer* target = window.document().find_layer(id);
        if (target == nullptr) {
            return;
        }
        if (target->render_revision() != seen) {
            // Finishing a pending edit changed the layer: build on what it is now.
            try {
                extended = extended_copy(*target);
            } catch (const std::exception& error) {
                window.show_status_error(render_failure(error));
                return;
            }
        }
        // Both areas are read before the assignment replaces the layer. Their union covers pixels
        // the shape has left as well as those it now fills.
        const QRect old_bounds = effect_bounds(*target);
        const QRect new_bounds = effect_bounds(*extended);
        *target = std::move(*extended);
        window.refresh_layer_thumbnails();
        window.refresh_layer_controls();
        set_paths_panel_deselected_layer(window, std::nullopt);
        refresh_paths_panel(window);
        if (view != nullptr) {
            view->document_changed_effect_bounds(old_bounds.united(new_bounds));
        }
        return;
    }

    const std::string name = free_layer_name(document, name_pattern);
    std::optional<std::uint64_t> anchor = document.active_layer_id();
    // The first selected layer is preferred as anchor; the active layer serves only when nothing
    // is selected.
    if (const std::vector<std::uint64_t> selected = window.selected_layer_ids(); !selected.empty()) {
        anchor = selected.front();
    }
    const bool line = live_shape && live_shape->kind == LiveShapeKind::line;
    VectorShapeContent content = current_shape_appearance_content(window, line);
    content.path.subpaths = std::move(subpaths);
    if (live_shape) {
        content.live_shapes = {std::move(*live_shape)};
    }
    content.custom_shape_id = std::move(custom_shape_id);
    // Kept in a local store until the render has succeeded, so a failure does not leave unused
    // patterns in the document.
    PatternStore patterns = patterns_for(document, content, window.pattern_library(), nullptr);
    // The id is taken before the step: an unused id is harmless, a failed
    // render must leave no step behind.
    Layer layer(document.allocate_layer_id(), name, PixelBuffer(0, 0, PixelFormat::rgb8()));
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    try {
        update_vector_shape_raster(layer, canvas, &patterns);
    } catch (const std::exception& error) {
        window.show_status_error(render_failure(error));
        return;
    }
    window.push_undo_snapshot(translated("New shape layer"));
    // Fetched again after the undo step. The pattern store is written after that step too, so undo
    // takes back the patterns together with the layer.
    Document& changed = window.document();
    changed.metadata().pattern_store = std::move(patterns);
    // Read now because the next line moves the layer away.
    const std::uint64_t id = layer.id();
    insert_new_shape_layer(changed, std::move(layer), anchor);
    changed.set_active_layer(id);
    window.refresh_layer_list(false, {});
    window.refresh_layer_controls();
    set_paths_panel_deselected_layer(window, std::nullopt);
    refresh_paths_panel(window);
    if (view != nullptr) {
        // The layer is looked up in its final place for the repaint area; if it is not there, the
        // whole canvas is refreshed.
        if (const Layer* inserted = changed.find_layer(id)) {
            view->document_changed_effect_bounds(effect_bounds(*inserted));
        } else {
            view->document_changed();
        }
    }
    show_status(window, translated("Created shape layer %1.").arg(QString::fromStdString(name)));
}

// Returns a finished layer that is not yet in the document. It takes no undo step and lets a
// render exception through to the caller, and the document's pattern store and id counter have
// already changed by the time it returns.
Layer shape_layer_from_subpaths(MainWindow& window, std::vector<PathSubpath> subpaths) {
    Document& document = window.document();
    const std::string name = free_layer_name(document, translated("Shape %1"));
    Layer layer(document.allocate_layer_id(), name, PixelBuffer(0, 0, PixelFormat::rgb8()));
    VectorShapeContent content = current_shape_appearance_content(window, false);
    content.path.subpaths = std::move(subpaths);
    // Must come before the content is moved into the layer, and before the render, which reads the
    // patterns from the document's store.
    ensure_vector_fill_patterns(document, content, window.pattern_library(), nullptr);
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    update_vector_shape_raster(layer, canvas_rect(document), &document.metadata().pattern_store);
    return layer;
}

// Checked against the names in the whole document, not only those beside the copied layer.
std::string unused_duplicate_layer_name(const MainWindow& window, const std::string& name) {
    return next_duplicate_name(name, layer_names(window.document()));
}

// Changes the layer in place without an undo step, so callers that need one push it first. `layer`
// must belong to the active document, whose canvas and patterns the render uses.
void write_shape_layer_content(MainWindow& window, Layer& layer, VectorShapeContent content) {
    const QRect old_bounds = effect_bounds(layer);
    // Brings the parts back in line with the outline after subpaths were removed. With only group
    // 1 left, parts {1,2} and {3} become {1}, and the second part goes.
    if (!content.parts.empty()) {
        std::set<std::int32_t> used;
        for (const PathSubpath& subpath : content.path.subpaths) {
            used.insert(subpath.shape_group);
        }
        for (VectorShapePart& part : content.parts) {
            std::erase_if(part.groups, [&used](std::int32_t group) { return !used.contains(group); });
        }
        // A part marked whole_canvas is kept even with no groups, since it does not depend on an
        // outline.
        std::erase_if(content.parts,
                      [](const VectorShapePart& part) { return part.groups.empty() && !part.whole_canvas; });
    }
    layer.set_vector_shape(std::move(content));
    layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
    mark_layer_vector_block_dirty(layer);
    const Document& document = window.document();
    update_vector_shape_raster(layer, canvas_rect(document), &document.metadata().pattern_store);
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->document_changed_effect_bounds(old_bounds.united(effect_bounds(layer)));
    }
}

// Returns the active layer first if it is among the selected ones, with the rest in their old
// order. Layers that are not shapes, are vector locked or have locked pixels are left out.
std::vector<std::uint64_t> editable_selected_shape_layer_ids(const MainWindow& window) {
    if (!window.has_active_document()) {
        return {};
    }
    const Document& document = window.document();
    std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
    if (const std::optional<std::uint64_t> active = document.active_layer_id()) {
        if (const auto found = std::find(ids.begin(), ids.end(), *active); found != ids.end()) {
            // Moves one element to the front and shifts those before it: 4, 7, 9 with 9 active
            // becomes 9, 4, 7.
            std::rotate(ids.begin(), found, found + 1);
        }
    }
    // Runs after the reordering, so when the active layer itself is filtered out the first id is
    // simply the next usable one. Callers cannot take the front for the active layer.
    std::erase_if(ids, [&window, &document](std::uint64_t id) {
        return !is_editable_shape_layer(document.find_layer(id)) || window.layer_id_locks_image_pixels(id);
    });
    return ids;
}

std::vector<std::uint64_t> options_bar_shape_layer_ids(const MainWindow& window) {
    std::vector<std::uint64_t> ids = editable_selected_shape_layer_ids(window);
    // Null only when the id list is empty, and then the predicate below never runs, so its
    // dereference needs no check.
    const Document* document = window.has_active_document() ? &window.document() : nullptr;
    std::erase_if(ids, [document](std::uint64_t id) {
        const Layer* layer = document->find_layer(id);
        const VectorShapeContent* content = layer->vector_shape();
        // A layer whose path is empty or switched off shows no outline for the options bar to
        // restyle.
        return content->path.empty() || content->path_disabled;
    });
    return ids;
}

// Completes the parameters before choosing a destination, so the mask, the path and the shape
// layer all get the same geometry.
void commit_live_shape(MainWindow& window, LiveShapeParams params) {
    CanvasWidget* canvas = window.active_canvas();
    if (!window.has_active_document() || canvas == nullptr) {
        return;
    }
    populate_live_shape_box_corners(params);
    // A line's box is taken from its generated outline. If the outline has no bounds, the incoming
    // values stay.
    if (params.kind == LiveShapeKind::line) {
        VectorPath outline;
        outline.subpaths = generate_live_shape_subpaths(params);
        if (const std::optional<VectorPathBounds> bounds = outline.bounds()) {
            params.left = bounds->min_x;
            params.top = bounds->min_y;
            params.right = bounds->max_x;
            params.bottom = bounds->max_y;
        }
    }
    // Tested before the tool mode: while the vector mask is being edited, a drag goes into it
    // whatever the mode is.
    if (canvas->layer_edit_target() == LayerEditTarget::VectorMask) {
        canvas->add_subpaths_to_vector_mask(generate_live_shape_subpaths(params), translated("Add to vector mask"));
        return;
    }
    const int mode = window.vector_tool_mode();
    // Mode 1 sends each kind to a path, mode 2 only polygons. A rectangle drawn in mode 2
    // therefore still becomes a shape layer.
    if (mode == 1 || (mode == 2 && params.kind == LiveShapeKind::polygon)) {
        add_drag_to_work_path(window, params);
    } else {
        create_shape_layer_from_drag(window, params);
    }
}

void create_shape_layer_from_drag(MainWindow& window, const LiveShapeParams& params) {
    const char* pattern = params.kind == LiveShapeKind::line      ? "Line %1"
                          : params.kind == LiveShapeKind::ellipse ? "Ellipse %1"
                          : params.kind == LiveShapeKind::polygon ? "Polygon %1"
                                                                  : "Rectangle %1";
    // Passes both the outline and its parameters, so the layer can be drawn at once and still be
    // edited as a live shape later. Kinds not named above are called "Rectangle".
    create_or_extend_shape_layer(window, generate_live_shape_subpaths(params), params, translated(pattern), {});
}

// Adds to the targeted path if it still exists, otherwise to the work path, which is created when
// there is none. Each call is one undo step.
void add_subpaths_to_work_path(MainWindow& window, std::vector<PathSubpath> subpaths,
                               std::optional<LiveShapeParams> live_shape) {
    if (subpaths.empty() || !window.has_active_document()) {
        return;
    }
    const int index = effective_vector_combine_index(window);
    // Index 0 also unites: a path has no counterpart to starting a new layer.
    const PathCombineOp operation = index == 0 ? PathCombineOp::unite : extend_operation(index);
    Document& document = window.document();

    const std::optional<std::uint64_t> targeted = targeted_path_id(window);
    if (targeted && document.find_path(*targeted) != nullptr) {
        window.push_undo_snapshot(translated("Add to path"));
        // Looked up again because the undo step can replace what the earlier lookup pointed at.
        DocumentPath* path = window.document().find_path(*targeted);
        const std::int32_t group = append_group(*path, std::move(subpaths), operation, std::move(live_shape));
        select_new_group(window, *path, group);
        refresh_paths_panel(window);
        if (CanvasWidget* canvas = window.active_canvas()) {
            canvas->update();
        }
        show_status(window, translated("Added the shape to %1.").arg(QString::fromStdString(path->name())));
        return;
    }

    window.push_undo_snapshot(translated("Add to work path"));
    Document& changed = window.document();
    std::uint64_t id = 0;
    std::int32_t group = 0;
    if (DocumentPath* work = changed.work_path()) {
        group = append_group(*work, std::move(subpaths), operation, std::move(live_shape));
        id = work->id();
    } else {
        // A fresh path has no groups to avoid, so the subpaths keep the numbers they came with and
        // only the operation is rewritten. The first one's group stands for the shape; front() is
        // valid because an empty list returned at the top.
        group = subpaths.front().shape_group;
        for (PathSubpath& subpath : subpaths) {
            subpath.operation = operation;
        }
        VectorPath geometry;
        geometry.subpaths = std::move(subpaths);
        DocumentPath made(changed.allocate_path_id(), translated("Work Path").toStdString(), DocumentPathKind::work,
                          std::move(geometry));
        made.mark_dirty();
        if (live_shape) {
            made.set_live_shapes(with_live_shape({}, std::move(*live_shape), group));
        }
        id = changed.add_path(std::move(made))->id();
    }
    // From here on the work path is the target, so the next drag takes the first branch and
    // extends the same path.
    set_targeted_path_id(window, id);
    set_paths_panel_deselected_layer(window, std::nullopt);
    if (CanvasWidget* canvas = window.active_canvas()) {
        // Must precede select_new_group, which ignores a path the canvas is not editing.
        canvas->set_active_document_path(id);
        if (const DocumentPath* written = changed.find_path(id)) {
            select_new_group(window, *written, group);
        }
        canvas->update();
    }
    refresh_paths_panel(window);
    show_status(window, translated("Added the path to the work path."));
}

void add_drag_to_work_path(MainWindow& window, const LiveShapeParams& params) {
    add_subpaths_to_work_path(window, generate_live_shape_subpaths(params), params);
}

// Returns the stored id unchecked; it may name a path that has since been deleted.
std::optional<std::uint64_t> targeted_path_id(const MainWindow& window) {
    const ShapeCommandState* held = find_state(window);
    return held != nullptr ? held->targeted_path : std::nullopt;
}

void set_targeted_path_id(MainWindow& window, std::optional<std::uint64_t> id) { state(window).targeted_path = id; }

std::optional<std::uint64_t> paths_panel_deselected_layer(const MainWindow& window) {
    const ShapeCommandState* held = find_state(window);
    return held != nullptr ? held->deselected_layer : std::nullopt;
}

void set_paths_panel_deselected_layer(MainWindow& window, std::optional<std::uint64_t> id) {
    state(window).deselected_layer = id;
}

// Creates no state just to clear it, and leaves the Shift flag alone because that belongs to the
// drag and not to the path selection.
void clear_path_targeting(MainWindow& window) {
    if (ShapeCommandState* held = find_state(window)) {
        held->targeted_path.reset();
        held->deselected_layer.reset();
    }
}

// One filter object serves all canvases of the window. Qt keeps a filter only once per object, so
// calling this again for the same canvas does not double it.
void watch_shape_drag_modifiers(MainWindow& window, CanvasWidget& canvas) {
    canvas.installEventFilter(&state(window));
}

// Built at the first call and owned by the window; later calls find it by name.
CustomShapeLibrary& custom_shape_library_of(MainWindow& window) {
    if (auto* found = window.findChild<CustomShapeLibrary*>(QLatin1String(kLibraryName), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    auto* library = new CustomShapeLibrary(QString(), &window);
    // Without the name the next call would not find this library and would build a second one.
    library->setObjectName(QLatin1String(kLibraryName));
    // The defaults reach the folder once; a user's later deletions stay deleted.
    QSettings settings = app_settings();
    const QString key = QStringLiteral("shapes/defaultShapesVersion");
    const int version = settings.value(key, 0).toInt();
    library->restore_default_shapes(version);
    // The version is stored only once all the defaults are really there. If restoring failed, the
    // old number stays and the next start tries again.
    if (version < 1 && library->has_all_default_shapes_introduced_after(version)) {
        settings.setValue(key, 1);
    }
    // Connected after the defaults are restored, so changes signalled while that runs do not
    // refresh the window. The window is also the context object, so the connection ends with it
    // and the captured reference cannot dangle.
    QObject::connect(library, &CustomShapeLibrary::changed, &window, [&window] {
        refresh_custom_shape_combo(window);
        apply_custom_shape_selection(window);
    });
    return *library;
}

}  // namespace velmor::ui
