#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::formats {

// The caller's own words for each failure, so that each format speaks of itself.
struct ZipReaderMessages {
    const char* missing_directory;  // not a readable ZIP
    const char* too_large;          // a count or size limit is exceeded
    const char* unsupported;        // encryption or an unknown compression
    const char* damaged_entry;      // sizes do not add up, or unpacking fails
};

struct ZipReaderLimits {
    std::uint64_t max_entry_bytes;
    std::uint64_t max_total_bytes;  // over the reader's whole life
    std::uint64_t max_entries;
};

// The one guarded way to read ZIP containers held in memory. Does not copy the
// archive: the caller keeps the bytes alive and unchanged for the reader's
// life. Every failure is a std::runtime_error carrying one of the caller's
// messages unchanged; all sizes are checked before anything is allocated.
// Movable, not copyable; one thread at a time.
class ZipEntryReader {
public:
    ZipEntryReader(std::span<const std::byte> archive, const ZipReaderMessages& messages, ZipReaderLimits limits);
    ~ZipEntryReader();
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Exact match of the whole stored name, letter case included.
    [[nodiscard]] bool contains(const std::string& name) const;
    // Name of the entry at index 0 (a folder too), or "" when there is none.
    [[nodiscard]] std::string first_entry_name() const;
    // Names of all non-folder entries in directory order.
    [[nodiscard]] std::vector<std::string> entry_names() const;
    // The unpacked entry; empty when there is no such file entry. Throws as
    // described above; after a throw the reader stays usable.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> extract(const std::string& name, std::uint64_t max_bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True when a path named inside a container cannot escape it: not empty, not
// absolute, no backslash or drive colon, and no ".." segment.
[[nodiscard]] bool safe_zip_entry_path(std::string_view path) noexcept;

}  // namespace velmor::formats
