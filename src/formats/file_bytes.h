#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

// A regular file mapped read-only, for readers that read it once from start
// to end: opening is as read_regular_file's (symbolic links followed, never
// blocking), and what is not a regular file or is larger than `max_bytes` is
// refused with the same failure. An empty file, or one the system will not
// map, maps nothing and has no failure: read it with read_regular_file. The
// pages count towards the process's memory only while they are in use;
// release() hands back those a reader is done with. A file another program
// shortens while it is mapped cannot be read safely (the program's own saves
// replace files rather than rewriting them). Any thread.
class FileMapping {
public:
    FileMapping(const std::filesystem::path& file, std::uint64_t max_bytes) noexcept;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    [[nodiscard]] bool mapped() const noexcept { return address_ != nullptr; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept;
    [[nodiscard]] std::optional<FileReadFailure> failure() const noexcept { return failure_; }
    // The pages lying wholly inside `range` (a part of bytes()) leave the
    // process's memory; their bytes stay readable, read again from the file.
    // Safe to call from several threads.
    void release(std::span<const std::uint8_t> range) const noexcept;

private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
    std::optional<FileReadFailure> failure_;
};

// read_regular_file without copying the bytes where the file maps: the same
// refusals, and the same bytes as long as no other program changes the file
// while it is held. Throws only std::bad_alloc. Any thread.
class RegularFileBytes {
public:
    RegularFileBytes(const std::filesystem::path& file, std::uint64_t max_bytes);
    RegularFileBytes(const RegularFileBytes&) = delete;
    RegularFileBytes& operator=(const RegularFileBytes&) = delete;

    // Empty when the file is refused.
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return mapping_.mapped() ? mapping_.bytes() : std::span<const std::uint8_t>(copy_);
    }
    [[nodiscard]] std::optional<FileReadFailure> failure() const noexcept { return failure_; }

private:
    FileMapping mapping_;
    std::vector<std::uint8_t> copy_;
    std::optional<FileReadFailure> failure_;
};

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
