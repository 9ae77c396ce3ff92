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

}  // namespace velmor::ui
