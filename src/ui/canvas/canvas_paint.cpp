// The canvas paint pass: which image stands for the document this paint (the
// render cache, the curves clipping preview or what a drop or transform holds
// on screen), at which resolution it is drawn (full size, a display mip level
// or deep-zoom cells), and the overlays over it in their fixed order. The
// paint starts cache renders but never renders the document itself; a large
// document's stale cache is refreshed in the background while the previous
// frame stays on screen. GUI thread only.

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/canvas/canvas_display_mips_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/canvas_zoom_trace_p.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Interval for animation_timer_ while the first render runs in the background: 80 ms gives about
// twelve ticks a second.
constexpr int kAnimationIntervalMs = 80;

// Both corners are inclusive, as QRect reports them, so one is added to each extent: corners (10,
// 10) and (19, 14) give a rectangle 10 wide and 5 high.
[[nodiscard]] QRectF rect_from_corners(QPoint top_left, QPoint bottom_right) {
    return QRectF(top_left.x(), top_left.y(), bottom_right.x() - top_left.x() + 1,
                  bottom_right.y() - top_left.y() + 1);
}

// The target of an image drawn over the whole canvas: the integer canvas
// rectangle when the view is pixel-aligned, else the fractional one.
[[nodiscard]] QRectF canvas_target(bool pixel_aligned, const QRect& canvas_pixel_rect, const QRectF& canvas_rect) {
    return pixel_aligned ? rect_from_corners(canvas_pixel_rect.topLeft(), canvas_pixel_rect.bottomRight())
                         : canvas_rect;
}

}  // namespace

// Tries the whole paint with one painter and, if that throws, fills only the pasteboard with a
// second one. A std::exception is caught here so that it does not travel on into Qt's event
// delivery.
void CanvasWidget::paintEvent(QPaintEvent* event) {
    const ZoomTraceScope trace("paint", zoom_);
    // A null event counts as a request to paint the entire widget.
    const QRect exposed = event != nullptr ? event->rect() : QRect(0, 0, width(), height());
    {
        // The enclosing braces matter: this painter has to be destroyed before the fallback opens
        // its own, because a widget takes only one active painter at a time.
        QPainter painter(this);
        try {
            paint_document(painter, exposed);
            return;
        } catch (const std::exception& error) {
            note_event_work_failure(error);
        }
    }
    // What failed may have left the painter anywhere: the empty canvas on a fresh one.
    try {
        QPainter painter(this);
        fill_pasteboard(painter, exposed);
    } catch (const std::exception&) {
        // Not even the pasteboard: the widget keeps what it showed.
    }
}

namespace {

// Out of memory is tested first and gets its own wording, which names the canvas. Other exceptions
// contribute their what() text, read as UTF-8.
[[nodiscard]] QString canvas_failure_text(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return automatic_selection_out_of_memory_message(CanvasWidget::tr("The canvas"));
    }
    return CanvasWidget::tr("The canvas could not be drawn: %1").arg(QString::fromUtf8(error.what()));
}

}  // namespace

// Every failure is counted and sets event_work_failed_, which makes keep_render_cache_for_paint
// stop starting renders. Only the first one reaches the status bar; later ones return early as
// long as event_failure_reported_ stays set.
void CanvasWidget::note_event_work_failure(const std::exception& error) {
    ++render_diagnostics_.failed_paint_work;
    event_work_failed_ = true;
    if (event_failure_reported_) {
        return;
    }
    // Set before the message is built, so a message that itself fails for lack of memory is not
    // tried again on each paint.
    event_failure_reported_ = true;
    // The text is built now and captured by value, since the exception object is gone when the
    // timer fires. Passing this as the context object drops the call if the widget is destroyed
    // first.
    try {
        // Said from the event loop: the status bar repaints at once, which no paint may cause.
        QTimer::singleShot(0, this, [this, text = canvas_failure_text(error)] { report_status_error(text); });
    } catch (const std::exception&) {
        // No memory even for the message: the canvas stays empty without it.
    }
}

// Runs work and turns an exception into a false result after recording it. Something thrown that
// is not a std::exception is replaced by a runtime_error, because note_event_work_failure needs an
// object with a message.
bool CanvasWidget::run_event_work(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        note_event_work_failure(error);
    } catch (...) {
        note_event_work_failure(std::runtime_error("unknown failure"));
    }
    return false;
}

// Draws from back to front, so the order of calls decides what covers what. Exceptions are left to
// paintEvent, which abandons the frame and falls back to the empty pasteboard.
void CanvasWidget::paint_document(QPainter& painter, const QRect& exposed) {
    fill_pasteboard(painter, exposed);
    if (!has_document()) {
        painter.setPen(theme().canvas_empty_text);
        painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, tr("No document"));
        return;
    }

    PaintFrame frame;
    frame.exposed = exposed;
    const QPointF origin = widget_position_f(QPointF(0.0, 0.0));
    const QPointF corner = widget_position_f(QPointF(document_->width(), document_->height()));
    // Position and size come from mapping two opposite document corners. They describe the canvas
    // as a rectangle only while the view's axes run parallel to the widget's, hence the
    // axis_aligned checks below.
    frame.canvas_rect = QRectF(origin, QSizeF(corner.x() - origin.x(), corner.y() - origin.y()));
    frame.pixel_aligned = uses_pixel_aligned_view(zoom_);
    if (frame.pixel_aligned) {
        const QPoint a = widget_position(QPoint(0, 0));
        // The mapped corner lies one past the last pixel, so one widget pixel is taken off to make
        // it inclusive. A document 100 wide at 200% starting at x = 10 maps to 210, b.x becomes
        // 209 and the rectangle is 200 wide.
        const QPoint b = widget_position(QPoint(document_->width(), document_->height())) - QPoint(1, 1);
        frame.canvas_pixel_rect = QRect(a, b);
        // Inclusive corners: the last document column and row stay inside the clip.
        frame.canvas_rect = QRectF(frame.canvas_pixel_rect);
    }
    frame.axis_aligned = view_axis_aligned();

    // Comes before the backdrop, which then covers whatever this drew inside the canvas area.
    if (show_outside_canvas_ && !tiling_preview_enabled_) {
        draw_outside_canvas(painter, exposed);
    }
    if (frame.axis_aligned) {
        draw_canvas_backdrop(painter, frame.canvas_rect, exposed);
    }
    prepare_vector_preview();
    // Holds for the current paint only. draw_document_content sets it again if the sharp vector
    // image was drawn over a free transform's base.
    free_transform_vector_preview_drawn_ = false;
    // May replace the render cache, so it has to run before the calls below that draw from it.
    keep_render_cache_for_paint();
    if (frame.axis_aligned && tiling_preview_enabled_) {
        draw_tiling_preview(painter, frame.canvas_rect, frame.pixel_aligned, exposed);
    }
    frame.deep_zoom = deep_zoom_pixels_active();

    if (frame.axis_aligned) {
        painter.save();
        // ReplaceClip discards the clip set before, so the surrounding save and restore are
        // needed. Images, patches and masks stay inside the canvas, while the grid and the handles
        // drawn after the restore are not held to it.
        painter.setClipRect(frame.canvas_rect, Qt::ReplaceClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, uses_smooth_display_scaling(view_zoom(), frame.deep_zoom));
        draw_document_content(painter, frame);
        // The clipping preview takes the place of the document's own colours, so neither the
        // channel tint nor the mask display is laid over it.
        const bool clipping_preview = !curves_clipping_image_.isNull();
        if (!clipping_preview) {
            draw_channel_tint(painter, frame);
            draw_mask_display_overlay(painter, frame.canvas_rect, frame.pixel_aligned, frame.canvas_pixel_rect);
        }
        draw_type_mask_overlay(painter, frame.canvas_rect);
        draw_selection_brush_overlay(painter, frame.canvas_rect, exposed);
        painter.restore();
        draw_grid_overlay(painter, frame.canvas_rect, exposed);
    } else {
        // A rotated canvas is not a rectangle along the widget's axes, so neither canvas_rect as a
        // clip nor the rectangle-based drawing of the other branch would fit it.
        paint_rotated_document(painter, frame);
        draw_rotated_grid_overlay(painter, exposed);
        draw_rotated_document_border(painter);
    }
    // From here on the canvas clip is lifted and each overlay covers the ones before it. The
    // rulers, the processing overlay and the scroll bar corner come last, so handles and outlines
    // that reach the widget's edges end up beneath them.
    draw_painted_pixel_outline(painter, frame.canvas_rect);
    draw_free_transform(painter);
    draw_warp_transform(painter);
    draw_move_transform_controls(painter);
    draw_selection_overlay_upright(painter);
    draw_object_select_overlay(painter);
    draw_guides_overlay(painter);
    {
        // The braces end this object's life before the next call, so it is in force for the
        // artboard overlay alone. The crop overlay and the zoom preview below are wrapped the same
        // way.
        const UprightOverlayScope upright(*this, &painter);
        draw_artboard_overlay(painter);
    }
    draw_marquee_resize_handles(painter);
    draw_document_border(painter, frame);
    draw_clone_source_overlay(painter);
    draw_spot_heal_stroke_overlay(painter);
    draw_patch_tool_drag_preview(painter);
    draw_patch_tool_drag_outline(painter);
    draw_red_eye_overlay(painter);
    draw_brush_dab_overlay(painter);
    draw_retouch_source_markers(painter);
    draw_pending_pixel_shape(painter);
    draw_shape_preview(painter, exposed);
    draw_moving_layer_outlines(painter);
    draw_move_hover_outline(painter);
    draw_move_layer_selection(painter);
    draw_eyedropper_sample_outline(painter);
    {
        const UprightOverlayScope upright(*this, &painter);
        draw_crop_overlay(painter);
    }
    draw_crop_straighten_line(painter);
    draw_perspective_crop_overlay(painter);
    draw_ruler_overlay(painter);
    draw_gradient_fill_handles(painter);
    draw_pen_overlay(painter);
    draw_path_edit_overlay(painter);
    draw_shape_resize_frame(painter);
    draw_shape_resize_handles(painter);
    draw_shape_points(painter);
    draw_stroke_leash_overlay(painter);
    draw_stroke_connect_preview(painter);
    draw_move_snap_guides(painter);
    draw_text_rect_preview(painter);
    {
        const UprightOverlayScope upright(*this, &painter);
        draw_zoom_preview(painter);
    }
    draw_preview_point_handles(painter);
    draw_rotate_view_compass(painter);
    draw_sample_loupe(painter);
    draw_brush_hover_outline(painter);
    draw_brush_adjust_overlay(painter);
    draw_drag_size_readout(painter);
    draw_transform_drag_readout(painter);
    draw_rulers(painter);
    draw_processing_overlay(painter);
    draw_scroll_bar_corner(painter);
}

// Skips the cache work while a processing wait or a pending asynchronous refresh is under way. The
// paint then goes on with the images it already has.
void CanvasWidget::keep_render_cache_for_paint() {
    // After a failed render the paint shows what it has until the document changes.
    if (processing_wait_ || async_refresh_pending_ || event_work_failed_) {
        return;
    }
    // The result is ignored on purpose: a failed render must not cost the whole frame. The wrapper
    // records the failure, and the check above then keeps the next paint from repeating it.
    run_event_work([this] { keep_render_cache_current(); });
}

// Chooses between three ways: a stale cache refreshed in the background, a first render in the
// background with an animation timer, or a render within this paint. The first two return at once,
// so the frame is drawn from what exists.
void CanvasWidget::keep_render_cache_current() {
    if (should_defer_full_refresh_to_async()) {
        if (!async_refresh_running_) {
            start_async_render_cache_refresh();
        } else if (async_refresh_running_generation_ != async_render_generation_) {
            // The running refresh was started for an older generation, so its result will already
            // be out of date. A rerun is noted instead of starting a second refresh beside it.
            async_refresh_rerun_ = true;
        }
    } else if (should_defer_first_render_to_async()) {
        if (!async_refresh_running_) {
            start_async_render_cache_refresh();
        }
        // Starting an active timer would restart its interval, and paints arriving faster than 80
        // ms could then put off the tick indefinitely. Hence the check.
        if (!animation_timer_.isActive()) {
            animation_timer_.start(kAnimationIntervalMs, this);
        }
    } else {
        ensure_render_cache();
    }
}

// Picks one base image by priority: a held move, a held transform, a warp, a free transform, the
// clipping preview, a move proxy and finally the render cache. The two holds and the warp return
// early, so no vector or gradient preview is drawn over them.
void CanvasWidget::draw_document_content(QPainter& painter, const PaintFrame& frame) {
    // A drop held on screen while its commit renders.
    if (move_commit_job_.pending && !move_commit_hold_base_.isNull() &&
        (!frame.deep_zoom || move_commit_hold_level_ <= 0)) {
        // Deep zoom treats each image pixel as one document pixel. A hold at level 1 of a document
        // 4000 wide has 2000 columns and would cover only the left half, so reduced holds are not
        // used there.
        draw_base_image(painter, frame, PaintSource::Hold, move_commit_hold_base_);
        // The patches follow the proxy and so cover it wherever the two overlap.
        draw_move_proxy(painter, move_commit_hold_proxy_, move_commit_hold_proxy_rect_, move_commit_hold_proxy_clip_);
        for (const RenderedDocumentPatch& patch : move_commit_hold_patches_) {
            if (!patch.image.isNull() && patch.rect.isValid()) {
                painter.drawImage(widget_rect_for_document_rect(QRectF(patch.rect)), proof_display_image(patch.image));
            }
        }
        return;
    }
    // A committed transform's look stays until the render settles.
    const bool hold_shown = !transform_commit_hold_image_.isNull() &&
                            (display_image_dirty_ || async_refresh_running_ || processing_operation_active()) &&
                            !(frame.deep_zoom && transform_commit_hold_level_ > 0);
    if (hold_shown) {
        draw_base_image(painter, frame, PaintSource::Hold, transform_commit_hold_image_);
        return;
    }
    // A hold can also go unshown just because it is reduced and the view is in deep zoom. It is
    // kept until the render settles, so zooming out before then can show it again.
    if (!transform_commit_hold_image_.isNull() && render_settled()) {
        clear_transform_commit_hold();
    }
    // A running Free Transform shows the document without its targets, and patches where they composite.
    const bool source_cut = !free_transform_.source_image.isNull() ||
                            (!free_transform_.targets.empty() && !free_transform_.targets.front().image.isNull());
    // A new base is needed only once the transform has source pixels, and not while it is being
    // committed. The in-flight check keeps repeated paints from asking again for a base that is
    // already being rendered.
    if (free_transform_.active && !free_transform_.move_float_mode && source_cut && !free_transform_committing_ &&
        !transform_base_render_in_flight_) {
        // A reduced base serves only the zoom level it was made for.
        const bool stale_level =
            transform_base_level() > 0 && transform_base_level() != preview_composite_level_for_zoom(zoom_);
        // The asynchronous request is tried first; if it is refused, the base is rebuilt within
        // this paint. While a request runs, a base of the wrong level still serves, and with no
        // base at all the choice below moves on to the other sources.
        if ((transform_base_image_.isNull() || stale_level) && !request_transform_base_async()) {
            rebuild_transform_base_cache();
        }
    }
    // A running Warp shows the document without its layer and the warped pixels over the view.
    if (warp_.active) {
        ensure_warp_base_cache();
        // Repaints without a change to the warp reuse the existing patches.
        if (warp_preview_stale_) {
            refresh_warp_preview_cache();
        }
    }
    // Without a base image the warp falls through to the choices below, so the canvas still shows
    // the document instead of staying empty.
    if (warp_.active && !warp_base_image_.isNull()) {
        // A base that is already reduced is passed as Hold, which draws it as it is. The WarpBase
        // source would exchange it for another image below 100% zoom.
        draw_base_image(painter, frame, warp_base_level_ > 0 ? PaintSource::Hold : PaintSource::WarpBase,
                        warp_base_image_);
        // Reduced patches hold fewer pixels than their document rectangle covers, so they need the
        // method that scales by level. draw_patch expects one image pixel per document pixel.
        if (warp_preview_level_ > 0) {
            draw_reduced_patches(painter, frame, warp_preview_patches_, warp_preview_level_);
        } else {
            for (const RenderedDocumentPatch& patch : warp_preview_patches_) {
                draw_patch(painter, frame, patch, true);
            }
        }
        return;
    }
    const bool transform_base = free_transform_.active && !free_transform_.move_float_mode &&
                                !transform_base_image_.isNull();
    if (transform_base) {
        draw_base_image(painter, frame, PaintSource::TransformBase, transform_base_image_);
        for (const RenderedDocumentPatch& patch : transform_preview_patches_) {
            draw_patch(painter, frame, patch, true);
        }
    } else if (!curves_clipping_image_.isNull()) {
        draw_base_image(painter, frame, PaintSource::CurvesClipping, curves_clipping_image_);
    } else if (move_drag_active_ && move_proxy_mode_ && !move_proxy_image_.isNull() && !move_base_cache_.isNull()) {
        // The moving layers' proxy over the document without them.
        draw_base_image(painter, frame, move_base_level_ > 0 ? PaintSource::Hold : PaintSource::MoveBase,
                        move_base_cache_);
        // The proxy image stays the same during the drag and only its rectangle and clip move with
        // the offset, so a step of the drag needs no new composite.
        draw_move_proxy(painter, move_proxy_image_, move_proxy_rect_.translated(move_offset_),
                        move_proxy_clip_document_rect(move_offset_));
    } else {
        draw_base_image(painter, frame, PaintSource::RenderCache, display_image_);
    }
    // A live Move drag shows the moved layers in patches over the unchanged cache.
    const bool float_drag = free_transform_.drag_active && free_transform_.move_float_mode;
    // Patches made for another offset would show the layers where they were a moment ago, so they
    // are skipped until they match. A floating transform drag has no such offset check.
    if (float_drag || (move_drag_active_ && !move_outline_mode_ && !move_proxy_mode_ &&
                       move_preview_patches_offset_ == move_offset_)) {
        for (const RenderedDocumentPatch& patch : move_preview_patches_) {
            draw_patch(painter, frame, patch, true);
        }
    }
    // The sharp image covers the pixel content; during a free transform it shows the transformed shape.
    const bool sharp = draw_vector_preview(painter, frame.exposed);
    free_transform_vector_preview_drawn_ = transform_base && sharp;
    // Over the sharp vector image too: it shows the layer before the edit.
    if (!transform_base && curves_clipping_image_.isNull()) {
        draw_gradient_view_preview(painter, frame);
    }
}

// Draws one image over the whole canvas. Below 100% zoom each source except Hold is exchanged for
// its own display image for the zoom; at 100% and above the given image is used directly.
void CanvasWidget::draw_base_image(QPainter& painter, const PaintFrame& frame, PaintSource source,
                                   const QImage& image) {
    if (image.isNull()) {
        return;
    }
    const QImage* shown = &image;
    if (zoom_ < 1.0) {
        switch (source) {
        case PaintSource::RenderCache:
            shown = &display_image_for_zoom();
            break;
        case PaintSource::CurvesClipping:
            shown = &curves_clipping_display_image_for_zoom();
            break;
        case PaintSource::MoveBase:
            shown = &move_base_display_image_for_zoom();
            break;
        case PaintSource::TransformBase:
            shown = &transform_base_display_image_for_zoom();
            break;
        case PaintSource::WarpBase:
            shown = &warp_base_display_image_for_zoom();
            break;
        // A hold has no separate image for the zoom. It may itself be reduced, and the final
        // drawImage stretches it over the canvas.
        case PaintSource::Hold:
            break;
        }
    }
    // The clipping preview keeps its own colours; the other sources pass through
    // proof_display_image first.
    const QImage& drawn = source == PaintSource::CurvesClipping ? *shown : proof_display_image(*shown);
    if (frame.deep_zoom) {
        // The image is placed at document origin with one pixel per document pixel, so it must be
        // full size here.
        draw_deep_zoom_pixels(painter, drawn, QRect(0, 0, drawn.width(), drawn.height()), frame.exposed, false);
        return;
    }
    // The target is the canvas whatever the image's size, so a 500-pixel reduction and a
    // 1000-pixel original fill the same area.
    painter.drawImage(canvas_target(frame.pixel_aligned, frame.canvas_pixel_rect, frame.canvas_rect), drawn);
}

// Draws a full-resolution patch so that it lines up with the base image around it. Deep zoom uses
// cells, a patch on the mip grid is reduced like the base, and the rest is scaled by the painter.
// An empty or unexposed patch draws nothing.
void CanvasWidget::draw_patch(QPainter& painter, const PaintFrame& frame, const RenderedDocumentPatch& patch,
                              bool with_backdrop) {
    if (patch.image.isNull() || !patch.rect.isValid()) {
        return;
    }
    const QImage image = proof_display_image(patch.image);
    const QRectF widget_rect = widget_rect_for_document_rect(QRectF(patch.rect));
    // toAlignedRect rounds outwards, so widget pixels the patch covers only in part are included.
    const QRect visible = widget_rect.toAlignedRect().intersected(frame.exposed);
    if (visible.isEmpty()) {
        return;
    }
    // The base beneath already holds pixels in this area, and they would show through the patch's
    // transparent parts. A fresh backdrop covers them first.
    if (with_backdrop) {
        draw_canvas_backdrop(painter, frame.canvas_rect, visible);
    }
    if (frame.deep_zoom) {
        draw_deep_zoom_pixels(painter, image,
                              QRect(patch.rect.topLeft(), QSize(image.width(), image.height())), visible, false);
        return;
    }
    const int level = display_mip_level_for_zoom(view_zoom());
    // Number of document pixels along one side of a mip pixel: level 2 gives 4. The cap of 24
    // keeps the shift within the range of int.
    const int step = 1 << std::min(level, 24);
    const int document_width = document_->width();
    const int document_height = document_->height();
    // A patch can be reduced on its own only if its edges fall between mip pixels or on the
    // document's end. At level 2 in a document 1001 wide, left 996 with width 5 passes, since 996
    // is a multiple of 4 and the patch ends at 1001. A left of 998 fails and is drawn unreduced.
    const bool on_mip_grid = level > 0 && !frame.pixel_aligned && patch.rect.left() % step == 0 &&
                             patch.rect.top() % step == 0 &&
                             (patch.rect.width() % step == 0 || patch.rect.right() + 1 == document_width) &&
                             (patch.rect.height() % step == 0 || patch.rect.bottom() + 1 == document_height);
    if (on_mip_grid) {
        // In premultiplied form, fully transparent pixels carry no colour that could mix into
        // their neighbours during the reduction. If the result is null, the code goes on to the
        // full-resolution drawing below.
        const QImage reduced =
            downscaled_to_mip_level(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), level);
        if (!reduced.isNull()) {
            // The reduced patch lands on the mip level's own pixel grid.
            int level_width = document_width;
            int level_height = document_height;
            // Each level halves and rounds up, so a width of 1001 becomes 501 and then 251.
            // Dividing by 4 directly would give 250.25, and the patch would sit slightly off the
            // base image.
            for (int i = 0; i < level; ++i) {
                level_width = std::max(1, (level_width + 1) / 2);
                level_height = std::max(1, (level_height + 1) / 2);
            }
            const QRectF& k = frame.canvas_rect;
            // Places the patch as a fraction of the level's size. In the example above, left 996
            // becomes column 249 of 251; if the 5 columns reduce to 2, the patch ends at 251 of
            // 251, exactly on the canvas edge.
            const QRectF target((patch.rect.left() >> level) / double(level_width) * k.width() + k.left(),
                                (patch.rect.top() >> level) / double(level_height) * k.height() + k.top(),
                                reduced.width() / double(level_width) * k.width(),
                                reduced.height() / double(level_height) * k.height());
            painter.drawImage(target, reduced);
            return;
        }
    }
    if (frame.pixel_aligned) {
        // Uses the same integer canvas rectangle the base image is stretched over, so both share
        // one scale. A document 100 wide shown over 200 pixels gives sx = 2, and a patch at 10
        // starts 20 pixels into the canvas.
        const double sx = double(frame.canvas_pixel_rect.width()) / document_width;
        const double sy = double(frame.canvas_pixel_rect.height()) / document_height;
        painter.drawImage(QRectF(patch.rect.left() * sx + frame.canvas_pixel_rect.left(),
                                 patch.rect.top() * sy + frame.canvas_pixel_rect.top(), patch.rect.width() * sx,
                                 patch.rect.height() * sy),
                          image);
        return;
    }
    painter.drawImage(widget_rect, image);
}

// For patches whose rectangle is in document pixels but whose image is already reduced by the
// given level. Each is enlarged by the painter with smoothing, over a fresh backdrop.
void CanvasWidget::draw_reduced_patches(QPainter& painter, const PaintFrame& frame,
                                        const std::vector<RenderedDocumentPatch>& patches, int level) {
    // The clamp keeps the shift count valid for negative and very large levels alike.
    const int step = 1 << std::clamp(level, 0, 24);
    painter.save();
    // Intersecting keeps a clip the caller has set and cuts off patches that reach past the canvas
    // after being scaled up.
    painter.setClipRect(frame.canvas_rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const RenderedDocumentPatch& patch : patches) {
        if (patch.image.isNull() || !patch.rect.isValid()) {
            continue;
        }
        // The extent comes from the image, not from patch.rect, so pixels keep their exact scale.
        // If a rectangle 10 wide came with 3 columns at level 2, the target would be 12 wide;
        // stretching to 10 would squeeze the image.
        const QRectF full(patch.rect.x(), patch.rect.y(), static_cast<double>(patch.image.width()) * step,
                          static_cast<double>(patch.image.height()) * step);
        const QRect visible =
            widget_rect_for_document_rect(QRectF(patch.rect)).toAlignedRect().intersected(frame.exposed);
        if (visible.isEmpty()) {
            continue;
        }
        draw_canvas_backdrop(painter, frame.canvas_rect, visible);
        painter.drawImage(widget_rect_for_document_rect(full), proof_display_image(patch.image));
    }
    painter.restore();
}

// Without artboards the whole canvas gets the checkerboard. With them, only visible, non-empty
// boards do, and the space between them looks like the pasteboard.
void CanvasWidget::draw_canvas_backdrop(QPainter& painter, const QRectF& canvas_rect, const QRect& exposed) const {
    if (!has_document() || !document_has_artboards(*document_)) {
        draw_checkerboard(painter, canvas_rect, exposed);
        return;
    }
    const QRect area = canvas_rect.toAlignedRect().intersected(exposed);
    // The fill comes before the boards because draw_patch also calls this over an area that
    // already shows an image, which has to be covered between boards too.
    if (!area.isEmpty()) {
        fill_pasteboard(painter, area);
    }
    for (const Layer* board : document_artboards(*document_)) {
        if (!board->visible() || board->artboard()->bounds.empty()) {
            continue;
        }
        const Rect& b = board->artboard()->bounds;
        const QRectF widget = widget_rect_for_document_rect(QRectF(b.x, b.y, b.width, b.height));
        // A board may reach beyond the canvas, so its checkerboard is cut to the canvas rectangle.
        draw_checkerboard(painter, widget.intersected(canvas_rect), exposed);
    }
}

void CanvasWidget::draw_channel_tint(QPainter& painter, const PaintFrame& frame) const {
    if (channel_view_.model != 0) {
        return;  // ink plates
    }
    const int bits = channel_view_.visible & 0x7;
    // The tint applies only with exactly two of the three channels visible. Bits 0b011 give the
    // colour (255, 255, 0), and multiplying by it leaves red and green as they are and turns blue
    // to zero.
    if (std::popcount(static_cast<unsigned>(bits)) != 2) {
        return;
    }
    const QRect area = frame.canvas_rect.toAlignedRect().intersected(frame.exposed);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // The area was rounded outwards to whole pixels; intersecting it with canvas_rect again keeps
    // the tint from spilling over a fractional canvas edge.
    painter.fillRect(QRectF(area).intersected(frame.canvas_rect),
                     QColor((bits & 1) ? 255 : 0, (bits & 2) ? 255 : 0, (bits & 4) ? 255 : 0));
    painter.restore();
}

void CanvasWidget::draw_document_border(QPainter& painter, const PaintFrame& frame) const {
    if (!frame.axis_aligned) {
        return;
    }
    const QRectF& k = frame.canvas_rect;
    // The half-pixel inset centres a one-pixel line on the outermost canvas pixels: a canvas from
    // 0 to 100 gets lines at 0.5 and 99.5. A canvas one pixel wide or high leaves no extent and
    // gets no border.
    const QRectF border(k.left() + 0.5, k.top() + 0.5, k.width() - 1.0, k.height() - 1.0);
    if (border.width() <= 0.0 || border.height() <= 0.0 || document_has_artboards(*document_)) {
        return;
    }
    painter.save();
    painter.setPen(theme().canvas_document_border);
    // With ghost tiles next to the canvas, white in XOR mode inverts the pixels below. The extra
    // rectangle lies one pixel further out, so the two lines sit side by side; overlapping ones
    // would cancel each other. The drawRect after this block still uses the XOR mode.
    if (tiling_ghosts_visible(frame.exposed)) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QColor(255, 255, 255));
        painter.drawRect(QRectF(border.left() - 1.0, border.top() - 1.0, border.width() + 2.0, border.height() + 2.0));
    }
    painter.drawRect(border);
    painter.restore();
}

// Marks the source point for the two tools that sample from one, and only once a source has been
// set.
void CanvasWidget::draw_retouch_source_markers(QPainter& painter) const {
    if ((tool_ != CanvasTool::Clone && tool_ != CanvasTool::HealingBrush) || !clone_source_) {
        return;
    }
    // During a stroke the mark follows the pixel being sampled.
    const std::optional<QPoint> marked = stroke_running_ ? retouch_source_indicator_ : clone_source_;
    // During a stroke the indicator may be empty, and then no mark is drawn rather than one at the
    // original source.
    if (!marked) {
        return;
    }
    // Adding half a pixel aims at the middle of the source pixel instead of its top-left corner.
    const QPointF centre = widget_position_f(QPointF(*marked) + QPointF(0.5, 0.5));
    const QPen outer(QColor(20, 23, 28, 200), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen inner(QColor(245, 248, 252, 235), 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // The wide dark pen goes first and the thin light one over it, leaving a dark rim that sets
    // the mark off from bright and dark content. The cross lines stop two units short of the
    // centre, which leaves the sampled spot open.
    for (const QPen& pen : {outer, inner}) {
        painter.setPen(pen);
        painter.drawEllipse(centre, 7.0, 7.0);
        painter.drawLine(centre + QPointF(-10, 0), centre + QPointF(-2, 0));
        painter.drawLine(centre + QPointF(2, 0), centre + QPointF(10, 0));
        painter.drawLine(centre + QPointF(0, -10), centre + QPointF(0, -2));
        painter.drawLine(centre + QPointF(0, 2), centre + QPointF(0, 10));
    }
    painter.restore();
}

// The square between the scroll bars exists only while both are visible, so one hidden or missing
// bar means there is nothing to fill.
void CanvasWidget::draw_scroll_bar_corner(QPainter& painter) const {
    if (vertical_scroll_bar_ == nullptr || horizontal_scroll_bar_ == nullptr || !vertical_scroll_bar_->isVisible() ||
        !horizontal_scroll_bar_->isVisible()) {
        return;
    }
    // QRect takes inclusive corners, hence the minus one: in a widget 800 wide with a bar 16 wide,
    // the columns run from 784 to 799.
    painter.fillRect(QRect(QPoint(width() - vertical_scroll_bar_->width(), height() - horizontal_scroll_bar_->height()),
                           QPoint(width() - 1, height() - 1)),
                     theme().canvas_scrollbar_track);
}

}  // namespace velmor::ui
