/*
 * Turns a catalogue filter definition into the plain description a settings dialog is built from,
 * with one control per parameter in catalogue order. Each control carries its range twice: rounded
 * to int for integer sliders, and as the optional doubles for value bounds and real sliders.
 * Nothing is kept between calls.
 */
#include "ui/filters/filter_dialog_description.h"

#include <QCoreApplication>

#include <cmath>

namespace velmor::ui {

namespace {

QString data_text(const std::string& text) {
    return text.empty() ? QString() : QCoreApplication::translate("QObject", text.c_str());
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int nearest_int(double value) { return static_cast<int>(std::lround(value)); }

QString unit_suffix(FilterParameterUnit unit) {
    switch (unit) {
    case FilterParameterUnit::Percent:
        return QStringLiteral("%");
    case FilterParameterUnit::Pixels:
        return QStringLiteral(" ") + QCoreApplication::translate("QObject", "px");
    case FilterParameterUnit::Degrees:
        return QCoreApplication::translate("QObject", "°");
    default:
        return {};
    }
}

}  // namespace

FilterDialogDescription filter_dialog_description_for(const FilterDefinition& definition) {
    FilterDialogDescription description;
    description.filter_id = QString::fromStdString(definition.id);
    description.title = data_text(definition.display_name);
    description.schema_version = static_cast<std::uint32_t>(definition.catalog.schema_version);
    for (const FilterParameterDefinition& parameter : definition.catalog.parameters) {
        FilterControlDescription control;
        control.label = data_text(parameter.label);
        control.object_name = QString::fromStdString(parameter.object_name);
        // The slider bound wins over the value bound, and 0 and 100 stand in when neither is set.
        // A minimum of 0.1 with no slider minimum gives int_minimum 0, while a real parameter
        // keeps 0.1 in range_minimum.
        const std::optional<double> low = parameter.slider_minimum ? parameter.slider_minimum : parameter.minimum;
        const std::optional<double> high = parameter.slider_maximum ? parameter.slider_maximum : parameter.maximum;
        control.int_minimum = low ? nearest_int(*low) : 0;
        control.int_maximum = high ? nearest_int(*high) : 100;
        // A boolean or text default matches neither branch, so int_default keeps its 0.
        if (const auto* integer = std::get_if<std::int64_t>(&parameter.default_value)) {
            control.int_default = static_cast<int>(*integer);
        } else if (const auto* real = std::get_if<double>(&parameter.default_value)) {
            control.int_default = nearest_int(*real);
        }
        control.suffix = unit_suffix(parameter.unit);
        control.key = parameter.name;
        // The enum travels as a bare number that the panel compares with 1, 2 and 3, so the
        // enumerator order matters.
        control.kind = static_cast<std::uint32_t>(parameter.kind);
        control.default_value = parameter.default_value;
        control.minimum = parameter.minimum;
        control.maximum = parameter.maximum;
        control.step = parameter.step;
        control.options = parameter.options;
        control.presentation = parameter.presentation;
        if (parameter.kind == FilterParameterKind::Real) {
            control.range_minimum = low.value_or(0.0);
            control.range_maximum = high.value_or(100.0);
        }
        description.controls.push_back(std::move(control));
    }
    return description;
}

}  // namespace velmor::ui
