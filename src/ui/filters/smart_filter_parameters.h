#pragma once

// The bridge between the stored settings of schema- and table-described
// smart filters and the named parameters of a filter invocation, which the
// settings dialogs edit. Nothing here throws for bad values: unusable values
// are skipped or fall back, and stored reals that are not finite count as
// absent so that they never reach a conversion to an integer.

#include <QString>

#include <cstdint>
#include <string_view>

#include "core/model/smart_filter_stack.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_types.h"
#include "ui/filters/filter_dialog_description.h"

namespace velmor::ui {

// Writes the stored integers of the schema's visible fields as parameters.
void put_schema_invocation_parameters(FilterInvocation& invocation, const SmartFilterSchema& schema,
                                      const SchemaSmartFilter& stored);

// The stored integers of the visible fields replaced by the invocation's
// values (the schema's defaults first when the count does not match).
[[nodiscard]] SchemaSmartFilter schema_settings_from_invocation(const FilterInvocation& invocation,
                                                                const SmartFilterSchema& schema,
                                                                SchemaSmartFilter stored);

// An integer parameter clamped to [minimum, maximum]; the fallback when the
// key is absent or holds anything but an integer.
[[nodiscard]] std::int32_t smart_filter_integer_from_invocation(const FilterInvocation& invocation,
                                                                std::string_view key, std::int32_t fallback,
                                                                std::int32_t minimum, std::int32_t maximum) noexcept;

// A boolean parameter, or the fallback.
[[nodiscard]] bool smart_filter_boolean_from_invocation(const FilterInvocation& invocation, std::string_view key,
                                                        bool fallback) noexcept;

// The stored table values as an invocation of the table's filter id.
[[nodiscard]] FilterInvocation table_smart_filter_invocation(const SmartFilterTableRow& table_row,
                                                             const TableSmartFilter& stored);

// The stored table values with each field the invocation names replaced,
// rounded and clamped to the field.
[[nodiscard]] TableSmartFilter table_smart_filter_from_invocation(const SmartFilterTableRow& table_row,
                                                                  const FilterInvocation& invocation,
                                                                  const TableSmartFilter& stored);

// The settings dialog of a table-described filter.
[[nodiscard]] FilterDialogDescription table_smart_filter_dialog_layout(const SmartFilterTableRow& table_row);

// "filter" and the key in camel case: "cell_size" gives "filterCellSize".
[[nodiscard]] QString smart_filter_control_object_name(const char* key);

}  // namespace velmor::ui
