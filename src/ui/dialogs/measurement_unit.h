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
