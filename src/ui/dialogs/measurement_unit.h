#pragma once

// The length units of the unit fields and the rulers, their names and their
// stored tokens. GUI thread for the translated names; the rest is pure.

#include <QString>

namespace velmor::ui {

enum class MeasurementUnit : int {
    Pixels = 0,
    Inches = 1,
    Centimeters = 2,
    Millimeters = 3,
    Points = 4,
    Percent = 5,
};

// "Pixels", "Inches", "Centimeters", "Millimeters", "Points" or "Percent",
// translated; pixels for a value outside the enumeration.
[[nodiscard]] QString measurement_unit_name(MeasurementUnit unit);
// "px", "in", "cm", "mm", "pt" or "percent"; "px" for any other value.
[[nodiscard]] QString measurement_unit_settings_token(MeasurementUnit unit);
// The unit of the trimmed, lower-cased token, or the fallback.
[[nodiscard]] MeasurementUnit measurement_unit_from_settings_token(const QString& token, MeasurementUnit fallback);

// 2.54 for centimetres, 25.4 for millimetres, 72 for points, 1 otherwise.
[[nodiscard]] double measurement_units_per_inch(MeasurementUnit unit) noexcept;
// The resolution when it is a finite number from 1 to 100000 pixels per
// inch, else 72.
[[nodiscard]] double sanitized_document_ppi(double ppi) noexcept;

// The bare suffix: "px", "in", "cm", "mm", "pt" translated, "%" for
// percent (never translated); "px" for any other value.
[[nodiscard]] QString measurement_unit_suffix(MeasurementUnit unit);
// Inches, centimetres, millimetres and points.
[[nodiscard]] bool measurement_unit_is_physical(MeasurementUnit unit) noexcept;
// Decimals a readout shows: pixels 0, inches 3, centimetres 2, millimetres 1, others 2.
[[nodiscard]] int measurement_unit_decimals(MeasurementUnit unit) noexcept;
// Pixels unchanged; percent of `reference_pixels` (100 without a positive
// reference); physical units at the resolution, 300 ppi when it is not a
// positive finite number.
[[nodiscard]] double pixels_to_measurement_unit(double pixels, MeasurementUnit unit, double ppi,
                                                double reference_pixels) noexcept;

// Readout numbers in the user's number conventions without group
// separators: fixed decimals, a value that is not finite or rounds to zero
// shows as 0 (never "-0"), a plus sign only when asked and positive.
[[nodiscard]] QString format_readout_number(double value, int decimals, bool explicit_plus);
// The number followed by "%".
[[nodiscard]] QString format_percent(double value, int decimals, bool explicit_plus);
// The number followed by "%" for percent, else a blank and the unit's suffix.
[[nodiscard]] QString format_measurement(double value, MeasurementUnit unit, int decimals, bool explicit_plus);

// A ruler's major step in units and how many divisions it has.
struct RulerTickSteps {
    int divisions = 10;
    double major_step = 1.0;
};
// The smallest step of the 1-2-5 series of powers of ten whose length on
// screen reaches `min_major_pixels`; a scale that is not finite and
// positive gives one unit in ten divisions.
[[nodiscard]] RulerTickSteps ruler_tick_steps(MeasurementUnit unit, double screen_pixels_per_unit,
                                              double min_major_pixels) noexcept;

}  // namespace velmor::ui
