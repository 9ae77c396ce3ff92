#pragma once

// The system image codec that the HEIF reader draws through, on libheif:
// the primary image, its size and component depth, whether it uses the
// BT.2100 transfer functions, its numeric properties, and drawing it upright
// into caller-owned premultiplied RGBA buffers as linear extended-range sRGB
// floats or as 16-bit sRGB. libheif applies the clean aperture, rotation and
// mirror while decoding, so no orientation is left to report. Each object
// is used by one thread at a time; several may exist at once.

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velmor::heif::detail {

struct ContextDeleter {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(const heif_image* image) const noexcept { heif_image_release(image); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* profile) const noexcept { heif_nclx_color_profile_free(profile); }
};
struct DecodingOptionsDeleter {
    void operator()(heif_decoding_options* options) const noexcept { heif_decoding_options_free(options); }
};

using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<const heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<const heif_image, ImageDeleter>;
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, NclxDeleter>;
using DecodingOptionsPtr = std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter>;

// Numeric properties; a missing one is left empty.
struct SystemImageProperties {
    std::optional<double> depth;
    std::optional<double> orientation;
    std::optional<double> dpi_width;
    std::optional<double> dpi_height;
};

class SystemImage {
public:
    // The primary image, or none when the container cannot be opened. The
    // bytes are wrapped, not copied, and must outlive the object.
    [[nodiscard]] static std::optional<SystemImage> open(std::span<const std::uint8_t> bytes);

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    // 8, or 16 for deeper images.
    [[nodiscard]] int bits_per_component() const noexcept { return luma_bits_ > 8 ? 16 : 8; }
    // PQ or HLG transfer in the image's colour description.
    [[nodiscard]] bool uses_itur_2100_tf() const noexcept;
    [[nodiscard]] const SystemImageProperties& properties() const noexcept { return properties_; }
    // libheif converts no ICC profile: an SDR image that carries one is drawn
    // with its samples as they are, and this returns the profile.
    [[nodiscard]] const std::vector<std::uint8_t>& unconverted_profile() const noexcept { return profile_; }

    // The whole image, upright and premultiplied, replacing the contents of a
    // buffer of width × height × 4 values; false when decoding fails or the
    // buffer has another size.
    [[nodiscard]] bool draw_extended_linear_srgb(std::span<float> rgba) const;
    [[nodiscard]] bool draw_srgb16(std::span<std::uint16_t> rgba) const;

private:
    SystemImage() = default;
    // Straight RGBA signal scaled to 16 bits; empty when decoding fails.
    [[nodiscard]] std::vector<std::uint16_t> decode_signal16() const;

    ContextPtr context_;
    HandlePtr handle_;
    NclxPtr nclx_;
    int width_ = 0;
    int height_ = 0;
    int luma_bits_ = 8;
    SystemImageProperties properties_;
    std::vector<std::uint8_t> profile_;
};

}  // namespace velmor::heif::detail
