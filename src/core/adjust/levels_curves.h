#pragma once

// The maths of Levels and Curves: clamping a levels record, the levels
// transfer with its gamma curve, normalising curve control points, the
// 256-entry curve table of a natural cubic spline, the 768-entry composite
// curves table, and the constructors from eyedropper samples and from the
// three legacy output values.
//
// Every function is pure and re-entrant, never throws (except for memory)
// and clamps out-of-range values instead of failing.

#include "core/adjust/adjustment_settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmor {

// Entry i is the output for input i.
using CurveLut = std::array<std::uint8_t, 256>;
// The red table, then the green table, then the blue table.
using CurvesLut = std::array<std::uint8_t, 768>;

// Black input 0..254; white input above it and at most 255 (else black + 1);
// gamma 10..999; black output 0..255; white output between black output and 255.
[[nodiscard]] LevelsRecord clamp_levels_record(LevelsRecord record) noexcept;

// The composite record, clamped; stores a clamped record as the composite.
[[nodiscard]] LevelsRecord levels_master_record(LevelsAdjustment levels) noexcept;
void set_levels_master_record(LevelsAdjustment& levels, LevelsRecord record) noexcept;

// The record of a channel, clamped; the identity record for a channel above
// 3. Setting a channel above 3 changes nothing.
[[nodiscard]] LevelsRecord levels_record_for_channel(const LevelsAdjustment& levels, LevelsChannel channel) noexcept;
void set_levels_record_for_channel(LevelsAdjustment& levels, LevelsChannel channel, LevelsRecord record) noexcept;

// Stored black input and output 0 or less, clamped white input and output
// 255, gamma exactly 100: the record changes nothing.
[[nodiscard]] bool levels_record_is_neutral(const LevelsRecord& record) noexcept;

// The mapped value on the 0..255 scale, not rounded. A neutral record returns
// its input untouched, even outside 0..255.
[[nodiscard]] double levels_record_transfer(double value, const LevelsRecord& record) noexcept;
// x in 0..1 through gamma g: x^(1/g), with a finite slope at 0 when g > 1.
[[nodiscard]] double levels_gamma_curve(double x, double gamma) noexcept;

// Clamped to 0..255, sorted stably by input, the last of equal inputs kept,
// an empty list made the identity, a single point given a partner, and more
// than 19 points thinned to 19.
[[nodiscard]] std::vector<CurveControlPoint> normalized_curve_control_points(std::vector<CurveControlPoint> points);

// The list of a channel; the composite list for any value other than 1, 2, 3.
[[nodiscard]] const std::vector<CurveControlPoint>& curve_points_for_channel(const CurvesAdjustment& curves,
                                                                             CurvesChannel channel) noexcept;
// Stores the normalized list; a channel above 3 discards it.
void set_curve_points_for_channel(CurvesAdjustment& curves, CurvesChannel channel,
                                  std::vector<CurveControlPoint> points);

// The second derivatives of the natural cubic spline (zero at both ends)
// through normalized points, one per point.
[[nodiscard]] std::vector<double> natural_spline_second_derivatives(const std::vector<CurveControlPoint>& points);

[[nodiscard]] CurveLut build_curve_lut(const std::vector<CurveControlPoint>& points);
// Each colour channel's curve first, then the composite; the black list takes no part.
[[nodiscard]] CurvesLut build_curves_lut(const CurvesAdjustment& curves);

// Default curves whose composite is (0, shadow), (128, midtone), (255, highlight).
[[nodiscard]] CurvesAdjustment curves_adjustment_from_legacy_outputs(int shadow, int midtone, int highlight);

struct CurvesEyedropperSamples {
    std::optional<RgbColor> black;
    std::optional<RgbColor> gray;
    std::optional<RgbColor> white;
};

// Red, green and blue curves through the sampled black, gray and white points.
[[nodiscard]] CurvesAdjustment curves_adjustment_from_eyedropper_samples(const CurvesEyedropperSamples& samples);
// The given levels with the red, green and blue inputs (and gammas) taken from
// the samples; everything else unchanged.
[[nodiscard]] LevelsAdjustment levels_adjustment_from_eyedropper_samples(LevelsAdjustment levels,
                                                                         const CurvesEyedropperSamples& samples);

}  // namespace velmor
