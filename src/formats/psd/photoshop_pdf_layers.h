#pragma once

// The layer data a PDF keeps so that it reopens with its layers: the layered
// TIFF's document data blocks, the image resources, the flattened image as
// separate planes and the ICC profile, made from the document's layered PSD.
// Runs on the export's thread; no shared state.

#include "core/model/document.h"
#include "formats/psd/layered_tiff_writer.h"

#include <cstdint>
#include <vector>

namespace velmor::psd {

struct PhotoshopPdfLayers {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 8;  // 8 or 16
    std::vector<std::uint8_t> image_resources;  // framed records, alpha and display resources left out
    std::vector<std::uint8_t> document_data;    // "8BIM" blocks, layer count positive
    // Red, green and blue: width × height × depth / 8 big-endian samples each.
    std::vector<std::vector<std::uint8_t>> composite_planes;
    std::vector<std::uint8_t> alpha_plane;  // the same form; empty when opaque
    std::vector<std::uint8_t> icc_profile;  // empty when the document has none
};

// Throws std::runtime_error: "Layers for reopening are not kept for a 32-bit
// document: Photoshop keeps them up to 16 bits.", "Layers for reopening are
// kept only up to 30000 pixels wide and high, as in Photoshop.", "Velmor
// writes layered TIFF files in RGB only", "The document has no layers to
// write", and the PSD writer's errors.
[[nodiscard]] PhotoshopPdfLayers photoshop_pdf_layers(const Document& document,
                                                      const LayeredTiffWriteOptions& options);

}  // namespace velmor::psd
