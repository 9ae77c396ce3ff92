#pragma once

// Every level of a DDS texture as a game's sampler sees it: the document
// goes through the writer's flattening, compression choice, mip chain and
// level encoders, and each encoded level is decoded again by the reader's
// decoder, so the losses of the block format show. No size limit and no
// notices, unlike the writer. Any thread; block levels are encoded in bands.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/dds/dds_header.h"

#include <cstddef>
#include <vector>

namespace velmor::dds {

struct PreviewLevel {
    PixelBuffer image;               // RGBA8, the decoded level
    std::size_t encoded_bytes = 0;   // the level's pixel data in the file, header not counted
};

struct Preview {
    Compression compression = Compression::bc1;  // never automatic
    std::vector<PreviewLevel> levels;            // largest first
};

// Automatic compression is decided from the pixels as the writer does.
// Throws std::runtime_error ("Cannot write an empty document as a DDS
// texture" for an empty document).
[[nodiscard]] Preview preview_levels(const Document& document, Compression compression, bool mipmaps);

}  // namespace velmor::dds
