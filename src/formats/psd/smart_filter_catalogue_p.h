#pragma once

// The rows of the smart filter catalogue for the kinds that have settings
// code of their own (Gaussian Blur to Add Noise, and Smart Sharpen): names,
// the "Fltr" class id with its form, and the filter id. The reader and the
// authoring code of the placed-layer descriptors share them.

#include "core/model/smart_filter_stack.h"

#include <cstdint>

namespace velmor::psd {

struct FixedSmartFilterRow {
    SmartFilterKind kind;
    const char* display_name;  // also the "Fltr" object's name
    const char* menu_name;     // a new entry's "Nm  "
    const char* class_id;
    std::uint32_t filter_id;
    bool long_form_class;  // the class id is written as text
};

// Kinds 1 to 13 and 43; null for any other.
[[nodiscard]] const FixedSmartFilterRow* fixed_smart_filter_row(SmartFilterKind kind) noexcept;

}  // namespace velmor::psd
