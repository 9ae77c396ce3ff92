// GIMP's colour filters as per-pixel functions, baked into the layer with
// the effect's opacity, mode and mask.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace velmor::xcf::detail {

namespace {

// The weights add up to 1, so a grey keeps its value. They are applied to decoded channels, except
// in desaturate mode 1, which weighs the values as they come.
constexpr float kRed = 0.2225045f;
constexpr float kGreen = 0.7168786f;
constexpr float kBlue = 0.0606169f;

// 0..1, a NaN passing through.
double unit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
// Clamping comes first here and in encode, so whatever passes through either is cut to 0..1 and
// overshoot from an earlier step is lost.
double decode(double v) { return srgb_decode(unit(v)); }
double encode(double v) { return srgb_encode(unit(v)); }

// The entries are spread evenly over 0..1: with 256 of them, 0.5 lands at 127.5, halfway between
// entries 127 and 128. The table must not be empty, since n - 1 would wrap; curves() tests that
// before each call. A NaN reads the first entry.
float lookup(const std::vector<float>& table, float v) {
    const std::size_t n = table.size();
    const float x = std::isnan(v) ? 0.0f : static_cast<float>(unit(v)) * static_cast<float>(n - 1);
    const auto i = static_cast<std::size_t>(x);
    // An input of 1 falls exactly on the last entry, which has no right neighbour to blend with.
    if (i + 1 < n) {
        return std::lerp(table[i], table[i + 1], x - static_cast<float>(i));
    }
    return table[n - 1];
}

// Table 0 serves all three colours, 1 to 3 belong to red, green and blue, and 4 to alpha. An empty
// table means no change.
PointFunction curves(CurvesConfig config) {
    return [config = std::move(config)](float* p) {
        for (int c = 0; c < 3; ++c) {
            float v = p[c];
            // With the linear setting the tables are indexed by decoded values, so the channel is
            // decoded before both lookups and encoded after them.
            if (config.linear) {
                v = static_cast<float>(decode(v));
            }
            // The channel's own curve runs before the shared one. Swapping them changes the
            // result, because the second curve looks up what the first returned.
            if (const std::vector<float>& own = config.curves[static_cast<std::size_t>(c) + 1]; !own.empty()) {
                v = lookup(own, v);
            }
            if (!config.curves[0].empty()) {
                v = lookup(config.curves[0], v);
            }
            if (config.linear) {
                v = static_cast<float>(encode(v));
            }
            p[c] = v;
        }
        // Alpha is not a light value, so it skips the decoding whatever the linear setting says.
        if (!config.curves[4].empty()) {
            p[3] = lookup(config.curves[4], p[3]);
        }
    };
}

// Modes outside 0 to 4 give no function rather than a wrong grey. The range test also means that
// the default branch below stands for mode 4 alone.
std::optional<PointFunction> desaturate(std::int64_t mode) {
    if (mode < 0 || mode >= 5) {
        return std::nullopt;
    }
    return [mode](float* p) {
        const float r = p[0], g = p[1], b = p[2];
        float y = 0.0f;
        switch (mode) {
            case 0:
                // Halfway between the smallest and largest channel: 0.2, 0.4, 0.8 gives 0.5.
                y = (std::min({r, g, b}) + std::max({r, g, b})) * 0.5f;
                break;
            case 1:
                y = kRed * r + kGreen * g + kBlue * b;
                break;
            case 2:
                y = (r + g + b) / 3.0f;
                break;
            case 3:
                // The weights of mode 1 again, but applied to decoded light, with the sum encoded
                // afterwards.
                y = static_cast<float>(encode(kRed * static_cast<float>(decode(r)) +
                                              kGreen * static_cast<float>(decode(g)) +
                                              kBlue * static_cast<float>(decode(b))));
                break;
            default:
                y = std::max({r, g, b});
                break;
        }
        p[0] = p[1] = p[2] = y;
    };
}

// Only the "all" range can be expressed by the function built here. Another range is accepted
// while its three values are practically zero; otherwise there is no result, so the effect is not
// half applied.
std::optional<PointFunction> hue_saturation(const std::vector<std::pair<std::string, std::string>>& forms) {
    double hue = 0.0, saturation = 0.0, lightness = 0.0;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (forms[i].first != "range") {
            continue;
        }
        const double h = config_number(forms, i, "hue", 0.0);
        const double s = config_number(forms, i, "saturation", 0.0);
        const double l = config_number(forms, i, "lightness", 0.0);
        if (forms[i].second == "all") {
            hue = h;
            saturation = s;
            lightness = l;
        } else if (std::abs(h) > 1e-9 || std::abs(s) > 1e-9 || std::abs(l) > 1e-9) {
            return std::nullopt;
        }
    }
    const auto h_shift = static_cast<float>(hue);
    const auto s_gain = static_cast<float>(saturation);
    const auto l_shift = static_cast<float>(lightness);
    return [h_shift, s_gain, l_shift](float* p) {
        // The HSL formulas below expect 0..1; values outside could make a divisor zero or
        // negative.
        const float r = std::clamp(p[0], 0.0f, 1.0f), g = std::clamp(p[1], 0.0f, 1.0f),
                    b = std::clamp(p[2], 0.0f, 1.0f);
        const float high = std::max({r, g, b});
        const float low = std::min({r, g, b});
        const float l = (high + low) / 2.0f;
        float h = 0.0f, s = 0.0f;
        // A grey has no hue, and delta would be 0, so hue and saturation stay 0.
        if (high != low) {
            const float delta = high - low;
            s = l <= 0.5f ? delta / (high + low) : delta / (2.0f - high - low);
            const float cr = (high - r) / delta, cg = (high - g) / delta, cb = (high - b) / delta;
            // Counts in sixths of a turn: around 0 for red, 2 for green and 4 for blue. Reds that
            // lean to blue come out negative, and the next line wraps them: 1, 0, 0.5 gives -0.5,
            // then about 0.917.
            const float raw = r == high ? cb - cg : (g == high ? 2.0f + cr - cb : 4.0f + cg - cr);
            h = raw / 6.0f - std::floor(raw / 6.0f);
        }
        // A negative shift scales towards black and a positive one moves towards white. From 0.4,
        // a shift of -0.5 gives 0.2 and one of 0.5 gives 0.7.
        const float nl = l_shift < 0.0f ? (l_shift + 1.0f) * l : (1.0f - l) * l_shift + l;
        // A setting of 1 is half a turn, so -1 and 1 meet at the same hue.
        float nh = h + h_shift * 0.5f;
        nh -= std::floor(nh);
        // A gain of -1 removes all saturation and 0 leaves it as it was.
        const float ns = std::clamp(s * (s_gain + 1.0f), 0.0f, 1.0f);
        hsl_to_rgb(nh, ns, nl, p);
    };
}

// The defaults map 0..1 onto itself, and the fallbacks given to config_number in levels() repeat
// them; change both together.
struct LevelsSection {
    double low_in = 0.0, high_in = 1.0, gamma = 1.0, low_out = 0.0, high_out = 1.0;
};

// Gathers the settings first and hands them to the function by value. An empty form list yields no
// function.
std::optional<PointFunction> levels(const std::vector<std::pair<std::string, std::string>>& forms) {
    if (forms.empty()) {
        return std::nullopt;
    }
    bool linear = false, clamp_in = false, clamp_out = false;
    std::map<std::string, LevelsSection> sections;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const auto& [key, value] = forms[i];
        if (key == "trc") {
            linear = value == "linear";
        } else if (key == "channel") {
            // Sections are keyed by channel name, so a repeated channel replaces the earlier one.
            sections[value] =
                LevelsSection{config_number(forms, i, "low-input", 0.0), config_number(forms, i, "high-input", 1.0),
                              config_number(forms, i, "gamma", 1.0), config_number(forms, i, "low-output", 0.0),
                              config_number(forms, i, "high-output", 1.0)};
        } else if (key == "clamp-input") {
            clamp_in = value == "yes";
        } else if (key == "clamp-output") {
            clamp_out = value == "yes";
        }
    }
    return [sections = std::move(sections), linear, clamp_in, clamp_out](float* p) {
        static constexpr const char* kNames[] = {"red", "green", "blue"};
        const auto apply = [&](const LevelsSection& s, double v) {
            double u = 0.0;
            // With equal input bounds the division is impossible and the mapping becomes a step:
            // with both at 0.5, 0.4 gives 0 and 0.5 gives 1.
            if (std::abs(s.high_in - s.low_in) > 1e-9) {
                u = (v - s.low_in) / (s.high_in - s.low_in);
            } else {
                u = v >= s.high_in ? 1.0 : 0.0;
            }
            if (clamp_in) {
                u = unit(u);
            }
            // Zero and negative values bypass the power, because a negative base with a fractional
            // exponent gives NaN. With gamma 2, 0.25 becomes 0.5.
            if (s.gamma > 0.0 && u > 0.0) {
                u = std::pow(u, 1.0 / s.gamma);
            }
            v = (s.high_out - s.low_out) * u + s.low_out;
            return static_cast<float>(clamp_out ? unit(v) : v);
        };
        for (int c = 0; c < 3; ++c) {
            float v = p[c];
            if (linear) {
                v = static_cast<float>(decode(v));
            }
            // The shared section comes before the channel's own, the reverse of the order in
            // curves().
            if (const auto found = sections.find("value"); found != sections.end()) {
                v = apply(found->second, v);
            }
            if (const auto found = sections.find(kNames[c]); found != sections.end()) {
                v = apply(found->second, v);
            }
            if (linear) {
                v = static_cast<float>(encode(v));
            }
            p[c] = v;
        }
    };
}

// The argument's value is a length word followed by text, so 5 bytes is the shortest that holds
// any text and 4101 leaves room for 4097.
std::optional<PointFunction> point_graph(const EffectRecord& effect) {
    const EffectArgument* argument = find_argument(effect, "string");
    if (argument == nullptr || argument->type != 4 || argument->value.size() < 5 || argument->value.size() > 4101) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> length = argument_word(*argument);
    // The stated length must match the bytes present exactly: a value of 5 bytes has to say 1.
    if (!length || *length != argument->value.size() - 4) {
        return std::nullopt;
    }
    std::string_view text(reinterpret_cast<const char*>(argument->value.data()) + 4, *length);
    // Closing zero bytes counted in the length are removed, so the parser sees text only.
    while (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    return parse_point_graph(text);
}

// Linear-light mixes: three decoded channels.
template <typename Mix>
PointFunction in_linear_light(Mix mix) {
    // The mix is captured by value because the function outlives the settings it was built from.
    // It may return values outside 0..1, since encode clamps them, and p[3] stays as it was.
    return [mix](float* p) {
        const std::array<double, 3> d{static_cast<float>(decode(p[0])), static_cast<float>(decode(p[1])),
                                      static_cast<float>(decode(p[2]))};
        std::array<double, 3> out = mix(d);
        for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<float>(encode(out[static_cast<std::size_t>(c)]));
        }
    };
}

}  // namespace

// Writes three values and leaves a fourth alone. Hue is in turns and may lie outside 0..1. Hue 0,
// saturation 1, lightness 0.5 gives q = 1 and p = 0, hence red 1 with green and blue at about 0.
void hsl_to_rgb(float hue, float saturation, float lightness, float* out) {
    if (saturation <= 0.0f) {
        out[0] = out[1] = out[2] = lightness;
        return;
    }
    // q is the highest and p the lowest value a channel can take; their mean is the lightness.
    const float q =
        lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    const float p = 2.0f * lightness - q;
    // One curve serves all channels: it rises for a sixth of a turn, stays at q up to a half,
    // falls for another sixth and then rests at p. The three calls read it a third of a turn
    // apart.
    const auto channel = [&](float t) {
        t -= std::floor(t);
        if (t < 0.16666667f) {
            return p + (q - p) * 6.0f * t;
        }
        if (t < 0.5f) {
            return q;
        }
        if (t < 0.6666667f) {
            return p + (q - p) * (0.6666667f - t) * 6.0f;
        }
        return p;
    };
    out[0] = channel(hue + 0.33333334f);
    out[1] = channel(hue);
    out[2] = channel(hue - 0.33333334f);
}

// Looks at the name alone. point_operation can still return nothing for a listed name when its
// settings cannot be handled. Each name here has a branch there, so a new operation needs both.
bool is_point_operation(std::string_view operation) {
    static constexpr std::string_view kNames[] = {
        "gimp:curves",         "gimp:invert",    "gegl:invert-gamma", "gegl:invert-linear",
        "gimp:desaturate",     "gimp:threshold", "gimp:posterize",    "gimp:brightness-contrast",
        "gimp:hue-saturation", "gimp:colorize",  "gimp:levels",       "gegl:exposure",
        "gegl:mono-mixer",     "gegl:gegl"};
    return std::find(std::begin(kNames), std::end(kNames), operation) != std::end(kNames);
}

// The functions built here take four floats: encoded red, green and blue, then alpha, with 0..1 as
// the normal range. No result means that this operation or its settings cannot be done per pixel.
std::optional<PointFunction> point_operation(const EffectRecord& effect) {
    const std::string& op = effect.operation;
    if (op == "gimp:curves") {
        std::optional<CurvesConfig> config = parse_curves_config(config_text(effect));
        return config ? std::optional<PointFunction>(curves(std::move(*config))) : std::nullopt;
    }
    if (op == "gimp:invert" || op == "gegl:invert-gamma") {
        return PointFunction([](float* p) {
            for (int c = 0; c < 3; ++c) {
                p[c] = 1.0f - p[c];
            }
        });
    }
    if (op == "gegl:invert-linear") {
        return PointFunction([](float* p) {
            for (int c = 0; c < 3; ++c) {
                // Inverts the light rather than the stored value: 0.5 decodes to about 0.214 and
                // comes back as about 0.9, where the plain inversion above gives 0.5.
                p[c] = static_cast<float>(encode(1.0 - decode(p[c])));
            }
        });
    }
    if (op == "gimp:desaturate") {
        return desaturate(flag_integer(effect, "mode").value_or(3));
    }
    if (op == "gimp:threshold") {
        // Only channel 0 is handled, the largest of the three colours, which the function below
        // compares.
        if (const std::optional<std::int64_t> channel = flag_integer(effect, "channel"); channel && *channel != 0) {
            return std::nullopt;
        }
        const auto low = static_cast<float>(typed_number(effect, "low").value_or(0.5));
        const auto high = static_cast<float>(typed_number(effect, "high").value_or(1.0));
        return PointFunction([low, high](float* p) {
            const float v = std::max({p[0], p[1], p[2]});
            // Both bounds belong to the white range.
            p[0] = p[1] = p[2] = low <= v && v <= high ? 1.0f : 0.0f;
        });
    }
    if (op == "gimp:posterize") {
        const double levels_setting = typed_number(effect, "levels").value_or(3.0);
        // n counts the steps between levels. Three levels give n = 2 and the outputs 0, 0.5 and 1,
        // so 0.3 becomes 0.5. Settings below 2 are held at one step, which keeps n from being 0 in
        // the division.
        const float n = levels_setting < 2.0 ? 1.0f : static_cast<float>(std::min(levels_setting, 256.0) - 1.0);
        return PointFunction([n](float* p) {
            for (int c = 0; c < 3; ++c) {
                p[c] = std::round(static_cast<float>(unit(p[c])) * n) / n;
            }
        });
    }
    if (op == "gimp:brightness-contrast") {
        const double b = std::clamp(effect_number(effect, "brightness", 0.0), -1.0, 1.0) / 2.0;
        const double contrast = effect_number(effect, "contrast", 0.0);
        // Contrast 0 gives tan(pi / 4), a slope of 1; -1 gives 0, a flat grey; and 1 gives a slope
        // so steep that it acts as a threshold.
        const double slope = contrast < -1.0 ? 0.0 : std::tan((std::min(contrast, 1.0) + 1.0) * std::numbers::pi / 4.0);
        return PointFunction([b, slope](float* p) {
            for (int c = 0; c < 3; ++c) {
                double d = static_cast<float>(decode(p[c]));
                // Positive brightness mixes towards 1 and negative scales towards 0: with b =
                // 0.25, 0.4 becomes 0.55. The contrast then turns about 0.5 in linear light.
                d = b >= 0.0 ? (1.0 - b) * d + b : (b + 1.0) * d;
                p[c] = static_cast<float>(encode((d - 0.5) * slope + 0.5));
            }
        });
    }
    if (op == "gimp:hue-saturation") {
        return hue_saturation(parse_config_forms(config_text(effect)));
    }
    if (op == "gimp:colorize") {
        const auto hue = static_cast<float>(typed_number(effect, "hue").value_or(0.5));
        const auto saturation = static_cast<float>(typed_number(effect, "saturation").value_or(0.5));
        const auto lightness = static_cast<float>(typed_number(effect, "lightness").value_or(0.0));
        return in_linear_light([hue, saturation, lightness](const std::array<double, 3>& d) {
            // The pixel's colour survives only as this luminance, which lightness then adjusts and
            // hsl_to_rgb uses as its lightness.
            float y = static_cast<float>(kRed * d[0] + kGreen * d[1] + kBlue * d[2]);
            y = lightness > 0.0f ? y * (1.0f - lightness) + lightness : y * (lightness + 1.0f);
            std::array<float, 3> rgb{y, y, y};
            if (saturation > 0.0f) {
                hsl_to_rgb(hue, saturation, y, rgb.data());
            }
            return std::array<double, 3>{rgb[0], rgb[1], rgb[2]};
        });
    }
    if (op == "gimp:levels") {
        return levels(parse_config_forms(config_text(effect)));
    }
    if (op == "gegl:exposure") {
        const double black = typed_number(effect, "black-level").value_or(0.0);
        // As gegl:exposure computes it: white sits at 2^-exposure.
        const double white = std::exp2(-typed_number(effect, "exposure").value_or(0.0));
        // Maps black to 0 and white to 1: exposure 1 with black 0 puts white at 0.5 and gives a
        // gain of 2. The floor keeps the gain finite and positive when black reaches or passes
        // white.
        const double gain = 1.0 / std::max(white - black, 1e-6);
        return in_linear_light([black, gain](const std::array<double, 3>& d) {
            return std::array<double, 3>{(d[0] - black) * gain, (d[1] - black) * gain, (d[2] - black) * gain};
        });
    }
    if (op == "gegl:mono-mixer") {
        double wr = typed_number(effect, "red").value_or(0.333);
        double wg = typed_number(effect, "green").value_or(0.333);
        double wb = typed_number(effect, "blue").value_or(0.333);
        const double sum = wr + wg + wb;
        // Dividing by the sum makes the weights add up to 1, so greys keep their value. A sum near
        // zero cannot be divided by, and the weights then stay as given.
        if (flag_integer(effect, "preserve-luminosity").value_or(0) != 0 && std::abs(sum) > 1e-9) {
            wr /= sum;
            wg /= sum;
            wb /= sum;
        }
        return in_linear_light([wr, wg, wb](const std::array<double, 3>& d) {
            const double y = wr * d[0] + wg * d[1] + wb * d[2];
            return std::array<double, 3>{y, y, y};
        });
    }
    if (op == "gegl:gegl") {
        return point_graph(effect);
    }
    return std::nullopt;
}

// Overwrites the layer's pixels with the blended result; a null mask means full strength
// everywhere. Rows go to several workers, so the function is called concurrently and must not
// change shared state.
void bake_point_operation(Layer& layer, const EffectRecord& effect, const EffectMask* mask,
                          const PointFunction& function) {
    const float opacity = std::clamp(effect.opacity, 0.0f, 1.0f);
    // Normal modes composite the effect over the pixel as a layer of its own alpha; the others
    // cross-fade by strength alone.
    const bool normal = effect.mode == 0 || effect.mode == 28;
    PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    const bool is_float = format.depth == BitDepth::f32;
    const int width = pixels.width();
    // Take the buffer's own storage once, before the rows fan out.
    (void)pixels.mutable_bytes();
    run_in_parallel(static_cast<std::uint64_t>(pixels.height()), [&](std::uint64_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x) {
            float s = opacity;
            if (mask != nullptr) {
                s *= effect_mask_strength(*mask, x, y);
            }
            // Where the effect has no strength the stored bytes stay untouched, which also spares
            // them a round trip through float.
            if (s <= 0.0f) {
                continue;
            }
            std::uint8_t* at = pixels.pixel(x, y);
            const std::array<float, 4> v = load_pixel(format, at);
            const float alpha = std::clamp(v[3] / 255.0f, 0.0f, 1.0f);
            std::array<float, 4> input{0, 0, 0, alpha};
            // Each pixel is held twice: encoded in input, which the function expects, and linear
            // in lin, where the blending happens. Float buffers store linear values and integer
            // ones encoded values, so each kind converts the other way.
            std::array<float, 3> lin{};
            for (int c = 0; c < 3; ++c) {
                if (is_float) {
                    lin[c] = v[c] / 255.0f;
                    input[c] = static_cast<float>(encode(v[c] / 255.0f));
                } else {
                    input[c] = v[c] / 255.0f;
                    lin[c] = decode_fast(v[c] / 255.0f);
                }
            }
            function(input.data());
            const float na = input[3] * s;
            // For alpha 0.5, strength 0.5 and a function that leaves alpha alone, na is 0.25. The
            // normal modes then give out_a 0.625 and t 0.4. The others give out_a 0.5 and t 0.5,
            // so the pixel's alpha does not grow.
            const float f = normal ? na : s;
            const float out_a = alpha * (1.0f - f) + na;
            // A fully transparent result would divide 0 by 0; the strength stands in, so the
            // hidden colour still follows the effect.
            const float t = out_a > 0.0f ? na / out_a : s;
            std::array<float, 4> out{0, 0, 0, out_a * 255.0f};
            for (int c = 0; c < 3; ++c) {
                const float result = lin[c] + (decode_fast(input[c]) - lin[c]) * t;
                out[c] = is_float ? result * 255.0f : encode_fast(result) * 255.0f;
            }
            store_pixel(format, at, out);
        }
    });
}

}  // namespace velmor::xcf::detail
