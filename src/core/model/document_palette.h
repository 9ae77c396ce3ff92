#pragma once

// The two palette records a document holds: the palette-editing state of a
// document edited in palette mode, and the indexed palette that writers of
// indexed formats and the panels read, a copy the palette engine keeps in
// step with the editing state. Plain copyable values.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/pixel_format.h"

namespace velmor {

// An indexed-colour palette; `colors` stays the first member.
struct DocumentIndexedPalette {
    std::vector<RgbColor> colors;
    std::uint16_t index_bits = 8;    // bits per index an indexed file stores: 2, 4 or 8
    std::vector<std::string> names;  // colour names by index; may be shorter than `colors`
};

// The palette-editing state of a document edited in palette mode.
struct DocumentPaletteEditing {
    std::vector<RgbColor> colors;    // the palette in index order
    std::vector<std::string> names;  // colour names by index; may be shorter than `colors`
    std::uint8_t alpha_threshold = 128;  // 1..255; alpha at or above it is opaque
    std::uint64_t revision = 0;          // a new process-wide value whenever the state changes
};

}  // namespace velmor
