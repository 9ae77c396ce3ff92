#pragma once

// The row kernel shared by the 8-bit targets that blend whole rows. Per
// pixel it is the composite_blended_rgb rule, term for term in the same
// float order (so a row write gives exactly the bytes of one-pixel writes),
// worked four pixels at a time with the GCC and Clang vector extensions.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"

namespace velmor::render_detail {

// Modes whose blended colour is the source itself.
[[nodiscard]] constexpr bool blend_is_source(BlendMode mode) noexcept {
    return mode == BlendMode::normal || mode == BlendMode::pass_through || mode == BlendMode::dissolve ||
           !blend_mode_is_known(mode);
}

// The alpha planes a row write updates, from the row's first pixel:
// `alpha` always; `base` (may be null) is the base coverage of a clipping
// target. With `record_base` every written pixel raises its base coverage to
// its source alpha; with `base_drawn` nothing is written where the base
// coverage is 0, the backdrop counts as opaque and the alpha moves toward
// the base coverage without falling (the clip rule).
struct RowAlphaPlanes {
    float* alpha = nullptr;
    float* base = nullptr;
    bool record_base = false;
    bool base_drawn = false;
};

namespace row_kernel {

inline constexpr int kChunk = 64;

using Lanes = float __attribute__((vector_size(16)));
using LaneInts = int __attribute__((vector_size(16)));
using LaneWords = unsigned __attribute__((vector_size(16)));
using LaneBytes = unsigned char __attribute__((vector_size(16)));

template <class V>
[[nodiscard]] inline V load(const void* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void store(void* p, V v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

[[nodiscard]] inline Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }

[[nodiscard]] inline Lanes to_lanes(LaneWords w) noexcept {
    return __builtin_convertvector(__builtin_convertvector(w, LaneInts), Lanes);
}

// clamp_unit on lanes.
[[nodiscard]] inline Lanes clamp_unit_lanes(Lanes v) noexcept {
    const Lanes zero = splat(0.0f);
    const Lanes one = splat(1.0f);
    return v < zero ? zero : (v > one ? one : v);
}

// clamp_byte on lanes: NaN and values ≤ 0 give 0, values ≥ 255 give 255,
// others round half away from zero. x − trunc(x) is exact here, so this is
// the integer that truncating x + 0.5 in double gives.
[[nodiscard]] inline LaneWords round_to_bytes(Lanes x) noexcept {
    const Lanes zero = splat(0.0f);
    x = x > zero ? x : zero;
    x = x < splat(255.0f) ? x : splat(255.0f);
    const LaneInts ti = __builtin_convertvector(x, LaneInts);
    const Lanes t = __builtin_convertvector(ti, Lanes);
    const LaneInts up = (x - t) >= splat(0.5f);
    return __builtin_convertvector(ti - up, LaneWords);  // a true lane is −1
}

// Four packed RGB pixels (12 bytes at p) as 0x00BBGGRR words.
[[nodiscard]] inline LaneWords load_rgb_words(const std::uint8_t* p) noexcept {
    auto word = [p](int i) {
        return static_cast<unsigned>(p[i * 3]) | static_cast<unsigned>(p[i * 3 + 1]) << 8 |
               static_cast<unsigned>(p[i * 3 + 2]) << 16;
    };
    return LaneWords{word(0), word(1), word(2), word(3)};
}

// Four 0x00BBGGRR words as 12 packed bytes at p.
inline void store_rgb_words(std::uint8_t* p, LaneWords w) noexcept {
    for (int i = 0; i < 4; ++i) {
        p[i * 3] = static_cast<std::uint8_t>(w[i]);
        p[i * 3 + 1] = static_cast<std::uint8_t>(w[i] >> 8);
        p[i * 3 + 2] = static_cast<std::uint8_t>(w[i] >> 16);
    }
}

}  // namespace row_kernel

// Blends `count` source pixels (`channels` ≥ 3 bytes each: red, green,
// blue, then alpha with four or more) into the RGB row `dst`, each at its
// alpha times coverage[j] (when given) times opacity; pixels whose weight is
// not above 0 are left alone. `count` ≥ 1.
inline void blend_rgb8_row(std::uint8_t* dst, const std::uint8_t* source, const float* coverage, int count,
                           int channels, float opacity, BlendMode mode, const RowAlphaPlanes& planes) noexcept {
    using namespace row_kernel;
    constexpr int K = kChunk;
    alignas(16) std::uint8_t src[K * 4];
    alignas(16) std::uint8_t back[K * 3 + 4];
    alignas(16) std::uint8_t out[K * 3 + 4];
    alignas(16) std::uint8_t mixed[K * 3 + 4];
    alignas(16) std::uint8_t src3[K * 3 + 4];
    alignas(16) float cov[K];
    alignas(16) float alpha[K];
    alignas(16) float base[K];
    const bool source_blend = blend_is_source(mode);
    const Lanes zero = splat(0.0f);
    const Lanes one = splat(1.0f);
    const Lanes lanes_opacity = splat(opacity);
    const Lanes byte_scale = splat(255.0f);

    for (int start = 0; start < count; start += K) {
        const int n = std::min(K, count - start);
        const int groups = (n + 3) / 4;
        const int padded = groups * 4;
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(start) * channels;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(start) * 3;

        // Source as RGBA, backdrop and planes copied in, zero beyond n.
        const std::uint8_t* rgba = s;
        if (channels != 4 || n < padded) {
            for (int j = 0; j < n; ++j) {
                src[j * 4] = s[j * channels];
                src[j * 4 + 1] = s[j * channels + 1];
                src[j * 4 + 2] = s[j * channels + 2];
                src[j * 4 + 3] = channels >= 4 ? s[j * channels + 3] : 255;
            }
            std::memset(src + n * 4, 0, static_cast<std::size_t>(padded - n) * 4);
            rgba = src;
        }
        std::memcpy(back, d, static_cast<std::size_t>(n) * 3);
        std::memset(back + n * 3, 0, static_cast<std::size_t>(padded - n) * 3 + 4);
        std::memcpy(alpha, planes.alpha + start, static_cast<std::size_t>(n) * sizeof(float));
        std::fill(alpha + n, alpha + padded, 0.0f);
        if (planes.base) {
            std::memcpy(base, planes.base + start, static_cast<std::size_t>(n) * sizeof(float));
            std::fill(base + n, base + padded, 0.0f);
        }
        if (coverage) {
            std::memcpy(cov, coverage + start, static_cast<std::size_t>(n) * sizeof(float));
            std::fill(cov + n, cov + padded, 0.0f);
        }

        const std::uint8_t* mix = back;  // unused for source blends
        if (!source_blend) {
            const std::uint8_t* s3p = s;
            if (channels != 3) {
                for (int j = 0; j < n; ++j) {
                    src3[j * 3] = rgba[j * 4];
                    src3[j * 3 + 1] = rgba[j * 4 + 1];
                    src3[j * 3 + 2] = rgba[j * 4 + 2];
                }
                s3p = src3;
            }
            blend_rgb_row(s3p, back, mixed, static_cast<std::size_t>(n), 3, mode);
            std::memset(mixed + n * 3, 0, static_cast<std::size_t>(padded - n) * 3 + 4);
            mix = mixed;
        }

        bool touched = false;
        for (int j = 0; j < padded; j += 4) {
            const auto words = load<LaneWords>(rgba + j * 4);
            Lanes p = channels >= 4 ? to_lanes(words >> 24) / byte_scale : one;
            if (coverage) {
                p *= load<Lanes>(cov + j);
            }
            const Lanes po = p * lanes_opacity;
            LaneInts active = po > zero;
            const Lanes as = active ? clamp_unit_lanes(po) : zero;
            const Lanes a_old = load<Lanes>(alpha + j);
            Lanes m = planes.base ? load<Lanes>(base + j) : zero;
            if (planes.record_base) {
                m = m < as ? as : m;
                store(base + j, m);
            }
            Lanes ab;
            if (planes.base_drawn) {
                active &= m > zero;
                ab = one;
            } else {
                ab = clamp_unit_lanes(a_old);
            }
            const LaneWords bw = load_rgb_words(back + j * 3);
            if (!(active[0] | active[1] | active[2] | active[3])) {
                store_rgb_words(out + j * 3, bw);
                continue;
            }
            touched = true;

            const Lanes ao = as + ab * (one - as);
            const Lanes denominator = active ? ao : one;
            const LaneWords mw = source_blend ? (words & 0x00FFFFFFu) : load_rgb_words(mix + j * 3);
            LaneWords result{0, 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const unsigned shift = 8u * static_cast<unsigned>(k);
                const Lanes sv = to_lanes((words >> shift) & 0xFFu);
                const Lanes mv = to_lanes((mw >> shift) & 0xFFu);
                const Lanes bv = to_lanes((bw >> shift) & 0xFFu);
                const Lanes v = sv * as * (one - ab) + mv * as * ab + bv * ab * (one - as);
                result |= round_to_bytes(v / denominator) << shift;
            }
            const LaneInts keep = ~active;
            LaneWords kept;
            std::memcpy(&kept, &keep, sizeof kept);
            result = (result & ~kept) | (bw & kept);
            store_rgb_words(out + j * 3, result);

            Lanes a_new;
            if (!planes.base_drawn) {
                a_new = (one - as) * a_old + as;
            } else {
                const Lanes low = a_old < m ? a_old : m;
                const Lanes toward = (one - as) * low + as * m;
                a_new = a_old < toward ? toward : a_old;
            }
            store(alpha + j, active ? a_new : a_old);
        }
        if (planes.record_base) {
            std::memcpy(planes.base + start, base, static_cast<std::size_t>(n) * sizeof(float));
        }
        if (touched) {
            std::memcpy(d, out, static_cast<std::size_t>(n) * 3);
            std::memcpy(planes.alpha + start, alpha, static_cast<std::size_t>(n) * sizeof(float));
        }
    }
}

}  // namespace velmor::render_detail
