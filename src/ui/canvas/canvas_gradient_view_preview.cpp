// The view-only gradient preview: the visible part of a reduced copy of the
// document, rendered with the edited gradient in place of the layer's pixels
// (or blended into a copy of its mask). The document is never touched.

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/color/gradient.h"
#include "core/color/gradient_tool.h"
#include "core/edit/gradient_fill.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/preview_scale.h"
#include "core/process/parallel_rows.h"
#include "core/vector/gradient_fill_draft.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/display_mip.h"
#include "ui/canvas/zoom_ladder.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

using Kind = CanvasWidget::GradientViewPreviewKind;

// Both per-pixel blending loops pass these two limits to parallel_for_row_bands, so changing them
// affects the mask path and the pixel path alike.
constexpr int kMaxBands = 64;
constexpr int kMinRowsPerBand = 16;

// Whether `id` is `layer` or below it; `styled` is set when an ancestor of
// the found layer (not the layer itself) carries a layer style.
bool find_with_styled_ancestor(const Layer& layer, std::uint64_t id, bool& styled) {
    if (layer.id() == id) {
        return true;
    }
    for (const Layer& child : layer.children()) {
        // The flag is set while the recursion unwinds, so a style on any ancestor counts, however
        // far up. It is only ever raised here: a caller that passes in true keeps true.
        if (find_with_styled_ancestor(child, id, styled)) {
            if (!layer.layer_style().empty()) {
                styled = true;
            }
            return true;
        }
    }
    return false;
}

// Samples the opacity at 65 evenly spaced positions, from 0/64 to 64/64. The 0.999 threshold
// leaves room for float rounding in stops that are meant to be fully opaque.
bool gradient_opaque(const LayerStyleGradient& gradient) {
    for (int i = 0; i <= 64; ++i) {
        if (gradient_stop_opacity(gradient, static_cast<float>(i) / 64.0f, false) < 0.999f) {
            return false;
        }
    }
    return true;
}

// The fill draft's content conditions without its size floor.
bool fill_drag_supported(const Layer& layer, Rect document_rect) {
    // A fixed 1024 by 1024 rectangle stands in for the document's real one, so the real size
    // cannot fail the check. An empty document is therefore rejected separately.
    return gradient_fill_draft_supported(layer, Rect{0, 0, 1024, 1024}) && !document_rect.empty();
}

// Converts a document rectangle to coordinates in the reduced copy. Aligning comes before the clip
// because snapping to the grid can push an edge past the document. Level 0 has no grid, so the
// rectangle is only clipped.
QRect reduced_rect(const QRect& rect, int level, const QRect& document) {
    if (level <= 0) {
        return rect.intersected(document);
    }
    const QRect aligned = rect_aligned_to_mip_grid(rect, level).intersected(document);
    return preview_scaled_document_rect(aligned, level);
}

double elapsed_ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1.0e6; }

}  // namespace

void CanvasWidget::set_gradient_fill_view_preview_enabled_for_testing(bool enabled) {
    gradient_view_preview_enabled_ = enabled;
}

bool CanvasWidget::show_gradient_fill_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                                   Rect fill_rect) {
    // The drag points are left at their defaults because only the mask path reads them.
    return show_gradient_view_preview(layer_id, gradient, fill_rect, Kind::FillEdit);
}

// Returns false when the preview cannot stand in for the real result; gradient_view_preview_ then
// still holds whatever it held before. True means a new preview was stored, possibly with no
// patches when nothing of the document is in view.
bool CanvasWidget::show_gradient_view_preview(std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                              Rect fill_rect, GradientViewPreviewKind kind, QPoint drag_start,
                                              QPoint drag_end) {
    // 1–2: only the plain 8-bit view of the document's content can be stood in for.
    if (document_ == nullptr || !gradient_view_preview_enabled_ || !isVisible() || width() <= 0 || height() <= 0) {
        return false;
    }
    const QRect document_rect(0, 0, document_->width(), document_->height());
    // Builds the mask of channels that must all be visible: four low bits for model 1, otherwise
    // three. With visible at 0x05, for example, 0x05 & 0x07 is not 0x07, so the preview is
    // declined.
    const ChannelView all =
        channel_view_.model == 1 ? ChannelView{1, 0x0f, channel_view_.flag} : ChannelView{0, 0x07, channel_view_.flag};
    const LayerEditTarget wanted = kind == Kind::MaskDrag ? LayerEditTarget::LayerMask : LayerEditTarget::Content;
    if (display_image_.isNull() || display_image_.size() != document_rect.size() ||
        document_->format().depth != BitDepth::u8 || palette_snap_context() != nullptr ||
        curves_clipping_mode_.has_value() || mask_display_mode_ != MaskDisplayMode::MaskHidden || quick_mask_.active ||
        (channel_view_.visible & all.visible) != all.visible || edit_target_ != wanted || free_transform_.active ||
        warp_.active || move_drag_active_ || tiling_preview_enabled_) {
        return false;
    }
    // 3: the layer and its kind.
    const Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr) {
        return false;
    }
    const Rect whole{0, 0, document_rect.width(), document_rect.height()};
    switch (kind) {
        case Kind::MaskDrag: {
            // A mask without pixels is accepted, since prepare_gradient_view_preview_mask fills
            // one from the mask's default colour.
            if (!layer->mask() ||
                (!layer->mask()->pixels.empty() && layer->mask()->pixels.format() != PixelFormat::gray8())) {
                return false;
            }
            // A selection entirely off the document leaves nothing to edit, so this declines
            // before the document is copied and reduced.
            if (selection_clips_grayscale_edits() && has_selection() &&
                !selection_region_.boundingRect().intersects(document_rect)) {
                return false;
            }
            break;
        }
        case Kind::PixelDrag: {
            if (layer->kind() != LayerKind::pixel || layer->vector_shape() != nullptr) {
                return false;
            }
            const PixelBuffer& pixels = layer->pixels();
            // An empty pixel layer is fine and blends as transparent. Otherwise at least three
            // channels are needed, because the blending reads the first three bytes of each pixel
            // as colour.
            if (!pixels.empty() && (pixels.format().depth != BitDepth::u8 || pixels.format().channel_count < 3)) {
                return false;
            }
            break;
        }
        case Kind::FillEdit:
        case Kind::FillDrag: {
            const bool supported = kind == Kind::FillEdit ? gradient_fill_draft_supported(*layer, whole)
                                                          : fill_drag_supported(*layer, whole);
            if (!supported || layer->bounds() != whole) {
                return false;
            }
            break;
        }
    }
    // 4: effects reach beyond the visible part.
    bool styled = !layer->layer_style().empty();
    for (const Layer& top : document_->layers()) {
        if (find_with_styled_ancestor(top, layer_id, styled)) {
            break;
        }
    }
    // 5: what is composited and over which region.
    bool over_layer = false;
    bool whole_region = styled;
    if (kind == Kind::MaskDrag) {
        over_layer = true;
        // Feathering spreads mask values sideways, so a gradient painted only in the visible part
        // would give wrong values near its edges.
        whole_region = styled || layer->mask()->feather > 0.0;
    } else {
        const bool opaque = gradient_opaque(gradient);
        if ((kind == Kind::FillEdit || kind == Kind::FillDrag) && styled && !opaque) {
            return false;
        }
        if (kind == Kind::PixelDrag) {
            over_layer = true;
            // An opaque gradient at full opacity with no selection replaces every pixel, so the
            // old ones are not needed. Locked transparency is the exception: the layer's own alpha
            // must survive, so its pixels have to be read.
            if (opaque && gradient_opacity_ >= 100 && !has_selection()) {
                over_layer = (layer->lock_flags() & kLayerLockTransparentPixels) != 0;
            }
        }
    }
    // 6: the reduction matched to the zoom.
    const double zoom = view_zoom();
    int level = preview_composite_level_for_zoom(zoom);
    // Any view below 100% uses at least the half-size copy, even when the ladder picks level 0, so
    // a zoomed-out view is not composited at full resolution.
    if (level == 0 && zoom < 1.0) {
        level = 1;
    }
    // 7: the reduced copy, reused while its keys hold.
    const bool mask = kind == Kind::MaskDrag;
    // These four keys decide whether the reduced copy is reused; the document's content is not
    // among them. Changing only the gradient, the drag points or the scroll position keeps the
    // copy, which is what makes repeated calls during a drag cheap.
    if (!gradient_view_source_ || gradient_view_source_->layer_id != layer_id ||
        gradient_view_source_->level != level || gradient_view_source_->over_layer != over_layer ||
        gradient_view_source_->mask != mask) {
        gradient_view_source_.reset();
        QElapsedTimer timer;
        timer.start();
        Document copy = *document_;
        // The draft will replace these pixels completely, so they are emptied in the local copy
        // before it is reduced. When over_layer is set they stay, because the blend reads them.
        if (!over_layer) {
            if (Layer* target = copy.find_layer(layer_id)) {
                target->set_pixels(PixelBuffer());
            }
        }
        // The scale cache is held apart from the source, so it outlives the reset above and can
        // serve the next build.
        if (!gradient_view_scale_cache_) {
            gradient_view_scale_cache_ = std::make_shared<PreviewScaleCache>();
        }
        GradientFillViewPreviewSource source;
        source.layer_id = layer_id;
        source.level = level;
        source.over_layer = over_layer;
        source.mask = mask;
        source.document =
            std::make_shared<Document>(build_preview_scaled_document(copy, level, gradient_view_scale_cache_.get()));
        // The source must be in place before the mask is prepared, because that method works on
        // gradient_view_source_. If preparation fails it is dropped again, so the next call does
        // not reuse a copy without a prepared mask.
        gradient_view_source_ = std::move(source);
        if (mask && !prepare_gradient_view_preview_mask(layer_id, level)) {
            gradient_view_source_.reset();
            return false;
        }
        ++render_diagnostics_.gradient_view_source_builds;
        render_diagnostics_.gradient_view_source_ms += elapsed_ms(timer);
    }
    // 8.
    Document& source = *gradient_view_source_->document;
    const Layer* source_layer = source.find_layer(layer_id);
    if (source_layer == nullptr) {
        return false;
    }
    // 9: the visible part, in reduced coordinates.
    const QRect source_rect(0, 0, source.width(), source.height());
    // visible is what gets composited into patches, while region is what the gradient is computed
    // for. They differ only when whole_region is set, and then region is the full reduced
    // document.
    const QRect visible = reduced_rect(warp_preview_view_rect(0.0), level, document_rect).intersected(source_rect);
    const QRect region = whole_region ? source_rect : visible;
    // 10.
    GradientFillViewPreview preview;
    preview.layer_id = layer_id;
    preview.gradient = gradient;
    preview.level = level;
    preview.fill_rect = fill_rect;
    // The transform and widget size record the view that these patches were cut for.
    preview.view_transform = view_transform().to_widget();
    preview.widget_size = size();
    // 11.
    const int step = 1 << level;
    if (!visible.isEmpty() && !region.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        std::vector<RenderedDocumentPatch> patches;
        if (mask) {
            if (!paint_gradient_view_preview_mask(layer_id, region, step, drag_start, drag_end)) {
                return false;
            }
            QImage image = qimage_from_document_rect_with_hidden_layers_banded(source, visible, true, {});
            if (!image.isNull()) {
                patches.push_back({visible, std::move(image)});
            }
        } else {
            // fill_rect stays in document pixels, so the reduced origin is scaled up to match:
            // region.x() of 50 at step 4 starts at document column 200. The width and height
            // remain counts of reduced pixels.
            render_gradient_fill_draft(gradient, fill_rect, region.x() * step, region.y() * step, step, region.width(),
                                       region.height(), gradient_view_draft_);
            if (over_layer) {
                // Rewrites the draft in place, from the bare gradient to the layer's pixels with
                // the gradient blended over them, so the compositor can use it directly as the
                // layer's content.
                paint_gradient_view_preview_over_layer(*source_layer, region, step);
            }
            patches = qimage_patch_from_document_rect_with_layer_pixels_banded(
                source, visible, true, layer_id, gradient_view_draft_,
                Rect{region.x(), region.y(), region.width(), region.height()});
        }
        render_diagnostics_.gradient_view_render_ms += elapsed_ms(timer);
        timer.restart();
        for (RenderedDocumentPatch& patch : patches) {
            patch.image =
                patch.image.convertToFormat(level == 0 ? QImage::Format_RGBA8888 : QImage::Format_ARGB32_Premultiplied);
            // Patches go back to document coordinates for drawing. The clip matters when the size
            // is not a multiple of the step: if a width of 1001 reduces to 251 columns, 251 * 4
            // gives 1004, which is cut back to 1001.
            if (level > 0) {
                patch.rect = QRect(patch.rect.x() * step, patch.rect.y() * step, patch.rect.width() * step,
                                   patch.rect.height() * step)
                                 .intersected(document_rect);
            }
        }
        render_diagnostics_.gradient_view_convert_ms += elapsed_ms(timer);
        preview.patches = std::move(patches);
    }
    // 12.
    gradient_view_preview_ = std::move(preview);
    ++render_diagnostics_.gradient_view_previews;
    render_diagnostics_.gradient_view_pixels = static_cast<std::int64_t>(region.width()) * region.height();
    update();
    return true;
}

// Gives the reduced layer a mask that covers all the gradient may touch, and keeps an untouched
// copy of it in the source. Runs once per build of the source; paint_gradient_view_preview_mask
// relies on the buffers and rectangles it leaves behind.
bool CanvasWidget::prepare_gradient_view_preview_mask(std::uint64_t layer_id, int level) {
    if (!gradient_view_source_ || !gradient_view_source_->document) {
        return false;
    }
    GradientFillViewPreviewSource& source = *gradient_view_source_;
    Layer* layer = source.document->find_layer(layer_id);
    if (layer == nullptr || !layer->mask() ||
        (!layer->mask()->pixels.empty() && layer->mask()->pixels.format() != PixelFormat::gray8())) {
        return false;
    }
    const QRect document_rect(0, 0, document_->width(), document_->height());
    const QRect reduced_document(0, 0, source.document->width(), source.document->height());
    const QRect editable = selection_clips_grayscale_edits() && has_selection()
                               ? selection_region_.boundingRect().intersected(document_rect)
                               : document_rect;
    const QRect region = reduced_rect(editable, level, document_rect).intersected(reduced_document);
    const LayerMask& mask = *layer->mask();
    const QRect mask_rect(mask.bounds.x, mask.bounds.y, mask.bounds.width, mask.bounds.height);
    const bool has_pixels = !mask.pixels.empty();
    // The working area joins the existing mask and the editable region. A mask on columns 0 to 99
    // with a region on columns 50 to 149 gives a buffer 150 columns wide, provided the document
    // reaches that far.
    const QRect working = (has_pixels ? mask_rect.united(region) : region).intersected(reduced_document);
    if (region.isEmpty() || working.isEmpty()) {
        return false;
    }
    PixelBuffer expanded;
    if (!has_pixels || working != mask_rect) {
        expanded = PixelBuffer(working.width(), working.height(), PixelFormat::gray8());
        // Pixels that the old mask did not cover take its default colour, so enlarging the buffer
        // does not change how the layer looks.
        std::fill(expanded.mutable_bytes().begin(), expanded.mutable_bytes().end(), mask.default_color);
        if (has_pixels) {
            const QRect overlap = mask_rect.intersected(working);
            // QRect::bottom() is the last row inside the rectangle, hence the inclusive
            // comparison.
            for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
                const std::uint8_t* from = mask.pixels.pixel(overlap.left() - mask_rect.left(), y - mask_rect.top());
                std::copy_n(from, overlap.width(), expanded.pixel(overlap.left() - working.left(), y - working.top()));
            }
        }
    } else {
        expanded = mask.pixels;
    }
    // This copy stays unpainted. Each repaint blends from it into the layer's mask, so successive
    // drag positions do not pile up on one another. It must be taken before expanded is moved
    // below.
    source.mask_pixels = expanded;
    source.mask_rect = working;
    source.mask_region = region;
    // Copying the mask first carries over its other settings, such as the feather; only the bounds
    // and pixels are replaced.
    LayerMask copy = mask;
    copy.bounds = Rect{working.x(), working.y(), working.width(), working.height()};
    copy.pixels = std::move(expanded);
    layer->set_mask(std::move(copy));
    return true;
}

bool CanvasWidget::paint_gradient_view_preview_mask(std::uint64_t layer_id, QRect region, int step, QPoint start,
                                                    QPoint end) {
    if (!gradient_view_source_ || !gradient_view_source_->document) {
        return false;
    }
    GradientFillViewPreviewSource& source = *gradient_view_source_;
    // Painting is confined to the editable region, so mask pixels outside it keep their prepared
    // values.
    region = region.intersected(source.mask_region).intersected(source.mask_rect);
    Layer* layer = source.document->find_layer(layer_id);
    // The blend uses one stride and one set of offsets for both buffers, so their sizes must
    // match.
    if (layer == nullptr || !layer->mask() || source.mask_pixels.empty() ||
        layer->mask()->pixels.width() != source.mask_pixels.width() ||
        layer->mask()->pixels.height() != source.mask_pixels.height()) {
        return false;
    }
    // Nothing editable in view still counts as success: the mask is shown as it is.
    if (region.isEmpty()) {
        return true;
    }
    // The selection is sampled for the region as clipped above, because the blend indexes it from
    // that region's top-left corner. Null means full weight everywhere.
    const std::vector<std::uint8_t>* selection =
        selection_clips_grayscale_edits() ? gradient_view_preview_selection(region, step) : nullptr;
    PixelBuffer& pixels = layer->mask()->pixels;
    const std::size_t stride = pixels.stride_bytes();
    blend_gradient_drag_into_mask(source.mask_pixels.const_bytes().data(), pixels.mutable_bytes().data(), stride,
                                  region, source.mask_rect, step, start, end, selection);
    return true;
}

// Blends the gradient over source and writes to destination; both buffers span mask_rect and share
// one stride. Colours come from a table of 4096 positions, so the costly stop evaluation and mask
// conversion run once per entry rather than once per pixel.
void CanvasWidget::blend_gradient_drag_into_mask(const std::uint8_t* source, std::uint8_t* destination,
                                                 std::size_t stride, QRect region, QRect mask_rect, int step,
                                                 QPoint start, QPoint end,
                                                 const std::vector<std::uint8_t>* selection) const {
    constexpr int kTable = 4096;
    const std::vector<GradientStop> stops = normalized_gradient_stops(effective_gradient_stops());
    std::array<std::uint8_t, kTable> values{};
    std::array<std::uint8_t, kTable> alphas{};
    const float opacity = static_cast<float>(gradient_opacity_) / 100.0f;
    for (int i = 0; i < kTable; ++i) {
        // The tool's opacity goes into the lookup here, so the weight computed per pixel must not
        // apply it again. The packed result holds red in the lowest byte and alpha in the highest.
        const std::uint32_t packed = gradient_color_at(stops, opacity, gradient_reverse_,
                                                       static_cast<double>(i) / static_cast<double>(kTable - 1));
        const QColor color(static_cast<int>(packed & 0xffu), static_cast<int>((packed >> 8) & 0xffu),
                           static_cast<int>((packed >> 16) & 0xffu));
        values[static_cast<std::size_t>(i)] = mask_value_from_color(color);
        alphas[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(packed >> 24);
    }
    const double vx = end.x() - start.x();
    const double vy = end.y() - start.y();
    // Offset from a reduced pixel's first document pixel to the middle of the block it covers. At
    // step 4 it is 1.5: column 10 covers document columns 40 to 43, with the middle at 41.5. At
    // step 1 it is 0.
    const double centre = (step - 1) / 2.0;
    // Bands can run side by side because each writes only its own rows, and the tables, source and
    // selection are only read.
    parallel_for_row_bands(region.height(), kMaxBands, kMinRowsPerBand, [&](int begin, int finish) {
        for (int row = begin; row < finish; ++row) {
            const int y = region.top() + row;
            const std::size_t offset = static_cast<std::size_t>(y - mask_rect.top()) * stride;
            for (int x = region.left(); x <= region.right(); ++x) {
                const std::size_t at = offset + static_cast<std::size_t>(x - mask_rect.left());
                const double dx = x * step + centre - start.x();
                const double dy = y * step + centre - start.y();
                // Positions before the start or past the end are clamped to the end colours. A t
                // of 0.5 becomes 2047.5 and rounds to entry 2048.
                const double t = std::clamp(gradient_tool_position(gradient_method_, dx, dy, vx, vy), 0.0, 1.0);
                const auto index = static_cast<std::size_t>(std::lround(t * (kTable - 1)));
                float weight = static_cast<float>(alphas[index]) / 255.0f;
                if (selection != nullptr) {
                    const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(region.width()) +
                                             static_cast<std::size_t>(x - region.left());
                    weight *= static_cast<float>((*selection)[cell]) / 255.0f;
                }
                // A pixel with no weight is written too, with its original value; skipping it
                // would leave the gradient from an earlier drag position in place.
                destination[at] = weight > 0.0f ? blend_mask_value(source[at], values[index], weight) : source[at];
            }
        }
    });
}

// Needs gradient_view_draft_ to have been rendered for the same region and step, and overwrites
// it. The layer comes from the reduced copy, so its bounds and pixels are in the same coordinates
// as region.
void CanvasWidget::paint_gradient_view_preview_over_layer(const Layer& layer, QRect region, int step) {
    if (gradient_view_draft_.empty()) {
        return;
    }
    // Maps the percentage to 0 to 255, rounding down: 50 becomes 127.
    const int o = std::clamp(gradient_opacity_, 0, 100) * 255 / 100;
    const bool locked = (layer.lock_flags() & kLayerLockTransparentPixels) != 0;
    // Sampled before the bands start, because the helper writes to cached members.
    const std::vector<std::uint8_t>* selection =
        has_selection() ? gradient_view_preview_selection(region, step) : nullptr;
    const PixelBuffer& pixels = layer.pixels();
    const Rect bounds = layer.bounds();
    const int channels = pixels.empty() ? 0 : pixels.format().channel_count;
    std::uint8_t* draft = gradient_view_draft_.mutable_bytes().data();
    const std::size_t draft_stride = gradient_view_draft_.stride_bytes();
    parallel_for_row_bands(region.height(), kMaxBands, kMinRowsPerBand, [&](int begin, int finish) {
        for (int row = begin; row < finish; ++row) {
            const int y = region.top() + row;
            std::uint8_t* out = draft + static_cast<std::size_t>(row) * draft_stride;
            for (int column = 0; column < region.width(); ++column, out += 4) {
                const int x = region.left() + column;
                // w is the gradient's share of the pixel. With o at 127, a gradient alpha of 255
                // gives 127, and a selection value of 128 lowers that to 63.
                int w = o * out[3] / 255;
                if (selection != nullptr) {
                    w = w *
                        (*selection)[static_cast<std::size_t>(row) * static_cast<std::size_t>(region.width()) +
                                     static_cast<std::size_t>(column)] /
                        255;
                }
                // Outside the layer's bounds, or when it has no pixels, the backdrop is fully
                // transparent. A layer with three channels counts as opaque.
                std::array<int, 4> under{0, 0, 0, 0};
                const bool inside = channels >= 3 && x >= bounds.x && y >= bounds.y && x < bounds.x + bounds.width &&
                                    y < bounds.y + bounds.height;
                if (inside) {
                    const std::uint8_t* p = pixels.pixel(x - bounds.x, y - bounds.y);
                    under = {p[0], p[1], p[2], channels >= 4 ? p[3] : 255};
                }
                // With transparency locked only the colour is mixed and the alpha stays as it was,
                // so pixels outside the layer remain invisible. Adding 127 before dividing by 255
                // rounds to nearest.
                if (locked) {
                    for (int c = 0; c < 3; ++c) {
                        out[c] = static_cast<std::uint8_t>(
                            inside ? (w * out[c] + (255 - w) * under[static_cast<std::size_t>(c)] + 127) / 255
                                   : (w * out[c] + 127) / 255);
                    }
                    out[3] = static_cast<std::uint8_t>(inside ? under[3] : 0);
                    continue;
                }
                // Blends over the layer in straight alpha: f is the share the layer keeps, g the
                // resulting alpha. With w at 127 and a layer alpha of 128, f is 64 and g is 191; a
                // gradient value of 200 over 100 then gives 166.
                const int f = (255 - w) * under[3] / 255;
                const int g = w + f;
                // Nothing is visible here, and the division by g below would fail.
                if (g == 0) {
                    out[0] = out[1] = out[2] = out[3] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    out[c] =
                        static_cast<std::uint8_t>((w * out[c] + f * under[static_cast<std::size_t>(c)] + g / 2) / g);
                }
                out[3] = static_cast<std::uint8_t>(std::min(g, 255));
            }
        }
    });
}

// Returns one selection value per reduced pixel, row by row from the region's top-left corner. The
// result is reused while region and step are unchanged, and emptying the vector forces a new
// sampling. The pointer refers to a member, so a later call may overwrite what it points to.
const std::vector<std::uint8_t>* CanvasWidget::gradient_view_preview_selection(QRect region, int step) {
    if (gradient_view_selection_rect_ == region && gradient_view_selection_step_ == step &&
        !gradient_view_selection_.empty()) {
        return &gradient_view_selection_;
    }
    const int max_x = std::max(document_->width() - 1, 0);
    const int max_y = std::max(document_->height() - 1, 0);
    gradient_view_selection_.assign(
        static_cast<std::size_t>(region.width()) * static_cast<std::size_t>(region.height()), 0);
    for (int row = 0; row < region.height(); ++row) {
        for (int column = 0; column < region.width(); ++column) {
            // Each value comes from a single document pixel near the middle of the block. The
            // clamp handles a last block that overhangs the edge: column 250 at step 4 gives 1002,
            // which becomes 1000 in a document 1001 pixels wide.
            const QPoint point(std::clamp((region.left() + column) * step + step / 2, 0, max_x),
                               std::clamp((region.top() + row) * step + step / 2, 0, max_y));
            gradient_view_selection_[static_cast<std::size_t>(row) * static_cast<std::size_t>(region.width()) +
                                     static_cast<std::size_t>(column)] = selection_alpha_at(point);
        }
    }
    gradient_view_selection_rect_ = region;
    gradient_view_selection_step_ = step;
    return &gradient_view_selection_;
}

void CanvasWidget::draw_gradient_view_preview(QPainter& painter, const PaintFrame& frame) {
    // Refreshing comes before the check, so the decision and the drawing both use the preview as
    // it stands after the refresh.
    refresh_gradient_drag_view_preview();
    if (!gradient_fill_view_preview_drawn()) {
        return;
    }
    const GradientFillViewPreview& preview = *gradient_view_preview_;
    // Full-size patches take the ordinary patch drawing; reduced ones need their level so they can
    // be drawn enlarged.
    if (preview.level <= 0) {
        for (const RenderedDocumentPatch& patch : preview.patches) {
            draw_patch(painter, frame, patch, true);
        }
        return;
    }
    draw_reduced_patches(painter, frame, preview.patches, preview.level);
}

}  // namespace velmor::ui
