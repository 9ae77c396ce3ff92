#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::formats {

// Byte limits of the file readers that read a file whole.
inline constexpr std::uint64_t kDocumentFileByteLimit = std::uint64_t{4} << 30;  // images and documents
inline constexpr std::uint64_t kPaletteFileByteLimit = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kScriptFileByteLimit = std::uint64_t{256} << 20;  // sources and text files

// Why a bounded read gave no bytes.
enum class FileReadFailure {
    cannot_open,  // missing, unreadable
    not_a_file,   // a folder, FIFO, socket or device, also behind a symbolic link
    too_large,    // more bytes than the limit
    read_error,
};

struct FileRead {
    std::vector<std::uint8_t> bytes;
    std::optional<FileReadFailure> failure;  // empty when the whole file was read
};

// The whole of a regular file (symbolic links followed), at most `max_bytes`.
// Anything else is refused without being read, so a FIFO without a writer, a
// terminal or /dev/zero never blocks or grows the buffer; the bytes actually
// read, not the size the system reports, are held to the limit. A path that
// holds a NUL cannot be opened. Throws only std::bad_alloc. Any thread.
[[nodiscard]] FileRead read_regular_file(const std::filesystem::path& file, std::uint64_t max_bytes);

// "16 MB", "4 GB": a limit as the messages show it.
[[nodiscard]] std::string byte_limit_text(std::uint64_t max_bytes);

// The sentence read_file_bytes throws for a failure (below).
[[nodiscard]] std::string file_read_failure_text(FileReadFailure failure, std::string_view label,
                                                 std::uint64_t max_bytes);

// read_regular_file for the format readers. Throws std::runtime_error
// "Could not open <label> file" when the file cannot be opened or is no
// regular file, "Could not open <label> file: it is larger than <limit>" past
// the limit and "Could not read <label> file" when reading fails.
[[nodiscard]] std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& file, std::string_view label,
                                                        std::uint64_t max_bytes = kDocumentFileByteLimit);

// Replaces the target atomically; throws std::runtime_error
// "Could not open <label> file for writing" or "Could not write <label> file".
void write_file_bytes(const std::filesystem::path& target, const std::vector<std::uint8_t>& content,
                      std::string_view label);

// Names the bottom top-level layer after the file's stem (without folder and
// last extension); does nothing for an empty stem or a document without layers.
void rename_first_layer_to_stem(Document& document, const std::filesystem::path& file);

}  // namespace velmor::formats
