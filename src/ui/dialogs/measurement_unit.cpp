#include "ui/dialogs/measurement_unit.h"

#include <QCoreApplication>

#include <array>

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

}  // namespace velmor::ui
