#pragma once

// The row kernel shared by the 8-bit targets that blend whole rows. It is
// the per-pixel composite_blended_rgb rule, term for term in the same float
// order, so a row write gives exactly the bytes of one-pixel writes.

#include <algorithm>
#include <cstdint>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"

namespace velmor::render_detail {

// Modes whose blended colour is the source itself.
[[nodiscard]] constexpr bool blend_is_source(BlendMode mode) noexcept {
    return mode == BlendMode::normal || mode == BlendMode::pass_through || mode == BlendMode::dissolve ||
           !blend_mode_is_known(mode);
}

// Rule: `bool begin(int j, float as, float& ab)` gives the backdrop alpha of
// pixel j (false leaves the pixel alone); `void end(int j, float as)` updates
// its alpha. `dst` is the destination's RGB row (3 bytes a pixel), `source`
// has `channels` ≥ 3 bytes a pixel; `count` ≥ 1.
template <class Rule>
void blend_rgb8_row(std::uint8_t* dst, const std::uint8_t* source, const float* coverage, int count, int channels,
                    float opacity, BlendMode mode, Rule& rule) noexcept {
    constexpr int kChunk = 128;
    std::uint8_t gathered[kChunk * 3];
    std::uint8_t blended[kChunk * 3];
    const bool source_blend = blend_is_source(mode);
    const bool has_alpha = channels >= 4;
    for (int start = 0; start < count; start += kChunk) {
        const int n = std::min(kChunk, count - start);
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(start) * channels;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(start) * 3;
        const float* c = coverage ? coverage + start : nullptr;
        const std::uint8_t* bl = nullptr;
        if (!source_blend) {
            const std::uint8_t* s3 = s;
            if (channels != 3) {
                for (int j = 0; j < n; ++j) {
                    gathered[j * 3] = s[j * channels];
                    gathered[j * 3 + 1] = s[j * channels + 1];
                    gathered[j * 3 + 2] = s[j * channels + 2];
                }
                s3 = gathered;
            }
            blend_rgb_row(s3, d, blended, static_cast<std::size_t>(n), 3, mode);
            bl = blended;
        }
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* sp = s + static_cast<std::ptrdiff_t>(j) * channels;
            float p = has_alpha ? static_cast<float>(sp[3]) / 255.0f : 1.0f;
            if (c) {
                p *= c[j];
            }
            const float po = p * opacity;
            if (!(po > 0.0f)) {
                continue;
            }
            const float as = clamp_unit(po);
            float ab = 0.0f;
            if (!rule.begin(start + j, as, ab)) {
                continue;
            }
            std::uint8_t* dp = d + static_cast<std::ptrdiff_t>(j) * 3;
            if (source_blend && as >= 1.0f) {
                // Every backdrop term vanishes and the rest rounds back to the source.
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
            } else {
                const float ao = as + ab * (1.0f - as);
                const std::uint8_t* mp = bl ? bl + static_cast<std::ptrdiff_t>(j) * 3 : sp;
                for (int k = 0; k < 3; ++k) {
                    const float sv = sp[k];
                    const float bv = dp[k];
                    const float mv = mp[k];
                    const float v = sv * as * (1.0f - ab) + mv * as * ab + bv * ab * (1.0f - as);
                    dp[k] = static_cast<std::uint8_t>(clamp_byte(v / ao));
                }
            }
            rule.end(start + j, as);
        }
    }
}

// The alpha rule of a plain coverage plane.
struct PlainRowAlpha {
    float* alpha;

    bool begin(int j, float, float& ab) const noexcept {
        ab = clamp_unit(alpha[j]);
        return true;
    }
    void end(int j, float as) const noexcept { alpha[j] = (1.0f - as) * alpha[j] + as; }
};

}  // namespace velmor::render_detail
