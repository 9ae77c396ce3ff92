/*
 * Translates gradient map adjustment blocks between their PSD bytes and the editable gradient.
 * Parsing turns every colour stop into 8-bit RGB and, where a stop's model matches the document's
 * CMYK, Lab or gray mode, also keeps its native components; if all stops have them, a 16-bit ramp
 * is computed in that space. Writing returns a kept block unchanged while it still describes the
 * same gradient, and otherwise writes a version 3 block with RGB stops. The offset recorded by the
 * parser lets the writer carry over the kept block's trailing bytes.
 */
#include "formats/psd/adjustment_blocks.h"

#include "core/adjust/native_gradient_map.h"
#include "core/color/gradient.h"
#include "core/color/icc_transform.h"
#include "core/model/layer.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/unicode_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string_view>

namespace velmor::psd {

namespace {

// A key's index is cast to and from GradientInterpolationMethod, so the order must follow the
// enumerators. The space in "Lnr " fills the key to four characters.
constexpr std::array<std::string_view, 5> kMethodKeys = {"Gcls", "Perc", "Lnr ", "Smoo", "GIMs"};
constexpr std::size_t kNoiseBytes = 36;

// Builds the tail written when no kept block supplies one. The fields must add up to exactly
// kNoiseBytes, since the copy into the fixed array has no bound of its own.
std::array<std::uint8_t, kNoiseBytes> default_noise_section() {
    BigEndianWriter writer;
    writer.write_u16(32);
    writer.write_u16(0);
    writer.write_u32(0);
    writer.write_u16(0);
    writer.write_u16(0);
    writer.write_u32(2048);
    writer.write_u16(3);
    for (int index = 0; index < 4; ++index) {
        writer.write_u16(0);
    }
    for (int index = 0; index < 4; ++index) {
        writer.write_u16(32768);
    }
    writer.write_u16(0);
    std::array<std::uint8_t, kNoiseBytes> section{};
    std::copy(writer.bytes().begin(), writer.bytes().end(), section.begin());
    return section;
}

// Maps a stored integer to 0 to 1, capping what lies above full: 1024 of 4096 gives 0.25, and 5000
// gives 1.
float fraction(std::uint32_t value, std::uint32_t full) { return static_cast<float>(std::min(value, full)) / full; }

// Here s is brightness, 0 black and 1 white. It is rounded to an 8-bit level, 0.5 becoming 128,
// then looked up in the ramp if there is one, else sent through the transform, else used as equal
// red, green and blue.
RgbColor gray_stop_color(double s, const CmykColorConverter& converter) {
    const auto level = static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
    if (converter.gray_ramp != nullptr) {
        return (*converter.gray_ramp)[level];
    }
    if (converter.gray_transform != nullptr) {
        return converter.gray_transform->convert_single(level);
    }
    return RgbColor{level, level, level};
}

std::uint16_t word(double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

// The way back from fraction: 0.25 with 4096 gives 1024. Out-of-range values are clamped before
// rounding.
std::uint32_t scaled_location(float value, double full) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(static_cast<double>(value), 0.0, 1.0) * full));
}

}  // namespace

// Interpolates the native stop components at every ramp position and converts each result to
// 16-bit RGB. Null means no native ramp could be made. That includes a count mismatch: a CMYK
// document with three stops, one of them RGB, yields only two native entries.
std::shared_ptr<const NativeGradientMap> native_gradient_ramp(const LayerStyleGradient& gradient,
                                                              NativeGradientMap::ColorSpace space,
                                                              std::span<const std::array<double, 4>> native,
                                                              const CmykColorConverter& converter) {
    const std::vector<GradientColorStop>& stops = gradient.definition.color_stops;
    if (gradient.interpolation != GradientInterpolationMethod::classic || native.size() != stops.size() ||
        stops.empty()) {
        return nullptr;
    }
    for (std::size_t index = 1; index < stops.size(); ++index) {
        // The segment search below relies on ascending locations. Equal neighbours are allowed and
        // form a hard edge.
        if (stops[index].location < stops[index - 1].location) {
            return nullptr;
        }
    }
    std::optional<LabToRgbTransform> lab;
    if (space == NativeGradientMap::ColorSpace::lab) {
        lab = LabToRgbTransform::create();
        if (!lab) {
            return nullptr;
        }
    }
    auto map = std::make_shared<NativeGradientMap>();
    map->color_space = space;
    map->gradient = gradient;
    const std::size_t n = stops.size();
    for (std::size_t c = 0; c < NativeGradientMap::kRampSize; ++c) {
        const double at = static_cast<double>(c) / 1024.0;
        const double d = gradient.reverse ? 1.0 - at : at;
        const double first = stops.front().location;
        const double last = stops.back().location;
        // Finds the first stop at or after d, as the right end of the segment. With stops at 0,
        // 0.5 and 1, d = 0.25 gives g = 1, h = 0 and t = 0.25 / 0.5 = 0.5.
        std::size_t g = n - 1;
        for (std::size_t index = 0; index < n; ++index) {
            if (!(stops[index].location < d)) {
                g = index;
                break;
            }
        }
        // Matters when several stops share the last location: for stops at 0, 1 and 1, the search
        // stops at index 1 for d = 1, and this moves on to the final one.
        if (d > first && !(d < last)) {
            g = n - 1;
        }
        std::size_t h = g;
        // Only strictly between the first and last stops do the two ends differ. Elsewhere h
        // equals g and t is 0.
        if (d > first && d < last && g > 0) {
            h = g - 1;
        }
        const double lh = stops[h].location;
        const double lg = stops[g].location;
        // Also guards the division when both ends have the same location.
        const auto t = static_cast<float>(lg > lh ? std::clamp((d - lh) / (lg - lh), 0.0, 1.0) : 0.0);
        // The outer neighbours of the segment, clamped to the list, so at either end of the
        // gradient the end stop stands in for its missing neighbour.
        const std::size_t o = h > 0 ? h - 1 : 0;
        const std::size_t f = std::min(g + 1, n - 1);
        // The midpoint comes from the right-hand stop, so a stop's midpoint shapes the segment
        // that ends at it.
        const float midpoint = stops[g].midpoint;
        std::array<std::uint16_t, 4> values{};
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const double v = native_gradient_segment(native[o][channel], native[h][channel], native[g][channel],
                                                     native[f][channel], t, midpoint,
                                                     gradient.definition.smoothness);
            values[channel] = word(v);
        }
        std::array<std::uint16_t, 3>& rgb = map->rgb_ramp[c];
        switch (space) {
        case NativeGradientMap::ColorSpace::cmyk:
            map->ink_ramp[c] = values;
            if (converter.cmyk_transform != nullptr) {
                converter.cmyk_transform->convert16(values.data(), rgb.data(), 1);
            } else {
                for (std::size_t channel = 0; channel < 3; ++channel) {
                    // The words hold the absence of ink, 65535 being none, so colour times black
                    // gives light directly: 65535 with a black word of 32768 gives 32768. The
                    // largest product plus the rounding term, 4294868992, still fits in 32 bits.
                    rgb[channel] = static_cast<std::uint16_t>(
                        (static_cast<std::uint32_t>(values[channel]) * values[3] + 32767u) / 65535u);
                }
            }
            break;
        case NativeGradientMap::ColorSpace::lab:
            lab->convert16(values.data(), rgb.data(), 1);
            break;
        case NativeGradientMap::ColorSpace::gray:
            if (converter.gray_transform != nullptr) {
                converter.gray_transform->convert16(values.data(), rgb.data(), 1);
            } else {
                rgb = {values[0], values[0], values[0]};
            }
            break;
        }
    }
    return map;
}

// Reads the fields strictly in file order. An unsupported version, key or colour model, too few
// stops, or an exception on the way rejects the whole block, so no half-read gradient is returned.
std::optional<ParsedGradientMapBlock> parse_gradient_map_block(AdjustmentPayload payload,
                                                                const CmykColorConverter& converter,
                                                                std::uint16_t color_mode) {
    try {
        BigEndianReader reader(payload);
        const std::uint16_t version = reader.read_u16();
        if (version != 1 && version != 3) {
            return std::nullopt;
        }
        ParsedGradientMapBlock parsed;
        parsed.settings.kind = AdjustmentKind::gradient_map;
        LayerStyleGradient& gradient = parsed.settings.gradient_map.gradient;
        gradient.reverse = reader.read_u8() != 0;
        gradient.dither = reader.read_u8() != 0;
        gradient.interpolation = GradientInterpolationMethod::classic;
        // Version 1 has no method key and stays classic.
        if (version == 3) {
            const FourCharKey method = read_signature(reader);
            const auto found =
                std::ranges::find(kMethodKeys, std::string_view(method.data(), method.size()));
            if (found == kMethodKeys.end()) {
                return std::nullopt;
            }
            gradient.interpolation = static_cast<GradientInterpolationMethod>(found - kMethodKeys.begin());
        }
        const std::uint32_t name_length = reader.read_u32();
        // Checked before allocating, and by division so a huge length cannot overflow: 10
        // remaining bytes allow at most 5 units.
        if (reader.remaining() / 2 < name_length) {
            return std::nullopt;
        }
        std::vector<std::uint16_t> units(name_length);
        for (std::uint16_t& unit : units) {
            unit = reader.read_u16();
        }
        // The writer adds a terminating zero; dropping it here lets a kept name compare equal to
        // the edited one.
        while (!units.empty() && units.back() == 0) {
            units.pop_back();
        }
        gradient.definition.name = utf16_units_to_utf8(units);

        const std::uint16_t color_count = reader.read_u16();
        if (color_count < 2) {
            return std::nullopt;
        }
        const bool cmyk = is_cmyk_color_mode(color_mode);
        const bool lab = is_lab_color_mode(color_mode);
        // Gray is also what an RGB document falls to, but no native components are collected for
        // it, so no ramp is built.
        const NativeGradientMap::ColorSpace space = cmyk  ? NativeGradientMap::ColorSpace::cmyk
                                                    : lab ? NativeGradientMap::ColorSpace::lab
                                                          : NativeGradientMap::ColorSpace::gray;
        std::vector<std::array<double, 4>> native;
        gradient.definition.color_stops.clear();
        for (std::uint16_t index = 0; index < color_count; ++index) {
            GradientColorStop stop;
            stop.location = fraction(reader.read_u32(), 4096);
            stop.midpoint = fraction(reader.read_u32(), 100);
            const std::uint16_t model = reader.read_u16();
            std::array<std::uint16_t, 4> components{};
            for (std::uint16_t& component : components) {
                component = reader.read_u16();
            }
            reader.skip(2);
            switch (model) {
            case 0:
                // Rounds 16 bits to 8 and undoes the writer's × 257: 128 is stored as 32896, and
                // (32896 + 128) / 257 gives 128 again.
                stop.color = RgbColor{static_cast<std::uint8_t>((components[0] + 128u) / 257u),
                                      static_cast<std::uint8_t>((components[1] + 128u) / 257u),
                                      static_cast<std::uint8_t>((components[2] + 128u) / 257u)};
                break;
            case 2: {
                std::array<double, 4> stored{};
                for (std::size_t channel = 0; channel < 4; ++channel) {
                    stored[channel] = components[channel] / 65535.0;
                }
                // Stored values run opposite to ink, 65535 meaning none, while the converter takes
                // ink amounts. The native entry keeps the stored direction.
                stop.color =
                    converter.rgb_from_ink(1.0 - stored[0], 1.0 - stored[1], 1.0 - stored[2], 1.0 - stored[3]);
                if (cmyk) {
                    native.push_back(stored);
                }
                break;
            }
            case 7: {
                // Lab comes in hundredths, with a and b signed: 5000 is L = 50. The native entry
                // is rescaled to about 0 to 1, so L = 50 becomes 0.5 and a = 0 becomes 128 / 255.
                const double l = std::min(components[0] / 100.0, 100.0);
                const double a = static_cast<std::int16_t>(components[1]) / 100.0;
                const double b = static_cast<std::int16_t>(components[2]) / 100.0;
                stop.color = srgb8_from_lab(l, a, b);
                if (lab) {
                    native.push_back({l / 100.0, (a + 128.0) / 255.0, (b + 128.0) / 255.0, 0.0});
                }
                break;
            }
            case 8: {
                // Stored as ten-thousandths of ink: 2500 gives a brightness of 0.75, which is
                // level 191. Above 10000 the result is negative and gray_stop_color clamps it.
                const double s = 1.0 - components[0] / 10000.0;
                stop.color = gray_stop_color(s, converter);
                if (color_mode == 1) {
                    native.push_back({s, 0.0, 0.0, 0.0});
                }
                break;
            }
            default:
                return std::nullopt;
            }
            // Once set it stays set; the writer uses it to decide whether a kept block may be
            // returned as it is.
            parsed.non_rgb_stops = parsed.non_rgb_stops || model != 0;
            gradient.definition.color_stops.push_back(stop);
        }
        const std::uint16_t alpha_count = reader.read_u16();
        gradient.definition.alpha_stops.clear();
        for (std::uint16_t index = 0; index < alpha_count; ++index) {
            GradientAlphaStop stop;
            stop.location = fraction(reader.read_u32(), 4096);
            stop.midpoint = fraction(reader.read_u32(), 100);
            stop.opacity = fraction(reader.read_u16(), 255);
            gradient.definition.alpha_stops.push_back(stop);
        }
        // Marks the two words ahead of the trailing section; the writer finds that section four
        // bytes further on.
        parsed.expansion_offset = reader.position();
        reader.skip(2);
        gradient.definition.smoothness = static_cast<std::uint16_t>(std::min<std::uint16_t>(reader.read_u16(), 4096));
        // Comes last because the ramp needs the complete stop list and the smoothness just read.
        if (!native.empty()) {
            parsed.settings.native_gradient_map = native_gradient_ramp(gradient, space, native, converter);
        }
        return parsed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<AdjustmentSettings> parse_photoshop_gradient_map_adjustment(AdjustmentPayload payload,
                                                                          const CmykColorConverter& converter,
                                                                          std::uint16_t color_mode) {
    std::optional<ParsedGradientMapBlock> parsed = parse_gradient_map_block(payload, converter, color_mode);
    if (!parsed) {
        return std::nullopt;
    }
    // Passes on the settings alone; the offset and the non-RGB flag serve the writer.
    return std::move(parsed->settings);
}

std::vector<std::uint8_t> photoshop_gradient_map_payload(const GradientMapAdjustment& map,
                                                         const UnknownPsdBlock* kept, bool native_colors) {
    const LayerStyleGradient& gradient = map.gradient;
    std::optional<ParsedGradientMapBlock> parsed;
    if (kept != nullptr) {
        // Parsed as RGB with an empty converter, so no native ramp is computed for what is merely
        // a comparison.
        parsed = parse_gradient_map_block(kept->payload, CmykColorConverter{}, 3);
        // An unchanged gradient keeps its original bytes, except that native_colors forces a
        // rewrite when the kept block has non-RGB stops.
        if (parsed && !(native_colors && parsed->non_rgb_stops) &&
            parsed->settings.gradient_map.gradient == gradient) {
            return kept->payload;
        }
    }
    BigEndianWriter writer;
    // Version 3 is the one that can carry the interpolation key.
    writer.write_u16(3);
    writer.write_u8(gradient.reverse ? 1 : 0);
    writer.write_u8(gradient.dither ? 1 : 0);
    const auto method = static_cast<std::size_t>(gradient.interpolation);
    // A method value outside the table falls back to the first key.
    const std::string_view key = kMethodKeys[method < kMethodKeys.size() ? method : 0];
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    std::vector<std::uint16_t> name = utf8_to_utf16(gradient.definition.name);
    // The count includes this zero, so a two-unit name is written with length 3 and an empty one
    // with length 1.
    name.push_back(0);
    writer.write_u32(static_cast<std::uint32_t>(name.size()));
    for (const std::uint16_t unit : name) {
        writer.write_u16(unit);
    }
    const std::vector<GradientColorStop>& colors = gradient.definition.color_stops;
    // Count and loop share the same cap, so the number announced matches the records that follow.
    writer.write_u16(static_cast<std::uint16_t>(std::min<std::size_t>(colors.size(), 0xffff)));
    for (std::size_t index = 0; index < colors.size() && index < 0xffff; ++index) {
        const GradientColorStop& stop = colors[index];
        writer.write_u32(scaled_location(stop.location, 4096.0));
        writer.write_u32(scaled_location(stop.midpoint, 100.0));
        writer.write_u16(0);
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535.
        writer.write_u16(static_cast<std::uint16_t>(stop.color.r * 257));
        writer.write_u16(static_cast<std::uint16_t>(stop.color.g * 257));
        writer.write_u16(static_cast<std::uint16_t>(stop.color.b * 257));
        writer.write_u16(0);
        writer.write_u16(0);
    }
    const std::vector<GradientAlphaStop>& alphas = gradient.definition.alpha_stops;
    writer.write_u16(static_cast<std::uint16_t>(std::min<std::size_t>(alphas.size(), 0xffff)));
    for (std::size_t index = 0; index < alphas.size() && index < 0xffff; ++index) {
        const GradientAlphaStop& stop = alphas[index];
        writer.write_u32(scaled_location(stop.location, 4096.0));
        writer.write_u32(scaled_location(stop.midpoint, 100.0));
        const float opacity = stop.opacity;
        writer.write_u16(opacity < 0.0f   ? 0
                         : opacity > 1.0f ? 255
                                          : static_cast<std::uint16_t>(std::lround(opacity * 255.0f)));
    }
    writer.write_u16(2);
    writer.write_u16(std::min<std::uint16_t>(gradient.definition.smoothness, 4096));
    // Four bytes for the two words plus 36 for the section make the 40 that must be present. The
    // kept section is reused even if the gradient was edited; a shorter block gets the default
    // one.
    if (parsed && kept->payload.size() >= parsed->expansion_offset + 40) {
        const auto from = kept->payload.begin() + static_cast<std::ptrdiff_t>(parsed->expansion_offset + 4);
        writer.write_bytes(std::span(&*from, kNoiseBytes));
    } else {
        writer.write_bytes(default_noise_section());
    }
    // Pads the block with zeros to a multiple of four bytes; 90 bytes would become 92.
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd
