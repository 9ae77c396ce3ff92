#pragma once

// A document's file information as one flat, ordered list of display rows:
// every EXIF tag, XMP value, IPTC-IIM dataset, Photoshop rights field and
// image resource, the ICC profile's header and texts, the PNG colour chunks,
// the free texts and the items noticed on reading, each with its group,
// name, value text, source and privacy class. The File Info view and the
// scripts' metadata entries both rely on this order and these texts. Pure
// functions over read-only inputs; any thread may call them.

#include "core/model/document_neighbours.h"
#include "formats/metadata/metadata_privacy.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace velmor::metadata {

struct MetadataEntry {
    std::string group;   // "EXIF GPS", "XMP dc", "IPTC-IIM", "Photoshop", "ICC profile", "PNG color", ...
    std::string name;    // tag name, property path, dataset name, resource label, chunk type, keyword
    std::string value;   // at most 65536 bytes, then "..."
    std::string source;  // "EXIF", "XMP", "IPTC", "8BIM 1061", "embedded", "PNG chunk", ...
    MetadataPrivacy privacy = MetadataPrivacy::none;

    friend bool operator==(const MetadataEntry&, const MetadataEntry&) = default;
};

// The rows in the order EXIF, XMP, IPTC-IIM, Photoshop, ICC profile, PNG
// colour chunks, free texts, observed items; never sorted or merged.
// `icc_profile` is the document's current profile (empty when it has none);
// without it the profile recorded from the source file is described. A
// damaged block gives its rows as far as it reads, never an error.
[[nodiscard]] std::vector<MetadataEntry> describe_file_info(const DocumentFileInfo& info,
                                                            std::span<const std::uint8_t> icc_profile);

// The number of rows per privacy class, ascending by class; `none` never counted.
[[nodiscard]] std::map<MetadataPrivacy, std::uint64_t> privacy_summary(std::span<const MetadataEntry> entries);

}  // namespace velmor::metadata
