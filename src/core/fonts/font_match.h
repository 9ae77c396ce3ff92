#pragma once

// Font matching by rendered ink: a line of text in an image becomes an ink
// image (how strongly each pixel belongs to the letters), its inked box is
// reduced to a small normalised grid, and candidates rendered in other fonts
// are scored by how well their grids and proportions agree with it. Pure
// functions of their arguments: any number of candidates may be scored at
// once on different threads against one shared target.

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor {

struct FontMatchInk {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> values;  // rows from the top, 0 background to 1 full ink
};

// `right` and `bottom` are one past the last inked column and row.
struct FontMatchBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    [[nodiscard]] std::int32_t width() const noexcept { return right - left; }
    [[nodiscard]] std::int32_t height() const noexcept { return bottom - top; }
    friend bool operator==(const FontMatchBox&, const FontMatchBox&) = default;
};

struct FontMatchSettings {
    std::int32_t grid_rows = 32;
    double blur_sigma = 1.0;  // in grid cells; 0 or less: no blur
    double aspect_weight = 2.0;
    float ink_threshold = 0.5F;
};

struct FontMatchTarget {
    FontMatchBox box;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t margin = 0;
    std::vector<double> grid;  // (columns + 2 margin) x (rows + 2 margin), zero mean, unit length
    double aspect = 1.0;       // box width / box height
};

struct FontMatchScore {
    double score = 0.0;  // lower is more alike
    FontMatchBox box;
};

inline constexpr std::int32_t kFontMatchMaxColumns = 4096;

// RGBA bytes, not premultiplied. Ink against the border's median colour, or
// alpha alone when more than a quarter of the border is transparent.
[[nodiscard]] FontMatchInk font_match_ink_from_rgba(const std::uint8_t* rgba, int width, int height,
                                                    std::uint64_t bytes_per_row);
// The smallest box of every value at or above the threshold.
[[nodiscard]] std::optional<FontMatchBox> font_match_ink_box(const FontMatchInk& ink, float threshold);
// Area-weighted resampling of the box to columns x rows.
[[nodiscard]] std::vector<double> font_match_resample(const FontMatchInk& ink, const FontMatchBox& box, int columns,
                                                      int rows);
// Nothing for an ink without a box at least 2 pixels wide and high, or a flat grid.
[[nodiscard]] std::optional<FontMatchTarget> font_match_prepare_target(const FontMatchInk& ink,
                                                                       const FontMatchSettings& settings);
[[nodiscard]] std::optional<FontMatchScore> font_match_score(const FontMatchTarget& target,
                                                             const FontMatchInk& candidate,
                                                             const FontMatchSettings& settings);

}  // namespace velmor
