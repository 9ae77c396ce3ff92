/*
 * Draws inline text previews on a background thread and hands each raster back to the window
 * thread. post() puts a job into a one-place queue shared with the thread and starts a thread only
 * when none is drawing. The thread renders upright pixels, sends them through the job's placement
 * and queues a call on the application object. There show() compares the request number with the
 * last one shown, and only a newer request reaches the landing callback. The queue's mutex guards
 * the waiting job and the drawing flag; the request counters stay on the window thread and take no
 * lock.
 */
#include "ui/text/text_preview_worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextEdit>

#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/model/sample_access.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/shell/background_workers.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/text_glyph_runs.h"

namespace velmor::ui {

RenderedTextPixels render_text_preview_upright(const TextPreviewJob& job) {
    return render_text_pixels_with_local_rect(job.settings, job.color, job.settings.box_width, job.paragraph_runs,
                                              job.runs, job.render_local_rect, job.metric_scale, QTransform(),
                                              job.display_scale);
}

void place_text_preview(const TextPreviewJob& job, TextPreviewRaster& raster) {
    const TextPreviewPlacement& placement = job.placement;
    raster.pixels = raster.rendered.pixels;
    if (placement.transform && !placement.anchored) {
        const QTransform& t = *placement.transform;
        const double ox = raster.rendered.local_rect.x();
        const double oy = raster.rendered.local_rect.y();
        const bool offset_counts = std::abs(ox) > 0.0001 || std::abs(oy) > 0.0001;
        // The raster's top-left corner sits at (ox, oy) in text space, so it goes through the
        // matrix before the translation is added. With ox = 10, m11 = 2, m21 = 0 and dx = 5 the
        // new dx is 10 * 2 + 5 = 25.
        QTransform placed = t;
        if (offset_counts) {
            placed = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), ox * t.m11() + oy * t.m21() + t.dx(),
                                ox * t.m12() + oy * t.m22() + t.dy());
        }
        // This draws the text anew from the job and so takes the transform without the offset.
        // Only the resampling fallback uses the shifted one, because it starts from the finished
        // upright pixels.
        std::optional<TransformedTextPixels> crisp = render_crisp_transformed_text(
            placement.psd_placed, job.settings.box, job.render_local_rect.has_value() && offset_counts, job.settings,
            job.color, job.settings.box_width, job.paragraph_runs, job.runs, job.render_local_rect, job.metric_scale,
            t, t);
        TransformedTextPixels through =
            crisp ? std::move(*crisp) : apply_text_transform_to_pixels(raster.pixels, placed);
        raster.pixels = std::move(through.pixels);
        raster.placed_rect = through.rect;
    }
    if (placement.target_depth) {
        raster.pixels = convert_pixel_buffer_depth(raster.pixels, *placement.target_depth, SampleKind::color);
    }
}

TextPreviewRaster render_text_preview(const TextPreviewJob& job) {
    TextPreviewRaster raster;
    raster.rendered = render_text_preview_upright(job);
    // An empty raster skips the placement but is still returned, so its request can land and count
    // as shown.
    if (raster.rendered.pixels.width() > 0 && raster.rendered.pixels.height() > 0) {
        place_text_preview(job, raster);
    }
    return raster;
}

// The newest job not yet taken, and whether a worker is drawing.
struct TextPreviewWorker::Queue {
    std::mutex mutex;
    struct Entry {
        std::uint64_t request = 0;
        TextPreviewJob job;
        TextPreviewLanding landing;
    };
    std::optional<Entry> next;
    // Set by post() before the thread starts and cleared under the mutex in the same step that
    // finds no job. A new post is therefore either seen by the running thread or starts another
    // one.
    bool drawing = false;
};

namespace {

// Draws queued jobs until none is left, each raster sent to the window
// thread. One thread at a time per queue, so the outlines it keeps are
// loaded by the thread that uses them.
void draw_queued_previews(const std::shared_ptr<TextPreviewWorker::Queue>& queue, const QPointer<QTextEdit>& editor) {
    GlyphOutlineCache outlines;
    const GlyphOutlineCacheScope scope(outlines);
    for (;;) {
        TextPreviewWorker::Queue::Entry taken;
        {
            const std::lock_guard lock(queue->mutex);
            if (!queue->next || background_workers_stop_requested()) {
                queue->next.reset();
                queue->drawing = false;
                return;
            }
            taken = std::move(*queue->next);
            queue->next.reset();
        }
        QElapsedTimer clock;
        clock.start();
        TextPreviewRaster raster = render_text_preview(taken.job);
        if (ui_profile_enabled()) {
            log_ui_profile("text_edit.preview_worker", static_cast<double>(clock.nsecsElapsed()) / 1.0e6);
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            continue;
        }
        // The application object is the receiver because the editor may be gone by the time the
        // call is delivered; the guarded pointer is tested only then.
        QMetaObject::invokeMethod(
            app,
            [editor, landing = std::move(taken.landing), request = taken.request,
             raster = std::move(raster)]() mutable {
                if (editor == nullptr) {
                    return;
                }
                if (text_preview_worker(*editor).show(request)) {
                    landing(*editor, request, std::move(raster));
                }
            },
            Qt::QueuedConnection);
    }
}

}  // namespace

// The thread shares ownership of the queue, so the queue outlives this object when the editor
// closes during a drawing.
TextPreviewWorker::TextPreviewWorker(QTextEdit& editor)
    : QObject(&editor), editor_(editor), queue_(std::make_shared<Queue>()) {}

TextPreviewWorker::~TextPreviewWorker() {
    // A running worker draws what it has taken; nothing more is handed to it.
    const std::lock_guard lock(queue_->mutex);
    queue_->next.reset();
}

bool TextPreviewWorker::show(std::uint64_t request) noexcept {
    // Equal numbers are refused too, so a request shows at most once. With shown_ at 5, requests 4
    // and 5 return false and 6 is accepted.
    if (request <= shown_) {
        return false;
    }
    shown_ = request;
    return true;
}

bool TextPreviewWorker::post(std::uint64_t request, TextPreviewJob job, TextPreviewLanding landing) {
    {
        const std::lock_guard lock(queue_->mutex);
        // A job still waiting is overwritten here, which is how older requests are dropped.
        queue_->next = Queue::Entry{request, std::move(job), std::move(landing)};
        if (queue_->drawing) {
            posted_ = request;
            return true;
        }
        queue_->drawing = true;
    }
    try {
        run_tracked_background_worker(
            [queue = queue_, editor = QPointer<QTextEdit>(&editor_)] { draw_queued_previews(queue, editor); });
    } catch (const std::system_error&) {
        // Without a thread the flag must go back to false, or later posts would queue jobs that
        // nothing draws.
        const std::lock_guard lock(queue_->mutex);
        queue_->next.reset();
        queue_->drawing = false;
        return false;
    }
    posted_ = request;
    return true;
}

namespace {

[[nodiscard]] TextPreviewWorker* existing_worker(const QTextEdit& editor) {
    for (QObject* child : editor.children()) {
        // The class declares no Q_OBJECT, so qobject_cast could not tell it from other children.
        if (auto* worker = dynamic_cast<TextPreviewWorker*>(child)) {
            return worker;
        }
    }
    return nullptr;
}

}  // namespace

TextPreviewWorker& text_preview_worker(QTextEdit& editor) {
    if (TextPreviewWorker* worker = existing_worker(editor)) {
        return *worker;
    }
    return *new TextPreviewWorker(editor);
}

bool text_editor_preview_rendering(const QTextEdit& editor) {
    // Looks for a worker without making one, so a mere query leaves the editor unchanged.
    const TextPreviewWorker* worker = existing_worker(editor);
    return worker != nullptr && worker->rendering();
}

}  // namespace velmor::ui
