// Binding documents to the canvas: what survives a document swap, what ends
// and what is rebuilt, plus the small helpers that binding and its callers
// share (paint stroke history, gesture query, tiling preview, transient read
// interaction).

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/quick_mask_trace.h"
#include "ui/render/style_mask_cache.h"

namespace velmor::ui {

namespace {

// A stored flat composite as the first display image: 8-bit with three or
// more channels gives RGBA8888 (three channels become opaque); anything else
// a null image.
[[nodiscard]] QImage qimage_from_flat_composite_pixels(const PixelBuffer& pixels) {
    // Swaps the document behind the canvas and settles what its state becomes. The entry points
    // share one internal routine with a fixed order: gestures and pending stroke history end while
    // the old document is still bound, the edit target is remembered, the pointer is replaced, and
    // the target is then re-established where possible. After that the cached display image is
    // kept, seeded from a stored flat composite or dropped, and the crop and ruler state follows.
    // Callbacks about quick mask and crop wait until the new document is in place.
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8 || format.channel_count < 3) {
        return QImage();
    }
    const int width = pixels.width();
    const int height = pixels.height();
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return QImage();
    }
    const std::size_t channels = format.channel_count;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = pixels.row(y).data();
        auto* target = reinterpret_cast<std::uint8_t*>(image.scanLine(y));
        // Four channels already have the target's byte layout, so the row is copied whole. Other
        // counts go pixel by pixel: with five channels, pixel 2 is read from byte 10 and written
        // to byte 8.
        if (channels == 4) {
            std::memcpy(target, source, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = source + static_cast<std::size_t>(x) * channels;
            std::uint8_t* q = target + static_cast<std::size_t>(x) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            // Extra channels past alpha carry nothing the display can show.
            q[3] = channels == 3 ? std::uint8_t{255} : p[3];
        }
    }
    return image;
}

[[nodiscard]] const DocumentChannel* find_document_channel(const Document& document, std::uint64_t id) noexcept {
    for (const DocumentChannel& channel : document.channels()) {
        if (channel.id() == id) {
            return &channel;
        }
    }
    return nullptr;
}

[[nodiscard]] const Layer* active_layer_of(const Document& document) noexcept {
    const std::optional<std::uint64_t> id = document.active_layer_id();
    return id ? document.find_layer(*id) : nullptr;
}

}  // namespace

void CanvasWidget::set_document(Document* document) {
    set_document_internal(document, false, false);
}

// The pixels_unchanged flag counts only when the cached image exists and has the new document's
// size. The image, its dirty flag and its mips then stay as they are; otherwise the cache is reset
// as for any other swap.
void CanvasWidget::set_document_for_history_restore(Document* document, bool pixels_unchanged) {
    set_document_internal(document, true, pixels_unchanged);
}

void CanvasWidget::set_document_after_canvas_growth(Document* document, QPoint offset) {
    // Taken before the swap, which clears display_image_. This shares the pixels rather than
    // copying them, and a cache already out of date is not carried over.
    const QImage previous = display_image_dirty_ ? QImage() : display_image_;
    set_document_internal(document, false, false);
    if (document_ == nullptr || previous.isNull()) {
        return;
    }
    QImage shifted(document_->width(), document_->height(), previous.format());
    if (shifted.isNull()) {
        return;
    }
    // A new QImage has undefined contents, so the area the old picture does not cover must be
    // cleared. Growing 100 × 100 to 140 × 120 with offset (20, 10) puts the old pixel (0, 0) at
    // (20, 10) and leaves a transparent border around the picture.
    shifted.fill(Qt::transparent);
    {
        QPainter painter(&shifted);
        // Source mode copies colour and alpha as they are instead of blending them over the
        // cleared image.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(offset, previous);
    }
    display_image_ = std::move(shifted);
    // The shifted picture only fills in until a real render, so it stays marked out of date. Its
    // mips need no reset here, since the swap above has already dropped them.
    display_image_dirty_ = true;
}

// With restore set, the edit target, a running transform or warp session, the ruler line and a
// cached image of the right size can carry over. Without it they are reset, and the quick mask
// ends too.
void CanvasWidget::set_document_internal(Document* document, bool restore, bool pixels_unchanged) {
    end_brush_adjust_drag(false);
    event_work_failed_ = false;
    // The size stored at the last binding is used because a restore may pass the same Document
    // object, whose own width and height could already be the new ones.
    const QSize previous_size = bound_document_size_;
    const QSize new_size = document != nullptr ? QSize(document->width(), document->height()) : QSize();
    const bool same_size_restore = restore && document != nullptr && document_ != nullptr && new_size == previous_size;

    // Gestures end: nothing a running gesture holds may reach another document.
    stroke_running_ = false;
    rotate_view_drag_ = false;
    abandon_shape_resize_drag();
    reset_path_tools_for_document(restore);
    invalidate_vector_preview();
    paint_stroke_.group_keys.clear();  // no re-keying of masks across documents
    // Must run before document_ changes: it closes the growth reserve on a layer of the old
    // document and reports an armed stroke. With the keys cleared above, its re-keying loop has
    // nothing to do.
    finish_paint_stroke_history();
    processing_wait_ = false;
    pen_hover_index_ = -1;
    clear_transient_read_interaction();
    // The handle drag is kept only when a restore binds the very same Document object again.
    if (!restore || document != document_) {
        abandon_gradient_fill_handle_drag();
    }
    cancel_pointer_gestures();
    cancel_pending_pixel_shape();
    close_canvas_context_menu();
    if (!restore) {
        reset_free_transform_session_state();  // a session never reaches another document
        reset_warp_state();
    }
    mark_object_select_embedding_unverified();

    // Compares the cached image itself with the new size, not the old document with the new one,
    // so a null or wrongly sized image is never reused.
    const bool display_reusable = restore && document != nullptr && !display_image_.isNull() &&
                                  display_image_.size() == new_size;

    // Quick mask only survives a restore into a document of the same size.
    bool quick_mask_ended = false;
    if (!same_size_restore && quick_mask_.active) {
        quick_mask_trace(QStringLiteral("Quick Mask off: the canvas's document was replaced"));
        quick_mask_.active = false;
        quick_mask_.pixels = PixelBuffer();
        // The colours saved with the quick mask come back when it ends, before any listener hears
        // of it.
        primary_color_ = quick_mask_.saved_primary;
        secondary_color_ = quick_mask_.saved_secondary;
        quick_mask_.edit_pending = false;
        quick_mask_.pending_label.clear();
        quick_mask_.dirty_region = QRegion();
        // Only noted here; the callback runs near the end, when the new document is bound and the
        // caches are settled.
        quick_mask_ended = true;
    }

    // Dropped on each swap, a restore included, unlike the quick mask, which can survive a restore
    // of the same size.
    smart_filter_mask_.pixels = PixelBuffer();
    smart_filter_mask_.owner_id = 0;
    smart_filter_mask_.before_edit.reset();
    smart_filter_mask_.pending_label.clear();
    smart_filter_mask_.dirty_region = QRegion();

    // The edit target to re-establish after a restore.
    std::optional<std::uint64_t> remembered_channel;
    std::optional<LayerEditTarget> remembered_mask_target;
    std::optional<LayerEditTarget> remembered_component;
    ChannelView remembered_view = ChannelView::composite_rgb();
    const MaskDisplayMode remembered_mode = mask_display_mode_;
    // At most one of the three optionals gets a value. On a plain swap none does, so the chain
    // below ends at Content with the composite view.
    if (restore) {
        if (edit_target_ == LayerEditTarget::DocumentChannel) {
            remembered_channel = edited_channel_id_;
        } else if (edit_target_ == LayerEditTarget::LayerMask || edit_target_ == LayerEditTarget::VectorMask) {
            remembered_mask_target = edit_target_;
        } else if (is_component_edit_target(edit_target_)) {
            remembered_component = edit_target_;
        }
        remembered_view = channel_view_;
    }

    // The turning point of the routine: the steps above see the old document, the steps below the
    // new one.
    document_ = document;
    bound_document_size_ = new_size;
    ++preview_scale_cache_generation_;  // a worker's scale cache of the old document is not taken

    invalidate_outside_canvas();
    move_transform_controls_layer_.reset();
    guide_selection_index_ = -1;
    guide_drag_ = false;

    edit_target_ = LayerEditTarget::Content;
    edited_channel_id_ = 0;
    drop_mask_display_image();
    const Layer* active_layer = document_ != nullptr ? active_layer_of(*document_) : nullptr;
    // The channel is looked up by id in the new document, since the restored state may not contain
    // it. If it is gone, the later branches do not match either and editing returns to Content.
    if (remembered_channel && *remembered_channel != 0 && document_ != nullptr &&
        find_document_channel(*document_, *remembered_channel) != nullptr) {
        edit_target_ = LayerEditTarget::DocumentChannel;
        edited_channel_id_ = *remembered_channel;
        // MaskHidden is not carried over for a channel; it becomes MaskGrayscale, while the other
        // modes stay as they were.
        mask_display_mode_ =
            remembered_mode == MaskDisplayMode::MaskHidden ? MaskDisplayMode::MaskGrayscale : remembered_mode;
        channel_view_ = ChannelView::composite_rgb();
    } else if (remembered_component) {
        // Component targets are taken back without a lookup in the document, unlike channels and
        // masks.
        edit_target_ = *remembered_component;
        mask_display_mode_ = MaskDisplayMode::MaskGrayscale;
        channel_view_ = channel_view_for_target(edit_target_, remembered_view);
    } else if (remembered_mask_target && active_layer != nullptr &&
               (*remembered_mask_target == LayerEditTarget::LayerMask ? active_layer->mask().has_value()
                                                                      : active_layer->vector_mask() != nullptr)) {
        // Reached only if the active layer of the new document has the same kind of mask; a layer
        // mask does not stand in for a missing vector mask, or the reverse.
        edit_target_ = *remembered_mask_target;
        mask_display_mode_ = remembered_mode;
        channel_view_ = channel_view_for_target(edit_target_, remembered_view);
    } else {
        channel_view_ = channel_view_for_target(LayerEditTarget::Content, remembered_view);
    }

    if (display_reusable) {
        // With unchanged pixels even a refresh already under way is left to run. Otherwise it is
        // cancelled, and the old picture stays in place but marked out of date.
        if (!pixels_unchanged) {
            cancel_async_render_cache_refresh();
            display_image_dirty_ = true;
            // Needed because the size is the same: display_image_for_zoom compares sizes only and
            // would go on returning the old levels.
            invalidate_display_mip_cache();
        }
    } else {
        display_image_ = QImage();
        render_diagnostics_ = RenderCacheDiagnostics{};
        clone_source_tiles_filled_ = 0;
        cancel_async_render_cache_refresh();
        display_image_dirty_ = true;
        if (document_ != nullptr) {
            std::optional<PixelBuffer>& stored = document_->metadata().flat_composite;
            // The composite is used only with a fourth channel and at exactly the document's size;
            // otherwise the image stays null and dirty.
            if (stored && stored->format().channel_count > 3 && stored->width() == document_->width() &&
                stored->height() == document_->height()) {
                QImage composite = qimage_from_flat_composite_pixels(*stored);
                quantize_image_for_palette_display(composite);
                if (!composite.isNull()) {
                    display_image_ = std::move(composite);
                    // The composite counts as a current render, so the image starts out clean.
                    display_image_dirty_ = false;
                }
            }
            // Released whether it was used or not, so a later swap cannot seed the display from it
            // again.
            stored.reset();
        }
        invalidate_display_mip_cache();
    }

    // The view keeps its place; the bars follow the new document's extent.
    sync_scroll_bars();
    update();

    if (quick_mask_ended && quick_mask_changed_callback_) {
        quick_mask_changed_callback_();
    }
    // A crop box belongs to one document: the new one starts from its default.
    const bool had_crop_session = crop_.active;
    reset_crop_session_state();
    cancel_perspective_crop_session();
    // The measuring line stays over an undo of the same document.
    if (restore) {
        cancel_ruler_drag();
    } else {
        clear_ruler_line();
    }
    begin_default_crop_session();
    if (had_crop_session && !crop_.active) {
        notify_crop_session_changed();
    }
}

void CanvasWidget::finish_paint_stroke_history() {
    paint_stroke_.pending = false;

    if (document_ != nullptr) {
        // Each valid record pairs the key from before the stroke with the layer as it is now.
        // Layers no longer in the document are skipped, and the list is emptied either way.
        for (const CapturedGroupStyleKey& record : paint_stroke_.group_keys) {
            if (!record.valid) {
                continue;
            }
            if (const Layer* layer = document_->find_layer(record.layer_id)) {
                rekey_style_masks(record.previous_key, *layer);
            }
        }
    }
    paint_stroke_.group_keys.clear();

    if (paint_stroke_.growth_reserve) {
        if (document_ != nullptr) {
            if (Layer* layer = document_->find_layer(paint_stroke_.growth_reserve_layer_id)) {
                paint_stroke_.growth_reserve->close(*layer);
            }
        }
        // Dropped even when the document or the layer is gone and close could not be called, so it
        // cannot reach the next stroke.
        paint_stroke_.growth_reserve.reset();
        paint_stroke_.growth_reserve_layer_id = 0;
    }

    // The stroke-end theme event has nothing bound to play until a theme
    // binds sounds; the id is still consumed so the next stroke starts fresh.
    paint_stroke_.theme_tool_id.clear();

    if (paint_stroke_.armed) {
        // Disarmed before the callback, so a nested call to this method does not report the same
        // stroke twice. The callback comes last, after the masks are re-keyed and the reserve is
        // closed.
        paint_stroke_.armed = false;
        paint_stroke_.event.phase = 1;
        if (paint_stroke_history_callback_) {
            paint_stroke_history_callback_(paint_stroke_.event);
        }
    }
}

// Idle values differ by field: -1 for the pen index, 0 for the marquee handle, below zero for the
// perspective part and None for the path handle. A new kind of gesture has to be added here to
// count as active.
bool CanvasWidget::pointer_gesture_active() const noexcept {
    return stroke_running_ || rotate_view_drag_ || guide_drag_ || pen_hover_index_ != -1 || marquee_drag_active_ ||
           marquee_resize_handle_ != 0 || selection_move_.active || shape_drag_.active || selection_brush_.in_stroke ||
           spot_heal_active_ || red_eye_gesture_active_ || object_select_drag_.active || layer_move_drag_ ||
           move_layer_selection_.has_value() || free_transform_.drag_active || gradient_handle_drag_.has_value() ||
           crop_drag_active() || crop_.straighten_line_active || perspective_crop_.rect_drag_pending ||
           perspective_crop_.drag_part >= 0 || path_transform_.drag_handle != TransformHandle::None ||
           artboard_drag_active() || ruler_drag_active();
}

void CanvasWidget::set_tiling_preview_enabled(bool enabled) {
    if (enabled == tiling_preview_enabled_) {
        return;
    }
    tiling_preview_enabled_ = enabled;
    // The cached tile is dropped in both directions, so switching the preview on starts without an
    // old one.
    tiling_tile_pixmap_ = QPixmap();
    tiling_tile_key_ = ~std::uint64_t{0};
    update();
}

void CanvasWidget::clear_transient_read_interaction() {
    // Moved out and cleared first, so the callback may install a successor or call back into this
    // method without being run twice. The explicit nullptr is needed because a moved-from
    // std::function has an unspecified state.
    std::function<void(const CanvasReadGesture&)> callback = std::move(transient_read_.callback);
    transient_read_.callback = nullptr;
    const bool pressed = std::exchange(transient_read_.pressed, false);
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
    // Phase 3 goes out only if the button was down, with the last known position, as no mouse
    // event is at hand here. An idle interaction ends without a call.
    if (pressed && callback) {
        CanvasReadGesture gesture;
        gesture.document_position = document_position(transient_read_.last_widget_position);
        gesture.global_position = mapToGlobal(transient_read_.last_widget_position);
        gesture.modifiers = 0;
        gesture.phase = 3;
        callback(gesture);
    }
    if (callback) {
        update();
    }
}

// Leaves the image untouched when there is no palette to snap to, and accepts a null image, so
// callers need not check first.
void CanvasWidget::quantize_image_for_palette_display(QImage& image) {
    const PaletteSnapContext* snap = palette_snap_context();
    if (snap == nullptr || snap->lut == nullptr || snap->lut->colors.empty() || image.isNull()) {
        return;
    }
    // The loop below addresses red, green, blue and alpha as bytes 0 to 3, which holds only for
    // this format.
    if (image.format() != QImage::Format_RGBA8888) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
    }
    // All bands read this one table at the same time, so it must not change until the loop has
    // finished.
    const PaletteLut& lut = *snap->lut;
    const std::uint8_t threshold = snap->alpha_threshold;
    // Detach on this thread; the bands then only write their own rows.
    std::uint8_t* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    parallel_for_row_bands(image.height(), 16, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = bits + static_cast<qsizetype>(y) * stride;
            for (int x = 0; x < width; ++x, p += 4) {
                // A palette image shows each pixel fully or not at all.
                if (p[3] < threshold) {
                    // With a threshold of 128, alpha 127 becomes 0 and the colour bytes stay
                    // unsnapped, while alpha 128 becomes 255 and the colour is snapped. A
                    // threshold of 0 makes each pixel opaque.
                    p[3] = 0;
                    continue;
                }
                p[3] = 255;
                const RgbColor snapped = lut.snap(p[0], p[1], p[2]);
                p[0] = snapped.r;
                p[1] = snapped.g;
                p[2] = snapped.b;
            }
        }
    });
}

}  // namespace velmor::ui
