/*
 * Captures the canvas selection for a filter and later mixes the filter's result with the original
 * pixels by how strongly each one is selected. The captured selection is a region plus, when it
 * has soft edges, a mask of coverage bytes; an empty mask means the region alone decides, and the
 * other functions branch on that. Coverage can be read a row at a time for any rectangle, as 0 to
 * 255. The final blend does its work only with a mask and leaves the filtered pixels as they are
 * without one. Positions are document coordinates, so each access subtracts the origin of the
 * rectangle or of the mask.
 */
#include "ui/canvas/filter_selection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"

namespace velmor::ui {

// A mask is fetched only for partial alpha. Its bounds are stored with it because mask row 0,
// column 0 corresponds to their top left corner.
FilterSelection filter_selection(const CanvasWidget& canvas) {
    FilterSelection selection;
    selection.region = canvas.selected_document_region();
    if (!selection.region.isEmpty() && canvas.selection_has_partial_alpha()) {
        const QRect bounds = selection.region.boundingRect();
        selection.mask_bounds = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
        selection.mask = selection_mask_pixels(canvas, bounds);
    }
    return selection;
}

namespace {

// Row `y` of `rect` from a hard region already clipped to `rect`.
void region_coverage_row(const QRegion& clipped, const QRect& rect, int y, std::uint8_t* row) {
    const int document_y = rect.y() + y;
    std::fill(row, row + std::max(rect.width(), 0), std::uint8_t{0});
    for (const QRect& part : clipped) {
        if (document_y >= part.top() && document_y <= part.bottom()) {
            // `right()` is inclusive, hence the + 1. Nothing here limits the write, so a part
            // reaching outside `rect` would run past the row; the caller's clipping prevents that.
            std::fill(row + (part.left() - rect.x()), row + (part.right() + 1 - rect.x()), std::uint8_t{255});
        }
    }
}

void coverage_row(const FilterSelection& selection, const QRegion& clipped, const QRect& rect, int y,
                  std::uint8_t* row) {
    if (selection.mask.empty()) {
        region_coverage_row(clipped, rect, y, row);
        return;
    }
    // Zero outside the mask's bounds, its row copied inside them.
    const int width = std::max(rect.width(), 0);
    std::fill(row, row + width, std::uint8_t{0});
    const Rect& bounds = selection.mask_bounds;
    const int document_y = rect.y() + y;
    // A row above or below the mask keeps the zeros just written.
    if (document_y < bounds.y || document_y - bounds.y >= selection.mask.height()) {
        return;
    }
    // Copies the overlap of the two spans. With a mask 20 wide at x = 10 and a rect 30 wide at x =
    // 15, begin is 15 and end 30, so mask columns 5 to 19 go to row columns 0 to 14.
    const int begin = std::max(bounds.x, rect.x());
    const int end = std::min(bounds.x + selection.mask.width(), rect.x() + width);
    if (begin < end) {
        const std::uint8_t* mask_row = selection.mask.row(document_y - bounds.y).data();
        std::copy(mask_row + (begin - bounds.x), mask_row + (end - bounds.x), row + (begin - rect.x()));
    }
}

// One pixel mixed from its unfiltered value (t = 0) to its filtered value
// (t = 1). Colour pixels are straight alpha: their colour is mixed weighted
// by alpha, so a pixel mixed with a transparent one keeps its colour and only
// loses alpha. Gray pixels are mixed sample by sample.
void mix_pixel(PixelFormat format, const std::uint8_t* before, std::uint8_t* after, float t) noexcept {
    // `after` is both input and output, so both pixels are loaded before anything is stored.
    const std::array<float, 4> old_value = load_pixel(format, before);
    const std::array<float, 4> new_value = load_pixel(format, after);
    std::array<float, 4> out{};
    if (format.channel_count < 3) {
        for (std::size_t k = 0; k < 4; ++k) {
            out[k] = old_value[k] + (new_value[k] - old_value[k]) * t;
        }
    } else {
        // With old alpha 1, new alpha 0.5 and t = 0.5 the weights are 0.5 and 0.25: alpha becomes
        // 0.75 and the old colour counts for two thirds.
        const float old_weight = (1.0f - t) * old_value[3];
        const float new_weight = t * new_value[3];
        const float alpha = old_weight + new_weight;
        // When both weights are 0 the pixel stays all zero, which avoids dividing 0 by 0.
        if (alpha > 0.0f) {
            for (std::size_t k = 0; k < 3; ++k) {
                out[k] = (old_weight * old_value[k] + new_weight * new_value[k]) / alpha;
            }
            out[3] = alpha;
        }
    }
    store_pixel(format, after, out);
}

}  // namespace

// `y` counts from the top of `rect`, and `row` must have room for `rect.width()` bytes.
void filter_selection_coverage_row(const FilterSelection& selection, const QRect& rect, int y, std::uint8_t* row) {
    // The region is cut down to this single row, which bounds the writes and leaves few parts to
    // walk. With a mask it is not consulted, so an empty one is passed.
    const QRegion clipped =
        selection.mask.empty() ? selection.region.intersected(QRect(rect.x(), rect.y() + y, rect.width(), 1))
                               : QRegion();
    coverage_row(selection, clipped, rect, y, row);
}

void blend_by_selection_coverage(PixelBuffer& filtered, const PixelBuffer& unfiltered, const QRect& rect,
                                 const FilterSelection& selection) {
    // Both buffers must share format and size, and match `rect` in size, because the same byte
    // offsets are used in each. On a mismatch `filtered` is left unchanged.
    if (selection.mask.empty() || filtered.format() != unfiltered.format() ||
        filtered.width() != unfiltered.width() || filtered.height() != unfiltered.height() ||
        filtered.width() != rect.width() || filtered.height() != rect.height() || filtered.empty()) {
        return;
    }
    const Rect& bounds = selection.mask_bounds;
    const QRect mixed = rect.intersected(QRect(bounds.x, bounds.y, selection.mask.width(), selection.mask.height()));
    if (mixed.isEmpty()) {
        return;
    }
    const PixelFormat format = filtered.format();
    const std::size_t size = bytes_per_pixel(format);
    const std::size_t stride = filtered.stride_bytes();
    // The bands share one private copy of the bytes, taken here.
    std::uint8_t* const edited = filtered.data().data();
    const std::uint8_t* const unedited = unfiltered.data().data();
    const int left = mixed.x() - rect.x();
    // Each band writes only its own rows of `filtered` and merely reads the mask and the original,
    // so the workers need no lock.
    parallel_for_row_bands(mixed.height(), hardware_worker_threads(), 16, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = mixed.y() + row;
            // Shifted so that `coverage[x]` and buffer column `left + x` are the same document
            // pixel. With rect.x() = 10 and bounds.x = 15, `left` is 5 and the coverage starts at
            // mask column 0.
            const std::uint8_t* coverage = selection.mask.row(y - bounds.y).data() + (mixed.x() - bounds.x);
            const std::size_t offset = static_cast<std::size_t>(y - rect.y()) * stride;
            const std::uint8_t* before = unedited + offset;
            std::uint8_t* after = edited + offset;
            for (int x = 0; x < mixed.width(); ++x) {
                const unsigned c = coverage[x];
                if (c == 255) {
                    continue;
                }
                const std::size_t i = static_cast<std::size_t>(left + x) * size;
                if (c == 0) {
                    // An unselected pixel gets its original bytes back exactly, with no round trip
                    // through float.
                    std::memcpy(after + i, before + i, size);
                } else {
                    // Partial coverage becomes a fraction: 51 gives t = 0.2, one fifth of the
                    // filter's effect.
                    mix_pixel(format, before + i, after + i, static_cast<float>(c) / 255.0f);
                }
            }
        }
    });
}

}  // namespace velmor::ui
