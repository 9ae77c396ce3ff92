#pragma once

// The built-in filters that have a native smart-filter form: which ids pair
// with which smart-filter kinds, how an invocation's parameters become the
// settings of a schema- or table-described smart filter, and how a recipe
// becomes a list of smart-filter entries. Nothing here throws on bad input:
// a filter or recipe without a faithful native form answers no value, and
// the caller keeps the result destructive or refuses.

#include "core/model/smart_filter_stack.h"
#include "filters/filter_types.h"

#include <optional>
#include <string_view>
#include <vector>

namespace velmor {

class FilterRegistry;

// The kind the id pairs with (ids match whole, byte for byte), or none.
[[nodiscard]] std::optional<SmartFilterKind> native_smart_filter_kind_for(std::string_view filter_id) noexcept;

// The filter id paired with the kind, for the 23 paired kinds; none otherwise.
[[nodiscard]] std::optional<std::string_view> native_smart_filter_command_id(SmartFilterKind kind) noexcept;

// False for 0 and above 44; true for 1 … 17 and 27 … 44; for 18 … 26 true
// only when the kind has a table description.
[[nodiscard]] bool native_smart_filter_kind_supported(SmartFilterKind kind);

// The schema's defaults with each field the invocation names replaced:
// numbers rounded half up and clamped, choices by their script key, switches
// from booleans. Hidden fields, point lists and values of another type keep
// the default.
[[nodiscard]] SchemaSmartFilter schema_smart_filter_from_invocation(const SmartFilterSchema& schema,
                                                                    const FilterInvocation& invocation);

// The table row's defaults with each field the invocation names replaced:
// integers rounded half up and clamped, reals clamped (and rounded when the
// field takes whole numbers), choices by their key, booleans as they come.
[[nodiscard]] TableSmartFilter table_smart_filter_from_catalog_invocation(const SmartFilterTableRow& table_row,
                                                                          const FilterInvocation& invocation);

// One entry per recipe entry, disabled ones too, in recipe order; none for
// an empty recipe, one that fails the recipe test, or any entry that does
// not normalize or has no faithful native form.
[[nodiscard]] std::optional<std::vector<SmartFilterEntry>> smart_filter_entries_from_recipe(
    const FilterRecipe& recipe, const FilterRegistry& registry);

}  // namespace velmor
