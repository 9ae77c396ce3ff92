#pragma once

// Names, privacy classes and display texts of TIFF/EXIF tags: one row per
// directory entry in the file-information views ("f/2.8", "1/250 s",
// "Fired, auto", GPS positions in degrees, minutes and seconds). Pure
// functions over constant tables; any thread may call them. Nothing here
// throws but std::bad_alloc.

#include "formats/metadata/metadata_privacy.h"
#include "formats/metadata/tiff_stream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::metadata {

// "IFD0", "IFD1 (thumbnail)", "Exif", "GPS", "Interop", "SubIFD", "Page IFD";
// "IFD" for any other value.
[[nodiscard]] std::string_view ifd_kind_label(IfdKind kind) noexcept;

// The catalog name: GPS directories look only at the GPS tags, Interop
// directories at the Interop tags, every other kind at the image and Exif
// tags together.
[[nodiscard]] std::optional<std::string_view> exif_tag_name(IfdKind kind, std::uint16_t tag) noexcept;
// The catalog name, or "Tag 0x%04X" for a tag the catalog lacks.
[[nodiscard]] std::string exif_tag_display_name(IfdKind kind, std::uint16_t tag);
// The tag of a catalog name, compared exactly, in the one table of the kind
// (IFD0 the image tags, Exif, GPS, Interop); none for any other kind.
[[nodiscard]] std::optional<std::uint16_t> exif_tag_by_name(IfdKind kind, std::string_view name) noexcept;
// Every tag of a GPS directory is `location`; otherwise the catalog's class,
// `none` for a tag it lacks.
[[nodiscard]] MetadataPrivacy exif_tag_privacy(IfdKind kind, std::uint16_t tag) noexcept;

// The display text of an entry's value read under the directory kind; an
// unreadable value falls back to its generic text (an enumerated one to "").
[[nodiscard]] std::string format_exif_value(const TiffStream& stream, IfdKind kind, const TiffEntry& entry);

// "2024:03:05 10:11:12" as "2024-03-05 10:11:12" (also the date alone);
// anything else unchanged.
[[nodiscard]] std::string exif_date_display(std::string text);
// "+02" as "+02:00"; anything else unchanged.
[[nodiscard]] std::string exif_offset_display(std::string text);

// The decimal position of the first GPS directory: degrees (negative south
// and west), metres (negative below sea level); none without the entry or
// its first value.
[[nodiscard]] std::optional<double> gps_latitude(const TiffStream& stream) noexcept;
[[nodiscard]] std::optional<double> gps_longitude(const TiffStream& stream) noexcept;
[[nodiscard]] std::optional<double> gps_altitude(const TiffStream& stream) noexcept;

}  // namespace velmor::metadata
