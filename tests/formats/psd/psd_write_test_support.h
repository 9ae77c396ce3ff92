#pragma once

// Small readers for checking files and sections the PSD writers produce:
// the sections of a flat file, the planes of an image data section with its
// row lengths, and the merged image read back through the flat reader.

#include "core/model/document.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/document_resources.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd::testing {

struct ImageDataSection {
    std::uint16_t compression = 0;
    std::vector<std::size_t> row_lengths;  // RLE only, in table order
    std::vector<std::vector<std::uint8_t>> planes;
};

// Reads a whole image data section of `planes` planes of `height` rows of
// `row_bytes` bytes and checks that nothing follows it.
inline ImageDataSection read_image_data(std::span<const std::uint8_t> bytes, std::size_t planes, int height,
                                        std::size_t row_bytes, bool psb) {
    BigEndianReader reader(bytes);
    ImageDataSection section;
    section.compression = reader.read_u16();
    const std::size_t rows = planes * static_cast<std::size_t>(height);
    if (section.compression == kCompressionRle) {
        for (std::size_t r = 0; r < rows; ++r) {
            section.row_lengths.push_back(psb ? reader.read_u32() : reader.read_u16());
        }
    }
    for (std::size_t p = 0; p < planes; ++p) {
        std::vector<std::uint8_t> plane;
        for (int y = 0; y < height; ++y) {
            if (section.compression == kCompressionRle) {
                const std::size_t length =
                    section.row_lengths[p * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)];
                const std::vector<std::uint8_t> row = decode_packbits(reader.read_span(length), row_bytes);
                plane.insert(plane.end(), row.begin(), row.end());
            } else {
                const std::span<const std::uint8_t> row = reader.read_span(row_bytes);
                plane.insert(plane.end(), row.begin(), row.end());
            }
        }
        section.planes.push_back(std::move(plane));
    }
    if (reader.remaining() != 0) {
        throw std::runtime_error("image data section has trailing bytes");
    }
    return section;
}

struct FlatFileSections {
    Header header;
    std::vector<std::uint8_t> color_mode_data;
    std::vector<std::uint8_t> resources;
    std::uint64_t layer_section_length = 0;
    std::size_t layer_length_field_bytes = 0;
    std::size_t image_data_offset = 0;
};

inline FlatFileSections read_flat_sections(std::span<const std::uint8_t> file) {
    BigEndianReader reader(file);
    FlatFileSections sections;
    sections.header = read_header(reader);
    sections.color_mode_data = read_length_block(reader, "color mode data");
    sections.resources = read_length_block(reader, "image resources");
    const std::size_t before = reader.position();
    sections.layer_section_length = sections.header.psb ? reader.read_u64() : reader.read_u32();
    sections.layer_length_field_bytes = reader.position() - before;
    reader.skip(static_cast<std::size_t>(sections.layer_section_length));
    sections.image_data_offset = reader.position();
    return sections;
}

// The merged image of a flat file as the flat reader opens it.
inline Document read_back_flat(std::span<const std::uint8_t> file, bool keep_deep) {
    const FlatFileSections sections = read_flat_sections(file);
    BigEndianReader reader(file.subspan(sections.image_data_offset));
    const CmykColorConverter converter{};
    const ParsedCompositeChannelResources parsed = parse_composite_channel_resources(sections.resources);
    return read_flat_composite(reader, sections.header, converter, parsed, false, nullptr, keep_deep, false);
}

// The ids of a resource section in order.
inline std::vector<std::uint16_t> resource_ids(std::span<const std::uint8_t> section) {
    const std::optional<std::vector<ImageResource>> parsed = read_image_resources(section);
    std::vector<std::uint16_t> ids;
    if (parsed) {
        for (const ImageResource& r : *parsed) {
            ids.push_back(r.id);
        }
    }
    return ids;
}

}  // namespace velmor::psd::testing
