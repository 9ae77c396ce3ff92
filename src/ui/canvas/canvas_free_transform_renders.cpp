// Background renders of a Free Transform's preview on large documents: the
// base (the document without the target) and the composited patches. Each
// request carries a generation; a result whose generation is no longer
// current is dropped. Workers get copies and never touch the canvas; results
// come back by queued calls. GUI thread only, apart from the workers.

#include <QApplication>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/preview_scale.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

using namespace free_transform_detail;

namespace {

// Everything the worker reads, gathered before it starts. The document is a snapshot, hidden lists
// the layer ids left out of the render, and a reduced document or render cache is passed only when
// the canvas already has a fitting one, to spare the worker that step.
struct BaseRequest {
    std::shared_ptr<const Document> document;
    std::vector<std::uint64_t> hidden;
    // In document coordinates and already clipped to the document. Used only together with
    // render_cache; empty means the target covers nothing visible, so the cache needs no patch.
    QRect effect_bounds;
    std::shared_ptr<const Document> reduced;  // the canvas's reduced document for the level, if it has one
    int level = 0;
    QImage render_cache;  // level 0: the canvas's current render cache, when usable
};

// A null image means the render failed. built is true only when the worker made the reduced
// document itself, which tells the canvas that there is something new to keep.
struct BaseResult {
    QImage image;
    std::shared_ptr<const Document> reduced;
    bool built = false;
};

// Three routes: a level above 0 renders the reduced document, level 0 without a cache renders the
// whole document, and level 0 with a cache repaints just the target's area. A std::exception ends
// in a null image instead of leaving the function.
[[nodiscard]] BaseResult render_transform_base(const BaseRequest& request) {
    BaseResult result;
    try {
        if (request.level > 0) {
            result.reduced = request.reduced;
            // Scaling a large document is costly, so a reduced document handed over by the canvas
            // is used as it is and built stays false.
            if (!result.reduced) {
                result.reduced =
                    std::make_shared<const Document>(build_preview_scaled_document(*request.document, request.level,
                                                                                   nullptr));
                result.built = true;
            }
            const Document& scaled = *result.reduced;
            // The rectangle is in the reduced document's own pixels, so the image has the reduced
            // size. Whoever draws it needs the level as well, which is why the level travels with
            // the result.
            result.image = qimage_from_document_rect_with_hidden_layers_banded(
                               scaled, QRect(0, 0, scaled.width(), scaled.height()), true, request.hidden)
                               .convertToFormat(QImage::Format_RGBA8888);
        } else if (request.render_cache.isNull()) {
            result.image = render_whole_document(*request.document, request.hidden);
        } else {
            // Only the target's area is rendered again; the rest comes from the cache.
            QImage base = request.render_cache.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!request.effect_bounds.isEmpty()) {
                const QImage part = qimage_from_document_rect_with_hidden_layers(
                    *request.document, request.effect_bounds, true, request.hidden);
                QPainter painter(&base);
                // Source mode replaces the cached pixels, alpha included. With the default
                // blending, transparent pixels of the part would let the target still show in a
                // base that is meant to lack it.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(request.effect_bounds.topLeft(), part);
            }
            result.image = std::move(base);
        }
    } catch (const std::exception&) {
        // The reduced document may already be set at this point; the canvas ignores it when the
        // image is null.
        result.image = QImage();
    }
    return result;
}

}  // namespace

// Only a session on a single layer qualifies. Sessions on several layers or on the selection
// outline get false here, so their base is built on the GUI thread.
bool CanvasWidget::transform_background_renders_allowed() const {
    return has_document() && free_transform_.targets.empty() && !free_transform_.targets_selection &&
           should_prepare_move_preview_async();
}

// Returns true once a worker is on its way and finish_transform_base_async will deliver. False
// means that nothing was started and the caller has to build the base itself.
bool CanvasWidget::request_transform_base_async() {
    const FreeTransformSession& s = free_transform_;
    if (!s.active || !transform_background_renders_allowed() || !s.target_layer_id || s.floating ||
        document_->find_layer(*s.target_layer_id) == nullptr) {
        return false;
    }
    FreeTransformInternals::drop_base(*this);
    const int level = preview_composite_level_for_zoom(zoom_);
    if (level == 0) {
        // After the wait the canvas may be gone or the session closed. The guarded pointer is
        // tested first, because reading a member of a destroyed canvas would be undefined
        // behaviour.
        QPointer<CanvasWidget> self(this);
        wait_for_move_commit_job();
        if (!self || !free_transform_.active || document_ == nullptr) {
            return false;
        }
    }
    // Looked up again, since the check at the top was made before the wait and the layer may have
    // been removed in the meantime.
    const Layer* layer = document_->find_layer(*free_transform_.target_layer_id);
    if (layer == nullptr) {
        return false;
    }
    BaseRequest request;
    // A copy of the whole document, so edits made while the worker runs cannot change what it
    // reads.
    request.document = std::make_shared<const Document>(*document_);
    request.hidden = {layer->id()};
    request.effect_bounds = qrect_of(layer_bounds_with_effects(*layer, layer->bounds())).intersected(document_rect());
    request.level = level;
    // A reduced document fits only its own level; one left from another zoom would give a base of
    // the wrong size.
    if (level > 0 && preview_scaled_document_ && preview_scaled_level_ == level) {
        request.reduced = preview_scaled_document_;
    }
    // The cache counts only when it is up to date and has exactly the document's size. Otherwise
    // render_cache stays null and the worker renders the whole document.
    if (level == 0 && !display_image_dirty_ && !display_image_.isNull() &&
        display_image_.size() == document_rect().size()) {
        request.render_cache = display_image_;
    }
    // Read after the drop and the wait, so that if either of them raises the generation, this
    // request still carries the current one.
    const std::uint64_t generation = transform_base_generation_;
    // The flag and begin_preview_render go together. Finishing or cancelling calls
    // end_preview_render only while the flag is set, so one begin cannot be ended twice.
    transform_base_render_in_flight_ = true;
    begin_preview_render();
    QPointer<CanvasWidget> canvas(this);
    QObject* application = qApp;
    run_tracked_background_worker([application, canvas, generation, request = std::move(request)] {
        sleep_for_render_test_delay();
        std::shared_ptr<BaseResult> result;
        // The render turns its own exceptions into a null image; this block covers the allocation
        // of the shared result.
        try {
            result = std::make_shared<BaseResult>(render_transform_base(request));
        } catch (const std::exception&) {
            // A null base: the canvas builds it again on its own thread, or says why it could not.
            result = std::make_shared<BaseResult>();
        }
        if (application == nullptr) {
            return;
        }
        // Queued on the application object instead of the canvas, which may be destroyed while the
        // worker runs. The guarded pointer is tested only inside the queued call, on the thread
        // where canvases live and die.
        QMetaObject::invokeMethod(
            application,
            [canvas, generation, level = request.level, result] {
                if (canvas) {
                    (void)canvas->run_event_work([&] {
                        canvas->finish_transform_base_async(generation, result->image, level, result->reduced,
                                                            result->built);
                    });
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

// The worker is not stopped, only disowned. If it started at generation 7, this moves the counter
// to 8, and its result, arriving with 7, is dropped. The flag is cleared here because that late
// result will not do it.
void CanvasWidget::cancel_transform_base_async() {
    ++transform_base_generation_;
    if (transform_base_render_in_flight_) {
        transform_base_render_in_flight_ = false;
        end_preview_render();
    }
}

void CanvasWidget::wait_for_transform_base_async() {
    if (!transform_base_render_in_flight_) {
        return;
    }
    QPointer<CanvasWidget> self(this);
    // The wait is over when the result has been taken, when the request was cancelled, or when the
    // canvas itself is gone, hence the null test before the member is read.
    wait_for_processing_operation([&self] { return !self || !self->transform_base_render_in_flight_; }, false);
}

// Takes the worker's result on the GUI thread: stores the base, or builds it here if the worker
// failed, then refreshes the preview that lies on top of it.
void CanvasWidget::finish_transform_base_async(std::uint64_t generation, QImage image, int level,
                                               std::shared_ptr<const Document> reduced, bool built) {
    if (generation != transform_base_generation_ || !transform_base_render_in_flight_ || !free_transform_.active ||
        document_ == nullptr) {
        return;  // stale or cancelled
    }
    transform_base_render_in_flight_ = false;
    end_preview_render();
    if (image.isNull()) {
        rebuild_transform_base_cache();
    } else {
        // A reduced document the worker had to build is kept for later renders, unless the canvas
        // gained one of the same level while the worker ran.
        if (level > 0 && reduced && built && !(preview_scaled_document_ && preview_scaled_level_ == level)) {
            preview_scaled_document_ = std::move(reduced);
            preview_scaled_level_ = level;
        }
        transform_base_image_ = std::move(image);
        transform_base_level_ = level;
        // The mips were made from the previous base. Left in place, they could be shown for the
        // new one when the view is zoomed out.
        transform_base_mips_.clear();
        transform_base_mips_key_ = 0;
        if (level > 0) {
            ++render_diagnostics_.transform_scaled_bases;
        }
    }
    // Without cut source pixels there is nothing to draw over the base yet. During a drag the
    // cheaper drag refresh is chosen, so that the pointer's current position is kept.
    if (!free_transform_.source_image.isNull()) {
        if (free_transform_.drag_active) {
            refresh_transform_preview_for_drag();
        } else {
            show_transform_resting_preview();
        }
    }
    if (isVisible()) {
        update();
    }
}

// Works like the cancel of the base, but with a counter of its own: dropping outdated patches
// leaves a base render in flight untouched.
void CanvasWidget::cancel_transform_rest_render() {
    ++transform_rest_generation_;
    if (transform_composited_preview_in_flight_) {
        transform_composited_preview_in_flight_ = false;
        end_preview_render();
    }
}

// Cancel a composite already in flight before calling this. The generation is only read here, not
// raised, so two workers started in a row would share it and the older result could be taken for
// the newer.
void FreeTransformInternals::start_composite_worker(CanvasWidget& c, TransformCompositeJob job) {
    const std::uint64_t generation = c.transform_rest_generation_;
    c.transform_composited_preview_in_flight_ = true;
    c.begin_preview_render();
    QPointer<CanvasWidget> canvas(&c);
    QObject* application = qApp;
    run_tracked_background_worker([application, canvas, generation, job = std::move(job)] {
        sleep_for_render_test_delay();
        auto result = std::make_shared<TransformCompositeResult>();
        // A failed composite is still delivered, as an empty result, because the queued call is
        // what clears the flag and ends the preview render.
        try {
            *result = render_transform_composite(job);
        } catch (const std::exception&) {
            *result = TransformCompositeResult{};
        }
        if (application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [canvas, generation, result] {
                if (canvas) {
                    (void)canvas->run_event_work([&] {
                        canvas->finish_transform_rest_render(generation, std::move(result->patches), result->rect);
                    });
                }
            },
            Qt::QueuedConnection);
    });
}

void CanvasWidget::finish_transform_rest_render(std::uint64_t generation, std::vector<RenderedDocumentPatch> patches,
                                                QRect rect) {
    if (generation != transform_rest_generation_ || !transform_composited_preview_in_flight_) {
        return;
    }
    // Settled before the session is checked, so a render whose session has closed in the meantime
    // is still counted as ended.
    transform_composited_preview_in_flight_ = false;
    end_preview_render();
    if (!free_transform_.active || document_ == nullptr) {
        return;
    }
    // Patches and their rectangle are replaced together, and the flags that describe the earlier
    // preview are cleared with them, so drawing does not mix the two states.
    transform_preview_patches_ = std::move(patches);
    transform_preview_patches_rect_ = rect;
    transform_patches_from_drag_ = false;
    transform_proxy_preview_active_ = false;
    transform_clip_group_shown_ = false;
    if (isVisible()) {
        update();
    }
}

// A level 0 base has the full document size and goes through the keyed mip cache. The result is a
// reference, so do not hold on to it while the base may be replaced.
const QImage& CanvasWidget::transform_base_display_image_for_zoom() {
    // A base rendered from a reduced document is already small.
    if (transform_base_level_ > 0) {
        return transform_base_image_;
    }
    return keyed_display_image_for_zoom(transform_base_image_, transform_base_mips_, transform_base_mips_key_, 0);
}

}  // namespace velmor::ui
