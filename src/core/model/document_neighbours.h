#pragma once

#include "core/model/document_palette.h"
#include "core/model/pattern_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/pixel_format.h"

// Records a document holds for other subsystems. The document only holds,
// default-constructs and copies them; their owners fill in the layout.

namespace velmor {

// File information saved with a document.
struct DocumentFileInfo {};

// The colour space of a non-RGB PSD file; held through a shared pointer to
// const and shared, not copied, by document copies.
struct PsdNativeColorSpace {
    std::uint16_t mode = 0;  // PSD colour mode id: 1 gray, 4 CMYK, 8 duotone, 9 Lab
    BitDepth depth = BitDepth::u8;  // of the kept planes: 8, else 16
    std::vector<std::uint8_t> icc_profile;  // image resource 1039; empty when none
    // Duotone only: the display colour of each ink level (256 RGB triples).
    std::shared_ptr<const std::array<RgbColor, 256>> duotone_table;
};

// The PDF page a document or an artboard was made from; held through shared
// pointers to const.
struct PdfSourcePage {};


}  // namespace velmor
