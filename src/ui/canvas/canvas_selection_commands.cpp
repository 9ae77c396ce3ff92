// The whole-selection commands of the Select menu that work on the current
// selection or a layer: inverse, reselect, grow, similar and the selection
// from a layer's opacity. None records history: the menu and the script host
// wrap them in their own undo steps.

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/selection/color_flood.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/mask_region.h"
#include "ui/selection/selection_alpha.h"

namespace velmor::ui {

namespace {

[[nodiscard]] FloodSampleImage flood_view(const QImage& image) {
    FloodSampleImage view;
    if (image.isNull() || image.format() != QImage::Format_RGBA8888) {
        return view;
    }
    view.pixels = image.constBits();
    view.width = image.width();
    view.height = image.height();
    view.bytes_per_row = image.bytesPerLine();
    return view;
}

[[nodiscard]] QRegion region_of_flood(const ColorFloodMask& flood, int width, int height) {
    if (flood.count == 0 || flood.bounds.empty()) {
        return QRegion();
    }
    return region_from_mask(flood.mask, width, height, flood.bounds.x, flood.bounds.y,
                            flood.bounds.x + flood.bounds.width - 1, flood.bounds.y + flood.bounds.height - 1);
}

}  // namespace

void CanvasWidget::invert_selection() {
    if (document_ == nullptr) {
        return;
    }
    if (quick_mask_.active) {
        for (std::uint8_t& value : quick_mask_.pixels.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        ++quick_mask_.revision;
        refresh_mask_display_image(QRegion(document_rect()));
        if (quick_mask_changed_callback_) {
            quick_mask_changed_callback_();
        }
        show_status(tr("Inverted Quick Mask"));
        update();
        return;
    }
    if (selection_mask_.isNull()) {
        set_selection_from_region(QRegion(document_rect()).subtracted(selection_region_));
    } else {
        PixelBuffer buffer = selection_as_grayscale();
        for (std::uint8_t& value : buffer.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        apply_grayscale_to_selection(buffer);
    }
    show_status(tr("Inverted selection"));
    update();
}

void CanvasWidget::reselect() {
    if (document_ == nullptr || previous_selection_.region.isEmpty()) {
        return;
    }
    selection_changed();
    const QRect bounds = document_rect();
    const SelectionSnapshot& previous = previous_selection_;
    selection_region_ = previous.region.intersected(bounds);
    selection_outline_region_ = previous.outline_region.intersected(bounds);
    if (selection_outline_region_.isEmpty()) {
        selection_outline_region_ = selection_region_;
    }
    // A canvas cropped since the Deselect cuts the stored mask with its
    // rectangle, so that the mask stays the size of its rectangle.
    const QRect mask_rect = previous.mask_rect.intersected(bounds);
    if (!previous.mask.isNull() && !mask_rect.isEmpty() && previous.mask.size() == previous.mask_rect.size()) {
        selection_mask_rect_ = mask_rect;
        selection_mask_ = mask_rect == previous.mask_rect
                              ? previous.mask
                              : previous.mask.copy(mask_rect.translated(-previous.mask_rect.topLeft()));
    } else {
        selection_mask_rect_ = QRect();
        selection_mask_ = QImage();
    }
    active_marquee_shape_ = previous.marquee_shape;
    refresh_info_display();
    show_status(tr("Reselected previous selection"));
    update();
}

void CanvasWidget::grow_selection() {
    if (document_ == nullptr) {
        return;
    }
    if (selection_region_.isEmpty()) {
        report_status_error(tr("Make a selection before growing"));
        return;
    }
    wait_for_move_commit_job();
    ensure_render_cache();
    const QImage image = current_composite();
    const FloodSampleImage view = flood_view(image);
    if (view.pixels == nullptr) {
        return;
    }
    ColorFloodMask flood;
    flood.mask.assign(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height), 0);
    const QRegion inside = selection_region_.intersected(QRect(0, 0, view.width, view.height));
    for (const QRect& rect : inside) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            std::memset(flood.mask.data() + static_cast<std::size_t>(y) * view.width + rect.left(), 1,
                        static_cast<std::size_t>(rect.width()));
        }
    }
    std::uint8_t reference[4];
    if (!mean_color_of_mask(view, flood.mask, reference)) {
        return;
    }
    grow_color_region(view, flood, reference, wand_tolerance_);
    set_selection_from_region(region_of_flood(flood, view.width, view.height));
    show_status(tr("Grew selection to %1 px").arg(flood.count));
    update();
}

void CanvasWidget::select_similar_to_selection() {
    if (document_ == nullptr) {
        return;
    }
    if (selection_region_.isEmpty()) {
        report_status_error(tr("Make a selection before selecting similar pixels"));
        return;
    }
    wait_for_move_commit_job();
    ensure_render_cache();
    const QImage image = current_composite();
    const FloodSampleImage view = flood_view(image);
    if (view.pixels == nullptr) {
        return;
    }
    std::vector<std::uint8_t> selected(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height),
                                       0);
    for (const QRect& rect : selection_region_.intersected(QRect(0, 0, view.width, view.height))) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            std::memset(selected.data() + static_cast<std::size_t>(y) * view.width + rect.left(), 1,
                        static_cast<std::size_t>(rect.width()));
        }
    }
    std::uint8_t reference[4];
    if (!mean_color_of_mask(view, selected, reference)) {
        return;
    }
    selected = {};
    const ColorFloodMask flood = select_color_everywhere(view, reference, wand_tolerance_);
    set_selection_from_region(region_of_flood(flood, view.width, view.height));
    show_status(tr("Selected %1 similar px").arg(flood.count));
    update();
}

void CanvasWidget::select_layer_opaque_pixels(std::uint64_t layer_id) {
    if (document_ == nullptr) {
        return;
    }
    const Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        report_status_error(tr("Select a pixel layer first"));
        return;
    }
    const Rect bounds = layer->bounds();
    const QRect layer_rect(bounds.x, bounds.y, bounds.width, bounds.height);
    const QRect rect = layer_rect.intersected(document_rect());
    const PixelBuffer& pixels = layer->pixels();
    if (rect.isEmpty() || pixels.empty()) {
        set_selection_from_region(QRegion());
    } else {
        QImage mask(rect.size(), QImage::Format_Grayscale8);
        const PixelFormat format = pixels.format();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            std::uint8_t* out = mask.scanLine(y - rect.top());
            const int ly = y - bounds.y;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int lx = x - bounds.x;
                std::uint8_t alpha = 255;
                if (format.channel_count >= 4 && lx < pixels.width() && ly < pixels.height()) {
                    if (format.depth == BitDepth::u8) {
                        alpha = pixels.row(ly)[static_cast<std::size_t>(lx) * format.channel_count + 3];
                    } else {
                        alpha = static_cast<std::uint8_t>(
                            std::lround(std::clamp(pixel_alpha_at(pixels, lx, ly), 0.0f, 1.0f) * 255.0f));
                    }
                }
                out[x - rect.left()] = alpha;
            }
        }
        QRegion region = region_from_alpha_mask(mask, rect, 1);
        set_selection_from_mask(std::move(region), rect, std::move(mask));
    }
    set_selection_edges_visible(true);
    show_status(selection_region_.isEmpty() ? tr("Layer has no opaque pixels") : tr("Selected layer opacity"));
    update();
}

void CanvasWidget::select_active_layer_opaque_pixels() {
    if (document_ == nullptr) {
        return;
    }
    if (const std::optional<std::uint64_t> active = document_->active_layer_id()) {
        select_layer_opaque_pixels(*active);
    }
}

}  // namespace velmor::ui
