// The Warp preview: the document without the warped layer, and patches of
// the document rendered with the warped pixels over the visible area.

#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/display_mip.h"
#include "ui/render/transform_resamplers.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

// Builds what the canvas shows while one layer is being warped: a base image of the document with
// that layer hidden, and patches rendered with the bent pixels. Both read the warp_ session, so it
// has to be filled in before prepare_warp_source runs. Patches cover just the visible area plus a
// margin and use a reduced document when zoomed out, so panning or zooming can outdate them.
// schedule_warp_preview_view_refresh then queues a check that rebuilds whatever no longer fits the
// view. Any change of session must go through clear_warp_preview_caches, because the base is kept
// for as long as it is not null.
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

// Returns false and changes nothing when there is no session, the layer is gone from the document
// or the source image is null.
bool CanvasWidget::prepare_warp_source() {
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || document_->find_layer(*warp_.layer_id) == nullptr ||
        warp_.source_image.isNull()) {
        return false;
    }
    // The source image settles on a deep format or RGBA8888 here, before any level is derived from
    // it; warp_source_for_level picks its way of halving by this format.
    if (!deep_rgba_format(warp_.source_image.format())) {
        warp_.source_image = warp_.source_image.convertToFormat(QImage::Format_RGBA8888);
    }
    // Levels halved from an earlier source must go before the refresh, which would otherwise find
    // them in the list and reuse them.
    warp_source_levels_.clear();
    ensure_warp_base_cache();
    refresh_warp_preview_cache();
    return true;
}

// Level 0 is the source itself and level n sits at index n − 1, built on first request by halving
// the level before it. The returned reference holds until the list grows or is cleared, so fetch
// it anew after either.
const QImage& CanvasWidget::warp_source_for_level(int level) {
    // Gives the failure paths a null image to refer to; refresh_warp_preview_cache tests for it
    // and falls back to full size.
    static const QImage none;
    if (level <= 0) {
        return warp_.source_image;
    }
    while (static_cast<int>(warp_source_levels_.size()) < level) {
        const QImage& previous = warp_source_levels_.empty() ? warp_.source_image : warp_source_levels_.back();
        if (previous.isNull()) {
            return none;
        }
        QImage next;
        if (deep_rgba_format(previous.format())) {
            // Odd sizes round up and nothing drops below one pixel: a width of 1001 gives 501,
            // then 251.
            next = previous.scaled(std::max((previous.width() + 1) / 2, 1), std::max((previous.height() + 1) / 2, 1),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Smooth scaling may hand back another pixel format. Converting back keeps all levels
            // alike and the next one on this same deep path.
            if (next.format() != previous.format()) {
                next = next.convertToFormat(previous.format());
            }
        } else {
            next = halved_display_mip(previous);
        }
        if (next.isNull()) {
            return none;
        }
        warp_source_levels_.push_back(std::move(next));
    }
    return warp_source_levels_[static_cast<std::size_t>(level) - 1];
}

// Does nothing while a base exists, so a caller that wants a new one sets warp_base_image_ to null
// first. The base covers the whole document, not just the view, so panning leaves it valid.
void CanvasWidget::ensure_warp_base_cache() {
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || !warp_base_image_.isNull()) {
        return;
    }
    warp_base_mips_.clear();
    warp_base_mips_key_ = 0;
    warp_base_level_ = 0;
    const int level = preview_composite_level_for_zoom(zoom_);
    if (level > 0) {
        if (const Document* scaled = preview_scaled_document_for_level(level)) {
            QImage base = qimage_from_document_rect_with_hidden_layers_banded(
                              *scaled, QRect(0, 0, scaled->width(), scaled->height()), true, {*warp_.layer_id})
                              .convertToFormat(QImage::Format_RGBA8888);
            // A null result falls through to the full-size render below, with warp_base_level_
            // still 0 to match.
            if (!base.isNull()) {
                warp_base_image_ = std::move(base);
                warp_base_level_ = level;
                return;
            }
        }
    }
    warp_base_image_ =
        qimage_from_document_rect_with_hidden_layers_banded(*document_, document_rect(), true, {*warp_.layer_id})
            .convertToFormat(QImage::Format_RGBA8888);
}

const QImage& CanvasWidget::warp_base_display_image_for_zoom() {
    // A base rendered from a reduced document is already small.
    if (warp_base_level_ > 0) {
        return warp_base_image_;
    }
    return keyed_display_image_for_zoom(warp_base_image_, warp_base_mips_, warp_base_mips_key_, 0);
}

// The visible part of the document, grown on each side by margin_factor times the view size plus 4
// pixels and cut to the document. A 1000 x 600 view with a factor of 0.5 grows by 504 pixels left
// and right and 304 above and below.
QRect CanvasWidget::warp_preview_view_rect(double margin_factor) const {
    if (document_ == nullptr) {
        return {};
    }
    const QRect whole = document_rect();
    if (width() <= 0 || height() <= 0) {
        return whole;
    }
    // All four widget corners are mapped because a rotated view is not upright in the document;
    // two opposite corners would miss part of it.
    const QRectF view = QPolygonF({document_position_f(QPointF(0, 0)), document_position_f(QPointF(width(), 0)),
                                   document_position_f(QPointF(width(), height())),
                                   document_position_f(QPointF(0, height()))})
                            .boundingRect();
    const double gx = margin_factor * view.width() + 4.0;
    const double gy = margin_factor * view.height() + 4.0;
    return view.adjusted(-gx, -gy, gx, gy).toAlignedRect().intersected(whole);
}

// Clears the old result first, so an early return leaves no patches from an earlier mesh on
// screen.
void CanvasWidget::refresh_warp_preview_cache() {
    warp_preview_stale_ = false;
    warp_preview_patches_.clear();
    warp_preview_level_ = 0;
    warp_preview_rect_ = QRect();
    if (!warp_.active || document_ == nullptr || !warp_.layer_id || warp_.source_image.isNull()) {
        return;
    }
    const bool dragging = warp_.handle_drag_active || warp_.style_drag_active;
    int level = preview_composite_level_for_zoom(zoom_);
    // A drag zoomed out at all works on the halved document, so the frames keep up.
    if (dragging && level == 0 && zoom_ < 1.0) {
        level = 1;
    }
    const Document* source_document = document_;
    const QImage* source = &warp_.source_image;
    if (level >= 1) {
        const Document* scaled = preview_scaled_document_for_level(level);
        const QImage& reduced = warp_source_for_level(level);
        // Document and source must come from the same level. If either is unavailable, both
        // pointers stay at full size and the level goes back to 0.
        if (scaled != nullptr && !reduced.isNull()) {
            source_document = scaled;
            source = &reduced;
        } else {
            level = 0;
        }
    }
    // Looked up in the chosen document, because the effect bounds below have to be in that
    // document's pixels.
    const Layer* layer = source_document->find_layer(*warp_.layer_id);
    if (layer == nullptr) {
        return;
    }
    // A settled preview renders half a view extra on each side, so small pans stay covered; a drag
    // renders just what is visible.
    QRect area = warp_preview_view_rect(dragging ? 0.0 : 0.5);
    if (level >= 1) {
        area = rect_aligned_to_mip_grid(area, level).intersected(document_rect());
    }
    // Kept in full document pixels, whatever the level, so refresh_warp_preview_for_view can
    // compare it with a later view.
    warp_preview_rect_ = area;
    if (area.isEmpty()) {
        return;
    }
    const double scale = std::ldexp(1.0, -level);
    std::array<double, 8> quad = warp_document_quad();
    for (double& coordinate : quad) {
        coordinate *= scale;
    }
    // The mesh keeps its full-size coordinates while the quad and the source size shrink with the
    // level. The settled values 4.0 and 128 are the ones bake_warp_into_layer uses; a drag passes
    // coarser ones for speed.
    const std::optional<WarpSurfaceGrid> grid =
        build_warp_surface_grid(warp_.mesh, quad, warp_.source_image.width() * scale,
                                warp_.source_image.height() * scale, dragging ? 16.0 : 4.0, dragging ? 64 : 128);
    if (!grid) {
        return;
    }
    const TransformInterpolation interpolation =
        dragging && transform_interpolation_ != TransformInterpolation::nearest_neighbor
            ? TransformInterpolation::bilinear
            : transform_interpolation_;
    // The layer's style may draw beyond its pixels: the resample reaches that far outside the area.
    int reach = 0;
    // Takes the largest overhang of the four sides. Warped pixels from x 100 to 300 with effects
    // from 90 to 315 overhang by 10 and 15, so the reach is at least 15.
    if (const std::optional<Rect> warped = warped_target_rect(*grid)) {
        const Rect effects = layer_bounds_with_effects(*layer, *warped);
        reach = std::max({0, warped->x - effects.x, warped->y - effects.y,
                          effects.x + effects.width - warped->x - warped->width,
                          effects.y + effects.height - warped->y - warped->height});
    }
    const QRect level_area = level >= 1 ? preview_scaled_document_rect(area, level) : area;
    const QRect clip = level_area.adjusted(-reach, -reach, reach, reach);
    const TransformedImage warped =
        resample_warped_rgba8(*source, *grid, interpolation, Rect{clip.x(), clip.y(), clip.width(), clip.height()});
    if (warped.image.isNull()) {
        return;
    }
    render_diagnostics_.warp_preview_pixels += static_cast<std::uint64_t>(warped.image.width()) * warped.image.height();
    render_diagnostics_.warp_tested_pixels += warped.tested_pixels;
    const QRect level_document(0, 0, source_document->width(), source_document->height());
    // Recomputed from the rectangle that was really resampled. Cutting to level_area then removes
    // the extra reach, which was needed as input to the effects and not as output.
    const Rect effects = layer_bounds_with_effects(*layer, warped.rect);
    const QRect region =
        QRect(effects.x, effects.y, effects.width, effects.height).intersected(level_document).intersected(level_area);
    if (region.isEmpty()) {
        return;
    }
    std::vector<RenderedDocumentPatch> patches = qimage_patches_from_document_region_with_layer_pixels(
        *source_document, QRegion(region), true, *warp_.layer_id, pixels_from_image_native(warped.image), warped.rect);
    // Patch rectangles go back to document pixels while their images stay small. At level 2 the
    // step is 4, so a patch at (10, 5) sized 64 x 32 covers (40, 20) sized 256 x 128.
    const int step = 1 << level;
    for (RenderedDocumentPatch& patch : patches) {
        patch.image = patch.image.convertToFormat(QImage::Format_RGBA8888);
        if (level >= 1) {
            patch.rect = QRect(patch.rect.x() * step, patch.rect.y() * step, patch.rect.width() * step,
                               patch.rect.height() * step)
                             .intersected(document_rect());
        }
    }
    warp_preview_patches_ = std::move(patches);
    warp_preview_level_ = level;
    ++render_diagnostics_.warp_preview_renders;
    if (level >= 1) {
        ++render_diagnostics_.warp_scaled_renders;
    }
}

// Many view changes in one event-loop turn end in a single refresh, since the flag blocks further
// timers until the first has run.
void CanvasWidget::schedule_warp_preview_view_refresh() {
    if (!warp_.active || warp_.handle_drag_active || warp_.style_drag_active || warp_view_refresh_scheduled_) {
        return;
    }
    warp_view_refresh_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a view change during the refresh can queue another one.
        warp_view_refresh_scheduled_ = false;
        (void)run_event_work([this] { refresh_warp_preview_for_view(); });
    });
}

// Repeats the session and drag tests because either may have changed between queueing and running.
void CanvasWidget::refresh_warp_preview_for_view() {
    if (!warp_.active || warp_.handle_drag_active || warp_.style_drag_active || document_ == nullptr ||
        warp_.source_image.isNull()) {
        return;
    }
    const int level = preview_composite_level_for_zoom(zoom_);
    bool base_rebuilt = false;
    // A base at level 2 is replaced when the view asks for level 1, but a base at level 1 stays
    // when the view asks for level 2, as it already has enough detail.
    if (level < warp_base_level_) {
        // Zoomed in past the base's level: a finer base replaces it.
        warp_base_image_ = QImage();
        ensure_warp_base_cache();
        base_rebuilt = true;
    }
    // Tested without a margin: the patches still serve while they cover what is visible, even
    // after the spare border has been used up by panning.
    const bool patches_good = level == warp_preview_level_ && !warp_preview_rect_.isNull() &&
                              warp_preview_rect_.contains(warp_preview_view_rect(0.0));
    if (patches_good && !base_rebuilt) {
        return;
    }
    if (!patches_good) {
        refresh_warp_preview_cache();
    }
    if (isVisible()) {
        update();
    }
}

// Leaves warp_view_refresh_scheduled_ alone, because a timer already queued will still fire and
// reset it.
void CanvasWidget::clear_warp_preview_caches() {
    warp_base_image_ = QImage();
    warp_base_level_ = 0;
    warp_base_mips_.clear();
    warp_base_mips_key_ = 0;
    warp_source_levels_.clear();
    warp_preview_patches_.clear();
    warp_preview_level_ = 0;
    warp_preview_rect_ = QRect();
    warp_preview_stale_ = false;
}

}  // namespace velmor::ui
