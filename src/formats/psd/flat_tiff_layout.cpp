// The sample layout of a flat TIFF directory, and its decoded samples turned
// into the layer and channel buffers.

#include "core/process/parallel_rows.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/psd/flat_tiff_p.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmor::psd::flat_tiff {

namespace {

// Turns a TIFF directory's tags into a checked layout, then turns the decoded samples into a layer
// buffer plus one gray buffer per leftover extra sample. The layout is read first and rejects
// unsupported combinations by throwing, so the conversion can rely on its sample kind, colour
// count and palette. A single plan, computed from the layout alone, decides which extra sample is
// alpha and which become channels; the format query, the direct-copy test and the conversion all
// use it and so agree. Conversion runs over row bands, either copying bytes straight or going
// through a loop specialised for the sample kind.
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kFillOrder = 266;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kPlanarConfiguration = 284;
constexpr std::uint16_t kPredictor = 317;
constexpr std::uint16_t kColorMap = 320;
constexpr std::uint16_t kExtraSamples = 338;
constexpr std::uint16_t kSampleFormat = 339;
constexpr std::uint32_t kMaxSide = 300000;
constexpr std::size_t kMaxChannelsWithBase = 55;

// The first value, and every further one equal to it where the entry holds one.
std::uint32_t uniform_value(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory,
                            std::uint16_t tag, std::uint32_t samples) {
    const tiff_detail::Entry* entry = directory.find(tag);
    // A missing tag or unreadable first value counts as 1. For the sample format that means
    // unsigned integers; for bits per sample it means one bit, which sample_kind then rejects.
    const std::uint32_t first = array_element(bytes, entry, 0).value_or(1);
    if (entry != nullptr) {
        // An entry holding fewer values than there are samples is accepted: only the values
        // present are compared, so a single 16 can stand for three samples.
        for (std::uint32_t i = 1; i < samples && i < entry->count; ++i) {
            // An element that cannot be read is an empty optional, which differs from any number,
            // so it is rejected like a mismatch.
            if (array_element(bytes, entry, i) != first) {
                throw_unsupported();
            }
        }
    }
    return first;
}

// Format 1 is unsigned integer and 3 is floating point. Any other pairing with a bit count throws,
// so later switches on the kind need no error path.
SampleKind sample_kind(std::uint32_t bits, std::uint32_t format) {
    if (format == 1) {
        if (bits == 8) {
            return SampleKind::uint8;
        }
        if (bits >= 9 && bits <= 15) {
            return SampleKind::uint9_15;
        }
        if (bits == 16) {
            return SampleKind::uint16;
        }
        if (bits == 32) {
            return SampleKind::uint32;
        }
    } else if (format == 3) {
        if (bits == 16) {
            return SampleKind::float16;
        }
        if (bits == 32) {
            return SampleKind::float32;
        }
        if (bits == 64) {
            return SampleKind::float64;
        }
    }
    throw_unsupported();
}

// Bytes one sample takes in the decoded buffer, not in the file: 9 to 15 bit samples each occupy a
// whole 16-bit word. convert_rows multiplies by this to step between samples.
std::uint32_t stored_bytes(SampleKind kind) {
    switch (kind) {
    case SampleKind::uint8: return 1;
    case SampleKind::uint9_15:
    case SampleKind::uint16:
    case SampleKind::float16: return 2;
    case SampleKind::uint32:
    case SampleKind::float32: return 4;
    case SampleKind::float64: return 8;
    }
    return 1;
}

// Must agree with the Out type in convert_rows, which writes by element size: 32-bit integers are
// narrowed to 16 bits, and half and double samples both end up as 32-bit floats.
BitDepth document_depth(SampleKind kind) {
    switch (kind) {
    case SampleKind::uint8: return BitDepth::u8;
    case SampleKind::uint9_15:
    case SampleKind::uint16:
    case SampleKind::uint32: return BitDepth::u16;
    default: return BitDepth::f32;
    }
}

float half_value(std::uint16_t h) noexcept {
    const std::uint32_t exponent = (h >> 10) & 31;
    const std::uint32_t fraction = h & 1023;
    float value = 0.0f;
    // Exponent 31 encodes infinity and NaN; both become 0, matching the isfinite checks for the
    // wider float kinds.
    if (exponent == 31) {
        return 0.0f;
    }
    if (exponent == 0) {
        // Subnormal halves have no implicit leading bit, so the fraction is scaled directly by
        // 2^-24. Zero falls out of this case too.
        value = std::ldexp(static_cast<float>(fraction), -24);
    } else {
        // Adding 1024 restores the implicit leading bit. For 0x3C00 the exponent is 15 and the
        // fraction 0, giving 1024 * 2^-10 = 1.0.
        value = std::ldexp(static_cast<float>(1024 + fraction), static_cast<int>(exponent) - 25);
    }
    return (h & 0x8000) != 0 ? -value : value;
}

// A sample's value: 0..255 or 0..65535 for integer kinds, a float otherwise.
template <SampleKind Kind>
auto sample_value(const std::uint8_t* p, bool swap, std::uint32_t bits) noexcept {
    if constexpr (Kind == SampleKind::uint8) {
        return std::uint32_t{*p};
    } else if constexpr (Kind == SampleKind::uint9_15) {
        const std::uint64_t m = (std::uint64_t{1} << bits) - 1;
        // Rescales from 0..m to 0..65535, with m / 2 added to round to nearest. At 10 bits m is
        // 1023, so 1023 maps to 65535 and 512 to 32800.
        return static_cast<std::uint32_t>((std::uint64_t{load<std::uint16_t>(p, swap)} * 65535 + m / 2) / m);
    } else if constexpr (Kind == SampleKind::uint16) {
        return std::uint32_t{load<std::uint16_t>(p, swap)};
    } else if constexpr (Kind == SampleKind::uint32) {
        // Rounds to the nearest 16-bit value; the product needs 64 bits. One output step spans
        // 65537 input values, so 32768 still gives 0 while 32769 gives 1.
        return static_cast<std::uint32_t>((std::uint64_t{load<std::uint32_t>(p, swap)} * 65535 + 2147483647) /
                                          4294967295u);
    } else if constexpr (Kind == SampleKind::float16) {
        return half_value(load<std::uint16_t>(p, swap));
    } else if constexpr (Kind == SampleKind::float32) {
        const float value = std::bit_cast<float>(load<std::uint32_t>(p, swap));
        return std::isfinite(value) ? value : 0.0f;
    } else {
        const double value = std::bit_cast<double>(load<std::uint64_t>(p, swap));
        return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    }
}

struct Plan {
    std::optional<std::uint32_t> alpha;  // sample index of the layer's alpha
    bool associated = false;
    std::vector<std::uint32_t> channel_samples;
    bool dropped = false;
};

// Splits the extra samples into at most one alpha and a list of channels. With three colour
// samples and extra kinds 0 and 2, sample 4 becomes the alpha and sample 3 a channel. Needs
// samples_per_pixel to be at least colour_samples, since the subtraction is unsigned.
Plan plan_samples(const Layout& layout) {
    Plan plan;
    const std::uint32_t extras = layout.samples_per_pixel - layout.colour_samples;
    for (std::uint32_t k = 0; k < extras; ++k) {
        const std::uint32_t kind = k < layout.extra_sample_kinds.size() ? layout.extra_sample_kinds[k] : 0;
        // Kind 1 is alpha already multiplied into the colour, kind 2 is independent alpha. The
        // first of either wins; later ones are kept as ordinary channels.
        if (kind == 1 || kind == 2) {
            plan.alpha = layout.colour_samples + k;
            plan.associated = kind == 1;
            break;
        }
    }
    const std::size_t base = plan.alpha ? 4 : 3;
    for (std::uint32_t k = 0; k < extras; ++k) {
        const std::uint32_t sample = layout.colour_samples + k;
        // An empty alpha compares unequal to every index, so nothing is skipped when the layer has
        // no alpha.
        if (plan.alpha == sample) {
            continue;
        }
        if (plan.channel_samples.size() + base <= kMaxChannelsWithBase) {
            plan.channel_samples.push_back(sample);
        } else {
            // Extras over the limit are left out rather than failing the load; the flag reaches
            // the caller as channels_dropped.
            plan.dropped = true;
        }
    }
    return plan;
}

template <typename T>
void store(std::uint8_t* row, std::size_t index, T value) noexcept {
    // Copying bytes avoids any alignment requirement on the row pointer. The index counts elements
    // of T, not bytes.
    std::memcpy(row + index * sizeof(T), &value, sizeof(T));
}

// Converts rows begin to end and writes no others, so bands can run side by side on the same
// buffers. Input must be interleaved by pixel with stored_bytes per sample, and both input and
// output rows are addressed without padding.
template <SampleKind Kind>
void convert_rows(const Layout& layout, const Plan& plan, const std::uint8_t* samples, std::uint8_t* layer,
                  const std::vector<std::uint8_t*>& channels, int begin, int end) {
    constexpr bool kFloat = Kind == SampleKind::float16 || Kind == SampleKind::float32 || Kind == SampleKind::float64;
    using Out = std::conditional_t<kFloat, float, std::conditional_t<Kind == SampleKind::uint8, std::uint8_t,
                                                                      std::uint16_t>>;
    // Bytes are swapped exactly when the file's order differs from the machine's.
    const bool swap = layout.little_endian != (std::endian::native == std::endian::little);
    const std::size_t size = layout.stored_bytes;
    const std::size_t spp = layout.samples_per_pixel;
    const std::size_t width = layout.width;
    const std::size_t layer_channels = plan.alpha ? 4 : 3;
    const bool palette = layout.photometric == 3;
    const bool inverted = layout.photometric == 0;
    const std::uint32_t bits = layout.bits_per_sample;
    for (int y = begin; y < end; ++y) {
        const std::uint8_t* in = samples + std::size_t(y) * width * spp * size;
        std::uint8_t* out = layer + std::size_t(y) * width * layer_channels * sizeof(Out);
        const std::size_t channel_row = std::size_t(y) * width * sizeof(Out);
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = in + x * spp * size;
            if constexpr (kFloat) {
                // Colour is not clamped on the float path, so values above 1 survive, while alpha
                // and channels are limited to 0..1. There is no palette case because a palette
                // requires 8-bit samples.
                float colour[3];
                if (layout.colour_samples == 3) {
                    for (int c = 0; c < 3; ++c) {
                        colour[c] = sample_value<Kind>(pixel + c * size, swap, bits);
                    }
                } else {
                    colour[0] = colour[1] = colour[2] = sample_value<Kind>(pixel, swap, bits);
                }
                if (inverted) {
                    for (float& c : colour) {
                        c = 1.0f - c;
                    }
                }
                if (plan.alpha) {
                    const float alpha = std::clamp(sample_value<Kind>(pixel + *plan.alpha * size, swap, bits), 0.0f,
                                                   1.0f);
                    if (plan.associated) {
                        for (float& c : colour) {
                            // Divides the alpha back out, so 0.25 at alpha 0.5 becomes 0.5. Fully
                            // transparent pixels get black instead of a division by zero.
                            c = alpha > 0.0f ? c / alpha : 0.0f;
                        }
                    }
                    store<float>(out, x * 4 + 3, alpha);
                }
                for (int c = 0; c < 3; ++c) {
                    store<float>(out, x * layer_channels + c, colour[c]);
                }
                for (std::size_t k = 0; k < channels.size(); ++k) {
                    const float value = sample_value<Kind>(pixel + plan.channel_samples[k] * size, swap, bits);
                    store<float>(channels[k] + channel_row, x, std::clamp(value, 0.0f, 1.0f));
                }
            } else {
                constexpr std::uint32_t kMax = Kind == SampleKind::uint8 ? 255 : 65535;
                std::uint32_t colour[3];
                if (palette) {
                    // The palette has 256 entries whenever photometric is 3, so any byte is a
                    // valid index.
                    const auto& entry = layout.palette[*pixel];
                    colour[0] = entry[0];
                    colour[1] = entry[1];
                    colour[2] = entry[2];
                } else if (layout.colour_samples == 3) {
                    for (int c = 0; c < 3; ++c) {
                        colour[c] = sample_value<Kind>(pixel + c * size, swap, bits);
                    }
                } else {
                    colour[0] = colour[1] = colour[2] = sample_value<Kind>(pixel, swap, bits);
                }
                // Only colour is inverted; alpha and the extra channels keep their stored values.
                if (inverted) {
                    for (std::uint32_t& c : colour) {
                        c = kMax - c;
                    }
                }
                if (plan.alpha) {
                    const std::uint32_t alpha = sample_value<Kind>(pixel + *plan.alpha * size, swap, bits);
                    if (plan.associated) {
                        for (std::uint32_t& c : colour) {
                            if (alpha == 0) {
                                c = 0;
                            } else {
                                // The constant is the largest double below 0.5, so truncation
                                // rounds to nearest without lifting a value just under one half to
                                // 1. In 8 bits, colour 64 at alpha 128 gives 127.5 and becomes
                                // 128.
                                const double v = double(c) * kMax / alpha + 0.49999999999999994;
                                // Colour greater than its alpha would exceed the range: 200 at
                                // alpha 100 gives 510, held to 255. Even 65535 * 65535 / 1 fits in
                                // 32 bits before the limit applies.
                                c = std::min<std::uint32_t>(static_cast<std::uint32_t>(v), kMax);
                            }
                        }
                    }
                    store<Out>(out, x * 4 + 3, static_cast<Out>(alpha));
                }
                for (int c = 0; c < 3; ++c) {
                    store<Out>(out, x * layer_channels + c, static_cast<Out>(colour[c]));
                }
                for (std::size_t k = 0; k < channels.size(); ++k) {
                    const std::uint32_t value = sample_value<Kind>(pixel + plan.channel_samples[k] * size, swap, bits);
                    store<Out>(channels[k] + channel_row, x, static_cast<Out>(value));
                }
            }
        }
    }
}

}  // namespace

// Throws for layouts it rejects, as damaged when required data is absent or inconsistent and as
// unsupported when a value is outside what the conversion handles. The order matters: the sample
// count bounds the uniformity checks, and the sample kind must be known before the palette and
// predictor checks.
Layout read_flat_tiff_layout(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory) {
    Layout layout;
    layout.little_endian = bytes.little_endian;
    const std::uint32_t width = tiff_detail::scalar_value(bytes, directory, kImageWidth).value_or(0);
    const std::uint32_t height = tiff_detail::scalar_value(bytes, directory, kImageLength).value_or(0);
    // Missing dimensions read as 0 and so are treated like an explicit zero size.
    if (width == 0 || height == 0) {
        throw_damaged();
    }
    if (width > kMaxSide || height > kMaxSide) {
        throw_unsupported();
    }
    layout.width = width;
    layout.height = height;
    const std::uint32_t spp = tiff_detail::scalar_value(bytes, directory, kSamplesPerPixel).value_or(1);
    if (spp < 1 || spp > 64) {
        throw_unsupported();
    }
    layout.samples_per_pixel = spp;
    layout.bits_per_sample = uniform_value(bytes, directory, kBitsPerSample, spp);
    const std::uint32_t format = uniform_value(bytes, directory, kSampleFormat, spp);
    layout.sample_kind = sample_kind(layout.bits_per_sample, format);
    const std::optional<std::uint32_t> photometric = tiff_detail::scalar_value(bytes, directory, kPhotometric);
    // Without the tag, one or two samples are taken as gray with 0 as black, and three or more as
    // RGB.
    layout.photometric = photometric.value_or(spp < 3 ? 1 : 2);
    switch (layout.photometric) {
    case 0:
    case 1: layout.colour_samples = 1; break;
    case 2: layout.colour_samples = 3; break;
    case 3:
        // Palette indices are read as single bytes, so every other sample kind is refused.
        if (layout.sample_kind != SampleKind::uint8) {
            throw_unsupported();
        }
        layout.colour_samples = 1;
        break;
    default: throw_unsupported();
    }
    // Also keeps the count of extras, samples_per_pixel minus colour_samples, from wrapping below
    // zero in plan_samples.
    if (spp < layout.colour_samples) {
        throw_damaged();
    }
    // An absent tag compares unequal to 2 and therefore means interleaved samples.
    layout.planar = tiff_detail::scalar_value(bytes, directory, kPlanarConfiguration) == 2u;
    layout.compression = tiff_detail::scalar_value(bytes, directory, kCompression).value_or(1);
    switch (layout.compression) {
    case 1:
    case 5:
    case 8:
    case 32773:
    case 32946:
    case 34926:
    case 50000: break;
    default: throw_unsupported();
    }
    layout.predictor = tiff_detail::scalar_value(bytes, directory, kPredictor).value_or(1);
    // A predictor tag is ignored for uncompressed and PackBits data, and values above 3 are
    // treated as no predictor.
    if (layout.predictor > 3 || layout.compression == 1 || layout.compression == 32773) {
        layout.predictor = 1;
    }
    // Tested after the reset above, so an uncompressed 12-bit file carrying a predictor tag is
    // still accepted.
    if (layout.predictor != 1 && layout.sample_kind == SampleKind::uint9_15) {
        throw_unsupported();
    }
    if (const std::optional<std::uint32_t> fill = tiff_detail::scalar_value(bytes, directory, kFillOrder);
        fill && *fill != 1) {
        throw_unsupported();
    }
    const tiff_detail::Entry* extra = directory.find(kExtraSamples);
    for (std::uint32_t j = layout.colour_samples; j < spp; ++j) {
        // A missing or short tag yields kind 0, which plan_samples treats as a plain channel,
        // never as alpha.
        layout.extra_sample_kinds.push_back(array_element(bytes, extra, j - layout.colour_samples).value_or(0));
    }
    if (layout.photometric == 3) {
        const tiff_detail::Entry* map = directory.find(kColorMap);
        // 256 entries of three 16-bit values make the 768 elements required.
        if (map == nullptr || map->type != metadata::kTiffShort || map->count < 768) {
            throw_damaged();
        }
        layout.palette.resize(256);
        for (std::uint32_t k = 0; k < 256; ++k) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                // The map stores all reds, then all greens, then all blues. Green of entry 5 is
                // element 261, 522 bytes from the start.
                const std::uint32_t v = bytes.u16_at(map->offset + 2 * (c * 256 + k));
                // Narrows 16 bits to 8 with rounding, since 65535 / 255 is 257: 65535 gives 255,
                // 128 gives 0 and 129 gives 1.
                layout.palette[k][c] = static_cast<std::uint8_t>((v + 128) / 257);
            }
        }
    }
    layout.stored_bytes = stored_bytes(layout.sample_kind);
    return layout;
}

PixelFormat layer_format(const Layout& layout) {
    return with_bit_depth(plan_samples(layout).alpha ? PixelFormat::rgba8() : PixelFormat::rgb8(),
                          document_depth(layout.sample_kind));
}

// True when conversion would change no byte, so whole rows can be copied. Each condition excludes
// one kind of work: colour mapping, splitting off channels, dividing out alpha, dropping samples,
// rescaling or byte swapping. Byte order matters only for 16-bit samples.
bool samples_are_layer_pixels(const Layout& layout) {
    const Plan plan = plan_samples(layout);
    return layout.photometric == 2 && plan.channel_samples.empty() && !plan.associated &&
           layout.samples_per_pixel == (plan.alpha ? 4u : 3u) &&
           (layout.sample_kind == SampleKind::uint8 ||
            (layout.sample_kind == SampleKind::uint16 &&
             layout.little_endian == (std::endian::native == std::endian::little)));
}

// Asks the same question for samples already put into the machine's byte order. Big-endian 16-bit
// RGB on a little-endian machine fails samples_are_layer_pixels but passes here.
bool machine_order_samples_are_layer_pixels(const Layout& layout) {
    Layout machine = layout;
    machine.little_endian = std::endian::native == std::endian::little;
    return samples_are_layer_pixels(machine);
}

Pixels convert_flat_tiff_samples(const Layout& layout, const SampleImage& image) {
    const Plan plan = plan_samples(layout);
    const BitDepth depth = document_depth(layout.sample_kind);
    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);
    Pixels pixels;
    pixels.channels_dropped = plan.dropped;
    pixels.layer = PixelBuffer(width, height, layer_format(layout));
    std::vector<std::uint8_t*> channel_rows;
    for (std::size_t k = 0; k < plan.channel_samples.size(); ++k) {
        // Channels share the layer's depth because convert_rows writes both with the same Out
        // type.
        pixels.channels.emplace_back(width, height, with_bit_depth(PixelFormat::gray8(), depth));
    }
    // Mutable storage is taken once, before the bands share it.
    std::uint8_t* layer = pixels.layer.data().data();
    // Pointers are gathered in a second loop, once the vector of channels has stopped growing, and
    // stay in plan.channel_samples order, which convert_rows relies on to pair them by index.
    for (PixelBuffer& channel : pixels.channels) {
        channel_rows.push_back(channel.data().data());
    }
    const std::uint8_t* samples = image.samples.data();
    const bool straight = samples_are_layer_pixels(layout);
    parallel_for_row_bands(height, hardware_worker_threads(), 16, [&](int begin, int end) {
        if (straight) {
            // The file's samples are already the layer's.
            const std::size_t row_bytes = pixels.layer.stride_bytes();
            // One stride serves both source and destination, which holds because the decoded rows
            // have the layer's exact pixel layout and no padding.
            std::memcpy(layer + std::size_t(begin) * row_bytes, samples + std::size_t(begin) * row_bytes,
                        std::size_t(end - begin) * row_bytes);
            return;
        }
        // The tag's type carries the kind as a compile-time constant, so the switch runs once per
        // band and the pixel loop has no per-sample branch on it. A new kind needs a case here, or
        // its rows would be left unconverted.
        const auto run = [&](auto kind_tag) {
            convert_rows<decltype(kind_tag)::value>(layout, plan, samples, layer, channel_rows, begin, end);
        };
        switch (layout.sample_kind) {
        case SampleKind::uint8: run(std::integral_constant<SampleKind, SampleKind::uint8>{}); break;
        case SampleKind::uint9_15: run(std::integral_constant<SampleKind, SampleKind::uint9_15>{}); break;
        case SampleKind::uint16: run(std::integral_constant<SampleKind, SampleKind::uint16>{}); break;
        case SampleKind::uint32: run(std::integral_constant<SampleKind, SampleKind::uint32>{}); break;
        case SampleKind::float16: run(std::integral_constant<SampleKind, SampleKind::float16>{}); break;
        case SampleKind::float32: run(std::integral_constant<SampleKind, SampleKind::float32>{}); break;
        case SampleKind::float64: run(std::integral_constant<SampleKind, SampleKind::float64>{}); break;
        }
    });
    return pixels;
}

}  // namespace velmor::psd::flat_tiff
