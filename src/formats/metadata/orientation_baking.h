#pragma once

#include "core/model/document_neighbours.h"

#include <string>

namespace velmor::metadata {

// When the EXIF block's first directory holds an Orientation of 2 to 8, the
// stored block gets Orientation 1 (normal), changed in place in a copy, and
// the former value's display text ("Rotate 90 CW") is returned; otherwise
// nothing changes and the text is empty. Never throws but std::bad_alloc.
[[nodiscard]] std::string bake_orientation(DocumentFileInfo& info);

}  // namespace velmor::metadata
