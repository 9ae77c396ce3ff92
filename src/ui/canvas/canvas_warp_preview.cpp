// The Warp preview: the document without the warped layer, and patches of
// the document rendered with the warped pixels over the visible area.

#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/transform_resamplers.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool deep_rgba_format(QImage::Format format) noexcept {
    switch (format) {
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CanvasWidget::prepare_warp_source() {
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || document_->find_layer(*warp_.layer_id) == nullptr ||
        warp_.source_image.isNull()) {
        return false;
    }
    if (!deep_rgba_format(warp_.source_image.format())) {
        warp_.source_image = warp_.source_image.convertToFormat(QImage::Format_RGBA8888);
    }
    ensure_warp_base_cache();
    refresh_warp_preview_cache();
    return true;
}

void CanvasWidget::ensure_warp_base_cache() {
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || !warp_base_image_.isNull()) {
        return;
    }
    warp_base_image_ =
        qimage_from_document_rect_with_hidden_layers_banded(*document_, document_rect(), true, {*warp_.layer_id})
            .convertToFormat(QImage::Format_RGBA8888);
}

QRect CanvasWidget::warp_preview_view_rect(double margin_factor) const {
    if (document_ == nullptr) {
        return {};
    }
    const QRect whole = document_rect();
    if (width() <= 0 || height() <= 0) {
        return whole;
    }
    const QRectF view = QPolygonF({document_position_f(QPointF(0, 0)), document_position_f(QPointF(width(), 0)),
                                   document_position_f(QPointF(width(), height())),
                                   document_position_f(QPointF(0, height()))})
                            .boundingRect();
    const double gx = margin_factor * view.width() + 4.0;
    const double gy = margin_factor * view.height() + 4.0;
    return view.adjusted(-gx, -gy, gx, gy).toAlignedRect().intersected(whole);
}

void CanvasWidget::refresh_warp_preview_cache() {
    warp_preview_stale_ = false;
    warp_preview_patches_.clear();
    warp_preview_rect_ = QRect();
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || warp_.source_image.isNull()) {
        return;
    }
    const Layer* layer = document_->find_layer(*warp_.layer_id);
    if (layer == nullptr) {
        return;
    }
    const bool dragging = warp_.handle_drag_active || warp_.style_drag_active;
    const QRect area = warp_preview_view_rect(dragging ? 0.0 : 0.5);
    warp_preview_rect_ = area;
    if (area.isEmpty()) {
        return;
    }
    const std::optional<WarpSurfaceGrid> grid =
        build_warp_surface_grid(warp_.mesh, warp_document_quad(), warp_.source_image.width(),
                                warp_.source_image.height(), dragging ? 16.0 : 4.0, dragging ? 64 : 128);
    if (!grid) {
        return;
    }
    const TransformInterpolation interpolation =
        dragging && transform_interpolation_ != TransformInterpolation::nearest_neighbor
            ? TransformInterpolation::bilinear
            : transform_interpolation_;
    // The layer's style may draw beyond its pixels: the resample reaches that far outside the area.
    int reach = 0;
    if (const std::optional<Rect> warped = warped_target_rect(*grid)) {
        const Rect effects = layer_bounds_with_effects(*layer, *warped);
        reach = std::max({0, warped->x - effects.x, warped->y - effects.y,
                          effects.x + effects.width - warped->x - warped->width,
                          effects.y + effects.height - warped->y - warped->height});
    }
    const QRect clip = area.adjusted(-reach, -reach, reach, reach);
    const TransformedImage warped = resample_warped_rgba8(warp_.source_image, *grid, interpolation,
                                                          Rect{clip.x(), clip.y(), clip.width(), clip.height()});
    if (warped.image.isNull()) {
        return;
    }
    const Rect effects = layer_bounds_with_effects(*layer, warped.rect);
    const QRect region =
        QRect(effects.x, effects.y, effects.width, effects.height).intersected(document_rect()).intersected(area);
    if (region.isEmpty()) {
        return;
    }
    std::vector<RenderedDocumentPatch> patches = qimage_patches_from_document_region_with_layer_pixels(
        *document_, QRegion(region), true, *warp_.layer_id, pixels_from_image_native(warped.image), warped.rect);
    for (RenderedDocumentPatch& patch : patches) {
        patch.image = patch.image.convertToFormat(QImage::Format_RGBA8888);
    }
    warp_preview_patches_ = std::move(patches);
}

void CanvasWidget::schedule_warp_preview_view_refresh() {
    if (!warp_.active || warp_.handle_drag_active || warp_.style_drag_active || warp_view_refresh_scheduled_) {
        return;
    }
    warp_view_refresh_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        warp_view_refresh_scheduled_ = false;
        refresh_warp_preview_for_view();
    });
}

void CanvasWidget::refresh_warp_preview_for_view() {
    if (!warp_.active || warp_.handle_drag_active || warp_.style_drag_active || document_ == nullptr ||
        warp_.source_image.isNull()) {
        return;
    }
    if (!warp_preview_rect_.isNull() && warp_preview_rect_.contains(warp_preview_view_rect(0.0))) {
        return;
    }
    refresh_warp_preview_cache();
    if (isVisible()) {
        update();
    }
}

void CanvasWidget::clear_warp_preview_caches() {
    warp_base_image_ = QImage();
    warp_preview_patches_.clear();
    warp_preview_rect_ = QRect();
    warp_preview_stale_ = false;
}

}  // namespace velmor::ui
