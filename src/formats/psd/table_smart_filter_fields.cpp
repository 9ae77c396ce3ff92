/*
 * Reads, builds and updates the settings of table-driven smart filters, with one switch over the
 * field type for each direction. Settings are a plain list in which value i belongs to field i of
 * the table row, so the code keeps the two in step by index. Reading goes through read_field,
 * which checks each stored value against its field and turns enumeration codes into the table's
 * option keys. Writing turns those keys back into codes, either as new values through
 * authored_table_value or inside existing ones through patch_field.
 */
#include "formats/psd/table_smart_filter_fields.h"

#include "formats/psd/descriptor_values_p.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmor::psd {

namespace {

using Kind = DescriptorValue::Kind;
using TFT = SmartFilterTableFieldType;

// Both ends are included. A value that is not a number fails the comparisons and so counts as
// outside.
bool in_range(const SmartFilterTableField& field, double value) noexcept {
    return field.minimum <= value && value <= field.maximum;
}

// A null table text matches nothing, not even an empty string, and is tested first because a
// string_view must not be built from null.
bool same_text(const char* a, std::string_view b) noexcept { return a != nullptr && std::string_view(a) == b; }

// Looks up an option by the code stored in the file, for reading. The result points into the table
// and is null for an unknown code.
const SmartFilterTableOption* option_with_code(const SmartFilterTableField& field, std::string_view code) {
    for (const SmartFilterTableOption& option : field.options) {
        if (same_text(option.value, code)) {
            return &option;
        }
    }
    return nullptr;
}

// The counterpart for writing: looks up an option by the key that the settings hold.
const SmartFilterTableOption* option_with_key(const SmartFilterTableField& field, std::string_view key) {
    for (const SmartFilterTableOption& option : field.options) {
        if (same_text(option.key, key)) {
            return &option;
        }
    }
    return nullptr;
}

// The value of one field as stored, or none when it does not fit the field.
std::optional<SmartFilterTableValue> read_field(const SmartFilterTableField& field, const DescriptorValue& value) {
    switch (field.type) {
    case TFT::integer:
        if (value.kind == Kind::integer && in_range(field, value.integer)) {
            return SmartFilterTableValue{value.integer};
        }
        return std::nullopt;
    case TFT::number:
        // The unit has to be the field's own, since the same number in another unit means another
        // amount. With whole_numbers set, 3.0 passes and 2.5 is refused.
        if (value.kind == Kind::unit_number && same_text(field.unit, value.unit) && std::isfinite(value.number) &&
            in_range(field, value.number) && (!field.whole_numbers || std::floor(value.number) == value.number)) {
            return SmartFilterTableValue{value.number};
        }
        return std::nullopt;
    case TFT::choice:
        if (value.kind == Kind::enumerated && same_text(field.enum_type, value.enum_type)) {
            if (const SmartFilterTableOption* option = option_with_code(field, value.enum_value)) {
                // The settings keep the option's key, not the code from the file, so patch_field
                // and authored_table_value look it up by key.
                return SmartFilterTableValue{std::string(option->key)};
            }
        }
        return std::nullopt;
    case TFT::toggle:
        if (value.kind == Kind::boolean) {
            return SmartFilterTableValue{value.boolean};
        }
        return std::nullopt;
    case TFT::integer_list: {
        // The list must have exactly the field's count, and one bad item refuses the whole list,
        // so a partial list is never returned.
        if (value.kind != Kind::list || value.items.size() != field.count) {
            return std::nullopt;
        }
        std::vector<std::int32_t> items;
        items.reserve(value.items.size());
        for (const DescriptorValue& item : value.items) {
            if (item.kind != Kind::integer || !in_range(field, item.integer)) {
                return std::nullopt;
            }
            items.push_back(item.integer);
        }
        return SmartFilterTableValue{std::move(items)};
    }
    }
    return std::nullopt;
}

using detail::long_value;

// A descriptor keeps key order and key form in entries and the values in a map, so a new key has
// to go into both. The key must not be there yet: a second call would list it twice in entries
// while the map held one value.
void append_key(DescriptorObject& filter, const SmartFilterTableField& field, DescriptorValue value) {
    filter.entries.push_back({field.key, field.key_is_string});
    filter.values[field.key] = std::move(value);
}

// Sets a stored value to `wanted`; false when either does not fit the field.
bool patch_field(const SmartFilterTableField& field, DescriptorValue& stored, const SmartFilterTableValue& wanted) {
    switch (field.type) {
    case TFT::integer: {
        // get_if gives null when the settings hold another alternative, so a mismatch ends in
        // false and not in an exception. Only types are compared here; the field's minimum and
        // maximum are not.
        const auto* v = std::get_if<std::int32_t>(&wanted);
        if (v == nullptr || stored.kind != Kind::integer) {
            return false;
        }
        stored.integer = *v;
        return true;
    }
    case TFT::number: {
        const auto* v = std::get_if<double>(&wanted);
        // The number is written without its unit, so it would change its meaning if the stored
        // unit were not the field's.
        if (v == nullptr || stored.kind != Kind::unit_number || !same_text(field.unit, stored.unit)) {
            return false;
        }
        stored.number = *v;
        return true;
    }
    case TFT::choice: {
        const auto* v = std::get_if<std::string>(&wanted);
        const SmartFilterTableOption* option = v != nullptr ? option_with_key(field, *v) : nullptr;
        if (option == nullptr || stored.kind != Kind::enumerated || !same_text(field.enum_type, stored.enum_type)) {
            return false;
        }
        // An unchanged value keeps the form it was read in.
        if (stored.enum_value != option->value) {
            stored.enum_value = option->value;
            stored.enum_value_is_text = option->value_is_string;
        }
        return true;
    }
    case TFT::toggle: {
        const auto* v = std::get_if<bool>(&wanted);
        if (v == nullptr || stored.kind != Kind::boolean) {
            return false;
        }
        stored.boolean = *v;
        return true;
    }
    case TFT::integer_list: {
        const auto* v = std::get_if<std::vector<std::int32_t>>(&wanted);
        if (v == nullptr || stored.kind != Kind::list || stored.items.size() != v->size()) {
            return false;
        }
        // All items are checked before the first one is written, so a refused list keeps its old
        // numbers.
        for (const DescriptorValue& item : stored.items) {
            if (item.kind != Kind::integer) {
                return false;
            }
        }
        for (std::size_t i = 0; i < v->size(); ++i) {
            stored.items[i].integer = (*v)[i];
        }
        return true;
    }
    }
    return false;
}

}  // namespace

// The result says whether a row claimed the entry, not whether it was read well. `recognised` is
// only ever cleared here, so the caller sets it to true beforehand. The entry is written only on a
// full match; after a failure in the third field it is still as it came in.
bool parse_table_smart_filter(const DescriptorObject* filter, std::uint32_t filter_id, SmartFilterEntry& entry,
                              bool& recognised) {
    for (const SmartFilterTableRow& row : smart_filter_table()) {
        if (row.class_id == nullptr) {
            if (filter == nullptr && filter_id == row.filter_id) {
                entry.kind = row.kind;
                entry.settings = TableSmartFilter{};
                return true;
            }
            continue;
        }
        // The form of the class id counts as well as its text, so the same characters stored in
        // the other form do not match the row.
        if (filter == nullptr || filter->class_id != row.class_id || filter->class_id_is_text != row.class_id_is_string) {
            continue;
        }
        // The class id alone claims the entry. A differing filter id therefore ends the search as
        // not recognised, and no later row is tried.
        if (filter_id != row.filter_id) {
            recognised = false;
            return true;
        }
        // Starting from the defaults gives an optional field that is absent from the file its
        // default value. The loop then replaces values by index.
        TableSmartFilter values = default_table_smart_filter(row);
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            const SmartFilterTableField& field = row.fields[i];
            const DescriptorValue* stored = descriptor_value(*filter, field.key);
            if (stored == nullptr) {
                if (field.optional) {
                    continue;
                }
                recognised = false;
                return true;
            }
            std::optional<SmartFilterTableValue> read = read_field(field, *stored);
            if (!read) {
                recognised = false;
                return true;
            }
            values.values[i] = std::move(*read);
        }
        entry.kind = row.kind;
        entry.settings = std::move(values);
        return true;
    }
    return false;
}

// Builds a value from nothing, so it also has to set the unit or the enumeration type, which
// patch_field finds already stored. It checks the type of the value but not its range.
std::optional<DescriptorValue> authored_table_value(const SmartFilterTableField& field,
                                                    const SmartFilterTableValue& value) {
    DescriptorValue out;
    switch (field.type) {
    case TFT::integer:
        if (const auto* v = std::get_if<std::int32_t>(&value)) {
            return long_value(*v);
        }
        return std::nullopt;
    case TFT::number:
        if (const auto* v = std::get_if<double>(&value)) {
            out.kind = Kind::unit_number;
            out.unit = field.unit != nullptr ? field.unit : "#Nne";
            out.number = *v;
            return out;
        }
        return std::nullopt;
    case TFT::choice: {
        const auto* v = std::get_if<std::string>(&value);
        // The key from the settings is turned back into the file's code, and the flags copied
        // below say whether type and code are written in text form.
        const SmartFilterTableOption* option = v != nullptr ? option_with_key(field, *v) : nullptr;
        if (option == nullptr || field.enum_type == nullptr) {
            return std::nullopt;
        }
        out.kind = Kind::enumerated;
        out.enum_type = field.enum_type;
        out.enum_type_is_text = field.enum_type_is_string;
        out.enum_value = option->value;
        out.enum_value_is_text = option->value_is_string;
        return out;
    }
    case TFT::toggle:
        if (const auto* v = std::get_if<bool>(&value)) {
            out.kind = Kind::boolean;
            out.boolean = *v;
            return out;
        }
        return std::nullopt;
    case TFT::integer_list:
        if (const auto* v = std::get_if<std::vector<std::int32_t>>(&value)) {
            out.kind = Kind::list;
            out.items.reserve(v->size());
            for (const std::int32_t item : *v) {
                out.items.push_back(long_value(item));
            }
            return out;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Works for a filter object that does not hold these keys yet, since append_key adds an entry each
// time. The loop ends with the shorter list, and a value without a stored form is skipped while
// the fields after it are still written.
void append_table_smart_filter_fields(DescriptorObject& filter, const SmartFilterTableRow& row,
                                      const TableSmartFilter& values) {
    for (std::size_t i = 0; i < row.fields.size() && i < values.values.size(); ++i) {
        if (std::optional<DescriptorValue> value = authored_table_value(row.fields[i], values.values[i])) {
            append_key(filter, row.fields[i], std::move(*value));
        }
    }
}

bool patch_table_smart_filter_fields(DescriptorObject& filter, const SmartFilterTableRow& row,
                                     const TableSmartFilter& values) {
    // Equal counts make the indexing by field below valid.
    if (values.values.size() != row.fields.size()) {
        return false;
    }
    const TableSmartFilter defaults = default_table_smart_filter(row);
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        const SmartFilterTableField& field = row.fields[i];
        // Keys that the row does not name are never looked up, so they stay untouched.
        const auto stored = filter.values.find(std::string_view(field.key));
        if (stored == filter.values.end()) {
            if (!field.optional) {
                return false;
            }
            // Writing the default would add a key that the file never had. Any other value has to
            // be stored, so its key is appended after the existing ones.
            if (values.values[i] == defaults.values[i]) {
                continue;
            }
            std::optional<DescriptorValue> value = authored_table_value(field, values.values[i]);
            if (!value) {
                return false;
            }
            append_key(filter, field, std::move(*value));
            continue;
        }
        if (!patch_field(field, stored->second, values.values[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace velmor::psd
