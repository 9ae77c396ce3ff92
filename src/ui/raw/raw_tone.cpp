/*
 * Counts preview pixels into histograms and derives automatic tone settings from them. The full
 * automatic search compares candidate settings against a stretched luma histogram, using a model
 * that undoes the rendering profile, applies exposure, restores the profile and ends with the tone
 * curve. The single-setting functions use direct formulas on the same luma clip points and add
 * their correction to the current value. Where no clip points are found, the automatic functions
 * return nothing, so callers must be ready to keep their settings.
 */
#include "ui/raw/raw_tone.h"

#include <algorithm>
#include <cmath>

#include "core/retouch/tone_curve.h"
#include "filters/kernels/auto_levels.h"
#include "formats/raw/natural_profile.h"

namespace velmor::ui {

namespace {

// Upper limit for the pixel count divided by the squared sampling step; it bounds the counting
// time for large previews.
constexpr std::uint64_t kMaxHistogramSamples = 1048576;

[[nodiscard]] double srgb_linear(double v) noexcept {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

[[nodiscard]] double srgb_encoded(double y) noexcept {
    return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1.0 / 2.4) - 0.055;
}

// Rises from 0 to 1 with level ends; callers clamp t to 0..1 first, as the polynomial leaves that
// range outside it.
[[nodiscard]] double smoothstep(double t) noexcept { return t * t * (3.0 - 2.0 * t); }

// Low and high clip bins of the luma, when there are any.
[[nodiscard]] std::optional<std::pair<int, int>> luma_clip_points(const RawPreviewHistogram& histogram) {
    if (histogram.sample_count == 0) {
        return std::nullopt;
    }
    const std::optional<LevelsRecord> record = auto_levels_clip_scan(histogram.luma, histogram.sample_count);
    if (!record) {
        return std::nullopt;
    }
    return std::make_pair(record->black_input, record->white_input);
}

// Whole numbers from -100 to 100, the same grid raw_auto_tone searches.
[[nodiscard]] double clamped_percent(double value) { return std::clamp(std::round(value), -100.0, 100.0); }

// Blurs bins 1 to 254 with Gaussian weights of standard deviation 3, cut off at 9 bins either
// side. Bins 0 and 255 are copied unchanged and kept out of their neighbours' sums, so a spike of
// clipped pixels does not spread into the curve.
[[nodiscard]] RawPreviewHistogram smoothed(const RawPreviewHistogram& histogram) {
    static const std::array<double, 19> weights = [] {
        std::array<double, 19> w{};
        for (int k = -9; k <= 9; ++k) {
            w[static_cast<std::size_t>(k + 9)] = std::exp(-static_cast<double>(k * k) / 18.0);
        }
        return w;
    }();
    const auto smooth = [&](const std::array<std::uint32_t, 256>& in) {
        std::array<std::uint32_t, 256> out = in;
        for (int b = 1; b <= 254; ++b) {
            double sum = 0.0;
            double weight = 0.0;
            for (int k = -9; k <= 9; ++k) {
                const int at = b + k;
                if (at < 1 || at > 254) {
                    continue;
                }
                const double w = weights[static_cast<std::size_t>(k + 9)];
                sum += w * in[static_cast<std::size_t>(at)];
                weight += w;
            }
            // Dividing by the weights actually used keeps the ends from sagging: at bin 1 only
            // offsets 0 to 9 contribute.
            out[static_cast<std::size_t>(b)] = static_cast<std::uint32_t>(std::round(sum / weight));
        }
        return out;
    };
    RawPreviewHistogram out;
    out.red = smooth(histogram.red);
    out.green = smooth(histogram.green);
    out.blue = smooth(histogram.blue);
    out.luma = smooth(histogram.luma);
    out.sample_count = histogram.sample_count;
    return out;
}

}  // namespace

// Expects tightly packed RGB bytes. The size check divides instead of multiplying width by height
// by 3, so huge dimensions cannot overflow it; a buffer that is too short gives an empty
// histogram.
RawPreviewHistogram raw_preview_histogram(std::span<const std::uint8_t> rgb, int width, int height) {
    RawPreviewHistogram histogram;
    if (width <= 0 || height <= 0 ||
        rgb.size() / 3 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
        return histogram;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::uint64_t step = 1;
    // The step applies to both axes, hence its square. For 4000 x 3000 pixels, step 3 still leaves
    // 1,333,333 and step 4 gives 750,000, so every fourth pixel of every fourth row is counted.
    while (pixels / (step * step) > kMaxHistogramSamples) {
        ++step;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (std::uint64_t y = 0; y < static_cast<std::uint64_t>(height); y += step) {
        const std::uint8_t* row = rgb.data() + y * stride;
        for (std::uint64_t x = 0; x < static_cast<std::uint64_t>(width); x += step) {
            const unsigned r = row[x * 3];
            const unsigned g = row[x * 3 + 1];
            const unsigned b = row[x * 3 + 2];
            ++histogram.red[r];
            ++histogram.green[g];
            ++histogram.blue[b];
            // The weights add up to 100 and the 50 rounds to nearest, so white gives 25550 / 100 =
            // 255 and the index stays within the table.
            ++histogram.luma[(30 * r + 59 * g + 11 * b + 50) / 100];
            ++histogram.sample_count;
        }
    }
    return histogram;
}

RawPreviewHistogram raw_histogram_display_bins(const RawPreviewHistogram& histogram) { return smoothed(histogram); }

// The limits are repeated in raw_histogram_region_at and in the widget's dotted lines; change them
// together.
std::pair<double, double> raw_histogram_region_span(RawHistogramRegion region) {
    switch (region) {
        case RawHistogramRegion::Shadows:
            return {0.0, 0.3};
        case RawHistogramRegion::Exposure:
            return {0.3, 0.65};
        case RawHistogramRegion::Highlights:
            return {0.65, 1.0};
        default:
            return {0.0, 0.0};
    }
}

RawHistogramRegion raw_histogram_region_at(double fraction) {
    if (std::isnan(fraction) || fraction < 0.0 || fraction > 1.0) {
        return RawHistogramRegion::None;
    }
    if (fraction < 0.3) {
        return RawHistogramRegion::Shadows;
    }
    return fraction < 0.65 ? RawHistogramRegion::Exposure : RawHistogramRegion::Highlights;
}

QString raw_histogram_region_token(RawHistogramRegion region) {
    switch (region) {
        case RawHistogramRegion::Shadows:
            return QStringLiteral("shadows");
        case RawHistogramRegion::Exposure:
            return QStringLiteral("exposure");
        case RawHistogramRegion::Highlights:
            return QStringLiteral("highlights");
        default:
            return QStringLiteral("none");
    }
}

// Other profiles leave the table empty, which profile and before_profile treat as no change.
RawToneModel::RawToneModel(raw::RenderingProfile profile, int processing_version) {
    if (profile == raw::RenderingProfile::natural) {
        const raw::NaturalProfileLut lut = raw::build_natural_profile_lut(processing_version);
        table_.assign(lut.begin(), lut.end());
    }
}

double RawToneModel::profile(double v) const {
    v = std::clamp(v, 0.0, 1.0);
    if (table_.empty()) {
        return v;
    }
    return table_[static_cast<std::size_t>(std::lround(v * 65535.0))] / 65535.0;
}

// Inverts the profile by searching for the first entry that reaches the value, which relies on the
// table never decreasing. Where several inputs share one output, the smallest is returned.
double RawToneModel::before_profile(double v) const {
    v = std::clamp(v, 0.0, 1.0);
    if (table_.empty()) {
        return v;
    }
    const auto q = static_cast<std::uint16_t>(std::lround(v * 65535.0));
    const auto at = std::lower_bound(table_.begin(), table_.end(), q);
    return static_cast<double>(at - table_.begin()) / 65535.0;
}

// Applies exposure to an encoded value by working on linear light scaled to 65535. The gain is
// held to 0.25..8, that is -2 to +3 stops. Darkening is a plain multiplication; brightening
// multiplies up to a knee and bends above it.
double RawToneModel::expose(double v, double ev) {
    v = std::clamp(v, 0.0, 1.0);
    if (std::abs(ev) <= 0.001) {
        return v;
    }
    const double g = std::clamp(std::exp2(ev), 0.25, 8.0);
    const double l = srgb_linear(v) * 65535.0;
    double y = g * l;
    if (g > 1.0) {
        // Above the knee a curve through cube roots bends the gain down so
        // that white lands at 80 % of the gain's overshoot.
        const double x1 = 65536.0 / std::exp2(2.0 * std::log2(g)) - 1.0;
        // At +1 stop the gain is 2, so the knee lies at 65536 / 4 - 1 = 16383. White maps to 1.2 *
        // 65535 = 78642 instead of 131070.
        if (l >= x1) {
            const double y2 = 65535.0 * (1.0 + (1.0 - 0.8) * (g - 1.0));
            const double s = std::cbrt(x1 * x1 * 65535.0);
            // The three coefficients are solved together: the curve meets the straight line at the
            // knee with the same value and the slope g, and passes through y2 at 65535. Changing
            // one alone would put a visible step or kink in the tones.
            const double b = ((3.0 * x1 - 3.0 * s) * g + (y2 - g * x1)) / (2.0 * x1 + 65535.0 - 3.0 * s);
            const double a = 3.0 * std::cbrt(x1 * x1) * (g - b);
            const double k = y2 - a * std::cbrt(65535.0) - b * 65535.0;
            y = a * std::cbrt(l) + b * l + k;
        }
    }
    // What still exceeds white after the bend is cut off here.
    return srgb_encoded(std::clamp(y / 65535.0, 0.0, 1.0));
}

// The value comes from a rendered preview with the profile already in it, while exposure acts
// before the profile. So the profile is undone, exposure applied and the profile put back before
// the tone curve.
double RawToneModel::map(double v, const RawToneAutoValues& values) const {
    const double exposed = std::clamp(expose(before_profile(v), values.exposure_ev), 0.0, 1.0);
    return tone_curve_value(profile(exposed), {values.contrast, values.highlights, values.shadows});
}

// Looks for the four settings that bring the luma closest to a linear stretch between its clip
// points. Each pass tries every step of one setting while holding the others, and improvements are
// kept at once. The result can therefore be a local best, not necessarily the best of all
// combinations.
std::optional<RawToneAutoValues> raw_auto_tone(const RawPreviewHistogram& histogram, const RawToneModel& model) {
    const std::optional<std::pair<int, int>> clip = luma_clip_points(histogram);
    if (!clip) {
        return std::nullopt;
    }
    const double lo = clip->first / 255.0;
    const double span = clip->second / 255.0 - lo;
    struct Bin {
        double weight;
        double target;
        double base;
    };
    std::vector<Bin> bins;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t n = histogram.luma[static_cast<std::size_t>(i)];
        if (n == 0) {
            continue;
        }
        // With clip points 26 and 230, bin 128 gets the target (128 - 26) / 204 = 0.5. The value
        // before the profile does not depend on the settings, so it is computed once per bin.
        bins.push_back({static_cast<double>(n) / static_cast<double>(histogram.sample_count),
                        std::clamp((i / 255.0 - lo) / span, 0.0, 1.0), model.before_profile(std::min(i / 255.0, 1.0))});
    }
    std::vector<double> exposed(bins.size());
    // Exposure is the costly part and the other three settings act after it, so their searches
    // reuse these values.
    const auto expose_bins = [&](double ev, std::vector<double>& out) {
        for (std::size_t i = 0; i < bins.size(); ++i) {
            out[i] = model.profile(std::clamp(RawToneModel::expose(bins[i].base, ev), 0.0, 1.0));
        }
    };
    const auto error = [&](const std::vector<double>& values, double ev, double con, double hl, double sh) {
        const ToneParams tone{con, hl, sh};
        double sum = 0.0;
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const double d = tone_curve_value(values[i], tone) - bins[i].target;
            sum += bins[i].weight * d * d;
        }
        const double e = ev / 5.0;
        const double c = con / 200.0;
        const double h = hl / 200.0;
        const double s = sh / 200.0;
        // The small extra term favours mild settings when results are nearly equal: contrast 100
        // adds 0.0001 * 0.25 = 0.000025.
        return sum + 0.0001 * (e * e + c * c + h * h + s * s);
    };
    RawToneAutoValues best_values;
    expose_bins(0.0, exposed);
    double best = error(exposed, 0.0, 0.0, 0.0, 0.0);
    std::vector<double> candidate(bins.size());
    // Settings influence each other, so the round repeats until a pass improves nothing, at most
    // 16 times.
    for (int pass = 0; pass < 16; ++pass) {
        bool accepted = false;
        RawToneAutoValues& v = best_values;
        // Hundredths of a stop from -2 to +3, matching the gain limits in expose.
        for (int k = -200; k <= 300; ++k) {
            const double ev = k / 100.0;
            if (ev == v.exposure_ev) {
                continue;
            }
            expose_bins(ev, candidate);
            const double e = error(candidate, ev, v.contrast, v.highlights, v.shadows);
            if (e < best) {
                best = e;
                v.exposure_ev = ev;
                // Keeps the exposed bins in step with the accepted exposure; the searches below
                // would otherwise judge against an old one. The swapped-out buffer is overwritten
                // by the next trial.
                exposed.swap(candidate);
                accepted = true;
            }
        }
        const auto search = [&](double RawToneAutoValues::*field) {
            for (int k = -100; k <= 100; ++k) {
                if (k == v.*field) {
                    continue;
                }
                RawToneAutoValues trial = v;
                trial.*field = k;
                const double e = error(exposed, trial.exposure_ev, trial.contrast, trial.highlights, trial.shadows);
                if (e < best) {
                    best = e;
                    v = trial;
                    accepted = true;
                }
            }
        };
        search(&RawToneAutoValues::contrast);
        search(&RawToneAutoValues::highlights);
        search(&RawToneAutoValues::shadows);
        if (!accepted) {
            break;
        }
    }
    return best_values;
}

// Moves the mean luma towards middle grey. With a mean of 64 that asks for about +2.07 stops, but
// a high clip point of 200 leaves headroom of 0.79 before it reaches white, so 0.79 is added. An
// entirely black histogram gives nothing, as its logarithm would be infinite.
std::optional<double> raw_auto_exposure_ev(const RawPreviewHistogram& histogram, double current) {
    const std::optional<std::pair<int, int>> clip = luma_clip_points(histogram);
    if (!clip) {
        return std::nullopt;
    }
    double weighted = 0.0;
    for (int i = 0; i < 256; ++i) {
        weighted += static_cast<double>(i) * histogram.luma[static_cast<std::size_t>(i)];
    }
    const double mean = weighted / (255.0 * static_cast<double>(histogram.sample_count));
    const double lin = srgb_linear(mean);
    if (lin <= 0.0) {
        return std::nullopt;
    }
    // The linear value of 128/255: the mean lands on middle grey.
    double d = std::log2(0.21586050011389926 / lin);
    if (d > 0.0) {
        const int hi = clip->second;
        // A high clip point already at 255 leaves no headroom, so the picture is not brightened.
        const double headroom = hi < 255 ? std::log2(1.0 / srgb_linear(hi / 255.0)) : 0.0;
        d = std::min(d, headroom);
    } else if (static_cast<double>(histogram.luma[255]) / static_cast<double>(histogram.sample_count) <= 0.001) {
        // Darkens only if more than 0.1 % of the samples are at 255; a bright picture without
        // clipping keeps its exposure.
        d = 0.0;
    }
    return std::clamp(std::round((current + d) * 100.0) / 100.0, -2.0, 3.0);
}

std::optional<double> raw_auto_contrast(const RawPreviewHistogram& histogram, double current) {
    const std::optional<std::pair<int, int>> clip = luma_clip_points(histogram);
    if (!clip) {
        return std::nullopt;
    }
    const double r = (clip->second - clip->first) / 255.0;
    // Clip points 26 and 230 cover 0.8 of the range, giving 2 * (1.25 - 1) = 0.5, so 50 is added.
    // From two thirds of the range downwards the full 100 is added.
    const double d = r < 1.0 ? std::min(2.0 * (1.0 / r - 1.0), 1.0) : 0.0;
    return clamped_percent(current + 100.0 * d);
}

// Clipped whites pull the setting down: 2 % of samples at 255 subtract 40, and 5 % or more the
// full 100. Otherwise a high clip point short of white raises it; at 230 the gap of 0.098 divided
// by 0.25 adds 39.
std::optional<double> raw_auto_highlights(const RawPreviewHistogram& histogram, double current) {
    const std::optional<std::pair<int, int>> clip = luma_clip_points(histogram);
    if (!clip) {
        return std::nullopt;
    }
    const double p = static_cast<double>(histogram.luma[255]) / static_cast<double>(histogram.sample_count);
    double d = 0.0;
    if (p > 0.001) {
        d = -std::min(20.0 * p, 1.0);
    } else if (const double e = clip->second / 255.0; e < 1.0) {
        // Fades from 0 at a clip point of 0.35 to 1 at 0.85. Values up to 0.05 are skipped, since
        // dividing by them would turn a weak influence into an extreme setting.
        const double f = smoothstep(std::clamp(2.0 * (e - 0.35), 0.0, 1.0));
        if (f > 0.05) {
            d = std::min((1.0 - e) / (0.25 * f), 1.0);
        }
    }
    return clamped_percent(current + 100.0 * d);
}

// Mirrors the highlights: 1 % of samples at 0 adds 20, while a low clip point above black lowers
// the setting. At 26 the fade is about 0.76, so 0.102 / (0.3 * 0.76) subtracts 45.
std::optional<double> raw_auto_shadows(const RawPreviewHistogram& histogram, double current) {
    const std::optional<std::pair<int, int>> clip = luma_clip_points(histogram);
    if (!clip) {
        return std::nullopt;
    }
    const double p = static_cast<double>(histogram.luma[0]) / static_cast<double>(histogram.sample_count);
    double d = 0.0;
    if (p > 0.001) {
        d = std::min(20.0 * p, 1.0);
    } else if (const double e = clip->first / 255.0; e > 0.0) {
        // Two fades multiplied: the influence grows up to 0.15 and is gone again at 0.65, so tones
        // outside that span do not drive the shadows.
        const double f =
            (1.0 - smoothstep(std::clamp(2.0 * (e - 0.15), 0.0, 1.0))) * smoothstep(std::clamp(e / 0.15, 0.0, 1.0));
        if (f > 0.05) {
            d = -std::min(e / (0.3 * f), 1.0);
        }
    }
    return clamped_percent(current + 100.0 * d);
}

}  // namespace velmor::ui
