// The live-move base cache and the move commit job: a drop of moved layers
// renders its changed area on one worker thread per canvas over a snapshot,
// while the canvas holds the dropped picture. GUI thread only, apart from the
// worker, which touches only the shared worker record under its mutex and
// its request's snapshot.

#include <QApplication>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

namespace {

// The longest a single poll in wait_for_move_commit_job blocks on the future before control goes
// back to the processing wait.
constexpr int kPollMs = 16;
constexpr int kAnimationIntervalMs = 80;

}  // namespace

// A null base image is what makes ensure_move_base_cache render again, so clearing the image is
// the actual invalidation. The level and mips describe that image and have to go with it.
void CanvasWidget::clear_move_base_cache() {
    move_base_cache_ = QImage();
    move_base_level_ = 0;
    move_base_mips_.clear();
    move_base_mips_key_ = 0;
}

// Builds the picture without the moving layers, at most once until the cache is cleared. It tries
// three sources in turn: the reduced document, the current display image with only the affected
// areas rendered again, and a full render.
void CanvasWidget::ensure_move_base_cache() {
    if (!move_base_cache_.isNull() || !has_document()) {
        return;
    }
    std::vector<std::uint64_t> moving;
    for (const MovingLayer& entry : moving_layers_) {
        moving.push_back(entry.id);
    }
    // With no move in progress, the layers that could be moved stand in for the moving ones. If
    // there are none either, the cache stays null.
    if (moving.empty()) {
        moving = movable_layer_ids();
    }
    if (moving.empty()) {
        return;
    }
    move_base_level_ = 0;
    // The canvas may be destroyed or the document closed by the time the wait returns, so both are
    // checked again before any member is used.
    QPointer<CanvasWidget> self(this);
    // A pending commit has to land first, because the display image may be reused below and would
    // otherwise lack the previous drop.
    wait_for_move_commit_job();
    if (!self || !has_document()) {
        return;
    }
    // Zoomed out, the base is rendered from the preview-scaled copy of the
    // document when one exists for the view's level.
    const int level = preview_composite_level_for_zoom(zoom_);
    // The level is stored only together with a base that rendered. If the reduced render fails,
    // the level is still 0, which is right for the full-size paths below.
    if (const Document* reduced = level > 0 ? preview_scaled_document_for_level(level) : nullptr) {
        const Document& scaled = *reduced;
        QImage base = qimage_from_document_rect_with_hidden_layers_banded(
                          scaled, QRect(0, 0, scaled.width(), scaled.height()), true, moving)
                          .convertToFormat(QImage::Format_RGBA8888);
        if (!base.isNull()) {
            move_base_cache_ = std::move(base);
            move_base_level_ = level;
            return;
        }
    }
    const QRect bounds = document_rect();
    if (!display_image_dirty_ && render_cache_matches_document()) {
        // Only the moving layers' reach is rendered again over the cache.
        QRegion reach;
        for (const std::uint64_t id : moving) {
            if (const Layer* layer = document_->find_layer(id)) {
                const Rect r = layer_render_bounds(*layer);
                reach += QRect(r.x, r.y, r.width, r.height).intersected(bounds);
            }
        }
        QImage base = display_image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner scope ends the painter before the image is moved into the cache; a
            // QPainter must not outlive its use of the image.
            QPainter painter(&base);
            // Source mode replaces pixels, alpha included. With the default blending, a moving
            // layer's old pixels would show through wherever the new part is transparent.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : reach) {
                const QImage part = qimage_from_document_rect_with_hidden_layers_banded(*document_, rect, true, moving);
                if (!part.isNull()) {
                    painter.drawImage(rect.topLeft(), part.convertToFormat(QImage::Format_ARGB32_Premultiplied));
                }
            }
        }
        move_base_cache_ = std::move(base);
        return;
    }
    move_base_cache_ = qimage_from_document_rect_with_hidden_layers_banded(*document_, bounds, true, moving)
                           .convertToFormat(QImage::Format_RGBA8888);
}

// Tells whether the canvas already has everything to show the drop while the worker renders.
// Patches count only for the exact drop offset: patches made for (10, 0) can't stand in for a drop
// at (12, 0).
bool CanvasWidget::can_hold_move_commit_preview(QPoint offset) const {
    if (move_base_cache_.isNull() || move_outline_mode_) {
        return false;
    }
    if (move_proxy_mode_) {
        return !move_proxy_image_.isNull();
    }
    return !move_preview_patches_.empty() && move_preview_patches_offset_ && *move_preview_patches_offset_ == offset;
}

// Copies the live preview into separate hold members, so the move state can be cleared or rebuilt
// while the drop stays on screen. Proxy and patches exclude each other, and the unused kind is
// emptied so an older hold can't leak in.
void CanvasWidget::arm_move_commit_hold(QPoint offset) {
    move_commit_hold_base_ = move_base_cache_;
    move_commit_hold_level_ = move_base_level_;
    if (move_proxy_mode_ && !move_proxy_image_.isNull()) {
        move_commit_hold_proxy_ = move_proxy_image_;
        // The proxy rectangle is stored already shifted: one at (100, 50) dropped with offset (12,
        // -4) is held at (112, 46).
        move_commit_hold_proxy_rect_ = move_proxy_rect_.translated(offset);
        move_commit_hold_proxy_clip_ = move_proxy_clip_document_rect(offset);
        move_commit_hold_patches_.clear();
        return;
    }
    move_commit_hold_proxy_ = QImage();
    move_commit_hold_proxy_rect_ = QRect();
    move_commit_hold_proxy_clip_.reset();
    move_commit_hold_patches_ = move_preview_patches_;
}

void CanvasWidget::clear_move_commit_hold() {
    move_commit_hold_base_ = QImage();
    move_commit_hold_level_ = 0;
    move_commit_hold_proxy_ = QImage();
    move_commit_hold_proxy_rect_ = QRect();
    move_commit_hold_proxy_clip_.reset();
    move_commit_hold_patches_.clear();
}

// Drops the pending commit without blocking. A render already running sees its flag between
// rectangles, and whatever it still delivers is ignored because no job is pending.
void CanvasWidget::cancel_move_commit_job() {
    if (move_commit_worker_) {
        const std::lock_guard<std::mutex> lock(move_commit_worker_->mutex);
        if (move_commit_worker_->current_cancel) {
            move_commit_worker_->current_cancel->store(true);
        }
        if (move_commit_worker_->request) {
            // Fulfilling the promise with an empty list makes the future ready, so a waiter
            // polling it wakes although this request will never be rendered.
            move_commit_worker_->request->promise->set_value({});
            move_commit_worker_->request.reset();
        }
    }
    if (move_commit_job_.pending) {
        move_commit_job_ = MoveCommitJob{};
    }
    clear_move_commit_hold();
    note_background_refresh_state();
}

// Queues a render of the region and replaces the pending job, if there is one. A progressive job
// lets the running render finish so its patches can be shown early; otherwise that render is told
// to stop.
void CanvasWidget::start_move_commit_job(QRegion region, bool progressive) {
    if (!has_document()) {
        return;
    }
    region = region.intersected(document_rect());
    std::uint64_t first_sequence = 0;
    if (move_commit_job_.pending) {
        // The replaced job's result will no longer complete a commit, so its area must be covered
        // by the new one. The first sequence is carried along to mark how far back the merged area
        // reaches.
        region += move_commit_job_.region;
        first_sequence = move_commit_job_.first_sequence;
    }
    if (region.isEmpty()) {
        cancel_move_commit_job();
        return;
    }
    const std::uint64_t sequence = ++move_commit_sequence_;
    // The snapshot is taken on the GUI thread before the request is queued, so later edits don't
    // change what the worker reads.
    auto snapshot = std::make_shared<const Document>(*document_);
    auto promise = std::make_shared<std::promise<std::vector<RenderedDocumentPatch>>>();
    MoveCommitJob job;
    job.pending = true;
    job.sequence = sequence;
    job.first_sequence = first_sequence != 0 ? first_sequence : sequence;
    job.progressive = progressive;
    job.region = region;
    // A promise gives out its future only once; sharing it lets a waiter keep a copy even when
    // this job is replaced.
    job.result = promise->get_future().share();
    move_commit_job_ = std::move(job);
    ++render_diagnostics_.move_deferred_commits;
    if (!background_refresh_elapsed_.isValid()) {
        background_refresh_elapsed_.start();
    }
    if (!animation_timer_.isActive()) {
        animation_timer_.start(kAnimationIntervalMs, this);
    }
    if (!move_commit_worker_) {
        move_commit_worker_ = std::make_shared<MoveCommitWorker>();
    }
    bool start_thread = false;
    {
        // One lock covers cancelling, replacing and the running check. The worker clears its
        // running flag under the same mutex, so a request is either seen by the live thread or
        // starts a new one.
        const std::lock_guard<std::mutex> lock(move_commit_worker_->mutex);
        if (move_commit_worker_->current_cancel && !progressive) {
            move_commit_worker_->current_cancel->exchange(true);
        }
        if (move_commit_worker_->request) {
            move_commit_worker_->request->promise->set_value({});  // its job was just replaced
        }
        // There is a single slot for waiting work. If job 7 renders, 8 waits and 9 arrives, 9
        // overwrites 8 and its merged region covers all three.
        move_commit_worker_->request = MoveCommitWorker::Request{sequence, snapshot, region, promise,
                                                                 std::make_shared<std::atomic<bool>>(false)};
        if (!move_commit_worker_->running) {
            move_commit_worker_->running = true;
            start_thread = true;
        }
    }
    if (!start_thread) {
        return;  // the running thread takes the request
    }
    QPointer<CanvasWidget> canvas(this);
    // The thread shares ownership of the record, which therefore outlives the canvas if that is
    // destroyed during a render.
    std::shared_ptr<MoveCommitWorker> worker = move_commit_worker_;
    QObject* application = qApp;
    run_tracked_background_worker([application, canvas, worker] {
        for (;;) {
            MoveCommitWorker::Request request;
            {
                const std::lock_guard<std::mutex> lock(worker->mutex);
                if (!worker->request) {
                    worker->running = false;
                    worker->current_cancel.reset();
                    return;
                }
                request = std::move(*worker->request);
                worker->request.reset();
                worker->current_cancel = request.cancel;
            }
            sleep_for_render_test_delay();
            std::vector<RenderedDocumentPatch> patches;
            try {
                // Rendering one rectangle at a time gives the cancel flag a chance to take effect
                // between them.
                for (const QRect& rect : request.region) {
                    if (request.cancel->load()) {
                        break;  // the patches so far are kept
                    }
                    for (RenderedDocumentPatch& patch :
                         qimage_patches_from_document_region(*request.document, QRegion(rect), true,
                                                             kNoStrokePatchWindows)) {
                        if (!patch.image.isNull() && patch.image.format() != QImage::Format_RGBA8888) {
                            patch.image.convertTo(QImage::Format_RGBA8888);
                        }
                        patches.push_back(std::move(patch));
                    }
                }
            } catch (...) {
                // A failed render is reported as an empty list, which makes the finish step fall
                // back to a dirty display image.
                patches.clear();
            }
            // The shared copy must be made before the next line moves the patches into the
            // promise.
            auto shared = std::make_shared<const std::vector<RenderedDocumentPatch>>(patches);
            // The promise is fulfilled before the call is posted, so reading the result on the GUI
            // thread doesn't block.
            request.promise->set_value(std::move(patches));
            if (application != nullptr) {
                // The application is the receiver since the canvas may be gone by then; the canvas
                // pointer is tested only once the call runs on the GUI thread.
                QMetaObject::invokeMethod(
                    application,
                    [canvas, sequence = request.sequence, shared] {
                        if (canvas) {
                            (void)canvas->run_event_work([&] { canvas->finish_move_commit_job(sequence, shared); });
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
    });
}

// Reached from the worker's queued call and from wait_for_move_commit_job. Whichever comes first
// for a job clears the pending state, and the later one does nothing for it.
void CanvasWidget::finish_move_commit_job(std::uint64_t sequence,
                                          const std::shared_ptr<const std::vector<RenderedDocumentPatch>>& patches) {
    if (!move_commit_job_.pending) {
        return;
    }
    if (sequence == move_commit_job_.sequence) {
        MoveCommitJob job = std::move(move_commit_job_);
        move_commit_job_ = MoveCommitJob{};
        clear_move_commit_hold();
        note_background_refresh_state();
        std::vector<RenderedDocumentPatch> result;
        try {
            result = job.result.get();
        } catch (...) {
            result.clear();
        }
        // Patches fit only a cache that is otherwise current. In every other case, an empty result
        // included, the whole display image is marked dirty.
        if (!result.empty() && !display_image_dirty_ && render_cache_matches_document() &&
            patch_render_cache_patches(result)) {
            ++render_diagnostics_.move_precommit_patches;
        } else {
            display_image_dirty_ = true;
            invalidate_display_mip_cache();
        }
        if (isVisible()) {
            update();
        }
        return;
    }
    // Accepts an older result whose area is part of the merged job. With first sequence 5 and
    // current 8, result 6 may be shown early, while 4 belongs to an earlier, finished or cancelled
    // run.
    if (move_commit_job_.progressive && sequence >= move_commit_job_.first_sequence &&
        sequence < move_commit_job_.sequence) {
        // While a hold is on screen it already shows the dropped picture, so early patches are
        // skipped.
        if (patches && !patches->empty() && move_commit_hold_base_.isNull() && !display_image_dirty_ &&
            render_cache_matches_document() && patch_render_cache_patches(*patches)) {
            ++render_diagnostics_.move_progressive_patches;
            if (isVisible()) {
                update();
            }
        }
    }
}

void CanvasWidget::wait_for_move_commit_job() {
    // Brush realignment runs on the GUI thread's idle turn; nothing to wait for.
    QPointer<CanvasWidget> self(this);
    // Loops because another job may have replaced this one during the wait; finishing the old
    // sequence then leaves the new job pending.
    while (self && move_commit_job_.pending) {
        const std::shared_future<std::vector<RenderedDocumentPatch>> result = move_commit_job_.result;
        const std::uint64_t sequence = move_commit_job_.sequence;
        wait_for_processing_operation(
            [&result] { return result.wait_for(std::chrono::milliseconds(kPollMs)) == std::future_status::ready; },
            true);
        if (!self) {
            return;
        }
        // Finishes here rather than waiting for the queued call. Null patches are enough, as the
        // current job reads its result from the future.
        finish_move_commit_job(sequence, nullptr);
    }
}

}  // namespace velmor::ui
