#pragma once

// The colour-matching engine shared by Colour Replacement and the Background
// Eraser: how strongly a pixel matches a reference colour, the protection of
// a colour that must stay, round script tips, and the stroke that turns each
// dab into per-pixel weights read from an unchanging copy of the layer taken
// at stroke start, capped so that overlapping dabs never apply a pixel twice.
// Colours are red, green, blue floats on the display-encoded 0..255 scale
// (16-bit values / 257, 32-bit linear values sRGB-encoded). A stroke belongs
// to one thread; the free functions are pure. Nothing throws except on
// exhausted memory.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/edit/color_match_options.h"
#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

struct PaletteSnapContext;

inline constexpr std::int32_t kMinColorMatchTolerance = 0;
inline constexpr std::int32_t kMaxColorMatchTolerance = 100;

using MatchColor = std::array<float, 3>;

struct ColorMatchOptions {
    ColorMatchLimits limits = ColorMatchLimits::contiguous;
    std::int32_t tolerance = 30;  // percent, 0..100
    bool anti_alias = true;
};

// An extra factor per layer pixel (the selection's coverage); empty means 1.
// Called on the stroke's thread only.
using ColorMatchMask = std::function<float(int, int)>;

// The weights of one dab: `rect` is the dab clipped to the source, `weights`
// rect.width × rect.height floats owned by the stroke and valid until its
// next dab. Empty when the dab does nothing.
struct ColorMatchDab {
    Rect rect;
    std::span<const float> weights;
};

// A round tip: `weights` covers `rect` row by row; (centre_x, centre_y) is the hot spot.
struct ColorMatchTip {
    Rect rect;
    std::int32_t centre_x = 0;
    std::int32_t centre_y = 0;
    std::vector<float> weights;
};

// The distance scale T = (clamp(percent, 0, 100) × 255 + 100) / 200, 0..128.
[[nodiscard]] std::int32_t color_match_wand_tolerance(std::int32_t percent) noexcept;
// 1 up to distance 2T, with anti-alias fading to 0 at 2.5T; tolerance 100
// matches everything, 0 only the exact colour.
[[nodiscard]] float color_match_strength(const MatchColor& pixel, const MatchColor& reference, std::int32_t tolerance,
                                         bool anti_alias) noexcept;
// 0 where the pixel is at least as close to the protected colour as to the
// reference; with anti-alias a ramp over 2T / 4 beyond that, else 1.
[[nodiscard]] float color_match_protection_scale(const MatchColor& pixel, const MatchColor& reference,
                                                 const MatchColor& protected_color, std::int32_t tolerance,
                                                 bool anti_alias) noexcept;
// Red, green, blue on the scale above and alpha in 0..1 (1 without alpha);
// the coordinates must lie in the buffer.
[[nodiscard]] std::array<float, 4> color_match_pixel_at(const PixelBuffer& buffer, int x, int y);
// One weight per pixel of `rect` (which must lie in the source) for a dab
// with its hot spot at (hot_x, hot_y): the match strength times the tip,
// grown from the hot spot for the contiguous limits. Zeros when the inputs
// do not fit.
[[nodiscard]] std::vector<float> color_match_dab_weights(const PixelBuffer& source, Rect rect, int hot_x, int hot_y,
                                                         const MatchColor& reference, const ColorMatchOptions& options,
                                                         std::span<const float> tip);
// A circular tip of `size` pixels and `softness` percent around the point.
[[nodiscard]] ColorMatchTip color_match_round_tip(double centre_x, double centre_y, int size, int softness);

class ColorMatchStroke {
public:
    // Shares the source's storage (writing the layer afterwards copies it
    // there, not here); with background sampling the reference is
    // `background` from the start.
    ColorMatchStroke(const PixelBuffer& source, const ColorMatchOptions& options, ColorMatchSampling sampling,
                     EditColor background);

    [[nodiscard]] const PixelBuffer& source() const noexcept { return source_; }
    [[nodiscard]] const ColorMatchOptions& options() const noexcept { return options_; }
    [[nodiscard]] const std::optional<MatchColor>& reference() const noexcept { return reference_; }
    // Not owned; null switches snapping off. 8-bit weights then become 0 or 1.
    void set_palette_snap(const PaletteSnapContext* context) noexcept { palette_snap_ = context; }
    [[nodiscard]] const PaletteSnapContext* palette_snap() const noexcept { return palette_snap_; }

    // The highest weight applied so far at a source pixel.
    [[nodiscard]] float& cap_at(int x, int y);
    // The effective weights of one dab (`tip` covers `rect`, layer pixels).
    [[nodiscard]] ColorMatchDab dab(int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                                    const ColorMatchMask& mask);

protected:
    void set_protected(std::optional<MatchColor> color) noexcept { protected_color_ = color; }

private:
    using CapTile = std::array<float, 64 * 64>;

    PixelBuffer source_;
    ColorMatchOptions options_;
    ColorMatchSampling sampling_;
    std::optional<MatchColor> reference_;
    std::optional<MatchColor> protected_color_;
    const PaletteSnapContext* palette_snap_ = nullptr;
    std::unordered_map<std::uint64_t, std::unique_ptr<CapTile>> caps_;
    std::vector<float> tip_scratch_;
    std::vector<float> weights_;
};

}  // namespace velmor
