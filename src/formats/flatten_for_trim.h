#pragma once

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"

namespace velmor {

// What trimming looks at: the 8-bit RGBA flatten for an 8-bit document
// (which refuses an empty one), the deep RGBA composite at the document's
// depth otherwise.
[[nodiscard]] PixelBuffer flatten_document_for_trim(const Document& document);

}  // namespace velmor
