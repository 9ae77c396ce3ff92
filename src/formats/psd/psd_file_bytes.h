#pragma once

// Moving a whole PSD or PSB file between disk and memory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace velmor::psd {

// The whole file as raw bytes (a regular file, at most
// formats::kDocumentFileByteLimit). Throws std::runtime_error "Could not open
// PSD file for reading" when it cannot be opened or is no regular file, and
// the shared reader's sentence when it is too large or reading fails.
[[nodiscard]] std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Replaces the target atomically, or throws std::runtime_error "Could not open
// PSD file for writing" / "Could not write PSD file" and leaves it as it was.
void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole file for one read, without a copy: a regular file is mapped
// read-only, anything else is read into memory with read_file_bytes. Throws
// what read_file_bytes throws. Pages of the mapping count towards the
// process's memory only while they are in use; release() hands back those
// the reader is done with. A file that another program shortens while it is
// mapped cannot be read safely (the program's own saves replace files
// instead of rewriting them).
class SourceFileBytes {
public:
    explicit SourceFileBytes(const std::filesystem::path& path);
    ~SourceFileBytes();
    SourceFileBytes(const SourceFileBytes&) = delete;
    SourceFileBytes& operator=(const SourceFileBytes&) = delete;

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    // The pages lying wholly inside `range` (a part of bytes()) leave the
    // process's memory; their bytes stay readable. Does nothing for a file
    // read into memory. Safe to call from several threads.
    void release(std::span<const std::uint8_t> range) const noexcept;

private:
    std::vector<std::uint8_t> copy_;
    void* mapping_ = nullptr;
    std::size_t mapped_size_ = 0;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace velmor::psd
