#pragma once

// The payloads of the image resources that carry document-wide state, as
// read and as written: resolution (1005), grid and guides (1032), the link
// groups of the layer records (1026, with the group-enabled flags 1072), and
// the names, identifiers and display information of the saved alpha and spot
// channels stored after the merged image's colour channels (1006, 1045,
// 1053, 1007, 1077). Also turns those extra planes into document channels.
//
// Readers treat a malformed payload as absent: they return nothing, or
// change nothing.

#include "core/model/document.h"
#include "formats/psd/header.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

// 1005: under 16 bytes gives none; a resolution that is not positive and
// finite reads as 300; the units as stored.
[[nodiscard]] std::optional<DocumentPrintSettings> print_settings_from_resolution_resource(
    std::span<const std::uint8_t> payload);
// 16 bytes: each resolution clamped to 1..9999 (not positive or not finite:
// 300) in 16.16 fixed point, then its units.
[[nodiscard]] std::vector<std::uint8_t> resolution_resource_payload(const DocumentPrintSettings& settings);

struct GridAndGuides {
    DocumentGridSettings grid;
    std::vector<DocumentGuide> guides;
};

// 1032: none for a short payload, a version other than 1 or too few guide
// bytes; cycles of 0 or below read as 576; a guide byte 1 is horizontal,
// anything else vertical.
[[nodiscard]] std::optional<GridAndGuides> grid_guides_from_resource(std::span<const std::uint8_t> payload);
// Version 1, the cycles (0 or below written as 576), the count and the
// guides. Throws "PSD field is too large: guide count".
[[nodiscard]] std::vector<std::uint8_t> grid_guides_resource_payload(const DocumentGridSettings& grid,
                                                                     std::span<const DocumentGuide> guides);

// One value per layer record, bottom first (a group gives 0 for its closing
// record, then its children, then its own): the link group's number in order
// of first sight (65535 past 65534) when it has more than one member in the
// tree, else 0.
[[nodiscard]] std::vector<std::uint16_t> layer_link_groups_in_record_order(const std::vector<Layer>& layers);
// Sets every layer's link group from a 1026 payload when its size is even and
// its value count matches the tree's records, then dissolves link groups left
// with one member; otherwise changes nothing.
void apply_layer_link_resource(std::vector<Layer>& layers, std::span<const std::uint8_t> payload);

// 4 for CMYK; 1 for bitmap, grayscale, indexed and duotone; 3 otherwise.
[[nodiscard]] std::uint16_t composite_color_channel_count(std::uint16_t color_mode) noexcept;

struct ParsedCompositeChannelResources {
    std::vector<std::string> names;                   // 1006
    std::vector<std::string> unicode_names;           // 1045, as UTF-8
    std::vector<std::uint32_t> identifiers;           // 1053
    std::vector<std::vector<std::uint8_t>> display_infos;  // 1077 records, else 1007 records
};

// From a whole image resource section; a malformed section gives an empty
// result.
[[nodiscard]] ParsedCompositeChannelResources parse_composite_channel_resources(
    std::span<const std::uint8_t> section);

// One document channel per 8-bit plane (width × height bytes each), the
// planes being the merged image's channels from `first_saved_index` to the
// last. Throws std::runtime_error "Invalid PSD saved channel layout", "PSD
// saved channel count does not match the composite data" or "PSD saved
// channel dimensions do not match the document"; channels added before a
// plane of the wrong size stay.
void add_saved_composite_channels(Document& document, const std::vector<std::vector<std::uint8_t>>& planes,
                                  std::uint16_t first_saved_index, const Header& header,
                                  const ParsedCompositeChannelResources& parsed);

// Gives the document channels from `first_channel` on the deep pixels of the
// planes (big-endian samples at `depth` 16 or 32; 32 keeps 32 bits, anything
// else 16); planes past the last channel are ignored.
void keep_native_saved_channels(Document& document, std::size_t first_channel,
                                const std::vector<std::vector<std::uint8_t>>& planes, std::uint16_t depth);

// One extra channel of a merged image being written. Views point into the
// document and the composite and live for one write.
struct CompositeChannelInfo {
    std::string_view name;
    bool is_merged_transparency = false;
    std::optional<std::uint32_t> photoshop_identifier;
    DocumentChannelDisplayInfo display_info;
    std::span<const std::uint8_t> raw_photoshop_display_info;  // empty when not read from a PSD
};

// 1077 (versioned) or 1007: the raw record where it fits, else one built from
// the display info.
[[nodiscard]] std::vector<std::uint8_t> display_info_resource(std::span<const CompositeChannelInfo> channels,
                                                              bool versioned);
// 1006: each name as ASCII ("?" for anything else, one per surrogate pair),
// at most 255 bytes, after a length byte.
[[nodiscard]] std::vector<std::uint8_t> alpha_channel_names_resource(std::span<const CompositeChannelInfo> channels);
// 1045: each name as a u32 unit count (terminator included), the UTF-16
// units and a zero unit. Throws "PSD field is too large: Unicode alpha channel
// name length".
[[nodiscard]] std::vector<std::uint8_t> unicode_alpha_channel_names_resource(
    std::span<const CompositeChannelInfo> channels);
// 1053: 0 for the merged transparency, a channel's own identifier the first
// time it is met, otherwise the smallest unused identifier. Throws "PSD alpha
// channel identifiers are exhausted".
[[nodiscard]] std::vector<std::uint8_t> alpha_channel_identifiers_resource(
    std::span<const CompositeChannelInfo> channels);

// The channel display info of one 13-byte display record (shorter records
// give red at 50 %, masked areas).
[[nodiscard]] DocumentChannelDisplayInfo display_info_from_photoshop_record(std::span<const std::uint8_t> record);

}  // namespace velmor::psd
