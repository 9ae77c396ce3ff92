// Units: conversions through pixels, readout numbers, ruler ticks, the units
// dialogs remember, and typed entries read in an English and a comma locale.

#include "ui/dialogs/measurement_unit.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <limits>

#include "support/comma_decimal_locale.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(MeasurementUnit, UnusableResolutionsBecomeThreeHundred) {
    // NaN and positive infinity need their own check: a test for values of zero or less would let
    // both through.
    for (const double unusable : {0.0, -72.0, kInfinity, -kInfinity, kNaN}) {
        EXPECT_EQ(sanitized_document_ppi(unusable), 300.0) << unusable;
    }
    EXPECT_EQ(sanitized_document_ppi(72.0), 72.0);
    // Any finite value above zero is kept, however small; there is no higher lower limit.
    EXPECT_EQ(sanitized_document_ppi(0.5), 0.5);
}

// Pixels and percent have no physical size and use a neutral 1 per inch. The last row is a value
// outside the enum: it falls back to the pixel token and suffix, but gets 2 decimals where real
// pixels get 0.
TEST(MeasurementUnit, TheUnitTable) {
    const struct {
        MeasurementUnit unit;
        const char* token;
        const char* suffix;
        double per_inch;
        double step;
        int decimals;
        bool physical;
    } rows[] = {
        {MeasurementUnit::Pixels, "px", "px", 1, 1, 0, false},
        {MeasurementUnit::Inches, "in", "in", 1, 0.01, 3, true},
        {MeasurementUnit::Centimeters, "cm", "cm", 2.54, 0.1, 2, true},
        {MeasurementUnit::Millimeters, "mm", "mm", 25.4, 1, 1, true},
        {MeasurementUnit::Points, "pt", "pt", 72, 1, 2, true},
        {MeasurementUnit::Percent, "percent", "%", 1, 1, 2, false},
        {static_cast<MeasurementUnit>(9), "px", "px", 1, 1, 2, false},
    };
    for (const auto& row : rows) {
        const int value = static_cast<int>(row.unit);
        EXPECT_EQ(measurement_unit_settings_token(row.unit), QLatin1String(row.token)) << value;
        EXPECT_EQ(measurement_unit_suffix(row.unit), QLatin1String(row.suffix)) << value;
        EXPECT_EQ(measurement_units_per_inch(row.unit), row.per_inch) << value;
        EXPECT_EQ(measurement_unit_single_step(row.unit), row.step) << value;
        EXPECT_EQ(measurement_unit_decimals(row.unit), row.decimals) << value;
        EXPECT_EQ(measurement_unit_is_physical(row.unit), row.physical) << value;
    }
    // Stored tokens are matched without regard to case or outer spaces; an unknown one gives the
    // caller's fallback.
    EXPECT_EQ(measurement_unit_from_settings_token(QStringLiteral(" MM "), MeasurementUnit::Pixels),
              MeasurementUnit::Millimeters);
    EXPECT_EQ(measurement_unit_from_settings_token(QStringLiteral("furlong"), MeasurementUnit::Points),
              MeasurementUnit::Points);
    // Suffixes made of letters start with a space, while the percent and degree signs follow the
    // number directly.
    EXPECT_EQ(spin_unit_suffix(SpinUnit::Pixels), QStringLiteral(" px"));
    EXPECT_EQ(spin_unit_suffix(SpinUnit::Inches), QStringLiteral(" in"));
    EXPECT_EQ(spin_unit_suffix(SpinUnit::Centimeters), QStringLiteral(" cm"));
    EXPECT_EQ(spin_unit_suffix(SpinUnit::Percent), QStringLiteral("%"));
    EXPECT_EQ(spin_unit_suffix(SpinUnit::Degrees), QString::fromUtf8("\u00b0"));
    EXPECT_EQ(measurement_unit_for(SpinUnit::Points), MeasurementUnit::Points);
    // Degrees are no length, so this direction can have no answer. The opposite one always returns
    // a unit, and an unknown value becomes pixels.
    EXPECT_EQ(measurement_unit_for(SpinUnit::Degrees), std::nullopt);
    EXPECT_EQ(spin_unit_for(MeasurementUnit::Percent), SpinUnit::Percent);
    EXPECT_EQ(spin_unit_for(static_cast<MeasurementUnit>(-1)), SpinUnit::Pixels);
}

// At 300 pixels per inch, 300 pixels are 1 inch, 2.54 cm or 72 points. Percent needs a reference
// length instead: 50 pixels of 200 are 25 percent.
TEST(MeasurementUnit, ConversionsGoThroughPixels) {
    const struct {
        double pixels;
        MeasurementUnit unit;
        double reference;
        double expected;
    } to_unit[] = {
        {300, MeasurementUnit::Inches, 0, 1},       {300, MeasurementUnit::Centimeters, 0, 2.54},
        {300, MeasurementUnit::Millimeters, 0, 25.4}, {300, MeasurementUnit::Points, 0, 72},
        {50, MeasurementUnit::Percent, 200, 25},    {50, MeasurementUnit::Percent, 0, 100},
        {7, MeasurementUnit::Pixels, 0, 7},
    };
    for (const auto& c : to_unit) {
        EXPECT_NEAR(pixels_to_measurement_unit(c.pixels, c.unit, 300, c.reference), c.expected, 1e-12)
            << static_cast<int>(c.unit);
        // Percent without a reference cannot be turned back: 50 pixels read as 100 percent, and
        // the original length is lost. The line after the loop shows the reverse, where 40 percent
        // simply stays 40.
        if (c.reference > 0 || c.unit != MeasurementUnit::Percent) {
            EXPECT_NEAR(measurement_unit_to_pixels(c.expected, c.unit, 300, c.reference), c.pixels, 1e-9);
        }
    }
    EXPECT_EQ(measurement_unit_to_pixels(40, MeasurementUnit::Percent, 300, 0), 40.0);

    // The context holds resolution and reference length. An unusable resolution of 0 counts as
    // 300, so 1 inch gives 300 pixels. Percent with a reference of 0 or NaN gives no value here,
    // unlike in the functions above, and neither do degrees. An entry without a unit is taken to
    // be in the target unit already, so 7 stays 7.
    const struct {
        UnitEntry entry;
        SpinUnit target;
        UnitConversionContext context;
        std::optional<double> expected;
    } entries[] = {
        {{1, SpinUnit::Inches, true}, SpinUnit::Pixels, {0, 0}, 300.0},
        {{50, SpinUnit::Percent, true}, SpinUnit::Pixels, {300, 0}, std::nullopt},
        {{50, SpinUnit::Percent, true}, SpinUnit::Pixels, {300, 400}, 200.0},
        {{50, SpinUnit::Pixels, true}, SpinUnit::Percent, {300, kNaN}, std::nullopt},
        {{90, SpinUnit::Degrees, true}, SpinUnit::Pixels, {300, 0}, std::nullopt},
        {{10, SpinUnit::Pixels, true}, SpinUnit::Degrees, {300, 0}, std::nullopt},
        {{7, SpinUnit::Pixels, false}, SpinUnit::Centimeters, {300, 0}, 7.0},
        {{kInfinity, SpinUnit::Pixels, false}, SpinUnit::Pixels, {300, 0}, std::nullopt},
        {{2, SpinUnit::Centimeters, true}, SpinUnit::Millimeters, {72, 0}, 20.0},
    };
    for (const auto& c : entries) {
        const std::optional<double> result = convert_unit_entry(c.entry, c.target, c.context);
        // Must stop the test on a mismatch, because the expected value is dereferenced below
        // whenever a result exists.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.entry.value;
        if (result) {
            EXPECT_NEAR(*result, *c.expected, 1e-9) << c.entry.value;
        }
    }
}

TEST(MeasurementUnit, ReadoutNumbers) {
    // The default locale is shared by the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A value that rounds to zero loses its minus sign, so -0.004 reads "0.00". Zero gets no plus
    // sign even when one is asked for, NaN reads as zero, and thousands are not grouped.
    const struct {
        double value;
        int decimals;
        bool plus;
        const char* text;
    } cases[] = {
        {-0.004, 2, false, "0.00"}, {1.5, 2, true, "+1.50"}, {1234.5, 1, false, "1234.5"},
        {kNaN, 1, false, "0.0"},    {-3.24, 1, true, "-3.2"}, {0.0, 0, true, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_readout_number(c.value, c.decimals, c.plus), QLatin1String(c.text)) << c.value;
    }
    EXPECT_EQ(format_measurement(12, MeasurementUnit::Percent, 0, false), QStringLiteral("12%"));
    EXPECT_EQ(format_measurement(12, MeasurementUnit::Centimeters, 2, false), QStringLiteral("12.00 cm"));
    EXPECT_EQ(format_pixels(3, 0, false), QStringLiteral("3 px"));
    EXPECT_EQ(format_percent(25, 0, false), QStringLiteral("25%"));
    EXPECT_EQ(format_degrees(45, 1, false), QString::fromUtf8("45.0\u00b0"));
    // The formatter follows the default locale at the time of the call: the decimal sign becomes a
    // comma, and there is still no grouping.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(format_readout_number(1234.5, 1, false), QStringLiteral("1234,5"));
    EXPECT_EQ(format_readout_number(-0.004, 2, false), QStringLiteral("0,00"));
    QLocale::setDefault(before);
}

// The step is the smallest 1, 2 or 5 times a power of ten that covers at least 52 pixels. At 300
// pixels per inch, 0.1 covers 30 and 0.2 covers 60, so 0.2 is chosen. Pixel steps divide into
// whole pixels: 100 by 5, 2 by 2, and 1 not at all. A scale of 0 or NaN gives step 1 with 5
// subdivisions.
TEST(MeasurementUnit, RulerTicks) {
    const struct {
        MeasurementUnit unit;
        double pixels_per_unit;
        int subdivisions;
        double step;
    } cases[] = {
        {MeasurementUnit::Pixels, 1, 5, 100},      {MeasurementUnit::Pixels, 30, 2, 2},
        {MeasurementUnit::Pixels, 60, 1, 1},       {MeasurementUnit::Inches, 100, 4, 1},
        {MeasurementUnit::Inches, 300, 5, 0.2},    {MeasurementUnit::Inches, 0, 5, 1},
        {MeasurementUnit::Centimeters, 10, 5, 10}, {MeasurementUnit::Inches, 1, 5, 100},
        {MeasurementUnit::Millimeters, 1000, 5, 0.1}, {MeasurementUnit::Pixels, kNaN, 5, 1},
    };
    for (const auto& c : cases) {
        const auto [subdivisions, step] = ruler_tick_steps(c.unit, c.pixels_per_unit, 52);
        EXPECT_EQ(subdivisions, c.subdivisions) << static_cast<int>(c.unit) << " at " << c.pixels_per_unit;
        EXPECT_NEAR(step, c.step, 1e-9) << static_cast<int>(c.unit) << " at " << c.pixels_per_unit;
    }
}

TEST(MeasurementUnit, RememberedDialogUnitsStartInTheRulerUnit) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Points the settings at a temporary folder before the first access, so the test neither reads
    // nor changes the user's own.
    set_app_settings_root(folder.path());
    {
        // The inner block destroys this object, which writes its pending change before the calls
        // below read the settings.
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("view/rulerUnits"), QStringLiteral("cm"));
    }
    const auto metric = {MeasurementUnit::Pixels, MeasurementUnit::Centimeters, MeasurementUnit::Millimeters};
    // Nothing is stored for this dialog yet, so the ruler unit decides, provided the dialog offers
    // it.
    EXPECT_EQ(remembered_dialog_unit(QStringLiteral("canvasSize/unit"), metric), MeasurementUnit::Centimeters);
    // Centimeters are not offered here, and the answer is pixels even though the list does not
    // contain them.
    EXPECT_EQ(remembered_dialog_unit(QStringLiteral("canvasSize/unit"), {MeasurementUnit::Inches}),
              MeasurementUnit::Pixels);
    app_settings().setValue(QStringLiteral("canvasSize/unit"), QStringLiteral("MM "));
    EXPECT_EQ(remembered_dialog_unit(QStringLiteral("canvasSize/unit"), metric), MeasurementUnit::Millimeters);
    // The stored unit counts only if it is in the list, so an empty list gives pixels although
    // millimeters are stored.
    EXPECT_EQ(remembered_dialog_unit(QStringLiteral("canvasSize/unit"), {}), MeasurementUnit::Pixels);
    remember_dialog_unit(QStringLiteral("imageSize/unit"), MeasurementUnit::Points);
    EXPECT_EQ(app_settings().value(QStringLiteral("imageSize/unit")).toString(), QStringLiteral("pt"));

    // With nothing stored, the first entry, index 0, is used.
    EXPECT_EQ(remembered_resolution_unit_index(QStringLiteral("imageSize/resolutionUnit")), 0);
    remember_resolution_unit(QStringLiteral("imageSize/resolutionUnit"), 1);
    EXPECT_EQ(app_settings().value(QStringLiteral("imageSize/resolutionUnit")).toString(), QStringLiteral("cm"));
    EXPECT_EQ(remembered_resolution_unit_index(QStringLiteral("imageSize/resolutionUnit")), 1);
    // An index outside the known choices reads back as 0, so the result can still be used to
    // select a combo entry.
    remember_resolution_unit(QStringLiteral("imageSize/resolutionUnit"), 7);
    EXPECT_EQ(remembered_resolution_unit_index(QStringLiteral("imageSize/resolutionUnit")), 0);
    // The folder is deleted when the test ends, so later tests must not keep using it as the
    // settings root.
    set_app_settings_root(QString());
}

// value, unit and has_unit are compared only for acceptable input. For the other states they are
// fillers.
struct ParseCase {
    const char* text;
    QValidator::State state;
    double value;
    SpinUnit unit;
    bool has_unit;
};

void expect_parses(const QLocale& locale, std::initializer_list<ParseCase> cases) {
    for (const ParseCase& c : cases) {
        const ParsedUnitEntry parsed = parse_unit_entry(QString::fromUtf8(c.text), locale, QString(), QString());
        EXPECT_EQ(parsed.state, c.state) << c.text;
        // Both states are checked: after a mismatch, already reported above, the entry's fields
        // would only add misleading failures.
        if (c.state == QValidator::Acceptable && parsed.state == QValidator::Acceptable) {
            EXPECT_DOUBLE_EQ(parsed.entry.value, c.value) << c.text;
            EXPECT_EQ(parsed.entry.unit, c.unit) << c.text;
            EXPECT_EQ(parsed.entry.has_unit, c.has_unit) << c.text;
        }
    }
}

// The Qt validator states, shortened for the tables: Intermediate is text that more typing can
// still complete, Invalid is text that is refused.
constexpr auto A = QValidator::Acceptable;
constexpr auto I = QValidator::Intermediate;
constexpr auto X = QValidator::Invalid;

// The start of a unit name, as in "12 milli", is Intermediate, but a whole unit without a number,
// as in "cm", is Invalid. Group separators and exponents are refused, so "1,000" and "1e3" fail. A
// plain number reports pixels with has_unit false, which sets it apart from a typed "px".
TEST(MeasurementUnit, ParsingInAnEnglishLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    expect_parses(english, {
                               {"", I, 0, SpinUnit::Pixels, false},
                               {"12.5 cm", A, 12.5, SpinUnit::Centimeters, true},
                               {"12.5cm", A, 12.5, SpinUnit::Centimeters, true},
                               {"3 Inches", A, 3, SpinUnit::Inches, true},
                               {"10\"", A, 10, SpinUnit::Inches, true},
                               {"10\u2033", A, 10, SpinUnit::Inches, true},
                               {"45\u00b0", A, 45, SpinUnit::Degrees, true},
                               {"45 deg", A, 45, SpinUnit::Degrees, true},
                               {"12", A, 12, SpinUnit::Pixels, false},
                               {"-4.5 mm", A, -4.5, SpinUnit::Millimeters, true},
                               {"+2 pt", A, 2, SpinUnit::Points, true},
                               {"50 %", A, 50, SpinUnit::Percent, true},
                               {"7 centimetres", A, 7, SpinUnit::Centimeters, true},
                               {".5 in", A, 0.5, SpinUnit::Inches, true},
                               {"  8 px  ", A, 8, SpinUnit::Pixels, true},
                               {"c", I, 0, SpinUnit::Pixels, false},
                               {"12 milli", I, 0, SpinUnit::Pixels, false},
                               {"12 cen", I, 0, SpinUnit::Pixels, false},
                               {"cm", X, 0, SpinUnit::Pixels, false},
                               {"-", I, 0, SpinUnit::Pixels, false},
                               {"+.", I, 0, SpinUnit::Pixels, false},
                               {"12x", X, 0, SpinUnit::Pixels, false},
                               {"1,000", X, 0, SpinUnit::Pixels, false},
                               {"1e3", X, 0, SpinUnit::Pixels, false},
                               {"1.2.3", X, 0, SpinUnit::Pixels, false},
                           });
}

TEST(MeasurementUnit, ParsingInACommaLocale) {
    // The C library keeps a decimal sign of its own under LC_NUMERIC, which functions such as
    // strtod follow instead of QLocale, so it is covered along with the German QLocale.
    VELMOR_COMMA_DECIMAL_LOCALE(c_numbers, LC_NUMERIC);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Both the comma and the dot are read as a decimal sign. "1.000" is therefore 1 and not one
    // thousand, and a second separator makes the text Invalid.
    expect_parses(german, {
                              {"12,5cm", A, 12.5, SpinUnit::Centimeters, true},
                              {"12.5 cm", A, 12.5, SpinUnit::Centimeters, true},
                              {"12,5", A, 12.5, SpinUnit::Pixels, false},
                              {"-,", I, 0, SpinUnit::Pixels, false},
                              {"1.000", A, 1, SpinUnit::Pixels, false},
                              {"1,2,3", X, 0, SpinUnit::Pixels, false},
                          });
}

TEST(MeasurementUnit, TheShownPrefixAndSuffixAreStripped) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The shown suffix is removed before units are looked for. The percent sign here belongs to
    // the field and not to the user's entry, so 35 comes back without a unit.
    const ParsedUnitEntry percent =
        parse_unit_entry(QStringLiteral("Opacity: 35%"), english, QStringLiteral("Opacity: "), QStringLiteral("%"));
    EXPECT_EQ(percent.state, QValidator::Acceptable);
    EXPECT_EQ(percent.entry.value, 35.0);
    EXPECT_FALSE(percent.entry.has_unit);
    EXPECT_FALSE(percent.has_unit_text);
    // Direction isolates around the suffix of a translation are ignored.
    const ParsedUnitEntry isolated = parse_unit_entry(QString::fromUtf8("\u20672 cm\u2069 px"), english, QString(),
                                                      QStringLiteral(" px"));
    EXPECT_EQ(isolated.state, QValidator::Acceptable);
    // Once the shown " px" is removed, "2 cm" remains, so the typed unit wins over the field's
    // own.
    EXPECT_EQ(isolated.entry.unit, SpinUnit::Centimeters);
}

}  // namespace
}  // namespace velmor::ui
