#pragma once

// The canvas size some image files declare in their first bytes, for the
// formats whose framework reader allocates by that size without announcing
// it: a GIF's logical screen and first frame, an MNG's frame size. Reading
// it is cheap and separate from decoding.

#include <cstdint>
#include <optional>
#include <span>

namespace velmor::formats {

struct DeclaredImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The larger of the GIF logical screen and the first frame on each axis, or
// the MNG frame size; none for other bytes or a header too short to tell.
// Never throws.
[[nodiscard]] std::optional<DeclaredImageSize> declared_image_size(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velmor::formats
