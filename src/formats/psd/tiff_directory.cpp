/*
 * Reads the header and the directory chain of a classic TIFF by offsets into the caller's bytes.
 * The header yields a view with its byte order and the first offset; the walk reads a directory,
 * hands it to a visitor and follows its next offset, and the page functions are built on that
 * walk. The load methods check no bounds. Ranges are settled when a directory is read, and lookups
 * afterwards rely on that.
 */
#include "formats/psd/tiff_directory.h"

#include "formats/metadata/tiff_byte_order_p.h"
#include "formats/metadata/tiff_stream.h"

#include <exception>
#include <unordered_set>

namespace velmor::psd {

namespace tiff_detail {

namespace {

constexpr std::uint32_t kMaxDirectoryEntries = 4096;
constexpr std::uint16_t kNewSubfileType = 254;

}  // namespace

std::uint16_t TiffBytes::u16_at(std::uint64_t offset) const noexcept {
    return metadata::detail::load_u16(data + offset, !little_endian);
}

std::uint32_t TiffBytes::u32_at(std::uint64_t offset) const noexcept {
    return metadata::detail::load_u32(data + offset, !little_endian);
}

const Entry* Directory::find(std::uint16_t tag) const noexcept {
    for (const auto& [entry_tag, entry] : entries) {
        if (entry_tag == tag) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<TiffHeader> read_tiff_header(std::span<const std::uint8_t> file) noexcept {
    if (file.size() < 8) {
        return std::nullopt;
    }
    const std::uint8_t* p = file.data();
    TiffHeader header;
    // The number 42 is stored in the file's own byte order, so it has to agree with the letters
    // before it. BigTIFF carries 43 and fails here.
    if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) {
        header.bytes.little_endian = true;
    } else if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42) {
        header.bytes.little_endian = false;
    } else {
        return std::nullopt;
    }
    header.bytes.data = p;
    header.bytes.size = file.size();
    // The byte order and data pointer must be set before this load, which uses both.
    header.first_directory = header.bytes.u32_at(4);
    return header;
}

std::optional<Directory> read_directory(const TiffBytes& bytes, std::uint32_t offset) {
    const std::uint64_t n = bytes.size;
    const std::uint64_t p = offset;
    // The order matters: n - p is unsigned and would wrap if p were past the end.
    if (p > n || n - p < 2) {
        return std::nullopt;
    }
    const std::uint32_t count = bytes.u16_at(p);
    // The count takes 2 bytes, each entry 12 and the next offset 4, so 10 entries need 126 bytes
    // from p.
    if (count < 1 || count > kMaxDirectoryEntries || n - p - 2 < 12ull * count + 4) {
        return std::nullopt;
    }
    Directory directory;
    directory.entries.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint64_t e = p + 2 + 12ull * k;
        const std::uint16_t tag = bytes.u16_at(e);
        Entry entry;
        entry.type = bytes.u16_at(e + 2);
        entry.count = bytes.u32_at(e + 4);
        const std::size_t type_size = metadata::tiff_type_size(entry.type);
        // Leaving an entry out does not disturb the rest, because positions are computed from k
        // and not from the entries kept.
        if (type_size == 0) {
            continue;
        }
        // Widened before multiplying: 0x20000000 values of 8 bytes would wrap to a size of 0 in 32
        // bits and pass as an inline value.
        entry.size = std::uint64_t{entry.count} * type_size;
        // Values of up to 4 bytes sit in the entry itself; for longer ones the field holds their
        // offset. Two SHORTs are inline, three take 6 bytes and are not.
        entry.offset = entry.size <= 4 ? e + 8 : std::uint64_t{bytes.u32_at(e + 8)};
        // Later code reads the value bytes of a kept entry without another check, so this test
        // must stay ahead of the insertion. Comparing with n - entry.offset avoids a sum that
        // could wrap.
        if (entry.offset > n || entry.size > n - entry.offset) {
            continue;
        }
        directory.entries.emplace_back(tag, entry);
    }
    directory.next = bytes.u32_at(p + 2 + 12ull * count);
    return directory;
}

std::optional<std::uint32_t> scalar_value(const TiffBytes& bytes, const Directory& directory,
                                          std::uint16_t tag) noexcept {
    const Entry* entry = directory.find(tag);
    // An entry with count 0 can pass the range check with its offset at the very end of the file,
    // so no byte may be read for it.
    if (entry == nullptr || entry->count == 0) {
        return std::nullopt;
    }
    switch (entry->type) {
    case metadata::kTiffByte:
        return std::uint32_t{bytes.data[entry->offset]};
    case metadata::kTiffShort:
        return std::uint32_t{bytes.u16_at(entry->offset)};
    case metadata::kTiffLong:
        return bytes.u32_at(entry->offset);
    default:
        return std::nullopt;
    }
}

}  // namespace tiff_detail

namespace {

constexpr std::size_t kMaxChainDirectories = 65536;

// Reduced-resolution images (thumbnails) set bit 0 of NewSubfileType.
bool is_reduced_resolution(const tiff_detail::TiffBytes& bytes, const tiff_detail::Directory& directory) {
    const tiff_detail::Entry* entry = directory.find(tiff_detail::kNewSubfileType);
    if (entry == nullptr || entry->count < 1) {
        return false;
    }
    // Bit 0 is in the first byte of a little-endian value and in the last of a big-endian one: a
    // big-endian LONG 00 00 00 01 is tested at offset + 3.
    std::uint64_t low_byte = entry->offset;
    if (entry->type == metadata::kTiffLong) {
        low_byte += bytes.little_endian ? 0 : 3;
    } else if (entry->type == metadata::kTiffShort) {
        low_byte += bytes.little_endian ? 0 : 1;
    } else if (entry->type != metadata::kTiffByte) {
        return false;
    }
    return (bytes.data[low_byte] & 1) != 0;
}

}  // namespace

namespace tiff_detail {

void walk_directory_chain(
    const TiffHeader& header,
    const std::function<void(std::uint32_t offset, std::uint64_t index, const Directory& directory, bool page)>&
        visit) {
    std::unordered_set<std::uint32_t> visited;
    std::uint64_t index = 0;
    for (std::uint32_t d = header.first_directory; d != 0 && visited.size() < kMaxChainDirectories; ++index) {
        // One insertion both records the offset and detects a loop, and the size of the set caps
        // the length of the chain.
        if (!visited.insert(d).second) {
            break;
        }
        const std::optional<Directory> directory = read_directory(header.bytes, d);
        if (!directory) {
            break;
        }
        // The directory lives only for this step of the loop, so a visitor must copy what it wants
        // to keep.
        visit(d, index, *directory, !is_reduced_resolution(header.bytes, *directory));
        d = directory->next;
    }
}

}  // namespace tiff_detail

std::vector<std::uint32_t> tiff_page_directory_offsets(std::span<const std::uint8_t> file) {
    std::vector<std::uint32_t> pages;
    if (const auto header = tiff_detail::read_tiff_header(file)) {
        tiff_detail::walk_directory_chain(
            *header, [&pages](std::uint32_t offset, std::uint64_t, const tiff_detail::Directory&, bool page) {
                if (page) {
                    pages.push_back(offset);
                }
            });
    }
    return pages;
}

std::uint64_t tiff_page_count(std::span<const std::uint8_t> file) noexcept {
    // The walk allocates memory, and an exception leaving a noexcept function would end the
    // program.
    try {
        return tiff_page_directory_offsets(file).size();
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace velmor::psd
