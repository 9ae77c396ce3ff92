#pragma once

// Still RGB and RGBA PNG files of 8 or 16 bits decoded straight into a
// pixel buffer, for the open road's common case: a non-interlaced file whose
// chunks come in the plain order with right checksums has its image data
// inflated whole by libdeflate, any other file is read by libpng. The
// samples are the file's own: no gamma, profile or background is applied, as
// the framework's reader applies none. Palette and grey files, a tRNS or
// eXIf chunk (which that reader would turn into alpha or an orientation) and
// animations do not qualify. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <span>

#include "core/model/pixel_buffer.h"

namespace velmor::png {

struct PlainPngHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool alpha = false;
    bool sixteen_bit = false;
    bool interlaced = false;
};

// The header of a qualifying file; none for any other bytes. Never throws.
[[nodiscard]] std::optional<PlainPngHeader> plain_png_header(std::span<const std::uint8_t> bytes) noexcept;

// rgb8, rgba8, rgb16 or rgba16 pixels (straight alpha) of a qualifying file;
// none when the file does not qualify or its data does not decode. Throws
// std::bad_alloc.
[[nodiscard]] std::optional<PixelBuffer> decode_plain_png(std::span<const std::uint8_t> bytes);

}  // namespace velmor::png
