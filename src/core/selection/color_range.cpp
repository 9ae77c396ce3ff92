/*
 * Turns each pixel's colour into a coverage from 0 to 255, by closeness to sampled colours, by hue
 * or by brightness. The mask builder constructs one classifier from the options and feeds it rows
 * of 8-bit RGBA, converting other layouts into a scratch row first. For each pixel the classifier
 * picks one of three coverage rules by mode, scales the result by alpha and inverts last. Sampled
 * mode looks its falloff up in a table filled at construction, so a pixel costs no square root.
 */
#include "core/selection/color_range.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/model/sample_access.h"

namespace velmor {

namespace {

struct ModeToken {
    ColorRangeMode mode;
    std::string_view token;
};

// The entries must stay in the order of the enum's values, because the token lookup uses the mode
// as an index.
constexpr std::array<ModeToken, 10> kModeTokens{{
    {ColorRangeMode::sampled, "sampled"},
    {ColorRangeMode::reds, "reds"},
    {ColorRangeMode::yellows, "yellows"},
    {ColorRangeMode::greens, "greens"},
    {ColorRangeMode::cyans, "cyans"},
    {ColorRangeMode::blues, "blues"},
    {ColorRangeMode::magentas, "magentas"},
    {ColorRangeMode::highlights, "highlights"},
    {ColorRangeMode::midtones, "midtones"},
    {ColorRangeMode::shadows, "shadows"},
}};

// The exact integer square root.
[[nodiscard]] std::uint32_t integer_sqrt(std::uint32_t value) noexcept {
    // The floating-point root is only an estimate; the two loops move it down or up until root² ≤
    // value < (root + 1)².
    auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value) {
        --root;
    }
    while ((root + 1) * (root + 1) <= value) {
        ++root;
    }
    return root;
}

// n / d rounded to the nearest integer, halves away from zero; d > 0.
[[nodiscard]] int rounded_quotient(int numerator, int denominator) noexcept {
    // Integer division truncates toward zero, so the half must carry the numerator's sign: −7 / 2
    // becomes (−7 − 1) / 2 = −4.
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : (numerator - denominator / 2) / denominator;
}

constexpr std::uint32_t kShadowEdge = 21760;     // level 85 × 256
constexpr std::uint32_t kHighlightEdge = 43520;  // level 170 × 256

}  // namespace

std::string_view color_range_mode_token(ColorRangeMode mode) noexcept {
    // A value beyond the table falls back to the first token instead of reading out of range.
    const auto value = static_cast<std::size_t>(mode);
    return value < kModeTokens.size() ? kModeTokens[value].token : kModeTokens[0].token;
}

std::optional<ColorRangeMode> color_range_mode_from_token(std::string_view token) noexcept {
    for (const ModeToken& entry : kModeTokens) {
        if (entry.token == token) {
            return entry.mode;
        }
    }
    return std::nullopt;
}

ColorRangeClassifier::ColorRangeClassifier(const ColorRangeOptions& options)
    : mode_(options.mode), invert_(options.invert), fuzziness_(std::clamp(options.fuzziness, 0, 200)) {
    // The hue and tone modes use neither samples nor the table, so both stay empty.
    if (mode_ != ColorRangeMode::sampled) {
        return;
    }
    for (const ColorRangeSample& sample : options.samples) {
        (sample.subtract != 0 ? subtract_samples_ : add_samples_).push_back(sample);
    }
    const auto f = static_cast<std::uint32_t>(fuzziness_);
    // One entry per squared distance up to fuzziness², at most 40001. With fuzziness 0 only the
    // exact colour remains, and the loop below, which divides by 8 · f, does not run.
    falloff_.resize(static_cast<std::size_t>(f * f + 1U));
    falloff_[0] = 255;
    for (std::uint32_t i = 1; i < falloff_.size(); ++i) {
        // This is 16 times the distance, rounded down, which keeps fractions in integers. Coverage
        // is full up to half the fuzziness and then falls linearly to 0 at the fuzziness itself.
        // With f = 40 and distance 30, i = 900 gives s = 480 and k = 160, so the entry is (40800 +
        // 160) / 320 = 128.
        const std::uint32_t s = integer_sqrt(256U * i);
        if (s <= 8U * f) {
            falloff_[i] = 255;
            continue;
        }
        const auto k = static_cast<std::int64_t>(16U * f) - static_cast<std::int64_t>(s);
        falloff_[i] = k > 0 ? static_cast<std::uint8_t>((static_cast<std::uint32_t>(k) * 255U + 4U * f) / (8U * f))
                            : std::uint8_t{0};
    }
}

int ColorRangeClassifier::sampled_coverage(int r, int g, int b) const noexcept {
    // The closest sample decides; overlapping samples do not add up. Squared distances past the
    // table's end count as 0.
    const auto strongest = [this, r, g, b](const std::vector<ColorRangeSample>& samples) {
        int best = 0;
        for (const ColorRangeSample& sample : samples) {
            const int dr = r - sample.red;
            const int dg = g - sample.green;
            const int db = b - sample.blue;
            const auto index = static_cast<std::size_t>(dr * dr + dg * dg + db * db);
            if (index < falloff_.size()) {
                best = std::max<int>(best, falloff_[index]);
            }
        }
        return best;
    };
    if (add_samples_.empty()) {
        return 0;
    }
    const int added = strongest(add_samples_);
    if (added == 0) {
        return 0;
    }
    const int removed = strongest(subtract_samples_);
    // Subtracting scales the coverage instead of cutting it off: added 255 and removed 128 leave
    // (127 · 255 + 127) / 255 = 127.
    return ((255 - removed) * added + 127) / 255;
}

int ColorRangeClassifier::hue_band_coverage(int r, int g, int b) const noexcept {
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int chroma = high - low;
    // Greys have no hue, and the divisions below need a chroma above 0.
    if (chroma == 0) {
        return 0;
    }
    int hue = 0;
    // The hue circle has 1536 steps, 256 for each sixth, starting at red. When two channels tie
    // for the highest, either branch gives the same hue: equal red and green over a lower blue
    // give 256 both ways.
    if (r == high) {
        hue = rounded_quotient(256 * (g - b), chroma);
    } else if (g == high) {
        hue = 512 + rounded_quotient(256 * (b - r), chroma);
    } else {
        hue = 1024 + rounded_quotient(256 * (r - g), chroma);
    }
    // The red branch can be negative: pure magenta gives −256, which wraps to 1280, the centre of
    // the magentas.
    hue = ((hue % 1536) + 1536) % 1536;
    const int centre = (static_cast<int>(mode_) - 1) * 256;
    int distance = std::abs(hue - centre);
    // Takes the shorter way round the circle, so hue 1500 lies 36 from the reds at 0, not 1500.
    distance = std::min(distance, 1536 - distance);
    std::uint32_t weight = 0;
    if (distance <= 128) {
        weight = 255;
    } else if (fuzziness_ > 0) {
        // The soft edge beyond the 128 steps of full weight is at least 1 wide for any fuzziness
        // above 0, so the division by w holds. Fuzziness 40 gives w = 26, and distance 141 then
        // weighs (13 + 13 · 255) / 26 = 128.
        const auto w = static_cast<std::uint32_t>((128 * fuzziness_ + 100) / 200);
        if (static_cast<std::uint32_t>(distance) < w + 128U) {
            weight = ((w / 2U) + (w + 128U - static_cast<std::uint32_t>(distance)) * 255U) / w;
        }
    }
    // Weak colours count less: coverage grows with chroma and reaches the full weight from chroma
    // 128 on.
    return static_cast<int>((weight * static_cast<std::uint32_t>(std::min(2 * chroma, 255)) + 127U) / 255U);
}

int ColorRangeClassifier::tone_coverage(int r, int g, int b) const noexcept {
    // The weights add up to 256, so a grey of level 85 gives exactly 21760 and compares directly
    // with the edges.
    const auto luminance = static_cast<std::uint32_t>(77 * r + 150 * g + 29 * b);
    // The ramp's width reaches 21760 at fuzziness 200, no more than the shadow edge, so the
    // unsigned subtractions below cannot wrap. Fuzziness 40 gives 4352, which is 17 levels.
    const auto d = static_cast<std::uint32_t>(fuzziness_) * 21760U / 200U;
    const std::uint32_t half = d / 2U;
    const bool soft = fuzziness_ > 0 && d > 0;
    std::uint32_t coverage = 0;
    switch (mode_) {
        case ColorRangeMode::highlights:
            if (luminance >= kHighlightEdge) {
                coverage = 255;
            } else if (soft && luminance > kHighlightEdge - d) {
                coverage = ((luminance - (kHighlightEdge - d)) * 255U + half) / d;
            }
            break;
        case ColorRangeMode::shadows:
            if (luminance <= kShadowEdge) {
                coverage = 255;
            } else if (soft && luminance < kShadowEdge + d) {
                coverage = ((kShadowEdge + d - luminance) * 255U + half) / d;
            }
            break;
        // Midtones include both edges, so a grey of level 85 is fully covered here and in the
        // shadows alike. Outside them coverage fades on both sides.
        default:
            if (luminance >= kShadowEdge && luminance <= kHighlightEdge) {
                coverage = 255;
            } else if (luminance < kShadowEdge) {
                if (soft && luminance > kShadowEdge - d) {
                    coverage = ((luminance - (kShadowEdge - d)) * 255U + half) / d;
                }
            } else if (soft && luminance < kHighlightEdge + d) {
                coverage = ((kHighlightEdge + d - luminance) * 255U + half) / d;
            }
            break;
    }
    return static_cast<int>(std::min(coverage, 255U));
}

std::uint8_t ColorRangeClassifier::classify(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                            std::uint8_t a) const noexcept {
    int coverage = 0;
    if (a != 0) {
        const auto mode = static_cast<int>(mode_);
        if (mode >= 7 && mode <= 9) {
            coverage = tone_coverage(r, g, b);
        } else if (mode >= 1 && mode <= 6) {
            coverage = hue_band_coverage(r, g, b);
        } else {
            coverage = sampled_coverage(r, g, b);
        }
        if (a != 255) {
            coverage = (a * coverage + 127) / 255;
        }
    }
    // Inversion follows the alpha scaling, so alpha lowers an inverted mask's selection toward 255
    // rather than 0.
    return static_cast<std::uint8_t>(invert_ ? 255 - coverage : coverage);
}

void ColorRangeClassifier::classify_row(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out) const noexcept {
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        out[i] = classify(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

PixelBuffer color_range_mask(const PixelBuffer& image, const ColorRangeOptions& options) {
    const PixelFormat format = image.format();
    // Anything that cannot supply red, green and blue yields an empty buffer, not a mask of zeros.
    if (image.empty() || format.color_model != ColorMode::rgb || format.channel_count < 3) {
        return {};
    }
    const int width = image.width();
    const int height = image.height();
    PixelBuffer mask(width, height, PixelFormat::gray8());
    const ColorRangeClassifier classifier(options);
    const auto count = static_cast<std::size_t>(width);
    // Rows already in the classifier's layout are read in place without a copy.
    if (format.depth == BitDepth::u8 && format.channel_count == 4) {
        for (int y = 0; y < height; ++y) {
            classifier.classify_row(image.row(y).data(), count, mask.row(y).data());
        }
        return mask;
    }
    // One scratch row is reused for the whole image; each pass overwrites it completely.
    std::vector<std::uint8_t> row(count * 4U);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * 4U;
            if (format.depth == BitDepth::u8) {
                const std::uint8_t* in = image.row(y).data() + static_cast<std::size_t>(x) * format.channel_count;
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                // Without an alpha channel the pixel counts as opaque, otherwise its coverage
                // would be scaled away.
                out[3] = format.channel_count >= 4 ? in[3] : std::uint8_t{255};
            } else {
                const std::array<std::uint8_t, 4> display = display_rgba8_at(image, x, y);
                std::copy(display.begin(), display.end(), out);
            }
        }
        classifier.classify_row(row.data(), count, mask.row(y).data());
    }
    return mask;
}

}  // namespace velmor
