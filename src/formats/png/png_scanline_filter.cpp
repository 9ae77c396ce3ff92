/*
 * All five filtered versions of a row are computed side by side in one pass, together with their
 * cost, and only the cheapest is appended to the output.
 */
#include "formats/png/png_scanline_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace velmor::png {

namespace {

// Picks the neighbour nearest to a + b - c, with ties going to a, then b, as a decoder does. For a
// = 10, b = 20, c = 12 the estimate is 18, so b wins.
[[nodiscard]] std::uint8_t paeth(int a, int b, int c) noexcept {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

void append_filtered_scanline(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                              std::size_t bytes_per_pixel, std::vector<std::uint8_t>& out) {
    // The five candidate rows, kept per thread so that rows allocate nothing.
    thread_local std::vector<std::uint8_t> scratch;
    // The buffer only grows; bytes left from a longer row do no harm, since the loop overwrites
    // every byte that is read later.
    if (scratch.size() < 5 * row.size()) {
        scratch.resize(5 * row.size());
    }
    std::uint8_t* candidates = scratch.data();
    std::array<std::uint64_t, 5> sums{};
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int x = row[i];
        const int a = i >= bytes_per_pixel ? row[i - bytes_per_pixel] : 0;
        const int b = above[i];
        const int c = i >= bytes_per_pixel ? above[i - bytes_per_pixel] : 0;
        // Differences wrap modulo 256, which decoding undoes: 3 - 5 is stored as 254 and costs 2
        // in the sum.
        const std::uint8_t values[5] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x - a),
                                        static_cast<std::uint8_t>(x - b), static_cast<std::uint8_t>(x - (a + b) / 2),
                                        static_cast<std::uint8_t>(x - paeth(a, b, c))};
        for (std::size_t f = 0; f < 5; ++f) {
            candidates[f * row.size() + i] = values[f];
            sums[f] += static_cast<std::uint64_t>(values[f] < 128 ? values[f] : 256 - values[f]);
        }
    }
    const std::size_t best = static_cast<std::size_t>(std::min_element(sums.begin(), sums.end()) - sums.begin());
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), candidates + best * row.size(), candidates + (best + 1) * row.size());
}

}  // namespace velmor::png
