/*
 * Builds and splits 16-, 32- and 64-bit numbers one byte at a time with shifts, so neither the
 * host's byte order nor the alignment of the pointer matters. The order is a flag on every call
 * rather than stored state, and the append functions grow the vector and then use the matching
 * store function.
 */
#pragma once

// Numbers in a TIFF stream's own byte order, shared by its reader, writer and
// value accessors. Callers check the bounds first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::metadata::detail {

[[nodiscard]] inline std::uint16_t load_u16(const std::uint8_t* p, bool big_endian) noexcept {
    return big_endian ? static_cast<std::uint16_t>((p[0] << 8) | p[1])
                      : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

[[nodiscard]] inline std::uint32_t load_u32(const std::uint8_t* p, bool big_endian) noexcept {
    if (big_endian) {
        // Each byte is widened to 32 unsigned bits first: as a promoted int, a first byte of 0x80
        // or more shifted by 24 would reach the sign bit.
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
               std::uint32_t{p[3]};
    }
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

[[nodiscard]] inline std::uint64_t load_u64(const std::uint8_t* p, bool big_endian) noexcept {
    // Each half is loaded in stream order, then the halves themselves are ordered: in a
    // little-endian stream the first four bytes are the low half.
    const std::uint64_t first = load_u32(p, big_endian);
    const std::uint64_t second = load_u32(p + 4, big_endian);
    return big_endian ? (first << 32) | second : (second << 32) | first;
}

inline void store_u16(std::uint8_t* p, std::uint16_t value, bool big_endian) noexcept {
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto low = static_cast<std::uint8_t>(value);
    p[0] = big_endian ? high : low;
    p[1] = big_endian ? low : high;
}

inline void store_u32(std::uint8_t* p, std::uint32_t value, bool big_endian) noexcept {
    for (int i = 0; i < 4; ++i) {
        // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24.
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value, bool big_endian) {
    const std::size_t at = out.size();
    // The resize may move the buffer, so the pointer is taken only afterwards, from the index.
    out.resize(at + 2);
    store_u16(out.data() + at, value, big_endian);
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value, bool big_endian) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    store_u32(out.data() + at, value, big_endian);
}

}  // namespace velmor::metadata::detail
