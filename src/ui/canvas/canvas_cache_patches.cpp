// Rendered patches of the document and their writing into the render cache
// and its display mips. GUI thread only, apart from the background render of
// a large region, which reads its own snapshot.

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_proof_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// Milliseconds each readiness check may block on the future, so a pending render is polled at most
// about 60 times a second.
constexpr int kPollMs = 16;

// Empty layer bounds select the plain region render, the one route that takes the stroke windows.
// With bounds given, windows has no effect.
[[nodiscard]] std::vector<RenderedDocumentPatch> render_patches(
    const Document& document, const QRegion& region, const std::vector<std::pair<std::uint64_t, Rect>>& layer_bounds,
    const StrokePatchWindows& windows) {
    if (layer_bounds.empty()) {
        return qimage_patches_from_document_region(document, region, true, windows);
    }
    return qimage_patches_from_document_region_with_layer_bounds(document, region, true, layer_bounds);
}

}  // namespace

bool CanvasWidget::dirty_region_should_use_processing_wait(const QRegion& region) const {
    if (document_ == nullptr || region.isEmpty()) {
        return false;
    }
    // Summed in 64 bits, since a single 50000 x 50000 rect is 2.5 billion pixels and would
    // overflow an int. The rects of a QRegion do not overlap, so no pixel counts twice.
    std::int64_t area = 0;
    for (const QRect& rect : region) {
        area += static_cast<std::int64_t>(rect.width()) * rect.height();
    }
    return area >= processing_min_pixels();
}

// Small regions render directly on the calling thread. A large region, force_wait or an already
// running processing operation sends the render to a worker while this call waits. The widget may
// be gone when it returns, so callers must check before touching members.
std::vector<RenderedDocumentPatch> CanvasWidget::render_document_patches_with_processing(
    const QRegion& region, const std::vector<std::pair<std::uint64_t, Rect>>& layer_bounds, bool force_wait,
    const StrokePatchWindows& windows) {
    if (document_ == nullptr) {
        return {};
    }
    if (!force_wait && processing_depth_ == 0 && !dirty_region_should_use_processing_wait(region)) {
        return render_patches(*document_, region, layer_bounds, windows);
    }
    // A snapshot rather than the bound document: the events of the wait may
    // run a close or swap.
    auto snapshot = std::make_shared<const Document>(*document_);
    auto promise = std::make_shared<std::promise<std::vector<RenderedDocumentPatch>>>();
    std::future<std::vector<RenderedDocumentPatch>> result = promise->get_future();
    run_tracked_background_worker([snapshot, promise, region, layer_bounds, windows]() mutable {
        // An exception in the render travels through the promise and is rethrown by result.get()
        // in the waiting call.
        try {
            sleep_for_render_test_delay();
            std::vector<RenderedDocumentPatch> patches = render_patches(*snapshot, region, layer_bounds, windows);
            // Released before the waiter wakes: a snapshot still alive would
            // make the next write to a layer copy all of its pixels.
            snapshot.reset();
            promise->set_value(std::move(patches));
        } catch (...) {
            snapshot.reset();
            promise->set_exception(std::current_exception());
        }
    });
    // The wait can run events that destroy this widget, so the overlay is touched afterwards only
    // through the guarded pointer.
    QPointer<CanvasWidget> self(this);
    const bool opened = wait_for_processing_operation(
        [&result] { return result.wait_for(std::chrono::milliseconds(kPollMs)) == std::future_status::ready; }, true);
    result.wait();
    // Hides the overlay only if this wait opened it; one opened by an outer operation stays up.
    const auto hide_own_overlay = [&] {
        if (opened && self) {
            hide_processing_overlay();
        }
    };
    try {
        std::vector<RenderedDocumentPatch> patches = result.get();
        hide_own_overlay();
        return patches;
    } catch (...) {
        hide_own_overlay();
        throw;
    }
}

// All or nothing: every patch is checked before the first pixel is written, so a false return
// leaves the cache as it was. A patch must lie inside the document and match its rect's size
// exactly.
bool CanvasWidget::patch_render_cache_patches(const std::vector<RenderedDocumentPatch>& patches) {
    if (document_ == nullptr || display_image_.isNull() || patches.empty()) {
        return false;
    }
    const QRect bounds = document_rect();
    for (const RenderedDocumentPatch& patch : patches) {
        if (patch.image.isNull() || !bounds.contains(patch.rect) || patch.image.size() != patch.rect.size()) {
            return false;
        }
    }
    // The proofed copy of the cache follows it patch by patch.
    ProofedImage* proofed = nullptr;
    if (proof_display_transform_) {
        // Looked up before any write, because detaching or painting changes the cache key and the
        // proofed entry would no longer be found.
        const qint64 key = display_image_.cacheKey();
        for (ProofedImage& entry : proofed_images_) {
            if (entry.key == key && entry.image.size() == display_image_.size()) {
                proofed = &entry;
            }
        }
    }
    // A clone stroke still reading these pixels copies them before they change.
    if (lazy_clone_source_ && lazy_clone_source_->composite.cacheKey() == display_image_.cacheKey()) {
        for (const RenderedDocumentPatch& patch : patches) {
            fill_clone_source_rect(patch.rect);
        }
    }
    // QPainter would detach a shared image by itself; doing it here lets the copy be counted and
    // timed.
    if (display_image_.isDetached() == false) {
        QElapsedTimer clock;
        clock.start();
        display_image_.detach();
        ++render_diagnostics_.cache_detaches;
        render_diagnostics_.cache_detach_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    {
        QPainter painter(&display_image_);
        // Source mode replaces the old pixels, alpha included. The default mode would blend
        // translucent patches over the stale content.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const RenderedDocumentPatch& patch : patches) {
            // A shallow copy: quantizing detaches it, so the patches passed to the mip cache below
            // keep their unquantized pixels.
            QImage image = patch.image;
            quantize_image_for_palette_display(image);
            painter.drawImage(patch.rect.topLeft(), image);
            if (proofed != nullptr) {
                QPainter proof_painter(&proofed->image);
                proof_painter.setCompositionMode(QPainter::CompositionMode_Source);
                proof_painter.drawImage(patch.rect.topLeft(), proofed_copy(image, *proof_display_transform_));
            }
        }
    }
    if (proofed != nullptr) {
        // Painting gave the cache a new key. Storing it, after the painter has closed, keeps the
        // proofed copy matched to the cache.
        proofed->key = display_image_.cacheKey();
    }
    display_image_dirty_ = false;
    render_diagnostics_.partial_patches += static_cast<std::int32_t>(patches.size());
    patch_display_mip_cache(patches);
    refresh_curves_clipping_preview();
    return true;
}

bool CanvasWidget::patch_render_cache_rect(const QRect& rect, const QImage& image) {
    return patch_render_cache_patches({RenderedDocumentPatch{rect, image}});
}

void CanvasWidget::refresh_render_cache_rect(const QRect& rect) {
    refresh_render_cache_region(QRegion(rect), kNoStrokePatchWindows);
}

// The region route of the change pipeline.
void CanvasWidget::refresh_render_cache_region(const QRegion& region, const StrokePatchWindows& windows) {
    // Patches only make sense on a cache that already fits the document; otherwise nothing is
    // rendered here.
    if (!render_cache_matches_document()) {
        return;
    }
    QPointer<CanvasWidget> self(this);
    std::vector<RenderedDocumentPatch> patches = render_document_patches_with_processing(region, {}, false, windows);
    if (!self || !render_cache_matches_document()) {
        return;  // the wait ran a close or swap
    }
    ++render_diagnostics_.dirty_region_batches;
    render_diagnostics_.dirty_region_rects += static_cast<std::int32_t>(region.rectCount());
    // Two separate rects of 10 x 10 and 20 x 5 add one batch, two rects and 200 pixels.
    for (const QRect& rect : region) {
        render_diagnostics_.dirty_region_pixels += static_cast<std::uint64_t>(rect.width()) * rect.height();
    }
    // A single null image would make the patch write reject the whole batch, so those are dropped
    // first.
    std::erase_if(patches, [](const RenderedDocumentPatch& patch) { return patch.image.isNull(); });
    for (RenderedDocumentPatch& patch : patches) {
        if (patch.image.format() != QImage::Format_RGBA8888) {
            patch.image.convertTo(QImage::Format_RGBA8888);
        }
    }
    // An empty list leaves the cache as it is. A rejected one marks the cache dirty and discards
    // the mips, as the region is still stale.
    if (!patches.empty() && !patch_render_cache_patches(patches)) {
        display_image_dirty_ = true;
        invalidate_display_mip_cache();
    }
}

}  // namespace velmor::ui
