/*
 * Moves pixels between buffers whose rectangles share one coordinate system, and maps the progress
 * of a single phase onto a whole job. Embedding and cropping both turn the difference between two
 * rectangle origins into a starting pixel, then copy whole row pieces in bands. Results carry
 * their bounds along with the pixels, because position is known only from the rectangle. The
 * progress adapter is independent of the buffers.
 */
#include "filters/kernels/filter_canvas.h"

#include "filters/filter_row_bands_p.h"
#include "filters/kernels/trim_transparent_border.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace velmor {

FilterRenderResult embed_in_filter_canvas(const PixelBuffer& source, Rect source_bounds, Rect canvas) {
    if (canvas.width <= 0 || canvas.height <= 0) {
        throw std::invalid_argument("Smart Filter canvas bounds are empty");
    }
    if (source.format() != PixelFormat::rgba8() || source.width() != source_bounds.width ||
        source.height() != source_bounds.height) {
        throw std::invalid_argument("Smart Filter pixels do not match their bounds");
    }
    if (source_bounds == canvas) {
        return {source, source_bounds};
    }
    PixelBuffer out(canvas.width, canvas.height, PixelFormat::rgba8());
    const Rect overlap = intersect_rect(source_bounds, canvas);
    if (!overlap.empty()) {
        const std::size_t row_bytes = static_cast<std::size_t>(overlap.width) * 4;
        // Both start at the same shared point, seen from each buffer's own origin. A source at
        // (−10, 5) on a canvas at (0, 0) is read from pixel (10, 0) and written to (0, 5).
        const std::uint8_t* from = source.pixel(overlap.x - source_bounds.x, overlap.y - source_bounds.y);
        std::uint8_t* to = out.pixel(overlap.x - canvas.x, overlap.y - canvas.y);
        const std::size_t from_stride = source.stride_bytes();
        const std::size_t to_stride = out.stride_bytes();
        filter_detail::for_row_bands(overlap.height, overlap.width, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                std::memcpy(to + static_cast<std::size_t>(r) * to_stride, from + static_cast<std::size_t>(r) * from_stride,
                            row_bytes);
            }
        });
    }
    return {std::move(out), canvas};
}

FilterRenderResult trim_transparent_result(FilterRenderResult result) {
    if (result.pixels.format() != PixelFormat::rgba8()) {
        return result;
    }
    // With an empty fallback a result with nothing visible stays whole.
    result.bounds = trim_transparent_border(result.pixels, result.bounds, Rect{});
    return result;
}

PixelBuffer crop_buffer(const PixelBuffer& source, Rect source_bounds, Rect crop) {
    // Widening before the subtraction keeps extreme coordinates from overflowing. Only the origin
    // of source_bounds is used; the limits below come from the buffer itself.
    const std::int64_t dx = std::int64_t{crop.x} - source_bounds.x;
    const std::int64_t dy = std::int64_t{crop.y} - source_bounds.y;
    if (crop.width < 0 || crop.height < 0 || dx < 0 || dy < 0 || dx + crop.width > source.width() ||
        dy + crop.height > source.height()) {
        throw std::invalid_argument("Crop rectangle lies outside the buffer");
    }
    PixelBuffer out(crop.width, crop.height, source.format());
    if (out.empty()) {
        return out;
    }
    const std::size_t pixel_bytes = bytes_per_pixel(source.format());
    // This is both the step between output rows and the number of bytes copied, so it relies on
    // output rows having no padding.
    const std::size_t row_bytes = out.stride_bytes();
    const std::size_t from_stride = source.stride_bytes();
    const std::uint8_t* from = source.data().data() + static_cast<std::size_t>(dy) * from_stride +
                               static_cast<std::size_t>(dx) * pixel_bytes;
    std::uint8_t* to = out.data().data();
    filter_detail::for_row_bands(crop.height, crop.width, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            std::memcpy(to + static_cast<std::size_t>(r) * row_bytes, from + static_cast<std::size_t>(r) * from_stride,
                        row_bytes);
        }
    });
    return out;
}

FilterProgress phase_progress(const FilterProgress* progress, int phase, int phase_count) {
    if (progress == nullptr || !progress->callback) {
        return {};
    }
    const std::uint64_t count = static_cast<std::uint64_t>(std::max(phase_count, 1));
    // The scale keeps the total within an int: up to 2147 phases get 1000000 steps each, while
    // 3000 phases get 715827.
    const std::uint64_t scale = phase_count < 2148 ? 1000000u : 2147483647u / count;
    const std::uint64_t index = phase < 0 ? 0u : std::min<std::uint64_t>(static_cast<std::uint64_t>(phase), count - 1);
    // The returned callback keeps the progress pointer, so the caller's object must outlive it.
    // Its answer is passed back unchanged, which lets a refusal reach the running phase.
    return FilterProgress{[progress, count, scale, index](int done, int total, FilterProgressStage stage) {
        const std::uint64_t t = static_cast<std::uint64_t>(std::max(total, 1));
        const std::uint64_t d = done < 0 ? 0u : std::min<std::uint64_t>(static_cast<std::uint64_t>(done), t);
        // Phase 1 of 4 at 5 of 10 reports 1500000 of 4000000. A finished phase ends exactly where
        // the next begins, so the bar does not jump back between phases.
        const std::uint64_t within = scale * d / t;
        const std::uint64_t whole = count * scale;
        return progress->callback(static_cast<int>(std::min(whole, scale * index + within)), static_cast<int>(whole),
                                  stage);
    }};
}

}  // namespace velmor
