#pragma once

// What a filter settings dialog is built from: the dialog's description, one
// control description per parameter, and what the dialog sends to its preview.
// The descriptions are plain values, made on the GUI thread.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filters/filter_types.h"

namespace velmor::ui {

// One parameter's control. Other names for the same fields: `parameter_id` is
// `key`; the integer slider range and default are `int_minimum`,
// `int_maximum`, `int_default`; the value bounds are `minimum`/`maximum`; the
// real slider range is `range_minimum`/`range_maximum`.
struct FilterControlDescription {
    QString label;
    QString object_name;  // stem of the control's widget names, such as "filterRadius"
    int int_minimum = 0;
    int int_maximum = 100;
    int int_default = 0;
    QString suffix;
    std::string key;  // the parameter's name in invocations; may be empty
    std::uint32_t kind = 0;  // 0 integer, 1 real, 2 boolean, 3 choice
    FilterParameterValue default_value;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> step;
    std::vector<FilterParameterOption> options;
    FilterParameterPresentation presentation = FilterParameterPresentation::Plain;
    std::optional<double> range_minimum;  // real parameters only
    std::optional<double> range_maximum;
};

// Also known by its schema field's other name, `settings_schema`.
struct FilterDialogDescription {
    QString filter_id;
    QString title;
    std::vector<FilterControlDescription> controls;
    std::uint32_t schema_version = 1;
    QString credit;
    QString about_label;
    std::function<void(QWidget*)> about;
};

struct SmartFilterBlendingSettings {
    std::int32_t blend_mode = 1;
    double opacity = 1.0;
};

struct FilterPreviewSettings {
    bool preview_enabled = true;
    FilterInvocation invocation;
    std::optional<SmartFilterBlendingSettings> blending;
};

// The description of a filter's settings dialog, in the definition's
// parameter order; credit and about stay empty.
[[nodiscard]] FilterDialogDescription filter_dialog_description_for(const FilterDefinition& definition);

}  // namespace velmor::ui
