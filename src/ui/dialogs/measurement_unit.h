#pragma once

// The length units of unit fields, readouts and rulers: names, suffixes and
// stored tokens, conversions through pixels at a document resolution, the
// readout number format, ruler ticks, the units dialogs remember, and the
// parser of typed entries such as "12,5 cm" or "3 inches". Free functions
// without state (the parser's word list is built once, thread-safely).
// Translated texts are for the GUI thread.

#include <QLocale>
#include <QString>
#include <QValidator>

#include <initializer_list>
#include <optional>
#include <utility>

namespace velmor::ui {

enum class MeasurementUnit : int {
    Pixels = 0,
    Inches = 1,
    Centimeters = 2,
    Millimeters = 3,
    Points = 4,
    Percent = 5,
};

// The unit kind of a spin box: the six units and angles.
enum class SpinUnit : int {
    Pixels = 0,
    Inches = 1,
    Centimeters = 2,
    Millimeters = 3,
    Points = 4,
    Percent = 5,
    Degrees = 6,
};

// What a conversion needs beyond the value: the resolution and the length in
// pixels that 100 % stands for (0: none).
struct UnitConversionContext {
    double ppi = 300.0;
    double reference_pixels = 0.0;
};

// A number and the unit it was given in; without a unit of its own it is
// taken in whatever unit the receiver uses.
struct UnitEntry {
    double value = 0.0;
    SpinUnit unit = SpinUnit::Pixels;
    bool has_unit = false;
};

struct ParsedUnitEntry {
    QValidator::State state = QValidator::Invalid;
    UnitEntry entry;  // meaningful only when Acceptable
    bool has_unit_text = false;
};

// The unit of the same number for 0 to 5; none for Degrees.
[[nodiscard]] std::optional<MeasurementUnit> measurement_unit_for(SpinUnit unit) noexcept;
// The spin unit of the same number for 1 to 5, Pixels otherwise.
[[nodiscard]] SpinUnit spin_unit_for(MeasurementUnit unit) noexcept;

// "Pixels", "Inches", "Centimeters", "Millimeters", "Points" or "Percent",
// translated; pixels for a value outside the enumeration.
[[nodiscard]] QString measurement_unit_name(MeasurementUnit unit);
// "px", "in", "cm", "mm", "pt" or "percent", never translated; "px" for any other value.
[[nodiscard]] QString measurement_unit_settings_token(MeasurementUnit unit);
// The unit of the trimmed, lower-cased token, or the fallback.
[[nodiscard]] MeasurementUnit measurement_unit_from_settings_token(const QString& token, MeasurementUnit fallback);

// 2.54 for centimetres, 25.4 for millimetres, 72 for points, 1 otherwise.
[[nodiscard]] double measurement_units_per_inch(MeasurementUnit unit) noexcept;
// The step of a field in the unit: 0.01 in, 0.1 cm, 1 for the others.
[[nodiscard]] double measurement_unit_single_step(MeasurementUnit unit) noexcept;
// Decimals shown: pixels 0, inches 3, centimetres 2, millimetres 1, others 2.
[[nodiscard]] int measurement_unit_decimals(MeasurementUnit unit) noexcept;
// Inches, centimetres, millimetres and points.
[[nodiscard]] bool measurement_unit_is_physical(MeasurementUnit unit) noexcept;
// The resolution when above 0 and finite, else 300.
[[nodiscard]] double sanitized_document_ppi(double ppi) noexcept;

// The bare suffix: "px", "in", "cm", "mm", "pt" translated, "%" for percent
// (never translated); "px" for any other value.
[[nodiscard]] QString measurement_unit_suffix(MeasurementUnit unit);
// " px" and " in" (translated, with a blank), "%" and the translated "°" without one.
[[nodiscard]] QString pixel_suffix();
[[nodiscard]] QString inch_suffix();
[[nodiscard]] QString percent_suffix();
[[nodiscard]] QString degree_suffix();
// What a spin box shows after its number in the unit.
[[nodiscard]] QString spin_unit_suffix(SpinUnit unit);

// Readout numbers in the user's number conventions without group
// separators: fixed decimals, a value that is not finite or rounds to zero
// shows as 0 (never "-0"), a plus sign only when asked and positive.
[[nodiscard]] QString format_readout_number(double value, int decimals, bool explicit_plus);
[[nodiscard]] QString format_pixels(double value, int decimals, bool explicit_plus);
[[nodiscard]] QString format_percent(double value, int decimals, bool explicit_plus);
[[nodiscard]] QString format_degrees(double value, int decimals, bool explicit_plus);
// The number followed by "%" for percent, else a blank and the unit's suffix.
[[nodiscard]] QString format_measurement(double value, MeasurementUnit unit, int decimals, bool explicit_plus);

// Pixels unchanged; percent of the reference (100 without a positive one);
// physical units at the sanitized resolution. Nothing rounds.
[[nodiscard]] double pixels_to_measurement_unit(double pixels, MeasurementUnit unit, double ppi,
                                                double reference_pixels) noexcept;
// The inverse; percent without a positive reference gives the value back.
[[nodiscard]] double measurement_unit_to_pixels(double value, MeasurementUnit unit, double ppi,
                                                double reference_pixels) noexcept;

// The dialog's stored unit under the key, else the ruler unit
// ("view/rulerUnits"); Pixels unless one of the allowed units.
[[nodiscard]] MeasurementUnit remembered_dialog_unit(const QString& key,
                                                     std::initializer_list<MeasurementUnit> allowed);
void remember_dialog_unit(const QString& key, MeasurementUnit unit);
// 1 (pixels per centimetre) when "cm" is stored, else 0 (pixels per inch).
[[nodiscard]] int remembered_resolution_unit_index(const QString& key);
void remember_resolution_unit(const QString& key, int index);

// Reads a number with an optional unit word (English words or the present
// suffixes), the separator of the locale or a point; the prefix and suffix a
// spin box shows around its number are stripped first. No range test.
[[nodiscard]] ParsedUnitEntry parse_unit_entry(QString text, const QLocale& locale, const QString& prefix,
                                               const QString& suffix);
// The entry in the target unit, through pixels; none for a value that is not
// finite, between angles and lengths, or for percent without a reference.
[[nodiscard]] std::optional<double> convert_unit_entry(const UnitEntry& entry, SpinUnit target,
                                                       const UnitConversionContext& context);

// The minor subdivisions and the major step in units: the first of the
// 1-2-5 series whose length on screen reaches the spacing (at least 1 pixel);
// a scale that is not above 0 and finite gives 5 and 1.
[[nodiscard]] std::pair<int, double> ruler_tick_steps(MeasurementUnit unit, double screen_pixels_per_unit,
                                                      double min_spacing) noexcept;

}  // namespace velmor::ui
