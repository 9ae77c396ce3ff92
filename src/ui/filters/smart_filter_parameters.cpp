/*
 * Translates smart filter settings between their stored form, a list of values matched to fields
 * by index, and a filter invocation, whose parameters are matched by script key. It does so for
 * two descriptions of a filter, a schema and a table row, each with a function for either
 * direction. Going to an invocation leaves out fields without a script key; coming back starts
 * from the stored settings, or from defaults if their count does not match, and overwrites just
 * what the invocation supplies in a fitting type. For table rows it also builds the dialog
 * description, using the same script keys as control keys.
 */
#include "ui/filters/smart_filter_parameters.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <string>

#include "ui/panels/layer_sub_rows_p.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// The pointer leads into the invocation's own parameters, so it must not be used after that entry
// is removed or the invocation is gone.
const FilterParameterValue* find_parameter(const FilterInvocation& invocation, std::string_view key) {
    const auto found = invocation.parameters.find(key);
    return found == invocation.parameters.end() ? nullptr : &found->second;
}

// A null or empty script key marks a field that invocations and dialogs do not carry.
bool has_key(const char* key) { return key != nullptr && key[0] != '\0'; }

// Above the maximum gives the maximum; below the minimum gives the minimum
// (tested last, so it wins when the bounds are crossed).
double clamp_to_field(double value, double minimum, double maximum) {
    if (value > maximum) {
        value = maximum;
    }
    if (value < minimum) {
        value = minimum;
    }
    return value;
}

// A finite real as a 32-bit integer, nearest, halves away from zero.
std::int32_t round_to_int32(double value) {
    const double rounded = std::round(value);
    // The limits are tested before the cast, because converting an out-of-range double to an
    // integer is undefined. 3e9 gives 2147483647, and -2.5 gives -3.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

// An integer or finite real parameter as a real; nothing otherwise.
std::optional<double> number_parameter(const FilterInvocation& invocation, const char* key) {
    const FilterParameterValue* value = find_parameter(invocation, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Integers are accepted where a real is wanted, so 5 and 5.0 give the same number. Booleans
    // and text give nothing.
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(value); real != nullptr && std::isfinite(*real)) {
        return *real;
    }
    return std::nullopt;
}

}  // namespace

// Underscores are dropped and the letter after each is raised: "focus_half_width" becomes
// "filterFocusHalfWidth". Several underscores in a row act as one, and a null key gives plain
// "filter".
QString smart_filter_control_object_name(const char* key) {
    QString name = QStringLiteral("filter");
    if (key == nullptr) {
        return name;
    }
    bool upper = true;
    for (const QChar c : QString::fromUtf8(key)) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        name += upper ? c.toUpper() : c;
        upper = false;
    }
    return name;
}

void put_schema_invocation_parameters(FilterInvocation& invocation, const SmartFilterSchema& schema,
                                      const SchemaSmartFilter& stored) {
    // Stops at the shorter of the two lists, so settings with too few values simply leave the
    // later parameters out.
    for (std::size_t i = 0; i < schema.field_count && i < stored.values.size(); ++i) {
        const SmartFilterField& field = schema.fields[i];
        if (field.hidden != 0 || !has_key(field.script_key)) {
            continue;
        }
        const std::int32_t value = stored.values[i];
        switch (field.type) {
        case SmartFilterFieldType::integer:
            invocation.parameters[field.script_key] = static_cast<std::int64_t>(value);
            break;
        case SmartFilterFieldType::choice:
            // Choices are stored as an option index but passed on as that option's key. An index
            // outside the options adds no parameter.
            if (value >= 0 && static_cast<std::size_t>(value) < field.option_count) {
                invocation.parameters[field.script_key] = std::string(field.options[value].script_key);
            }
            break;
        case SmartFilterFieldType::toggle:
            invocation.parameters[field.script_key] = value != 0;
            break;
        default:
            break;
        }
    }
}

// The way back from put_schema_invocation_parameters. Hidden and keyless fields keep their stored
// value, as do fields whose parameter is missing or of the wrong type.
SchemaSmartFilter schema_settings_from_invocation(const FilterInvocation& invocation, const SmartFilterSchema& schema,
                                                  SchemaSmartFilter stored) {
    // With a different number of values the indexes cannot be matched to fields, so all stored
    // values give way to the defaults.
    if (stored.values.size() != schema.field_count) {
        stored = default_schema_settings(schema);
    }
    for (std::size_t i = 0; i < schema.field_count && i < stored.values.size(); ++i) {
        const SmartFilterField& field = schema.fields[i];
        if (field.hidden != 0 || !has_key(field.script_key)) {
            continue;
        }
        std::int32_t& value = stored.values[i];
        switch (field.type) {
        case SmartFilterFieldType::integer:
            value = smart_filter_integer_from_invocation(invocation, field.script_key, value, field.minimum,
                                                         field.maximum);
            break;
        case SmartFilterFieldType::choice: {
            const std::string text = filter_option(invocation, field.script_key, {});
            // Turns the key back into its index: a match with the third option stores 2. Without a
            // match the stored index stays.
            for (std::size_t option = 0; option < field.option_count; ++option) {
                if (text == field.options[option].script_key) {
                    value = static_cast<std::int32_t>(option);
                    break;
                }
            }
            break;
        }
        case SmartFilterFieldType::toggle:
            // The stored value is normalized as well: a toggle held as 5 becomes 1 even if the
            // invocation does not mention it.
            value = smart_filter_boolean_from_invocation(invocation, field.script_key, value != 0) ? 1 : 0;
            break;
        default:
            break;
        }
    }
    return stored;
}

// Takes only a 64-bit integer parameter; a real, even a whole one, gives the fallback. The
// fallback itself is returned without being limited.
std::int32_t smart_filter_integer_from_invocation(const FilterInvocation& invocation, std::string_view key,
                                                  std::int32_t fallback, std::int32_t minimum,
                                                  std::int32_t maximum) noexcept {
    const FilterParameterValue* value = find_parameter(invocation, key);
    const auto* integer = value != nullptr ? std::get_if<std::int64_t>(value) : nullptr;
    if (integer == nullptr) {
        return fallback;
    }
    if (*integer < minimum) {
        return minimum;
    }
    // The comparison is made in 64 bits and the cast follows, so 5000000000 with a maximum of 100
    // gives 100 and does not wrap.
    return static_cast<std::int32_t>(std::min<std::int64_t>(*integer, maximum));
}

bool smart_filter_boolean_from_invocation(const FilterInvocation& invocation, std::string_view key,
                                          bool fallback) noexcept {
    const FilterParameterValue* value = find_parameter(invocation, key);
    // Numbers are not read as booleans: an integer 1 gives the fallback.
    const auto* flag = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return flag != nullptr ? *flag : fallback;
}

// Builds a fresh invocation from table settings. Fields of type integer_list have no parameter
// form here and are skipped.
FilterInvocation table_smart_filter_invocation(const SmartFilterTableRow& table_row, const TableSmartFilter& stored) {
    FilterInvocation invocation;
    invocation.filter_id = table_row.id != nullptr ? table_row.id : "";
    for (std::size_t i = 0; i < table_row.fields.size() && i < stored.values.size(); ++i) {
        const SmartFilterTableField& field = table_row.fields[i];
        if (!has_key(field.script_key) || field.type == SmartFilterTableFieldType::integer_list) {
            continue;
        }
        const SmartFilterTableValue& value = stored.values[i];
        // The type actually held in the value picks the branch, not the field's declared type.
        // Stored 32-bit integers are widened to the 64-bit type that invocations use, without
        // limiting.
        if (const auto* integer = std::get_if<std::int32_t>(&value)) {
            invocation.parameters[field.script_key] = static_cast<std::int64_t>(*integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            // A value from a file that is not finite counts as absent.
            if (!std::isfinite(*real)) {
                continue;
            }
            // A real held by a whole-number field is limited and rounded: 7.6 in a field from 0 to
            // 10 is passed on as the integer 8. In other fields the real goes through as it is,
            // without limits.
            if (field.type == SmartFilterTableFieldType::integer ||
                (field.type == SmartFilterTableFieldType::number && field.whole_numbers)) {
                invocation.parameters[field.script_key] =
                    static_cast<std::int64_t>(round_to_int32(clamp_to_field(*real, field.minimum, field.maximum)));
            } else {
                invocation.parameters[field.script_key] = *real;
            }
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            invocation.parameters[field.script_key] = *text;
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            invocation.parameters[field.script_key] = *flag;
        }
    }
    return invocation;
}

// The way back from table_smart_filter_invocation. The result has one value for each field index
// it writes to, which is why settings of another length are replaced by the defaults before the
// loop.
TableSmartFilter table_smart_filter_from_invocation(const SmartFilterTableRow& table_row,
                                                    const FilterInvocation& invocation,
                                                    const TableSmartFilter& stored) {
    TableSmartFilter result =
        stored.values.size() == table_row.fields.size() ? stored : default_table_smart_filter(table_row);
    for (std::size_t i = 0; i < table_row.fields.size(); ++i) {
        const SmartFilterTableField& field = table_row.fields[i];
        if (!has_key(field.script_key)) {
            continue;
        }
        const FilterParameterValue* value = find_parameter(invocation, field.script_key);
        // Past this test the pointer is not null, which the choice and toggle cases below rely on.
        if (value == nullptr) {
            continue;
        }
        switch (field.type) {
        case SmartFilterTableFieldType::integer:
            if (const std::optional<double> number = number_parameter(invocation, field.script_key)) {
                // Kept as a 32-bit integer. The number is rounded, limited, then rounded again,
                // since the bounds are reals and may hold a fraction.
                result.values[i] = round_to_int32(clamp_to_field(std::round(*number), field.minimum, field.maximum));
            }
            break;
        case SmartFilterTableFieldType::number:
            if (const std::optional<double> number = number_parameter(invocation, field.script_key)) {
                const double clamped = clamp_to_field(*number, field.minimum, field.maximum);
                // Stays a double even for whole numbers: 3.6 is stored as 4.0, where an integer
                // field would hold the integer 4.
                result.values[i] = field.whole_numbers ? std::round(clamped) : clamped;
            }
            break;
        case SmartFilterTableFieldType::choice:
            if (const auto* text = std::get_if<std::string>(value)) {
                for (const SmartFilterTableOption& option : field.options) {
                    // Option keys may be null, and comparing a std::string with a null pointer is
                    // undefined, so that is tested first. An unlisted text leaves the earlier
                    // choice.
                    if (option.key != nullptr && *text == option.key) {
                        result.values[i] = *text;
                        break;
                    }
                }
            }
            break;
        case SmartFilterTableFieldType::toggle:
            if (const auto* flag = std::get_if<bool>(value)) {
                result.values[i] = *flag;
            }
            break;
        // An integer_list field ends here and keeps its stored list, even if the invocation has a
        // parameter of that name.
        default:
            break;
        }
    }
    return result;
}

// Describes a dialog with one control for each field that can be passed in an invocation. Skipped
// fields make the control index differ from the field index, so controls are tied to fields by
// key.
FilterDialogDescription table_smart_filter_dialog_layout(const SmartFilterTableRow& table_row) {
    FilterDialogDescription description;
    description.filter_id = table_row.id != nullptr ? QString::fromUtf8(table_row.id) : QString();
    description.title = table_smart_filter_display_name(table_row);
    // Needed for the toggles below; numeric and choice fields carry their default in the field
    // itself.
    const TableSmartFilter defaults = default_table_smart_filter(table_row);
    for (std::size_t i = 0; i < table_row.fields.size(); ++i) {
        const SmartFilterTableField& field = table_row.fields[i];
        if (!has_key(field.script_key) || field.type == SmartFilterTableFieldType::integer_list) {
            continue;
        }
        FilterControlDescription control;
        control.label = field.label != nullptr ? translate_data_text(field.label) : QString();
        control.object_name = smart_filter_control_object_name(field.script_key);
        control.key = field.script_key;
        if (field.suffix != nullptr) {
            control.suffix = translate_data_text(field.suffix);
        }
        const bool whole = field.type == SmartFilterTableFieldType::integer ||
                           (field.type == SmartFilterTableFieldType::number && field.whole_numbers);
        if (field.type == SmartFilterTableFieldType::integer || field.type == SmartFilterTableFieldType::number) {
            // The integer members get the rounded default, while a real control keeps the exact
            // one in default_value: 2.5 gives int_default 3 and default_value 2.5.
            const std::int32_t nearest_default = round_to_int32(field.default_value);
            // These kind numbers must match the cases in the code that remembers filter settings,
            // where 0 is whole, 1 real, 2 boolean and 3 a choice.
            control.kind = whole ? 0U : 1U;
            control.default_value = whole ? FilterParameterValue{static_cast<std::int64_t>(nearest_default)}
                                          : FilterParameterValue{field.default_value};
            // Rounding outwards keeps the whole slider range reachable: 0.5 to 9.5 becomes 0 to
            // 10. The field's exact limits go into minimum and maximum.
            control.int_minimum = round_to_int32(std::floor(field.slider_minimum));
            control.int_maximum = round_to_int32(std::ceil(field.slider_maximum));
            control.int_default = nearest_default;
            control.minimum = field.minimum;
            control.maximum = field.maximum;
            control.step = whole ? 1.0 : 0.01;
        } else if (field.type == SmartFilterTableFieldType::choice) {
            control.kind = 3;
            control.default_value = std::string(field.default_option != nullptr ? field.default_option : "");
            for (const SmartFilterTableOption& option : field.options) {
                // Null keys and labels become empty text, since a std::string must not be built
                // from a null pointer.
                control.options.push_back({option.key != nullptr ? option.key : "",
                                           option.label != nullptr ? option.label : ""});
            }
        } else {
            control.kind = 2;
            // Looked up by the field's index, not the control's. A default that is absent or not a
            // boolean counts as off.
            const auto* flag = i < defaults.values.size() ? std::get_if<bool>(&defaults.values[i]) : nullptr;
            control.default_value = flag != nullptr && *flag;
        }
        description.controls.push_back(std::move(control));
    }
    return description;
}

}  // namespace velmor::ui
