/*
 * Runs blends and source-over composites over rows of pixels and picks the implementation for each
 * call. A process-wide atomic holds the instruction path; each row function reads it, tries the
 * lookup table or the AVX2 kernel, and falls back to the portable loop when the kernel declines.
 * Byte tables are built per mode on first use and then shared by all threads. The portable
 * composite works in fixed chunks on the stack: weights first, then the blend through
 * blend_rgb_row, then source-over, and last the write-back of the pixels that changed.
 */
#include "core/color/blend_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/color/blend_maths.h"
#include "core/color/blend_rows_p.h"

namespace velmor {

namespace detail {

namespace {

RowPath fastest_path() noexcept {
#if VELMOR_AVX2_ROWS
    if (processor_has_avx2()) {
        return RowPath::avx2;
    }
#endif
    return RowPath::portable;
}

// A function-local static is initialised once, on first use and thread-safely, so the processor is
// queried before the first row whatever the order of other static objects.
std::atomic<RowPath>& path_state() noexcept {
    static std::atomic<RowPath> state{fastest_path()};
    return state;
}

// Asks the processor again instead of reading the current path, so a caller that pinned portable
// can still go back to avx2.
bool path_available(RowPath path) noexcept {
    return path == RowPath::portable || fastest_path() == RowPath::avx2;
}

// One flag per mode lets threads build different modes at the same time; only threads wanting the
// same mode wait for each other. The tables stay until the program ends, so pointers to them can
// be kept.
struct ByteTables {
    std::array<std::once_flag, kBlendModeCount> built;
    std::array<std::unique_ptr<std::uint8_t[]>, kBlendModeCount> tables;
};

ByteTables& byte_tables() {
    static ByteTables tables;
    return tables;
}

// 256 × 256 results plus four zeroed bytes behind the last index; byte_table_row itself reads no
// further than index 65535.
constexpr std::size_t kTableBytes = 65536 + 4;

}  // namespace

// Relaxed order is enough, because the path is a lone value that publishes no other data.
RowPath row_path() noexcept { return path_state().load(std::memory_order_relaxed); }

bool set_row_path(RowPath path) noexcept {
    if (!path_available(path)) {
        return false;
    }
    path_state().store(path, std::memory_order_relaxed);
    return true;
}

bool byte_table_mode(BlendMode mode, RowPath path) noexcept {
    const std::int32_t v = blend_mode_value(mode);
    // GIMP's linear-light modes work channel by channel, so they tabulate
    // like the separable ones; allanon (53) is integer arithmetic the AVX2
    // path has a form of. Soft light's square root costs the vector path
    // more than a lookup.
    if ((v >= 45 && v <= 57) || mode == BlendMode::soft_light) {
        // Mode 53 reads a table on the portable path only, since the AVX2 path computes it
        // directly; the others here read one on both paths.
        return path == RowPath::portable || v != 53;
    }
    if (path != RowPath::portable) {
        return false;
    }
    // These divide per channel, which a scalar loop pays for on each byte, while the AVX2 kernels
    // take eight quotients at once.
    switch (mode) {
    case BlendMode::color_dodge:
    case BlendMode::color_burn:
    case BlendMode::divide:
    case BlendMode::vivid_light:
    case BlendMode::hard_mix:
    case BlendMode::reflect:
    case BlendMode::glow:
        return true;
    default:
        return false;
    }
}

// The mode must be one of the known values, because it indexes the arrays unchecked;
// byte_table_mode accepts no other. The function is noexcept, so a failed allocation of a table
// ends the program.
const std::uint8_t* byte_table(BlendMode mode) noexcept {
    ByteTables& all = byte_tables();
    const auto index = static_cast<std::size_t>(blend_mode_value(mode));
    std::call_once(all.built[index], [&] {
        auto table = std::make_unique<std::uint8_t[]>(kTableBytes);
        for (int s = 0; s < 256; ++s) {
            for (int b = 0; b < 256; ++b) {
                const auto sv = static_cast<std::uint8_t>(s);
                const auto bv = static_cast<std::uint8_t>(b);
                // A gray pixel with one channel read back gives the per-channel result, which
                // holds only for modes whose channels do not mix. The source selects the row: s =
                // 2, b = 3 is stored at 2 × 256 + 3 = 515.
                table[static_cast<std::size_t>(s * 256 + b)] =
                    blend_rgb({sv, sv, sv}, {bv, bv, bv}, mode)[0];
            }
        }
        all.tables[index] = std::move(table);
    });
    return all.tables[index].get();
}

const double* gimp_linear_of_bytes() noexcept {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            t[static_cast<std::size_t>(v)] = gimp_linear_of_byte(static_cast<std::uint8_t>(v));
        }
        return t;
    }();
    return table.data();
}

void byte_table_row(const std::uint8_t* table, const std::uint8_t* source,
                    const std::uint8_t* backdrop, std::uint8_t* out, std::size_t pixels,
                    int channels) noexcept {
    // The same index as in byte_table: 2 << 8 | 3 is 515.
    auto at = [table](unsigned s, unsigned b) { return table[s << 8 | b]; };
    if (channels == 3) {
        const std::size_t bytes = pixels * 3;
        for (std::size_t i = 0; i < bytes; ++i) {
            out[i] = at(source[i], backdrop[i]);
        }
        return;
    }
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        out[i] = at(source[i], backdrop[i]);
        out[i + 1] = at(source[i + 1], backdrop[i + 1]);
        out[i + 2] = at(source[i + 2], backdrop[i + 2]);
    }
}

}  // namespace detail

namespace {

using detail::RowPath;

// For these modes the blended colour is the source itself, so the composite can skip the blend and
// use the source row twice.
bool blend_is_source(BlendMode mode) {
    return mode == BlendMode::normal || mode == BlendMode::pass_through ||
           mode == BlendMode::dissolve || !blend_mode_is_known(mode);
}

void source_over_words_portable(const std::uint8_t* source, const std::uint8_t* blended,
                                std::uint8_t* backdrop, float* alpha, const float* weight,
                                int pixels, std::uint8_t* written) {
    for (int j = 0; j < pixels; ++j) {
        written[j] = 0;
        // Written as a negation so that a NaN weight is skipped as well as zero and negative ones.
        if (!(weight[j] > 0.0f)) {
            continue;
        }
        const float as = clamp_unit(weight[j]);
        const float ab = clamp_unit(alpha[j]);
        // Above 0 here, because as is; with as = 0.5 and ab = 0.5 it is 0.75.
        const float ao = as + ab * (1.0f - as);
        const std::uint8_t* s = source + j * 4;
        const std::uint8_t* m = blended + j * 4;
        std::uint8_t* b = backdrop + j * 4;
        const ByteRgb out = detail::source_over_blended({s[0], s[1], s[2]}, {b[0], b[1], b[2]},
                                                        {m[0], m[1], m[2]}, as, ab, ao);
        b[0] = out[0];
        b[1] = out[1];
        b[2] = out[2];
        // Uses the stored alpha and not the clamped ab: as = 0.25 over 0.5 gives 0.75 × 0.5 + 0.25
        // = 0.625.
        alpha[j] = (1.0f - as) * alpha[j] + as;
        written[j] = 1;
    }
}

}  // namespace

void blend_rgb_row(const std::uint8_t* source, const std::uint8_t* backdrop, std::uint8_t* out,
                   std::size_t pixels, int channels, BlendMode mode) noexcept {
    if (channels != 3 && channels != 4) {
        return;
    }
    // Read once, so the table choice and the kernel choice agree even when another thread changes
    // the path meanwhile.
    const RowPath path = detail::row_path();
    if (detail::byte_table_mode(mode, path)) {
        detail::byte_table_row(detail::byte_table(mode), source, backdrop, out, pixels, channels);
        return;
    }
#if VELMOR_AVX2_ROWS
    // The kernel returns false before writing anything for a mode it has no form of, such as
    // lch_hue, so the portable loop can still start from untouched rows.
    if (path == RowPath::avx2 &&
        detail::blend_rgb_row_avx2(source, backdrop, out, pixels, channels, mode)) {
        return;
    }
#endif
    detail::blend_rgb_row_portable(source, backdrop, out, pixels, channels, mode);
}

void blend_rgb_deep_row(const float* source, const float* backdrop, float* out, std::size_t pixels,
                        int channels, BlendMode mode, DeepDomain domain) noexcept {
    if (channels != 3 && channels != 4) {
        return;
    }
#if VELMOR_AVX2_ROWS
    if (detail::row_path() == RowPath::avx2 &&
        detail::blend_rgb_deep_row_avx2(source, backdrop, out, pixels, channels, mode, domain)) {
        return;
    }
#endif
    detail::blend_rgb_deep_row_portable(source, backdrop, out, pixels, channels, mode, domain);
}

void composite_blended_rgb_row(const BlendRowSource& source, const BlendRowBackdrop& backdrop,
                               std::size_t pixels, BlendMode mode) noexcept {
    if (source.pixels == nullptr || backdrop.pixels == nullptr || source.channels < 3 ||
        (backdrop.channels != 3 && backdrop.channels != 4)) {
        return;
    }
    const bool plain_source = blend_is_source(mode);
#if VELMOR_AVX2_ROWS
    // The vector loader knows three and four channels only, so a wider source goes through the
    // loop below.
    if (detail::row_path() == RowPath::avx2 && source.channels <= 4) {
        detail::composite_blended_rgb_row_avx2(source, backdrop, pixels, mode, plain_source);
        return;
    }
#endif
    constexpr int K = detail::kCompositeChunk;
    const auto sc = static_cast<std::size_t>(source.channels);
    const auto dc = static_cast<std::size_t>(backdrop.channels);
    std::uint8_t src[K * 4];
    std::uint8_t back[K * 4];
    std::uint8_t mixed[K * 4];
    float alpha[K];
    float weight[K];
    std::uint8_t written[K];

    for (std::size_t start = 0; start < pixels; start += K) {
        const int n = static_cast<int>(std::min<std::size_t>(K, pixels - start));
        const std::uint8_t* s = source.pixels + start * sc;
        std::uint8_t* d = backdrop.pixels + start * dc;
        bool any = false;
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* sp = s + static_cast<std::size_t>(j) * sc;
            // The order of the three factors is fixed, since float products rounded in another
            // order could differ in the last bit from the AVX2 path.
            float w = sc >= 4 ? static_cast<float>(sp[3]) / 255.0f : 1.0f;
            if (source.coverage != nullptr) {
                w *= source.coverage[start + static_cast<std::size_t>(j)];
            }
            w *= source.opacity;
            weight[j] = w;
            any = any || w > 0.0f;
        }
        // A chunk without any weight above 0 is left before the backdrop is even read.
        if (!any) {
            continue;
        }
        for (int j = 0; j < n; ++j) {
            const std::uint8_t* sp = s + static_cast<std::size_t>(j) * sc;
            const std::uint8_t* dp = d + static_cast<std::size_t>(j) * dc;
            std::memcpy(src + j * 4, sp, 3);
            src[j * 4 + 3] = sc >= 4 ? sp[3] : 255;
            std::memcpy(back + j * 4, dp, 3);
            // Only a filler: the backdrop alpha travels in the float array, so the blend and
            // source-over steps never need this byte.
            back[j * 4 + 3] = 0;
            if (backdrop.alpha != nullptr) {
                alpha[j] = backdrop.alpha[start + static_cast<std::size_t>(j)];
            } else {
                alpha[j] = dc == 4 ? static_cast<float>(dp[3]) / 255.0f : 1.0f;
            }
        }
        const std::uint8_t* blended = src;
        if (!plain_source) {
            // Blends all n pixels, including those of weight 0, whose results are dropped later.
            // The fourth bytes of mixed are neither set nor read.
            blend_rgb_row(src, back, mixed, static_cast<std::size_t>(n), 4, mode);
            blended = mixed;
        }
        source_over_words_portable(src, blended, back, alpha, weight, n, written);
        for (int j = 0; j < n; ++j) {
            // Unwritten pixels are not stored back, which keeps their colour and alpha exactly as
            // they were.
            if (written[j] == 0) {
                continue;
            }
            std::uint8_t* dp = d + static_cast<std::size_t>(j) * dc;
            std::memcpy(dp, back + j * 4, 3);
            if (backdrop.alpha != nullptr) {
                backdrop.alpha[start + static_cast<std::size_t>(j)] = alpha[j];
            }
            if (dc == 4) {
                dp[3] = static_cast<std::uint8_t>(clamp_byte(alpha[j] * 255.0f));
            }
        }
    }
}

}  // namespace velmor
