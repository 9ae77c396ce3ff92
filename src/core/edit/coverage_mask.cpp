/*
 * Trims the empty border of a coverage mask by scanning for the bounds of its non-zero bytes, then
 * copying that rectangle into a new buffer.
 */
#include "core/edit/coverage_mask.h"

#include <algorithm>
#include <cstddef>

namespace velmor {

bool crop_coverage_mask_to_content(std::vector<std::uint8_t>& mask, std::int32_t& width, std::int32_t& height) {
    // The bounds start inside out, so the first non-zero byte sets all four, and right stays -1 if
    // there is none.
    std::int32_t left = width;
    std::int32_t right = -1;
    std::int32_t top = height;
    std::int32_t bottom = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return false;
    }
    // Both edges are inclusive: content in columns 1 to 3 is 3 wide.
    const std::int32_t cropped_width = right - left + 1;
    const std::int32_t cropped_height = bottom - top + 1;
    // A mask that is already tight keeps its buffer.
    if (cropped_width == width && cropped_height == height) {
        return true;
    }
    std::vector<std::uint8_t> cropped(static_cast<std::size_t>(cropped_width) * static_cast<std::size_t>(cropped_height));
    for (std::int32_t y = 0; y < cropped_height; ++y) {
        const std::uint8_t* source =
            mask.data() + static_cast<std::size_t>(y + top) * static_cast<std::size_t>(width) + left;
        std::copy(source, source + cropped_width,
                  cropped.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cropped_width));
    }
    // The size is updated last, because the copy above still steps through the old rows by the old
    // width.
    mask = std::move(cropped);
    width = cropped_width;
    height = cropped_height;
    return true;
}

}  // namespace velmor
