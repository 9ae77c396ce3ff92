// Edited paths go back to the object that owns the target, chosen exactly as
// the target is resolved, so an edit never reaches another object. Drags stay
// smooth on heavy layers: a shape raster follows a pure translation by whole
// pixels until the drag ends, and a vector mask re-renders only the pieces
// of the segments that changed.

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/preview_scale.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Each marked segment yields this many rectangles, so one moved anchor between two segments gives
// 48. Short pieces hug the curve far more closely than one box around the whole segment.
constexpr int kPieces = 24;

[[nodiscard]] QRect to_qrect(Rect rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// Edges are rounded away from the centre before the margin is added, so no partly covered pixel is
// lost. With grow 2, a span from 10.2 to 12.5 becomes left 8 and right 15, a width of 7.
[[nodiscard]] Rect outward(const QRectF& rect, int grow) {
    const int left = static_cast<int>(std::floor(rect.left())) - grow;
    const int top = static_cast<int>(std::floor(rect.top())) - grow;
    const int right = static_cast<int>(std::ceil(rect.right())) + grow;
    const int bottom = static_cast<int>(std::ceil(rect.bottom())) + grow;
    return Rect{left, top, right - left, bottom - top};
}

[[nodiscard]] QRect grown(Rect rect, int by) {
    return QRect(rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by);
}

using Cubic = std::array<QPointF, 4>;

// Direction matters: the curve leaves a by its out handle and reaches b by its in handle, so
// swapping the arguments would pick the wrong pair of handles.
[[nodiscard]] Cubic segment_cubic(const PathAnchor& a, const PathAnchor& b) {
    return {QPointF(a.x, a.y), QPointF(a.out_x, a.out_y), QPointF(b.in_x, b.in_y), QPointF(b.x, b.y)};
}

// The control points of the piece [t0, t1] of a cubic, by de Casteljau.
[[nodiscard]] Cubic cubic_piece(const Cubic& c, double t0, double t1) {
    // Keeps the part from 0 to t: the start point stays and the last point returned lies on the
    // curve at t.
    const auto split_left = [](const Cubic& q, double t) {
        const QPointF a = q[0] + (q[1] - q[0]) * t;
        const QPointF b = q[1] + (q[2] - q[1]) * t;
        const QPointF d = q[2] + (q[3] - q[2]) * t;
        const QPointF e = a + (b - a) * t;
        const QPointF f = b + (d - b) * t;
        return Cubic{q[0], a, e, e + (f - e) * t};
    };
    // Mirror of split_left: keeps the part from t to 1, starting at the point on the curve at t.
    const auto split_right = [](const Cubic& q, double t) {
        const QPointF a = q[0] + (q[1] - q[0]) * t;
        const QPointF b = q[1] + (q[2] - q[1]) * t;
        const QPointF d = q[2] + (q[3] - q[2]) * t;
        const QPointF e = a + (b - a) * t;
        const QPointF f = b + (d - b) * t;
        return Cubic{e + (f - e) * t, f, d, q[3]};
    };
    // After the first cut the remaining curve covers 0 to t1 with its own parameter running 0 to
    // 1, so t0 has to be rescaled. For t0 = 2/24 and t1 = 3/24 the second cut is at 2/3. The test
    // on t1 avoids dividing by zero.
    const Cubic left = split_left(c, t1);
    return t1 > 0.0 ? split_right(left, t0 / t1) : left;
}

// The dirty rectangles of a vector mask edit; none means the whole control
// box of both paths is to be re-rendered.
[[nodiscard]] std::optional<std::vector<Rect>> changed_segment_rects(const VectorPath* old_path,
                                                                    const VectorPath& new_path) {
    // Old and new are paired by index from here on, which only makes sense when both have the same
    // subpaths in the same order.
    if (old_path == nullptr || old_path->subpaths.size() != new_path.subpaths.size()) {
        return std::nullopt;
    }
    std::vector<Rect> rects;
    for (std::size_t s = 0; s < new_path.subpaths.size(); ++s) {
        const PathSubpath& o = old_path->subpaths[s];
        const PathSubpath& n = new_path.subpaths[s];
        // A change in anchor count, closing, operation or group can alter the filled area far from
        // the anchors that differ, so segment boxes would not cover it.
        if (o.anchors.size() != n.anchors.size() || o.closed != n.closed || o.operation != n.operation ||
            o.shape_group != n.shape_group) {
            return std::nullopt;
        }
        const std::size_t count = n.anchors.size();
        // A lone anchor has no neighbour to form a segment with, so a change to it falls back to
        // the full box and an unchanged one adds nothing.
        if (count == 1) {
            if (!(o.anchors[0] == n.anchors[0])) {
                return std::nullopt;
            }
            continue;
        }
        // The segments collected below hold no edge from the last anchor back to the first. When
        // an end of an open subpath moves, area along that missing edge could change unmarked, so
        // the full box is used.
        if (!n.closed && count > 0 &&
            (!(o.anchors.front() == n.anchors.front()) || !(o.anchors.back() == n.anchors.back()))) {
            return std::nullopt;
        }
        const std::size_t segments = n.closed ? count : count - 1;
        std::vector<bool> marked(segments, false);
        // Anchor k shapes the segment that starts at it, k, and the one that ends at it, k - 1. In
        // a closed subpath of four anchors, moving anchor 0 marks segments 0 and 3; in an open one
        // the last anchor has no segment of its own to mark.
        for (std::size_t k = 0; k < count; ++k) {
            if (o.anchors[k] == n.anchors[k]) {
                continue;
            }
            if (k < segments) {
                marked[k] = true;
            }
            if (k > 0) {
                marked[k - 1] = true;
            } else if (n.closed) {
                marked[count - 1] = true;
            }
        }
        for (std::size_t i = 0; i < segments; ++i) {
            if (!marked[i]) {
                continue;
            }
            // The modulo joins the last segment of a closed subpath back to anchor 0.
            const std::size_t j = (i + 1) % count;
            const Cubic before = segment_cubic(o.anchors[i], o.anchors[j]);
            const Cubic after = segment_cubic(n.anchors[i], n.anchors[j]);
            // A Bezier curve stays inside the hull of its control points, so the box around a
            // piece's four points is sure to contain that piece. The old and the new curve share
            // one box, which covers both the area left behind and the area newly reached.
            for (int piece = 1; piece <= kPieces; ++piece) {
                const double t0 = static_cast<double>(piece - 1) / kPieces;
                const double t1 = static_cast<double>(piece) / kPieces;
                double min_x = std::numeric_limits<double>::infinity();
                double min_y = min_x;
                double max_x = -min_x;
                double max_y = -min_x;
                for (const Cubic& c : {cubic_piece(before, t0, t1), cubic_piece(after, t0, t1)}) {
                    for (const QPointF& p : c) {
                        min_x = std::min(min_x, p.x());
                        max_x = std::max(max_x, p.x());
                        min_y = std::min(min_y, p.y());
                        max_y = std::max(max_y, p.y());
                    }
                }
                // The margin of 2 leaves room for edge pixels just outside the exact outline.
                rects.push_back(outward(QRectF(QPointF(min_x, min_y), QPointF(max_x, max_y)), 2));
            }
        }
    }
    // An empty list differs from nullopt: it means no anchor changed and there is nothing to
    // render again.
    return rects;
}

// Pairs neighbours until the padded region stays under 33 rectangles.
void reduce_dirty_rects(std::vector<Rect>& rects, int padding) {
    // Each pass halves the list, rounding up, so 48 rectangles become 24, then 12, and the loop
    // must end at a single one at the latest.
    while (rects.size() >= 2) {
        QRegion region;
        for (const Rect& rect : rects) {
            // The padding counts only towards the measurement; the rectangles handed back stay
            // unpadded, and the caller adds the effect area itself.
            region += grown(rect, padding);
        }
        if (region.rectCount() < 33) {
            return;
        }
        std::vector<Rect> merged;
        // Consecutive entries mostly come from consecutive pieces of a curve, so joining
        // neighbours adds little extra area. An odd last entry is carried over as it is.
        for (std::size_t i = 0; i < rects.size(); i += 2) {
            if (i + 1 < rects.size()) {
                const QRect u = to_qrect(rects[i]).united(to_qrect(rects[i + 1]));
                merged.push_back(Rect{u.x(), u.y(), u.width(), u.height()});
            } else {
                merged.push_back(rects[i]);
            }
        }
        rects = std::move(merged);
    }
}

// Tells whether moving finished pixels gives the same picture as rendering at the new place. A
// pattern is refused outright, and a gradient passes only when it is aligned with the layer, since
// otherwise its colours would not travel with the shape.
[[nodiscard]] bool paint_follows_translation(const VectorFill& paint) {
    if (paint.kind == VectorFillKind::pattern) {
        return false;
    }
    return paint.kind != VectorFillKind::gradient || paint.gradient.align_with_layer;
}

}  // namespace

void CanvasWidget::replace_path_edit_target(VectorPath path, const std::vector<int>& touched_groups,
                                            const std::map<int, int>& group_copies) {
    if (document_ == nullptr) {
        return;
    }
    // The bounds are taken while the old path is still in place and before the new one is moved
    // into its owner; their union covers the outline at both positions.
    QRectF repaint = path_control_bounds(path);
    if (const VectorPath* target = path_edit_target_path()) {
        repaint = repaint.united(path_control_bounds(*target));
    }
    // The destructor issues the update, so each return in the switch below repaints the outline
    // without repeating the call. It runs after the write, with the rectangle copied in here.
    struct Repaint {
        CanvasWidget& canvas;
        QRectF rect;
        ~Repaint() {
            if (rect.width() > 0.0 && rect.height() > 0.0) {
                const QRect widget = canvas.widget_rect_for_document_rect(rect).toAlignedRect();
                canvas.update(widget.adjusted(-10, -10, 10, 10));
            }
        }
    } const repaint_on_exit{*this, repaint};

    // The owner is the one the target resolves to: a Paths panel choice that
    // names a path the document no longer holds falls through to the next.
    switch (resolved_target_kind()) {
        case PathEditTargetKind::vector_mask:
            if (Layer* layer = mutable_layer(vector_mask_target_layer())) {
                write_vector_mask_path(*layer, std::move(path), repaint);
            }
            return;
        case PathEditTargetKind::document_path:
            for (DocumentPath& owner : document_->paths()) {
                // The dereference relies on resolved_target_kind() reporting document_path only
                // while active_document_path_ holds an id.
                if (owner.id() == *active_document_path_) {
                    owner.set_path(std::move(path));
                    update();
                    if (path_edited_callback_) {
                        path_edited_callback_();
                    }
                    return;
                }
            }
            return;
        case PathEditTargetKind::text_path:
            return;  // refused before the undo step was armed
        case PathEditTargetKind::shape_layer:
            // Only this case uses the touched groups, the copies and the drag's translation; the
            // other owners just receive the path.
            if (Layer* layer = mutable_layer(path_edit_target_layer())) {
                write_shape_layer_path(*layer, std::move(path), touched_groups, group_copies,
                                       path_drag_whole_translation_);
            }
            return;
        case PathEditTargetKind::work_path:
            if (DocumentPath* work = document_->work_path()) {
                work->set_path(std::move(path));
                update();
                if (path_edited_callback_) {
                    path_edited_callback_();
                }
            }
            return;
        case PathEditTargetKind::none:
            return;
    }
}

void CanvasWidget::write_vector_mask_path(Layer& layer, VectorPath path, QRectF repaint) {
    const Rect canvas{0, 0, document_->width(), document_->height()};
    // Hiding the effects comes first so that the padding and effect bounds taken further down
    // describe the layer as it will be drawn during the drag.
    if (path_drag_kind_ >= 1 && path_drag_kind_ <= 3) {
        draft_path_drag_effects(layer);
    }
    // This points into the layer's current mask, so the comparison has to be finished before
    // set_vector_mask replaces that mask.
    const VectorPath* old_path = layer.vector_mask() != nullptr ? &layer.vector_mask()->path : nullptr;
    std::vector<Rect> dirty;
    if (std::optional<std::vector<Rect>> pieces = changed_segment_rects(old_path, path)) {
        dirty = std::move(*pieces);
    } else {
        dirty.push_back(outward(repaint, 2));
    }
    reduce_dirty_rects(dirty, layer_effect_padding(layer));
    // Working on a copy keeps the mask's other settings, and feather is read out before the copy
    // is moved away.
    LayerVectorMask mask = *layer.vector_mask();
    mask.path = std::move(path);
    const double feather = mask.feather;
    layer.set_vector_mask(std::move(mask));
    mark_layer_vector_block_dirty(layer);
    // Feathering spreads the edge beyond the segment rectangles, so a piecewise update would leave
    // old blur behind; above 0.05 the whole mask is rendered. The effect bounds are read before
    // and after so the refresh covers both states.
    if (feather > 0.05 || repaint.width() <= 0.0 || repaint.height() <= 0.0) {
        const Rect before = layer_bounds_with_effects(layer, layer.bounds());
        update_vector_mask_raster(layer, canvas);
        const Rect after = layer_bounds_with_effects(layer, layer.bounds());
        document_changed_effect_bounds(QRegion(to_qrect(before)).united(to_qrect(after)));
    } else if (!dirty.empty()) {
        update_vector_mask_raster_region(layer, canvas, dirty);
        QRegion region;
        for (const Rect& rect : dirty) {
            region += to_qrect(layer_bounds_with_effects(layer, rect));
        }
        if (!region.isEmpty()) {
            document_changed_effect_bounds(region);
        }
    }
    if (path_edited_callback_) {
        path_edited_callback_();
    }
}

void CanvasWidget::write_shape_layer_path(Layer& layer, VectorPath path, const std::vector<int>& touched_groups,
                                          const std::map<int, int>& group_copies,
                                          std::optional<QPointF> translation) {
    if (document_ == nullptr || layer.vector_shape() == nullptr) {
        return;
    }
    const Rect canvas{0, 0, document_->width(), document_->height()};
    // Has to be measured before the content or bounds change, or the area the shape leaves would
    // not be refreshed.
    const Rect old_area = layer_bounds_with_effects(layer, layer.bounds());
    VectorShapeContent content = *layer.vector_shape();
    content.path = std::move(path);
    // Edited groups stay live shapes while their geometry still matches.
    const std::vector<std::int32_t> groups(touched_groups.begin(), touched_groups.end());
    // Runs after the new path is in place, because the live shapes are checked against it, and
    // before the copies are made, so those start from the settled state.
    keep_or_drop_live_shapes_after_path_edit(content, groups);
    if (!group_copies.empty()) {
        const std::map<std::int32_t, std::int32_t> copies(group_copies.begin(), group_copies.end());
        copy_vector_part_groups(content, copies);
    }
    // Shifting pixels needs a pure translation, no newly copied groups, an existing raster to
    // shift, and a fill and enabled stroke that both travel with the layer. If one of these fails,
    // the shape is rendered again.
    const bool lag = translation.has_value() && group_copies.empty() && !layer.pixels().empty() &&
                     paint_follows_translation(content.fill) &&
                     (!content.stroke.enabled || paint_follows_translation(content.stroke.paint));
    if (lag) {
        PathDragRasterLag& entry = path_drag_raster_lags_[layer.id()];
        // The fractional total is kept and rounded, not the single steps. Three moves of 0.4 add
        // up to 0.4, 0.8 and 1.2, which round to 0, 1 and 1; rounding each move alone would leave
        // the raster standing still.
        entry.accumulated_offset += *translation;
        const QPoint shift(static_cast<int>(std::round(entry.accumulated_offset.x())),
                           static_cast<int>(std::round(entry.accumulated_offset.y())));
        layer.set_vector_shape_translated(std::move(content));
        mark_layer_vector_block_dirty(layer);
        // Only the difference from what was already applied moves the bounds, so a total that
        // still rounds to the same pixel costs no shift. The path itself is stored exactly; the
        // raster may trail it by up to half a pixel per axis.
        if (shift != entry.applied_offset) {
            const QPoint step = shift - entry.applied_offset;
            Rect bounds = layer.bounds();
            bounds.x += step.x();
            bounds.y += step.y();
            layer.set_bounds(bounds);
            entry.applied_offset = shift;
        }
    } else {
        if (path_drag_kind_ >= 1 && path_drag_kind_ <= 3) {
            draft_path_drag_effects(layer);
        }
        // The raster is about to match the path again, so the old offset must go: a later
        // translation would otherwise continue from it, and the end of the drag would render this
        // layer once more for nothing.
        path_drag_raster_lags_.erase(layer.id());
        layer.set_vector_shape(std::move(content));
        layer.metadata()["velmor.vector.raster_status"] = "velmor_raster";
        mark_layer_vector_block_dirty(layer);
        update_vector_shape_raster(layer, canvas, &document_->metadata().pattern_store);
    }
    const QRegion changed =
        QRegion(to_qrect(old_area)).united(to_qrect(layer_bounds_with_effects(layer, layer.bounds())));
    if (path_drag_kind_ >= 1 && path_drag_kind_ <= 3) {
        document_changed_drag_region(changed);
    } else {
        document_changed_effect_bounds(changed);
    }
    if (path_edited_callback_) {
        path_edited_callback_();
    }
}

void CanvasWidget::finish_path_drag_rasters() {
    if (path_drag_raster_lags_.empty() || document_ == nullptr) {
        path_drag_raster_lags_.clear();
        return;
    }
    // A moved-from map is valid but its content is unspecified, so the explicit clear guarantees
    // that the next drag starts without entries.
    const std::map<std::uint64_t, PathDragRasterLag> lags = std::move(path_drag_raster_lags_);
    path_drag_raster_lags_.clear();
    const Rect canvas{0, 0, document_->width(), document_->height()};
    QRegion region;
    // Only the ids matter here, as the path is already exact. A total of 1.2 left the raster at 1,
    // and rendering from the path removes that 0.2 error. Layers that are gone or no longer hold a
    // shape are skipped.
    for (const auto& [id, lag] : lags) {
        Layer* layer = document_->find_layer(id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            continue;
        }
        // Bounds are added on both sides of the rendering, since the shifted raster and the fresh
        // one can cover different pixels.
        region += to_qrect(layer_bounds_with_effects(*layer, layer->bounds()));
        update_vector_shape_raster(*layer, canvas, &document_->metadata().pattern_store);
        region += to_qrect(layer_bounds_with_effects(*layer, layer->bounds()));
    }
    if (!region.isEmpty()) {
        document_changed_effect_bounds(region);
    }
}

bool CanvasWidget::draft_path_drag_effects(Layer& layer) {
    // Costly effects are hidden for the drag; the drag's end shows them again.
    const Rect canvas{0, 0, document_->width(), document_->height()};
    // The id check makes this a one-time step per layer and drag, and the cost estimate comes last
    // so it runs only when there are visible effects to hide. Returns true only when this call did
    // the hiding.
    if (std::ranges::find(path_drag_hidden_effects_, layer.id()) != path_drag_hidden_effects_.end() ||
        !layer.layer_style().effects_visible || layer.layer_style().empty() ||
        !layer_style_preview_is_expensive(layer, canvas)) {
        return false;
    }
    // Measured while the effects are still visible; afterwards the bounds could leave out the area
    // they must be erased from.
    const Rect before = layer_bounds_with_effects(layer, layer.bounds());
    layer.layer_style().effects_visible = false;
    path_drag_hidden_effects_.push_back(layer.id());
    document_changed_effect_bounds(to_qrect(before));
    return true;
}

void CanvasWidget::restore_path_drag_effects() {
    if (document_ == nullptr) {
        path_drag_hidden_effects_.clear();
        return;
    }
    const std::vector<std::uint64_t> ids = std::move(path_drag_hidden_effects_);
    path_drag_hidden_effects_.clear();
    QRegion region;
    for (const std::uint64_t id : ids) {
        Layer* layer = document_->find_layer(id);
        // Effects that are visible again already need neither the switch nor a refresh.
        if (layer == nullptr || layer->layer_style().effects_visible) {
            continue;
        }
        // Switched on before measuring, so that the region includes the area the effects are about
        // to fill.
        layer->layer_style().effects_visible = true;
        region += to_qrect(layer_bounds_with_effects(*layer, layer->bounds()));
    }
    if (!region.isEmpty()) {
        document_changed_effect_bounds(region);
    }
}

void CanvasWidget::prune_extra_path_selection() {
    bool removed = false;
    // The loop header does not advance the iterator: erase returns the next entry, and
    // incrementing an erased one would be invalid.
    for (auto it = extra_path_point_selections_.begin(); it != extra_path_point_selections_.end();) {
        const Layer* layer = extra_edit_shape_layer(it->first);
        if (layer == nullptr) {
            it = extra_path_point_selections_.erase(it);
            removed = true;
            continue;
        }
        const VectorPath& path = layer->vector_shape()->path;
        const std::size_t before = it->second.size();
        // A point is a subpath index and an anchor index. The subpath index is checked first, so
        // the last test cannot read outside subpaths.
        std::erase_if(it->second, [&path](const PathPoint& p) {
            return p.first < 0 || p.second < 0 || p.first >= static_cast<int>(path.subpaths.size()) ||
                   p.second >= static_cast<int>(path.subpaths[static_cast<std::size_t>(p.first)].anchors.size());
        });
        removed |= it->second.size() != before;
        if (it->second.empty()) {
            it = extra_path_point_selections_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // One notification goes out after the loop, when the map is consistent, and none if nothing
    // was dropped.
    if (removed) {
        notify_path_selection_changed();
    }
}

// ---- Look-ups under the pointer.

PathPoint CanvasWidget::path_anchor_at(QPointF point) const {
    const VectorPath* target = path_edit_target_path();
    // A missing target and a miss both give {-1, -1}, so callers test a single value.
    if (target == nullptr) {
        return {-1, -1};
    }
    return anchor_hit_in(*target, point).value_or(PathPoint{-1, -1});
}

bool CanvasWidget::path_segment_at(QPointF point, PathPoint& segment, double& t) const {
    const VectorPath* target = path_edit_target_path();
    return target != nullptr && segment_hit_in(*target, point, segment, t);
}

// Returns -1 for the in handle, 1 for the out handle and 0 for none; anchor is written only on a
// hit. Only selected anchors are tried, in selection order with the in handle first, and the first
// match wins.
int CanvasWidget::path_handle_at(QPointF point, PathPoint& anchor) const {
    const VectorPath* target = path_edit_target_path();
    if (target == nullptr) {
        return 0;
    }
    const PathScreenMapping mapping = path_screen_mapping();
    const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    for (const PathPoint& selected : selected_path_points_) {
        // Selected indices that no longer fit the target path are skipped rather than used to
        // index it.
        if (selected.first < 0 || selected.first >= static_cast<int>(target->subpaths.size())) {
            continue;
        }
        const auto& anchors = target->subpaths[static_cast<std::size_t>(selected.first)].anchors;
        if (selected.second < 0 || selected.second >= static_cast<int>(anchors.size())) {
            continue;
        }
        const PathAnchor& a = anchors[static_cast<std::size_t>(selected.second)];
        // Distances are compared after mapping to the screen, so the reach of a handle stays the
        // same at any zoom.
        const QPointF position = mapping.to_screen(a.x, a.y);
        const std::array<std::pair<QPointF, int>, 2> controls{
            {{mapping.to_screen(a.in_x, a.in_y), -1}, {mapping.to_screen(a.out_x, a.out_y), 1}}};
        for (const auto& [control, side] : controls) {
            const double to_anchor = distance(point, position);
            const double to_control = distance(point, control);
            // A handle within 0.5 of its anchor counts as collapsed and cannot be grabbed.
            // Otherwise the pointer must be within 9 of the handle and either nearer to it than to
            // the anchor or more than 7 from the anchor. With the handle at 5 and the anchor at 3
            // the handle is passed over, leaving the press to the anchor.
            if (distance(control, position) > 0.5 && to_control <= 9.0 &&
                (to_anchor > to_control || to_anchor > 7.0)) {
                anchor = selected;
                return side;
            }
        }
    }
    return 0;
}

}  // namespace velmor::ui
