#pragma once

// The one reader of classic TIFF headers and image file directories that the
// layered TIFF reader, the page lister and the flat TIFF decoder share. It
// decodes no pixels and interprets no tag but NewSubfileType; entries hold
// positions into the caller's bytes, which the caller keeps alive. BigTIFF is
// not a TIFF here. Pure functions of immutable bytes: any thread, at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velmor::psd {

namespace tiff_detail {

// A read-only view of a whole file; it does not own the bytes.
struct TiffBytes {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    bool little_endian = true;  // "II"; false for "MM"

    [[nodiscard]] std::uint16_t u16_at(std::uint64_t offset) const noexcept;  // caller checks bounds
    [[nodiscard]] std::uint32_t u32_at(std::uint64_t offset) const noexcept;
};

// One directory entry whose value bytes [offset, offset + size) lie inside the
// file. For a value of 4 bytes or less, offset is the entry's own value field.
struct Entry {
    std::uint16_t type = 0;  // 1 to 13
    std::uint32_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct Directory {
    std::vector<std::pair<std::uint16_t, Entry>> entries;  // file order, duplicates kept
    std::uint32_t next = 0;                                 // 0 ends the chain

    // The first entry with the tag, or null.
    [[nodiscard]] const Entry* find(std::uint16_t tag) const noexcept;
};

struct TiffHeader {
    TiffBytes bytes;
    std::uint32_t first_directory = 0;
};

// The header rule: at least 8 bytes beginning "II" 42 0 or "MM" 0 42. Nothing
// for anything else, BigTIFF included.
[[nodiscard]] std::optional<TiffHeader> read_tiff_header(std::span<const std::uint8_t> file) noexcept;

// The directory at offset, or nothing when its count is not 1 to 4096 or its
// entries and next offset do not fit. Entries of an unknown type or whose
// value runs past the end are left out. Throws only std::bad_alloc.
[[nodiscard]] std::optional<Directory> read_directory(const TiffBytes& bytes, std::uint32_t offset);

// The first value of the first entry with the tag, widened, when that entry
// is a BYTE, SHORT or LONG with at least one value.
[[nodiscard]] std::optional<std::uint32_t> scalar_value(const TiffBytes& bytes, const Directory& directory,
                                                        std::uint16_t tag) noexcept;

// Walks the directory chain from the header's first offset: each directory
// read, with its position in the chain counting from 0 and whether it is a
// page (not reduced-resolution: NewSubfileType bit 0 clear). Stops at a
// loop, at a directory that cannot be read or after 65536 directories.
void walk_directory_chain(
    const TiffHeader& header,
    const std::function<void(std::uint32_t offset, std::uint64_t index, const Directory& directory, bool page)>&
        visit);

}  // namespace tiff_detail

// Offsets of the directories that are pages, in chain order: every directory
// of the chain but reduced-resolution ones (NewSubfileType bit 0). The walk
// stops at a loop, at a directory that cannot be read or after 65536
// directories, keeping what it found. Empty for anything not a TIFF.
[[nodiscard]] std::vector<std::uint32_t> tiff_page_directory_offsets(std::span<const std::uint8_t> file);

// The number of pages; 0 for no TIFF or when any standard exception escapes.
[[nodiscard]] std::uint64_t tiff_page_count(std::span<const std::uint8_t> file) noexcept;

}  // namespace velmor::psd
