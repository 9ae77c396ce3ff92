#pragma once

// The editable, descriptive view of a document's file information, merged
// from the XMP packet, the IPTC-IIM block and the EXIF block, and written
// back. This holds the members the personal save metadata uses: authors,
// copyright, the creator's e-mail and website and the PLUS data-mining
// declaration. Functions of their inputs, any thread; nothing throws but
// std::bad_alloc.

#include "core/model/document_neighbours.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

enum class CopyrightStatus : std::uint8_t {
    unknown = 0,
    copyrighted = 1,
    public_domain = 2,
};

// UTF-8 texts; every list keeps its order.
struct FileInfoFields {
    std::vector<std::string> authors;  // dc:creator, IIM 2:80, EXIF Artist
    CopyrightStatus copyright_status = CopyrightStatus::unknown;  // xmpRights:Marked
    std::string copyright_notice;  // dc:rights, IIM 2:116, EXIF Copyright
    std::string data_mining;       // plus:DataMining
    std::string contact_email;     // Iptc4xmpCore:CreatorContactInfo CiEmailWork
    std::string contact_url;       // Iptc4xmpCore:CreatorContactInfo CiUrlWork

    bool operator==(const FileInfoFields& other) const = default;
};

// The nine PLUS data-mining terms, each as its full URI, in index order.
extern const std::array<std::string_view, 9> kDataMiningValues;

// The index of the term, ASCII case ignored and surrounding white space
// stripped; nothing for any other text (a bare term without its URI too).
[[nodiscard]] std::optional<std::size_t> data_mining_value_index(std::string_view text) noexcept;

// The items in order, each after "; " once the text is not empty (an empty
// first item adds nothing), as one text field holds a list.
[[nodiscard]] std::string joined_items(const std::vector<std::string>& items);

// The XMP value of each member, else the IIM one, else the EXIF one. Blocks
// that are absent or do not parse give nothing. The copyright status is
// copyrighted also when only the Photoshop copyright flag is set.
[[nodiscard]] FileInfoFields read_fields(const DocumentFileInfo& info);

// Writes what differs between `before` (what read_fields gave) and `after`
// into the XMP packet (a new one when there is none or it does not parse)
// and the copyright flag, and the authors and copyright notice into EXIF and
// IIM blocks that exist and parse. False, touching nothing, when the two are equal.
bool apply_fields(DocumentFileInfo& info, const FileInfoFields& before, const FileInfoFields& after);

}  // namespace velmor::metadata
