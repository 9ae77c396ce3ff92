#pragma once

// Paint.NET documents (.pdn), read only: a small XML header with a PNG
// thumbnail, then a .NET serialized object graph (usually gzip-compressed)
// that holds or is followed by the layers' pixels. Reading gives 8-bit RGBA
// pixel layers with their names, visibility, opacity and blend modes, and the
// print resolution from the EXIF tags of the user metadata. Damaged pixel data
// opens transparent with a notice; a file whose layers cannot be read opens as
// its embedded thumbnail with a notice. Every refusal is one
// std::runtime_error sentence. Stateless; every call runs on its caller's
// thread, and pixel decoding fans out to at most 16 short-lived workers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"

namespace velmor::pdn {

// What one read may hold of inflated graph bytes, block bytes and layer pixels.
inline constexpr std::uint64_t kDefaultDecodeAllowance = std::uint64_t{1} << 32;

struct Header {
    std::int32_t width = 0;        // 0 to 300000
    std::int32_t height = 0;       // 0 to 300000
    std::int32_t layer_count = 0;  // 0 to 1048576
    std::string saved_with_version;
    std::vector<std::uint8_t> thumbnail_png;  // empty when absent
    std::uint64_t payload_offset = 0;         // first byte after the header
};

// At least 7 bytes beginning "PDN3".
[[nodiscard]] bool sniff(std::span<const std::uint8_t> bytes) noexcept;

// ".pdn".
[[nodiscard]] const std::vector<std::string>& pdn_extensions();

// Nothing for fewer than 7 bytes or another magic; throws std::runtime_error
// "the .pdn header is truncated" when the header text runs past the end.
// Cheap: no XML parser, no payload.
[[nodiscard]] std::optional<Header> read_header(std::span<const std::uint8_t> bytes);

// The user metadata (key, value) pairs in reading order; keys may repeat.
// Inflates and parses the graph; every failure throws std::runtime_error.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> read_user_metadata(
    std::span<const std::uint8_t> bytes);

// The EXIF tags among the pairs as a little-endian TIFF block; empty without any.
[[nodiscard]] std::vector<std::uint8_t> exif_from_user_metadata(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// The allowance for an open under a memory budget in bytes (0: no budget):
// the smaller of the two.
[[nodiscard]] std::uint64_t decode_allowance_for_memory(std::uint64_t memory_budget_bytes) noexcept;

struct DocumentIo {
    [[nodiscard]] static bool can_read(std::span<const std::uint8_t> bytes) noexcept { return sniff(bytes); }

    // Notices are appended, never cleared. The bytes must outlive the call only.
    [[nodiscard]] static Document read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices = nullptr,
                                       std::uint64_t decode_allowance = kDefaultDecodeAllowance);
    [[nodiscard]] static Document read_file(const std::filesystem::path& path,
                                            std::vector<std::string>* notices = nullptr);
};

}  // namespace velmor::pdn
