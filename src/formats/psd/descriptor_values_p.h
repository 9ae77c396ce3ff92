#pragma once

// Descriptor values built in code: one small constructor per value kind,
// shared by the files of this folder that author descriptors as trees.

#include "formats/psd/descriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace velmor::psd::detail {

inline DescriptorValue long_value(std::int32_t v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::integer;
    value.integer = v;
    return value;
}

inline DescriptorValue bool_value(bool v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::boolean;
    value.boolean = v;
    return value;
}

inline DescriptorValue double_value(double v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::number;
    value.number = v;
    return value;
}

inline DescriptorValue unit_value(const char* unit, double v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::unit_number;
    value.unit = unit;
    value.number = v;
    return value;
}

inline DescriptorValue text_value(std::string v) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::text;
    value.text = std::move(v);
    return value;
}

// Each id in the long form exactly when it is not four characters long.
inline DescriptorValue enum_value(std::string type, std::string id) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::enumerated;
    value.enum_type_is_text = type.size() != 4;
    value.enum_value_is_text = id.size() != 4;
    value.enum_type = std::move(type);
    value.enum_value = std::move(id);
    return value;
}

// An empty object of the class, its id written as text when `long_form`.
inline DescriptorValue object_value(std::string class_id, bool long_form, std::string name = {}) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::object;
    value.object = std::make_shared<DescriptorObject>();
    value.object->class_id = std::move(class_id);
    value.object->class_id_is_text = long_form;
    value.object->class_name = std::move(name);
    return value;
}

}  // namespace velmor::psd::detail
