#pragma once

// The Camera Raw Filter's pixel engine: white balance and exposure in linear
// light, then tone and colour on display-encoded values, for RGB pixels of 8,
// 16 or 32 bits. Float pixels hold linear light and are not limited to 0..1.

#include "core/model/pixel_buffer.h"
#include "core/retouch/tone_curve.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmor {

// All zero changes nothing.
struct PhotoDevelopParams {
    double temperature = 0.0;  // −100..100, warmer when positive
    double tint = 0.0;         // −100..100, towards magenta when positive
    double exposure = 0.0;     // stops, −5..5
    double contrast = 0.0;     // −100..100 each
    double highlights = 0.0;
    double shadows = 0.0;
    double saturation = 0.0;
    double vibrance = 0.0;

    // All eight compared as doubles, so a NaN is never equal.
    friend constexpr bool operator==(const PhotoDevelopParams&, const PhotoDevelopParams&) = default;
};

// Values that are not finite become 0; exposure is clamped to ±5, the rest to ±100.
[[nodiscard]] PhotoDevelopParams normalize_photo_develop_params(PhotoDevelopParams params) noexcept;

// Linear red, green and blue multipliers that keep a neutral grey's luminance.
[[nodiscard]] std::array<double, 3> photo_white_balance_gains(double temperature, double tint) noexcept;

// The (temperature, tint) whose gains make the three linear means equal, as
// far as the ranges allow; (0, 0) when a mean is not finite or is about zero.
[[nodiscard]] std::pair<double, double> photo_auto_white_balance(const std::array<double, 3>& mean_linear_rgb) noexcept;

// Alpha-weighted mean linear red, green and blue on 0..1; zeros for an empty,
// gray or fully transparent buffer.
[[nodiscard]] std::array<double, 3> photo_mean_linear_rgb(const PixelBuffer& buffer);

// Built once per parameter set, then read-only: rows of one buffer may be
// developed on many threads at once.
class PhotoDeveloper {
public:
    explicit PhotoDeveloper(const PhotoDevelopParams& params);

    [[nodiscard]] const PhotoDevelopParams& params() const noexcept { return params_; }
    // White balance, exposure or tone change something.
    [[nodiscard]] bool has_channel_tables() const noexcept { return has_channel_tables_; }
    // Saturation or vibrance change something.
    [[nodiscard]] bool has_color() const noexcept { return has_color_; }
    [[nodiscard]] bool is_identity() const noexcept { return !has_channel_tables_ && !has_color_; }

    // The tone curve between table entries; values outside 0..1 keep their
    // distance from the curve's ends above white. Without a tone table the
    // value is returned as it is.
    [[nodiscard]] double tone_at(double e) const noexcept;
    // One linear-light triple (0..1 = black..white), in place; a triple with a
    // value that is not finite stays as it is.
    void apply_linear(float rgb[3]) const noexcept;
    // Columns [first, end) of row y, clipped to the buffer; alpha and further
    // channels stay. Gray buffers and rows outside are left alone.
    void apply_row(PixelBuffer& buffer, int y, int first, int end) const;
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
