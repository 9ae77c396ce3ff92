#pragma once

// The sections of a layered PSD that both the layered TIFF writer and the
// layer data kept in PDF files are made of: the file cut into its parts, and
// the layer sections packed again as Photoshop document data blocks.

#include "formats/psd/header.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct TaggedPart {
    std::string key;
    std::vector<std::uint8_t> payload;
};

struct PsdParts {
    Header header;
    std::vector<std::uint8_t> image_resources;
    std::vector<std::uint8_t> layer_info;
    std::vector<std::uint8_t> global_mask;
    std::vector<TaggedPart> tagged;
    std::vector<std::vector<std::uint8_t>> planes;  // composite channels, big-endian samples
};

// Throws "Velmor writes layered TIFF files in RGB only" for a PSB or a colour
// mode other than RGB, and the PSD reader's errors for damaged data.
[[nodiscard]] PsdParts split_psd(std::span<const std::uint8_t> file);

// The layer block (with the count made positive when asked), "LMsk" and the
// other global blocks; `merged_transparency` tells whether the count was
// negative. Throws "The document has no layers to write".
[[nodiscard]] std::vector<std::uint8_t> document_data_blocks(const PsdParts& parts, bool positive_count,
                                                             bool& merged_transparency);

}  // namespace velmor::psd
