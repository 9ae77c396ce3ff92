#pragma once

// One channel array of a pattern record, shared by the PSD pattern blocks
// and the PAT libraries so that both decode pixels the same way.

#include "formats/psd/big_endian_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::psd {

struct PatternPlane {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> samples;  // 8-bit
    bool present = false;

    [[nodiscard]] int at(std::int32_t x, std::int32_t y, int fallback) const noexcept {
        const std::int64_t px = std::int64_t{x} - left;
        const std::int64_t py = std::int64_t{y} - top;
        if (!present || px < 0 || py < 0 || px >= width || py >= height) {
            return fallback;
        }
        return samples[std::size_t(py) * std::size_t(width) + std::size_t(px)];
    }
};

// One written array whose header (after its length) the reader stands on;
// `end` is the array's end. 16-bit samples become 8-bit. Throws
// std::runtime_error for a malformed array.
[[nodiscard]] PatternPlane read_pattern_array(BigEndianReader& reader, std::size_t end);

}  // namespace velmor::psd
