// The path edit target: which path the path tools edit and who owns it,
// recomputed on every call from the edit target, the Paths panel's choice,
// the active layer and the document; picking another path under the
// pointer; and the selection of anchors of the target and of other shape
// layers edited with it.

#include <QCoreApplication>

#include <algorithm>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/text_area.h"
#include "core/vector/text_path.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// A missing document, an absent id and an id that no longer matches a path all give null, so
// callers may keep an id after its path is gone.
[[nodiscard]] const DocumentPath* find_document_path(const Document* document, std::optional<std::uint64_t> id) {
    if (document == nullptr || !id) {
        return nullptr;
    }
    for (const DocumentPath& path : document->paths()) {
        if (path.id() == *id) {
            return &path;
        }
    }
    return nullptr;
}

// All four edges count as inside, so a box with no width or height can still hold points, which
// QRectF::contains would refuse.
[[nodiscard]] bool inside(QPointF point, QRectF box) noexcept {
    return point.x() >= box.left() && point.x() <= box.right() && point.y() >= box.top() && point.y() <= box.bottom();
}

}  // namespace

// ---- Target and owner.

const Layer* CanvasWidget::vector_mask_target_layer() const {
    // A non-empty lock reason rules the layer out, so a locked mask resolves to no target at all.
    if (document_ == nullptr || !document_->active_layer_id()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr || layer->vector_mask() == nullptr || !vector_lock_reason(*layer).empty()) {
        return nullptr;
    }
    return layer;
}

// Looks only at the active layer, not at the Paths panel's choice, so a non-null result does not
// prove that this layer is the current target. Callers that need that compare its path with
// path_edit_target_path().
const Layer* CanvasWidget::path_edit_target_layer() const {
    if (document_ == nullptr || !document_->active_layer_id()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr || !layer_is_vector_shape(*layer) || !vector_lock_reason(*layer).empty()) {
        return nullptr;
    }
    return layer;
}

// Returns a pointer into text_target_cache_, not into the document. The storage is the same for
// every text layer, so comparing pointers cannot tell two text layers apart; the owner key can,
// because it carries the layer id.
const VectorPath* CanvasWidget::text_area_edit_target_path() const {
    if (document_ == nullptr || !document_->active_layer_id()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr) {
        return nullptr;
    }
    const auto& metadata = layer->metadata();
    if (metadata.contains("velmor.text.geometry_protected") ||
        (!metadata.contains("velmor.text.area") && !metadata.contains("velmor.text.path"))) {
        return nullptr;
    }
    TextTargetCache& cache = text_target_cache_;
    // Layer id and render revision together decide whether the cached outline still holds. A layer
    // without a usable outline is cached too, as an empty path with valid set, so repeated calls
    // do not compute it again.
    if (!cache.valid || cache.layer_id != layer->id() || cache.render_revision != layer->render_revision()) {
        std::optional<VectorPath> outline = text_area_for_layer(*layer);
        // The area outline needs the layer's text transform applied, while the fallback below is
        // used as it comes.
        if (outline) {
            transform_vector_path(*outline, text_area_transform(*layer));
        } else {
            outline = text_path_in_document(*layer);
        }
        cache = TextTargetCache{std::move(outline), layer->id(), true, layer->render_revision()};
    }
    return cache.path ? &*cache.path : nullptr;
}

const VectorPath* CanvasWidget::layer_vector_path(const Layer& layer) const {
    return layer.vector_shape() != nullptr ? &layer.vector_shape()->path : nullptr;
}

// The order of the tests is the priority. With a shape layer active and a document path chosen,
// the document path wins; if that path's id no longer matches, the choice falls through to the
// active layer and last to the work path.
PathEditTargetKind CanvasWidget::resolved_target_kind() const {
    if (document_ == nullptr) {
        return PathEditTargetKind::none;
    }
    // Vector mask mode never falls back: without an editable mask the answer is none, even when a
    // document path or shape layer is available.
    if (edit_target_ == LayerEditTarget::VectorMask) {
        return vector_mask_target_layer() != nullptr ? PathEditTargetKind::vector_mask : PathEditTargetKind::none;
    }
    if (find_document_path(document_, active_document_path_) != nullptr) {
        return PathEditTargetKind::document_path;
    }
    if (text_area_edit_target_path() != nullptr) {
        return PathEditTargetKind::text_path;
    }
    if (path_edit_target_layer() != nullptr) {
        return PathEditTargetKind::shape_layer;
    }
    return document_->work_path() != nullptr ? PathEditTargetKind::work_path : PathEditTargetKind::none;
}

// The kind must come from resolved_target_kind() with nothing changed in between, because the
// mask, document path, shape layer and work path cases dereference their lookups without checking.
// The shape case can still give null when the layer holds no vector shape.
const VectorPath* CanvasWidget::target_path_of(PathEditTargetKind kind) const {
    switch (kind) {
        case PathEditTargetKind::vector_mask:
            return &vector_mask_target_layer()->vector_mask()->path;
        case PathEditTargetKind::document_path:
            return &find_document_path(document_, active_document_path_)->path();
        case PathEditTargetKind::text_path:
            return text_area_edit_target_path();
        case PathEditTargetKind::shape_layer:
            return layer_vector_path(*path_edit_target_layer());
        case PathEditTargetKind::work_path:
            return &document_->work_path()->path();
        case PathEditTargetKind::none:
            break;
    }
    return nullptr;
}

const VectorPath* CanvasWidget::path_edit_target_path() const { return target_path_of(resolved_target_kind()); }

// Names the owner by kind and id rather than by pointer, so the key stays equal when the path
// object is replaced by an edit. It follows the mode and the chosen id without checking that the
// mask or document path exists.
PathEditOwnerKey CanvasWidget::path_edit_target_owner_key() const {
    if (document_ == nullptr) {
        return {};
    }
    const std::uint64_t active = document_->active_layer_id().value_or(0);
    if (edit_target_ == LayerEditTarget::VectorMask) {
        return {PathEditTargetKind::vector_mask, active};
    }
    if (active_document_path_) {
        return {PathEditTargetKind::document_path, *active_document_path_};
    }
    if (text_area_edit_target_path() != nullptr) {
        return {PathEditTargetKind::text_path, active};
    }
    if (const Layer* layer = path_edit_target_layer()) {
        return {PathEditTargetKind::shape_layer, layer->id()};
    }
    // This is also the answer when the document has no work path, so a key of this kind does not
    // prove that there is something to edit.
    return {PathEditTargetKind::work_path, 0};
}

PathEditTargetKind CanvasWidget::path_edit_target_kind() const {
    if (path_edit_target_path() == nullptr) {
        return PathEditTargetKind::none;
    }
    const PathEditTargetKind kind = path_edit_target_owner_key().kind;
    const int value = static_cast<int>(kind);
    // Kinds numbered outside 1 to 4 are reported as the work path. The test rests on the numeric
    // values of PathEditTargetKind, so renumbering the enumerators changes the result.
    return value >= 1 && value <= 4 ? kind : PathEditTargetKind::work_path;
}

// Stricter than path_edit_target_layer(): effective pixel and position locks exclude a layer here
// as well.
const Layer* CanvasWidget::extra_edit_shape_layer(std::uint64_t id) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(id);
    if (layer == nullptr || !layer_is_vector_shape(*layer) || layer->vector_shape() == nullptr ||
        !vector_lock_reason(*layer).empty() || layer_effectively_locks_image_pixels(*layer) ||
        layer_effectively_locks_position(*layer)) {
        return nullptr;
    }
    // The primary target has its own selection in selected_path_points_; admitting it here too
    // would let one path be handled twice.
    if (&layer->vector_shape()->path == path_edit_target_path()) {
        return nullptr;
    }
    return layer;
}

// The order matters to path_pick_at(), which takes the first hit: the last saved path comes before
// the work path. Empty paths and the current target are left out.
std::vector<const DocumentPath*> CanvasWidget::background_document_paths() const {
    std::vector<const DocumentPath*> paths;
    if (document_ == nullptr) {
        return paths;
    }
    const VectorPath* target = path_edit_target_path();
    const auto usable = [target](const DocumentPath* path) {
        return path != nullptr && !path->path().empty() && &path->path() != target;
    };
    // last_saved_path_ outlives the panel's choice, so a saved path stays pickable after it has
    // been deselected.
    if (const DocumentPath* saved = find_document_path(document_, last_saved_path_); usable(saved)) {
        paths.push_back(saved);
    }
    if (const DocumentPath* work = document_->work_path();
        usable(work) && std::find(paths.begin(), paths.end(), work) == paths.end()) {
        paths.push_back(work);
    }
    return paths;
}

// Gets write access by looking the id up again instead of casting away const. The pointer passed
// in must still be alive, since its id is read first.
Layer* CanvasWidget::mutable_layer(const Layer* layer) const {
    return layer != nullptr && document_ != nullptr ? document_->find_layer(layer->id()) : nullptr;
}

// ---- Tool state.

bool CanvasWidget::pen_family_tool_active() const noexcept {
    return tool_ == Pen || tool_ == AddAnchor || tool_ == DeleteAnchor || tool_ == ConvertPoint;
}

bool CanvasWidget::shape_tool_active() const noexcept {
    return tool_ == Line || tool_ == Rect || tool_ == Ellipse || tool_ == Polygon || tool_ == CustomShape;
}

// Gives the tool that the path code should act as, with held keys and options applied. For
// example, PathSelect with arrow_swap_ set acts as DirectSelect, and Rect with shape_ctrl_press_
// set acts as PathSelect. Without an override the result is the real tool.
CanvasTool CanvasWidget::path_edit_tool() const noexcept {
    if (shape_tool_active() && (shape_ctrl_path_select_ || shape_ctrl_press_)) {
        return PathSelect;
    }
    if (pen_family_tool_active() && pen_ctrl_direct_select_) {
        return DirectSelect;
    }
    if (tool_ == Move && move_tool_path_select_) {
        return PathSelect;
    }
    if (arrow_swap_ && tool_ == PathSelect) {
        return DirectSelect;
    }
    if (arrow_swap_ && tool_ == DirectSelect) {
        return PathSelect;
    }
    return tool_;
}

// Keep the flags tested here in step with path_edit_tool(). Shape tools and Move count only while
// their override is on, whereas pen tools count with or without one.
bool CanvasWidget::path_edit_tool_active() const noexcept {
    if (tool_ == PathSelect || tool_ == DirectSelect || pen_family_tool_active()) {
        return true;
    }
    if (shape_tool_active()) {
        return shape_ctrl_path_select_ || shape_ctrl_press_;
    }
    return tool_ == Move && move_tool_path_select_;
}

bool CanvasWidget::target_path_outline_tool_allows() const {
    if (path_edit_tool_active()) {
        return true;
    }
    if (!panel_path_targeted_) {
        return false;
    }
    // A text outline stays hidden while the transform box still waits for a layer pick, unless a
    // document path or the vector mask was chosen explicitly.
    if (move_transform_box_awaits_layer_pick_ && !active_document_path_ &&
        edit_target_ != LayerEditTarget::VectorMask && resolved_target_kind() == PathEditTargetKind::text_path) {
        return false;
    }
    // Comparing the paths shows whether the active shape layer really is the target, as a chosen
    // document path or the mask outranks it. If it is the target, only shape tools show its
    // outline here.
    if (const Layer* layer = path_edit_target_layer();
        layer != nullptr && path_edit_target_path() == layer_vector_path(*layer)) {
        return shape_tool_active();
    }
    return true;
}

// ---- Targeting.

void CanvasWidget::set_active_document_path(std::optional<std::uint64_t> id) {
    if (id == active_document_path_) {
        return;
    }
    // Runs before the id changes, while the old target can still be resolved.
    cancel_path_transform();
    const VectorPath* before = path_edit_target_path();
    active_document_path_ = id;
    // Only a saved path is remembered. Choosing nothing or another kind of path leaves
    // last_saved_path_ as it was.
    if (const DocumentPath* path = find_document_path(document_, id);
        path != nullptr && path->kind() == DocumentPathKind::saved) {
        last_saved_path_ = id;
    }
    // The selection is cleared only if the resolved path differs. A new id that matches no path
    // may leave the same layer as target, and its anchors then stay selected.
    if (path_edit_target_path() != before) {
        clear_path_edit_selection();
    }
    refresh_type_tool_cursor();
    update();
}

void CanvasWidget::set_panel_path_targeted(bool targeted) {
    if (targeted == panel_path_targeted_) {
        return;
    }
    panel_path_targeted_ = targeted;
    refresh_type_tool_cursor();
    update();
}

void CanvasWidget::set_panel_selected_layer_ids(std::vector<std::uint64_t> ids) {
    if (ids == panel_selected_layer_ids_) {
        return;
    }
    panel_selected_layer_ids_ = std::move(ids);
    // Handles the primary selection; the lines below then remove the extra selections of layers
    // that left the panel's selection, with one notification for the whole batch.
    drop_point_selection_if_target_changed();
    const std::size_t before = extra_path_point_selections_.size();
    std::erase_if(extra_path_point_selections_, [this](const auto& entry) {
        return std::find(panel_selected_layer_ids_.begin(), panel_selected_layer_ids_.end(), entry.first) ==
               panel_selected_layer_ids_.end();
    });
    if (extra_path_point_selections_.size() != before) {
        notify_path_selection_changed();
    }
    if (path_edit_tool_active()) {
        update();
    }
}

// ---- Hit tests and picking.

QPointF CanvasWidget::path_point_to_screen(double x, double y) const { return path_screen_mapping().to_screen(x, y); }

PathScreenMapping CanvasWidget::path_screen_mapping() const {
    PathScreenMapping mapping;
    // The floor keeps a zero zoom from reaching later divisions.
    mapping.zoom = std::max(zoom_, 1e-9);
    mapping.axis_aligned = view_axis_aligned();
    if (mapping.axis_aligned) {
        // While the view is axis aligned, the origin and zoom describe the whole mapping, so no
        // call per point is needed.
        mapping.origin = QPointF(widget_position_for_document_point(QPoint(0, 0)));
    } else {
        // Otherwise each point goes through the widget. The lambda captures nothing and gets the
        // widget through context, so the mapping must not outlive this widget.
        mapping.context = this;
        mapping.map = [](const void* context, QPointF point) {
            return static_cast<const CanvasWidget*>(context)->widget_position_f(point);
        };
    }
    return mapping;
}

// The point is in widget coordinates; the free function receives it in document coordinates as
// well.
std::optional<PathPoint> CanvasWidget::anchor_hit_in(const VectorPath& path, QPointF point) const {
    return ui::anchor_hit_in(path, point, document_position_f(point), path_screen_mapping());
}

bool CanvasWidget::segment_hit_in(const VectorPath& path, QPointF point, PathPoint& segment, double& t) const {
    return ui::segment_hit_in(path, point, document_position_f(point), path_screen_mapping(), segment, t);
}

bool CanvasWidget::document_path_outline_hit(const DocumentPath& path, QPointF point) const {
    PathPoint segment;
    double t = 0.0;
    return anchor_hit_in(path.path(), point).has_value() || segment_hit_in(path.path(), point, segment, t);
}

// Searches depth first from the end of each layer list, so the layer on top wins. Skipped layers
// do not block the ones below them, and a hidden group hides all its children from the search.
const Layer* CanvasWidget::topmost_path_pick_layer_at(QPointF point) const {
    if (document_ == nullptr) {
        return nullptr;
    }
    const QPointF document_point = document_position_f(point);
    // Turns 8 widget units into document units, so the margin looks equal at every zoom: 4 units
    // at zoom 2, 16 at zoom 0.5.
    const double tolerance = 8.0 / std::max(zoom_, 1e-9);
    const bool reject = path_hit_box_rejection();
    // A std::function is used because the lambda has to call itself for groups.
    const std::function<const Layer*(const std::vector<Layer>&)> search =
        [&](const std::vector<Layer>& layers) -> const Layer* {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            const Layer& layer = *it;
            if (!layer.visible()) {
                continue;
            }
            if (layer.kind() == LayerKind::group) {
                if (const Layer* found = search(layer.children())) {
                    return found;
                }
                continue;
            }
            if (!layer_is_vector_shape(layer) || !vector_lock_reason(layer).empty() ||
                layer.vector_shape() == nullptr) {
                continue;
            }
            const VectorPath& path = layer.vector_shape()->path;
            // A cheap box test ahead of the exact ones. The margin must not be smaller than the
            // reach of the anchor and segment tests, or hits just outside the bounds would be
            // lost.
            if (reject) {
                if (path.empty() ||
                    !inside(document_point, path_control_bounds(path).adjusted(-tolerance, -tolerance, tolerance,
                                                                               tolerance))) {
                    continue;
                }
            }
            PathPoint segment;
            double t = 0.0;
            if (anchor_hit_in(path, point) || segment_hit_in(path, point, segment, t) ||
                shape_group_containing(path, document_point)) {
                return &layer;
            }
        }
        return nullptr;
    };
    return search(document_->layers());
}

// Tries background outlines first, then shape layers, then background interiors. A document path's
// outline therefore beats a shape layer under the pointer, but its filled inside does not.
CanvasWidget::PathPick CanvasWidget::path_pick_at(QPointF point) const {
    const std::vector<const DocumentPath*> background = background_document_paths();
    for (const DocumentPath* path : background) {
        if (document_path_outline_hit(*path, point)) {
            return PathPick{nullptr, path->id()};
        }
    }
    if (const Layer* layer = topmost_path_pick_layer_at(point)) {
        // A hit on the current target ends the search with an empty pick, so a background path's
        // interior at the same point is not picked instead.
        if (layer_vector_path(*layer) == path_edit_target_path()) {
            return {};
        }
        return PathPick{layer, std::nullopt};
    }
    const QPointF document_point = document_position_f(point);
    for (const DocumentPath* path : background) {
        if (shape_group_containing(path->path(), document_point)) {
            return PathPick{nullptr, path->id()};
        }
    }
    return {};
}

bool CanvasWidget::retarget_path_pick(const PathPick& pick) {
    if (document_ == nullptr) {
        return false;
    }
    if (pick.layer != nullptr) {
        // The id is copied first and the layer looked up again afterwards, because the selection
        // request may change the layers and leave pick.layer stale.
        const std::uint64_t id = pick.layer->id();
        request_layer_selection({id}, id);
        const Layer* layer = document_->find_layer(id);
        if (layer == nullptr) {
            return false;
        }
        // A chosen document path outranks the active layer, so it has to be released before the
        // layer can become the target.
        if (path_edit_target_path() != layer_vector_path(*layer) && active_document_path_) {
            if (path_retarget_callback_) {
                path_retarget_callback_(std::nullopt);
            } else {
                set_active_document_path(std::nullopt);
            }
        }
        // Success is judged by resolving the target again, so a request that did not take effect
        // returns false.
        return path_edit_target_path() == layer_vector_path(*layer);
    }
    if (pick.path_id) {
        const DocumentPath* path = find_document_path(document_, pick.path_id);
        if (path == nullptr) {
            return false;
        }
        // With a callback set, the change is left entirely to it; otherwise both the active path
        // and the panel flag are set here.
        if (path_retarget_callback_) {
            path_retarget_callback_(pick.path_id);
        } else {
            set_active_document_path(pick.path_id);
            set_panel_path_targeted(true);
        }
        // Looked up again because the callback may have altered the document's paths.
        path = find_document_path(document_, pick.path_id);
        return path != nullptr && path_edit_target_path() == &path->path();
    }
    return false;
}

// Tests run from the smallest feature to the largest: handle, anchor, segment, interior, and last
// any other path that could be picked. Handles count only for DirectSelect and the target's
// interior only for PathSelect.
PathHoverTarget CanvasWidget::path_hover_target_at(QPointF point) const {
    const VectorPath* target = path_edit_target_path();
    const auto pick_or_none = [this, point] {
        const PathPick pick = path_pick_at(point);
        return pick.layer != nullptr || pick.path_id ? PathHoverTarget::shape : PathHoverTarget::none;
    };
    if (target == nullptr) {
        return pick_or_none();
    }
    const CanvasTool tool = path_edit_tool();
    PathPoint handle_anchor;
    if (tool == DirectSelect && path_handle_at(point, handle_anchor) != 0) {
        return PathHoverTarget::handle;
    }
    if (anchor_hit_in(*target, point)) {
        return PathHoverTarget::anchor;
    }
    PathPoint segment;
    double t = 0.0;
    if (segment_hit_in(*target, point, segment, t)) {
        return PathHoverTarget::segment;
    }
    if (tool == PathSelect && shape_group_containing(*target, document_position_f(point))) {
        return PathHoverTarget::shape;
    }
    return pick_or_none();
}

std::uint64_t CanvasWidget::path_pick_layer_for_testing(QPointF point) const {
    const Layer* layer = topmost_path_pick_layer_at(point);
    return layer != nullptr ? layer->id() : 0;
}

// ---- Selection.

void CanvasWidget::notify_path_selection_changed() {
    // The owner is recorded for the primary selection only; extra selections are already keyed by
    // layer id. Code that changes selected_path_points_ should end here, so that owner and
    // selection agree.
    if (!selected_path_points_.empty()) {
        path_selection_owner_ = path_edit_target_owner_key();
    } else {
        path_selection_owner_.reset();
    }
    if (path_selection_changed_callback_) {
        path_selection_changed_callback_();
    }
}

// Compares the recorded owner with the current key, so points of one path are never applied to
// another by index. A selection that has no owner yet adopts the current one. Extra selections are
// left alone.
void CanvasWidget::drop_point_selection_if_target_changed() {
    if (selected_path_points_.empty()) {
        path_selection_owner_.reset();
        return;
    }
    const PathEditOwnerKey current = path_edit_target_owner_key();
    if (path_selection_owner_ && *path_selection_owner_ != current) {
        selected_path_points_.clear();
        path_selection_owner_.reset();
        notify_path_selection_changed();
        update();
    } else if (!path_selection_owner_) {
        path_selection_owner_ = current;
    }
}

bool CanvasWidget::clear_path_anchor_selection() {
    if (selected_path_points_.empty() && extra_path_point_selections_.empty()) {
        return false;
    }
    selected_path_points_.clear();
    extra_path_point_selections_.clear();
    notify_path_selection_changed();
    update();
    return true;
}

// The return value tells only whether anchors were deselected; dropping the snap data alone still
// returns false.
bool CanvasWidget::clear_path_edit_selection() {
    if (path_drag_kind_ == 1) {
        shape_drag_snap_rects_.clear();
        shape_drag_snap_excluded_ids_.clear();
        shape_drag_snap_collected_ = false;
    }
    return clear_path_anchor_selection();
}

// Widens a partial selection to whole shape groups. If subpaths 0 and 1 share group 3 and subpath
// 2 has group 4, selecting one anchor of subpath 0 ends with all anchors of 0 and 1 selected and
// none of 2.
void CanvasWidget::expand_path_selection_to_groups() {
    bool added = false;
    const auto expand = [&added](const VectorPath& path, PathPointSet& selection) {
        std::set<int> groups;
        for (const PathPoint& point : selection) {
            // Selected indices may no longer fit the path, so those out of range are ignored
            // rather than used as subscripts.
            if (point.first >= 0 && point.first < static_cast<int>(path.subpaths.size())) {
                groups.insert(path.subpaths[static_cast<std::size_t>(point.first)].shape_group);
            }
        }
        for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
            if (!groups.contains(path.subpaths[s].shape_group)) {
                continue;
            }
            for (std::size_t a = 0; a < path.subpaths[s].anchors.size(); ++a) {
                added |= selection.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)}).second;
            }
        }
    };
    if (const VectorPath* target = path_edit_target_path(); target != nullptr && !selected_path_points_.empty()) {
        expand(*target, selected_path_points_);
    }
    for (auto& [id, selection] : extra_path_point_selections_) {
        // An extra layer that cannot be edited now is skipped, but its selection is kept.
        if (const Layer* layer = extra_edit_shape_layer(id)) {
            expand(layer->vector_shape()->path, selection);
        }
    }
    // Set even when no anchor was added, since the selection may already have consisted of whole
    // groups.
    path_selection_by_groups_ = true;
    if (added) {
        notify_path_selection_changed();
        update();
    }
}

// Returns false only when an additive press has just deselected the group. It does not notify, so
// the caller has to report the change.
bool CanvasWidget::path_select_press_group(const VectorPath& path, int group, bool additive) {
    PathPointSet members;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        if (path.subpaths[s].shape_group != group) {
            continue;
        }
        for (std::size_t a = 0; a < path.subpaths[s].anchors.size(); ++a) {
            members.insert(PathPoint{static_cast<int>(s), static_cast<int>(a)});
        }
    }
    // std::all_of is true for an empty set, which is why both branches below also test
    // members.empty().
    const bool all_selected = std::all_of(members.begin(), members.end(),
                                          [this](const PathPoint& p) { return selected_path_points_.contains(p); });
    if (!additive) {
        // Pressing a group that is already selected keeps the whole selection, including other
        // groups and extra layers, instead of narrowing it to this group.
        if (members.empty() || all_selected) {
            return true;
        }
        selected_path_points_ = std::move(members);
        extra_path_point_selections_.clear();
        return true;
    }
    if (!members.empty() && all_selected) {
        for (const PathPoint& point : members) {
            selected_path_points_.erase(point);
        }
        return false;
    }
    selected_path_points_.insert(members.begin(), members.end());
    return true;
}

// The callback runs once per armed period, so several edits share one undo step until
// path_edit_undo_armed_ is cleared elsewhere.
void CanvasWidget::arm_path_edit_undo(const QString& label) {
    if (path_edit_undo_armed_) {
        return;
    }
    if (before_edit_callback_) {
        before_edit_callback_(label);
    }
    path_edit_undo_armed_ = true;
}

void CanvasWidget::apply_path_edit(VectorPath path, const QString& label, const std::vector<int>& touched_groups,
                                   const std::map<int, int>& group_copies) {
    if (document_ == nullptr) {
        return;
    }
    // Text outlines are read but not written: the text layout cannot follow
    // an edited outline yet, and an undo step must not stand for nothing.
    if (resolved_target_kind() == PathEditTargetKind::text_path) {
        report_status_error(QCoreApplication::translate("velmor::ui::CanvasWidget",
                                                        "Text outlines cannot be edited with the path tools yet"));
        return;
    }
    // Must come before the replacement, so that the callback still sees the unedited path.
    arm_path_edit_undo(label);
    replace_path_edit_target(std::move(path), touched_groups, group_copies);
}

// ---- Callbacks.

void CanvasWidget::set_vector_path_committed_callback(
    std::function<void(VectorPath, bool, VectorPathSource)> callback) {
    vector_path_committed_callback_ = std::move(callback);
}

void CanvasWidget::set_path_display_dismiss_callback(std::function<void()> callback) {
    path_display_dismiss_callback_ = std::move(callback);
}

void CanvasWidget::set_path_load_selection_callback(std::function<void()> callback) {
    path_load_selection_callback_ = std::move(callback);
}

void CanvasWidget::set_path_edited_callback(std::function<void()> callback) {
    path_edited_callback_ = std::move(callback);
}

void CanvasWidget::set_path_selection_changed_callback(std::function<void()> callback) {
    path_selection_changed_callback_ = std::move(callback);
}

void CanvasWidget::set_path_retarget_callback(std::function<void(std::optional<std::uint64_t>)> callback) {
    path_retarget_callback_ = std::move(callback);
}

void CanvasWidget::set_shape_layers_emptied_callback(std::function<void(std::vector<std::uint64_t>)> callback) {
    shape_layers_emptied_callback_ = std::move(callback);
}

// ---- Tool changes and documents.

void CanvasWidget::finish_path_gestures_on_tool_change(CanvasTool previous, CanvasTool next) {
    // Open work is settled first: the transform and pen path are committed and the drag's rasters
    // and effects finished before the drag kind and tool overrides are reset.
    commit_path_transform();
    if (pen_session_active_) {
        commit_pen_path(false);
    }
    finish_path_drag_rasters();
    restore_path_drag_effects();
    path_drag_kind_ = 0;
    clear_move_snap_guides();
    if (previous == PathSelect && next == DirectSelect) {
        clear_path_edit_selection();
    }
    // PathSelect works on whole groups, so single anchors selected with another tool are widened
    // on entry.
    if (next == PathSelect && previous != PathSelect) {
        expand_path_selection_to_groups();
    }
    // These overrides belong to the previous tool; left set, they would make path_edit_tool()
    // report the wrong tool for the next one.
    arrow_swap_ = false;
    pen_ctrl_direct_select_ = false;
    shape_ctrl_path_select_ = false;
    shape_ctrl_press_ = false;
    move_tool_path_select_ = false;
    path_hover_target_ = PathHoverTarget::none;
}

void CanvasWidget::reset_path_tools_for_document(bool restore) {
    // The old document may already be gone: lagging rasters and hidden
    // effects belong to it and are forgotten, never rendered.
    cancel_pen_path();
    // Overwritten with a fresh state rather than committed, because a commit would write to a
    // document that is being replaced.
    path_transform_ = PathTransformState{};
    path_drag_raster_lags_.clear();
    path_drag_hidden_effects_.clear();
    path_drag_whole_translation_.reset();
    if (!restore) {
        // Path ids survive an undo restore; another document has its own.
        active_document_path_.reset();
        last_saved_path_.reset();
    }
    // Cleared directly instead of through clear_path_anchor_selection(), so this step does not run
    // the selection callback.
    selected_path_points_.clear();
    extra_path_point_selections_.clear();
    path_selection_owner_.reset();
    path_drag_kind_ = 0;
    clear_move_snap_guides();
    path_drag_update_queued_ = false;
    pending_segment_click_.reset();
    path_weld_candidate_.reset();
    // The cache is keyed only by layer id and render revision, and another document could repeat
    // both, so it has to be emptied here.
    text_target_cache_ = TextTargetCache{};
}

}  // namespace velmor::ui
