#pragma once

// Photoshop image resource blocks as JPEG (APP13), TIFF (tag 34377) and other
// containers carry them: tagged records of resolution, captions, IPTC, EXIF,
// XMP, thumbnails and more. The PSD reader keeps its own strict section
// reader; this one reads whatever a block holds up to its first damage.
// Nothing here throws but std::bad_alloc.

#include "formats/metadata/metadata_privacy.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmor::metadata {

struct IrbResource {
    std::uint32_t signature = 0x3842494D;  // the four signature bytes big-endian; "8BIM"
    std::uint16_t id = 0;
    std::string name;                // the Pascal name's bytes, unconverted
    std::vector<std::uint8_t> data;  // without the pad byte

    friend bool operator==(const IrbResource&, const IrbResource&) = default;
};

// The resources in block order, up to the first that cannot be read: an
// unknown signature (8BIM, 8B64, AgHg, DCSR, PHUT and MeSa are known), a name
// or size cut off, data past the end, or the 4096th resource.
[[nodiscard]] std::vector<IrbResource> parse_irb(std::span<const std::uint8_t> bytes);

// The resources back to back, signatures as held, names cut to 255 bytes,
// name fields and data padded to even lengths.
[[nodiscard]] std::vector<std::uint8_t> write_irb(std::span<const IrbResource> resources);

// "Resolution" for 1005; "Path information" for 2000 to 2997, "Plug-in
// resource" for 4000 to 4999, otherwise "Resource <id>" for ids not in the table.
[[nodiscard]] std::string psd_resource_name(std::uint16_t id);
[[nodiscard]] MetadataPrivacy psd_resource_privacy(std::uint16_t id) noexcept;

// The JPEG of a thumbnail resource (1033, 1036): the data after its 28-byte
// header when the header says JPEG (format 1) and the JPEG start marker
// follows; otherwise empty.
[[nodiscard]] std::vector<std::uint8_t> psd_thumbnail_jpeg(std::span<const std::uint8_t> data);

}  // namespace velmor::metadata
