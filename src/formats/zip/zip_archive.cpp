/*
 * Turns a ZIP held in memory into a list of entries and unpacks single ones.
 * Archive::locate_directory searches from the end of the buffer for the end record, open walks the
 * directory it points to, and extract copies or inflates one entry and compares its CRC. The calls
 * must come in that order, because open relies on the range and count checks that locate_directory
 * has already made. An Archive keeps a view of the buffer, not a copy, so the buffer has to
 * outlive it.
 */
#include "formats/zip/zip_archive_p.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace velmor::formats::zip {

namespace {

constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;

constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t max_comment_size = 0xFFFF;

constexpr std::uint16_t flag_encrypted = 0x0001;
constexpr std::uint16_t flag_patch_data = 0x0020;
constexpr std::uint16_t flag_strong_encryption = 0x0040;
constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflated = 8;
constexpr std::uint32_t dos_directory_attribute = 0x10;

// Little-endian and assembled byte by byte, so alignment and host byte order do not matter: 50 4B
// reads as 0x4B50. Nothing is bounds-checked here; callers test the range first.
std::uint16_t read16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                      (std::to_integer<unsigned>(bytes[at + 1]) << 8));
}

std::uint32_t read32(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(read16(bytes, at)) |
           (static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16);
}

std::uint64_t read64(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint64_t>(read32(bytes, at)) |
           (static_cast<std::uint64_t>(read32(bytes, at + 4)) << 32);
}

// True when [offset, offset + length) lies inside a buffer of `total` bytes.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t total) {
    // Subtracting after the first test cannot wrap, while offset + length could: offset 10 and
    // length 2^64 - 5 would add up to 5 and seem to fit in 100 bytes.
    return offset <= total && length <= total - offset;
}

// Applies the ZIP64 extended-information field to the sizes that overflowed.
bool apply_zip64_extra(std::span<const std::byte> extra, CentralEntry& entry, bool need_uncompressed,
                       bool need_compressed, bool need_offset) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = read16(extra, at);
        const std::uint16_t length = read16(extra, at + 2);
        at += 4;
        if (length > extra.size() - at) {
            return false;
        }
        if (id == 0x0001) {
            std::size_t field = at;
            const std::size_t end = at + length;
            // The field holds values just for the members that overflowed, packed in the order
            // uncompressed, compressed, offset. If the offset alone is needed, it is therefore the
            // first eight bytes, which is why take advances a shared cursor.
            auto take = [&](std::uint64_t& value) {
                if (field + 8 > end) {
                    return false;
                }
                value = read64(extra, field);
                field += 8;
                return true;
            };
            if (need_uncompressed && !take(entry.uncompressed_size)) {
                return false;
            }
            if (need_compressed && !take(entry.compressed_size)) {
                return false;
            }
            if (need_offset && !take(entry.local_header_offset)) {
                return false;
            }
            return true;
        }
        at += length;
    }
    // Without a ZIP64 record the entry stands only if none of its 32-bit values was the overflow
    // marker.
    return !(need_uncompressed || need_compressed || need_offset);
}

// Succeeds only when the deflate stream ends exactly where out is full; shorter and longer streams
// both count as damaged.
ExtractStatus inflate_raw(std::span<const std::byte> packed, std::span<std::uint8_t> out) {
    z_stream stream{};
    // Negative window bits select raw deflate, since ZIP data has no zlib header or checksum
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return ExtractStatus::damaged;
    }
    // zlib counts in uInt: both sides are handed over in pieces.
    constexpr std::size_t piece = UINT_MAX / 2;
    std::size_t in_at = 0;
    std::size_t out_at = 0;
    ExtractStatus status = ExtractStatus::damaged;
    for (;;) {
        // in_at and out_at count bytes handed to zlib, not bytes it has used, so a new piece is
        // given only once the last one is used up.
        if (stream.avail_in == 0 && in_at < packed.size()) {
            const std::size_t n = std::min(piece, packed.size() - in_at);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(packed.data() + in_at));
            stream.avail_in = static_cast<uInt>(n);
            in_at += n;
        }
        if (stream.avail_out == 0 && out_at < out.size()) {
            const std::size_t n = std::min(piece, out.size() - out_at);
            stream.next_out = out.data() + out_at;
            stream.avail_out = static_cast<uInt>(n);
            out_at += n;
        }
        if (stream.avail_out == 0) {
            // Every declared byte is out: the stream must end here, with nothing left over.
            std::uint8_t spare = 0;
            // A stream can still have its end marker to read when the output is full. The spare
            // byte gives inflate room to run: if it gets written, the stream holds more than was
            // declared. An empty out comes here on the first pass.
            stream.next_out = &spare;
            stream.avail_out = 1;
            const int result = inflate(&stream, Z_FINISH);
            if (result == Z_STREAM_END && stream.avail_out == 1) {
                status = ExtractStatus::ok;
            }
            break;
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // Ending early leaves declared bytes unfilled.
            if (stream.avail_out == 0 && out_at == out.size()) {
                status = ExtractStatus::ok;
            }
            break;
        }
        if (result == Z_OK) {
            continue;
        }
        // Z_BUF_ERROR means no progress, which ends the loop unless more input waits to be handed
        // over; this is how a truncated stream gets out.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && in_at < packed.size()) {
            continue;
        }
        break;
    }
    inflateEnd(&stream);
    return status;
}

std::uint32_t crc_of(std::span<const std::uint8_t> data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t n = std::min<std::size_t>(UINT_MAX / 2, data.size() - at);
        crc = crc32(crc, data.data() + at, static_cast<uInt>(n));
        at += n;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

// The signature nearest to the end of the buffer decides: if its record fails a check, the search
// stops instead of trying an earlier match.
std::optional<DirectoryLocation> Archive::locate_directory(std::span<const std::byte> bytes) {
    if (bytes.size() < end_record_size) {
        return std::nullopt;
    }
    const std::size_t last = bytes.size() - end_record_size;
    // A trailing comment may push the record back by up to 65,535 bytes. In a 100,000-byte buffer
    // the search runs from 99,978 down to 34,443.
    const std::size_t first = last > max_comment_size ? last - max_comment_size : 0;
    // The test comes before the decrement, so the body sees last down to first inclusive and the
    // unsigned index can reach 0.
    for (std::size_t at = last + 1; at-- > first;) {
        if (read32(bytes, at) != end_record_signature) {
            continue;
        }
        const std::uint16_t disk = read16(bytes, at + 4);
        const std::uint16_t directory_disk = read16(bytes, at + 6);
        DirectoryLocation location;
        location.entry_count = read16(bytes, at + 10);
        location.size = read32(bytes, at + 12);
        location.offset = read32(bytes, at + 16);
        const bool zip64 = location.entry_count == 0xFFFF || location.size == 0xFFFFFFFF ||
                           location.offset == 0xFFFFFFFF;
        // One overflowed value is enough to need the ZIP64 record, and all three are then taken
        // from it. The locator sits directly before the end record and holds the ZIP64 record's
        // offset at byte 8.
        if (zip64) {
            if (at < zip64_locator_size || read32(bytes, at - zip64_locator_size) != zip64_locator_signature) {
                return std::nullopt;
            }
            const std::uint64_t record = read64(bytes, at - zip64_locator_size + 8);
            if (!fits(record, zip64_end_record_size, bytes.size()) ||
                read32(bytes, static_cast<std::size_t>(record)) != zip64_end_record_signature) {
                return std::nullopt;
            }
            const auto r = static_cast<std::size_t>(record);
            if (read32(bytes, r + 16) != 0 || read32(bytes, r + 20) != 0) {
                return std::nullopt;  // spanned archives are not read
            }
            location.entry_count = read64(bytes, r + 32);
            location.size = read64(bytes, r + 40);
            location.offset = read64(bytes, r + 48);
        } else if (disk != 0 || directory_disk != 0) {
            return std::nullopt;
        }
        // open adds offset and size and casts them to size_t without further tests; this check is
        // what keeps the result within the buffer.
        if (!fits(location.offset, location.size, bytes.size())) {
            return std::nullopt;
        }
        // Every entry takes at least one fixed header in the directory.
        if (location.entry_count > location.size / central_header_size) {
            return std::nullopt;
        }
        // The count is now bounded by the directory's size, 460 bytes allowing at most 10 entries,
        // so open can reserve that many up front.
        return location;
    }
    return std::nullopt;
}

// One malformed header rejects the whole archive; entries that merely cannot be unpacked stay in
// the list with supported false.
std::optional<Archive> Archive::open(std::span<const std::byte> bytes, const DirectoryLocation& location) {
    Archive archive;
    archive.bytes_ = bytes;
    archive.entries_.reserve(static_cast<std::size_t>(location.entry_count));
    std::size_t at = static_cast<std::size_t>(location.offset);
    const std::size_t end = static_cast<std::size_t>(location.offset + location.size);
    for (std::uint64_t index = 0; index < location.entry_count; ++index) {
        if (!fits(at, central_header_size, end) || read32(bytes, at) != central_header_signature) {
            return std::nullopt;
        }
        CentralEntry entry;
        entry.flags = read16(bytes, at + 8);
        entry.method = read16(bytes, at + 10);
        entry.crc32 = read32(bytes, at + 16);
        entry.compressed_size = read32(bytes, at + 20);
        entry.uncompressed_size = read32(bytes, at + 24);
        const std::uint16_t name_length = read16(bytes, at + 28);
        const std::uint16_t extra_length = read16(bytes, at + 30);
        const std::uint16_t comment_length = read16(bytes, at + 32);
        entry.external_attributes = read32(bytes, at + 38);
        entry.local_header_offset = read32(bytes, at + 42);
        const std::size_t variable = std::size_t{name_length} + extra_length + comment_length;
        if (!fits(at + central_header_size, variable, end)) {
            return std::nullopt;
        }
        const std::size_t name_at = at + central_header_size;
        entry.name.assign(reinterpret_cast<const char*>(bytes.data() + name_at), name_length);
        // All ones marks a value kept in the extra field. The tests are made before
        // apply_zip64_extra overwrites these members.
        const bool need_uncompressed = entry.uncompressed_size == 0xFFFFFFFF;
        const bool need_compressed = entry.compressed_size == 0xFFFFFFFF;
        const bool need_offset = entry.local_header_offset == 0xFFFFFFFF;
        if (!apply_zip64_extra(bytes.subspan(name_at + name_length, extra_length), entry, need_uncompressed,
                               need_compressed, need_offset)) {
            return std::nullopt;
        }
        entry.is_directory = (!entry.name.empty() && entry.name.back() == '/') ||
                             (entry.external_attributes & dos_directory_attribute) != 0;
        entry.encrypted = (entry.flags & (flag_encrypted | flag_strong_encryption)) != 0;
        entry.supported = !entry.encrypted && (entry.flags & flag_patch_data) == 0 &&
                          (entry.method == method_stored || entry.method == method_deflated);
        // The first entry of a name is the one found.
        archive.index_.try_emplace(entry.name, archive.entries_.size());
        // Must follow the index insertion: size() there is the position this entry is about to
        // take, and the move may empty its name.
        archive.entries_.push_back(std::move(entry));
        at = name_at + variable;
    }
    return archive;
}

std::optional<std::size_t> Archive::find(const std::string& name) const {
    const auto found = index_.find(name);
    return found != index_.end() ? std::optional<std::size_t>(found->second) : std::nullopt;
}

std::optional<std::span<const std::byte>> Archive::packed_bytes(const CentralEntry& entry) const {
    const std::uint64_t header = entry.local_header_offset;
    if (!fits(header, local_header_size, bytes_.size()) ||
        read32(bytes_, static_cast<std::size_t>(header)) != local_header_signature) {
        return std::nullopt;
    }
    const auto h = static_cast<std::size_t>(header);
    // The local header's own name and extra lengths are used, as they can differ from the
    // directory's. With the header at 1000, an 8-byte name and 4 extra bytes, data starts at 1042.
    // The packed size still comes from the directory.
    const std::uint64_t data = header + local_header_size + read16(bytes_, h + 26) + read16(bytes_, h + 28);
    if (!fits(data, entry.compressed_size, bytes_.size())) {
        return std::nullopt;
    }
    return bytes_.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(entry.compressed_size));
}

// On damaged, out may already be partly or fully written, so its content must not be used.
ExtractStatus Archive::extract(const CentralEntry& entry, std::span<std::uint8_t> out) const {
    if (!entry.supported) {
        return ExtractStatus::unsupported;
    }
    if (out.size() != entry.uncompressed_size) {
        return ExtractStatus::damaged;
    }
    const std::optional<std::span<const std::byte>> located = packed_bytes(entry);
    if (!located) {
        return ExtractStatus::damaged;
    }
    const std::span<const std::byte> packed = *located;
    if (entry.method == method_stored) {
        if (packed.size() != out.size()) {
            return ExtractStatus::damaged;
        }
        // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
        if (!out.empty()) {
            std::memcpy(out.data(), packed.data(), out.size());
        }
    } else {
        const ExtractStatus status = inflate_raw(packed, out);
        if (status != ExtractStatus::ok) {
            return status;
        }
    }
    return crc_of(out) == entry.crc32 ? ExtractStatus::ok : ExtractStatus::damaged;
}

}  // namespace velmor::formats::zip
