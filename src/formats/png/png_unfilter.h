#pragma once

// Undoing the per-row filters of PNG image data (none, sub, up, average,
// Paeth) for whole-byte pixels of 3, 4, 6 or 8 bytes. The scalar kernel is
// the reference; the default one works a pixel at a time in vector
// registers where the machine has them. Stateless; any thread.

#include <cstddef>
#include <cstdint>

namespace velmor::png {

// Writes row `out` of `bytes` bytes from the filtered samples `in` (the
// row's data after its filter byte) and the previous unfiltered row `above`,
// null for the first row. False, with `out` unspecified, when `filter` is
// no filter type; `pixel_bytes` is 3, 4, 6 or 8.
bool unfilter_row(std::uint8_t filter, std::size_t pixel_bytes, const std::uint8_t* above, const std::uint8_t* in,
                  std::uint8_t* out, std::size_t bytes) noexcept;
bool unfilter_row_scalar(std::uint8_t filter, std::size_t pixel_bytes, const std::uint8_t* above,
                         const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) noexcept;

}  // namespace velmor::png
