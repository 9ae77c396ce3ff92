#pragma once

// DirectDraw Surface output: the document flattened to RGBA8, optionally
// with its full mip chain, stored uncompressed or in BC1, BC3, BC4, BC5 or
// BC7 blocks; and the choices that let a re-saved texture keep the encoding
// and mip chain of the file it came from. Failures are std::runtime_error;
// nothing is written on failure. Any thread.

#include "core/model/document.h"
#include "formats/dds/dds_header.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::dds {

enum class MipmapChoice { automatic = 0, on = 1, off = 2 };

struct WriteOptions {
    Compression compression = Compression::automatic;  // auto: bc3 with transparency, else bc1
    bool mipmaps = false;
};

struct SourceShape {
    std::optional<Compression> compression;  // never automatic
    std::optional<bool> had_mipmaps;
};

// Notices, when given, are appended for what the chosen encoding loses.
[[nodiscard]] std::vector<std::uint8_t> write_dds(const Document& document, const WriteOptions& options,
                                                  std::vector<std::string>* notices);
[[nodiscard]] std::vector<std::uint8_t> write_dds(const Document& document);
void write_dds_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options,
                    std::vector<std::string>* notices);

[[nodiscard]] std::string_view mipmap_choice_token(MipmapChoice choice) noexcept;
[[nodiscard]] std::optional<MipmapChoice> mipmap_choice_from_token(std::string_view token) noexcept;

[[nodiscard]] SourceShape source_shape_from_metadata(const std::map<std::string, std::string>& text_entries);
[[nodiscard]] Compression resolve_compression(Compression choice, const SourceShape& shape) noexcept;
[[nodiscard]] bool resolve_mipmaps(MipmapChoice choice, const SourceShape& shape) noexcept;

}  // namespace velmor::dds
