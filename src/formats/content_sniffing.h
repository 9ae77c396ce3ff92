#pragma once

// Files recognised by their first bytes, whatever their names say; the
// reason, drawn from the bytes, why a file that should have decoded did not;
// and the pixel density stored in PNG, JPEG and EXIF/TIFF data.
//
// Pure functions of a byte span: no state, no allocation but the returned
// strings, and bad input never throws. Every read stays inside the span.
// Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmor::formats {

// A container the opening commands can read: its name for people ("PNG",
// "Photoshop") and the extension it opens under ("png", "psd").
struct SniffedImageFormat {
    std::string name;
    std::string extension;
};

// What the bytes of a container say about it; `open_extension` is empty for
// content that no reader of ours opens.
struct ContainerSignature {
    std::string_view label;
    std::string_view open_extension;
    std::string_view family;
};

// The values are fixed: the opening commands choose their sentence by them.
enum class UndecodableReason : std::int32_t {
    none = 0,
    empty_file = 1,
    text_not_image = 2,
    other_format = 3,
    unopenable_format = 4,
    jpeg_truncated = 5,
    jpeg_no_frame_header = 6,
    jpeg_lossless = 7,
    jpeg_hierarchical = 8,
    jpeg_not_8_bit = 9,
    tiff_old_style_jpeg = 10,
    tiff_unsupported_compression = 11,
    tiff_bits_per_sample = 12,
    tiff_integer_32_bit = 13,
    tiff_packed_color = 14,
    tiff_damaged = 15,
};

struct UndecodableImageDiagnosis {
    UndecodableReason reason = UndecodableReason::none;
    std::string detail;     // a format's name, a codec's name or a number, by reason
    std::string extension;  // other_format: the extension that would open the content
};

struct PixelDensity {
    double x_ppi = 0.0;  // finite and > 0
    double y_ppi = 0.0;
};

enum class DensityContainer : std::int32_t { other = 0, png = 1, jpeg = 2 };

struct ImageDensityProbe {
    DensityContainer container = DensityContainer::other;
    std::optional<PixelDensity> density;
};

// Reads at most the first 57 bytes, and 1024 for the SVG test.
[[nodiscard]] std::optional<ContainerSignature> detect_container(std::span<const std::uint8_t> bytes) noexcept;
// The family word of an extension without its dot ("JPG" and "jfif" give "jpeg").
[[nodiscard]] std::string extension_family(std::string_view extension);
// The detected container when some reader of ours opens it.
[[nodiscard]] std::optional<SniffedImageFormat> sniff_openable_image_format(std::span<const std::uint8_t> bytes);
[[nodiscard]] bool extensions_share_format(std::string_view a, std::string_view b);
// Takes the whole file and the extension it was read as (any case, no dot).
[[nodiscard]] UndecodableImageDiagnosis diagnose_undecodable_image(std::span<const std::uint8_t> bytes,
                                                                   std::string_view extension);
[[nodiscard]] ImageDensityProbe probe_image_density(std::span<const std::uint8_t> bytes) noexcept;
// Bytes that start with a TIFF header: a whole TIFF file, or an EXIF block
// without its "Exif" prefix.
[[nodiscard]] std::optional<PixelDensity> probe_exif_tiff_density(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velmor::formats
