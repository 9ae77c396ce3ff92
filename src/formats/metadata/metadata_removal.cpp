/*
 * Clears fields of the file information outright, or edits the parsed EXIF and XMP data and stores
 * it again. The two selective removals work on several carriers of the same facts, so each carrier
 * is tried whatever the others gave, and the results are combined into one flag. A carrier in
 * which nothing matched is not rewritten.
 */
#include "formats/metadata/metadata_removal.h"

#include "formats/metadata/file_info_packet_p.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velmor::metadata {

namespace {

constexpr std::string_view kExifSchema = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kCameraRaw = "http://ns.adobe.com/camera-raw-settings/1.0/";

}  // namespace

void strip_file_info(DocumentFileInfo& info, bool keep_color_profile) {
    info.xmp = nullptr;
    info.exif = nullptr;
    info.iptc = nullptr;
    info.iptc_digest.reset();
    info.copyright_flag.reset();
    info.url.clear();
    info.texts.clear();
    info.opaque_resources.clear();
    info.observed.clear();
    info.stripped = true;
    if (!keep_color_profile) {
        info.chunks.clear();
        info.icc_profile = nullptr;
        info.icc_note.clear();
    }
}

void strip_metadata(Document& document, bool keep_color_profile) {
    strip_file_info(document.file_info(), keep_color_profile);
    // The profile is held in two places, the file information and the colour state, and both must
    // be cleared.
    if (!keep_color_profile) {
        document.color_state().icc_profile.clear();
    }
}

bool remove_location(DocumentFileInfo& info) {
    bool removed = false;
    if (info.exif) {
        // A block that does not parse is skipped, but the XMP step below still runs.
        if (std::optional<TiffStream> stream = parse_tiff(*info.exif)) {
            const auto gps = [](const TiffIfd& ifd) { return ifd.kind == IfdKind::gps; };
            if (std::any_of(stream->ifds.begin(), stream->ifds.end(), gps)) {
                std::erase_if(stream->ifds, gps);
                const std::vector<std::uint8_t> bytes = write_tiff(*stream);
                // A new block replaces the pointer instead of changing the shared bytes, so other
                // holders of the old block keep it unchanged.
                info.exif = std::make_shared<const std::vector<std::uint8_t>>(bytes);
                removed = true;
            }
        }
    }
    XmpPacket packet = packet_of(info);
    // The packet is a separate value; without the store the erased properties would remain in the
    // file information.
    if (packet.erase_matching(kExifSchema, "GPS") > 0) {
        store_packet(info, packet);
        removed = true;
    }
    return removed;
}

bool remove_edit_history(DocumentFileInfo& info) {
    struct Property {
        std::string_view namespace_uri;
        std::string_view name;
    };
    constexpr std::array<Property, 9> kHistory{{
        {kMediaManagement, "History"},
        {kMediaManagement, "DerivedFrom"},
        {kMediaManagement, "OriginalDocumentID"},
        {kMediaManagement, "Ingredients"},
        {kMediaManagement, "Pantry"},
        {kMediaManagement, "Manifest"},
        {kPhotoshop, "DocumentAncestors"},
        {kPhotoshop, "TextLayers"},
        {kPhotoshop, "History"},
    }};
    XmpPacket packet = packet_of(info);
    bool removed_property = false;
    for (const Property& property : kHistory) {
        // The erase call stands left of the ||, so it runs for each property; the other way round,
        // the first success would skip the remaining ones.
        removed_property = packet.erase(property.namespace_uri, property.name) || removed_property;
    }
    removed_property = packet.erase_matching(kCameraRaw, "") > 0 || removed_property;
    if (removed_property) {
        store_packet(info, packet);
    }
    // Image resources are kept apart from the XMP packet, so they are erased even when no property
    // matched, and count towards the result.
    const std::size_t resources = std::erase_if(info.opaque_resources, [](const auto& resource) {
        return resource.first == 1086 || resource.first == 1087 || resource.first == 8000;
    });
    return removed_property || resources > 0;
}

}  // namespace velmor::metadata
