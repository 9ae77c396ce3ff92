// The Move tool's drag of whole layers: which leaves move, the record taken
// when the drag is armed, the geometry at any offset, the live or outline
// preview while the pointer moves and the one undo step at the release. The
// document is not touched until the release. GUI thread only.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {

namespace {

// Both limits count document pixels and are compared in moving_layers_should_use_outline_preview
// with a sum that takes each layer at two offsets, so one layer contributes up to twice its own
// area.
constexpr std::int64_t kOutlineAreaWithEffects = 2'000'000;
constexpr std::int64_t kOutlineAreaAlways = 7'999'999;

// std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

// An empty Rect becomes a null QRect, so callers can test isValid() or add the result to a region
// without a special case.
[[nodiscard]] QRect qrect_of(const Rect& r) { return r.empty() ? QRect() : QRect(r.x, r.y, r.width, r.height); }

[[nodiscard]] Rect shifted(Rect r, QPoint offset) {
    r.x += offset.x();
    r.y += offset.y();
    return r;
}

// The layer's own style renders something.
[[nodiscard]] bool move_layer_has_expensive_style(const Layer& layer) {
    // A style with entries but with its effects switched off costs nothing to render and does not
    // count.
    return layer.layer_style().effects_visible && !layer.layer_style().empty();
}

// The width is widened to 64 bits before the multiplication, because the area of a very large
// document can pass the range of int.
[[nodiscard]] std::int64_t clipped_area(const QRect& rect, const QRect& document) {
    const QRect inside = rect.intersected(document);
    return inside.isEmpty() ? 0 : static_cast<std::int64_t>(inside.width()) * inside.height();
}

// Feeds the value in low byte first by shifting, so the hash does not depend on the byte order of
// the machine.
void fnv_bytes(std::uint64_t& hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xffU;
        hash *= 0x100000001b3ULL;
    }
}

}  // namespace

// ---- Movable layers.

std::vector<std::uint64_t> CanvasWidget::movable_layer_ids() const {
    // Ids are resolved in two rounds: the selected layers first, and the active layer when the
    // selection gives nothing that can move. The result holds leaves, since groups are walked down
    // to their children.
    std::vector<std::uint64_t> out;
    if (document_ == nullptr || edit_target_ == LayerEditTarget::SmartFilterMask) {
        return out;
    }
    const std::vector<Layer>& tree = document_->layers();
    const auto collect = [&](std::vector<std::uint64_t> ids) {
        // Ids that no longer name a layer are dropped before the list is widened with linked
        // layers, and an empty rest ends this round.
        std::erase_if(ids, [this](std::uint64_t id) { return document_->find_layer(id) == nullptr; });
        if (ids.empty()) {
            return;
        }
        // Linked layers join in before the list is cut down to roots. Each root is then walked
        // from the top with no inherited locks.
        for (const std::uint64_t root : root_drop_layer_ids(tree, with_linked_layer_ids(tree, std::move(ids)))) {
            if (const Layer* layer = document_->find_layer(root)) {
                collect_movable_leaf_ids(*layer, 0, out);
            }
        }
    };
    if (!selected_layer_ids_.empty()) {
        collect(selected_layer_ids_);
    }
    // This also covers a selection whose layers are all locked or without movable pixels, not just
    // an empty one. The active layer passes through the same filters, so a locked one still gives
    // an empty list.
    if (out.empty() && document_->active_layer_id()) {
        collect({*document_->active_layer_id()});
    }
    return out;
}

void CanvasWidget::collect_movable_leaf_ids(const Layer& layer, unsigned inherited_locks,
                                            std::vector<std::uint64_t>& out) const {
    // Locks add up on the way down: a group locked for position holds back every leaf below it,
    // although the leaf carries no lock itself.
    const unsigned locks = inherited_locks | layer.lock_flags();
    if (layer.kind() == LayerKind::group) {
        for (const Layer& child : layer.children()) {
            collect_movable_leaf_ids(child, locks, out);
        }
        return;
    }
    // A leaf can be reached twice, once by its own id and once through a group. A second entry
    // would move it by double the offset in offset_layers.
    if (std::find(out.begin(), out.end(), layer.id()) != out.end()) {
        return;
    }
    // The walk may start below a locked group, whose flags are not in inherited_locks. The lookup
    // from the top of the tree supplies them, and either source is enough to hold the layer back.
    const unsigned effective = document_ != nullptr ? layer_effective_lock_flags(document_->layers(), layer.id()) : 0;
    if (((effective | locks) & kLayerLockPosition) != 0 || !layer_has_movable_pixels(layer)) {
        return;
    }
    out.push_back(layer.id());
}

// ---- Arming.

void CanvasWidget::begin_move_drag(const std::vector<std::uint64_t>& layer_ids, QPoint press_document_point,
                                   QPoint press_point, const std::vector<std::uint64_t>& layers_to_duplicate) {
    // The sorted copy is used for comparing sets of layers, so the order in which they were picked
    // does not matter. The records below keep the caller's order.
    std::vector<std::uint64_t> sorted_ids = layer_ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    // A committed drag of the same layers waits for its worker: the result serves this drag too.
    const bool keep_worker = move_preview_commit_pending_ && move_preview_worker_serves(sorted_ids);
    if (!keep_worker) {
        cancel_move_preview();
    }
    // The press only arms the drag. drag_move_layers turns pending into active once the pointer
    // has travelled far enough, so a plain click ends without a move.
    move_drag_pending_ = true;
    move_drag_active_ = false;
    layer_move_drag_ = true;
    pending_duplicate_ids_ = layers_to_duplicate;
    move_press_document_point_ = press_document_point;
    // The axis constraint is anchored at the press point, the same origin that move_drag_offset_at
    // subtracts to get an offset.
    begin_axis_constrained_stroke(QPointF(press_document_point));
    move_press_widget_point_ = press_point;
    move_offset_ = QPoint();
    moving_layers_.clear();
    move_outline_mode_ = false;
    retained_move_caches_stale_ = false;
    // Caches kept from an earlier drag fit when they were made for the same layers at the same
    // preview level and the base picture still exists. A zoom that changes the level makes them
    // useless.
    const bool retained = !retained_move_ids_.empty() && retained_move_ids_ == sorted_ids &&
                          retained_move_level_ == preview_composite_level_for_zoom(zoom_) && !move_base_cache_.isNull();
    move_proxy_mode_ = false;
    if (retained) {
        ++render_diagnostics_.move_preview_cache_reuses;
    } else if (!keep_worker) {
        // With a worker kept from the last drop the caches are left alone, since its result is
        // going to be used for this drag.
        clear_retained_move_caches();
    }
    if (document_ != nullptr) {
        // Collected once for the whole tree, so the loop looks up the group data for each layer
        // instead of walking its ancestors again.
        const auto ancestors = collect_ancestor_group_style_info(document_->layers());
        for (const std::uint64_t id : layer_ids) {
            const Layer* layer = document_->find_layer(id);
            if (layer == nullptr) {
                continue;
            }
            MovingLayer moving;
            moving.id = id;
            // The bounds are frozen at the press. Every later position is this record plus an
            // offset, which is how the preview can move while the layer in the document stays put.
            moving.bounds = layer->bounds();
            // A layer without an outline stays in the record and still moves; it just adds nothing
            // to the outline preview or its repaint area.
            if (const std::optional<Rect> outline = move_layer_outline_bounds(*layer); outline && !outline->empty()) {
                moving.outline_bounds = *outline;
                moving.has_outline = true;
            }
            moving.expensive_style = move_layer_has_expensive_style(*layer);
            if (const auto it = ancestors.find(id); it != ancestors.end()) {
                // A cheap layer inside a group with a visible style is as costly to move as a
                // styled one, because the group's effects have to be rendered again with it.
                moving.expensive_style = moving.expensive_style || it->second.ancestor_style_renders;
                moving.ancestor_effect_padding = it->second.ancestor_padding;
            }
            moving_layers_.push_back(moving);
        }
    }
    // The latch says that live rendering was too slow. It outlasts a single drag and is dropped
    // when the layers or the preview level differ from those it was set for.
    const std::uint64_t key = move_live_latch_key();
    if (key != move_live_latch_stored_key_) {
        move_live_latched_ = false;
        move_live_latch_stored_key_ = key;
    }
    move_preview_patches_.clear();
    move_preview_patches_valid_ = false;
    move_preview_patches_offset_.reset();
    // Called once the records are complete.
    collect_artboard_nest_candidates(layer_ids);
}

// ---- Geometry at an offset.

std::vector<std::pair<std::uint64_t, Rect>> CanvasWidget::moving_layer_bounds(QPoint offset) const {
    return moving_layer_bounds(moving_layers_, offset);
}

// Takes the records as an argument because the release works on its own copy after
// end_move_drag_state has emptied the member.
std::vector<std::pair<std::uint64_t, Rect>> CanvasWidget::moving_layer_bounds(const std::vector<MovingLayer>& moving,
                                                                             QPoint offset) {
    std::vector<std::pair<std::uint64_t, Rect>> out;
    out.reserve(moving.size());
    for (const MovingLayer& layer : moving) {
        out.emplace_back(layer.id, shifted(layer.bounds, offset));
    }
    return out;
}

QRect CanvasWidget::moving_layer_outline_rect(const MovingLayer& moving, QPoint offset) {
    if (!moving.has_outline) {
        return QRect();
    }
    const Rect& b = moving.outline_bounds;
    // QRect's corner form includes the bottom right pixel, hence the - 1. With x 10, width 5 and
    // offset 3 the rect runs from 13 to 17 and is 5 wide again.
    return QRect(QPoint(b.x + offset.x(), b.y + offset.y()),
                 QPoint(b.x + b.width - 1 + offset.x(), b.y + b.height - 1 + offset.y()));
}

QRect CanvasWidget::moving_layer_effect_rect(const Layer& layer, const MovingLayer& moving, QPoint offset) {
    // The layer's own effects are measured around the moved bounds first, and the padding of its
    // styled groups goes around that, since a group's effect spreads from what the layer already
    // draws.
    Rect area = layer_bounds_with_effects(layer, shifted(moving.bounds, offset));
    // An empty area is left unpadded, so a layer with no extent comes out as an invalid rect and
    // is skipped in the dirty region.
    if (!area.empty() && moving.ancestor_effect_padding > 0) {
        area = outset_rect(area, moving.ancestor_effect_padding);
    }
    return qrect_of(area);
}

QRegion CanvasWidget::moving_layers_dirty_region(QPoint from, QPoint to) const {
    return moving_layers_dirty_region(moving_layers_, from, to);
}

// Joins each layer's place at both offsets, effects included. The region is not cut to the
// document, so callers that render from it intersect it with document_rect() first.
QRegion CanvasWidget::moving_layers_dirty_region(const std::vector<MovingLayer>& moving, QPoint from,
                                                 QPoint to) const {
    QRegion region;
    if (document_ == nullptr) {
        return region;
    }
    for (const MovingLayer& entry : moving) {
        const Layer* layer = document_->find_layer(entry.id);
        if (layer == nullptr) {
            continue;
        }
        // Both places are needed: the old one has to show what lies underneath and the new one has
        // to show the layer. Being a region, it leaves out the gap between them after a long move.
        for (const QPoint offset : {from, to}) {
            const QRect rect = moving_layer_effect_rect(*layer, entry, offset);
            if (rect.isValid()) {
                region += rect;
            }
        }
    }
    return region;
}

QRect CanvasWidget::moving_layers_outline_dirty_rect(QPoint from, QPoint to) const {
    QRect united;
    for (const MovingLayer& entry : moving_layers_) {
        united |= moving_layer_outline_rect(entry, from);
        united |= moving_layer_outline_rect(entry, to);
    }
    // The two extra document pixels make room for the pen line, which is drawn on the edge of the
    // outline and so falls partly outside it.
    return united.isValid() ? united.adjusted(-2, -2, 2, 2) : QRect();
}

// Decides whether rendering live would be too much work. The caller then tries the proxy picture
// first and falls back to outlines, so true does not always end in outlines.
bool CanvasWidget::moving_layers_should_use_outline_preview(QPoint from, QPoint to) const {
    if (document_ == nullptr || moving_layers_.empty()) {
        return false;
    }
    const QRect document(0, 0, document_->width(), document_->height());
    std::int64_t total = 0;
    bool expensive = false;
    for (const MovingLayer& entry : moving_layers_) {
        const Layer* layer = document_->find_layer(entry.id);
        if (layer == nullptr) {
            continue;
        }
        // Both places are added per layer and overlaps count twice. A 1500 x 1000 layer fully
        // inside gives 3,000,000, which lies between the limits, so its style decides; a 2000 x
        // 2000 one gives 8,000,000 and always leaves live rendering.
        total += clipped_area(moving_layer_effect_rect(*layer, entry, from), document);
        total += clipped_area(moving_layer_effect_rect(*layer, entry, to), document);
        // One costly layer is enough to make the whole set count as expensive.
        expensive = expensive || entry.expensive_style;
    }
    if (total < 2) {
        return false;
    }
    if (total > kOutlineAreaAlways) {
        return true;
    }
    if (total < kOutlineAreaWithEffects) {
        return false;
    }
    // In the middle range plain layers stay live, and sets with a style that renders do not.
    return expensive;
}

std::uint64_t CanvasWidget::move_live_latch_key() const {
    if (moving_layers_.empty()) {
        // Zero stands for no layers, the same value reset_move_live_latch stores.
        return 0;
    }
    std::vector<std::uint64_t> ids;
    ids.reserve(moving_layers_.size());
    for (const MovingLayer& entry : moving_layers_) {
        ids.push_back(entry.id);
    }
    // Sorted so that the same layers picked in another order give the same key and keep the latch.
    std::sort(ids.begin(), ids.end());
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (const std::uint64_t id : ids) {
        fnv_bytes(hash, id);
    }
    // The preview level is part of the key because a set that was too slow at one level may be
    // fast enough at another.
    fnv_bytes(hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(preview_composite_level_for_zoom(zoom_)) + 1));
    return hash;
}

void CanvasWidget::reset_move_live_latch() {
    move_live_latched_ = false;
    // With the stored key at zero, the next drag that has layers is expected to find a different
    // key and start unlatched.
    move_live_latch_stored_key_ = 0;
}

// ---- The drag.

QPoint CanvasWidget::move_drag_offset_at(QPoint document_point, Qt::KeyboardModifiers modifiers) {
    // Shift keeps the first axis before and after snapping; an axis the
    // constraint moved off its line shows no alignment line.
    const QPoint press = move_press_document_point_;
    // The offset is constrained, snapped and constrained again. If Shift holds the drag horizontal
    // and snapping turns (40, 0) into (43, 2), the second pass gives (43, 0).
    const QPoint raw = axis_constrained_stroke_point(document_point, modifiers) - press;
    const MoveSnapResult snapped = snapped_move_delta_with_matches(raw, move_tool_drag_skips_snap(modifiers));
    const QPoint offset = axis_constrained_stroke_point(press + snapped.delta, modifiers) - press;
    // A guide is kept where the final offset still equals the snapped one. In the example above x
    // is 43 in both and keeps its line, while y went from 2 back to 0 and loses it.
    vertical_snap_guide_ = offset.x() == snapped.delta.x() ? snapped.x : SnapMatch{};
    horizontal_snap_guide_ = offset.y() == snapped.delta.y() ? snapped.y : SnapMatch{};
    return offset;
}

void CanvasWidget::drag_move_layers(const QMouseEvent& event) {
    const QPoint point = rounded(event.position());
    if (move_drag_pending_) {
        // Measured in widget pixels from the press, so the distance needed to start a drag is the
        // same at every zoom.
        if ((point - move_press_widget_point_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        if (!pending_duplicate_ids_.empty()) {
            // The list is emptied before the callback runs, so the copies are asked for once per
            // press however many move events follow.
            const std::vector<std::uint64_t> duplicates = std::exchange(pending_duplicate_ids_, {});
            if (move_duplicate_requested_callback_ && move_duplicate_requested_callback_(duplicates)) {
                // The copies are read back through the selection, so the callback has to leave
                // them selected or active. If it is missing or returns false, the drag goes on
                // with the original layers.
                const std::vector<std::uint64_t> copies = movable_layer_ids();
                if (!copies.empty()) {
                    // Arms again for the copies with the original press points, so the distance
                    // already travelled is not lost. The empty list keeps it from duplicating a
                    // second time.
                    begin_move_drag(copies, move_press_document_point_, move_press_widget_point_, {});
                }
            }
        }
        // Set after the possible second arming, which puts the drag back to pending.
        move_drag_pending_ = false;
        move_drag_active_ = true;
        paint_layer_pick_pending_ = false;
        move_readout_base_rect_ = moving_layers_readout_base_rect();
    }
    // The document is tested here, after the duplicate callback, because the code below
    // dereferences it.
    if (!move_drag_active_ || document_ == nullptr) {
        return;
    }
    const QPoint previous = move_offset_;
    const QPoint offset = move_drag_offset_at(document_position(point), event.modifiers());
    // The offset, the readout and the guides are updated before the early return, since a guide
    // can change while the offset stays the same.
    move_offset_ = offset;
    last_widget_position_ = point;
    update_drag_readout_region();
    update_move_snap_guides_region();
    if (offset == previous || moving_layers_.empty()) {
        return;
    }
    // Large documents prepare the proxy on a worker and show outlines until it arrives.
    if (!move_outline_mode_ && !move_proxy_mode_ && (move_base_cache_.isNull() || move_proxy_image_.isNull()) &&
        should_prepare_move_preview_async() && request_move_preview()) {
        // The live patches show the layers at the previous offset and would stay visible under the
        // outlines.
        move_preview_patches_.clear();
        move_preview_patches_offset_.reset();
        move_outline_mode_ = true;
        ++render_diagnostics_.move_outline_previews;
        // Repaints the press position and the last live position, where patches were on screen
        // until now.
        update(widget_rect_for_document_rect(moving_layers_dirty_region(QPoint(), previous).boundingRect()));
    }
    // Once outline or proxy mode is on, this test is skipped, so the preview does not flip back to
    // live when a later step covers less area.
    if (!move_outline_mode_ && !move_proxy_mode_ &&
        (move_live_latched_ || moving_layers_should_use_outline_preview(previous, offset))) {
        move_preview_patches_.clear();
        move_preview_patches_offset_.reset();
        ensure_move_base_cache();
        // The proxy needs both the picture without the layers and the picture of the layers. If
        // either cannot be made, outlines take over and whatever was built is released.
        if (!move_base_cache_.isNull() && ensure_move_proxy_image()) {
            move_proxy_mode_ = true;
            ++render_diagnostics_.move_proxy_previews;
        } else {
            move_outline_mode_ = true;
            ++render_diagnostics_.move_outline_previews;
            clear_retained_move_caches();
        }
        update(widget_rect_for_document_rect(moving_layers_dirty_region(QPoint(), previous).boundingRect()));
    }
    if (move_outline_mode_) {
        update(widget_rect_for_document_rect(moving_layers_outline_dirty_rect(previous, offset)));
        return;
    }
    if (move_proxy_mode_) {
        update(widget_rect_for_document_rect(move_proxy_dirty_rect(previous, offset)));
        return;
    }
    // Live: the layers' place at the press and at the offset, rendered with the moved bounds.
    QElapsedTimer timer;
    timer.start();
    // Starts from the press and not from the previous offset: the document still holds the layers
    // at their old place, so each frame has to cover that hole as well as the new position.
    const QRegion region = moving_layers_dirty_region(QPoint(), offset).intersected(document_rect());
    std::vector<RenderedDocumentPatch> patches;
    try {
        // The moved bounds are handed to the renderer as an override, so the document itself stays
        // unchanged.
        patches = qimage_patches_from_document_region_with_layer_bounds(*document_, region, true,
                                                                        moving_layer_bounds(offset));
    } catch (const std::bad_alloc&) {
        // Running out of memory costs this one preview frame. The drag goes on and the release
        // still moves the layers.
        patches.clear();
    }
    // The place shown by the last frame is repainted too, otherwise its patches would leave a
    // trail.
    const QRegion before = moving_layers_dirty_region(QPoint(), previous);
    move_preview_patches_ = std::move(patches);
    move_preview_patches_valid_ = !move_preview_patches_.empty();
    move_preview_patches_offset_ = offset;
    // One slow frame sets the latch. The next move event then leaves live rendering, and so do
    // later drags with the same key.
    if (timer.elapsed() > live_preview_frame_latch_ms()) {
        move_live_latched_ = true;
    }
    update(widget_rect_for_document_rect((region + before).boundingRect()));
}

void CanvasWidget::end_move_drag_state() {
    // Read before the members are cleared, since both repaints at the end depend on them.
    const bool had_patches = !move_preview_patches_.empty() || move_proxy_mode_;
    const QRect outline = moving_layers_outline_dirty_rect(QPoint(), move_offset_);
    move_drag_pending_ = false;
    move_drag_active_ = false;
    layer_move_drag_ = false;
    // Also drops copies still waiting when the pointer did not travel far enough, so a click
    // leaves no duplicate behind.
    pending_duplicate_ids_.clear();
    moving_layers_.clear();
    move_offset_ = QPoint();
    move_readout_base_rect_.reset();
    clear_drag_readout();
    clear_move_snap_guides();
    move_outline_mode_ = false;
    move_proxy_mode_ = false;
    move_preview_patches_.clear();
    move_preview_patches_valid_ = false;
    move_preview_patches_offset_.reset();
    reset_axis_constrained_stroke();
    if (outline.isValid()) {
        update(widget_rect_for_document_rect(outline));
    }
    // Patches and proxy can cover more than the outlines do, so the whole widget is repainted when
    // either was in use.
    if (had_patches) {
        update();
    }
}

void CanvasWidget::release_move_layers(const QMouseEvent& event) {
    // A press that stayed a click ends here with no undo step. Caches marked stale while it was
    // held are released on the way out.
    if (!move_drag_active_ || document_ == nullptr) {
        const bool stale = retained_move_caches_stale_;
        end_move_drag_state();
        if (stale) {
            clear_retained_move_caches();
        }
        update_move_hover_outline(rounded(event.position()), event.modifiers());
        return;
    }
    QElapsedTimer trace_timer;
    const bool trace = render_trace_enabled();
    if (trace) {
        trace_timer.start();
    }
    // Worked out again from the release event, because the pointer or Shift may have changed since
    // the last move event.
    const QPoint d = move_drag_offset_at(document_position(rounded(event.position())), event.modifiers());
    // Copied because end_move_drag_state empties the member, while the rest of the release still
    // needs the records.
    const std::vector<MovingLayer> moving = moving_layers_;
    const bool stale = retained_move_caches_stale_;
    std::vector<std::uint64_t> ids;
    ids.reserve(moving.size());
    for (const MovingLayer& entry : moving) {
        ids.push_back(entry.id);
    }
    std::vector<std::uint64_t> sorted_ids = ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    // Before the document changes: a large drop keeps the dragged picture on screen while it renders.
    const QRegion clipped_before = moving_layers_dirty_region(moving, QPoint(), d).intersected(document_rect());
    // Patching or holding the picture makes sense when the layers really moved and the display
    // image is current and as large as the document. Otherwise the ordinary refresh at the end
    // does the work.
    const bool precommit = !d.isNull() && !clipped_before.isEmpty() && !display_image_dirty_ &&
                           !display_image_.isNull() && display_image_.size() == document_rect().size();
    bool deferred = false;
    std::vector<RenderedDocumentPatch> patches;
    if (precommit && dirty_region_should_use_processing_wait(clipped_before)) {
        const bool can_hold = can_hold_move_commit_preview(d);
        // A large drop is deferred when the drag's preview can stand in for the result, or when a
        // worker has been asked for it. Otherwise the patches are rendered right here from the
        // moved bounds.
        if (can_hold || move_preview_requested_) {
            deferred = true;
            if (can_hold) {
                arm_move_commit_hold(d);
            }
        } else {
            patches = render_document_patches_with_processing(clipped_before, moving_layer_bounds(d), false,
                                                              kNoStrokePatchWindows);
        }
    }
    const bool keep_proxy = !move_proxy_image_.isNull() && !move_proxy_not_contained_;
    end_move_drag_state();
    // Dropping the layers exactly where they were picked up makes no undo step. The caches stay
    // for the next drag unless they went stale.
    if (d.isNull() || moving.empty()) {
        if (stale) {
            clear_retained_move_caches();
        }
        update_move_hover_outline(rounded(event.position()), event.modifiers());
        return;
    }
    const QString label = moving.size() >= 2 ? tr("Move layers") : tr("Move layer");
    std::vector<std::pair<std::uint64_t, QPoint>> moves;
    moves.reserve(moving.size());
    for (const MovingLayer& entry : moving) {
        moves.emplace_back(entry.id, d);
    }
    QRegion dirty = moving_layers_dirty_region(moving, QPoint(), d);
    // The recorded geometry gives the first part of the region; offset_layers adds the areas
    // measured on the layers themselves, which can differ after a smart filter render.
    dirty += offset_layers(moves, label, true, 0);
    // offset_layers calls out before the edit, and the document may be gone when it returns.
    if (document_ == nullptr) {
        return;
    }
    // The layers stand where they were dropped now: they nest from there.
    if (apply_move_nesting(QPoint())) {
        dirty += document_rect();  // artboards clip what they hold
    }
    const QRegion clipped = dirty.intersected(document_rect());
    bool patched = false;
    if (deferred) {
        // A refresh already under way started from the document before the move, so it is told to
        // run again.
        if (async_refresh_running_) {
            async_refresh_rerun_ = true;
        }
        start_move_commit_job(clipped, false);
        retarget_preview_scaled_for_committed_move(ids);
        notify_document_changed(DocumentChangeReason::Edit);
        update();
    } else if (!patches.empty() && !display_image_dirty_ && patch_render_cache_patches(patches)) {
        // The patches were rendered from the moved bounds before the edit, so they already show
        // the result and nothing is rendered a second time.
        patched = true;
        ++render_diagnostics_.move_precommit_patches;
        retarget_preview_scaled_for_committed_move(ids);
        notify_document_changed(DocumentChangeReason::Edit);
        update();
    } else {
        // The ordinary way: the dirty region is refreshed and the drag's caches are dropped, as
        // nothing ties them to the new picture.
        document_changed_effect_bounds(dirty);
        clear_retained_move_caches();
    }
    if (deferred || patched) {
        // The caches the drag made serve the next drag of the same layers.
        if (stale) {
            clear_retained_move_caches();
        } else if (move_base_cache_.isNull() && move_preview_worker_serves(sorted_ids)) {
            // Several drops can pile up before the worker delivers. The first one notes the job
            // and starts from zero, and each adds its offset: (5, 0) and then (3, 2) leave (8, 2)
            // to apply to the result.
            if (!move_preview_commit_pending_) {
                move_preview_commit_serial_ = move_preview_job_serial_;
                move_preview_commit_offset_ = QPoint();
                move_preview_commit_pending_ = true;
            }
            move_preview_commit_offset_ += d;
            move_proxy_mode_ = false;
        } else {
            // With the caches already built there is no result to wait for, so they are carried
            // over together with the offset of this drop.
            cancel_move_preview();
            retain_move_preview_caches(ids, d, keep_proxy);
        }
    }
    if (trace) {
        const QRect b = clipped.boundingRect();
        std::fprintf(stderr,
                     "VELMOR_RENDER_TRACE move_release dirty=%d,%d,%d,%d layers=%zu precommit_attempted=%d "
                     "precommit_patched=%d preview_reused=%d deferred=%d elapsed_ms=%lld\n",
                     b.x(), b.y(), b.width(), b.height(), moving.size(), precommit ? 1 : 0, patched ? 1 : 0, 0,
                     deferred ? 1 : 0, static_cast<long long>(trace_timer.elapsed()));
    }
    update_move_hover_outline(rounded(event.position()), event.modifiers());
}

QRegion CanvasWidget::offset_layers(const std::vector<std::pair<std::uint64_t, QPoint>>& moves, const QString& label,
                                    bool notify, std::uint64_t merge_key) {
    QRegion dirty;
    if (document_ == nullptr) {
        return dirty;
    }
    // Zero offsets and unknown ids are dropped first. If nothing is left, the call ends before an
    // undo step is announced.
    std::vector<std::pair<std::uint64_t, QPoint>> kept;
    for (const auto& move : moves) {
        if (!move.second.isNull() && document_->find_layer(move.first) != nullptr) {
            kept.push_back(move);
        }
    }
    if (kept.empty()) {
        return dirty;
    }
    // The Move tool's box follows the layers: where it was is repainted on every way out.
    struct BoxRepaint {
        // A destructor does the repaint so that each return below is covered, including those
        // where the document has gone.
        CanvasWidget& canvas;
        std::optional<QRectF> before;
        ~BoxRepaint() { canvas.update_move_transform_controls_dirty(before); }
    } box_repaint{*this, move_transform_controls_rect()};
    // Decides which of two orders is used for the undo step: announced before the change for plain
    // layers, or after a successful render for layers with smart filters.
    const bool needs_rerender = std::any_of(kept.begin(), kept.end(), [this](const auto& move) {
        const Layer* layer = document_->find_layer(move.first);
        return layer != nullptr && move_layer_requires_smart_filter_rerender(*layer);
    });
    // A smart filter re-render may fail and put everything back, so the undo step waits for it.
    std::optional<Document> snapshot;
    if (needs_rerender) {
        snapshot.emplace(*document_);
    } else if (notify) {
        // Called while the layers are still in their old place, because that is the state undo has
        // to return to.
        notify_before_edit(label, merge_key);
        if (document_ == nullptr) {
            return dirty;
        }
    }
    const auto ancestors = collect_ancestor_group_style_info(document_->layers());
    // Reads the layer's current bounds, so the same helper gives the area before the move and the
    // area after it.
    const auto area = [&ancestors](const Layer& layer) {
        Rect rect = layer_bounds_with_effects(layer, layer.bounds());
        if (const auto it = ancestors.find(layer.id()); it != ancestors.end() && it->second.ancestor_padding > 0) {
            rect = outset_rect(rect, it->second.ancestor_padding);
        }
        return qrect_of(rect);
    };
    bool reverted = false;
    for (const auto& [id, offset] : kept) {
        // Looked up again for each entry, since the render callback of an earlier one may have
        // changed the layer tree.
        Layer* layer = document_->find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        dirty += area(*layer);
        layer->set_bounds(shifted(layer->bounds(), offset));
        // Metadata placed in document coordinates has to travel with the pixels by the same
        // offset.
        translate_moved_layer_metadata(*layer, offset.x(), offset.y(), static_cast<int>(document_->width()),
                                       static_cast<int>(document_->height()));
        if (move_layer_requires_smart_filter_rerender(*layer)) {
            // A missing callback counts as a failed render. One failure stops the loop, and the
            // snapshot takes back the layers already moved as well.
            if (!smart_object_transform_render_callback_ || !smart_object_transform_render_callback_(id)) {
                reverted = true;
                break;
            }
        }
        // The callback may have replaced the layer, so the old pointer is not used for the second
        // area.
        if (const Layer* again = document_->find_layer(id)) {
            dirty += area(*again);
        }
    }
    if (reverted && snapshot) {
        *document_ = std::move(*snapshot);
    } else if (snapshot) {
        // The undo snapshot is the document before the move.
        Document moved = *document_;
        *document_ = std::move(*snapshot);
        // The document from before the move is in place just for this call, so the undo step
        // records the right state. The moved one is put back straight after.
        if (notify) {
            notify_before_edit(label, merge_key);
        }
        if (document_ == nullptr) {
            return dirty;
        }
        *document_ = std::move(moved);
    }
    return dirty;
}

// ---- Nudges.

QRegion CanvasWidget::move_active_layer_by(QPoint delta, std::uint64_t hold_token) {
    if (document_ == nullptr || delta.isNull()) {
        return QRegion();
    }
    // The same filter as for a drag, so locked layers stay put. If no layer can move,
    // offset_layers gets an empty list and makes no undo step.
    const std::vector<std::uint64_t> ids = movable_layer_ids();
    if (!ids.empty()) {
        show_move_transform_box_for_layer_pick();
    }
    std::vector<std::pair<std::uint64_t, QPoint>> moves;
    moves.reserve(ids.size());
    for (const std::uint64_t id : ids) {
        moves.emplace_back(id, delta);
    }
    // The macro only marks the text for translation; the lookup happens in translate() below with
    // the same context.
    const char* label = ids.size() > 1 ? QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Nudge layers")
                                       : QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Nudge layer");
    // The token goes along as the merge key of the undo step.
    return offset_layers(moves, QCoreApplication::translate("velmor::ui::CanvasWidget", label), true, hold_token);
}

// Returns true when it has taken over the refresh after a nudge, and false when the caller still
// has to do it. The tests come before any change of state, so false leaves everything as it was.
bool CanvasWidget::defer_nudge_patches(const QRegion& dirty, const std::vector<std::uint64_t>& ids) {
    if (document_ == nullptr || !isVisible() || display_image_dirty_ || display_image_.isNull() ||
        display_image_.size() != document_rect().size() || edit_locked_ ||
        mask_display_mode_ != MaskDisplayMode::MaskHidden || free_transform_.active || warp_.active) {
        return false;
    }
    QRegion region = dirty.intersected(document_rect());
    if (region.isEmpty()) {
        return false;
    }
    const auto ancestors = collect_ancestor_group_style_info(document_->layers());
    bool expensive = false;
    for (const std::uint64_t id : ids) {
        const Layer* layer = document_->find_layer(id);
        // A single layer that needs its smart filter rendered again rules out the whole set.
        if (layer == nullptr || move_layer_requires_smart_filter_rerender(*layer)) {
            return false;
        }
        const auto it = ancestors.find(id);
        expensive = expensive || move_layer_has_expensive_style(*layer) ||
                    (it != ancestors.end() && it->second.ancestor_style_renders);
    }
    // Styled layers are deferred from a quarter of the area. A 1500 x 1000 layer nudged 10 pixels
    // sideways dirties 1510 x 1000, or 1,510,000: deferred with a style, left to the caller
    // without one.
    const std::int64_t threshold = expensive ? 1'000'000 : 4'000'000;
    std::int64_t area = 0;
    // The rects of a QRegion do not overlap, so their sum is the exact area.
    for (const QRect& rect : region) {
        area += static_cast<std::int64_t>(rect.width()) * rect.height();
    }
    // With a commit job already pending the size no longer matters, and even a small nudge goes
    // the same way.
    if (!move_commit_job_.pending && area < threshold) {
        return false;
    }
    refresh_shape_resize_box();
    // Cancelling hands back an area that still needs rendering, so it is added to the job.
    region += cancel_brush_realign_job();
    clear_preview_scaled_document();
    // Caches kept from a drag go with the layers' position before this nudge.
    invalidate_retained_move_caches();
    if (async_refresh_running_) {
        async_refresh_rerun_ = true;
    }
    start_move_commit_job(region, true);
    notify_document_changed(DocumentChangeReason::Edit);
    update();
    return true;
}

void CanvasWidget::draw_moving_layer_outlines(QPainter& painter) const {
    if (!move_drag_active_ || moving_layers_.empty()) {
        return;
    }
    painter.save();
    QPen pen(QColor(0, 120, 215));
    // A cosmetic pen keeps its width on screen at any zoom.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const MovingLayer& entry : moving_layers_) {
        const QRect outline = moving_layer_outline_rect(entry, move_offset_);
        if (outline.isValid()) {
            // Built from width and height, because the right and bottom of a QRect lie one short
            // of the true edge: 13 to 17 has to be drawn as 13 to 18.
            painter.drawRect(widget_rect_for_document_rect(QRectF(outline.x(), outline.y(), outline.width(),
                                                                  outline.height())));
        }
    }
    painter.restore();
}

}  // namespace velmor::ui
