#pragma once

#include <vector>

#include "core/model/pixel_format.h"

// Records a document holds for other subsystems. The document only holds,
// default-constructs and copies them; their owners fill in the layout.

namespace velmor {

// File information saved with a document.
struct DocumentFileInfo {};

// The colour space of a non-RGB PSD file; held through a shared pointer to
// const and shared, not copied, by document copies.
struct PsdNativeColorSpace {};

// The PDF page a document or an artboard was made from; held through shared
// pointers to const.
struct PdfSourcePage {};

// An indexed-colour palette; `colors` stays the first member.
struct DocumentIndexedPalette {
    std::vector<RgbColor> colors;
};

// The palette-editing state of a document edited in palette mode.
struct DocumentPaletteEditing {};

// The document's pattern store.
struct PatternStore {};

}  // namespace velmor
