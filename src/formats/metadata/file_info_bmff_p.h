#pragma once

// The ISO base media file format as the file-information reader walks it:
// boxes, the items of a HEIF meta box, and the CR3 Canon boxes merged into one
// TIFF stream. Payloads are spans into the caller's bytes.

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/tiff_stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmor::metadata {

struct Box {
    std::string type;  // the four type bytes
    std::span<const std::uint8_t> payload;  // after the 8- or 16-byte header
    std::uint64_t offset = 0;  // the base offset plus the box's position in the span
    std::uint64_t size = 0;    // header included
};

struct HeifItem {
    std::uint32_t id = 0;
    std::string type;          // from infe; empty for an item only iloc names
    std::string content_type;  // of a "mime" item
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // offset, length
    std::uint32_t construction_method = 0;  // 0 the file, 1 the idat box
    std::uint64_t base_offset = 0;
    std::vector<std::uint16_t> properties;  // 1-based ipco indexes, in association order
};

// At most 4096 boxes; the walk ends at the first header that does not fit.
[[nodiscard]] std::vector<Box> parse_boxes(std::span<const std::uint8_t> bytes, std::uint64_t base_offset);
// The first directory of a CMT box's TIFF stream into the `kind` directory
// of `stream`: tags already there and structure tags are not copied, and a
// stream of the other byte order is dropped.
void merge_cr3_tiff(std::span<const std::uint8_t> payload, IfdKind kind, TiffStream& stream);
// The item's bytes from the file or the idat payload; empty when they cannot
// be assembled or pass 256 MiB.
[[nodiscard]] std::vector<std::uint8_t> heif_item_bytes(std::span<const std::uint8_t> file, const HeifItem& item,
                                                        std::span<const std::uint8_t> idat);
// HEIF, AVIF and CR3: the top-level boxes, the XMP and C2PA uuid boxes, the
// Canon EXIF and maker note, and the meta box's items and properties.
void extract_bmff(std::span<const std::uint8_t> bytes, Builder& builder);

}  // namespace velmor::metadata
