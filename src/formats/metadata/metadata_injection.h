#pragma once

// Prepared metadata spliced into an encoded flat image file. The writers
// replace rather than add: metadata of the kinds they write is removed from
// the encoded file first. A file that is not well formed comes back
// unchanged. Functions of their inputs, any thread; nothing throws but
// std::bad_alloc.

#include "formats/metadata/save_metadata.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

// The finished file for the extension (lower case, no dot): JPEG is
// rewritten, PNG and GIF get new chunks and blocks, WebP is rebuilt by
// libwebp's muxer, TIFF gets a new first directory appended; any other
// extension or an empty `metadata` comes back unchanged. PNG takes the
// profile, colour chunks, EXIF, XMP and texts; WebP the profile, EXIF and
// XMP; GIF the comments and XMP; TIFF the EXIF (its descriptive tags and the
// Exif and GPS directories), XMP, IPTC and the profile. Each JPEG block too
// large for the container is left out with a sentence in `notices` (when
// given) naming it.
[[nodiscard]] std::vector<std::uint8_t> inject_metadata(std::vector<std::uint8_t> bytes, std::string_view extension,
                                                        const SaveMetadata& metadata,
                                                        std::vector<std::string>* notices = nullptr);

// 0xFF, the marker, the big-endian length (payload + 2), the payload; the
// payload must hold at most 65533 bytes.
[[nodiscard]] std::vector<std::uint8_t> jpeg_segment(std::uint8_t marker, std::span<const std::uint8_t> payload);

// Resources 1028 (the IPTC bytes) and 1061 (their digest, as stored or computed).
[[nodiscard]] std::vector<std::uint8_t> iptc_irb(const SaveMetadata& metadata);

}  // namespace velmor::metadata
