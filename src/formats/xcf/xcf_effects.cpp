// GIMP 3 layer effects at read time: drop shadows become layer styles,
// blurs are baked by the reader, GEGL operations go to the effect runner,
// and everything else is named in one notice.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace velmor::xcf::detail {

namespace {

// Reads one float setting of the effect record. An absent argument, one whose type is not 3, one
// shorter than four bytes, and a NaN or infinity all give the fallback, so callers can do
// arithmetic on the result without checking it again.
float finite_float_argument(const EffectRecord& effect, std::string_view name, float fallback) {
    const EffectArgument* argument = find_argument(effect, name);
    if (argument == nullptr || argument->type != 3) {
        return fallback;
    }
    const std::optional<std::uint32_t> word = argument_word(*argument);
    if (!word) {
        return fallback;
    }
    const float value = std::bit_cast<float>(*word);
    return std::isfinite(value) ? value : fallback;
}

// Picks the layer style's blend mode and may clear `enabled`. The modes listed first and dissolve
// carry over with the shadow still on. Any other mode keeps the shadow in the style but switched
// off, with the closest mode filled in for someone who turns it on by hand.
BlendMode shadow_blend_mode(const EffectRecord& effect, bool& enabled) {
    switch (effect.mode) {
        case 0:
        case 2:
        case 28:
        case 29:
        case 59:
        case 62:
            return BlendMode::normal;
        case 1:
            return BlendMode::dissolve;
        default:
            break;
    }
    // This comes before the mapping on purpose: a mode that ends up as normal below, such as
    // pass_through, still yields a disabled shadow, which also keeps it from getting the linear
    // light contour.
    enabled = false;
    const BlendMode mode = map_mode(effect.mode, false, effect.blend_space).mode;
    switch (mode) {
        case BlendMode::pass_through:
            return BlendMode::normal;
        case BlendMode::grain_extract:
        case BlendMode::linear_subtract:
            return BlendMode::subtract;
        case BlendMode::grain_merge:
            return BlendMode::linear_light;
        case BlendMode::hsv_hue:
        case BlendMode::lch_hue:
            return BlendMode::hue;
        case BlendMode::hsv_saturation:
        case BlendMode::lch_chroma:
            return BlendMode::saturation;
        case BlendMode::hsl_color:
        case BlendMode::lch_color:
            return BlendMode::color;
        case BlendMode::hsv_value:
        case BlendMode::lch_lightness:
        case BlendMode::luminance:
            return BlendMode::luminosity;
        case BlendMode::luma_darken_only:
            return BlendMode::darker_color;
        case BlendMode::luma_lighten_only:
            return BlendMode::lighter_color;
        case BlendMode::linear_multiply:
            return BlendMode::multiply;
        case BlendMode::linear_addition:
            return BlendMode::linear_dodge;
        case BlendMode::linear_divide:
            return BlendMode::divide;
        default:
            return mode;
    }
}

std::uint8_t colour_byte(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(static_cast<float>(value * 255.0)), 0, 255));
}

// A contour that makes the shadow, composited on stored (gamma-encoded)
// values, come out as GIMP composites it in linear light.
StyleContour linear_light_contour(RgbColor color, double opacity) {
    const std::array<double, 3> colour{color.r / 255.0, color.g / 255.0, color.b / 255.0};
    const std::array<double, 3> backgrounds{1.0, 0.75, 0.5};
    // The sum of squared distances between the shadow colour and three light to middle grey
    // backgrounds. It is the divisor of the least-squares fit below and does not depend on t, so
    // it is computed once.
    double d = 0.0;
    for (const double l : backgrounds) {
        for (const double c : colour) {
            d += (c - l) * (c - l);
        }
    }
    StyleContour contour{"GIMP linear light", {}};
    // Nine evenly spaced points. For each coverage t the loop finds the single plain alpha that
    // best matches the linear-light result over all three backgrounds and channels. For black at
    // opacity 1 and t = 0.5, white becomes about 0.735 and the fitted alpha is about 0.268, so
    // input 127.5 maps to about 68.3.
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        const double a_mix = opacity * t;
        double n = 0.0;
        for (const double l : backgrounds) {
            for (const double c : colour) {
                // Mixes in linear light and encodes back, which gives the stored value the plain
                // blend has to reach.
                const double res = srgb_encode(srgb_decode(c) * a_mix + srgb_decode(l) * (1.0 - a_mix));
                n += (res - l) * (c - l);
            }
        }
        const double a = d > 0.0 ? n / d : a_mix;
        // The style multiplies its own opacity in again, so the fitted alpha is divided by it
        // here. At opacity 0 there is nothing to divide by and the contour stays a straight line.
        const double out = opacity > 0.0 ? std::min(std::max(a / opacity, 0.0), 1.0) : t;
        contour.points.push_back(
            {static_cast<float>(t * 255.0), static_cast<float>(std::round(out * 25500.0) / 100.0), false});
    }
    return contour;
}

// Appends one drop shadow style built from the effect's settings; the layer's pixels are not
// touched. The values set first are starting points, and most are overwritten once the arguments
// have been read.
void add_drop_shadow(const Build& build, const EffectRecord& effect, Layer& layer) {
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.blend_mode = shadow_blend_mode(effect, shadow.enabled);
    shadow.color = RgbColor{0, 0, 0};
    shadow.opacity = 0.75f;
    shadow.angle_degrees = 120.0f;
    shadow.distance = 5.0f;
    shadow.spread = 0.0f;
    shadow.size = 5.0f;
    shadow.use_global_light = false;
    shadow.contour = StyleContour{"Linear", {}};
    shadow.anti_aliased = false;
    shadow.noise = 0.0f;
    shadow.layer_conceals = false;

    const double x = finite_float_argument(effect, "x", 20.0f);
    const double y = finite_float_argument(effect, "y", 20.0f);
    const double radius = finite_float_argument(effect, "radius", 10.0f);
    const double grow = finite_float_argument(effect, "grow-radius", 0.0f);
    const double strength = finite_float_argument(effect, "opacity", 0.5f);
    double colour_alpha = 1.0;
    // Walks all the arguments instead of calling find_argument, so when several colours are
    // present the last readable one wins.
    for (const EffectArgument& argument : effect.arguments) {
        if (argument.name != "color" || argument.type != 8) {
            continue;
        }
        std::string format;
        try {
            if (const std::optional<SrgbColor> color = argument_color(argument, format)) {
                shadow.color = RgbColor{colour_byte(color->red), colour_byte(color->green), colour_byte(color->blue)};
                colour_alpha = color->alpha;
            } else {
                trace("a drop shadow color in an unknown format: " + format);
                // A format that cannot be converted gives opaque black, even if an earlier colour
                // argument had been read.
                shadow.color = RgbColor{0, 0, 0};
                colour_alpha = 1.0;
            }
        } catch (const ImportError&) {
            // A colour cut short leaves the colour as it was.
        }
    }
    const double length = std::hypot(x, y);
    shadow.distance = static_cast<float>(std::min(length, 30000.0));
    // The offset points to where the shadow falls with y downwards, while the style's angle points
    // towards the light with y upwards, so only x is negated. An offset of (20, 20) gives 135
    // degrees and a distance of about 28.3. A zero offset has no direction and keeps 120.
    shadow.angle_degrees = length > 0.0 ? static_cast<float>(std::atan2(y, -x) * 180.0 / std::numbers::pi) : 120.0f;
    // The blur is taken to reach three radii, and growth widens it further. Radius 10 with growth
    // 10 gives a size of 40 and a spread of 10 / 40, or 25 percent. A negative sum gives size 0,
    // and the spread is worked out only for a positive sum, which avoids dividing by zero.
    const double s = radius * 3.0 + grow;
    shadow.size = s < 0.0 ? 0.0f : static_cast<float>(std::min(s, 250.0));
    shadow.spread = s > 0.0 ? static_cast<float>(std::clamp(grow / s * 100.0, 0.0, 100.0)) : 0.0f;
    // The effect's opacity, the colour's alpha and the shadow's strength multiply into one value.
    // The strength may exceed 1, so the product is clamped again: 0.5 * 1.0 * 3.0 ends at 1.
    const double opacity = std::clamp(std::clamp(effect.opacity, 0.0f, 1.0f) * colour_alpha * strength, 0.0, 1.0);
    shadow.opacity = static_cast<float>(opacity);
    // The contour is fitted to a normal blend, so other modes keep the linear one, as do disabled
    // shadows and 32-bit float documents.
    if (build.depth != BitDepth::f32 && shadow.enabled && shadow.blend_mode == BlendMode::normal) {
        shadow.contour = linear_light_contour(shadow.color, opacity);
    }
    layer.layer_style().drop_shadows.push_back(std::move(shadow));
}

// Records an effect that could not be reproduced. The name stored with the effect is preferred;
// without one, the part of the operation after the colon is used, so "gegl:foo" is listed as
// "foo".
void skip_effect(Build& build, const LayerRecord& record, const EffectRecord& effect) {
    trace("effect " + effect.operation + " on layer '" + record.name + "' is not applied");
    std::string name = effect.name;
    if (name.empty()) {
        const std::size_t colon = effect.operation.find(':');
        name = colon == std::string::npos ? effect.operation : effect.operation.substr(colon + 1);
    }
    build.skipped_effects.insert(name);
}

// Once an effect is baked in, the pixels no longer match what the text would render, so the layer
// stops being a text layer and the user is told. Other layers are left alone and raise no notice.
void drop_text(Build& build, Layer& layer) {
    if (layer_is_text(layer)) {
        clear_layer_text_metadata(layer);
        build.notices.insert(Notice::painted_text);
    }
}

}  // namespace

// Returns the first argument with this name, or null. The pointer refers into the effect's own
// list and is valid only while that list is unchanged.
const EffectArgument* find_argument(const EffectRecord& effect, std::string_view name) {
    for (const EffectArgument& argument : effect.arguments) {
        if (argument.name == name) {
            return &argument;
        }
    }
    return nullptr;
}

std::optional<std::uint32_t> argument_word(const EffectArgument& argument) {
    if (argument.value.size() < 4) {
        return std::nullopt;
    }
    const std::uint8_t* p = argument.value.data();
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The value holds a format string, a 32-bit byte count and then that many bytes of colour.
// `format` is filled in before the conversion, so the caller can still report it when the result
// is empty.
std::optional<SrgbColor> argument_color(const EffectArgument& argument, std::string& format) {
    const ByteSource source(argument.value);
    const Reader reader{&source, 20};
    Cursor cursor{&reader, 0, argument.value.size()};
    format = cursor.string();
    const std::uint32_t count = cursor.u32();
    // Has to come before the subspan, which does no bounds check of its own.
    cursor.need(count);
    return gegl_color_to_srgb(format, std::span(argument.value).subspan(static_cast<std::size_t>(cursor.pos), count));
}

// Takes layer coordinates and shifts them into the mask: with offset_x 10, layer column 5 reads
// mask column 15. Positions outside the mask count as 0, so the effect does not reach them. The
// sums are 64-bit, and narrowing to int happens only after the range test.
float effect_mask_strength(const EffectMask& mask, std::int64_t x, std::int64_t y) {
    const std::int64_t mx = x + mask.offset_x;
    const std::int64_t my = y + mask.offset_y;
    if (mx < 0 || my < 0 || mx >= mask.coverage.width() || my >= mask.coverage.height()) {
        return 0.0f;
    }
    return coverage_at(mask.coverage, static_cast<int>(mx), static_cast<int>(my));
}

// An empty result means the effect applies to the whole layer, and that is also the outcome when
// the mask cannot be read or does not fit.
std::optional<EffectMask> effect_mask(Build& build, const EffectRecord& effect, const Layer& layer) {
    if (effect.region != 0 || effect.mask_offset == 0) {
        return std::nullopt;
    }
    try {
        const ChannelRecord channel = read_channel(build.reader, effect.mask_offset);
        const std::int64_t width = channel.width;
        const std::int64_t height = channel.height;
        const std::int64_t canvas_width = build.document->width();
        const std::int64_t canvas_height = build.document->height();
        const bool matches_layer = width == layer.pixels().width() && height == layer.pixels().height();
        bool matches_canvas = width == canvas_width && height == canvas_height;
        if (!matches_layer && !matches_canvas) {
            // Tried only when neither size matches exactly: a mask at least as large as the canvas
            // both ways is read as aligned to the canvas origin.
            matches_canvas = width >= canvas_width && height >= canvas_height;
        }
        if (!matches_layer && !matches_canvas) {
            trace("an effect mask matches neither the canvas nor the layer; the effect applies everywhere");
            return std::nullopt;
        }
        // The mask is charged to the read's budget before it is decoded, so its size is counted
        // before the memory is used.
        account(build, channel.width, channel.height);
        EffectMask mask;
        mask.coverage = decode_coverage_drawable(build.reader, channel, build.component, BitDepth::u8,
                                                 build.compression, build.stats);
        const std::span<const std::uint8_t> bytes = mask.coverage.data();
        // A mask with no coverage anywhere is treated as no mask at all. Decoding to 8 bits makes
        // this plain byte test sufficient.
        if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0; })) {
            return std::nullopt;
        }
        // Canvas alignment needs the layer's position as an offset; a mask matched only by the
        // layer's size keeps its zero offsets. If both sizes match, the canvas wins.
        if (matches_canvas) {
            mask.offset_x = layer.bounds().x;
            mask.offset_y = layer.bounds().y;
        }
        return mask;
    } catch (const SizeLimitError&) {
        // A limit must end the whole read, so it is passed on, whereas ordinary damage in a mask
        // only costs the mask.
        throw;
    } catch (const ImportError& error) {
        trace("effect mask: " + std::string(error.what()));
        return std::nullopt;
    }
}

std::string config_text(const EffectRecord& effect) {
    const EffectArgument* argument = find_argument(effect, "config");
    if (argument == nullptr || argument->type != 6) {
        return {};
    }
    const std::optional<std::uint32_t> length = argument_word(*argument);
    if (!length) {
        return {};
    }
    // The stated length is cut to the bytes present: a claim of 100 with 10 stored gives 10. The
    // subtraction cannot wrap, because argument_word has already proved there are at least four
    // bytes.
    const std::size_t count = std::min<std::size_t>(*length, argument->value.size() - 4);
    return std::string(reinterpret_cast<const char*>(argument->value.data()) + 4, count);
}

// The type decides how the same word is read: 0xFFFFFFFF is -1 as type 1 and 4294967295 as type 7.
// Type 3 is a float and must be finite. Any other type gives no value.
std::optional<double> typed_number(const EffectRecord& effect, std::string_view name) {
    const EffectArgument* argument = find_argument(effect, name);
    const std::optional<std::uint32_t> word = argument != nullptr ? argument_word(*argument) : std::nullopt;
    if (!word) {
        return std::nullopt;
    }
    if (argument->type == 1) {
        return static_cast<std::int32_t>(*word);
    }
    if (argument->type == 7) {
        return *word;
    }
    const float value = std::bit_cast<float>(*word);
    if (argument->type == 3 && std::isfinite(value)) {
        return value;
    }
    return std::nullopt;
}

// Parses a number at the start of the text and ignores what follows, so " +12.5 px" gives 12.5.
// Text without a leading number, values out of range, and "inf" or "nan" give nothing.
std::optional<double> leading_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    // strtod's own form, read without the locale: a plus sign is allowed too.
    if (at < text.size() && text[at] == '+' && (at + 1 >= text.size() || text[at + 1] != '-')) {
        ++at;
    }
    double value = 0.0;
    const char* begin = text.data() + at;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr == begin || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Accepts the integer-like types only, so a float's bit pattern is never mistaken for a number.
// Type 7 stays unsigned in the wider result; the others keep their sign.
std::optional<std::int64_t> flag_integer(const EffectRecord& effect, std::string_view name) {
    const EffectArgument* argument = find_argument(effect, name);
    const std::optional<std::uint32_t> word = argument != nullptr ? argument_word(*argument) : std::nullopt;
    if (!word || (argument->type != 1 && argument->type != 2 && argument->type != 5 && argument->type != 7)) {
        return std::nullopt;
    }
    return argument->type == 7 ? std::int64_t{*word} : std::int64_t{static_cast<std::int32_t>(*word)};
}

double effect_number(const EffectRecord& effect, std::string_view name, double /*fallback*/) {
    // A typed argument takes precedence; the config text is parsed only when that gives no number.
    if (const std::optional<double> value = typed_number(effect, name)) {
        return *value;
    }
    return config_number(parse_config_forms(config_text(effect)), 0, name, 0.0);
}

// Searches one section of the forms, beginning at `start`. The first entry with the right name
// settles the answer: if its text is not a number the fallback is returned, and later entries are
// not tried.
double config_number(const std::vector<std::pair<std::string, std::string>>& forms, std::size_t start,
                     std::string_view name, double fallback) {
    for (std::size_t i = start; i < forms.size(); ++i) {
        const std::string& key = forms[i].first;
        // A later "range" or "channel" opens the next section and ends the search. The entry at
        // `start` is exempt, since it may be the one that opened this section.
        if (i > start && (key == "range" || key == "channel")) {
            break;
        }
        if (key != name) {
            continue;
        }
        return leading_number(forms[i].second).value_or(fallback);
    }
    return fallback;
}

// Tries each visible effect in turn as a shadow style, a built-in blur, a point operation and a
// runner call, and lists it as skipped if none of them takes it.
void apply_effects(Build& build, const LayerRecord& record, Layer& layer) {
    // Runs from the last stored effect to the first. The order matters, because each baked effect
    // works on the pixels the previous one left.
    for (std::size_t i = record.effects.size(); i-- > 0;) {
        const EffectRecord& effect = record.effects[i];
        if (!effect.visible) {
            continue;
        }
        // Handled before the pixel layer test because a shadow becomes a style and needs no pixels
        // to change; every later branch needs a plain pixel layer.
        if (effect.operation == "gegl:dropshadow") {
            add_drop_shadow(build, effect, layer);
            continue;
        }
        const bool pixel_layer = layer.kind() == LayerKind::pixel && layer.vector_shape() == nullptr;
        if (!pixel_layer) {
            skip_effect(build, record, effect);
            continue;
        }
        if (effect.operation == "gegl:gaussian-blur") {
            drop_text(build, layer);
            const std::optional<EffectMask> mask = effect_mask(build, effect, layer);
            bake_gaussian_blur(build, layer, effect, mask ? &*mask : nullptr);
            build.notices.insert(Notice::effects_applied);
            continue;
        }
        if (is_point_operation(effect.operation)) {
            // Settings that give no usable function do not end the attempt: the effect falls
            // through to the runner and, failing that, is skipped.
            if (const std::optional<PointFunction> function = point_operation(effect)) {
                drop_text(build, layer);
                const std::optional<EffectMask> mask = effect_mask(build, effect, layer);
                bake_point_operation(layer, effect, mask ? &*mask : nullptr, *function);
                build.notices.insert(Notice::effects_applied);
                continue;
            }
        }
        if (build.runner && is_runner_operation(effect.operation)) {
            // The working buffer and its unfiltered copy count against the read's budget.
            const std::uint64_t margin = 2 * static_cast<std::uint64_t>(runner_margin(effect));
            // The margin is added on both sides, so a 100 by 50 layer with a margin of 8 is
            // charged as 116 by 66.
            account(build, layer.pixels().width() + margin, layer.pixels().height() + margin);
            const std::optional<EffectMask> mask = effect_mask(build, effect, layer);
            // The text is dropped only after the runner succeeds. A failed run leaves the pixels
            // as they were, so the layer can stay editable text.
            if (bake_runner_effect(*build.runner, layer, effect, mask ? &*mask : nullptr)) {
                drop_text(build, layer);
                build.notices.insert(Notice::effects_applied);
                continue;
            }
        }
        skip_effect(build, record, effect);
    }
}

}  // namespace velmor::xcf::detail
