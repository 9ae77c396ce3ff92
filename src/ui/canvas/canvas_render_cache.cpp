// The canvas's render cache: the whole document flattened at full size,
// re-rendered on the GUI thread when a caller needs it exact now, or on a
// tracked background worker while the old frame stays on screen. GUI thread
// only, apart from the worker's job, which reads its own snapshot.

#include <QApplication>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/process/environment.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/canvas_display_mips_p.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/session/session_history.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

// One rendered frame on its way from the worker to the GUI thread. mips[0] holds level 1, since
// level 0 is the image itself.
struct CanvasWidget::AsyncCanvasFrame {
    QImage image;
    std::vector<QImage> mips;  // levels 1..n of image
};

namespace {

constexpr int kAnimationIntervalMs = 80;
constexpr int kMaxRegionRects = 64;

// The rectangles of a QRegion do not overlap, so their areas simply add up. The cast comes before
// the multiplication so that large rectangles do not overflow int.
[[nodiscard]] std::int64_t area_of(const QRegion& region) {
    std::int64_t area = 0;
    for (const QRect& rect : region) {
        area += static_cast<std::int64_t>(rect.width()) * rect.height();
    }
    return area;
}

// Grows each rectangle on all four sides: padding 2 turns 10 x 10 into 14 x 14. Adding to a
// QRegion merges overlaps, so area_of still counts each pixel once. The result can reach past the
// document and has to be clipped by the caller.
[[nodiscard]] QRegion grown_region(const QRegion& region, int padding) {
    if (padding <= 0) {
        return region;
    }
    QRegion grown;
    for (const QRect& rect : region) {
        grown += rect.adjusted(-padding, -padding, padding, padding);
    }
    return grown;
}

void to_rgba8888(QImage& image) {
    if (!image.isNull() && image.format() != QImage::Format_RGBA8888) {
        image.convertTo(QImage::Format_RGBA8888);
    }
}

}  // namespace

// To be called after the running flags change. The clock starts only if it is not running yet, so
// a chain of refreshes counts as one wait and not as many short ones.
void CanvasWidget::note_background_refresh_state() {
    if (async_refresh_running_ || move_commit_job_.pending) {
        if (!background_refresh_elapsed_.isValid()) {
            background_refresh_elapsed_.start();
        }
        if (!animation_timer_.isActive()) {
            animation_timer_.start(kAnimationIntervalMs, this);
        }
    } else {
        background_refresh_elapsed_.invalidate();
    }
}

// Returns a null image instead of a stale one, so callers must test for it. It does not render
// anything itself.
QImage CanvasWidget::current_composite() const {
    if (!has_document() || display_image_dirty_ || !render_cache_matches_document()) {
        return QImage();
    }
    return display_image_;
}

// Makes the cache exact before it returns, unless the document is closed or swapped during the
// wait. A clean cache of the right size costs nothing.
void CanvasWidget::ensure_render_cache() {
    if (!has_document()) {
        return;
    }
    if (!display_image_dirty_ && display_image_.size() == QSize(document_->width(), document_->height())) {
        return;
    }
    invalidate_vector_preview();
    // Raised before the render, so that a worker frame which arrives during or after the wait
    // carries an old generation and is not installed over the newer image.
    ++async_render_generation_;
    async_refresh_rerun_ = false;
    async_refresh_pending_ = false;
    cancel_brush_realign_job();
    QPointer<CanvasWidget> self(this);
    QImage image = render_document_image_with_processing({});
    if (!self || !has_document()) {
        return;  // the wait ran a close or swap
    }
    quantize_image_for_palette_display(image);
    display_image_ = std::move(image);
    display_image_dirty_ = false;
    event_failure_reported_ = false;
    // The image no longer belongs to a remembered snapshot, so a later region preview must not
    // build on it.
    render_cache_source_document_.reset();
    render_cache_source_key_ = 0;
    ++render_diagnostics_.full_refreshes;
    invalidate_display_mip_cache();
    refresh_curves_clipping_preview();
    if (is_component_edit_target(edit_target_)) {
        drop_mask_display_image();
    }
}

// Decides whether a refresh can redraw just the changed part on top of the shown frame. That is
// valid only if the shown image is still the one installed for the remembered document; the
// cacheKey test catches any change to it since. A palette display is excluded because its cached
// pixels have been quantised. No value means a full render.
std::optional<QRegion> CanvasWidget::async_preview_region(const Document& document) const {
    static const bool region_preview_off = environment_variable_is_set("VELMOR_REGION_PREVIEW_OFF");
    if (region_preview_off || !async_refresh_pending_ || !render_cache_source_document_ ||
        display_image_.isNull() || display_image_.cacheKey() != render_cache_source_key_ ||
        display_image_.size() != QSize(document.width(), document.height()) ||
        (document.palette_editing() && !document.palette_editing()->colors.empty())) {
        return std::nullopt;
    }
    const std::optional<QRegion> changed = history_restore_changed_region(*render_cache_source_document_, document);
    if (!changed || changed->isEmpty()) {
        return std::nullopt;
    }
    // Layer effects paint beyond the pixels that changed, so the region is widened by the effect
    // padding and then clipped to the document.
    const QRegion region =
        grown_region(*changed, document_effect_padding(document)).intersected(QRect(0, 0, document.width(), document.height()));
    // Patching must cover at most half of the document: for 1000 x 1000, 500000 pixels pass and
    // 500001 do not. The comparison doubles the area to stay in integers. A region split into too
    // many rectangles also goes to the full render.
    if (2 * area_of(region) > static_cast<std::int64_t>(document.width()) * document.height() ||
        region.rectCount() > kMaxRegionRects || region.isEmpty()) {
        return std::nullopt;
    }
    return region;
}

void CanvasWidget::start_async_render_cache_refresh() {
    if (!has_document()) {
        return;
    }
    // The worker reads this constant copy, so the user can go on editing the document while it
    // renders.
    auto snapshot = std::make_shared<const Document>(*document_);
    async_refresh_running_ = true;
    async_refresh_rerun_ = false;
    note_background_refresh_state();
    // Each start takes a new generation, which makes the result of an earlier one stale. The
    // worker brings the number back so that its frame can be matched on arrival.
    const std::uint64_t generation = ++async_render_generation_;
    async_refresh_running_generation_ = generation;
    ++render_diagnostics_.async_refreshes_started;

    const std::optional<QRegion> region = async_preview_region(*snapshot);
    QImage base;
    std::vector<QImage> base_mips;
    if (region) {
        // Cheap, since QImage shares its pixels. The painter in the worker detaches its own copy,
        // and the image on screen stays unchanged.
        base = display_image_;
        if (!display_mip_levels_.empty() && display_image_.size() == display_mips_source_size_) {
            base_mips = display_mip_levels_;
        }
    }
    const bool palette = snapshot->palette_editing() && !snapshot->palette_editing()->colors.empty();
    // Reduced levels are prepared ahead only when zoomed out. The device pixel ratio counts too:
    // zoom 0.5 at ratio 2 still needs full resolution, so it asks for the level of 1.0.
    const int mip_level = zoom_ < 1.0 && !palette ? display_mip_level_for_zoom(zoom_ * devicePixelRatioF()) : 0;
    const QSize size(snapshot->width(), snapshot->height());
    QPointer<CanvasWidget> canvas(this);
    // The result is posted to the application object and not to the canvas, which may be gone by
    // then. The worker just carries the QPointer; it is tested inside the posted call, on the GUI
    // thread.
    QObject* application = qApp;
    try {
        run_tracked_background_worker([application, canvas, generation, size, snapshot, region, base, base_mips,
                                       mip_level] {
            const auto started = std::chrono::steady_clock::now();
            std::shared_ptr<AsyncCanvasFrame> frame;
            std::exception_ptr failure;
            try {
                frame = std::make_shared<AsyncCanvasFrame>();
                sleep_for_render_test_delay();
                if (region) {
                    frame->image = base;
                    frame->mips = base_mips;
                    std::vector<RenderedDocumentPatch> patches =
                        qimage_patches_from_document_region_banded(*snapshot, *region, true);
                    {
                        // The scope ends the painter before the image is read for the mip levels.
                        // Source mode replaces the old pixels, alpha included; blending would let
                        // the old content show through transparent patches.
                        QPainter painter(&frame->image);
                        painter.setCompositionMode(QPainter::CompositionMode_Source);
                        for (RenderedDocumentPatch& patch : patches) {
                            to_rgba8888(patch.image);
                            painter.drawImage(patch.rect.topLeft(), patch.image);
                        }
                    }
                    // A second loop, so all patches are in the image before any reduced level is
                    // recomputed from it.
                    for (const RenderedDocumentPatch& patch : patches) {
                        patch_display_mip_levels(frame->image, frame->mips, patch.rect);
                    }
                } else {
                    frame->image = qimage_from_document(*snapshot, true);
                    to_rgba8888(frame->image);
                }
                extend_display_mips(frame->image, frame->mips, mip_level);
            } catch (...) {
                // A null frame marks the failure. The finishing step still runs and clears the
                // running flag, and the stored exception is reported after it.
                frame.reset();
                failure = std::current_exception();
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            if (application == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                application,
                [canvas, generation, size, snapshot, used_region = region.has_value(), frame, failure, ms]() mutable {
                    if (!canvas) {
                        return;
                    }
                    canvas->render_diagnostics_.async_refresh_ms += ms;
                    const bool finished = canvas->run_event_work([&] {
                        canvas->finish_async_render_cache_refresh(generation, size, std::move(snapshot), used_region,
                                                                  std::move(frame));
                    });
                    // A render that failed for the current document is not started again
                    // by the next paint; the status bar says why.
                    if (finished && failure && generation == canvas->async_render_generation_) {
                        (void)canvas->run_event_work([&] { std::rethrow_exception(failure); });
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: the next paint renders the stale cache synchronously.
        async_refresh_running_ = false;
        // Both flags are cleared because no result will arrive to do it.
        async_refresh_pending_ = false;
        note_background_refresh_state();
    }
}

// Puts a worker frame on screen but leaves the dirty and pending flags to the caller, as it serves
// both interim and final frames.
void CanvasWidget::install_async_frame(QImage image, std::vector<QImage> mips, std::shared_ptr<const Document> snapshot) {
    quantize_image_for_palette_display(image);
    display_image_ = std::move(image);
    event_failure_reported_ = false;
    // Drops the levels of the previous image first; after the new ones are stored below, this call
    // would throw them away.
    invalidate_display_mip_cache();
    const bool palette = document_ != nullptr && document_->palette_editing() &&
                         !document_->palette_editing()->colors.empty();
    // The worker built its levels before the image was quantised here, so they do not match a
    // palette display and are not used for one.
    if (!mips.empty() && !palette) {
        display_mip_levels_ = std::move(mips);
        display_mips_source_size_ = display_image_.size();
        ++render_diagnostics_.display_mip_installs;
    }
    // The snapshot is kept as the base for region previews only while editing is locked. The key
    // is read after the image is in place, so it identifies exactly this image.
    if (edit_locked_) {
        render_cache_source_document_ = std::move(snapshot);
        render_cache_source_key_ = display_image_.cacheKey();
    } else {
        render_cache_source_document_.reset();
        render_cache_source_key_ = 0;
    }
}

void CanvasWidget::finish_async_render_cache_refresh(std::uint64_t generation, QSize size,
                                                     std::shared_ptr<const Document> snapshot, bool used_region,
                                                     std::shared_ptr<AsyncCanvasFrame> frame) {
    // Read before the flags are reset, since starting again below clears it as well.
    const bool rerun = async_refresh_rerun_;
    async_refresh_running_ = false;
    async_refresh_rerun_ = false;
    // A frame counts only if no newer render has begun, the worker delivered an image and the
    // document still has the size it was rendered for.
    const bool current = generation == async_render_generation_ && frame && !frame->image.isNull() &&
                         has_document() && QSize(document_->width(), document_->height()) == size;
    // Shows an interim frame. The dirty flag stays set on purpose: the image is newer than the old
    // one but not yet the final state, and an exact caller must still render.
    const auto quick_install = [&] {
        if (async_refresh_pending_ && display_image_dirty_) {
            install_async_frame(frame->image, frame->mips, snapshot);
            refresh_curves_clipping_preview();
            ++render_diagnostics_.async_frames_installed;
            if (used_region) {
                ++render_diagnostics_.async_region_frames_installed;
            }
            if (isVisible()) {
                update();
            }
        }
    };
    if (rerun) {
        if (current) {
            quick_install();
        }
        // Another refresh was requested during this run, so a new snapshot is taken at once,
        // whether or not this frame was usable.
        start_async_render_cache_refresh();
        return;
    }
    if (current && used_region) {
        quick_install();
        // A region frame does not settle the request. While one is pending, another refresh starts
        // right after it, and the cache becomes clean with a full frame.
        if (async_refresh_pending_) {
            start_async_render_cache_refresh();
            return;
        }
        note_background_refresh_state();
    } else {
        note_background_refresh_state();
        if (current) {
            cancel_brush_realign_job();
            install_async_frame(std::move(frame->image), std::move(frame->mips), std::move(snapshot));
            display_image_dirty_ = false;
            async_refresh_pending_ = false;
            ++render_diagnostics_.full_refreshes;
            ++render_diagnostics_.async_frames_installed;
            refresh_curves_clipping_preview();
            if (is_component_edit_target(edit_target_)) {
                drop_mask_display_image();
            }
            if (isVisible()) {
                update();
            }
            return;
        }
    }
    // Reached by stale and failed results, and by a region frame with no request pending any more.
    ++render_diagnostics_.stale_async_results;
    // For the latest generation the request is over, so it is cleared and a paint is asked for. An
    // older result must not clear the flag, because it now belongs to a newer refresh.
    if (generation == async_render_generation_) {
        async_refresh_pending_ = false;
        update();
    }
}

}  // namespace velmor::ui
