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
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/preview_scale.h"
#include "core/process/environment.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/render/style_mask_cache.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Compared with >, so a document counts as large from 8,000,000 pixels on, for example 4000 by
// 2000. style_windows_help takes the same number, with <=, as the biggest change it still computes
// in windows.
constexpr std::int64_t kLargeDocumentPixels = 7'999'999;
constexpr std::int64_t kVeryLargeDocumentPixels = 199'999'999;
constexpr int kLargeDocumentLayers = 200;
constexpr int kMaxRegionRects = 64;
// Strictly below this many extra pixels, the area touched by a moved gradient is drawn together
// with the brush damage: 255 by 257 (65,535) is folded in, 256 by 256 (65,536) is left to a
// background realignment.
constexpr std::int64_t kFoldedDamageLimit = 65'536;
constexpr std::int64_t kFoldedRegionLimit = 20'000'000;
constexpr std::int64_t kDragRegionAsyncLimit = 20'000'000;
constexpr std::int64_t kDefaultLivePreviewMinArea = 1'000'000;
constexpr int kAnimationIntervalMs = 80;

// The rects of a QRegion do not overlap, so the sum counts each pixel once. The product is taken
// in 64 bits because a single big rect could overflow int.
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
    // The variable is read once, on the first call; changing it later in the same process has no
    // effect.
    static const std::int64_t area = [] {
        const std::optional<std::string> text = environment_variable("VELMOR_LIVE_PREVIEW_ASYNC_MIN_AREA");
        if (!text) {
            return kDefaultLivePreviewMinArea;
        }
        std::int64_t value = 0;
        const char* first = text->data();
        const char* last = first + text->size();
        const auto [end, error] = std::from_chars(first, last, value);
        // The whole text must be a non-negative number. "1e6" stops parsing at the e, so end
        // differs from last and the default applies; "0" is accepted and lets a region of any area
        // qualify.
        if (error != std::errc() || end != last || value < 0) {
            return kDefaultLivePreviewMinArea;
        }
        return value;
    }();
    return area;
}

// A group counts itself as well as everything below it, so a group holding three layers adds 4.
[[nodiscard]] int total_layer_count(const std::vector<Layer>& layers) {
    int count = 0;
    for (const Layer& layer : layers) {
        count += 1 + total_layer_count(layer.children());
    }
    return count;
}

[[nodiscard]] std::int64_t pixel_count(const Document& document) {
    // Widened before multiplying: 50,000 by 50,000 is 2.5 billion, more than a 32-bit int holds.
    return static_cast<std::int64_t>(document.width()) * document.height();
}

[[nodiscard]] QRegion outset_region(const QRegion& region, int padding) {
    if (padding <= 0) {
        return region;
    }
    QRegion grown;
    // Grown rects may overlap; the union in QRegion merges them. With a padding of 3, a 5 by 5
    // rect at (10, 10) becomes 11 by 11 at (7, 7).
    for (const QRect& rect : region) {
        grown += rect.adjusted(-padding, -padding, padding, padding);
    }
    return grown;
}

[[nodiscard]] QRect qrect_from(const Rect& rect) {
    // An empty Rect maps to a null QRect, which adds nothing when it is joined to a region.
    return rect.empty() ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
}

[[nodiscard]] int ceil_int(double value) { return static_cast<int>(std::ceil(value)); }

[[nodiscard]] bool style_renders(const Layer& layer) {
    return layer.layer_style().effects_visible && !layer.layer_style().empty();
}

// How far a style's effects reach beyond the pixels that changed.
[[nodiscard]] int brush_effect_reach(const LayerStyle& style) {
    // The result is the largest single reach, not a sum, since the effects of one style start from
    // the same pixels. The style padding is the floor and each loop can only raise it: an inner
    // shadow with distance 5 and size 7 asks for 14.
    int reach = layer_style_effect_padding(style);
    for (const LayerInnerShadow& e : style.inner_shadows) {
        if (e.enabled && e.opacity > 0.0f) {
            reach = std::max(reach, ceil_int(e.distance + e.size) + 2);
        }
    }
    for (const LayerInnerGlow& e : style.inner_glows) {
        if (e.enabled && e.opacity > 0.0f) {
            reach = std::max(reach, ceil_int(e.size) + 2);
        }
    }
    for (const LayerSatin& e : style.satins) {
        if (e.enabled && e.opacity > 0.0f) {
            // The distance counts as at least 1, so a satin with distance 0 and size 5 still
            // reaches 8 pixels.
            reach = std::max(reach, ceil_int(std::max(e.distance, 1.0f) + e.size) + 2);
        }
    }
    // Kept apart from reach because a stroke emboss bevel starts at the stroke's outer edge and
    // has to add to it.
    int stroke = 0;
    for (const LayerStroke& e : style.strokes) {
        if (e.enabled && e.size > 0.0f) {
            stroke = std::max(stroke, ceil_int(e.size) + 1);
        }
    }
    reach = std::max(reach, stroke);
    for (const LayerBevelEmboss& e : style.bevels) {
        if (e.enabled && e.size > 0.0f) {
            // With a stroke of size 4, stroke is 5 and a stroke emboss starts from 8; size 10 and
            // soften 2 then give 20. Other bevel styles would give 15.
            const int base = e.style == BevelEmbossStyleKind::stroke_emboss ? stroke + 3 : 3;
            reach = std::max(reach, base + ceil_int(e.size + e.soften));
        }
    }
    return reach;
}

// A gradient effect laid out over the layer's visible bounds: painting that
// grows the bounds moves the whole gradient.
[[nodiscard]] bool has_layer_aligned_gradient(const LayerStyle& style) {
    for (const LayerGradientFill& e : style.gradient_fills) {
        if (e.enabled && e.opacity > 0.0f && e.gradient.align_with_layer) {
            return true;
        }
    }
    for (const LayerStroke& e : style.strokes) {
        if (e.enabled && e.uses_gradient && e.gradient.align_with_layer) {
            return true;
        }
    }
    return false;
}

[[nodiscard]] QRect visible_alpha_rect(const Layer& layer) {
    // A layer without visible pixels yields a null rect, which callers can compare and add to
    // regions like any other.
    const std::optional<Rect> bounds = layer_visible_alpha_bounds(layer, layer_pixel_bounds(layer));
    return bounds ? qrect_from(*bounds) : QRect();
}

// A group on the way to the painted layer and the damage inside it.
struct BrushGroupDamage {
    const Layer* group = nullptr;
    QRegion damage;
};

// The painted layer of a stroke, the change region and expanded region
// grown by the effects on the way from it up to the top level (innermost
// first), the gradient bounds it moved, and the damaged groups. None when
// the layer is not in the list.
const Layer* expand_brush_damage(const std::vector<Layer>& layers, std::uint64_t painted_id, QRegion& region,
                                 QRegion& expanded, std::optional<QRect>& gradient_bounds,
                                 std::vector<BrushGroupDamage>& groups) {
    // Depth first: the recursion returns with the inner layers' reach already in both regions, and
    // each enclosing group then adds its own. A layer with reach 10 inside a group with reach 5
    // grows the damage by 15.
    for (const Layer& layer : layers) {
        const Layer* painted = nullptr;
        if (layer.id() == painted_id) {
            painted = &layer;
        } else if (layer.kind() == LayerKind::group) {
            painted = expand_brush_damage(layer.children(), painted_id, region, expanded, gradient_bounds, groups);
        }
        if (painted == nullptr) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            // Recorded before this group's own effects widen the regions, so it describes damage
            // to the group's content only. When the group itself is the painted layer, nothing
            // inside it changed and the damage is empty.
            groups.push_back(BrushGroupDamage{&layer, painted == &layer ? QRegion() : region + expanded});
        }
        if (!style_renders(layer)) {
            return painted;
        }
        if (has_layer_aligned_gradient(layer.layer_style())) {
            // For the painted layer the bounds before the change are known if they were captured.
            // Equal bounds mean the gradient did not move; otherwise both old and new bounds need
            // drawing, and the new ones are stored for the next step of the stroke.
            if (painted == &layer) {
                const QRect now = visible_alpha_rect(layer);
                if (!gradient_bounds || *gradient_bounds != now) {
                    expanded += now;
                    if (gradient_bounds) {
                        expanded += *gradient_bounds;
                    }
                    gradient_bounds = now;
                }
            } else {
                // No earlier bounds are kept for an enclosing group, so its whole render bounds
                // join the region. That is drawn at once and never put off to a realignment, which
                // only takes expanded.
                region += qrect_from(layer_render_bounds(layer));
            }
        }
        const int reach = brush_effect_reach(layer.layer_style());
        // Both regions grow by the same reach, so the folding decision later compares like with
        // like.
        region = outset_region(region, reach);
        expanded = outset_region(expanded, reach);
        return painted;
    }
    return nullptr;
}

// Effects are computed in windows around the damage only when it is small
// next to the styled layer.
[[nodiscard]] bool style_windows_help(const Layer& layer, std::int64_t change_area) {
    if (!style_renders(layer)) {
        return false;
    }
    const Rect bounds = layer.kind() == LayerKind::group ? layer_render_bounds(layer) : layer_pixel_bounds(layer);
    const std::int64_t bounds_area = static_cast<std::int64_t>(bounds.width) * bounds.height;
    // For a styled layer of 4000 by 1000 pixels the change must stay below 1,000,000 pixels. A
    // layer with empty bounds never qualifies, since no area is below 0.
    return change_area <= kLargeDocumentPixels && change_area < bounds_area / 4;
}

// The path of layers from the top level down to `id`; false when absent.
bool find_layer_path(const std::vector<Layer>& layers, std::uint64_t id, std::vector<const Layer*>& path) {
    for (const Layer& layer : layers) {
        // Pushed on the way down and popped after a miss, so on success path holds just the
        // ancestors and the layer itself, outermost first. On failure it is left as it was passed
        // in.
        path.push_back(&layer);
        if (layer.id() == id || find_layer_path(layer.children(), id, path)) {
            return true;
        }
        path.pop_back();
    }
    return false;
}

// The realignment's patches without the parts refreshed since it started.
[[nodiscard]] std::vector<RenderedDocumentPatch> outside_of(std::vector<RenderedDocumentPatch> patches,
                                                           const QRegion& refreshed) {
    if (refreshed.isEmpty()) {
        return patches;
    }
    std::vector<RenderedDocumentPatch> kept;
    for (RenderedDocumentPatch& patch : patches) {
        // A patch clear of the refreshed area is moved through without copying pixels; only
        // overlapping ones are cut up.
        if (!refreshed.intersects(patch.rect)) {
            kept.push_back(std::move(patch));
            continue;
        }
        for (const QRect& part : QRegion(patch.rect).subtracted(refreshed)) {
            // The part is in document coordinates and the image starts at its patch's corner: for
            // a patch at (100, 50), a part at (110, 60) is copied from (10, 10).
            kept.push_back(RenderedDocumentPatch{part, patch.image.copy(part.translated(-patch.rect.topLeft()))});
        }
    }
    return kept;
}

[[nodiscard]] std::vector<RenderedDocumentPatch> rgba_patches(std::vector<RenderedDocumentPatch> patches) {
    // This runs inside the realignment worker, so the conversion costs the GUI thread nothing
    // unless the worker had to run there.
    for (RenderedDocumentPatch& patch : patches) {
        if (!patch.image.isNull() && patch.image.format() != QImage::Format_RGBA8888) {
            patch.image.convertTo(QImage::Format_RGBA8888);
        }
    }
    return patches;
}

[[nodiscard]] int render_test_delay_ms() {
    const std::optional<std::string> text = environment_variable("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS");
    if (!text) {
        return 0;
    }
    int value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && value > 0 ? value : 0;
}

}  // namespace

// ---- Small predicates and helpers.

bool CanvasWidget::has_document() const noexcept {
    return document_ != nullptr && document_->width() > 0 && document_->height() > 0;
}

bool CanvasWidget::render_cache_matches_document() const noexcept {
    // Only the size is compared. A cache with outdated content still matches, which is what lets
    // it stay on screen as a stale frame; freshness is tracked by display_image_dirty_.
    return has_document() && !display_image_.isNull() &&
           display_image_.size() == QSize(document_->width(), document_->height());
}

bool CanvasWidget::document_is_large() const {
    // Either measure is enough: a tiny picture with 200 layers, groups included, is large too.
    return has_document() &&
           (pixel_count(*document_) > kLargeDocumentPixels ||
            total_layer_count(document_->layers()) >= kLargeDocumentLayers);
}

bool CanvasWidget::document_is_very_large() const {
    // The layer limit is the same as for a large document, so from 200 layers on a document is
    // both large and very large; only the pixel limit differs.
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
    return vector_preview_settled();
}

bool CanvasWidget::stale_frame_stays_on_screen() const {
    return render_cache_matches_document() && document_is_large();
}

bool CanvasWidget::should_defer_full_refresh_to_async() const {
    // Needs an old frame of the right size to show meanwhile. should_defer_first_render_to_async
    // covers the opposite case, where no such frame exists, and asks for a very large document.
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
    // An empty region is turned down here because it stands for the whole canvas in
    // document_changed_impl, which handles it by itself. A cache of the wrong size is turned down
    // because there would be no usable frame to keep showing.
    if (reason != DocumentChangeReason::Edit || !edit_locked_ || !has_document() ||
        region.isEmpty() || mask_display_mode_ != MaskDisplayMode::MaskHidden ||
        edit_target_ == LayerEditTarget::SmartFilterMask || processing_operation_active() ||
        !render_cache_matches_document()) {
        return false;
    }
    // Clipped first, so that parts of the change beyond the canvas do not push it over the
    // threshold.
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

const Document* CanvasWidget::preview_scaled_document_for_level(int level) {
    if (level < 1 || document_ == nullptr) {
        return nullptr;
    }
    // One level is kept at a time and reused until it is cleared or another level is asked for.
    // The returned pointer is owned by the widget, so it must not be held across either.
    if (preview_scaled_document_ && preview_scaled_level_ == level) {
        return preview_scaled_document_.get();
    }
    if (!preview_scale_cache_) {
        preview_scale_cache_ = std::make_shared<PreviewScaleCache>();
    }
    preview_scaled_document_ =
        std::make_shared<const Document>(build_preview_scaled_document(*document_, level, preview_scale_cache_.get()));
    preview_scaled_level_ = level;
    return preview_scaled_document_.get();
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
    // A changed document may fit where the failed render did not.
    event_work_failed_ = false;
    note_document_changed_for_gradient_view_preview();
    note_document_changed_for_gradient_drag_hold();
    mark_object_select_embedding_unverified();
    invalidate_outside_canvas();
    invalidate_vector_preview();
    // At most one of the two is set, because each setter empties both before storing its own.
    if (document_changed_reason_callback_) {
        document_changed_reason_callback_(reason);
    } else if (document_changed_callback_) {
        document_changed_callback_();
    }
}

// ---- Cancelling work.

QRegion CanvasWidget::cancel_brush_realign_job() {
    // The captured group bases are dropped even when no job is pending, so a caller that still
    // needs them has to take them out first, as document_changed_impl does.
    captured_brush_group_bases_.clear();
    captured_brush_group_bases_layer_id_ = 0;
    if (!brush_realign_job_.pending) {
        return QRegion();
    }
    // Everything the job still had to bring up to date, plus what was drawn beside it. A caller
    // that goes on with a partial refresh must add this to its region; one that marks the whole
    // cache stale can ignore it.
    const QRegion owed =
        brush_realign_job_.region + brush_realign_job_.refreshed_region + brush_realign_job_.waiting_region;
    brush_realign_job_ = BrushRealignJob{};
    return owed;
}

void CanvasWidget::cancel_async_render_cache_refresh() {
    invalidate_vector_preview();
    // The new generation disowns a render already under way. async_refresh_running_ is left alone,
    // so a later request sees that render and asks for a rerun instead of starting a second one
    // beside it.
    ++async_render_generation_;
    async_refresh_rerun_ = false;
    async_refresh_pending_ = false;
}

// ---- Brush damage.

void CanvasWidget::capture_brush_gradient_bounds() {
    brush_gradient_bounds_.reset();
    // Other edit targets leave the bounds empty, and they are reset first so that those of an
    // earlier stroke cannot leak into this one.
    if (quick_mask_.active || (edit_target_ != LayerEditTarget::Content && edit_target_ != LayerEditTarget::LayerMask)) {
        return;
    }
    const Layer* layer = active_pixel_layer();
    if (layer != nullptr && layer->layer_style().effects_visible && has_layer_aligned_gradient(layer->layer_style())) {
        brush_gradient_bounds_ = visible_alpha_rect(*layer);
    }
}

void CanvasWidget::capture_brush_group_bases(bool consume) {
    captured_brush_group_bases_.clear();
    captured_brush_group_bases_layer_id_ = 0;
    if (document_ == nullptr || quick_mask_.active ||
        (edit_target_ != LayerEditTarget::Content && edit_target_ != LayerEditTarget::LayerMask)) {
        return;
    }
    const std::optional<std::uint64_t> active = document_->active_layer_id();
    std::vector<const Layer*> path;
    if (!active || !find_layer_path(document_->layers(), *active, path)) {
        return;
    }
    // Walked from the layer upwards, so the bases are listed innermost group first. Their windows
    // stay empty here; document_changed_impl fills them in once the damage is known.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if ((*it)->kind() == LayerKind::group) {
            StrokePatchWindows::GroupBase base;
            base.layer_id = (*it)->id();
            base.revision = style_mask_cache_revision(**it);
            base.consume = consume ? 1 : 0;
            captured_brush_group_bases_.push_back(std::move(base));
        }
    }
    captured_brush_group_bases_layer_id_ = *active;
}

void CanvasWidget::start_brush_realign_job(std::uint64_t layer_id, const QRegion& realign, const QRegion& changed,
                                           std::vector<StrokePatchWindows::GroupBase> group_bases) {
    const std::uint64_t generation = ++brush_realign_generation_;
    // The worker renders this copy, so edits made to document_ in the meantime do not reach it.
    auto snapshot = std::make_shared<const Document>(*document_);
    auto promise = std::make_shared<std::promise<std::vector<RenderedDocumentPatch>>>();
    brush_realign_job_ = BrushRealignJob{};
    brush_realign_job_.pending = true;
    brush_realign_job_.layer_id = layer_id;
    brush_realign_job_.generation = generation;
    brush_realign_job_.region = realign;
    // The caller draws this area itself right after starting the job, so it counts as refreshed
    // from the beginning and the job's pixels for it are discarded.
    brush_realign_job_.refreshed_region = changed;
    brush_realign_job_.group_bases = group_bases;
    // A shared future, because wait_for_brush_realign_job holds its own copy while
    // finish_brush_realign_job reads the result.
    brush_realign_job_.result = promise->get_future().share();
    ++render_diagnostics_.brush_realign_jobs;

    StrokePatchWindows windows;
    windows.layer_ids.push_back(layer_id);
    windows.group_bases = std::move(group_bases);
    QPointer<CanvasWidget> guard(this);
    auto work = [snapshot, realign, windows, promise, guard, generation]() mutable {
        if (const int delay = render_test_delay_ms(); delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        std::vector<RenderedDocumentPatch> patches;
        try {
            patches = rgba_patches(qimage_patches_from_document_region(*snapshot, realign, true, windows));
        } catch (...) {
            // A failed render hands over an empty list, which finish_brush_realign_job takes as a
            // reason to mark the whole cache stale.
            patches.clear();
        }
        // Released before the result is handed over, so that strokes after
        // it write their layer in place instead of copying it.
        snapshot.reset();
        // Set before the finishing call is queued, so that call finds the result ready, and a GUI
        // thread blocked in wait_for_brush_realign_job wakes without needing its event loop.
        promise->set_value(std::move(patches));
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Posted to the application object instead of the canvas, which may be gone by then.
            // The guard is looked at only once the call runs on the GUI thread, and the generation
            // tells whether the job is still the current one.
            QMetaObject::invokeMethod(
                app,
                [guard, generation] {
                    if (CanvasWidget* canvas = guard.data()) {
                        (void)canvas->run_event_work([&] { canvas->finish_brush_realign_job(generation); });
                    }
                },
                Qt::QueuedConnection);
        }
    };
    try {
        run_tracked_background_worker(work);
    } catch (const std::system_error&) {
        work();  // no thread to spare: realign here
    }
}

void CanvasWidget::finish_brush_realign_job(std::uint64_t generation) {
    if (!brush_realign_job_.pending || brush_realign_job_.generation != generation) {
        return;  // cancelled or replaced
    }
    // Taken out of the member and the member reset before anything else, since a follow-up job may
    // be stored there further down.
    BrushRealignJob job = std::move(brush_realign_job_);
    brush_realign_job_ = BrushRealignJob{};
    std::vector<RenderedDocumentPatch> patches;
    try {
        patches = job.result.get();
    } catch (...) {
        patches.clear();
    }
    bool written = false;
    if (!patches.empty() && !display_image_dirty_ && render_cache_matches_document()) {
        // Areas refreshed after the job began already hold newer pixels.
        patches = outside_of(std::move(patches), job.refreshed_region);
        // Nothing left after the cut means that newer pixels already cover the whole result, which
        // counts as success.
        written = patches.empty() || patch_render_cache_patches(patches);
    }
    if (written) {
        if (!job.waiting_region.isEmpty() && document_->find_layer(job.layer_id) != nullptr) {
            // The follow-up covers what strokes left waiting and also what was drawn beside this
            // job, as the job's own pixels were left out there. It starts without group bases and
            // with nothing marked as refreshed.
            const QRegion next = (job.waiting_region + job.refreshed_region).intersected(document_rect());
            start_brush_realign_job(job.layer_id, next, QRegion(), {});
        }
    } else {
        // With no patches, a stale cache, a changed document size or a failed write, the owed area
        // can no longer be patched, so the next paint has to render everything.
        display_image_dirty_ = true;
        invalidate_display_mip_cache();
    }
    if (isVisible()) {
        update();
    }
}

void CanvasWidget::wait_for_brush_realign_job(bool show_processing) {
    QPointer<CanvasWidget> self(this);
    // A loop, because finishing one job may start a follow-up for the waiting region.
    while (self && brush_realign_job_.pending) {
        const std::uint64_t generation = brush_realign_job_.generation;
        // Copied out of the member, so the future stays alive even if the job is cancelled or
        // replaced during the wait. The generation taken above then makes the finishing call a
        // no-op.
        const std::shared_future<std::vector<RenderedDocumentPatch>> result = brush_realign_job_.result;
        if (show_processing) {
            wait_for_processing_operation(
                [&result] { return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; },
                true);
        } else {
            result.wait();
        }
        // The widget may have been destroyed during the wait, so the guard is tested again before
        // a member is touched. The call the worker queued arrives later and finds nothing to do.
        if (self) {
            finish_brush_realign_job(generation);
        }
    }
}

// ---- Entry points.

void CanvasWidget::invalidate_render_cache_fully(DocumentChangeReason reason) {
    cancel_brush_realign_job();
    display_image_dirty_ = true;
    // For a large document the old frame and its mips remain usable until the new one is ready;
    // for a small one the mips are dropped at once.
    if (!stale_frame_stays_on_screen()) {
        invalidate_display_mip_cache();
    }
    notify_document_changed(reason);
    if (isVisible()) {
        update();
    }
}

// The change without a region: nothing is patched, all derived caches go, and the cache is already
// marked stale when the listeners are told.
void CanvasWidget::document_changed() {
    cancel_transform_sessions_on_removed_layers();
    refresh_free_transform_preview_caches();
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
    // The caller's region already includes the reach of the effects, so no document padding is
    // added and brush handling is skipped.
    document_changed_impl(std::move(region), true, DocumentChangeReason::Edit);
}

void CanvasWidget::document_changed_drag_region(QRegion region) {
    if (has_document() && render_cache_matches_document()) {
        const QRegion clipped = region.intersected(document_rect());
        // If a background refresh is already owed, the cache is stale as a whole and patching a
        // part gains nothing. The same route is taken when the clipped drag region exceeds
        // 20,000,000 pixels.
        if (async_refresh_pending_ || region_area(clipped) > kDragRegionAsyncLimit) {
            document_changed_async_preview_impl(false);
            return;
        }
    }
    // Lifts the half-of-the-document limit in document_changed_impl for this call. The earlier
    // value is put back afterwards, so nested calls keep their setting.
    const bool previous = std::exchange(drag_region_refresh_active_, true);
    document_changed_impl(std::move(region), true, DocumentChangeReason::Edit);
    drag_region_refresh_active_ = previous;
}

void CanvasWidget::document_changed_async_preview() { document_changed_async_preview_impl(false); }

void CanvasWidget::document_changed_async_preview_impl(bool keep_scaled_preview) {
    clear_transform_commit_hold();
    cancel_move_commit_job();
    cancel_brush_realign_job();
    // Without a frame of the right size there is nothing to leave on screen, so the change becomes
    // a plain full invalidation.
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
        // The running render began before this change, so it has to be followed by another one.
        async_refresh_rerun_ = true;
        return;
    }
    if (async_refresh_start_queued_) {
        return;
    }
    // Started from the event loop, so several changes in one turn share a single render. The flag
    // keeps a second timer from being queued.
    async_refresh_start_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        async_refresh_start_queued_ = false;
        // Checked again when the timer fires: the request may have been cancelled, or a render
        // started, since it was queued.
        if (async_refresh_pending_ && !async_refresh_running_) {
            (void)run_event_work([this] { start_async_render_cache_refresh(); });
        }
    });
}

void CanvasWidget::layer_visibility_changed(std::uint64_t layer_id) {
    if (document_ != nullptr && preview_scaled_document_) {
        const Layer* layer = document_->find_layer(layer_id);
        // The scaled document is shared as const, so the flag is changed on a copy that then
        // replaces it. This avoids rebuilding the scaled document for a mere visibility switch.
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
    // An empty result leaves the cache marked stale, so a render that yielded no image is not
    // taken for a finished one.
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
    curves_clipping_mips_.clear();
    curves_clipping_mips_key_ = 0;
    if (curves_clipping_mode_.has_value() && !display_image_.isNull()) {
        curves_clipping_image_ =
            render_curves_clipping_preview(display_image_, *curves_clipping_mode_, curves_clipping_channel_,
                                           max_blocking_fanout_workers(hardware_worker_threads()));
    } else {
        curves_clipping_image_ = QImage();
    }
}

void CanvasWidget::set_curves_clipping_preview(std::optional<CurvesClippingMode> mode,
                                               std::optional<CurvesChannel> channel) {
    curves_clipping_mode_ = mode;
    if (mode.has_value()) {
        curves_clipping_channel_ = channel;
        QPointer<CanvasWidget> self(this);
        wait_for_move_commit_job();
        if (!self) {
            return;
        }
        // A frame of the wrong size, or a stale one with no background render under way, is
        // brought up to date first. While such a render runs, the preview is made from the frame
        // now on screen.
        const bool stale_size = has_document() && display_image_.size() != QSize(document_->width(), document_->height());
        const bool stale_image = has_document() && display_image_dirty_ && !async_refresh_running_;
        if (stale_size || stale_image) {
            ensure_render_cache();
        } else {
            refresh_curves_clipping_preview();
        }
    } else {
        curves_clipping_channel_.reset();
        refresh_curves_clipping_preview();
    }
    update();
}

// An empty region means the whole canvas throughout. The steps settle obsolete work first, then
// choose between a background refresh, a full invalidation and a patch; the order matters because
// owed regions must be merged before the size of the change is judged.
void CanvasWidget::document_changed_impl(QRegion region, bool effect_bounds, DocumentChangeReason reason) {
    cancel_transform_sessions_on_removed_layers();
    refresh_free_transform_preview_caches();
    // A shape edit moves the shape's box and points outside the changed region.
    refresh_shape_resize_box();
    // 1. Transform commit hold.
    if (transform_commit_hold_keep_once_) {
        transform_commit_hold_keep_once_ = false;
    } else {
        clear_transform_commit_hold();
    }

    // 2. A pending move commit owes its region.
    if (move_commit_job_.pending) {
        if (!region.isEmpty()) {
            // Not added to an empty region: that would shrink a change of the whole canvas to just
            // the commit's area.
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
            // Feathering spreads a mask change beyond the painted pixels, so such strokes take the
            // general route with the padding of the whole document.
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
        // Patching needs a cache that is current everywhere else. On a stale one, the parts
        // outside the region would stay outdated while looking finished.
        invalidate_render_cache_fully(reason);
        return;
    }

    // 11. Region route.
    StrokePatchWindows windows;
    QRegion realign_region;
    QRegion expanded;
    std::vector<BrushGroupDamage> group_damages;
    const Layer* painted = nullptr;
    bool fold = false;
    if (has_document()) {
        if (brush_mode) {
            painted = expand_brush_damage(document_->layers(), *active_layer_id, region, expanded,
                                          brush_gradient_bounds_, group_damages);
        }
        if (!effect_bounds && painted == nullptr) {
            // Without a known painted layer, the change is grown by the padding of the whole
            // document. Brush strokes avoid this by adding only the effects on their own path.
            region = outset_region(region, document_effect_padding(*document_));
        }

        // 12.
        const QRect bounds = document_rect();
        region = region.intersected(bounds);
        expanded = expanded.intersected(bounds);
        if (!expanded.isEmpty()) {
            if (brush_realign_job_.pending) {
                // A running job leaves the wider area to its follow-up, so a fast stroke does not
                // redraw the moved gradient at every step.
                realign_region = expanded;
            } else if (region_area(expanded.subtracted(region)) < kFoldedDamageLimit) {
                region += expanded;
                // Only a merged region of up to 20,000,000 pixels sets fold, which then forces
                // effect windows for a styled painted layer and lifts the half-of-the-document
                // limit.
                fold = region_area(region) <= kFoldedRegionLimit;
            } else {
                realign_region = expanded;
            }
        }

        // 13.
        if (region.isEmpty()) {
            // The change lies wholly outside the canvas: the cache stays valid, but the document
            // did change and listeners are told.
            notify_document_changed(reason);
            return;
        }

        // 14. Effects in windows around the damage, and the group bases the stroke may reuse.
        const std::int64_t change_area = region_area(region);
        if (painted != nullptr && style_renders(*painted) && (fold || style_windows_help(*painted, change_area))) {
            windows.layer_ids.push_back(painted->id());
        }
        for (const BrushGroupDamage& damage : group_damages) {
            if (damage.group != painted && style_windows_help(*damage.group, change_area)) {
                windows.layer_ids.push_back(damage.group->id());
            }
        }
        const std::int64_t document_pixels = pixel_count(*document_);
        // Beyond half of the document a patch is not attempted: at 1000 by 1000 pixels, 500,000
        // changed pixels pass and 500,001 do not.
        const bool small_enough = document_pixels == 0 || 2 * change_area <= document_pixels || fold ||
                                  drag_region_refresh_active_;
        if (region.rectCount() > kMaxRegionRects || !small_enough) {
            invalidate_render_cache_fully(reason);
            return;
        }
        const bool realign_follows = brush_realign_job_.pending || !realign_region.isEmpty();
        for (const BrushGroupDamage& damage : group_damages) {
            const auto base = std::find_if(bases.begin(), bases.end(), [&](const StrokePatchWindows::GroupBase& b) {
                return b.layer_id == damage.group->id();
            });
            if (base == bases.end()) {
                continue;
            }
            StrokePatchWindows::GroupBase used;
            used.layer_id = base->layer_id;
            used.revision = base->revision;
            // A realignment job works with group bases as well, so this patch must not use them up
            // while one runs or is about to start.
            used.consume = realign_follows ? 0 : base->consume;
            for (const QRect& rect : damage.damage) {
                used.windows.push_back(Rect{rect.x(), rect.y(), rect.width(), rect.height()});
            }
            windows.group_bases.push_back(std::move(used));
        }

        // 15.
        if (brush_realign_job_.pending) {
            // The running job's pixels for this region are now outdated and will be cut out of its
            // result; the wider area waits for the follow-up job.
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
        // Captured after the refresh, so the bases belong to the state the next step of the stroke
        // builds on.
        capture_brush_group_bases(true);
    }
    if (began) {
        end_processing_operation();
    }
    // Told after the patch, so a listener that reads the render cache finds the change in it.
    notify_document_changed(reason);

    // 17. Repaint.
    QRegion widget_region;
    for (const QRect& rect : region) {
        widget_region += widget_repaint_rect_for_document_rect(rect);
    }
    const QRect widget_rect = rect();
    if (tiling_ghosts_visible(widget_rect)) {
        const std::vector<QPoint> offsets = tiling_direct_offsets(widget_rect);
        // No offsets for visible ghosts means the copies cannot be listed one by one, so the whole
        // widget is repainted.
        if (offsets.empty()) {
            update();
            return;
        }
        // The canvas's own tile is among the copies to repaint.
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
