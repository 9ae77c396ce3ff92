// How a linked raster mask follows its layer's transform.

#include "ui/canvas/transform_linked_mask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"

namespace velmor::ui {

namespace {

// Rows top..bottom, columns left..right of an 8-bit or deep one-channel buffer.
[[nodiscard]] PixelBuffer crop_rows(const PixelBuffer& buffer, const QRect& local) {
    // `local` must lie inside `buffer`, since nothing is checked here. Both callers pass a valid
    // result of `non_default_mask_local_rect` for the same buffer, which meets that.
    const std::size_t bpp = bytes_per_pixel(buffer.format());
    PixelBuffer out(local.width(), local.height(), buffer.format());
    const std::size_t bytes = static_cast<std::size_t>(local.width()) * bpp;
    for (int y = 0; y < local.height(); ++y) {
        // The column offset is in bytes: with 4 bytes per pixel and local.x() = 3, the copy starts
        // 12 bytes into the source row.
        std::memcpy(out.row(y).data(), buffer.row(local.y() + y).data() + static_cast<std::size_t>(local.x()) * bpp,
                    bytes);
    }
    return out;
}

}  // namespace

// Scans each row for its first and last differing pixel and widens one running box with them.
// `left` starts at the width and `right` at -1 so that the first hit replaces both.
QRect non_default_mask_local_rect(const PixelBuffer& mask, std::uint8_t default_value) {
    int left = mask.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    const bool eight_bit = mask.format().depth == BitDepth::u8 && mask.format().channel_count == 1;
    // Scratch row for deep masks, allocated once and refilled for each row; the 8-bit path
    // compares bytes directly and leaves it empty.
    std::vector<float> coverage(eight_bit ? 0 : static_cast<std::size_t>(mask.width()));
    for (int y = 0; y < mask.height(); ++y) {
        int first = -1;
        int last = -1;
        if (eight_bit) {
            const std::span<const std::uint8_t> row = mask.row(y);
            for (int x = 0; x < mask.width(); ++x) {
                if (row[static_cast<std::size_t>(x)] != default_value) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        } else {
            load_coverage_row(mask, y, 0, mask.width(), coverage);
            for (int x = 0; x < mask.width(); ++x) {
                if (coverage[static_cast<std::size_t>(x)] != static_cast<float>(default_value)) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        }
        // A row with no differing pixel must not reach the min and max below, or its -1 would
        // become `left`.
        if (first < 0) {
            continue;
        }
        left = std::min(left, first);
        right = std::max(right, last);
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (top < 0) {
        return {};
    }
    // The corners are inclusive: a row 255 255 0 255 10 255 with default 255 gives left 2 and
    // right 4, so a width of 3.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<TransformLinkedMaskSource> linked_mask_source(const Layer& layer) {
    if (!layer.mask() || layer.mask()->pixels.empty() || layer.mask()->pixels.format().channel_count != 1 ||
        !layer_mask_linked(layer)) {
        return std::nullopt;
    }
    const LayerMask& mask = *layer.mask();
    TransformLinkedMaskSource source;
    source.content_revision = layer.content_revision();
    source.default_value = mask.default_color;
    const QRect local = non_default_mask_local_rect(mask.pixels, mask.default_color);
    // An all-default mask still returns a source, with empty pixels and a zero rect, which sets it
    // apart from a layer that has no usable linked mask.
    if (!local.isValid()) {
        return source;
    }
    // Moves the box from buffer to document coordinates: bounds.x = 100 and local.x() = 7 give
    // rect.x = 107.
    source.rect = Rect{mask.bounds.x + local.x(), mask.bounds.y + local.y(), local.width(), local.height()};
    if (local == QRect(0, 0, mask.pixels.width(), mask.pixels.height())) {
        source.pixels = mask.pixels;
    } else {
        source.pixels = crop_rows(mask.pixels, local);
    }
    return source;
}

std::optional<LayerMask> transformed_linked_raster_mask(const Layer& layer, const TransformLinkedMaskSource& source,
                                                        const QTransform& map, TransformInterpolation interpolation,
                                                        bool crop) {
    if (!layer.mask() || source.pixels.empty()) {
        return std::nullopt;
    }
    // Qt applies the left factor first, so a buffer pixel is moved to its document position and
    // then mapped. With rect at (30, 40) and a map that shifts by (5, 0), buffer origin lands at
    // (35, 40). Swapping the factors would scale or rotate about the wrong origin.
    const QTransform placed = QTransform::fromTranslate(source.rect.x, source.rect.y) * map;
    TransformedMask moved = resample_transformed_gray8(source.pixels, source.default_value, placed, interpolation);
    // Starting from a copy keeps the mask's other fields; just pixels and bounds are replaced
    // below.
    LayerMask result = *layer.mask();
    if (!crop) {
        result.pixels = std::move(moved.pixels);
        result.bounds = moved.rect;
        return result;
    }
    const QRect local = non_default_mask_local_rect(moved.pixels, source.default_value);
    if (!local.isValid()) {
        // When resampling leaves nothing but default values, the mask becomes one default pixel at
        // the moved corner, so its buffer is never empty.
        PixelBuffer single(1, 1, PixelFormat::gray8());
        single.clear(source.default_value);
        result.pixels = std::move(single);
        result.bounds = Rect{moved.rect.x, moved.rect.y, 1, 1};
    } else if (local == QRect(0, 0, moved.pixels.width(), moved.pixels.height())) {
        result.pixels = std::move(moved.pixels);
        result.bounds = moved.rect;
    } else {
        result.pixels = crop_rows(moved.pixels, local);
        // The crop offset is added to the moved rectangle, so the trimmed pixels stay where they
        // were in the document.
        result.bounds = Rect{moved.rect.x + local.x(), moved.rect.y + local.y(), local.width(), local.height()};
    }
    return result;
}

std::optional<LayerMask> transformed_linked_raster_mask(const Layer& layer, const QTransform& map,
                                                        TransformInterpolation interpolation) {
    const std::optional<TransformLinkedMaskSource> source = linked_mask_source(layer);
    if (!source) {
        return std::nullopt;
    }
    return transformed_linked_raster_mask(layer, *source, map, interpolation, true);
}

}  // namespace velmor::ui
