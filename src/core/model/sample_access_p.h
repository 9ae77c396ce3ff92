#pragma once

// Sample kernels shared by the sample routines and their benchmark.

#include "core/model/pixel_format.h"
#include "core/model/sample_access.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmor::detail {

// The deep-editing answer of a "VELMOR_DEEP_EDITING" value: none when absent
// or empty, false for exactly "0", true for any other text.
[[nodiscard]] std::optional<bool> deep_editing_from_text(const std::optional<std::string>& value) noexcept;

// Converts pixel_count interleaved pixels of channel_count samples between
// depths with the rules of convert_pixel_buffer_depth. The depths must be 8,
// 16 or 32 and may be equal (then the bytes are copied).
void convert_depth_samples(const std::uint8_t* source, BitDepth source_depth, std::uint8_t* target,
                           BitDepth target_depth, std::size_t pixel_count, int channel_count,
                           SampleKind kind) noexcept;

}  // namespace velmor::detail
