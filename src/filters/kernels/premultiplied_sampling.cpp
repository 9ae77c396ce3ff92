/*
 * Averages 8-bit pixels without letting transparent ones tint the result. Samples go through
 * accumulate_pixel into a PremultipliedAccum, either directly or as the four weighted neighbours
 * of a fractional position, and write_pixel divides the sums back into one straight pixel. The
 * accumulator has to start zeroed and be written after its last sample. The PixelBuffer functions
 * forward to the raw-pointer versions in kernel_detail, which do no bounds checks on pixel
 * addresses.
 */
#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace kernel_detail {

double clamp_position(double x, int size) noexcept {
    const double high = static_cast<double>(std::max(size, 1) - 1);
    // The negated comparison also holds for NaN, so NaN leaves here as 0; with x <= 0.0 it would
    // slip through std::min and reach an undefined integer cast.
    if (!(x > 0.0)) {
        return 0.0;
    }
    return std::min(x, high);
}

namespace {

// The clamped, split position of a bilinear sample.
struct BilinearTaps {
    int x0, y0, x1, y1;
    double fx, fy;
};

// Both sizes have to be at least 1. With width 4, x = 2.25 gives columns 2 and 3 with fx 0.25; x =
// 3.7 is clamped to 3, where x1 is held at column 3 as well and fx is 0, so the read stays inside
// the row.
BilinearTaps bilinear_taps(int width, int height, double x, double y) noexcept {
    const double cx = clamp_position(x, width);
    const double cy = clamp_position(y, height);
    BilinearTaps t{};
    t.x0 = static_cast<int>(std::floor(cx));
    t.y0 = static_cast<int>(std::floor(cy));
    t.x1 = std::min(t.x0 + 1, width - 1);
    t.y1 = std::min(t.y0 + 1, height - 1);
    t.fx = cx - t.x0;
    t.fy = cy - t.y0;
    return t;
}

long clamped_round(double v) noexcept { return std::clamp(std::lround(v), 0L, 255L); }

}  // namespace

void accumulate_pixel(PremultipliedAccum& accum, int channels, const std::uint8_t* pixel, double weight) noexcept {
    if (!(weight > 0.0)) {
        return;
    }
    // A transparent pixel adds to weight but not to color or alpha_weight, so it thins the result
    // without darkening it. An opaque 200 and a fully transparent 0, each of weight 1, leave color
    // 200, alpha_weight 1 and weight 2, which write_pixel turns into colour 200 and alpha 128.
    const double a = channels >= 4 ? pixel[3] / 255.0 : 1.0;
    accum.alpha_weight += weight * a;
    accum.weight += weight;
    const int colours = std::min(channels, 3);
    for (int i = 0; i < colours; ++i) {
        accum.color[i] += pixel[i] * a * weight;
    }
}

void accumulate_bilinear(PremultipliedAccum& accum, const std::uint8_t* pixels, int width, int height, int channels,
                         double x, double y, double weight) noexcept {
    if (width <= 0 || height <= 0) {
        return;
    }
    const BilinearTaps t = bilinear_taps(width, height, x, y);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    const auto at = [&](int px, int py) { return pixels + static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px) * channels; };
    // The four weights add up to weight. At a whole position fx and fy are 0, and accumulate_pixel
    // drops the three taps of zero weight.
    accumulate_pixel(accum, channels, at(t.x0, t.y0), (1.0 - t.fx) * weight * (1.0 - t.fy));
    accumulate_pixel(accum, channels, at(t.x1, t.y0), (1.0 - t.fy) * (weight * t.fx));
    accumulate_pixel(accum, channels, at(t.x0, t.y1), ((1.0 - t.fx) * weight) * t.fy);
    accumulate_pixel(accum, channels, at(t.x1, t.y1), (weight * t.fx) * t.fy);
}

void write_pixel(std::uint8_t* pixel, int channels, const PremultipliedAccum& accum) noexcept {
    if (channels <= 0) {
        return;
    }
    const int colours = std::min(channels, 3);
    for (int i = 0; i < colours; ++i) {
        pixel[i] = accum.alpha_weight > 0.000001
                       ? static_cast<std::uint8_t>(clamped_round(accum.color[i] / accum.alpha_weight))
                       : std::uint8_t{0};
    }
    if (channels >= 4) {
        pixel[3] = accum.weight > 0.0 ? static_cast<std::uint8_t>(clamped_round(accum.alpha_weight / accum.weight * 255.0))
                                      : std::uint8_t{255};
    }
}

double sampled_luminance(const std::uint8_t* pixels, int width, int height, int channels, double x,
                         double y) noexcept {
    const BilinearTaps t = bilinear_taps(width, height, x, y);
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    // Alpha plays no part: a transparent pixel counts with its stored colour.
    const auto luminance = [&](int px, int py) {
        const std::uint8_t* p = pixels + static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px) * channels;
        return channels >= 3 ? integer_luminance(p) : static_cast<int>(p[0]);
    };
    const double l00 = luminance(t.x0, t.y0);
    const double l10 = luminance(t.x1, t.y0);
    const double l01 = luminance(t.x0, t.y1);
    const double l11 = luminance(t.x1, t.y1);
    const double fx = t.fx;
    const double fy = t.fy;
    return (1.0 - fy) * ((1.0 - fx) * l00 + fx * l10) + fy * ((1.0 - fx) * l01 + fx * l11);
}

}  // namespace kernel_detail

std::uint32_t position_noise_hash(int x, int y, unsigned seed) noexcept {
    // Unsigned arithmetic wraps, so negative positions and large products are well defined.
    std::uint32_t h = ((static_cast<std::uint32_t>(x) + 16384u) * 374761393u) ^
                      ((static_cast<std::uint32_t>(y) + 8192u) * 668265263u) ^
                      (static_cast<std::uint32_t>(seed) * 2246822519u);
    h ^= h >> 13;
    h *= 1274126177u;
    return h ^ (h >> 16);
}

int integer_luminance(const std::uint8_t* pixel) noexcept {
    // The weights add up to 100, so the result stays within 0 … 255; bytes 200, 100, 50 give 12450
    // / 100 = 124.
    return (30 * pixel[0] + 59 * pixel[1] + 11 * pixel[2]) / 100;
}

double sampled_luminance(const PixelBuffer& buffer, double x, double y) {
    if (buffer.empty()) {
        return 0.0;
    }
    return kernel_detail::sampled_luminance(buffer.data().data(), buffer.width(), buffer.height(),
                                            buffer.format().channel_count, x, y);
}

void accumulate_premultiplied_pixel(PremultipliedAccum& accum, const PixelBuffer& buffer, const std::uint8_t* pixel,
                                    double weight) {
    kernel_detail::accumulate_pixel(accum, buffer.format().channel_count, pixel, weight);
}

void accumulate_bilinear_sample(PremultipliedAccum& accum, const PixelBuffer& buffer, double x, double y,
                                double weight) {
    if (buffer.empty()) {
        return;
    }
    kernel_detail::accumulate_bilinear(accum, buffer.data().data(), buffer.width(), buffer.height(),
                                       buffer.format().channel_count, x, y, weight);
}

void write_accumulated_pixel(PixelBuffer& buffer, int x, int y, const PremultipliedAccum& accum) {
    kernel_detail::write_pixel(buffer.pixel(x, y), buffer.format().channel_count, accum);
}

}  // namespace velmor
