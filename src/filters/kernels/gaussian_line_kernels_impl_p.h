// The line kernels of the Gaussian family over lanes of four doubles,
// included once by the portable build and once under the AVX2 target
// (VELMOR_LINE_KERNELS names the namespace). Every lane does the reference's
// operations for its channel in the reference's order, and the build fuses
// no multiplies and adds, so every target gives the reference's bits.

#include "filters/kernels/gaussian_line_plan_p.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmor::kernel_detail::VELMOR_LINE_KERNELS {

namespace {

using V4 = double __attribute__((vector_size(32)));

inline V4 load4(const double* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(double* p, V4 v) noexcept { std::memcpy(p, &v, sizeof v); }

inline V4 splat(double v) noexcept { return V4{v, v, v, v}; }

// out[c] = Σ_j row(j)[c] · taps[j] for c < n, j ascending: one sample near
// an end of the line, where rows repeat the end samples.
template <typename RowOf>
inline void edge_sample(double* out, std::size_t n, const double* taps, std::size_t tap_count, RowOf row_of) noexcept {
    std::size_t c = 0;
    for (; c + 4 <= n; c += 4) {
        V4 a{};
        for (std::size_t j = 0; j < tap_count; ++j) {
            a = a + load4(row_of(j) + c) * splat(taps[j]);
        }
        store4(out + c, a);
    }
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
// of neighbouring values share a step; eight lanes of four keep the sums
// of one step independent of each other.
inline void interior_run(double* out, const double* in, std::size_t values, std::size_t n, const double* taps,
                         std::size_t tap_count) noexcept {
    std::size_t m = 0;
    for (; m + 32 <= values; m += 32) {
        V4 a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
        const double* r = in + m;
        for (std::size_t j = 0; j < tap_count; ++j, r += n) {
            const V4 t = splat(taps[j]);
            a0 = a0 + load4(r) * t;
            a1 = a1 + load4(r + 4) * t;
            a2 = a2 + load4(r + 8) * t;
            a3 = a3 + load4(r + 12) * t;
            a4 = a4 + load4(r + 16) * t;
            a5 = a5 + load4(r + 20) * t;
            a6 = a6 + load4(r + 24) * t;
            a7 = a7 + load4(r + 28) * t;
        }
        double* o = out + m;
        store4(o, a0);
        store4(o + 4, a1);
        store4(o + 8, a2);
        store4(o + 12, a3);
        store4(o + 16, a4);
        store4(o + 20, a5);
        store4(o + 24, a6);
        store4(o + 28, a7);
    }
    for (; m + 4 <= values; m += 4) {
        V4 a{};
        const double* r = in + m;
        for (std::size_t j = 0; j < tap_count; ++j, r += n) {
            a = a + load4(r) * splat(taps[j]);
        }
        store4(out + m, a);
    }
    for (; m < values; ++m) {
        double a = 0.0;
        const double* r = in + m;
        for (std::size_t j = 0; j < tap_count; ++j, r += n) {
            a = a + *r * taps[j];
        }
        out[m] = a;
    }
}

void tap_line(const double* input, double* output, std::size_t count, std::size_t n, const double* taps,
              std::size_t tap_count) noexcept {
    const std::size_t h = tap_count / 2;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(count) - 1;
    const auto edge = [&](std::size_t i) {
        const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(h);
        edge_sample(output + i * n, n, taps, tap_count, [=](std::size_t j) {
            const std::ptrdiff_t k = std::clamp(first + static_cast<std::ptrdiff_t>(j), std::ptrdiff_t{0}, last);
            return input + static_cast<std::size_t>(k) * n;
        });
    };
    // Samples h … count − h − 1 read only samples inside the line.
    const std::size_t begin = std::min(h, count);
    const std::size_t end = count > h ? std::max(count - h, begin) : begin;
    for (std::size_t i = 0; i < begin; ++i) {
        edge(i);
    }
    if (end > begin) {
        interior_run(output + begin * n, input + (begin - h) * n, (end - begin) * n, n, taps, tap_count);
    }
    for (std::size_t i = end; i < count; ++i) {
        edge(i);
    }
}

// outputs[q][m] = Σ_j rows[q + j][m] · taps[j] for q < count (at most 4),
// m < values, j ascending: `count` neighbouring output rows of a tap plan run
// down the columns. Input row k feeds output q with tap k − q, and every
// output still takes its taps in ascending order; each input load serves up
// to four outputs.
void vertical_taps(double* const* outputs, std::size_t count, const double* const* rows, std::size_t tap_count,
                   const double* taps, std::size_t values) noexcept {
    const std::size_t inputs = tap_count + count - 1;
    std::size_t m = 0;
    // Each tap in every lane once, rather than spread again for every step.
    constexpr std::size_t kSpread = 64;
    V4 spread[kSpread];
    for (std::size_t j = 0; j < std::min(tap_count, kSpread); ++j) {
        spread[j] = splat(taps[j]);
    }
    if (count == 4 && tap_count <= kSpread) {
        for (; m + 8 <= values; m += 8) {
            V4 a[4][2] = {};
            const auto feed = [&](std::size_t k, std::size_t q_first, std::size_t q_end) {
                const V4 x0 = load4(rows[k] + m);
                const V4 x1 = load4(rows[k] + m + 4);
                for (std::size_t q = q_first; q < q_end; ++q) {
                    const V4 t = splat(taps[k - q]);
                    a[q][0] = a[q][0] + x0 * t;
                    a[q][1] = a[q][1] + x1 * t;
                }
            };
            std::size_t k = 0;
            for (; k < 3 && k < inputs; ++k) {
                feed(k, 0, std::min<std::size_t>(k + 1, 4));
            }
            for (; k < tap_count; ++k) {
                const V4 x0 = load4(rows[k] + m);
                const V4 x1 = load4(rows[k] + m + 4);
                const V4 t0 = spread[k];
                const V4 t1 = spread[k - 1];
                const V4 t2 = spread[k - 2];
                const V4 t3 = spread[k - 3];
                a[0][0] = a[0][0] + x0 * t0;
                a[0][1] = a[0][1] + x1 * t0;
                a[1][0] = a[1][0] + x0 * t1;
                a[1][1] = a[1][1] + x1 * t1;
                a[2][0] = a[2][0] + x0 * t2;
                a[2][1] = a[2][1] + x1 * t2;
                a[3][0] = a[3][0] + x0 * t3;
                a[3][1] = a[3][1] + x1 * t3;
            }
            for (; k < inputs; ++k) {
                feed(k, k + 1 - tap_count, 4);
            }
            for (std::size_t q = 0; q < 4; ++q) {
                store4(outputs[q] + m, a[q][0]);
                store4(outputs[q] + m + 4, a[q][1]);
            }
        }
    }
    for (std::size_t q = 0; q < count; ++q) {
        std::size_t i = m;
        for (; i + 4 <= values; i += 4) {
            V4 acc{};
            for (std::size_t j = 0; j < tap_count; ++j) {
                acc = acc + load4(rows[q + j] + i) * splat(taps[j]);
            }
            store4(outputs[q] + i, acc);
        }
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
    const V4 vb = splat(b);
    const V4 v1 = splat(f1);
    const V4 v2 = splat(f2);
    const V4 v3 = splat(f3);
    for (; c + 4 <= n; c += 4) {
        store4(y + c, ((vb * load4(x + c) + v1 * load4(p1 + c)) + v2 * load4(p2 + c)) + v3 * load4(p3 + c));
    }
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

}  // namespace

const LineKernels& kernels() noexcept {
    static constexpr LineKernels k{&tap_line, &recursive_line, &vertical_taps};
    return k;
}

}  // namespace velmor::kernel_detail::VELMOR_LINE_KERNELS
