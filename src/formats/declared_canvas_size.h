#pragma once

// The canvas size an image file states in its header, read without decoding
// any pixels, so that a caller with a tighter pixel cap than the readers'
// own can refuse a small file that declares a huge canvas before a reader
// allocates for it. Never throws.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmor::formats {

struct DeclaredCanvas {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // A progressive or lossless JPEG, whose decoder holds every coefficient
    // of the full-size image however small the output asked for.
    bool jpeg_full_size_buffers = false;
};

// Recognised from the content: PNG, JPEG, GIF, MNG, PSD/PSB, BMP, DDS,
// OpenEXR, Radiance HDR, JPEG XL (bare or boxed), HEIF and AVIF. TGA and PCX
// carry no reliable signature, so they are read only when `format_id` names
// them ("velmor.formats.tga", "velmor.formats.pcx"). None when the bytes are
// none of these or their header is cut short.
[[nodiscard]] std::optional<DeclaredCanvas> declared_canvas_size(std::span<const std::uint8_t> bytes,
                                                                 std::string_view format_id = {}) noexcept;

}  // namespace velmor::formats
