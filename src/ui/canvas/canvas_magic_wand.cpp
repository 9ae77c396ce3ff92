// The Magic Wand: one click selects the pixels within the tolerance of the
// colour sampled under the pointer, the connected area or the whole image,
// combined with the selection under the gesture's operation.

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/selection/color_flood.h"
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/mask_region.h"

namespace velmor::ui {

namespace {

// Copies the region's hard mask into a larger zeroed image and blurs it there, so the soft edge
// has room to spread. Returns a null image when the padded area misses the canvas. The region must
// lie inside canvas, or the copy offset could turn negative.
[[nodiscard]] QImage feathered_region_mask(const QRegion& region, const QRect& canvas, int feather) {
    const QRect bounds = region.boundingRect();
    const int pad = feather_mask_padding(feather);
    const QRect area = bounds.adjusted(-pad, -pad, pad, pad).intersected(canvas);
    if (area.isEmpty()) {
        return QImage();
    }
    QImage mask(area.size(), QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the margin around the copied mask has to be zeroed
    // before the blur reads it.
    mask.fill(0);
    const QImage hard = hard_mask_from_region(region, bounds);
    // Offset of the hard mask inside the padded one. With bounds starting at x 10 and a padding of
    // 6, the area starts at 4 and the offset is 6; with bounds starting at 2, the area is cut at 0
    // and the offset is 2.
    const QPoint at = bounds.topLeft() - area.topLeft();
    for (int y = 0; y < hard.height(); ++y) {
        std::copy_n(hard.constScanLine(y), hard.width(), mask.scanLine(y + at.y()) + at.x());
    }
    return feather_blur_mask(std::move(mask), feather);
}

}  // namespace

// Gives the image to sample, or a null one when there is no document or no active pixel layer;
// refusal is reported in the latter case alone. Callers must test for null.
QImage CanvasWidget::selection_tool_source_image(bool sample_all_layers, const QString& refusal) {
    if (document_ == nullptr) {
        return QImage();
    }
    if (sample_all_layers) {
        wait_for_move_commit_job();
        ensure_render_cache();
        return current_composite();
    }
    select_only_layer_if_none_active();
    const Layer* layer = active_pixel_layer();
    if (layer == nullptr) {
        report_status_error(refusal);
        return QImage();
    }
    return active_layer_sample_image(*layer, QSize(document_->width(), document_->height()));
}

void CanvasWidget::magic_wand_select(QPoint document_point, SelectionMode operation) {
    if (document_ == nullptr || !document_rect().contains(document_point)) {
        return;
    }
    set_selection_edges_visible(true);
    const QImage source = selection_tool_source_image(wand_sample_all_layers_, tr("Select a pixel layer before using Magic Wand"));
    if (source.isNull() || source.format() != QImage::Format_RGBA8888) {
        return;
    }
    FloodSampleImage view;
    view.pixels = source.constBits();
    view.width = source.width();
    view.height = source.height();
    view.bytes_per_row = source.bytesPerLine();
    // The seed is read from the source's own pixels, so the point is checked against the image as
    // well as the document.
    if (!QRect(0, 0, view.width, view.height).contains(document_point)) {
        return;
    }
    const std::uint32_t packed =
        wand_seed_color(view.pixels, view.width, view.height, static_cast<std::uint64_t>(view.bytes_per_row),
                        document_point.x(), document_point.y(), wand_sample_size_);
    // Unpacks the lowest byte first: 0x04030201 becomes 1, 2, 3, 4.
    const std::uint8_t seed[4] = {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                                  static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
    const FloodTick tick = [this] { tick_processing_operation(); };
    const ColorFloodMask flood = wand_contiguous_
                                     ? flood_color_region(view, document_point.x(), document_point.y(), seed,
                                                          wand_tolerance_, tick)
                                     : select_color_everywhere(view, seed, wand_tolerance_, tick);

    capture_selection_before_edit();
    // The combine calls below get no operation as an argument, so it is passed through this member
    // and the old value is put back at the end.
    const SelectionMode kept = gesture_selection_operation_;
    gesture_selection_operation_ = operation;
    if (flood.count > 0) {
        // The flood gives a width and height but the call takes the last column and row, hence the
        // minus one: x 5 with width 10 ends at 14.
        const QRegion region =
            region_from_mask(flood.mask, view.width, view.height, flood.bounds.x, flood.bounds.y,
                             flood.bounds.x + flood.bounds.width - 1, flood.bounds.y + flood.bounds.height - 1);
        const int feather = selection_feather_radius();
        QImage mask = feather >= 1 ? feathered_region_mask(region, document_rect(), feather) : QImage();
        if (mask.isNull()) {
            combine_selection_from_region(region);
        } else {
            // Must be the same rectangle that feathered_region_mask computed, since it places that
            // mask in the document; change the two together.
            const QRect bounds = region.boundingRect();
            const int pad = feather_mask_padding(feather);
            combine_selection_from_mask(bounds.adjusted(-pad, -pad, pad, pad).intersected(document_rect()),
                                        std::move(mask));
        }
    } else if (operation != SelectionMode::New) {
        // When no pixels were found, an operation other than New puts the earlier selection back,
        // while New leaves an empty one.
        restore_selection_before_edit();
    } else {
        set_selection_from_region(QRegion());
    }
    gesture_selection_operation_ = kept;
    clear_selection_before_edit();
    show_status(tr("Magic Wand selected %1 px").arg(flood.count));
    update();
}

}  // namespace velmor::ui
