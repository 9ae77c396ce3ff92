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
#include "ui/shell/background_workers.h"

namespace velmor::ui {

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

void CanvasWidget::invalidate_vector_preview() {
    ++vector_preview_generation_;
    if (vector_preview_cancel_ != nullptr) {
        *vector_preview_cancel_ = true;
    }
    vector_preview_scene_.reset();
    vector_preview_image_ = QImage();
    vector_preview_result_view_.reset();
    vector_preview_fallback_ = VectorPreviewFallback::None;
}

bool CanvasWidget::vector_preview_available_for_view() const {
    // A running free transform shows its layers moved; the sharp image would show them where they were.
    // No warp runs on this canvas yet.
    return view_aids_.vector_preview_enabled && has_document() && isVisible() && view_axis_aligned() &&
           !free_transform_active() &&
           view_zoom() > 1.0 && !pointer_gesture_active() && !tiling_preview_enabled_ &&
           edit_target_ == LayerEditTarget::Content && !quick_mask_.active &&
           mask_display_mode_ == MaskDisplayMode::MaskHidden && curves_clipping_image_.isNull() &&
           !processing_operation_active();
}

VectorPreviewView CanvasWidget::vector_preview_view() const {
    const double ratio = devicePixelRatioF();
    VectorPreviewView view;
    view.size = QSize(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    view.scale = zoom_ * ratio;
    view.offset = pan_ * ratio;
    view.smooth = uses_smooth_display_scaling(view_zoom(), deep_zoom_pixels_active());
    return view;
}

void CanvasWidget::report_vector_preview_status(const QString& text, bool fallback) {
    if (text == vector_preview_status_text_) {
        return;
    }
    vector_preview_status_text_ = text;
    if (vector_preview_status_callback_) {
        vector_preview_status_callback_(text, fallback);
    }
}

void CanvasWidget::prepare_vector_preview() {
    if (!vector_preview_available_for_view()) {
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
    if (!vector_preview_in_flight_ && vector_preview_result_generation_ == vector_preview_generation_ &&
        vector_preview_result_view_ == view) {
        if (vector_preview_fallback_ != VectorPreviewFallback::None) {
            report_vector_preview_status(vector_preview_fallback_text(vector_preview_fallback_), true);
        } else {
            report_vector_preview_status(tr("Dynamic Vector Preview: sharp vector view."), false);
        }
        return;
    }
    if (vector_preview_scene_ == nullptr) {
        vector_preview_scene_ = std::make_shared<const VectorPreviewScene>(build_vector_preview_scene(*document_));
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
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    vector_preview_cancel_ = cancel;
    vector_preview_request_view_ = view;
    vector_preview_in_flight_ = true;
    ++render_diagnostics_.vector_preview_renders;
    report_vector_preview_status(tr("Dynamic Vector Preview: rendering sharp vectors..."), false);

    QPointer<CanvasWidget> canvas(this);
    const std::uint64_t generation = vector_preview_generation_;
    const auto held = static_cast<std::uint64_t>(vector_preview_image_.sizeInBytes());
    std::shared_ptr<const VectorPreviewScene> scene = vector_preview_scene_;
    try {
        run_tracked_background_worker([canvas, generation, view, held, scene, cancel] {
            VectorPreviewResult result = render_vector_preview(*scene, view, held, cancel.get());
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [canvas, generation, view, cancel, result = std::move(result)]() mutable {
                        if (canvas != nullptr) {
                            (void)canvas->run_event_work(
                                [&] { canvas->finish_vector_preview(generation, view, cancel, std::move(result)); });
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        // No thread: the pixel view stays and the next paint asks again.
        vector_preview_in_flight_ = false;
        vector_preview_request_view_.reset();
    }
}

void CanvasWidget::finish_vector_preview(std::uint64_t generation, const VectorPreviewView& view,
                                         const std::shared_ptr<std::atomic<bool>>& cancel, VectorPreviewResult result) {
    if (cancel == vector_preview_cancel_) {
        vector_preview_in_flight_ = false;
        vector_preview_request_view_.reset();
    }
    if (!cancel->load() && generation == vector_preview_generation_ && vector_preview_available_for_view() &&
        vector_preview_view() == view) {
        vector_preview_image_ = std::move(result.image);
        vector_preview_result_view_ = view;
        vector_preview_result_generation_ = generation;
        vector_preview_fallback_ = result.fallback;
        render_diagnostics_.vector_preview_bytes = static_cast<std::int64_t>(result.peak_bytes);
        render_diagnostics_.vector_preview_ms = result.elapsed_ms;
    }
    update();
}

bool CanvasWidget::vector_preview_settled() const {
    if (!vector_preview_available_for_view()) {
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
    if (!vector_preview_available_for_view() || vector_preview_image_.isNull() ||
        !vector_preview_result_view_.has_value() || vector_preview_result_generation_ != vector_preview_generation_) {
        return false;
    }
    const VectorPreviewView& result = *vector_preview_result_view_;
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
    if (pixel_grid_drawn() && !display_image_.isNull()) {
        draw_deep_zoom_pixels(painter, proof_display_image(display_image_),
                              QRect(0, 0, document_->width(), document_->height()), exposed, true);
    }
    return true;
}

}  // namespace velmor::ui
