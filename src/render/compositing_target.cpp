/*
 * Binds an 8-bit pixel buffer, or a band of its rows, to a float coverage plane and composites
 * colours into both together. Construction checks the format, fixes the band and fills the plane;
 * after that, writes go through the stored byte pointer and size without asking the buffer again.
 * Single pixels and whole rows are both clipped from document coordinates to the band first, so
 * out-of-range writes have no effect. The concrete targets differ only in format, error text,
 * origin and where their starting coverage comes from.
 */
#include "render/compositing_target.h"

#include <algorithm>
#include <stdexcept>

#include "core/color/blend_rows.h"
#include "render/compositing_target_p.h"

namespace velmor {

namespace render_detail {

template <int Channels>
CoveragePixels<Channels>::CoveragePixels(PixelBuffer& pixels_, PixelFormat format, const char* format_error,
                                         std::optional<float> initial_coverage, int origin_x_, int origin_y_,
                                         int first_row, int row_count)
    : pixels(pixels_), origin_x(origin_x_), origin_y(origin_y_) {
    if (pixels.format() != format) {
        throw std::invalid_argument(format_error);
    }
    // A negative height counts as 0, which keeps the clamp bounds in order. With 10 rows,
    // first_row 8 and row_count 5, two rows are available and rows becomes 2.
    const int buffer_rows = std::max(pixels.height(), 0);
    first_row_ = std::clamp(first_row, 0, buffer_rows);
    const int available = buffer_rows - first_row_;
    const int rows = row_count < 0 ? available : std::min(row_count, available);
    // When nothing is covered, width_ and height_ stay 0 and bytes_ stays null; index() then gives
    // −1 for every pixel, so the null pointer is never dereferenced.
    if (!pixels.empty() && pixels.width() > 0 && rows > 0) {
        width_ = pixels.width();
        height_ = rows;
        bytes_ = pixels.data().data() + static_cast<std::size_t>(first_row_) * pixels.stride_bytes();
    }
    const std::size_t n = plane_size(width_, height_);
    // Three-channel pixels have no alpha byte to read, so without an initial coverage they start
    // at 0. Four-channel pixels without one take it from their own bytes: 128 becomes about 0.502.
    if (initial_coverage || Channels < 4) {
        coverage.assign(n, clamp_unit(initial_coverage.value_or(0.0f)));
        return;
    }
    coverage.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        coverage[i] = static_cast<float>(bytes_[i * Channels + 3]) / 255.0f;
    }
}

template <int Channels>
void CoveragePixels<Channels>::composite_special_fill_color(int x, int y, RgbColor color, float coverage_value,
                                                            float fill, float opacity, BlendMode mode) noexcept {
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(coverage_value > 0.0f) || !(fill > 0.0f) || !(opacity > 0.0f)) {
        return;
    }
    const std::ptrdiff_t i = index(x, y);
    if (i < 0) {
        return;
    }
    std::uint8_t* p = bytes_ + i * Channels;
    float& cov = coverage[static_cast<std::size_t>(i)];
    // The old coverage goes in as the backdrop's alpha and the new one comes back with the colour,
    // so cov is overwritten only after this call.
    const auto [out, alpha] =
        composite_special_fill_rgb(to_byte_rgb(color), {p[0], p[1], p[2]}, mode, opacity, fill, coverage_value, cov);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    cov = alpha;
    store_alpha_byte(p, cov);
}

template <int Channels>
void CoveragePixels<Channels>::blend_row(int x, int y, const std::uint8_t* source, const float* coverage_values,
                                         int count, std::uint16_t channels, float opacity, BlendMode mode) noexcept {
    if (count < 1 || source == nullptr || channels < 3) {
        return;
    }
    // Widened before subtracting, so extreme coordinates and origins cannot overflow int.
    const long long row = static_cast<long long>(y) - origin_y - first_row_;
    if (row < 0 || row >= height_) {
        return;
    }
    long long column = static_cast<long long>(x) - origin_x;
    if (column >= width_) {
        return;
    }
    // Cuts off the part left of the buffer, moving source and coverage by the same number of
    // pixels. With column −3, count 10 and 4 channels, source advances 12 bytes and 7 pixels
    // remain. A null coverage pointer must stay null, since that means no per-pixel coverage.
    if (column < 0) {
        const long long skip = -column;
        if (skip >= count) {
            return;
        }
        count -= static_cast<int>(skip);
        source += skip * channels;
        if (coverage_values) {
            coverage_values += skip;
        }
        column = 0;
    }
    // At least 1 here, because column is below width_ and count is still positive.
    const int n = static_cast<int>(std::min<long long>(width_ - column, count));
    const std::size_t offset = static_cast<std::size_t>(row * width_ + column);
    composite_blended_rgb_row({source, channels, coverage_values, opacity},
                              {bytes_ + offset * Channels, Channels, coverage.data() + offset},
                              static_cast<std::size_t>(n), mode);
}

// The header declares these two instantiations extern, so the members defined above are emitted
// here; both places must list the same channel counts.
template class CoveragePixels<3>;
template class CoveragePixels<4>;

}  // namespace render_detail

// First row 0 with count −1 selects the whole buffer.
Rgb8PixelBufferTarget::Rgb8PixelBufferTarget(PixelBuffer& pixels_, float initial_coverage, int origin_x_,
                                             int origin_y_)
    : Rgb8PixelBufferTarget(pixels_, initial_coverage, origin_x_, origin_y_, 0, -1) {}

Rgb8PixelBufferTarget::Rgb8PixelBufferTarget(PixelBuffer& pixels_, float initial_coverage, int origin_x_,
                                             int origin_y_, int first_row, int row_count)
    : CoveragePixels(pixels_, PixelFormat::rgb8(), "The starter compositor currently supports RGB8 destinations only",
                     initial_coverage, origin_x_, origin_y_, first_row, row_count) {}

Rgb8PerPixelTarget::Rgb8PerPixelTarget(PixelBuffer& pixels_, float initial_coverage)
    : CoveragePixels(pixels_, PixelFormat::rgb8(), "BMP RGB render target requires RGB8 pixels", initial_coverage, 0,
                     0, 0, -1) {}

Rgba8PixelBufferTarget::Rgba8PixelBufferTarget(PixelBuffer& pixels_, int origin_x_, int origin_y_)
    : Rgba8PixelBufferTarget(pixels_, origin_x_, origin_y_, 0, -1) {}

// Passing no initial coverage makes the base constructor read the existing alpha bytes, so
// compositing continues over what the buffer already holds.
Rgba8PixelBufferTarget::Rgba8PixelBufferTarget(PixelBuffer& pixels_, int origin_x_, int origin_y_, int first_row,
                                               int row_count)
    : CoveragePixels(pixels_, PixelFormat::rgba8(), "The RGBA compositing target requires RGBA8 pixels", std::nullopt,
                     origin_x_, origin_y_, first_row, row_count) {}

}  // namespace velmor
