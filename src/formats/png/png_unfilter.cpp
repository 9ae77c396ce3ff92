/*
 * Restores a filtered PNG row by adding to each byte a prediction made from bytes already
 * restored. unfilter_row picks the road: with SSE2, Sub, Average and Paeth go through a loop over
 * whole pixels when the pixel size suits it; Up has its own byte loop, and the rest goes to the
 * scalar version, which also rejects unknown filter numbers. Rows must be restored from top to
 * bottom, because `above` is the finished row before, and a null `above` stands for a row of
 * zeros.
 */
#include "formats/png/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::png {

namespace {

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The estimate a + b - c is cancelled out of the three distances, so it is never computed. For a =
// 100, b = 50, c = 60 they are 10, 40 and 30, and a is chosen. The order of the comparisons
// settles ties and must stay a, b, c.
std::uint8_t paeth(int a, int b, int c) noexcept {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// No byte here depends on another of the same row, so this filter needs no pixel size. Without a
// row above, the prediction is zero and the row is copied.
void unfilter_up(const std::uint8_t* above, const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) noexcept {
    if (above == nullptr) {
        std::memcpy(out, in, bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
    }
}

#if defined(__SSE2__)

// The memcpy permits any alignment, and the 64-bit result leaves room for the shifts in
// pixel_bits.
template <typename T>
std::uint64_t load_bytes(const std::uint8_t* at) noexcept {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The n bytes at `at` as one number, built in registers: a copy of fewer
// bytes than the number holds would go through memory and stall the load.
template <std::size_t n>
std::uint64_t pixel_bits(const std::uint8_t* at) noexcept {
    // Exactly n bytes are read, so the last pixel of a row does not reach past its end. The bytes
    // 01 02 03 become 0x030201.
    if constexpr (n == 3) {
        return load_bytes<std::uint16_t>(at) | (std::uint64_t{at[2]} << 16);
    } else if constexpr (n == 4) {
        return load_bytes<std::uint32_t>(at);
    } else if constexpr (n == 6) {
        return load_bytes<std::uint32_t>(at) | (load_bytes<std::uint16_t>(at + 4) << 32);
    } else {
        return load_bytes<std::uint64_t>(at);
    }
}

template <std::size_t n>
void store_bits(std::uint8_t* at, std::uint64_t bits) noexcept {
    if constexpr (n == 3) {
        const auto low = static_cast<std::uint16_t>(bits);
        std::memcpy(at, &low, 2);
        at[2] = static_cast<std::uint8_t>(bits >> 16);
    } else if constexpr (n == 4) {
        const auto all = static_cast<std::uint32_t>(bits);
        std::memcpy(at, &all, 4);
    } else if constexpr (n == 6) {
        const auto low = static_cast<std::uint32_t>(bits);
        const auto high = static_cast<std::uint16_t>(bits >> 32);
        std::memcpy(at, &low, 4);
        std::memcpy(at + 4, &high, 2);
    } else {
        std::memcpy(at, &bits, 8);
    }
}

// One pixel of up to 8 bytes in the low half, a byte a 16-bit lane.
template <std::size_t n>
__m128i load_pixel(const std::uint8_t* at) noexcept {
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(pixel_bits<n>(at))), _mm_setzero_si128());
}

// The pack saturates instead of wrapping, so each lane must already be within 0 to 255: an
// unmasked 300 would be stored as 255, not 44.
template <std::size_t n>
void store_pixel(std::uint8_t* at, __m128i lanes) noexcept {
    store_bits<n>(at, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes))));
}

// SSE2 has no absolute value for 16-bit lanes, so the larger of x and -x is taken. The differences
// passed in stay within 510 of zero, far from the one value that has no negative.
__m128i absolute(__m128i x) noexcept { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// Works bit by bit, so each lane of the mask must be all ones or all zeros, as the comparisons
// leave it.
__m128i choose(__m128i mask, __m128i yes, __m128i no) noexcept {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Each pixel needs the restored one to its left, so the loop handles one pixel at a time and only
// its channels in parallel. `bytes` must be a multiple of n, or the last load and store would run
// past the row.
template <std::uint8_t filter, std::size_t n>
void unfilter_pixels(const std::uint8_t* above, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t bytes) noexcept {
    __m128i left = _mm_setzero_si128();
    __m128i above_left = _mm_setzero_si128();
    for (std::size_t x = 0; x < bytes; x += n) {
        const __m128i raw = load_pixel<n>(in + x);
        const __m128i up = above != nullptr ? load_pixel<n>(above + x) : _mm_setzero_si128();
        __m128i value;
        if constexpr (filter == kSub) {
            value = _mm_add_epi16(raw, left);
        } else if constexpr (filter == kAverage) {
            // The 16-bit lanes keep the carry of the sum, and the shift rounds down as PNG
            // requires: 255 and 254 give 254.
            value = _mm_add_epi16(raw, _mm_srli_epi16(_mm_add_epi16(left, up), 1));
        } else {
            const __m128i pa = absolute(_mm_sub_epi16(up, above_left));
            const __m128i pb = absolute(_mm_sub_epi16(left, above_left));
            const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(up, left), _mm_add_epi16(above_left, above_left)));
            // The scalar test turned round: a is dropped where pa exceeds pb or pc, so equal
            // distances still favour left, then up, then above_left.
            const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i b_or_c = choose(_mm_cmpgt_epi16(pb, pc), above_left, up);
            value = _mm_add_epi16(raw, choose(not_a, b_or_c, left));
        }
        // Brings the sum back to a byte modulo 256 before it is stored and before it serves as
        // `left` for the next pixel.
        value = _mm_and_si128(value, _mm_set1_epi16(0xFF));
        store_pixel<n>(out + x, value);
        left = value;
        above_left = up;
    }
}

// Pixel sizes known when compiled, so that their loads and stores are single moves.
template <std::uint8_t filter>
void unfilter_pixels_of(std::size_t n, const std::uint8_t* above, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t bytes) noexcept {
    switch (n) {
    case 3:
        unfilter_pixels<filter, 3>(above, in, out, bytes);
        break;
    case 4:
        unfilter_pixels<filter, 4>(above, in, out, bytes);
        break;
    case 6:
        unfilter_pixels<filter, 6>(above, in, out, bytes);
        break;
    // Stands for 8 bytes; unfilter_row lets no other size get here, so a new size needs its own
    // case and a change to that check.
    default:
        unfilter_pixels<filter, 8>(above, in, out, bytes);
        break;
    }
}

#endif

}  // namespace

bool unfilter_row_scalar(std::uint8_t filter, std::size_t pixel_bytes, const std::uint8_t* above,
                         const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) noexcept {
    const std::size_t n = pixel_bytes;
    const auto up = [above](std::size_t i) -> int { return above != nullptr ? above[i] : 0; };
    switch (filter) {
    case kNone:
        std::memcpy(out, in, bytes);
        return true;
    case kSub:
        for (std::size_t i = 0; i < bytes; ++i) {
            // Reads `out` behind the write position, so the bytes must be restored in ascending
            // order. The first n bytes have no left neighbour and take 0.
            out[i] = static_cast<std::uint8_t>(in[i] + (i >= n ? out[i - n] : 0));
        }
        return true;
    case kUp:
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + up(i));
        }
        return true;
    case kAverage:
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] + (((i >= n ? out[i - n] : 0) + up(i)) >> 1));
        }
        return true;
    case kPaeth:
        for (std::size_t i = 0; i < bytes; ++i) {
            const int a = i >= n ? out[i - n] : 0;
            const int c = i >= n ? up(i - n) : 0;
            out[i] = static_cast<std::uint8_t>(in[i] + paeth(a, up(i), c));
        }
        return true;
    // A filter number above 4 is refused before anything is written to `out`.
    default:
        return false;
    }
}

bool unfilter_row(std::uint8_t filter, std::size_t pixel_bytes, const std::uint8_t* above, const std::uint8_t* in,
                  std::uint8_t* out, std::size_t bytes) noexcept {
#if defined(__SSE2__)
    if (filter == kSub || filter == kAverage || filter == kPaeth) {
        // The vector loop takes only these pixel sizes and whole pixels; other rows are restored
        // byte by byte with the same result.
        if ((pixel_bytes != 3 && pixel_bytes != 4 && pixel_bytes != 6 && pixel_bytes != 8) ||
            bytes % pixel_bytes != 0) {
            return unfilter_row_scalar(filter, pixel_bytes, above, in, out, bytes);
        }
        if (filter == kSub) {
            unfilter_pixels_of<kSub>(pixel_bytes, above, in, out, bytes);
        } else if (filter == kAverage) {
            unfilter_pixels_of<kAverage>(pixel_bytes, above, in, out, bytes);
        } else {
            unfilter_pixels_of<kPaeth>(pixel_bytes, above, in, out, bytes);
        }
        return true;
    }
#endif
    if (filter == kUp) {
        unfilter_up(above, in, out, bytes);
        return true;
    }
    return unfilter_row_scalar(filter, pixel_bytes, above, in, out, bytes);
}

}  // namespace velmor::png
