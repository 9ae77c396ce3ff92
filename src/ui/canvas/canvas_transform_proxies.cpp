// Cheap stand-ins of a Free Transform preview: for a session over several
// layers, one snapshot of all targets drawn through the session's transform
// during a drag, and composited patches at rest that keep blend modes,
// clipping and the layers above exact. GUI thread, apart from the composited
// render that a wait hands to a second thread over a snapshot of the document.

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/model/layer_tree.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "render/mask_coverage.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/display_mip.h"
#include "ui/canvas/move_proxy_geometry.h"
#include "ui/canvas/transform_linked_mask.h"
#include "ui/render/transform_resamplers.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// An empty Rect becomes a null QRect, which a union ignores. Passed on as it is, a rectangle of
// width 0 and height 20 at x 50 would still pull a united area towards x 50.
[[nodiscard]] QRect qrect_of(const Rect& r) { return r.empty() ? QRect() : QRect(r.x, r.y, r.width, r.height); }

// A target's effect area for `bounds`, grown by its margin.
[[nodiscard]] QRect target_effect_rect(const Layer& layer, const Rect& bounds, int margin) {
    Rect area = layer_bounds_with_effects(layer, bounds);
    // An empty area stays empty: the margin must not turn a target that draws nothing into a small
    // visible rectangle.
    if (margin > 0 && !area.empty()) {
        area = outset_rect(area, margin);
    }
    return qrect_of(area);
}

// Every layer that is neither a group, an adjustment layer nor a target.
void collect_non_target_ids(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& targets,
                            std::vector<std::uint64_t>& out) {
    // Groups are searched but not listed themselves, so a target nested in a group keeps its
    // parents shown. Adjustment layers are left out of the list and so stay active in the render.
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            collect_non_target_ids(layer.children(), targets, out);
        } else if (layer.kind() != LayerKind::adjustment &&
                   std::find(targets.begin(), targets.end(), layer.id()) == targets.end()) {
            out.push_back(layer.id());
        }
    }
}

// One target of a composited render, read from the document the render uses.
struct TargetJob {
    std::uint64_t layer_id = 0;
    QImage image;
    // Maps the image's own pixels straight to document coordinates: the target's placement first,
    // then the session's delta.
    QTransform transform;
    int effect_margin = 0;
};

// Holds all that render_multi_targets reads, so the job can be moved to another thread without
// reaching back into the widget. The document pointer may come without ownership when the render
// finishes inside the call that made the job.
struct MultiRenderJob {
    std::shared_ptr<const Document> document;
    QTransform delta;
    std::vector<std::pair<std::uint64_t, TransformLinkedMaskSource>> masks;
    std::vector<TargetJob> targets;
    TransformInterpolation interpolation = TransformInterpolation::bicubic_automatic;
};

// Both members stay empty when there is nothing to draw or the render failed. The rectangle bounds
// all patches, while the patches themselves may leave gaps between them.
struct MultiRenderResult {
    std::vector<RenderedDocumentPatch> patches;
    QRect rect;
};

// Works in three steps: linked masks are moved first, in a copy of the document; then each target
// is resampled and its effect area collected; last, the united region is composited with the
// resampled pixels in place of the layers' own.
[[nodiscard]] MultiRenderResult render_multi_targets(const MultiRenderJob& job) {
    const Document* source = job.document.get();
    std::optional<Document> moved_masks;
    for (const auto& [id, mask_source] : job.masks) {
        const Layer* layer = source->find_layer(id);
        if (layer == nullptr) {
            continue;
        }
        std::optional<LayerMask> mask =
            transformed_linked_raster_mask(*layer, mask_source, job.delta, job.interpolation, false);
        if (!mask) {
            continue;
        }
        // The document is copied at the first mask that really moved, and not at all when none
        // did. From then on source points at the copy, so the target loop below and the final
        // composite see the moved masks.
        if (!moved_masks) {
            moved_masks.emplace(*job.document);
            source = &*moved_masks;
        }
        if (Layer* copy = moved_masks->find_layer(id)) {
            copy->set_mask(std::move(*mask));
        }
    }
    const QRect document(0, 0, source->width(), source->height());
    std::vector<PixelBuffer> buffers;
    buffers.reserve(job.targets.size());  // the overrides point into it
    std::vector<LayerPixelsOverride> overrides;
    QRegion region;
    for (const TargetJob& target : job.targets) {
        const Layer* layer = source->find_layer(target.layer_id);
        if (layer == nullptr) {
            continue;
        }
        // A target whose resampling yields no image gets no override and adds nothing to the
        // region; the other targets are still rendered.
        TransformedImage resampled = resample_transformed_rgba8(target.image, target.transform, job.interpolation);
        if (resampled.image.isNull()) {
            continue;
        }
        buffers.push_back(pixels_from_image_native(resampled.image));
        overrides.push_back(LayerPixelsOverride{target.layer_id, resampled.rect, &buffers.back()});
        const QRect area = target_effect_rect(*layer, resampled.rect, target.effect_margin);
        if (!area.isEmpty()) {
            // The region is a union of separate rectangles and not one bounding box. Two targets
            // of 100 by 100 in opposite corners of a 4000 by 4000 document ask for 20,000 pixels
            // instead of 16 million.
            region += area.intersected(document);
        }
    }
    MultiRenderResult result;
    // This is also the way out when all targets have been moved off the document.
    if (region.isEmpty() || overrides.empty()) {
        return result;
    }
    result.patches = qimage_patches_from_document_region_with_layer_pixel_overrides(*source, region, true, overrides);
    result.rect = region.boundingRect();
    return result;
}

}  // namespace

// ---- The multi-target snapshot.

bool CanvasWidget::ensure_transform_multi_snapshot() {
    // The snapshot is made once and reused until clear_transform_proxy_caches empties it. A failed
    // attempt leaves it null, so the next call tries again.
    if (!transform_multi_snapshot_.isNull()) {
        return true;
    }
    const FreeTransformSession& s = free_transform_;
    if (document_ == nullptr || s.targets.empty()) {
        return false;
    }
    const QRect whole = document_rect();
    std::vector<std::uint64_t> ids;
    QRect area;
    for (const TransformTarget& target : s.targets) {
        if (const Layer* layer = document_->find_layer(target.layer_id)) {
            ids.push_back(target.layer_id);
            // Measured from the layers as they stand in the document, without the session's
            // transform, because the snapshot pictures the targets before the drag moves them.
            area |= target_effect_rect(*layer, layer->bounds(), target.effect_margin);
        }
    }
    area = area.intersected(whole);
    if (area.isEmpty()) {
        return false;
    }
    const Document* source = document_;
    int level = preview_composite_level_for_zoom(zoom_);
    if (level > 0) {
        if (const Document* reduced = preview_scaled_document_for_level(level)) {
            source = reduced;
            // The area is aligned to the reduced level's grid before it is scaled, so that the
            // full-size rectangle and the reduced one cover the same part of the document. It
            // stays in full document coordinates.
            area = rect_aligned_to_mip_grid(area, level).intersected(whole);
        } else {
            // Without a reduced document the render falls back to the full one. The level has to
            // follow, since it decides below how the rectangle is scaled and is stored with the
            // snapshot.
            level = 0;
        }
    }
    std::vector<std::uint64_t> hidden;
    collect_non_target_ids(source->layers(), ids, hidden);
    // Targets inside an artboard are not cut at its edge; one common artboard clips the drawing.
    transform_multi_artboard_rect_.reset();
    std::optional<Document> unclipped;
    std::optional<std::uint64_t> common;
    // Stays true only while each target lies in the same artboard. Targets on boards 5 and 5 keep
    // the clip rectangle; boards 5 and 9, or board 5 and no board, drop it after the loop, though
    // the boards found are still cleared in the copy.
    bool all_in_one = true;
    for (const std::uint64_t id : ids) {
        // Looked up in the full document and not in the reduced source, so the clip rectangle is
        // in full document coordinates like the snapshot's own rectangle.
        const Layer* board = artboard_owning_layer(*document_, id);
        if (board == nullptr) {
            all_in_one = false;
            continue;
        }
        if (common && *common != board->id()) {
            all_in_one = false;
        }
        if (!common) {
            common = board->id();
            const Rect& b = board->artboard()->bounds;
            transform_multi_artboard_rect_ = QRect(b.x, b.y, b.width, b.height);
        }
        // The copy is made from the render's source, reduced or not, and only once a target in an
        // artboard turns up.
        if (!unclipped) {
            unclipped.emplace(*source);
        }
        // A second target on the same board finds the artboard already cleared, which the
        // layer_is_artboard test lets pass.
        if (Layer* copy = unclipped->find_layer(board->id()); copy != nullptr && layer_is_artboard(*copy)) {
            copy->clear_artboard();
        }
    }
    if (!all_in_one || !common) {
        transform_multi_artboard_rect_.reset();
    }
    const QRect rect = level > 0 ? preview_scaled_document_rect(area, level) : area;
    QImage image;
    try {
        image = qimage_from_document_rect_with_hidden_layers(unclipped ? *unclipped : *source, rect, true, hidden);
    } catch (const std::exception&) {
        image = QImage();
    }
    if (image.isNull()) {
        return false;
    }
    // Image, rectangle and level belong together and are set in one place. The image may have
    // fewer pixels than the rectangle, so it has to be stretched onto the rectangle when drawn.
    transform_multi_snapshot_ = move_proxy_capped(image);
    transform_multi_snapshot_rect_ = area;
    transform_multi_snapshot_level_ = level;
    return !transform_multi_snapshot_.isNull();
}

// ---- Composited patches of several targets.

void CanvasWidget::refresh_transform_multi_preview_cache(bool wait) {
    // Cleared before any test, so that each early return leaves no patches of an older transform
    // behind.
    transform_preview_patches_.clear();
    transform_preview_patches_rect_ = QRect();
    const FreeTransformSession& s = free_transform_;
    if (!s.active || document_ == nullptr || s.targets.empty() || s.targets.front().image.isNull()) {
        return;
    }
    // Without a wait, the job's document pointer uses the aliasing constructor over an empty
    // shared_ptr: it neither counts nor deletes. That holds because the render then ends before
    // this call returns, while document_ is still alive.
    MultiRenderJob job;
    // A waiting render runs beside the event loop: it reads a snapshot, never the live document.
    job.document = wait ? std::make_shared<const Document>(*document_)
                        : std::shared_ptr<const Document>(std::shared_ptr<const Document>(), document_);
    job.delta = transform_session_delta();
    job.interpolation = transform_interpolation_;
    std::vector<std::uint64_t> target_ids;
    for (const TransformTarget& target : s.targets) {
        const Layer* layer = document_->find_layer(target.layer_id);
        if (layer == nullptr || target.image.isNull()) {
            continue;
        }
        target_ids.push_back(target.layer_id);
        // Qt applies the left factor first: the image is placed in the document, then the delta
        // moves it. With bounds.x 100, a local left of 5 and a delta that doubles about the
        // origin, pixel 0 lands at 210; in the reverse order it would land at 105.
        job.targets.push_back(TargetJob{target.layer_id, target.image,
                                        QTransform::fromTranslate(target.bounds.x + target.local_rect.left(),
                                                                  target.bounds.y + target.local_rect.top()) *
                                            job.delta,
                                        target.effect_margin});
    }
    // Adds an entry only for a layer that still exists and has a linked mask source; the others
    // keep their mask where it is.
    const auto add_mask = [&](std::uint64_t id) {
        if (const Layer* layer = document_->find_layer(id)) {
            if (const TransformLinkedMaskSource* source = transform_linked_mask_source(*layer)) {
                job.masks.emplace_back(id, *source);
            }
        }
    };
    for (const std::uint64_t id : target_ids) {
        add_mask(id);
    }
    // These layers move their mask alone: they get no entry in job.targets, so their pixels are
    // not resampled.
    for (const std::uint64_t id : s.mask_only_ids) {
        add_mask(id);
    }
    MultiRenderResult result;
    if (!wait) {
        try {
            result = render_multi_targets(job);
        } catch (const std::exception&) {
            result = MultiRenderResult{};
        }
    } else {
        // The job is moved into the task, so the second thread reads nothing of this widget. The
        // local job is spent afterwards, which is why the delta is asked from the session again
        // below. Standard exceptions are caught inside the task and come back as an empty result.
        std::future<MultiRenderResult> future = std::async(std::launch::async, [job = std::move(job)] {
            sleep_for_render_test_delay();
            try {
                return render_multi_targets(job);
            } catch (const std::exception&) {
                return MultiRenderResult{};
            }
        });
        // Kept to compare identity after the wait; the pointer is not followed, as the document
        // may have been replaced by then.
        const Document* document = document_;
        const QTransform delta = transform_session_delta();
        const std::uint64_t generation = ++transform_rest_generation_;  // a refresh inside the wait supersedes this
        // Events handled during the wait can delete the canvas. The guard then turns null, and no
        // member may be touched after that.
        QPointer<CanvasWidget> self(this);
        (void)wait_for_processing_operation(
            [&future] { return future.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; }, true);
        // Blocks for the rest of the render if the wait came back early, so the task has ended on
        // every path below.
        result = future.get();
        if (!self) {
            return;
        }
        // Events ran during the wait: the result serves only the same session over the same targets.
        const FreeTransformSession& now = free_transform_;
        // Built with the same filter as target_ids, so equal lists mean the same targets in the
        // same order. A target layer deleted during the wait makes the lists differ.
        std::vector<std::uint64_t> now_ids;
        for (const TransformTarget& target : now.targets) {
            if (document_ != nullptr && document_->find_layer(target.layer_id) != nullptr && !target.image.isNull()) {
                now_ids.push_back(target.layer_id);
            }
        }
        // A changed delta counts as well: patches drawn for the old placement would show the
        // layers where they no longer are. Returning here leaves the members alone, because a
        // refresh nested in the wait may have filled them with newer patches.
        if (!now.active || document_ != document || now_ids != target_ids || transform_session_delta() != delta ||
            transform_rest_generation_ != generation) {
            return;
        }
    }
    transform_preview_patches_ = std::move(result.patches);
    transform_preview_patches_rect_ = result.rect;
}

// ---- Drag proxies of one target.

namespace {

// Goes the other way from qrect_of, again turning anything empty into the default Rect.
[[nodiscard]] Rect rect_of(const QRect& r) { return r.isEmpty() ? Rect{} : Rect{r.x(), r.y(), r.width(), r.height()}; }

// Effects that are switched off count as no style, even when the layer has some set.
[[nodiscard]] bool style_renders(const Layer& layer) {
    return layer.layer_style().effects_visible && !layer.layer_style().empty();
}

[[nodiscard]] bool mask_affects(const Layer& layer) {
    return layer.mask() && raster_mask_affects_render(*layer.mask());
}

// The sibling list (the top level or a group's children) that holds the layer.
[[nodiscard]] const std::vector<Layer>* sibling_list_holding(const std::vector<Layer>& layers, std::uint64_t id) {
    // Searches depth first and returns a pointer into the document's own list, which holds only
    // until that list is changed.
    for (const Layer& layer : layers) {
        if (layer.id() == id) {
            return &layers;
        }
        if (layer.kind() == LayerKind::group) {
            if (const std::vector<Layer>* found = sibling_list_holding(layer.children(), id)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Unlike collect_non_target_ids, this lists adjustment layers too, so they are hidden along with
// the rest and cannot tint the kept layers.
void collect_non_group_ids_except(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& kept,
                                  std::vector<std::uint64_t>& out) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            collect_non_group_ids_except(layer.children(), kept, out);
        } else if (std::find(kept.begin(), kept.end(), layer.id()) == kept.end()) {
            out.push_back(layer.id());
        }
    }
}

// `image` as RGBA8888 with every alpha multiplied by the coverage, in row bands.
[[nodiscard]] QImage masked_by_coverage(const QImage& image, const std::vector<float>& coverage) {
    QImage out = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = out.width();
    const int height = out.height();
    // The plane must hold one value per pixel, row by row. With any other size the image is
    // returned unmasked rather than read past the plane's end.
    if (coverage.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return out;
    }
    // Detached once here: the bands write through the one buffer.
    std::uint8_t* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    parallel_for_row_bands(height, 64, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = bits + static_cast<qsizetype>(y) * stride;
            const float* c = coverage.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const float k = std::clamp(c[x], 0.0F, 1.0F);
                // Byte 3 of each pixel is the alpha. RGBA8888 is not premultiplied, so the colour
                // bytes stay as they are: alpha 200 with coverage 0.25 becomes 50.
                row[4 * x + 3] = static_cast<std::uint8_t>(std::lroundf(static_cast<float>(row[4 * x + 3]) * k));
            }
        }
    });
    return out;
}

}  // namespace

// The members are the clipped layers that directly follow the base among its siblings, up to the
// first unclipped layer or group. In the order A, B clipped, C clipped, D, E clipped, the base A
// yields B and C. The pointers lead into the document and last only as long as its layers stay
// unchanged.
std::vector<const Layer*> clip_run_members(const Document& document, const Layer& layer) {
    std::vector<const Layer*> out;
    if (layer.kind() != LayerKind::pixel || layer.clipped()) {
        return out;
    }
    const std::vector<Layer>* siblings = sibling_list_holding(document.layers(), layer.id());
    if (siblings == nullptr) {
        return out;
    }
    // The search cannot fail, because the list was chosen for holding this id; stepping past the
    // result is therefore valid.
    auto it = std::find_if(siblings->begin(), siblings->end(), [&](const Layer& l) { return l.id() == layer.id(); });
    for (++it; it != siblings->end() && it->clipped() && it->kind() != LayerKind::group; ++it) {
        out.push_back(&*it);
    }
    return out;
}

// The conditions describe what draw_transform_clip_group_preview can paint: a plain base with one
// opacity, and its members laid over it. Anything that would need real compositing, such as a
// blend mode, a mask or a style on the base, answers false.
bool transform_clip_group_preview_possible(const Document& document, const Layer& layer) {
    if (document.palette_editing() || document.format().color_model != ColorMode::rgb ||
        document.format().depth != BitDepth::u8) {
        return false;
    }
    if (layer.kind() != LayerKind::pixel || layer.clipped() || layer.blend_mode() != BlendMode::normal ||
        style_renders(layer) || mask_affects(layer) || layer_has_enabled_vector_mask(layer) ||
        layer_has_rendered_advanced_blending(layer) || artboard_owning_layer(document, layer.id()) != nullptr) {
        return false;
    }
    const std::vector<const Layer*> members = clip_run_members(document, layer);
    if (members.empty()) {
        return false;
    }
    bool any_visible = false;
    for (const Layer* member : members) {
        // Hidden members are passed over before the tests, so a hidden adjustment layer does not
        // rule the preview out.
        if (!member->visible()) {
            continue;
        }
        if (member->kind() == LayerKind::adjustment || member->blend_mode() != BlendMode::normal ||
            layer_has_rendered_advanced_blending(*member)) {
            return false;
        }
        any_visible = true;
    }
    // The preview is painted as one picture on top, so visible content above the run would be
    // covered by it. The last member marks the top of the run even when it is hidden.
    if (!any_visible || layer_has_visible_content_above(document, members.back()->id())) {
        return false;
    }
    std::vector<std::uint64_t> ancestors;
    if (!collect_layer_ancestor_groups(document.layers(), layer.id(), ancestors)) {
        return false;
    }
    // Each enclosing group has to be neutral, because the preview paints past the groups without
    // applying them. A layer at the top level has no ancestors, and all_of is true for an empty
    // list.
    return std::all_of(ancestors.begin(), ancestors.end(), [&document](std::uint64_t id) {
        const Layer* group = document.find_layer(id);
        return group != nullptr &&
               (group->blend_mode() == BlendMode::normal || group->blend_mode() == BlendMode::pass_through) &&
               group->opacity() >= 1.0F && group->fill_opacity() >= 1.0F && !style_renders(*group) &&
               !mask_affects(*group) && !layer_has_enabled_vector_mask(*group) &&
               !layer_has_rendered_advanced_blending(*group);
    });
}

// Reads only its arguments, so it serves both the live document on the GUI thread and a snapshot
// on a worker.
QImage render_transform_styled_proxy(const Document& document, std::uint64_t layer_id, const QRect& rect) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || rect.isEmpty()) {
        return QImage();
    }
    const Layer* board = artboard_owning_layer(document, layer_id);
    std::optional<Document> copy;
    // The copy is made only when the layer must be freed from something: a clipped layer's base is
    // among the layers hidden below, and an artboard would cut the picture at its edge.
    if (layer->clipped() || board != nullptr) {
        copy.emplace(document);
        if (Layer* target = copy->find_layer(layer_id)) {
            target->set_clipped(false);
        }
        if (board != nullptr) {
            if (Layer* group = copy->find_layer(board->id())) {
                group->clear_artboard();
            }
        }
    }
    const Document& source = copy ? *copy : document;
    std::vector<std::uint64_t> hidden;
    collect_non_target_ids(source.layers(), {layer_id}, hidden);
    return move_proxy_capped(render_pasteboard_patch(source, rect, hidden));
}

// Applies to a session over a single layer; several targets use the shared snapshot instead. Once
// the slow latch is set the answer is yes without measuring.
bool CanvasWidget::transform_drag_should_use_proxy_preview() const {
    const FreeTransformSession& s = free_transform_;
    if (document_ == nullptr || !s.targets.empty() || !s.target_layer_id || s.source_image.isNull()) {
        return false;
    }
    const Layer* layer = document_->find_layer(*s.target_layer_id);
    if (layer == nullptr) {
        return false;
    }
    if (transform_preview_slow_latched_) {
        return true;
    }
    const QSize size = s.source_image.size();
    const QRect mapped = transform_session_source_to_document(size)
                             .mapRect(QRectF(0.0, 0.0, size.width(), size.height()))
                             .toAlignedRect();
    // Widened before the multiplication: 60,000 by 60,000 pixels is 3.6 billion, more than a
    // 32-bit int holds.
    const std::int64_t a1 = static_cast<std::int64_t>(mapped.width()) * mapped.height();
    // The effect area is cut to the document, while the area of the mapped image above is not, so
    // a layer enlarged far past the edges still counts in full.
    const QRect effect = qrect_of(layer_bounds_with_effects(*layer, rect_of(mapped))).intersected(document_rect());
    const std::int64_t a2 = effect.isEmpty() ? 0 : static_cast<std::int64_t>(effect.width()) * effect.height();
    const double base = style_renders(*layer) ? 1'000'000.0 : 4'000'000.0;
    const int threads = std::clamp(hardware_worker_threads(), 1, 16);
    // With 8 threads the budget is 8 * 0.0625 * 4,000,000 = 2,000,000 pixels, so a mapped image of
    // 1600 by 1250 just reaches it. A layer whose style renders has a quarter of that, 500,000.
    const auto budget = static_cast<std::int64_t>(threads * 0.0625 * base);
    return std::max(a1, a2) >= budget;
}

void CanvasWidget::ensure_transform_proxy_image() {
    const FreeTransformSession& s = free_transform_;
    const Layer* layer = document_ != nullptr && s.targets.empty() && s.target_layer_id
                             ? document_->find_layer(*s.target_layer_id)
                             : nullptr;
    // Set before the early return, so the opacity follows the layer on each call even when the
    // image is already cached.
    transform_proxy_opacity_ = layer != nullptr ? static_cast<double>(layer->opacity() * layer->fill_opacity()) : 1.0;
    if (!transform_proxy_image_.isNull() || s.source_image.isNull()) {
        return;
    }
    QImage image = s.source_image;
    bool masked = false;
    if (layer != nullptr && !s.floating) {
        if (layer->mask() && !layer->mask()->disabled) {
            // An unlinked mask stays where it is; only a linked one travels with the pixels.
            masked = layer_mask_linked(*layer) && raster_mask_affects_render(*layer->mask());
        } else {
            masked = layer_has_enabled_vector_mask(*layer);
        }
    }
    if (masked) {
        // The window has the image's own size at the rounded origin of the source rectangle, which
        // gives masked_by_coverage the one value per pixel it requires.
        const Rect window{static_cast<int>(std::lround(s.source_rect.x())),
                          static_cast<int>(std::lround(s.source_rect.y())), image.width(), image.height()};
        image = masked_by_coverage(image, render_detail::build_mask_coverage_plane(*layer, window, std::nullopt));
    }
    transform_proxy_image_ = move_proxy_capped(image);
}

void CanvasWidget::request_transform_styled_proxy() {
    // One attempt is made until drop_transform_styled_proxy clears the flag, so a failed render is
    // not repeated on each call. The refusals below come before the flag is set and leave a later
    // call free to try.
    if (transform_styled_proxy_requested_) {
        return;
    }
    const FreeTransformSession& s = free_transform_;
    if (document_ == nullptr || !s.target_layer_id || !s.targets.empty() || s.floating || pending_warp_.active ||
        s.targets_selection) {
        return;
    }
    const Layer* layer = document_->find_layer(*s.target_layer_id);
    if (layer == nullptr || !style_renders(*layer) || document_->format().depth != BitDepth::u8 ||
        palette_snap_context() != nullptr) {
        return;
    }
    transform_styled_proxy_requested_ = true;
    const bool background = transform_background_renders_allowed();
    QRect area = qrect_of(layer_bounds_with_effects(*layer, layer->bounds()));
    const std::int64_t pixels = area.isEmpty() ? 0 : static_cast<std::int64_t>(area.width()) * area.height();
    // A smaller area keeps the parts outside the document, which a drag may bring into view.
    // 10,000 by 1,000 pixels stays whole in the background but is cut to the document when
    // rendered on the GUI thread.
    if (pixels > (background ? 32'000'000 : 8'000'000)) {
        area = area.intersected(document_rect());
    }
    if (area.isEmpty()) {
        return;
    }
    // The number travels with the render and is compared in finish_transform_styled_proxy, which
    // tells a current result from an outdated one.
    const std::uint64_t generation = ++transform_styled_proxy_generation_;
    transform_styled_proxy_in_flight_ = true;
    const std::uint64_t id = layer->id();
    if (!background) {
        QImage image;
        try {
            image = render_transform_styled_proxy(*document_, id, area);
        } catch (const std::exception&) {
            image = QImage();
        }
        finish_transform_styled_proxy(generation, std::move(image), area);
        return;
    }
    // The worker gets its own copy of the document, since edits to the live one can go on while it
    // renders.
    auto snapshot = std::make_shared<const Document>(*document_);
    QPointer<CanvasWidget> canvas(this);
    QObject* application = QCoreApplication::instance();
    // The canvas pointer is only carried through the worker; it is tested and followed in the
    // queued call. The application object is fetched beforehand on this thread.
    run_tracked_background_worker([application, canvas, snapshot, id, area, generation] {
        QImage image;
        try {
            image = render_transform_styled_proxy(*snapshot, id, area);
        } catch (...) {
            image = QImage();
        }
        if (application == nullptr) {
            return;
        }
        // Queued on the application object and not on the canvas, which may be gone when the
        // render ends. The queued call runs in the application's thread, and there the guarded
        // pointer shows whether the canvas still exists.
        QMetaObject::invokeMethod(
            application,
            [canvas, generation, image = std::move(image), area]() mutable {
                if (canvas) {
                    (void)canvas->run_event_work(
                        [&] { canvas->finish_transform_styled_proxy(generation, std::move(image), area); });
                }
            },
            Qt::QueuedConnection);
    });
}

void CanvasWidget::finish_transform_styled_proxy(std::uint64_t generation, QImage image, QRect rect) {
    // An outdated result leaves before the in-flight flag is cleared, as the flag may by now
    // belong to a newer request.
    if (generation != transform_styled_proxy_generation_) {
        return;
    }
    transform_styled_proxy_in_flight_ = false;
    if (!free_transform_.active || image.isNull() || rect.isEmpty()) {
        return;
    }
    transform_styled_proxy_image_ = std::move(image);
    transform_styled_proxy_rect_ = rect;
    // Repaints only when the proxy is on screen at this moment; otherwise the image simply waits
    // for the next paint that uses it.
    if (transform_proxy_preview_active_ && free_transform_.targets.empty() && rect.isValid() && isVisible()) {
        update();
    }
}

// A running worker is not stopped. Raising the generation makes its result fail the test on
// arrival, and clearing the requested flag lets a new render start.
void CanvasWidget::drop_transform_styled_proxy() {
    ++transform_styled_proxy_generation_;
    transform_styled_proxy_in_flight_ = false;
    transform_styled_proxy_requested_ = false;
    transform_styled_proxy_image_ = QImage();
    transform_styled_proxy_rect_ = QRect();
}

// ---- The clip-group preview.

bool CanvasWidget::ensure_transform_clip_group_image() {
    if (!transform_clip_group_image_.isNull()) {
        return true;
    }
    const FreeTransformSession& s = free_transform_;
    const Layer* layer = document_ != nullptr && s.targets.empty() && s.target_layer_id
                             ? document_->find_layer(*s.target_layer_id)
                             : nullptr;
    if (layer == nullptr) {
        return false;
    }
    // The members are unclipped in this copy because their base is hidden in the render and they
    // are wanted in full. The clipping to the base comes back when the preview is drawn, at the
    // base's new place.
    Document copy = *document_;
    std::vector<std::uint64_t> kept;
    QRect area;
    for (const Layer* member : clip_run_members(*document_, *layer)) {
        if (!member->visible()) {
            continue;
        }
        kept.push_back(member->id());
        area |= qrect_of(layer_bounds_with_effects(*member, layer_pixel_bounds(*member)));
        if (Layer* unclipped = copy.find_layer(member->id())) {
            unclipped->set_clipped(false);
        }
    }
    area = area.intersected(document_rect());
    if (kept.empty() || area.isEmpty()) {
        return false;
    }
    std::vector<std::uint64_t> hidden;
    // Takes the ids from the copy, base included, so the picture shows the visible members and
    // nothing else.
    collect_non_group_ids_except(copy.layers(), kept, hidden);
    QImage image;
    try {
        image = qimage_from_document_rect_with_hidden_layers(copy, area, true, hidden);
    } catch (const std::exception&) {
        image = QImage();
    }
    transform_clip_group_image_ = move_proxy_capped(image);
    transform_clip_group_rect_ = area;
    // This is the base's own opacity. It is applied when the base is drawn; the members have
    // theirs in the picture already.
    transform_proxy_opacity_ = static_cast<double>(layer->opacity() * layer->fill_opacity());
    return !transform_clip_group_image_.isNull();
}

void CanvasWidget::draw_transform_clip_group_preview(QPainter& painter) const {
    const FreeTransformSession& s = free_transform_;
    const QImage& source = s.source_image;
    if (source.isNull() || transform_clip_group_image_.isNull()) {
        return;
    }
    const QTransform to_widget = view_transform().to_widget();
    // Source pixels go to the document through the session's transform and from there to the
    // widget through the view.
    const QTransform map = transform_session_source_to_document(source.size()) * to_widget;
    // One pixel is added on each side for the soft edge that smooth scaling leaves, and the rest
    // is cut to the visible view, so a large zoom does not allocate a huge image.
    const QRect area = map.mapRect(QRectF(0.0, 0.0, source.width(), source.height()))
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(overlay_view_rect());
    if (area.isEmpty()) {
        return;
    }
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // The buffer has device pixels: an area of 300 by 200 at a ratio of 1.5 gives 450 by 300. With
    // the ratio set on the image, the painter below still works in widget units.
    QImage layer_image(static_cast<int>(std::lround(area.width() * ratio)),
                       static_cast<int>(std::lround(area.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    if (layer_image.isNull()) {
        return;
    }
    layer_image.setDevicePixelRatio(ratio);
    layer_image.fill(Qt::transparent);
    {
        QPainter p(&layer_image);
        // Shifts the buffer so that widget coordinates can be used unchanged in both drawings.
        p.translate(-area.topLeft());
        // The saved state keeps the base's opacity and transform from reaching the members, which
        // are drawn in widget coordinates at full opacity.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        transform_interpolation_ != TransformInterpolation::nearest_neighbor);
        p.setOpacity(transform_proxy_opacity_);
        // Combined with the shift above instead of replacing it; without the true, the base would
        // miss the buffer's offset.
        p.setTransform(map, true);
        p.drawImage(QPointF(0.0, 0.0), source);
        p.restore();
        // The members show only where the moved base now is.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The members are drawn at their unmoved place in the document while the base slides
        // beneath them. This composition mode keeps the alpha already there: where the base has 0
        // nothing appears, and where it has half it stays at half.
        p.drawImage(widget_rect_for_document_rect(QRectF(transform_clip_group_rect_)), transform_clip_group_image_);
    }
    painter.drawImage(area.topLeft(), layer_image);
}

// Resets the images together with the rectangles, level and flags that describe them, so none
// outlives its picture. The styled proxy goes through its own drop, which also outdates a render
// still running. The composited patches and the slow latch are not reset here.
void CanvasWidget::clear_transform_proxy_caches() {
    transform_multi_snapshot_ = QImage();
    transform_multi_snapshot_rect_ = QRect();
    transform_multi_snapshot_level_ = 0;
    transform_multi_artboard_rect_.reset();
    transform_proxy_preview_active_ = false;
    transform_proxy_image_ = QImage();
    transform_proxy_opacity_ = 1.0;
    drop_transform_styled_proxy();
    transform_clip_group_possible_ = false;
    transform_clip_group_shown_ = false;
    transform_clip_group_image_ = QImage();
    transform_clip_group_rect_ = QRect();
}

}  // namespace velmor::ui
