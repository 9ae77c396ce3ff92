#pragma once

// The "Fltr" objects of the smart filters that the core's filter table
// describes (Offset, Maximum, Minimum, Custom, Fragment, Crystallize,
// Pointillize, Mezzotint, Fibers): read into a TableSmartFilter, authored
// from one, and patched in place so that keys the table does not name stay
// as read. Pure functions of their arguments; safe on any thread; nothing
// throws apart from memory exhaustion.

#include "core/model/smart_filter_stack.h"
#include "formats/psd/descriptor.h"

#include <cstdint>
#include <optional>

namespace velmor::psd {

// True when a table row claims the entry: a row without object (Fragment)
// when there is no object and the filter id is the row's; a row with object
// when the object's class id and its form equal the row's. A claimed entry
// whose filter id differs or whose fields do not read clears `recognised`
// (its settings then mean nothing); a full match sets `kind` and `settings`.
[[nodiscard]] bool parse_table_smart_filter(const DescriptorObject* filter, std::uint32_t filter_id,
                                            SmartFilterEntry& entry, bool& recognised);

// The PSD form of one table value: none when the value holds another
// alternative than the field's type, or names no option of an enumeration.
[[nodiscard]] std::optional<DescriptorValue> authored_table_value(const SmartFilterTableField& field,
                                                                  const SmartFilterTableValue& value);

// Appends each field's key and value in field order; a value without a PSD
// form is left out. The caller has checked the values with
// table_smart_filter_valid.
void append_table_smart_filter_fields(DescriptorObject& filter, const SmartFilterTableRow& row,
                                      const TableSmartFilter& values);

// Sets the stored values of the row's fields; an optional field still at its
// default stays absent. False (possibly after changing earlier fields) when
// the value count differs, a required key is missing, or a stored value has
// another PSD type, unit or enumeration type than its field.
[[nodiscard]] bool patch_table_smart_filter_fields(DescriptorObject& filter, const SmartFilterTableRow& row,
                                                   const TableSmartFilter& values);

}  // namespace velmor::psd
