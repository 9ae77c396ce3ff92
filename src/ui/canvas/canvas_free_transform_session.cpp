// How a Free Transform session opens on one layer or several, with its
// refusals, holds its geometry and closes without writing: nothing reaches
// the document before a commit, so a cancel only forgets the session. The
// source pixels are cut on the first interaction, not at the start.
// GUI thread only.

#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/edit/floating_pixels.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree_rearrange.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/free_transform_targets.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/render/deep_display_image.h"

namespace velmor::ui {

namespace {

const char* const kSelectEditable = "Select an editable pixel layer to transform";
const char* const kPreviewOnly =
    "This smart object is preview-only and can't be transformed. Rasterize the layer first.";
const char* const kVectorLocked = "This layer's vector data is preserved but can't be edited.";
const char* const kNoOpaquePixels = "Layer has no opaque pixels to transform";
const char* const kEmptySelection = "The selected area is empty.";

[[nodiscard]] QString transform_hint(bool shift_keeps_aspect) {
    return shift_keeps_aspect ? CanvasWidget::tr("Drag handles to transform. Shift keeps aspect ratio.")
                              : CanvasWidget::tr("Drag handles to transform. Shift resizes freely.");
}

// A raster mask moves along only if it has pixels and is linked to its layer; a vector mask counts
// as soon as it is there.
[[nodiscard]] bool has_moving_mask(const Layer& layer) {
    const bool raster = layer.mask() && !layer.mask()->pixels.empty() && layer_mask_linked(layer);
    return raster || layer.vector_mask() != nullptr;
}

// Turns a rectangle local to the layer into document coordinates: bounds at (30,40) and a local
// rectangle of 20 x 10 at (5,6) give 20 x 10 at (35,46).
[[nodiscard]] QRectF content_rect(const Rect& bounds, const QRect& local) {
    return {static_cast<double>(bounds.x + local.x()), static_cast<double>(bounds.y + local.y()),
            static_cast<double>(local.width()), static_cast<double>(local.height())};
}

// The part of the layer's pixels cut to the rectangle, at the buffer's precision.
[[nodiscard]] QImage cut_source(const Layer& layer, const QRect& local) {
    // The guard matters: QImage::copy takes a null rectangle as a request for the whole image.
    if (local.isEmpty()) {
        return {};
    }
    return qimage_from_pixel_buffer(layer.pixels()).copy(local);
}

// The preview caches are built once the source is cut; a scripted
// transform or a commit has no screen to show them on.
void show_free_transform_preview_once_cut(CanvasWidget& canvas) {
    if (!canvas.free_transform_session().move_float_mode && !FreeTransformInternals::preview_suppressed(canvas)) {
        // The worker is tried first, and the base is built on this thread when it declines. The
        // resting preview is shown without waiting; finish_transform_base_async refreshes it when
        // the worker's base arrives.
        if (!canvas.request_transform_base_async()) {
            canvas.rebuild_transform_base_cache();
        }
        canvas.show_transform_resting_preview();
    }
}

// Walks one root and everything below it, sorting layers into targets, whose pixels are
// transformed, and mask-only ids, where just the mask follows. Returning false stops the whole
// collection, with the reason left in out.
struct TargetVisit {
    const Document& document;
    const std::unordered_map<std::uint64_t, AncestorGroupStyleInfo>& ancestors;
    CanvasWidget::TransformTargetCollection& out;

    bool operator()(const Layer& layer, unsigned inherited) {
        // Locks add up on the way down, so a position lock on a group also holds for the layers
        // nested in it.
        const unsigned locks = inherited | layer.lock_flags();
        if (layer.kind() == LayerKind::group) {
            // The group has no pixels to transform, but its mask has to follow the children or it
            // would clip them in the old place.
            if (has_moving_mask(layer)) {
                out.mask_only_ids.push_back(layer.id());
            }
            for (const Layer& child : layer.children()) {
                // One child that refuses is enough to refuse the whole transform; moving the rest
                // without it would tear the group apart.
                if (!(*this)(child, locks)) {
                    return false;
                }
            }
            return true;
        }
        if (layer.kind() == LayerKind::adjustment) {
            out.mask_only_ids.push_back(layer.id());
            return true;
        }
        if (layer_has_movable_pixels(layer)) {
            if ((locks & kLayerLockPosition) != 0) {
                // Kept apart from message because the canvas answers a position lock with its own
                // notice.
                out.position_locked = true;
                return false;
            }
            if (layer.kind() == LayerKind::smart_object && !smart_object_placement_from_layer(layer)) {
                out.message = QString::fromLatin1(kPreviewOnly);
                return false;
            }
            if (!vector_lock_reason(layer).empty()) {
                out.message = QString::fromLatin1(kVectorLocked);
                return false;
            }
            const std::optional<QRect> local = move_layer_transform_local_rect(layer);
            // A layer without opaque pixels is no reason to refuse: it is left out as a target,
            // and at most its mask moves along.
            if (!local || local->isEmpty()) {
                if (has_moving_mask(layer)) {
                    out.mask_only_ids.push_back(layer.id());
                }
                return true;
            }
            const auto gathered = [&](const CanvasWidget::TransformTarget& t) { return t.layer_id == layer.id(); };
            // A layer reached a second time is not added again, since a second entry would cut and
            // transform its pixels twice.
            if (std::any_of(out.targets.begin(), out.targets.end(), gathered)) {
                return true;
            }
            CanvasWidget::TransformTarget target;
            target.layer_id = layer.id();
            target.bounds = layer.bounds();
            target.local_rect = *local;
            const auto info = ancestors.find(layer.id());
            // True when the layer's own effects are visible or when the style of a group above it
            // renders, because either one changes how the moved pixels look.
            target.styled = (layer.layer_style().effects_visible && !layer.layer_style().empty()) ||
                            (info != ancestors.end() && info->second.ancestor_style_renders);
            // The extra room that the styles of the groups above need around the target; 0 when
            // nothing is recorded for the layer.
            target.effect_margin = info != ancestors.end() ? info->second.ancestor_padding : 0;
            out.targets.push_back(std::move(target));
            return true;
        }
        if (layer.kind() == LayerKind::smart_object && !smart_object_lock_reason(layer).empty()) {
            out.message = QString::fromLatin1(kPreviewOnly);
            return false;
        }
        if (layer.smart_filter_stack() != nullptr && smart_filter_stack_support(*layer.smart_filter_stack()) == 1) {
            out.message = QString::fromLatin1(kSelectEditable);
            return false;
        }
        // What remains has no movable pixels of its own, so it can take part only through its
        // mask.
        if (has_moving_mask(layer)) {
            out.mask_only_ids.push_back(layer.id());
        }
        return true;
    }
};

}  // namespace

// The area to transform, relative to the layer's bounds. Text uses its full bounds, transparent
// edges included, while other layers shrink to their opaque pixels. No value means that there is
// nothing to transform.
std::optional<QRect> move_layer_transform_local_rect(const Layer& layer) {
    if (!layer_has_movable_pixels(layer)) {
        return std::nullopt;
    }
    if (layer_is_text(layer)) {
        const Rect& b = layer.bounds();
        if (b.empty()) {
            return std::nullopt;
        }
        return QRect(0, 0, b.width, b.height);
    }
    return opaque_pixel_local_rect(layer);
}

// Has three outcomes: use_single_layer_path sends the caller to the one-layer route, a message or
// position_locked is a refusal, and otherwise targets and root_ids describe a session on several
// layers. It only gathers, so it can be called without starting anything.
CanvasWidget::TransformTargetCollection CanvasWidget::collect_free_transform_targets(bool include_linked) const {
    TransformTargetCollection out;
    const auto refuse = [&out] {
        out.message = QString::fromLatin1(kSelectEditable);
        return std::move(out);
    };
    if (document_ == nullptr) {
        return refuse();
    }
    const std::vector<Layer>& tree = document_->layers();
    std::vector<std::uint64_t> ids =
        free_transform_detail::existing_selected_or_active_ids(*document_, selected_layer_ids_);
    if (ids.empty()) {
        return refuse();
    }
    // Linked layers join only without a pixel selection.
    if (include_linked || transform_include_linked_ || !has_selection()) {
        ids = with_linked_layer_ids(tree, std::move(ids));
    }
    const std::vector<std::uint64_t> roots = root_drop_layer_ids(tree, ids);
    if (roots.empty()) {
        return refuse();
    }
    if (roots.size() == 1) {
        const Layer* root = document_->find_layer(roots.front());
        // A single layer normally takes the one-layer route. A locked smart object that still has
        // movable pixels goes through the visit instead, which checks its placement and locks.
        const bool locked_smart_object = root != nullptr && root->kind() == LayerKind::smart_object &&
                                         layer_has_movable_pixels(*root) && !smart_object_lock_reason(*root).empty();
        if (root == nullptr || (root->kind() != LayerKind::group && !locked_smart_object)) {
            out.use_single_layer_path = true;
            return out;
        }
    }
    const auto ancestors = collect_ancestor_group_style_info(tree);
    TargetVisit visit{*document_, ancestors, out};
    for (const std::uint64_t id : roots) {
        const Layer* layer = document_->find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        // The visit sees locks only from the root downwards, so those of the groups above the root
        // are passed in as a start.
        if (!visit(*layer, layer_ancestor_lock_flags(tree, id))) {
            return out;
        }
    }
    // Masks alone are not enough for a session: at least one layer must bring pixels, since the
    // box is laid around the targets' content.
    if (out.targets.empty()) {
        return refuse();
    }
    out.root_ids = roots;
    // Sorted by id, so the same set of roots gives the same list in whatever order the layers were
    // selected.
    std::sort(out.root_ids.begin(), out.root_ids.end());
    return out;
}

// Starts from a blank session with the box equal to the source, so at first nothing is moved or
// scaled. It wipes targets, float and ids, so callers must fill those in afterwards.
void CanvasWidget::initialize_free_transform_session(const QRectF& source) {
    // Set before the session opens, so it has to be carried over the reset.
    const bool move_float = free_transform_.move_float_mode;
    free_transform_ = FreeTransformSession{};
    free_transform_.move_float_mode = move_float;
    free_transform_.active = true;
    free_transform_.source_rect = source;
    free_transform_.rect = source;
    move_transform_box_awaits_layer_pick_ = false;
    set_move_transform_controls_layer(std::nullopt);
}

// No value means that the layer is transformed as a whole. An empty rectangle means that the
// selection applies but covers no opaque pixels, which lift_floating_selection then refuses.
// Otherwise it is the document area to lift: opaque pixels of 100 x 100 on a layer at (50,50),
// with an 80 x 80 selection at (0,0), give 30 x 30 at (50,50).
std::optional<QRect> CanvasWidget::floating_selection_rect_for_layer(const Layer& layer) const {
    if (document_ == nullptr || !has_selection() || quick_mask_.active || suppress_selection_float_ ||
        edit_target_ != LayerEditTarget::Content || layer.kind() != LayerKind::pixel ||
        layer_pixels_are_procedural(layer) || !layer_has_movable_pixels(layer)) {
        return std::nullopt;
    }
    const std::optional<QRect> opaque = opaque_pixel_local_rect(layer);
    if (!opaque) {
        return QRect();
    }
    const std::optional<QRect> selected = selected_document_rect();
    const QRect placed = opaque->translated(layer.bounds().x, layer.bounds().y);
    return selected ? placed.intersected(*selected) : QRect();
}

// Splits the layer into the selected pixels and what stays behind, in buffers owned by the result.
// The layer itself is not written. Whenever nothing is returned for an open document, the user has
// already been told why.
std::optional<CanvasWidget::TransformFloatingSelection> CanvasWidget::lift_floating_selection(
    const Layer& layer, QRect float_rect) const {
    if (document_ == nullptr) {
        return std::nullopt;
    }
    // Lifting leaves a hole in the layer, which is a change to its pixels, so an image pixel lock
    // refuses it.
    if (layer_effectively_locks_image_pixels(layer)) {
        show_layer_pixels_locked_message();
        return std::nullopt;
    }
    const auto empty = [this] {
        report_status_error(tr(kEmptySelection));
        return std::nullopt;
    };
    const QRect covered = selected_document_rect().value_or(QRect()).intersected(document_rect());
    if (float_rect.isEmpty() || covered.isEmpty()) {
        return empty();
    }
    TransformFloatingSelection floating;
    floating.coverage = selection_coverage_buffer(covered);
    floating.coverage_rect = Rect{covered.x(), covered.y(), covered.width(), covered.height()};
    const Layer* background = background_layer(document_->layers(), document_->width(), document_->height());
    // The hole cannot become transparent on the background layer or under a transparency lock, so
    // in those cases it is filled with the secondary colour.
    floating.fill_hole = layer_effectively_locks_transparent_pixels(document_->layers(), layer.id()) ||
                         (background != nullptr && background->id() == layer.id());
    std::optional<RgbColor> hole;
    if (floating.fill_hole) {
        hole = RgbColor{static_cast<std::uint8_t>(secondary_color_.red()),
                        static_cast<std::uint8_t>(secondary_color_.green()),
                        static_cast<std::uint8_t>(secondary_color_.blue())};
    }
    LiftedSelection lifted =
        lift_selected_pixels(layer.pixels(), layer.bounds(), floating.coverage, floating.coverage_rect, hole);
    // Converts the area from document coordinates to those of the lifted buffer: with float_rect
    // at (50,50) and the buffer starting at (40,45), the cut starts at (10,5).
    const QRect relative = float_rect.translated(-lifted.bounds.x, -lifted.bounds.y);
    // An area reaching beyond the buffer would be padded with transparent pixels by QImage::copy,
    // and a float without visible pixels would show an empty box. Both are reported as an empty
    // selection.
    if (lifted.floating.empty() ||
        !QRect(0, 0, lifted.floating.width(), lifted.floating.height()).contains(relative) ||
        !visible_alpha_local_bounds(lifted.floating)) {
        return empty();
    }
    floating.image = qimage_from_pixel_buffer(lifted.floating).copy(relative);
    if (floating.image.isNull()) {
        return empty();
    }
    floating.base_pixels = std::move(lifted.layer_pixels);
    floating.layer_bounds = layer.bounds();
    return floating;
}

// Opens a session for the current selection or active layer, or hands over to the route for
// several layers. The session is replaced only after the last refusal. Pixels are not cut here,
// except for a float, whose contents must be known before the box can be placed.
bool CanvasWidget::begin_free_transform() {
    if (free_transform_.active && free_transform_.targets_selection) {
        return true;
    }
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        report_status_error(tr("This tool is unavailable while editing a Smart Filter mask"));
        return false;
    }
    if (path_transform_.active) {
        report_status_error(tr("Finish the transform first: press Enter to apply it or Esc to cancel it"));
        return false;
    }
    // Two sessions never run at once: a running warp becomes a box over its result.
    if (warp_.active) {
        return switch_warp_to_free_transform();
    }
    TransformTargetCollection collection = collect_free_transform_targets(false);
    // A refusal found while collecting also takes this route, because begin_free_transform_multi
    // is where it gets reported.
    if (!collection.use_single_layer_path) {
        return begin_free_transform_multi(std::move(collection));
    }
    const Layer* layer = nullptr;
    // A sole selected layer is preferred. With no such layer, or one without movable pixels, the
    // active pixel layer is used instead.
    if (selected_layer_ids_.size() == 1) {
        layer = document_->find_layer(selected_layer_ids_.front());
    }
    if (layer == nullptr || !layer_has_movable_pixels(*layer)) {
        layer = active_pixel_layer();
    }
    if (layer == nullptr || !layer_has_movable_pixels(*layer)) {
        report_status_error(tr(kSelectEditable));
        return false;
    }
    const std::optional<QRect> float_rect = floating_selection_rect_for_layer(*layer);
    const Layer* background = background_layer(document_->layers(), document_->width(), document_->height());
    const bool from_background = float_rect && background != nullptr && background->id() == layer->id();
    // The background layer, locked in place, is transformed only through a float of its selected pixels.
    if (layer_effectively_locks_position(*layer) && !from_background) {
        show_layer_position_locked_message();
        return false;
    }
    if (layer->kind() == LayerKind::smart_object && !smart_object_lock_reason(*layer).empty()) {
        report_status_error(tr(kPreviewOnly));
        return false;
    }
    if (!vector_lock_reason(*layer).empty()) {
        report_status_error(tr(kVectorLocked));
        return false;
    }
    // Applies to text as well: its box uses the full bounds, but a text layer without a single
    // opaque pixel is still refused.
    const std::optional<QRect> opaque = opaque_pixel_local_rect(*layer);
    if (!opaque) {
        report_status_error(tr(kNoOpaquePixels));
        return false;
    }
    QRect part = *opaque;
    if (layer_is_text(*layer)) {
        part = move_layer_transform_local_rect(*layer).value_or(part);
    }
    std::optional<TransformFloatingSelection> floating;
    QRect floating_rect = float_rect.value_or(QRect());
    bool reused = false;
    if (float_rect) {
        // In move-float mode the pixels already floating may be taken up again, so they are not
        // lifted from the layer a second time.
        if (free_transform_.move_float_mode) {
            floating = reuse_move_float(*layer, floating_rect);
            reused = floating.has_value();
        }
        if (!floating) {
            // Set anew because the attempt to reuse a float receives this rectangle and may have
            // changed it.
            floating_rect = *float_rect;
            floating = lift_floating_selection(*layer, floating_rect);
        }
        if (!floating) {
            return false;
        }
    }
    const std::uint64_t id = layer->id();
    const Rect bounds = layer->bounds();
    // A float's rectangle is already in document coordinates, while a part of a layer still has to
    // be shifted by the layer's bounds.
    initialize_free_transform_session(floating ? QRectF(floating_rect) : content_rect(bounds, part));
    free_transform_.target_layer_id = id;
    free_transform_.source_local_rect = part;
    free_transform_.floating = std::move(floating);
    free_transform_.float_reused = reused;
    // A float needs compositing in any case, since the layer beneath must appear with its hole,
    // and for the same reason it never uses the clip group preview.
    transform_needs_compositing_ =
        free_transform_.floating.has_value() || transform_preview_needs_compositing(*document_, *layer);
    transform_clip_group_possible_ =
        !free_transform_.floating.has_value() && transform_clip_group_preview_possible(*document_, *layer);
    apply_arrow_cursor();
    update();
    notify_transform_controls_changed();
    if (status_callback_ && !free_transform_.move_float_mode) {
        status_callback_(transform_hint(shift_keeps_transform_aspect_));
    }
    return true;
}

// Reports the first refusal in a fixed order, the position lock ahead of any message, and
// otherwise opens one box around the content of all targets.
bool CanvasWidget::begin_free_transform_multi(TransformTargetCollection collection) {
    if (collection.position_locked) {
        show_layer_position_locked_message();
        return false;
    }
    if (!collection.message.isEmpty()) {
        report_status_error(collection.message);
        return false;
    }
    if (collection.targets.empty()) {
        report_status_error(tr(kSelectEditable));
        return false;
    }
    const QRectF united = transform_targets_content_union(collection.targets);
    // Written as negated comparisons so that a NaN size is refused too; a plain test for zero or
    // less would let it through.
    if (!(united.width() > 0.0) || !(united.height() > 0.0)) {
        report_status_error(tr(kNoOpaquePixels));
        return false;
    }
    initialize_free_transform_session(united);
    free_transform_.targets = std::move(collection.targets);
    free_transform_.mask_only_ids = std::move(collection.mask_only_ids);
    free_transform_.root_ids = std::move(collection.root_ids);
    // There is no single source part here; each target carries its own local_rect.
    free_transform_.source_local_rect = QRect();
    apply_arrow_cursor();
    update();
    notify_transform_controls_changed();
    if (status_callback_) {
        status_callback_(transform_hint(shift_keeps_transform_aspect_));
    }
    return true;
}

// Call this before using the source pixels. It can be called again at any time: pixels are cut
// only while the images are still null. False means that there is nothing to work with and the
// interaction should stop.
bool CanvasWidget::prepare_free_transform_source() {
    if (!free_transform_.active || document_ == nullptr) {
        return false;
    }
    if (free_transform_.targets_selection) {
        return true;  // the selection carries no pixels to cut
    }
    if (free_transform_.targets.empty()) {
        if (!free_transform_.target_layer_id) {
            return false;
        }
        if (free_transform_.source_image.isNull()) {
            const Layer* layer = document_->find_layer(*free_transform_.target_layer_id);
            if (layer == nullptr || free_transform_.source_local_rect.isEmpty()) {
                return false;
            }
            // The float's image is copied deeply, so the source and the lifted pixels do not share
            // data.
            free_transform_.source_image = free_transform_.floating
                                               ? free_transform_.floating->image.copy()
                                               : cut_source(*layer, free_transform_.source_local_rect);
            show_free_transform_preview_once_cut(*this);
        }
        return !free_transform_.source_image.isNull();
    }
    // The first target stands for the others, since they are all cut in the same pass.
    if (free_transform_.targets.front().image.isNull()) {
        for (TransformTarget& target : free_transform_.targets) {
            if (const Layer* layer = document_->find_layer(target.layer_id)) {
                target.image = cut_source(*layer, target.local_rect);
            }
        }
        if (free_transform_.targets.front().image.isNull()) {
            return false;
        }
        // With several targets the background base is declined, so this call builds the base on
        // the GUI thread, unless previews are suppressed or the session is in move-float mode.
        show_free_transform_preview_once_cut(*this);
        (void)ensure_transform_multi_snapshot();
    }
    // Outside the block above on purpose: a later call also rebuilds the patches if they were
    // dropped after the cut.
    if (transform_preview_patches_.empty() && !FreeTransformInternals::preview_suppressed(*this)) {
        refresh_transform_multi_preview_cache(false);
    }
    return true;
}

// The complete map from source to result. Without corner offsets it is the affine map; with them
// it is the projective map that takes the source corners to the moved ones.
QTransform CanvasWidget::transform_session_delta() const {
    const FreeTransformSession& s = free_transform_;
    const QRectF& src = s.source_rect;
    const QTransform affine = transform_affine_delta();
    if (!transform_is_distorted()) {
        return affine;
    }
    // The distorted quad: each source corner moved by its offset, then mapped.
    const std::array<QPointF, 4> corners{src.topLeft(), src.topRight(), src.bottomRight(), src.bottomLeft()};
    QPolygonF from;
    QPolygonF to;
    for (int i = 0; i < 4; ++i) {
        from << corners[i];
        to << affine.map(corners[i] + s.corner_offsets[i]);
    }
    QTransform projective;
    // If no projective map exists for the two quads, the affine one is returned and the corner
    // offsets have no effect.
    if (QTransform::quadToQuad(from, to, projective)) {
        return projective;
    }
    return affine;
}

// An exact comparison with zero is enough for quads set through set_free_transform_quad, which
// sets offsets smaller than 1e-9 to zero. Otherwise rounding noise would turn a plain scale into a
// projective map.
bool CanvasWidget::transform_is_distorted() const noexcept {
    return std::any_of(free_transform_.corner_offsets.begin(), free_transform_.corner_offsets.end(),
                       [](const QPointF& p) { return p.x() != 0.0 || p.y() != 0.0; });
}

// Forgets the session along with the readout, the pending warp and the preview caches. It neither
// repaints nor notifies; the caller does that afterwards.
void CanvasWidget::reset_free_transform_session_state() {
    // Has to be read before the session is replaced, because the reset also clears the mode.
    if (free_transform_.move_float_mode) {
        move_preview_patches_.clear();
    }
    free_transform_ = FreeTransformSession{};
    clear_drag_readout();
    clear_pending_warp();
    FreeTransformInternals::drop_preview_caches(*this);
}

void CanvasWidget::cancel_free_transform() {
    if (!free_transform_.active) {
        return;
    }
    // The state goes first, so that the cursor, the repaint and the controls already see a closed
    // session.
    reset_free_transform_session_state();
    update_tool_cursor();
    update();
    notify_transform_controls_changed();
}

// Call this after layers have been removed or the document has gone. One missing target ends the
// whole session, even if the others still exist, because the box was laid around all of them. A
// session on the selection outline has no target layers and ends only with the document.
void CanvasWidget::cancel_transform_sessions_on_removed_layers() {
    if (warp_.active &&
        (document_ == nullptr || !warp_.layer_id || document_->find_layer(*warp_.layer_id) == nullptr)) {
        cancel_warp_transform();
    }
    if (!free_transform_.active) {
        return;
    }
    // The null test must stay in front, since the conditions after it look layers up in the
    // document.
    const bool gone =
        document_ == nullptr ||
        (free_transform_.target_layer_id && document_->find_layer(*free_transform_.target_layer_id) == nullptr) ||
        std::any_of(free_transform_.targets.begin(), free_transform_.targets.end(),
                    [this](const TransformTarget& t) { return document_->find_layer(t.layer_id) == nullptr; });
    if (gone) {
        cancel_free_transform();
    }
}

}  // namespace velmor::ui
