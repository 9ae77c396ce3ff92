#pragma once

// The row kernels of the general scaler, for 4-channel rows of doubles and
// 8-bit RGBA pixels. Each does the reference scaler's operations for every
// sample in the reference's order (sums start from 0 and take their taps in
// ascending order), so every form gives the reference's bits; the build
// fuses no multiplies and adds. One form is chosen once for the processor.

#include <cstddef>
#include <cstdint>

namespace velmor::resample_detail {

struct RowKernels {
    // cells[x · 4 + c] for x < width from RGBA 8-bit pixels: colour times
    // f = a / 255 (one division a pixel), alpha as stored.
    void (*premultiply_rgba8)(const std::uint8_t* pixels, int width, double* cells) noexcept;
    // out[x · 4 + c] = Σ_j in[(starts[x] + j) · 4 + c] · weights[x · stride + j]
    // over j < counts[x] for x < width.
    void (*filter_four)(const double* in, double* out, int width, const int* starts, const int* counts,
                        const double* weights, int stride) noexcept;
    // out[k] = Σ_l weights[l] · rows[l][k] over l < count for k < cells.
    void (*vertical)(const double* const* rows, const double* weights, int count, double* out,
                     std::size_t cells) noexcept;
    // RGBA 8-bit pixels from premultiplied sums: alpha a = the sum rounded
    // half away from zero and clamped to 0 … 255, colour (sum · 255 / a)
    // rounded and clamped the same way, 0 where a is 0.
    void (*store_rgba8)(const double* cells, int width, std::uint8_t* pixels) noexcept;
};

// Plain code for every processor.
[[nodiscard]] const RowKernels& portable_row_kernels() noexcept;
// The same built for AVX2; null when the processor lacks it.
[[nodiscard]] const RowKernels* avx2_row_kernels() noexcept;
// The fastest of them, chosen once.
[[nodiscard]] const RowKernels& row_kernels() noexcept;

}  // namespace velmor::resample_detail
