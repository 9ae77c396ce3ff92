// The scaler's row kernels over lanes of four doubles, included once by the
// portable build and once under the AVX2 target (VELMOR_RESAMPLE_ROWS names
// the namespace; VELMOR_RESAMPLE_ROWS_AVX2 is 1 under AVX2, where the byte
// ends use its instructions directly). Every lane does the reference's
// operations for its sample in the reference's order.

#include "core/edit/resample_rows_p.h"

#include <array>
#include <cstring>

#if VELMOR_RESAMPLE_ROWS_AVX2
#include <immintrin.h>
#endif

namespace velmor::resample_detail::VELMOR_RESAMPLE_ROWS {

namespace {

using V4 = double __attribute__((vector_size(32)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint8_t __attribute__((vector_size(4)));

inline V4 load4(const double* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(double* p, V4 v) noexcept { std::memcpy(p, &v, sizeof v); }

inline V4 splat(double v) noexcept { return V4{v, v, v, v}; }

inline V4 widen4(const std::uint8_t* p) noexcept {
    U4 b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(__builtin_convertvector(b, I4), V4);
}

void premultiply_rgba8(const std::uint8_t* pixels, int width, double* cells) noexcept {
    int x = 0;
#if VELMOR_RESAMPLE_ROWS_AVX2
    // Four pixels a step: their four factors in one division.
    const __m256d full = _mm256_set1_pd(255.0);
    for (; x + 4 <= width; x += 4, pixels += 16, cells += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        const __m128i alphas = _mm_shuffle_epi8(bytes, _mm_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15,
                                                                     -1, -1, -1));
        const __m256d factors = _mm256_div_pd(_mm256_cvtepi32_pd(alphas), full);
        const __m256d one = _mm256_set1_pd(1.0);
        const auto pixel = [&](__m128i four, __m256d f, double* to) {
            const __m256d v = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(four));
            _mm256_storeu_pd(to, _mm256_mul_pd(v, _mm256_blend_pd(f, one, 0x8)));
        };
        pixel(bytes, _mm256_permute4x64_pd(factors, 0x00), cells);
        pixel(_mm_srli_si128(bytes, 4), _mm256_permute4x64_pd(factors, 0x55), cells + 4);
        pixel(_mm_srli_si128(bytes, 8), _mm256_permute4x64_pd(factors, 0xAA), cells + 8);
        pixel(_mm_srli_si128(bytes, 12), _mm256_permute4x64_pd(factors, 0xFF), cells + 12);
    }
#endif
    for (; x < width; ++x, pixels += 4, cells += 4) {
        const V4 v = widen4(pixels);
        const double factor = v[3] / 255.0;
        store4(cells, v * V4{factor, factor, factor, 1.0});
    }
}

void filter_four(const double* in, double* out, int width, const int* starts, const int* counts,
                 const double* weights, int stride) noexcept {
    const auto sum = [&](int x) {
        const double* w = weights + static_cast<std::size_t>(x) * static_cast<std::size_t>(stride);
        const double* taps = in + static_cast<std::size_t>(starts[x]) * 4;
        V4 sums{};
        for (int j = 0; j < counts[x]; ++j) {
            sums = sums + load4(taps + static_cast<std::size_t>(j) * 4) * splat(w[j]);
        }
        store4(out + static_cast<std::size_t>(x) * 4, sums);
    };
    int x = 0;
    // Two outputs of one tap count at a time: their sums do not wait on each other.
    for (; x + 2 <= width; x += 2) {
        if (counts[x] != counts[x + 1]) {
            sum(x);
            sum(x + 1);
            continue;
        }
        const double* w0 = weights + static_cast<std::size_t>(x) * static_cast<std::size_t>(stride);
        const double* w1 = w0 + stride;
        const double* t0 = in + static_cast<std::size_t>(starts[x]) * 4;
        const double* t1 = in + static_cast<std::size_t>(starts[x + 1]) * 4;
        V4 a{};
        V4 b{};
        for (int j = 0; j < counts[x]; ++j) {
            a = a + load4(t0 + static_cast<std::size_t>(j) * 4) * splat(w0[j]);
            b = b + load4(t1 + static_cast<std::size_t>(j) * 4) * splat(w1[j]);
        }
        store4(out + static_cast<std::size_t>(x) * 4, a);
        store4(out + static_cast<std::size_t>(x) * 4 + 4, b);
    }
    for (; x < width; ++x) {
        sum(x);
    }
}

void vertical(const double* const* rows, const double* weights, int count, double* out, std::size_t cells) noexcept {
    std::size_t k = 0;
    for (; k + 8 <= cells; k += 8) {
        V4 a{};
        V4 b{};
        for (int l = 0; l < count; ++l) {
            const V4 w = splat(weights[l]);
            a = a + w * load4(rows[l] + k);
            b = b + w * load4(rows[l] + k + 4);
        }
        store4(out + k, a);
        store4(out + k + 4, b);
    }
    for (; k < cells; ++k) {
        double a = 0.0;
        for (int l = 0; l < count; ++l) {
            a += weights[l] * rows[l][k];
        }
        out[k] = a;
    }
}

// clamp(round(v), 0, 255) with round half away from zero, in every lane.
// Values beyond −1 … 256 clamp alike, so they are brought there first and
// the truncation to 32 bits is exact; v − trunc(v) is exact.
inline I4 rounded_bytes(V4 v) noexcept {
    const V4 low = splat(-1.0);
    const V4 high = splat(256.0);
    v = v > low ? v : low;
    v = v < high ? v : high;
    const V4 whole = __builtin_convertvector(__builtin_convertvector(v, I4), V4);
    const V4 rest = v - whole;
    V4 r = whole + (rest >= splat(0.5) ? splat(1.0) : splat(0.0)) - (rest <= splat(-0.5) ? splat(1.0) : splat(0.0));
    r = r > splat(0.0) ? r : splat(0.0);
    r = r < splat(255.0) ? r : splat(255.0);
    return __builtin_convertvector(r, I4);
}

// The same for one value.
inline int rounded_byte(double v) noexcept {
    v = v > -1.0 ? v : -1.0;
    v = v < 256.0 ? v : 256.0;
    const int whole = static_cast<int>(v);
    const double rest = v - whole;
    const int r = whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

#if VELMOR_RESAMPLE_ROWS_AVX2
// clamp(round(v), 0, 255) in every lane, as whole numbers, rounding half
// away from zero. Below 0 everything clamps to 0 (NaN too), so v is brought
// into 0 … 256 first, where trunc(v) is exact and v − trunc(v) too.
[[gnu::always_inline]] inline __m256d rounded_byte_lanes(__m256d v) noexcept {
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(256.0));
    const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
    return _mm256_min_pd(_mm256_add_pd(whole, _mm256_and_pd(up, _mm256_set1_pd(1.0))), _mm256_set1_pd(255.0));
}

// Four pixels from their sums, each channel in its own lanes.
[[gnu::always_inline]] inline __m128i four_rgba8(const double* cells) noexcept {
    const __m256d p0 = _mm256_loadu_pd(cells);
    const __m256d p1 = _mm256_loadu_pd(cells + 4);
    const __m256d p2 = _mm256_loadu_pd(cells + 8);
    const __m256d p3 = _mm256_loadu_pd(cells + 12);
    const __m256d rb01 = _mm256_unpacklo_pd(p0, p1);
    const __m256d ga01 = _mm256_unpackhi_pd(p0, p1);
    const __m256d rb23 = _mm256_unpacklo_pd(p2, p3);
    const __m256d ga23 = _mm256_unpackhi_pd(p2, p3);
    const __m256d red = _mm256_permute2f128_pd(rb01, rb23, 0x20);
    const __m256d blue = _mm256_permute2f128_pd(rb01, rb23, 0x31);
    const __m256d green = _mm256_permute2f128_pd(ga01, ga23, 0x20);
    const __m256d alpha = rounded_byte_lanes(_mm256_permute2f128_pd(ga01, ga23, 0x31));
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256d opaque = _mm256_cmp_pd(alpha, _mm256_setzero_pd(), _CMP_GT_OQ);
    // The quotient (colour · 255) / alpha, as the reference divides.
    __m256d r = _mm256_div_pd(_mm256_mul_pd(red, full), alpha);
    __m256d g = _mm256_div_pd(_mm256_mul_pd(green, full), alpha);
    __m256d b = _mm256_div_pd(_mm256_mul_pd(blue, full), alpha);
    // Colour is 0 where alpha is.
    r = rounded_byte_lanes(_mm256_and_pd(opaque, r));
    g = rounded_byte_lanes(_mm256_and_pd(opaque, g));
    b = rounded_byte_lanes(_mm256_and_pd(opaque, b));
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm256_cvttpd_epi32(r), _mm_slli_epi32(_mm256_cvttpd_epi32(g), 8)),
        _mm_or_si128(_mm_slli_epi32(_mm256_cvttpd_epi32(b), 16), _mm_slli_epi32(_mm256_cvttpd_epi32(alpha), 24)));
    return packed;
}
#endif

void store_rgba8(const double* cells, int width, std::uint8_t* pixels) noexcept {
#if VELMOR_RESAMPLE_ROWS_AVX2
    int x = 0;
    for (; x + 4 <= width; x += 4, cells += 16, pixels += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), four_rgba8(cells));
    }
    if (x < width) {
        // The last pixels through the same lanes, the rest of them empty.
        std::array<double, 16> rest{};
        std::memcpy(rest.data(), cells, static_cast<std::size_t>(width - x) * 4 * sizeof(double));
        std::array<std::uint8_t, 16> bytes{};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()), four_rgba8(rest.data()));
        std::memcpy(pixels, bytes.data(), static_cast<std::size_t>(width - x) * 4);
    }
#else
    for (int x = 0; x < width; ++x, cells += 4, pixels += 4) {
        const V4 cell = load4(cells);
        const int alpha = rounded_byte(cell[3]);
        const double stored = alpha;
        I4 colour{0, 0, 0, 0};
        if (stored > 0.0) {
            colour = rounded_bytes(cell * splat(255.0) / splat(stored));
        }
        colour[3] = alpha;
        const U4 bytes = __builtin_convertvector(colour, U4);
        std::memcpy(pixels, &bytes, sizeof bytes);
    }
#endif
}

}  // namespace

const RowKernels& kernels() noexcept {
    static constexpr RowKernels k{&premultiply_rgba8, &filter_four, &vertical, &store_rgba8};
    return k;
}

}  // namespace velmor::resample_detail::VELMOR_RESAMPLE_ROWS
