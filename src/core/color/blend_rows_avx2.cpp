// The AVX2 row kernels. Each mode's formula is the scalar one of
// blend_maths.cpp or deep_blend.cpp written over lanes, operation for
// operation in the same order and precision, so every lane gives the scalar
// result bit for bit; the build keeps the compiler from fusing multiplies
// and adds. Integer quotients are taken in float where the float quotient is
// provably the exact floor.

#include "core/color/blend_rows_p.h"

#if VELMOR_AVX2_ROWS

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/color/blend_maths.h"
#include "core/color/deep_blend.h"

namespace velmor::detail {

bool processor_has_avx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace velmor::detail

#pragma GCC push_options
#pragma GCC target("avx2")
// Captureless lambdas over vector lanes get a function-pointer thunk outside
// the target options, never called; GCC warns about its calling convention.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace velmor::detail {

namespace {

using U16 = std::uint16_t __attribute__((vector_size(32)));
using I16 = std::int16_t __attribute__((vector_size(32)));
using I32 = std::int32_t __attribute__((vector_size(32)));
using F32 = float __attribute__((vector_size(32)));
using I64 = long long __attribute__((vector_size(32)));
using F64 = double __attribute__((vector_size(32)));

// Copying through memcpy accepts any alignment and avoids aliasing trouble; rows carry no
// alignment guarantee.
template <class V>
V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes the full 32 bytes at any alignment, so the callers must have that much room at p.
template <class V>
void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// ---- 8-bit separable modes: sixteen channels of 0..255 in 16-bit lanes ----

U16 widen_low(__m256i v) { return (U16)_mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)); }
// Zero-extends the upper sixteen bytes, the partner of widen_low; together they cover the 32 bytes
// of one step in order.
U16 widen_high(__m256i v) { return (U16)_mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)); }
__m256i narrow(U16 low, U16 high) {
    // The pack works inside each 128-bit half and leaves the quarters as low, high, low, high;
    // 0xD8 picks quarters 0, 2, 1, 3 to restore byte order. The pack reads its lanes as signed, so
    // values must stay below 32768, which kernels returning 0..255 satisfy.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16((__m256i)low, (__m256i)high), 0xD8);
}

// ⌊x / 255⌋ for any 16-bit x (a multiply-high by the compiler).
U16 div255(U16 x) { return x / 255; }

U16 min16(U16 a, U16 b) { return a < b ? a : b; }
// Needs signed lanes, because its callers pass differences that can be negative.
I16 clamp_byte16(I16 v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The largest product, 255 × 255 = 65025, still fits an unsigned 16-bit lane. 128 × 128 = 16384
// gives 64.
U16 multiply16(U16 s, U16 b) { return div255(s * b); }
U16 screen16(U16 s, U16 b) { return 255 - div255((255 - s) * (255 - b)); }

// ⌊2·s·b / 255⌋ without leaving 16 bits: 2q + ⌊2r / 255⌋ with s·b = 255q + r.
U16 hard_light16(U16 s, U16 b) {
    // Example with s = 100, b = 104: t = 10400, q1 = 40, r = 200, so q becomes 81, as ⌊20800 /
    // 255⌋ is.
    const U16 t = s * b;
    const U16 q1 = div255(t);
    const U16 r = t - q1 * 255;
    // A true comparison is all ones, that is −1, so subtracting the mask adds 1. The carry starts
    // at r = 128, the first r with 2r ≥ 255.
    const U16 q = q1 + q1 - (U16)(r >= 128);
    // The upper half is 255 − ⌊2(255 − s)(255 − b) / 255⌋ multiplied out, so both halves share q.
    // For s = 200, b = 100, q is 156 and the result 600 − 255 − 156 = 189.
    return s < 128 ? q : 2 * (s + b) - 255 - q;
}

// Adding 127 rounds the quotient to nearest, and 65025 + 127 still fits the lane. For s = b = 128
// it is 64, and the result is 256 − 128 = 128.
U16 exclusion16(U16 s, U16 b) { return s + b - 2 * div255(s * b + 127); }

U16 linear_light16(U16 s, U16 b) {
    const U16 t = b + s + s;
    // Below 256 the unsigned subtraction would wrap to a large number, so those lanes are set to 0
    // instead. s = 200, b = 50 gives 450 − 256 = 194.
    return t < 256 ? 0 : min16(t - 256, U16{} + 255);
}

// Worked in signed lanes, as b − s + 128 runs from −127 to 383 before the clamp. s = 200, b = 50
// gives −22, hence 0.
U16 grain_extract16(U16 s, U16 b) { return (U16)clamp_byte16((I16)b - (I16)s + 128); }
U16 grain_merge16(U16 s, U16 b) { return (U16)clamp_byte16((I16)s + (I16)b - 128); }
// The largest value, 127 × 510 = 64770, fits the lane. For s = b = 200 it is ⌊50800 / 255⌋ = 199.
U16 allanon16(U16 s, U16 b) { return div255(127 * (s + b)); }

// ---- 8-bit modes with quotients: eight channels in 32-bit lanes ----

I32 low32(U16 v) { return (I32)_mm256_cvtepu16_epi32(_mm256_castsi256_si128((__m256i)v)); }
// Zero-extends, so lanes of 32768 and more stay positive; the products of the quotient kernels
// reach that far.
I32 high32(U16 v) { return (I32)_mm256_cvtepu16_epi32(_mm256_extracti128_si256((__m256i)v, 1)); }
U16 join32(I32 low, I32 high) {
    // Like narrow, one size up: the pack saturates to 0..65535 within each half and the
    // permutation restores the order. A lane divided by zero converts to the most negative integer
    // and so packs to 0.
    return (U16)_mm256_permute4x64_epi64(_mm256_packus_epi32((__m256i)low, (__m256i)high), 0xD8);
}

F32 to_float(I32 v) { return __builtin_convertvector(v, F32); }
// Drops the fraction towards zero, which for values that are not negative is the floor.
I32 truncate(F32 v) { return __builtin_convertvector(v, I32); }

// ⌊n / d⌋ for 0 ≤ n and 0 < d with n + d ≤ 2^24: the correctly rounded float
// quotient of two exact integers then lies below the next integer, so
// truncating it is the floor. Lanes outside that range give garbage, which
// every caller selects away.
I32 quotient(I32 n, I32 d) { return truncate(to_float(n) / to_float(d)); }

// ⌊n / d⌋ on 16-bit lanes with 1 ≤ d ≤ 255, through the float quotient.
[[gnu::always_inline]] inline U16 quotient16(U16 n, U16 d) {
    // Splits the sixteen lanes into two groups of eight, because a float needs 32 bits, and joins
    // the quotients in the old order.
    return join32(quotient(low32(n), low32(d)), quotient(high32(n), high32(d)));
}

U16 byte_max() { return U16{} + 255; }

// The quotients below are the scalar ones with the numerator halved along
// with the divisor: ⌊(2x + d) / 2d⌋ = ⌊(x + ⌊d/2⌋) / d⌋ for integers, which
// keeps every numerator within 16 bits.

U16 color_dodge16(U16 s, U16 b) {
    const U16 d = 255 - s;
    // For s = 155, b = 60, d is 100 and q = ⌊(15300 + 50) / 100⌋ = 153. The numerator stays at or
    // below 65152.
    const U16 q = min16(quotient16(255 * b + (d >> 1), d), byte_max());
    // The test of b comes first, so a black backdrop stays 0 even under s = 255. The second test
    // discards the lanes that divided by d = 0.
    return b == 0 ? 0 : (s == 255 ? 255 : q);
}

U16 color_burn16(U16 s, U16 b) {
    // For s = 100, b = 200 this is 255 − ⌊(14025 + 50) / 100⌋ = 115.
    const U16 q = 255 - min16(quotient16(255 * (255 - b) + (s >> 1), s), byte_max());
    // A backdrop of 255 wins over s = 0, where the divisor was zero and q means nothing.
    return b == 255 ? 255 : (s == 0 ? 0 : q);
}

U16 divide16(U16 s, U16 b) {
    // For s = 100, b = 50 the quotient is ⌊(12750 + 50) / 100⌋ = 128. Quotients above 255 are
    // capped before the lanes are narrowed.
    const U16 q = min16(quotient16(255 * b + (s >> 1), s), byte_max());
    // 0 over 0 gives 0, because the backdrop is tested before the divisor.
    return b == 0 ? 0 : (s == 0 ? 255 : q);
}

// The lower half is a colour burn by u = ⌊(510·s + 128) / 256⌋, the upper a
// colour dodge by k = 255 − ⌊(510·(s − 128) + 127) / 254⌋; both parameters
// are taken here in forms that stay within 16 bits.
U16 vivid_light16(U16 s, U16 b) {
    const I16 lower = s < 128;
    // s = 100 gives (25500 + 64) >> 7 = 199.
    const U16 u = (255 * s + 64) >> 7;
    // s = 200 gives 255 − ⌊18423 / 127⌋ = 110; s = 255 gives 0, a divisor whose lanes the last
    // line replaces.
    const U16 k = 255 - (255 * (s - 128) + 63) / 127;  // wraps where s < 128, unused there
    // One division serves both halves, each lane choosing its own numerator and divisor. With b =
    // 100, s = 100 gives ⌊11319 / 199⌋ = 56 and s = 200 gives ⌊25555 / 110⌋ = 232.
    const U16 n = lower ? 255 * (b + u - 255) + ((u - 1) >> 1) : 255 * b + (k >> 1);
    const U16 q = min16(quotient16(n, lower ? u : k), byte_max());
    // Where b + u is below 256 the burn reaches 0, and below 255 its unsigned numerator would have
    // wrapped, so the quotient is ignored there.
    const U16 r = (lower & (b + u < 256)) ? 0 : q;
    return s == 0 ? 0 : (s == 255 ? 255 : r);
}

// Whether the threshold value t of the scalar form exceeds 127, solved for
// the backdrop: no quotient needed.
U16 hard_mix16(U16 s, U16 b) {
    // For s = 200 the bound is 65408 − 51200 = 14208, so b = 56 (14280) switches on and b = 55
    // (14025) does not. The subtraction stays positive for s ≥ 128, the lanes that use it.
    const I16 upper = 255 * b >= 65408 - 256 * s;
    const I16 lower = 255 * (255 - b) < 256 * s;
    // s = 0 needs its own case: the lower test compares with 0 there and would refuse even b =
    // 255.
    const I16 on = s >= 128 ? upper : (s == 0 ? (I16)(b == 255) : lower);
    // The mask is all ones or zero, so keeping its low byte gives 255 or 0.
    return (U16)on & 255;
}

U16 reflect16(U16 s, U16 b) {
    // For s = 155, b = 100 it is 10000 / 100 = 100; b = 200 gives 400 and is capped at 255.
    const U16 q = min16(quotient16(b * b, 255 - s), byte_max());
    // A source of 255 gives 255 for any backdrop, 0 included, and hides the division by zero.
    return s == 255 ? 255 : q;
}

U16 glow16(U16 s, U16 b) { return reflect16(b, s); }

// clamp_byte on float lanes: x − trunc(x) is exact below 256, so this is the
// truncation of x + 0.5 in double that the scalar form takes.
I32 clamp_byte32(F32 x) {
    const I32 t = truncate(x);
    // Tests the fraction instead of adding 0.5 in single precision, where 0.49999997 + 0.5 would
    // round up to 1. 127.5 has the fraction 0.5 and becomes 128.
    const I32 rounded = t - (I32)(x - to_float(t) >= 0.5f);
    // NaN fails the first comparison and gives 0; inputs from 255 up give 255, so out-of-range
    // conversions are never used.
    return x > 0.0f ? (x >= 255.0f ? 255 : rounded) : 0;
}

// The hardware root is correctly rounded, as IEEE 754 asks, so a lane equals a scalar square root.
F32 sqrt32(F32 v) { return (F32)_mm256_sqrt_ps((__m256)v); }

// ---- drivers over byte rows ----

// Thirty-two channel bytes at a time, through a kernel on bytes; with four
// channels every fourth byte keeps what `out` holds.
template <int Channels, class Kernel>
void separable_bytes(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                     std::size_t pixels, Kernel kernel) {
    const std::size_t bytes = pixels * Channels;
    // The top byte of each little-endian word is the fourth byte of a pixel in memory.
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Both inputs are loaded before the store, which is what lets out be the source or backdrop
    // row itself.
    auto step = [&](const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o) {
        __m256i r = kernel(load<__m256i>(s), load<__m256i>(b));
        if constexpr (Channels == 4) {
            r = _mm256_blendv_epi8(r, load<__m256i>(o), keep);
        }
        store(o, r);
    };
    std::size_t i = 0;
    // Steps of 32 bytes hold eight whole four-channel pixels, so the keep mask lines up each time.
    // Three-channel steps cut through pixels, harmless because the channels are independent.
    for (; i + 32 <= bytes; i += 32) {
        step(source + i, backdrop + i, out + i);
    }
    if (i < bytes) {
        // The tail runs through padded copies, so nothing past the row is read or written. Eleven
        // RGB pixels are 33 bytes: one full step and a tail of one byte.
        alignas(32) std::uint8_t s[32] = {};
        alignas(32) std::uint8_t b[32] = {};
        alignas(32) std::uint8_t o[32] = {};
        const std::size_t n = bytes - i;
        std::memcpy(s, source + i, n);
        std::memcpy(b, backdrop + i, n);
        // The old output is copied in too, because with four channels the step takes the fourth
        // bytes from it.
        std::memcpy(o, out + i, n);
        step(s, b, o);
        std::memcpy(out + i, o, n);
    }
}

template <class Kernel>
void separable_bytes(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                     std::size_t pixels, int channels, Kernel kernel) {
    // Turns the run-time channel count into a template argument, keeping the test out of the loop.
    // Anything but 3 is taken as 4, so callers check the count first.
    if (channels == 3) {
        separable_bytes<3>(source, backdrop, out, pixels, kernel);
    } else {
        separable_bytes<4>(source, backdrop, out, pixels, kernel);
    }
}

// Eight packed RGB pixels (24 bytes) as words 0x00BBGGRR, and back.
__m256i rgb_to_words(const std::uint8_t* p) {
    alignas(32) std::uint8_t bytes[32] = {};
    // Exactly 24 bytes are read from the row; loading 32 directly could run past its end.
    std::memcpy(bytes, p, 24);
    // The byte shuffle cannot cross the 128-bit middle, so dword 3 is doubled: the upper half then
    // starts at byte 12, the first byte of pixel 4.
    const __m256i v = _mm256_permutevar8x32_epi32(load<__m256i>(bytes),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    // An index of −1 writes a zero, which clears the fourth byte of each word.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm256_shuffle_epi8(v, spread);
}

void words_to_rgb(__m256i words, std::uint8_t* p) {
    // Drops the fourth byte of each word, leaving twelve packed bytes at the start of each 128-bit
    // half.
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Closes the gap between the halves: dwords 0 to 2 and 4 to 6 become 24 bytes in a row, and
    // the rest is filler.
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, gather),
                                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    // A buffer takes the full vector, so that only 24 bytes reach p and the pixel after them is
    // not overwritten.
    alignas(32) std::uint8_t bytes[32];
    store(bytes, packed);
    std::memcpy(p, bytes, 24);
}

// Eight whole pixels at a time as words 0x??BBGGRR; the kernel returns the
// blended colour in the low three bytes.
template <int Channels, class Kernel>
void whole_pixels(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                  std::size_t pixels, Kernel kernel) {
    std::size_t p = 0;
    if constexpr (Channels == 4) {
        const I32 colour = I32{} + 0x00FFFFFF;
        auto step = [&](const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o) {
            const I32 r = kernel(load<I32>(s), load<I32>(b));
            // The kernel may leave anything in the fourth byte; the one already in out is put
            // back.
            store(o, (r & colour) | (load<I32>(o) & ~colour));
        };
        for (; p + 8 <= pixels; p += 8) {
            step(source + p * 4, backdrop + p * 4, out + p * 4);
        }
        if (p < pixels) {
            alignas(32) std::uint8_t s[32] = {};
            alignas(32) std::uint8_t b[32] = {};
            alignas(32) std::uint8_t o[32] = {};
            const std::size_t n = (pixels - p) * 4;
            // As for separable rows, the last one to seven pixels are worked in zeroed buffers,
            // with out copied in for its fourth bytes.
            std::memcpy(s, source + p * 4, n);
            std::memcpy(b, backdrop + p * 4, n);
            std::memcpy(o, out + p * 4, n);
            step(s, b, o);
            std::memcpy(out + p * 4, o, n);
        }
    } else {
        auto step = [&](const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* o) {
            words_to_rgb((__m256i)kernel((I32)rgb_to_words(s), (I32)rgb_to_words(b)), o);
        };
        for (; p + 8 <= pixels; p += 8) {
            step(source + p * 3, backdrop + p * 3, out + p * 3);
        }
        if (p < pixels) {
            // 24 bytes are enough, since the RGB conversions read and write exactly that many. The
            // output needs no preloading, as all three channels are replaced.
            std::uint8_t s[24] = {};
            std::uint8_t b[24] = {};
            std::uint8_t o[24] = {};
            const std::size_t n = (pixels - p) * 3;
            std::memcpy(s, source + p * 3, n);
            std::memcpy(b, backdrop + p * 3, n);
            step(s, b, o);
            std::memcpy(out + p * 3, o, n);
        }
    }
}

template <class Kernel>
void whole_pixels(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                  std::size_t pixels, int channels, Kernel kernel) {
    // Picks the pixel layout once per row; the kernel sees the same word format for both.
    if (channels == 3) {
        whole_pixels<3>(source, backdrop, out, pixels, kernel);
    } else {
        whole_pixels<4>(source, backdrop, out, pixels, kernel);
    }
}

// c = 0 is red and c = 2 blue. The shift copies the sign bit when the top byte is 128 or more, and
// the mask removes those copies.
I32 channel_of(I32 words, int c) { return (words >> (8 * c)) & 0xFF; }

// ⌊(60·R + 118·G + 22·B + 100) / 200⌋; the quotient rule above holds.
I32 integer_luma(I32 w) {
    // Pure red of 255 gives ⌊(15300 + 100) / 200⌋ = 77. The numerator is at most 51100, far inside
    // the range where quotient is exact.
    return quotient(60 * channel_of(w, 0) + 118 * channel_of(w, 1) + 22 * channel_of(w, 2) + 100,
                    I32{} + 200);
}

// ---- the W3C whole-colour modes in double lanes ----

struct Rgb64 {
    // One vector per channel, each holding the same four pixels.
    F64 r;
    F64 g;
    F64 b;
};

// The operand order matters: on equal values or NaN the first argument is returned, as std::max
// does; min64 matches std::min likewise.
F64 max64(F64 a, F64 b) { return a < b ? b : a; }
F64 min64(F64 a, F64 b) { return b < a ? b : a; }
F64 max3(const Rgb64& c) { return max64(max64(c.r, c.g), c.b); }
F64 min3(const Rgb64& c) { return min64(min64(c.r, c.g), c.b); }
// Summed from left to right; regrouping the terms could change the last bit.
F64 lum(const Rgb64& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Collects the sign bit of the four lanes, which in a comparison mask tells whether the lane is
// set.
bool any(I64 mask) { return _mm256_movemask_pd((__m256d)mask) != 0; }

// Gives the colour c the saturation s: the largest channel becomes s, the smallest 0, and the
// middle one keeps its relative place. For (0.8, 0.2, 0.5) and s = 0.3 the result is (0.3, 0,
// 0.15).
[[gnu::always_inline]] inline Rgb64 set_sat(const Rgb64& c, F64 s) {
    const F64 hi = max3(c);
    const F64 lo = min3(c);
    // The channels the scalar scan settles on: the first maximum and the
    // first minimum; the middle one is the third.
    const I64 max_g_over_r = c.g > c.r;
    const I64 max_is_b = c.b > (max_g_over_r ? c.g : c.r);
    const I64 max_is_g = max_g_over_r & ~max_is_b;
    const I64 max_is_r = ~max_g_over_r & ~max_is_b;
    const I64 min_g_under_r = c.g < c.r;
    const I64 min_is_b = c.b < (min_g_under_r ? c.g : c.r);
    const I64 min_is_g = min_g_under_r & ~min_is_b;
    const I64 min_is_r = ~min_g_under_r & ~min_is_b;
    // Only a gray pixel has the same channel as maximum and minimum, and its middle value is not
    // used.
    const F64 mid = (~max_is_r & ~min_is_r) ? c.r : ((~max_is_g & ~min_is_g) ? c.g : c.b);
    // Divides by zero for gray pixels; channel() replaces those lanes with 0.
    const F64 mid_out = (mid - lo) * s / (hi - lo);
    const F64 zero = F64{};
    const I64 chromatic = hi > lo;
    auto channel = [&](I64 is_max, I64 is_min) {
        return chromatic ? (is_max ? s : (is_min ? zero : mid_out)) : zero;
    };
    return {channel(max_is_r, min_is_r), channel(max_is_g, min_is_g), channel(max_is_b, min_is_b)};
}

// Shifts all channels by one amount so the luminance becomes l, then, when clipping is on, scales
// the colour towards its luminance until it fits 0..1.
[[gnu::always_inline]] inline Rgb64 set_lum(const Rgb64& c, F64 l, bool clip_color) {
    const F64 d = l - lum(c);
    Rgb64 out = {c.r + d, c.g + d, c.b + d};
    // Without clipping, channels may leave 0..1; the deep path asks for this in the linear domain.
    if (!clip_color) {
        return out;
    }
    // Luminance, minimum and maximum are all taken before either correction, so the second one
    // works with the original maximum even after the first has changed the colour.
    const F64 shifted = lum(out);
    const F64 n = min3(out);
    const F64 x = max3(out);
    // The second condition keeps the divisor above zero.
    const I64 below = (n < 0.0) & (shifted - n > 0.0);
    // When no lane needs it the divisions are skipped; when some do, the others pass through fix
    // unchanged.
    if (any(below)) {
        const F64 span = shifted - n;
        // Brings the minimum to 0: with luminance 0.2 and minimum −0.2, that channel becomes 0.2 −
        // 0.4 × 0.2 / 0.4 = 0.
        auto fix = [&](F64 v) { return below ? shifted + (v - shifted) * shifted / span : v; };
        out = {fix(out.r), fix(out.g), fix(out.b)};
    }
    const I64 above = (x > 1.0) & (x - shifted > 0.0);
    if (any(above)) {
        const F64 span = x - shifted;
        const F64 room = 1.0 - shifted;
        // Brings the maximum to 1: with luminance 0.8 and maximum 1.2, that channel becomes 0.8 +
        // 0.4 × 0.2 / 0.4 = 1.
        auto fix = [&](F64 v) { return above ? shifted + (v - shifted) * room / span : v; };
        out = {fix(out.r), fix(out.g), fix(out.b)};
    }
    return out;
}

[[gnu::always_inline]] inline Rgb64 non_separable(const Rgb64& s, const Rgb64& b, BlendMode mode, bool clip_color) {
    switch (mode) {
    // Saturation is set before luminance, because set_sat moves the luminance and set_lum then
    // corrects it. Hue, saturation and color all end on the luminance of the backdrop; only the
    // default takes that of the source.
    case BlendMode::hue: return set_lum(set_sat(s, max3(b) - min3(b)), lum(b), clip_color);
    case BlendMode::saturation: return set_lum(set_sat(b, max3(s) - min3(s)), lum(b), clip_color);
    case BlendMode::color: return set_lum(s, lum(b), clip_color);
    default: return set_lum(b, lum(s), clip_color);  // luminosity
    }
}

// v / 255 in double, divided as the scalar maths divides (a table gather
// is slower).
F64 unit_of(__m128i bytes) { return (F64)_mm256_cvtepi32_pd(bytes) / 255.0; }

// clamp_byte of the product converted to single precision, as unit_to_byte.
__m128i unit_to_byte(F64 v) {
    // The trip through single precision rounds the product to a float, and the widening back lets
    // 0.5 be added without a second rounding.
    const F64 f = (F64)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)(v * 255.0)));
    // NaN fails the first test and gives 0. A value of 0.5 becomes 127.5, then 128.0, and
    // truncates to 128.
    const F64 clamped = f > 0.0 ? (f >= 255.0 ? F64{} + 255.0 : f + 0.5) : F64{};
    return _mm256_cvttpd_epi32((__m256d)clamped);
}

// Four pixels as words 0x??BBGGRR through a blend of unit colours in
// double, and back to bytes.
template <class Blend>
[[gnu::always_inline]] inline __m128i unit_colour_words(__m128i sw, __m128i bw, Blend blend) {
    // Moves channel c of each word to the bottom, masks it and scales it to 0..1.
    auto unit = [](__m128i w, int c) {
        return unit_of(_mm_and_si128(_mm_srli_epi32(w, 8 * c), _mm_set1_epi32(0xFF)));
    };
    const Rgb64 s = {unit(sw, 0), unit(sw, 1), unit(sw, 2)};
    const Rgb64 b = {unit(bw, 0), unit(bw, 1), unit(bw, 2)};
    const Rgb64 r = blend(s, b);
    // Each channel is already 0..255, so the shifted parts do not overlap. The top byte stays 0,
    // and whole_pixels fills it in where there is one.
    return _mm_or_si128(_mm_or_si128(unit_to_byte(r.r), _mm_slli_epi32(unit_to_byte(r.g), 8)),
                        _mm_slli_epi32(unit_to_byte(r.b), 16));
}

// Runs the eight pixels as two groups of four, as many as a vector of doubles holds, and joins
// them in order.
template <class Blend>
[[gnu::always_inline]] inline I32 unit_colour_8(I32 sw, I32 bw, Blend blend) {
    const auto s = (__m256i)sw;
    const auto b = (__m256i)bw;
    const __m128i low = unit_colour_words(_mm256_castsi256_si128(s), _mm256_castsi256_si128(b), blend);
    const __m128i high =
        unit_colour_words(_mm256_extracti128_si256(s, 1), _mm256_extracti128_si256(b, 1), blend);
    return (I32)_mm256_set_m128i(high, low);
}

template <BlendMode Mode>
I32 non_separable_8(I32 sw, I32 bw) {
    return unit_colour_8(sw, bw, [](const Rgb64& s, const Rgb64& b) {
        // Byte results always clip, unlike deep ones. Mode is a template argument, so the switch
        // in non_separable is settled when compiling.
        return non_separable(s, b, Mode, true);
    });
}

// ---- GIMP's HSV and HSL modes (34 to 37) in double lanes ----

F64 clamp01(F64 v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
// Clamps each channel by itself; NaN fails both comparisons and passes through.
Rgb64 clamp01(const Rgb64& c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b)}; }
Rgb64 gray(F64 v) { return {v, v, v}; }
// Chooses by lane and not by branch: both colours are computed in full, and the lanes that are not
// wanted may hold NaN.
Rgb64 pick(I64 mask, const Rgb64& a, const Rgb64& b) {
    return {mask ? a.r : b.r, mask ? a.g : b.g, mask ? a.b : b.b};
}
F64 floor64(F64 v) { return (F64)_mm256_floor_pd((__m256d)v); }

// The hue before it is wrapped, where max > min.
F64 raw_hue(const Rgb64& c, F64 hi, F64 lo) {
    const F64 d = hi - lo;
    // Red is tested first and green second, so a tie for the maximum falls to the earlier channel.
    const I64 red = hi == c.r;
    const I64 green = ~red & (hi == c.g);
    // The hue counts in sixths of the circle. For (0, 0.5, 1) blue is the maximum and the hue is 4
    // + (0 − 0.5) / 1 = 3.5. Near red it can be negative, down to −1.
    const F64 base = red ? 0.0 : (green ? 2.0 : 4.0);
    const F64 q = (red ? c.g - c.b : (green ? c.b - c.r : c.r - c.g)) / d;
    return red ? q : base + q;
}

// Maps a hue in sixths to a fraction of the circle; subtracting the floor lifts negative ones, so
// −1 becomes −1/6 + 1 = 5/6.
F64 wrapped_unit(F64 h) { return h / 6.0 - floor64(h / 6.0); }

struct Hsv64 {
    // A lane mask, set where the pixel has a saturation above 0; elsewhere the hue is 0 and
    // carries no meaning.
    I64 chromatic;
    // In sixths of the circle, the unit from_hsv expects, and not the 0..1 fraction that from_hsl
    // takes.
    F64 hue;
    F64 saturation;
    F64 value;
};

[[gnu::always_inline]] inline Hsv64 to_hsv(const Rgb64& c) {
    const F64 hi = max3(c);
    const F64 lo = min3(c);
    const I64 differ = hi != lo;
    const F64 zero = F64{};
    const F64 hue = differ ? wrapped_unit(raw_hue(c, hi, lo)) * 6.0 : zero;
    // Channels here are never negative, so hi is above 0 wherever the two differ. The divisions of
    // gray lanes are selected away.
    const F64 saturation = differ ? (hi - lo) / hi : zero;
    return {differ & (saturation != 0.0), hue, saturation, hi};
}

// Rebuilds a colour from the sextant and the position inside it. h = 3.5, s = 1, v = 1 gives f =
// 0.5, p = 0, q = 0.5 and sextant 3, hence (0, 0.5, 1), the inverse of the raw_hue example.
[[gnu::always_inline]] inline Rgb64 from_hsv(F64 h, F64 s, F64 v) {
    const F64 i = floor64(h);
    const F64 f = h - i;
    const F64 p = v * (1.0 - s);
    const F64 q = v * (1.0 - s * f);
    const F64 t = v * (1.0 - s * (1.0 - f));
    // A hue of exactly 6 belongs to sextant 0 again, and a negative one is moved up by a turn.
    F64 sextant = i >= 6.0 ? i - 6.0 : i;
    sextant = sextant < 0.0 ? sextant + 6.0 : sextant;
    const I64 s0 = sextant == 0.0;
    const I64 s1 = sextant == 1.0;
    const I64 s2 = sextant == 2.0;
    const I64 s3 = sextant == 3.0;
    const I64 s4 = sextant == 4.0;
    // Takes whatever the five tests left over, so each lane has exactly one sextant.
    const I64 s5 = ~(s0 | s1 | s2 | s3 | s4);
    return {(s0 | s5) ? v : (s1 ? q : (s4 ? t : p)), (s1 | s2) ? v : (s0 ? t : (s3 ? q : p)),
            (s3 | s4) ? v : (s2 ? t : (s5 ? q : p))};
}

F64 hsl_channel(F64 p, F64 q, F64 t) {
    // One wrap is enough, because the callers pass a hue in 0..1 shifted by at most a third.
    t = t < 0.0 ? t + 1.0 : (t > 1.0 ? t - 1.0 : t);
    const F64 rising = p + (q - p) * 6.0 * t;
    const F64 falling = p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    // Walks the four parts of the channel curve: up from p to q, flat at q, down again, flat at p.
    // Each part is computed for all lanes and the position selects one.
    return t < 1.0 / 6.0 ? rising : (t < 0.5 ? q : (t < 2.0 / 3.0 ? falling : p));
}

[[gnu::always_inline]] inline Rgb64 from_hsl(F64 h, F64 s, F64 l) {
    const F64 q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const F64 p = 2.0 * l - q;
    // Red and blue read the same curve a third of a turn ahead and behind. With h = 0, s = 1, l =
    // 0.5, q is 1 and p is 0: red sits at 1/3 on the plateau, green and blue at the foot, which is
    // pure red.
    return {hsl_channel(p, q, h + 1.0 / 3.0), hsl_channel(p, q, h), hsl_channel(p, q, h - 1.0 / 3.0)};
}

template <BlendMode Mode>
[[gnu::always_inline]] inline Rgb64 gimp_hsv_blend(const Rgb64& s, const Rgb64& b) {
    if constexpr (Mode == BlendMode::hsl_color) {
        const F64 hi = max3(s);
        const F64 lo = min3(s);
        // Only the lightness comes from the backdrop; hue and saturation are those of the source.
        const F64 lightness = (max3(b) + min3(b)) / 2.0;
        const I64 differ = hi != lo;
        const F64 zero = F64{};
        const F64 l_s = (hi + lo) / 2.0;
        const F64 hue = differ ? wrapped_unit(raw_hue(s, hi, lo)) : zero;
        // Where the channels differ neither divisor is 0: hi is above 0, and lo is below 1.
        const F64 saturation =
            differ ? (l_s <= 0.5 ? (hi - lo) / (hi + lo) : (hi - lo) / (2.0 - hi - lo)) : zero;
        // A gray source has no hue to give, so the result is the gray of the backdrop's lightness.
        return clamp01(pick(saturation == 0.0, gray(lightness), from_hsl(hue, saturation, lightness)));
    } else {
        const Hsv64 hs = to_hsv(s);
        const Hsv64 hb = to_hsv(b);
        if constexpr (Mode == BlendMode::hsv_hue) {
            // A gray source leaves the backdrop as it is. Under a coloured source, a gray backdrop
            // stays the gray of its value, having no saturation to carry the new hue.
            return clamp01(pick(~hs.chromatic, b,
                                pick(~hb.chromatic, gray(hb.value),
                                     from_hsv(hs.hue, hb.saturation, hb.value))));
        } else if constexpr (Mode == BlendMode::hsv_saturation) {
            // A gray source removes the colour and leaves the backdrop's value as gray. A gray
            // backdrop under a coloured source uses hue 0, which to_hsv stored for it.
            return clamp01(pick(~hs.chromatic, gray(hb.value), from_hsv(hb.hue, hs.saturation, hb.value)));
        } else {  // hsv value
            // Here it is the backdrop that must have colour; otherwise the value of the source
            // becomes a gray.
            return clamp01(pick(~hb.chromatic, gray(hs.value), from_hsv(hb.hue, hb.saturation, hs.value)));
        }
    }
}

template <BlendMode Mode>
I32 gimp_hsv_8(I32 sw, I32 bw) {
    // Shares the byte conversion of the W3C modes, so the two families differ only in the unit
    // blend.
    return unit_colour_8(sw, bw, [](const Rgb64& s, const Rgb64& b) { return gimp_hsv_blend<Mode>(s, b); });
}

// GIMP's luma darken (43) and lighten (44) only: the whole source or the
// whole backdrop by the luminance of the linearised colours.
I64 luma_takes_source(__m128i sw, __m128i bw, const double* linear, bool darker) {
    auto luminance = [linear](__m128i w) {
        auto channel = [&](int c) {
            // Looks up four table entries at once by byte value; the scale of 8 is the size of a
            // double, and the full mask makes all lanes load.
            return (F64)_mm256_mask_i32gather_pd(
                _mm256_setzero_pd(), linear, _mm_and_si128(_mm_srli_epi32(w, 8 * c), _mm_set1_epi32(0xFF)),
                _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
        };
        return 0.2225045 * channel(0) + 0.7168786 * channel(1) + 0.0606169 * channel(2);
    };
    const F64 ys = luminance(sw);
    const F64 yb = luminance(bw);
    // Both directions include equality, so a pixel of equal luminance takes the source in either
    // mode, unlike darker_color and lighter_color.
    return darker ? ys <= yb : ys >= yb;
}

I32 luma_only_8(I32 sw, I32 bw, const double* linear, bool darker) {
    const auto s = (__m256i)sw;
    const auto b = (__m256i)bw;
    const auto low = (__m256i)luma_takes_source(_mm256_castsi256_si128(s), _mm256_castsi256_si128(b),
                                                linear, darker);
    const auto high = (__m256i)luma_takes_source(_mm256_extracti128_si256(s, 1),
                                                 _mm256_extracti128_si256(b, 1), linear, darker);
    // The low 32 bits of each 64-bit mask, in pixel order.
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    // Each comparison gave one 64-bit mask per pixel. The low halves of both groups are gathered
    // and blended, with 0xF0 taking the upper four from the second group, into one 32-bit mask per
    // pixel.
    const I32 take = (I32)_mm256_blend_epi32(_mm256_permutevar8x32_epi32(low, pick),
                                             _mm256_permutevar8x32_epi32(high, pick), 0xF0);
    // Selects whole words, so a pixel never mixes channels of the two colours.
    return take ? sw : bw;
}

// ---- deep rows: eight floats on the 8-bit scale per step ----

F32 abs32(F32 v) { return (F32)((I32)v & 0x7FFFFFFF); }
// NaN fails both comparisons and stays NaN.
F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// std::min(a, b) and std::max(a, b), NaN cases included.
F32 lane_min(F32 a, F32 b) { return b < a ? b : a; }
// The second argument wins only when strictly greater, so a NaN in either place returns the first
// one. Swapping arguments would change that case.
F32 lane_max(F32 a, F32 b) { return a < b ? b : a; }

F32 vivid_light_unit(F32 s, F32 b) {
    // The lower half burns by 2s: s = 0.25, b = 0.75 gives 1 − 0.25 / 0.5 = 0.5.
    const F32 lower = lane_max(F32{}, 1.0f - (1.0f - b) / (2.0f * s));
    // The upper half dodges: s = 0.75, b = 0.25 gives 0.25 / 0.5 = 0.5, and the result is capped
    // at 1.
    const F32 upper = lane_min(b / (2.0f * (1.0f - s)), F32{} + 1.0f);
    // The ends are tested first, since s = 0 and s = 1 are where the two forms divide by zero.
    return s <= 0.0f ? 0.0f : (s >= 1.0f ? 1.0f : (s < 0.5f ? lower : upper));
}

// lroundf of 255·v for v in 0..1: trunc plus the exact fraction test.
I32 round_unit_byte(F32 v) {
    const F32 x = 255.0f * v;
    const I32 t = truncate(x);
    // Subtracting the mask adds 1 where the fraction is a half or more: 0.5 becomes 127.5 and then
    // 128.
    return t - (I32)(x - to_float(t) >= 0.5f);
}

// Turns a kernel on 0..1 into one on the 8-bit scale. With ClampInputs false, values outside
// 0..255 reach the kernel as they are; the output is not clamped here in either case.
template <bool ClampInputs, class Kernel>
auto scaled(Kernel kernel) {
    return [kernel](F32 s, F32 b) {
        F32 su = s / 255.0f;
        F32 bu = b / 255.0f;
        if constexpr (ClampInputs) {
            su = clamp01(su);
            bu = clamp01(bu);
        }
        return kernel(su, bu) * 255.0f;
    };
}

template <int Channels, class Kernel>
void deep_separable(const float* source, const float* backdrop, float* out, std::size_t pixels,
                    Kernel kernel) {
    const std::size_t floats = pixels * Channels;
    // Marks lanes 3 and 7, the fourth channels of the two pixels in a step.
    const I32 keep = Channels == 4 ? I32{0, 0, 0, -1, 0, 0, 0, -1} : I32{};
    auto step = [&](const float* s, const float* b, float* o) {
        const F32 r = kernel(load<F32>(s), load<F32>(b));
        if constexpr (Channels == 4) {
            // Reads out just before storing, so the fourth channel is handed back unchanged.
            store(o, keep ? load<F32>(o) : r);
        } else {
            store(o, r);
        }
    };
    std::size_t i = 0;
    for (; i + 8 <= floats; i += 8) {
        step(source + i, backdrop + i, out + i);
    }
    // The tail is padded with zeros as in the byte driver. Three RGB pixels are nine floats: one
    // full step and a tail of one float. The padding is computed but not copied out.
    if (i < floats) {
        alignas(32) float s[8] = {};
        alignas(32) float b[8] = {};
        alignas(32) float o[8] = {};
        const std::size_t n = floats - i;
        std::memcpy(s, source + i, n * sizeof(float));
        std::memcpy(b, backdrop + i, n * sizeof(float));
        std::memcpy(o, out + i, n * sizeof(float));
        step(s, b, o);
        std::memcpy(out + i, o, n * sizeof(float));
    }
}

template <class Kernel>
void deep_separable(const float* source, const float* backdrop, float* out, std::size_t pixels,
                    int channels, Kernel kernel) {
    // As with bytes, the channel count is settled before the loop and anything but 3 means 4.
    if (channels == 3) {
        deep_separable<3>(source, backdrop, out, pixels, kernel);
    } else {
        deep_separable<4>(source, backdrop, out, pixels, kernel);
    }
}

// Eight whole deep pixels at a time, channel planes apart.
struct Planes {
    F32 r;
    F32 g;
    F32 b;
};

template <class Kernel>
void deep_whole_pixels(const float* source, const float* backdrop, float* out, std::size_t pixels,
                       int channels, Kernel kernel) {
    const auto step = static_cast<std::size_t>(channels);
    for (std::size_t p = 0; p < pixels; p += 8) {
        const std::size_t n = std::min<std::size_t>(8, pixels - p);
        // Zeroed for each group, so a last group shorter than eight runs the kernel on black
        // pixels, whose results are not written.
        alignas(32) float planes[6][8] = {};
        // Reads all pixels of the group before any is stored, so out may be either input row. A
        // fourth channel is neither read nor written.
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t i = (p + j) * step;
            for (int c = 0; c < 3; ++c) {
                planes[c][j] = source[i + c];
                planes[3 + c][j] = backdrop[i + c];
            }
        }
        const Planes s = {load<F32>(planes[0]), load<F32>(planes[1]), load<F32>(planes[2])};
        const Planes b = {load<F32>(planes[3]), load<F32>(planes[4]), load<F32>(planes[5])};
        const Planes r = kernel(s, b);
        store(planes[0], r.r);
        store(planes[1], r.g);
        store(planes[2], r.b);
        // Stops at n, not at eight, so nothing is written past the row.
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t i = (p + j) * step;
            for (int c = 0; c < 3; ++c) {
                out[i + c] = planes[c][j];
            }
        }
    }
}

// A double vector holds half as many values, so eight floats are split in two. The widening is
// exact.
F64 low_doubles(F32 v) { return (F64)_mm256_cvtps_pd(_mm256_castps256_ps128((__m256)v)); }
F64 high_doubles(F32 v) { return (F64)_mm256_cvtps_pd(_mm256_extractf128_ps((__m256)v, 1)); }
// Rounds each double to the nearest float and puts the halves back in pixel order.
F32 join_floats(F64 low, F64 high) {
    return (F32)_mm256_set_m128(_mm256_cvtpd_ps((__m256d)high), _mm256_cvtpd_ps((__m256d)low));
}

template <BlendMode Mode>
Planes non_separable_deep(const Planes& source, const Planes& backdrop, bool clip_color) {
    // Channels divided in single precision, worked in double.
    const Planes s = {source.r / 255.0f, source.g / 255.0f, source.b / 255.0f};
    const Planes b = {backdrop.r / 255.0f, backdrop.g / 255.0f, backdrop.b / 255.0f};
    // Works four of the eight pixels; part widens either the lower or the upper lanes of a plane.
    auto half = [&](auto part) {
        const Rgb64 r = non_separable({part(s.r), part(s.g), part(s.b)},
                                      {part(b.r), part(b.g), part(b.b)}, Mode, clip_color);
        // Scales back while still in double, so the narrowing in join_floats is the last rounding.
        return Rgb64{r.r * 255.0, r.g * 255.0, r.b * 255.0};
    };
    const Rgb64 low = half([](F32 v) { return low_doubles(v); });
    const Rgb64 high = half([](F32 v) { return high_doubles(v); });
    return {join_floats(low.r, high.r), join_floats(low.g, high.g), join_floats(low.b, high.b)};
}

// Computed on the 8-bit scale without clamping; it serves only to compare two pixels.
F32 deep_luma(const Planes& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

template <bool Darker>
Planes darker_lighter_deep(const Planes& s, const Planes& b) {
    // Strict both ways, so pixels of equal luma keep the backdrop.
    const I32 take = Darker ? deep_luma(s) < deep_luma(b) : deep_luma(s) > deep_luma(b);
    return {take ? s.r : b.r, take ? s.g : b.g, take ? s.b : b.b};
}

// Expands to a complete case that runs the row and returns true; the expression sees the source as
// s and the backdrop as b.
#define VELMOR_BYTES8(mode_name, ...)                                                            \
    case BlendMode::mode_name:                                                                   \
        separable_bytes(source, backdrop, out, pixels, channels,                                 \
                        [](__m256i s, __m256i b) { return __VA_ARGS__; });                       \
        return true;

// Runs a 16-bit kernel on both halves of the 32 bytes. It uses the local names of
// blend_rgb_row_avx2, so it works only inside a function with the same parameters.
#define VELMOR_BYTES16(mode_name, kernel_name)                                                   \
    case BlendMode::mode_name:                                                                   \
        separable_bytes(source, backdrop, out, pixels, channels, [](__m256i s, __m256i b) {      \
            return narrow(kernel_name(widen_low(s), widen_low(b)),                               \
                          kernel_name(widen_high(s), widen_high(b)));                            \
        });                                                                                      \
        return true;

// Uses the mode name twice, as case label and as template argument, so the two cannot drift apart.
#define VELMOR_WHOLE_COLOUR(mode_name, kernel_name)                                              \
    case BlendMode::mode_name:                                                                   \
        whole_pixels(source, backdrop, out, pixels, channels, [](I32 s, I32 b) {                 \
            return kernel_name<BlendMode::mode_name>(s, b);                                      \
        });                                                                                      \
        return true;

}  // namespace

// Returns true once the row is written and false before touching out. There is no case for normal,
// soft light, the LCh modes or the modes blend_rgb_row has already served from a table. The
// channel count must be 3 or 4.
bool blend_rgb_row_avx2(const std::uint8_t* source, const std::uint8_t* backdrop,
                        std::uint8_t* out, std::size_t pixels, int channels,
                        BlendMode mode) noexcept {
    switch (mode) {
        // Argument order matters in the cases that follow, as subtract is b − s. Worked values for
        // s = 200, b = 100: linear burn gives 200 − 155 = 45, and negation gives min(255, 55 +
        // 155) = 210.
        VELMOR_BYTES16(multiply, multiply16)
        VELMOR_BYTES16(screen, screen16)
        VELMOR_BYTES16(hard_light, hard_light16)
        // The modes saturating byte arithmetic gives exactly.
        VELMOR_BYTES8(darken, _mm256_min_epu8(s, b))
        VELMOR_BYTES8(lighten, _mm256_max_epu8(s, b))
        VELMOR_BYTES8(difference, _mm256_or_si256(_mm256_subs_epu8(s, b), _mm256_subs_epu8(b, s)))
        VELMOR_BYTES8(linear_dodge, _mm256_adds_epu8(s, b))
        VELMOR_BYTES8(subtract, _mm256_subs_epu8(b, s))
        // s − (255 − b), stopping at 0.
        VELMOR_BYTES8(linear_burn, _mm256_subs_epu8(s, _mm256_xor_si256(b, _mm256_set1_epi8(-1))))
        // s + b up to 255, else (255 − s) + (255 − b).
        VELMOR_BYTES8(negation, _mm256_min_epu8(_mm256_adds_epu8(s, b),
                                                _mm256_adds_epu8(_mm256_xor_si256(s, _mm256_set1_epi8(-1)),
                                                                 _mm256_xor_si256(b, _mm256_set1_epi8(-1)))))
        // 2s wraps to 2s − 256 exactly where s ≥ 128.
        VELMOR_BYTES8(pin_light, _mm256_blendv_epi8(_mm256_min_epu8(b, _mm256_add_epi8(s, s)),
                                                    _mm256_max_epu8(b, _mm256_add_epi8(s, s)), s))
        VELMOR_BYTES8(xor_, _mm256_xor_si256(s, b))
        VELMOR_BYTES16(exclusion, exclusion16)
        VELMOR_BYTES16(linear_light, linear_light16)
        VELMOR_BYTES16(grain_extract, grain_extract16)
        VELMOR_BYTES16(grain_merge, grain_merge16)
        VELMOR_BYTES16(allanon, allanon16)
        VELMOR_BYTES16(color_dodge, color_dodge16)
        VELMOR_BYTES16(color_burn, color_burn16)
        VELMOR_BYTES16(divide, divide16)
        VELMOR_BYTES16(vivid_light, vivid_light16)
        VELMOR_BYTES16(hard_mix, hard_mix16)
        VELMOR_BYTES16(reflect, reflect16)
        VELMOR_BYTES16(glow, glow16)
        VELMOR_WHOLE_COLOUR(hue, non_separable_8)
        VELMOR_WHOLE_COLOUR(saturation, non_separable_8)
        VELMOR_WHOLE_COLOUR(color, non_separable_8)
        VELMOR_WHOLE_COLOUR(luminosity, non_separable_8)
        VELMOR_WHOLE_COLOUR(hsv_hue, gimp_hsv_8)
        VELMOR_WHOLE_COLOUR(hsv_saturation, gimp_hsv_8)
        VELMOR_WHOLE_COLOUR(hsl_color, gimp_hsv_8)
        VELMOR_WHOLE_COLOUR(hsv_value, gimp_hsv_8)
    case BlendMode::overlay:
        // Overlay is hard light with the roles exchanged: the backdrop decides between multiply
        // and screen.
        separable_bytes(source, backdrop, out, pixels, channels, [](__m256i s, __m256i b) {
            return narrow(hard_light16(widen_low(b), widen_low(s)), hard_light16(widen_high(b), widen_high(s)));
        });
        return true;
    case BlendMode::darker_color:
        // Ties keep the backdrop. The comparison is on whole-number luma, so colours that differ
        // slightly can tie.
        whole_pixels(source, backdrop, out, pixels, channels,
                     [](I32 s, I32 b) { return integer_luma(s) < integer_luma(b) ? s : b; });
        return true;
    case BlendMode::luma_darken_only:
    case BlendMode::luma_lighten_only: {
        // Fetched once per row, which keeps the check of the table's static initialisation out of
        // the loop.
        const double* linear = gimp_linear_of_bytes();
        const bool darker = mode == BlendMode::luma_darken_only;
        whole_pixels(source, backdrop, out, pixels, channels,
                     [linear, darker](I32 s, I32 b) { return luma_only_8(s, b, linear, darker); });
        return true;
    }
    case BlendMode::lighter_color:
        whole_pixels(source, backdrop, out, pixels, channels,
                     [](I32 s, I32 b) { return integer_luma(s) > integer_luma(b) ? s : b; });
        return true;
    default:
        return false;
    }
}

#undef VELMOR_BYTES8
#undef VELMOR_BYTES16
#undef VELMOR_WHOLE_COLOUR

// Like the byte macros, with a flag for whether the inputs are clamped to 0..1 before the
// expression.
#define VELMOR_DEEP(mode_name, clamp_inputs, ...)                                                \
    case BlendMode::mode_name:                                                                   \
        deep_separable(source, backdrop, out, pixels, channels,                                  \
                       scaled<clamp_inputs>([](F32 s, F32 b) { return __VA_ARGS__; }));           \
        return true;

// Clipping is the opposite of linear: display-encoded rows are pulled back into 0..1, linear ones
// may go beyond.
#define VELMOR_DEEP_NON_SEPARABLE(mode_name)                                                     \
    case BlendMode::mode_name:                                                                   \
        deep_whole_pixels(source, backdrop, out, pixels, channels,                               \
                          [linear](const Planes& s, const Planes& b) {                           \
                              return non_separable_deep<BlendMode::mode_name>(s, b, !linear);    \
                          });                                                                    \
        return true;

bool blend_rgb_deep_row_avx2(const float* source, const float* backdrop, float* out,
                             std::size_t pixels, int channels, BlendMode mode,
                             DeepDomain domain) noexcept {
    // The domain changes only the four whole-colour modes, linear dodge and divide; all other
    // cases ignore it.
    const bool linear = domain == DeepDomain::linear;
    switch (mode) {
    case BlendMode::pass_through:
    case BlendMode::normal:
    case BlendMode::dissolve:
        // Still divides by 255 and multiplies back, since the two roundings can differ from a
        // plain copy in the last bit.
        deep_separable(source, backdrop, out, pixels, channels,
                       scaled<false>([](F32 s, F32) { return s; }));
        return true;
        // The unclamped modes let bright values count in full: multiply of 510 and 127.5 is 2 ×
        // 0.5 = 1, stored as 255. The clamped ones would treat 510 as 255.
        VELMOR_DEEP(multiply, false, b * s)
        VELMOR_DEEP(darken, false, lane_min(b, s))
        VELMOR_DEEP(lighten, false, lane_max(b, s))
        VELMOR_DEEP(difference, false, abs32(b - s))
        VELMOR_DEEP(subtract, false, lane_max(b - s, F32{}))
        VELMOR_DEEP(screen, true, 1.0f - (1.0f - s) * (1.0f - b))
        VELMOR_DEEP(hard_light, true, s < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b))
        VELMOR_DEEP(overlay, true, b < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b))
        VELMOR_DEEP(color_dodge, true,
                    b <= 0.0f ? 0.0f : (s >= 1.0f ? 1.0f : lane_min(b / (1.0f - s), F32{} + 1.0f)))
        VELMOR_DEEP(color_burn, true,
                    b >= 1.0f ? 1.0f : (s <= 0.0f ? 0.0f : 1.0f - lane_min((1.0f - b) / s, F32{} + 1.0f)))
        VELMOR_DEEP(soft_light, true,
                    s <= 0.5f ? b - (1.0f - 2.0f * s) * b * (1.0f - b)
                              : ((b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : sqrt32(b)) - b) *
                                        (2.0f * s - 1.0f) +
                                    b)
        VELMOR_DEEP(linear_burn, true, lane_max(s + b - 1.0f, F32{}))
        VELMOR_DEEP(pin_light, true, s < 0.5f ? lane_min(b, 2.0f * s) : lane_max(b, 2.0f * s - 1.0f))
        VELMOR_DEEP(exclusion, true, s + b - 2.0f * s * b)
        VELMOR_DEEP(vivid_light, true, vivid_light_unit(s, b))
        VELMOR_DEEP(linear_light, true, clamp01(2.0f * s + b - 1.0f))
        VELMOR_DEEP(hard_mix, true, vivid_light_unit(s, b) > 0.5f ? 1.0f : 0.0f)
        VELMOR_DEEP(reflect, true, s >= 1.0f ? 1.0f : lane_min(b * b / (1.0f - s), F32{} + 1.0f))
        VELMOR_DEEP(glow, true, b >= 1.0f ? 1.0f : lane_min(s * s / (1.0f - b), F32{} + 1.0f))
        VELMOR_DEEP(negation, true, 1.0f - abs32(1.0f - s - b))
        VELMOR_DEEP(grain_extract, true, clamp01(b - s + 0.5f))
        VELMOR_DEEP(grain_merge, true, clamp01(s + b - 0.5f))
        VELMOR_DEEP_NON_SEPARABLE(hue)
        VELMOR_DEEP_NON_SEPARABLE(saturation)
        VELMOR_DEEP_NON_SEPARABLE(color)
        VELMOR_DEEP_NON_SEPARABLE(luminosity)
    case BlendMode::linear_dodge:
        // Linear values may add up beyond 1, while display-encoded ones stop there.
        if (linear) {
            deep_separable(source, backdrop, out, pixels, channels,
                           scaled<false>([](F32 s, F32 b) { return b + s; }));
        } else {
            deep_separable(source, backdrop, out, pixels, channels,
                           scaled<false>([](F32 s, F32 b) { return lane_min(b + s, F32{} + 1.0f); }));
        }
        return true;
    case BlendMode::divide:
        if (linear) {
            deep_separable(source, backdrop, out, pixels, channels, scaled<false>([](F32 s, F32 b) {
                               // The backdrop is tested first, so 0 over 0 is 0. A source at or
                               // below 0 multiplies by 65535 instead of dividing, which keeps the
                               // result finite for a finite backdrop.
                               return b <= 0.0f ? 0.0f : (s <= 0.0f ? b * 65535.0f : b / s);
                           }));
        } else {
            deep_separable(source, backdrop, out, pixels, channels, scaled<false>([](F32 s, F32 b) {
                               // The display-encoded form is capped at 1, and a source at or below
                               // 0 gives that cap directly.
                               return b <= 0.0f ? 0.0f
                                                : (s <= 0.0f ? 1.0f : lane_min(b / s, F32{} + 1.0f));
                           }));
        }
        return true;
    case BlendMode::xor_:
        // lroundf of a NaN has no lane form; such rows take the scalar road.
        for (std::size_t i = 0; i < pixels * static_cast<std::size_t>(channels); ++i) {
            // A value differs from itself only when it is NaN. The scan covers the whole row
            // before any write, so the portable loop receives it untouched.
            if (source[i] != source[i] || backdrop[i] != backdrop[i]) {
                return false;
            }
        }
        deep_separable(source, backdrop, out, pixels, channels, scaled<true>([](F32 s, F32 b) {
                           // Works on rounded bytes: 0.5 is 128 and 1.0 is 255, their xor is 127,
                           // and scaled brings that back as 127 on the 8-bit scale.
                           return to_float(round_unit_byte(s) ^ round_unit_byte(b)) / 255.0f;
                       }));
        return true;
    case BlendMode::darker_color:
        // The chosen pixel is stored without any scaling, so its values pass through exactly, even
        // outside 0..255.
        deep_whole_pixels(source, backdrop, out, pixels, channels,
                          [](const Planes& s, const Planes& b) { return darker_lighter_deep<true>(s, b); });
        return true;
    case BlendMode::lighter_color:
        deep_whole_pixels(source, backdrop, out, pixels, channels,
                          [](const Planes& s, const Planes& b) { return darker_lighter_deep<false>(s, b); });
        return true;
    default:
        // A value outside 0..57 gives the source clamped to 0..255, while normal above leaves it
        // unclamped. Known modes without a case, such as the LCh ones, return false for the scalar
        // loop.
        if (!blend_mode_is_known(mode)) {
            deep_separable(source, backdrop, out, pixels, channels,
                           scaled<true>([](F32 s, F32) { return s; }));
            return true;
        }
        return false;
    }
}

#undef VELMOR_DEEP
#undef VELMOR_DEEP_NON_SEPARABLE

namespace {

// Written as the negative decimal because 0xFF000000 does not fit a signed 32-bit lane.
constexpr I32 kAlphaByte = {-16777216, -16777216, -16777216, -16777216,
                            -16777216, -16777216, -16777216, -16777216};  // 0xFF000000

// Up to eight pixels of a row as words 0xAABBGGRR; three-channel pixels get
// an opaque alpha byte.
I32 load_words(const std::uint8_t* p, int channels, int n) {
    if (n == 8) {
        return channels == 4 ? load<I32>(p) : (I32)rgb_to_words(p) | kAlphaByte;
    }
    // Fewer than eight pixels are copied into a zeroed buffer and loaded from there, so the
    // recursion goes one level deep. With three channels the padding pixels also get alpha 255, so
    // callers have to mask them out.
    alignas(32) std::uint8_t bytes[32] = {};
    std::memcpy(bytes, p, static_cast<std::size_t>(n * channels));
    return load_words(bytes, channels, 8);
}

void store_words(std::uint8_t* p, int channels, int n, I32 words) {
    alignas(32) std::uint8_t bytes[32];
    if (channels == 4) {
        // A full group is stored straight into the row; a shorter one goes through the buffer, of
        // which only n pixels are copied.
        store(n == 8 ? p : bytes, words);
    } else {
        // The alpha byte of the words is dropped here, as a three-channel row has no place for it.
        words_to_rgb((__m256i)words, n == 8 ? p : bytes);
    }
    if (n < 8) {
        std::memcpy(p, bytes, static_cast<std::size_t>(n * channels));
    }
}

F32 load_floats(const float* p, int n) {
    alignas(32) float v[8] = {};
    // Reads n floats only; the remaining lanes are 0.
    std::memcpy(v, p, static_cast<std::size_t>(n) * sizeof(float));
    return load<F32>(v);
}

void store_floats(float* p, int n, F32 v) {
    alignas(32) float out[8];
    store(out, v);
    // Lanes from n on are discarded, so the plane past the row is not touched.
    std::memcpy(p, out, static_cast<std::size_t>(n) * sizeof(float));
}

}  // namespace

// Eight-lane form of composite_blended_rgb_row, which has already rejected null rows and
// unsuitable channel counts. Each chunk computes its weights, blends through blend_rgb_row and
// composites, and lanes that must not change are masked instead of branched around.
void composite_blended_rgb_row_avx2(const BlendRowSource& source, const BlendRowBackdrop& backdrop,
                                    std::size_t pixels, BlendMode mode, bool plain_source) noexcept {
    // Has to be a multiple of 8: the buffers are written eight pixels at a time, even for a short
    // last group.
    constexpr int K = kCompositeChunk;
    const int sc = source.channels;
    const int dc = backdrop.channels;
    const F32 one = F32{} + 1.0f;
    alignas(32) std::uint8_t src[K * 4];
    alignas(32) std::uint8_t back[K * 4];
    alignas(32) std::uint8_t mixed[K * 4] = {};  // its fourth bytes are never written
    alignas(32) float weight[K];
    for (std::size_t start = 0; start < pixels; start += K) {
        const int n = static_cast<int>(std::min<std::size_t>(K, pixels - start));
        const std::uint8_t* s = source.pixels + start * static_cast<std::size_t>(sc);
        std::uint8_t* d = backdrop.pixels + start * static_cast<std::size_t>(dc);
        // Weights first: a chunk nothing covers costs no blend.
        int covered = 0;
        for (int j = 0; j < n; j += 8) {
            const int m = std::min(8, n - j);
            const I32 sw = load_words(s + j * sc, sc, m);
            // A three-channel source was loaded with alpha 255, so it weighs exactly 1 before
            // coverage and opacity.
            F32 w = to_float((sw >> 24) & 0xFF) / 255.0f;
            if (source.coverage != nullptr) {
                w *= load_floats(source.coverage + start + static_cast<std::size_t>(j), m);
            }
            w *= source.opacity;
            store(weight + j, w);
            store(src + j * 4, sw);
            // Ignores padding lanes, whose weight may be above 0: with m = 3 only the bits of mask
            // 7 count.
            covered |= _mm256_movemask_ps((__m256)(F32)(w > 0.0f)) & ((1 << m) - 1);
        }
        if (covered == 0) {
            continue;
        }
        for (int j = 0; j < n; j += 8) {
            // The backdrop is read only after the coverage test, so chunks without cover cost just
            // the weights.
            store(back + j * 4, load_words(d + j * dc, dc, std::min(8, n - j)));
        }
        const std::uint8_t* blended = src;
        if (!plain_source) {
            // Goes through the public row function, so modes with a byte table work here as well.
            // Just n pixels are blended; what mixed holds behind them belongs to masked lanes.
            blend_rgb_row(src, back, mixed, static_cast<std::size_t>(n), 4, mode);
            blended = mixed;
        }
        for (int j = 0; j < n; j += 8) {
            const int m = std::min(8, n - j);
            const F32 w = load<F32>(weight + j);
            // A lane takes part when its weight is above 0, which NaN is not, and when it lies
            // inside the row.
            const I32 active = (w > 0.0f) & (I32{0, 1, 2, 3, 4, 5, 6, 7} < m);
            if (_mm256_movemask_ps((__m256)(F32)active) == 0) {
                continue;
            }
            const I32 sw = load<I32>(src + j * 4);
            const I32 mw = load<I32>(blended + j * 4);
            const I32 bw = load<I32>(back + j * 4);
            float* plane = backdrop.alpha != nullptr ? backdrop.alpha + start + static_cast<std::size_t>(j) : nullptr;
            // An alpha plane takes precedence over the fourth byte, and a three-channel backdrop
            // without a plane counts as opaque.
            const F32 a_old = plane != nullptr ? load_floats(plane, m)
                                               : (dc == 4 ? to_float((bw >> 24) & 0xFF) / 255.0f : one);
            const F32 as = clamp01(w);
            const F32 ab = clamp01(a_old);
            const F32 ao = as + ab * (one - as);
            // Active lanes have ao above 0, since as is. Others could be 0 / 0 and divide by 1
            // instead, their result being dropped anyway.
            const F32 denominator = active ? ao : one;
            auto channel = [&](int c) {
                const F32 sv = to_float(channel_of(sw, c));
                const F32 mv = to_float(channel_of(mw, c));
                const F32 bv = to_float(channel_of(bw, c));
                // Source alone, blend where both overlap, backdrop alone. With s = 200, blend 100,
                // b = 50 and both alphas 0.5 the sum is 50 + 25 + 12.5 = 87.5; divided by 0.75 it
                // is 116.67, stored as 117.
                const F32 v = sv * as * (one - ab) + mv * as * ab + bv * ab * (one - as);
                return clamp_byte32(v / denominator) << (8 * c);
            };
            I32 colour = channel(0) | channel(1) | channel(2);
            // Uses the unclamped old alpha, as the portable loop does, so the plane gets the same
            // bits on either path.
            const F32 a_new = (one - as) * a_old + as;
            if (plane != nullptr) {
                // Inactive lanes write their old value back, so the group can be stored in one go.
                store_floats(plane, m, active ? a_new : a_old);
            }
            // Put in for any backdrop; store_words drops it for three channels. With both a plane
            // and a fourth byte, the two receive the same new alpha.
            colour |= clamp_byte32(a_new * 255.0f) << 24;
            // Inactive pixels get their original word, including its alpha byte, so their bytes do
            // not change.
            store_words(d + j * dc, dc, m, active ? colour : bw);
        }
    }
}

}  // namespace velmor::detail

#pragma GCC diagnostic pop
#pragma GCC pop_options

#endif
