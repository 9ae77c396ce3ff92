#pragma once

#include "formats/jpeg/jpeg_deep.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmor::jpeg_deep::detail {

// The first frame header the marker walk reaches.
struct FrameHeader {
    std::uint8_t marker = 0;
    int precision = 0;
};

[[nodiscard]] std::optional<FrameHeader> find_frame_header(std::span<const std::uint8_t> bytes) noexcept;

// Copies `text` into the caller's buffer under the text-buffer rule.
void write_text(char* buffer, std::size_t capacity, const char* text) noexcept;

// The decoding function's two roads; the same arguments and status numbers.
int decode_with_libjpeg(const std::uint8_t* data, std::size_t size, int keep_ycc, std::uint64_t max_pixels,
                        VelmorJpegDeepAllocate allocate, void* context, char* error_text,
                        std::size_t error_capacity) noexcept;
int decode_with_own_decoder(const std::uint8_t* data, std::size_t size, int keep_ycc, std::uint64_t max_pixels,
                            VelmorJpegDeepAllocate allocate, void* context, char* error_text,
                            std::size_t error_capacity) noexcept;

}  // namespace velmor::jpeg_deep::detail
