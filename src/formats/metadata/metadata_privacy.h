#pragma once

// The privacy class of one metadata item (an EXIF tag, an IIM dataset, a
// Photoshop image resource, an XMP property), shown with every metadata row.

#include <cstdint>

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

}  // namespace velmor
