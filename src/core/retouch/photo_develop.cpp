#include "core/retouch/photo_develop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "core/model/sample_access.h"

namespace velmor {

namespace {

[[nodiscard]] double finite_clamped(double value, double limit) noexcept {
    return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0;
}

[[nodiscard]] std::uint16_t to_u16(double unit) noexcept {
    return static_cast<std::uint16_t>(std::round(std::clamp(unit, 0.0, 1.0) * 65535.0));
}

// The sRGB curves continued on both sides of [0, 1], so float pixels keep
// their distance beyond black and white.
[[nodiscard]] double encode_extended(double v) noexcept {
    if (v <= 0.0) {
        return 12.92 * v;
    }
    return v <= 1.0 ? srgb_encode(v) : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

[[nodiscard]] double decode_extended(double v) noexcept {
    if (v <= 0.0) {
        return v / 12.92;
    }
    return v <= 1.0 ? srgb_decode(v) : std::pow((v + 0.055) / 1.055, 2.4);
}

template <typename T>
[[nodiscard]] T sample_at(const std::uint8_t* bytes, int index) noexcept {
    T value;
    std::memcpy(&value, bytes + static_cast<std::size_t>(index) * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
void store_sample(std::uint8_t* bytes, int index, T value) noexcept {
    std::memcpy(bytes + static_cast<std::size_t>(index) * sizeof(T), &value, sizeof(T));
}

}  // namespace

PhotoDevelopParams normalize_photo_develop_params(PhotoDevelopParams params) noexcept {
    params.temperature = finite_clamped(params.temperature, 100.0);
    params.tint = finite_clamped(params.tint, 100.0);
    params.exposure = finite_clamped(params.exposure, 5.0);
    params.contrast = finite_clamped(params.contrast, 100.0);
    params.highlights = finite_clamped(params.highlights, 100.0);
    params.shadows = finite_clamped(params.shadows, 100.0);
    params.saturation = finite_clamped(params.saturation, 100.0);
    params.vibrance = finite_clamped(params.vibrance, 100.0);
    return params;
}

std::array<double, 3> photo_white_balance_gains(double temperature, double tint) noexcept {
    const double t = finite_clamped(temperature, 100.0) / 100.0 * 0.6;
    const double n = finite_clamped(tint, 100.0) / 100.0 * 0.4;
    if (t == 0.0 && n == 0.0) {
        return {1.0, 1.0, 1.0};
    }
    const double r = std::exp2(t);
    const double g = std::exp2(-n);
    const double b = std::exp2(-t);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {r / y, g / y, b / y};
}

std::array<double, 2> photo_auto_white_balance(const std::array<double, 3>& mean) noexcept {
    for (const double component : mean) {
        if (!std::isfinite(component) || component < 1e-6) {
            return {0.0, 0.0};
        }
    }
    const double a = (std::log2(mean[2]) - std::log2(mean[0])) / 2.0;
    const double b = (std::log2(mean[1]) - std::log2(mean[0])) - a;
    return {std::clamp(a / 0.6 * 100.0, -100.0, 100.0), std::clamp(b / 0.4 * 100.0, -100.0, 100.0)};
}

std::array<double, 3> photo_mean_linear_rgb(const PixelBuffer& buffer) {
    const PixelFormat format = buffer.format();
    if (buffer.empty() || format.color_model == ColorMode::gray || format.channel_count < 3) {
        return {0.0, 0.0, 0.0};
    }
    std::vector<float> row(static_cast<std::size_t>(buffer.width()) * 4);
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int y = 0; y < buffer.height(); ++y) {
        load_rgba_row(buffer, y, 0, buffer.width(), DeepDomain::linear, row);
        for (int x = 0; x < buffer.width(); ++x) {
            const float* p = &row[static_cast<std::size_t>(x) * 4];
            const double a = p[3] / 255.0;
            for (int c = 0; c < 3; ++c) {
                sums[c] += a * p[c] / 255.0;
            }
            sums[3] += a;
        }
    }
    if (sums[3] == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    return {sums[0] / sums[3], sums[1] / sums[3], sums[2] / sums[3]};
}

PhotoDeveloper::PhotoDeveloper(const PhotoDevelopParams& params) : params_(normalize_photo_develop_params(params)) {
    const std::array<double, 3> balance = photo_white_balance_gains(params_.temperature, params_.tint);
    const double stops = std::exp2(params_.exposure);
    for (int c = 0; c < 3; ++c) {
        gains_[static_cast<std::size_t>(c)] = balance[static_cast<std::size_t>(c)] * stops;
    }
    has_white_balance_ = params_.temperature != 0.0 || params_.tint != 0.0 || params_.exposure != 0.0;
    has_tone_ = params_.contrast != 0.0 || params_.highlights != 0.0 || params_.shadows != 0.0;
    has_channel_tables_ = has_white_balance_ || has_tone_;
    has_color_ = params_.saturation != 0.0 || params_.vibrance != 0.0;
    if (has_tone_) {
        tone_table_ = build_tone_lut({params_.contrast, params_.highlights, params_.shadows});
    }
    if (!has_channel_tables_) {
        return;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (!has_white_balance_) {
            channel_tables_[c] = tone_table_;
            continue;
        }
        std::vector<std::uint16_t>& table = channel_tables_[c];
        table.resize(kToneLutSize);
        for (std::size_t i = 0; i < kToneLutSize; ++i) {
            double e = srgb_encode(srgb_decode(static_cast<double>(i) / 65535.0) * gains_[c]);
            if (has_tone_) {
                e = tone_at(e);
            }
            table[i] = to_u16(e);
        }
    }
}

double PhotoDeveloper::tone_at(double e) const noexcept {
    if (tone_table_.empty() || e <= 0.0) {
        return e;
    }
    if (e >= 1.0) {
        return e - 1.0 + tone_table_[65535] / 65535.0;
    }
    const int j = std::min(static_cast<int>(std::floor(e * 65535.0)), 65534);
    const double f = e * 65535.0 - j;
    const double low = tone_table_[static_cast<std::size_t>(j)];
    const double high = tone_table_[static_cast<std::size_t>(j) + 1];
    return (low + (high - low) * f) / 65535.0;
}

void PhotoDeveloper::apply_linear(float* rgb) const noexcept {
    if (!changes_pixels() || !std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
        return;
    }
    double v[3] = {rgb[0], rgb[1], rgb[2]};
    if (has_white_balance_) {
        for (int c = 0; c < 3; ++c) {
            v[c] *= gains_[static_cast<std::size_t>(c)];
        }
    }
    if (has_tone_ || has_color_) {
        for (double& value : v) {
            value = encode_extended(value);
            if (has_tone_ && value > 0.0) {
                value = tone_at(value);
            }
        }
        if (has_color_) {
            const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
            const double most = std::max({v[0], v[1], v[2]});
            const double least = std::min({v[0], v[1], v[2]});
            const double s = most > 0.0 ? std::clamp((most - least) / most, 0.0, 1.0) : 0.0;
            const double k = std::max(1.0 + params_.saturation / 100.0 + params_.vibrance / 100.0 * (1.0 - s), 0.0);
            for (double& value : v) {
                value = std::max(y + (value - y) * k, 0.0);
            }
        }
        for (double& value : v) {
            value = decode_extended(value);
        }
    }
    for (int c = 0; c < 3; ++c) {
        rgb[c] = static_cast<float>(v[c]);
    }
}

void PhotoDeveloper::apply_row(PixelBuffer& buffer, int row, int first, int end) const {
    const PixelFormat format = buffer.format();
    if (!changes_pixels() || row < 0 || row >= buffer.height() || format.color_model == ColorMode::gray ||
        format.channel_count < 3) {
        return;
    }
    const int x0 = std::max(first, 0);
    const int x1 = std::min(end, buffer.width());
    if (x0 >= x1) {
        return;
    }
    const int channels = format.channel_count;
    std::uint8_t* const bytes = buffer.row(row).data();
    if (format.depth == BitDepth::f32) {
        for (int x = x0; x < x1; ++x) {
            float rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = sample_at<float>(bytes, x * channels + c);
            }
            apply_linear(rgb);
            for (int c = 0; c < 3; ++c) {
                store_sample<float>(bytes, x * channels + c, rgb[c]);
            }
        }
        return;
    }
    const bool eight = format.depth == BitDepth::u8;
    for (int x = x0; x < x1; ++x) {
        std::uint16_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const int index = x * channels + c;
            const std::uint16_t wide =
                eight ? static_cast<std::uint16_t>(bytes[index] * 257) : sample_at<std::uint16_t>(bytes, index);
            rgb[c] = has_channel_tables_ ? channel_tables_[static_cast<std::size_t>(c)][wide] : wide;
        }
        if (has_color_) {
            apply_color(std::span<std::uint16_t>(rgb, 3), params_.saturation, params_.vibrance);
        }
        for (int c = 0; c < 3; ++c) {
            const int index = x * channels + c;
            if (eight) {
                bytes[index] = static_cast<std::uint8_t>((rgb[c] + 128) / 257);
            } else {
                store_sample<std::uint16_t>(bytes, index, rgb[c]);
            }
        }
    }
}

void PhotoDeveloper::apply(PixelBuffer& buffer) const {
    if (!changes_pixels()) {
        return;
    }
    for (int y = 0; y < buffer.height(); ++y) {
        apply_row(buffer, y, 0, buffer.width());
    }
}

}  // namespace velmor
