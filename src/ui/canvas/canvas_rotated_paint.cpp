// The document layer of a turned view: the same document-aligned display
// images the axis-aligned view draws, drawn through the view matrix; the
// checkerboard is clipped to the turned outline with its squares upright.

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Counts the grid cells an exposed rectangle covers, the document's own cell included. Above this
// number the tiling preview draws none of them, rather than the first few.
constexpr int kMaxTilingCopies = 48;
// In widget pixels, so it bounds the tile as seen: a document 100 pixels wide at zoom 0.03 would
// be 3 pixels on screen and gets no copies.
constexpr double kMinTileWidgetPixels = 4.0;

// Used as the target of drawImage, which stretches the patch image over exactly this area of the
// document, whatever the pixel size of the image.
[[nodiscard]] QRectF patch_document_rect(const RenderedDocumentPatch& patch) {
    return QRectF(patch.rect.left(), patch.rect.top(), patch.rect.width(), patch.rect.height());
}

}  // namespace

// The rectangle is in document units in both views. An aligned view maps it to the widget and
// draws there; a turned one keeps it and puts the view matrix on the painter, since a turned
// rectangle can't be given as a QRectF.
void CanvasWidget::draw_image_over_document_rect(QPainter& painter, const QRectF& document_rect,
                                                 const QImage& image) const {
    // The sizes are tested as "not greater than zero" so that NaN is turned away too; a plain "<=
    // 0.0" is false for NaN and would let it through.
    if (image.isNull() || !(document_rect.width() > 0.0) || !(document_rect.height() > 0.0)) {
        return;
    }
    if (view_axis_aligned()) {
        painter.drawImage(widget_rect_for_document_rect(document_rect), image);
        return;
    }
    painter.save();
    // With true, the view matrix is combined with the painter's present transform instead of
    // replacing it, so an offset set by the caller still holds.
    painter.setTransform(view_transform().to_widget(), true);
    painter.drawImage(document_rect, image);
    painter.restore();
}

// The painter must still be in widget coordinates here. The outline is mapped to them by hand, and
// that is what keeps the squares upright; under the view matrix it would be turned twice.
void CanvasWidget::draw_rotated_checkerboard(QPainter& painter, const QRectF& document_rect,
                                             const QRect& exposed) const {
    const QPolygonF outline = view_transform().map_document_rect(document_rect);
    QPainterPath clip;
    clip.addPolygon(outline);
    clip.closeSubpath();
    painter.save();
    // Intersecting keeps any clip the caller has set; the default operation would replace it.
    painter.setClipPath(clip, Qt::IntersectClip);
    // The squares fill the box around the outline and the clip cuts off its corners. At zoom 1, a
    // 100 by 100 document turned by 45 degrees has a box of about 141 by 141.
    draw_checkerboard(painter, outline.boundingRect(), exposed);
    painter.restore();
}

// Without artboards the whole document gets one checkerboard. With them each visible board that is
// not empty gets its own, and the space between boards gets none from here.
void CanvasWidget::draw_rotated_canvas_backdrop(QPainter& painter, const QRect& exposed) const {
    if (!has_document()) {
        return;
    }
    if (!document_has_artboards(*document_)) {
        draw_rotated_checkerboard(painter, QRectF(0.0, 0.0, document_->width(), document_->height()), exposed);
        return;
    }
    for (const Layer* board : document_artboards(*document_)) {
        if (!board->visible() || board->artboard()->bounds.empty()) {
            continue;
        }
        const Rect& b = board->artboard()->bounds;
        draw_rotated_checkerboard(painter, QRectF(b.x, b.y, b.width, b.height), exposed);
    }
}

// Needs an open document. The backdrop and the tiling copies come first because they expect widget
// coordinates; everything after the transform below is placed in document units, each layer
// covering the one before it.
void CanvasWidget::paint_rotated_document(QPainter& painter, const PaintFrame& frame) {
    draw_rotated_canvas_backdrop(painter, frame.exposed);
    if (tiling_preview_enabled_) {
        draw_rotated_tiling_preview(painter, frame.exposed);
    }
    // The target for every full-size layer below. A reduced level is stretched to it, so an image
    // 500 pixels wide still spans a document 1000 wide.
    const QRectF document(0.0, 0.0, document_->width(), document_->height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, uses_smooth_rotated_display_scaling(view_zoom()));
    painter.setTransform(view_transform().to_widget(), true);
    // Set after the transform, so the clip turns with the view. It cuts off the part of a moved
    // proxy that hangs over the document's edge.
    painter.setClipRect(document, Qt::IntersectClip);
    const auto draw_patch_over = [&](const RenderedDocumentPatch& patch) {
        if (patch.image.isNull() || !patch.rect.isValid()) {
            return;
        }
        painter.drawImage(patch_document_rect(patch), proof_display_image(patch.image));
    };
    // A proxy in document coordinates, clipped to its artboard when it has one.
    const auto draw_rotated_move_proxy = [&](const QImage& proxy, const QRect& rect, const std::optional<QRect>& clip) {
        if (proxy.isNull() || !rect.isValid()) {
            return;
        }
        painter.save();
        // The clip lies inside this save and restore, so it does not reach the patches or overlays
        // drawn afterwards.
        if (clip) {
            painter.setClipRect(QRectF(*clip), Qt::IntersectClip);
        }
        painter.drawImage(QRectF(rect), proof_display_image(proxy));
        painter.restore();
    };
    // Beyond choosing the image in the last branch, this switches off proofing of that image as
    // well as the channel multiply and mask overlay further down.
    const bool clipping_preview = !curves_clipping_image_.isNull();
    if (move_commit_job_.pending && !move_commit_hold_base_.isNull()) {
        // A committed move held on screen while its render catches up.
        painter.drawImage(document, move_commit_hold_base_);
        draw_rotated_move_proxy(move_commit_hold_proxy_, move_commit_hold_proxy_rect_, move_commit_hold_proxy_clip_);
        for (const RenderedDocumentPatch& patch : move_commit_hold_patches_) {
            draw_patch_over(patch);
        }
    } else if (!transform_commit_hold_image_.isNull() &&
               (display_image_dirty_ || async_refresh_running_ || processing_operation_active())) {
        // Held only while a refresh is due or running or an operation is active. When none of
        // these is left, control falls to the last branch, where the hold can be dropped.
        painter.drawImage(document, transform_commit_hold_image_);
    } else if (move_drag_active_ && move_proxy_mode_ && !move_proxy_image_.isNull() && !move_base_cache_.isNull()) {
        painter.drawImage(document, move_base_level_ > 0 ? move_base_cache_ : move_base_display_image_for_zoom());
        // The rectangle and its clip take the same drag offset while the proxy image stays as it
        // is: a proxy at x 40 dragged by 15 is drawn at 55.
        draw_rotated_move_proxy(move_proxy_image_, move_proxy_rect_.translated(move_offset_),
                                move_proxy_clip_document_rect(move_offset_));
    } else {
        // Released in the middle of a paint, just before the current image is drawn, so the held
        // picture gives way to it with no empty frame between.
        if (!transform_commit_hold_image_.isNull() && render_settled()) {
            clear_transform_commit_hold();
        }
        const QImage& source = clipping_preview ? curves_clipping_image_ : display_image_;
        if (!source.isNull()) {
            const QImage& level = display_source_for_zoom(source);
            painter.drawImage(document, clipping_preview ? level : proof_display_image(level));
        }
    }
    if (!clipping_preview) {
        // Two of the three colour channels shown: the hidden one is multiplied out.
        const int bits = channel_view_.visible & 0x7;
        if (channel_view_.model == 0 && std::popcount(static_cast<unsigned>(bits)) == 2) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            // Multiplying by 255 leaves a channel alone and by 0 clears it. With bits 0 and 1 set
            // the fill is (255, 255, 0), so red and green stay and blue goes.
            painter.fillRect(document, QColor((bits & 1) ? 255 : 0, (bits & 2) ? 255 : 0, (bits & 4) ? 255 : 0));
            painter.restore();
        }
        if (const QImage* overlay = mask_display_overlay_image(); overlay != nullptr) {
            painter.drawImage(document, *overlay);
        }
    }
    // Called before the restore, so it is drawn through the view matrix and the document clip, on
    // top of the layers above.
    draw_selection_brush_overlay(painter, document, frame.exposed);
    painter.restore();
}

// Treats the plane as a grid of document-sized cells, with the document at row 0, column 0, and
// fills the other cells that the exposed area may touch.
void CanvasWidget::draw_rotated_tiling_preview(QPainter& painter, const QRect& exposed) {
    if (!has_document() || document_->width() <= 0 || document_->height() <= 0) {
        return;
    }
    const double w = document_->width();
    const double h = document_->height();
    if (zoom_ * w < kMinTileWidgetPixels || zoom_ * h < kMinTileWidgetPixels) {
        return;
    }
    const QImage& image = zoom_ < 1.0 ? display_image_for_zoom() : display_image_;
    if (image.isNull()) {
        return;
    }
    const QImage shown = proof_display_image(image);
    // This is the box around the exposed area once turned back into document space, so at a slant
    // it can take in cells that do not really show.
    const QRectF b = view_transform().document_bounds_of_widget_rect(QRectF(exposed));
    // Floor is needed left of and above the document: with b.x() at -30 and w at 100 it gives
    // column -1, where the cast alone would give 0 and lose that copy.
    const int first_column = static_cast<int>(std::floor(b.x() / w));
    const int last_column = static_cast<int>(std::floor((b.x() + b.width()) / w));
    const int first_row = static_cast<int>(std::floor(b.y() / h));
    const int last_row = static_cast<int>(std::floor((b.y() + b.height()) / h));
    // The product is taken in long long so that many tiny cells cannot overflow it. Columns -1 to
    // 2 and rows 0 to 1 make 4 * 2 = 8 copies.
    const long long copies = static_cast<long long>(last_column - first_column + 1) * (last_row - first_row + 1);
    if (copies > kMaxTilingCopies) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, uses_smooth_rotated_display_scaling(view_zoom()));
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (row == 0 && column == 0) {
                continue;  // the document itself
            }
            const QRectF tile(column * w, row * h, w, h);
            // Drawn before the matrix goes on, as it wants widget coordinates. The matrix is then
            // set for this one image and taken off again for the next tile.
            draw_rotated_checkerboard(painter, tile, exposed);
            painter.save();
            painter.setTransform(view_transform().to_widget(), true);
            painter.drawImage(tile, shown);
            painter.restore();
        }
    }
    painter.restore();
}

// The corners are mapped first and the polygon is drawn in widget coordinates, so zoom scales the
// outline but not the pen. Documents with artboards get no border from here.
void CanvasWidget::draw_rotated_document_border(QPainter& painter) const {
    if (!has_document() || document_has_artboards(*document_)) {
        return;
    }
    const QPolygonF outline =
        view_transform().map_document_rect(QRectF(0.0, 0.0, document_->width(), document_->height()));
    painter.save();
    QPen pen(theme().canvas_document_border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    if (tiling_preview_enabled_) {
        // Inverting, so that the border reads over the neighbouring copies.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        pen.setWidthF(2.0);
    } else {
        painter.setRenderHint(QPainter::Antialiasing, true);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
    painter.restore();
}

}  // namespace velmor::ui
