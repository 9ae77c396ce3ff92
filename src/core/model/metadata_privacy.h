#pragma once

// The privacy class of one metadata item (an EXIF tag, an IIM dataset, a
// Photoshop image resource, an XMP property, an item noticed in a file),
// shown with every metadata row.

#include <cstdint>
#include <string_view>

namespace velmor {

enum class MetadataPrivacy : std::uint8_t {
    none = 0,
    location = 1,
    deviceIdentity = 2,
    personal = 3,
    hiddenImage = 4,
    editHistory = 5,
    machineInfo = 6,
    timestamp = 7,
    aiPrompt = 8,
    provenance = 9,
    watermark = 10,
};

// The class's identifier token; "none" for class 0 and for any value above 10.
[[nodiscard]] constexpr std::string_view privacy_class_id(MetadataPrivacy privacy) noexcept {
    switch (privacy) {
    case MetadataPrivacy::location: return "location";
    case MetadataPrivacy::deviceIdentity: return "deviceIdentity";
    case MetadataPrivacy::personal: return "personal";
    case MetadataPrivacy::hiddenImage: return "hiddenImage";
    case MetadataPrivacy::editHistory: return "editHistory";
    case MetadataPrivacy::machineInfo: return "machineInfo";
    case MetadataPrivacy::timestamp: return "timestamp";
    case MetadataPrivacy::aiPrompt: return "aiPrompt";
    case MetadataPrivacy::provenance: return "provenance";
    case MetadataPrivacy::watermark: return "watermark";
    default: return "none";
    }
}

}  // namespace velmor
