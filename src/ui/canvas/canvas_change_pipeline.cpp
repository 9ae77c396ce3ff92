// The canvas change pipeline: every document change ends here and is turned
// into a patch of the render cache, a stale cache for the next paint, or a
// background refresh while the old frame stays on screen. On the way it
// cancels work the change makes obsolete and drops the derived caches.
// Whether the widget is shown decides only what is repainted: a canvas that
// was never shown (a hidden window, the agent connector's workspace) keeps
// its caches exactly like a shown one. GUI thread only.

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

constexpr std::int64_t kLargeDocumentPixels = 7'999'999;
constexpr std::int64_t kVeryLargeDocumentPixels = 199'999'999;
constexpr int kLargeDocumentLayers = 200;
constexpr int kMaxRegionRects = 64;
constexpr std::int64_t kFoldedDamageLimit = 65'536;
constexpr std::int64_t kFoldedRegionLimit = 20'000'000;
constexpr std::int64_t kDragRegionAsyncLimit = 20'000'000;
constexpr std::int64_t kDefaultLivePreviewMinArea = 1'000'000;
constexpr int kAnimationIntervalMs = 80;

[[nodiscard]] std::int64_t region_area(const QRegion& region) {
    std::int64_t area = 0;
    for (const QRect& rect : region) {
        if (rect.width() < 0 || rect.height() < 0) {
            continue;
        }
        area += static_cast<std::int64_t>(rect.width()) * rect.height();
    }
    return area;
}

[[nodiscard]] std::int64_t live_preview_async_refresh_min_area() {
    static const std::int64_t area = [] {
        const std::optional<std::string> text = environment_variable("VELMOR_LIVE_PREVIEW_ASYNC_MIN_AREA");
        if (!text) {
            return kDefaultLivePreviewMinArea;
        }
        std::int64_t value = 0;
        const char* first = text->data();
        const char* last = first + text->size();
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || value < 0) {
            return kDefaultLivePreviewMinArea;
        }
        return value;
    }();
    return area;
}

[[nodiscard]] int total_layer_count(const std::vector<Layer>& layers) {
    int count = 0;
    for (const Layer& layer : layers) {
        count += 1 + total_layer_count(layer.children());
    }
    return count;
}

[[nodiscard]] std::int64_t pixel_count(const Document& document) {
    return static_cast<std::int64_t>(document.width()) * document.height();
}

[[nodiscard]] QRegion outset_region(const QRegion& region, int padding) {
    if (padding <= 0) {
        return region;
    }
    QRegion grown;
    for (const QRect& rect : region) {
        grown += rect.adjusted(-padding, -padding, padding, padding);
    }
    return grown;
}

// The path from a top-level layer down to the layer with `id`; empty when absent.
bool find_layer_path(const std::vector<Layer>& layers, std::uint64_t id, std::vector<const Layer*>& path) {
    for (const Layer& layer : layers) {
        path.push_back(&layer);
        if (layer.id() == id || find_layer_path(layer.children(), id, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

// The painted layer of a stroke and the damage its effects add beyond the
// dab: the change region grown by the largest effect reach on the way from
// the top-level layer down to it. None when the layer is not in the tree.
[[nodiscard]] const Layer* expand_brush_damage(const Document& document, std::uint64_t active_layer_id,
                                               const QRegion& changed, QRegion& expanded) {
    std::vector<const Layer*> path;
    if (!find_layer_path(document.layers(), active_layer_id, path)) {
        return nullptr;
    }
    int padding = 0;
    for (const Layer* layer : path) {
        padding = std::max(padding, layer_effect_padding(*layer));
    }
    if (padding > 0) {
        expanded = outset_region(changed, padding);
    }
    return path.back();
}

}  // namespace

// ---- Small predicates and helpers.

bool CanvasWidget::has_document() const noexcept {
    return document_ != nullptr && document_->width() > 0 && document_->height() > 0;
}

bool CanvasWidget::render_cache_matches_document() const noexcept {
    return has_document() && !display_image_.isNull() &&
           display_image_.size() == QSize(document_->width(), document_->height());
}

bool CanvasWidget::document_is_large() const {
    return has_document() &&
           (pixel_count(*document_) > kLargeDocumentPixels ||
            total_layer_count(document_->layers()) >= kLargeDocumentLayers);
}

bool CanvasWidget::document_is_very_large() const {
    return has_document() &&
           (pixel_count(*document_) > kVeryLargeDocumentPixels ||
            total_layer_count(document_->layers()) >= kLargeDocumentLayers);
}

bool CanvasWidget::render_settled() const {
    if (display_image_dirty_ || async_refresh_running_ || move_commit_job_.pending || brush_realign_job_.pending ||
        move_preview_request_in_flight_ || transform_base_render_in_flight_ ||
        transform_composited_preview_in_flight_ || transform_styled_proxy_in_flight_) {
        return false;
    }
    return vector_preview_settled_;
}

bool CanvasWidget::stale_frame_stays_on_screen() const {
    return render_cache_matches_document() && document_is_large();
}

bool CanvasWidget::should_defer_full_refresh_to_async() const {
    return display_image_dirty_ && has_document() && !processing_operation_active() &&
           render_cache_matches_document() && document_is_large();
}

bool CanvasWidget::should_prepare_move_preview_async() const { return document_is_large(); }

bool CanvasWidget::should_defer_first_render_to_async() const {
    return has_document() && !processing_operation_active() && (display_image_dirty_ || display_image_.isNull()) &&
           !render_cache_matches_document() && document_is_very_large();
}

bool CanvasWidget::first_render_runs_in_background() const { return document_is_very_large(); }

bool CanvasWidget::live_preview_change_should_refresh_async(QRegion region, DocumentChangeReason reason) const {
    if (reason != DocumentChangeReason::Edit || !edit_locked_ || !has_document() ||
        region.isEmpty() || mask_display_mode_ != MaskDisplayMode::MaskHidden ||
        edit_target_ == LayerEditTarget::SmartFilterMask || processing_operation_active() ||
        !render_cache_matches_document()) {
        return false;
    }
    return region_area(region.intersected(document_rect())) >= live_preview_async_refresh_min_area();
}

// The two document-changed hooks are exclusive: setting one empties the other.
void CanvasWidget::set_document_changed_callback(std::function<void()> callback) {
    document_changed_reason_callback_ = nullptr;
    document_changed_callback_ = nullptr;
    document_changed_callback_ = std::move(callback);
}

void CanvasWidget::set_document_changed_callback(std::function<void(DocumentChangeReason)> callback) {
    document_changed_callback_ = nullptr;
    document_changed_reason_callback_ = nullptr;
    document_changed_reason_callback_ = std::move(callback);
}

bool CanvasWidget::tiling_ghosts_visible(const QRect& widget_rect) const {
    return tiling_preview_enabled_ && has_document() && !widget_rect.isEmpty();
}

std::vector<QPoint> CanvasWidget::tiling_direct_offsets(const QRect& widget_rect) const {
    // Without the tiling geometry every ghost is repainted with the whole widget.
    Q_UNUSED(widget_rect);
    return {};
}

bool CanvasWidget::editing_smart_filter_mask() const {
    return edit_target_ == LayerEditTarget::SmartFilterMask && !smart_filter_mask_.pixels.empty() &&
           document_ != nullptr && document_->find_layer(smart_filter_mask_.owner_id) != nullptr;
}

void CanvasWidget::clear_smart_filter_mask_edit_target() {
    smart_filter_mask_.pixels = PixelBuffer();
    smart_filter_mask_.owner_id = 0;
    smart_filter_mask_.before_edit.reset();
    smart_filter_mask_.pending_label.clear();
    smart_filter_mask_.dirty_region = QRegion();
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        edit_target_ = LayerEditTarget::Content;
        drop_mask_display_image();
        update();
    }
}

void CanvasWidget::clear_preview_scaled_document() {
    preview_scaled_document_.reset();
    preview_scaled_level_ = 0;
    ++preview_scaled_generation_;
    move_preview_request_in_flight_ = false;
}

void CanvasWidget::invalidate_retained_move_caches() {
    ++retained_move_cache_generation_;
    move_preview_request_in_flight_ = false;
    clear_move_base_cache();
}

void CanvasWidget::clear_transform_commit_hold() {
    transform_commit_hold_image_ = QImage();
    transform_commit_hold_level_ = 0;
    transform_commit_hold_keep_once_ = false;
}

void CanvasWidget::invalidate_outside_canvas() {
    if (show_outside_canvas_) {
        ++outside_canvas_generation_;
        update();
    }
}

void CanvasWidget::notify_document_changed(DocumentChangeReason reason) {
    invalidate_outside_canvas();
    invalidate_vector_preview();
    if (document_changed_reason_callback_) {
        document_changed_reason_callback_(reason);
    } else if (document_changed_callback_) {
        document_changed_callback_();
    }
}

// ---- Cancelling work.

QRegion CanvasWidget::cancel_brush_realign_job() {
    captured_brush_group_bases_.clear();
    captured_brush_group_bases_layer_id_ = 0;
    if (!brush_realign_job_.pending) {
        return QRegion();
    }
    const QRegion owed =
        brush_realign_job_.region + brush_realign_job_.refreshed_region + brush_realign_job_.waiting_region;
    brush_realign_job_ = BrushRealignJob{};
    return owed;
}

void CanvasWidget::cancel_async_render_cache_refresh() {
    invalidate_vector_preview();
    ++async_render_generation_;
    async_refresh_rerun_ = false;
    async_refresh_pending_ = false;
}

// ---- Brush damage.

void CanvasWidget::capture_brush_group_bases(bool consume) {
    // No group silhouette bases are cached yet; the capture only records for
    // which layer the next stroke change may reuse them.
    Q_UNUSED(consume);
    captured_brush_group_bases_.clear();
    captured_brush_group_bases_layer_id_ = document_ != nullptr ? document_->active_layer_id().value_or(0) : 0;
}

void CanvasWidget::start_brush_realign_job(std::uint64_t layer_id, const QRegion& realign, const QRegion& changed,
                                           std::vector<StrokePatchWindows::GroupBase> group_bases) {
    Q_UNUSED(changed);
    brush_realign_job_.pending = true;
    brush_realign_job_.layer_id = layer_id;
    brush_realign_job_.generation = ++brush_realign_generation_;
    brush_realign_job_.region = realign;
    brush_realign_job_.refreshed_region = QRegion();
    brush_realign_job_.waiting_region = QRegion();
    brush_realign_job_.group_bases = std::move(group_bases);
    ++render_diagnostics_.brush_realign_jobs;
    const std::uint64_t generation = brush_realign_job_.generation;
    // Realignment runs once the event loop is idle, after the dabs queued before it.
    QTimer::singleShot(0, this, [this, generation] { finish_brush_realign_job(generation); });
}

void CanvasWidget::finish_brush_realign_job(std::uint64_t generation) {
    if (!brush_realign_job_.pending || brush_realign_job_.generation != generation) {
        return;  // cancelled or replaced
    }
    const QRegion region = (brush_realign_job_.region + brush_realign_job_.waiting_region).intersected(document_rect());
    const std::uint64_t layer_id = brush_realign_job_.layer_id;
    brush_realign_job_ = BrushRealignJob{};
    if (region.isEmpty() || !render_cache_matches_document() || display_image_dirty_) {
        return;
    }
    StrokePatchWindows windows;
    windows.layer_ids.push_back(layer_id);
    refresh_render_cache_region(region, windows);
    QRegion widget_region;
    for (const QRect& rect : region) {
        widget_region += widget_repaint_rect_for_document_rect(rect);
    }
    update(widget_region);
}

// ---- Entry points.

void CanvasWidget::invalidate_render_cache_fully(DocumentChangeReason reason) {
    cancel_brush_realign_job();
    display_image_dirty_ = true;
    if (!stale_frame_stays_on_screen()) {
        invalidate_display_mip_cache();
    }
    notify_document_changed(reason);
    if (isVisible()) {
        update();
    }
}

void CanvasWidget::document_changed() {
    clear_transform_commit_hold();
    cancel_move_commit_job();
    cancel_brush_realign_job();
    cancel_async_render_cache_refresh();
    display_image_dirty_ = true;
    clear_preview_scaled_document();
    invalidate_retained_move_caches();
    drop_mask_display_image();
    if (!stale_frame_stays_on_screen()) {
        invalidate_display_mip_cache();
    }
    notify_document_changed(DocumentChangeReason::Edit);
    if (isVisible()) {
        update();
    }
}

void CanvasWidget::document_changed(QRect rect) { document_changed(QRegion(rect)); }

void CanvasWidget::document_changed(QRegion region) {
    document_changed_impl(std::move(region), false, DocumentChangeReason::Edit);
}

void CanvasWidget::document_changed_effect_bounds(QRect rect) { document_changed_effect_bounds(QRegion(rect)); }

void CanvasWidget::document_changed_effect_bounds(QRegion region) {
    document_changed_impl(std::move(region), true, DocumentChangeReason::Edit);
}

void CanvasWidget::document_changed_drag_region(QRegion region) {
    if (has_document() && render_cache_matches_document()) {
        const QRegion clipped = region.intersected(document_rect());
        if (async_refresh_pending_ || region_area(clipped) > kDragRegionAsyncLimit) {
            document_changed_async_preview_impl(false);
            return;
        }
    }
    const bool previous = std::exchange(drag_region_refresh_active_, true);
    document_changed_impl(std::move(region), true, DocumentChangeReason::Edit);
    drag_region_refresh_active_ = previous;
}

void CanvasWidget::document_changed_async_preview() { document_changed_async_preview_impl(false); }

void CanvasWidget::document_changed_async_preview_impl(bool keep_scaled_preview) {
    clear_transform_commit_hold();
    cancel_move_commit_job();
    cancel_brush_realign_job();
    if (!render_cache_matches_document()) {
        document_changed();
        return;
    }
    if (!keep_scaled_preview) {
        clear_preview_scaled_document();
    }
    invalidate_retained_move_caches();
    notify_document_changed(DocumentChangeReason::Edit);
    // The current frame and its mips stay on screen until the new one arrives.
    display_image_dirty_ = true;
    async_refresh_pending_ = true;
    if (async_refresh_running_) {
        async_refresh_rerun_ = true;
        return;
    }
    if (async_refresh_start_queued_) {
        return;
    }
    async_refresh_start_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        async_refresh_start_queued_ = false;
        if (async_refresh_pending_ && !async_refresh_running_) {
            start_async_render_cache_refresh();
        }
    });
}

void CanvasWidget::layer_visibility_changed(std::uint64_t layer_id) {
    if (document_ != nullptr && preview_scaled_document_) {
        const Layer* layer = document_->find_layer(layer_id);
        auto copy = std::make_shared<Document>(*preview_scaled_document_);
        if (Layer* scaled = copy->find_layer(layer_id); layer != nullptr && scaled != nullptr) {
            scaled->set_visible(layer->visible());
            preview_scaled_document_ = std::move(copy);
        } else {
            clear_preview_scaled_document();
        }
    }
    document_changed_async_preview_impl(true);
}

void CanvasWidget::force_refresh() {
    invalidate_outside_canvas();
    if (!has_document()) {
        return;
    }
    clear_transform_commit_hold();
    cancel_move_commit_job();
    cancel_brush_realign_job();
    cancel_async_render_cache_refresh();
    clear_preview_scaled_document();
    invalidate_retained_move_caches();

    QImage image = render_document_image_with_processing({});
    quantize_image_for_palette_display(image);
    display_image_ = std::move(image);
    display_image_dirty_ = display_image_.isNull();

    drop_mask_display_image();
    move_preview_patches_.clear();
    move_preview_patches_valid_ = false;
    ++render_diagnostics_.full_refreshes;
    ++render_diagnostics_.forced_refreshes;
    invalidate_display_mip_cache();
    refresh_curves_clipping_preview();
    if (status_callback_) {
        status_callback_(tr("Forced refresh"));
    }
    update();
}

void CanvasWidget::refresh_curves_clipping_preview() {
    // No clipping-preview settings can be set yet, so the image stays empty.
    curves_clipping_mips_.clear();
    curves_clipping_mips_key_ = 0;
    curves_clipping_image_ = QImage();
}

void CanvasWidget::document_changed_impl(QRegion region, bool effect_bounds, DocumentChangeReason reason) {
    // 1. Transform commit hold.
    if (transform_commit_hold_keep_once_) {
        transform_commit_hold_keep_once_ = false;
    } else {
        clear_transform_commit_hold();
    }

    // 2. A pending move commit owes its region.
    if (move_commit_job_.pending) {
        if (!region.isEmpty()) {
            region += move_commit_job_.region;
        }
        cancel_move_commit_job();
    }

    // 3. Brush mode.
    const std::optional<std::uint64_t> active_layer_id =
        document_ != nullptr ? document_->active_layer_id() : std::nullopt;
    bool brush_mode = false;
    if ((reason == DocumentChangeReason::StrokeInProgress || reason == DocumentChangeReason::StrokeFinished) &&
        !effect_bounds && active_layer_id) {
        if (edit_target_ == LayerEditTarget::Content) {
            brush_mode = true;
        } else if (edit_target_ == LayerEditTarget::LayerMask) {
            const Layer* layer = document_->find_layer(*active_layer_id);
            const bool feathered = layer != nullptr && layer->mask() && layer->mask()->feather > 0.0;
            brush_mode = !feathered;
        }
    }

    // 4. Captured group bases belong to the painted layer only.
    std::vector<StrokePatchWindows::GroupBase> bases = std::move(captured_brush_group_bases_);
    captured_brush_group_bases_.clear();
    const std::uint64_t bases_layer_id = std::exchange(captured_brush_group_bases_layer_id_, 0);
    if (!brush_mode || !active_layer_id || bases_layer_id != *active_layer_id) {
        bases.clear();
    }

    // 5. A realignment job of another layer, or outside a stroke, is obsolete.
    if (brush_realign_job_.pending && (!brush_mode || brush_realign_job_.layer_id != active_layer_id.value_or(0))) {
        const QRegion owed = cancel_brush_realign_job();
        if (!region.isEmpty()) {
            region += owed;
        }
    }

    // 6.
    if (edit_target_ == LayerEditTarget::SmartFilterMask && !editing_smart_filter_mask()) {
        clear_smart_filter_mask_edit_target();
    }

    // 7. Large live previews render in the background.
    if (live_preview_change_should_refresh_async(region, reason)) {
        ++render_diagnostics_.live_preview_async_changes;
        document_changed_async_preview_impl(false);
        return;
    }

    // 8.
    clear_preview_scaled_document();
    invalidate_retained_move_caches();
    cancel_async_render_cache_refresh();

    // 9. Mask display image.
    if (mask_display_mode_ != MaskDisplayMode::MaskHidden) {
        if (region.isEmpty() || is_component_edit_target(edit_target_)) {
            drop_mask_display_image();
        } else {
            refresh_mask_display_image(region);
        }
    }

    // 10.
    if (region.isEmpty() || display_image_dirty_ || display_image_.isNull()) {
        invalidate_render_cache_fully(reason);
        return;
    }

    // 11. Region route.
    StrokePatchWindows windows;
    QRegion realign_region;
    QRegion expanded;
    const Layer* painted = nullptr;
    bool fold = false;
    if (has_document()) {
        if (brush_mode) {
            painted = expand_brush_damage(*document_, *active_layer_id, region, expanded);
        }
        if (!effect_bounds && painted == nullptr) {
            region = outset_region(region, document_effect_padding(*document_));
        }

        // 12.
        const QRect bounds = document_rect();
        region = region.intersected(bounds);
        expanded = expanded.intersected(bounds);
        if (!expanded.isEmpty()) {
            if (brush_realign_job_.pending) {
                realign_region = expanded;
            } else if (region_area(expanded.subtracted(region)) < kFoldedDamageLimit) {
                region += expanded;
                fold = region_area(region) <= kFoldedRegionLimit;
            } else {
                realign_region = expanded;
            }
        }

        // 13.
        if (region.isEmpty()) {
            notify_document_changed(reason);
            return;
        }

        // 14.
        if (painted != nullptr) {
            windows.layer_ids.push_back(painted->id());
        }
        windows.group_bases = bases;
        const std::int64_t document_pixels = pixel_count(*document_);
        const bool small_enough = document_pixels == 0 || 2 * region_area(region) <= document_pixels || fold ||
                                  drag_region_refresh_active_;
        if (region.rectCount() > kMaxRegionRects || !small_enough) {
            invalidate_render_cache_fully(reason);
            return;
        }

        // 15.
        if (brush_realign_job_.pending) {
            brush_realign_job_.refreshed_region += region;
            brush_realign_job_.waiting_region += realign_region;
        } else if (!realign_region.isEmpty() && painted != nullptr) {
            start_brush_realign_job(painted->id(), realign_region, region, windows.group_bases);
        }
    }

    // 16.
    const bool began = !processing_operation_active();
    if (began) {
        begin_processing_operation(QString(), -1);
    }
    refresh_render_cache_region(region, windows);
    if (brush_mode) {
        capture_brush_group_bases(true);
    }
    if (began) {
        end_processing_operation();
    }
    notify_document_changed(reason);

    // 17. Repaint.
    QRegion widget_region;
    for (const QRect& rect : region) {
        widget_region += widget_repaint_rect_for_document_rect(rect);
    }
    const QRect widget_rect = rect();
    if (tiling_ghosts_visible(widget_rect)) {
        const std::vector<QPoint> offsets = tiling_direct_offsets(widget_rect);
        if (offsets.empty()) {
            update();
            return;
        }
        widget_region = QRegion();
        const int width = document_ != nullptr ? document_->width() : 0;
        const int height = document_ != nullptr ? document_->height() : 0;
        for (const QPoint& offset : offsets) {
            for (const QRect& rect : region) {
                widget_region +=
                    widget_repaint_rect_for_document_rect(rect.translated(offset.x() * width, offset.y() * height));
            }
        }
    }
    update(widget_region);
}

}  // namespace velmor::ui
