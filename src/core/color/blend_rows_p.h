#pragma once

// What the row functions of blend_rows.h share inside the colour folder: the
// plain-loop rows, the byte tables and the AVX2 kernels.

#include <cstddef>
#include <cstdint>

#include "core/color/blend_maths.h"
#include "core/color/blend_rows.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMOR_AVX2_ROWS 1
#else
#define VELMOR_AVX2_ROWS 0
#endif

namespace velmor::detail {

// Source-over of a colour already blended, with both alphas already clamped
// and their union ao above 0: the last step of composite_blended_rgb.
[[nodiscard]] inline ByteRgb source_over_blended(const ByteRgb& source, const ByteRgb& backdrop,
                                                 const ByteRgb& blended, float as, float ab,
                                                 float ao) noexcept {
    ByteRgb out;
    for (int c = 0; c < 3; ++c) {
        const float s = source[c];
        const float b = backdrop[c];
        const float m = blended[c];
        const float v = s * as * (1.0f - ab) + m * as * ab + b * ab * (1.0f - as);
        out[c] = static_cast<std::uint8_t>(clamp_byte(v / ao));
    }
    return out;
}

// The rows in plain loops, for processors without a faster path; the same
// contracts as blend_rgb_row and blend_rgb_deep_row.
void blend_rgb_row_portable(const std::uint8_t* source, const std::uint8_t* backdrop,
                            std::uint8_t* out, std::size_t pixels, int channels,
                            BlendMode mode) noexcept;
void blend_rgb_deep_row_portable(const float* source, const float* backdrop, float* out,
                                 std::size_t pixels, int channels, BlendMode mode,
                                 DeepDomain domain) noexcept;

// The separable modes whose 8-bit channel blend is worth a table on `path`:
// a pure function of the two bytes that the path has no cheaper form of.
[[nodiscard]] bool byte_table_mode(BlendMode mode, RowPath path) noexcept;

// The 65536 results of one channel of blend_rgb, at [source × 256 +
// backdrop], plus four bytes of padding for word-wide reads; built on the
// first call for the mode, safe from any thread. Only for modes that
// byte_table_mode accepts on some path.
[[nodiscard]] const std::uint8_t* byte_table(BlendMode mode) noexcept;

inline constexpr int kCompositeChunk = 64;

// A row through a byte table, with the layout rules of blend_rgb_row.
void byte_table_row(const std::uint8_t* table, const std::uint8_t* source,
                    const std::uint8_t* backdrop, std::uint8_t* out, std::size_t pixels,
                    int channels) noexcept;

// GIMP's linear light of the unit value v / 255, as its colour-model modes
// linearise a byte; and the 256 of them, built once, safe from any thread.
[[nodiscard]] double gimp_linear_of_byte(std::uint8_t v) noexcept;
[[nodiscard]] const double* gimp_linear_of_bytes() noexcept;

#if VELMOR_AVX2_ROWS
[[nodiscard]] bool processor_has_avx2() noexcept;

// The AVX2 rows; false, with nothing written, for a mode they have no kernel
// for.
bool blend_rgb_row_avx2(const std::uint8_t* source, const std::uint8_t* backdrop,
                        std::uint8_t* out, std::size_t pixels, int channels,
                        BlendMode mode) noexcept;
bool blend_rgb_deep_row_avx2(const float* source, const float* backdrop, float* out,
                             std::size_t pixels, int channels, BlendMode mode,
                             DeepDomain domain) noexcept;

// composite_blended_rgb_row for sources of three or four channels, with
// the checks done; `plain_source` when the mode's blend is the source.
void composite_blended_rgb_row_avx2(const BlendRowSource& source, const BlendRowBackdrop& backdrop,
                                    std::size_t pixels, BlendMode mode, bool plain_source) noexcept;
#endif

}  // namespace velmor::detail
