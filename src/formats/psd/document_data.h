#pragma once

// Photoshop document data: the run of tagged blocks that TIFF and PDF files
// written by Photoshop carry after their signature string ("Layr", "Lr16" or
// "Lr32" with the layer records, "LMsk", other document-level blocks), read in
// place and turned, with what the host file says of the composite, into the
// bytes of a complete PSD or PSB file for the PSD reader. Pure functions; the
// parsed views point into the caller's bytes, which must outlive them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct DocumentDataBlock {
    std::string key;                      // reading order; reversed back for little-endian blocks
    std::span<const std::uint8_t> payload;  // in the block's own byte order
    bool length_is_u64 = false;
};

struct DocumentData {
    bool little_endian = false;  // blocks were seen, and in "MIB8"/"46B8" form
    bool large_document = false;
    std::vector<DocumentDataBlock> blocks;
};

// What the host file says of the composite.
struct DocumentDataShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t depth = 8;       // 8, 16 or 32
    std::uint16_t color_mode = 3;  // PSD colour mode number
    std::uint16_t color_channels = 3;
    // The data's "Alph" block holds the saved channels, to be rebuilt as
    // channels (PDF data); otherwise it is kept as an ordinary block.
    bool saved_channels_in_data = false;
    // One plane of width × height × depth / 8 samples per spot channel, in
    // order; an empty plane when the host could not supply it.
    std::vector<std::vector<std::uint8_t>> spot_planes;
};

// The host's sentences; a null note is not given.
struct DocumentDataMessages {
    const char* mixed_byte_orders;
    const char* cut_short;
    const char* no_layers;
    const char* too_large;
    const char* unconverted_note;
    const char* saved_channels_note;
};

// `bytes` follow the 36-byte signature string. Throws std::runtime_error
// carrying mixed_byte_orders or cut_short; a short tail or an unknown
// signature ends the run quietly.
[[nodiscard]] DocumentData parse_document_data(std::span<const std::uint8_t> bytes, bool large_document,
                                               const DocumentDataMessages& messages);

// Some layer block holds a layer count other than 0.
[[nodiscard]] bool document_data_holds_layers(const DocumentData& data) noexcept;

// The PSD (PSB for large documents) file: header from the shape, the host's
// framed image `resources`, the layer and mask section from the blocks, and
// an empty image-data section, or the saved channels of an "Alph" block
// rebuilt as alpha and spot channels with their resources (1006, 1045, 1053,
// 1077); saved channels that cannot be rebuilt are left out with
// saved_channels_note. Little-endian blocks are converted to
// big-endian; those that do not convert (and record blocks inside the
// layer information that do not) are left out, with unconverted_note
// appended once to `notes` (may be null). Throws std::runtime_error carrying
// no_layers or too_large, or "The TIFF's Photoshop layer records are
// damaged" when little-endian layer records do not convert.
[[nodiscard]] std::vector<std::uint8_t> photoshop_document_from_document_data(const DocumentData& data,
                                                                            const DocumentDataShape& shape,
                                                                            std::vector<std::uint8_t> resources,
                                                                            const DocumentDataMessages& messages,
                                                                            std::vector<std::string>* notes);

}  // namespace velmor::psd
