#pragma once

// Big-endian numbers appended to the byte blocks the metadata writers build.

#include <cstdint>
#include <vector>

namespace velmor::metadata {

// Appends the number most significant byte first.
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace velmor::metadata
