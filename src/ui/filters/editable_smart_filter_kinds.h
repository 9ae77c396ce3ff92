#pragma once

// What depends on a smart filter's kind for the filters edited in the
// generic filter settings dialog: the kind's default invocation, its dialog
// description, and a new stack entry made from the dialog's values. Built on
// the GUI thread (the texts are translated when a description is made).

#include <optional>

#include "core/model/pixel_format.h"
#include "core/model/smart_filter_stack.h"
#include "filters/filter_types.h"
#include "ui/filters/filter_dialog_description.h"

namespace velmor::ui {

// The kind's filter id ("velmor.smart_filters.gaussian_blur", or the schema's
// or table's id) and its default parameters; no parameters for a kind this
// does not edit.
[[nodiscard]] FilterInvocation editable_smart_filter_invocation(SmartFilterKind kind);

// The kind's title and one control per editable parameter.
[[nodiscard]] FilterDialogDescription editable_smart_filter_dialog_layout(SmartFilterKind kind);

// A new, enabled, normal, fully opaque entry of the kind holding the
// invocation's values, clamped to the kind's ranges. Nothing for a kind that
// has no identity of its own for a new entry (Smart Sharpen, adjustments,
// the Filter Gallery, unknown kinds).
[[nodiscard]] std::optional<SmartFilterEntry> make_editable_smart_filter_entry(SmartFilterKind kind,
                                                                               const FilterInvocation& invocation,
                                                                               RgbColor foreground,
                                                                               RgbColor background);

// The display name of a kind with its own record (1 to 13 and 43), untranslated; null otherwise.
[[nodiscard]] const char* builtin_smart_filter_display_name(SmartFilterKind kind) noexcept;

}  // namespace velmor::ui
