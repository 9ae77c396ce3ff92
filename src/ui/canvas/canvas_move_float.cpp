// The Move tool's drag of selected pixels: a press on the selection opens a
// session that floats them, the drag moves the float over a preview showing
// the hole, and the release writes it back as one "Move" step. The float is
// remembered, so a second drag of the unchanged selection moves the pixels
// the first lifted instead of lifting its result. GUI thread only.

#include <QMouseEvent>
#include <QTransform>

#include <cmath>
#include <new>
#include <utility>

#include "core/edit/floating_pixels.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/rect.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/render/transform_resamplers.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

using namespace free_transform_detail;

namespace {

// True where lifting pixels must not leave transparency behind. The commit and the preview then
// also keep the layer at its own bounds instead of growing it around the float.
[[nodiscard]] bool fills_hole(const Document& document, const Layer& layer) {
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    return layer_effectively_locks_transparent_pixels(document.layers(), layer.id()) ||
           (background != nullptr && background->id() == layer.id());
}

}  // namespace

// Hands out the pixels from the first lift if nothing they depend on has changed since the last
// drop. Lifting again would also pick up what the float was dropped on.
std::optional<CanvasWidget::TransformFloatingSelection> CanvasWidget::reuse_move_float(const Layer& layer,
                                                                                      QRect& float_rect) {
    if (!move_float_memory_ || document_ == nullptr) {
        return std::nullopt;
    }
    const MoveFloatMemory& memory = *move_float_memory_;
    // Everything the last commit recorded has to match, down to the selection mask's cache key,
    // which changes when the image is modified. An edit, a new selection or a changed lock makes
    // the memory useless.
    const bool valid = memory.document == document_ && memory.layer_id == layer.id() &&
                       memory.pixel_revision == layer.pixel_revision() && memory.layer_bounds == layer.bounds() &&
                       memory.selection_region == selection_region_ &&
                       memory.selection_mask_key == selection_mask_.cacheKey() &&
                       memory.floating.fill_hole == fills_hole(*document_, layer) &&
                       !layer_effectively_locks_image_pixels(layer);
    if (!valid) {
        // A mismatch forgets the float for good, so a later press cannot pick it up even if the
        // old state returns.
        move_float_memory_.reset();
        return std::nullopt;
    }
    TransformFloatingSelection floating = memory.floating;
    // The coverage is taken from the selection as it stands now, because the selection moved along
    // with the float after the lift.
    const QRect covered = selected_document_rect().value_or(QRect()).intersected(document_rect());
    floating.coverage = selection_coverage_buffer(covered);
    floating.coverage_rect = rect_of(covered);
    // The memory keeps the place of the first lift and the sum of the moves. Lifted at (10, 10)
    // and moved by (30, 0), the float is found at (40, 10).
    float_rect = memory.float_rect.translated(memory.offset);
    return floating;
}

const Layer* CanvasWidget::move_float_target_layer() const {
    if (document_ == nullptr || !has_selection() || !collect_free_transform_targets(false).use_single_layer_path) {
        return nullptr;
    }
    const Layer* layer = nullptr;
    // A single selected layer comes first. If it has no movable pixels, the active layer is tried,
    // and without an active layer the only layer of the document.
    if (selected_layer_ids_.size() == 1) {
        layer = document_->find_layer(selected_layer_ids_.front());
        if (layer != nullptr && !layer_has_movable_pixels(*layer)) {
            layer = nullptr;
        }
    }
    if (layer == nullptr) {
        const std::optional<std::uint64_t> id =
            document_->active_layer_id() ? document_->active_layer_id() : only_layer_id(document_->layers());
        layer = id ? document_->find_layer(*id) : nullptr;
    }
    // Groups and other kinds of layer are refused here, even if they were the ones selected.
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return nullptr;
    }
    // The selection also has to yield a non-empty rect on this layer, otherwise there is nothing
    // to float.
    const std::optional<QRect> rect = floating_selection_rect_for_layer(*layer);
    return rect && !rect->isEmpty() ? layer : nullptr;
}

bool CanvasWidget::move_press_floats_selection(QPoint document_point) const {
    // The cheap tests run first. Any alpha above zero counts, so a press on a feathered edge
    // floats the pixels too.
    return has_selection() && selection_alpha_at(document_point) != 0 && move_float_target_layer() != nullptr;
}

bool CanvasWidget::begin_move_selected_pixels_drag(QPointF document_position, Qt::KeyboardModifiers modifiers) {
    Q_UNUSED(modifiers);
    select_only_layer_if_none_active();
    // Set before the session opens and taken back if opening fails, so that a later Free Transform
    // is not committed as a move.
    free_transform_.move_float_mode = true;
    if (!begin_free_transform() || !prepare_free_transform_source()) {
        // The second step can fail after the first has opened the session, which then has to be
        // closed here.
        if (free_transform_.active) {
            reset_free_transform_session_state();
        }
        free_transform_.move_float_mode = false;
        update_tool_cursor();
        update();
        notify_transform_controls_changed();
        return false;
    }
    free_transform_.drag_active = true;
    free_transform_.drag_start_point = document_position;
    // Each drag step is measured from this rect, so rounding does not add up over the drag.
    free_transform_.drag_start_rect = free_transform_.rect;
    setCursor(Qt::SizeAllCursor);
    return true;
}

// Returns a copy in which the target layer holds the pixels left after the lift, so the hole
// shows. Without a float it is a plain copy; document_ must not be null.
Document CanvasWidget::floating_selection_preview_document() const {
    Document copy = *document_;
    const FreeTransformSession& s = free_transform_;
    if (s.active && s.floating && s.target_layer_id) {
        if (Layer* layer = copy.find_layer(*s.target_layer_id)) {
            layer->set_pixels(s.floating->base_pixels);
            layer->set_bounds(s.floating->layer_bounds);
        }
    }
    return copy;
}

void CanvasWidget::drag_move_float(const QMouseEvent& event) {
    FreeTransformSession& s = free_transform_;
    if (document_ == nullptr || !s.active) {
        return;
    }
    // Snapping is not built: the Move tool places the float on whole pixels.
    const QPointF pointer = document_position_f(event.position());
    // Press and pointer are rounded separately, so the move is in whole pixels: from 10.4 to 13.6
    // counts as 10 to 14, a move of 4.
    const QPointF start(std::round(s.drag_start_point.x()), std::round(s.drag_start_point.y()));
    QPointF delta(std::round(pointer.x()) - start.x(), std::round(pointer.y()) - start.y());
    if (event.modifiers().testFlag(Qt::ShiftModifier)) {
        // The longer axis wins and a tie goes to the horizontal. This is decided anew at each
        // event, so the axis can change during the drag.
        if (std::abs(delta.x()) >= std::abs(delta.y())) {
            delta.setY(0.0);
        } else {
            delta.setX(0.0);
        }
    }
    const QRectF previous = s.rect;
    s.rect = s.drag_start_rect.translated(delta);
    // Movement within the same pixel leaves the rect as it was and costs no render.
    if (s.rect == previous) {
        return;
    }
    render_move_float_preview(rounded_rect(previous));
}

// The layer as the release would write it, rendered in patches over the hole
// and the float's new place; the cache under them is left as it is.
void CanvasWidget::render_move_float_preview(const QRect& previous) {
    const FreeTransformSession& s = free_transform_;
    const Layer* layer = s.target_layer_id ? document_->find_layer(*s.target_layer_id) : nullptr;
    if (layer == nullptr || !s.floating) {
        return;
    }
    const TransformFloatingSelection& f = *s.floating;
    const QRect source = rounded_rect(s.source_rect);
    const QRect moved = rounded_rect(s.rect);
    QRegion region;
    // The hole and the float's new place each get the layer's effect margins, since a shadow or
    // stroke changes around both.
    for (const QRect& r : {source, moved}) {
        region += qrect_of(layer_bounds_with_effects(*layer, rect_of(r)));
    }
    region = region.intersected(document_rect());
    try {
        // Without a filled hole the layer grows to take in the float: a layer 100 wide with a 20
        // wide float at 90 becomes 110 wide. With one it keeps its bounds, and what sticks out is
        // not kept.
        const Rect target = f.fill_hole ? f.layer_bounds : unite_rect(f.layer_bounds, rect_of(moved));
        const PixelBuffer pixels = composite_floating_pixels(
            f.base_pixels, f.layer_bounds, pixels_from_image_native(s.source_image), rect_of(moved), target,
            f.fill_hole);
        move_preview_patches_ = qimage_patches_from_document_region_with_layer_pixels(*document_, region, true,
                                                                                      layer->id(), pixels, target);
    } catch (const std::bad_alloc&) {
        // If memory runs out the old patches go too, so the screen does not show the float at a
        // place it has left.
        move_preview_patches_.clear();
    }
    // The float's previous place is only repainted, not rendered: without new patches there, the
    // cached picture underneath shows again.
    QRegion repaint = region;
    repaint += qrect_of(layer_bounds_with_effects(*layer, rect_of(previous)));
    update(widget_rect_for_document_rect(repaint.boundingRect()));
}

void CanvasWidget::release_move_float(const QMouseEvent& event) {
    // One more step for the release position, which may differ from the last move event. The
    // commit reads the rect this leaves behind.
    drag_move_float(event);
    free_transform_.drag_active = false;
    commit_free_transform_floating();
}

// Writes the float into its layer for both Move and Free Transform. All that can fail for lack of
// memory in the resampling comes before the undo step, so such a failure leaves the document
// alone.
void CanvasWidget::commit_free_transform_floating() {
    FreeTransformSession& s = free_transform_;
    const auto close = [this] { FreeTransformInternals::close_unwritten(*this); };
    Layer* layer = (document_ != nullptr && s.target_layer_id) ? document_->find_layer(*s.target_layer_id) : nullptr;
    if (layer == nullptr || !s.floating) {
        close();
        return;
    }
    // Copied because the session is reset before the last uses below.
    const bool move_mode = s.move_float_mode;
    const QRect source = rounded_rect(s.source_rect);
    const QTransform delta = transform_session_delta();
    TransformedImage resampled;
    TransformedMask coverage;
    try {
        // The source image starts at its own origin, so it is first shifted to its place in the
        // document and then transformed.
        resampled = resample_transformed_rgba8(
            s.source_image, QTransform::fromTranslate(s.source_rect.x(), s.source_rect.y()) * delta,
            transform_interpolation_);
        const TransformFloatingSelection& f = *s.floating;
        // The selection coverage goes through the same transform as the pixels, so the selection
        // still fits them after the commit.
        coverage = resample_transformed_gray8(
            f.coverage, 0, QTransform::fromTranslate(f.coverage_rect.x, f.coverage_rect.y) * delta,
            transform_interpolation_);
    } catch (const std::bad_alloc&) {
        close();
        report_status_error(tr("Transform result is too large"));
        return;
    }
    // A float put back where it started, with no flip, turn or distortion, closes the session
    // without an undo step.
    const bool unchanged = s.flip.x() >= 0.0 && s.flip.y() >= 0.0 && std::abs(s.angle) <= 0.01 &&
                           !transform_is_distorted() && qrect_of(resampled.rect) == source;
    if (unchanged) {
        close();
        if (!move_mode && status_callback_) {
            status_callback_(tr("Free Transform cancelled"));
        }
        return;
    }
    std::optional<MoveFloatMemory> memory;
    if (move_mode) {
        const QPoint move(static_cast<int>(std::lround(s.rect.x() - s.source_rect.x())),
                          static_cast<int>(std::lround(s.rect.y() - s.source_rect.y())));
        // A reused float keeps the pixels and place of the first lift and just adds to the offset:
        // (30, 0) followed by (0, 5) gives (30, 5).
        if (s.float_reused && move_float_memory_) {
            memory = *move_float_memory_;
            memory->offset += move;
        } else {
            // Not emplace(): clang 14 takes the nested type as not default-constructible.
            memory = MoveFloatMemory{};
            memory->floating = *s.floating;
            memory->float_rect = source;
            memory->offset = move;
        }
    }
    // Forgotten before the write and set again at the very end, so an early return cannot leave a
    // memory that no longer fits the layer.
    move_float_memory_.reset();
    TransformFloatingSelection floating = std::move(*s.floating);
    // The id outlives the undo callback, which may replace the layer or drop the document. The
    // layer is looked up again after it.
    const std::uint64_t layer_id = layer->id();
    notify_before_edit(move_mode ? tr("Move") : tr("Free Transform"), 0);
    layer = document_ != nullptr ? document_->find_layer(layer_id) : nullptr;
    if (layer == nullptr) {
        close();
        return;
    }
    const Rect target = floating.fill_hole ? floating.layer_bounds : unite_rect(floating.layer_bounds, resampled.rect);
    const PixelBuffer moved_pixels = resampled.image.isNull() ? PixelBuffer()
                                                              : pixels_from_image_native(resampled.image);
    // The old bounds are kept for the repaint, since the layer may have had another size before
    // the write.
    const Rect before = layer->bounds();
    layer->set_pixels(composite_floating_pixels(floating.base_pixels, floating.layer_bounds, moved_pixels,
                                                resampled.rect, target, floating.fill_hole));
    layer->set_bounds(target);
    arm_transform_commit_hold();
    reset_free_transform_session_state();
    // Has to come before the memory is filled in, which records the selection as it is after the
    // move.
    set_selection_from_coverage(qrect_of(coverage.rect), coverage.pixels);
    update_tool_cursor();
    document_changed_effect_bounds(qrect_of(before).united(qrect_of(target)));
    disarm_transform_commit_hold_if_settled();
    if (memory && document_ != nullptr) {
        // Revision, bounds and selection are read back after the write. Values from before it
        // would never match in reuse_move_float, and the next drag would lift the result again.
        if (const Layer* written = document_->find_layer(layer_id)) {
            memory->document = document_;
            memory->layer_id = layer_id;
            memory->pixel_revision = written->pixel_revision();
            memory->layer_bounds = written->bounds();
            memory->selection_region = selection_region_;
            memory->selection_mask_key = selection_mask_.cacheKey();
            move_float_memory_ = std::move(memory);
        }
    }
    update();
    if (!move_mode && status_callback_) {
        status_callback_(tr("Transformed layer"));
    }
    notify_transform_controls_changed();
}

}  // namespace velmor::ui
