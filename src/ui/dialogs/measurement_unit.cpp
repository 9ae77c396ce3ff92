#include "ui/dialogs/measurement_unit.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velmor::ui {

namespace {

struct UnitEntry {
    MeasurementUnit unit;
    const char* token;
    const char* name;
};

constexpr std::array<UnitEntry, 6> kUnits = {{
    {MeasurementUnit::Pixels, "px", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Pixels")},
    {MeasurementUnit::Inches, "in", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Inches")},
    {MeasurementUnit::Centimeters, "cm", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Centimeters")},
    {MeasurementUnit::Millimeters, "mm", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Millimeters")},
    {MeasurementUnit::Points, "pt", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Points")},
    {MeasurementUnit::Percent, "percent", QT_TRANSLATE_NOOP("velmor::ui::MeasurementUnit", "Percent")},
}};

[[nodiscard]] const UnitEntry& entry_for(MeasurementUnit unit) {
    for (const UnitEntry& entry : kUnits) {
        if (entry.unit == unit) {
            return entry;
        }
    }
    return kUnits.front();
}

}  // namespace

QString measurement_unit_name(MeasurementUnit unit) {
    return QCoreApplication::translate("velmor::ui::MeasurementUnit", entry_for(unit).name);
}

QString measurement_unit_settings_token(MeasurementUnit unit) {
    return QString::fromLatin1(entry_for(unit).token);
}

MeasurementUnit measurement_unit_from_settings_token(const QString& token, MeasurementUnit fallback) {
    const QString wanted = token.trimmed().toLower();
    for (const UnitEntry& entry : kUnits) {
        if (wanted == QLatin1String(entry.token)) {
            return entry.unit;
        }
    }
    return fallback;
}

double measurement_units_per_inch(MeasurementUnit unit) noexcept {
    switch (unit) {
        case MeasurementUnit::Centimeters:
            return 2.54;
        case MeasurementUnit::Millimeters:
            return 25.4;
        case MeasurementUnit::Points:
            return 72.0;
        default:
            return 1.0;
    }
}

QString measurement_unit_suffix(MeasurementUnit unit) {
    switch (unit) {
    case MeasurementUnit::Inches: return QCoreApplication::translate("QObject", "in");
    case MeasurementUnit::Centimeters: return QCoreApplication::translate("QObject", "cm");
    case MeasurementUnit::Millimeters: return QCoreApplication::translate("QObject", "mm");
    case MeasurementUnit::Points: return QCoreApplication::translate("QObject", "pt");
    case MeasurementUnit::Percent: return QStringLiteral("%");
    case MeasurementUnit::Pixels: break;
    }
    return QCoreApplication::translate("QObject", "px");
}

bool measurement_unit_is_physical(MeasurementUnit unit) noexcept {
    return unit == MeasurementUnit::Inches || unit == MeasurementUnit::Centimeters ||
           unit == MeasurementUnit::Millimeters || unit == MeasurementUnit::Points;
}

int measurement_unit_decimals(MeasurementUnit unit) noexcept {
    switch (unit) {
    case MeasurementUnit::Pixels: return 0;
    case MeasurementUnit::Inches: return 3;
    case MeasurementUnit::Centimeters: return 2;
    case MeasurementUnit::Millimeters: return 1;
    default: return 2;
    }
}

double pixels_to_measurement_unit(double pixels, MeasurementUnit unit, double ppi, double reference_pixels) noexcept {
    if (unit == MeasurementUnit::Pixels) {
        return pixels;
    }
    if (unit == MeasurementUnit::Percent) {
        return reference_pixels > 0.0 ? pixels / reference_pixels * 100.0 : 100.0;
    }
    const double resolution = std::isfinite(ppi) && ppi > 0.0 ? ppi : 300.0;
    return pixels / resolution * measurement_units_per_inch(unit);
}

QString format_readout_number(double value, int decimals, bool explicit_plus) {
    const int places = std::clamp(decimals, 0, 12);
    if (!std::isfinite(value) || std::abs(value) < 0.5 * std::pow(10.0, -places)) {
        value = 0.0;
    }
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', places);
    if (explicit_plus && value > 0.0) {
        text.prepend(locale.positiveSign());
    }
    return text;
}

QString format_percent(double value, int decimals, bool explicit_plus) {
    return format_readout_number(value, decimals, explicit_plus) + QLatin1Char('%');
}

QString format_measurement(double value, MeasurementUnit unit, int decimals, bool explicit_plus) {
    const QString number = format_readout_number(value, decimals, explicit_plus);
    if (unit == MeasurementUnit::Percent) {
        return number + QLatin1Char('%');
    }
    return number + QLatin1Char(' ') + measurement_unit_suffix(unit);
}

double sanitized_document_ppi(double ppi) noexcept {
    return std::isfinite(ppi) && ppi >= 1.0 && ppi <= 100000.0 ? ppi : 72.0;
}

RulerTickSteps ruler_tick_steps(MeasurementUnit unit, double screen_pixels_per_unit, double min_major_pixels) noexcept {
    RulerTickSteps steps;
    if (!std::isfinite(screen_pixels_per_unit) || screen_pixels_per_unit <= 0.0) {
        return steps;
    }
    const double minimum = std::isfinite(min_major_pixels) ? std::max(min_major_pixels, 1.0) : 1.0;
    // Whole pixels and points never tick below one unit.
    const bool whole_units = unit == MeasurementUnit::Pixels || unit == MeasurementUnit::Points;
    double decade = whole_units ? 1.0 : 0.001;
    for (int guard = 0; guard < 40; ++guard, decade *= 10.0) {
        for (const auto& [step, divisions] : {std::pair{1.0, 10}, std::pair{2.0, 2}, std::pair{5.0, 5}}) {
            const double major = step * decade;
            if (major * screen_pixels_per_unit >= minimum) {
                steps.major_step = major;
                steps.divisions = divisions;
                return steps;
            }
        }
    }
    steps.major_step = decade;
    return steps;
}

}  // namespace velmor::ui
