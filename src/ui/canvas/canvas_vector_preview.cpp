// Dynamic Vector Preview: a magnified view shows the document's vector
// artwork rendered again at the view's own resolution, on a background
// worker, in place of the enlarged pixels of the render cache.

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <memory>
#include <system_error>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

// Keeps one sharp image of the view and replaces it as the view or the artwork changes.
// prepare_vector_preview compares the wanted view and generation with the stored result, builds a
// scene if none is cached, and starts at most one worker. The worker's result returns through a
// queued call to finish_vector_preview, which stores it only if it still fits, and
// draw_vector_preview paints what is stored. Members are touched on the widget's side only; the
// worker gets copies, shared pointers and an atomic cancel flag. Raising the generation makes
// older results unusable.
void CanvasWidget::set_vector_preview_enabled(bool enabled) {
    if (enabled == view_aids_.vector_preview_enabled) {
        return;
    }
    view_aids_.vector_preview_enabled = enabled;
    invalidate_vector_preview();
    if (!enabled) {
        report_vector_preview_status(QString(), false);
    }
    update();
}

void CanvasWidget::set_vector_preview_status_callback(std::function<void(QString, bool)> callback) {
    vector_preview_status_callback_ = nullptr;
    vector_preview_status_callback_ = std::move(callback);
}

// Drops the scene and the images and raises the generation, so a render already running can no
// longer be accepted. vector_preview_in_flight_ stays set on purpose: the completion of that
// render clears it, which keeps a second worker from starting beside the first.
void CanvasWidget::invalidate_vector_preview() {
    ++vector_preview_generation_;
    if (vector_preview_cancel_ != nullptr) {
        *vector_preview_cancel_ = true;
    }
    vector_preview_scene_.reset();
    vector_preview_source_.reset();
    vector_preview_image_ = QImage();
    vector_preview_underlay_ = QImage();
    vector_preview_underlay_rect_ = QRect(0, 0, -1, -1);
    vector_preview_result_view_.reset();
    vector_preview_fallback_ = VectorPreviewFallback::None;
}

// Gate shared by preparing, accepting and drawing, so all three agree on when the sharp image may
// appear. The zoom test is in device pixels: a zoom of 0.5 on a display with ratio 2 gives exactly
// 1.0 and stays with the pixel view.
bool CanvasWidget::vector_preview_available_for_view() const {
    // During a free transform only one exactly transformable shape is drawn sharp, from the transform's document.
    return view_aids_.vector_preview_enabled && has_document() && isVisible() && view_axis_aligned() &&
           (!free_transform_active() || free_transform_vector_preview_possible()) && !warp_transform_active() &&
           view_zoom() > 1.0 && !pointer_gesture_active() && !tiling_preview_enabled_ &&
           edit_target_ == LayerEditTarget::Content && !quick_mask_.active &&
           mask_display_mode_ == MaskDisplayMode::MaskHidden && curves_clipping_image_.isNull() &&
           !processing_operation_active();
}

VectorPreviewView CanvasWidget::vector_preview_view() const {
    const double ratio = devicePixelRatioF();
    VectorPreviewView view;
    // Scale, offset and size are in device pixels. The size is rounded up so that a partly covered
    // last pixel is rendered too: a width of 801 at ratio 1.25 is 1001.25 and gives 1002.
    view.size = QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    view.scale = zoom_ * ratio;
    view.offset = pan_ * ratio;
    view.smooth = uses_smooth_display_scaling(view_zoom(), deep_zoom_pixels_active());
    return view;
}

void CanvasWidget::report_vector_preview_status(const QString& text, bool fallback) {
    // Repeated preparation of an unchanged view reports the same text again; dropping it here
    // keeps the callback from firing each time.
    if (text == vector_preview_status_text_) {
        return;
    }
    vector_preview_status_text_ = text;
    if (vector_preview_status_callback_) {
        vector_preview_status_callback_(text, fallback);
    }
}

void CanvasWidget::follow_vector_preview_transform_key() {
    std::optional<std::pair<std::uint64_t, QTransform>> key;
    if (view_aids_.vector_preview_enabled) {
        key = free_transform_vector_preview_key();
    }
    // A different transform means different artwork, so the scene and image go. With the preview
    // off the key is empty, which also discards what belonged to a transform.
    if (key != vector_preview_transform_key_) {
        invalidate_vector_preview();
        vector_preview_transform_key_ = std::move(key);
    }
}

void CanvasWidget::prepare_vector_preview() {
    follow_vector_preview_transform_key();
    if (!vector_preview_available_for_view()) {
        // Stops work whose result could not be shown now. The scene and the last image are kept,
        // so coming back to the same view and generation needs no new render.
        if (vector_preview_cancel_ != nullptr) {
            *vector_preview_cancel_ = true;
        }
        if (view_aids_.vector_preview_enabled) {
            report_vector_preview_status(view_zoom() <= 1.0
                                             ? tr("Dynamic Vector Preview: pixel view at this zoom.")
                                             : tr("Dynamic Vector Preview: pixel view during editing or alternate "
                                                  "canvas views."),
                                         false);
        }
        return;
    }
    const VectorPreviewView view = vector_preview_view();
    // The stored result already matches this view and generation, so only the status is refreshed.
    if (!vector_preview_in_flight_ && vector_preview_result_generation_ == vector_preview_generation_ &&
        vector_preview_result_view_ == view) {
        if (vector_preview_fallback_ != VectorPreviewFallback::None) {
            report_vector_preview_status(vector_preview_fallback_text(vector_preview_fallback_), true);
        } else {
            report_vector_preview_status(tr("Dynamic Vector Preview: sharp vector view."), false);
        }
        return;
    }
    // The scene depends on the artwork and not on the view, so panning and zooming reuse it until
    // an invalidation. During a transform it is built from a separate document made for the
    // current key, which must therefore exist first.
    if (vector_preview_scene_ == nullptr) {
        if (vector_preview_transform_key_) {
            vector_preview_source_ = std::make_shared<const Document>(
                free_transform_vector_preview_document(*vector_preview_transform_key_));
        }
        vector_preview_scene_ = std::make_shared<const VectorPreviewScene>(
            build_vector_preview_scene(vector_preview_source_ != nullptr ? *vector_preview_source_ : *document_));
    }
    if (vector_preview_scene_->fallback != VectorPreviewFallback::None) {
        report_vector_preview_status(vector_preview_fallback_text(vector_preview_scene_->fallback), false);
        return;
    }
    if (!vector_preview_scene_->has_vector_content) {
        report_vector_preview_status(tr("Dynamic Vector Preview: no vector artwork to sharpen."), false);
        return;
    }
    if (vector_preview_in_flight_) {
        // The render in flight either is this view's, or its completion
        // repaints and the next paint starts this one.
        if (!(vector_preview_request_view_ == view) && vector_preview_cancel_ != nullptr) {
            *vector_preview_cancel_ = true;
        }
        return;
    }
    // Each render gets its own flag, shared by the widget, the worker and the completion.
    // finish_vector_preview also compares the pointer to tell whether a completion belongs to the
    // latest render.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    vector_preview_cancel_ = cancel;
    vector_preview_request_view_ = view;
    vector_preview_in_flight_ = true;
    ++render_diagnostics_.vector_preview_renders;
    report_vector_preview_status(tr("Dynamic Vector Preview: rendering sharp vectors..."), false);

    // Under the pixel grid the transform's own pixels show, for the part of the document in view.
    std::shared_ptr<const Document> underlay_document;
    QRect underlay_rect(0, 0, -1, -1);
    if (vector_preview_source_ != nullptr && pixel_grid_drawn()) {
        // Inverts the view to find the document pixels on screen. With scale 8, offset -20 and
        // width 800, left is floor(2.5) = 2 and right is ceil(102.5) - 1 = 102. The 1 comes off
        // because a QRect built from two points includes both.
        const int left = static_cast<int>(std::floor(-view.offset.x() / view.scale));
        const int top = static_cast<int>(std::floor(-view.offset.y() / view.scale));
        const int right = static_cast<int>(std::ceil((view.size.width() - view.offset.x()) / view.scale)) - 1;
        const int bottom = static_cast<int>(std::ceil((view.size.height() - view.offset.y()) / view.scale)) - 1;
        const QRect seen = QRect(QPoint(left, top), QPoint(right, bottom))
                               .intersected(QRect(0, 0, document_->width(), document_->height()));
        if (!seen.isEmpty()) {
            underlay_document = vector_preview_source_;
            underlay_rect = seen;
        }
    }

    // The widget may be destroyed while the worker runs. The guarded pointer is only carried by
    // the worker and is tested in the queued call.
    QPointer<CanvasWidget> canvas(this);
    const std::uint64_t generation = vector_preview_generation_;
    const auto held = static_cast<std::uint64_t>(vector_preview_image_.sizeInBytes());
    // A local owner keeps the scene alive for the worker even if an invalidation resets the member
    // meanwhile.
    std::shared_ptr<const VectorPreviewScene> scene = vector_preview_scene_;
    try {
        run_tracked_background_worker([canvas, generation, view, held, scene, cancel, underlay_document,
                                       underlay_rect] {
            VectorPreviewResult result = render_vector_preview(*scene, view, held, cancel.get());
            QImage underlay;
            // The second image costs time, so it is made only for a render that produced something
            // and is still wanted.
            if (underlay_document != nullptr && !result.image.isNull() && !cancel->load()) {
                underlay = qimage_from_document_rect(*underlay_document, underlay_rect, true);
            }
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // The call is queued on the application object because the canvas may no longer
                // exist; it then runs in the application's thread, where widgets may be used.
                QMetaObject::invokeMethod(
                    app,
                    [canvas, generation, view, cancel, underlay_rect, underlay = std::move(underlay),
                     result = std::move(result)]() mutable {
                        if (canvas != nullptr) {
                            (void)canvas->run_event_work([&] {
                                canvas->finish_vector_preview(generation, view, cancel, std::move(result),
                                                              std::move(underlay), underlay_rect);
                            });
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // No thread: the pixel view stays and the next paint asks again.
        vector_preview_in_flight_ = false;
        // No completion will arrive to clear the request, so it is cleared here; otherwise later
        // calls would wait for it without end.
        vector_preview_request_view_.reset();
    }
}

void CanvasWidget::finish_vector_preview(std::uint64_t generation, const VectorPreviewView& view,
                                         const std::shared_ptr<std::atomic<bool>>& cancel, VectorPreviewResult result,
                                         QImage underlay, QRect underlay_rect) {
    // Only the latest render may clear the in-flight state.
    if (cancel == vector_preview_cancel_) {
        vector_preview_in_flight_ = false;
        vector_preview_request_view_.reset();
    }
    // The view may have moved, the artwork changed or an edit begun since the render started. A
    // result failing one of these tests is dropped and the previous image stays.
    if (!cancel->load() && generation == vector_preview_generation_ && vector_preview_available_for_view() &&
        vector_preview_view() == view) {
        vector_preview_image_ = std::move(result.image);
        vector_preview_underlay_ = std::move(underlay);
        vector_preview_underlay_rect_ = underlay_rect;
        vector_preview_result_view_ = view;
        vector_preview_result_generation_ = generation;
        vector_preview_fallback_ = result.fallback;
        render_diagnostics_.vector_preview_bytes = static_cast<std::int64_t>(result.peak_bytes);
        render_diagnostics_.vector_preview_ms = result.elapsed_ms;
    }
    // Repaints even after a dropped result, since the next paint is what starts the render for the
    // current view.
    update();
}

bool CanvasWidget::vector_preview_settled() const {
    const bool available = vector_preview_available_for_view();
    // A changed transform key counts as unsettled even before prepare_vector_preview has noticed
    // it. An unavailable preview, or a scene with nothing to sharpen, is settled because no render
    // will follow.
    if (available && view_aids_.vector_preview_enabled &&
        free_transform_vector_preview_key() != vector_preview_transform_key_) {
        return false;
    }
    if (!available) {
        return true;
    }
    if (vector_preview_scene_ != nullptr && (vector_preview_scene_->fallback != VectorPreviewFallback::None ||
                                             !vector_preview_scene_->has_vector_content)) {
        return true;
    }
    return !vector_preview_in_flight_ && vector_preview_result_generation_ == vector_preview_generation_ &&
           vector_preview_result_view_ == vector_preview_view();
}

bool CanvasWidget::draw_vector_preview(QPainter& painter, const QRect& exposed) {
    // Returns false before touching the painter if there is nothing usable. Only the generation
    // must match, not the view, so an image from an earlier pan or zoom can stand in until the new
    // one arrives.
    if (!vector_preview_available_for_view() || vector_preview_image_.isNull() ||
        !vector_preview_result_view_.has_value() || vector_preview_result_generation_ != vector_preview_generation_) {
        return false;
    }
    const VectorPreviewView& result = *vector_preview_result_view_;
    // Maps the image from the view it was rendered for into the current one. If zoom is 4 at ratio
    // 2 and nothing moved, k is 4 / 8 = 0.5, the offsets cancel to 0, and a 1600 pixel wide image
    // fills 800 widget units.
    const double k = zoom_ / result.scale;
    const QRectF target(pan_.x() - result.offset.x() * k, pan_.y() - result.offset.y() * k,
                        result.size.width() * k, result.size.height() * k);
    painter.save();
    // A stale image is rescaled smoothly while the new one renders.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !(vector_preview_view() == result));
    painter.setClipRect(target.toAlignedRect().intersected(rect()), Qt::IntersectClip);
    const QRectF document_rect(pan_.x(), pan_.y(), document_->width() * zoom_, document_->height() * zoom_);
    draw_canvas_backdrop(painter, document_rect, exposed);
    painter.drawImage(target, vector_preview_image_);
    painter.restore();
    if (pixel_grid_drawn()) {
        // During a transform display_image_ is not used for the grid's pixels; they come from the
        // image made beside the render, and none are drawn if there is no such image.
        if (vector_preview_transform_key_) {
            if (!vector_preview_underlay_.isNull()) {
                draw_deep_zoom_pixels(painter, proof_display_image(vector_preview_underlay_),
                                      vector_preview_underlay_rect_, exposed, true);
            }
        } else if (!display_image_.isNull()) {
            draw_deep_zoom_pixels(painter, proof_display_image(display_image_),
                                  QRect(0, 0, document_->width(), document_->height()), exposed, true);
        }
    }
    return true;
}

}  // namespace velmor::ui
