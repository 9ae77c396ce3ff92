/*
 * Finds the smallest box around the visible alpha samples of a buffer and crops the buffer to it,
 * keeping the rectangle it reports in step. Bands of rows scan inward from both row ends, gather a
 * local box and merge it into a shared one under a mutex. The entry point then chooses between
 * that box, the caller's fallback and leaving the pixels alone. Box coordinates count from the
 * buffer's own corner, so the result is shifted by the origin of bounds.
 */
#include "filters/kernels/trim_transparent_border.h"

#include "filters/filter_row_bands_p.h"
#include "filters/kernels/filter_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace velmor {

namespace {

// Corners are inclusive. With min starting at the buffer size and max at -1, a box that met no
// visible pixel reads as max < min, and std::min and std::max take the first hit without a special
// case.
struct VisibleBox {
    int min_x;
    int min_y;
    int max_x = -1;
    int max_y = -1;
};

// Going through memcpy puts no alignment demand on the byte pointer. For float, negative and NaN
// alpha compare false and count as invisible.
template <typename Sample>
bool sample_visible(const std::uint8_t* p) noexcept {
    Sample v;
    std::memcpy(&v, p, sizeof v);
    return v > Sample{0};
}

bool alpha_visible(BitDepth depth, const std::uint8_t* alpha) noexcept {
    switch (depth) {
    case BitDepth::u8: return *alpha != 0;
    case BitDepth::u16: return sample_visible<std::uint16_t>(alpha);
    case BitDepth::f32: return sample_visible<float>(alpha);
    }
    return false;
}

VisibleBox find_visible_box(const PixelBuffer& pixels) {
    const int width = pixels.width();
    const int height = pixels.height();
    const PixelFormat format = pixels.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    const std::size_t alpha_offset = 3 * bytes_per_channel(format.depth);
    const std::uint8_t* base = pixels.data().data();
    const std::size_t stride = pixels.stride_bytes();

    VisibleBox box{width, height};
    std::mutex merge;
    filter_detail::for_row_bands(height, width, [&](int begin, int end) {
        VisibleBox band{width, height};
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* alpha = base + static_cast<std::size_t>(y) * stride + alpha_offset;
            int left = 0;
            while (left < width && !alpha_visible(format.depth, alpha + left * pixel_bytes)) {
                ++left;
            }
            if (left == width) {
                continue;
            }
            int right = width - 1;
            // Stopping at left needs no further test, because that pixel is known to be visible; a
            // row with a single visible pixel ends with right == left.
            while (right > left && !alpha_visible(format.depth, alpha + right * pixel_bytes)) {
                --right;
            }
            band.min_x = std::min(band.min_x, left);
            band.max_x = std::max(band.max_x, right);
            band.min_y = std::min(band.min_y, y);
            band.max_y = std::max(band.max_y, y);
        }
        const std::lock_guard lock(merge);
        box.min_x = std::min(box.min_x, band.min_x);
        box.max_x = std::max(box.max_x, band.max_x);
        box.min_y = std::min(box.min_y, band.min_y);
        box.max_y = std::max(box.max_y, band.max_y);
    });
    return box;
}

}  // namespace

Rect trim_transparent_border(PixelBuffer& pixels, Rect bounds, Rect fallback) {
    if (pixels.format().channel_count < 4 || pixels.empty()) {
        return bounds;
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const VisibleBox box = find_visible_box(pixels);

    if (box.max_x < box.min_x || box.max_y < box.min_y) {
        // Widened first, since the difference of two distant int coordinates could overflow.
        const std::int64_t dx = std::int64_t{fallback.x} - bounds.x;
        const std::int64_t dy = std::int64_t{fallback.y} - bounds.y;
        if (fallback.empty() || dx < 0 || dy < 0 || dx + fallback.width > width || dy + fallback.height > height) {
            return bounds;
        }
        pixels = crop_buffer(pixels, Rect{0, 0, width, height},
                             Rect{static_cast<int>(dx), static_cast<int>(dy), fallback.width, fallback.height});
        return fallback;
    }
    if (box.min_x == 0 && box.min_y == 0 && box.max_x == width - 1 && box.max_y == height - 1) {
        return bounds;
    }
    const int box_width = box.max_x - box.min_x + 1;
    const int box_height = box.max_y - box.min_y + 1;
    pixels = crop_buffer(pixels, Rect{0, 0, width, height}, Rect{box.min_x, box.min_y, box_width, box_height});
    // With bounds at (10, 20), visible columns 3 to 7 and rows 2 to 4 give {13, 22, 5, 3}.
    return Rect{bounds.x + box.min_x, bounds.y + box.min_y, box_width, box_height};
}

}  // namespace velmor
