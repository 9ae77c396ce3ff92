#pragma once

// The file information of a document (XMP, EXIF, IPTC-IIM, caption digest,
// copyright flag, URL, free texts and opaque resources) as PSD image
// resources: lifted out of the preserved resources after a read, turned back
// into resources for a write, and the XMP date repair applied to every packet
// on its way out.

#include "core/model/document.h"
#include "formats/psd/image_resources.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// Resources kept verbatim as opaque file-information chunks, in this order.
inline constexpr std::array<std::uint16_t, 10> kOpaqueFileInfoResources{1033, 1036, 1051, 1057, 1059,
                                                                        1084, 1085, 1086, 1087, 8000};

// 1028, 1034, 1035, 1058, 1060, 1061, 4213 and the opaque ids.
[[nodiscard]] bool is_file_info_resource_id(std::uint16_t id) noexcept;

// Resets the document's file information (format "PSB" or "PSD", one
// segment per preserved resource) and moves the file-information resources
// out of the preserved image resources into it; the other records keep their
// bytes and order. A non-RGB file's profile (1039, 128 bytes or more) is
// also shown for reference, while its record stays preserved. Never throws
// for malformed resources.
void lift_file_info_resources(Document& document, std::uint16_t color_mode, bool psb);

// The file-information step of building the resources of a file being
// written. `resources` is the document's preserved list as parsed (empty when
// it could not be parsed). A list that still holds file-information records
// (the document was not lifted) only has the XMP dates of its 1060 records
// repaired; otherwise the file information is upserted. Throws "PSD field is
// too large: File Info text length".
void add_file_info_resources(std::vector<ImageResource>& resources, const DocumentFileInfo& info);

// 4213: the free texts as written; kinds 4 and 5 are left out.
[[nodiscard]] std::vector<std::uint8_t> file_info_texts_resource(std::span<const FileInfoText> texts);
// The texts of a 4213 payload; empty for any malformed payload or a kind of 4
// or more.
[[nodiscard]] std::vector<FileInfoText> file_info_texts_from_resource(std::span<const std::uint8_t> payload);

// Rewrites the values of the well-known XMP date properties (xmp:CreateDate,
// exif:DateTimeOriginal, photoshop:DateCreated, stEvt:when, ...) in the
// form XMP requires: "YYYY:MM:DD HH:MM" becomes "YYYY-MM-DDTHH:MM", a zone
// "+hhmm" becomes "+hh:mm". A packet that cannot be scanned to the end, or
// with elements left open, is left unchanged; never throws.
void repair_xmp_dates(std::vector<std::uint8_t>& packet);

}  // namespace velmor::psd
