/*
 * Opens an in-memory HEIF file with libheif and renders its primary image into premultiplied RGBA,
 * either as linear floats or as 16-bit values. Opening collects the size, depth and colour
 * description that the later drawing relies on. Both drawing paths first go through one decoding
 * step that yields straight 16-bit RGBA whatever the stored depth, then apply their own colour
 * conversion, and multiply by alpha last because the conversions need straight colours. Failures
 * come back as an empty result or false, before a caller's buffer has been written.
 */
#include "formats/heif/heif_system_codec_p.h"

#include "core/model/sample_access.h"
#include "formats/hdr_transfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace velmor::heif::detail {
namespace {

// Lets libheif register its codecs once per process; never undone.
void ensure_library_initialised() noexcept {
    // A function-local static is initialised exactly once even when several threads arrive
    // together, so open() needs no lock of its own.
    static const bool initialised = [] {
        (void)heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

// The reader checks sizes itself, up to this.
constexpr int kLibraryDimensionLimit = 65535;

// Maps 0..maximum onto 0..65535, rounding to nearest: 8-bit 128 gives (128 × 65535 + 127) / 255 =
// 32896, and 10-bit 512 gives 32800. The maximum must not be 0, which the caller ensures by
// requiring at least one bit.
std::uint16_t scale_to_16(std::uint32_t value, std::uint32_t maximum) noexcept {
    if (maximum == 65535) {
        return static_cast<std::uint16_t>(value);
    }
    // A 10-bit sample arrives in two bytes and could hold more than 1023; without the clamp the
    // scaled result could wrap when narrowed.
    value = std::min(value, maximum);
    return static_cast<std::uint16_t>((std::uint64_t{value} * 65535 + maximum / 2) / maximum);
}

// Rounded product of two 16-bit fractions: colour 1000 at alpha 32768 gives 500. Even 65535 ×
// 65535 + 32767 still fits in 32 bits.
std::uint16_t premultiplied_16(std::uint16_t colour, std::uint16_t alpha) noexcept {
    return static_cast<std::uint16_t>((std::uint32_t{colour} * alpha + 32767) / 65535);
}

// A file whose colour samples are stored premultiplied.
void unpremultiply_signal(std::vector<std::uint16_t>& rgba) noexcept {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint32_t alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            if (alpha == 0) {
                // Nothing can be recovered at alpha 0, and the division below would be by zero.
                rgba[i + c] = 0;
            } else if (alpha != 65535) {
                // Colour 16384 at alpha 32768 becomes 32768. A colour larger than its alpha would
                // exceed the range, so it is capped at 65535.
                rgba[i + c] = static_cast<std::uint16_t>(
                    std::min<std::uint32_t>(65535, (std::uint32_t{rgba[i + c]} * 65535 + alpha / 2) / alpha));
            }
        }
    }
}

// The values are passed by position: red, green, blue, then white, each as x and y.
hdr::Chromaticities chromaticities_of(const heif_color_profile_nclx& nclx) noexcept {
    return {nclx.color_primary_red_x,   nclx.color_primary_red_y,  nclx.color_primary_green_x,
            nclx.color_primary_green_y, nclx.color_primary_blue_x, nclx.color_primary_blue_y,
            nclx.color_primary_white_x, nclx.color_primary_white_y};
}

bool is_hdr_transfer(const heif_color_profile_nclx* nclx) noexcept {
    return nclx != nullptr && (nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_PQ ||
                               nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG);
}

}  // namespace

// Every early return releases what was acquired so far through the owning pointers. Pixels are not
// decoded here; that happens anew on each draw.
std::optional<SystemImage> SystemImage::open(std::span<const std::uint8_t> bytes) {
    ensure_library_initialised();
    SystemImage image;
    image.context_.reset(heif_context_alloc());
    if (!image.context_) {
        return std::nullopt;
    }
    // Must come before the read, so that the limit is in force while the container is parsed.
    heif_context_set_maximum_image_size_limit(image.context_.get(), kLibraryDimensionLimit);
    if (heif_context_read_from_memory_without_copy(image.context_.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    // Whatever libheif hands out is owned at once, also next to an error.
    heif_image_handle* handle = nullptr;
    const heif_error opened = heif_context_get_primary_image_handle(image.context_.get(), &handle);
    image.handle_.reset(handle);
    if (opened.code != heif_error_Ok || handle == nullptr) {
        return std::nullopt;
    }
    image.width_ = heif_image_handle_get_width(handle);
    image.height_ = heif_image_handle_get_height(handle);
    // The deeper of luma and chroma decides, so 8-bit luma with 10-bit chroma counts as 10 bits
    // and loses nothing when decoded.
    image.luma_bits_ = std::max(heif_image_handle_get_luma_bits_per_pixel(handle),
                                heif_image_handle_get_chroma_bits_per_pixel(handle));
    if (image.luma_bits_ < 1 || image.luma_bits_ > 16) {
        return std::nullopt;
    }
    image.properties_.depth = image.luma_bits_;

    // libheif allocates the profile before it checks the values it copies
    // into it, so a refused profile is released too.
    heif_color_profile_nclx* nclx = nullptr;
    NclxPtr profile;
    const heif_error described = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    profile.reset(nclx);
    // Otherwise nclx_ stays null, which later code takes as "not PQ or HLG" and as unspecified
    // primaries.
    if (described.code == heif_error_Ok) {
        image.nclx_ = std::move(profile);
    }
    // For PQ and HLG the numeric description governs the conversion, so an ICC profile is not even
    // fetched and profile_ stays empty.
    if (!is_hdr_transfer(image.nclx_.get())) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0) {
            image.profile_.resize(size);
            if (heif_image_handle_get_raw_color_profile(handle, image.profile_.data()).code != heif_error_Ok) {
                // An empty profile_ means "none", which lets draw_srgb16 fall back on the
                // primaries in nclx_.
                image.profile_.clear();
            }
        }
    }
    return image;
}

bool SystemImage::uses_itur_2100_tf() const noexcept { return is_hdr_transfer(nclx_.get()); }

// Asks libheif for interleaved RGB(A), in bytes up to 8 bits and in little-endian pairs above,
// checks the returned plane against the expected layout, then widens each sample to 16 bits.
std::vector<std::uint16_t> SystemImage::decode_signal16() const {
    DecodingOptionsPtr options(heif_decoding_options_alloc());
    if (!options) {
        return {};
    }
    // Keeps deep samples at their own depth instead of letting libheif reduce them to 8 bits.
    options->convert_hdr_to_8bit = 0;
    const bool alpha = heif_image_handle_has_alpha_channel(handle_.get()) != 0;
    const bool deep = luma_bits_ > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
    // An image that comes with an error is released and the decode fails.
    const ImagePtr image(decoded);
    if (error.code != heif_error_Ok || decoded == nullptr) {
        return {};
    }
    // The loops below and the callers' buffers are sized from width_ and height_, so a decoded
    // image of another size would be read out of bounds.
    if (heif_image_get_width(decoded, heif_channel_interleaved) != width_ ||
        heif_image_get_height(decoded, heif_channel_interleaved) != height_) {
        return {};
    }
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // This is the number of significant bits, not the storage size: 10-bit samples in two bytes
    // report 10, giving a maximum of 1023.
    const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
    if (plane == nullptr || bits < 1 || bits > 16) {
        return {};
    }
    const auto maximum = static_cast<std::uint32_t>((1u << bits) - 1);
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t sample_bytes = deep ? 2 : 1;
    // Rows may carry padding, so the stride can be larger than the pixels need but not smaller:
    // 100 deep RGBA pixels need 800 bytes.
    if (stride < 0 || std::size_t(stride) < std::size_t(width_) * channels * sample_bytes) {
        return {};
    }

    std::vector<std::uint16_t> signal(std::size_t(width_) * std::size_t(height_) * 4);
    std::size_t at = 0;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* pixel = row + std::size_t(x) * channels * sample_bytes;
            for (std::size_t c = 0; c < 4; ++c) {
                // Without alpha a pixel has three samples; reading a fourth would take the next
                // pixel's red or run past the row.
                if (c == 3 && !alpha) {
                    signal[at++] = 65535;
                    continue;
                }
                std::uint32_t value = 0;
                if (deep) {
                    // Assembled byte by byte to match the requested LE layout, whatever the byte
                    // order of the host.
                    value = std::uint32_t{pixel[2 * c]} | (std::uint32_t{pixel[2 * c + 1]} << 8);
                } else {
                    value = pixel[c];
                }
                signal[at++] = scale_to_16(value, maximum);
            }
        }
    }
    if (alpha && heif_image_handle_is_premultiplied_alpha(handle_.get())) {
        unpremultiply_signal(signal);
    }
    return signal;
}

// Anything not marked HLG is decoded as PQ, even an image without a description, so the result is
// meaningful only when uses_itur_2100_tf() is true.
bool SystemImage::draw_extended_linear_srgb(std::span<float> rgba) const {
    const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
    if (rgba.size() != pixels * 4) {
        return false;
    }
    const std::vector<std::uint16_t> signal = decode_signal16();
    if (signal.empty()) {
        return false;
    }
    const hdr::Transfer transfer =
        nclx_ && nclx_->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG
            ? hdr::Transfer::hlg
            : hdr::Transfer::pq;
    const hdr::Chromaticities primaries =
        !nclx_ || nclx_->color_primaries == heif_color_primaries_unspecified ? hdr::kBt2020Primaries
                                                                             : chromaticities_of(*nclx_);
    hdr::signal_rgba16_to_linear_srgb(signal.data(), pixels, transfer, primaries, rgba.data());
    // Alpha is applied to the linear values, after the transfer function has been undone.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const float alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            rgba[i + c] *= alpha;
        }
    }
    return true;
}

bool SystemImage::draw_srgb16(std::span<std::uint16_t> rgba) const {
    const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
    if (rgba.size() != pixels * 4) {
        return false;
    }
    std::vector<std::uint16_t> signal = decode_signal16();
    if (signal.empty()) {
        return false;
    }
    // Samples in other primaries than sRGB's are brought into sRGB in linear
    // light; the transfer curve is taken as sRGB's.
    const bool convert = profile_.empty() && nclx_ && nclx_->color_primaries != heif_color_primaries_ITU_R_BT_709_5 &&
                         nclx_->color_primaries != heif_color_primaries_unspecified;
    // Skipped when an ICC profile is present, since the samples must then stay in that profile's
    // space, and for BT.709, whose primaries are already sRGB's.
    if (convert) {
        const hdr::Matrix m = hdr::linear_to_srgb_matrix(chromaticities_of(*nclx_));
        const std::array<float, 65536>& linear = linear_from_u16_table();
        for (std::size_t i = 0; i < signal.size(); i += 4) {
            // All three channels are read before the loop below overwrites them in place, because
            // each output mixes all of them.
            const double r = linear[signal[i]] / 255.0;
            const double g = linear[signal[i + 1]] / 255.0;
            const double b = linear[signal[i + 2]] / 255.0;
            for (std::size_t c = 0; c < 3; ++c) {
                const double value = m[c * 3] * r + m[c * 3 + 1] * g + m[c * 3 + 2] * b;
                signal[i + c] = static_cast<std::uint16_t>(std::lround(srgb_encode(value) * 65535.0));
            }
        }
    }
    // Here alpha multiplies the encoded values, unlike in the float path, where it multiplies
    // linear light.
    for (std::size_t i = 0; i < signal.size(); i += 4) {
        const std::uint16_t alpha = signal[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            rgba[i + c] = premultiplied_16(signal[i + c], alpha);
        }
        rgba[i + 3] = alpha;
    }
    return true;
}

}  // namespace velmor::heif::detail
