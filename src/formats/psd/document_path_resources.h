#pragma once

// The document's paths as PSD image resources: the work path in 1025, each
// saved path in one of 2000 to 2997 (the resource name is the path's name)
// and the clipping path's name in 2999. Resources of paths that did not
// change are kept byte for byte, and path resources that do not read as
// path records are kept as they are.

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "formats/psd/image_resources.h"

namespace velmor::psd {

inline constexpr std::uint16_t kWorkPathResource = 1025;
inline constexpr std::uint16_t kFirstSavedPathResource = 2000;
inline constexpr std::uint16_t kLastSavedPathResource = 2997;
inline constexpr std::uint16_t kClippingPathResource = 2999;

// Adds the paths of the image resources section (without its length field)
// to the document, in file order, each remembering its resource and payload
// and not dirty. A malformed resource ends the walk; a path resource whose
// records do not read is passed over, as is a second work path.
void parse_document_path_resources(Document& document, std::span<const std::uint8_t> section);

// Makes the path resources of the list match the document's paths: saved
// paths get ascending ids in document order, resources of paths no longer
// in the document go, and 2999 names the first saved clipping path or is
// removed. Path resources stay in id order among themselves.
void upsert_document_path_resources(std::vector<ImageResource>& resources, const Document& document);

// The path's records for a canvas of that size.
[[nodiscard]] std::vector<std::uint8_t> document_path_resource_payload(const DocumentPath& path, int width,
                                                                       int height);

}  // namespace velmor::psd
