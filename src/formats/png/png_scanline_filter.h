#pragma once

// PNG scanline filtering for our own PNG writers: each row gets the one of
// the five filters (None, Sub, Up, Average, Paeth) whose bytes, read as
// signed, sum to the least magnitude; the lower filter number wins a tie.
// Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmor::png {

// Appends the filter byte and the filtered row to `out`. `above` is the
// unfiltered row before, all zeros for the first row, as long as `row`.
void append_filtered_scanline(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                              std::size_t bytes_per_pixel, std::vector<std::uint8_t>& out);

}  // namespace velmor::png
