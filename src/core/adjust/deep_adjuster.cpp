/*
 * Evaluates an adjustment on floating-point colours and runs it over 16- and 32-bit pixel buffers.
 * apply_adjustment_to_deep_pixels builds one DeepPixelAdjuster per buffer; that holds a
 * DeepAdjuster for the buffer's domain and, where the kind permits, lookup tables filled through
 * the same DeepAdjuster. A colour enters DeepAdjuster::apply, which uses unclamped linear forms
 * where they exist and hands the rest to apply_encoded; settings that run in an ink space end in
 * lift_byte_function, which blends results of the 8-bit path. Splines, matrix and tables are
 * filled in constructors and only read afterwards, so row bands share one adjuster without
 * locking.
 */
#include "core/adjust/deep_adjuster.h"

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_maths_p.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/channel_mixer_selective_color.h"
#include "core/adjust/hue_saturation_color_balance.h"
#include "core/adjust/levels_curves.h"
#include "core/adjust/photo_filter.h"
#include "core/adjust/tonal_adjustments.h"
#include "core/adjust/vibrance.h"
#include "core/color/icc_transform.h"
#include "core/process/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor {

namespace {

using Rgb = std::array<float, 3>;

float clamp255(double v) noexcept { return static_cast<float>(adjust_detail::clamp_finite(v, 0.0, 255.0)); }

Rgb clamped(const Rgb& c) noexcept { return {clamp255(c[0]), clamp255(c[1]), clamp255(c[2])}; }

Rgb clamped(const std::array<double, 3>& c) noexcept { return {clamp255(c[0]), clamp255(c[1]), clamp255(c[2])}; }

// One transfer for every channel, worked out once for equal inputs: a gray
// pixel, and every entry of the 16-bit sample tables.
template <class Channel>
Rgb each_channel(double r, double g, double b, const Channel& channel) {
    const float red = channel(r);
    const float green = g == r ? red : channel(g);
    // Comparing with red first and then green means a pixel costs one evaluation per distinct
    // value, so channel must depend on its argument alone.
    const float blue = b == r ? red : b == g ? green : channel(b);
    return {red, green, blue};
}

Rgb as_floats(const std::array<double, 3>& c) noexcept {
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// The 8-bit result interpolated between the eight byte colours around the input.
Rgb lift_byte_function(const Rgb& c, const AdjustmentSettings& settings) {
    std::array<int, 3> base{};
    std::array<float, 3> f{};
    for (std::size_t k = 0; k < 3; ++k) {
        const float v = clamp255(c[k]);
        // The cap at 254 keeps base + 1 within a byte. An input of 255 becomes base 254 with
        // fraction 1, and 100.25 becomes base 100 with fraction 0.25.
        base[k] = std::min(static_cast<int>(std::floor(v)), 254);
        f[k] = v - static_cast<float>(base[k]);
    }
    Rgb sum{};
    for (int corner = 0; corner < 8; ++corner) {
        float w = 1.0f;
        std::array<std::uint8_t, 3> at{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Bit k of corner picks the upper or lower byte in channel k, so the eight weights are
            // products of f or 1 - f and add up to 1.
            const bool up = (corner >> k) & 1;
            w *= up ? f[k] : 1.0f - f[k];
            at[k] = static_cast<std::uint8_t>(base[k] + (up ? 1 : 0));
        }
        // Corners without weight are skipped before the costly byte evaluation. A whole-number
        // colour has a single corner of weight 1, so it costs one call and returns the 8-bit
        // result exactly.
        if (!(w > 0.0f)) {
            continue;
        }
        const RgbColor o = apply_adjustment_to_color(RgbColor{at[0], at[1], at[2]}, settings);
        sum[0] += w * static_cast<float>(o.r);
        sum[1] += w * static_cast<float>(o.g);
        sum[2] += w * static_cast<float>(o.b);
    }
    return sum;
}

// The levels step of one record on linear light (0..1), extrapolated.
double linear_levels_step(double x, const LevelsRecord& stored) noexcept {
    const LevelsRecord r = clamp_levels_record(stored);
    // A record equal to the default returns x itself, with no rounding from the trip through pow.
    if (r == LevelsRecord{}) {
        return x;
    }
    const double t = (255.0 * x - r.black_input) / static_cast<double>(r.white_input - r.black_input);
    const double p = 100.0 / r.gamma_percent;
    // pow gives NaN for a negative base with a fractional exponent, so values below the black
    // input are mirrored through zero. With gamma_percent 200 the exponent is 0.5: t = 0.25 gives
    // 0.5 and t = -0.25 gives -0.5.
    const double y = t >= 0.0 ? std::pow(t, p) : -std::pow(-t, p);
    return ((r.white_output - r.black_output) * y + r.black_output) / 255.0;
}

// Scales by a power of two, adds the offset, then applies the gamma, all on 0..1 and without
// clamping. With value 100, offset 0 and gamma 100, an input of 63.75 is 0.25, doubles to 0.5 and
// returns 127.5. Negative sums keep their sign through the power.
float linear_exposure(float v, const ExposureAdjustment& stored) noexcept {
    const ExposureAdjustment e = clamp_exposure(stored);
    const double a = std::exp2(e.value / 100.0);
    const double f = e.offset / 10000.0;
    const double p = 100.0 / e.gamma;
    const double x = v / 255.0 * a + f;
    const double y = std::pow(std::abs(x), p);
    return static_cast<float>(255.0 * (x < 0.0 ? -y : y));
}

float linear_legacy_brightness_contrast(float v, const BrightnessContrastAdjustment& b) noexcept {
    const double br = std::clamp(b.brightness, -100, 100);
    const double t = std::clamp(b.contrast, -100, 100);
    // Full contrast is a hard step at 127. It has to be handled before the last branch, where 100
    // - t would be zero.
    if (b.contrast >= 100) {
        return v + br > 127.0 ? 255.0f : 0.0f;
    }
    // Lower contrast pulls values towards 127 and adds the brightness afterwards, unscaled:
    // contrast -50, brightness 10 and v = 227 give 113.5 + 63.5 + 10 = 187.
    if (b.contrast <= 0) {
        const double s = (t + 100.0) / 100.0;
        return static_cast<float>(s * v + (1.0 - s) * 127.0 + br);
    }
    // Higher contrast scales the brightness too, as if it were added before stretching around 127:
    // contrast 50, brightness 10 and v = 137 give 127 + 2 * 20 = 167.
    const double s = 100.0 / (100.0 - t);
    return static_cast<float>(s * v + (1.0 - s) * 127.0 + s * br);
}

bool gray_ink_space(const AdjustmentSettings& s) noexcept {
    return s.ink_space != nullptr && adjust_detail::is_gray_ink_space(*s.ink_space);
}

}  // namespace

// second_derivatives_ is computed from points_, so points_ must stay declared before it in the
// class; members are initialised in declaration order.
CurveSpline::CurveSpline(const std::vector<CurveControlPoint>& points)
    : points_(normalized_curve_control_points(points)), second_derivatives_(natural_spline_second_derivatives(points_)) {}

double CurveSpline::evaluate(double x) const noexcept {
    // A curve without points is the identity.
    if (points_.empty()) {
        return x;
    }
    if (x <= points_.front().input) {
        return points_.front().output;
    }
    if (x >= points_.back().input) {
        return points_.back().output;
    }
    // x now lies strictly between the first and last inputs, so the search from the second point
    // finds an entry and i - 1 is a valid index.
    const auto found = std::lower_bound(points_.begin() + 1, points_.end(), x,
                                        [](const CurveControlPoint& p, double v) { return p.input < v; });
    const auto i = static_cast<std::size_t>(found - points_.begin());
    const double x0 = points_[i - 1].input;
    const double x1 = points_[i].input;
    const double h = x1 - x0;
    const double a = (x1 - x) / h;
    const double e = (x - x0) / h;
    // a and e are the linear weights of the two neighbours and add up to 1. The cubic terms vanish
    // when either weight is 1, so the curve passes through its points, and with zero second
    // derivatives it is a straight line.
    return a * points_[i - 1].output + e * points_[i].output +
           ((a * a * a - a) * second_derivatives_[i - 1] + (e * e * e - e) * second_derivatives_[i]) * h * h / 6.0;
}

DeepAdjuster::DeepAdjuster(const AdjustmentSettings& settings, DeepDomain domain)
    : settings_(settings), domain_(domain) {
    if (settings_.kind == AdjustmentKind::curves) {
        curve_splines_.reserve(4);
        // The order is fixed: apply_encoded reads index 0 as the composite and 1 to 3 as red,
        // green and blue. For other kinds the vector stays empty.
        for (const auto* list : {&settings_.curves.rgb, &settings_.curves.red, &settings_.curves.green,
                                 &settings_.curves.blue}) {
            curve_splines_.emplace_back(*list);
        }
    }
    // The matrix stays zero otherwise, which is harmless because apply reads it only when
    // linear_forms_ is set, and that requires the linear domain.
    if (domain_ == DeepDomain::linear && settings_.kind == AdjustmentKind::photo_filter) {
        linear_photo_filter_matrix_ = linear_photo_filter_matrix(settings_.photo_filter);
    }
    linear_forms_ = domain_ == DeepDomain::linear && !adjustment_runs_in_ink_space(settings_);
}

// Picks the unclamped linear form of a kind if it has one. Kinds without a case here, such as
// Curves, go through apply_encoded even in linear light and follow its clamping.
std::array<float, 3> DeepAdjuster::apply(const std::array<float, 3>& c) const {
    if (!linear_forms_) {
        return apply_encoded(c);
    }
    const AdjustmentSettings& s = settings_;
    switch (s.kind) {
    case AdjustmentKind::black_white:
        return as_floats(black_white_transfer(s.black_white, c[0], c[1], c[2], BitDepth::f32));
    case AdjustmentKind::channel_mixer: {
        const ChannelMixerAdjustment& m = s.channel_mixer;
        if (m.monochrome) {
            const auto v = static_cast<float>(channel_mixer_transfer(m.gray, c[0], c[1], c[2], 127.5));
            return {v, v, v};
        }
        return {static_cast<float>(channel_mixer_transfer(m.red, c[0], c[1], c[2], 127.5)),
                static_cast<float>(channel_mixer_transfer(m.green, c[0], c[1], c[2], 127.5)),
                static_cast<float>(channel_mixer_transfer(m.blue, c[0], c[1], c[2], 127.5))};
    }
    case AdjustmentKind::photo_filter: {
        // The matrix is stored row by row, three input weights for each output channel.
        const std::array<float, 9>& m = linear_photo_filter_matrix_;
        return {m[0] * c[0] + m[1] * c[1] + m[2] * c[2], m[3] * c[0] + m[4] * c[1] + m[5] * c[2],
                m[6] * c[0] + m[7] * c[1] + m[8] * c[2]};
    }
    case AdjustmentKind::exposure:
        return {linear_exposure(c[0], s.exposure), linear_exposure(c[1], s.exposure), linear_exposure(c[2], s.exposure)};
    case AdjustmentKind::brightness_contrast:
        // Only the legacy formula has a linear form; the other one takes the clamped path below.
        if (s.brightness_contrast.use_legacy) {
            const BrightnessContrastAdjustment& b = s.brightness_contrast;
            return {linear_legacy_brightness_contrast(c[0], b), linear_legacy_brightness_contrast(c[1], b),
                    linear_legacy_brightness_contrast(c[2], b)};
        }
        return apply_encoded(c);
    case AdjustmentKind::levels: {
        const LevelsRecord master = levels_master_record(s.levels);
        auto channel = [&](float v, const LevelsRecord& record) {
            // The channel's own record runs first and the master second. Nothing is clamped in
            // between, so a value the first pushes past 1 can be brought back by the second.
            const double x = linear_levels_step(linear_levels_step(v / 255.0, record), master);
            return static_cast<float>(255.0 * x);
        };
        return {channel(c[0], s.levels.red), channel(c[1], s.levels.green), channel(c[2], s.levels.blue)};
    }
    default:
        return apply_encoded(c);
    }
}

// Handles the display domain, ink spaces and the kinds that have no linear form. Input is limited
// to 0..255 first, except for Hue/Saturation in linear light, whose transfer accepts values beyond
// that range and needs them only finite.
std::array<float, 3> DeepAdjuster::apply_encoded(const std::array<float, 3>& input) const {
    const AdjustmentSettings& s = settings_;
    const bool linear = domain_ == DeepDomain::linear;
    const Rgb c = s.kind == AdjustmentKind::hue_saturation && linear
                      ? Rgb{static_cast<float>(adjust_detail::finite_or_zero(input[0])),
                            static_cast<float>(adjust_detail::finite_or_zero(input[1])),
                            static_cast<float>(adjust_detail::finite_or_zero(input[2]))}
                      : clamped(input);
    // This check precedes the switch, so in an ink space every kind takes the byte route.
    // lift_byte_function clamps again, which covers the unclamped Hue/Saturation input.
    if (adjustment_runs_in_ink_space(s)) {
        return lift_byte_function(c, s);
    }
    const double r = c[0];
    const double g = c[1];
    const double b = c[2];
    switch (s.kind) {
    case AdjustmentKind::levels: {
        const LevelsRecord master = levels_master_record(s.levels);
        auto channel = [&](double v, const LevelsRecord& record) {
            return clamp255(levels_record_transfer(levels_record_transfer(v, record), master));
        };
        return {channel(r, s.levels.red), channel(g, s.levels.green), channel(b, s.levels.blue)};
    }
    case AdjustmentKind::curves: {
        const CurveSpline& composite = curve_splines_[0];
        auto channel = [&](double v, const CurveSpline& spline) {
            // A spline can overshoot between its points, so the channel's result is brought into
            // 0..255 before the composite curve reads it, and the composite's result is clamped
            // once more.
            return clamp255(composite.evaluate(adjust_detail::clamp_finite(spline.evaluate(v), 0.0, 255.0)));
        };
        return {channel(r, curve_splines_[1]), channel(g, curve_splines_[2]), channel(b, curve_splines_[3])};
    }
    case AdjustmentKind::hue_saturation:
        // The transfer returns nothing for colorize outside linear light, and the byte result is
        // then interpolated instead. Its own output is not clamped here: in the display domain it
        // limits itself, and in linear light it may leave 0..255.
        if (const auto out = hue_saturation_transfer(r, g, b, s.hue_saturation, linear)) {
            return as_floats(*out);
        }
        return lift_byte_function(clamped(c), s);
    case AdjustmentKind::color_balance: {
        const auto levels = color_balance_channel_levels(s.color_balance);
        // Passing false leaves out the rounding to byte steps, so deep values keep their
        // precision.
        return {clamp255(color_balance_transfer(r, levels[0], false)), clamp255(color_balance_transfer(g, levels[1], false)),
                clamp255(color_balance_transfer(b, levels[2], false))};
    }
    case AdjustmentKind::invert:
        return {255.0f - c[0], 255.0f - c[1], 255.0f - c[2]};
    case AdjustmentKind::posterize: {
        const int n = std::clamp(s.posterize.levels, 2, 255);
        auto channel = [n](double v) {
            // v * 257 puts 255 at 65535, just under 65536, so the top input falls in step n - 1
            // and not n. With n = 4, v = 128 gives floor(2.008) = 2 and the result 2 * 255 / 3 =
            // 170.
            const int q = std::clamp(static_cast<int>(std::floor(n * v * 257.0 / 65536.0)), 0, n - 1);
            return static_cast<float>(q) * 255.0f / static_cast<float>(n - 1);
        };
        return {channel(r), channel(g), channel(b)};
    }
    case AdjustmentKind::threshold: {
        // One decision is made from all three channels, which is why this kind cannot be tabulated
        // per channel.
        const float v = threshold_reached(r, g, b, s.threshold.level) ? 255.0f : 0.0f;
        return {v, v, v};
    }
    case AdjustmentKind::brightness_contrast: {
        const BrightnessContrastAdjustment& bc = s.brightness_contrast;
        return each_channel(r, g, b, [&](double v) {
            return clamp255(brightness_contrast_transfer(v, bc.brightness, bc.contrast, bc.use_legacy));
        });
    }
    case AdjustmentKind::exposure: {
        const bool gray = gray_ink_space(s);
        return each_channel(r, g, b, [&](double v) {
            return clamp255(gray ? exposure_gray_transfer(v, s.exposure) : exposure_transfer(v, s.exposure));
        });
    }
    case AdjustmentKind::channel_mixer: {
        const ChannelMixerAdjustment& m = s.channel_mixer;
        if (m.monochrome) {
            const float v = clamp255(channel_mixer_transfer(m.gray, r, g, b, 255.0));
            return {v, v, v};
        }
        return {clamp255(channel_mixer_transfer(m.red, r, g, b, 255.0)),
                clamp255(channel_mixer_transfer(m.green, r, g, b, 255.0)),
                clamp255(channel_mixer_transfer(m.blue, r, g, b, 255.0))};
    }
    case AdjustmentKind::photo_filter:
        return clamped(photo_filter_transfer(s.photo_filter, r, g, b, false));
    case AdjustmentKind::gradient_map:
        // A native gradient map takes precedence over the plain one when both are set.
        if (s.native_gradient_map != nullptr) {
            return clamped(apply_native_gradient_map(s, r, g, b));
        }
        return clamped(gradient_map_transfer(s.gradient_map, r, g, b));
    case AdjustmentKind::black_white:
        return clamped(black_white_transfer(s.black_white, r, g, b, BitDepth::u16));
    case AdjustmentKind::color_lookup:
        // Without a table the colour passes through, though still clamped.
        if (s.color_lookup.table == nullptr) {
            return c;
        }
        return clamped(s.color_lookup.table->apply(r, g, b));
    case AdjustmentKind::selective_color:
        return clamped(selective_color_transfer(s.selective_color, r, g, b));
    case AdjustmentKind::vibrance: {
        const VibranceAdjustment& v = s.vibrance;
        // Neutral settings return the clamped input as it is, avoiding rounding in the transfer.
        if (v.vibrance == 0 && v.saturation == 0 && v.temperature == 0 && v.tint == 0) {
            return c;
        }
        return clamped(vibrance_transfer(v, r, g, b, linear));
    }
    }
    return c;
}

// DeepPixelAdjuster fills its tables from gray pixels on the strength of this answer. A kind
// listed here whose channels influence each other would give coloured pixels the wrong result, so
// the list must match the cases in apply_encoded.
bool DeepAdjuster::acts_per_channel() const noexcept {
    if (linear_forms_ || adjustment_runs_in_ink_space(settings_)) {
        return false;
    }
    switch (settings_.kind) {
    case AdjustmentKind::levels:
    case AdjustmentKind::curves:
    case AdjustmentKind::color_balance:
    case AdjustmentKind::invert:
    case AdjustmentKind::posterize:
    case AdjustmentKind::brightness_contrast:
    case AdjustmentKind::exposure:
        return true;
    default:
        return false;
    }
}

DeepPixelAdjuster::DeepPixelAdjuster(const AdjustmentSettings& settings, PixelFormat format, bool banded_tables)
    : format_(format),
      colour_{format.color_model, format.depth, 3},
      pixel_bytes_(bytes_per_pixel(format)),
      adjuster_(settings, deep_domain_for(format.depth)) {
    // Leaving tables_ empty is the signal that makes apply evaluate each pixel directly.
    if (format.depth != BitDepth::u16 || !adjuster_.acts_per_channel()) {
        return;
    }
    // Entry v of table c: channel c of the pixel whose samples are all v.
    tables_.resize(3 * 65536);
    const auto fill = [&](int begin, int end) {
        // Each unit of the range covers 256 samples, so concurrent bands write separate entries.
        // The counter is wider than 16 bits because a 16-bit one would wrap before reaching 65536.
        for (std::size_t v = static_cast<std::size_t>(begin) * 256; v < static_cast<std::size_t>(end) * 256; ++v) {
            const std::uint16_t sample = static_cast<std::uint16_t>(v);
            std::uint8_t in[6];
            // With the same sample in all three channels, one evaluation fills an entry in each of
            // the three tables.
            for (int c = 0; c < 3; ++c) {
                std::memcpy(in + 2 * c, &sample, 2);
            }
            const std::array<float, 4> loaded = load_pixel(colour_, in);
            const std::array<float, 3> out = adjuster_.apply({loaded[0], loaded[1], loaded[2]});
            std::uint8_t stored[6];
            // Loading and storing through the same functions as the direct path gives the tables
            // identical rounding. The fourth value is not written, because colour_ has three
            // channels.
            store_pixel(colour_, stored, {out[0], out[1], out[2], 255.0f});
            for (std::size_t c = 0; c < 3; ++c) {
                std::memcpy(&tables_[c * 65536 + v], stored + 2 * c, 2);
            }
        }
    };
    if (banded_tables) {
        parallel_for_row_bands(256, 16, 1, fill);
    } else {
        fill(0, 256);
    }
    // Channels of equal tables read one: a master-only Levels or Curves
    // reads 128 KiB of table, which stays in a core's own cache.
    for (std::size_t c = 1; c < 3; ++c) {
        // Earlier offsets are already resolved, so a match leads to the first equal table. If only
        // red differs, green keeps 65536 and blue takes 65536 from it.
        for (std::size_t d = 0; d < c; ++d) {
            if (std::equal(tables_.begin() + static_cast<std::ptrdiff_t>(c * 65536),
                           tables_.begin() + static_cast<std::ptrdiff_t>((c + 1) * 65536),
                           tables_.begin() + static_cast<std::ptrdiff_t>(d * 65536))) {
                table_offsets_[c] = table_offsets_[d];
                break;
            }
        }
    }
}

// Uses the tables when there are any, otherwise evaluates pixel by pixel. The step is the full
// pixel size, so channels after the third are passed over.
void DeepPixelAdjuster::apply(std::uint8_t* pixels, std::size_t count) const {
    std::uint8_t* p = pixels;
    if (!tables_.empty()) {
        const std::uint16_t* red = tables_.data() + table_offsets_[0];
        const std::uint16_t* green = tables_.data() + table_offsets_[1];
        const std::uint16_t* blue = tables_.data() + table_offsets_[2];
        for (std::size_t i = 0; i < count; ++i, p += pixel_bytes_) {
            std::uint16_t s[3];
            // Copying avoids any alignment demand on the pixel bytes, and just three samples are
            // written back. Any 16-bit sample is a valid index, since each table has 65,536
            // entries.
            std::memcpy(s, p, sizeof s);
            s[0] = red[s[0]];
            s[1] = green[s[1]];
            s[2] = blue[s[2]];
            std::memcpy(p, s, sizeof s);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += pixel_bytes_) {
        const std::array<float, 4> v = load_pixel(format_, p);
        const std::array<float, 3> o = adjuster_.apply({v[0], v[1], v[2]});
        // Read with the full format but stored with the three-channel one, so the bytes of further
        // channels are left untouched.
        store_pixel(colour_, p, {o[0], o[1], o[2], v[3]});
    }
}

void apply_adjustment_to_deep_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings) {
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth == BitDepth::u8 || format.channel_count < 3) {
        return;
    }
    const std::size_t width = static_cast<std::size_t>(pixels.width());
    // Small buffers are not worth the threads.
    constexpr std::size_t kBandedPixels = 1000000;
    // One decision governs both the building of the tables and the row loop.
    const bool banded = width * static_cast<std::size_t>(pixels.height()) >= kBandedPixels;
    const DeepPixelAdjuster adjuster(settings, format, banded);
    const std::size_t row_bytes = width * bytes_per_pixel(format);
    std::uint8_t* bytes = pixels.data().data();
    // Rows are taken as packed without padding, so a band is a single run of pixels. Bands do not
    // overlap, and the adjuster they share is only read.
    const auto rows = [&](int begin, int end) {
        adjuster.apply(bytes + static_cast<std::size_t>(begin) * row_bytes,
                       static_cast<std::size_t>(end - begin) * width);
    };
    if (banded) {
        parallel_for_row_bands(pixels.height(), 16, 1, rows);
    } else {
        rows(0, pixels.height());
    }
}

std::array<float, 3> apply_adjustment_deep(const std::array<float, 3>& rgb, const AdjustmentSettings& settings,
                                           DeepDomain domain) {
    // Builds the splines or matrix anew for every call; code with many colours should keep one
    // DeepAdjuster.
    return DeepAdjuster(settings, domain).apply(rgb);
}

}  // namespace velmor
