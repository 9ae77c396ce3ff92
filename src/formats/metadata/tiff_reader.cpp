/*
 * Turns TIFF bytes into a list of directories with copied values. parse_tiff checks the header and
 * then drives a single Walk along the chain of directories, while read_ifd checks one directory,
 * copies its entries, stores it and recurses into the directories it points to. The offset of the
 * next directory in the chain goes back to the caller instead of being followed by recursion.
 * Visited offsets, copied bytes and the directory count are shared by the whole walk, so the
 * limits hold across all branches.
 */
#include "formats/metadata/tiff_stream.h"

#include "formats/metadata/tiff_byte_order_p.h"

#include <algorithm>
#include <unordered_set>

namespace velmor::metadata {

namespace {

constexpr std::size_t kMaxDirectories = 64;
constexpr std::uint32_t kMaxEntries = 2048;
constexpr std::uint32_t kMaxSubIfds = 16;
// One budget for the whole stream, so directories that share their values
// cannot multiply the bytes copied out of a small input.
constexpr std::uint64_t kValueBudget = std::uint64_t{64} << 20;

constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagExifIfd = 34665;
constexpr std::uint16_t kTagGpsIfd = 34853;
constexpr std::uint16_t kTagInteropIfd = 40965;
constexpr std::uint16_t kTagThumbnailOffset = 513;
constexpr std::uint16_t kTagThumbnailLength = 514;

class Walk {
public:
    Walk(std::span<const std::uint8_t> bytes, bool big_endian, TiffParseOptions options, TiffStream& stream)
        : bytes_(bytes), big_endian_(big_endian), options_(options), stream_(stream) {}

    [[nodiscard]] std::uint32_t u32(std::size_t at) const noexcept {
        return detail::load_u32(bytes_.data() + at, big_endian_);
    }

    // Reads the directory at `offset` and whatever it points to; returns its
    // next-directory offset, 0 when there is none.
    std::uint32_t read_ifd(std::uint32_t offset, IfdKind kind) {
        // The first 8 bytes are the header, so no directory can start there. Offset 0 is the
        // normal end of a chain and is not damage.
        if (offset < 8) {
            if (offset != 0) {
                stream_.damaged = true;
            }
            return 0;
        }
        // The offset is recorded before the directory is checked, so a second reference to it
        // stops here even if the first attempt failed. This ends loops, such as a directory naming
        // itself as the next one, and a directory reached by two routes keeps the kind of the
        // first.
        if (stream_.ifds.size() >= kMaxDirectories || !visited_.insert(offset).second) {
            stream_.damaged = true;
            return 0;
        }
        const std::size_t size = bytes_.size();
        // Comparing the offset first keeps the unsigned subtraction from wrapping; the check of
        // the entry table below relies on this one in turn.
        if (offset > size || size - offset < 2) {
            stream_.damaged = true;
            return 0;
        }
        const std::uint16_t count = detail::load_u16(bytes_.data() + offset, big_endian_);
        const std::size_t entries_at = std::size_t{offset} + 2;
        // An entry takes 12 bytes. With 3 entries at offset 8, the table runs from 10 to 46 and
        // the next-directory offset is read at 46.
        if (count > kMaxEntries || size - entries_at < std::size_t{count} * 12) {
            stream_.damaged = true;
            return 0;
        }

        TiffIfd ifd{kind, {}};
        for (std::uint32_t i = 0; i < count; ++i) {
            read_entry(entries_at + std::size_t{i} * 12, ifd);
        }
        const std::size_t next_at = entries_at + std::size_t{count} * 12;
        // A stream that ends right after the entry table is taken as the end of the chain.
        const std::uint32_t next = size - next_at >= 4 ? u32(next_at) : 0;

        // The offsets are collected as plain numbers now, because `ifd` is moved into the stream
        // before any of them is followed.
        std::vector<std::uint32_t> sub_ifds;
        if (options_.sub_ifds) {
            if (const TiffEntry* entry = ifd.find(kTagSubIfds)) {
                const std::uint32_t n = std::min(entry->count, kMaxSubIfds);
                for (std::uint32_t k = 0; k < n; ++k) {
                    if (const auto sub = stream_.unsigned_value(*entry, k)) {
                        sub_ifds.push_back(*sub);
                    }
                }
            }
        }
        // This looks tags up in `ifd`, so it has to run before the move below.
        const std::vector<std::pair<std::uint32_t, IfdKind>> children = pointed_directories(ifd, kind);
        // The directory stands before every directory it points to.
        stream_.ifds.push_back(std::move(ifd));
        // Since the parent is already stored, each level of recursion counts towards the directory
        // limit, which therefore bounds the depth too. Recursing fully into Exif first places
        // Interop ahead of GPS.
        for (const auto& [child, child_kind] : children) {
            read_ifd(child, child_kind);
        }
        for (const std::uint32_t sub : sub_ifds) {
            read_ifd(sub, IfdKind::sub_ifd);
        }
        return next;
    }

private:
    void read_entry(std::size_t at, TiffIfd& ifd) {
        const std::uint8_t* p = bytes_.data() + at;
        TiffEntry entry;
        entry.tag = detail::load_u16(p, big_endian_);
        entry.type = detail::load_u16(p + 2, big_endian_);
        entry.count = detail::load_u32(p + 4, big_endian_);
        // Without a known size the length of the value cannot be worked out, so the entry is left
        // out.
        const std::uint64_t type_size = tiff_type_size(entry.type);
        if (type_size == 0) {
            return;
        }
        // In 64 bits the product cannot overflow: the largest is 8 times a 32-bit count, below
        // 2^35.
        const std::uint64_t value_size = type_size * entry.count;
        // `copied_` grows only after passing this test, so it never exceeds the budget and the
        // subtraction cannot wrap.
        if (value_size > kValueBudget - copied_) {
            stream_.damaged = true;
            return;
        }
        const std::uint8_t* value = p + 8;
        // Up to 4 bytes sit in the value field itself; anything longer is stored elsewhere and the
        // field holds its offset. Two SHORTs (4 bytes) are inline, one RATIONAL (8 bytes) is not.
        // A count of 0 gives an entry with empty data.
        if (value_size > 4) {
            const std::uint32_t value_at = u32(at + 8);
            if (value_at > bytes_.size() || bytes_.size() - value_at < value_size) {
                stream_.damaged = true;
                return;
            }
            value = bytes_.data() + value_at;
        }
        copied_ += value_size;
        entry.data.assign(value, value + value_size);
        ifd.entries.push_back(std::move(entry));
    }

    // The Exif, GPS and interoperability directories the directory points to,
    // in reading order; IFD1's thumbnail is taken here.
    std::vector<std::pair<std::uint32_t, IfdKind>> pointed_directories(const TiffIfd& ifd, IfdKind kind) {
        // Gives the first value of the tag, or nothing when the tag is missing, not an integer
        // type or negative.
        const auto pointer = [&](std::uint16_t tag) -> std::optional<std::uint32_t> {
            const TiffEntry* entry = ifd.find(tag);
            return entry != nullptr ? stream_.unsigned_value(*entry, 0) : std::nullopt;
        };
        std::vector<std::pair<std::uint32_t, IfdKind>> children;
        switch (kind) {
        case IfdKind::ifd0:
            if (const auto exif = pointer(kTagExifIfd)) {
                children.emplace_back(*exif, IfdKind::exif);
            }
            if (const auto gps = pointer(kTagGpsIfd)) {
                children.emplace_back(*gps, IfdKind::gps);
            }
            break;
        case IfdKind::exif:
            if (const auto interop = pointer(kTagInteropIfd)) {
                children.emplace_back(*interop, IfdKind::interop);
            }
            break;
        case IfdKind::ifd1: {
            const auto offset = pointer(kTagThumbnailOffset);
            const auto length = pointer(kTagThumbnailLength);
            // The length is compared with what remains after the offset, so the two are never
            // added in 32 bits: offset 100 and length 50 need a stream of at least 150 bytes.
            if (offset && length && *length != 0 && *offset <= bytes_.size() &&
                bytes_.size() - *offset >= *length) {
                stream_.thumbnail.assign(bytes_.begin() + *offset, bytes_.begin() + *offset + *length);
            }
            break;
        }
        default:
            break;
        }
        return children;
    }

    std::span<const std::uint8_t> bytes_;
    bool big_endian_;
    TiffParseOptions options_;
    TiffStream& stream_;
    // Directory offsets already tried, whether or not they could be read.
    std::unordered_set<std::uint32_t> visited_;
    // Value bytes copied into entries so far; the thumbnail is not counted.
    std::uint64_t copied_ = 0;
};

}  // namespace

std::optional<TiffStream> parse_tiff(std::span<const std::uint8_t> bytes, TiffParseOptions options) {
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    TiffStream stream;
    if (bytes[0] == 'I' && bytes[1] == 'I') {
        stream.big_endian = false;
    } else if (bytes[0] == 'M' && bytes[1] == 'M') {
        stream.big_endian = true;
    } else {
        return std::nullopt;
    }
    const std::uint16_t magic = detail::load_u16(bytes.data() + 2, stream.big_endian);
    // 42 is the standard TIFF number. The other three are accepted and read with the same layout,
    // but the number is not kept in the stream, and write_tiff puts 42 in its header.
    if (magic != 42 && magic != 85 && magic != 0x4F52 && magic != 0x5352) {
        return std::nullopt;
    }
    // The stream's byte order must be set by now: Walk reads raw fields with its own copy of the
    // flag, but decodes pointer values through the stream's accessors.
    Walk walk(bytes, stream.big_endian, options, stream);
    std::uint32_t next = walk.read_ifd(walk.u32(4), IfdKind::ifd0);
    if (next != 0) {
        next = walk.read_ifd(next, IfdKind::ifd1);
        // The loop ends even on a circular chain, because read_ifd returns 0 for an offset already
        // visited or once the directory limit is reached.
        while (options.all_pages && next != 0) {
            next = walk.read_ifd(next, IfdKind::page);
        }
    }
    if (stream.ifds.empty()) {
        return std::nullopt;
    }
    return stream;
}

}  // namespace velmor::metadata
