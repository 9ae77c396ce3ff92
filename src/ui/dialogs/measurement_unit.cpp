/*
 * Converts lengths between units, prints them for readouts and reads them back from typed text.
 * The kUnits table holds the facts about each length unit, and conversions between different units
 * go through pixels at a document resolution. parse_unit_entry turns text into a UnitEntry, which
 * convert_unit_entry brings to the unit of the receiving field. The two unit enumerations share
 * the numbers 0 to 5, and the casts between them as well as the table lookup depend on that order.
 * Remembered units are stored as untranslated tokens in the application settings.
 */
#include "ui/dialogs/measurement_unit.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// The suffix is null for percent, so code that translates it must deal with that unit first. The
// per_inch of pixels and percent takes no part in the conversions, which handle both units before
// they read it.
struct UnitRow {
    MeasurementUnit unit;
    const char* token;
    const char* name;
    const char* suffix;
    double per_inch;
    double step;
    int decimals;
};

// Rows must stand in the order of MeasurementUnit, because row_for uses the enumeration value as
// the index, and pixels must stay first as the fallback of row_or_pixels. The macros only mark the
// texts for translation; the lookup happens at each call with the same context, so it follows the
// current language.
constexpr std::array<UnitRow, 6> kUnits = {{
    {MeasurementUnit::Pixels, "px", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Pixels"),
     QT_TRANSLATE_NOOP("QObject", "px"), 1.0, 1.0, 0},
    {MeasurementUnit::Inches, "in", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Inches"),
     QT_TRANSLATE_NOOP("QObject", "in"), 1.0, 0.01, 3},
    {MeasurementUnit::Centimeters, "cm", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Centimeters"),
     QT_TRANSLATE_NOOP("QObject", "cm"), 2.54, 0.1, 2},
    {MeasurementUnit::Millimeters, "mm", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Millimeters"),
     QT_TRANSLATE_NOOP("QObject", "mm"), 25.4, 1.0, 1},
    {MeasurementUnit::Points, "pt", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Points"),
     QT_TRANSLATE_NOOP("QObject", "pt"), 72.0, 1.0, 2},
    {MeasurementUnit::Percent, "percent", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Percent"), nullptr, 1.0,
     1.0, 2},
}};

[[nodiscard]] const UnitRow* row_for(MeasurementUnit unit) noexcept {
    const int index = static_cast<int>(unit);
    return index >= 0 && index < static_cast<int>(kUnits.size()) ? &kUnits[static_cast<std::size_t>(index)] : nullptr;
}

[[nodiscard]] const UnitRow& row_or_pixels(MeasurementUnit unit) noexcept {
    const UnitRow* row = row_for(unit);
    return row != nullptr ? *row : kUnits.front();
}

struct UnitWord {
    const char* word;
    SpinUnit unit;
};

// The English unit words, compared after lower-casing.
[[nodiscard]] const std::vector<std::pair<QString, SpinUnit>>& english_tokens() {
    static const std::vector<std::pair<QString, SpinUnit>> tokens = [] {
        static constexpr UnitWord words[] = {
            {"px", SpinUnit::Pixels},           {"pixel", SpinUnit::Pixels},
            {"pixels", SpinUnit::Pixels},       {"in", SpinUnit::Inches},
            {"inch", SpinUnit::Inches},         {"inches", SpinUnit::Inches},
            {"\"", SpinUnit::Inches},           {"\u2033", SpinUnit::Inches},
            {"cm", SpinUnit::Centimeters},      {"centimeter", SpinUnit::Centimeters},
            {"centimeters", SpinUnit::Centimeters}, {"centimetre", SpinUnit::Centimeters},
            {"centimetres", SpinUnit::Centimeters}, {"mm", SpinUnit::Millimeters},
            {"millimeter", SpinUnit::Millimeters},  {"millimeters", SpinUnit::Millimeters},
            {"millimetre", SpinUnit::Millimeters},  {"millimetres", SpinUnit::Millimeters},
            {"pt", SpinUnit::Points},           {"point", SpinUnit::Points},
            {"points", SpinUnit::Points},       {"%", SpinUnit::Percent},
            {"percent", SpinUnit::Percent},     {"pct", SpinUnit::Percent},
            {"deg", SpinUnit::Degrees},         {"degree", SpinUnit::Degrees},
            {"degrees", SpinUnit::Degrees},     {"\u00b0", SpinUnit::Degrees},
        };
        std::vector<std::pair<QString, SpinUnit>> list;
        list.reserve(std::size(words));
        for (const UnitWord& word : words) {
            list.emplace_back(QString::fromUtf8(word.word), word.unit);
        }
        return list;
    }();
    return tokens;
}

// The suffixes the spin units show now, so that a translated suffix reads back.
[[nodiscard]] std::vector<std::pair<QString, SpinUnit>> display_suffix_tokens() {
    std::vector<std::pair<QString, SpinUnit>> list;
    // Relies on the values running from 0 without gaps and on Degrees being the last; the suffix
    // of a unit added after it would not be read back.
    for (int value = 0; value <= static_cast<int>(SpinUnit::Degrees); ++value) {
        const auto unit = static_cast<SpinUnit>(value);
        const QString token = without_direction_isolates(spin_unit_suffix(unit)).trimmed().toLower();
        if (!token.isEmpty()) {
            list.emplace_back(token, unit);
        }
    }
    return list;
}

// Digits of other scripts pass as well, so numbers typed with a locale's own digits reach that
// locale's conversion.
[[nodiscard]] bool is_decimal_digit(QChar c) noexcept {
    return (c >= u'0' && c <= u'9') || c.category() == QChar::Number_DecimalDigit;
}

}  // namespace

std::optional<MeasurementUnit> measurement_unit_for(SpinUnit unit) noexcept {
    const int value = static_cast<int>(unit);
    if (value < 0 || value > static_cast<int>(MeasurementUnit::Percent)) {
        return std::nullopt;
    }
    return static_cast<MeasurementUnit>(value);
}

SpinUnit spin_unit_for(MeasurementUnit unit) noexcept {
    const int value = static_cast<int>(unit);
    return value >= 1 && value <= 5 ? static_cast<SpinUnit>(value) : SpinUnit::Pixels;
}

QString measurement_unit_name(MeasurementUnit unit) {
    return QCoreApplication::translate("velmor::ui::MeasurementUnit", row_or_pixels(unit).name);
}

QString measurement_unit_settings_token(MeasurementUnit unit) {
    return QString::fromLatin1(row_or_pixels(unit).token);
}

MeasurementUnit measurement_unit_from_settings_token(const QString& token, MeasurementUnit fallback) {
    const QString wanted = token.trimmed().toLower();
    for (const UnitRow& row : kUnits) {
        if (wanted == QLatin1String(row.token)) {
            return row.unit;
        }
    }
    return fallback;
}

// Never 0, so measurement_unit_to_pixels can divide by it even for an unknown unit.
double measurement_units_per_inch(MeasurementUnit unit) noexcept {
    const UnitRow* row = row_for(unit);
    return row != nullptr ? row->per_inch : 1.0;
}

double measurement_unit_single_step(MeasurementUnit unit) noexcept {
    const UnitRow* row = row_for(unit);
    return row != nullptr ? row->step : 1.0;
}

int measurement_unit_decimals(MeasurementUnit unit) noexcept {
    const UnitRow* row = row_for(unit);
    return row != nullptr ? row->decimals : 2;
}

bool measurement_unit_is_physical(MeasurementUnit unit) noexcept {
    return unit == MeasurementUnit::Inches || unit == MeasurementUnit::Centimeters ||
           unit == MeasurementUnit::Millimeters || unit == MeasurementUnit::Points;
}

double sanitized_document_ppi(double ppi) noexcept { return std::isfinite(ppi) && ppi > 0.0 ? ppi : 300.0; }

QString measurement_unit_suffix(MeasurementUnit unit) {
    // Percent must leave before the lookup, because its row has a null suffix.
    if (unit == MeasurementUnit::Percent) {
        return QStringLiteral("%");
    }
    return QCoreApplication::translate("QObject", row_or_pixels(unit).suffix);
}

QString pixel_suffix() { return QLatin1Char(' ') + QCoreApplication::translate("QObject", "px"); }

QString inch_suffix() { return QLatin1Char(' ') + QCoreApplication::translate("QObject", "in"); }

QString percent_suffix() { return QStringLiteral("%"); }

QString degree_suffix() { return QCoreApplication::translate("QObject", "\u00b0"); }

QString spin_unit_suffix(SpinUnit unit) {
    switch (unit) {
        case SpinUnit::Pixels:
            return pixel_suffix();
        case SpinUnit::Inches:
            return inch_suffix();
        case SpinUnit::Centimeters:
        case SpinUnit::Millimeters:
        case SpinUnit::Points:
            return QLatin1Char(' ') + measurement_unit_suffix(static_cast<MeasurementUnit>(unit));
        case SpinUnit::Percent:
            return percent_suffix();
        case SpinUnit::Degrees:
            return degree_suffix();
    }
    return pixel_suffix();
}

QString format_readout_number(double value, int decimals, bool explicit_plus) {
    const int places = std::clamp(decimals, 0, 12);
    // Half of the last shown place is the limit below which a number would print as zeros. With 2
    // places it is 0.005, so -0.004 becomes 0 and prints as "0.00" instead of "-0.00". Zeroing it
    // before the plus test also keeps 0.004 from showing as "+0.00".
    if (!std::isfinite(value) || std::abs(value) < 0.5 * std::pow(10.0, -places)) {
        value = 0.0;
    }
    QLocale locale;
    // Without group separators the text stays readable for parse_unit_entry, which rejects them.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', places);
    if (explicit_plus && value > 0.0) {
        text.prepend(locale.positiveSign());
    }
    return text;
}

QString format_pixels(double value, int decimals, bool explicit_plus) {
    return format_readout_number(value, decimals, explicit_plus) + pixel_suffix();
}

QString format_percent(double value, int decimals, bool explicit_plus) {
    return format_readout_number(value, decimals, explicit_plus) + QLatin1Char('%');
}

QString format_degrees(double value, int decimals, bool explicit_plus) {
    return format_readout_number(value, decimals, explicit_plus) + degree_suffix();
}

QString format_measurement(double value, MeasurementUnit unit, int decimals, bool explicit_plus) {
    const QString number = format_readout_number(value, decimals, explicit_plus);
    if (unit == MeasurementUnit::Percent) {
        return number + QLatin1Char('%');
    }
    return number + QLatin1Char(' ') + measurement_unit_suffix(unit);
}

// 300 pixels at 300 ppi are 300 / 300 * 2.54 = 2.54 cm; 50 pixels of a 200 pixel reference are 25
// percent.
double pixels_to_measurement_unit(double pixels, MeasurementUnit unit, double ppi, double reference_pixels) noexcept {
    if (unit == MeasurementUnit::Pixels) {
        return pixels;
    }
    if (unit == MeasurementUnit::Percent) {
        return reference_pixels > 0.0 ? pixels / reference_pixels * 100.0 : 100.0;
    }
    return pixels / sanitized_document_ppi(ppi) * measurement_units_per_inch(unit);
}

double measurement_unit_to_pixels(double value, MeasurementUnit unit, double ppi, double reference_pixels) noexcept {
    if (unit == MeasurementUnit::Pixels) {
        return value;
    }
    if (unit == MeasurementUnit::Percent) {
        return reference_pixels > 0.0 ? value / 100.0 * reference_pixels : value;
    }
    return value * sanitized_document_ppi(ppi) / measurement_units_per_inch(unit);
}

MeasurementUnit remembered_dialog_unit(const QString& key, std::initializer_list<MeasurementUnit> allowed) {
    QSettings settings = app_settings();
    QString text = settings.value(key).toString();
    // Only a blank or absent setting falls through to the ruler unit. Text that is stored but
    // unknown ends as Pixels without asking the ruler.
    if (text.trimmed().isEmpty()) {
        text = settings.value(QStringLiteral("view/rulerUnits"), QStringLiteral("px")).toString();
    }
    const MeasurementUnit unit = measurement_unit_from_settings_token(text, MeasurementUnit::Pixels);
    // Pixels is the answer for a unit that is not allowed even when the list itself lacks Pixels.
    return std::find(allowed.begin(), allowed.end(), unit) != allowed.end() ? unit : MeasurementUnit::Pixels;
}

void remember_dialog_unit(const QString& key, MeasurementUnit unit) {
    app_settings().setValue(key, measurement_unit_settings_token(unit));
}

int remembered_resolution_unit_index(const QString& key) {
    return app_settings().value(key).toString().trimmed().toLower() == QLatin1String("cm") ? 1 : 0;
}

void remember_resolution_unit(const QString& key, int index) {
    // Any index other than 1 is stored as "in", matching the reader above, which takes everything
    // but "cm" as 0.
    app_settings().setValue(key, index == 1 ? QStringLiteral("cm") : QStringLiteral("in"));
}

// Works in stages: strip the field's own decoration, split the rest into number and unit word,
// settle the unit, then convert the number. In a locale with a decimal comma "12,5 cm" splits into
// "12,5" and "cm" and yields 12.5 in Centimeters. Intermediate means that more typing may complete
// the text; the entry can already carry a unit then, while its value is still 0.
ParsedUnitEntry parse_unit_entry(QString text, const QLocale& locale, const QString& prefix, const QString& suffix) {
    ParsedUnitEntry result;
    text = without_direction_isolates(std::move(text));
    const QString bare_prefix = without_direction_isolates(prefix);
    const QString bare_suffix = without_direction_isolates(suffix);
    // Prefix and suffix go before the trimming, because a suffix such as " px" contains a blank.
    // In a field with that suffix "12 px" thus has no unit of its own, while "12px" keeps its word
    // and is recognised below.
    if (!bare_prefix.isEmpty() && text.startsWith(bare_prefix)) {
        text.remove(0, bare_prefix.size());
    }
    if (!bare_suffix.isEmpty() && text.endsWith(bare_suffix)) {
        text.chop(bare_suffix.size());
    }
    text = text.trimmed();
    if (text.isEmpty()) {
        result.state = QValidator::Intermediate;
        return result;
    }

    const QString locale_point = locale.decimalPoint();
    const QChar separator = locale_point.isEmpty() ? QChar(u'.') : locale_point.front();
    qsizetype end = 0;
    if (text.front() == u'+' || text.front() == u'-') {
        end = 1;
    }
    // A second separator ends the number and falls into the unit text: "1.2.3" gives "1.2" and
    // ".3", which is no start of a unit word, so the entry is Invalid.
    bool seen_separator = false;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (is_decimal_digit(c)) {
            ++end;
        } else if ((c == u'.' || c == separator) && !seen_separator) {
            seen_separator = true;
            ++end;
        } else {
            break;
        }
    }
    const QString number = text.left(end);
    const QString unit_text = text.mid(end).trimmed().toLower();
    result.has_unit_text = !unit_text.isEmpty();

    // A sign with either separator is where a negative fraction starts.
    const bool incomplete = number.isEmpty() || number == u"+" || number == u"-" || number == u"." ||
                            number == locale_point || number == u"+." || number == u"-." ||
                            number == QStringLiteral("+") + separator || number == QStringLiteral("-") + separator;

    if (result.has_unit_text) {
        std::optional<SpinUnit> found;
        for (const auto& [word, unit] : english_tokens()) {
            if (word == unit_text) {
                found = unit;
                break;
            }
        }
        // Translated suffixes are gathered only when the English words gave nothing, so an English
        // word wins over an equal translated one.
        const std::vector<std::pair<QString, SpinUnit>> suffixes =
            found ? std::vector<std::pair<QString, SpinUnit>>{} : display_suffix_tokens();
        for (const auto& [word, unit] : suffixes) {
            if (word == unit_text) {
                found = unit;
                break;
            }
        }
        if (!found) {
            const auto begins = [&unit_text](const std::vector<std::pair<QString, SpinUnit>>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&unit_text](const auto& word) { return word.first.startsWith(unit_text); });
            };
            // An unfinished word such as "cent" can still become a unit and stays Intermediate, so
            // a validator does not block the typing halfway.
            result.state =
                begins(english_tokens()) || begins(suffixes) ? QValidator::Intermediate : QValidator::Invalid;
            return result;
        }
        result.entry.unit = *found;
        result.entry.has_unit = true;
    }
    // The unit has been settled by now, so an empty number means a unit word alone, as in "cm",
    // and is Invalid. A lone sign or separator can still grow into a number.
    if (incomplete) {
        result.state = number.isEmpty() ? QValidator::Invalid : QValidator::Intermediate;
        return result;
    }

    QLocale strict = locale;
    // Rejecting group separators matters where the point groups digits: "1.234" would read as 1234
    // there. The locale refuses it instead, and the neutral locale below reads 1.234.
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = strict.toDouble(number, &ok);
    if (!ok) {
        QLocale neutral = QLocale::c();
        neutral.setNumberOptions(QLocale::RejectGroupSeparator);
        value = neutral.toDouble(number, &ok);
    }
    if (!ok || !std::isfinite(value)) {
        result.state = QValidator::Invalid;
        return result;
    }
    result.entry.value = value;
    result.state = QValidator::Acceptable;
    return result;
}

std::optional<double> convert_unit_entry(const UnitEntry& entry, SpinUnit target, const UnitConversionContext& context) {
    if (!std::isfinite(entry.value)) {
        return std::nullopt;
    }
    // This comes before the lookup of length units, so degrees entered in a degree field pass
    // although Degrees has no MeasurementUnit.
    if (!entry.has_unit || entry.unit == target) {
        return entry.value;
    }
    const std::optional<MeasurementUnit> from = measurement_unit_for(entry.unit);
    const std::optional<MeasurementUnit> to = measurement_unit_for(target);
    if (!from || !to) {
        return std::nullopt;
    }
    const double ppi = sanitized_document_ppi(context.ppi);
    const double reference = std::isfinite(context.reference_pixels) ? context.reference_pixels : 0.0;
    // Refused here because the conversions would otherwise answer with their substitutes, 100
    // percent or the unchanged number, as if these were real results.
    if ((*from == MeasurementUnit::Percent || *to == MeasurementUnit::Percent) && !(reference > 0.0)) {
        return std::nullopt;
    }
    // Between two physical units the resolution cancels out: 1 inch at 300 ppi becomes 300 pixels
    // and then 2.54 cm, and at 72 ppi the result is the same.
    const double pixels = measurement_unit_to_pixels(entry.value, *from, ppi, reference);
    return pixels_to_measurement_unit(pixels, *to, ppi, reference);
}

// Walks 1, 2, 5, 10, 20 and so on, starting at 1 for pixels and at 0.001 for other units, until a
// step is long enough. At 100 screen pixels per inch and a spacing of 40 the smallest step is 0.4,
// so 0.5 is taken with 5 subdivisions.
std::pair<int, double> ruler_tick_steps(MeasurementUnit unit, double screen_pixels_per_unit,
                                        double min_spacing) noexcept {
    if (!std::isfinite(screen_pixels_per_unit) || !(screen_pixels_per_unit > 0.0)) {
        return {5, 1.0};
    }
    const double spacing = std::isfinite(min_spacing) ? std::max(min_spacing, 1.0) : 1.0;
    const double smallest = spacing / screen_pixels_per_unit;
    const double start = unit == MeasurementUnit::Pixels ? 1.0 : 0.001;
    for (int power = 0; power < 64; ++power) {
        const double decade = start * std::pow(10.0, power);
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * decade;
            if (step < smallest) {
                continue;
            }
            if (unit == MeasurementUnit::Pixels) {
                // Steps of 1, 2 and 5 get as many subdivisions and larger ones get 5, so minor
                // ticks fall on whole pixels: a step of 10 puts them 2 pixels apart.
                return {static_cast<int>(std::clamp(step, 1.0, 5.0)), step};
            }
            if (unit == MeasurementUnit::Inches && factor == 1.0 && step <= 10.0 + 1e-9) {
                return {4, step};  // quarter-inch minor ticks
            }
            return {5, step};
        }
    }
    // Reached when the scale is so small that no step within 64 decades is long enough.
    return {5, start * std::pow(10.0, 64)};
}

}  // namespace velmor::ui
