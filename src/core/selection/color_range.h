#pragma once

// Colour Range: an 8-bit coverage per pixel from sampled colours with a
// fuzziness, from one of six hue bands or from one of three tonal ranges,
// optionally inverted. Integer arithmetic throughout; a classifier is
// immutable once built and may be shared by threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

enum class ColorRangeMode : std::uint8_t {
    sampled = 0,
    reds = 1,
    yellows = 2,
    greens = 3,
    cyans = 4,
    blues = 5,
    magentas = 6,
    highlights = 7,
    midtones = 8,
    shadows = 9,
};

struct ColorRangeSample {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t subtract = 0;  // 1 takes the colour out of the selection

    friend constexpr bool operator==(const ColorRangeSample&, const ColorRangeSample&) noexcept = default;
};

struct ColorRangeOptions {
    ColorRangeMode mode = ColorRangeMode::sampled;
    int fuzziness = 40;  // used clamped to 0..200
    std::vector<ColorRangeSample> samples;
    bool invert = false;
};

// "sampled", "reds", …, "shadows"; "sampled" for a value above 9.
[[nodiscard]] std::string_view color_range_mode_token(ColorRangeMode mode) noexcept;
// The mode whose token equals the text exactly (case and length count).
[[nodiscard]] std::optional<ColorRangeMode> color_range_mode_from_token(std::string_view token) noexcept;

class ColorRangeClassifier {
public:
    explicit ColorRangeClassifier(const ColorRangeOptions& options);

    [[nodiscard]] int sampled_coverage(int r, int g, int b) const noexcept;
    [[nodiscard]] int hue_band_coverage(int r, int g, int b) const noexcept;
    [[nodiscard]] int tone_coverage(int r, int g, int b) const noexcept;
    // Alpha 0 gives 0 (255 inverted); partial alpha scales the coverage.
    [[nodiscard]] std::uint8_t classify(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        std::uint8_t a) const noexcept;
    // out[i] from the i-th straight 8-bit RGBA quadruple.
    void classify_row(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out) const noexcept;

private:
    ColorRangeMode mode_ = ColorRangeMode::sampled;
    bool invert_ = false;
    int fuzziness_ = 0;
    std::vector<ColorRangeSample> add_samples_;
    std::vector<ColorRangeSample> subtract_samples_;
    std::vector<std::uint8_t> falloff_;  // by squared RGB distance, fuzziness² + 1 entries
};

// A gray 8-bit mask of the image's size; empty for an empty image or one
// that is not RGB with at least three channels. Deep pixels are classified
// in their 8-bit display encoding.
[[nodiscard]] PixelBuffer color_range_mask(const PixelBuffer& image, const ColorRangeOptions& options);

}  // namespace velmor
