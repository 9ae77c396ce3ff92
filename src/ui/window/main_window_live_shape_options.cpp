// The line, corner and polygon values of the selected shapes, read from the
// path tools' selection and the selected shape layers, and the arrowhead
// toggles applied to selected lines.

#include "ui/window/main_window_live_shape_options.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <map>
#include <cmath>
#include <memory>
#include <string>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/vector_content.h"
#include "ui/appearance/appearance_mixed.h"
#include "ui/appearance/appearance_property.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_options_bar_shape_edit.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/main_window_shape_size_edit.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/paths/path_component_commands.h"

namespace velmor::ui {

namespace {

// Widest radius and inner radius the Properties fields allow for no shape.
constexpr double kRadiusFieldLimit = 30000.0;

// Gives null both when no widget has the name and when it is of another class, so callers have to
// check the result or pass it to set_quietly or check_quietly, which accept null.
template <typename Widget>
Widget* named(const MainWindow& window, const char* name) {
    return qobject_cast<Widget*>(live_shape_field(window, name));
}

// Widgets found by name, per window; a deleted one is searched again.
class FieldCache : public QObject {
public:
    // The window becomes the parent, so the cache is deleted with it. The const_cast is needed
    // because callers that only read hold a const window.
    explicit FieldCache(const MainWindow& window) : QObject(const_cast<MainWindow*>(&window)) {}
    std::map<std::string, QPointer<QWidget>, std::less<>> fields;
    QPointer<QObject> polygon_field_applied;
};

FieldCache& field_cache(const MainWindow& window) {
    // Held in a property: a search of the window's direct children would cost as much as the lookups it saves.
    static constexpr char kCacheProperty[] = "velmorLiveShapeFieldCache";
    // A property that was never set yields a null pointer here, which leads to the cache being
    // created on first use. The static_cast relies on nothing else storing an object under this
    // property name.
    auto* cache = static_cast<FieldCache*>(window.property(kCacheProperty).value<QObject*>());
    if (cache == nullptr) {
        cache = new FieldCache(window);
        const_cast<MainWindow&>(window).setProperty(kCacheProperty, QVariant::fromValue<QObject*>(cache));
    }
    return *cache;
}

// The field's maximum, a tenth above `value` and `limit` so that neither is clamped.
double field_maximum(double value, double limit) { return std::ceil(std::max(value, limit) * 10.0 - 0.000001) / 10.0; }

void set_maximum(QDoubleSpinBox* field, double maximum) {
    // Writes the maximum only when it really differs, ignoring rounding noise. Lowering a maximum
    // makes Qt clamp the current value, so callers set the maximum first and the value after it.
    if (std::abs(field->maximum() - maximum) > 0.000001) {
        field->setMaximum(maximum);
    }
}

// Shows a value without emitting valueChanged, so that a refresh from the document is not taken
// for an edit by the user and applied back to it. An equal value is not written again.
template <typename Field, typename Value>
void set_quietly(Field* field, Value value) {
    if (field == nullptr || field->value() == value) {
        return;
    }
    const QSignalBlocker blocker(field);
    field->setValue(value);
}

// The counterpart of set_quietly for toggles: the button changes its look but emits no toggled
// signal.
void check_quietly(QAbstractButton* button, bool on) {
    if (button == nullptr || button->isChecked() == on) {
        return;
    }
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

// Settings carrying only the edits of `keys`, each taken from `values`.
ShapeAppearanceSettings edits_of(const ShapeAppearanceSettings& values, const std::vector<std::string>& keys) {
    // The copy holds all of the values, but the edits list says which of them to apply. Each match
    // captures its value now, so later changes to the source have no effect. A key that matches no
    // property adds no edit and raises no error.
    ShapeAppearanceSettings settings = values;
    auto edits = std::make_shared<AppearanceEdits<ShapeAppearanceSettings>>();
    for (const AppearanceProperty<ShapeAppearanceSettings>& property : shape_appearance_properties()) {
        if (std::find(keys.begin(), keys.end(), property.key) != keys.end()) {
            edits->append(property.capture(values));
        }
    }
    settings.edits = std::move(edits);
    return settings;
}

// Only a layer holding a live line can have an editable line; the check spares reading every other layer's settings.
bool may_hold_line(const Layer& layer) {
    const VectorShapeContent* content = layer.vector_shape();
    return content != nullptr && std::any_of(content->live_shapes.begin(), content->live_shapes.end(),
                                             [](const LiveShapeParams& p) { return p.kind == LiveShapeKind::line; });
}

// Null when there is no options bar or it has no shape tool options;
// sync_line_options_from_selection then falls back to default settings.
const ShapeGeometrySettings* tool_geometry(const MainWindow& window) {
    const OptionsBar* bar = options_bar_of(window);
    const ShapeToolOptions* options = bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
    return options != nullptr ? &options->geometry() : nullptr;
}

}  // namespace

// Finds what the path tools are editing: a vector mask, then a document path, then a shape layer.
// In each case the path found in the document must be the very object the canvas edits, compared
// by address. The target holds ids and group numbers but no pointers, so it has to be resolved
// again before use.
std::optional<PathComponentTarget> path_component_target(const MainWindow& window) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return std::nullopt;
    }
    const VectorPath* edited = canvas->path_edit_target_path();
    if (edited == nullptr) {
        return std::nullopt;
    }
    const std::vector<int> selected = canvas->path_edit_selected_groups();
    std::vector<std::int32_t> groups(selected.begin(), selected.end());
    const Document& document = window.document();
    const std::optional<std::uint64_t> active = document.active_layer_id();
    const Layer* active_layer = active ? document.find_layer(*active) : nullptr;
    PathComponentTarget target;
    if (canvas->layer_edit_target() == LayerEditTarget::VectorMask) {
        // A mask needs an explicit group selection; an empty one gives no target instead of
        // meaning the whole mask.
        if (active_layer == nullptr || active_layer->vector_mask() == nullptr ||
            &active_layer->vector_mask()->path != edited || groups.empty()) {
            return std::nullopt;
        }
        target.mask_layer_id = *active;
        target.groups = std::move(groups);
        return target;
    }
    std::optional<std::uint64_t> path_id = canvas->active_document_path();
    // The canvas may edit the work path without naming it as the active document path, so it is
    // recognised by address and its id is taken from the document.
    if (!path_id && document.work_path() != nullptr && &document.work_path()->path() == edited) {
        path_id = document.work_path()->id();
    }
    if (path_id) {
        const DocumentPath* path = document.find_path(*path_id);
        if (path == nullptr || &path->path() != edited || groups.empty()) {
            return std::nullopt;
        }
        target.path_id = path_id;
        target.groups = std::move(groups);
        return target;
    }
    const std::vector<std::uint64_t> editable = editable_selected_shape_layer_ids(window);
    // The active id is read only after active_layer is known to be set, and that can be so only
    // when there is an active id. Exactly one layer may be selected or active, since the group
    // numbers belong to a single path.
    if (active_layer == nullptr || active_layer->vector_shape() == nullptr ||
        std::find(editable.begin(), editable.end(), *active) == editable.end() ||
        &active_layer->vector_shape()->path != edited || window.selected_or_active_layer_ids().size() != 1) {
        return std::nullopt;
    }
    // Selecting every group is stored as an empty list. For a path with groups 0, 1 and 2, a
    // selection of 0, 1, 2 becomes empty, while 0, 2 stays as it is. Sorting the present groups
    // lets the two lists be compared one by one.
    std::vector<int> present = all_groups(*edited);
    std::sort(present.begin(), present.end());
    if (std::equal(groups.begin(), groups.end(), present.begin(), present.end())) {
        groups.clear();
    }
    // Unlike the other two cases, a shape target may have no groups, and that stands for the whole
    // shape. path_component_live_shape expands it again.
    target.shape_layer_id = *active;
    target.groups = std::move(groups);
    return target;
}

// Turns a target back into the path it names, or null when the document, layer or path is gone.
// The pointer belongs to the document, so use it at once and do not keep it across an edit.
const VectorPath* path_component_target_path(const MainWindow& window, const PathComponentTarget& target) {
    if (!window.has_active_document()) {
        return nullptr;
    }
    const Document& document = window.document();
    if (target.path_id) {
        const DocumentPath* path = document.find_path(*target.path_id);
        return path != nullptr ? &path->path() : nullptr;
    }
    // A target names one kind of owner, so whichever id is set is the layer to look up; the test
    // of shape_layer_id below then picks the shape's path or the mask's.
    const std::optional<std::uint64_t> id = target.shape_layer_id ? target.shape_layer_id : target.mask_layer_id;
    const Layer* layer = id ? document.find_layer(*id) : nullptr;
    if (layer == nullptr) {
        return nullptr;
    }
    if (target.shape_layer_id) {
        return layer->vector_shape() != nullptr ? &layer->vector_shape()->path : nullptr;
    }
    return layer->vector_mask() != nullptr ? &layer->vector_mask()->path : nullptr;
}

std::optional<LiveShapeParams> path_component_live_shape(const MainWindow& window, const PathComponentTarget& target) {
    const VectorPath* path = path_component_target_path(window, target);
    // Masks are turned away here, so below this point the target is a document path or a shape
    // layer. A path that was found also means that its owner exists.
    if (target.mask_layer_id || path == nullptr) {
        return std::nullopt;
    }
    std::vector<int> groups(target.groups.begin(), target.groups.end());
    if (groups.empty()) {
        groups = all_groups(*path);
    }
    // Live values describe one component. With two groups selected, or a whole shape made of two,
    // there is no single set of values to show.
    if (groups.size() != 1) {
        return std::nullopt;
    }
    const Document& document = window.document();
    const std::vector<LiveShapeParams>* records = nullptr;
    if (target.path_id) {
        // Neither lookup is checked again, because path_component_target_path has just gone
        // through the same ids and returned a path. Moving these lines above that call would make
        // them unsafe for a stale target.
        records = &document.find_path(*target.path_id)->live_shapes();
    } else {
        records = &document.find_layer(*target.shape_layer_id)->vector_shape()->live_shapes;
    }
    return resolve_live_shape_group(*path, *records, groups.front());
}

// Fills the options bar's polygon fields from the selected polygon, or from the canvas tool's own
// values when the selection is not a live polygon.
void show_polygon_options(MainWindow& window, const std::optional<LiveShapeParams>& params) {
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    const bool polygon = params && params->kind == LiveShapeKind::polygon;
    auto* radius = named<QSpinBox>(window, "polygonCornerRadiusSpin");
    const QObject* applied = polygon_field_being_applied(window);
    // While an edit from one of these fields is being applied, sides and inset are left alone so
    // the refresh does not overwrite what is being typed. The radius is still updated unless it is
    // the field in use. An edit of the sides, for example, can change the radius actually used.
    if (applied == nullptr) {
        set_quietly(named<QSpinBox>(window, "polygonSidesSpin"),
                    polygon ? params->polygon_sides : canvas->polygon_sides());
        set_quietly(named<QSpinBox>(window, "polygonStarInsetSpin"),
                    polygon ? params->star_inset : canvas->polygon_star_inset());
    }
    if (applied != radius) {
        // The field holds whole numbers, so the used radius is rounded: 7.5 shows as 8. The
        // optional is read only when polygon is true, which already implies that it is set.
        set_quietly(radius, polygon ? static_cast<int>(std::lround(live_polygon_used_corner_radius(*params)))
                                    : canvas->polygon_corner_radius());
    }
}

// Reads the live shape under the path tools and shows its values in the Properties section. Rows
// that do not fit the kind of shape are hidden, and the whole section disappears unless the shape
// is a box or a polygon.
void refresh_properties_live_shape_panel(MainWindow& window) {
    std::optional<LiveShapeParams> live;
    if (const std::optional<PathComponentTarget> target = path_component_target(window)) {
        live = path_component_live_shape(window, *target);
    }
    // Comes before the check for missing Properties widgets, so the options bar is updated even
    // when that section is not there.
    show_polygon_options(window, live);
    auto* panel = named<QWidget>(window, "propertiesLiveShapePanel");
    auto* radius = named<QDoubleSpinBox>(window, "propertiesShapeRadiusSpin");
    auto* sides = named<QSpinBox>(window, "propertiesPolygonSidesSpin");
    auto* inset = named<QSpinBox>(window, "propertiesPolygonStarInsetSpin");
    auto* inner = named<QDoubleSpinBox>(window, "propertiesPolygonInnerRadiusSpin");
    auto* left_curve = named<QSpinBox>(window, "propertiesPolygonLeftCurveSpin");
    auto* right_curve = named<QSpinBox>(window, "propertiesPolygonRightCurveSpin");
    auto* radius_row = named<QWidget>(window, "propertiesShapeRadiusRow");
    auto* polygon_row = named<QWidget>(window, "propertiesPolygonRow");
    auto* inner_row = named<QWidget>(window, "propertiesPolygonInnerRadiusRow");
    auto* curve_row = named<QWidget>(window, "propertiesPolygonCurveRow");
    if (panel == nullptr || radius == nullptr || sides == nullptr || inset == nullptr || inner == nullptr ||
        left_curve == nullptr || right_curve == nullptr || radius_row == nullptr || polygon_row == nullptr ||
        inner_row == nullptr || curve_row == nullptr) {
        return;
    }
    const LiveShapeKind kind = live ? live->kind : LiveShapeKind::none;
    const bool box = kind == LiveShapeKind::rectangle || kind == LiveShapeKind::rounded_rectangle;
    const bool polygon = kind == LiveShapeKind::polygon;
    double radius_value = 0.0;
    double radius_maximum = kRadiusFieldLimit;
    if (box) {
        // The single field shows the first corner only, also when the four radii differ.
        radius_value = live->corner_radii[0];
        // Half the shorter side is the largest radius that fits: a 200 by 80 box allows 40. The
        // outer max keeps the limit at zero or above when the edges are reversed.
        const double half_side = std::max(0.0, std::min(live->right - live->left, live->bottom - live->top) * 0.5);
        // The maximum is rounded up to one decimal, so 12.34 becomes 12.4 while 12.3 stays 12.3. A
        // stored radius of 55 on a box that allows 40 raises the maximum to 55, so the field shows
        // the true value.
        radius_maximum = field_maximum(radius_value, half_side);
    } else if (polygon) {
        radius_value = live_polygon_used_corner_radius(*live);
        radius_maximum = field_maximum(radius_value, live_polygon_edit_corner_radius_limit(*live));
    }
    // An inset of at least 1 makes the polygon a star. Only then can the inner radius and the
    // curves be edited, and only then does the inner radius have a limit of its own.
    const bool star = polygon && live->star_inset >= 1;
    const double inner_value = polygon ? live_polygon_used_inner_radius(*live) : 0.0;
    const double inner_limit = star ? live_polygon_edit_inner_radius_limit(*live) : kRadiusFieldLimit;
    {
        // All six fields are written in one scope with their signals blocked, because a change of
        // maximum can alter a value by itself and would otherwise be reported as an edit.
        const QSignalBlocker radius_block(radius);
        const QSignalBlocker sides_block(sides);
        const QSignalBlocker inset_block(inset);
        const QSignalBlocker inner_block(inner);
        const QSignalBlocker left_block(left_curve);
        const QSignalBlocker right_block(right_curve);
        // The maximum has to come before the value. If the last shape left a maximum of 40,
        // setting a radius of 60 first would be cut to 40.
        set_maximum(radius, radius_maximum);
        radius->setValue(radius_value);
        // Shapes other than polygons get the neutral values 5 and 0, so nothing from the polygon
        // shown before is left in the hidden fields.
        sides->setValue(polygon ? live->polygon_sides : 5);
        inset->setValue(polygon ? live->star_inset : 0);
        set_maximum(inner, polygon ? field_maximum(inner_value, inner_limit) : kRadiusFieldLimit);
        inner->setValue(inner_value);
        inner->setEnabled(star);
        radius->setEnabled(box || polygon);
        sides->setEnabled(polygon);
        inset->setEnabled(polygon);
        left_curve->setValue(polygon ? live->left_curve : 0);
        right_curve->setValue(polygon ? live->right_curve : 0);
    }
    radius_row->setVisible(box || polygon);
    polygon_row->setVisible(polygon);
    inner_row->setVisible(polygon);
    curve_row->setVisible(polygon);
    inner_row->setEnabled(star);
    curve_row->setEnabled(star);
    panel->setVisible(box || polygon);
}

// Shows the line weight and arrowheads of the first editable line among the layers, or the shape
// tool's stored values when there is none. The fields are set quietly, so showing a line does not
// edit it.
void sync_line_options_from_selection(MainWindow& window, const std::vector<std::uint64_t>& layer_ids) {
    std::optional<LiveShapeParams> reference;
    bool mixed = false;
    if (window.has_active_document()) {
        for (const std::uint64_t id : layer_ids) {
            const Layer* layer = window.document().find_layer(id);
            if (layer == nullptr || !may_hold_line(*layer)) {
                continue;
            }
            const ShapeAppearanceSettings settings = shape_appearance_settings(*layer);
            if (!appearance_has_editable_line(settings)) {
                continue;
            }
            // The first line becomes the reference, and the others are compared with it by weight
            // alone. Weights of 4, 4 and 6 show 4 and mark the field as mixed; arrowheads that
            // differ are not marked.
            if (!reference) {
                reference = settings.live_shape;
            } else if (settings.live_shape->line_weight != reference->line_weight) {
                mixed = true;
            }
        }
    }
    const ShapeGeometrySettings* tool = tool_geometry(window);
    // Declared in the function's scope because the reference below may bind to it and is used
    // until the end.
    const ShapeGeometrySettings defaults;
    const ShapeGeometrySettings& stored = tool != nullptr ? *tool : defaults;
    if (auto* weight = named<QDoubleSpinBox>(window, "vectorLineWeightSpin")) {
        // The mixed mark is set on every call, also to false, so it goes away when the selection
        // changes to lines of equal weight.
        set_quietly(weight, reference ? reference->line_weight : stored.line_weight);
        set_appearance_mixed(weight, mixed);
    }
    check_quietly(named<QAbstractButton>(window, "lineArrowStartButton"),
                  reference ? reference->arrow_start : stored.arrow_start);
    check_quietly(named<QAbstractButton>(window, "lineArrowEndButton"),
                  reference ? reference->arrow_end : stored.arrow_end);
}

// Gives all four corners the same radius. The scratch settings carry a rounded rectangle only to
// hold the numbers; the four keys limit the edit to the radii, so the other values in it are not
// applied.
void apply_selected_shape_corner_radius(MainWindow& window, double radius) {
    ShapeAppearanceSettings values;
    LiveShapeParams& rect = values.live_shape.emplace();
    rect.kind = LiveShapeKind::rounded_rectangle;
    rect.corner_radii = {radius, radius, radius, radius};
    queue_shape_appearance_edit(window, edits_of(values, {"radius.0", "radius.1", "radius.2", "radius.3"}), {});
}

// Queues the weight instead of committing it at once, unlike the arrowhead toggle below, which
// first finishes what is pending.
void apply_selected_line_weight(MainWindow& window, double weight) {
    ShapeAppearanceSettings values;
    LiveShapeParams& line = values.live_shape.emplace();
    line.kind = LiveShapeKind::line;
    line.line_weight = weight;
    queue_shape_appearance_edit(window, edits_of(values, {"line.weight"}), {});
}

void apply_selected_line_arrowhead(MainWindow& window, bool end, bool on) {
    // A queued edit, such as a line weight just entered, is finished first so that it lands before
    // the arrowhead change. This happens even when the checks below then stop the toggle.
    finish_pending_shape_appearance_edit(window);
    if (!window.has_active_document() || !vector_appearance_controls_live(window)) {
        return;
    }
    ShapeAppearanceSettings values;
    // Only the arrowhead named by the key is captured. The other end keeps its default in this
    // scratch line, and since its key is not listed, the selected lines keep what they have there.
    LiveShapeParams& line = values.live_shape.emplace();
    line.kind = LiveShapeKind::line;
    (end ? line.arrow_end : line.arrow_start) = on;
    (void)commit_shape_appearance_edit(window, editable_selected_shape_layer_ids(window),
                                       edits_of(values, {end ? "line.arrow_end" : "line.arrow_start"}));
}

// Explains in the status bar why an inside stroke does not thicken a line. It changes nothing in
// the document.
void note_inside_stroke_on_selected_lines(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    for (const std::uint64_t id : options_bar_shape_layer_ids(window)) {
        const Layer* layer = window.document().find_layer(id);
        if (layer == nullptr || !may_hold_line(*layer)) {
            continue;
        }
        const ShapeAppearanceSettings settings = shape_appearance_settings(*layer);
        // The stroke must be switched on as well as set to inside, since a disabled stroke has no
        // visible effect to explain.
        if (appearance_has_editable_line(settings) && settings.stroke.enabled &&
            settings.stroke.alignment == VectorStrokeAlignment::inside) {
            window.statusBar()->showMessage(
                QCoreApplication::translate("velmor::ui::MainWindow",
                                            "Inside keeps the stroke within the line's Weight. Choose Center or "
                                            "Outside to make the line thicker."));
            // One matching line is enough; the message is the same for the others.
            return;
        }
    }
}

// Null when no field is being applied, and also once the field has been deleted, because the cache
// holds it in a QPointer.
QObject* polygon_field_being_applied(const MainWindow& window) { return field_cache(window).polygon_field_applied; }

// Pass null when the edit is done; until then show_polygon_options holds back its updates of the
// sides and inset fields.
void set_polygon_field_being_applied(const MainWindow& window, QObject* field) {
    field_cache(window).polygon_field_applied = field;
}

QWidget* live_shape_field(const MainWindow& window, const char* name) {
    // A reference to the map entry, so the widget found below is stored in the cache by the
    // assignment. A name seen for the first time creates an empty entry.
    QPointer<QWidget>& field = field_cache(window).fields[name];
    // Empty for a new name and again after the widget was deleted, as when a panel is rebuilt. A
    // name that finds nothing is not remembered as missing, so it is searched on each call until
    // the widget exists. The search covers the window's whole widget tree, so object names have to
    // be unique within it.
    if (field == nullptr) {
        field = window.findChild<QWidget*>(QLatin1String(name));
    }
    return field;
}

void refresh_live_shape_options(MainWindow& window) {
    // Uses the options bar's own choice of shape layers, the same one
    // note_inside_stroke_on_selected_lines goes through, so the values shown and the hint concern
    // the same lines.
    sync_line_options_from_selection(window, options_bar_shape_layer_ids(window));
    // The Properties live-shape section follows with the size fields.
    sync_vector_shape_size_spins(window);
}

}  // namespace velmor::ui
