// Changes of edit targets other than layer content, and the mask display
// image that shows the quick mask, a mask, a channel or one colour component.
// GUI thread only.

#include <QPainter>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <cmath>
#include <cstdint>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

using OverlayTable = std::array<QRgb, 256>;

// Builds a table colour for a premultiplied ARGB image. The alpha stored in the QColor is ignored
// in favour of `alpha`, and the clamp keeps it in a byte. Pure red with alpha 128 becomes (128, 0,
// 0, 128).
[[nodiscard]] QRgb premultiplied(QColor color, int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    return qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
}

// A mask value 0..255 of `buffer` at a document pixel; `outside` beyond `bounds`.
[[nodiscard]] int mask_value(const PixelBuffer& buffer, const Rect& bounds, int outside, int x, int y) {
    // Document coordinates become buffer coordinates, so a mask that starts at x = 40 has its
    // first column at lx = 0.
    const int lx = x - bounds.x;
    const int ly = y - bounds.y;
    // Only the origin of `bounds` is used. The extent tested is the buffer's own, which keeps the
    // row reads below inside the pixels.
    if (buffer.empty() || lx < 0 || ly < 0 || lx >= buffer.width() || ly >= buffer.height()) {
        return outside;
    }
    if (buffer.format().depth == BitDepth::u8) {
        // Samples are interleaved, so x is scaled by the channel count and the first channel
        // serves as the mask value.
        return buffer.row(ly)[static_cast<std::size_t>(lx) * buffer.format().channel_count];
    }
    // Other depths go through a float coverage, so 0.5 gives 127.5 and rounds to 128. Callers
    // index a table of 256 entries with the result and do not clamp it, so coverage has to stay
    // within 0..1.
    return static_cast<int>(std::lround(coverage_at(buffer, lx, ly) * 255.0f));
}

// Writes 32-bit pixels straight into the scan lines with no bounds check. The region must already
// be clipped to the image, and the image must have a 32-bit format. `pixel` receives image
// coordinates, which here equal document coordinates.
void fill_region(QImage& image, const QRegion& region, const std::function<QRgb(int x, int y)>& pixel) {
    for (const QRect& rect : region) {
        // QRect's bottom() and right() name the last row and column inside the rectangle, hence
        // `<=` in both loops.
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                row[x] = pixel(x, y);
            }
        }
    }
}

}  // namespace

// An empty rect is allowed: the mask branches then skip their refresh, while the channel branch
// takes it as the whole document.
void CanvasWidget::grayscale_target_changed(const QRect& rect, DocumentChangeReason reason) {
    active_edit_target_changed_impl(QRegion(rect), reason);
}

// Tries the targets in a fixed order: quick mask, smart filter mask, document channel, and finally
// the ordinary document change. The first three redraw the mask display image themselves. `region`
// is taken by value because the branches clip it in place.
void CanvasWidget::active_edit_target_changed_impl(QRegion region, DocumentChangeReason reason) {
    // An armed stroke gathers the bounding box of its changes here, before the region is clipped
    // to the document.
    if (paint_stroke_.armed) {
        paint_stroke_.event.dirty_rect |= region.boundingRect();
    }
    // These three run ahead of the branches, so the early returns below cannot skip them.
    clear_transform_commit_hold();
    cancel_move_commit_job();
    invalidate_retained_move_caches();

    // Captures `region` by reference and so sees the clipping done later by the branches. The
    // whole widget is updated for an empty region or a zoom below 1, and for a hidden widget if
    // the caller asks for it.
    const auto repaint = [&](bool hidden_repaints_whole) {
        if ((hidden_repaints_whole && !isVisible()) || region.isEmpty() || zoom_ < 1.0) {
            update();
            return;
        }
        QRegion widget_region;
        for (const QRect& rect : region) {
            // Mapping the rectangles one by one keeps two distant small edits from repainting
            // everything between them.
            widget_region += widget_repaint_rect_for_document_rect(rect);
        }
        update(widget_region);
    };
    // Without a document this is QSize(), which is -1 by -1. A null image reports 0 by 0, so the
    // size tests below cannot match by accident.
    const QSize size = has_document() ? QSize(document_->width(), document_->height()) : QSize();

    if (quick_mask_.active) {
        // Without a document the region becomes empty, which skips the revision bump and makes
        // repaint update the whole widget.
        region = has_document() ? region.intersected(document_rect()) : QRegion();
        if (!region.isEmpty()) {
            quick_mask_.dirty_region += region;
            ++quick_mask_.revision;
            // Moving the key along with the revision tells the refresh that the image is current
            // except for `region`. Going from revision 7 to 8, the key becomes 8, the refresh
            // finds them equal and redraws only the region. With another size the key stays behind
            // and the image is rebuilt.
            if (mask_display_image_.size() == size) {
                mask_display_revision_key_ = quick_mask_.revision;  // redraw only the region
            }
            refresh_mask_display_image(region);
        }
        repaint(true);
        // A running stroke is recorded once, when it ends.
        if (reason != DocumentChangeReason::StrokeInProgress) {
            // Sits outside the empty-region test, so a change that falls wholly outside the
            // document still ends the edit.
            finish_quick_mask_edit();
        }
        return;
    }
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        // The target no longer has a mask to edit, so it is cleared and neither revision nor image
        // is touched here.
        if (!editing_smart_filter_mask()) {
            clear_smart_filter_mask_edit_target();
            return;
        }
        region = region.intersected(document_rect());
        if (!region.isEmpty()) {
            smart_filter_mask_.dirty_region += region;
            ++smart_filter_mask_.revision;
            // The same step as for the quick mask: an image of the right size needs only the
            // changed region.
            if (mask_display_image_.size() == size) {
                mask_display_revision_key_ = smart_filter_mask_.revision;
            }
            refresh_mask_display_image(region);
        }
        repaint(true);
        return;
    }
    if (const DocumentChannel* channel = active_document_channel_const()) {
        region = region.intersected(document_rect());
        // Unlike the mask branches, an empty region here means that the whole channel is redrawn.
        if (region.isEmpty()) {
            region = document_rect();
        }
        // The channel carries its own content revision, so nothing is incremented here and the key
        // just catches up. If the image shows another channel, the key is left alone and the
        // refresh rebuilds it in full.
        if (!mask_display_image_.isNull() && mask_display_channel_key_ == channel->id()) {
            mask_display_revision_key_ = channel->content_revision();
        }
        refresh_mask_display_image(region);
        notify_document_changed(reason);
        // Visibility is settled here, so repaint gets false. The notification above goes out for a
        // hidden widget too.
        if (isVisible()) {
            repaint(false);
        }
        return;
    }
    // What is left, layer masks and colour components included, is handled as a normal document
    // change.
    document_changed_impl(std::move(region), false, reason);
}

// Works in two stages. It first resolves the edit target to a source with layer, channel and
// revision keys, then compares these with the keys of the current image to redraw either
// `requested` or everything. The quick mask is drawn even when the mask display mode is hidden.
void CanvasWidget::refresh_mask_display_image(const QRegion& requested) {
    if ((!quick_mask_.active && mask_display_mode_ == MaskDisplayMode::MaskHidden) || !has_document()) {
        return;
    }
    const QSize size(document_->width(), document_->height());
    // The source and its keys.
    enum class Source { quick_mask, smart_filter_mask, channel, component, layer_mask, vector_mask };
    Source source = Source::layer_mask;
    std::uint64_t layer_key = 0;
    std::uint64_t channel_key = 0;
    // Stays 0 for layer masks, vector masks and components. The key test cannot notice edits to
    // those, so the caller has to pass the changed region.
    std::uint64_t revision_key = 0;
    const DocumentChannel* channel = nullptr;
    const Layer* layer = nullptr;
    if (quick_mask_.active) {
        source = Source::quick_mask;
        revision_key = quick_mask_.revision;
    } else if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        if (!editing_smart_filter_mask()) {
            return;
        }
        source = Source::smart_filter_mask;
        revision_key = smart_filter_mask_.revision;
    } else if (edit_target_ == LayerEditTarget::DocumentChannel && (channel = active_document_channel_const())) {
        source = Source::channel;
        channel_key = channel->id();
        revision_key = channel->content_revision();
    } else if (is_component_edit_target(edit_target_)) {
        source = Source::component;
    } else {
        layer = document_->active_layer_id() ? document_->find_layer(*document_->active_layer_id()) : nullptr;
        // The vector mask is used only when it is the edit target and exists; otherwise the
        // layer's pixel mask is taken. With neither there is nothing to show and the image is
        // dropped.
        const bool vector = layer != nullptr && edit_target_ == LayerEditTarget::VectorMask && layer->vector_mask();
        if (layer == nullptr || (!vector && !layer->mask())) {
            drop_mask_display_image();
            return;
        }
        source = vector ? Source::vector_mask : Source::layer_mask;
        layer_key = layer->id();
    }

    QRegion region = requested;
    // Any difference in size or keys forces a new image. mask_display_overlay_image() derives the
    // same keys, so a change to one must be matched in the other, or the image is rebuilt on each
    // call.
    if (mask_display_image_.size() != size || mask_display_layer_key_ != layer_key ||
        mask_display_channel_key_ != channel_key || mask_display_revision_key_ != revision_key) {
        mask_display_image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // QImage is null when its memory could not be allocated.
        if (mask_display_image_.isNull()) {
            drop_mask_display_image();
            return;
        }
        mask_display_layer_key_ = layer_key;
        mask_display_channel_key_ = channel_key;
        mask_display_revision_key_ = revision_key;
        // A new QImage holds uninitialised pixels, so the caller's smaller region is not enough.
        region = document_rect();
    } else {
        // fill_region writes without bounds checks, so this clip is required.
        region = region.intersected(document_rect());
        if (region.isEmpty()) {
            return;
        }
    }

    if (source == Source::component) {
        // Components are read from the cached composite, which has to match the document first.
        if (!render_cache_matches_document()) {
            return;
        }
        // RGBA8888 stores its bytes as R, G, B, A on any platform, so a component can be picked by
        // byte offset.
        const QImage composite = display_image_.convertToFormat(QImage::Format_RGBA8888);
        const auto value = static_cast<std::int32_t>(edit_target_);
        if (value <= static_cast<std::int32_t>(LayerEditTarget::BlueComponent)) {
            // Relies on the red, green and blue targets being consecutive enum values: green gives
            // offset 1.
            const int component = value - static_cast<std::int32_t>(LayerEditTarget::RedComponent);
            fill_region(mask_display_image_, region, [&](int x, int y) {
                const int v = composite.constScanLine(y)[x * 4 + component];
                return qRgb(v, v, v);
            });
            return;
        }
        // Ink plates of the working CMYK space, the composite over white.
        const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
        if (!space) {
            return;
        }
        // The separation covers the whole document even for a small region, because the lookups
        // below index the plates by full document rows.
        std::vector<std::uint8_t> over_white(static_cast<std::size_t>(size.width()) * size.height() * 4);
        for (int y = 0; y < size.height(); ++y) {
            const std::uint8_t* s = composite.constScanLine(y);
            std::uint8_t* d = over_white.data() + static_cast<std::size_t>(y) * size.width() * 4;
            for (int x = 0; x < size.width() * 4; x += 4) {
                const unsigned a = s[x + 3];
                for (int k = 0; k < 3; ++k) {
                    // Blends over white, with 127 added to round to nearest. A value of 100 at
                    // alpha 128 gives (127 * 255 + 100 * 128 + 127) / 255 = 177.
                    d[x + k] = static_cast<std::uint8_t>(((255 - a) * 255 + s[x + k] * a + 127) / 255);
                }
                d[x + 3] = 255;
            }
        }
        const std::vector<std::uint8_t> plates = space->separate_rgba8(over_white, SeparationOptions{});
        // Needs the four plate targets in the same order as the bytes of a separated pixel, cyan
        // first.
        const int plate = value - static_cast<std::int32_t>(LayerEditTarget::CyanPlate);
        const int visible_plates = std::popcount(static_cast<unsigned>(channel_view_.visible));
        if (channel_view_.model == 1 && visible_plates > 1) {
            // Tabulates the colour of each ink alone at 256 strengths, so the colour space is
            // asked 1024 times per refresh and not four times per pixel.
            std::array<std::array<QRgb, 256>, 4> tints{};
            for (int p = 0; p < 4; ++p) {
                for (int i = 0; i < 256; ++i) {
                    CmykPercent percent{};
                    // Lets the loop index pick a named field. `percent` is created anew each time,
                    // so the other three inks stay at zero.
                    double* const inks[4] = {&percent.cyan, &percent.magenta, &percent.yellow, &percent.black};
                    *inks[p] = i * 100.0 / 255.0;
                    const RgbColor rgb = space->rgb_from_cmyk(percent);
                    tints[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] = qRgb(rgb.r, rgb.g, rgb.b);
                }
            }
            fill_region(mask_display_image_, region, [&](int x, int y) {
                const std::uint8_t* ink = plates.data() + (static_cast<std::size_t>(y) * size.width() + x) * 4;
                // Starts from white paper and multiplies in the tint of each visible plate. A
                // value of 200 under a tint of 128 gives (25600 + 127) / 255 = 100, and a tint of
                // 255 changes nothing.
                int r = 255, g = 255, b = 255;
                for (int p = 0; p < 4; ++p) {
                    if ((channel_view_.visible & (1u << p)) == 0) {
                        continue;
                    }
                    const QRgb t = tints[static_cast<std::size_t>(p)][ink[p]];
                    r = (r * qRed(t) + 127) / 255;
                    g = (g * qGreen(t) + 127) / 255;
                    b = (b * qBlue(t) + 127) / 255;
                }
                return qRgb(r, g, b);
            });
        } else {
            fill_region(mask_display_image_, region, [&](int x, int y) {
                // Ink is shown as darkness: full ink, 255, becomes black and no ink becomes white.
                const int v = 255 - plates[(static_cast<std::size_t>(y) * size.width() + x) * 4 + plate];
                return qRgb(v, v, v);
            });
        }
        return;
    }

    // Masks, the quick mask and channels through one table of 256 colours.
    OverlayTable table{};
    // The quick mask keeps its coloured overlay even in grayscale mode.
    const bool gray = mask_display_mode_ == MaskDisplayMode::MaskGrayscale && source != Source::quick_mask;
    const bool red_mask = (source == Source::layer_mask || source == Source::vector_mask) &&
                          mask_display_mode_ == MaskDisplayMode::MaskOverlay;
    // A smart filter mask in overlay mode keeps these defaults; the quick mask and channels
    // replace them below.
    QColor tint(255, 0, 0);
    double opacity = 0.5;
    bool selected_areas = false;
    if (source == Source::quick_mask) {
        tint = quick_mask_.overlay_color;
        opacity = quick_mask_.overlay_opacity / 100.0;
    } else if (source == Source::channel) {
        const DocumentChannelDisplayInfo& info = channel->display_info();
        tint = QColor(info.color.r, info.color.g, info.color.b);
        opacity = std::clamp(static_cast<double>(info.opacity), 0.0, 1.0);
        // Flips which end of the scale is tinted: with 1 the colour grows with the channel value,
        // otherwise it fades as the value rises.
        selected_areas = info.indicates == 1;
    }
    for (int i = 0; i < 256; ++i) {
        if (gray) {
            table[static_cast<std::size_t>(i)] = qRgb(i, i, i);
        } else if (red_mask) {
            // Mask value 0 gives alpha 127, 128 gives 63 and 255 gives 0. With red equal to alpha
            // the colour is already premultiplied.
            const int a = 127 - i / 2;
            table[static_cast<std::size_t>(i)] = qRgba(a, 0, 0, a);
        } else {
            const int v = selected_areas ? i : 255 - i;
            // At 50 percent opacity a quick mask value of 0 gives 127.5, rounded to alpha 128, and
            // 255 leaves the pixel clear.
            table[static_cast<std::size_t>(i)] = premultiplied(tint, static_cast<int>(std::lround(v * opacity)));
        }
    }
    switch (source) {
        case Source::quick_mask:
        case Source::smart_filter_mask:
        case Source::channel: {
            const PixelBuffer& pixels = source == Source::quick_mask          ? quick_mask_.pixels
                                        : source == Source::smart_filter_mask ? smart_filter_mask_.pixels
                                                                              : channel->pixels();
            // These buffers start at the document origin. Pixels beyond them read as 0.
            const Rect bounds = Rect::from_size(pixels.width(), pixels.height());
            fill_region(mask_display_image_, region,
                        [&](int x, int y) { return table[static_cast<std::size_t>(mask_value(pixels, bounds, 0, x, y))]; });
            break;
        }
        case Source::layer_mask: {
            // A layer mask has its own position, and document pixels outside it take its default
            // colour.
            const LayerMask& mask = *layer->mask();
            fill_region(mask_display_image_, region, [&](int x, int y) {
                return table[static_cast<std::size_t>(mask_value(mask.pixels, mask.bounds, mask.default_color, x, y))];
            });
            break;
        }
        case Source::vector_mask:
            fill_region(mask_display_image_, region, [&](int x, int y) {
                // There is no stored buffer here: coverage is computed per pixel, and the clamp
                // keeps the table index valid.
                const int v = static_cast<int>(std::lround(vector_mask_alpha_at(*layer, x, y) * 255.0f));
                return table[static_cast<std::size_t>(std::clamp(v, 0, 255))];
            });
            break;
        // Components returned earlier; the case only completes the switch.
        case Source::component:
            break;
    }
}

// Returns null when the current target has no image to lay over the canvas. Otherwise the image is
// brought up to date if its keys differ. The pointer refers to a member that later refreshes
// overwrite or replace, so it should not be kept.
const QImage* CanvasWidget::mask_display_overlay_image() {
    if (!has_document()) {
        return nullptr;
    }
    std::uint64_t layer_key = 0;
    std::uint64_t channel_key = 0;
    std::uint64_t revision_key = 0;
    if (quick_mask_.active) {
        revision_key = quick_mask_.revision;
    } else {
        if (mask_display_mode_ == MaskDisplayMode::MaskHidden) {
            return nullptr;
        }
        const Layer* layer = document_->active_layer_id() ? document_->find_layer(*document_->active_layer_id()) : nullptr;
        switch (edit_target_) {
            case LayerEditTarget::LayerMask:
                // A disabled layer mask is left out of the coloured overlay but can still be
                // viewed in grayscale.
                if (layer == nullptr || !layer->mask() ||
                    (mask_display_mode_ == MaskDisplayMode::MaskOverlay && layer->mask()->disabled)) {
                    return nullptr;
                }
                layer_key = layer->id();
                break;
            case LayerEditTarget::DocumentChannel: {
                const DocumentChannel* channel = active_document_channel_const();
                if (channel == nullptr) {
                    return nullptr;
                }
                channel_key = channel->id();
                revision_key = channel->content_revision();
                break;
            }
            case LayerEditTarget::SmartFilterMask:
                if (!editing_smart_filter_mask()) {
                    return nullptr;
                }
                revision_key = smart_filter_mask_.revision;
                break;
            case LayerEditTarget::RedComponent:
            case LayerEditTarget::GreenComponent:
            case LayerEditTarget::BlueComponent:
                // With several components visible no single one is shown. The ink plates below
                // have no such test, because the refresh can mix several plates into one image.
                if (std::popcount(static_cast<unsigned>(channel_view_.visible)) > 1) {
                    return nullptr;
                }
                break;
            case LayerEditTarget::CyanPlate:
            case LayerEditTarget::MagentaPlate:
            case LayerEditTarget::YellowPlate:
            case LayerEditTarget::BlackPlate:
                break;
            default:
                return nullptr;
        }
    }
    const QSize size(document_->width(), document_->height());
    if (mask_display_image_.isNull() || mask_display_image_.size() != size || mask_display_layer_key_ != layer_key ||
        mask_display_channel_key_ != channel_key || mask_display_revision_key_ != revision_key) {
        // A stale image is redrawn in full; the refresh repeats the key test and would widen a
        // smaller region anyway.
        refresh_mask_display_image(document_rect());
    }
    // The image can still be null here, for instance after a failed allocation.
    return mask_display_image_.isNull() ? nullptr : &mask_display_image_;
}

}  // namespace velmor::ui
