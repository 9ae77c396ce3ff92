#pragma once

// Photo development of RGB pixels: white balance and exposure in linear
// light, then the tone curve and the colour step on display-encoded values.
// 8- and 16-bit pixels go through per-channel tables built once; 32-bit float
// pixels (linear light) are computed per pixel and may exceed white.
// A developer is immutable once built and may serve many threads at once.

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/retouch/tone_curve.h"

namespace velmor {

// Exposure in stops (−5..5), the others in percent (−100..100); 0 is neutral.
struct PhotoDevelopParams {
    double temperature = 0.0;
    double tint = 0.0;
    double exposure = 0.0;
    double contrast = 0.0;
    double highlights = 0.0;
    double shadows = 0.0;
    double saturation = 0.0;
    double vibrance = 0.0;

    friend bool operator==(const PhotoDevelopParams&, const PhotoDevelopParams&) = default;
};

// Non-finite fields become 0, the rest are clamped to their ranges.
[[nodiscard]] PhotoDevelopParams normalize_photo_develop_params(PhotoDevelopParams params) noexcept;

// Linear red, green, blue multipliers that keep a neutral grey's luminance.
[[nodiscard]] std::array<double, 3> photo_white_balance_gains(double temperature, double tint) noexcept;
// The (temperature, tint) whose gains make the three means equal, clamped;
// (0, 0) when a mean is not finite or below 1e-6.
[[nodiscard]] std::array<double, 2> photo_auto_white_balance(const std::array<double, 3>& mean_linear_rgb) noexcept;
// The alpha-weighted mean linear colour (0..1); zeros for gray or empty buffers.
[[nodiscard]] std::array<double, 3> photo_mean_linear_rgb(const PixelBuffer& buffer);

class PhotoDeveloper {
public:
    explicit PhotoDeveloper(const PhotoDevelopParams& params);

    [[nodiscard]] const PhotoDevelopParams& params() const noexcept { return params_; }
    [[nodiscard]] const std::array<double, 3>& gains() const noexcept { return gains_; }
    [[nodiscard]] bool has_white_balance() const noexcept { return has_white_balance_; }
    [[nodiscard]] bool has_tone() const noexcept { return has_tone_; }
    [[nodiscard]] bool has_channel_tables() const noexcept { return has_channel_tables_; }
    [[nodiscard]] bool has_color() const noexcept { return has_color_; }
    // False when every setting is neutral: no pixel would change.
    [[nodiscard]] bool changes_pixels() const noexcept { return has_channel_tables_ || has_color_; }

    // The tone curve at a display-encoded value, continued linearly above
    // white; e itself without a tone table.
    [[nodiscard]] double tone_at(double e) const noexcept;
    // One linear-light triple in place; a triple with a NaN or infinity stays.
    void apply_linear(float* rgb) const noexcept;
    // Columns [first, end) of one row, clipped to the buffer; only the first
    // three channels change. Gray buffers are left alone.
    void apply_row(PixelBuffer& buffer, int row, int first, int end) const;
    void apply(PixelBuffer& buffer) const;

private:
    PhotoDevelopParams params_;
    std::array<double, 3> gains_{1.0, 1.0, 1.0};
    bool has_white_balance_ = false;
    bool has_tone_ = false;
    bool has_channel_tables_ = false;
    bool has_color_ = false;
    std::vector<std::uint16_t> tone_table_;
    std::array<std::vector<std::uint16_t>, 3> channel_tables_;
};

}  // namespace velmor
