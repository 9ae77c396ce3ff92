// The selected layers' frame that the layer position and size fields show
// and set: a new position moves the layers by whole pixels, a new size
// resizes them through a Free Transform session committed at once, so every
// kind of layer is resized by the commit's own rules. GUI thread only.

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"

namespace velmor::ui {

namespace {

// The tolerance is absolute, in document pixels, and NaN never compares as near. set_layer_frame
// uses it to tell whether the session measures the same rectangle as the frame shown.
[[nodiscard]] bool near(double a, double b) noexcept { return std::abs(a - b) <= 1e-6; }

// An unset `a` gives `b` unchanged, so the first rectangle found starts the union without pulling
// in the origin.
[[nodiscard]] QRectF united(const std::optional<QRectF>& a, const QRectF& b) { return a ? a->united(b) : b; }

// Every non-group layer below and including `layer`.
template <typename Visit>
void visit_leaf_layers(const Layer& layer, const Visit& visit) {
    // The group itself is not visited, so an empty group adds nothing to the frame. Visibility is
    // not tested in this walk.
    if (layer.kind() != LayerKind::group) {
        visit(layer);
        return;
    }
    for (const Layer& child : layer.children()) {
        visit_leaf_layers(child, visit);
    }
}

}  // namespace

// The content rectangle is found relative to the layer's bounds and then shifted into document
// coordinates: bounds at (10, 20) with a local rectangle at (3, 4) sized 50 by 60 give (13, 24,
// 50, 60). No value means the layer adds nothing to a frame.
std::optional<QRectF> CanvasWidget::transform_controls_rect_for_layer(const Layer& layer) const {
    if (!layer_has_movable_pixels(layer)) {
        return std::nullopt;
    }
    const Rect b = layer.bounds();
    std::optional<QRect> local;
    // Text counts with its whole bounds, while other layers shrink to their opaque pixels.
    if (layer_is_text(layer)) {
        if (b.width <= 0 || b.height <= 0) {
            return std::nullopt;
        }
        local = QRect(0, 0, b.width, b.height);
    } else {
        local = opaque_pixel_local_rect(layer);
    }
    if (!local || local->isEmpty()) {
        return std::nullopt;
    }
    return QRectF(b.x + local->left(), b.y + local->top(), local->width(), local->height());
}

// Uniting with a null rectangle returns the other one, so the first target starts the union. No
// targets leave a null rectangle, whose zero size makes the frame read-only in layer_frame_state.
QRectF CanvasWidget::transform_targets_content_union(const std::vector<TransformTarget>& targets) {
    QRectF out;
    for (const TransformTarget& target : targets) {
        const QRect& local = target.local_rect;
        out = out.united(QRectF(static_cast<double>(target.bounds.x + local.x()),
                                static_cast<double>(target.bounds.y + local.y()), local.width(), local.height()));
    }
    return out;
}

// Three outcomes are possible: no value when there is no frame to show, a frame with `editable`
// false when it may only be shown, and an editable frame that set_layer_frame accepts. The
// rectangle is first measured from the layers and later replaced by the one the transform works
// with.
std::optional<CanvasWidget::LayerFrameState> CanvasWidget::layer_frame_state() const {
    if (document_ == nullptr || edit_target_ == LayerEditTarget::SmartFilterMask) {
        return std::nullopt;
    }
    const std::vector<Layer>& tree = document_->layers();
    std::vector<std::uint64_t> ids =
        free_transform_detail::existing_selected_or_active_ids(*document_, selected_layer_ids_);
    if (ids.empty()) {
        return std::nullopt;
    }
    // The list is rebuilt with linked layers before it is counted, so the single-layer refusals
    // below depend on the final list and not on what was selected.
    ids = root_drop_layer_ids(tree, with_linked_layer_ids(tree, std::move(ids)));
    if (ids.empty()) {
        return std::nullopt;
    }
    // These refusals apply to a lone layer only; in a list of several ids an artboard or shape is
    // not turned away here.
    if (ids.size() == 1) {
        const Layer* layer = document_->find_layer(ids.front());
        // Shape layers are sized by the shape tools.
        if (layer == nullptr || layer_is_artboard(*layer) ||
            (layer_is_vector_shape(*layer) && !layer_is_text(*layer) && layer->kind() != LayerKind::smart_object)) {
            return std::nullopt;
        }
    }
    std::optional<QRectF> frame;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document_->find_layer(id)) {
            visit_leaf_layers(*layer, [&](const Layer& leaf) {
                if (const std::optional<QRectF> rect = transform_controls_rect_for_layer(leaf)) {
                    frame = united(frame, *rect);
                }
            });
        }
    }
    // The negated comparisons also reject NaN sizes. Past this point the width and height are
    // above zero, which set_layer_frame relies on when it divides by them.
    if (!frame || !(frame->width() > 0.0) || !(frame->height() > 0.0)) {
        return std::nullopt;
    }
    LayerFrameState state{*frame, false};
    // While a transform or a move drag runs, the fields can still show the measured frame, but a
    // second edit must not start on top of it.
    if (free_transform_.active || path_transform_.active || move_drag_active_) {
        return state;
    }
    const TransformTargetCollection collection = collect_free_transform_targets(true);
    if (collection.use_single_layer_path) {
        const Layer* first = document_->find_layer(ids.front());
        if (first == nullptr) {
            return std::nullopt;
        }
        // An empty lock reason means there is no such lock, so each of the tests has to pass
        // before the fields accept input.
        state.editable = layer_has_movable_pixels(*first) && !layer_effectively_locks_position(*first) &&
                         !(first->kind() == LayerKind::smart_object && !smart_object_lock_reason(*first).empty()) &&
                         vector_lock_reason(*first).empty();
        if (const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*first)) {
            // The quad stores x and y in turn, and the frame is the upright box around its four
            // corners: (10, 20, 110, 20, 110, 70, 10, 70) gives position (10, 20) and size 100 by
            // 50. A box under one pixel either way is ignored and the measured frame stays.
            const SmartObjectQuad& q = smart_object_render_quad(*placement);
            const auto [min_x, max_x] = std::minmax({q[0], q[2], q[4], q[6]});
            const auto [min_y, max_y] = std::minmax({q[1], q[3], q[5], q[7]});
            if (max_x - min_x >= 1.0 && max_y - min_y >= 1.0) {
                state.frame = QRectF(min_x, min_y, max_x - min_x, max_y - min_y);
            }
        }
        return state;
    }
    if (collection.position_locked || !collection.message.isEmpty() || collection.targets.empty()) {
        return state;
    }
    // The targets' own union replaces the measured frame, so the size shown is the size that the
    // scale factors are computed from.
    const QRectF content = transform_targets_content_union(collection.targets);
    state.frame = content;
    state.editable = content.width() > 0.0 && content.height() > 0.0;
    return state;
}

// Returns true only when the layers moved or an edit was recorded. Non-finite input and sizes
// under half a pixel are refused before anything is touched.
bool CanvasWidget::set_layer_frame(const QRectF& rect) {
    const std::optional<LayerFrameState> state = layer_frame_state();
    if (!state || !state->editable || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) ||
        !std::isfinite(rect.width()) || !std::isfinite(rect.height()) || rect.width() < 0.5 || rect.height() < 0.5) {
        return false;
    }
    const QRectF frame = state->frame;
    // A size that differs by less than 0.05 in both directions counts as unchanged and the call
    // becomes a move: for a frame 100 wide, 100.04 moves and 100.2 resizes.
    if (std::abs(rect.width() - frame.width()) < 0.05 && std::abs(rect.height() - frame.height()) < 0.05) {
        // Each offset is rounded to the nearest whole pixel, so going from x 10 to 12.4 moves by
        // 2, and a request of under half a pixel both ways does nothing.
        const QPoint offset(static_cast<int>(std::lround(rect.x() - frame.x())),
                            static_cast<int>(std::lround(rect.y() - frame.y())));
        if (offset.isNull()) {
            return false;
        }
        const std::vector<std::uint64_t> ids = movable_layer_ids();
        if (ids.empty()) {
            return false;
        }
        std::vector<std::pair<std::uint64_t, QPoint>> moves;
        moves.reserve(ids.size());
        for (const std::uint64_t id : ids) {
            moves.emplace_back(id, offset);
        }
        const QRegion dirty = offset_layers(moves, ids.size() > 1 ? tr("Move layers") : tr("Move layer"), true, 0);
        if (!dirty.isEmpty()) {
            document_changed_effect_bounds(dirty);
        }
        return !dirty.isEmpty();
    }
    bool recorded = false;
    auto saved_before_edit = std::move(before_edit_callback_);
    // The replacement ignores the session's label and passes on a resize label instead. It also
    // notes that an edit was really begun, even if no callback was installed. It holds references
    // to locals, so it must be gone before this function returns.
    before_edit_callback_ = [this, &recorded, &saved_before_edit](const QString& /*label*/) {
        recorded = true;
        if (saved_before_edit) {
            saved_before_edit(free_transform_.targets.size() > 1 ? tr("Resize layers") : tr("Resize layer"));
        }
    };
    // With an empty callback the session's status messages are not shown for an edit typed into a
    // field.
    auto saved_status = std::exchange(status_callback_, {});
    const bool saved_suppress = std::exchange(suppress_selection_float_, true);
    const bool saved_linked = std::exchange(transform_include_linked_, true);
    const bool saved_snap = snap_transforms_to_pixel_grid_;
    if (begin_free_transform()) {
        const QRectF s = free_transform_.source_rect;
        QRectF target = rect;
        if (!(near(s.x(), frame.x()) && near(s.y(), frame.y()) && near(s.width(), frame.width()) &&
              near(s.height(), frame.height()))) {
            // The pixel grid applies to the requested frame, not to the session's source
            // rectangle, so the frame is snapped here and snapping is then switched off for the
            // session.
            const QRectF wanted =
                snap_transforms_to_pixel_grid_ ? free_transform_detail::snap_transform_rect_to_pixel_grid(rect) : rect;
            const double sx = wanted.width() / frame.width();
            const double sy = wanted.height() / frame.height();
            // The source rectangle is scaled about the frame's corner. With frame (0, 0, 100, 50),
            // source (10, 5, 80, 40) and a request of (0, 0, 200, 100), both factors are 2 and the
            // target is (20, 10, 160, 80).
            target = QRectF(wanted.x() + (s.x() - frame.x()) * sx, wanted.y() + (s.y() - frame.y()) * sy,
                            s.width() * sx, s.height() * sy);
            // The content keeps its place inside the frame.
            snap_transforms_to_pixel_grid_ = false;
        }
        if (s.width() > 0.0 && s.height() > 0.0) {
            // The session is positioned by its reference point, so the target's matching anchor is
            // passed along with the scale in percent: a source 80 wide and a target 160 wide give
            // 200.
            const QPointF reference =
                target.center() + free_transform_detail::anchor_offset(transform_reference_point_, target.width() / 2.0,
                                                                       target.height() / 2.0);
            if (set_transform_controls_state(reference, 100.0 * target.width() / s.width(),
                                             100.0 * target.height() / s.height(), 0.0)) {
                commit_free_transform();
            }
        }
        // If the values were refused or the commit left the session open, it is cancelled so that
        // none outlives this call.
        if (free_transform_.active) {
            cancel_free_transform();
        }
    }
    // The saved state is put back whether or not the session could start.
    snap_transforms_to_pixel_grid_ = saved_snap;
    transform_include_linked_ = saved_linked;
    suppress_selection_float_ = saved_suppress;
    status_callback_ = std::move(saved_status);
    before_edit_callback_ = std::move(saved_before_edit);
    return recorded;
}

}  // namespace velmor::ui
