#pragma once

// RGB ICC profiles: which bytes are a usable RGB profile, which describe
// sRGB, reading a profile file, and converting a whole document's pixels
// from its embedded profile to another. All parsing is Little CMS's, in a
// context of its own that discards every engine message. Empty profile
// bytes stand for a document without an embedded profile, that is sRGB.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"

namespace velmor {

// 128 bytes up to 2^32 − 1 that open as an 'RGB ' profile of the display,
// input, output or colour-space class; empty bytes are not.
[[nodiscard]] bool is_usable_rgb_profile(std::span<const std::uint8_t> profile);
// A usable RGB profile whose colorants and curves are those of sRGB, or one
// named so (not "linear") when they cannot be compared.
[[nodiscard]] bool is_srgb_profile(std::span<const std::uint8_t> profile);
// A document's embedded profile describes sRGB: none at all, or an sRGB one.
[[nodiscard]] bool document_profile_is_srgb(std::span<const std::uint8_t> profile);
// A usable RGB profile that is not sRGB: pixels in it differ from sRGB ones.
// False for no profile, an unusable or non-RGB profile, and sRGB.
[[nodiscard]] bool rgb_profile_needs_conversion(std::span<const std::uint8_t> profile);
// The profile's English description without trailing white space; empty
// when there is none.
[[nodiscard]] std::string rgb_profile_description(std::span<const std::uint8_t> profile);
// "sRGB IEC61966-2.1" for empty bytes, else the description or
// "Unnamed profile".
[[nodiscard]] std::string document_rgb_profile_name(std::span<const std::uint8_t> profile);
// The file's bytes when it holds 128 bytes to 16 MiB of a usable RGB
// profile; empty otherwise.
[[nodiscard]] std::vector<std::uint8_t> read_rgb_profile(const std::filesystem::path& path);

// A matrix/curve RGB profile: chromaticities x, y of the white point and the
// three primaries, and one tone curve for all channels.
struct RgbMatrixProfileSpec {
    std::string description;
    std::array<double, 2> white_point{};
    std::array<double, 2> red{};
    std::array<double, 2> green{};
    std::array<double, 2> blue{};
    double gamma = 0.0;  // above 0 a pure power curve, else the sRGB curve
};
// A version 2.1 profile of those primaries, white point and curve, with the
// copyright "No copyright, use freely" and a fixed creation date, so the same
// values give the same bytes; empty when the engine cannot build it.
[[nodiscard]] std::vector<std::uint8_t> create_rgb_matrix_profile(const RgbMatrixProfileSpec& wanted);
// Text, shape, fill or adjustment layers or layer styles anywhere in the
// tree: colours a profile conversion leaves as stored.
[[nodiscard]] bool document_keeps_stored_colors(const Document& document);

// RGB to RGB between two profiles (empty bytes: sRGB). Move-only; a
// moved-from transform must not convert. The conversions are const and keep
// no cache, so one transform may serve several threads at once.
class RgbProfileTransform {
public:
    // None when either profile is not a usable RGB profile.
    [[nodiscard]] static std::optional<RgbProfileTransform> create(std::span<const std::uint8_t> source,
                                                                   std::span<const std::uint8_t> target,
                                                                   RenderingIntent intent,
                                                                   bool black_point_compensation);

    RgbProfileTransform(RgbProfileTransform&& other) noexcept;
    RgbProfileTransform& operator=(RgbProfileTransform&& other) noexcept;
    RgbProfileTransform(const RgbProfileTransform&) = delete;
    RgbProfileTransform& operator=(const RgbProfileTransform&) = delete;
    ~RgbProfileTransform();

    // Both profiles are matrix/curve ones, so 32-bit pixels convert too.
    [[nodiscard]] bool converts_linear() const noexcept;
    // RGB or RGBA pixels in place; false for other layouts, an empty buffer,
    // or 32-bit pixels without a linear matrix.
    bool convert(PixelBuffer& buffer) const;
    [[nodiscard]] RgbColor convert_color(RgbColor color) const;

    struct Impl;

private:
    explicit RgbProfileTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

enum class TextRasters : std::int32_t { keep_text_pixels = 0, convert_text_pixels = 1 };

struct RgbProfileConversion {
    std::string source_name;
    std::string target_name;
    // Some layer keeps stored colours (text, shapes, fills, adjustments,
    // effects) that were not converted.
    bool kept_stored_colors = false;
};

// RGB or RGBA pixels of a document with the embedded profile, converted to
// sRGB (relative colorimetric, black point compensation) for a file that
// stores sRGB: unchanged without a profile or with an sRGB one; none when
// the profile cannot be used, or at 32 bits is not matrix-based.
[[nodiscard]] std::optional<PixelBuffer> pixels_in_srgb(PixelBuffer pixels, std::span<const std::uint8_t> profile);

// The profile a file of the document's flattened RGB pixels names: the
// embedded one when it is a usable RGB profile other than sRGB; empty for
// sRGB and for a profile that cannot describe those pixels (gray, CMYK).
[[nodiscard]] std::span<const std::uint8_t> rgb_profile_to_embed(const Document& document);

// Converts the pixel and smart-object layers, the indexed palette and the
// kept flat composite from the document's profile to the target (empty:
// sRGB) and stores the target as the embedded profile. None, changing
// nothing, when either profile is unusable, the transform cannot be built,
// or the document is 32-bit and either profile is not matrix-based.
std::optional<RgbProfileConversion> convert_document_rgb_profile(Document& document,
                                                                 std::span<const std::uint8_t> target,
                                                                 RenderingIntent intent, bool black_point_compensation,
                                                                 TextRasters text_rasters);

// What a preview transform is asked for; the current preview reads none of it.
struct ColorTransformSpec {
    std::vector<std::uint8_t> target_profile;
    RenderingIntent intent = RenderingIntent::relative_colorimetric;
    bool black_point_compensation = true;
};

// The small front over a document's colour state.
class ColorManager {
public:
    // Stores the bytes as the document's embedded profile, as given.
    void assign_icc_profile(Document& document, std::vector<std::uint8_t> profile) const;
    // RGB8 buffers only, returned as they are (sharing their storage); other
    // formats throw std::invalid_argument.
    [[nodiscard]] PixelBuffer preview_rgb8(const Document& document, const PixelBuffer& buffer,
                                           const ColorTransformSpec& transform) const;
};

}  // namespace velmor
