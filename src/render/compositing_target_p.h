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
#include "core/color/blend_rows.h"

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

// Four destination pixels as 0x00BBGGRR words (0xAABBGGRR with four
// channels), and back.
template <int DstChannels>
[[nodiscard]] inline row_kernel::LaneWords load_destination_words(const std::uint8_t* p) noexcept {
    if constexpr (DstChannels == 4) {
        return row_kernel::load<row_kernel::LaneWords>(p);
    } else {
        return row_kernel::load_rgb_words(p);
    }
}

template <int DstChannels>
inline void store_destination_words(std::uint8_t* p, row_kernel::LaneWords w) noexcept {
    if constexpr (DstChannels == 4) {
        row_kernel::store(p, w);
    } else {
        row_kernel::store_rgb_words(p, w);
    }
}

// Blends `count` source pixels (`channels` ≥ 3 bytes each: red, green,
// blue, then alpha with four or more) into the row `dst` of `DstChannels`
// bytes a pixel, each at its alpha times coverage[j] (when given) times
// opacity; pixels whose weight is not above 0 are left alone. With four
// destination channels the fourth byte of a written pixel becomes
// clamp_byte(alpha × 255). `count` ≥ 1.
template <int DstChannels = 3>
inline void blend_rgb8_row(std::uint8_t* dst, const std::uint8_t* source, const float* coverage, int count,
                           int channels, float opacity, BlendMode mode, const RowAlphaPlanes& planes) noexcept {
    static_assert(DstChannels == 3 || DstChannels == 4);
    using namespace row_kernel;
    constexpr int K = kChunk;
    constexpr int D = DstChannels;
    alignas(16) std::uint8_t src[K * 4];        // the source as RGBA when it is not RGBA8
    alignas(16) std::uint8_t src3[K * 3 + 4];   // the source as RGB for the blend of RGB rows
    alignas(16) std::uint8_t mixed[K * D + 4];  // the blended colour, laid out as the destination
    const bool source_blend = blend_is_source(mode);
    const bool has_alpha = channels >= 4;
    const Lanes zero = splat(0.0f);
    const Lanes one = splat(1.0f);
    const Lanes lanes_opacity = splat(opacity);
    const Lanes byte_scale = splat(255.0f);
    if constexpr (D == 4) {
        if (!source_blend) {
            std::memset(mixed, 0, sizeof mixed);  // the blend leaves the fourth bytes alone
        }
    }

    // Four pixels; `cov` and `base` may be null.
    auto group = [&](const std::uint8_t* rgba, std::uint8_t* d, const std::uint8_t* mix, float* alpha,
                     const float* cov, float* base) __attribute__((always_inline)) {
        const auto words = load<LaneWords>(rgba);
        Lanes p = has_alpha ? to_lanes(words >> 24) / byte_scale : one;
        if (cov) {
            p *= load<Lanes>(cov);
        }
        const Lanes po = p * lanes_opacity;
        LaneInts active = po > zero;
        const Lanes as = active ? clamp_unit_lanes(po) : zero;
        Lanes m = base ? load<Lanes>(base) : zero;
        if (planes.record_base) {
            m = m < as ? as : m;
            store(base, m);
        }
        if (planes.base_drawn) {
            active &= m > zero;
        }
        if (!(active[0] | active[1] | active[2] | active[3])) {
            return;
        }
        const Lanes a_old = load<Lanes>(alpha);
        const LaneWords bw = load_destination_words<D>(d);
        const LaneInts opaque = (as == one) & (a_old == a_old);
        if (source_blend && !planes.base_drawn && (opaque[0] & opaque[1] & opaque[2] & opaque[3])) {
            // Opaque source-over on a backdrop alpha that is a number: the
            // rule gives the source colour exactly (its terms differ from it
            // by far less than half a level) and alpha (1 − 1) × a + 1 = 1.
            LaneWords result = words & 0x00FFFFFFu;
            if constexpr (D == 4) {
                result |= 0xFF000000u;
            }
            store_destination_words<D>(d, result);
            store(alpha, one);
            return;
        }
        const Lanes ab = planes.base_drawn ? one : clamp_unit_lanes(a_old);
        const Lanes ao = as + ab * (one - as);
        const Lanes denominator = active ? ao : one;
        const LaneWords mw = source_blend ? (words & 0x00FFFFFFu) : load_destination_words<D>(mix);
        LaneWords result{0, 0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const unsigned shift = 8u * static_cast<unsigned>(k);
            const Lanes sv = to_lanes((words >> shift) & 0xFFu);
            const Lanes mv = to_lanes((mw >> shift) & 0xFFu);
            const Lanes bv = to_lanes((bw >> shift) & 0xFFu);
            const Lanes v = sv * as * (one - ab) + mv * as * ab + bv * ab * (one - as);
            result |= round_to_bytes(v / denominator) << shift;
        }
        Lanes a_new;
        if (!planes.base_drawn) {
            a_new = (one - as) * a_old + as;
        } else {
            const Lanes low = a_old < m ? a_old : m;
            const Lanes toward = (one - as) * low + as * m;
            a_new = a_old < toward ? toward : a_old;
        }
        a_new = active ? a_new : a_old;
        if constexpr (D == 4) {
            result |= round_to_bytes(a_new * byte_scale) << 24u;
        }
        const LaneInts keep = ~active;
        LaneWords kept;
        std::memcpy(&kept, &keep, sizeof kept);
        result = (result & ~kept) | (bw & kept);
        store_destination_words<D>(d, result);
        store(alpha, a_new);
    };

    for (int start = 0; start < count; start += K) {
        const int n = std::min(K, count - start);
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(start) * channels;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(start) * D;
        float* alpha = planes.alpha + start;
        const float* cov = coverage ? coverage + start : nullptr;
        float* base = planes.base ? planes.base + start : nullptr;

        const std::uint8_t* rgba = s;
        if (channels != 4) {
            for (int j = 0; j < n; ++j) {
                src[j * 4] = s[j * channels];
                src[j * 4 + 1] = s[j * channels + 1];
                src[j * 4 + 2] = s[j * channels + 2];
                src[j * 4 + 3] = has_alpha ? s[j * channels + 3] : 255;
            }
            rgba = src;
        }
        if (!source_blend) {
            if constexpr (D == 4) {
                blend_rgb_row(rgba, d, mixed, static_cast<std::size_t>(n), 4, mode);
            } else {
                const std::uint8_t* s3 = s;
                if (channels != 3) {
                    for (int j = 0; j < n; ++j) {
                        src3[j * 3] = rgba[j * 4];
                        src3[j * 3 + 1] = rgba[j * 4 + 1];
                        src3[j * 3 + 2] = rgba[j * 4 + 2];
                    }
                    s3 = src3;
                }
                blend_rgb_row(s3, d, mixed, static_cast<std::size_t>(n), 3, mode);
            }
        }

        const int full = n / 4 * 4;
        for (int j = 0; j < full; j += 4) {
            group(rgba + j * 4, d + j * D, mixed + j * D, alpha + j, cov ? cov + j : nullptr,
                  base ? base + j : nullptr);
        }
        if (full == n) {
            continue;
        }
        // The last pixels of the row, padded to four with pixels that are
        // worked on but not written back.
        const int r = n - full;
        alignas(16) std::uint8_t tail_src[16] = {};
        alignas(16) std::uint8_t tail_dst[16] = {};
        alignas(16) std::uint8_t tail_mix[16] = {};
        alignas(16) float tail_alpha[4] = {};
        alignas(16) float tail_cov[4] = {};
        alignas(16) float tail_base[4] = {};
        std::memcpy(tail_src, rgba + full * 4, static_cast<std::size_t>(r) * 4);
        std::memcpy(tail_dst, d + full * D, static_cast<std::size_t>(r) * D);
        if (!source_blend) {
            std::memcpy(tail_mix, mixed + full * D, static_cast<std::size_t>(r) * D);
        }
        std::memcpy(tail_alpha, alpha + full, static_cast<std::size_t>(r) * sizeof(float));
        if (cov) {
            std::memcpy(tail_cov, cov + full, static_cast<std::size_t>(r) * sizeof(float));
        }
        if (base) {
            std::memcpy(tail_base, base + full, static_cast<std::size_t>(r) * sizeof(float));
        }
        group(tail_src, tail_dst, tail_mix, tail_alpha, cov ? tail_cov : nullptr, base ? tail_base : nullptr);
        std::memcpy(d + full * D, tail_dst, static_cast<std::size_t>(r) * D);
        std::memcpy(alpha + full, tail_alpha, static_cast<std::size_t>(r) * sizeof(float));
        if (base && planes.record_base) {
            std::memcpy(base + full, tail_base, static_cast<std::size_t>(r) * sizeof(float));
        }
    }
}

}  // namespace velmor::render_detail
