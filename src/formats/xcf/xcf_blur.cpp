// The Gaussian blur of GIMP layer effects, baked into the layer: a
// premultiplied linear-light float plane, an exact kernel for small
// deviations and three box passes for large ones.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace velmor::xcf::detail {

namespace {

constexpr std::uint64_t kBlurPixelLimit = std::uint64_t{1} << 36;

// Samples the sRGB decoding at 4096 steps. Entry 4096 stands for 1.0, and entry 4097 repeats it so
// that decode_fast can read an upper neighbour there. A function-local static is initialised once
// even when workers arrive together.
const std::vector<float>& decode_table() {
    static const std::vector<float> table = [] {
        std::vector<float> t(4098);
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(srgb_decode(std::min(static_cast<double>(i) / 4096.0, 1.0)));
        }
        return t;
    }();
    return table;
}

const std::vector<float>& encode_table() {
    static const std::vector<float> table = [] {
        // One more than 65536, so that both 0.0 and 1.0 have an entry of their own.
        std::vector<float> t(65537);
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(srgb_encode(static_cast<double>(i) / 65536.0));
        }
        return t;
    }();
    return table;
}

struct BlurSettings {
    double deviation_x = 1.5;
    double deviation_y = 1.5;
    bool clip = true;
    std::optional<std::int64_t> abyss;
};

BlurSettings blur_settings(const EffectRecord& effect) {
    BlurSettings settings;
    settings.deviation_x = blur_deviation(effect, "std-dev-x");
    settings.deviation_y = blur_deviation(effect, "std-dev-y");
    const std::optional<std::int64_t> clip = flag_integer(effect, "clip-extent");
    // An effect without the flag counts as clipped.
    settings.clip = !clip || *clip != 0;
    settings.abyss = flag_integer(effect, "abyss-policy");
    return settings;
}

// The lines of the plane along one direction: their count, length and steps.
struct Lines {
    std::uint64_t count = 0;
    std::uint64_t length = 0;
    std::uint64_t pixel_step = 0;  // floats between neighbours along a line
    std::uint64_t line_step = 0;   // floats between the starts of two lines
};

// For a plane of 5 x 3 pixels the horizontal lines are 3 of length 5, with steps of 4 and 20
// floats; the vertical ones are 5 of length 3, with steps of 20 and 4.
Lines lines_of(std::uint64_t width, std::uint64_t height, bool horizontal) {
    return horizontal ? Lines{height, width, 4, width * 4} : Lines{width, height, width * 4, 4};
}

}  // namespace

// A missing value becomes 1.5. The upper bound also limits how far a layer can grow, to 4500
// pixels a side.
double blur_deviation(const EffectRecord& effect, std::string_view name) {
    return std::clamp(typed_number(effect, name).value_or(1.5), 0.0, 1500.0);
}

// Interpolates between two entries: 0.3 gives u = 1228.8, so entry 1228 plus 0.8 of the way to
// entry 1229.
float decode_fast(float v) noexcept {
    const std::vector<float>& t = decode_table();
    const float u = std::min(std::max(v, 0.0f), 1.0f) * 4096.0f;
    const auto i = static_cast<std::size_t>(u);
    return t[i] + (t[i + 1] - t[i]) * (u - static_cast<float>(i));
}

// Takes the nearest entry without interpolating, from a table 16 times finer than the decoding
// one.
float encode_fast(float v) noexcept {
    const std::vector<float>& t = encode_table();
    const float u = v < 0.0f ? 0.0f : std::min(v, 1.0f) * 65536.0f;
    return t[static_cast<std::size_t>(std::lroundf(u))];
}

// Replaces each pixel by the mean of the 2 * radius + 1 pixels around it along the line. A running
// sum makes the cost per pixel independent of the radius. Each line touches only its own floats,
// so lines can run in parallel.
void box_pass(std::vector<float>& plane, std::uint64_t width, std::uint64_t height, int radius, bool horizontal,
              bool clamp_edges) {
    const Lines lines = lines_of(width, height, horizontal);
    if (lines.length == 0) {
        return;
    }
    const auto n = static_cast<std::int64_t>(lines.length);
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    run_in_parallel(lines.count, [&](std::uint64_t line) {
        float* start = plane.data() + line * lines.line_step;
        // The line is overwritten from the front while the sum still has to subtract old values
        // behind it, so the input is kept aside.
        std::vector<float> scratch(lines.length * 4);
        for (std::uint64_t p = 0; p < lines.length; ++p) {
            std::copy_n(start + p * lines.pixel_step, 4, scratch.data() + p * 4);
        }
        // Beyond the ends a pixel is either the nearest edge pixel or zero, which in a
        // premultiplied plane is fully transparent.
        const auto at = [&](std::int64_t p, int c) -> double {
            if (p < 0 || p >= n) {
                if (!clamp_edges) {
                    return 0.0;
                }
                p = std::clamp<std::int64_t>(p, 0, n - 1);
            }
            return scratch[static_cast<std::size_t>(p) * 4 + c];
        };
        // The window of pixel 0, summed in double so that the repeated adding and subtracting
        // gathers little rounding error.
        std::array<double, 4> sum{};
        for (std::int64_t q = -radius; q <= radius; ++q) {
            for (int c = 0; c < 4; ++c) {
                sum[c] += at(q, c);
            }
        }
        // Writes first, then slides the window. The values 2, 4, 6 with radius 1 and no clamping
        // give sums 6, 12 and 10, so 2, 4 and 3.33.
        for (std::int64_t p = 0; p < n; ++p) {
            float* out = start + static_cast<std::uint64_t>(p) * lines.pixel_step;
            for (int c = 0; c < 4; ++c) {
                out[c] = static_cast<float>(sum[c] * scale);
                sum[c] += at(p + radius + 1, c) - at(p - radius, c);
            }
        }
    });
}

// Leaves the plane alone below 0.05, uses the exact kernel up to 3 and three box passes above,
// where a kernel would grow with the deviation.
void gaussian_pass(std::vector<float>& plane, std::uint64_t width, std::uint64_t height, double deviation,
                   bool horizontal, bool clamp_edges) {
    if (deviation < 0.05) {
        return;
    }
    if (deviation > 3.0) {
        const double d2 = deviation * deviation;
        // Picks two neighbouring odd widths, so that each box is centred on a pixel, and how many
        // passes take the smaller one to come near the wanted variance. Deviation 4 gives w = 8,
        // wl = 7, wu = 9 and n_low = lround(1.5) = 2: passes of 7, 7 and 9.
        const auto w = static_cast<int>(std::floor(std::sqrt(12.0 * d2 / 3.0 + 1.0)));
        const int wl = w % 2 == 1 ? w : w - 1;
        const int wu = wl + 2;
        const long n_low = std::lround((12.0 * d2 - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0));
        for (int k = 0; k < 3; ++k) {
            const int box = k < n_low ? wl : wu;
            box_pass(plane, width, height, (box - 1) / 2, horizontal, clamp_edges);
        }
        return;
    }
    // Three deviations to each side: 1.5 gives radius 5 and 11 weights.
    const auto radius = static_cast<int>(std::ceil(3.0 * deviation));
    std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
    double total = 0.0;
    for (int k = 0; k <= 2 * radius; ++k) {
        weights[static_cast<std::size_t>(k)] =
            std::exp(-double(k - radius) * (k - radius) / (2.0 * deviation * deviation));
        total += weights[static_cast<std::size_t>(k)];
    }
    std::vector<float> kernel(weights.size());
    for (std::size_t k = 0; k < weights.size(); ++k) {
        // Divided by the total because the tails are cut off; the weights then sum to 1 and flat
        // areas keep their value.
        kernel[k] = static_cast<float>(weights[k] / total);
    }
    const Lines lines = lines_of(width, height, horizontal);
    if (lines.length == 0) {
        return;
    }
    // Each result needs its neighbours unblurred, so the pass reads from a copy while it writes
    // the plane.
    const std::vector<float> source = plane;
    const auto n = static_cast<std::int64_t>(lines.length);
    run_in_parallel(lines.count, [&](std::uint64_t line) {
        const float* in = source.data() + line * lines.line_step;
        float* out = plane.data() + line * lines.line_step;
        for (std::int64_t p = 0; p < n; ++p) {
            std::array<float, 4> sum{};
            for (int k = 0; k <= 2 * radius; ++k) {
                std::int64_t q = p - radius + k;
                if (q < 0 || q >= n) {
                    // Skipping counts the pixel as transparent. The weights are not rescaled, so
                    // the picture fades towards its edges.
                    if (!clamp_edges) {
                        continue;
                    }
                    q = std::clamp<std::int64_t>(q, 0, n - 1);
                }
                const float* pixel = in + static_cast<std::uint64_t>(q) * lines.pixel_step;
                for (int c = 0; c < 4; ++c) {
                    sum[c] += kernel[static_cast<std::size_t>(k)] * pixel[c];
                }
            }
            std::copy(sum.begin(), sum.end(), out + static_cast<std::uint64_t>(p) * lines.pixel_step);
        }
    });
}

// Loads the layer into a premultiplied linear plane, blurs it along rows and then columns, blends
// the result with the unblurred copy, and replaces the layer's pixels and bounds. An empty layer,
// or one whose grown side exceeds int, is left as it is.
void bake_gaussian_blur(Build& build, Layer& layer, const EffectRecord& effect, const EffectMask* mask) {
    const BlurSettings settings = blur_settings(effect);
    // Edge pixels are repeated only for a clipped blur whose policy is absent or 1; otherwise the
    // outside is transparent.
    const bool clamp_edges = settings.clip && (!settings.abyss || *settings.abyss == 1);
    // An unclipped blur grows the layer on each side by the kernel's reach: deviation 1.5 gives 5,
    // so a width of 100 becomes 110.
    const std::int64_t margin =
        settings.clip
            ? 0
            : static_cast<std::int64_t>(std::ceil(3.0 * std::max(settings.deviation_x, settings.deviation_y)));
    const float opacity = std::clamp(effect.opacity, 0.0f, 1.0f);
    const bool normal = effect.mode == 0 || effect.mode == 28;
    const PixelBuffer& source = layer.pixels();
    const PixelFormat in_format = source.format();
    const bool is_float = in_format.depth == BitDepth::f32;
    const std::int64_t w = std::int64_t{source.width()} + 2 * margin;
    const std::int64_t h = std::int64_t{source.height()} + 2 * margin;
    if (h <= 0 || source.width() == 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) {
        return;
    }
    // The plane, its unblurred copy and an exact pass's copy live at once.
    const std::uint64_t budget = decoded_byte_budget(build);
    // A third of what is left, for the three planes. The comparison keeps the unsigned subtraction
    // from wrapping once the budget is used up.
    const std::uint64_t left = build.decoded_bytes < budget ? (budget - build.decoded_bytes) / 3 : 0;
    const std::uint64_t floats = checked_float_plane(w, h, 4, left, kBlurPixelLimit);
    build.decoded_bytes += floats * 4 * 3;
    const auto width = static_cast<std::uint64_t>(w);
    const auto height = static_cast<std::uint64_t>(h);

    std::vector<float> plane(floats, 0.0f);
    run_in_parallel(static_cast<std::uint64_t>(source.height()), [&](std::uint64_t row) {
        const int y = static_cast<int>(row);
        // Starts margin rows down and margin pixels in; the zeros around the picture stay
        // transparent.
        float* out = plane.data() +
                     ((row + static_cast<std::uint64_t>(margin)) * width + static_cast<std::uint64_t>(margin)) * 4;
        for (int x = 0; x < source.width(); ++x, out += 4) {
            const std::array<float, 4> v = load_pixel(in_format, source.pixel(x, y));
            const float alpha = std::clamp(v[3] / 255.0f, 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) {
                // Float samples are taken as linear already, integer ones are decoded first.
                // Multiplying by alpha keeps the colour of transparent pixels from bleeding into
                // the blur.
                out[c] = (is_float ? v[c] / 255.0f : decode_fast(v[c] / 255.0f)) * alpha;
            }
            out[3] = alpha;
        }
    });
    const std::vector<float> original = plane;
    gaussian_pass(plane, width, height, settings.deviation_x, true, clamp_edges);
    gaussian_pass(plane, width, height, settings.deviation_y, false, clamp_edges);

    // Four channels even if the source had no alpha, as the blur can make edges translucent.
    const PixelFormat out_format{in_format.color_model, in_format.depth, 4};
    PixelBuffer result(static_cast<int>(w), static_cast<int>(h), out_format);
    run_in_parallel(height, [&](std::uint64_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < static_cast<int>(w); ++x) {
            float s = opacity;
            if (mask != nullptr) {
                // The mask is addressed in the coordinates of the layer before it grew, so pixels
                // in the left and top margin ask for negative positions.
                s *= effect_mask_strength(*mask, std::int64_t{x} - margin, std::int64_t{y} - margin);
            }
            const std::size_t at = (row * width + static_cast<std::uint64_t>(x)) * 4;
            const float* o = original.data() + at;
            const float* b = plane.data() + at;
            // In normal mode the blurred pixel is laid over the original, so the original is held
            // back by the blurred alpha; otherwise the two are mixed by strength alone. With s =
            // 1, original alpha 1 and blurred alpha 0.5, the result is 1 in the first case and 0.5
            // in the second.
            const float f = normal ? b[3] : 1.0f;
            const float k = 1.0f - f * s;
            const float alpha = std::clamp(o[3] * k + b[3] * s, 0.0f, 1.0f);
            std::array<float, 4> mixed{0, 0, 0, alpha * 255.0f};
            // Dividing by alpha undoes the premultiplication; a fully transparent pixel keeps zero
            // colour instead of dividing by zero.
            if (alpha > 0.0f) {
                for (int c = 0; c < 3; ++c) {
                    const float v = (o[c] * k + b[c] * s) / alpha;
                    mixed[c] = is_float ? v * 255.0f : encode_fast(v) * 255.0f;
                }
            }
            store_pixel(out_format, result.pixel(x, y), mixed);
        }
    });
    const Rect bounds = layer.bounds();
    layer.set_pixels(std::move(result));
    // The origin moves back by the margin so that the picture stays in place: with margin 5, x =
    // 20 becomes 15.
    layer.set_bounds(Rect{bounds.x - static_cast<int>(margin), bounds.y - static_cast<int>(margin), static_cast<int>(w),
                          static_cast<int>(h)});
}

}  // namespace velmor::xcf::detail
