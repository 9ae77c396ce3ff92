// The gray buffers that mask, channel and quick-mask strokes write, and the
// selection gates of those strokes. GUI thread only.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/sample_access.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Picks the gray buffer a stroke should write and the document rectangle that buffer covers, and
// tells the stroke whether the selection limits it. An active quick mask comes before everything
// else; without one, the edit target decides between layer mask, smart filter mask and alpha
// channel. A layer mask may cover less than the document, so it is the one target that can be
// enlarged here, before its address is handed out. The result points at the live buffer, so writes
// through it change the mask or channel directly.
[[nodiscard]] QRect qrect_of(const Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// A mask grown to `rect`: filled with its default colour, the old pixels
// kept where they overlap when the formats agree.
void grow_layer_mask(LayerMask& mask, const QRect& rect) {
    const PixelBuffer& old = mask.pixels;
    const bool had_pixels = !old.empty();
    // A one-channel mask keeps its depth. Any other channel count falls back to gray8, and the
    // format comparison further down then fails, so those old pixels are dropped.
    const PixelFormat format =
        !had_pixels || old.format().channel_count != 1 ? PixelFormat::gray8() : old.format();
    PixelBuffer grown(rect.width(), rect.height(), format);
    if (format.depth == BitDepth::u8) {
        grown.clear(mask.default_color);
    } else {
        const std::vector<float> fill(static_cast<std::size_t>(rect.width()), static_cast<float>(mask.default_color));
        for (int y = 0; y < rect.height(); ++y) {
            store_coverage_row(grown, y, 0, rect.width(), fill);
        }
    }
    if (had_pixels && old.format() == format) {
        const QRect old_rect(mask.bounds.x, mask.bounds.y, old.width(), old.height());
        const QRect overlap = old_rect.intersected(rect);
        const std::size_t pixel_size = bytes_per_pixel(format);
        // The bottom of a QRect is inclusive, hence the <=. Each side is indexed from its own
        // origin: with an old mask at x 10 and a grown one at x 0, column 0 of the old row lands
        // in column 10 of the new one.
        for (int y = overlap.top(); y <= overlap.bottom() && !overlap.isEmpty(); ++y) {
            std::memcpy(grown.pixel(overlap.left() - rect.left(), y - rect.top()),
                        old.pixel(overlap.left() - old_rect.left(), y - old_rect.top()),
                        static_cast<std::size_t>(overlap.width()) * pixel_size);
        }
    }
    // The bounds may change only after the copy, which reads the old ones, and old refers to the
    // buffer that the next line replaces.
    mask.bounds = Rect{rect.x(), rect.y(), rect.width(), rect.height()};
    mask.pixels = std::move(grown);
}

}  // namespace

std::optional<GrayscaleEditTarget> CanvasWidget::active_grayscale_edit_target(QRect region) {
    if (document_ == nullptr) {
        return std::nullopt;
    }
    const QRect whole(0, 0, document_->width(), document_->height());
    if (quick_mask_.active) {
        PixelBuffer& pixels = quick_mask_.pixels;
        // A quick mask of another format or size gives no target at all; the stroke does not fall
        // through to the layer's mask.
        if (pixels.format() == PixelFormat::gray8() && pixels.width() == whole.width() &&
            pixels.height() == whole.height()) {
            return GrayscaleEditTarget{&pixels, whole};
        }
        return std::nullopt;
    }
    // A mask found here proves that the active layer id, the layer and its mask all exist, which
    // is what the unchecked dereferences below rely on.
    if (edit_target_ == LayerEditTarget::LayerMask && active_layer_mask() != nullptr) {
        std::optional<LayerMask>& mask = document_->find_layer(*document_->active_layer_id())->mask();
        // Without a valid region the mask is returned as it is, possibly empty; a caller that
        // wants room to paint has to pass the area it will touch.
        if (region.isValid()) {
            region = region.normalized().intersected(whole);
            if (region.isEmpty()) {
                return std::nullopt;
            }
            const bool empty = mask->pixels.empty();
            const QRect mask_rect = qrect_of(mask->bounds);
            if (empty || !mask_rect.contains(region)) {
                // A mask over x 0 to 99 and a region over x 150 to 159 give a mask over 0 to 159,
                // the gap holding the default colour. Growing also cuts off old mask pixels that
                // lie outside the document.
                const QRect grown = (empty ? region : mask_rect.united(region)).intersected(whole);
                if (grown.isEmpty()) {
                    return std::nullopt;
                }
                grow_layer_mask(*mask, grown);
            }
        }
        return GrayscaleEditTarget{&mask->pixels, qrect_of(mask->bounds)};
    }
    if (edit_target_ == LayerEditTarget::SmartFilterMask) {
        return editing_smart_filter_mask() ? std::optional(GrayscaleEditTarget{&smart_filter_mask_.pixels, whole})
                                           : std::nullopt;
    }
    if (edit_target_ == LayerEditTarget::DocumentChannel && edited_channel_id_ != 0) {
        DocumentChannel* channel = document_->find_channel(edited_channel_id_);
        if (channel != nullptr && channel->kind() == DocumentChannelKind::alpha &&
            channel->pixels().format().channel_count == 1 && channel->pixels().width() == whole.width() &&
            channel->pixels().height() == whole.height()) {
            return GrayscaleEditTarget{&channel->pixels(), whole};
        }
    }
    return std::nullopt;
}

// While the quick mask is active the selection does not hold strokes back; this test and the one
// below must agree on that.
bool CanvasWidget::selection_allows(QPoint point) const { return quick_mask_.active || selection_contains(point); }

bool CanvasWidget::selection_clips_grayscale_edits() const noexcept { return !quick_mask_.active && has_selection(); }

const LayerMask* CanvasWidget::active_layer_mask() const {
    if (document_ == nullptr || !document_->active_layer_id()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*document_->active_layer_id());
    return layer != nullptr && layer->mask() ? &*layer->mask() : nullptr;
}

bool CanvasWidget::editing_layer_mask() const {
    return edit_target_ == LayerEditTarget::LayerMask && active_layer_mask() != nullptr;
}

const DocumentChannel* CanvasWidget::active_document_channel() const {
    return edit_target_ == LayerEditTarget::DocumentChannel ? active_document_channel_const() : nullptr;
}

}  // namespace velmor::ui
