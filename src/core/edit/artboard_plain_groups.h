#pragma once

// Artboards as ordinary groups that render the same, for writers of formats
// without artboards: the background becomes a rectangular shape layer at the
// bottom of the group and the artboard's edges a rectangular vector mask.

#include "core/model/document.h"

namespace velmor {

// Converts every top-level artboard in place; nested artboard records are
// left alone. Meant for a copy made for writing or extraction.
void convert_artboards_to_plain_groups(Document& document);

}  // namespace velmor
