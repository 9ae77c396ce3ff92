#pragma once

// IPTC-IIM metadata: a flat run of datasets addressed by record and dataset
// number (2:25 for keywords), as Photoshop image resource 1028, TIFF tag
// 33723 and PNG text chunks carry it. Plain values; nothing here throws but
// std::bad_alloc.

#include "formats/metadata/metadata_privacy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

// The byte that opens every dataset.
inline constexpr std::uint8_t kTagMarker = 0x1C;
// The value of dataset 1:90 (coded character set) that declares UTF-8: ESC % G.
inline constexpr std::array<std::uint8_t, 3> kUtf8Escape{0x1B, 0x25, 0x47};

struct IimDataset {
    std::uint8_t record = 0;
    std::uint8_t number = 0;
    std::vector<std::uint8_t> data;  // the value exactly as stored

    friend bool operator==(const IimDataset&, const IimDataset&) = default;
};

struct IimBlock {
    std::vector<IimDataset> datasets;  // in block order; numbers may repeat (keywords)
    bool utf8 = false;                 // texts are UTF-8, else a legacy 8-bit set

    // The UTF-8 texts of every dataset with the record and number, in order;
    // trailing zero bytes are dropped.
    [[nodiscard]] std::vector<std::string> values(std::uint8_t record, std::uint8_t number) const;
    // The text of the first such dataset, or "".
    [[nodiscard]] std::string value(std::uint8_t record, std::uint8_t number) const;
    // Replaces the datasets of the record and number, in place of the first
    // one, by one dataset per non-empty string. When any was added to a block
    // that was not UTF-8, the other record-2 texts are converted and the block
    // becomes UTF-8.
    void set_values(std::uint8_t record, std::uint8_t number, std::span<const std::string> texts);
    // Removes every dataset with the record and number.
    void erase(std::uint8_t record, std::uint8_t number);
    // True when nothing but the versions (1:0, 2:0) and the character set (1:90) is held.
    [[nodiscard]] bool empty() const noexcept;

    friend bool operator==(const IimBlock&, const IimBlock&) = default;
};

// The datasets read up to the first malformed one (a missing marker, a bad
// extended length, data past the end) or the 8192nd; no block when the bytes
// do not begin with a dataset.
[[nodiscard]] std::optional<IimBlock> parse_iim(std::span<const std::uint8_t> bytes);

// Record 1 (but 1:90), the UTF-8 declaration when `utf8` is set, the 2:0
// version (version 4 when the block has none), then the rest in block order.
// Data longer than 32767 bytes takes an extended length.
[[nodiscard]] std::vector<std::uint8_t> write_iim(const IimBlock& block);

// A dataset's text in UTF-8, trailing zero bytes dropped.
[[nodiscard]] std::string iim_text(const IimBlock& block, const IimDataset& dataset);

// Well-formed UTF-8 unchanged, anything else read as ISO 8859-1.
[[nodiscard]] std::string legacy_text_to_utf8(std::span<const std::uint8_t> bytes);

// "Keywords" for 2:25; a dataset the table lacks gives "record:number".
[[nodiscard]] std::string iim_dataset_name(std::uint8_t record, std::uint8_t number);
[[nodiscard]] MetadataPrivacy iim_dataset_privacy(std::uint8_t record, std::uint8_t number) noexcept;
// Dates CCYYMMDD as CCYY-MM-DD, times HHMMSS[±HHMM] as HH:MM:SS[±HH:MM];
// everything else unchanged.
[[nodiscard]] std::string iim_display_text(std::uint8_t record, std::uint8_t number, std::string_view text);

// The MD5 digest of an IIM block, as the caption-digest resource (1061) stores it.
[[nodiscard]] std::array<std::uint8_t, 16> iim_digest(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velmor::metadata
