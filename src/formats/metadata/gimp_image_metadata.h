#pragma once

// GIMP's image metadata document (the "gimp-image-metadata" parasite): one
// <tag> per item, named in Exiv2's dotted scheme (Exif.Photo.FNumber,
// Xmp.dc.title, Iptc.Application2.Keywords), every value plain text. Turned
// into an XMP packet, a big-endian EXIF stream and an IIM block. Pure
// functions; any thread may call them. Bad input never throws; only
// std::bad_alloc leaves them.

#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::metadata {

struct GimpImageMetadata {
    std::optional<XmpPacket> xmp_packet;  // when a property survives pruning
    std::vector<std::uint8_t> exif_bytes;  // "MM" TIFF stream; empty without EXIF items
    std::vector<std::uint8_t> iptc_bytes;  // record-2 datasets; empty without IPTC items
};

// Only the root <metadata> element's direct <namespace> and <tag> children
// are read, at most 20000 tags; unusable items are skipped silently.
[[nodiscard]] GimpImageMetadata parse_gimp_image_metadata(std::span<const std::uint8_t> bytes);

// Appends to `target` deep copies of the source properties it lacks (same
// namespace URI and name) and the prefixes of URIs it does not map; returns
// how many properties were appended.
std::size_t add_missing_xmp_properties(XmpPacket& target, const XmpPacket& source);

// The Exif directory's signed rational tags (ShutterSpeedValue,
// BrightnessValue, ExposureBiasValue, Temperature, WaterDepth,
// CameraElevationAngle).
[[nodiscard]] bool is_signed_rational_tag(IfdKind kind, std::uint16_t tag) noexcept;

}  // namespace velmor::metadata
