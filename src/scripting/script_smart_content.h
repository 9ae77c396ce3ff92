#pragma once

#include "core/model/document.h"

namespace velmor::ui {

// The document's smart-filter effects store holds a record, or some layer
// anywhere carries smart filters.
[[nodiscard]] bool document_contains_smart_filters(const Document& document);
// Some layer anywhere is a smart object whose placement cannot be read.
[[nodiscard]] bool document_contains_unparsed_smart_objects(const Document& document);

}  // namespace velmor::ui
