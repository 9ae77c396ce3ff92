/*
 * Recognises HEIF data and turns an image decoded by the system codec into a one-layer document.
 * Reading opens the image, checks its size, draws it as floats for HDR or as 16-bit samples
 * otherwise, divides out the alpha and settles on an output depth. The bytes are then turned
 * upright, packed with three or four channels and put into the document together with resolution
 * and profile. Alpha must be divided out before the depth is reduced, since 8-bit values would
 * lose precision in dark, transparent pixels. The signature test and the nclx lookup work on the
 * container bytes alone and need no codec.
 */
#include "formats/heif/heif_reader.h"
#include "formats/heif/heif_reader_p.h"
#include "formats/heif/heif_system_codec_p.h"

#include "core/model/sample_access.h"
#include "formats/file_extension.h"
#include "formats/jxr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::heif {
namespace {

constexpr const char* kDeclined = "Unable to decode this HEIC image with the system codec.";
constexpr const char* kBadDimensions = "This HEIF image's dimensions are not supported";
constexpr const char* kOrientationInput = "HEIF orientation input buffer is too small";
constexpr const char* kToneMapped = "This HDR image was tone mapped to 8-bit sRGB; Velmor edits 8 bits per channel.";

// Sides up to 65535 would allow almost 2^32 pixels; at this limit the float buffer for HDR already
// takes 2^28 × 16 bytes, 4 GiB.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

constexpr std::array<const char*, 10> kHeifBrands{"heic", "heix", "hevc", "hevx", "heim",
                                                  "heis", "hevm", "hevs", "mif1", "msf1"};

[[noreturn]] void defer_to_qt() { throw std::runtime_error(kDeclined); }

// Reads four bytes unchecked; callers test the length first.
std::uint32_t read_be32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}

std::uint64_t read_be64(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint64_t{read_be32(bytes, at)} << 32) | read_be32(bytes, at + 4);
}

bool is_heif_brand(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    // Needs four readable bytes at offset. memcmp compares just the four letters, not the
    // terminating zero of the brand text.
    return std::any_of(kHeifBrands.begin(), kHeifBrands.end(),
                       [&](const char* brand) { return std::memcmp(bytes.data() + offset, brand, 4) == 0; });
}

bool has_type(std::span<const std::uint8_t> bytes, std::size_t at, const char* type) noexcept {
    return std::memcmp(bytes.data() + at, type, 4) == 0;
}

// The EXIF orientation as the system codec reports it, a number that may be
// fractional or absent: truncated, and 1 when missing or out of range.
int orientation_of(const detail::SystemImageProperties& properties) noexcept {
    const double value = properties.orientation.value_or(1.0);
    // The range is tested before the cast, because converting a double that does not fit into an
    // int is undefined. A value of 6.7 becomes 6.
    if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) {
        return 1;
    }
    return static_cast<int>(value);
}

double resolution_of(const std::optional<double>& dpi) noexcept {
    // A missing value, NaN, or a resolution of 1 or less becomes 72.
    return dpi.has_value() && *dpi > 1.0 ? *dpi : 72.0;
}

bool any_alpha_below_full(std::span<const std::uint8_t> rgba8) noexcept {
    // Starts at the alpha of the first pixel and moves from alpha to alpha.
    for (std::size_t i = 3; i < rgba8.size(); i += 4) {
        if (rgba8[i] < 255) {
            return true;
        }
    }
    return false;
}

// Packed RGBA of any sample size into a layer buffer: all four channels with
// alpha, the first three without.
PixelBuffer layer_pixels(const OrientedPixels& oriented, BitDepth depth, bool has_alpha) {
    // The channel count set here must match the document's format, which read_heif takes from this
    // buffer.
    const PixelFormat format{ColorMode::rgb, depth, static_cast<std::uint16_t>(has_alpha ? 4 : 3)};
    PixelBuffer buffer(oriented.width, oriented.height, format);
    const std::size_t sample = bytes_per_channel(depth);
    const std::size_t source_pixel = sample * 4;
    const std::size_t target_pixel = sample * format.channel_count;
    const std::size_t pixels = std::size_t(oriented.width) * std::size_t(oriented.height);
    std::uint8_t* target = buffer.mutable_bytes().data();
    const std::uint8_t* source = oriented.pixels.data();
    if (has_alpha) {
        std::memcpy(target, source, pixels * source_pixel);
        return buffer;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        // target_pixel is three samples long, so the alpha at the end of each source pixel is left
        // behind.
        std::memcpy(target + i * target_pixel, source + i * source_pixel, target_pixel);
    }
    return buffer;
}

OrientedPixels upright(std::vector<std::uint8_t> pixels, int width, int height, int orientation,
                       std::uint64_t pixel_bytes) {
    // An upright image hands its buffer on without a copy; 0, 1 and values out of range all end
    // here.
    if (orientation < 2 || orientation > 8) {
        return OrientedPixels{width, height, std::move(pixels)};
    }
    return apply_exif_orientation(pixels, width, height, orientation, pixel_bytes);
}

}  // namespace

namespace detail {

bool unpremultiply_float(std::span<float> rgba) noexcept {
    bool has_alpha = false;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        float& alpha = rgba[i + 3];
        if (!(alpha > 0.0f)) {
            // NaN alpha as well: a pixel without a usable coverage is empty.
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0.0f;
            alpha = 0.0f;
        } else if (alpha > 1.0f) {
            // Coverage above 1 is cut to 1 and the colour stays undivided, as for an opaque pixel.
            alpha = 1.0f;
        } else {
            for (std::size_t c = 0; c < 3; ++c) {
                // The result is not limited to 1, so HDR highlights survive: 1.5 at alpha 0.5
                // becomes 3.0.
                rgba[i + c] /= alpha;
            }
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // Dividing by a tiny alpha can overflow to infinity; such a channel becomes 0, as does
            // one that was NaN from the start.
            if (!std::isfinite(rgba[i + c])) {
                rgba[i + c] = 0.0f;
            }
        }
        has_alpha = has_alpha || alpha < 1.0f;
    }
    return has_alpha;
}

bool unpremultiply_16(std::span<std::uint16_t> rgba) noexcept {
    bool has_alpha = false;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint32_t alpha = rgba[i + 3];
        // Opaque pixels need no division and do not set the flag.
        if (alpha == 65535) {
            continue;
        }
        has_alpha = true;
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding half of alpha rounds to nearest: 16384 at alpha 32768 gives 32768. The
            // largest sum, 65535 × 65535 + 32767, still fits in 32 bits. A colour greater than its
            // alpha would pass full scale, so it is cut to 65535.
            rgba[i + c] = alpha == 0 ? std::uint16_t{0}
                                     : static_cast<std::uint16_t>(std::min<std::uint32_t>(
                                           65535, (std::uint32_t{rgba[i + c]} * 65535 + alpha / 2) / alpha));
        }
    }
    return has_alpha;
}

}  // namespace detail

const std::vector<std::string>& heif_extensions() {
    static const std::vector<std::string> extensions{"heic", "heif", "hif"};
    return extensions;
}

bool is_heif_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = heif_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 16 || !has_type(bytes, 4, "ftyp")) {
        return false;
    }
    const std::uint32_t box_size = read_be32(bytes, 0);
    // The box must hold at least its header, the major brand and the minor version, 16 bytes,
    // followed by whole four-byte brands.
    if (box_size % 4 != 0 || box_size < 16) {
        return false;
    }
    // Tested before the compatible brands: an AVIF file may list "mif1" among them and would
    // otherwise be taken for HEIF.
    if (has_type(bytes, 8, "avif") || has_type(bytes, 8, "avis")) {
        return false;
    }
    if (is_heif_brand(bytes, 8)) {
        return true;
    }
    const std::size_t end = std::min<std::size_t>(box_size, bytes.size());
    // Compatible brands start at 16, after the minor version at 12. A box of 24 bytes has two, at
    // 16 and 20; the end is cut to the data at hand, so a short prefix of a file can do.
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (is_heif_brand(bytes, at)) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint16_t> nclx_transfer_characteristics(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t at = 0;
    // Walks the top-level boxes. at cannot pass the end, because each size is checked against the
    // rest before it is added.
    while (bytes.size() - at >= 8) {
        const std::size_t rest = bytes.size() - at;
        std::uint64_t size = read_be32(bytes, at);
        std::size_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            if (rest < 16) {
                return std::nullopt;
            }
            size = read_be64(bytes, at + 8);
            header = 16;
            if (size < 16) {
                return std::nullopt;
            }
        } else if (size == 0) {
            // A size of 0 means that the box reaches to the end of the data.
            size = rest;
        }
        // At least 8 keeps the walk moving forward; a box longer than the rest ends the search.
        if (size < 8 || size > rest) {
            return std::nullopt;
        }
        if (has_type(bytes, at + 4, "meta")) {
            const std::size_t begin = at + header;
            const std::size_t end = at + static_cast<std::size_t>(size);
            if (end < begin || end - begin < 8) {
                return std::nullopt;
            }
            // The contents of "meta" are searched byte by byte for the two tags in a row, without
            // following the nested boxes. The first hit decides.
            for (std::size_t hit = begin; hit + 8 <= end; ++hit) {
                if (has_type(bytes, hit, "colr") && has_type(bytes, hit + 4, "nclx")) {
                    const std::size_t after = hit + 8;
                    if (after + 4 > end) {
                        return std::nullopt;
                    }
                    // After "nclx" come the colour primaries in two bytes and then the transfer
                    // characteristics, high byte first; hence the offsets 2 and 3.
                    return static_cast<std::uint16_t>((std::uint16_t(bytes[after + 2]) << 8) | bytes[after + 3]);
                }
            }
            return std::nullopt;
        }
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

OrientedPixels apply_exif_orientation(std::span<const std::uint8_t> pixels, int width, int height, int orientation,
                                      std::uint64_t pixel_bytes) {
    if (width <= 0 || height <= 0 || pixel_bytes == 0) {
        throw std::runtime_error(kOrientationInput);
    }
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    // The division comes first, so that a huge pixel_bytes is refused before it can overflow the
    // product.
    if (pixel_bytes > pixels.size() / count || count * pixel_bytes > pixels.size()) {
        throw std::runtime_error(kOrientationInput);
    }
    if (orientation < 1 || orientation > 8) {
        orientation = 1;
    }
    // Orientations 5 to 8 swap rows and columns, so the sides change places.
    const bool swaps = orientation >= 5;
    OrientedPixels result;
    result.width = swaps ? height : width;
    result.height = swaps ? width : height;
    const auto size = static_cast<std::size_t>(pixel_bytes);
    result.pixels.resize(static_cast<std::size_t>(count) * size);
    const int w = width;
    const int h = height;
    std::uint8_t* target = result.pixels.data();
    // Goes through the output in order and looks up the source pixel for each place, so every
    // output pixel is written exactly once.
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            // A turn of 90 degrees clockwise. For a 3 × 2 source the output is 2 × 3, and its
            // pixel (0, 0) comes from (0, 1), the lower left corner.
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(target, pixels.data() + (std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * size, size);
            target += size;
        }
    }
    return result;
}

FormatReadResult read_heif(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        defer_to_qt();
    }
    std::optional<detail::SystemImage> image = detail::SystemImage::open(bytes);
    if (!image) {
        defer_to_qt();
    }
    const int width = image->width();
    const int height = image->height();
    // The sides are checked before the buffers are sized from them.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        throw std::runtime_error(kBadDimensions);
    }
    const bool hdr = image->uses_itur_2100_tf();
    const double depth_property = image->properties().depth.value_or(8.0);
    // The larger of the reported depth and the component size counts, so 16-bit components make an
    // image deep even if the property says 8 or is absent.
    const double depth = std::max(std::isfinite(depth_property) ? depth_property : 8.0,
                                  static_cast<double>(image->bits_per_component()));
    const bool deep = deep_editing_enabled();
    const std::size_t pixel_count = std::size_t(width) * std::size_t(height);

    FormatReadResult result;
    std::vector<std::uint8_t> drawn;
    BitDepth output_depth = BitDepth::u8;
    bool has_alpha = false;
    if (hdr) {
        std::vector<float> linear(pixel_count * 4, 0.0f);
        if (!image->draw_extended_linear_srgb(linear)) {
            defer_to_qt();
        }
        has_alpha = detail::unpremultiply_float(linear);
        if (deep) {
            output_depth = BitDepth::f32;
            // The document's buffer is made of bytes, so the samples are copied over as they lie
            // in memory.
            drawn.resize(linear.size() * sizeof(float));
            std::memcpy(drawn.data(), linear.data(), drawn.size());
        } else {
            // Without deep editing the opener has no other way to show the image.
            drawn = jxr::tone_map_scrgb_to_rgba8(linear, width, height);
            // Asked again on the final bytes: an alpha just below 1 may have become 255, and the
            // layer then needs no fourth channel.
            has_alpha = any_alpha_below_full(drawn);
            result.warnings.emplace_back(kToneMapped);
        }
    } else {
        std::vector<std::uint16_t> samples(pixel_count * 4, 0);
        if (!image->draw_srgb16(samples)) {
            defer_to_qt();
        }
        has_alpha = detail::unpremultiply_16(samples);
        if (depth > 8.0 && deep) {
            output_depth = BitDepth::u16;
            drawn.resize(samples.size() * sizeof(std::uint16_t));
            std::memcpy(drawn.data(), samples.data(), drawn.size());
        } else {
            // 8-bit images, and deep ones while deep editing is off.
            drawn.resize(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                // Rounds to the nearest 8-bit value. An alpha of 65500 becomes 255, so an image
                // that is barely transparent can turn out opaque.
                drawn[i] = static_cast<std::uint8_t>((std::uint32_t{samples[i]} * 255 + 32767) / 65535);
            }
            has_alpha = any_alpha_below_full(drawn);
        }
    }

    const std::uint64_t pixel_bytes = 4 * bytes_per_channel(output_depth);
    // Orientation moves whole pixels, so it needs only their size in bytes, 4, 8 or 16, and serves
    // each depth alike.
    const OrientedPixels oriented =
        upright(std::move(drawn), width, height, orientation_of(image->properties()), pixel_bytes);
    PixelBuffer pixels = layer_pixels(oriented, output_depth, has_alpha);

    // Uses the size after orientation, which may have the sides swapped compared with the codec's.
    Document document(pixels.width(), pixels.height(), pixels.format());
    document.color_state().depth = output_depth;
    document.print_settings().horizontal_resolution = resolution_of(image->properties().dpi_width);
    document.print_settings().vertical_resolution = resolution_of(image->properties().dpi_height);
    // The HDR branch has drawn linear or tone mapped pixels, so the profile is taken over only for
    // images drawn as 16-bit samples.
    if (!hdr) {
        document.color_state().icc_profile = image->unconverted_profile();
    }
    document.add_pixel_layer("Background", std::move(pixels));
    result.document = std::move(document);
    return result;
}

}  // namespace velmor::heif
