#include "render/compositing_target.h"

#include <stdexcept>

#include "render/compositing_target_p.h"

namespace velmor {

namespace {

std::uint8_t* writable_bytes(PixelBuffer& pixels) {
    return pixels.empty() ? nullptr : pixels.data().data();
}

}  // namespace

namespace render_detail {

Rgb8CoveragePixels::Rgb8CoveragePixels(PixelBuffer& pixels_, float initial_coverage, int origin_x_, int origin_y_,
                                       const char* format_error)
    : pixels(pixels_), origin_x(origin_x_), origin_y(origin_y_) {
    if (pixels.format() != PixelFormat::rgb8()) {
        throw std::invalid_argument(format_error);
    }
    bytes_ = writable_bytes(pixels);
    if (bytes_) {
        width_ = pixels.width();
        height_ = pixels.height();
    }
    coverage.assign(plane_size(pixels.width(), pixels.height()), clamp_unit(initial_coverage));
}

void Rgb8CoveragePixels::composite_special_fill_color(int x, int y, RgbColor color, float coverage_value, float fill,
                                                      float opacity, BlendMode mode) noexcept {
    if (!(coverage_value > 0.0f) || !(fill > 0.0f) || !(opacity > 0.0f)) {
        return;
    }
    const std::ptrdiff_t i = index(x, y);
    if (i < 0) {
        return;
    }
    std::uint8_t* p = bytes_ + i * 3;
    float& cov = coverage[static_cast<std::size_t>(i)];
    const auto [out, alpha] =
        composite_special_fill_rgb(to_byte_rgb(color), {p[0], p[1], p[2]}, mode, opacity, fill, coverage_value, cov);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    cov = alpha;
}

}  // namespace render_detail

Rgb8PixelBufferTarget::Rgb8PixelBufferTarget(PixelBuffer& pixels_, float initial_coverage, int origin_x_,
                                             int origin_y_)
    : Rgb8CoveragePixels(pixels_, initial_coverage, origin_x_, origin_y_,
                         "The starter compositor currently supports RGB8 destinations only") {}

Rgb8PerPixelTarget::Rgb8PerPixelTarget(PixelBuffer& pixels_, float initial_coverage)
    : Rgb8CoveragePixels(pixels_, initial_coverage, 0, 0, "BMP RGB render target requires RGB8 pixels") {}

void Rgb8PixelBufferTarget::composite_blended_row(int x, int y, const std::uint8_t* source,
                                                  const float* coverage_values, int count, std::uint16_t channels,
                                                  float opacity, BlendMode mode) noexcept {
    if (count < 1 || source == nullptr || channels < 3) {
        return;
    }
    const long long row = static_cast<long long>(y) - origin_y;
    if (row < 0 || row >= height_) {
        return;
    }
    long long column = static_cast<long long>(x) - origin_x;
    if (column >= width_) {
        return;
    }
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
    const int n = static_cast<int>(std::min<long long>(width_ - column, count));
    const std::size_t offset = static_cast<std::size_t>(row * width_ + column);
    const render_detail::RowAlphaPlanes planes{coverage.data() + offset, nullptr, false, false};
    render_detail::blend_rgb8_row(bytes_ + offset * 3, source, coverage_values, n, channels, opacity, mode, planes);
}

namespace {

// Byte offset of a document pixel in an RGBA8 target, or −1 outside.
std::ptrdiff_t rgba_offset(const Rgba8PixelBufferTarget& t, int x, int y) noexcept {
    const long long bx = static_cast<long long>(x) - t.origin_x;
    const long long by = static_cast<long long>(y) - t.origin_y;
    const int w = t.pixels.width();
    const int h = t.pixels.height();
    if (bx < 0 || by < 0 || bx >= w || by >= h) {
        return -1;
    }
    const auto offset = static_cast<std::ptrdiff_t>((by * w + bx) * 4);
    if (static_cast<std::size_t>(offset) + 4 > t.pixels.byte_size()) {
        return -1;
    }
    return offset;
}

}  // namespace

render_detail::CompositeSample8 Rgba8PixelBufferTarget::sample_color(int x, int y) const noexcept {
    const std::ptrdiff_t o = rgba_offset(*this, x, y);
    if (o < 0) {
        return {};
    }
    const std::uint8_t* p = pixels.const_bytes().data() + o;
    return {{p[0], p[1], p[2]}, static_cast<float>(p[3]) / 255.0f};
}

void Rgba8PixelBufferTarget::store_color(int x, int y, RgbColor color, float alpha) {
    const std::ptrdiff_t o = rgba_offset(*this, x, y);
    if (o < 0) {
        return;
    }
    std::uint8_t* p = pixels.data().data() + o;
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = static_cast<std::uint8_t>(clamp_byte(clamp_unit(alpha) * 255.0f));
}

void Rgba8PixelBufferTarget::composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode) {
    const float a = clamp_unit(alpha);
    if (!(a > 0.0f)) {
        return;
    }
    const std::ptrdiff_t o = rgba_offset(*this, x, y);
    if (o < 0) {
        return;
    }
    std::uint8_t* p = pixels.data().data() + o;
    const float backdrop_alpha = static_cast<float>(p[3]) / 255.0f;
    const ByteRgb out =
        composite_blended_rgb(render_detail::to_byte_rgb(color), {p[0], p[1], p[2]}, mode, a, backdrop_alpha);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    p[3] = static_cast<std::uint8_t>(clamp_byte(((1.0f - a) * backdrop_alpha + a) * 255.0f));
}

void Rgba8PixelBufferTarget::composite_special_fill_color(int x, int y, RgbColor color, float coverage_value,
                                                          float fill, float opacity, BlendMode mode) {
    if (!(coverage_value > 0.0f) || !(fill > 0.0f) || !(opacity > 0.0f)) {
        return;
    }
    const std::ptrdiff_t o = rgba_offset(*this, x, y);
    if (o < 0) {
        return;
    }
    std::uint8_t* p = pixels.data().data() + o;
    const auto [out, alpha] = composite_special_fill_rgb(render_detail::to_byte_rgb(color), {p[0], p[1], p[2]}, mode,
                                                         opacity, fill, coverage_value,
                                                         static_cast<float>(p[3]) / 255.0f);
    p[0] = out[0];
    p[1] = out[1];
    p[2] = out[2];
    p[3] = static_cast<std::uint8_t>(clamp_byte(alpha * 255.0f));
}

}  // namespace velmor
