#pragma once

// The file information of an opened file, walked from its bytes: the
// container is sniffed from the first bytes and its walker fills a
// DocumentFileInfo through the extraction builder. Extraction never fails
// and never throws but std::bad_alloc: what cannot be read is absent from
// the record. Functions of their inputs, safe on any thread.

#include "core/model/document_neighbours.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velmor::metadata {

// Files up to 512 MiB are read whole, larger ones by their first 64 MiB;
// `file_size` is the size the file system reports. The default record for a
// missing or unreadable file.
[[nodiscard]] DocumentFileInfo extract_file_info_from_path(const std::filesystem::path& path);
// `file_size` is the span's length.
[[nodiscard]] DocumentFileInfo extract_file_info(std::span<const std::uint8_t> bytes);
// "JPEG", "PNG", "GIF", "WebP", "PSD", "PDN", "JXL", "PDF", "RAF", "BMP",
// "TIFF", "CR3", "AVIF", "HEIF", "SVG", or "" when nothing matches.
[[nodiscard]] std::string sniff_metadata_format(std::span<const std::uint8_t> bytes);
// A zlib stream inflated to at most `cap` bytes: all of a complete stream,
// what came before the cut of a truncated one, exactly `cap` bytes of a
// longer one, and nothing of a corrupt one.
[[nodiscard]] std::vector<std::uint8_t> inflate_zlib_capped(std::span<const std::uint8_t> zlib, std::size_t cap);
// At least 128 bytes whose colour-space signature (bytes 16 to 19) is "RGB ".
[[nodiscard]] bool icc_profile_is_rgb(std::span<const std::uint8_t> profile) noexcept;
// The colour-space signature without trailing blanks; "" below 128 bytes.
[[nodiscard]] std::string icc_color_space(std::span<const std::uint8_t> profile);

}  // namespace velmor::metadata
