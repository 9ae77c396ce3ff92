/*
 * Sorts the user metadata of a PDN file into an EXIF block, an XMP packet and plain observations,
 * after noting the header's extent when one can be read.
 */
#include <algorithm>
#include <string>

#include "formats/metadata/file_info_walkers_p.h"
#include "formats/pdn/pdn_document.h"

namespace velmor::metadata {

void extract_pdn(std::span<const std::uint8_t> bytes, Builder& builder) {
    if (const std::optional<pdn::Header> header = pdn::read_header(bytes)) {
        builder.segment("PDN3 header", 0, header->payload_offset);
    }
    const std::vector<std::pair<std::string, std::string>> entries = pdn::read_user_metadata(bytes);
    const std::vector<std::uint8_t> exif = pdn::exif_from_user_metadata(entries);
    if (!exif.empty()) {
        builder.set_exif(exif);
    }
    for (const auto& [key, value] : entries) {
        // These entries already went into the EXIF block above; listing them too would show them
        // twice.
        if (key.starts_with("$exif.")) {
            continue;
        }
        // An empty packet fails this test and ends up as an ordinary observation below.
        if (key.starts_with("$xmp.packet") && !value.empty()) {
            builder.set_xmp(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
            continue;
        }
        if (key == "$user.Palette") {
            // Colours are separated by commas, so "a,b,c" counts as 3; an empty value needs its
            // own case to give 0.
            const std::size_t colours = value.empty() ? 0 : static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) + 1;
            builder.observe("Paint.NET", "Palette", std::to_string(colours) + " colors", value.size(),
                            MetadataPrivacy::none);
            continue;
        }
        // Only the shown text is cut at 200 bytes; the size passed along is the full one.
        builder.observe("Paint.NET", key, value.size() > 200 ? value.substr(0, 200) + "..." : value, value.size(),
                        MetadataPrivacy::none);
    }
}

}  // namespace velmor::metadata
