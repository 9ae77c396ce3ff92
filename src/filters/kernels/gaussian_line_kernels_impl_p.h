// The line kernels of the Gaussian family over lanes of doubles, included
// once by the portable build and once each under the AVX2 and AVX-512
// targets (VELMOR_LINE_KERNELS names the namespace; VELMOR_LINE_KERNELS_AVX2
// is 1 under both, where the byte ends use AVX2 instructions directly;
// VELMOR_LINE_LANES is the width of the arithmetic lanes, 4 or 8 doubles).
// Every lane does the reference's operations for its channel in the
// reference's order, and the build fuses no multiplies and adds, so every
// target gives the reference's bits.

#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if VELMOR_LINE_KERNELS_AVX2
#include <immintrin.h>
#endif

namespace velmor::kernel_detail::VELMOR_LINE_KERNELS {

namespace {

// Four doubles: one RGBA pixel at the byte ends, and the step after the
// widest lanes.
using V4 = double __attribute__((vector_size(32)));
// The arithmetic lanes.
constexpr std::size_t kLanes = VELMOR_LINE_LANES;
using V = double __attribute__((vector_size(8 * kLanes)));

template <typename Vector>
inline Vector load(const double* p) noexcept {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename Vector>
inline void store(double* p, Vector v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

template <typename Vector>
inline Vector splat(double v) noexcept {
    Vector out;
    for (std::size_t i = 0; i < sizeof(Vector) / sizeof(double); ++i) {
        out[i] = v;
    }
    return out;
}

inline V4 load4(const double* p) noexcept { return load<V4>(p); }
inline void store4(double* p, V4 v) noexcept { store(p, v); }

// out[c] = Σ_j row(j)[c] · taps[j] for c < n, j ascending: one sample near
// an end of the line, where rows repeat the end samples.
template <typename RowOf>
inline void edge_sample(double* out, std::size_t n, const double* taps, std::size_t tap_count, RowOf row_of) noexcept {
    std::size_t c = 0;
    const auto lanes = [&]<typename Vector>(std::size_t width) {
        for (; c + width <= n; c += width) {
            Vector a{};
            for (std::size_t j = 0; j < tap_count; ++j) {
                a = a + load<Vector>(row_of(j) + c) * splat<Vector>(taps[j]);
            }
            store(out + c, a);
        }
    };
    lanes.template operator()<V>(kLanes);
    lanes.template operator()<V4>(4);
    for (; c < n; ++c) {
        double a = 0.0;
        for (std::size_t j = 0; j < tap_count; ++j) {
            a = a + row_of(j)[c] * taps[j];
        }
        out[c] = a;
    }
}

// out[m] = Σ_j in[m + j · n] · taps[j] for m < values, j ascending. Away
// from the ends a line of interleaved samples is one flat run, so any number
// of neighbouring values share a step; eight accumulators of lanes keep the
// sums of one step independent of each other.
inline void interior_run(double* out, const double* in, std::size_t values, std::size_t n, const double* taps,
                         std::size_t tap_count) noexcept {
    std::size_t m = 0;
    constexpr std::size_t kStep = 8 * kLanes;
    for (; m + kStep <= values; m += kStep) {
        V a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
        const double* r = in + m;
        for (std::size_t j = 0; j < tap_count; ++j, r += n) {
            const V t = splat<V>(taps[j]);
            a0 = a0 + load<V>(r) * t;
            a1 = a1 + load<V>(r + kLanes) * t;
            a2 = a2 + load<V>(r + 2 * kLanes) * t;
            a3 = a3 + load<V>(r + 3 * kLanes) * t;
            a4 = a4 + load<V>(r + 4 * kLanes) * t;
            a5 = a5 + load<V>(r + 5 * kLanes) * t;
            a6 = a6 + load<V>(r + 6 * kLanes) * t;
            a7 = a7 + load<V>(r + 7 * kLanes) * t;
        }
        double* o = out + m;
        store(o, a0);
        store(o + kLanes, a1);
        store(o + 2 * kLanes, a2);
        store(o + 3 * kLanes, a3);
        store(o + 4 * kLanes, a4);
        store(o + 5 * kLanes, a5);
        store(o + 6 * kLanes, a6);
        store(o + 7 * kLanes, a7);
    }
    const auto lanes = [&]<typename Vector>(std::size_t width) {
        for (; m + width <= values; m += width) {
            Vector a{};
            const double* r = in + m;
            for (std::size_t j = 0; j < tap_count; ++j, r += n) {
                a = a + load<Vector>(r) * splat<Vector>(taps[j]);
            }
            store(out + m, a);
        }
    };
    lanes.template operator()<V>(kLanes);
    lanes.template operator()<V4>(4);
    for (; m < values; ++m) {
        double a = 0.0;
        const double* r = in + m;
        for (std::size_t j = 0; j < tap_count; ++j, r += n) {
            a = a + *r * taps[j];
        }
        out[m] = a;
    }
}

// Samples out_first … out_first + out_count − 1 of a line of `count`
// samples, from `input` holding its samples from `input_first` on (all that
// those outputs read, the end samples repeated beyond the line's ends).
void tap_span(const double* input, std::size_t input_first, std::size_t count, std::size_t out_first,
              std::size_t out_count, double* output, std::size_t n, const double* taps,
              std::size_t tap_count) noexcept {
    const std::size_t h = tap_count / 2;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(count) - 1;
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(input_first);
    const auto edge = [&](std::size_t i) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(h);
        edge_sample(output + (i - out_first) * n, n, taps, tap_count, [=](std::size_t j) {
            const std::ptrdiff_t k = std::clamp(first + static_cast<std::ptrdiff_t>(j), std::ptrdiff_t{0}, last);
            return input + static_cast<std::size_t>(k - offset) * n;
        });
    };
    // Samples h … count − h − 1 read only samples inside the line.
    const std::size_t out_end = out_first + out_count;
    const std::size_t inner_begin = std::min(h, count);
    const std::size_t inner_end = count > h ? std::max(count - h, inner_begin) : inner_begin;
    const std::size_t begin = std::clamp(inner_begin, out_first, out_end);
    const std::size_t end = std::clamp(inner_end, begin, out_end);
    for (std::size_t i = out_first; i < begin; ++i) {
        edge(i);
    }
    if (end > begin) {
        interior_run(output + (begin - out_first) * n, input + (begin - h - input_first) * n, (end - begin) * n, n,
                     taps, tap_count);
    }
    for (std::size_t i = end; i < out_end; ++i) {
        edge(i);
    }
}

void tap_line(const double* input, double* output, std::size_t count, std::size_t n, const double* taps,
              std::size_t tap_count) noexcept {
    tap_span(input, 0, count, 0, count, output, n, taps, tap_count);
}

// outputs[q][m] = Σ_j rows[q + j][m] · taps[j] for q < count (at most 4),
// m < values, j ascending: `count` neighbouring output rows of a tap plan run
// down the columns. Input row k feeds output q with tap k − q, and every
// output still takes its taps in ascending order; each input load serves up
// to four outputs.
void vertical_taps(double* const* outputs, std::size_t count, const double* const* rows, std::size_t tap_count,
                   const double* taps, std::size_t values) noexcept {
    std::size_t m = 0;
    // Each tap in every lane once, rather than spread again for every step.
    constexpr std::size_t kSpread = 64;
    V spread[kSpread];
    for (std::size_t j = 0; j < std::min(tap_count, kSpread); ++j) {
        spread[j] = splat<V>(taps[j]);
    }
    if (count == 4 && tap_count >= 4 && tap_count <= kSpread) {
        // Named accumulators stay in registers. Rows 0 … 2 reach only the
        // first outputs, rows tap_count … tap_count + 2 only the last.
        for (; m + 2 * kLanes <= values; m += 2 * kLanes) {
            V a00{}, a01{}, a10{}, a11{}, a20{}, a21{}, a30{}, a31{};
            const auto row = [&](std::size_t k, V& x0, V& x1) {
                x0 = load<V>(rows[k] + m);
                x1 = load<V>(rows[k] + m + kLanes);
            };
            V x0;
            V x1;
            row(0, x0, x1);
            a00 = a00 + x0 * spread[0];
            a01 = a01 + x1 * spread[0];
            row(1, x0, x1);
            a00 = a00 + x0 * spread[1];
            a01 = a01 + x1 * spread[1];
            a10 = a10 + x0 * spread[0];
            a11 = a11 + x1 * spread[0];
            row(2, x0, x1);
            a00 = a00 + x0 * spread[2];
            a01 = a01 + x1 * spread[2];
            a10 = a10 + x0 * spread[1];
            a11 = a11 + x1 * spread[1];
            a20 = a20 + x0 * spread[0];
            a21 = a21 + x1 * spread[0];
            for (std::size_t k = 3; k < tap_count; ++k) {
                row(k, x0, x1);
                const V t0 = spread[k];
                const V t1 = spread[k - 1];
                const V t2 = spread[k - 2];
                const V t3 = spread[k - 3];
                a00 = a00 + x0 * t0;
                a01 = a01 + x1 * t0;
                a10 = a10 + x0 * t1;
                a11 = a11 + x1 * t1;
                a20 = a20 + x0 * t2;
                a21 = a21 + x1 * t2;
                a30 = a30 + x0 * t3;
                a31 = a31 + x1 * t3;
            }
            const std::size_t last = tap_count - 1;
            row(tap_count, x0, x1);
            a10 = a10 + x0 * spread[last];
            a11 = a11 + x1 * spread[last];
            a20 = a20 + x0 * spread[last - 1];
            a21 = a21 + x1 * spread[last - 1];
            a30 = a30 + x0 * spread[last - 2];
            a31 = a31 + x1 * spread[last - 2];
            row(tap_count + 1, x0, x1);
            a20 = a20 + x0 * spread[last];
            a21 = a21 + x1 * spread[last];
            a30 = a30 + x0 * spread[last - 1];
            a31 = a31 + x1 * spread[last - 1];
            row(tap_count + 2, x0, x1);
            a30 = a30 + x0 * spread[last];
            a31 = a31 + x1 * spread[last];
            store(outputs[0] + m, a00);
            store(outputs[0] + m + kLanes, a01);
            store(outputs[1] + m, a10);
            store(outputs[1] + m + kLanes, a11);
            store(outputs[2] + m, a20);
            store(outputs[2] + m + kLanes, a21);
            store(outputs[3] + m, a30);
            store(outputs[3] + m + kLanes, a31);
        }
    }
    for (std::size_t q = 0; q < count; ++q) {
        std::size_t i = m;
        const auto lanes = [&]<typename Vector>(std::size_t width) {
            for (; i + width <= values; i += width) {
                Vector acc{};
                for (std::size_t j = 0; j < tap_count; ++j) {
                    acc = acc + load<Vector>(rows[q + j] + i) * splat<Vector>(taps[j]);
                }
                store(outputs[q] + i, acc);
            }
        };
        lanes.template operator()<V>(kLanes);
        lanes.template operator()<V4>(4);
        for (; i < values; ++i) {
            double acc = 0.0;
            for (std::size_t j = 0; j < tap_count; ++j) {
                acc = acc + rows[q + j][i] * taps[j];
            }
            outputs[q][i] = acc;
        }
    }
}

// y[c] = ((b · x[c] + f1 · p1[c]) + f2 · p2[c]) + f3 · p3[c] for c < n.
inline void recursive_sample(double* y, const double* x, const double* p1, const double* p2, const double* p3,
                             std::size_t n, double b, double f1, double f2, double f3) noexcept {
    std::size_t c = 0;
    const auto lanes = [&]<typename Vector>(std::size_t width) {
        const Vector vb = splat<Vector>(b);
        const Vector v1 = splat<Vector>(f1);
        const Vector v2 = splat<Vector>(f2);
        const Vector v3 = splat<Vector>(f3);
        for (; c + width <= n; c += width) {
            store(y + c, ((vb * load<Vector>(x + c) + v1 * load<Vector>(p1 + c)) + v2 * load<Vector>(p2 + c)) +
                             v3 * load<Vector>(p3 + c));
        }
    };
    lanes.template operator()<V>(kLanes);
    lanes.template operator()<V4>(4);
    for (; c < n; ++c) {
        y[c] = ((b * x[c] + f1 * p1[c]) + f2 * p2[c]) + f3 * p3[c];
    }
}

void recursive_line(double* input, double* scratch, std::size_t count, std::size_t n, double b, double f1,
                    double f2, double f3) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        recursive_sample(scratch + i * n, input + i * n, i >= 1 ? scratch + (i - 1) * n : input,
                         i >= 2 ? scratch + (i - 2) * n : input, i >= 3 ? scratch + (i - 3) * n : input, n, b, f1,
                         f2, f3);
    }
    const double* w_last = scratch + (count - 1) * n;
    for (std::size_t i = count; i-- > 0;) {
        recursive_sample(input + i * n, scratch + i * n, i + 1 < count ? input + (i + 1) * n : w_last,
                         i + 2 < count ? input + (i + 2) * n : w_last, i + 3 < count ? input + (i + 3) * n : w_last, n,
                         b, f1, f2, f3);
    }
}

using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint8_t __attribute__((vector_size(4)));

inline V4 widen4(const std::uint8_t* p) noexcept {
    U4 b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(__builtin_convertvector(b, I4), V4);
}

void premultiplied_pixels(const std::uint8_t* pixels, std::size_t count, double* out, std::size_t stride) noexcept {
#if VELMOR_LINE_KERNELS_AVX2
    const __m256d full = _mm256_set1_pd(255.0);
    for (std::size_t x = 0; x < count; ++x, pixels += 4, out += stride) {
        std::int32_t bytes = 0;
        std::memcpy(&bytes, pixels, 4);
        __m256d v = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
        // p · 255 / 255 is p itself.
        if (pixels[3] != 255) {
            // Lane 3: a · 255 / 255 is a.
            const __m256d factor = _mm256_blend_pd(_mm256_permute4x64_pd(v, 0xFF), full, 0x8);
            v = _mm256_div_pd(_mm256_mul_pd(v, factor), full);
        }
        _mm256_storeu_pd(out, v);
    }
#else
    const V4 full = splat<V4>(255.0);
    for (std::size_t x = 0; x < count; ++x, pixels += 4, out += stride) {
        const V4 v = widen4(pixels);
        if (pixels[3] == 255) {
            // p · 255 / 255 is p itself.
            store4(out, v);
            continue;
        }
        // Lane 3: a · 255 / 255 is a.
        const V4 factor = __builtin_shufflevector(v, full, 3, 3, 3, 4);
        store4(out, v * factor / full);
    }
#endif
}

void colour_pixels(const std::uint8_t* pixels, std::size_t count, double* out, std::size_t stride) noexcept {
    for (std::size_t x = 0; x < count; ++x, pixels += 4, out += stride) {
        out[0] = pixels[0];
        out[1] = pixels[1];
        out[2] = pixels[2];
    }
}

void widen_bytes(const std::uint8_t* in, double* out, std::size_t count) noexcept {
    std::size_t i = 0;
#if VELMOR_LINE_KERNELS_AVX2
    for (; i + 16 <= count; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm256_storeu_pd(out + i, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(b)));
        _mm256_storeu_pd(out + i + 4, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(b, 4))));
        _mm256_storeu_pd(out + i + 8, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(b, 8))));
        _mm256_storeu_pd(out + i + 12, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(b, 12))));
    }
#endif
    for (; i + 4 <= count; i += 4) {
        store4(out + i, widen4(in + i));
    }
    for (; i < count; ++i) {
        out[i] = in[i];
    }
}

// round_to_byte in every lane: the same selects, sum and truncation.
inline U4 rounded4(V4 v) noexcept {
    const V4 zero = splat<V4>(0.0);
    const V4 full = splat<V4>(255.0);
    v = v > zero ? v : zero;
    v = v < full ? v : full;
    return __builtin_convertvector(__builtin_convertvector(v + splat<V4>(0.5), I4), U4);
}

void round_bytes(const double* in, std::uint8_t* out, std::size_t count) noexcept {
    std::size_t i = 0;
#if VELMOR_LINE_KERNELS_AVX2
    // max(v, 0) gives 0 for NaN and for either zero, min(v, 255) gives 255
    // from 255 up: the selects of round_to_byte.
    const __m256d zero = _mm256_setzero_pd();
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const auto four = [&](const double* p) {
        const __m256d v = _mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(p), zero), full);
        return _mm256_cvttpd_epi32(_mm256_add_pd(v, half));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_packs_epi32(four(in + i), four(in + i + 4));
        const __m128i high = _mm_packs_epi32(four(in + i + 8), four(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i + 4 <= count; i += 4) {
        const U4 b = rounded4(load4(in + i));
        std::memcpy(out + i, &b, sizeof b);
    }
    for (; i < count; ++i) {
        out[i] = round_to_byte(in[i]);
    }
}

void round_in_place(double* values, std::size_t count) noexcept {
    std::size_t i = 0;
#if VELMOR_LINE_KERNELS_AVX2
    const __m256d zero = _mm256_setzero_pd();
    const __m256d full = _mm256_set1_pd(255.0);
    const __m256d half = _mm256_set1_pd(0.5);
    for (; i + 4 <= count; i += 4) {
        const __m256d v = _mm256_min_pd(_mm256_max_pd(_mm256_loadu_pd(values + i), zero), full);
        _mm256_storeu_pd(values + i, _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_add_pd(v, half))));
    }
#endif
    for (; i < count; ++i) {
        values[i] = round_to_byte(values[i]);
    }
}

}  // namespace

const LineKernels& kernels() noexcept {
    static constexpr LineKernels k{&tap_line,      &recursive_line, &vertical_taps,  &tap_span,
                                   &premultiplied_pixels, &colour_pixels,  &widen_bytes, &round_bytes,
                                   &round_in_place};
    return k;
}

}  // namespace velmor::kernel_detail::VELMOR_LINE_KERNELS
