// The Move drag's proxy preview on large documents: the moving layers
// rendered alone once per set of layers and preview level, on the GUI thread
// or on a background worker, drawn shifted over the move base cache; and the
// caches a committed drag keeps so that the next drag of the same layers
// starts at once. GUI thread only, apart from the worker, which touches only
// its own copies and the shared cancel flag.

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_tree.h"
#include "core/model/preview_scale.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/display_mip.h"
#include "ui/canvas/move_proxy_geometry.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

// What a worker hands back to the GUI thread.
struct CanvasWidget::MovePreviewResult {
    // Becomes null if the widget is destroyed while the worker runs; it is read only back on the
    // GUI thread.
    QPointer<CanvasWidget> canvas;
    // Compared with move_preview_serial_ on return; any later request or cancel has moved that on
    // and makes this result stale.
    std::uint64_t serial = 0;
    int level = 0;
    std::uint64_t latch_key = 0;
    std::shared_ptr<const Document> reduced;
    // Set only when the worker built the reduced document itself, so that its scale cache can be
    // kept even if the images come too late.
    bool reduced_built = false;
    std::shared_ptr<PreviewScaleCache> cache;
    // The generation at the time of the request. The cache is put back from a stale result only if
    // this still matches.
    std::uint64_t cache_generation = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::vector<std::uint64_t> ids;  // sorted
    // Where the layers were rendered, that is, after the shift. Subtracting the shift gives their
    // place in the document.
    QRect render_rect;               // document pixels
    QPoint shift;
    // True when part of the layers fell outside the canvas even after the shift, so the proxy
    // lacks those pixels.
    bool not_contained = false;
    QImage base;
    QImage proxy;
};

namespace {

[[nodiscard]] std::int64_t area_of(const QRect& rect) {
    // Widened before multiplying: 60000 by 60000 pixels would overflow an int.
    return rect.isEmpty() ? 0 : static_cast<std::int64_t>(rect.width()) * rect.height();
}

// Rounds away from zero, so a shift never gets shorter: with a cell of 4, 5 becomes 8 and -5
// becomes -8. Multiples of the cell make the division in move_proxy_shifted_bounds exact.
[[nodiscard]] int rounded_away_to_cell(int value, int cell) {
    if (cell <= 1 || value % cell == 0) {
        return value;
    }
    return value > 0 ? (value / cell + 1) * cell : (value / cell - 1) * cell;
}

// The smallest move that brings a span inside the canvas or, if it is longer, makes it cover the
// canvas. Start -30, length 100, size 500 gives 30. Start 50, length 600, size 500 gives -50. The
// min and max keep the clamp limits in order when the free space is negative.
[[nodiscard]] int axis_shift(int start, int length, int size) {
    const int free_space = size - length;
    const int clamped = std::clamp(start, std::min(free_space, 0), std::max(free_space, 0));
    return clamped - start;
}

// The binary search needs ascending ids, hence the sorted copies the callers make.
[[nodiscard]] bool contains_id(const std::vector<std::uint64_t>& sorted_ids, std::uint64_t id) {
    return std::binary_search(sorted_ids.begin(), sorted_ids.end(), id);
}

// Every leaf that is not moving; adjustment layers stay and apply to the moving layers.
void collect_hidden_ids(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& sorted_moving,
                        std::vector<std::uint64_t>& out) {
    for (const Layer& layer : layers) {
        // Groups are walked into but not listed themselves, since hiding one would take the moving
        // layers inside it along.
        if (layer.kind() == LayerKind::group) {
            collect_hidden_ids(layer.children(), sorted_moving, out);
        } else if (layer.kind() != LayerKind::adjustment && !contains_id(sorted_moving, layer.id())) {
            out.push_back(layer.id());
        }
    }
}

// The top-level artboards holding a moving layer; they must not clip the proxy.
[[nodiscard]] std::vector<std::uint64_t> moving_artboard_ids(const Document& document,
                                                             const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint64_t> out;
    for (const Layer& layer : document.layers()) {
        if (layer_is_artboard(layer) && std::any_of(ids.begin(), ids.end(), [&layer](std::uint64_t id) {
                return layer_contains_descendant(layer, id);
            })) {
            out.push_back(layer.id());
        }
    }
    return out;
}

[[nodiscard]] Document without_artboard_records(const Document& source, const std::vector<std::uint64_t>& artboards) {
    // Works on a copy, because the source may be the document shared with the canvas.
    Document copy = source;
    for (const std::uint64_t id : artboards) {
        if (Layer* layer = copy.find_layer(id)) {
            layer->clear_artboard();
        }
    }
    return copy;
}

[[nodiscard]] std::vector<LayerBoundsPair> move_proxy_shifted_bounds(const Document& document,
                                                                     const std::vector<std::uint64_t>& ids,
                                                                     QPoint shift, int level) {
    // The shift is in document pixels, while the bounds belong to the document of that level. At
    // level 2 the cell is 4, so a shift of 8 moves the bounds by 2.
    const int cell = 1 << level;
    std::vector<LayerBoundsPair> out;
    for (const std::uint64_t id : ids) {
        if (const Layer* layer = document.find_layer(id)) {
            Rect bounds = layer->bounds();
            bounds.x += shift.x() / cell;
            bounds.y += shift.y() / cell;
            out.emplace_back(id, bounds);
        }
    }
    return out;
}

// The moving layers alone over transparency, placed `shift` away when it is not zero.
[[nodiscard]] QImage render_move_proxy(const Document& source, const QRect& rect,
                                       const std::vector<std::uint64_t>& hidden, const std::vector<std::uint64_t>& ids,
                                       QPoint shift, int level) {
    // Layers already in place are rendered as they are; only a shift needs replacement bounds,
    // which leave the document itself unchanged.
    if (shift.isNull()) {
        return move_proxy_capped(qimage_from_document_rect_with_hidden_layers_banded(source, rect, true, hidden));
    }
    return move_proxy_capped(qimage_from_document_rect_with_hidden_layers_and_layer_bounds_banded(
        source, rect, true, hidden, move_proxy_shifted_bounds(source, ids, shift, level)));
}

// The proxy's place for the moving layers at a preview level.
struct ProxyGeometry {
    QPoint shift;
    bool not_contained = false;
    QRect render_rect;  // document pixels
    std::vector<std::uint64_t> hidden;
};

[[nodiscard]] ProxyGeometry proxy_geometry(const Document& document, const QRect& united,
                                           const std::vector<std::uint64_t>& sorted_ids, int level) {
    ProxyGeometry g;
    const QRect document_rect(0, 0, document.width(), document.height());
    // Layers partly off the canvas are rendered at a shifted place, so that one image holds as
    // much of them as possible and can be drawn at any offset.
    g.shift = move_proxy_shift(united, document_rect.size(), 1 << level);
    const QRect shifted = united.translated(g.shift);
    // Can be true even for layers that would fit, as rounding to the cell may push them over the
    // far edge. At cell 4, a span of 498 at -1 on a canvas of 500 shifts by 4 and ends at 501.
    g.not_contained = !document_rect.contains(shifted);
    g.render_rect = shifted.intersected(document_rect);
    // Aligned so that the rect covers whole pixels of the reduced document, then cut again, since
    // aligning can reach past the canvas edge.
    if (level >= 1 && !g.render_rect.isEmpty()) {
        g.render_rect = rect_aligned_to_mip_grid(g.render_rect, level).intersected(document_rect);
    }
    collect_hidden_ids(document.layers(), sorted_ids, g.hidden);
    return g;
}

[[nodiscard]] std::vector<std::uint64_t> sorted_copy(std::vector<std::uint64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// The result is zero for an empty rect and for layers that already lie inside the canvas.
QPoint move_proxy_shift(const QRect& united, QSize size, int cell) noexcept {
    if (united.isEmpty()) {
        return QPoint();
    }
    return QPoint(rounded_away_to_cell(axis_shift(united.x(), united.width(), size.width()), cell),
                  rounded_away_to_cell(axis_shift(united.y(), united.height(), size.height()), cell));
}

QImage move_proxy_capped(const QImage& image) {
    if (image.isNull()) {
        return QImage();
    }
    // Above the limit both sides shrink by the same factor: four times too many pixels gives a
    // factor of 0.5. The image is stretched back over its document rect when drawn, so only
    // sharpness is lost. The minimum of 1 keeps very thin images from vanishing.
    const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
    if (pixels <= kMoveProxyMaxPixels) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const double factor = std::sqrt(static_cast<double>(kMoveProxyMaxPixels) / static_cast<double>(pixels));
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * factor)));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- Artboards (their own services decide when they exist).

namespace {

// The moving layers' effect area at the drag's start, and the ids of those that exist.
[[nodiscard]] QRect moving_union(const Document& document, const std::vector<CanvasWidget::MovingLayer>& moving,
                                 std::vector<std::uint64_t>& ids) {
    // Taken at offset zero, the position before the drag. Ids are appended to the caller's list,
    // and layers no longer in the document are left out.
    QRect united;
    for (const CanvasWidget::MovingLayer& entry : moving) {
        if (const Layer* layer = document.find_layer(entry.id)) {
            ids.push_back(entry.id);
            united |= CanvasWidget::moving_layer_effect_rect(*layer, entry, QPoint());
        }
    }
    return united;
}

}  // namespace

// ---- The proxy image.

bool CanvasWidget::ensure_move_proxy_image() {
    // An existing image is taken as it is, without checking layers or level, so whatever makes it
    // outdated has to clear it first.
    if (!move_proxy_image_.isNull()) {
        return true;
    }
    if (document_ == nullptr || moving_layers_.empty()) {
        return false;
    }
    if (!move_proxy_allowed_for_artboards()) {
        return false;
    }
    std::vector<std::uint64_t> ids;
    const QRect united = moving_union(*document_, moving_layers_, ids);
    if (united.isEmpty()) {
        return false;
    }
    // Prefers the reduced document of the current zoom. If there is none, level stays 0 and the
    // full document is rendered, which the pixel limit below then guards.
    const int view_level = preview_composite_level_for_zoom(zoom_);
    const Document* source = document_;
    int level = 0;
    if (view_level >= 1) {
        if (const Document* scaled = preview_scaled_document_for_level(view_level)) {
            source = scaled;
            level = view_level;
        }
    }
    const ProxyGeometry g = proxy_geometry(*document_, united, sorted_copy(ids), level);
    if (g.render_rect.isEmpty() || (level == 0 && area_of(g.render_rect) > kMoveProxyMaxRenderPixels)) {
        return false;
    }
    // Declared outside the block because source points into it until the render is done.
    std::optional<Document> snapshot;
    if (document_has_artboards(*source)) {
        snapshot.emplace(move_proxy_snapshot_source(*source));
        source = &*snapshot;
    }
    const QRect rect = level >= 1 ? preview_scaled_document_rect(g.render_rect, level) : g.render_rect;
    QImage image;
    try {
        image = render_move_proxy(*source, rect, g.hidden, ids, g.shift, level);
    } catch (const std::exception&) {
        // A failed render ends as a null image and a false return, and the proxy members stay as
        // they were.
        image = QImage();
    }
    if (image.isNull()) {
        return false;
    }
    move_proxy_image_ = std::move(image);
    // Undoes the shift: layers rendered at 0 with a shift of 30 belong at -30.
    move_proxy_rect_ = g.render_rect.translated(-g.shift);
    move_proxy_not_contained_ = g.not_contained;
    return true;
}

void CanvasWidget::clear_move_proxy() {
    move_proxy_mode_ = false;
    move_proxy_image_ = QImage();
    move_proxy_rect_ = QRect();
    move_proxy_not_contained_ = false;
}

// Covers the proxy at both offsets, cut to the canvas. The outline's area is added after the cut,
// so it may reach beyond.
QRect CanvasWidget::move_proxy_dirty_rect(QPoint from, QPoint to) const {
    if (document_ == nullptr || !move_proxy_rect_.isValid()) {
        return QRect();
    }
    const QRect document(0, 0, document_->width(), document_->height());
    QRect rect = (move_proxy_rect_.translated(from) | move_proxy_rect_.translated(to)).adjusted(-2, -2, 2, 2);
    rect = rect.intersected(document);
    const QRect outline = moving_layers_outline_dirty_rect(from, to);
    return outline.isValid() ? rect | outline : rect;
}

void CanvasWidget::draw_move_proxy(QPainter& painter, const QImage& proxy, const QRect& rect,
                                   const std::optional<QRect>& clip) {
    if (proxy.isNull() || !rect.isValid()) {
        return;
    }
    painter.save();
    if (clip) {
        // Intersects with a clip the painter already has, instead of replacing it.
        painter.setClipRect(widget_rect_for_document_rect(QRectF(*clip)), Qt::IntersectClip);
    }
    // The image may be reduced or capped and so smaller than its target, hence the smooth scaling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(widget_rect_for_document_rect(QRectF(rect)), proof_display_image(proxy));
    painter.restore();
}

// ---- The background preview.

bool CanvasWidget::request_move_preview() {
    if (document_ == nullptr || moving_layers_.empty()) {
        return false;
    }
    if (!move_proxy_allowed_for_artboards()) {
        return false;
    }
    // Set before the test for a running worker. If that worker's result turns out unusable,
    // finish_move_preview sees the flag and starts a new request.
    set_move_preview_requested(true);
    if (move_preview_request_in_flight_) {
        return true;  // the running worker will do
    }
    const std::uint64_t serial = ++move_preview_serial_;
    const int level = preview_composite_level_for_zoom(zoom_);
    const std::uint64_t latch_key = move_live_latch_key();
    // The worker reads this copy, so the document can be edited on the GUI thread in the meantime.
    auto document = std::make_shared<const Document>(*document_);
    std::shared_ptr<const Document> reduced;
    if (level >= 1 && preview_scaled_document_ && preview_scaled_level_ == level) {
        reduced = preview_scaled_document_;  // never written: sharing it is a copy
    }
    // Copied because the worker writes to it while building the reduced document.
    auto cache = preview_scale_cache_ ? std::make_shared<PreviewScaleCache>(*preview_scale_cache_)
                                      : std::make_shared<PreviewScaleCache>();
    std::vector<std::uint64_t> ids;
    const QRect united = moving_union(*document_, moving_layers_, ids);
    std::vector<std::uint64_t> sorted_ids = sorted_copy(ids);
    const ProxyGeometry g = proxy_geometry(*document_, united, sorted_ids, level);
    std::vector<std::uint64_t> artboards = moving_artboard_ids(*document_, ids);
    // A base of the same level is handed along so that the worker need not render it again; a null
    // image makes it do so.
    QImage base = move_base_level_ == level ? move_base_cache_ : QImage();
    // Each job gets its own flag, so cancelling an earlier one cannot stop this one.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    move_preview_cancel_flag_ = cancel;
    move_preview_request_in_flight_ = true;
    move_preview_job_serial_ = serial;
    move_preview_job_ids_ = sorted_ids;
    move_preview_job_level_ = level;

    auto result = std::make_shared<MovePreviewResult>();
    result->canvas = this;
    result->serial = serial;
    result->level = level;
    result->latch_key = latch_key;
    result->reduced = std::move(reduced);
    result->cache = std::move(cache);
    result->cache_generation = preview_scale_cache_generation_;
    result->cancel = cancel;
    result->ids = std::move(sorted_ids);
    result->render_rect = g.render_rect;
    result->shift = g.shift;
    result->not_contained = g.not_contained;
    result->base = std::move(base);
    // The result is posted to the application object, which does not depend on the canvas still
    // being there.
    QObject* application = QCoreApplication::instance();
    run_tracked_background_worker([application, result, document, ids = std::move(ids), hidden = g.hidden,
                                   artboards = std::move(artboards)] {
        sleep_for_render_test_delay();
        MovePreviewResult& r = *result;
        try {
            if (r.level >= 1 && !r.reduced) {
                r.reduced =
                    std::make_shared<const Document>(build_preview_scaled_document(*document, r.level, r.cache.get()));
                r.reduced_built = true;
            }
            const Document& source = r.reduced ? *r.reduced : *document;
            const int level = r.reduced ? r.level : 0;
            // The base is the whole canvas with the moving layers hidden, the picture the proxy is
            // drawn over.
            if (!r.cancel->load() && r.base.isNull()) {
                r.base = qimage_from_document_rect_with_hidden_layers_banded(
                             source, QRect(0, 0, source.width(), source.height()), true, r.ids)
                             .convertToFormat(QImage::Format_RGBA8888);
            }
            // Cancel is tested again before the second costly render.
            const bool skip = r.cancel->load() || r.render_rect.isEmpty() ||
                              (level == 0 && area_of(r.render_rect) > kMoveProxyMaxRenderPixels);
            if (!skip) {
                std::optional<Document> plain;
                if (!artboards.empty()) {
                    plain.emplace(without_artboard_records(source, artboards));
                }
                const QRect rect = level >= 1 ? preview_scaled_document_rect(r.render_rect, level) : r.render_rect;
                r.proxy = render_move_proxy(plain ? *plain : source, rect, hidden, ids, r.shift, level);
            }
        } catch (...) {
            // Both images go together, since finish_move_preview uses them only as a pair. A
            // reduced document built before the failure stays in the result.
            r.base = QImage();
            r.proxy = QImage();
        }
        if (application != nullptr) {
            QMetaObject::invokeMethod(
                application,
                [result] {
                    if (CanvasWidget* canvas = result->canvas.data()) {
                        (void)canvas->run_event_work([&] { canvas->finish_move_preview(*result); });
                    }
                },
                Qt::QueuedConnection);
        }
    });
    return true;
}

void CanvasWidget::finish_move_preview(const MovePreviewResult& result) {
    // Cleared first, so that the new request further down can start a worker.
    move_preview_request_in_flight_ = false;
    const int current_level = preview_composite_level_for_zoom(zoom_);
    const bool valid = !result.cancel->load() && result.serial == move_preview_serial_ && result.level == current_level;
    // The drag was committed while this worker was running. The pending mark is used up even if
    // the result is no longer valid.
    bool committed = move_preview_commit_pending_ && move_preview_commit_serial_ == result.serial;
    QPoint committed_offset;
    if (committed) {
        move_preview_commit_pending_ = false;
        committed_offset = valid ? move_preview_commit_offset_ : QPoint();
        committed = valid;
    }
    // A live result must also match the current latch key, while one after a commit is only kept
    // for the next drag.
    const bool live = valid && move_drag_active_ && result.latch_key == move_live_latch_key();
    const bool after_commit = committed && !move_drag_active_;
    if (!live && !after_commit) {
        // The images are of no use, but the scale cache filled by the worker still is, as long as
        // level and generation match.
        if (result.reduced_built && document_ != nullptr &&
            result.cache_generation == preview_scale_cache_generation_ && result.level == current_level) {
            preview_scale_cache_ = result.cache;
        }
        if (move_preview_requested_ && move_drag_active_) {
            (void)request_move_preview();
        }
        return;
    }
    if (live) {
        set_move_preview_requested(false);
    }
    if (result.reduced && !(committed && preview_scaled_document_ && preview_scaled_level_ == result.level)) {
        preview_scaled_document_ = result.reduced;
        preview_scaled_level_ = result.level;
        ++preview_scaled_generation_;
        preview_scale_cache_ = result.cache;
        // The worker's copy dates from before the commit, so the moved layers still have their old
        // bounds in it.
        if (committed) {
            retarget_preview_scaled_for_committed_move(result.ids);
        }
    }
    if (!result.base.isNull() && !result.proxy.isNull()) {
        clear_move_base_cache();
        move_base_cache_ = result.base;
        move_base_level_ = result.reduced ? result.level : 0;
        // An incomplete proxy is accepted for the running drag only and not kept for a later one.
        if (live || !result.not_contained) {
            move_proxy_image_ = result.proxy;
            // Rendered at 0 with a shift of 30 and committed with an offset of 50, the layers now
            // stand at 20. For a drag still running the offset is zero, as it is added when
            // drawing.
            move_proxy_rect_ = result.render_rect.translated(committed_offset - result.shift);
            move_proxy_not_contained_ = result.not_contained;
        }
        move_live_latched_ = true;
        move_live_latch_stored_key_ = result.latch_key;
        if (live) {
            move_outline_mode_ = false;
            move_proxy_mode_ = !move_proxy_image_.isNull();
            ++render_diagnostics_.move_proxy_previews;
        }
        if (after_commit) {
            retained_move_ids_ = result.ids;
            retained_move_level_ = move_base_level_;
        }
    }
    update();
}

// The ids must be sorted, since they are compared element by element with the job's sorted list.
bool CanvasWidget::move_preview_worker_serves(const std::vector<std::uint64_t>& sorted_ids) const {
    return move_preview_request_in_flight_ && move_preview_job_serial_ == move_preview_serial_ &&
           move_preview_cancel_flag_ && !move_preview_cancel_flag_->load() && move_preview_job_ids_ == sorted_ids &&
           move_preview_job_level_ == preview_composite_level_for_zoom(zoom_);
}

void CanvasWidget::cancel_move_preview() {
    // The new serial makes a result on its way stale, and the flag lets the worker skip work. The
    // in-flight mark stays until the worker reports back, so two never run at once for this
    // canvas.
    ++move_preview_serial_;
    move_preview_commit_pending_ = false;
    set_move_preview_requested(false);
    if (move_preview_cancel_flag_) {
        (void)move_preview_cancel_flag_->exchange(true);
    }
}

// ---- Retained caches.

void CanvasWidget::retain_move_preview_caches(const std::vector<std::uint64_t>& ids, QPoint offset,
                                              bool proxy_reusable) {
    move_proxy_mode_ = false;
    // Without a base the proxy has nothing to be drawn over, so everything is dropped.
    if (move_base_cache_.isNull()) {
        clear_retained_move_caches();
        return;
    }
    // A reusable proxy only changes place: the committed offset becomes part of its rect and the
    // next drag starts from zero.
    if (proxy_reusable) {
        move_proxy_rect_.translate(offset);
    } else {
        move_proxy_image_ = QImage();
        move_proxy_rect_ = QRect();
        move_proxy_not_contained_ = false;
    }
    retained_move_ids_ = sorted_copy(ids);
    retained_move_level_ = move_base_level_;
}

void CanvasWidget::invalidate_retained_move_caches() {
    cancel_move_preview();
    // The running drag may still be drawing from these caches, so they are only marked stale and
    // not freed under it.
    if (move_drag_active_ || move_drag_pending_) {
        retained_move_caches_stale_ = true;
        return;
    }
    clear_retained_move_caches();
}

void CanvasWidget::clear_retained_move_caches() {
    // Cancelled first, so that a late worker result cannot refill what is cleared here.
    cancel_move_preview();
    retained_move_ids_.clear();
    // Levels start at 0, so -1 matches none.
    retained_move_level_ = -1;
    clear_move_base_cache();
    clear_move_proxy();
}

void CanvasWidget::clear_preview_scaled_document() {
    // A running worker may hold the same reduced document; cancelling keeps its result from
    // bringing it back.
    cancel_move_preview();
    preview_scaled_document_.reset();
    preview_scaled_level_ = 0;
    ++preview_scaled_generation_;
}

void CanvasWidget::retarget_preview_scaled_for_committed_move(const std::vector<std::uint64_t>& ids) {
    if (!preview_scaled_document_ || preview_scaled_level_ <= 0 || document_ == nullptr) {
        return;
    }
    // Changed on a copy that then replaces the old one, because a worker may still be reading the
    // shared document.
    auto reduced = std::make_shared<Document>(*preview_scaled_document_);
    for (const std::uint64_t id : ids) {
        const Layer* full = document_->find_layer(id);
        Layer* preview = reduced->find_layer(id);
        // If a layer is missing on either side, the two documents no longer correspond, and the
        // reduced one is dropped whole instead of being left partly updated.
        if (full == nullptr || preview == nullptr) {
            clear_preview_scaled_document();
            return;
        }
        retarget_preview_scaled_layer_bounds(*preview, *full, preview_scaled_level_);
    }
    preview_scaled_document_ = std::move(reduced);
    ++preview_scaled_generation_;
}

}  // namespace velmor::ui
