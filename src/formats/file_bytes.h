#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::formats {

// The whole file, read in binary mode. Throws std::runtime_error
// "Could not open <label> file" when it cannot be opened.
[[nodiscard]] std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file, std::string_view label);

// Replaces the target atomically; throws std::runtime_error
// "Could not open <label> file for writing" or "Could not write <label> file".
void write_file_bytes(const std::filesystem::path& target, const std::vector<std::uint8_t>& content,
                      std::string_view label);

// Names the bottom top-level layer after the file's stem (without folder and
// last extension); does nothing for an empty stem or a document without layers.
void rename_first_layer_to_stem(Document& document, const std::filesystem::path& file);

}  // namespace velmor::formats
