#pragma once

// ICC profiles turned into colour transforms to sRGB, the two fallback
// profiles of documents that carry none, and ink spaces: dense lookup tables
// between sRGB and the inks of one CMYK or gray profile, kept in a
// process-wide registry under a name. Little CMS does the colour arithmetic;
// every transform owns its own engine context.
//
// Pixel layouts are packed, without alpha, 16-bit words in the machine's
// order: CMYK bytes reversed as PSD files store them (255 / 65535 is no ink),
// sRGB as three samples, gray as one (0 black), Lab as the ICC version 4
// 16-bit encoding (L 0..100 over 0..65535, a and b 0 at 32896). Transforms are
// relative colorimetric with black-point compensation.
//
// No function here throws for bad profile data: factories return an empty
// optional or a null pointer, profile readers an empty vector.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_format.h"

namespace velmor {

// CMYK (reversed inks) to sRGB. Move-only; a moved-from transform must not
// convert. The conversions are const and safe to call concurrently on one
// object from several threads.
class CmykToRgbTransform {
public:
    // None for an empty span, one of 2^32 bytes or more, bytes that do not
    // parse, or a profile that is not CMYK.
    [[nodiscard]] static std::optional<CmykToRgbTransform> from_icc_profile(std::span<const std::uint8_t> profile);

    CmykToRgbTransform(CmykToRgbTransform&& other) noexcept;
    CmykToRgbTransform& operator=(CmykToRgbTransform&& other) noexcept;
    CmykToRgbTransform(const CmykToRgbTransform&) = delete;
    CmykToRgbTransform& operator=(const CmykToRgbTransform&) = delete;
    ~CmykToRgbTransform();

    // `count` pixels: 4 bytes in, 3 bytes out each.
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) const;
    // `count` pixels: 4 words in, 3 words out each.
    void convert16(const std::uint16_t* cmyk, std::uint16_t* rgb, std::size_t count) const;
    [[nodiscard]] RgbColor convert_single(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) const;
    // The profile's English description, empty when it has none.
    [[nodiscard]] const std::string& profile_description() const noexcept;

    struct Impl;

private:
    explicit CmykToRgbTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// Gray to sRGB; the same rules as CmykToRgbTransform.
class GrayToRgbTransform {
public:
    [[nodiscard]] static std::optional<GrayToRgbTransform> from_icc_profile(std::span<const std::uint8_t> profile);

    GrayToRgbTransform(GrayToRgbTransform&& other) noexcept;
    GrayToRgbTransform& operator=(GrayToRgbTransform&& other) noexcept;
    GrayToRgbTransform(const GrayToRgbTransform&) = delete;
    GrayToRgbTransform& operator=(const GrayToRgbTransform&) = delete;
    ~GrayToRgbTransform();

    // `count` pixels: 1 sample in, 3 samples out each.
    void convert(const std::uint8_t* gray, std::uint8_t* rgb, std::size_t count) const;
    void convert16(const std::uint16_t* gray, std::uint16_t* rgb, std::size_t count) const;
    [[nodiscard]] RgbColor convert_single(std::uint8_t gray) const;
    [[nodiscard]] const std::string& profile_description() const noexcept;

    struct Impl;

private:
    explicit GrayToRgbTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// sRGB to CMYK (reversed inks, 255 = no ink) through one CMYK profile; the
// same rules as CmykToRgbTransform.
class RgbToCmykTransform {
public:
    // None for an empty span, one of 2^32 bytes or more, bytes that do not
    // parse, or a profile that is not CMYK.
    [[nodiscard]] static std::optional<RgbToCmykTransform> from_icc_profile(std::span<const std::uint8_t> profile);

    RgbToCmykTransform(RgbToCmykTransform&& other) noexcept;
    RgbToCmykTransform& operator=(RgbToCmykTransform&& other) noexcept;
    RgbToCmykTransform(const RgbToCmykTransform&) = delete;
    RgbToCmykTransform& operator=(const RgbToCmykTransform&) = delete;
    ~RgbToCmykTransform();

    // `count` pixels: 3 bytes in, 4 bytes out each.
    void convert(const std::uint8_t* rgb, std::uint8_t* cmyk, std::size_t count) const;

    struct Impl;

private:
    explicit RgbToCmykTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// 16-bit Lab (D50) to sRGB; the same rules as CmykToRgbTransform.
class LabToRgbTransform {
public:
    [[nodiscard]] static std::optional<LabToRgbTransform> create();

    LabToRgbTransform(LabToRgbTransform&& other) noexcept;
    LabToRgbTransform& operator=(LabToRgbTransform&& other) noexcept;
    LabToRgbTransform(const LabToRgbTransform&) = delete;
    LabToRgbTransform& operator=(const LabToRgbTransform&) = delete;
    ~LabToRgbTransform();

    // `count` pixels: 3 Lab words in, 3 RGB bytes (or words) out each.
    void convert(const std::uint16_t* lab, std::uint8_t* rgb, std::size_t count) const;
    void convert16(const std::uint16_t* lab, std::uint16_t* rgb, std::size_t count) const;

    struct Impl;

private:
    explicit LabToRgbTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// The file's bytes when the file holds 128 bytes to 16 MiB and makes a usable
// CMYK profile; empty otherwise.
[[nodiscard]] std::vector<std::uint8_t> read_cmyk_profile(const std::filesystem::path& path);

// Where the free CMYK profile of ghostscript (Debian package libgs-common)
// may be installed, most likely first.
[[nodiscard]] std::span<const std::filesystem::path> free_cmyk_profile_candidates();

// The process-wide default CMYK profile, looked for once on first use in the
// system colour folders, then among the free profile's places; empty when
// none was found, for the whole process.
[[nodiscard]] const std::vector<std::uint8_t>& default_cmyk_profile();

// The dot-gain 20 % gray profile assumed for untagged gray data, built once
// in memory ("Dot Gain 20% (assumed)"); empty when it could not be built.
[[nodiscard]] const std::vector<std::uint8_t>& assumed_gray_profile();

// Lookup tables between sRGB and the inks of one profile. The CMYK form fills
// the two grids (sRGB nodes red slowest, ink nodes cyan slowest; reversed
// 16-bit inks, 16-bit sRGB), the gray form the two gray tables. Shared
// read-only once built.
struct InkSpace {
    std::string name;
    std::int32_t rgb_grid_size = 0;  // 33 in the CMYK form
    std::int32_t ink_grid_size = 0;  // 17 in the CMYK form
    std::vector<std::uint16_t> rgb_to_ink;  // 4 words per sRGB node
    std::vector<std::uint16_t> ink_to_rgb;  // 3 words per ink node
    std::vector<std::uint8_t> gray_to_rgb;  // 256 RGB triples
    std::vector<std::uint8_t> rgb_to_gray;  // gray level nearest each green level

    // The gray tables have their sizes, or the grids are consistent.
    [[nodiscard]] bool valid() const noexcept;
    // CMYK form only: trilinear / quadrilinear interpolation in fixed point,
    // inks reversed (255 = no ink).
    [[nodiscard]] std::array<std::uint8_t, 4> ink_from_rgb(RgbColor color) const noexcept;
    [[nodiscard]] RgbColor rgb_from_ink(std::array<std::uint8_t, 4> ink) const noexcept;
};

// Null when the profile is unusable (or not CMYK / not gray).
[[nodiscard]] std::shared_ptr<const InkSpace> build_cmyk_ink_space(std::span<const std::uint8_t> profile,
                                                                   std::string name);
[[nodiscard]] std::shared_ptr<const InkSpace> build_gray_ink_space(std::span<const std::uint8_t> profile,
                                                                   std::string name);

// The registry is process-wide and locked. Registering ignores a null space,
// an empty name or an invalid space and otherwise replaces any space of the
// same name; entries are never removed.
void register_ink_space(std::shared_ptr<const InkSpace> space);
// Null for an empty name or a name never registered.
[[nodiscard]] std::shared_ptr<const InkSpace> find_ink_space(std::string_view name);

}  // namespace velmor
