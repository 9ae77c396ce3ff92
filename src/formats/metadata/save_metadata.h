#pragma once

// The metadata an exported flat image carries: the document's file
// information reduced by the export's metadata policy and brought in line
// with the written pixels (orientation, size, resolution, no thumbnail).
// Functions of their inputs, any thread; nothing throws but std::bad_alloc.

#include "core/model/document.h"
#include "formats/metadata/file_info_stamp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::metadata {

// What the written file receives of the document's file information; every
// policy keeps the colour profile and the PNG colour chunks.
enum class MetadataPolicy : std::uint8_t {
    all = 0,        // "all"
    copyright = 1,  // "copyright": author, rights and contact details only
    none = 2,       // "none"
    basic = 3,      // "basic": only what the save stamp writes
};

struct SaveMetadata {
    std::vector<std::uint8_t> exif;  // a TIFF stream without "Exif" prefix; empty when none
    std::string xmp;                 // a serialized packet; empty when none
    std::vector<std::uint8_t> iptc;
    std::optional<std::array<std::uint8_t, 16>> iptc_digest;  // absent: writers compute it
    std::vector<FileInfoText> texts;
    std::vector<FileInfoChunk> chunks;  // PNG colour chunks
    std::vector<std::uint8_t> icc_profile;
    // Sentences naming what could not be carried over, for the export report.
    std::vector<std::string> notices;

    // `iptc_digest` and `notices` do not count.
    [[nodiscard]] bool empty() const noexcept {
        return exif.empty() && xmp.empty() && iptc.empty() && texts.empty() && chunks.empty() &&
               icc_profile.empty();
    }
};

// The metadata for an image of `width` x `height` pixels written from the
// document. "basic" stamps an empty record with `stamp` (nothing without
// one) and `stamp_document`, whose format callers set to the written file's
// MIME type. Unreadable blocks are left out.
[[nodiscard]] SaveMetadata prepare_save_metadata(const Document& document, MetadataPolicy policy, int width,
                                                 int height, const SaveStamp* stamp,
                                                 const SaveStampDocument* stamp_document);

}  // namespace velmor::metadata
