#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// One control point of a contour: input x and output y on the 0…255 scale.
struct StyleContourPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool corner = false;  // the curve may bend sharply here
};
static_assert(sizeof(StyleContourPoint) == 12);

// The transfer curve that shapes a layer effect's fall-off. The type holds
// any points at all (unsorted, out of range, fewer than two); the editing
// functions and editable_style_contour bring them into shape. A contour with
// no points, or exactly (0, 0) and (255, 255), is linear.
struct StyleContour {
    std::string name;
    std::vector<StyleContourPoint> points;
};

// A built-in contour: id "contour.<key>", display name, and the contour
// (whose name equals the display name).
struct ContourPreset {
    const char* id = nullptr;
    const char* name = nullptr;
    StyleContour contour;
};

// Entry i is the contour's output for input i.
using StyleContourLut = std::array<std::uint8_t, 256>;

// The contour sampled every 1/16 of an input unit: sample j is the output at
// input j/16 scaled to 0…1 (4081 samples).
struct StyleContourCurve {
    static constexpr std::size_t sample_count = 4081;

    std::vector<float> samples;

    // Linear interpolation between samples at t in 0…1 (clamped); constant
    // time, allocation-free.
    [[nodiscard]] float sample(float t) const noexcept;
    // Slope over the first input unit, in output units per input unit.
    [[nodiscard]] float start_slope() const noexcept;
};

[[nodiscard]] bool style_contour_is_linear(const StyleContour& contour) noexcept;
// Linear, or a straight diagonal through any number of points spanning 0…255.
[[nodiscard]] bool style_contour_is_identity(const StyleContour& contour) noexcept;

// The normal form the editor and contour files use: clamped, sorted, no two
// points at the same input, at least two points.
[[nodiscard]] StyleContour editable_style_contour(const StyleContour& contour);

// The edits round coordinates to whole units in 0…255 and keep points at
// least one unit apart, at most 16 of them. A refused edit changes nothing
// and says so through its result; none of them throws.
[[nodiscard]] std::optional<std::size_t> add_contour_point(StyleContour& contour, float x, float y);
bool move_contour_point(StyleContour& contour, std::size_t index, float x, float y);
bool remove_contour_point(StyleContour& contour, std::size_t index);
bool set_contour_point_corner(StyleContour& contour, std::size_t index, bool corner);

// Same points within 0.0001 and same corner flags, or both linear; names
// are not compared.
[[nodiscard]] bool style_contours_same_shape(const StyleContour& a, const StyleContour& b) noexcept;

// Tabulated and sampled forms: a natural cubic spline through the points,
// broken at corners. Fewer than two points sample as the identity.
[[nodiscard]] StyleContourLut build_style_contour_lut(const StyleContour& contour);
// Reads the table at t in 0…1 (clamped); constant time, allocation-free.
[[nodiscard]] float sample_style_contour_lut(const StyleContourLut& table, float t,
                                             bool anti_aliased) noexcept;
[[nodiscard]] StyleContourCurve build_style_contour_curve(const StyleContour& contour);

// The twelve built-in contours, built once (thread-safe) and never changed.
[[nodiscard]] std::span<const ContourPreset> builtin_contour_presets();
// Null when no preset has this id.
[[nodiscard]] const ContourPreset* find_builtin_contour_preset(std::string_view id);
// The first preset of the same shape; every linear contour finds
// "contour.linear". Null when none matches.
[[nodiscard]] const ContourPreset* find_builtin_contour_preset(const StyleContour& contour);

}  // namespace velmor
