#pragma once

// The values last confirmed in each filter's settings dialog, kept in the
// preference "filters/dialogLastSettings" as compact JSON:
// {"<filter id>":{"parameters":{...},"schema":<n>}}. Only parameters the
// dialog shows as controls are stored or restored, each checked against the
// control's kind, bounds and choices; an entry of another schema is ignored
// whole. At most 1024 filters and 1 048 576 characters are kept. GUI thread.

#include <QJsonObject>

#include "filters/filter_types.h"
#include "ui/filters/filter_dialog_description.h"

namespace velmor::ui {

[[nodiscard]] FilterInvocation remembered_filter_settings(const FilterDialogDescription& description,
                                                          FilterInvocation invocation);
void remember_filter_settings(const FilterDialogDescription& description, const FilterInvocation& invocation);
[[nodiscard]] FilterInvocation apply_remembered_filter_parameters(const FilterDialogDescription& description,
                                                                  FilterInvocation invocation,
                                                                  const QJsonObject& entry);
// The stored object, or an empty one when the preference is missing,
// oversized or not a JSON object.
[[nodiscard]] QJsonObject load_all_remembered_filter_settings();

}  // namespace velmor::ui
