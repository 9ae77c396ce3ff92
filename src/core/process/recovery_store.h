#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Recovery copies of modified documents: for copy n, "<n>.psb" (a layered PSB
// file) and "<n>.recovery" (a key=value sidecar) directly in an instance folder.
namespace velmor::recovery {

struct RecoveryEntry {
    std::string id;         // decimal digits from the file name; empty when writing
    std::string title;      // UTF-8
    std::string path;       // UTF-8 path of the document's own file, or empty
    std::int64_t saved_at = 0;  // milliseconds since the Unix epoch, 0 when unknown
};

[[nodiscard]] std::filesystem::path document_path(const std::filesystem::path& folder, long long n);
[[nodiscard]] std::filesystem::path sidecar_path(const std::filesystem::path& folder, long long n);

// Sidecar text, version 2: four lines "format=2", "title=", "path=",
// "savedAt=", values escaped (backslash, line feed, carriage return).
[[nodiscard]] std::string encode_sidecar(const RecoveryEntry& entry);
// Empty when the text names none of title, path and savedAt. A repeated key
// makes the path untrustworthy: it is returned empty.
[[nodiscard]] std::optional<RecoveryEntry> decode_sidecar(std::string_view text, std::string id);

// The copies in the folder (each needs its ".psb" file), ascending by number.
// Never fails: an unreadable folder lists nothing.
[[nodiscard]] std::vector<RecoveryEntry> scan_instance_dir(const std::filesystem::path& folder);

// Whether a file name is one of the store's own files (also while being replaced).
[[nodiscard]] bool is_store_file_name(std::string_view name);

// Both throw std::runtime_error "Could not create the recovery file" or
// "Could not write the recovery file"; the old files stay intact.
void write_sidecar(const std::filesystem::path& folder, long long n, const RecoveryEntry& entry);
void write_entry(const std::filesystem::path& folder, long long n, std::span<const std::uint8_t> psb_bytes,
                 const RecoveryEntry& entry);

// Removes both files of copy n, ignoring every error.
void remove_entry(const std::filesystem::path& folder, long long n) noexcept;

}  // namespace velmor::recovery
