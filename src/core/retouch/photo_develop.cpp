/*
 * Develops RGB pixels in a fixed order: white balance and exposure as linear gains, then tone,
 * then saturation and vibrance. The PhotoDeveloper constructor normalizes the parameters and folds
 * gains and tone into one 16-bit table per channel. apply calls apply_row for each row; that looks
 * integer pixels up in the tables, while float pixels go through apply_linear, which computes the
 * same steps without clipping at white. photo_mean_linear_rgb and photo_auto_white_balance work
 * ahead of this, giving a temperature and tint to build a developer with.
 */
#include "core/retouch/photo_develop.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace velmor {

namespace {

// Has to run before std::clamp, which would let a NaN through. An infinity becomes 0 as well, not
// the end of the range.
[[nodiscard]] double finite_or_zero(double value) noexcept { return std::isfinite(value) ? value : 0.0; }

[[nodiscard]] std::uint16_t unit_to_u16(double unit) noexcept {
    // Clamping first keeps the cast within 16 bits, so integer results clip at black and white.
    return static_cast<std::uint16_t>(std::round(std::clamp(unit, 0.0, 1.0) * 65535.0));
}

// The sRGB curves continued past white and mirrored linearly below black, so
// float pixels brighter than white keep their distance.
[[nodiscard]] double encode_extended(double v) noexcept {
    if (v <= 0.0) {
        return 12.92 * v;
    }
    return v <= 1.0 ? srgb_encode(v) : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Undoes encode_extended piece by piece: linear 2.0 encodes to about 1.353 and comes back as 2.0.
[[nodiscard]] double decode_extended(double v) noexcept {
    if (v <= 0.0) {
        return v / 12.92;
    }
    return v <= 1.0 ? srgb_decode(v) : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

PhotoDevelopParams normalize_photo_develop_params(PhotoDevelopParams p) noexcept {
    const auto percent = [](double v) { return std::clamp(finite_or_zero(v), -100.0, 100.0); };
    p.temperature = percent(p.temperature);
    p.tint = percent(p.tint);
    p.exposure = std::clamp(finite_or_zero(p.exposure), -5.0, 5.0);
    p.contrast = percent(p.contrast);
    p.highlights = percent(p.highlights);
    p.shadows = percent(p.shadows);
    p.saturation = percent(p.saturation);
    p.vibrance = percent(p.vibrance);
    return p;
}

std::array<double, 3> photo_white_balance_gains(double temperature, double tint) noexcept {
    // Full temperature is 0.6 stops up on red and down on blue; full tint is 0.4 stops on green.
    // photo_auto_white_balance divides by the same 0.6 and 0.4, so change them together.
    const double t = std::clamp(finite_or_zero(temperature), -100.0, 100.0) / 100.0 * 0.6;
    const double n = std::clamp(finite_or_zero(tint), -100.0, 100.0) / 100.0 * 0.4;
    if (t == 0.0 && n == 0.0) {
        return {1.0, 1.0, 1.0};
    }
    const double r = std::exp2(t);
    const double g = std::exp2(-n);
    const double b = std::exp2(-t);
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Dividing by the luminance of the gains makes their weighted sum 1, so a grey keeps its
    // brightness. Temperature 100 gives about 1.40, 0.92 and 0.61.
    return {r / y, g / y, b / y};
}

std::pair<double, double> photo_auto_white_balance(const std::array<double, 3>& mean) noexcept {
    for (const double v : mean) {
        // The logarithms below need means clearly above zero.
        if (!std::isfinite(v) || v < 1e-6) {
            return {0.0, 0.0};
        }
    }
    // Solves for the stops that make the three means meet; the common divisor in the gains does
    // not affect this. Means of 0.2, 0.25 and 0.25 give a and b of about 0.161, so temperature
    // 26.8 and tint 40.2, and all three land on about 0.224 before that divisor.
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
        for (std::size_t i = 0; i < row.size(); i += 4) {
            // Weighting by alpha keeps the hidden colour of transparent pixels out of the mean.
            const double a = row[i + 3] / 255.0;
            sums[0] += a * row[i] / 255.0;
            sums[1] += a * row[i + 1] / 255.0;
            sums[2] += a * row[i + 2] / 255.0;
            sums[3] += a;
        }
    }
    if (sums[3] == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    return {sums[0] / sums[3], sums[1] / sums[3], sums[2] / sums[3]};
}

PhotoDeveloper::PhotoDeveloper(const PhotoDevelopParams& params) : params_(normalize_photo_develop_params(params)) {
    const double exposure_gain = std::exp2(params_.exposure);
    const std::array<double, 3> balance = photo_white_balance_gains(params_.temperature, params_.tint);
    for (int k = 0; k < 3; ++k) {
        gains_[k] = balance[k] * exposure_gain;
    }
    // Exposure counts as white balance here because both are applied through gains_.
    has_white_balance_ = params_.temperature != 0.0 || params_.tint != 0.0 || params_.exposure != 0.0;
    has_tone_ = params_.contrast != 0.0 || params_.highlights != 0.0 || params_.shadows != 0.0;
    has_channel_tables_ = has_white_balance_ || has_tone_;
    has_color_ = params_.saturation != 0.0 || params_.vibrance != 0.0;
    if (has_tone_) {
        // Must be built before the channel tables, which read it through tone_at.
        tone_table_ = build_tone_lut({params_.contrast, params_.highlights, params_.shadows});
    }
    if (!has_channel_tables_) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (!has_white_balance_) {
            channel_tables_[k] = tone_table_;
            continue;
        }
        std::vector<std::uint16_t>& table = channel_tables_[k];
        table.resize(kToneLutSize);
        for (std::size_t i = 0; i < kToneLutSize; ++i) {
            // The index is an encoded value, so it is decoded for the gain, which belongs in
            // linear light, and then encoded again for the tone curve.
            double e = srgb_encode(srgb_decode(static_cast<double>(i) / 65535.0) * gains_[k]);
            if (has_tone_) {
                e = tone_at(e);
            }
            table[i] = unit_to_u16(e);
        }
    }
}

double PhotoDeveloper::tone_at(double e) const noexcept {
    if (tone_table_.empty() || e <= 0.0) {
        return e;
    }
    if (e >= 1.0) {
        // Above white the curve goes on with slope 1 from its last entry: if that is 0.9, an input
        // of 1.2 gives 1.1.
        return e - 1.0 + tone_table_[65535] / 65535.0;
    }
    const double position = e * 65535.0;
    // The cap keeps j + 1 inside the table even if the product rounds up to 65535.
    const std::size_t j = std::min(static_cast<std::size_t>(position), std::size_t{65534});
    const double f = position - static_cast<double>(j);
    return (tone_table_[j] + (tone_table_[j + 1] - tone_table_[j]) * f) / 65535.0;
}

void PhotoDeveloper::apply_linear(float rgb[3]) const noexcept {
    if (is_identity() || !std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
        return;
    }
    double v[3] = {rgb[0], rgb[1], rgb[2]};
    if (has_white_balance_) {
        for (int k = 0; k < 3; ++k) {
            v[k] *= gains_[k];
        }
    }
    // With gains alone the values stay linear, avoiding a needless trip through the sRGB curve and
    // back.
    if (has_tone_ || has_color_) {
        for (double& c : v) {
            c = encode_extended(c);
            if (has_tone_ && c > 0.0) {
                c = tone_at(c);
            }
        }
        if (has_color_) {
            const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
            const double largest = std::max({v[0], v[1], v[2]});
            const double smallest = std::min({v[0], v[1], v[2]});
            // Runs from 0 for grey to 1 for a fully saturated colour, so vibrance acts most on
            // muted colours. Encoded (0.8, 0.4, 0.4) gives 0.5, and vibrance 50 then makes k =
            // 1.25. The clamp matters when a channel is negative.
            const double colourfulness = largest > 0.0 ? std::clamp((largest - smallest) / largest, 0.0, 1.0) : 0.0;
            const double k =
                std::max(1.0 + params_.saturation / 100.0 + params_.vibrance / 100.0 * (1.0 - colourfulness), 0.0);
            for (double& c : v) {
                c = std::max(luma + (c - luma) * k, 0.0);
            }
        }
        for (double& c : v) {
            c = decode_extended(c);
        }
    }
    for (int k = 0; k < 3; ++k) {
        rgb[k] = static_cast<float>(v[k]);
    }
}

void PhotoDeveloper::apply_row(PixelBuffer& buffer, int y, int first, int end) const {
    const PixelFormat format = buffer.format();
    if (is_identity() || y < 0 || y >= buffer.height() || format.color_model == ColorMode::gray ||
        format.channel_count < 3) {
        return;
    }
    const int x0 = std::max(first, 0);
    const int x1 = std::min(end, buffer.width());
    if (x0 >= x1) {
        return;
    }
    const std::size_t step = bytes_per_pixel(format);
    // Taken only after the row and columns are clipped, so the pointer starts on a real pixel.
    std::uint8_t* pixel = buffer.pixel(x0, y);
    for (int x = x0; x < x1; ++x, pixel += step) {
        if (format.depth == BitDepth::f32) {
            float rgb[3];
            // Copies through a local array because `pixel` is a byte pointer. Only three samples
            // are copied each way, which leaves alpha alone.
            std::memcpy(rgb, pixel, sizeof rgb);
            apply_linear(rgb);
            std::memcpy(pixel, rgb, sizeof rgb);
            continue;
        }
        std::uint16_t rgb[3];
        if (format.depth == BitDepth::u8) {
            for (int k = 0; k < 3; ++k) {
                // 257 maps 0..255 exactly onto 0..65535, as 255 * 257 = 65535.
                rgb[k] = static_cast<std::uint16_t>(pixel[k] * 257);
            }
        } else {
            std::memcpy(rgb, pixel, sizeof rgb);
        }
        if (has_channel_tables_) {
            for (int k = 0; k < 3; ++k) {
                rgb[k] = channel_tables_[k][rgb[k]];
            }
        }
        if (has_color_) {
            apply_color(std::span<std::uint16_t>(rgb, 3), params_.saturation, params_.vibrance);
        }
        if (format.depth == BitDepth::u8) {
            for (int k = 0; k < 3; ++k) {
                // Rounds to the nearest 8-bit value and inverts the 257 scaling: 200 widens to
                // 51400, and (51400 + 128) / 257 gives 200 again.
                pixel[k] = static_cast<std::uint8_t>((rgb[k] + 128) / 257);
            }
        } else {
            std::memcpy(pixel, rgb, sizeof rgb);
        }
    }
}

void PhotoDeveloper::apply(PixelBuffer& buffer) const {
    if (is_identity()) {
        return;
    }
    for (int y = 0; y < buffer.height(); ++y) {
        apply_row(buffer, y, 0, buffer.width());
    }
}

}  // namespace velmor
