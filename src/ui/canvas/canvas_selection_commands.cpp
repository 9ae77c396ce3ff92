// The whole-selection commands of the Select menu that work on the current
// selection or a layer: inverse, reselect, expand, contract, border, grow,
// similar, the selection from a layer's opacity or mask, the size readout's
// rectangle and the fill of the grayscale edit target inside the selection.
// Only the replacement from a gray buffer records history itself: the menu
// and the script host wrap the others in their own undo steps.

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
#include "ui/canvas/canvas_edit_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_alpha.h"
#include "ui/selection/selection_region.h"

namespace velmor::ui {

namespace {

// Wraps the image without copying it, so the QImage must outlive the returned view. A null image
// or a format other than RGBA8888 gives a default view, and the callers test its pixel pointer for
// null before they sample.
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

// Turns a flood result into a region, scanning just the flood's bounding box. An empty flood gives
// an empty region, which the callers pass on as the new selection.
[[nodiscard]] QRegion region_of_flood(const ColorFloodMask& flood, int width, int height) {
    if (flood.count == 0 || flood.bounds.empty()) {
        return QRegion();
    }
    // The last two arguments are the inclusive last column and row, hence the minus one: bounds
    // with x 10 and width 5 cover columns 10 to 14.
    return region_from_mask(flood.mask, width, height, flood.bounds.x, flood.bounds.y,
                            flood.bounds.x + flood.bounds.width - 1, flood.bounds.y + flood.bounds.height - 1);
}

}  // namespace

void CanvasWidget::invert_selection() {
    if (document_ == nullptr) {
        return;
    }
    // While Quick Mask is active its pixels are inverted in place and the method returns, so the
    // selection region and mask stay as they were.
    if (quick_mask_.active) {
        for (std::uint8_t& value : quick_mask_.pixels.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        // The revision goes up and the display image is rebuilt before the callback runs, so a
        // listener finds both up to date.
        ++quick_mask_.revision;
        refresh_mask_display_image(QRegion(document_rect()));
        if (quick_mask_changed_callback_) {
            quick_mask_changed_callback_();
        }
        show_status(tr("Inverted Quick Mask"));
        update();
        return;
    }
    // With no stored mask the selection has hard edges and the complement within the canvas is
    // exact. An empty selection therefore turns into the whole canvas.
    if (selection_mask_.isNull()) {
        set_selection_from_region(QRegion(document_rect()).subtracted(selection_region_));
    } else {
        // A soft selection is inverted value by value, because a region cannot hold partial
        // coverage: a feathered pixel of 64 becomes 191, and 0 and 255 swap.
        PixelBuffer buffer = selection_as_grayscale();
        for (std::uint8_t& value : buffer.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        apply_grayscale_to_selection(buffer);
    }
    show_status(tr("Inverted selection"));
    update();
}

// Brings back the stored previous selection, cut to the present canvas. It assigns the selection
// fields directly rather than through the set_selection helpers, so region, outline, mask, mask
// rectangle and marquee shape must all be set here to stay in step.
void CanvasWidget::reselect() {
    if (document_ == nullptr || previous_selection_.region.isEmpty()) {
        return;
    }
    selection_changed();
    const QRect bounds = document_rect();
    const SelectionSnapshot& previous = previous_selection_;
    selection_region_ = previous.region.intersected(bounds);
    selection_outline_region_ = previous.outline_region.intersected(bounds);
    // A snapshot without an outline, or one whose outline now lies off the canvas, falls back to
    // the region itself.
    if (selection_outline_region_.isEmpty()) {
        selection_outline_region_ = selection_region_;
    }
    // A canvas cropped since the Deselect cuts the stored mask with its
    // rectangle, so that the mask stays the size of its rectangle.
    const QRect mask_rect = previous.mask_rect.intersected(bounds);
    // The mask is used only when its size matches its stored rectangle and part of it is still on
    // the canvas. Otherwise both mask fields are cleared and the selection comes back with hard
    // edges.
    if (!previous.mask.isNull() && !mask_rect.isEmpty() && previous.mask.size() == previous.mask_rect.size()) {
        selection_mask_rect_ = mask_rect;
        // QImage::copy wants mask coordinates, so the rectangle is shifted by the old origin. A
        // 100 by 100 mask at (40, 40) on a canvas cropped to 80 by 80 keeps the document rectangle
        // (40, 40) of 40 by 40, which is copied from (0, 0) in the mask.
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

// Uses the mean colour of the selected pixels as reference and lets grow_color_region extend the
// selection from there within the wand tolerance. The result is set as a plain region, so soft
// edges of the old selection are not carried over.
void CanvasWidget::grow_selection() {
    if (document_ == nullptr) {
        return;
    }
    if (selection_region_.isEmpty()) {
        report_status_error(tr("Make a selection before growing"));
        return;
    }
    // The colours come from the composite, so a pending move has to be finished and the render
    // cache brought up to date before it is read.
    wait_for_move_commit_job();
    ensure_render_cache();
    const QImage image = current_composite();
    const FloodSampleImage view = flood_view(image);
    if (view.pixels == nullptr) {
        return;
    }
    ColorFloodMask flood;
    // One byte per pixel in row order with a stride of the view's width, which is not the image's
    // bytes_per_row.
    flood.mask.assign(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height), 0);
    // Clipping to the view keeps each memset below inside the mask buffer.
    const QRegion inside = selection_region_.intersected(QRect(0, 0, view.width, view.height));
    for (const QRect& rect : inside) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            std::memset(flood.mask.data() + static_cast<std::size_t>(y) * view.width + rect.left(), 1,
                        static_cast<std::size_t>(rect.width()));
        }
    }
    std::uint8_t reference[4];
    // Without a mean colour there is nothing to compare against, and the selection is left as it
    // is.
    if (!mean_color_of_mask(view, flood.mask, reference)) {
        return;
    }
    // The same mask is seed and result: it goes in holding the selected pixels and comes out
    // grown. The count and bounds are read only after this call.
    grow_color_region(view, flood, reference, wand_tolerance_);
    set_selection_from_region(region_of_flood(flood, view.width, view.height));
    show_status(tr("Grew selection to %1 px").arg(flood.count));
    update();
}

// Takes the mean colour as grow_selection does, then searches the whole composite instead of
// growing outward from the selection, so separate areas of that colour are found too.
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
    // The search gets the reference colour but not the old selection, so selected pixels outside
    // the tolerance drop out. A selection that is half red and half blue averages to purple and
    // may lose both halves.
    const ColorFloodMask flood = select_color_everywhere(view, reference, wand_tolerance_);
    set_selection_from_region(region_of_flood(flood, view.width, view.height));
    show_status(tr("Selected %1 similar px").arg(flood.count));
    update();
}

// Replaces the selection with the layer's alpha as soft coverage, limited to the canvas. A layer
// with no pixels on the canvas clears the selection instead of leaving the old one.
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
            // Document coordinates become layer coordinates by subtracting the layer's origin: for
            // a layer at x = -30, canvas column 0 reads layer column 30.
            const int ly = y - bounds.y;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int lx = x - bounds.x;
                // Formats with fewer than four channels hold no alpha, so their pixels count as
                // fully opaque.
                std::uint8_t alpha = 255;
                if (format.channel_count >= 4 && lx < pixels.width() && ly < pixels.height()) {
                    if (format.depth == BitDepth::u8) {
                        alpha = pixels.row(ly)[static_cast<std::size_t>(lx) * format.channel_count + 3];
                    } else {
                        // Other depths are read as a float and scaled to a byte, 0.5 giving 128.
                        // The clamp comes first because a value above 1 would wrap in the cast:
                        // 1.2 scales to 306, which would be stored as 50.
                        alpha = static_cast<std::uint8_t>(
                            std::lround(std::clamp(pixel_alpha_at(pixels, lx, ly), 0.0f, 1.0f) * 255.0f));
                    }
                }
                out[x - rect.left()] = alpha;
            }
        }
        // The region has to be built in its own statement, since the next one moves the mask away.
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
    // With no active layer the command does nothing and shows no message.
    if (const std::optional<std::uint64_t> active = document_->active_layer_id()) {
        select_layer_opaque_pixels(*active);
    }
}

// Loads the layer mask as soft coverage. Pixels outside the mask's bounds take its default colour,
// so that value decides how much of the canvas has to be examined.
void CanvasWidget::select_layer_mask_pixels(std::uint64_t layer_id) {
    if (document_ == nullptr) {
        return;
    }
    const Layer* layer = document_->find_layer(layer_id);
    if (layer == nullptr || !layer->mask().has_value()) {
        report_status_error(tr("Layer has no mask"));
        return;
    }
    const LayerMask& mask = *layer->mask();
    const QRect bounds(mask.bounds.x, mask.bounds.y, mask.bounds.width, mask.bounds.height);
    const std::uint8_t fill = mask.default_color;
    // A nonzero default selects beyond the mask's own bounds, so the coverage must span the whole
    // canvas. For a 100 by 100 mask with default 255 on an 800 by 600 canvas it is 800 by 600;
    // with default 0 the part of the mask on the canvas is enough.
    const QRect rect = fill != 0 ? document_rect() : bounds.intersected(document_rect());
    if (rect.isEmpty()) {
        set_selection_from_region(QRegion());
    } else {
        QImage coverage(rect.size(), QImage::Format_Grayscale8);
        // Filled with the default first, so that the loop below needs to overwrite only the part
        // the mask covers. If the mask has no pixels or more than one channel, this fill is the
        // whole result.
        coverage.fill(fill);
        const PixelBuffer& pixels = mask.pixels;
        const PixelFormat format = pixels.format();
        const QRect inside = bounds.intersected(rect);
        if (!pixels.empty() && format.channel_count == 1 && !inside.isEmpty()) {
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                std::uint8_t* out = coverage.scanLine(y - rect.top());
                const int my = y - bounds.y();
                if (format.depth == BitDepth::u8) {
                    // Offsets differ on each side: the output row starts at the coverage
                    // rectangle, the source row at the mask's bounds.
                    std::memcpy(out + (inside.left() - rect.left()),
                                pixels.row(my).data() + (inside.left() - bounds.x()),
                                static_cast<std::size_t>(inside.width()));
                    continue;
                }
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    // Clamped before scaling so that rounding stays within 0 to 255.
                    const float c = std::clamp(coverage_at(pixels, x - bounds.x(), my), 0.0f, 1.0f);
                    out[x - rect.left()] = static_cast<std::uint8_t>(std::lround(c * 255.0f));
                }
            }
        }
        QRegion region = region_from_alpha_mask(coverage, rect, 1);
        set_selection_from_mask(std::move(region), rect, std::move(coverage));
    }
    set_selection_edges_visible(true);
    show_status(selection_region_.isEmpty() ? tr("Layer mask has no selected pixels") : tr("Selected layer mask"));
    update();
}

void CanvasWidget::replace_selection_from_grayscale(const PixelBuffer& buffer, const QString& label) {
    if (document_ == nullptr) {
        return;
    }
    // Taken before the buffer is applied, because the history step needs the state to return to.
    // The false passed below differs from the true of the mergeable selection moves, so each
    // replacement is its own step.
    const SelectionSnapshot before = capture_selection_snapshot();
    apply_grayscale_to_selection(buffer);
    record_selection_history(label, before, false);
    refresh_info_display();
    update();
}

// Grows the region by the given distance and stops at the canvas edge. Only the region is passed
// on, so the result has hard edges; zero or negative distances are ignored.
void CanvasWidget::expand_selection(int pixels) {
    if (document_ == nullptr || selection_region_.isEmpty() || pixels <= 0) {
        return;
    }
    set_selection_from_region(expanded_region(selection_region_, pixels, document_rect()));
    show_status(tr("Expanded selection by %1 px").arg(pixels));
    update();
}

// Contracts by expanding the unselected area and taking what is left of the canvas.
void CanvasWidget::contract_selection(int pixels) {
    if (document_ == nullptr || selection_region_.isEmpty() || pixels <= 0) {
        return;
    }
    // The cap also bounds the margin added around the canvas, and the status message reports the
    // capped value.
    const int n = std::min(pixels, 500);
    const QRect canvas = document_rect();
    // The band beyond the canvas edge counts as unselected, so the selection leaves the edges too.
    const QRect grown = canvas.adjusted(-n, -n, n, n);
    // With a 100 by 100 canvas fully selected and n = 10, the outside is a frame 10 pixels wide
    // around the canvas. Expanded by 10 it covers columns and rows 0 to 9 and 90 to 99, leaving 10
    // to 89 selected.
    const QRegion outside = QRegion(grown).subtracted(selection_region_);
    set_selection_from_region(QRegion(canvas).subtracted(expanded_region(outside, n, grown)));
    show_status(tr("Contracted selection by %1 px").arg(n));
    update();
}

// Selects a band on both sides of the selection's edge: the expanded region minus the contracted
// one. A square over 20 to 59 with 5 pixels has an outer extent of 15 to 64 and an inner one of 25
// to 54, so the band is 10 pixels wide.
void CanvasWidget::border_selection(int pixels) {
    if (document_ == nullptr || selection_region_.isEmpty() || pixels <= 0) {
        return;
    }
    const QRect canvas = document_rect();
    const QRegion outer = expanded_region(selection_region_, pixels, canvas);
    // Here the outside ends at the canvas, unlike in contract_selection, so a canvas edge that the
    // selection touches does not count as a border.
    const QRegion inner =
        QRegion(canvas).subtracted(expanded_region(QRegion(canvas).subtracted(selection_region_), pixels, canvas));
    set_selection_from_region(outer.subtracted(inner));
    show_status(tr("Selected %1 px border").arg(pixels));
    update();
}

// Gives the rectangle for the size readout. A gesture in progress takes precedence over the
// finished selection, and one that lies wholly off the canvas gives no rectangle rather than
// falling back to that selection.
std::optional<QRect> CanvasWidget::selection_readout_rect() const {
    if (document_ == nullptr) {
        return std::nullopt;
    }
    std::optional<QRect> gesture;
    const auto bounds_of = [](const QList<QPoint>& points) { return QPolygon(points).boundingRect(); };
    if (marquee_drag_active_) {
        gesture = marquee_selection_rect(marquee_drag_start_, marquee_drag_current_);
    } else if (lasso_.active) {
        gesture = bounds_of(lasso_.points);
    } else if (polygon_lasso_.active) {
        // The rubber end is the pointer's loose point and not yet a vertex. It is added as a 1 by
        // 1 rectangle, since QRect::united ignores a null one.
        gesture = bounds_of(polygon_lasso_.vertices).united(QRect(polygon_lasso_.rubber_end, QSize(1, 1)));
    } else if (magnetic_.active) {
        // If either path is still empty its bounding rectangle is null, and united returns the
        // other.
        gesture = bounds_of(magnetic_.fixed_path).united(bounds_of(magnetic_.live_path));
    }
    if (gesture) {
        const QRect cut = gesture->intersected(document_rect());
        return cut.isEmpty() ? std::nullopt : std::optional<QRect>(cut);
    }
    if (selection_region_.isEmpty()) {
        return std::nullopt;
    }
    return selection_region_.boundingRect();
}

// Blends the colour's mask value into the grayscale edit target, limited to the selection when
// that clips such edits. Returns the rectangle it went over, which may include pixels the
// selection left untouched, or an empty one if nothing could be filled.
QRect CanvasWidget::fill_active_layer_mask(const QColor& color) {
    if (document_ == nullptr) {
        return QRect();
    }
    const bool clip = selection_clips_grayscale_edits();
    const QRect area = (clip ? selection_region_.boundingRect() : document_rect()).intersected(document_rect());
    if (area.isEmpty()) {
        return QRect();
    }
    const std::optional<GrayscaleEditTarget> target = active_grayscale_edit_target(area);
    if (!target || target->pixels == nullptr || target->pixels->empty()) {
        return QRect();
    }
    PixelBuffer& pixels = *target->pixels;
    const PixelFormat format = pixels.format();
    const std::size_t step = bytes_per_pixel(format);
    const std::uint8_t value = mask_value_from_color(color);
    // The target buffer may cover less than the canvas; this intersection keeps the row and column
    // offsets below inside its extent.
    const QRect rows = area.intersected(target->extent);
    const bool soft = clip && !selection_mask_.isNull();
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        std::uint8_t* row = pixels.row(y - target->extent.y()).data();
        for (int x = rows.left(); x <= rows.right(); ++x) {
            float strength = 1.0f;
            if (clip) {
                if (soft) {
                    // Soft selections scale the blend by their coverage, so 128 gives a strength
                    // of about 0.5. Zero coverage is skipped, and a selection without a mask is a
                    // plain inside or outside test.
                    const std::uint8_t c = selection_alpha_at(QPoint(x, y));
                    if (c == 0) {
                        continue;
                    }
                    strength = c / 255.0f;
                } else if (!selection_contains(QPoint(x, y))) {
                    continue;
                }
            }
            blend_mask_at(format, row + static_cast<std::size_t>(x - target->extent.x()) * step, value, strength);
        }
        tick_processing_operation();
    }
    update();
    return rows;
}

// Clearing is a fill with black, so it follows the same selection clipping and returns the same
// kind of rectangle.
QRect CanvasWidget::clear_active_layer_mask() { return fill_active_layer_mask(QColor(0, 0, 0)); }

}  // namespace velmor::ui
