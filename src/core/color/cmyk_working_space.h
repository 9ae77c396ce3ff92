#pragma once

// The process-wide CMYK working space and the soft proof built from it. A
// space wraps a CMYK ICC profile with a rendering intent and black-point
// compensation, or, without a profile, plain subtractive formulas. Inks here
// are in the normal encoding: 0 = no ink, the maximum = full ink.
//
// Spaces and proof transforms are immutable once built and handed around as
// shared pointers to const; every const operation is safe to call from
// several threads at once. Nothing here throws for bad profile data:
// factories return null instead.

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

// The ICC intent numbers; a value outside 0..3 reaching a transform is used
// as relative colorimetric.
enum class RenderingIntent : std::int32_t {
    perceptual = 0,
    relative_colorimetric = 1,
    saturation = 2,
    absolute_colorimetric = 3,
};

// "perceptual", "relative-colorimetric", "saturation", "absolute-colorimetric";
// a value outside 0..3 gives "relative-colorimetric".
[[nodiscard]] std::string_view rendering_intent_token(RenderingIntent intent) noexcept;
// Exactly one of the four tokens (case-sensitive, whole string), else none.
[[nodiscard]] std::optional<RenderingIntent> rendering_intent_from_token(std::string_view token) noexcept;

// Ink coverage in percent, 0..100.
struct CmykPercent {
    double cyan = 0.0;
    double magenta = 0.0;
    double yellow = 0.0;
    double black = 0.0;
};

struct SeparationOptions {
    // Neutral and near-neutral colours go to black ink alone.
    bool black_ink_only = false;
};

class CmykWorkingSpace {
public:
    // Null unless the bytes hold a usable CMYK profile; the bytes are moved
    // into the space only on success.
    [[nodiscard]] static std::shared_ptr<const CmykWorkingSpace> from_icc_profile(std::vector<std::uint8_t>&& profile,
                                                                                  RenderingIntent intent,
                                                                                  bool black_point_compensation);
    // Null unless the file holds 128 bytes to 16 MiB making a usable profile.
    [[nodiscard]] static std::shared_ptr<const CmykWorkingSpace> from_profile_file(const std::filesystem::path& path,
                                                                                   RenderingIntent intent,
                                                                                   bool black_point_compensation);
    // The one shared space of plain formulas, built once.
    [[nodiscard]] static std::shared_ptr<const CmykWorkingSpace> formula();

    CmykWorkingSpace(const CmykWorkingSpace&) = delete;
    CmykWorkingSpace& operator=(const CmykWorkingSpace&) = delete;
    ~CmykWorkingSpace();

    [[nodiscard]] bool has_profile() const noexcept;
    [[nodiscard]] const std::string& profile_description() const noexcept;
    [[nodiscard]] const std::vector<std::uint8_t>& profile_bytes() const noexcept;
    [[nodiscard]] RenderingIntent intent() const noexcept;
    [[nodiscard]] bool black_point_compensation() const noexcept;

    [[nodiscard]] CmykPercent cmyk_from_rgb(RgbColor color) const;
    // Percentages are clamped to 0..100 first; not-a-number counts as 0.
    [[nodiscard]] RgbColor rgb_from_cmyk(CmykPercent percent) const;
    // RGBA 8-bit pixels (a trailing partial pixel is ignored) to CMYK 8-bit
    // pixels, 4 bytes each; alpha plays no part.
    [[nodiscard]] std::vector<std::uint8_t> separate_rgba8(std::span<const std::uint8_t> rgba,
                                                           SeparationOptions options) const;
    // The same for pixels in an RGB profile (empty: sRGB): one transform from
    // that profile to the inks when it is a usable profile other than sRGB.
    [[nodiscard]] std::vector<std::uint8_t> separate_rgba8(std::span<const std::uint8_t> rgba,
                                                           std::span<const std::uint8_t> source_profile,
                                                           SeparationOptions options) const;

    struct Impl;

private:
    explicit CmykWorkingSpace(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// Simulates print on screen and marks colours out of the working space's
// gamut with mid gray.
class CmykProofTransform {
public:
    // Null for a space without a profile, with both flags off, or when the
    // engine cannot build what was asked for.
    [[nodiscard]] static std::shared_ptr<const CmykProofTransform> create(
        const std::shared_ptr<const CmykWorkingSpace>& space, bool simulate_colors, bool mark_out_of_gamut);

    CmykProofTransform(const CmykProofTransform&) = delete;
    CmykProofTransform& operator=(const CmykProofTransform&) = delete;
    ~CmykProofTransform();

    [[nodiscard]] bool simulates_colors() const noexcept;
    [[nodiscard]] bool marks_out_of_gamut() const noexcept;
    // False when no gamut table was built.
    [[nodiscard]] bool out_of_gamut(RgbColor color) const noexcept;
    // The colour as it would print; the colour itself without simulation.
    [[nodiscard]] RgbColor printed(RgbColor color) const;
    // RGBA 8-bit pixels in place; alpha is kept.
    void apply(std::uint8_t* rgba, std::size_t count) const;

    struct Impl;

private:
    explicit CmykProofTransform(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// The installed space; the formula space until one is installed. Locked.
[[nodiscard]] std::shared_ptr<const CmykWorkingSpace> working_cmyk_space();
// Installs a space process-wide; null installs the formula space. Spaces
// handed out earlier stay valid for their holders.
void set_working_cmyk_space(std::shared_ptr<const CmykWorkingSpace> space);

}  // namespace velmor
