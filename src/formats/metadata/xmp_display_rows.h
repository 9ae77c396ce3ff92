#pragma once

// An XMP packet as the file-information views list it: one labelled value
// per simple value, array item and structure field, each with the privacy
// class of its top-level property. Pure functions; any thread may call them.
// Nothing here throws but std::bad_alloc.

#include "formats/metadata/metadata_privacy.h"
#include "formats/metadata/xmp_packet.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

struct XmpRow {
    std::string path;           // dc:title[de], dc:creator[2], xmpMM:History[1]/stEvt:action
    std::string value;          // after xmp_date_display
    std::string namespace_uri;  // of the top-level property
    std::string name;           // local name of the top-level property
    MetadataPrivacy privacy = MetadataPrivacy::none;
};

// The rows in packet order, depth first within a property; values nested
// more than 32 levels deep give no rows.
[[nodiscard]] std::vector<XmpRow> flatten_xmp(const XmpPacket& packet);

// The class of a top-level property; `none` for any pair the table lacks.
[[nodiscard]] MetadataPrivacy xmp_property_privacy(std::string_view namespace_uri, std::string_view name) noexcept;

// A date-time with a zone offset of four digits ("+0130") or two ("+05")
// gets its offset in the "+01:30" form; anything else is unchanged.
[[nodiscard]] std::string xmp_date_display(std::string text);

// True when the last path part of an IPTC digital source type is
// trainedAlgorithmicMedia or compositeWithTrainedAlgorithmicMedia.
[[nodiscard]] bool is_ai_digital_source_type(std::string_view text) noexcept;

}  // namespace velmor::metadata
