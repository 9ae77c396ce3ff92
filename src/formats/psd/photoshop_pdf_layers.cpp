/*
 * Writes the document as a layered PSD in memory, takes those bytes apart again and sorts the
 * parts into the data a PDF keeps. Depth and size are tested before the write, so a document that
 * cannot be kept costs no work. The image resources take a detour through
 * without_channel_resources, which walks the framed records and copies those that do not concern
 * saved channels.
 */
#include "formats/psd/photoshop_pdf_layers.h"

#include "formats/psd/document_reader.h"
#include "formats/psd/layered_tiff_parts_p.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr const char* kDepth =
    "Layers for reopening are not kept for a 32-bit document: Photoshop keeps them up to 16 bits.";
constexpr const char* kSize = "Layers for reopening are kept only up to 30000 pixels wide and high, as in Photoshop.";
constexpr std::uint32_t kLargestSide = 30000;

// The PDF's channels are the composite's alone, so the resources that
// describe saved channels would name channels the file does not have.
bool describes_saved_channels(std::uint16_t id) {
    return id == 1006 || id == 1007 || id == 1045 || id == 1053 || id == 1077;
}

std::vector<std::uint8_t> without_channel_resources(std::span<const std::uint8_t> records) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    // The shortest record is 12 bytes: signature 4, id 2, empty name 2, length 4. A shorter tail
    // ends the walk uncopied.
    while (records.size() - at >= 12) {
        const std::uint16_t id = static_cast<std::uint16_t>((records[at + 4] << 8) | records[at + 5]);
        // The length byte counts towards the even total: an empty name takes 2 bytes, a name of 4
        // characters takes 5 and so 6.
        std::size_t name = 1 + records[at + 6];
        name += name % 2;
        const std::size_t length_at = at + 6 + name;
        if (length_at + 4 > records.size()) {
            break;
        }
        const std::size_t length = (std::size_t(records[length_at]) << 24) | (std::size_t(records[length_at + 1]) << 16) |
                                   (std::size_t(records[length_at + 2]) << 8) | std::size_t(records[length_at + 3]);
        // With at 0, an empty name and 5 data bytes, the record ends at 8 + 4 + 5 + 1 = 18. The
        // cap keeps an overlong length inside the span.
        const std::size_t end = std::min(records.size(), length_at + 4 + length + length % 2);
        if (!describes_saved_channels(id)) {
            out.insert(out.end(), records.begin() + static_cast<std::ptrdiff_t>(at),
                       records.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return out;
}

}  // namespace

PhotoshopPdfLayers photoshop_pdf_layers(const Document& document, const LayeredTiffWriteOptions& options) {
    if (document.color_state().depth == BitDepth::f32) {
        throw std::runtime_error(kDepth);
    }
    if (static_cast<std::uint32_t>(std::max(document.width(), document.height())) > kLargestSide) {
        throw std::runtime_error(kSize);
    }
    WriteOptions write;
    write.psb = false;
    write.keep_source_color_mode = false;
    write.progress = options.progress;
    const std::vector<std::uint8_t> psd = DocumentIo::write_layered_rgb8(document, std::move(write));
    PsdParts parts = split_psd(psd);
    if (parts.header.depth != 8 && parts.header.depth != 16) {
        throw std::runtime_error(kDepth);
    }
    // Without this test, resize(3) below would add empty planes.
    if (parts.planes.size() < 3) {
        throw std::runtime_error("Velmor writes layered TIFF files in RGB only");
    }
    PhotoshopPdfLayers layers;
    layers.width = parts.header.width;
    layers.height = parts.header.height;
    layers.depth = parts.header.depth;
    bool negative_count = false;
    layers.document_data = document_data_blocks(parts, true, negative_count);
    layers.image_resources = without_channel_resources(tiff_image_resources(parts.image_resources));
    // A negative layer count marks the fourth plane as the merged transparency. It has to be moved
    // out before resize drops it; with a positive count it is discarded.
    if (negative_count && parts.planes.size() > 3) {
        layers.alpha_plane = std::move(parts.planes[3]);
    }
    parts.planes.resize(3);
    layers.composite_planes = std::move(parts.planes);
    layers.icc_profile = document.color_state().icc_profile;
    return layers;
}

}  // namespace velmor::psd
